#pragma once
// What the master-data window tests share: the list tests' workstation (its records, scripted
// windows, messages and file dialogs) logged in to a fresh in-process server (the template
// account set: code lists, inventory types and cost methods, no rooms, types or items) on a
// 1200 x 900 main client area, and readers of the database as it is.
#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "tests/framework/list_test_support.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>
#include <functional>

namespace zq::test {

class MasterDataTest : public ListTestBase {
protected:
    void SetUp() override
    {
        ListTestBase::SetUp();
        if (HasFatalFailure())
            return;
        app.MainClientHeight = 900;
        app.MainClientWidth = 1200;
    }

    // A statement run on the server directly, outside the windows.
    void exec(const char *statement, const QVariantMap &params = {})
    {
        auto reply = data.cn().execute(q("pTmp"), q(statement), params);
        ASSERT_TRUE(reply.ok) << statement << ": " << reply.error.toStdString();
    }

    // Every row of a statement, each as its cells' texts joined by "|".
    QStringList rows(const char *statement, const QVariantMap &params = {})
    {
        auto reply = data.cn().fetch(q("pTmp"), q(statement), params);
        EXPECT_TRUE(reply.ok) << statement << ": " << reply.error.toStdString();
        QStringList result;
        for (const auto &row : reply.packet.rows) {
            QStringList cells;
            for (const QVariant &cell : row)
                cells << (cell.isNull() ? q("NULL") : cell.toString());
            result << cells.join(QLatin1Char('|'));
        }
        return result;
    }

    qint64 count(const char *statement, const QVariantMap &params = {}) { return scalar(q(statement), params); }

    // Shows a window through the runner; `step` plays the user while it is open. The windows it
    // opens take the steps queued with later(), in order.
    template <class Window>
    int run(Window &window, std::function<void(Window &)> step)
    {
        windows.script([&window, step](QDialog &) { step(window); });
        for (auto &[caption, nested] : m_later)
            windows.script(caption, nested);
        m_later.clear();
        return windows.exec(window);
    }

    // A window with this caption that the next run() opens from inside its window.
    template <class Form>
    void later(const QString &caption, std::function<void(Form &)> step)
    {
        m_later.append({caption, [step](QDialog &dialog) {
                            auto *form = qobject_cast<Form *>(&dialog);
                            ASSERT_NE(form, nullptr) << dialog.metaObject()->className();
                            step(*form);
                        }});
    }

    // The texts of the boxes shown so far, for failure messages.
    std::string shown() const { return messages.texts().join(q(" | ")).toStdString(); }
    bool wasShown(const char *text) const { return messages.texts().contains(q(text)); }

    QList<QPair<QString, zq::client::ScriptedWindowRunner::Step>> m_later;
};

}  // namespace zq::test
