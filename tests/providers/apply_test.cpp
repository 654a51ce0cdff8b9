// Executing statements and applying change packets: the command hook, optimistic where-clauses,
// exactly one row per statement, error limits, values the server decides.
#include "engine_fixture.h"
#include "server/log/log.h"

#include <QFile>
#include <QTemporaryDir>

#include "common/values.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <csignal>
#include <cstdlib>

namespace {

using namespace zq::providers;
using zq::ChangedRow;
using zq::ChangeKind;
using zq::ChangePacket;
using zq::DataPacket;
using zq::Row;
using zq::providers::testing::EngineTest;

// The message that apply reports for a row its where-clause no longer finds.
const QString kNotFound = QStringLiteral("Record not found or changed by another user");

class Execute : public EngineTest {};
class Apply : public EngineTest {
protected:
    // Three tables in room 1. Table 2 has the float 0.3 in LowAmount, and table 3 has Null in
    // LowAmount and S1, which the tests matching Nulls and floats rely on.
    void addTables()
    {
        exec(QStringLiteral(
            "INSERT INTO CY_House (ID, MC) VALUES (1, '大厅');"
            "INSERT INTO CY_HouseTable (ID, HouseID, BH, Status, LowAmount, S1) VALUES"
            " (1, 1, '01', '空闲', 100.1, 'a'), (2, 1, '02', '空闲', 0.3, 'b'), (3, 1, '03', '占用', NULL, NULL);"));
    }

    // A failed fetch is only a non-fatal expectation here; the packet is still returned, and
    // callers check its rows.
    DataPacket fetched(const char *providerName, const QString &statement = {})
    {
        const FetchOutcome out = fetch(providerName, statement);
        EXPECT_TRUE(out.ok) << out.error.toStdString();
        return out.packet;
    }

