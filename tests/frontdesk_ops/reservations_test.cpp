// Reservations against the in-process server: the defaults of a new one, the checks of "确定" and
// their words, and the table written in the same unit as the reservation: reserved only from
// free, freed when its reservation moves to another table or is cancelled, unless another pending
// reservation still holds it.
#include "client/frontdesk/operations/reservations.h"

#include "client/data/client_dataset.h"
#include "tests/frontdesk_ops/workstation_support.h"

#include <gtest/gtest.h>

using namespace zq::client;
using zq::test::DataStation;

namespace {

// Turns the UTF-8 literals used for names, rooms, statuses and messages into QString, so the
// Chinese text compares equal to what the code under test stores and shows.
QString q(const char *text) { return QString::fromUtf8(text); }

// Every test gets a fresh server with demo data, one workstation WS1, and a Reservations object
// bound to that workstation's desk; SetUp then opens CY_YD with the statement Reservations itself
// lists with.
class ReservationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the in-process server did not start, the test stops here with the server's error
        // text, before any dataset is opened.
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        reopen();
    }

    // Rows written straight to the server, or saved and then edited again, only reach the dataset
    // through a new open, so tests call this before locate.
    void reopen()
    {
        ClientDataSet &yd = ws.data.CY_YD();
        // The dataset is closed first so the command text set next is the one the following open
        // runs.
        yd.close();
        yd.setCommandText(Reservations::listStatement());
        yd.open();
    }
    // A new reservation of the table, as the form fills it.
    void fillNew(const char *name, const char *room, const char *bh)
    {
        ClientDataSet &yd = ws.data.CY_YD();
        yd.append();
        // The operation's own defaults come first, so the name, room and table set after it
        // override whatever fillNew put there.
        book.fillNew(yd);
        yd.setValue(q("F_Name"), q(name));
        yd.setValue(q("F_HouseName"), q(room));
        yd.setValue(q("F_HouseTableName"), q(bh));
    }
    // A reservation stored directly, as an older client or another workstation left it.
    void storeReservation(int id, const char *bh, const char *s1 = "预订")
    {
        // Inserts through the station's connection without going through Reservations, so no table
        // status changes; a test that needs the table reserved or occupied sets that itself with
        // setStatus.
        zq::test::exec(ws.data,
                       q("insert into CY_YD (ID, F_Name, F_HouseName, F_HouseTableName, S1) values (:id, '客', '大厅', "
                         ":bh, :s1)"),
                       {{q("id"), id}, {q("bh"), q(bh)}, {q("s1"), q(s1)}});
    }
    QString status(const char *bh)
    {
        // First column of the first row: the stored Status of the table whose BH matches.
        return zq::test::select(ws.data, q("select Status from CY_HouseTable where BH = :bh"), {{q("bh"), q(bh)}})
            .value(0)
            .value(0)
            .toString();
    }
    void setStatus(const char *bh, const char *state)
    {
        zq::test::exec(ws.data, q("update CY_HouseTable set Status = :s where BH = :bh"),
                       {{q("s"), q(state)}, {q("bh"), q(bh)}});
    }
    // One string per stored reservation, "ID/name/table/S1" in ID order, so one comparison checks
    // both the count and the content; a new one reads e.g. "1/周先生/A01/预订".
    QStringList stored()
    {
        QStringList rows;
        for (const auto &row :
             zq::test::select(ws.data, q("select ID, F_Name, F_HouseTableName, S1 from CY_YD order by ID")))
            rows << QStringList{row[0].toString(), row[1].toString(), row[2].toString(), row[3].toString()}.join(u'/');
        return rows;
    }
    // "BH=status" for each table an operation reports as changed, kept in the order reported, so
    // tests also check which table was written first.
    QStringList states(const QVector<TableRow> &tables)
    {
        QStringList found;
        for (const TableRow &table : tables)
            found << table.bh + u'=' + table.status;
        return found;
    }
    ClientDataSet &yd() { return ws.data.CY_YD(); }

    // Members are built in declaration order: the station needs the server's port, and book needs
    // the station's desk.
    zq::test::ServerFixture fx{{.demoData = true}};
    DataStation ws{fx.port(), q("WS1")};
    Reservations book{ws.desk};
};

