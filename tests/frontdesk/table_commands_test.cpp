// The board's change, merge, split, takeaway and reservation commands in the main window, against
// a real server: the dialogs as the user drives them, the tiles and counts each command updates
// in place (the board is not read again: the tiles stay the same objects), and the board read
// again when another workstation changed a table meanwhile.
#include "client/frontdesk/frm_cust_gh.h"
#include "client/frontdesk/frm_cust_hb.h"
#include "client/frontdesk/frm_cust_jz.h"
#include "client/frontdesk/frm_cust_xf.h"
#include "client/frontdesk/frm_main.h"
#include "client/frontdesk/frm_yd.h"
#include "client/frontdesk/table_board.h"
#include "client/frontdesk/table_tile.h"

#include "client/data/client_dataset.h"
#include "client/framework/data_grid.h"
#include "client/framework/field_binding.h"
#include "tests/frontdesk/main_window_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

using namespace zq::client;

namespace {

// Converts the UTF-8 literals used here (captions, statuses, SQL) to QString, so they compare
// equal to the texts the window produces.
QString q(const char *text) { return QString::fromUtf8(text); }

// Each test seeds tables with run(), opens the main window, and queues scripts for the dialogs and
// message boxes it expects (windows.script, messages.script). It then compares what the database
// stores with what the board's tiles and counters show.
class TableCommandsTest : public zq::test::MainWindowFixture {
protected:
    // The window is built only after logIn, from the fixture's context and desktop. It is shown so
    // that QTest clicks land on visible tile and tool-button widgets.
    std::unique_ptr<TfrmMain> openWindow()
    {
        logIn();
        auto window = std::make_unique<TfrmMain>(context, desktop);
        window->show();
        return window;
    }
    // Reads the table row straight from the database through the admin connection, in the same
    // column order as shown(), so the two lists compare directly.
    QStringList stored(const char *bh)
    {
        const auto reply = admin->fetch(q("pTmp"), q("select Status, DJBH, MasterBH from CY_HouseTable where BH = :bh"),
                                        {{q("bh"), q(bh)}});
        EXPECT_TRUE(reply.ok);
        QStringList values;
        // rows.value(0) is an empty row when no table has this BH, so the list then comes back
        // empty instead of the call failing.
        for (const QVariant &v : reply.packet.rows.value(0))
            values << v.toString();
        return values;
    }
    // Reads the same three values from the tile object the board holds for this BH. A BH with no
    // tile gives an empty list, which fails any comparison with a stored row.
    QStringList shown(TfrmMain &window, const char *bh)
    {
        const TFrameItem *tile = window.tileByBh(q(bh));
        if (!tile)
            return {};
        return {tile->Status, tile->DJBH, tile->MasterBH};
    }
    // The counter label is looked up by its caption, and the captions carry the spaces between
    // characters, so callers must pass them exactly as the board writes them.
    QString count(TfrmMain &window, const char *caption) { return window.countLabel(q(caption))->text(); }
    // Runs a one-value query such as a count and returns the first column of the first row as an
    // int. A reply without rows reads as 0.
    int rows(const QString &statement)
    {
        const auto reply = admin->fetch(q("pTmp"), statement);
        EXPECT_TRUE(reply.ok) << reply.error.toStdString();
        return reply.packet.rows.value(0).value(0).toInt();
    }
    // Clicking a tile makes it the board's selected tile, which is the table the next command acts
    // on.
    void select(TfrmMain &window, const char *bh) { QTest::mouseClick(window.tileByBh(q(bh)), Qt::LeftButton); }
    // The dialog a command opens must have its script queued before this click; afterwards
    // pendingSteps() tells whether every scripted dialog appeared.
    void press(TfrmMain &window, const char *button)
    {
        QTest::mouseClick(window.toolButton(q(button)), Qt::LeftButton);
    }
};

TEST_F(TableCommandsTest, ChangingATableMovesItsTileAndSelectsTheTarget)
{
    // A01 gets an open bill header and is marked occupied on it, as its own main table. A03 is set
    // reserved so it can serve as a refused target.
    run("insert into CY_KDZB (DJBH, CTBH) values ('CY2099010001', 'A01')");
    run("update CY_HouseTable set Status='占用', DJBH='CY2099010001', MasterBH='A01' where BH = 'A01'");
    run("update CY_HouseTable set Status='预订' where BH = 'A03'");
    auto window = openWindow();
    // Pointers taken before the command. Comparing them afterwards proves the board updated these
    // tiles rather than building new ones.
    TFrameItem *const a01 = window->tileByBh(q("A01"));
    TFrameItem *const b02 = window->tileByBh(q("B02"));
    select(*window, "A01");

    // The lambda runs when a dialog with this title opens. It captures this to reach the fixture's
    // messages recorder.
    windows.script(q("更换餐台"), [this](QDialog &dialog) {
        auto &gh = static_cast<TFrmCustGH &>(dialog);
        EXPECT_EQ(gh.sourceLabel()->text(), q("A01"));
        EXPECT_EQ(gh.sourceLabel()->accessibleName(), q("原餐台"));
        EXPECT_EQ(gh.targetBox()->accessibleName(), q("调整为"));
        // A reserved target: told, and the dialog stays for another number.
        QTest::keyClicks(gh.targetBox(), q("A03"));
        gh.okButton()->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(messages.texts(), QStringList{q("目标餐台不存在或处于非空闲状态！")});
        // setText replaces the refused number with B02, a free table, and the second OK goes
        // through and closes the dialog.
        gh.targetBox()->setText(q("B02"));
        gh.okButton()->click();
    });
    press(*window, "btnCust_Ghct");
    // Zero pending steps means the change dialog opened and its whole script ran.
    EXPECT_EQ(windows.pendingSteps(), 0);

    EXPECT_EQ(stored("B02"), (QStringList{q("占用"), q("CY2099010001"), q("B02")}));
    // The freed source keeps empty texts, not nulls, for its bill and main table.
    EXPECT_EQ(stored("A01"), (QStringList{q("空闲"), QString(), QString()}));
    // The same tiles, updated in place.
    EXPECT_EQ(window->tileByBh(q("A01")), a01);
    EXPECT_EQ(window->tileByBh(q("B02")), b02);
    EXPECT_EQ(shown(*window, "B02"), (QStringList{q("占用"), q("CY2099010001"), q("B02")}));
    EXPECT_EQ(shown(*window, "A01"), (QStringList{q("空闲"), QString(), QString()}));
    // The target becomes selected, so a following command acts on the moved bill.
    EXPECT_EQ(window->selectedTile(), b02);
    // Of the 24 tables, B02 is occupied, A03 is reserved and the other 22 are free: 1 + 1 + 22 =
    // 24.
    EXPECT_EQ(count(*window, "占    用"), q("1"));
    EXPECT_EQ(count(*window, "空    闲"), q("22"));
    EXPECT_EQ(count(*window, "全    部"), q("24"));
}

TEST_F(TableCommandsTest, AChangeOfATableAnotherWorkstationSettledReadsTheBoardAgain)
{
    run("insert into CY_KDZB (DJBH, CTBH) values ('CY2099010001', 'A01')");
    run("update CY_HouseTable set Status='占用', DJBH='CY2099010001', MasterBH='A01' where BH = 'A01'");
    auto window = openWindow();
    TFrameItem *const before = window->tileByBh(q("A01"));
    select(*window, "A01");
    // The database is changed behind the window's back, as another workstation would do it, while
    // A01's tile still shows the bill.
    run("update CY_HouseTable set Status='空闲', DJBH='', MasterBH='' where BH = 'A01'");

    windows.script(q("更换餐台"), [](QDialog &dialog) {
        auto &gh = static_cast<TFrmCustGH &>(dialog);
        gh.targetBox()->setText(q("A02"));
        gh.okButton()->click();
    });
    press(*window, "btnCust_Ghct");
    // The change is refused before anything is written, so A02 stays free.
    EXPECT_EQ(messages.texts(), QStringList{q("餐台状态已被其他工作站更改，请刷新后重试！")});
    EXPECT_EQ(stored("A02"), (QStringList{q("空闲"), QString(), QString()}));
    // Read again: the board's tiles show what is stored (the tile it had, given its row anew).
    ASSERT_EQ(before->Status, q("空闲"));
    EXPECT_EQ(window->tileByBh(q("A01")), before);
    EXPECT_EQ(shown(*window, "A01"), (QStringList{q("空闲"), QString(), QString()}));
    EXPECT_EQ(count(*window, "占    用"), q("0"));
}

TEST_F(TableCommandsTest, MergingTicksOneRowAndJoinsTheTileToTheTargetsBill)
{
    run("insert into CY_KDZB (DJBH, CTBH) values ('CY2099010001', 'A01')");
    run("insert into CY_KDZB (DJBH, CTBH) values ('CY2099010002', 'B01')");
    run("update CY_HouseTable set Status='占用', DJBH='CY2099010001', MasterBH='A01' where BH = 'A01'");
    // B01 and B02 already share the second bill, with B01 as main table. The merge list shows them
    // in the columns tick, number, room and bill.
    run("update CY_HouseTable set Status='占用', DJBH='CY2099010002', MasterBH='B01' where BH in ('B01', 'B02')");
    auto window = openWindow();
    select(*window, "A01");

    windows.script(q("合并账单"), [](QDialog &dialog) {
        auto &hb = static_cast<TFrmCustHB &>(dialog);
        EXPECT_EQ(hb.sourceLabel()->text(), q("A01"));
        QTableWidget *list = hb.tableList();
        ASSERT_EQ(list->rowCount(), 2);
        EXPECT_EQ(list->horizontalHeaderItem(0)->text(), q("选中"));
        EXPECT_EQ(list->horizontalHeaderItem(3)->text(), q("单号"));
        EXPECT_EQ(list->item(0, 1)->text(), q("B01"));
        EXPECT_EQ(list->item(0, 2)->text(), q("包间"));
        EXPECT_EQ(list->item(1, 3)->text(), q("CY2099010002"));
        // Ticking one row unticks the other, as the user clicks the boxes.
        list->item(0, 0)->setCheckState(Qt::Checked);
        list->item(1, 0)->setCheckState(Qt::Checked);
        EXPECT_EQ(list->item(0, 0)->checkState(), Qt::Unchecked);
        EXPECT_EQ(list->item(1, 0)->checkState(), Qt::Checked);
        hb.okButton()->click();
    });
    press(*window, "btnCust_HB");
    EXPECT_EQ(windows.pendingSteps(), 0);

    // A01 joins the second bill with B01 as main table, and its own bill header is removed
    // (checked two lines down).
    EXPECT_EQ(stored("A01"), (QStringList{q("占用"), q("CY2099010002"), q("B01")}));
    EXPECT_EQ(shown(*window, "A01"), (QStringList{q("占用"), q("CY2099010002"), q("B01")}));
    EXPECT_EQ(rows(q("select count(*) from CY_KDZB where DJBH = 'CY2099010001'")), 0);
    // Selected again: the joint bill's markers show on its three tiles.
    EXPECT_EQ(window->selectedTile(), window->tileByBh(q("A01")));
    for (const char *bh : {"A01", "B01", "B02"})
        EXPECT_TRUE(window->tileByBh(q(bh))->isMarkerVisible()) << bh;
    // Three tables are now occupied: A01, B01 and B02, all on one bill.
    EXPECT_EQ(count(*window, "占    用"), q("3"));

    // A table now in a joint bill merges no further.
    messages.clear();
    press(*window, "btnCust_HB");
    EXPECT_EQ(messages.texts(), QStringList{q("此餐台已联单，不能合并账单！")});
}

TEST_F(TableCommandsTest, SplittingAsksThenGivesTheTileABillOfItsOwn)
{
    run("insert into CY_KDZB (DJBH, CTBH) values ('CY2099010001', 'A01')");
    // A01 and A02 share one bill, with A01 as main table. Splitting is asked on A02, the non-main
    // table.
    run("update CY_HouseTable set Status='占用', DJBH='CY2099010001', MasterBH='A01' where BH in ('A01', 'A02')");
    auto window = openWindow();
    select(*window, "A02");

    // The first answer is No: the question is asked, and A02 keeps the joint bill and its main
    // table.
    messages.script(MessageButton::No);
    press(*window, "btnCust_CF");
    EXPECT_EQ(messages.texts(), QStringList{q("确认把【A02】拆分账单，单独结账吗？")});
    EXPECT_EQ(shown(*window, "A02"), (QStringList{q("占用"), q("CY2099010001"), q("A01")}));

    messages.clear();
    messages.script(MessageButton::Yes);
    press(*window, "btnCust_CF");
    const QStringList a02 = stored("A02");
    ASSERT_EQ(a02.size(), 3);
    // The new bill number is generated, so only its difference from the old one is checked, plus
    // equality between the stored row and the tile.
    EXPECT_NE(a02[1], q("CY2099010001"));
    EXPECT_EQ(shown(*window, "A02"), a02);
    EXPECT_FALSE(window->tileByBh(q("A02"))->isMarkerVisible());
    EXPECT_EQ(window->consumptionCaption()->text(), q("A02 餐台消费清单如下："));
    // A01 and A02 each on a bill of their own still count as two occupied tables.
    EXPECT_EQ(count(*window, "占    用"), q("2"));
}

TEST_F(TableCommandsTest, ATakeawayCancelledAtTheCheckoutLeavesNothingAndOneSettledStays)
{
    auto window = openWindow();
    // A takeaway uses no table, so the free count is read first and must be the same after both
    // takeaways.
    const int freeTables = count(*window, "空    闲").toInt();
    // Shared by both takeaways: dish code 0007 is added, then the save button, captioned as a
    // checkout, moves on to the checkout dialog.
    auto enterOneDish = [](QDialog &dialog) {
        auto &xf = static_cast<TFrmCustXF &>(dialog);
        EXPECT_EQ(xf.tableLabel()->text(), q("餐桌号：外卖"));
        EXPECT_EQ(xf.saveButton()->text(), q("结账"));
        xf.searchBox()->setText(q("0007"));
        dialog.findChild<QPushButton *>(q("btnAdd"))->click();
        xf.saveButton()->click();
    };
    windows.script(q("快餐外卖"), enterOneDish);
    windows.script(q("收银结账"), [](QDialog &dialog) {
        auto &jz = static_cast<TFrmCustJZ &>(dialog);
        EXPECT_EQ(jz.tableNumberLabel()->text(), q("外卖"));
        EXPECT_EQ(jz.receivableBox()->text(), q("32"));
        jz.cancelButton()->click();
    });
    press(*window, "btnCust_KC");
    EXPECT_EQ(windows.pendingSteps(), 0);
    // Cancelling at the checkout removes both the takeaway's bill header and its line, so nothing
    // from the first attempt remains.
    EXPECT_EQ(rows(q("select count(*) from CY_KDZB")), 0);
    EXPECT_EQ(rows(q("select count(*) from CY_KD")), 0);

    windows.script(q("快餐外卖"), enterOneDish);
    windows.script(q("收银结账"), [](QDialog &dialog) {
        auto &jz = static_cast<TFrmCustJZ &>(dialog);
        jz.tenderedBox()->setText(q("50"));
        jz.checkOutButton()->click();
    });
    press(*window, "btnCust_KC");
    EXPECT_EQ(windows.pendingSteps(), 0);
    // The settled takeaway leaves one header, on table '外卖' with status '已结账单', and its single
    // line.
    EXPECT_EQ(rows(q("select count(*) from CY_KDZB where CTBH = '外卖' and Status = '已结账单'")), 1);
    EXPECT_EQ(rows(q("select count(*) from CY_KD where CTBH = '外卖'")), 1);
    EXPECT_EQ(count(*window, "空    闲").toInt(), freeTables);
    // No message box was requested anywhere in the test.
    EXPECT_TRUE(messages.requests().isEmpty()) << messages.texts().join(u'|').toStdString();
}

TEST_F(TableCommandsTest, AReservationTurnsItsTileAndItsCancellationTurnsItBack)
{
    auto window = openWindow();
    // Kept so that both the booking and its cancellation can be shown to update this same tile
    // object.
    TFrameItem *const c02 = window->tileByBh(q("C02"));

    windows.script(q("预定管理"), [this](QDialog &dialog) {
        auto &list = static_cast<TfrmYD &>(dialog);
        EXPECT_EQ(list.TableName(), q("CY_YD"));
        EXPECT_EQ(list.aNew()->text(), q("宾客预定"));
        EXPECT_EQ(list.aDel()->text(), q("取消预定"));
        EXPECT_TRUE(list.aDel()->isVisible());
        QStringList titles;
        for (const GridColumn &column : list.grid()->columns())
            titles << column.title;
        EXPECT_EQ(
            titles,
            (QStringList{q("宾客姓名"), q("联系电话"), q("预订时间"), q("房间名称"), q("餐桌名称"), q("预抵时间")}));

        // Queued from inside the list's script, because the entry form only opens when aNew is
        // triggered below.
        windows.script(q("预定信息"), [this](QDialog &form) {
            auto &edit = static_cast<TfrmYDEdit &>(form);
            EXPECT_FALSE(edit.insertButton()->isVisible());
            EXPECT_FALSE(edit.priorButton()->isVisible());
            EXPECT_TRUE(edit.okButton()->isVisible());
            // Three rooms are offered. Until one is chosen, opening the table list only asks for a
            // room (next steps).
            EXPECT_EQ(edit.roomBox()->count(), 3);
            // The table list needs a room first.
            edit.tableBox()->showPopup();
            edit.tableBox()->hidePopup();
            EXPECT_EQ(messages.texts(), QStringList{q("请先选择预订房间")});
            // Booking and arrival show the server's time.
            EXPECT_EQ(edit.bookingDateBox()->date().toString(q("yyyy-MM-dd")), data.GetServerDate());
            EXPECT_EQ(edit.arrivalTimeBox()->time(), edit.bookingTimeBox()->time());
            // OK without a name.
            messages.clear();
            edit.okButton()->click();
            EXPECT_EQ(messages.texts(), QStringList{q("宾客姓名不能为空！")});
            QTest::keyClicks(edit.nameBox(), q("Zhou"));
            edit.roomBox()->setCurrentIndex(2);
            // setCurrentIndex does not emit activated, which Qt emits only on user interaction.
            // The test emits it so the form reacts as if the user had picked the room.
            emit edit.roomBox()->activated(2);
            edit.tableBox()->showPopup();
            edit.tableBox()->hidePopup();
            const int c02 = edit.tableBox()->findText(q("C02"));
            ASSERT_GE(c02, 0);
            // The room at index 2 offers six tables, C02 among them. The same explicit activated
            // emission then selects C02.
            EXPECT_EQ(edit.tableBox()->count(), 6);
            edit.tableBox()->setCurrentIndex(c02);
            emit edit.tableBox()->activated(c02);
            messages.clear();
            edit.okButton()->click();
            // No message means the entry passed its checks and was saved.
            EXPECT_TRUE(messages.requests().isEmpty()) << messages.texts().join(u'|').toStdString();
        });
        list.aNew()->trigger();
        EXPECT_EQ(list.grid()->rowCount(), 1);
        EXPECT_EQ(list.DataSet()->asString(q("F_HouseTableName")), q("C02"));
        // Closing the list ends the modal run started by the click on btnReservations.
        dialog.close();
    });
    QTest::mouseClick(window->toolButton(q("btnReservations")), Qt::LeftButton);
    EXPECT_EQ(windows.pendingSteps(), 0);
    // The booking marks C02 reserved both in the database and on the kept tile. The counts become
    // 1 reserved and 23 free of 24.
    EXPECT_EQ(stored("C02").value(0), q("预订"));
    EXPECT_EQ(window->tileByBh(q("C02")), c02);
    EXPECT_EQ(c02->Status, q("预订"));
    EXPECT_EQ(count(*window, "预    订"), q("1"));
    EXPECT_EQ(count(*window, "空    闲"), q("23"));

    windows.script(q("预定管理"), [this](QDialog &dialog) {
        auto &list = static_cast<TfrmYD &>(dialog);
        ASSERT_EQ(list.grid()->rowCount(), 1);
        // Yes answers the deletion question that aDel asks before removing the row.
        messages.script(MessageButton::Yes);
        list.aDel()->trigger();
        EXPECT_EQ(messages.last().text, q("确定要删除此项资料吗?"));
        EXPECT_EQ(list.grid()->rowCount(), 0);
        dialog.close();
    });
    QTest::mouseClick(window->toolButton(q("btnReservations")), Qt::LeftButton);
    // Cancelling returns C02 to free on the same tile and leaves no reservation row.
    EXPECT_EQ(stored("C02").value(0), q("空闲"));
    EXPECT_EQ(c02->Status, q("空闲"));
    EXPECT_EQ(count(*window, "预    订"), q("0"));
    EXPECT_EQ(count(*window, "空    闲"), q("24"));
    EXPECT_EQ(rows(q("select count(*) from CY_YD")), 0);
}

}  // namespace
