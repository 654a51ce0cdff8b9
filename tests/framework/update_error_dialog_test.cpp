/*
 * These tests drive the update error dialog through a reconciler. One connection's dataset renames
 * or inserts a row the server then refuses, often because a second connection deleted that row.
 * applyUpdates reports each refused row to onReconcileError, which hands it to DialogReconciler,
 * and the reconciler opens the dialog through the scripted window runner. Scripts read the
 * dialog's change kind, message and values, choose an action, then confirm or close. The tests
 * then check the change log, the dataset's rows and the server's table.
 */
#include "client/framework/update_error_dialog.h"

#include "client/framework/ui_context.h"
#include "tests/support/server_fixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

using namespace zq::client;

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// Clicks the radio button with this caption. A missing one is a non-fatal failure.
void choose(QDialog &dialog, const char *caption)
{
    for (QRadioButton *button : dialog.findChildren<QRadioButton *>()) {
        if (button->text() == q(caption)) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no action " << caption;
}

void confirm(QDialog &dialog)
{
    for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
        if (button->text() == q("确定")) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no OK button";
}

class UpdateErrorDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        connection = fx.connectLoggedIn();
        other = fx.connectLoggedIn();
        ASSERT_TRUE(connection && other);
        houses = std::make_unique<ClientDataSet>(q("CY_House"), connection.get(), q("pCY_House"));
        houses->setCommandText(q("select * from CY_House order by ID"));
        // Every row the server refuses is passed to the reconciler, which decides what happens to
        // it.
        houses->events().onReconcileError = [this](ClientDataSet &dataSet, ReconcileError &error) {
            return reconciler.reconcile(dataSet, error);
        };
        houses->open();
    }

    // Renames the room `id` here while another workstation deletes it.
    void renameDeletedRoom(int id, const char *name)
    {
        ASSERT_TRUE(houses->locate(q("ID"), id));
        houses->edit();
        houses->setValue(q("MC"), q(name));
        houses->post();
        // The delete comes after post, so the local change log holds an update of a row the server
        // no longer has.
        auto reply = other->execute(q("pTmp"), q("delete from CY_House where ID = :id"), {{q("id"), id}});
        ASSERT_TRUE(reply.ok) << reply.error.toStdString();
    }

    qint64 roomsNamed(const char *name)
    {
        auto reply = other->fetch(q("pTmp"), q("select count(*) from CY_House where MC = :mc"), {{q("mc"), q(name)}});
        EXPECT_TRUE(reply.ok) << reply.error.toStdString();
        // -1 marks a failed query, which was already reported by the expectation above.
        return reply.ok ? reply.packet.rows.first().first().toLongLong() : -1;
    }

    zq::test::ServerFixture fx{{.demoData = true}};
    std::unique_ptr<zq::ClientConnection> connection;
    std::unique_ptr<zq::ClientConnection> other;
    std::unique_ptr<ClientDataSet> houses;
    ScriptedWindowRunner windows;
    // Declared after windows, so the runner it is given already exists.
    DialogReconciler reconciler{windows};
};

TEST_F(UpdateErrorDialogTest, ShowsTheChangeKindMessageAndValuesOfTheRefusedRow)
{
    renameDeletedRoom(2, "包间A");
    windows.script(q("更新错误 - CY_House"), [](QDialog &dialog) {
        auto &box = dynamic_cast<UpdateErrorDialog &>(dialog);
        EXPECT_EQ(box.kindLabel()->text(), q("修改"));
        EXPECT_FALSE(box.messageBox()->toPlainText().trimmed().isEmpty());
        const int mc = box.rowOfField(q("MC"));
        ASSERT_GE(mc, 0);
        // Wanted is the edited value and Original the loaded one. Server is empty because the row
        // was deleted.
        EXPECT_EQ(box.valueTable()->item(mc, UpdateErrorDialog::WantedColumn)->text(), q("包间A"));
        EXPECT_EQ(box.valueTable()->item(mc, UpdateErrorDialog::OriginalColumn)->text(), q("包间"));
        EXPECT_EQ(box.valueTable()->item(mc, UpdateErrorDialog::ServerColumn)->text(), q(""));
        // Skip is the action preselected when the dialog opens.
        EXPECT_EQ(box.action(), ReconcileAction::Skip);
        // Only the changed field when asked.
        box.changesOnlyBox()->setChecked(true);
        int shown = 0;
        for (int row = 0; row < box.valueTable()->rowCount(); ++row)
            shown += box.valueTable()->isRowHidden(row) ? 0 : 1;
        EXPECT_EQ(shown, 1);
        EXPECT_FALSE(box.valueTable()->isRowHidden(mc));
        confirm(dialog);
    });
    // Returns 1 for the one refused row. Every scripted step ran and matched its dialog.
    EXPECT_EQ(houses->applyUpdates(0), 1);
    EXPECT_EQ(windows.pendingSteps(), 0);
    EXPECT_EQ(windows.mismatched(), 0);
}

