// Changing tables, merging and splitting bills against the in-process server: what each writes to
// the tables, headers and lines, what it refuses and with which words, and that a joint bill's
// tables always point to a main table of their own bill.
#include "client/frontdesk/operations/change_table.h"
#include "client/frontdesk/operations/checkout.h"
#include "client/frontdesk/operations/merge_bill.h"
#include "client/frontdesk/operations/open_table.h"
#include "client/frontdesk/operations/split_bill.h"
#include "tests/frontdesk_ops/workstation_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zq::client;
using zq::test::DataStation;

namespace {

// Turns the UTF-8 literals for statuses, bill numbers and messages into QString for comparison
// with stored values.
QString q(const char *text) { return QString::fromUtf8(text); }

using Line = zq::test::BillLine;

// Each test gets a fresh demo-data server and one workstation WS1; the operations are built on its
// desk inside each test.
class ReshapeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fx.ok()) << fx.error().toStdString(); }

    QVector<zq::Row> select(const char *statement, const QVariantMap &params = {})
    {
        return zq::test::select(ws.data, q(statement), params);
    }
    // Status, DJBH, MasterBH of the stored table.
    QStringList table(const char *bh)
    {
        // Returns an empty list when BH matches no row or several, so a comparison with occupied
        // or freeTable fails instead of reading the wrong row.
        const auto rows = select("select Status, DJBH, MasterBH from CY_HouseTable where BH = :bh", {{q("bh"), q(bh)}});
        if (rows.size() != 1)
            return {};
        return {rows[0][0].toString(), rows[0][1].toString(), rows[0][2].toString()};
    }
    // Expected stored triple for a table occupied under bill number bill whose main table is main;
    // a free table has both numbers empty.
    QStringList occupied(const char *bill, const char *main) { return {q("占用"), q(bill), q(main)}; }
    QStringList freeTable() { return {q("空闲"), QString(), QString()}; }
    // "CTBH:DJBH" of every line, by ID.
    QStringList lines()
    {
        QStringList found;
        for (const auto &row : select("select CTBH, DJBH from CY_KD order by ID"))
            found << row[0].toString() + u':' + row[1].toString();
        return found;
    }
    // The header's CTBH; "-" when the bill has no header.
    QString headerTable(const QString &bill)
    {
        const auto rows = select("select CTBH from CY_KDZB where DJBH = :no", {{q("no"), bill}});
        return rows.isEmpty() ? q("-") : rows[0][0].toString();
    }
    QString headerTable(const char *bill) { return headerTable(q(bill)); }
    // Assumes GetServerDate begins with a four-digit year, a separator and a two-digit month;
    // serial 7 gives "CY", the year, the month and then "0007".
    QString numberOfThisMonth(int serial)
    {
        const QString date = ws.data.GetServerDate();
        return q("CY") + date.left(4) + date.mid(5, 2) + QString::number(serial).rightJustified(4, QLatin1Char('0'));
    }
    // "BH=status/DJBH/MasterBH" per reported table, in the order reported; a freed table reads
    // like "A01=空闲//".
    QStringList numbers(const QVector<TableRow> &tables)
    {
        QStringList found;
        for (const TableRow &row : tables)
            found << row.bh + u'=' + row.status + u'/' + row.djbh + u'/' + row.masterBh;
        return found;
    }

    zq::test::ServerFixture fx{{.demoData = true}};
    DataStation ws{fx.port(), q("WS1")};
};

// ---- change table