    // Finds the first row whose named field equals `value`. It throws when none does, and gtest
    // reports the uncaught exception as a failure of the test. The reference points into `packet`,
    // so the packet must outlive its use.
    static const Row &rowWith(const DataPacket &packet, const char *field, const QVariant &value)
    {
        for (const Row &row : packet.rows) {
            if (valueOf(packet, row, QString::fromLatin1(field)) == value)
                return row;
        }
        throw std::runtime_error("no such row");
    }
};

TEST(CommandHook, RefusesOnlyAnUpdateWithoutSet)
{
    struct Case {
        const char *statement;
        bool passes;
    };
    // Only an UPDATE with no SET anywhere in the text, compared without regard to case, is
    // refused. So "UPDATE CY_HouseTable" passes, "UPDATE Sys_UserUnFuncRight" is refused, and an
    // empty statement passes.
    const Case cases[] = {
        {"UPDATE CY_HouseTable SET Status = '空闲'", true},
        {"update CY_HouseTable set Status = '空闲'", true},
        {"UPDATE CY_House", false},
        {"update cy_house where ID = 1", false},
        {"Update CY_House", false},
        {"UPDATE Sys_UserUnFuncRight", false},
        // "SET" anywhere counts, even inside a value or a name ("HOUSETABLE").
        {"UPDATE CY_House WHERE MC = 'reset'", true},
        {"UPDATE CY_HouseTable", true},
        {"UPDATE VipSet", true},
        {"DELETE FROM CY_HouseTable", true},
        {"INSERT INTO CY_House (ID) VALUES (1)", true},
        {"select * from CY_House", true},
        {"", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(passesCommandHook(QString::fromUtf8(c.statement)), c.passes) << c.statement;
}

TEST_F(Execute, AnUpdateWithoutSetIsRefusedWithItsOwnMessageAndOthersRun)
{
    exec(QStringLiteral("INSERT INTO CY_House (ID, MC) VALUES (1, 'a'), (2, 'b');"));
    const ExecuteOutcome refused = engine->execute(provider("pTmp"), QStringLiteral("update CY_House"), {});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, QStringLiteral("UPDATE without SET refused"));
    // The refusal comes before any write turn is taken, so the count stays at zero.
    EXPECT_EQ(writeTurns, 0);

    const ExecuteOutcome updated =
        engine->execute(provider("pTmp"), QStringLiteral("update CY_House set MC = 'x' where ID = 2"), {});
    ASSERT_TRUE(updated.ok) << updated.error.toStdString();
    EXPECT_EQ(updated.rowsAffected, 1);
    EXPECT_EQ(scalar(QStringLiteral("select MC from CY_House where ID = 2")).toString(), QStringLiteral("x"));
    EXPECT_EQ(writeTurns, 1);

    // The named parameter is written as :mc in the statement and keyed without the colon in the
    // map.
    zq::db::Parameters params;
    params.named.insert(QStringLiteral("mc"), QStringLiteral("y"));
    const ExecuteOutcome all =
        engine->execute(provider("pTmp"), QStringLiteral("UPDATE CY_House SET MC = :mc"), params);
    ASSERT_TRUE(all.ok) << all.error.toStdString();
    // An UPDATE with SET but no WHERE changes both stored rooms.
    EXPECT_EQ(all.rowsAffected, 2);

    const ExecuteOutcome removed =
        engine->execute(provider("pTmp"), QStringLiteral("delete from CY_House where ID = 1"), {});
    ASSERT_TRUE(removed.ok);
    EXPECT_EQ(removed.rowsAffected, 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CY_House")).toLongLong(), 1);
}

TEST_F(Execute, ADuplicateKeyHasItsOwnMessageAndOtherErrorsTheEngines)
{
    const QString insert = QStringLiteral("insert into CY_KDZB (DJBH, JE) values ('CY2005030001', 1)");
    ASSERT_TRUE(engine->execute(provider("pTmp"), insert, {}).ok);
    const ExecuteOutcome duplicate = engine->execute(provider("pTmp"), insert, {});
    EXPECT_FALSE(duplicate.ok);
    // A unique-key failure is reported with the "Duplicate key:" prefix; any other error keeps the
    // database engine's own text, as for the unknown table below.
    EXPECT_TRUE(duplicate.error.startsWith(QStringLiteral("Duplicate key:"))) << duplicate.error.toStdString();

    const ExecuteOutcome unknown = engine->execute(provider("pTmp"), QStringLiteral("delete from NoSuchTable"), {});
    EXPECT_FALSE(unknown.ok);
    EXPECT_FALSE(unknown.error.startsWith(QStringLiteral("Duplicate key:")));
    EXPECT_TRUE(unknown.error.contains(QStringLiteral("no such table"), Qt::CaseInsensitive))
        << unknown.error.toStdString();
    // The failed second insert left the single first bill.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CY_KDZB")).toLongLong(), 1);
}

// Through the free command pTmp, the where-clause compares every column read, so a change to S1 by
// someone else fails the row. The key provider pCY_HouseTable locates the row by key only and
// overwrites it.
TEST_F(Apply, FreeCommandRowsFailWhenAnyColumnChangedButKeyProvidersOverwrite)
{
    addTables();
    const QString statement = QStringLiteral("select * from CY_HouseTable where ID = 1");
    const DataPacket viaTmp = fetched("pTmp", statement);
    const DataPacket viaProvider = fetched("pCY_HouseTable");
    ASSERT_EQ(viaTmp.rows.size(), 1);

    // Someone else changes a column neither change touches.
    exec(QStringLiteral("UPDATE CY_HouseTable SET S1 = 'theirs' WHERE ID = 1;"));

    const ApplyOutcome tmp = engine->apply(
        provider("pTmp"),
        changes(viaTmp, statement,
                {modified(viaTmp, viaTmp.rows.first(), {{QStringLiteral("Status"), QStringLiteral("占用")}})}),
        -1);
    // `ok` reports the apply call as a whole. A row that is not found counts in result.failedCount
    // and result.errors, and with maxErrors -1 nothing is undone.
    ASSERT_TRUE(tmp.ok) << tmp.error.toStdString();
    EXPECT_EQ(tmp.result.failedCount, 1);
    ASSERT_EQ(tmp.result.errors.size(), 1);
    // The error's row is the position of the change in the packet, here the first and only change.
    EXPECT_EQ(tmp.result.errors.first().row, 0);
    EXPECT_EQ(tmp.result.errors.first().message, kNotFound);
    // The row as it is now, found by the table's key.
    const Row &now = tmp.result.errors.first().currentValues;
    // currentValues is the row as stored now, re-read by the table's key and laid out like the
    // packet's fields.
    ASSERT_EQ(now.size(), viaTmp.fields.size());
    EXPECT_EQ(valueOf(viaTmp, now, "S1").toString(), QStringLiteral("theirs"));
    EXPECT_EQ(valueOf(viaTmp, now, "Status").toString(), QStringLiteral("空闲"));
    EXPECT_EQ(scalar(QStringLiteral("select Status from CY_HouseTable where ID = 1")).toString(),
              QStringLiteral("空闲"));

    const Row &row = rowWith(viaProvider, "ID", qint64(1));
    const ApplyOutcome keyed = engine->apply(
        provider("pCY_HouseTable"),
        changes(viaProvider, {}, {modified(viaProvider, row, {{QStringLiteral("Status"), QStringLiteral("占用")}})}),
        0);
    ASSERT_TRUE(keyed.ok) << keyed.error.toStdString();
    EXPECT_EQ(keyed.result.failedCount, 0);
    EXPECT_FALSE(keyed.result.undoneAll);
    const auto stored = query(QStringLiteral("select Status, S1 from CY_HouseTable where ID = 1"));
    EXPECT_EQ(stored.first().at(0).toString(), QStringLiteral("占用"));
    // Only Status was written, so the other user's S1 survives the overwrite.
    EXPECT_EQ(stored.first().at(1).toString(), QStringLiteral("theirs"));  // only the changed field is written
}

TEST_F(Apply, DeletingABillHeaderDeletesExactlyThatHeader)
{
    exec(QStringLiteral("INSERT INTO CY_KDZB (DJBH, CTBH, JE) VALUES"
                        " ('CY2005030001', '01', 10), ('CY2005030002', '02', 20), ('CY2005030003', '02', 20);"));
    const DataPacket bills = fetched("pCY_KDZB");
    // Another column changed since: the header is still found by its number.
    exec(QStringLiteral("UPDATE CY_KDZB SET JE = 99 WHERE DJBH = 'CY2005030002';"));
    const Row &row = rowWith(bills, "DJBH", QStringLiteral("CY2005030002"));
    // The key provider locates the header by DJBH alone, so the later change of JE does not stop
    // the delete.
    const ApplyOutcome out = engine->apply(provider("pCY_KDZB"), changes(bills, {}, {deleted(row)}), 0);
    ASSERT_TRUE(out.ok) << out.error.toStdString();
    EXPECT_EQ(out.result.failedCount, 0);
    const auto left = query(QStringLiteral("select DJBH from CY_KDZB order by DJBH"));
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left.at(0).first().toString(), QStringLiteral("CY2005030001"));
    EXPECT_EQ(left.at(1).first().toString(), QStringLiteral("CY2005030003"));
    // A delete returns no server values.
    EXPECT_TRUE(out.result.serverValues.isEmpty());

    // Deleting it again finds nothing, and the log tells which provider refused which row.
    QTemporaryDir logDir;
    const QString logPath = logDir.filePath(QStringLiteral("log"));
    // The sink is reset before the file is read, so everything logged during the second apply is
    // in the file.
    auto sink = zq::log::Sink::open({false, logPath}, nullptr);
    ASSERT_TRUE(sink);
    const ApplyOutcome again = engine->apply(provider("pCY_KDZB"), changes(bills, {}, {deleted(row)}), 0);
    sink.reset();
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.result.failedCount, 1);
    EXPECT_EQ(again.result.errors.first().message, kNotFound);
    // The row is gone, so no current values can be returned for it.
    EXPECT_TRUE(again.result.errors.first().currentValues.isEmpty());
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(
        QStringLiteral("zq.providers apply to pCY_KDZB: 1 of 1 rows refused, nothing written; row 0: %1")
            .arg(kNotFound)))
        << logged.toStdString();
}

