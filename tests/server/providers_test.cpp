// Providers end to end: what a client fetches, executes and applies over TCP, and what the
// database holds afterwards.
#include "tests/server/wire_test_helpers.h"
#include "tests/support/server_fixture.h"

#include <chrono>
#include <thread>

namespace zq::test {
namespace {

// The free-command provider: the client supplies the statement, used here for arbitrary SQL.
const QString kTmp = QStringLiteral("pTmp");
// The message expected when an update or delete cannot locate its row.
const QString kNotFound = QStringLiteral("Record not found or changed by another user");

class WireProviders : public ::testing::Test {
protected:
    // The fixture is built before SetUp. A failed start or login stops the test before any body
    // runs.
    void SetUp() override
    {
        ASSERT_TRUE(fx.ok()) << fx.error();
        QString error;
        c = fx.connectLoggedIn(QStringLiteral("001"), QStringLiteral("SYS"), QString(), &error);
        ASSERT_TRUE(c) << error;
    }

    // Uses EXPECT rather than ASSERT, so a failed fetch is reported but the caller still gets a
    // (possibly empty) packet.
    DataPacket fetch(const QString &provider, const QString &statement = {})
    {
        const FetchResult r = c->fetch(provider, statement);
        EXPECT_TRUE(r.ok) << provider << " " << statement << ": " << r.error;
        return r.packet;
    }
    void exec(const QString &statement)
    {
        const ExecuteResult r = c->execute(kTmp, statement);
        EXPECT_TRUE(r.ok) << statement << ": " << r.error;
    }
    // Opens the account database directly, bypassing the server, to check what was really stored.
    DbFile db() { return DbFile(fx.accountDatabasePath()); }

    // gtest builds a new fixture object per test, so each test starts from fresh demo data.
    ServerFixture fx{{.demoData = true}};
    std::unique_ptr<ClientConnection> c;
};

TEST_F(WireProviders, AnUnknownProviderIsNamedInTheError)
{
    const QString expected = QStringLiteral("Provider not exported: pNope");
    EXPECT_EQ(c->fetch(QStringLiteral("pNope")).error, expected);
    EXPECT_EQ(c->execute(QStringLiteral("pNope"), QStringLiteral("delete from CY_House")).error, expected);
    ChangePacket empty;
    EXPECT_EQ(c->apply(QStringLiteral("pNope"), empty, 0).error, expected);
    // The session goes on.
    EXPECT_TRUE(c->fetch(QStringLiteral("pcy_house")).ok) << "names are matched without regard to case";
}

// Reads row ID 1 twice: through pTmp with a statement, and through the keyed provider. Another
// client then changes S1, and both copies try to set Status.
TEST_F(WireProviders, FreeCommandRowsFailWhenAnyColumnChangedKeyedProvidersOverwrite)
{
    const QString statement = QStringLiteral("select * from CY_HouseTable where ID = 1");
    const DataPacket viaTmp = fetch(kTmp, statement);
    const DataPacket viaProvider = fetch(QStringLiteral("pCY_HouseTable"));
    // Finds the index of the row whose ID is 1; if there were several, the last would win.
    int row = -1;
    for (int i = 0; i < viaProvider.rows.size(); ++i)
        if (cell(viaProvider, i, QStringLiteral("ID")).toLongLong() == 1)
            row = i;
    ASSERT_EQ(viaTmp.rows.size(), 1);
    ASSERT_GE(row, 0);

    // Another client changes a column this one does not touch.
    auto other = fx.connectLoggedIn();
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->execute(kTmp, QStringLiteral("update CY_HouseTable set S1 = '别人改的' where ID = 1")).ok);

    // Through pTmp every fetched column locates the row. The other client's S1 change makes the
    // old values match nothing, so the row fails and Status keeps its demo value.
    const ApplyReply stale =
        c->apply(kTmp, modifyPacket(viaTmp, 0, {{"Status", QStringLiteral("占用")}}, statement), -1);
    ASSERT_TRUE(stale.ok) << stale.error;
    EXPECT_EQ(stale.result.failedCount, 1);
    ASSERT_EQ(stale.result.errors.size(), 1);
    EXPECT_EQ(stale.result.errors.first().message, kNotFound);
    EXPECT_EQ(db().scalar(QStringLiteral("select Status from CY_HouseTable where ID = 1")).toString(),
              QStringLiteral("空闲"));