TEST_F(ReshapeTest, ABillOfOneTableMovesWholeToTheFreeTable)
{
    // A line whose CTBH is C06 on the same bill: moving a one-table bill must carry it too.
    zq::test::openBill(ws.data, "CY2099010001", {"A01"}, {{"A01", 30, 1}, {"A01", 12, 2}});
    // A line another table moved here keeps its own number until the bill moves.
    zq::test::addBillLine(ws.data, "CY2099010001", {"C06", 8, 1});

    ChangeTableOperation change(ws.desk);
    ASSERT_TRUE(change.prepare(zq::test::tableOf(ws, q("A01"))));
    EXPECT_EQ(change.source().bh, q("A01"));
    // Spaces around the typed target are trimmed before the lookup.
    ASSERT_EQ(change.confirm(q(" A02 ")), ChangeTableOperation::Outcome::Changed);

    EXPECT_EQ(table("A02"), occupied("CY2099010001", "A02"));
    EXPECT_EQ(table("A01"), freeTable());
    EXPECT_EQ(headerTable("CY2099010001"), q("A02"));
    // All three lines, the C06 one included, now carry A02: a one-table bill moves whole.
    EXPECT_EQ(lines(), (QStringList{q("A02:CY2099010001"), q("A02:CY2099010001"), q("A02:CY2099010001")}));
    EXPECT_EQ(change.target().bh, q("A02"));
    // The target is reported first, then the freed source.
    EXPECT_EQ(numbers(change.changedTables()), (QStringList{q("A02=占用/CY2099010001/A02"), q("A01=空闲//")}));
    EXPECT_TRUE(ws.messages.requests().isEmpty());
}

TEST_F(ReshapeTest, ATableOfAJointBillTakesOnlyItsLinesAndTheTargetJoinsUnderTheSameMainTable)
{
    // A joint bill over three tables, A01 being the main table every MasterBH points to.
    zq::test::openBill(ws.data, "CY2099010001", {"A01", "A02", "A03"},
                       {{"A01", 10, 1}, {"A02", 20, 1}, {"A03", 30, 1}, {"A02", 5, 1}});

    ChangeTableOperation change(ws.desk);
    ASSERT_TRUE(change.prepare(zq::test::tableOf(ws, q("A02"))));
    ASSERT_EQ(change.confirm(q("B01")), ChangeTableOperation::Outcome::Changed);

    // B01 joins the same bill under the existing main table A01, and only A02's lines moved to it.
    EXPECT_EQ(table("B01"), occupied("CY2099010001", "A01"));
    EXPECT_EQ(table("A02"), freeTable());
    EXPECT_EQ(table("A01"), occupied("CY2099010001", "A01"));
    EXPECT_EQ(table("A03"), occupied("CY2099010001", "A01"));
    // Within a joint bill the header keeps its table.
    EXPECT_EQ(headerTable("CY2099010001"), q("A01"));
    EXPECT_EQ(
        lines(),
        (QStringList{q("A01:CY2099010001"), q("B01:CY2099010001"), q("A03:CY2099010001"), q("B01:CY2099010001")}));
    // B01 is now one of the joint bill's tables, as the stored rows tell.
    const auto joint = TableStates(ws.desk).jointBill(zq::test::tableOf(ws, q("B01")));
    ASSERT_TRUE(joint);
    // Read back from the stored rows, B01's joint bill has two partners.
    EXPECT_EQ(joint->partners.size(), 2);
}

TEST_F(ReshapeTest, MovingTheMainTableMakesTheTargetTheMainTableOfEveryOtherTable)
{
    zq::test::openBill(ws.data, "CY2099010001", {"A01", "A02", "A03"}, {{"A01", 10, 1}, {"A02", 20, 1}});

    ChangeTableOperation change(ws.desk);
    ASSERT_TRUE(change.prepare(zq::test::tableOf(ws, q("A01"))));
    ASSERT_EQ(change.confirm(q("B01")), ChangeTableOperation::Outcome::Changed);

    // Moving the main table re-points every other table of the bill to the target, including A03,
    // which has no line.
    EXPECT_EQ(table("B01"), occupied("CY2099010001", "B01"));
    EXPECT_EQ(table("A02"), occupied("CY2099010001", "B01"));
    EXPECT_EQ(table("A03"), occupied("CY2099010001", "B01"));
    EXPECT_EQ(table("A01"), freeTable());
    EXPECT_EQ(lines(), (QStringList{q("B01:CY2099010001"), q("A02:CY2099010001")}));
    // Order reported: the target, the other tables of the bill, then the freed source.
    EXPECT_EQ(numbers(change.changedTables()),
              (QStringList{q("B01=占用/CY2099010001/B01"), q("A02=占用/CY2099010001/B01"),
                           q("A03=占用/CY2099010001/B01"), q("A01=空闲//")}));

    // A01 opened again has a bill of its own: it may merge, and may not be split.
    OpenTableOperation open(ws.desk);
    ASSERT_TRUE(open.prepare(zq::test::tableOf(ws, q("A01"))));
    open.begin(zq::test::tableOf(ws, q("A01")));
    ASSERT_EQ(open.confirm(), OpenTableOperation::Outcome::Opened);
    // The reopened A01 stands alone on a new bill: merge accepts it, split refuses it with the
    // "not joined" message.
    EXPECT_TRUE(MergeBillOperation(ws.desk).prepare(zq::test::tableOf(ws, q("A01"))));
    EXPECT_FALSE(SplitBillOperation(ws.desk).prepare(zq::test::tableOf(ws, q("A01"))));
    EXPECT_EQ(ws.messages.texts(), QStringList{q("该餐台未联单，不能拆分账单！")});
}