TEST_F(Apply, EmptyTextReadMatchesNullAndEmptyStoredValues)
{
    // stored value, value as the client read it, whether the row is still found
    struct Case {
        const char *stored;
        QVariant read;
        bool found;
    };
    // An empty text read, whether Null or '', matches a stored Null or ''. A stored 'x' is not
    // matched by either, and a stored Null is not matched by 'x'.
    const Case cases[] = {
        {"NULL", QVariant(), true},           {"''", QVariant(), true},
        {"NULL", QString(""), true},          {"''", QString(""), true},
        {"'x'", QVariant(), false},           {"'x'", QString(""), false},
        {"NULL", QStringLiteral("x"), false},
    };
    const QString statement = QStringLiteral("select ID, MC, S1 from CY_House where ID = 1");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " read as " + c.read.toString().toStdString());
        // Each case starts from a single room whose S1 holds the case's stored value.
        exec(QStringLiteral("DELETE FROM CY_House; INSERT INTO CY_House (ID, MC, S1) VALUES (1, 'a', %1);")
                 .arg(QString::fromLatin1(c.stored)));
        DataPacket packet = fetched("pTmp", statement);
        ASSERT_EQ(packet.rows.size(), 1);
        Row row = packet.rows.first();
        // Replaces S1 in the row as the client read it, so the where-clause is built from `read`
        // rather than the stored value.
        row[fieldIndex(packet.fields, QStringLiteral("S1"))] = c.read;
        const ApplyOutcome out = engine->apply(
            provider("pTmp"),
            changes(packet, statement, {modified(packet, row, {{QStringLiteral("MC"), QStringLiteral("b")}})}), -1);
        ASSERT_TRUE(out.ok) << out.error.toStdString();
        EXPECT_EQ(out.result.failedCount, c.found ? 0 : 1);
        // When the row is not found, MC keeps 'a' because nothing was written.
        EXPECT_EQ(scalar(QStringLiteral("select MC from CY_House where ID = 1")).toString(),
                  c.found ? QStringLiteral("b") : QStringLiteral("a"));
    }
}

// The client leaves a field out of the change log when it calls the new value the same as the
// one read (zq::sameValue); the server then locates the row with the value read. Both must agree:
// a value written and a value read that sameValue calls the same must be matched by the
// where-clause, and values it tells apart must not be, but for letter case, which the database
// ignores and an edit does not.
TEST_F(Apply, TheWhereClauseMatchesWhatTheValueComparisonCallsTheSame)
{
    struct Case {
        const char *column;
        QVariant written;
        QVariant read;
        bool lettersOnly;  // the two differ only in letter case
    };
    // Each case writes one value and then claims another was read. 5 against "5", 5.0, "5.0" and "
    // 5 ", a bool against 1 or 2, and dates against text forms probe the numeric, boolean and date
    // rules. "abc" against "ABC" is the only case that differs only in letter case.
    const Case cases[] = {
        {"BKSL", qint64(5), QStringLiteral("5"), false},
        {"BKSL", qint64(5), 5.0, false},
        {"BKSL", qint64(5), QStringLiteral("5.0"), false},
        {"BKSL", qint64(5), QStringLiteral(" 5 "), false},
        {"BKSL", qint64(5), qint64(6), false},
        {"BKSL", qint64(5), QStringLiteral("5abc"), false},
        {"BKSL", qint64(1), true, false},
        {"BKSL", qint64(2), true, false},
        {"BKSL", qint64(0), false, false},
        {"BKSL", qint64(0), QVariant(), false},
        {"BKSL", QVariant(), QVariant(), false},
        {"JE", 88.5, QStringLiteral("88.5"), false},
        {"JE", 0.3, 0.1 + 0.2, false},
        {"JE", qint64(5), qint64(5), false},
        {"JE", 5.5, qint64(5), false},
        {"BZ", QStringLiteral("abc"), QStringLiteral("abc"), false},
        {"BZ", QStringLiteral("abc"), QStringLiteral("abc "), false},
        {"BZ", QStringLiteral("abc"), QStringLiteral("ABC"), true},
        {"BZ", QStringLiteral(""), QVariant(), false},
        {"BZ", QVariant(), QStringLiteral(""), false},
        {"BZ", QVariant(), QStringLiteral(" "), false},
        {"BZ", QStringLiteral("5"), qint64(5), false},
        {"RQ", QStringLiteral("2005-03-07"), QDate(2005, 3, 7), false},
        {"RQ", QStringLiteral("2005/03/07 13:45:00"), QDateTime(QDate(2005, 3, 7), QTime(13, 45)), false},
        {"RQ", QDateTime(QDate(2005, 3, 7), QTime(13, 45)), QStringLiteral("2005-03-07 13:45:00"), false},
        {"RQ", QDate(2005, 3, 7), QStringLiteral("2005-03-07 12:00:00"), false},
        {"RQ", QDate(2005, 3, 7), QDate(2005, 3, 8), false},
    };
    // Fetched once, only for its field layout; every case inserts its row through this packet.
    const DataPacket headers = fetched("pCY_KDZB");
    for (const Case &c : cases) {
        const QString column = QString::fromLatin1(c.column);
        SCOPED_TRACE(column.toStdString() + ": " + c.written.toString().toStdString() + " read as "
                     + c.read.toString().toStdString() + " (" + (c.read.isValid() ? c.read.typeName() : "Null") + ")");
        // Each case starts from an empty table, so the one inserted header is the only row.
        exec(QStringLiteral("DELETE FROM CY_KDZB;"));
        QVariantMap values{{QStringLiteral("DJBH"), QStringLiteral("CY2005030001")}};
        // An invalid `written` leaves the column out of the insert altogether.
        if (c.written.isValid())
            values.insert(column, c.written);
        const ApplyOutcome written =
            engine->apply(provider("pCY_KDZB"), changes(headers, {}, {inserted(headers, values)}), 0);
        ASSERT_TRUE(written.ok && written.result.failedCount == 0) << written.error.toStdString();

        // The tested column sits at index 1 of the statement, between DJBH and S2, which is why
        // row[1] takes the read value.
        const QString statement = QStringLiteral("select DJBH, %1, S2 from CY_KDZB").arg(column);
        const DataPacket packet = fetched("pTmp", statement);
        ASSERT_EQ(packet.rows.size(), 1);
        Row row = packet.rows.first();
        row[1] = c.read;
        // Only S2 is changed, so the where-clause compares DJBH, the tested column and S2, and
        // only the tested column can make the match fail.
        const ApplyOutcome out = engine->apply(
            provider("pTmp"),
            changes(packet, statement, {modified(packet, row, {{QStringLiteral("S2"), QStringLiteral("x")}})}), -1);
        ASSERT_TRUE(out.ok) << out.error.toStdString();
        const bool matched = out.result.failedCount == 0;
        // The where-clause must match whenever sameValue calls the two the same, plus the
        // letter-case cases. For "abc" against "ABC", the row must match while sameValue says they
        // differ. For "5" against qint64 5, the match and sameValue must agree.
        EXPECT_EQ(matched, zq::sameValue(c.read, c.written) || c.lettersOnly);
        EXPECT_EQ(zq::sameValue(c.read, c.written), !c.lettersOnly && matched);
    }
}

