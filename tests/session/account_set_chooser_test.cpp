/*
 * Tests the account-set chooser (TfrmZTLogin) against an in-process server that holds a second
 * account set. Its grid lists the registry. OK or a double click stores the current row's number
 * and name in the application state and runs the upgrade check. Without a server it is not ready.
 * Its management menu renames through a dialog, while cancel, new and delete store nothing. Each
 * test builds a StartupWorkstation on the fixture's port, makes the chooser, checks Ready(), then
 * queues scripts that station.windows.exec plays while the dialogs are shown. Expected values are
 * read from the registry itself through accountColumn, not written into the tests.
 */
#include "client/data/table_model.h"
#include "client/session/edit_zt.h"
#include "client/session/frm_zt_login.h"
#include "client/session/server_connection.h"
#include "client/session/upgrade_check.h"
#include "tests/session/startup_test_support.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zq::client;
using zq::test::q;

namespace {

// The statement accountColumn sends to the dspAccounts provider; it reads the whole registry
// table, so its row order is the one the grid is compared with.
const QString kAccountsStatement = QStringLiteral("select * from Act_ZQSys");

// Answers every check with the same outcome and counts the checks.
class FixedUpgradeCheck final : public UpgradeCheck {
public:
    explicit FixedUpgradeCheck(UpgradeOutcome outcome) : m_outcome(outcome) {}
    // The parent widget is ignored; each call is counted, so a test can tell that one OK ran the
    // check exactly once.
    UpgradeOutcome run(QWidget *) override
    {
        ++m_runs;
        return m_outcome;
    }
    int runs() const { return m_runs; }

private:
    UpgradeOutcome m_outcome;
    int m_runs = 0;
};

// SetUp stops a test before it starts when the server fixture failed, printing the fixture's
// error.
class AccountSetChooserTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fx.ok()) << fx.error().toStdString(); }

    // The computer name is fixed as TEST-PC. A null upgrade check means none is run, which is why
    // upgradeInstalled() stays false in the first test.
    std::unique_ptr<TfrmZTLogin> makeChooser(zq::test::StartupWorkstation &station, UpgradeCheck *upgrade = nullptr)
    {
        return std::make_unique<TfrmZTLogin>(
            station.context, station.folder(), upgrade, [] { return q("TEST-PC"); }, kStartupConnectTimeoutMs);
    }

    // Values of one registry column fetched through the server, in row order; the grid's columns
    // are compared with these.
    QStringList accountColumn(const char *column) const
    {
        return zq::test::columnValues(fx, QStringLiteral("dspAccounts"), kAccountsStatement, q(column));
    }

    // Reads the displayed values of one grid column, row by row; the first test shows column 0
    // holds account numbers and column 1 names.
    static QStringList gridColumn(const TfrmZTLogin &chooser, int column)
    {
        QStringList values;
        const auto *model = chooser.grid()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            values.append(model->index(row, column).data().toString());
        return values;
    }

    // The second account set gives the grid at least two rows, which choosing row 1 by the
    // keyboard needs.
    zq::test::ServerFixture fx{{.secondAccountSet = true}};
};