    // The keyed provider locates by key only, so the same stale copy updates the row. It writes
    // just the changed column.
    const ApplyReply keyed = c->apply(QStringLiteral("pCY_HouseTable"),
                                      modifyPacket(viaProvider, row, {{"Status", QStringLiteral("占用")}}), 0);
    ASSERT_TRUE(keyed.ok) << keyed.error;
    EXPECT_EQ(keyed.result.failedCount, 0);
    EXPECT_FALSE(keyed.result.undoneAll);
    // The last writer wins on the column it changed; the other client's column stays.
    const auto now = db().rows(QStringLiteral("select Status, S1 from CY_HouseTable where ID = 1")).value(0);
    EXPECT_EQ(now.value(0).toString(), QStringLiteral("占用"));
    EXPECT_EQ(now.value(1).toString(), QStringLiteral("别人改的"));
}

// Inserts one row into each table whose join partner does not exist. Each provider must omit
// exactly that row and nothing else.
TEST_F(WireProviders, InnerJoinsHideRowsWhosePartnerIsMissing)
{
    exec(QStringLiteral("insert into CY_HouseTable (ID, HouseID, BH, Status) values (901, 99, 'Z99', '空闲')"));
    exec(QStringLiteral("insert into CY_KD (DJBH, CTBH, HPID, SL, DJ, NSL) values ('CYORPHAN', 'A01', 9999, 1, 5, 1)"));
    exec(QStringLiteral("insert into AppUserGroup (ID, gName, bmid) values (901, '无部门组', 99)"));
    struct Case {
        const char *provider;
        const char *table;
        const char *column;
        QVariant orphan;
    };
    const Case cases[] = {
        {"pCY_HouseTable", "CY_HouseTable", "BH", QStringLiteral("Z99")},
        {"pCY_KD", "CY_KD", "DJBH", QStringLiteral("CYORPHAN")},
        {"pAppUserGroup", "AppUserGroup", "gName", QStringLiteral("无部门组")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.provider);
        const DataPacket packet = fetch(QString::fromLatin1(k.provider));
        const int column = fieldIndex(packet, QString::fromLatin1(k.column));
        ASSERT_GE(column, 0);
        int partnered = 0;
        // Every row must differ from the orphan in the identifying column; rows are counted to
        // compare with the table's total.
        for (const Row &row : packet.rows) {
            EXPECT_NE(row.value(column), k.orphan);
            ++partnered;
        }
        // Every other row still comes.
        const qint64 all =
            db().scalar(QStringLiteral("select count(*) from %1").arg(QString::fromLatin1(k.table))).toLongLong();
        // The table count includes the orphan, so the provider must return all but one. This holds
        // only if the demo rows all have partners.
        EXPECT_EQ(partnered, all - 1);
    }
}

// pCY_KDZB lists fields that a statement selecting only DJBH lacks. The refusal must name at least
// one of them; any one is accepted.
TEST_F(WireProviders, AStatementMissingAFieldOfTheListIsRefused)
{
    const FetchResult r = c->fetch(QStringLiteral("pCY_KDZB"), QStringLiteral("select DJBH from CY_KDZB"));
    EXPECT_FALSE(r.ok);
    bool namesAMissingField = false;
    for (const char *field : {"RQ", "CTBH", "BKSL", "ZK", "JE", "YSJE", "ServerName", "JSR", "BZ", "Status"})
        namesAMissingField = namesAMissingField || r.error.contains(QString::fromLatin1(field), Qt::CaseInsensitive);
    EXPECT_TRUE(namesAMissingField) << r.error;
    // Extra columns are dropped; the list's own fields come in the list's order.
    const FetchResult wide =
        c->fetch(QStringLiteral("pCY_House"), QStringLiteral("select MC as Extra, * from CY_House"));
    ASSERT_TRUE(wide.ok) << wide.error;
    EXPECT_EQ(fieldIndex(wide.packet, QStringLiteral("Extra")), -1);
    EXPECT_EQ(fieldIndex(wide.packet, QStringLiteral("ID")), 0);
}

// Three bills are inserted and the middle one deleted. The count of 3 assumes the demo has no rows
// in CY_KDZB.
TEST_F(WireProviders, DeletingABillHeaderDeletesExactlyThatBill)
{
    for (const char *djbh : {"CY2005030001", "CY2005030002", "CY2005030003"})
        exec(QStringLiteral("insert into CY_KDZB (DJBH, RQ, CTBH, JE) values ('%1', #2005-03-07#, 'A01', 10)")
                 .arg(QString::fromLatin1(djbh)));
    const DataPacket bills = fetch(QStringLiteral("pCY_KDZB"));
    ASSERT_EQ(bills.rows.size(), 3);
    int row = -1;
    for (int i = 0; i < bills.rows.size(); ++i)
        if (cell(bills, i, QStringLiteral("DJBH")).toString() == QLatin1String("CY2005030002"))
            row = i;
    ASSERT_GE(row, 0);
    ChangePacket packet;
    packet.fields = bills.fields;
    packet.rows << deleteRow(bills, row);
    const ApplyReply r = c->apply(QStringLiteral("pCY_KDZB"), packet, 0);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result.failedCount, 0);
    const auto left = db().rows(QStringLiteral("select DJBH from CY_KDZB order by DJBH"));
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left.at(0).value(0).toString(), QStringLiteral("CY2005030001"));
    EXPECT_EQ(left.at(1).value(0).toString(), QStringLiteral("CY2005030003"));
}

