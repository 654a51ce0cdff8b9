/*
 * Drives OpenTableOperation, the flow that opens a bill on a main table and optional co-tables,
 * against a server fixture with demo data seen from two workstations. Calls go in order: prepare
 * checks the tile and may ask a question, begin draws the bill number and fills the candidate and
 * chosen lists, and confirm or cancel ends it. Results are read straight from CY_HouseTable,
 * CY_KDZB, CY_YD and MaxBillNo through the first workstation's connection. Each workstation's
 * messages are recorded, and answers to questions are scripted.
 */
#include "client/frontdesk/operations/open_table.h"

#include "client/data/client_dataset.h"
#include "tests/frontdesk_ops/workstation_support.h"

#include <gtest/gtest.h>

using namespace zq::client;
using zq::test::DataStation;

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

class OpenTableTest : public ::testing::Test {
protected:
    // Stops a test at once if the server fixture failed to start, printing its error, since every
    // test here talks to it.
    void SetUp() override { ASSERT_TRUE(fx.ok()) << fx.error().toStdString(); }

    // Status, DJBH, MasterBH of the stored table.
    QStringList table(const QString &bh)
    {
        const auto rows = zq::test::select(
            one.data, q("select Status, DJBH, MasterBH from CY_HouseTable where BH = :bh"), {{q("bh"), bh}});
        // Anything but exactly one row, such as a number two rooms share, gives an empty list,
        // which no expected list here equals.
        if (rows.size() != 1)
            return {};
        return {rows[0][0].toString(), rows[0][1].toString(), rows[0][2].toString()};
    }
    QStringList table(const char *bh) { return table(q(bh)); }

    // Header rows stored under a number: 0 for a cancelled or refused bill, 1 for an opened one.
    int headers(const QString &billNumber)
    {
        return int(
            zq::test::select(one.data, q("select DJBH from CY_KDZB where DJBH = :no"), {{q("no"), billNumber}}).size());
    }

    // The month's number with that serial, from the server's own date as the generator sees it.
    QString numberOfThisMonth(int serial)
    {
        const QString date = one.data.GetServerDate();
        // Year from the first four characters of the server date and month from characters six and
        // seven, so serial 1 becomes CY, year, month, then 0001.
        return q("CY") + date.left(4) + date.mid(5, 2) + QString::number(serial).rightJustified(4, QLatin1Char('0'));
    }

    void selectCandidate(OpenTableOperation &open, const char *bh)
    {
        // Puts the candidates' cursor on the table so that addCandidate acts on it; an absent
        // table fails here, naming it.
        ASSERT_TRUE(open.candidates().locate(q("bh"), q(bh))) << bh;
    }

    // Both stations use the same server port under different workstation names, which lets the
    // last two tests race for one table.
    zq::test::ServerFixture fx{{.demoData = true}};
    DataStation one{fx.port(), q("WS1")};
    DataStation two{fx.port(), q("WS2")};
};

