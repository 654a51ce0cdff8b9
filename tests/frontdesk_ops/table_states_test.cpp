/*
 * Tests table-state reads and writes against an in-process server with demo data. Two workstations
 * share the same tables, which shows that a write goes through only while each table still holds
 * the state its row was read in. The reads cover one table with its room, the room list, state
 * counts, the board and the case-blind lookup. The writes cover one table, several tables as one,
 * and freeing every table of a bill. The fixture's `stored` reads the row straight from
 * CY_HouseTable, so each expectation checks what the server holds, not what the client believes.
 */
#include "client/frontdesk/operations/table_states.h"

#include "tests/frontdesk_ops/workstation_support.h"

#include <gtest/gtest.h>

#include <QHash>

using namespace zq::client;
using zq::test::DataStation;

namespace {

// Converts UTF-8 literals, so Chinese states and messages compare equal to the QStrings read back
// from the server.
QString q(const char *text) { return QString::fromUtf8(text); }

class TableStatesTest : public ::testing::Test {
protected:
    // A fixture that failed to start stops the test with its error text, instead of letting every
    // later query fail on its own.
    void SetUp() override { ASSERT_TRUE(fx.ok()) << fx.error().toStdString(); }

    // Status, DJBH, MasterBH of the stored row.
    QStringList stored(const char *bh)
    {
        // Reads through one's data connection rather than its desk, so the check does not pass
        // through TableStates.
        const auto rows = zq::test::select(
            one.data, q("select Status, DJBH, MasterBH from CY_HouseTable where BH = :bh"), {{q("bh"), q(bh)}});
        // No match or several matches give an empty list, which no expected three-value list
        // equals.
        if (rows.size() != 1)
            return {};
        QStringList values;
        // Each value is turned into a string, so a NULL DJBH or MasterBH compares equal to an
        // empty QString.
        for (const QVariant &v : rows.first())
            values.append(v.toString());
        return values;
    }

    // Both stations connect to the same server port under different names, so one test can play
    // two cashiers on the same rows.
    zq::test::ServerFixture fx{{.demoData = true}};
    DataStation one{fx.port(), q("WS1")};
    DataStation two{fx.port(), q("WS2")};
};

// storeChange only derives values and touches no server: from the seen row, the target state and
// the bill it builds the new Status, DJBH and MasterBH. For example, in the 占用 case DJBH becomes
// the bill and MasterBH becomes the table's own BH A05, replacing the seen B01.
TEST(TableStateChangeTest, StoreChangeFollowsTheBoardsRules)
{
    TableRow seen;
    seen.id = 5;
    seen.bh = q("A05");
    seen.status = q("预订");
    seen.masterBh = q("B01");
    const struct {
        const char *state;
        const char *djbh;
        const char *masterBh;
    } cases[] = {
        {"占用", "CY2026120007", "A05"},  // the bill, and the table is its own main table
        {"空闲", "", ""},                 // both cleared
        {"预订", "", "B01"},              // the bill cleared, the main table left as it was
        {"维修", "", "B01"},              // a state the board does not know changes Status only
    };
    for (const auto &c : cases) {
        // Every case passes the same bill; only the 占用 case keeps it.
        const TableStateChange change = TableStates::storeChange(seen, q(c.state), q("CY2026120007"));
        EXPECT_EQ(change.status, q(c.state));
        EXPECT_EQ(change.djbh, q(c.djbh)) << c.state;
        EXPECT_EQ(change.masterBh, q(c.masterBh)) << c.state;
        // The change carries the seen row unchanged, and the later write compares the stored row
        // against it.
        EXPECT_EQ(change.seen.id, 5);
    }
}

TEST_F(TableStatesTest, ReadsATableWithItsRoom)
{
    // findById joins the table to its room, and houseMc carries the room's name.
    const std::optional<TableRow> row = TableStates(one.desk).findById(13);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->bh, q("B01"));
    EXPECT_EQ(row->houseMc, q("包间"));
    EXPECT_EQ(row->status, q("空闲"));
    EXPECT_DOUBLE_EQ(row->lowAmount.value_or(-1), 500);
    EXPECT_EQ(row->seats.value_or(-1), 10);
    // Empty columns are told apart from zero.
    zq::test::exec(one.data, q("update CY_HouseTable set LowAmount = null, SL = 0 where ID = 13"));
    const std::optional<TableRow> empty = TableStates(one.desk).findById(13);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->lowAmount.has_value());
    EXPECT_EQ(empty->seats.value_or(-1), 0);
    // Pointing the table at room id 99, which the demo data lacks, makes both finders miss it: a
    // table is found only together with its room.
    zq::test::exec(one.data, q("update CY_HouseTable set HouseID = 99 where ID = 13"));
    EXPECT_FALSE(TableStates(one.desk).findById(13));
    EXPECT_TRUE(TableStates(one.desk).findByBh(q("B01")).isEmpty());
}