TEST_F(Apply, NullNumbersAndFloatsAreMatchedAsStored)
{
    addTables();
    const QString statement = QStringLiteral("select * from CY_HouseTable");
    const DataPacket packet = fetched("pTmp", statement);
    // LowAmount of table 3 is Null, of table 2 the float 0.3; both are found as read.
    for (const qint64 id : {qint64(2), qint64(3)}) {
        SCOPED_TRACE(id);
        const Row &row = rowWith(packet, "ID", id);
        const ApplyOutcome out = engine->apply(
            provider("pTmp"), changes(packet, statement, {modified(packet, row, {{QStringLiteral("SL"), 4}})}), 0);
        ASSERT_TRUE(out.ok) << out.error.toStdString();
        EXPECT_EQ(out.result.failedCount, 0);
    }
    // A float that no longer compares equal: 0.1 + 0.2 is not the 0.3 stored.
    Row drifted = rowWith(packet, "ID", qint64(2));
    // SL is set to 4, the value the loop above just stored, so that LowAmount is the only field in
    // which the claimed read differs from the row.
    drifted[fieldIndex(packet.fields, QStringLiteral("LowAmount"))] = 0.1 + 0.2;
    drifted[fieldIndex(packet.fields, QStringLiteral("SL"))] = 4;
    const ApplyOutcome out = engine->apply(
        provider("pTmp"), changes(packet, statement, {modified(packet, drifted, {{QStringLiteral("SL"), 5}})}), -1);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.result.failedCount, 1);
    // The refused change left SL at the 4 written by the loop.
    EXPECT_EQ(scalar(QStringLiteral("select SL from CY_HouseTable where ID = 2")).toLongLong(), 4);
}

TEST_F(Apply, AStatementTouchingSeveralRowsUndoesTheWholePacket)
{
    // Two identical rows, so no where-clause built from their columns can tell them apart.
    exec(QStringLiteral("INSERT INTO AppGroupDesktopClass (gName, cName) VALUES ('g', 'c'), ('g', 'c');"
                        "INSERT INTO CY_House (ID, MC) VALUES (1, 'a');"));
    const QString statement = QStringLiteral("select * from AppGroupDesktopClass");
    const DataPacket classes = fetched("pTmp", statement);
    ASSERT_EQ(classes.rows.size(), 2);
    const ChangedRow first = inserted(
        classes, {{QStringLiteral("gName"), QStringLiteral("new")}, {QStringLiteral("cName"), QStringLiteral("n")}});
    const ChangedRow twice = modified(classes, classes.rows.first(), {{QStringLiteral("cName"), QStringLiteral("d")}});
    // The insert at change 0 succeeds, but the modify at change 1 matches both rows, and the whole
    // packet is undone even with maxErrors -1.
    const ApplyOutcome out = engine->apply(provider("pTmp"), changes(classes, statement, {first, twice}), -1);
    ASSERT_TRUE(out.ok) << out.error.toStdString();
    EXPECT_TRUE(out.result.undoneAll);
    EXPECT_GE(out.result.failedCount, 1);
    ASSERT_FALSE(out.result.errors.isEmpty());
    EXPECT_EQ(out.result.errors.last().row, 1);
    EXPECT_EQ(out.result.errors.last().message, QStringLiteral("Update affected more than 1 record."));
    EXPECT_TRUE(out.result.serverValues.isEmpty());
    // The insert from change 0 was undone along with the rest.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from AppGroupDesktopClass where gName = 'new'")).toLongLong(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from AppGroupDesktopClass where cName = 'c'")).toLongLong(), 2);

    // The same through the provider, whose key is both columns, and a delete.
    const DataPacket viaProvider = fetched("pAppGroupDesktopClass");
    // The provider's key is both columns, so the delete also matches the two identical rows and
    // the packet is undone.
    const ApplyOutcome removed = engine->apply(provider("pAppGroupDesktopClass"),
                                               changes(viaProvider, {}, {deleted(viaProvider.rows.first())}), -1);
    ASSERT_TRUE(removed.ok);
    EXPECT_TRUE(removed.result.undoneAll);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from AppGroupDesktopClass")).toLongLong(), 2);
}