TEST_F(OpenTableTest, OpeningAFreeTableAloneWritesTheHeaderAndThatTable)
{
    OpenTableOperation open(one.desk);
    const TableRow tile = tableOf(one, q("B01"));
    ASSERT_TRUE(open.prepare(tile));
    // begin draws the number and fills the lists; prepare before it only checks the tile.
    open.begin(tile);

    EXPECT_EQ(open.billNumber(), numberOfThisMonth(1));
    ASSERT_TRUE(open.mainTableInfo());
    EXPECT_EQ(open.mainTableInfo()->bh, q("B01"));
    // lowAmount and seats are optional; value_or(-1) turns a missing value into a failed check.
    EXPECT_DOUBLE_EQ(open.mainTableInfo()->lowAmount.value_or(-1), 500);
    EXPECT_EQ(open.mainTableInfo()->seats.value_or(-1), 10);
    EXPECT_EQ(open.chosenTableNumbers(), QStringList{q("B01")});
    // The main table is chosen at once and so is absent from the candidates, which hold the other
    // 23.
    EXPECT_EQ(open.candidates().recordCount(), 23);
    EXPECT_FALSE(open.candidates().locate(q("bh"), q("B01")));
    // The number is used up as soon as the dialog shows.
    EXPECT_EQ(zq::test::select(one.data, q("select MaxNo from MaxBillNo where TableName = :k"),
                               {{q("k"), q("CYKD") + open.billNumber().mid(2, 6)}})
                  .value(0)
                  .value(0)
                  .toInt(),
              2);

    // Fields left to the user are set on the header record before confirm writes it.
    open.header().setValue(q("BKSL"), 4);
    open.header().setValue(q("ServerName"), q("小王"));
    open.header().setValue(q("BZ"), q("靠窗"));
    ASSERT_EQ(open.confirm(), OpenTableOperation::Outcome::Opened);

    // The main table of a bill names itself as master.
    EXPECT_EQ(table("B01"), (QStringList{q("占用"), open.billNumber(), q("B01")}));
    const auto header = zq::test::select(
        one.data, q("select CTBH, JSR, BKSL, ServerName, BZ, Status, RQ from CY_KDZB where DJBH = :no"),
        {{q("no"), open.billNumber()}});
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header[0][0].toString(), q("B01"));
    EXPECT_EQ(header[0][1].toString(), q("系统管理员"));
    EXPECT_EQ(header[0][2].toInt(), 4);
    EXPECT_EQ(header[0][3].toString(), q("小王"));
    EXPECT_EQ(header[0][4].toString(), q("靠窗"));
    EXPECT_TRUE(header[0][5].toString().isEmpty());
    EXPECT_TRUE(header[0][6].toString().startsWith(one.data.GetServerDate()));
    // A free table opens without any message.
    EXPECT_TRUE(one.messages.requests().isEmpty());
}

TEST_F(OpenTableTest, CoTablesAreWrittenByTheDialogWithTheMainTableAsMaster)
{
    // C01 is reserved with a reservation row of its own, to show that a co-table's reservation is
    // left alone.
    zq::test::exec(one.data, q("update CY_HouseTable set Status = '预订' where BH = 'C01'"));
    zq::test::exec(one.data, q("insert into CY_YD (ID, F_Name, F_HouseTableName, S1) values (1, '张', 'C01', '预订')"));

    OpenTableOperation open(one.desk);
    const TableRow tile = tableOf(one, q("A01"));
    ASSERT_TRUE(open.prepare(tile));
    open.begin(tile);
    selectCandidate(open, "B02");
    open.addCandidate();
    selectCandidate(open, "C01");  // a reserved co-table
    open.addCandidate();
    EXPECT_EQ(open.chosenTableNumbers(), (QStringList{q("A01"), q("B02"), q("C01")}));
    // 23 candidates less the two moved leaves 21.
    EXPECT_EQ(open.candidates().recordCount(), 21);
    ASSERT_TRUE(open.chosen().locate(q("bh"), q("C01")));
    EXPECT_EQ(open.chosen().asString(q("housemc")), q("雅座"));

    ASSERT_EQ(open.confirm(), OpenTableOperation::Outcome::Opened);
    for (const char *bh : {"A01", "B02", "C01"})
        EXPECT_EQ(table(bh), (QStringList{q("占用"), open.billNumber(), q("A01")})) << bh;
    // Only the main table's reservations are converted.
    EXPECT_EQ(zq::test::select(one.data, q("select S1 from CY_YD where ID = 1")).value(0).value(0).toString(),
              q("预订"));
    // Three table rows carry the bill number: the main table and both co-tables.
    EXPECT_EQ(zq::test::select(one.data, q("select count(*) from CY_HouseTable where DJBH = :no"),
                               {{q("no"), open.billNumber()}})
                  .value(0)
                  .value(0)
                  .toInt(),
              3);
}