TEST_F(ReshapeTest, TheBoardsChecksBeforeEachCommand)
{
    // A01 and A02 share one bill, A05 has its own, A03 is reserved and A04 stays free.
    zq::test::openBill(ws.data, "CY2099010001", {"A01", "A02"}, {});
    zq::test::openBill(ws.data, "CY2099010002", {"A05"}, {});
    zq::test::exec(ws.data, q("update CY_HouseTable set Status = '预订' where BH = 'A03'"));
    // A tile read before A02 joined the bill shows it free of any; the stored rows decide.
    TableRow stale = zq::test::tableOf(ws, q("A02"));
    // The tile's MasterBH is cleared, yet merge still refuses A02 as joined, because the check
    // reads the stored rows rather than the tile.
    stale.masterBh.clear();
    enum Command { Change, Merge, Split };
    const struct {
        Command command;
        std::optional<TableRow> tile;
        const char *told;
    } cases[] = {
        {Change, std::nullopt, "请选择餐桌！"},
        {Change, zq::test::tableOf(ws, q("A04")), "请选择的开单餐桌！"},
        {Change, zq::test::tableOf(ws, q("A03")), "请选择的开单餐桌！"},
        {Merge, std::nullopt, "请选择餐桌！"},
        {Merge, zq::test::tableOf(ws, q("A04")), "此餐台未使用，不能合并账单！"},
        {Merge, zq::test::tableOf(ws, q("A01")), "此餐台已联单，不能合并账单！"},
        {Merge, stale, "此餐台已联单，不能合并账单！"},
        {Split, std::nullopt, "请选择餐桌！"},
        {Split, zq::test::tableOf(ws, q("A04")), "餐台未开单！"},
        {Split, zq::test::tableOf(ws, q("A03")), "餐台未开单！"},
        {Split, zq::test::tableOf(ws, q("A05")), "该餐台未联单，不能拆分账单！"},
    };
    // Each prepare must return false and show exactly the expected text; each check runs on a
    // fresh operation.
    for (const auto &c : cases) {
        ws.messages.clear();
        bool shown = true;
        switch (c.command) {
        case Change:
            shown = ChangeTableOperation(ws.desk).prepare(c.tile);
            break;
        case Merge:
            shown = MergeBillOperation(ws.desk).prepare(c.tile);
            break;
        case Split:
            shown = SplitBillOperation(ws.desk).prepare(c.tile);
            break;
        }
        EXPECT_FALSE(shown) << c.told;
        EXPECT_EQ(ws.messages.texts(), QStringList{q(c.told)});
    }

    // Split's question answered No: nothing happens, no number is drawn.
    ws.messages.clear();
    // The split question is answered No: prepare returns false after showing only the question.
    ws.messages.script(MessageButton::No);
    EXPECT_FALSE(SplitBillOperation(ws.desk).prepare(zq::test::tableOf(ws, q("A02"))));
    EXPECT_EQ(ws.messages.texts(), QStringList{q("确认把【A02】拆分账单，单独结账吗？")});
    // No bill-number counter row exists for this month (key "CYKD" plus the six year-and-month
    // digits), so answering No drew no number.
    EXPECT_TRUE(select("select MaxNo from MaxBillNo where TableName = :k",
                       {{q("k"), q("CYKD") + numberOfThisMonth(1).mid(2, 6)}})
                    .isEmpty());
    EXPECT_EQ(table("A02"), occupied("CY2099010001", "A01"));
}