TEST_F(Apply, TheErrorLimitDecidesBetweenCommittingAndUndoingEverything)
{
    // maxErrors, failing rows (of three), whether everything is undone
    struct Case {
        int maxErrors;
        int failing;
        bool undone;
    };
    // The packet is undone once the failing rows exceed maxErrors, and -1 never undoes. For
    // example, {1, 2} has two failures over a limit of one and is undone, while {-1, 3} commits
    // with nothing written.
    const Case cases[] = {
        {0, 0, false}, {0, 1, true}, {1, 1, false}, {1, 2, true}, {-1, 2, false}, {-1, 3, false}, {2, 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("maxErrors %1, failing %2").arg(c.maxErrors).arg(c.failing).toStdString());
        exec(
            QStringLiteral("DELETE FROM CY_House; INSERT INTO CY_House (ID, MC) VALUES (1, 'a'), (2, 'b'), (3, 'c');"));
        // The packet is fetched before any room is deleted, so it still holds all three rows to
        // change.
        const DataPacket rooms = fetched("pCY_House", QStringLiteral("select * from CY_House order by ID"));
        ASSERT_EQ(rooms.rows.size(), 3);
        // The first `failing` rooms disappear before the change arrives.
        for (int i = 1; i <= c.failing; ++i)
            exec(QStringLiteral("DELETE FROM CY_House WHERE ID = %1;").arg(i));
        QVector<ChangedRow> rows;
        for (const Row &row : rooms.rows)
            rows.append(modified(rooms, row, {{QStringLiteral("MC"), QStringLiteral("new")}}));
        const ApplyOutcome out = engine->apply(provider("pCY_House"), changes(rooms, {}, rows), c.maxErrors);
        ASSERT_TRUE(out.ok) << out.error.toStdString();
        EXPECT_EQ(out.result.undoneAll, c.undone);
        // When rooms were removed, at least one failure is required; the exact count is only
        // checked when the packet commits.
        EXPECT_GE(out.result.failedCount, 1 * (c.failing > 0));
        for (const auto &error : out.result.errors)
            EXPECT_EQ(error.message, kNotFound);
        const qint64 written = scalar(QStringLiteral("select count(*) from CY_House where MC = 'new'")).toLongLong();
        if (c.undone) {
            EXPECT_EQ(written, 0);
            EXPECT_TRUE(out.result.serverValues.isEmpty());
        } else {
            EXPECT_EQ(out.result.failedCount, c.failing);
            EXPECT_EQ(written, 3 - c.failing);
            // Server values come back only for the rows written, and their row indices are at or
            // past `failing` because the missing rooms come first in the packet.
            ASSERT_EQ(out.result.serverValues.size(), 3 - c.failing);
            for (const auto &values : out.result.serverValues) {
                EXPECT_GE(values.row, c.failing);
                EXPECT_EQ(valueOf(rooms, values.values, "MC").toString(), QStringLiteral("new"));
            }
        }
    }
}

TEST_F(Apply, AnInsertedLinesAutonumberComesBackOnlyAfterCommit)
{
    exec(QStringLiteral("INSERT INTO HP (ID, BH, PM, JJJ) VALUES (5, '0005', '鱼', 12.5);"
                        "INSERT INTO CY_KD (DJBH, HPID, SL) VALUES ('OLD', 5, 1), ('OLD', 5, 1);"));
    // The join makes the a-prefixed fields and JJJ read-only columns of the packet. No line has
    // DJBH 'X', so the fetch yields only the field layout.
    const QString statement = QStringLiteral("select M.*, H.BH as aBH, H.PM as aPM, H.DW as aDW, H.GG as aGG, JJJ"
                                             " from CY_KD M, HP H, M inner join H on M.HPID=H.ID where M.DJBH = 'X'");
    const DataPacket lines = fetched("pCY_KD", statement);
    ASSERT_TRUE(lines.rows.isEmpty());
    const ChangedRow line = inserted(lines,
                                     {{QStringLiteral("DJBH"), QStringLiteral("X")},
                                      {QStringLiteral("HPID"), 5},
                                      {QStringLiteral("SL"), 2.0},
                                      {QStringLiteral("DJ"), 12.5},
                                      {QStringLiteral("NSL"), 1},
                                      {QStringLiteral("aPM"), QStringLiteral("鱼")},
                                      {QStringLiteral("RQ"), QStringLiteral("2005/03/07 18:30:00")}});

    // Undone with a failing second row: no values, nothing stored.
    ChangePacket both = changes(lines, statement, {line});
    // An all-empty original with ID 999 names a line that does not exist, so with maxErrors 0 it
    // undoes the insert before it.
    ChangedRow missing = modified(lines, Row(lines.fields.size()), {{QStringLiteral("SL"), 3.0}});
    missing.original[fieldIndex(lines.fields, QStringLiteral("ID"))] = qint64(999);
    both.rows.append(missing);
    const ApplyOutcome undone = engine->apply(provider("pCY_KD"), both, 0);
    ASSERT_TRUE(undone.ok) << undone.error.toStdString();
    EXPECT_TRUE(undone.result.undoneAll);
    EXPECT_TRUE(undone.result.serverValues.isEmpty());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CY_KD where DJBH = 'X'")).toLongLong(), 0);

    // The same insert alone commits, and its server values carry the number the database assigned.
    const ApplyOutcome committed = engine->apply(provider("pCY_KD"), changes(lines, statement, {line}), 0);
    ASSERT_TRUE(committed.ok) << committed.error.toStdString();
    EXPECT_EQ(committed.result.failedCount, 0);
    ASSERT_EQ(committed.result.serverValues.size(), 1);
    const auto stored = query(QStringLiteral("select ID, RQ from CY_KD where DJBH = 'X'"));
    ASSERT_EQ(stored.size(), 1);
    const qint64 id = stored.first().first().toLongLong();
    // IDs 1 and 2 went to the two OLD lines, so the new one must come after them.
    EXPECT_GT(id, 2);  // after the two lines the table has held
    const Row &values = committed.result.serverValues.first().values;
    EXPECT_EQ(committed.result.serverValues.first().row, 0);
    EXPECT_EQ(valueOf(lines, values, "ID").toLongLong(), id);
    // Dates as stored, whatever form the client sent.
    EXPECT_EQ(stored.first().at(1).toString(), QStringLiteral("2005-03-07 18:30:00"));
    // RQ was sent in slash form and comes back in the stored dash form, both in the table and in
    // the server values.
    EXPECT_EQ(valueOf(lines, values, "RQ").toString(), QStringLiteral("2005-03-07 18:30:00"));
    EXPECT_EQ(valueOf(lines, values, "SL").toDouble(), 2.0);
    EXPECT_EQ(valueOf(lines, values, "aPM").toString(), QStringLiteral("鱼"));
}