// Tables are chosen by number: a number two rooms share brings both tables into the bill, and each
// is written, not the main table twice.
TEST_F(OpenTableTest, ANumberTwoRoomsShareOpensBothTables)
{
    const TableRow c03 = tableOf(one, q("C03"));
    ASSERT_NE(c03.id, 0);
    const qint64 room =
        zq::test::select(one.data, q("select HouseID from CY_HouseTable where ID = :id"), {{q("id"), c03.id}})
            .value(0)
            .value(0)
            .toLongLong();
    // Any room other than C03's; min(ID) over no rows reads as 0, which the assert below rejects.
    const qint64 otherRoom =
        zq::test::select(one.data, q("select min(ID) from CY_House where ID <> :room"), {{q("room"), room}})
            .value(0)
            .value(0)
            .toLongLong();
    ASSERT_NE(otherRoom, 0);
    // A second free C03 in another room with its own ID, so the number alone matches two rows.
    zq::test::exec(one.data,
                   q("insert into CY_HouseTable (ID, HouseID, BH, Status, LowAmount, SL) "
                     "values (99, :room, 'C03', '空闲', 0, 4)"),
                   {{q("room"), otherRoom}});
    OpenTableOperation open(one.desk);
    ASSERT_TRUE(open.prepare(c03));
    open.begin(c03);
    // Choosing by number brings in both C03 rows.
    EXPECT_EQ(open.chosenTableNumbers(), (QStringList{q("C03"), q("C03")}));
    ASSERT_EQ(open.confirm(), OpenTableOperation::Outcome::Opened);
    const auto rows = zq::test::select(
        one.data, q("select ID, Status, DJBH, MasterBH from CY_HouseTable where BH = 'C03' order by ID"));
    // Both rows, not one row twice, end up occupied under the bill with C03 as master.
    ASSERT_EQ(rows.size(), 2);
    for (const auto &row : rows) {
        EXPECT_EQ(row.value(1).toString(), q("占用")) << row.value(0).toLongLong();
        EXPECT_EQ(row.value(2).toString(), open.billNumber()) << row.value(0).toLongLong();
        EXPECT_EQ(row.value(3).toString(), q("C03")) << row.value(0).toLongLong();
    }
}

TEST_F(OpenTableTest, MovingTablesBetweenTheLists)
{
    OpenTableOperation open(one.desk);
    const TableRow tile = tableOf(one, q("A01"));
    // prepare is skipped here; begin alone is enough to work the lists.
    open.begin(tile);

    // The main table cannot leave.
    ASSERT_TRUE(open.chosen().locate(q("bh"), q("A01")));
    open.removeChosen();
    // The refusal is a plain message with no icon and leaves the chosen list as it was.
    EXPECT_EQ(one.messages.texts(), QStringList{q("主餐台不能移出！")});
    EXPECT_EQ(one.messages.last().icon, MessageIcon::None);
    EXPECT_EQ(open.chosenTableNumbers(), QStringList{q("A01")});

    // A co-table goes back to the end of the candidates.
    selectCandidate(open, "A02");
    open.addCandidate();
    ASSERT_TRUE(open.chosen().locate(q("bh"), q("A02")));
    open.removeChosen();
    EXPECT_EQ(open.chosenTableNumbers(), QStringList{q("A01")});
    // A removed co-table is appended, so it is found at the end rather than at its old place.
    open.candidates().last();
    EXPECT_EQ(open.candidates().asString(q("bh")), q("A02"));
    EXPECT_EQ(open.candidates().recordCount(), 23);

    // With no candidates left, adding changes nothing.
    while (!open.candidates().isEmpty())
        open.addCandidate();
    // 23 candidates plus the main table.
    EXPECT_EQ(open.chosenTableNumbers().size(), 24);
    open.addCandidate();
    EXPECT_EQ(open.chosenTableNumbers().size(), 24);
    // The only message in this test is the refusal to remove the main table; adding from an empty
    // list is silent.
    EXPECT_EQ(one.messages.requests().size(), 1);
}

TEST_F(OpenTableTest, TheBoardsChecksBeforeTheDialog)
{
    // A03 is stored as occupied under another bill so its tile fails the free check.
    zq::test::exec(one.data,
                   q("update CY_HouseTable set Status = '占用', DJBH = 'CY2001010001', MasterBH = 'A03' "
                     "where BH = 'A03'"));
    const struct {
        std::optional<TableRow> tile;
        const char *message;
    } cases[] = {
        {std::nullopt, "请选择餐桌！"},
        {tableOf(one, q("A03")), "请选择空闲的餐桌开单！"},
    };
    // A fresh operation per case: no tile, and an occupied tile, each stop prepare with their own
    // message and nothing else.
    for (const auto &c : cases) {
        one.messages.clear();
        EXPECT_FALSE(OpenTableOperation(one.desk).prepare(c.tile));
        EXPECT_EQ(one.messages.texts(), QStringList{q(c.message)});
    }
}