TEST_F(ReservationsTest, ANewReservationIsBookedAndExpectedAtTheServersTimeAndReservesItsTable)
{
    fillNew("周先生", "大厅", "A01");
    const QString booked = yd().asString(q("F_YDTime"));
    // The booking time comes from the server's clock, not the workstation's, and the expected
    // arrival time defaults to the same instant.
    EXPECT_TRUE(booked.startsWith(ws.data.GetServerDate())) << booked.toStdString();
    EXPECT_EQ(yd().asString(q("F_YDDate")).left(10), booked.left(10));
    EXPECT_EQ(yd().asString(q("F_DDTime")), booked);
    EXPECT_EQ(yd().asString(q("F_DDDate")).left(10), booked.left(10));
    EXPECT_EQ(yd().asString(q("S1")), q("预订"));
    // ID 1 because the demo data holds no reservation, so the first key drawn is 1.
    EXPECT_EQ(yd().asInteger(q("ID")), 1);
    yd().setValue(q("F_Phone"), q("13700000000"));

    ASSERT_EQ(book.save(yd()), Reservations::SaveOutcome::Saved);
    EXPECT_EQ(stored(), QStringList{q("1/周先生/A01/预订")});
    EXPECT_EQ(status("A01"), q("预订"));
    EXPECT_EQ(states(book.changedTables()), QStringList{q("A01=预订")});
    // Success raises no message box at all.
    EXPECT_TRUE(ws.messages.requests().isEmpty());
    // A saved row leaves no pending change in the dataset.
    EXPECT_FALSE(yd().hasChanges());
}

TEST_F(ReservationsTest, OkRefusesWhatCannotBeReservedAndWritesNothing)
{
    // A02 occupied and A03 reserved, so the cases below cover both non-free statuses.
    setStatus("A02", "占用");
    setStatus("A03", "预订");
    const struct {
        const char *name;
        const char *room;
        const char *bh;
        Reservations::SaveOutcome outcome;
        const char *told;
    } cases[] = {
        {"", "大厅", "A01", Reservations::SaveOutcome::Incomplete, "宾客姓名不能为空！"},
        {"  ", "大厅", "A01", Reservations::SaveOutcome::Incomplete, "宾客姓名不能为空！"},
        {"周", "大厅", "", Reservations::SaveOutcome::Incomplete, "预定餐桌不能为空！"},
        {"周", "大厅", "A02", Reservations::SaveOutcome::TableNotFree, "目标餐台不存在或处于非空闲状态！"},
        {"周", "大厅", "A03", Reservations::SaveOutcome::TableNotFree, "目标餐台不存在或处于非空闲状态！"},
        {"周", "包间", "A01", Reservations::SaveOutcome::TableNotFree, "目标餐台不存在或处于非空闲状态！"},
        {"周", "大厅", "Z99", Reservations::SaveOutcome::TableNotFree, "目标餐台不存在或处于非空闲状态！"},
    };
    // Messages are cleared per case so exactly one text is expected; cancel and cancelUpdates drop
    // the appended row, so the next case starts from an empty buffer and nothing reaches the
    // server.
    for (const auto &c : cases) {
        ws.messages.clear();
        fillNew(c.name, c.room, c.bh);
        EXPECT_EQ(book.save(yd()), c.outcome) << c.bh;
        EXPECT_EQ(ws.messages.texts(), QStringList{q(c.told)}) << c.bh;
        yd().cancel();
        yd().cancelUpdates();
    }
    // After all refusals no reservation is stored and neither table status moved.
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(status("A01"), q("空闲"));
    EXPECT_EQ(status("A02"), q("占用"));
}

TEST_F(ReservationsTest, TheTableListOffersTheFreeTablesOfTheChosenRoomOnly)
{
    // With no room chosen there is no list at all, only a message; this differs from a chosen room
    // with no free table.
    EXPECT_FALSE(book.freeTables(QString()));
    EXPECT_EQ(ws.messages.texts(), QStringList{q("请先选择预订房间")});

    setStatus("C02", "占用");
    setStatus("C04", "预订");
    // C02 (occupied) and C04 (reserved) are left out; only free tables of the chosen room are
    // offered.
    EXPECT_EQ(book.freeTables(q("雅座")), (QStringList{q("C01"), q("C03"), q("C05"), q("C06")}));
    for (const char *bh : {"C01", "C03", "C05", "C06"})
        setStatus(bh, "占用");
    // Every table of the room occupied: the result is present but empty.
    const auto none = book.freeTables(q("雅座"));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
    // Nothing chosen from an empty list: OK stops at the table.
    ws.messages.clear();
    fillNew("周", "雅座", "");
    EXPECT_EQ(book.save(yd()), Reservations::SaveOutcome::Incomplete);
    EXPECT_EQ(ws.messages.texts(), QStringList{q("预定餐桌不能为空！")});
    // Rooms come back in this order: 大厅, 包间, 雅座.
    EXPECT_EQ(book.rooms(), (QStringList{q("大厅"), q("包间"), q("雅座")}));
}

TEST_F(ReservationsTest, AReservationTheServerRefusesLeavesTheTableFree)
{
    fillNew("周", "大厅", "A01");
    // Another workstation took the same new key meanwhile.
    storeReservation(1, "A05");
    EXPECT_EQ(book.save(yd()), Reservations::SaveOutcome::RowRefused);
    ASSERT_EQ(ws.messages.texts().size(), 1);
    EXPECT_TRUE(ws.messages.texts().first().startsWith(q("保存失败："))) << ws.messages.texts().first().toStdString();
    // The table status is written in the same unit as the row, so a refused row leaves A01 free
    // and the existing reservation untouched.
    EXPECT_EQ(status("A01"), q("空闲"));
    EXPECT_EQ(stored(), QStringList{q("1/客/A05/预订")});
    // The row stays as typed, ready to be saved again under another key.
    EXPECT_TRUE(yd().hasChanges());
}