TEST_F(Apply, InsertsWriteOnlyAssignedWrittenFields)
{
    exec(QStringLiteral("INSERT INTO CY_House (ID, MC) VALUES (1, '大厅');"));
    const DataPacket tables = fetched("pCY_HouseTable");
    // housemc is the room's name: read-only, never written; an unassigned field keeps its default.
    const ChangedRow row = inserted(tables,
                                    {{QStringLiteral("ID"), 9},
                                     {QStringLiteral("HouseID"), 1},
                                     {QStringLiteral("BH"), QStringLiteral("09")},
                                     {QStringLiteral("housemc"), QStringLiteral("ignored")}});
    const ApplyOutcome out = engine->apply(provider("pCY_HouseTable"), changes(tables, {}, {row}), 0);
    ASSERT_TRUE(out.ok) << out.error.toStdString();
    ASSERT_EQ(out.result.failedCount, 0);
    EXPECT_EQ(scalar(QStringLiteral("select BH from CY_HouseTable where ID = 9")).toString(), QStringLiteral("09"));
    EXPECT_EQ(scalar(QStringLiteral("select MC from CY_House where ID = 1")).toString(), QStringLiteral("大厅"));

    // A duplicate key fails the row with its own message.
    const ApplyOutcome again = engine->apply(provider("pCY_HouseTable"), changes(tables, {}, {row}), -1);
    ASSERT_TRUE(again.ok);
    // The same ID 9 again fails the row with the "Duplicate key:" prefix; with maxErrors -1
    // nothing is undone.
    ASSERT_EQ(again.result.failedCount, 1);
    EXPECT_TRUE(again.result.errors.first().message.startsWith(QStringLiteral("Duplicate key:")))
        << again.result.errors.first().message.toStdString();
}

TEST_F(Apply, AModifiedRowWithNothingChangedIsRefusedLikeAnUpdateWithoutSet)
{
    addTables();
    const DataPacket tables = fetched("pCY_HouseTable");
    const Row &row = rowWith(tables, "ID", qint64(1));
    // Assigned, but the same value; and a change of a read-only column only.
    const ChangedRow same = modified(tables, row, {{QStringLiteral("BH"), QStringLiteral("01")}});
    const ChangedRow joinOnly = modified(tables, row, {{QStringLiteral("housemc"), QStringLiteral("elsewhere")}});
    // Assigning the value already stored, or changing only a read-only field, leaves nothing to
    // SET, and the row is refused with the same message the command hook uses.
    for (const ChangedRow &change : {same, joinOnly}) {
        const ApplyOutcome out = engine->apply(provider("pCY_HouseTable"), changes(tables, {}, {change}), -1);
        ASSERT_TRUE(out.ok) << out.error.toStdString();
        ASSERT_EQ(out.result.failedCount, 1);
        EXPECT_EQ(out.result.errors.first().message, QStringLiteral("UPDATE without SET refused"));
    }
    EXPECT_EQ(scalar(QStringLiteral("select MC from CY_House where ID = 1")).toString(), QStringLiteral("大厅"));
}

TEST_F(Apply, ThePacketsStatementNamesTheTargetTable)
{
    addTables();
    // A join through a free-command provider: the first table is written, the other's columns
    // neither written nor compared.
    const QString statement =
        QStringLiteral("select t.*, h.MC from CY_HouseTable t, CY_House h where t.HouseID = h.ID and t.ID = 2");
    // Through the free command, the first table in the FROM list is the one written. h.MC is read
    // from another table, so renaming the room afterwards does not fail the row.
    const DataPacket packet = fetched("pTmpf", statement);
    ASSERT_EQ(packet.rows.size(), 1);
    exec(QStringLiteral("UPDATE CY_House SET MC = 'renamed';"));
    const ApplyOutcome out = engine->apply(
        provider("pTmpf"),
        changes(packet, statement,
                {modified(packet, packet.rows.first(), {{QStringLiteral("Status"), QStringLiteral("预订")}})}),
        0);
    ASSERT_TRUE(out.ok) << out.error.toStdString();
    EXPECT_EQ(out.result.failedCount, 0);
    EXPECT_EQ(scalar(QStringLiteral("select Status from CY_HouseTable where ID = 2")).toString(),
              QStringLiteral("预订"));

    // A free-command provider without the statement has nothing to write to.
    const ApplyOutcome none = engine->apply(provider("pTmpf"), changes(packet, {}, {}), 0);
    // Without the statement in the packet, the free-command provider cannot tell which table to
    // write, and the apply call itself fails.
    EXPECT_FALSE(none.ok);
}

