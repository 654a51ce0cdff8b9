#pragma once
// What the administration windows' tests share: a server with the template account set, an
// administrator's connection for arranging and checking, and a logged-in workstation.
#include "client/data/messages.h"
#include "server/module/session.h"
#include "tests/server/wire_test_helpers.h"
#include "tests/session/startup_test_support.h"
#include "tests/support/server_fixture.h"
#include "tests/support/workstation.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace zq::test {

class AdminWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fx.ok()) << fx.error();
        admin = fx.connectLoggedIn();
        ASSERT_TRUE(admin);
        ASSERT_NO_THROW(station.logIn(fx.port()));
    }

    void run(const QString &statement)
    {
        const ExecuteResult reply = admin->execute(QStringLiteral("pTmp"), statement);
        ASSERT_TRUE(reply.ok) << statement << ": " << reply.error;
    }
    void run(const char *statement) { run(QString::fromUtf8(statement)); }

    // Rows of the account set, read past the server.
    QVector<QVariantList> rows(const char *sql) const
    {
        DbFile file(fx.accountDatabasePath());
        return file.rows(QString::fromUtf8(sql));
    }

    // Waits until the server has ended the sessions of closed connections.
    void waitForSessions(int count)
    {
        const QDeadlineTimer deadline(30000);
        while (fx.state().sessionCount() > count && !deadline.hasExpired())
            QThread::msleep(10);
        ASSERT_EQ(fx.state().sessionCount(), count);
    }

    // The texts of every box shown so far.
    QStringList texts() const { return station.messages.texts(); }

    ServerFixture fx;
    std::unique_ptr<ClientConnection> admin;
    Workstation station;
};

// Types into a box in place of what it holds, character by character as the user does: Latin-1
// characters as keys, others as an input method commits them (the box's validator sees each).
inline void typeInto(QLineEdit *box, const QString &text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(box, c.toLatin1());
        else
            typeText(box, QString(c));
    }
}

// Picks an item of a drop-down as the user does: the box shows it and reports the choice.
inline void chooseItem(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

}  // namespace zq::test