TEST_F(ReservationsTest, EditingKeepsItsTableOrMovesToAnotherAndFreesTheFirst)
{
    fillNew("周", "大厅", "A01");
    ASSERT_EQ(book.save(yd()), Reservations::SaveOutcome::Saved);
    reopen();
    ASSERT_TRUE(yd().locate(q("ID"), 1));

    // Another phone number: the table it holds is its own, nothing else is written.
    yd().edit();
    yd().setValue(q("F_Phone"), q("13900000000"));
    ASSERT_EQ(book.save(yd()), Reservations::SaveOutcome::Saved);
    // A save that keeps the table writes no table status.
    EXPECT_TRUE(book.changedTables().isEmpty());
    EXPECT_EQ(status("A01"), q("预订"));

    // Another table: reserved, and the first freed, in one unit.
    yd().edit();
    yd().setValue(q("F_HouseTableName"), q("A02"));
    ASSERT_EQ(book.save(yd()), Reservations::SaveOutcome::Saved);
    // The new table is reserved first, then the old one freed; both land in the same save.
    EXPECT_EQ(states(book.changedTables()), (QStringList{q("A02=预订"), q("A01=空闲")}));
    EXPECT_EQ(status("A01"), q("空闲"));
    EXPECT_EQ(status("A02"), q("预订"));
    EXPECT_EQ(stored(), QStringList{q("1/周/A02/预订")});

    // A table another reservation still holds stays reserved.
    storeReservation(2, "A02");
    yd().edit();
    yd().setValue(q("F_HouseTableName"), q("A03"));
    ASSERT_EQ(book.save(yd()), Reservations::SaveOutcome::Saved);
    // Only A03 is reported: A02 is not freed because reservation 2 still holds it.
    EXPECT_EQ(states(book.changedTables()), QStringList{q("A03=预订")});
    EXPECT_EQ(status("A02"), q("预订"));
}

TEST_F(ReservationsTest, CancellingFreesTheTableUnlessSomethingElseHoldsIt)
{
    setStatus("A03", "预订");
    storeReservation(1, "A03");
    storeReservation(2, "A03");
    setStatus("A04", "占用");
    // A reservation whose table is occupied; cancelling it must not free the table.
    storeReservation(3, "A04");  // its table was opened since the list was read
    reopen();

    ASSERT_TRUE(yd().locate(q("ID"), 1));
    ASSERT_EQ(book.cancel(yd()), Reservations::CancelOutcome::Cancelled);
    EXPECT_TRUE(book.changedTables().isEmpty());
    // Cancelling the first of two reservations of A03 writes no status.
    EXPECT_EQ(status("A03"), q("预订"));  // the second reservation holds it

    ASSERT_TRUE(yd().locate(q("ID"), 2));
    ASSERT_EQ(book.cancel(yd()), Reservations::CancelOutcome::Cancelled);
    // The last reservation on A03 gone, the table is freed.
    EXPECT_EQ(states(book.changedTables()), QStringList{q("A03=空闲")});
    EXPECT_EQ(status("A03"), q("空闲"));

    ASSERT_TRUE(yd().locate(q("ID"), 3));
    ASSERT_EQ(book.cancel(yd()), Reservations::CancelOutcome::Cancelled);
    // Cancel frees only a table it finds reserved; an occupied one stays occupied.
    EXPECT_EQ(status("A04"), q("占用"));
    EXPECT_TRUE(stored().isEmpty());
    // Cancel removes the row both from the server and from the dataset.
    EXPECT_EQ(yd().recordCount(), 0);
    EXPECT_TRUE(ws.messages.requests().isEmpty());
}

TEST_F(ReservationsTest, ATableOpenedOnAnotherWorkstationIsNotReserved)
{
    // The form offered A01 free; another workstation opens it before OK.
    fillNew("周", "大厅", "A01");
    DataStation other(fx.port(), q("WS2"));
    const TableRow seen = zq::test::tableOf(other, q("A01"));
    // WS2 writes A01 as occupied from the row it read, after WS1's form was filled.
    ASSERT_EQ(TableStates(other.desk).store(seen, q("占用"), q("CY2026120001")), StateWriteResult::Written);
    // The free check is made against the stored status when saving, not against what the form
    // offered, so WS1's reservation is refused and nothing is stored.
    EXPECT_EQ(book.save(yd()), Reservations::SaveOutcome::TableNotFree);
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(status("A01"), q("占用"));
}

}  // namespace