TEST_F(OpenTableTest, AReservedTableIsOpenedOnlyWhenConfirmedAndItsReservationStaysConverted)
{
    zq::test::exec(one.data, q("update CY_HouseTable set Status = '预订' where BH = 'A05'"));
    // Two reservations on A05 and one on A06 show which rows get converted.
    zq::test::exec(one.data, q("insert into CY_YD (ID, F_Name, F_HouseTableName, S1) values (1, '张', 'A05', '预订')"));
    zq::test::exec(one.data, q("insert into CY_YD (ID, F_Name, F_HouseTableName, S1) values (2, '李', 'A05', '预订')"));
    zq::test::exec(one.data, q("insert into CY_YD (ID, F_Name, F_HouseTableName, S1) values (3, '王', 'A06', '预订')"));
    auto reservations = [&] {
        QStringList states;
        for (const auto &row : zq::test::select(one.data, q("select S1 from CY_YD order by ID")))
            states.append(row[0].toString());
        return states;
    };
    const TableRow tile = tableOf(one, q("A05"));

    // Answering No leaves prepare false and every reservation untouched.
    one.messages.script(MessageButton::No);
    EXPECT_FALSE(OpenTableOperation(one.desk).prepare(tile));
    ASSERT_EQ(one.messages.requests().size(), 1);
    EXPECT_EQ(one.messages.last().text, q("此餐台已经预订，确定开台吗？"));
    EXPECT_EQ(one.messages.last().caption, q("询问"));
    EXPECT_EQ(one.messages.last().icon, MessageIcon::Question);
    EXPECT_EQ(one.messages.last().buttons, MessageButton::Yes | MessageButton::No);
    EXPECT_EQ(reservations(), (QStringList{q("预订"), q("预订"), q("预订")}));

    // Answering Yes converts A05's two reservations in prepare itself, before begin; A06's row
    // stays.
    one.messages.script(MessageButton::Yes);
    OpenTableOperation open(one.desk);
    ASSERT_TRUE(open.prepare(tile));
    EXPECT_EQ(reservations(), (QStringList{q("已开单"), q("已开单"), q("预订")}));
    open.begin(tile);
    open.cancel();
    // Cancelled: the table stays reserved, the conversion stands.
    EXPECT_EQ(table("A05"), (QStringList{q("预订"), QString(), QString()}));
    EXPECT_EQ(reservations(), (QStringList{q("已开单"), q("已开单"), q("预订")}));
    // No question was asked beyond the scripted answers.
    EXPECT_EQ(one.messages.unscriptedQuestions(), 0);

    // Confirmed, the reserved table opens like a free one.
    OpenTableOperation again(one.desk);
    // A05 is still reserved after the cancel, so the question comes again and needs its own Yes.
    one.messages.script(MessageButton::Yes);
    ASSERT_TRUE(again.prepare(tile));
    again.begin(tile);
    ASSERT_EQ(again.confirm(), OpenTableOperation::Outcome::Opened);
    EXPECT_EQ(table("A05"), (QStringList{q("占用"), again.billNumber(), q("A05")}));
}

TEST_F(OpenTableTest, CancellingLeavesAGapInTheNumbers)
{
    const TableRow tile = tableOf(one, q("A07"));
    OpenTableOperation cancelled(one.desk);
    // The number is drawn on begin, so cancelling throws serial 1 away.
    cancelled.begin(tile);
    const QString lost = cancelled.billNumber();
    cancelled.cancel();
    EXPECT_EQ(headers(lost), 0);
    // Nothing of the cancelled header is left pending in the client's CY_KDZB data set.
    EXPECT_FALSE(one.data.CY_KDZB().hasChanges());
    EXPECT_EQ(table("A07"), (QStringList{q("空闲"), QString(), QString()}));

    OpenTableOperation open(one.desk);
    open.begin(tile);
    EXPECT_EQ(lost, numberOfThisMonth(1));
    // The next bill takes serial 2, leaving 1 unused.
    EXPECT_EQ(open.billNumber(), numberOfThisMonth(2));
    ASSERT_EQ(open.confirm(), OpenTableOperation::Outcome::Opened);
    EXPECT_EQ(headers(open.billNumber()), 1);
}

