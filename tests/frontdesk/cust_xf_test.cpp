/*
 * Tests the add-consumption dialog (TFrmCustXF) and the note, transfer and takeaway flows started
 * from it, against a demo-data server. SetUp writes open bills for A01 and A02 straight into
 * CY_KDZB and CY_HouseTable, so each test begins with two occupied tables and no lines. Scripts
 * registered by caption drive the dialog, and scripts registered inside a running script answer
 * the dialogs it opens in turn. Results are read back from CY_KD in ID order. runOnA01 reports
 * true in the tests that end with a save and false in those that cancel or escape.
 */
#include "client/frontdesk/frm_cust_xf.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/framework/data_grid.h"
#include "client/framework/db_tree.h"
#include "client/frontdesk/frm_cust_bz.h"
#include "client/frontdesk/frm_cust_zt.h"
#include "client/frontdesk/operations/consumption.h"
#include "tests/frontdesk_ops/workstation_support.h"
#include "tests/support/workstation.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace zq::client;
using zq::test::Workstation;

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// The bill numbers SetUp opens on A01 and A02, used again to read back and compare their lines.
const QString kBillA01 = QStringLiteral("CY2026120001");
const QString kBillA02 = QStringLiteral("CY2026120002");

template <class Widget>
Widget *child(QDialog &dialog, const char *name)
{
    auto *widget = dialog.findChild<Widget *>(q(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

void click(QDialog &dialog, const char *button) { child<QPushButton>(dialog, button)->click(); }

void doubleClickAt(QAbstractItemView *view, const QModelIndex &index)
{
    // Scrolls the index into view first, so the centre of its visual rectangle lies inside the
    // viewport. It is used for both grids and the type tree.
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// The texts of one column of a grid, row by row.
QStringList columnTexts(DataGrid &grid, const char *field)
{
    QStringList texts;
    // Looks the column up by field name, so the helper does not depend on the grid's column order.
    const int column = grid.columnOfField(q(field));
    for (int row = 0; row < grid.rowCount(); ++row)
        texts.append(grid.cellText(row, column));
    return texts;
}

class CustXFTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        // A01 is the table under test, and A02 serves as the open target for transfers.
        openBill(kBillA01, "A01");
        openBill(kBillA02, "A02");
    }

    void openBill(const QString &bill, const char *bh)
    {
        // A minimal open header with a fixed time and JSR, which is enough for the dialog to
        // accept the table.
        zq::test::exec(ws.data,
                       q("insert into CY_KDZB (DJBH, RQ, CTBH, JSR) values (:no, '2026-12-16 12:00:00', :bh, 'x')"),
                       {{q("no"), bill}, {q("bh"), q(bh)}});
        // Marks the table occupied as its own main table. The same code is bound a second time
        // under bh2 for the where clause.
        zq::test::exec(ws.data,
                       q("update CY_HouseTable set Status = '占用', DJBH = :no, MasterBH = :bh where BH = :bh2"),
                       {{q("no"), bill}, {q("bh"), q(bh)}, {q("bh2"), q(bh)}});
    }

    // Stored lines of a bill: CTBH, HPID, SL, DJ, NSL, S1, by ID.
    QVector<zq::Row> storedLines(const QString &bill)
    {
        // Ordering by ID returns the lines in insertion order, which the tests index as lines[0],
        // lines[1] and so on.
        return zq::test::select(ws.data,
                                q("select CTBH, HPID, SL, DJ, NSL, S1 from CY_KD where DJBH = :no order by ID"),
                                {{q("no"), bill}});
    }

    // Reads A01's tile fresh for every run.
    bool runOnA01() { return runConsumptionDialog(ui, ws.desk, tableOf(ws, q("A01"))); }

    zq::test::ServerFixture fx{{.demoData = true}};
    Workstation ws{fx.port(), q("WS1")};
    // The workstation's windows under the names the tests use.
    ScriptedWindowRunner &windows = ws.windows;
    UiContext &ui = ws.context;
};

TEST_F(CustXFTest, LinesAddedByNumberAndByMnemonicCodeAreSaved)
{
    // Counts the HP rows, which is the size of the item list while the search is empty.
    const qsizetype allItems = zq::test::select(ws.data, q("select ID from HP")).size();
    windows.script(q("增加消费"), [allItems](QDialog &dialog) {
        auto &xf = static_cast<TFrmCustXF &>(dialog);
        EXPECT_EQ(xf.tableLabel()->text(), q("餐桌号：A01"));
        EXPECT_EQ(xf.saveButton()->text(), q("保存"));
        EXPECT_EQ(xf.itemPages()->tabText(0), q("消费项目（列表）"));
        EXPECT_EQ(xf.itemPages()->tabText(1), q("消费项目（分类）"));
        EXPECT_EQ(xf.quantityBox()->text(), q("1"));
        EXPECT_EQ(xf.itemGrid()->rowCount(), allItems);

        // Typing a number narrows the list to the items it starts.
        QTest::keyClicks(xf.searchBox(), q("001"));
        // The search matches the start of BH. "001" keeps 0010 to 0019 and drops 0001 to 0009,
        // whose codes start "000".
        QStringList expected;
        for (int serial = 10; serial <= 19; ++serial)
            expected.append(QStringLiteral("00%1").arg(serial));
        EXPECT_EQ(columnTexts(*xf.itemGrid(), "BH"), expected);
        // A full number leaves exactly one item.
        xf.searchBox()->setText(q("0012"));
        EXPECT_EQ(columnTexts(*xf.itemGrid(), "PM"), QStringList{q("糖醋排骨")});
        xf.quantityBox()->setText(q("2"));
        click(dialog, "btnAdd");

        // The mnemonic code, and a double click on the item.
        xf.searchBox()->setText(q("ksj"));
        EXPECT_EQ(columnTexts(*xf.itemGrid(), "ZJM"), QStringList{q("KSJ")});
        // A fractional quantity is accepted and stored as typed (SL 1.5 below).
        xf.quantityBox()->setText(q("1.5"));
        // A double click on the item adds it, just as the add button does, using the current
        // quantity.
        doubleClickAt(xf.itemGrid()->view(), xf.itemGrid()->view()->model()->index(0, 0));

        xf.searchBox()->clear();
        EXPECT_EQ(xf.itemGrid()->rowCount(), allItems);

        EXPECT_EQ(columnTexts(*xf.lineGrid(), "aPM"), (QStringList{q("糖醋排骨"), q("口水鸡")}));
        EXPECT_EQ(columnTexts(*xf.lineGrid(), "CTBH"), (QStringList{q("A01"), q("A01")}));
        // Both lines exist only in the client dataset until Save.
        EXPECT_EQ(xf.lineGrid()->dataSet()->recordCount(), 2);
        click(dialog, "btnSave");
    });

    EXPECT_TRUE(runOnA01());
    EXPECT_TRUE(ws.messages.texts().isEmpty()) << ws.messages.texts().join(q("|")).toStdString();
    const auto lines = storedLines(kBillA01);
    ASSERT_EQ(lines.size(), 2);
    // HPID, SL, DJ (the item's price at that moment), NSL
    EXPECT_EQ(lines[0][1].toInt(), 12);
    EXPECT_DOUBLE_EQ(lines[0][2].toDouble(), 2);
    // DJ is copied from the item's price in the demo data when the line is added.
    EXPECT_DOUBLE_EQ(lines[0][3].toDouble(), 42);
    // A normal line stores NSL 1, while a gift stores 0 (see the next test).
    EXPECT_DOUBLE_EQ(lines[0][4].toDouble(), 1);
    EXPECT_EQ(lines[1][1].toInt(), 5);
    EXPECT_DOUBLE_EQ(lines[1][2].toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(lines[1][3].toDouble(), 32);
}

TEST_F(CustXFTest, AQuantityThatIsNotANumberAboveZeroAddsNothing)
{
    windows.script(q("增加消费"), [this](QDialog &dialog) {
        auto &xf = static_cast<TFrmCustXF &>(dialog);
        // Zero, negative, non-numeric, empty and doubly dotted input are all rejected. setText
        // places the text without typing, so the add button's own check is what refuses it.
        for (const char *typed : {"0", "-1", "abc", "", "1..2"}) {
            // Cleared for each value, so every case must show exactly its own message.
            ws.messages.clear();
            xf.quantityBox()->setText(q(typed));
            click(dialog, "btnAdd");
            EXPECT_EQ(ws.messages.texts(), QStringList{q("消费数量必须是大于零的数字！")}) << typed;
            EXPECT_EQ(xf.lineGrid()->rowCount(), 0) << typed;
        }
        click(dialog, "btnCancel");
    });
    EXPECT_FALSE(runOnA01());
}

TEST_F(CustXFTest, GiftNoteAndDeleteChangeTheLinesUntilSaved)
{
    windows.script(q("增加消费"), [this](QDialog &dialog) {
        auto &xf = static_cast<TFrmCustXF &>(dialog);
        for (const char *number : {"0001", "0002", "0003"}) {
            xf.searchBox()->setText(q(number));
            click(dialog, "btnAdd");
        }
        DataGrid &lines = *xf.lineGrid();
        ASSERT_EQ(lines.rowCount(), 3);

        // The first line as a gift: price and quantity kept, discount and amount 0.
        ASSERT_TRUE(lines.setCurrentRow(0));
        // Queues the Yes for the gift confirmation before clicking.
        ws.messages.script(MessageButton::Yes);
        click(dialog, "btnGift");
        EXPECT_EQ(ws.messages.last().text, q("确定要赠送吗？"));
        EXPECT_EQ(ws.messages.last().caption, q("询问"));
        const ClientDataSet &rows = *lines.dataSet();
        EXPECT_DOUBLE_EQ(rows.valueAt(0, rows.fieldIndex(q("NSL"))).toDouble(), 0);
        EXPECT_DOUBLE_EQ(rows.valueAt(0, rows.fieldIndex(q("cJE"))).toDouble(), 0);
        // The price stays at 12 while NSL and the amount cJE drop to 0.
        EXPECT_DOUBLE_EQ(rows.valueAt(0, rows.fieldIndex(q("DJ"))).toDouble(), 12);
        EXPECT_EQ(columnTexts(lines, "S1").value(0), q("赠品"));

        // A note on the second line, by a double click on it; typed rather than offered.
        windows.script(q("修改备注"), [](QDialog &note) {
            auto &bz = static_cast<TFrmCustBZ &>(note);
            EXPECT_EQ(child<QLabel>(note, "lblItemName")->text(), q("凉拌木耳"));
            QStringList offered;
            for (int i = 0; i < bz.noteBox()->count(); ++i)
                offered.append(bz.noteBox()->itemText(i));
            EXPECT_EQ(offered, (QStringList{q("微辣"), q("少辣"), q("多辣")}));
            // Free text not in the list of presets is taken as the note.
            bz.noteBox()->setEditText(q("不要香菜"));
            click(note, "btnOK");
        });
        doubleClickAt(lines.view(), lines.view()->model()->index(1, 0));
        EXPECT_EQ(columnTexts(lines, "S1").value(1), q("不要香菜"));

        // A note on the gift replaces "赠品" but keeps the discount.
        ASSERT_TRUE(lines.setCurrentRow(0));
        windows.script(q("修改备注"), [](QDialog &note) {
            // Index 1 picks the second preset.
            static_cast<TFrmCustBZ &>(note).noteBox()->setCurrentIndex(1);
            click(note, "btnOK");
        });
        click(dialog, "btnNote");
        // The gift marker is overwritten, yet the stored NSL for this line is still 0 (checked
        // after the run).
        EXPECT_EQ(columnTexts(lines, "S1").value(0), q("少辣"));

        // Deleting asks, No first: nothing goes.
        ASSERT_TRUE(lines.setCurrentRow(2));
        // Two answers queued in order: No for the first delete, Yes for the second.
        ws.messages.script({MessageButton::No, MessageButton::Yes});
        click(dialog, "btnDelete");
        EXPECT_EQ(lines.rowCount(), 3);
        EXPECT_EQ(ws.messages.last().caption, q("资料删除"));
        // The delete question defaults to No.
        EXPECT_EQ(ws.messages.last().defaultButton, MessageButton::No);
        click(dialog, "btnDelete");
        EXPECT_EQ(lines.rowCount(), 2);
        click(dialog, "btnSave");
    });

    EXPECT_TRUE(runOnA01());
    // Every question asked had a scripted answer.
    EXPECT_EQ(ws.messages.unscriptedQuestions(), 0);
    EXPECT_EQ(windows.pendingSteps(), 0);
    const auto lines = storedLines(kBillA01);
    ASSERT_EQ(lines.size(), 2);
    // Lines for items 1 and 2 remain; item 3 was deleted before the save.
    EXPECT_EQ(lines[0][1].toInt(), 1);
    EXPECT_DOUBLE_EQ(lines[0][4].toDouble(), 0);
    EXPECT_EQ(lines[0][5].toString(), q("少辣"));
    EXPECT_EQ(lines[1][1].toInt(), 2);
    EXPECT_DOUBLE_EQ(lines[1][4].toDouble(), 1);
    EXPECT_EQ(lines[1][5].toString(), q("不要香菜"));
}

TEST_F(CustXFTest, ASaveRefusedKeepsTheDialogOpenWithItsLines)
{
    windows.script(q("增加消费"), [this](QDialog &dialog) {
        auto &xf = static_cast<TFrmCustXF &>(dialog);
        xf.searchBox()->setText(q("0001"));
        click(dialog, "btnAdd");
        // Another cashier settles the bill meanwhile.
        zq::test::exec(ws.data, q("update CY_KDZB set Status = '已结账单' where DJBH = :no"), {{q("no"), kBillA01}});
        // The save sees the bill settled and is refused.
        click(dialog, "btnSave");
        EXPECT_EQ(ws.messages.texts(), QStringList{q("该账单已结账，不能再增加消费！")});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(xf.lineGrid()->rowCount(), 1);
        click(dialog, "btnCancel");
    });
    EXPECT_FALSE(runOnA01());
    EXPECT_TRUE(storedLines(kBillA01).isEmpty());
}

TEST_F(CustXFTest, EnterMovesFromTheSearchToTheQuantity)
{
    windows.script(q("增加消费"), [](QDialog &dialog) {
        auto &xf = static_cast<TFrmCustXF &>(dialog);
        dialog.activateWindow();
        xf.searchBox()->setFocus();
        QTest::keyClick(xf.searchBox(), Qt::Key_Return);
        EXPECT_EQ(dialog.focusWidget(), xf.quantityBox());
        EXPECT_TRUE(dialog.isVisible());
        // Letters never reach the quantity.
        QTest::keyClicks(xf.quantityBox(), q("x2"));
        // The box started at "1". The letter is refused and the digit is appended, giving "12".
        EXPECT_EQ(xf.quantityBox()->text(), q("12"));
        // Escape closes the dialog as a cancel, so runOnA01 returns false.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_FALSE(runOnA01());
    EXPECT_EQ(windows.pendingSteps(), 0);
}

TEST_F(CustXFTest, CancellingDropsEveryLineAddedInTheDialog)
{
    windows.script(q("增加消费"), [](QDialog &dialog) {
        auto &xf = static_cast<TFrmCustXF &>(dialog);
        for (const char *number : {"0001", "0002", "0003"}) {
            xf.searchBox()->setText(q(number));
            click(dialog, "btnAdd");
        }
        EXPECT_EQ(xf.lineGrid()->rowCount(), 3);
        click(dialog, "btnCancel");
    });
    EXPECT_FALSE(runOnA01());
    EXPECT_TRUE(storedLines(kBillA01).isEmpty());
    // The cancel also discards the unsaved rows in the client dataset, not only on the server.
    EXPECT_FALSE(ws.data.CY_KD().hasChanges());
    EXPECT_EQ(ws.data.CY_KD().recordCount(), 0);
}

TEST_F(CustXFTest, ATransferredLineMovesAtOnceAndKeepsItsTable)
{
    // An existing line for item 11: price 58 times quantity 2 times NSL 1 gives the 116.00 shown
    // in the transfer dialog.
    zq::test::exec(ws.data,
                   q("insert into CY_KD (DJBH, CTBH, RQ, HPID, DJ, SL, NSL) "
                     "values (:no, 'A01', '2026-12-16 12:05:00', 11, 58, 2, 1)"),
                   {{q("no"), kBillA01}});
    windows.script(q("增加消费"), [this](QDialog &dialog) {
        auto &xf = static_cast<TFrmCustXF &>(dialog);
        ASSERT_EQ(xf.lineGrid()->rowCount(), 1);
        ASSERT_TRUE(xf.lineGrid()->setCurrentRow(0));
        windows.script(q("消费转单"), [this](QDialog &transfer) {
            auto &zt = static_cast<TFrmCustZT &>(transfer);
            EXPECT_EQ(child<QLabel>(transfer, "lblTable")->text(), q("A01"));
            EXPECT_EQ(child<QLabel>(transfer, "lblAmount")->text(), q("116.00"));
            EXPECT_EQ(child<QLabel>(transfer, "lblItem")->text(), q("水煮鱼"));
            EXPECT_TRUE(zt.targetBox()->text().isEmpty());
            // The target box has the focus when the dialog opens.
            EXPECT_EQ(transfer.focusWidget(), zt.targetBox());

            // A free table is no target: the dialog stays for another number.
            zt.targetBox()->setText(q("A05"));
            click(transfer, "btnOK");
            // A05 has no open bill, so it is refused, and no line reaches A02's bill.
            EXPECT_EQ(ws.messages.texts(), QStringList{q("目标餐台不存在或未开单！")});
            EXPECT_TRUE(transfer.isVisible());
            EXPECT_EQ(storedLines(kBillA02).size(), 0);

            // A02 was opened in SetUp, so it is accepted and the dialog closes.
            zt.targetBox()->setText(q("A02"));
            click(transfer, "btnOK");
            EXPECT_FALSE(transfer.isVisible());
        });
        // The move is written when the transfer dialog confirms. The consumption dialog is then
        // cancelled, and the move still holds.
        click(dialog, "btnTransfer");
        // The moved line is no longer on this bill.
        EXPECT_EQ(xf.lineGrid()->rowCount(), 0);
        click(dialog, "btnCancel");
    });

    EXPECT_FALSE(runOnA01());
    EXPECT_EQ(windows.openedCaptions(), (QStringList{q("增加消费"), q("消费转单")}));
    EXPECT_TRUE(storedLines(kBillA01).isEmpty());
    const auto moved = storedLines(kBillA02);
    ASSERT_EQ(moved.size(), 1);
    // The moved line keeps CTBH A01 although it now belongs to A02's bill.
    EXPECT_EQ(moved[0][0].toString(), q("A01"));
    EXPECT_EQ(moved[0][1].toInt(), 11);
}

TEST_F(CustXFTest, TheTransferDialogShowsTheLineAmountAsMoney)
{
    const struct {
        const char *price;
        const char *quantity;
        const char *discount;
        const char *shown;
    } cases[] = {
        {"1.255", "3", "1", "3.77"},  // 3.765 to the cent, ties away from zero
        {"0.1", "3", "1", "0.30"},    // without the noise of the product
        {"58", "2", "0", "0.00"},     // a gift
    };
    for (const auto &c : cases) {
        // Clears CY_KD so that each case starts with exactly one line.
        zq::test::exec(ws.data, q("delete from CY_KD"));
        // The values are spliced into the SQL text, so each decimal reaches the database as
        // written. For example, 1.255 × 3 × 1 = 3.765 is shown as 3.77, and 0.1 × 3 as 0.30.
        zq::test::exec(ws.data,
                       QStringLiteral("insert into CY_KD (DJBH, CTBH, RQ, HPID, DJ, SL, NSL) "
                                      "values (:no, 'A01', '2026-12-16 12:05:00', 11, %1, %2, %3)")
                           .arg(q(c.price), q(c.quantity), q(c.discount)),
                       {{q("no"), kBillA01}});
        windows.script(q("增加消费"), [this, &c](QDialog &dialog) {
            // Registered when the consumption dialog opens, a fresh pair of scripts for each case.
            windows.script(q("消费转单"), [&c](QDialog &transfer) {
                EXPECT_EQ(child<QLabel>(transfer, "lblAmount")->text(), q(c.shown)) << c.price;
                click(transfer, "btnCancel");
            });
            click(dialog, "btnTransfer");
            click(dialog, "btnCancel");
        });
        EXPECT_FALSE(runOnA01());
    }
    EXPECT_EQ(windows.pendingSteps(), 0);
}

TEST_F(CustXFTest, ADishOfTheTypeTreeIsAddedByNameWhileTheListHoldsIt)
{
    // The top level of the tree holds one node per row of Pub_ItemType.
    const qsizetype types = zq::test::select(ws.data, q("select ItemType from Pub_ItemType")).size();
    windows.script(q("增加消费"), [types](QDialog &dialog) {
        auto &xf = static_cast<TFrmCustXF &>(dialog);
        // Page 1 is the category tab. Showing it builds the tree.
        xf.itemPages()->setCurrentIndex(1);
        TstDBTree &tree = *xf.typeTree();
        // The types at the top, sorted by name; the first one opened.
        ASSERT_GT(tree.model()->rowCount(), 0);
        EXPECT_TRUE(tree.isExpanded(tree.model()->index(0, 0)));
        EXPECT_EQ(tree.model()->rowCount(), types);
        // Nodes are looked up by caption; the dish's parent node is its type.
        const DbTreeNode *dish = tree.nodes().find(q("口水鸡"));
        ASSERT_NE(dish, nullptr);
        ASSERT_NE(dish->parent(), nullptr);
        EXPECT_EQ(dish->parent()->caption(), q("凉菜"));
        const DbTreeNode *type = tree.nodes().find(q("热菜"));
        ASSERT_NE(type, nullptr);
        EXPECT_TRUE(type->hasChildren());

        // The parent is expanded so that the dish has a visible index to double-click.
        tree.expandNode(dish->parent());
        doubleClickAt(&tree, tree.indexOfNode(dish));
        EXPECT_EQ(columnTexts(*xf.lineGrid(), "aPM"), QStringList{q("口水鸡")});

        // A type adds nothing; nor does a dish the search has left out of the list.
        xf.activateTreeNode(type);
        // Searching "0012" filters the list down to item 12. Activating the dish (item 5)
        // therefore adds nothing, because the list no longer holds it.
        xf.searchBox()->setText(q("0012"));
        xf.activateTreeNode(dish);
        EXPECT_EQ(xf.lineGrid()->rowCount(), 1);
        click(dialog, "btnSave");
    });
    EXPECT_TRUE(runOnA01());
    const auto lines = storedLines(kBillA01);
    ASSERT_EQ(lines.size(), 1);
    // Only item 5 is stored, the one added from the tree.
    EXPECT_EQ(lines[0][1].toInt(), 5);
}

TEST_F(CustXFTest, TheTypeTreeTheServerCannotGiveIsToldAndTriedAgain)
{
    windows.script(q("增加消费"), [this](QDialog &dialog) {
        auto &xf = static_cast<TFrmCustXF &>(dialog);
        // Disconnecting before the category page is first shown makes the tree load fail.
        ws.data.disconnect();
        xf.itemPages()->setCurrentIndex(1);
        // Exactly one critical message, and the tree is left with no data source and no rows.
        ASSERT_EQ(ws.messages.requests().size(), 1);
        EXPECT_EQ(ws.messages.last().icon, MessageIcon::Critical);
        EXPECT_EQ(xf.typeTree()->DataSource(), nullptr);
        EXPECT_EQ(xf.typeTree()->model()->rowCount(), 0);

        // Back on line, showing the page again builds the tree.
        ws.data.connect();
        // ConnectAct returns 0 on success. A login follows, because the reconnected session needs
        // one before it can query again.
        ASSERT_EQ(ws.data.ConnectAct(QString(), q("001")), 0);
        ASSERT_TRUE(ws.data.Login(q("SYS"), QString()).ok());
        // Switching away and back is needed because setting the tab that is already current does
        // not emit currentChanged.
        xf.itemPages()->setCurrentIndex(0);
        xf.itemPages()->setCurrentIndex(1);
        EXPECT_NE(xf.typeTree()->DataSource(), nullptr);
        EXPECT_GT(xf.typeTree()->model()->rowCount(), 0);
        // The rebuild succeeded without a second message.
        EXPECT_EQ(ws.messages.requests().size(), 1);
        click(dialog, "btnCancel");
    });
    EXPECT_FALSE(runOnA01());
    EXPECT_EQ(windows.pendingSteps(), 0);
}

TEST_F(CustXFTest, OnlyAnOccupiedTableOpensTheDialog)
{
    // A05 is free, so it is refused before any dialog opens.
    EXPECT_FALSE(runConsumptionDialog(ui, ws.desk, tableOf(ws, q("A05"))));
    EXPECT_EQ(ws.messages.texts(), QStringList{q("餐桌：A05还未开单，不能消费！")});
    EXPECT_TRUE(windows.openedCaptions().isEmpty());
}

TEST_F(CustXFTest, TheTakeawayModeSavesItsLinesAndHeaderUnderTheCheckoutButton)
{
    // This bill number has no header beforehand; the takeaway save writes both the header and the
    // lines.
    const QString bill = q("CY2026129999");
    // The takeaway's lines are entered under its own caption.
    windows.script(q("快餐外卖"), [](QDialog &dialog) {
        auto &xf = static_cast<TFrmCustXF &>(dialog);
        // In this mode the save button reads as checkout.
        EXPECT_EQ(xf.saveButton()->text(), q("结账"));
        EXPECT_EQ(xf.tableLabel()->text(), q("餐桌号：外卖"));
        xf.searchBox()->setText(q("0028"));
        click(dialog, "btnAdd");
        xf.saveButton()->click();
    });
    // Called with a table name and a bill number directly, not with a tile.
    EXPECT_TRUE(showConsumptionDialog(ui, ws.desk, q("外卖"), bill));
    EXPECT_EQ(windows.pendingSteps(), 0);
    const auto lines = storedLines(bill);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0][0].toString(), q("外卖"));
    const auto header =
        zq::test::select(ws.data, q("select CTBH, JSR from CY_KDZB where DJBH = :no"), {{q("no"), bill}});
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header[0][0].toString(), q("外卖"));
    // The header written by this mode leaves JSR empty.
    EXPECT_TRUE(header[0][1].toString().isEmpty());
}

}  // namespace