TEST_F(AccountSetChooserTest, ListsTheRegistryAndOkTakesTheCurrentRow)
{
    zq::test::StartupWorkstation station(fx.port());
    auto chooser = makeChooser(station);
    ASSERT_TRUE(chooser->Ready());
    EXPECT_EQ(chooser->windowTitle(), station.app.VersionInfo.FullTitle());
    const QStringList numbers = accountColumn("AccountNo");
    ASSERT_GE(numbers.size(), 2);

    QStringList titles;
    int currentOnShow = -1;
    // The script runs inside exec while the dialog titled with the full version title is shown.
    // Headers and the starting row are captured here because they are only checked after exec
    // returns.
    station.windows.script(station.app.VersionInfo.FullTitle(), [&](QDialog &) {
        for (int column = 0; column < chooser->grid()->model()->columnCount(); ++column)
            titles.append(chooser->grid()->model()->headerData(column, Qt::Horizontal).toString());
        currentOnShow = chooser->grid()->currentIndex().row();
        EXPECT_EQ(gridColumn(*chooser, 0), numbers);
        EXPECT_EQ(gridColumn(*chooser, 1), accountColumn("AccountName"));
        // The second row, by the keyboard: down, then Enter goes on to the buttons.
        QTest::keyClick(chooser->grid(), Qt::Key_Down);
        QTest::keyClick(chooser->grid(), Qt::Key_Return);
        // Enter in the grid only moves focus to OK; it does not accept. The second Enter, on OK,
        // does.
        EXPECT_EQ(chooser->focusWidget(), chooser->okButton());
        QTest::keyClick(chooser->okButton(), Qt::Key_Return);
    });
    EXPECT_EQ(station.windows.exec(*chooser), QDialog::Accepted);
    EXPECT_EQ(titles, (QStringList{q("帐套编码"), q("帐套名称")}));
    EXPECT_EQ(currentOnShow, 0);
    // Down moved the current row from 0 to 1, so the second registry row is the one stored.
    EXPECT_EQ(station.app.AccountNo, numbers[1]);
    EXPECT_EQ(station.app.AccountName, accountColumn("AccountName")[1]);
    // No upgrade check was given, so nothing can have been installed.
    EXPECT_FALSE(chooser->upgradeInstalled());
}

TEST_F(AccountSetChooserTest, ADoubleClickActsAsOkAndEveryOkRunsTheUpgradeCheck)
{
    zq::test::StartupWorkstation station(fx.port());
    FixedUpgradeCheck declined(UpgradeOutcome::NoUpgrade);
    auto chooser = makeChooser(station, &declined);
    ASSERT_TRUE(chooser->Ready());
    // A script without a caption serves the next dialog shown.
    station.windows.script([&](QDialog &) {
        QTableView *grid = chooser->grid();
        // Row 0, column 1 is the first set's name cell; the double click picks its row.
        const QRect cell = grid->visualRect(grid->model()->index(0, 1));
        // What a mouse sends for a double click: a click, then the double click and its release.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cell.center());
    });
    EXPECT_EQ(station.windows.exec(*chooser), QDialog::Accepted);
    EXPECT_EQ(station.app.AccountNo, accountColumn("AccountNo").value(0));
    // The single click does not accept; only the double click acts as OK, so the check ran once.
    EXPECT_EQ(declined.runs(), 1);

    FixedUpgradeCheck installed(UpgradeOutcome::Installed);
    auto second = makeChooser(station, &installed);
    // A second chooser on the same workstation; OK is clicked directly without checking Ready().
    station.windows.script([&](QDialog &) { second->okButton()->click(); });
    EXPECT_EQ(station.windows.exec(*second), QDialog::Accepted);
    EXPECT_EQ(installed.runs(), 1);
    // The Installed outcome is remembered by the chooser after OK.
    EXPECT_TRUE(second->upgradeInstalled());
}

TEST_F(AccountSetChooserTest, WithoutAServerItIsNotReadyAndItsOkIsOff)
{
    // Nothing listens on this port, so the connection fails within the startup timeout and exactly
    // one error message is shown.
    zq::test::StartupWorkstation station(zq::test::closedLoopbackPort());
    auto chooser = makeChooser(station);
    EXPECT_FALSE(chooser->Ready());
    EXPECT_FALSE(chooser->okButton()->isEnabled());
    EXPECT_EQ(station.messages.texts(), QStringList{q("连接服务器错误！")});
}