// The update must locate row 1 by an empty-text DJBH and row 2 by a NULL DJBH, without either
// value turning into the other.
TEST_F(WireProviders, EmptyTextAndNullAreMatchedAndKeptApart)
{
    // Row 1 of the demo has DJBH '' (empty text); row 2 gets NULL.
    exec(QStringLiteral("update CY_HouseTable set DJBH = Null, MasterBH = Null where ID = 2"));
    const QString statement = QStringLiteral("select * from CY_HouseTable where ID in (1, 2) order by ID");
    const DataPacket rows = fetch(kTmp, statement);
    ASSERT_EQ(rows.rows.size(), 2);
    // An empty but non-null QString, which compares unequal to the NULL in row 2.
    EXPECT_EQ(cell(rows, 0, QStringLiteral("DJBH")), QVariant(QString()));
    EXPECT_TRUE(cell(rows, 1, QStringLiteral("DJBH")).isNull());

    // pTmp matches on every column, so each update succeeds only if '' matches '' and NULL matches
    // NULL.
    for (int row = 0; row < 2; ++row) {
        const ApplyReply r = c->apply(kTmp, modifyPacket(rows, row, {{"S2", QStringLiteral("改过")}}, statement), 0);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.result.failedCount, 0)
            << "row " << row << ": " << (r.result.errors.isEmpty() ? QString() : r.result.errors.first().message);
    }
    const auto now = db().rows(QStringLiteral("select S2, DJBH is null, DJBH from CY_HouseTable where ID in (1, 2) "
                                              "order by ID"));
    ASSERT_EQ(now.size(), 2);
    EXPECT_EQ(now.at(0).value(0).toString(), QStringLiteral("改过"));
    EXPECT_EQ(now.at(1).value(0).toString(), QStringLiteral("改过"));
    // The second column is the SQL test "DJBH is null": 0 for row 1, whose DJBH stays empty text,
    // and 1 for row 2.
    EXPECT_EQ(now.at(0).value(1).toLongLong(), 0);
    EXPECT_EQ(now.at(0).value(2).toString(), QString());
    EXPECT_EQ(now.at(1).value(1).toLongLong(), 1);
}