TEST_F(UpdateErrorDialogTest, TheChosenActionIsAppliedToTheRow)
{
    const struct {
        const char *action;
        int changes;       // rows left in the change log
        int rooms;         // rows the dataset shows
        const char *name;  // the name of room 2 afterwards ("" when it is gone)
    } cases[] = {
        {"跳过", 1, 3, "包间A"},
        {"取消", 0, 3, "包间"},
        {"刷新", 0, 2, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        // Room 2 is reinserted on each pass because the previous pass deleted it.
        other->execute(q("pTmp"), q("insert into CY_House (ID, MC) values (2, '包间')"));
        houses->close();
        houses->open();
        renameDeletedRoom(2, "包间A");
        windows.script([&](QDialog &dialog) {
            choose(dialog, c.action);
            confirm(dialog);
        });
        EXPECT_EQ(houses->applyUpdates(0), 1);
        EXPECT_EQ(houses->changeCount(), c.changes);
        EXPECT_EQ(houses->recordCount(), c.rooms);
        const bool present = houses->locate(q("ID"), 2);
        EXPECT_EQ(present, *c.name != 0);
        if (present) {
            EXPECT_EQ(houses->asString(q("MC")), q(c.name));
        }
        // Clears the change log so the next case starts clean.
        houses->cancelUpdates();
    }
}

TEST_F(UpdateErrorDialogTest, ACorrectedValueIsWrittenOnTheNextApply)
{
    // A new room under a key that is already taken: the user corrects the key in the dialog.
    houses->append();
    // ID 1 is already taken, so the server refuses this insert.
    houses->setValue(q("ID"), 1);
    houses->setValue(q("MC"), q("露台"));
    houses->post();
    windows.script([](QDialog &dialog) {
        auto &box = dynamic_cast<UpdateErrorDialog &>(dialog);
        EXPECT_EQ(box.kindLabel()->text(), q("插入"));
        box.valueTable()->item(box.rowOfField(q("ID")), UpdateErrorDialog::WantedColumn)->setText(q("99"));
        // Editing a wanted value switches the action to Correct.
        EXPECT_EQ(box.action(), ReconcileAction::Correct);
        confirm(dialog);
    });
    EXPECT_EQ(houses->applyUpdates(0), 1);
    // The corrected row stays in the log, and the next apply writes it with no errors.
    EXPECT_EQ(houses->changeCount(), 1);
    ASSERT_TRUE(houses->locate(q("MC"), q("露台")));
    EXPECT_EQ(houses->asInteger(q("ID")), 99);

    EXPECT_EQ(houses->applyUpdates(0), 0);
    EXPECT_EQ(roomsNamed("露台"), 1);
}

TEST_F(UpdateErrorDialogTest, ClosingWithoutConfirmingAbortsTheRemainingRows)
{
    renameDeletedRoom(2, "包间A");
    renameDeletedRoom(3, "雅座A");
    windows.script([](QDialog &dialog) {
        choose(dialog, "取消");  // chosen, but the window is closed instead of confirmed
        dialog.close();
    });
    // Two rows fail but only one dialog opens: closing without confirming aborts the rows still
    // waiting.
    EXPECT_EQ(houses->applyUpdates(-1), 2);
    EXPECT_EQ(windows.openedCaptions().size(), 1);
    EXPECT_EQ(windows.unscripted(), 0);
    // Both renames stay in the change log as they were.
    EXPECT_EQ(houses->changeCount(), 2);
    ASSERT_TRUE(houses->locate(q("ID"), 2));
    EXPECT_EQ(houses->asString(q("MC")), q("包间A"));
}

}  // namespace