TEST_F(AccountSetChooserTest, RenameRefusesAnEmptyNameAndStoresTheNewOne)
{
    zq::test::StartupWorkstation station(fx.port());
    auto chooser = makeChooser(station);
    ASSERT_TRUE(chooser->Ready());
    QStringList menuEntries;
    bool stayedOpenOnEmptyName = false;
    // The first script reads the management menu, checks the grid offers the same actions as its
    // context menu, opens the rename dialog (served by the second script) and then cancels the
    // chooser, so exec returns Rejected.
    station.windows.script([&](QDialog &) {
        for (const QAction *action : chooser->managementButton()->menu()->actions())
            menuEntries.append(action->text());
        EXPECT_EQ(chooser->grid()->actions(), chooser->managementButton()->menu()->actions());
        chooser->renameAction()->trigger();
        chooser->cancelButton()->click();
    });
    station.windows.script(q("修改帐套"), [&](QDialog &dialog) {
        auto &rename = static_cast<TEditZTFrm &>(dialog);
        EXPECT_EQ(rename.nameBox()->text(), accountColumn("AccountName").value(0));
        rename.nameBox()->selectAll();
        // Two spaces count as an empty name: the dialog stays open and shows one message.
        QTest::keyClicks(rename.nameBox(), q("  "));
        rename.okButton()->click();
        stayedOpenOnEmptyName = rename.isVisible();
        rename.nameBox()->clear();
        zq::test::typeText(rename.nameBox(), q("总店帐套"));
        rename.okButton()->click();
    });
    EXPECT_EQ(station.windows.exec(*chooser), QDialog::Rejected);
    // Both scripts were consumed, so the rename dialog really opened.
    EXPECT_EQ(station.windows.pendingSteps(), 0);
    EXPECT_EQ(menuEntries, (QStringList{q("新建帐套..."), q("删除帐套...."), q("修改帐套名称....")}));
    EXPECT_TRUE(stayedOpenOnEmptyName);
    EXPECT_EQ(station.messages.texts(), QStringList{q("帐套名称不能为空")});
    EXPECT_EQ(accountColumn("AccountName").value(0), q("总店帐套"));
    // No pending changes: the new name was stored, not left waiting in the chooser's dataset.
    EXPECT_EQ(chooser->accounts().changeCount(), 0);
}

TEST_F(AccountSetChooserTest, ACancelledRenameAndTheNewAndDeleteEntriesChangeNothing)
{
    zq::test::StartupWorkstation station(fx.port());
    const QStringList namesBefore = accountColumn("AccountName");
    auto chooser = makeChooser(station);
    ASSERT_TRUE(chooser->Ready());
    station.windows.script([&](QDialog &) {
        // New and delete open no window here: openedCaptions below lists only the chooser and the
        // rename dialog.
        chooser->newAction()->trigger();
        chooser->deleteAction()->trigger();
        chooser->renameAction()->trigger();
        EXPECT_EQ(gridColumn(*chooser, 1), namesBefore);
        chooser->cancelButton()->click();
    });
    station.windows.script(q("修改帐套"), [&](QDialog &dialog) {
        auto &rename = static_cast<TEditZTFrm &>(dialog);
        rename.nameBox()->selectAll();
        zq::test::typeText(rename.nameBox(), q("不要保存"));
        // Typing edits the chooser's own current record at once, so the Escape that follows has to
        // undo it.
        EXPECT_EQ(chooser->accounts().value(QStringLiteral("AccountName")).toString(), q("不要保存"));
        QTest::keyClick(&rename, Qt::Key_Escape);
    });
    station.windows.exec(*chooser);
    EXPECT_EQ(station.windows.openedCaptions(), (QStringList{station.app.VersionInfo.FullTitle(), q("修改帐套")}));
    EXPECT_EQ(accountColumn("AccountName"), namesBefore);
    EXPECT_EQ(chooser->accounts().changeCount(), 0);
    // After Escape the record reads the first name again and the registry is unchanged.
    EXPECT_EQ(chooser->accounts().asString(QStringLiteral("AccountName")), namesBefore.value(0));
}

}  // namespace