TEST_F(ReshapeTest, ATargetThatIsNotAFreeTableOnTheBoardIsRefusedAndTheDialogStays)
{
    zq::test::openBill(ws.data, "CY2099010001", {"A01"}, {{"A01", 30, 1}});
    zq::test::openBill(ws.data, "CY2099010002", {"A02"}, {});
    zq::test::exec(ws.data, q("update CY_HouseTable set Status = '预订' where BH = 'A03'"));
    // Free, but standing in no room: not on the board.
    zq::test::exec(ws.data, q("insert into CY_HouseTable (ID, HouseID, BH, Status) values (90, 99, 'Z01', '空闲')"));

    ChangeTableOperation change(ws.desk);
    ASSERT_TRUE(change.prepare(zq::test::tableOf(ws, q("A01"))));
    // Occupied, reserved, unknown, off the board, empty and the source itself are all refused with
    // one message, and the dialog stays usable.
    for (const char *target : {"A02", "A03", "A99", "Z01", "", "A01"}) {
        ws.messages.clear();
        EXPECT_EQ(change.confirm(q(target)), ChangeTableOperation::Outcome::TargetNotFree) << target;
        EXPECT_EQ(ws.messages.texts(), QStringList{q("目标餐台不存在或处于非空闲状态！")}) << target;
    }
    EXPECT_EQ(table("A01"), occupied("CY2099010001", "A01"));
    EXPECT_EQ(headerTable("CY2099010001"), q("A01"));
    // The same dialog then takes a free table.
    EXPECT_EQ(change.confirm(q("A04")), ChangeTableOperation::Outcome::Changed);
    EXPECT_EQ(table("A04"), occupied("CY2099010001", "A04"));
}

TEST_F(ReshapeTest, AChangeFromATileAnotherWorkstationSettledWritesNothing)
{
    zq::test::openBill(ws.data, "CY2099010001", {"A01"}, {{"A01", 30, 1}});
    const TableRow tile = zq::test::tableOf(ws, q("A01"));
    DataStation cashier(fx.port(), q("WS2"));
    CheckoutOperation checkout(cashier.desk);
    // WS2 settles A01's bill after WS1 read its tile.
    checkout.load(*CheckoutOperation::requestForTile(cashier.desk, zq::test::tableOf(cashier, q("A01"))));
    ASSERT_EQ(checkout.checkOut(), CheckoutResult::CheckedOut);

    ChangeTableOperation change(ws.desk);
    // prepare still accepts the stale tile; the settled bill is only noticed on confirm.
    ASSERT_TRUE(change.prepare(tile));
    EXPECT_EQ(change.confirm(q("A02")), ChangeTableOperation::Outcome::Refused);
    // Refused with the shared changed-elsewhere message; target, header and lines stay as they
    // were.
    EXPECT_EQ(ws.messages.texts(), QStringList{tableChangedElsewhereMessage()});
    EXPECT_EQ(table("A02"), freeTable());
    EXPECT_EQ(headerTable("CY2099010001"), q("A01"));
    EXPECT_EQ(lines(), QStringList{q("A01:CY2099010001")});
}

// ---- merge