TEST_F(Apply, ATreeJoinedToItselfWritesOnlyItsOwnColumns)
{
    exec(QStringLiteral(
        "INSERT INTO Pub_ItemType (ItemType, TypeName, ParentCode) VALUES (1, '菜品', NULL), (2, '热菜', 1);"));
    const ProviderDef &types = provider("pItemType");
    // The same statement through the provider and through a free-command provider: the parent's
    // name (the tree's own TypeName under another name) is neither written nor compared.
    for (const ProviderDef *p : {&types, &provider("pTmp")}) {
        SCOPED_TRACE(p->name.toStdString());
        // Both providers run the pItemType statement, so the self-join's ParentName appears in
        // each packet.
        const DataPacket packet = fetched(p->name.toLatin1().constData(), types.statement);
        const Row &child = rowWith(packet, "ItemType", qint64(2));
        ASSERT_EQ(valueOf(packet, child, "ParentName").toString(), QStringLiteral("菜品"));
        const QString renamed = QStringLiteral("热菜 ") + p->name;
        const ApplyOutcome out = engine->apply(
            *p, changes(packet, types.statement, {modified(packet, child, {{QStringLiteral("TypeName"), renamed}})}),
            0);
        ASSERT_TRUE(out.ok) << out.error.toStdString();
        EXPECT_EQ(out.result.failedCount, 0);
        // Only the child's TypeName changes; the parent row, whose TypeName is read as ParentName,
        // keeps its name.
        EXPECT_EQ(scalar(QStringLiteral("select TypeName from Pub_ItemType where ItemType = 2")).toString(), renamed);
        EXPECT_EQ(scalar(QStringLiteral("select TypeName from Pub_ItemType where ItemType = 1")).toString(),
                  QStringLiteral("菜品"));
        ASSERT_EQ(out.result.serverValues.size(), 1);
        // The server values still carry the joined ParentName read back after the write.
        EXPECT_EQ(valueOf(packet, out.result.serverValues.first().values, "ParentName").toString(),
                  QStringLiteral("菜品"));
    }
}

TEST_F(Apply, UpdateModesChooseTheWhereClause)
{
    exec(QStringLiteral("INSERT INTO AppUser (ID, uCode, uName) VALUES (7, 'W1', 'Wang');"
                        "INSERT INTO AppLog (uName, CZ) VALUES ('Wang', 'login');"));
    // pAppUser (changed): the key and the changed locate fields; only ID is one.
    const DataPacket users = fetched("pAppUser", QStringLiteral("select * from AppUser where ID = 7"));
    // Another user changes uCode, which this change does not touch. The where-clause holds only
    // the key and the changed field, so the row is still found.
    exec(QStringLiteral("UPDATE AppUser SET uCode = 'W2' WHERE ID = 7;"));
    const ApplyOutcome user = engine->apply(
        provider("pAppUser"),
        changes(users, {}, {modified(users, users.rows.first(), {{QStringLiteral("uName"), QStringLiteral("王")}})}),
        0);
    ASSERT_TRUE(user.ok) << user.error.toStdString();
    EXPECT_EQ(user.result.failedCount, 0);
    EXPECT_EQ(scalar(QStringLiteral("select uName from AppUser where ID = 7")).toString(), QStringLiteral("王"));

    // pAppLog (key, with no key field): a log row is never located.
    const DataPacket log = fetched("pAppLog");
    ASSERT_EQ(log.rows.size(), 1);
    // Both a modify and a delete fail, since no row can be located. With maxErrors -1 nothing is
    // undone and the log row keeps CZ 'login'.
    for (const ChangedRow &change :
         {modified(log, log.rows.first(), {{QStringLiteral("CZ"), QStringLiteral("x")}}), deleted(log.rows.first())}) {
        const ApplyOutcome out = engine->apply(provider("pAppLog"), changes(log, {}, {change}), -1);
        ASSERT_TRUE(out.ok);
        EXPECT_EQ(out.result.failedCount, 1);
    }
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from AppLog where CZ = 'login'")).toLongLong(), 1);
}

TEST_F(Apply, MemoFieldsAreWrittenButNeverCompared)
{
    exec(QStringLiteral("INSERT INTO CY_YD (ID, F_Name, F_BZ) VALUES (1, '张', 'old note');"));
    const QString statement = QStringLiteral("select * from CY_YD");
    const DataPacket bookings = fetched("pTmp", statement);
    // The memo came deferred (Null in the row), and someone changed it meanwhile.
    exec(QStringLiteral("UPDATE CY_YD SET F_BZ = 'their note';"));
    // The memo read as deferred Null is not compared, so another user's change to it does not stop
    // the write.
    const ApplyOutcome out = engine->apply(
        provider("pTmp"),
        changes(bookings, statement,
                {modified(bookings, bookings.rows.first(), {{QStringLiteral("F_BZ"), QStringLiteral("my note")}})}),
        0);
    ASSERT_TRUE(out.ok) << out.error.toStdString();
    EXPECT_EQ(out.result.failedCount, 0);
    EXPECT_EQ(scalar(QStringLiteral("select F_BZ from CY_YD")).toString(), QStringLiteral("my note"));
}

