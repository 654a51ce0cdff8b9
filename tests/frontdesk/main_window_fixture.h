#pragma once
// One workstation of the demo account set on a real in-process server, as the main window is
// made with it (tests/support/workstation.h: the fixture is that workstation), and an
// administrator's own connection for arranging and checking what is stored.
#include "common/client_connection.h"
#include "tests/support/server_fixture.h"
#include "tests/support/workstation.h"

#include <gtest/gtest.h>

#include <memory>

namespace zq::test {

class MainWindowFixture : public ::testing::Test, protected ServerFirst, protected Workstation {
protected:
    MainWindowFixture() : ServerFirst({.demoData = true}) {}

    void SetUp() override
    {
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        admin = fx.connectLoggedIn();
        ASSERT_TRUE(admin);
        data.setHost(Workstation::address(fx.port()));
    }

    // A statement run through the administrator's connection.
    void run(const QString &statement)
    {
        const auto reply = admin->execute(QStringLiteral("pTmp"), statement);
        ASSERT_TRUE(reply.ok) << statement.toStdString() << ": " << reply.error.toStdString();
    }
    void run(const char *statement) { run(QString::fromUtf8(statement)); }

    // Connects, binds the demo set and logs in as the start-up does.
    void logIn(const QString &code = QStringLiteral("SYS"))
    {
        ASSERT_NO_THROW(Workstation::logIn(fx.port(), code)) << code.toStdString();
    }

    std::unique_ptr<zq::ClientConnection> admin;
};

}  // namespace zq::test