TEST_F(ReshapeTest, MergingMovesEveryLineOfTheBillIntoTheTargetsJointBillAndDropsItsHeader)
{
    // Bill CY2099010005's lines carry CTBH B01 and B02; the update below makes B01 and B02 joint
    // under B05.
    zq::test::openBill(ws.data, "CY2099010005", {"B05"}, {{"B01", 100, 1}, {"B02", 50, 1}});
    zq::test::openBill(ws.data, "CY2099010003", {"A03"}, {{"A03", 20, 1}, {"A03", 6, 2}});
    // A line moved here from another table keeps that table's number.
    zq::test::addBillLine(ws.data, "CY2099010003", {"C02", 9, 1});
    zq::test::exec(ws.data,
                   q("update CY_HouseTable set Status = '占用', DJBH = 'CY2099010005', MasterBH = 'B05' "
                     "where BH in ('B01', 'B02')"));

    MergeBillOperation merge(ws.desk);
    ASSERT_TRUE(merge.prepare(zq::test::tableOf(ws, q("A03"))));
    ASSERT_TRUE(merge.begin());
    QStringList listed;
    // Candidates are the other open tables with their room name and bill number; none starts
    // ticked.
    for (const auto &candidate : merge.candidates()) {
        EXPECT_FALSE(candidate.ticked);
        listed << candidate.table.bh + u'/' + candidate.table.houseMc + u'/' + candidate.table.djbh;
    }
    EXPECT_EQ(listed,
              (QStringList{q("B01/包间/CY2099010005"), q("B02/包间/CY2099010005"), q("B05/包间/CY2099010005")}));
    // Row 2 is B05, the third candidate in the list.
    merge.setTicked(2, true);
    ASSERT_EQ(merge.confirm(), MergeBillOperation::Outcome::Merged);

    // A03 joins the target's bill under its main table B05; its old header and all its lines leave
    // bill CY2099010003.
    EXPECT_EQ(table("A03"), occupied("CY2099010005", "B05"));
    EXPECT_EQ(headerTable("CY2099010003"), q("-"));
    EXPECT_TRUE(select("select ID from CY_KD where DJBH = 'CY2099010003'").isEmpty());
    EXPECT_EQ(numbers(merge.changedTables()), QStringList{q("A03=占用/CY2099010005/B05")});

    // Any table of the bill checks out every line and frees all four tables.
    CheckoutOperation checkout(ws.desk);
    checkout.load(*CheckoutOperation::requestForTile(ws.desk, zq::test::tableOf(ws, q("B02"))));
    // The bill now totals every line of both bills: 100 + 50 + 20 + 6×2 + 9 = 191.
    EXPECT_EQ(checkout.receivableText(), q("191"));
    checkout.setTenderedText(q("191"));
    ASSERT_EQ(checkout.checkOut(), CheckoutResult::CheckedOut);
    // Checking out from any one table frees all four tables of the merged bill.
    for (const char *bh : {"A03", "B01", "B02", "B05"})
        EXPECT_EQ(table(bh), freeTable()) << bh;
}

TEST_F(ReshapeTest, AtMostOneRowIsTickedAndNoneMergesNothing)
{
    zq::test::openBill(ws.data, "CY2099010001", {"A01"}, {{"A01", 10, 1}});
    zq::test::openBill(ws.data, "CY2099010002", {"A02"}, {});
    zq::test::openBill(ws.data, "CY2099010003", {"A03"}, {});

    MergeBillOperation merge(ws.desk);
    ASSERT_TRUE(merge.prepare(zq::test::tableOf(ws, q("A01"))));
    ASSERT_TRUE(merge.begin());
    // A01's own table is not a candidate; only A02 and A03 are.
    ASSERT_EQ(merge.candidates().size(), 2);
    merge.setTicked(0, true);
    // Ticking a second row unticks the first, so at most one row is ticked at a time.
    merge.setTicked(1, true);
    EXPECT_FALSE(merge.candidates()[0].ticked);
    EXPECT_TRUE(merge.candidates()[1].ticked);
    EXPECT_EQ(merge.tickedRow(), 1);
    merge.setTicked(1, false);
    // An index past the list is ignored, leaving no row ticked.
    merge.setTicked(7, true);
    EXPECT_FALSE(merge.tickedRow());

    // Confirming with nothing ticked writes nothing and raises no message.
    EXPECT_EQ(merge.confirm(), MergeBillOperation::Outcome::NothingTicked);
    EXPECT_EQ(table("A01"), occupied("CY2099010001", "A01"));
    EXPECT_EQ(headerTable("CY2099010001"), q("A01"));
    EXPECT_TRUE(ws.messages.requests().isEmpty());
}