// The malformed update is refused with a message, and the session still runs a well-formed one.
TEST_F(WireProviders, AnUpdateWithoutSetIsRefusedOthersRun)
{
    const ExecuteResult refused = c->execute(kTmp, QStringLiteral("update CY_House where ID = 1"));
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.isEmpty());
    const ExecuteResult ran = c->execute(kTmp, QStringLiteral("update CY_House set MC = '前厅' where ID = 1"));
    ASSERT_TRUE(ran.ok) << ran.error;
    EXPECT_EQ(ran.rowsAffected, 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select MC from CY_House where ID = 1")).toString(), QStringLiteral("前厅"));
}

// The packet's four rows are insert, update, insert, delete. Rows 1 and 3 point at IDs that do not
// exist, so two failures are certain. With limit 1 the second failure exceeds it and everything is
// undone; with limit 2 or -1 (no limit) the inserts are committed.
TEST_F(WireProviders, TheErrorLimitDecidesBetweenCommitAndUndo)
{
    // Four rows, two of which find nothing: an update and a delete of rooms that do not exist.
    const DataPacket rooms = fetch(QStringLiteral("pCY_House"));
    ASSERT_FALSE(rooms.rows.isEmpty());
    const auto packetFor = [&](int firstId) {
        ChangePacket packet;
        packet.fields = rooms.fields;
        packet.rows << insertRow(rooms, {{"ID", firstId}, {"MC", QStringLiteral("新厅A")}});
        // Builds an update from row 0, then swaps its original ID for one absent from the table,
        // so the lookup finds nothing.
        ChangedRow ghost = modifyPacket(rooms, 0, {{"MC", QStringLiteral("无")}}).rows.first();
        ghost.original[fieldIndex(rooms, QStringLiteral("ID"))] = qint64(5000);
        packet.rows << ghost;
        packet.rows << insertRow(rooms, {{"ID", firstId + 1}, {"MC", QStringLiteral("新厅B")}});
        ChangedRow gone = deleteRow(rooms, 0);
        gone.original[fieldIndex(rooms, QStringLiteral("ID"))] = qint64(5001);
        packet.rows << gone;
        return packet;
    };
    struct Case {
        int limit;
        bool committed;
    };
    const Case cases[] = {{0, false}, {1, false}, {2, true}, {-1, true}};
    // Moves up by 10 per case, so a committed case's rooms do not collide with the next case's
    // inserts. An undone case leaves those IDs empty.
    int firstId = 100;
    for (const Case &k : cases) {
        SCOPED_TRACE("limit " + std::to_string(k.limit));
        const ApplyReply r = c->apply(QStringLiteral("pCY_House"), packetFor(firstId), k.limit);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.result.undoneAll, !k.committed);
        ASSERT_FALSE(r.result.errors.isEmpty());
        EXPECT_EQ(r.result.errors.at(0).row, 1);
        EXPECT_EQ(r.result.errors.at(0).message, kNotFound);
        if (k.committed) {
            EXPECT_EQ(r.result.failedCount, 2);
            ASSERT_EQ(r.result.errors.size(), 2);
            EXPECT_EQ(r.result.errors.at(1).row, 3);
            EXPECT_EQ(r.result.errors.at(1).message, kNotFound);
        } else {
            // The server may stop at the failure that crosses the limit.
            EXPECT_GT(r.result.failedCount, k.limit);
        }
        EXPECT_EQ(
            db().scalar(
                    QStringLiteral("select count(*) from CY_House where ID in (%1, %2)").arg(firstId).arg(firstId + 1))
                .toLongLong(),
            k.committed ? 2 : 0);
        firstId += 10;
    }
}