TEST_F(OpenTableTest, AHeaderTheServerRefusesKeepsTheDialogOpenAndWritesNoTable)
{
    const TableRow tile = tableOf(one, q("A02"));
    OpenTableOperation open(one.desk);
    open.begin(tile);
    selectCandidate(open, "A03");
    open.addCandidate();
    // Someone stored a header under the same number by hand: the insert breaks the key.
    zq::test::exec(one.data, q("insert into CY_KDZB (DJBH, CTBH) values (:no, 'X')"), {{q("no"), open.billNumber()}});

    // The key clash makes the header insert fail, reported as SaveFailed rather than Refused.
    EXPECT_EQ(open.confirm(), OpenTableOperation::Outcome::SaveFailed);
    EXPECT_EQ(one.messages.texts(), QStringList{q("保存失败！")});
    // No table is written when the header was not, co-table A03 included.
    EXPECT_EQ(table("A02"), (QStringList{q("空闲"), QString(), QString()}));
    EXPECT_EQ(table("A03"), (QStringList{q("空闲"), QString(), QString()}));
    // The header insert stays pending after the failure.
    EXPECT_TRUE(one.data.CY_KDZB().hasChanges());
}

TEST_F(OpenTableTest, TwoWorkstationsOpeningTheSameFreeTable)
{
    const TableRow seenByOne = tableOf(one, q("B04"));
    const TableRow seenByTwo = tableOf(two, q("B04"));
    OpenTableOperation first(one.desk);
    OpenTableOperation second(two.desk);
    ASSERT_TRUE(first.prepare(seenByOne));
    ASSERT_TRUE(second.prepare(seenByTwo));
    first.begin(seenByOne);
    second.begin(seenByTwo);
    // Each begin draws its own number from the shared generator.
    EXPECT_NE(first.billNumber(), second.billNumber());

    // Both press OK: the second is refused, and neither its header nor the table is written.
    ASSERT_EQ(first.confirm(), OpenTableOperation::Outcome::Opened);
    // The second confirm finds B04 taken and writes neither its header nor the table.
    EXPECT_EQ(second.confirm(), OpenTableOperation::Outcome::Refused);
    EXPECT_EQ(two.messages.texts(), QStringList{tableChangedElsewhereMessage()});
    EXPECT_EQ(table("B04"), (QStringList{q("占用"), first.billNumber(), q("B04")}));
    EXPECT_EQ(headers(first.billNumber()), 1);
    EXPECT_EQ(headers(second.billNumber()), 0);

    // A third attempt from the stale view is refused already on OK.
    OpenTableOperation third(two.desk);
    // Clears the earlier refusal so only this attempt's message is checked.
    two.messages.clear();
    third.begin(seenByTwo);
    // seenByTwo still shows B04 free, yet confirm refuses against the stored table.
    EXPECT_EQ(third.confirm(), OpenTableOperation::Outcome::Refused);
    EXPECT_EQ(two.messages.texts(), QStringList{tableChangedElsewhereMessage()});
    EXPECT_EQ(headers(third.billNumber()), 0);
    EXPECT_EQ(table("B04"), (QStringList{q("占用"), first.billNumber(), q("B04")}));
}

TEST_F(OpenTableTest, ACoTableTakenElsewhereRefusesTheWholeJointBill)
{
    OpenTableOperation joint(one.desk);
    joint.begin(tableOf(one, q("C03")));
    selectCandidate(joint, "C04");
    joint.addCandidate();

    // Meanwhile the other workstation opens C04 on its own.
    OpenTableOperation alone(two.desk);
    // The second station opens C04 alone while the joint bill's dialog is still open on the first.
    const TableRow c04 = tableOf(two, q("C04"));
    alone.begin(c04);
    ASSERT_EQ(alone.confirm(), OpenTableOperation::Outcome::Opened);

    // One taken co-table refuses the whole bill: C03, though still free, is not written and no
    // header is stored.
    EXPECT_EQ(joint.confirm(), OpenTableOperation::Outcome::Refused);
    EXPECT_EQ(one.messages.texts(), QStringList{tableChangedElsewhereMessage()});
    EXPECT_EQ(table("C03"), (QStringList{q("空闲"), QString(), QString()}));
    EXPECT_EQ(table("C04"), (QStringList{q("占用"), alone.billNumber(), q("C04")}));
    EXPECT_EQ(headers(joint.billNumber()), 0);
}

}  // namespace