TEST_F(TableStatesTest, TheBoardsReads)
{
    TableStates states(one.desk);
    // Each setup serves one rule below: B02 is occupied with a bill, C06 is in a state the board
    // does not know, and X01 has no room.
    zq::test::exec(one.data, q("update CY_HouseTable set Status = '占用', DJBH = 'CY2026120001' where BH = 'B02'"));
    zq::test::exec(one.data, q("update CY_HouseTable set Status = '维修' where BH = 'C06'"));
    zq::test::exec(one.data, q("insert into CY_HouseTable (ID, HouseID, BH, Status) values (90, 99, 'X01', '空闲')"));

    EXPECT_EQ(states.rooms(), (QStringList{q("大厅"), q("包间"), q("雅座")}));

    // Every table row is counted, the one without a room and the unknown state included.
    const auto counts = states.statusCounts();
    // An empty optional means the query failed, which is different from an empty list of counts.
    ASSERT_TRUE(counts);
    QHash<QString, qint64> byState;
    for (const auto &[status, count] : *counts)
        byState.insert(status, count);
    // Worked count: 24 tables in rooms, minus B02 occupied and C06 under repair, leaves 22 free;
    // the roomless X01 adds one for 23.
    EXPECT_EQ(byState, (QHash<QString, qint64>{{q("空闲"), 23}, {q("占用"), 1}, {q("维修"), 1}}));

    // The board: tables in a room only, by room and number.
    const auto tables = states.boardTables();
    ASSERT_TRUE(tables);
    // 24 is every table that has a room, so X01 is left out here even though it was counted above.
    ASSERT_EQ(tables->size(), 24);
    EXPECT_EQ(tables->first().bh, q("A01"));
    EXPECT_EQ(tables->first().houseMc, q("大厅"));
    // The board is sorted by room, then by number, so B02 at index 13 puts the 大厅 tables at 0 to
    // 11 and B01 at 12.
    EXPECT_EQ(tables->at(13).bh, q("B02"));
    EXPECT_EQ(tables->at(13).djbh, q("CY2026120001"));

    // The quick lookup finds one table in a room, its number in any case.
    const std::optional<TableRow> found = states.lookUp(q("b02"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->bh, q("B02"));
    EXPECT_EQ(found->djbh, q("CY2026120001"));
    EXPECT_EQ(found->houseMc, q("包间"));
    EXPECT_FALSE(states.lookUp(q("X01")));  // no room
    EXPECT_FALSE(states.lookUp(q("Z99")));
    // A second B02 in room 3 makes the number ambiguous, so lookUp returns nothing rather than
    // picking one.
    zq::test::exec(one.data, q("insert into CY_HouseTable (ID, HouseID, BH, Status) values (91, 3, 'B02', '空闲')"));
    EXPECT_FALSE(states.lookUp(q("B02")));  // two tables carry the number

    // A lost server: no counts, no board, no table; the room list tells why.
    one.data.cn().close();
    EXPECT_FALSE(states.statusCounts());
    EXPECT_FALSE(states.boardTables());
    EXPECT_FALSE(states.lookUp(q("A01")));
    EXPECT_THROW(states.rooms(), RequestError);
}

TEST_F(TableStatesTest, StoreWritesTheStateTheTableWasSeenIn)
{
    // tableOf reads through the board, so seen holds exactly the state the write will be checked
    // against.
    const TableRow seen = tableOf(one, q("A01"));
    EXPECT_EQ(TableStates(one.desk).store(seen, tableOccupied(), q("CY2026120001")), StateWriteResult::Written);
    // MasterBH becomes A01 itself, as storeChange derives for the occupied state.
    EXPECT_EQ(stored("A01"), (QStringList{q("占用"), q("CY2026120001"), q("A01")}));
    EXPECT_TRUE(one.messages.requests().isEmpty());

    // Writing back the state the row holds already is no change at all.
    EXPECT_EQ(TableStates(one.desk).store(tableOf(one, q("A01")), tableOccupied(), q("CY2026120001")),
              StateWriteResult::Written);
    EXPECT_TRUE(one.messages.requests().isEmpty());
}

TEST_F(TableStatesTest, TheSecondOfTwoWorkstationsWritingTheSameTableIsRefused)
{
    // Both stations read A02 before either one writes, so both hold the same free state.
    const TableRow seenByOne = tableOf(one, q("A02"));
    const TableRow seenByTwo = tableOf(two, q("A02"));

    ASSERT_EQ(TableStates(one.desk).store(seenByOne, tableOccupied(), q("CY2026120001")), StateWriteResult::Written);
    // Two's write is refused because the stored row no longer matches what two saw, and the row
    // keeps one's bill.
    EXPECT_EQ(TableStates(two.desk).store(seenByTwo, tableOccupied(), q("CY2026120002")), StateWriteResult::Refused);

    EXPECT_EQ(stored("A02"), (QStringList{q("占用"), q("CY2026120001"), q("A02")}));
    // Only the refused station gets a message, and exactly one warning.
    ASSERT_EQ(two.messages.requests().size(), 1);
    EXPECT_EQ(two.messages.last().text, q("餐台状态已被其他工作站更改，请刷新后重试！"));
    EXPECT_EQ(two.messages.last().icon, MessageIcon::Warning);
    EXPECT_TRUE(one.messages.requests().isEmpty());
}

TEST_F(TableStatesTest, ARemovedTableIsRefused)
{
    const TableRow seen = tableOf(one, q("A03"));
    // Station two deletes the row; a missing row is refused like a changed one and gets the same
    // message.
    zq::test::exec(two.data, q("delete from CY_HouseTable where ID = :id"), {{q("id"), seen.id}});
    EXPECT_EQ(TableStates(one.desk).store(seen, tableOccupied(), q("CY2026120001")), StateWriteResult::Refused);
    EXPECT_EQ(one.messages.texts(), QStringList{tableChangedElsewhereMessage()});
}

TEST_F(TableStatesTest, SeveralTablesAreWrittenAllOrNone)
{
    const QVector<TableRow> seen{tableOf(one, q("B01")), tableOf(one, q("B02")), tableOf(one, q("B03"))};
    // Builds one change per seen table, each occupying it under the same bill with B01 as the main
    // table.
    auto joint = [&](const QString &bill) {
        QVector<TableStateChange> changes;
        for (const TableRow &row : seen)
            changes.append({row, tableOccupied(), bill, q("B01")});
        return changes;
    };

    // The last of the three is taken by another workstation between the read and the write.
    ASSERT_EQ(TableStates(two.desk).store(tableOf(two, q("B03")), tableReserved(), QString()),
              StateWriteResult::Written);
    // The whole batch is refused: B01 and B02, which still matched, stay free, so nothing is
    // written unless every row matches.
    EXPECT_EQ(TableStates(one.desk).write(joint(q("CY2026120003"))), StateWriteResult::Refused);
    EXPECT_EQ(stored("B01"), (QStringList{q("空闲"), QString(), QString()}));
    EXPECT_EQ(stored("B02"), (QStringList{q("空闲"), QString(), QString()}));
    EXPECT_EQ(stored("B03"), (QStringList{q("预订"), QString(), QString()}));

    // Seen afresh, the same joint bill goes through as a whole.
    const QVector<TableRow> fresh{tableOf(one, q("B01")), tableOf(one, q("B02")), tableOf(one, q("B03"))};
    QVector<TableStateChange> changes;
    for (const TableRow &row : fresh)
        changes.append({row, tableOccupied(), q("CY2026120004"), q("B01")});
    EXPECT_EQ(TableStates(one.desk).write(changes), StateWriteResult::Written);
    for (const char *bh : {"B01", "B02", "B03"})
        EXPECT_EQ(stored(bh), (QStringList{q("占用"), q("CY2026120004"), q("B01")})) << bh;
}

TEST_F(TableStatesTest, FreeingABillFreesEveryTableOfItWhileTheChosenOneIsAsSeen)
{
    // Sets up a joint bill on C01 and C02, with C01 as the main table.
    for (const char *bh : {"C01", "C02"})
        zq::test::exec(one.data,
                       q("update CY_HouseTable set Status = '占用', DJBH = 'CY2026120009', MasterBH = 'C01' "
                         "where BH = :bh"),
                       {{q("bh"), q(bh)}});
    const TableRow chosen = tableOf(one, q("C02"));
    // tablesOfBill returns every table that holds the bill number, here both.
    EXPECT_EQ(TableStates(one.desk).tablesOfBill(q("CY2026120009")).size(), 2);

    // Another workstation moves the chosen table onto a bill of its own meanwhile: refused.
    zq::test::exec(two.data, q("update CY_HouseTable set DJBH = 'CY2026120010', MasterBH = 'C02' where BH = 'C02'"));
    EXPECT_EQ(TableStates(one.desk).freeBill(chosen, q("CY2026120009")), StateWriteResult::Refused);
    EXPECT_EQ(stored("C01"), (QStringList{q("占用"), q("CY2026120009"), q("C01")}));
    EXPECT_EQ(one.messages.texts(), QStringList{tableChangedElsewhereMessage()});

    // C02 is put back and read again, so it matches; both tables are then freed and their bill and
    // main-table columns cleared.
    zq::test::exec(two.data, q("update CY_HouseTable set DJBH = 'CY2026120009', MasterBH = 'C01' where BH = 'C02'"));
    EXPECT_EQ(TableStates(one.desk).freeBill(tableOf(one, q("C02")), q("CY2026120009")), StateWriteResult::Written);
    for (const char *bh : {"C01", "C02"})
        EXPECT_EQ(stored(bh), (QStringList{q("空闲"), QString(), QString()})) << bh;
}

}  // namespace