// An update that would match several rows must fail. It also undoes the earlier insert in the same
// packet.
TEST_F(WireProviders, AnUpdateTouchingSeveralRowsUndoesTheWholePacket)
{
    // Through a free-command provider every returned column locates the row: the hall's tables
    // all read '空闲', so one of them cannot be told from the others.
    const QString statement = QStringLiteral("select Status from CY_HouseTable where HouseID = 1");
    const DataPacket rows = fetch(kTmp, statement);
    ASSERT_GT(rows.rows.size(), 1);
    ChangePacket packet = modifyPacket(rows, 0, {{"Status", QStringLiteral("维修")}}, statement);
    // Prepended as row 0, so it runs before the failing update. The final count of rows not
    // reading '空闲' covers both the insert and the update.
    packet.rows.prepend(insertRow(rows, {{"Status", QStringLiteral("预订")}}));  // undone with the rest
    const ApplyReply r = c->apply(kTmp, packet, -1);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.result.undoneAll);
    ASSERT_FALSE(r.result.errors.isEmpty());
    EXPECT_EQ(r.result.errors.last().message, QStringLiteral("Update affected more than 1 record."));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from CY_HouseTable where Status <> '空闲'")).toLongLong(), 0);
}

TEST_F(WireProviders, InsertedLinesComeBackWithTheirAutonumber)
{
    // A header row for the line to belong to.
    exec(QStringLiteral("insert into CY_KDZB (DJBH, RQ, CTBH) values ('CY2005030009', #2005-03-09#, 'A01')"));
    const DataPacket lines = fetch(QStringLiteral("pCY_KD"));
    ChangePacket packet;
    packet.fields = lines.fields;
    packet.rows << insertRow(lines,
                             {{"DJBH", QStringLiteral("CY2005030009")},
                              {"CTBH", QStringLiteral("A01")},
                              {"HPID", 7},
                              {"SL", 2.0},
                              {"DJ", 32.0},
                              {"NSL", 1.0},
                              {"RQ", QStringLiteral("2005-03-09 19:00:00")}});
    const ApplyReply r = c->apply(QStringLiteral("pCY_KD"), packet, 0);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.result.failedCount, 0);
    // One entry per inserted row, carrying the values the server assigned. Its ID slot must equal
    // the autonumber found in the database.
    ASSERT_EQ(r.result.serverValues.size(), 1);
    const qint64 stored = db().scalar(QStringLiteral("select ID from CY_KD where DJBH = 'CY2005030009'")).toLongLong();
    ASSERT_GT(stored, 0);
    EXPECT_EQ(r.result.serverValues.first().values.value(fieldIndex(lines, QStringLiteral("ID"))).toLongLong(), stored);
}

TEST_F(WireProviders, PicturesStayOutOfTheRowsAndComeByThemselves)
{
    // A byte pattern of (i*7)&0xff, so any offset's content is known: byte 1 is 7, byte 2 is 14. A
    // shifted or truncated range would not compare equal.
    QByteArray picture(200000, '\0');
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char((i * 7) & 0xff);
    const ExecuteResult stored = c->execute(
        kTmp, QStringLiteral("insert into hp_pict (ID, YGID, Ext, pict) values (5, 7, 'jpg', ?)"), {}, {picture});
    ASSERT_TRUE(stored.ok) << stored.error;

    const DataPacket rows = fetch(QStringLiteral("pHp_Pict"));
    ASSERT_EQ(rows.rows.size(), 1);
    const int pict = fieldIndex(rows, QStringLiteral("pict"));
    ASSERT_GE(pict, 0);
    // The column is marked deferred and arrives null in the rows; other columns come as usual.
    EXPECT_TRUE(rows.fields.at(pict).deferred);
    EXPECT_TRUE(rows.rows.first().value(pict).isNull());
    EXPECT_EQ(cell(rows, 0, QStringLiteral("Ext")).toString(), QStringLiteral("jpg"));

    const BlobResult whole =
        c->fetchBlob(QStringLiteral("pHp_Pict"), QStringLiteral("hp_pict"), {{"ID", 5}}, QStringLiteral("pict"));
    ASSERT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(whole.value.toByteArray(), picture);
    // Fetches 61440 bytes from offset 61440 and must match the same slice of the original.
    const BlobResult piece = c->fetchBlob(QStringLiteral("pHp_Pict"), QStringLiteral("hp_pict"), {{"ID", 5}},
                                          QStringLiteral("pict"), 61440, 61440);
    ASSERT_TRUE(piece.ok) << piece.error;
    EXPECT_EQ(piece.value.toByteArray(), picture.mid(61440, 61440));
    // A key matching no row is not an error: the call succeeds with an invalid value.
    const BlobResult gone =
        c->fetchBlob(QStringLiteral("pHp_Pict"), QStringLiteral("hp_pict"), {{"ID", 6}}, QStringLiteral("pict"));
    ASSERT_TRUE(gone.ok) << gone.error;
    EXPECT_FALSE(gone.value.isValid());
}

}  // namespace
}  // namespace zq::test