TEST_F(ReshapeTest, AMergeWhoseTablesChangedSinceTheListWasReadWritesNothing)
{
    DataStation cashier(fx.port(), q("WS2"));
    const struct {
        const char *own;
        const char *ownBill;
        const char *target;
        const char *targetBill;
        // Runs after the candidate list is read and before confirm, to change the stored tables
        // behind the operation's back.
        std::function<void()> meanwhile;
    } cases[] = {
        // Another workstation merges C01 into the table's bill: it is a joint bill now.
        {"A01", "CY2099010011", "A02", "CY2099010012",
         [&] {
             zq::test::exec(ws.data,
                            q("update CY_HouseTable set Status = '占用', DJBH = 'CY2099010011', "
                              "MasterBH = 'A01' where BH = 'C01'"));
         }},
        // Another workstation settles the target's bill.
        {"A03", "CY2099010021", "A04", "CY2099010022",
         [&] {
             CheckoutOperation checkout(cashier.desk);
             checkout.load(*CheckoutOperation::requestForTile(cashier.desk, zq::test::tableOf(cashier, q("A04"))));
             ASSERT_EQ(checkout.checkOut(), CheckoutResult::CheckedOut);
         }},
    };
    // Each case uses its own tables and bills, so both can run against the same server in turn.
    for (const auto &c : cases) {
        zq::test::openBill(ws.data, c.ownBill, {c.own}, {{c.own, 10, 1}});
        zq::test::openBill(ws.data, c.targetBill, {c.target}, {{c.target, 40, 1}});
        MergeBillOperation merge(ws.desk);
        ASSERT_TRUE(merge.prepare(zq::test::tableOf(ws, q(c.own))));
        ASSERT_TRUE(merge.begin());
        for (int row = 0; row < merge.candidates().size(); ++row) {
            if (merge.candidates()[row].table.bh == q(c.target))
                merge.setTicked(row, true);
        }
        ASSERT_TRUE(merge.tickedRow()) << c.target;
        c.meanwhile();
        ws.messages.clear();

        // Either change since the list was read makes confirm refuse; the own table, header and
        // its single line stay as they were.
        EXPECT_EQ(merge.confirm(), MergeBillOperation::Outcome::Refused) << c.own;
        EXPECT_EQ(ws.messages.texts(), QStringList{tableChangedElsewhereMessage()});
        EXPECT_EQ(table(c.own), occupied(c.ownBill, c.own));
        EXPECT_EQ(headerTable(c.ownBill), q(c.own));
        EXPECT_EQ(select("select CTBH from CY_KD where DJBH = :no", {{q("no"), q(c.ownBill)}}).size(), 1);
    }
}

// ---- split

TEST_F(ReshapeTest, SplittingATableGivesItANewBillWithTheLinesItOrdered)
{
    zq::test::openBill(ws.data, "CY2099010001", {"A01", "A02", "A03"},
                       {{"A01", 10, 1}, {"A02", 20, 1}, {"A03", 30, 1}, {"A02", 5, 2}});

    SplitBillOperation split(ws.desk);
    ws.messages.script(MessageButton::Yes);
    // Yes is scripted before prepare, since prepare asks the question itself.
    ASSERT_TRUE(split.prepare(zq::test::tableOf(ws, q("A02"))));
    EXPECT_EQ(ws.messages.last().text, q("确认把【A02】拆分账单，单独结账吗？"));
    EXPECT_EQ(ws.messages.last().caption, q("询问"));
    ASSERT_EQ(split.split(), SplitBillOperation::Outcome::Split);

    // The first serial of the server's month; the numbers openBill stores are given explicitly.
    const QString bill = numberOfThisMonth(1);
    EXPECT_EQ(split.newBillNumber(), bill);
    // A02 becomes the main table of its new bill and takes both lines it ordered; A01 and A03 stay
    // on the old bill under A01.
    EXPECT_EQ(table("A02"), (QStringList{q("占用"), bill, q("A02")}));
    EXPECT_EQ(table("A01"), occupied("CY2099010001", "A01"));
    EXPECT_EQ(table("A03"), occupied("CY2099010001", "A01"));
    EXPECT_EQ(lines(), (QStringList{q("A01:CY2099010001"), q("A02:") + bill, q("A03:CY2099010001"), q("A02:") + bill}));
    const auto header = select("select CTBH, JSR, RQ, Status from CY_KDZB where DJBH = :no", {{q("no"), bill}});
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header[0][0].toString(), q("A02"));
    EXPECT_EQ(header[0][1].toString(), q("系统管理员"));
    EXPECT_TRUE(header[0][2].toString().startsWith(ws.data.GetServerDate()));
    // New header: table A02, the operator name shown, the server's date and an empty status.
    EXPECT_TRUE(header[0][3].toString().isEmpty());
    EXPECT_EQ(headerTable("CY2099010001"), q("A01"));
    EXPECT_EQ(numbers(split.changedTables()), QStringList{q("A02=占用/") + bill + q("/A02")});
}