TEST_F(Apply, EveryApplyIsOneWriteTurn)
{
    addTables();
    const DataPacket tables = fetched("pCY_HouseTable");
    QVector<ChangedRow> rows;
    for (const Row &row : tables.rows)
        rows.append(modified(tables, row, {{QStringLiteral("SL"), 6}}));
    const int before = writeTurns;
    // Three changed rows in one packet still take a single write turn.
    const ApplyOutcome out = engine->apply(provider("pCY_HouseTable"), changes(tables, {}, rows), 0);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(writeTurns, before + 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CY_HouseTable where SL = 6")).toLongLong(), 3);
}

TEST_F(Apply, TheCrashHookKillsTheProcessBeforeCommitOnlyWhenEnabled)
{
    // The threadsafe style runs each death test in a fresh child process, so the setenv calls and
    // the kill never reach this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    addTables();
    const DataPacket tables = fetched("pCY_HouseTable");
    QVector<ChangedRow> rows;
    for (const Row &row : tables.rows)
        rows.append(modified(tables, row, {{QStringLiteral("SL"), 8}}));
    const ChangePacket delta = changes(tables, {}, rows);

    // With fault injection switched on and a limit of two rows, the apply must die by SIGKILL.
    // Reaching std::exit(0) would fail the expectation.
    EXPECT_EXIT(
        {
            setenv("ZQ_FAULT_INJECTION", "1", 1);
            engine->setCrashAfterRowsForTesting(2);
            engine->apply(provider("pCY_HouseTable"), delta, 0);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    // A server started for a crash test takes the count from its environment.
    EXPECT_EXIT(
        {
            setenv("ZQ_FAULT_INJECTION", "1", 1);
            setenv("ZQ_CRASH_AFTER_ROWS", "1", 1);
            Engine started(*connection, nullptr);
            started.apply(provider("pCY_HouseTable"), delta, 0);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    // Nothing of the killed applies was committed.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CY_HouseTable where SL = 8")).toLongLong(), 0);

    // Without the environment switch the hook is ignored.
    unsetenv("ZQ_FAULT_INJECTION");
    // The same limit without the environment switch is ignored, and all three rows are committed.
    engine->setCrashAfterRowsForTesting(2);
    const ApplyOutcome out = engine->apply(provider("pCY_HouseTable"), delta, 0);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.result.failedCount, 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CY_HouseTable where SL = 8")).toLongLong(), 3);
}

}  // namespace

namespace {

using namespace zq::providers;
using zq::providers::testing::EngineTest;

class ProtectedColumns : public EngineTest {};

TEST_F(ProtectedColumns, StayHiddenFromPacketsAndUntouchedByApply)
{
    exec(QStringLiteral("INSERT INTO AppUser (ID, uCode, uName, uPassword) VALUES (7, 'W1', 'Wang', 'secret');"));
    zq::db::OpenOptions options;
    // Protected columns are named as Table.Column in the open options of the guarded connection.
    options.protectedColumns = {QStringLiteral("AppUser.uPassword")};
    QString error;
    auto guarded = zq::db::Connection::open(path, options, &error);
    ASSERT_TRUE(guarded) << error.toStdString();
    // This engine uses the guarded connection; the fixture's own helpers are not routed through
    // it.
    Engine session(*guarded, nullptr);

    auto storedPassword = [&] {
        return scalar(QStringLiteral("select uPassword from AppUser where ID = 7")).toString();
    };
    const QString statement = QStringLiteral("select * from AppUser where ID = 7");
    for (const char *name : {"pAppUser", "pTmp"}) {
        SCOPED_TRACE(name);
        const ProviderDef &p = provider(name);
        const FetchOutcome users = session.fetch(p, statement, {}, -1);
        ASSERT_TRUE(users.ok) << users.error.toStdString();
        ASSERT_EQ(users.packet.rows.size(), 1);
        const zq::Row &row = users.packet.rows.first();
        // The protected value comes back as an invalid QVariant, for the key provider and the free
        // command alike.
        EXPECT_FALSE(valueOf(users.packet, row, "uPassword").isValid());

        const QString newName = QStringLiteral("王 ") + QString::fromLatin1(name);
        const ApplyOutcome out = session.apply(
            p, changes(users.packet, statement, {modified(users.packet, row, {{QStringLiteral("uName"), newName}})}),
            0);
        ASSERT_TRUE(out.ok) << out.error.toStdString();
        EXPECT_EQ(out.result.failedCount, 0);
        EXPECT_EQ(scalar(QStringLiteral("select uName from AppUser where ID = 7")).toString(), newName);
        // The stored password is unchanged after the apply.
        EXPECT_EQ(storedPassword(), QStringLiteral("secret"));
        ASSERT_EQ(out.result.serverValues.size(), 1);
        EXPECT_FALSE(valueOf(users.packet, out.result.serverValues.first().values, "uPassword").isValid());
    }

    // A row someone else changed comes back with its current values, the password still hidden.
    const FetchOutcome users = session.fetch(provider("pTmp"), statement, {}, -1);
    // uCode changes after the fetch, so the free command's where-clause no longer finds the row.
    exec(QStringLiteral("UPDATE AppUser SET uCode = 'W2' WHERE ID = 7;"));
    const ApplyOutcome stale = session.apply(
        provider("pTmp"),
        changes(users.packet, statement,
                {modified(users.packet, users.packet.rows.first(), {{QStringLiteral("uName"), QStringLiteral("x")}})}),
        -1);
    ASSERT_TRUE(stale.ok);
    ASSERT_EQ(stale.result.failedCount, 1);
    const zq::Row &now = stale.result.errors.first().currentValues;
    ASSERT_FALSE(now.isEmpty());
    EXPECT_EQ(valueOf(users.packet, now, "uCode").toString(), QStringLiteral("W2"));
    // The current values re-read for the error keep the password hidden as well.
    EXPECT_FALSE(valueOf(users.packet, now, "uPassword").isValid());

    // Nor does the long-value path show it.
    const BlobOutcome blob = session.fetchBlob(provider("pAppUser"), QStringLiteral("AppUser"),
                                               {{QStringLiteral("ID"), 7}}, QStringLiteral("uPassword"), 0, -1);
    // The long-value fetch must either fail or return no valid value for the protected column.
    EXPECT_FALSE(blob.ok && blob.value.isValid());
    EXPECT_EQ(storedPassword(), QStringLiteral("secret"));
}

}  // namespace
