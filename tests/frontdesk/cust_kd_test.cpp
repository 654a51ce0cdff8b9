/*
 * Tests the table-opening dialog (TFrmCustKD) through runOpenTableDialog against a server fixture
 * loaded with demo data. Each test registers a script under the dialog's caption on the
 * workstation's window runner before making the call, and the script drives the widgets while the
 * dialog is up. Afterwards the test checks the returned OpenTableResult and the rows stored in
 * CY_HouseTable, CY_KDZB and CY_KD. Message boxes are answered from the workstation's scripted
 * message queue, and their texts are collected so each test can compare exactly what was shown.
 */
#include "client/frontdesk/frm_cust_kd.h"

#include "client/data/client_dataset.h"
#include "client/framework/data_grid.h"
#include "client/frontdesk/frm_cust_xf.h"
#include "client/frontdesk/operations/consumption.h"
#include "client/frontdesk/operations/open_table.h"
#include "tests/frontdesk_ops/workstation_support.h"
#include "tests/support/workstation.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace zq::client;
using zq::test::DataStation;
using zq::test::Workstation;

namespace {

// Every caption, label and message compared here is Chinese, so each literal goes through this one
// UTF-8 conversion.
QString q(const char *text) { return QString::fromUtf8(text); }

template <class Widget>
Widget *child(QDialog &dialog, const char *name)
{
    // findChild searches all descendants by objectName. EXPECT is used rather than ASSERT because
    // a gtest ASSERT cannot appear in a function that returns a value, so a missing widget is
    // recorded under its name and nullptr comes back.
    auto *widget = dialog.findChild<Widget *>(q(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

void click(QDialog &dialog, const char *button) { child<QPushButton>(dialog, button)->click(); }

// A double click as a mouse sends it: a click on the row first, so the grid sees the row pressed.
void doubleClickRow(DataGrid &grid, int row)
{
    QTableView *view = grid.view();
    // Takes the centre of the row's first-column cell. This only hits the row when it is already
    // inside the viewport, because nothing scrolls here.
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// Chinese text arrives from the input method as a committed string.
void typeChinese(QLineEdit *input, const QString &text)
{
    QInputMethodEvent commit;
    commit.setCommitString(text);
    // sendEvent is synchronous, so the line edit already holds the committed text when this
    // returns.
    QApplication::sendEvent(input, &commit);
}

// Scans the bh column's display text top to bottom and returns the first match. It returns -1 when
// the table is not listed, which the tests use to show that a table left a grid.
int rowOf(DataGrid &grid, const QString &bh)
{
    const int column = grid.columnOfField(q("bh"));
    for (int row = 0; row < grid.rowCount(); ++row) {
        if (grid.cellText(row, column) == bh)
            return row;
    }
    return -1;
}

class CustKDTest : public ::testing::Test {
protected:
    // An ASSERT failing in SetUp skips the test body, so no test runs against a server that did
    // not start.
    void SetUp() override { ASSERT_TRUE(fx.ok()) << fx.error().toStdString(); }

    // Status, DJBH, MasterBH of the stored table.
    QStringList table(const char *bh)
    {
        const auto rows = zq::test::select(
            ws.data, q("select Status, DJBH, MasterBH from CY_HouseTable where BH = :bh"), {{q("bh"), q(bh)}});
        // Both no row and more than one row give an empty list, so the comparison in the test
        // fails instead of indexing past the result.
        if (rows.size() != 1)
            return {};
        return {rows[0][0].toString(), rows[0][1].toString(), rows[0][2].toString()};
    }

    QString numberOfThisMonth(int serial)
    {
        const QString date = ws.data.GetServerDate();
        // Builds the bill number the server is expected to hand out. Characters 0–3 and 5–6 of a
        // YYYY-MM-DD server date give the year and month, and serial 7 is padded to "0007", so the
        // result is CY + YYYY + MM + 0007.
        return q("CY") + date.left(4) + date.mid(5, 2) + QString::number(serial).rightJustified(4, QLatin1Char('0'));
    }

    // Declared before ws on purpose: members are built in declaration order, and ws needs
    // fx.port().
    zq::test::ServerFixture fx{{.demoData = true}};
    Workstation ws{fx.port(), q("WS1")};
    // The workstation's windows under the names the tests use.
    ScriptedWindowRunner &windows = ws.windows;
    UiContext &ui = ws.context;
};

TEST_F(CustKDTest, OpeningAFreeTableWithACoTableWritesTheHeaderAndBothTables)
{
    // Filled inside the script from the header dataset while the dialog is open, then compared
    // with the stored bill after the run returns.
    QString shownBill;
    windows.script(q("顾客开单"), [&](QDialog &dialog) {
        auto &kd = static_cast<TFrmCustKD &>(dialog);
        EXPECT_EQ(child<QLabel>(dialog, "lblMainTable")->text(), q("B01"));
        EXPECT_EQ(child<QLabel>(dialog, "lblLowAmount")->text(), q("500"));
        EXPECT_EQ(child<QLabel>(dialog, "lblSeats")->text(), q("10"));
        EXPECT_FALSE(kd.addConsumptionBox()->isChecked());
        // The clicked table starts out as the only chosen row and is absent from the candidates.
        EXPECT_EQ(kd.chosenGrid()->rowCount(), 1);
        EXPECT_EQ(rowOf(*kd.candidatesGrid(), q("B01")), -1);
        shownBill = ws.data.CY_KDZB().asString(q("DJBH"));

        // Typed, as the inputs write what the user types into the header.
        QTest::keyClicks(kd.guestsBox(), q("4"));
        typeChinese(kd.waiterBox(), q("小王"));
        typeChinese(kd.noteBox(), q("靠窗"));

        // The main table stays on the chosen list.
        doubleClickRow(*kd.chosenGrid(), 0);
        // texts() gathers every message shown so far, so this also proves no other message
        // appeared.
        EXPECT_EQ(ws.messages.texts(), QStringList{q("主餐台不能移出！")});
        EXPECT_EQ(kd.chosenGrid()->rowCount(), 1);

        // B02 by the button, B03 by a double click, and B03 back again.
        ASSERT_TRUE(kd.candidatesGrid()->setCurrentRow(rowOf(*kd.candidatesGrid(), q("B02"))));
        click(dialog, "btnAdd");
        doubleClickRow(*kd.candidatesGrid(), rowOf(*kd.candidatesGrid(), q("B03")));
        // The three chosen rows are B01, B02 and B03, before B03 is removed again.
        EXPECT_EQ(kd.chosenGrid()->rowCount(), 3);
        ASSERT_TRUE(kd.chosenGrid()->setCurrentRow(rowOf(*kd.chosenGrid(), q("B03"))));
        click(dialog, "btnRemove");
        // A removed table goes back to the candidates, where it can be picked again.
        EXPECT_NE(rowOf(*kd.candidatesGrid(), q("B03")), -1);
        click(dialog, "btnOK");
    });

    // Blocks until the dialog closes; the script above runs while it is open.
    const OpenTableResult result = runOpenTableDialog(ui, ws.desk, tableOf(ws, q("B01")));

    EXPECT_EQ(windows.openedCaptions(), QStringList{q("顾客开单")});
    EXPECT_EQ(windows.mismatched(), 0);
    ASSERT_EQ(result.outcome, OpenTableResult::Outcome::Opened);
    // Serial 1 on a fresh fixture. The cancel test below gets serial 2 after one cancelled
    // opening.
    EXPECT_EQ(result.billNumber, numberOfThisMonth(1));
    EXPECT_EQ(result.billNumber, shownBill);
    EXPECT_EQ(result.mainTableBh, q("B01"));
    // The main table comes first, then the co-tables in the order they were added; B03 is missing
    // because it was removed.
    EXPECT_EQ(result.chosenTables, (QStringList{q("B01"), q("B02")}));
    for (const char *bh : {"B01", "B02"})
        EXPECT_EQ(table(bh), (QStringList{q("占用"), result.billNumber, q("B01")})) << bh;
    EXPECT_EQ(table("B03"), (QStringList{q("空闲"), QString(), QString()}));

    // The header stores the main table, the guest count, the waiter and the note as typed, plus
    // the desk's operator as JSR.
    const auto header =
        zq::test::select(ws.data, q("select CTBH, BKSL, ServerName, BZ, JSR from CY_KDZB where DJBH = :no"),
                         {{q("no"), result.billNumber}});
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header[0][0].toString(), q("B01"));
    EXPECT_EQ(header[0][1].toInt(), 4);
    EXPECT_EQ(header[0][2].toString(), q("小王"));
    EXPECT_EQ(header[0][3].toString(), q("靠窗"));
    EXPECT_EQ(header[0][4].toString(), ws.desk.operatorName);
}

// As a screen reader or a test robot fills the dialog: through the accessibility interface, the
// inputs' texts set without a key and OK pressed by its action. The header holds what was set.
TEST_F(CustKDTest, InputsSetThroughAccessibilityAreStored)
{
    windows.script(q("顾客开单"), [](QDialog &dialog) {
        auto &kd = static_cast<TFrmCustKD &>(dialog);
        QAccessibleInterface *guests = QAccessible::queryAccessibleInterface(kd.guestsBox());
        ASSERT_NE(guests->editableTextInterface(), nullptr);
        // The guest box is empty, so inserting at position 0 fills it with the whole text.
        guests->editableTextInterface()->insertText(0, q("6"));
        // Uses the interface's Value text directly, a second route besides the editable-text
        // interface.
        QAccessible::queryAccessibleInterface(kd.waiterBox())->setText(QAccessible::Value, q("小李"));
        QAccessibleInterface *note = QAccessible::queryAccessibleInterface(kd.noteBox());
        // Replacing the empty range 0..0 is an insertion into the empty note box.
        note->editableTextInterface()->replaceText(0, 0, q("生日宴"));
        QAccessibleInterface *ok = QAccessible::queryAccessibleInterface(child<QPushButton>(dialog, "btnOK"));
        ok->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The press is an animated click: it lands once the event loop has run.
        EXPECT_TRUE(QTest::qWaitFor([&dialog] { return !dialog.isVisible(); }));
    });
    const OpenTableResult result = runOpenTableDialog(ui, ws.desk, tableOf(ws, q("A04")));
    ASSERT_EQ(result.outcome, OpenTableResult::Outcome::Opened);
    // The header stores what the accessibility calls set, just as if it had been typed.
    const auto header = zq::test::select(ws.data, q("select BKSL, ServerName, BZ from CY_KDZB where DJBH = :no"),
                                         {{q("no"), result.billNumber}});
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header[0][0].toInt(), 6);
    EXPECT_EQ(header[0][1].toString(), q("小李"));
    EXPECT_EQ(header[0][2].toString(), q("生日宴"));
}

TEST_F(CustKDTest, TheTableLabelsShowWhatTheRowHoldsAndStayEmptyForWhatItDoesNot)
{
    // Each case changes B01's row in the database, opens the dialog, reads the three labels and
    // cancels.
    const struct {
        const char *change;  // applied to B01 after the board saw it
        const char *mainTable;
        const char *lowAmount;
        const char *seats;
    } cases[] = {
        {"update CY_HouseTable set LowAmount = 500, SL = 10 where BH = 'B01'", "B01", "500", "10"},
        {"update CY_HouseTable set LowAmount = 88.5, SL = null where BH = 'B01'", "B01", "88.5", ""},
        {"update CY_HouseTable set LowAmount = null, SL = 0 where BH = 'B01'", "B01", "", "0"},
        // The table is no longer found with its room: every label stays empty.
        {"update CY_HouseTable set HouseID = 99 where BH = 'B01'", "", "", ""},
    };
    // The tile is read once before any change, so the labels can only follow the changes if the
    // dialog reads the table again.
    const TableRow tile = tableOf(ws, q("B01"));
    for (const auto &c : cases) {
        zq::test::exec(ws.data, q(c.change));
        // One script per run. Capturing c by reference holds, because the loop element outlives
        // the blocking call.
        windows.script(q("顾客开单"), [&c](QDialog &dialog) {
            EXPECT_EQ(child<QLabel>(dialog, "lblMainTable")->text(), q(c.mainTable)) << c.change;
            EXPECT_EQ(child<QLabel>(dialog, "lblLowAmount")->text(), q(c.lowAmount)) << c.change;
            EXPECT_EQ(child<QLabel>(dialog, "lblSeats")->text(), q(c.seats)) << c.change;
            click(dialog, "btnCancel");
        });
        EXPECT_EQ(runOpenTableDialog(ui, ws.desk, tile).outcome, OpenTableResult::Outcome::Cancelled) << c.change;
    }
    // All four scripts were consumed, so the dialog opened each time, even when the table was no
    // longer found.
    EXPECT_EQ(windows.pendingSteps(), 0);
}

TEST_F(CustKDTest, CancellingLeavesTheTableFreeAndAGapInTheBillNumbers)
{
    windows.script(q("顾客开单"), [](QDialog &dialog) {
        // Typing a guest count before cancelling shows that partly entered input writes nothing.
        QTest::keyClicks(static_cast<TFrmCustKD &>(dialog).guestsBox(), q("2"));
        click(dialog, "btnCancel");
    });
    const OpenTableResult cancelled = runOpenTableDialog(ui, ws.desk, tableOf(ws, q("A01")));
    EXPECT_EQ(cancelled.outcome, OpenTableResult::Outcome::Cancelled);
    EXPECT_EQ(table("A01"), (QStringList{q("空闲"), QString(), QString()}));
    // No header row exists for A01 after the cancel.
    EXPECT_TRUE(zq::test::select(ws.data, q("select DJBH from CY_KDZB where CTBH = 'A01'")).isEmpty());

    windows.script(q("顾客开单"), [](QDialog &dialog) { click(dialog, "btnOK"); });
    const OpenTableResult opened = runOpenTableDialog(ui, ws.desk, tableOf(ws, q("A01")));
    ASSERT_EQ(opened.outcome, OpenTableResult::Outcome::Opened);
    // Serial 2, not 1: the cancelled opening used up a number, which leaves the gap the test name
    // describes.
    EXPECT_EQ(opened.billNumber, numberOfThisMonth(2));
    EXPECT_EQ(opened.chosenTables, QStringList{q("A01")});
    EXPECT_EQ(table("A01"), (QStringList{q("占用"), opened.billNumber, q("A01")}));
    EXPECT_TRUE(ws.messages.texts().isEmpty());
}

TEST_F(CustKDTest, TheBoardsChecksComeBeforeTheDialog)
{
    // A02 is made occupied under another bill, and A03 reserved, so that the board's checks refuse
    // or question them.
    zq::test::exec(ws.data,
                   q("update CY_HouseTable set Status = '占用', DJBH = 'CY2026120099', MasterBH = 'A02' "
                     "where BH = 'A02'"));
    zq::test::exec(ws.data, q("update CY_HouseTable set Status = '预订' where BH = 'A03'"));
    const struct {
        std::optional<TableRow> tile;
        const char *message;
    } cases[] = {
        {std::nullopt, "请选择餐桌！"},
        {tableOf(ws, q("A02")), "请选择空闲的餐桌开单！"},
        {tableOf(ws, q("A03")), "此餐台已经预订，确定开台吗？"},  // answered No
    };
    for (const auto &c : cases) {
        // Both the log and the answer queue are reset for each case. Only the reserved table asks
        // a question, and it gets the scripted No.
        ws.messages.clear();
        ws.messages.script(MessageButton::No);
        const OpenTableResult result = runOpenTableDialog(ui, ws.desk, c.tile);
        // NotShown here differs from Cancelled: the dialog never opened.
        EXPECT_EQ(result.outcome, OpenTableResult::Outcome::NotShown) << c.message;
        EXPECT_EQ(ws.messages.texts(), QStringList{q(c.message)});
    }
    EXPECT_TRUE(windows.openedCaptions().isEmpty());
    // Answering No leaves the reservation in place.
    EXPECT_EQ(table("A03"), (QStringList{q("预订"), QString(), QString()}));
}

TEST_F(CustKDTest, EnterMovesFromOneInputToTheNext)
{
    windows.script(q("顾客开单"), [](QDialog &dialog) {
        auto &kd = static_cast<TFrmCustKD &>(dialog);
        // The window is activated so the focus and key events reach the dialog's widgets.
        dialog.activateWindow();
        kd.guestsBox()->setFocus();
        QTest::keyClick(kd.guestsBox(), Qt::Key_Return);
        EXPECT_EQ(dialog.focusWidget(), kd.waiterBox());
        // Return moved the focus instead of triggering a default button, so the dialog is still
        // open.
        EXPECT_TRUE(dialog.isVisible());
        // Each input carries an accessible name for screen readers.
        for (QLineEdit *input : {kd.guestsBox(), kd.waiterBox(), kd.noteBox()})
            EXPECT_FALSE(input->accessibleName().isEmpty());
        click(dialog, "btnCancel");
    });
    runOpenTableDialog(ui, ws.desk, tableOf(ws, q("A03")));
    EXPECT_EQ(windows.pendingSteps(), 0);
}

TEST_F(CustKDTest, TickedAddConsumptionOpensTheConsumptionDialogOnTheNewBill)
{
    QString billInDialog;
    windows.script(q("顾客开单"), [](QDialog &dialog) {
        static_cast<TFrmCustKD &>(dialog).addConsumptionBox()->setChecked(true);
        click(dialog, "btnOK");
    });
    // A second script under the consumption caption; it runs when that dialog opens after OK.
    windows.script(q("增加消费"), [&](QDialog &dialog) {
        auto &xf = static_cast<TFrmCustXF &>(dialog);
        EXPECT_EQ(xf.tableLabel()->text(), q("餐桌号：A04"));
        billInDialog = xf.session().billNumber();
        // Searching "0005" narrows the list to item 5, which is added with the default quantity of
        // 1.
        xf.searchBox()->setText(q("0005"));
        click(dialog, "btnAdd");
        click(dialog, "btnSave");
    });

    const OpenTableResult result = runOpenTableDialog(ui, ws.desk, tableOf(ws, q("A04")));

    EXPECT_EQ(windows.openedCaptions(), (QStringList{q("顾客开单"), q("增加消费")}));
    ASSERT_EQ(result.outcome, OpenTableResult::Outcome::Opened);
    EXPECT_EQ(billInDialog, result.billNumber);
    EXPECT_EQ(table("A04"), (QStringList{q("占用"), result.billNumber, q("A04")}));
    const auto lines =
        zq::test::select(ws.data, q("select CTBH, HPID from CY_KD where DJBH = :no"), {{q("no"), result.billNumber}});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0][0].toString(), q("A04"));
    // The single line is item 5 on table A04, under the bill the opening created.
    EXPECT_EQ(lines[0][1].toInt(), 5);
}

TEST_F(CustKDTest, WhileDishesAreAddedRightAfterOpeningNoOtherWorkstationCanOpenTheTable)
{
    // A second station with its own connection and desk, standing in for another cashier.
    DataStation two{fx.port(), q("WS2")};
    // Read before WS1 opens A06, so station two still holds a tile that shows the table free.
    const TableRow seenByTwo = tableOf(two, q("A06"));
    OpenTableOperation other(two.desk);
    QString billInDialog;
    windows.script(q("顾客开单"), [](QDialog &dialog) {
        static_cast<TFrmCustKD &>(dialog).addConsumptionBox()->setChecked(true);
        click(dialog, "btnOK");
    });
    windows.script(q("增加消费"), [&](QDialog &dialog) {
        auto &xf = static_cast<TFrmCustXF &>(dialog);
        billInDialog = xf.session().billNumber();
        // The table is already occupied while the consumption dialog is still open, so the opening
        // is committed before any dish is added.
        EXPECT_EQ(table("A06"), (QStringList{q("占用"), billInDialog, q("A06")}));

        // The other cashier still sees the table free and tries to open it.
        other.begin(seenByTwo);
        // Station two's operation is started from the stale tile and refused at confirmation.
        EXPECT_EQ(other.confirm(), OpenTableOperation::Outcome::Refused);

        xf.searchBox()->setText(q("0005"));
        click(dialog, "btnAdd");
        click(dialog, "btnSave");
    });

    const OpenTableResult result = runOpenTableDialog(ui, ws.desk, tableOf(ws, q("A06")));

    ASSERT_EQ(result.outcome, OpenTableResult::Outcome::Opened);
    EXPECT_EQ(result.billNumber, billInDialog);
    EXPECT_EQ(table("A06"), (QStringList{q("占用"), result.billNumber, q("A06")}));
    // Station two saw only the changed-elsewhere message, and WS1 saw none.
    EXPECT_EQ(two.messages.texts(), QStringList{tableChangedElsewhereMessage()});
    EXPECT_TRUE(ws.messages.texts().isEmpty());
    EXPECT_EQ(
        zq::test::select(ws.data, q("select ID from CY_KD where DJBH = :no"), {{q("no"), result.billNumber}}).size(),
        1);
    // The refused operation left no header under its bill number.
    EXPECT_TRUE(
        zq::test::select(ws.data, q("select DJBH from CY_KDZB where DJBH = :no"), {{q("no"), other.billNumber()}})
            .isEmpty());
}

}  // namespace