TEST_F(ReshapeTest, SplittingTheMainTableLeavesTheOthersJoinedUnderTheFirstOfThem)
{
    // A03 is passed to openBill before A02, yet A02 becomes the new main table below.
    zq::test::openBill(ws.data, "CY2099010001", {"A01", "A03", "A02"}, {{"A01", 10, 1}, {"A02", 20, 1}});

    SplitBillOperation split(ws.desk);
    ws.messages.script(MessageButton::Yes);
    ASSERT_TRUE(split.prepare(zq::test::tableOf(ws, q("A01"))));
    ASSERT_EQ(split.split(), SplitBillOperation::Outcome::Split);

    const QString bill = numberOfThisMonth(1);
    EXPECT_EQ(table("A01"), (QStringList{q("占用"), bill, q("A01")}));
    EXPECT_EQ(table("A02"), occupied("CY2099010001", "A02"));
    EXPECT_EQ(table("A03"), occupied("CY2099010001", "A02"));
    // The split table is reported first, then the remaining tables re-pointed to their new main
    // table.
    EXPECT_EQ(numbers(split.changedTables()),
              (QStringList{q("A01=占用/") + bill + q("/A01"), q("A02=占用/CY2099010001/A02"),
                           q("A03=占用/CY2099010001/A02")}));
    // A01 is alone on its bill; A02 and A03 still share theirs.
    const auto alone = TableStates(ws.desk).jointBill(zq::test::tableOf(ws, q("A01")));
    ASSERT_TRUE(alone);
    EXPECT_FALSE(alone->joint());
    const auto together = TableStates(ws.desk).jointBill(zq::test::tableOf(ws, q("A03")));
    ASSERT_TRUE(together);
    EXPECT_EQ(together->partners.size(), 1);
}

TEST_F(ReshapeTest, SplittingATableThatOrderedNothingGivesItAnEmptyBill)
{
    zq::test::openBill(ws.data, "CY2099010001", {"A01", "A02"}, {{"A01", 10, 1}});
    SplitBillOperation split(ws.desk);
    ws.messages.script(MessageButton::Yes);
    ASSERT_TRUE(split.prepare(zq::test::tableOf(ws, q("A02"))));
    ASSERT_EQ(split.split(), SplitBillOperation::Outcome::Split);
    // A table with no lines still gets a header of its own; the old bill's lines stay where they
    // were.
    EXPECT_EQ(headerTable(split.newBillNumber()), q("A02"));
    EXPECT_EQ(lines(), QStringList{q("A01:CY2099010001")});
    EXPECT_EQ(table("A01"), occupied("CY2099010001", "A01"));
}

TEST_F(ReshapeTest, AHeaderTheServerRefusesSplitsNothingAndUsesTheNumberUp)
{
    zq::test::openBill(ws.data, "CY2099010001", {"A01", "A02"}, {{"A02", 10, 1}});
    // The number the split will draw is taken already: the server refuses the new header.
    zq::test::exec(ws.data, q("insert into CY_KDZB (DJBH, CTBH) values (:no, 'C06')"),
                   {{q("no"), numberOfThisMonth(1)}});

    SplitBillOperation split(ws.desk);
    ws.messages.script(MessageButton::Yes);
    ASSERT_TRUE(split.prepare(zq::test::tableOf(ws, q("A02"))));
    // The split fails as a whole: A02's table status and line stay on the old bill and the
    // blocking header keeps its C06.
    EXPECT_EQ(split.split(), SplitBillOperation::Outcome::SaveFailed);
    EXPECT_EQ(ws.messages.texts().last(), q("拆分账单失败！"));
    EXPECT_EQ(table("A02"), occupied("CY2099010001", "A01"));
    EXPECT_EQ(lines(), QStringList{q("A02:CY2099010001")});
    EXPECT_EQ(headerTable(numberOfThisMonth(1)), q("C06"));
    // The refused header is not left pending in the dataset.
    EXPECT_FALSE(ws.data.CY_KDZB().hasChanges());

    // The next split draws the following number.
    ws.messages.script(MessageButton::Yes);
    SplitBillOperation again(ws.desk);
    ASSERT_TRUE(again.prepare(zq::test::tableOf(ws, q("A02"))));
    ASSERT_EQ(again.split(), SplitBillOperation::Outcome::Split);
    // The failed split used up serial 1, so the next split draws serial 2.
    EXPECT_EQ(again.newBillNumber(), numberOfThisMonth(2));
}

}  // namespace
