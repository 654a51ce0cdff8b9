// The rooms-and-tables setup, its two record forms and the guarded writes under them, driven
// offscreen against the in-process server.
#include "client/framework/data_grid.h"
#include "client/masterdata/frm_fang_tai_set.h"
#include "client/masterdata/operations/rooms_and_tables.h"
#include "tests/framework/kh_edit_form.h"
#include "tests/masterdata/masterdata_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace zq::client;
using zq::client::test::replaceText;
using zq::test::q;

namespace {

// Seeds three rooms in CY_House (IDs 1 to 3) and six tables in CY_HouseTable. Every table is free,
// seats 4, has a low amount of 0 and has empty DJBH and MasterBH. Room 1's numbers run against
// their IDs (A02 is ID 1, A01 is ID 2), so sorting by number can be told apart from ID order.
class RoomsTablesTest : public zq::test::MasterDataTest {
protected:
    void SetUp() override
    {
        MasterDataTest::SetUp();
        if (HasFatalFailure())
            return;
        // The rows are written straight to the server with exec(), which asserts on a failed
        // statement.
        exec("insert into CY_House (ID, MC) values (1, '大厅')");
        exec("insert into CY_House (ID, MC) values (2, '包间')");
        exec("insert into CY_House (ID, MC) values (3, '雅座')");
        struct Table {
            int id;
            int house;
            const char *number;
        } const tables[] = {{1, 1, "A02"}, {2, 1, "A01"}, {3, 2, "B01"}, {4, 2, "B02"}, {5, 2, "B03"}, {6, 3, "C01"}};
        for (const Table &t : tables)
            exec("insert into CY_HouseTable (ID, HouseID, BH, Status, LowAmount, SL, DJBH, MasterBH) "
                 "values (:id, :house, :bh, '空闲', 0, 4, '', '')",
                 {{q("id"), t.id}, {q("house"), t.house}, {q("bh"), q(t.number)}});
    }

    // Returns the table numbers (BH) in the dataset's current row order, so a test can check both
    // the filter and the sort.
    static QStringList numbers(ClientDataSet &tables)
    {
        QStringList result;
        for (int row = 0; row < tables.recordCount(); ++row)
            result << tables.valueAt(row, tables.fieldIndex(q("BH"))).toString();
        return result;
    }