namespace zq::test {
namespace {

// Whether the account set's log can be folded back into the file now (no reader holds a snapshot
// that needs it), asked as another program would, waiting for readers only briefly.
bool logCanBeFolded(const QString &path)
{
    sqlite3 *db = nullptr;
    bool folded = false;
    // Opens its own read-write connection. The 100 ms busy timeout makes a blocked checkpoint give
    // up quickly instead of waiting for readers.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 100);
        sqlite3_stmt *statement = nullptr;
        // In SQLite, the first result column of wal_checkpoint is 1 when the checkpoint was
        // blocked. Only 0 counts as folded.
        if (sqlite3_prepare_v2(db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            folded = sqlite3_column_int(statement, 0) == 0;
        sqlite3_finalize(statement);
    }
    // Runs even when the open failed, since sqlite3_open_v2 can return a handle that must still be
    // closed.
    sqlite3_close(db);
    return folded;
}

TEST(WireOpenQueries, AQueryLeftUnreadLetsGoOfItsSnapshotWithoutARequestAndStillGivesItsRows)
{
    // Open queries idle for 2 s are parked by the server.
    ServerFixture fx({.demoData = true, .openQueryIdleMs = 2000});
    ASSERT_TRUE(fx.ok()) << fx.error();
    // Adds rooms 100 through 299, 200 rows, so the query below spans many pages.
    DbFile(fx.accountDatabasePath())
        .exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 299) "
                             "INSERT INTO CY_House (ID, MC) SELECT i, 'room ' || i FROM n;"));
    auto c = fx.connectLoggedIn();
    ASSERT_TRUE(c);
    const FetchResult first = c->fetch(
        QStringLiteral("pTmp"), QStringLiteral("select ID, MC from CY_House where ID >= 100 order by ID"), {}, {}, 10);
    ASSERT_TRUE(first.ok) << first.error;
    ASSERT_EQ(first.packet.rows.size(), 10);
    ASSERT_FALSE(first.packet.endOfData);

    // A write from outside the server, which the open query's snapshot must not see. Its log entry
    // cannot be folded while that snapshot is held.
    DbFile(fx.accountDatabasePath()).exec(QStringLiteral("UPDATE CY_House SET MC = 'changed' WHERE ID = 250;"));
    EXPECT_FALSE(logCanBeFolded(fx.accountDatabasePath())) << "the open query holds its snapshot";
    // The client asks nothing; the session's thread parks the query when its idle time is up.
    bool folded = false;
    // Polls every 50 ms for up to 600 tries, about 30 s, waiting for the server to release the
    // snapshot.
    for (int i = 0; i < 600 && !folded; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        folded = logCanBeFolded(fx.accountDatabasePath());
    }
    EXPECT_TRUE(folded);

    // A page size of -1 asks for everything left: 200 rows minus the first 10 gives 190. Index 140
    // is room 100 + 10 + 140 = 250, and its name must still be the value from before the update.
    const FetchResult rest = c->fetchMore(first.packet.cursor, -1);
    ASSERT_TRUE(rest.ok) << rest.error;
    ASSERT_EQ(rest.packet.rows.size(), 190);
    EXPECT_TRUE(rest.packet.endOfData);
    EXPECT_EQ(rest.packet.rows.at(140).value(0).toLongLong(), 250);
    EXPECT_EQ(rest.packet.rows.at(140).value(1).toString(), QStringLiteral("room 250"));
}

}  // namespace
}  // namespace zq::test