    // Chooses a room in the table form as the user does (the entry, activated).
    static void chooseRoom(TfrmHouseTableEdit &form, const char *room)
    {
        // findText gives -1 for a room that is not in the list, which fails here and names the
        // missing room.
        const int index = form.roomBox()->findText(q(room));
        ASSERT_GE(index, 0) << room;
        // setCurrentIndex does not emit activated, which Qt sends only on user interaction. The
        // signal is therefore emitted by hand so the form reacts as it would to a real choice.
        form.roomBox()->setCurrentIndex(index);
        emit form.roomBox()->activated(index);
    }
};

TEST_F(RoomsTablesTest, OpeningShowsAllRoomsAndTablesAndClosingAlwaysAsksToLogInAgain)
{
    TFrmFangTaiSet window(ui);
    run<TFrmFangTaiSet>(window, [&](TFrmFangTaiSet &w) {
        EXPECT_EQ(w.windowTitle(), q("房台设置"));
        // Opening loads every room and every table, not only the first room's tables.
        EXPECT_EQ(data.CY_House().recordCount(), 3);
        EXPECT_EQ(data.CY_HouseTable().recordCount(), 6);
        // The table grid has five columns, the first titled for the room type and the last for the
        // seating.
        EXPECT_EQ(w.tableGrid()->columnCount(), 5);
        EXPECT_EQ(w.tableGrid()->column(0).title, q("房间类型"));
        EXPECT_EQ(w.tableGrid()->column(4).title, q("容纳人数"));
        // After reject the only box is the re-login notice. It comes on close even though nothing
        // was changed.
        w.reject();
    });
    EXPECT_EQ(messages.texts(), QStringList{q("修改设置后，请关闭软件重新登录！")});
}

TEST_F(RoomsTablesTest, AClickOnARoomShowsItsTablesByNumberUntilAnotherIsClicked)
{
    TFrmFangTaiSet window(ui);
    run<TFrmFangTaiSet>(window, [&](TFrmFangTaiSet &w) {
        // roomClicked takes a row index, and 0 is room 1. Its tables list by number, so A01 comes
        // before A02 although A02 has the lower ID.
        w.roomClicked(0);  // 大厅
        EXPECT_EQ(numbers(data.CY_HouseTable()), (QStringList{q("A01"), q("A02")}));
        // A table added in another room is not among the clicked room's tables afterwards.
        windows.script(q("餐台信息"), [&](QDialog &dialog) {
            auto &form = static_cast<TfrmHouseTableEdit &>(dialog);
            chooseRoom(form, "雅座");
            replaceText(form.numberBox(), q("C02"));
            form.okButton()->click();
        });
        w.addTableButton()->click();
        // Saving a table in room 3 does not change the filter, so room 1's list stays as it was.
        EXPECT_EQ(numbers(data.CY_HouseTable()), (QStringList{q("A01"), q("A02")}));
        // Row 2 is room 3, and its list now holds the new C02 after C01.
        w.roomClicked(2);
        EXPECT_EQ(numbers(data.CY_HouseTable()), (QStringList{q("C01"), q("C02")}));
        w.reject();
    });
    EXPECT_EQ(count("select count(*) from CY_HouseTable where BH='C02' and HouseID=3"), 1);
}

TEST_F(RoomsTablesTest, ANewTableTakesTheNextKeyAsNumberIsFreeAndNeedsARoom)
{
    exec("delete from CY_HouseTable");
    TFrmFangTaiSet window(ui);
    run<TFrmFangTaiSet>(window, [&](TFrmFangTaiSet &w) {
        windows.script(q("餐台信息"), [&](QDialog &dialog) {
            auto &form = static_cast<TfrmHouseTableEdit &>(dialog);
            // With every table deleted, the new table's ID is 1 and its number is 0001, the next
            // key written as a four-digit number.
            EXPECT_EQ(form.DataSet()->value(q("ID")).toInt(), 1);
            EXPECT_EQ(form.numberBox()->text(), q("0001"));
            EXPECT_EQ(form.DataSet()->asString(q("Status")), q("空闲"));
            EXPECT_EQ(form.roomBox()->currentIndex(), -1);  // no room, whichever is selected
            // OK without a room is refused, and the form stays open.
            form.okButton()->click();
            EXPECT_TRUE(wasShown("房间类型不能为空！")) << shown();
            EXPECT_TRUE(form.isVisible());
            chooseRoom(form, "包间");
            // "新增" saves and starts the next table, again without a room.
            form.insertButton()->click();
            // Add-again saved table 1 in room 2 and started table 2, numbered 0002, again with no
            // room chosen.
            EXPECT_EQ(form.DataSet()->value(q("ID")).toInt(), 2);
            EXPECT_EQ(form.numberBox()->text(), q("0002"));
            EXPECT_EQ(form.roomBox()->currentIndex(), -1);
            // Cancel drops table 2, so only the first table is stored.
            form.cancelButton()->click();
        });
        w.addTableButton()->click();
        w.reject();
    });
    EXPECT_EQ(rows("select ID, HouseID, BH, Status from CY_HouseTable"), QStringList{q("1|2|0001|空闲")});
}

TEST_F(RoomsTablesTest, TableNumbersAreUniqueInTheAccountSet)
{
    TFrmFangTaiSet window(ui);
    run<TFrmFangTaiSet>(window, [&](TFrmFangTaiSet &w) {
        windows.script(q("餐台信息"), [&](QDialog &dialog) {
            auto &form = static_cast<TfrmHouseTableEdit &>(dialog);
            chooseRoom(form, "雅座");
            replaceText(form.numberBox(), q("b01"));  // another room's table, letter case aside
            // The number is compared across all rooms, so room 2's B01 blocks b01 in room 3.
            form.okButton()->click();
            EXPECT_TRUE(wasShown("【餐台编号】不能重复，请重新输入！")) << shown();
            EXPECT_TRUE(form.isVisible());
            replaceText(form.numberBox(), q("C09"));
            form.okButton()->click();
        });
        w.addTableButton()->click();
        w.reject();
    });
    // The equality also matches B01, so a count of 1 means the refused b01 was never stored.
    EXPECT_EQ(count("select count(*) from CY_HouseTable where BH='b01'"), 1);  // B01 only
    EXPECT_EQ(count("select count(*) from CY_HouseTable where BH='C09' and HouseID=3"), 1);
}

TEST_F(RoomsTablesTest, AnOccupiedTableKeepsItsNumberAndRoomButTakesOtherChanges)
{
    exec("update CY_HouseTable set Status='占用', DJBH='CY2024010001', MasterBH='A01' where ID=2");
    TFrmFangTaiSet window(ui);
    run<TFrmFangTaiSet>(window, [&](TFrmFangTaiSet &w) {
        // The current row of the shared table dataset decides which table the edit button opens,
        // here A01 (ID 2).
        ASSERT_TRUE(data.CY_HouseTable().locate(q("BH"), q("A01")));
        windows.script(q("餐台信息"), [&](QDialog &dialog) {
            auto &form = static_cast<TfrmHouseTableEdit &>(dialog);
            replaceText(form.numberBox(), q("A09"));
            form.okButton()->click();
            EXPECT_TRUE(wasShown("该餐台正在使用，不能修改餐台编号或房间类型！")) << shown();
            replaceText(form.numberBox(), q("A01"));
            chooseRoom(form, "包间");
            // Moving the occupied table to another room is refused as well, which gives a second
            // box with the same text.
            form.okButton()->click();
            EXPECT_EQ(messages.texts().count(q("该餐台正在使用，不能修改餐台编号或房间类型！")), 2);
            chooseRoom(form, "大厅");
            replaceText(form.lowAmountBox(), q("200"));
            // With the number and room back to their stored values, other changes such as the low
            // amount are accepted.
            form.okButton()->click();
        });
        w.editTableButton()->click();
        w.reject();
    });
    // The saved row keeps its status and DJBH, and only LowAmount changed, to 200.
    EXPECT_EQ(rows("select BH, HouseID, LowAmount, Status, DJBH from CY_HouseTable where ID=2"),
              QStringList{q("A01|1|200|占用|CY2024010001")});
}

TEST_F(RoomsTablesTest, DeletingARoomTakesItsTablesInOneWrite)
{
    TFrmFangTaiSet window(ui);
    run<TFrmFangTaiSet>(window, [&](TFrmFangTaiSet &w) {
        ASSERT_TRUE(data.CY_House().locate(q("MC"), q("包间")));
        messages.script(MessageButton::Yes);
        w.deleteRoomButton()->click();
        // The confirmation's default button is No, so pressing Enter keeps the room.
        EXPECT_EQ(messages.requests().first().text, q("删除房间类型连同该类型的所有餐台全部删除！是否继续?"));
        EXPECT_EQ(messages.requests().first().caption, q("资料删除"));
        EXPECT_EQ(messages.requests().first().defaultButton, MessageButton::No);
        // Room 2's three tables leave the table dataset along with it, so 3 of the 6 remain.
        EXPECT_EQ(data.CY_HouseTable().recordCount(), 3);
        // Deleting a room's last table leaves the room.
        ASSERT_TRUE(data.CY_HouseTable().locate(q("BH"), q("C01")));
        messages.script(MessageButton::Yes);
        w.deleteTableButton()->click();
        w.reject();
    });
    // Room 2 and its tables are gone. Room 3 stays although its only table, C01, was deleted.
    EXPECT_EQ(rows("select MC from CY_House order by ID"), (QStringList{q("大厅"), q("雅座")}));
    EXPECT_EQ(rows("select BH from CY_HouseTable order by BH"), (QStringList{q("A01"), q("A02")}));
}

TEST_F(RoomsTablesTest, ARoomOrTableInUseOrReservedIsNotDeleted)
{
    // Each case holds a statement that ties up room 2 or its table B02, whether the room or the
    // table is deleted, and the refusal text expected.
    struct Case {
        const char *setup;
        bool room;  // delete the room 包间, else the table B02
        const char *message;
    } const cases[] = {
        {"update CY_HouseTable set Status='占用', DJBH='CY2024010001', MasterBH='B02' where ID=4", true,
         "该房间有餐台正在使用或已被预订，不能删除！"},
        {"update CY_HouseTable set Status='预订' where ID=5", true, "该房间有餐台正在使用或已被预订，不能删除！"},
        {"insert into CY_YD (ID, F_Name, F_HouseName, F_HouseTableName, S1) values (1, '王', '包间', '', '预订')", true,
         "该房间有餐台正在使用或已被预订，不能删除！"},
        {"update CY_HouseTable set Status='占用', DJBH='CY2024010001', MasterBH='B02' where ID=4", false,
         "该餐台正在使用或已被预订，不能删除！"},
        {"insert into CY_YD (ID, F_Name, F_HouseName, F_HouseTableName, S1) values (1, '王', '', 'B02', '预订')", false,
         "该餐台正在使用或已被预订，不能删除！"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setup);
        messages.clear();
        TFrmFangTaiSet window(ui);
        run<TFrmFangTaiSet>(window, [&](TFrmFangTaiSet &w) {
            // Changed after the window read the rows: the write itself finds it.
            exec(c.setup);
            if (c.room) {
                ASSERT_TRUE(data.CY_House().locate(q("MC"), q("包间")));
                messages.script(MessageButton::Yes);
                w.deleteRoomButton()->click();
                // After the refusal the room list still holds all three rooms.
                EXPECT_EQ(data.CY_House().recordCount(), 3);  // back in the list
            } else {
                ASSERT_TRUE(data.CY_HouseTable().locate(q("BH"), q("B02")));
                messages.script(MessageButton::Yes);
                w.deleteTableButton()->click();
                EXPECT_EQ(data.CY_HouseTable().recordCount(), 6);
            }
            EXPECT_TRUE(wasShown(c.message)) << shown();
            w.reject();
        });
        // The database is unchanged after the refusal, with three rooms and six tables.
        EXPECT_EQ(count("select count(*) from CY_House"), 3);
        EXPECT_EQ(count("select count(*) from CY_HouseTable"), 6);
        // Frees every table and drops every reservation so the next case starts from the seeded
        // state.
        exec("update CY_HouseTable set Status='空闲', DJBH='', MasterBH=''");
        exec("delete from CY_YD");
    }
    // A settled reservation holds nothing.
    exec("insert into CY_YD (ID, F_Name, F_HouseName, F_HouseTableName, S1) values (2, '李', '包间', 'B02', '已开单')");
    // The only reservation now has S1 set to a value other than the one used above. It does not
    // block the delete, and the room goes together with its tables.
    TFrmFangTaiSet window(ui);
    run<TFrmFangTaiSet>(window, [&](TFrmFangTaiSet &w) {
        ASSERT_TRUE(data.CY_House().locate(q("MC"), q("包间")));
        messages.script(MessageButton::Yes);
        w.deleteRoomButton()->click();
        w.reject();
    });
    EXPECT_EQ(count("select count(*) from CY_House where ID=2"), 0);
    EXPECT_EQ(count("select count(*) from CY_HouseTable where HouseID=2"), 0);
}

TEST_F(RoomsTablesTest, EditAndDeleteOnEmptyGridsDoNothingAndSayNothing)
{
    exec("delete from CY_HouseTable");
    exec("delete from CY_House");
    TFrmFangTaiSet window(ui);
    run<TFrmFangTaiSet>(window, [&](TFrmFangTaiSet &w) {
        // With both grids empty, the edit and delete buttons open nothing and ask nothing.
        for (QPushButton *button :
             {w.editRoomButton(), w.deleteRoomButton(), w.editTableButton(), w.deleteTableButton()})
            button->click();
        EXPECT_TRUE(messages.requests().isEmpty()) << shown();
        // Only one window had opened by this point, so none of the four clicks brought up a record
        // form.
        EXPECT_TRUE(windows.openedCaptions().size() == 1) << windows.openedCaptions().join(q(",")).toStdString();
        // The first room of an empty table gets ID 1; no name is required.
        windows.script(q("房间类型"), [&](QDialog &dialog) {
            auto &form = static_cast<TfrmHouseEdit &>(dialog);
            // The first room gets ID 1, and the key box is hidden, so the key cannot be typed.
            EXPECT_EQ(form.DataSet()->value(q("ID")).toInt(), 1);
            EXPECT_FALSE(form.keyBox()->isVisible());
            form.okButton()->click();
        });
        w.addRoomButton()->click();
        w.reject();
    });
    // OK with no name typed saves the room, and its empty name is stored as NULL.
    EXPECT_EQ(rows("select ID, MC from CY_House"), QStringList{q("1|NULL")});
}

TEST_F(RoomsTablesTest, ARenamedRoomShowsInTheTableForm)
{
    TFrmFangTaiSet window(ui);
    run<TFrmFangTaiSet>(window, [&](TFrmFangTaiSet &w) {
        ASSERT_TRUE(data.CY_House().locate(q("MC"), q("雅座")));
        windows.script(q("房间类型"), [&](QDialog &dialog) {
            auto &form = static_cast<TfrmHouseEdit &>(dialog);
            replaceText(form.nameBox(), q("露台"));
            form.okButton()->click();
        });
        w.editRoomButton()->click();
        // The table form reads the room list when it opens, so it shows the new name and not the
        // old one.
        windows.script(q("餐台信息"), [&](QDialog &dialog) {
            auto &form = static_cast<TfrmHouseTableEdit &>(dialog);
            EXPECT_GE(form.roomBox()->findText(q("露台")), 0);
            EXPECT_LT(form.roomBox()->findText(q("雅座")), 0);
            form.cancelButton()->click();
        });
        w.addTableButton()->click();
        w.reject();
    });
    // The rename was stored on room 3.
    EXPECT_EQ(rows("select MC from CY_House where ID=3"), QStringList{q("露台")});
}

}  // namespace
