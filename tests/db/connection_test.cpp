// Connections as the server opens them, transactions, client statements run through the
// translator, and the server's own statements through the database seam: bound values, what a
// statement did (changes, the inserted row, a broken unique key), statements kept prepared, the
// tables of a database, the log flushed into the file, the SQLite dialect's fragments at work.
#include "schema/schema.h"
#include "server/db/connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using zq::db::Connection;
using zq::db::Keep;
using zq::db::NativeResult;
using zq::db::OpenOptions;
using zq::db::Parameters;
using zq::db::QueryResult;
using zq::db::runJet;
using zq::db::Transaction;
using zq::sql::FieldType;

QString pragma(Connection &connection, const char *name)
{
    sqlite3_stmt *statement = nullptr;
    const QByteArray sql = QByteArrayLiteral("PRAGMA ") + name;
    QString value;
    if (sqlite3_prepare_v2(connection.handle(), sql.constData(), -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return value;
}

// A fresh account-set database from the real schema and template.
class AccountDatabase : public ::testing::Test {
protected:
    // Each test gets its own temporary folder and a database built from accountSql and
    // templateDataSql. The connection is opened with default options, which do not create a
    // missing file.
    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        path = temporary.filePath(QStringLiteral("ZqData.db"));
        QString error;
        ASSERT_TRUE(zq::schema::createDatabase(path, {zq::schema::accountSql(), zq::schema::templateDataSql()}, &error))
            << error.toStdString();
        connection = Connection::open(path, OpenOptions{}, &error);
        ASSERT_TRUE(connection) << error.toStdString();
    }

    // maxRows of -1 reads every row; a limit stops the result after that many rows.
    QueryResult run(const QString &jet, const Parameters &params = {}, int maxRows = -1)
    {
        return runJet(*connection, jet, params, maxRows);
    }

    // temporary is declared before connection, so it is destroyed after it: the connection closes
    // before its folder is removed.
    QTemporaryDir temporary;
    QString path;
    std::unique_ptr<Connection> connection;
};

// Default options refuse a missing file and leave nothing on disk; create = true makes the file.
TEST(ConnectionOpen, AMissingFileIsAnErrorAndIsNotCreated)
{
    QTemporaryDir temporary;
    const QString path = temporary.filePath(QStringLiteral("absent.db"));
    QString error;
    EXPECT_FALSE(Connection::open(path, OpenOptions{}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));

    OpenOptions create;
    create.create = true;
    EXPECT_TRUE(Connection::open(path, create, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path));
}

// 4096 bytes of x are not a database, and open must report that itself rather than return a
// connection that fails later.
TEST(ConnectionOpen, AFileThatIsNotADatabaseIsAnError)
{
    QTemporaryDir temporary;
    const QString path = temporary.filePath(QStringLiteral("text.db"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    QString error;
    EXPECT_FALSE(Connection::open(path, OpenOptions{}, &error));
    EXPECT_FALSE(error.isEmpty());
}

// One file is reopened with three spellings of synchronous, one of them in lower case, and each
// must read back as its level number. Every connection must be in WAL journal mode, with foreign
// keys off, the given busy timeout, and defensive mode on. Passing -1 to sqlite3_db_config only
// reads the setting.
TEST(ConnectionOpen, SettingsOfEveryConnection)
{
    QTemporaryDir temporary;
    const QString path = temporary.filePath(QStringLiteral("x.db"));
    struct Case {
        const char *synchronous;
        const char *expected;
    };
    for (const Case &c : {Case{"FULL", "2"}, Case{"normal", "1"}, Case{"OFF", "0"}}) {
        OpenOptions options;
        options.create = true;
        options.synchronous = QString::fromLatin1(c.synchronous);
        options.busyTimeoutMs = 1234;
        QString error;
        auto connection = Connection::open(path, options, &error);
        ASSERT_TRUE(connection) << error.toStdString();
        EXPECT_EQ(pragma(*connection, "journal_mode"), QStringLiteral("wal"));
        EXPECT_EQ(pragma(*connection, "synchronous").toStdString(), c.expected);
        EXPECT_EQ(pragma(*connection, "foreign_keys"), QStringLiteral("0"));
        EXPECT_EQ(pragma(*connection, "busy_timeout"), QStringLiteral("1234"));
        int defensive = -1;
        sqlite3_db_config(connection->handle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
        EXPECT_EQ(defensive, 1);
    }
    OpenOptions wrong;
    wrong.synchronous = QStringLiteral("EXTRA; DROP TABLE x");
    QString error;
    EXPECT_FALSE(Connection::open(path, wrong, &error));
}

// ATTACH is refused both through the translator and through execScript, and the target file is
// never made. vacuumInto still writes a full copy: the template's single AppUser row is found in
// it. Once it returns, ATTACH is refused as before.
TEST_F(AccountDatabase, AttachIsRefusedAndVacuumIntoStillCopies)
{
    const QString other = temporary.filePath(QStringLiteral("other.db"));
    QString error;
    EXPECT_FALSE(run(QStringLiteral("ATTACH '%1' AS x").arg(other)).ok);
    EXPECT_FALSE(connection->execScript(QStringLiteral("ATTACH '%1' AS x").arg(other), &error));
    EXPECT_FALSE(QFileInfo::exists(other));

    const QString copy = temporary.filePath(QStringLiteral("copy.db"));
    ASSERT_TRUE(connection->vacuumInto(copy, &error)) << error.toStdString();
    auto copied = Connection::open(copy, OpenOptions{}, &error);
    ASSERT_TRUE(copied) << error.toStdString();
    EXPECT_EQ(runJet(*copied, QStringLiteral("SELECT uCode FROM AppUser")).rows.size(), 1);
    // after the copy, attaching is refused again
    EXPECT_FALSE(connection->execScript(QStringLiteral("ATTACH '%1' AS x").arg(other), &error));
}

// With defensive mode on, the writable_schema edit fails. Dropping the cached catalog and reading
// it again shows that HP is still defined.
TEST_F(AccountDatabase, DefensiveModeProtectsTheSchema)
{
    QString error;
    EXPECT_FALSE(connection->execScript(
        QStringLiteral("PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql = 'x' WHERE name = 'HP';"), &error));
    connection->invalidateCatalog();
    EXPECT_TRUE(connection->catalog().tableColumns(QStringLiteral("HP")).has_value());
}

// Each statement must fail with a message, including a DELETE followed by a DROP in the same text,
// and a bare BEGIN. HP must remain and the journal must stay in WAL mode.
TEST_F(AccountDatabase, ClientStatementsCannotChangeTheSchema)
{
    for (const char *jet : {"DROP TABLE HP", "CREATE TABLE x (a INTEGER)", "PRAGMA journal_mode=DELETE",
                            "DELETE FROM HP; DROP TABLE HP", "BEGIN"}) {
        const auto result = run(QString::fromLatin1(jet));
        EXPECT_FALSE(result.ok) << jet;
        EXPECT_FALSE(result.error.isEmpty()) << jet;
    }
    EXPECT_TRUE(connection->catalog().tableColumns(QStringLiteral("HP")).has_value());
    EXPECT_EQ(pragma(*connection, "journal_mode"), QStringLiteral("wal"));
}

// A Transaction destroyed without commit rolls back, so the first insert is gone. The committed
// insert stays, as the only row.
TEST_F(AccountDatabase, ATransactionRollsBackUnlessCommitted)
{
    {
        Transaction transaction(*connection);
        ASSERT_TRUE(transaction.active()) << transaction.error().toStdString();
        ASSERT_TRUE(run(QStringLiteral("INSERT INTO CY_House (ID, MC) VALUES (1, 'gone')")).ok);
    }
    EXPECT_TRUE(run(QStringLiteral("SELECT * FROM CY_House")).rows.isEmpty());
    {
        Transaction transaction(*connection);
        ASSERT_TRUE(run(QStringLiteral("INSERT INTO CY_House (ID, MC) VALUES (2, 'kept')")).ok);
        EXPECT_TRUE(transaction.commit()) << transaction.error().toStdString();
    }
    EXPECT_EQ(run(QStringLiteral("SELECT MC FROM CY_House")).rows,
              (QVector<QVector<QVariant>>{{QStringLiteral("kept")}}));
}

// With a zero busy timeout, a second Transaction on another connection fails as soon as it is made
// while the first is open. So a Transaction holds the write lock from its start, not from its
// first write. The failed one's commit fails as well.
TEST_F(AccountDatabase, AWriterTransactionHoldsTheWriteLockFromTheStart)
{
    QString error;
    OpenOptions quick;
    quick.busyTimeoutMs = 0;
    auto other = Connection::open(path, quick, &error);
    ASSERT_TRUE(other) << error.toStdString();
    Transaction first(*connection);
    ASSERT_TRUE(first.active());
    Transaction second(*other);
    EXPECT_FALSE(second.active());
    EXPECT_FALSE(second.error().isEmpty());
    EXPECT_FALSE(second.commit());
    // readers are not blocked by the writer
    EXPECT_TRUE(runJet(*other, QStringLiteral("SELECT count(*) FROM AppUser")).ok);
}

// Column types come from the declared types. Lookup ignores letter case, and a table that does not
// exist answers empty. Text columns carry their declared length, and fTaxRate is a Decimal of size
// 2.
TEST_F(AccountDatabase, CatalogFromTheDeclaredTypes)
{
    const auto &catalog = connection->catalog();
    EXPECT_FALSE(catalog.tableColumns(QStringLiteral("NoSuchTable")).has_value());
    const auto lines = catalog.tableColumns(QStringLiteral("cy_kd"));  // names ignore case
    ASSERT_TRUE(lines.has_value());
    struct Expect {
        const char *name;
        FieldType type;
        int size;
        bool autoIncrement;
    };
    const Expect expected[] = {
        {"ID", FieldType::AutoInc, 0, true},   {"DJBH", FieldType::Text, 50, false},
        {"RQ", FieldType::DateTime, 0, false}, {"SL", FieldType::Float, 0, false},
        {"SRCNO", FieldType::Text, 20, false},
    };
    for (const auto &e : expected) {
        // Matches each expected column by exact name, so the catalog has to keep the declared
        // spelling.
        const auto it = std::find_if(lines->begin(), lines->end(),
                                     [&](const zq::sql::ColumnInfo &c) { return c.name == QLatin1String(e.name); });
        ASSERT_NE(it, lines->end()) << e.name;
        EXPECT_EQ(it->type, e.type) << e.name;
        EXPECT_EQ(it->size, e.size) << e.name;
        EXPECT_EQ(it->autoIncrement, e.autoIncrement) << e.name;
    }
    const auto items = catalog.tableColumns(QStringLiteral("HP"));
    ASSERT_TRUE(items.has_value());
    for (const auto &column : *items) {
        if (column.name == QLatin1String("ID")) {
            EXPECT_TRUE(column.primaryKey);
            EXPECT_FALSE(column.autoIncrement);  // the client assigns item keys
            EXPECT_EQ(column.type, FieldType::Integer);
        }
        if (column.name == QLatin1String("ZT")) {
            EXPECT_EQ(column.type, FieldType::Boolean);
        }
        if (column.name == QLatin1String("HPHSFSID")) {
            EXPECT_EQ(column.type, FieldType::SmallInt);
        }
    }
    const auto settings = catalog.tableColumns(QStringLiteral("CompanyInfo"));
    ASSERT_TRUE(settings.has_value());
    for (const auto &column : *settings) {
        if (column.name == QLatin1String("fTaxRate")) {
            EXPECT_EQ(column.type, FieldType::Decimal);
            EXPECT_EQ(column.size, 2);
        }
    }
}

// Named parameters match regardless of case: :id is bound from ID and :Name from name. Positional
// values bind in order, and both kinds can appear in one statement. Integers come back as qint64.
TEST_F(AccountDatabase, NamedAndPositionalParametersAreBound)
{
    ASSERT_TRUE(run(QStringLiteral("INSERT INTO CY_House (ID, MC) VALUES (:id, :Name)"),
                    Parameters{{{QStringLiteral("ID"), 7}, {QStringLiteral("name"), QStringLiteral("大厅")}}, {}})
                    .ok);
    ASSERT_TRUE(
        run(QStringLiteral("INSERT INTO CY_House (ID, MC) VALUES (?, ?)"), Parameters{{}, {8, QStringLiteral("包间")}})
            .ok);
    const auto result = run(QStringLiteral("SELECT ID, MC FROM CY_House WHERE ID = :id OR MC = ? ORDER BY ID"),
                            Parameters{{{QStringLiteral("id"), 7}}, {QStringLiteral("包间")}});
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.rows,
              (QVector<QVector<QVariant>>{{qint64(7), QStringLiteral("大厅")}, {qint64(8), QStringLiteral("包间")}}));
}

// An unbound name fails with that name in the message. Two question marks with only one positional
// value fail too.
TEST_F(AccountDatabase, AMissingParameterIsAnErrorNamingIt)
{
    const auto named = run(QStringLiteral("SELECT * FROM CY_House WHERE ID = :houseId"));
    EXPECT_FALSE(named.ok);
    EXPECT_TRUE(named.error.contains(QLatin1String("houseId"), Qt::CaseInsensitive)) << named.error.toStdString();
    const auto positional = run(QStringLiteral("SELECT * FROM CY_House WHERE ID = ? AND MC = ?"), Parameters{{}, {1}});
    EXPECT_FALSE(positional.ok);
    EXPECT_FALSE(positional.error.isEmpty());
}

// Values are stored in these forms: a QDateTime as yyyy-MM-dd hh:mm:ss text, a QDate with midnight
// added, a bool as the integer 1, an invalid QVariant as NULL, and bytes as an unchanged blob.
// Each insert gets the whole set, so named values that a statement does not use are allowed.
TEST_F(AccountDatabase, ValuesAreBoundInTheirStoredForms)
{
    Parameters params;
    params.named = {{QStringLiteral("rq"), QDateTime(QDate(2005, 3, 7), QTime(13, 45, 9))},
                    {QStringLiteral("birthday"), QDate(1980, 12, 1)},
                    {QStringLiteral("closed"), true},
                    {QStringLiteral("photo"), QByteArray("\x00\x01\xff", 3)},
                    {QStringLiteral("nothing"), QVariant()}};
    ASSERT_TRUE(run(QStringLiteral("INSERT INTO VIP (ID, dBeginDate, dBirthDay, IsClose, VIPName) VALUES (1, :rq, "
                                   ":birthday, :closed, :nothing)"),
                    params)
                    .ok);
    ASSERT_TRUE(run(QStringLiteral("INSERT INTO hp_pict (ID, YGID, pict) VALUES (1, 1, :photo)"), params).ok);
    const auto member = run(QStringLiteral("SELECT dBeginDate, dBirthDay, IsClose, VIPName FROM VIP"));
    ASSERT_TRUE(member.ok) << member.error.toStdString();
    ASSERT_EQ(member.rows.size(), 1);
    EXPECT_EQ(member.rows[0][0], QVariant(QStringLiteral("2005-03-07 13:45:09")));
    EXPECT_EQ(member.rows[0][1], QVariant(QStringLiteral("1980-12-01 00:00:00")));
    EXPECT_EQ(member.rows[0][2], QVariant(qint64(1)));
    EXPECT_FALSE(member.rows[0][3].isValid());
    const auto picture = run(QStringLiteral("SELECT pict FROM hp_pict"));
    ASSERT_EQ(picture.rows.size(), 1);
    EXPECT_EQ(picture.rows[0][0], QVariant(QByteArray("\x00\x01\xff", 3)));
}

// The fields of a result are described from the declared columns even when no row comes back.
TEST_F(AccountDatabase, AnEmptyResultIsStillDescribed)
{
    const auto result = run(QStringLiteral("SELECT DJBH, RQ, JE, BKSL FROM CY_KDZB WHERE DJBH = 'none'"));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_TRUE(result.rows.isEmpty());
    ASSERT_EQ(result.fields.size(), 4);
    EXPECT_EQ(result.fields[0].name, QStringLiteral("DJBH"));
    EXPECT_EQ(result.fields[0].type, FieldType::Text);
    EXPECT_EQ(result.fields[0].size, 50);
    EXPECT_EQ(result.fields[1].type, FieldType::DateTime);
    EXPECT_EQ(result.fields[2].type, FieldType::Float);
    EXPECT_EQ(result.fields[3].type, FieldType::Integer);
}

// rowsAffected counts only rows the statement itself changed: 2 for the update of IDs 1 and 2, and
// 0 for a delete that matches nothing. lastInsertId is the key the database gave the first CY_KD
// line.
TEST_F(AccountDatabase, RowsAffectedAndInsertedKeys)
{
    for (int id = 1; id <= 3; ++id)
        ASSERT_TRUE(
            run(QStringLiteral("INSERT INTO CY_HouseTable (ID, HouseID, BH, Status) VALUES (%1, 1, 'A0%1', '空闲')")
                    .arg(id))
                .ok);
    const auto update = run(QStringLiteral("UPDATE CY_HouseTable SET Status = '占用' WHERE ID <= 2"));
    ASSERT_TRUE(update.ok) << update.error.toStdString();
    EXPECT_EQ(update.rowsAffected, 2);
    // a line of a bill gets its key from the database
    const auto line = run(QStringLiteral(
        "INSERT INTO CY_KD (DJBH, RQ, HPID, SL, DJ, NSL) VALUES ('CY2005030001', '2005-03-07', 1, 2, 10, 1)"));
    ASSERT_TRUE(line.ok) << line.error.toStdString();
    EXPECT_EQ(line.rowsAffected, 1);  // the date trigger's own update is not counted
    EXPECT_EQ(line.lastInsertId, 1);
    const auto none = run(QStringLiteral("DELETE FROM CY_HouseTable WHERE ID = 99"));
    ASSERT_TRUE(none.ok);
    EXPECT_EQ(none.rowsAffected, 0);
}

// The same TableName in different letter case collides, so this unique key ignores case. The error
// keeps the engine's UNIQUE wording.
TEST_F(AccountDatabase, EngineErrorsComeBackWithTheEngineMessage)
{
    ASSERT_TRUE(run(QStringLiteral("INSERT INTO MaxBillNo (TableName, MaxNo) VALUES ('CYKD200503', 2)")).ok);
    const auto collision = run(QStringLiteral("INSERT INTO MaxBillNo (TableName, MaxNo) VALUES ('cykd200503', 2)"));
    EXPECT_FALSE(collision.ok);
    EXPECT_TRUE(collision.error.contains(QLatin1String("UNIQUE"))) << collision.error.toStdString();
    const auto unknown = run(QStringLiteral("SELECT NoSuchColumn FROM HP"));
    EXPECT_FALSE(unknown.ok);
    EXPECT_FALSE(unknown.error.isEmpty());
}

// maxRows 2 stops after two rows; 0 gives no rows but still the field list. A later unlimited run
// of the same text returns all five, starting from ID 1.
TEST_F(AccountDatabase, MaxRowsCutsTheResultAndTheStatementRunsAgain)
{
    for (int id = 1; id <= 5; ++id)
        ASSERT_TRUE(run(QStringLiteral("INSERT INTO CY_House (ID, MC) VALUES (%1, 'r%1')").arg(id)).ok);
    const QString jet = QStringLiteral("SELECT ID FROM CY_House ORDER BY ID");
    EXPECT_EQ(run(jet, {}, 2).rows.size(), 2);
    EXPECT_EQ(run(jet, {}, 0).rows.size(), 0);
    EXPECT_EQ(run(jet, {}, 0).fields.size(), 1);
    // the cached statement starts from the beginning again
    const auto all = run(jet);
    ASSERT_EQ(all.rows.size(), 5);
    EXPECT_EQ(all.rows.first().first(), QVariant(qint64(1)));
}

// Double-quoted strings become string literals and #...# dates become the stored date text, so the
// range on RQ finds the row dated that day.
TEST_F(AccountDatabase, JetDatesAndStringsAreTranslated)
{
    ASSERT_TRUE(
        run(QStringLiteral("INSERT INTO CY_KDZB (DJBH, RQ, CTBH) VALUES (\"CY2005030001\", #2005-03-07#, 'A01')")).ok);
    const auto result =
        run(QStringLiteral("SELECT DJBH, RQ FROM CY_KDZB WHERE RQ >= #2005-03-07# AND RQ < #2005-03-08#"));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.rows,
              (QVector<QVector<QVariant>>{{QStringLiteral("CY2005030001"), QStringLiteral("2005-03-07 00:00:00")}}));
}

// A triple cross join of 1000 rows is 10^9 combinations. Under a 50 ms limit it is stopped, and
// the error names the limit. Once the limit is set to 0, the next statement runs.
TEST_F(AccountDatabase, ARunawayStatementIsStopped)
{
    connection->setStatementTimeLimitMs(50);
    // A cross join large enough to run for many seconds without a limit.
    ASSERT_TRUE(connection->execScript(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                       "INSERT INTO CY_House (ID, MC) SELECT i, 'r' FROM n;"),
        nullptr));
    const auto result = run(QStringLiteral("SELECT count(*) FROM CY_House a, CY_House b, CY_House c"));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QLatin1String("50 ms"))) << result.error.toStdString();
    // the next statement runs normally
    connection->setStatementTimeLimitMs(0);
    EXPECT_TRUE(run(QStringLiteral("SELECT count(*) FROM CY_House")).ok);
}

// ---- open queries: a client SELECT read in pieces

class OpenQueries : public AccountDatabase {
protected:
    // Adds rows 1 to 10, named r1 to r10. It also opens a second connection with a 200 ms busy
    // timeout, so a write or log flush held up by an open snapshot fails quickly instead of
    // hanging.
    void SetUp() override
    {
        AccountDatabase::SetUp();
        ASSERT_TRUE(connection->execScript(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
                           "INSERT INTO CY_House (ID, MC) SELECT i, 'r' || i FROM n;"),
            nullptr));
        QString error;
        // Folding the log back waits for readers only briefly.
        OpenOptions brief;
        brief.busyTimeoutMs = 200;
        other = Connection::open(path, brief, &error);
        ASSERT_TRUE(other) << error.toStdString();
    }

    // When openJet answers null the test fails without stopping, and the null is returned to the
    // caller.
    std::unique_ptr<zq::db::OpenQuery> open(const QString &jet, const Parameters &params = {})
    {
        QString error;
        auto query = zq::db::openJet(*connection, jet, params, &error);
        EXPECT_TRUE(query) << error.toStdString();
        return query;
    }

    static QList<qint64> ids(const QVector<QVector<QVariant>> &rows)
    {
        QList<qint64> out;
        for (const auto &row : rows)
            out << row.value(0).toLongLong();
        return out;
    }

    std::unique_ptr<Connection> other;
};

// read appends up to n rows to the vector instead of replacing its contents: 3 rows, then 0 adds
// none, then 5 more make 8. atEnd turns true on the read that takes the last row, even one that
// asked for exactly the rows left. A read after the end still succeeds and adds nothing. -1 reads
// all the rows that remain.
TEST_F(OpenQueries, RowsComeInPiecesAndTheLastPieceSaysSo)
{
    auto query = open(QStringLiteral("select ID, MC from CY_House where ID > :low order by ID"), {{{"low", 2}}, {}});
    ASSERT_TRUE(query);
    ASSERT_EQ(query->fields().size(), 2);
    EXPECT_EQ(query->fields().at(1).name, QStringLiteral("MC"));
    QVector<QVector<QVariant>> rows;
    ASSERT_TRUE(query->read(3, rows));
    EXPECT_EQ(ids(rows), (QList<qint64>{3, 4, 5}));
    EXPECT_FALSE(query->atEnd());
    ASSERT_TRUE(query->read(0, rows));
    EXPECT_EQ(rows.size(), 3);
    // Exactly the rows left: the read that takes the last one knows it.
    ASSERT_TRUE(query->read(5, rows));
    EXPECT_EQ(ids(rows), (QList<qint64>{3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(query->atEnd());
    EXPECT_EQ(query->rowsRead(), 8);
    ASSERT_TRUE(query->read(5, rows));
    EXPECT_EQ(rows.size(), 8);

    // All that is left, at once; an empty result ends at once.
    auto all = open(QStringLiteral("select ID from CY_House order by ID"));
    QVector<QVector<QVariant>> first;
    ASSERT_TRUE(all->read(1, first));
    ASSERT_TRUE(all->read(-1, first));
    EXPECT_EQ(first.size(), 10);
    EXPECT_TRUE(all->atEnd());
    auto none = open(QStringLiteral("select ID from CY_House where ID < 0"));
    QVector<QVector<QVariant>> nothing;
    ASSERT_TRUE(none->read(50, nothing));
    EXPECT_TRUE(nothing.isEmpty());
    EXPECT_TRUE(none->atEnd());
}

// openJet refuses a statement that gives no result set, with that exact message, and the update is
// not run along the way. Errors from preparing and from a missing parameter name the part at
// fault.
TEST_F(OpenQueries, OnlySelectsThatPrepareOpen)
{
    QString error;
    EXPECT_FALSE(zq::db::openJet(*connection, QStringLiteral("update CY_House set MC = 'x'"), {}, &error));
    EXPECT_EQ(error, QStringLiteral("CommandText does not return a result set"));
    EXPECT_EQ(run(QStringLiteral("select count(*) from CY_House where MC = 'x'")).rows.value(0).value(0).toInt(), 0);
    EXPECT_FALSE(zq::db::openJet(*connection, QStringLiteral("select nothing from nowhere"), {}, &error));
    EXPECT_TRUE(error.contains(QLatin1String("nowhere"))) << error.toStdString();
    EXPECT_FALSE(zq::db::openJet(*connection, QStringLiteral("select ID from CY_House where ID = :id"), {}, &error));
    EXPECT_TRUE(error.contains(QLatin1String("id"))) << error.toStdString();
}

// After two rows are read, the other connection's writes still commit, but flushLog answers Busy
// while the snapshot is held. The query then yields ten rows with r5 unchanged and no row 11.
// Reading the last row, or calling close(), lets the snapshot go, and flushLog completes. A later
// query sees again, changed and row 11.
TEST_F(OpenQueries, OneSnapshotToTheEndThatNeitherBlocksAWriterNorOutlivesTheQuery)
{
    auto query = open(QStringLiteral("select ID, MC from CY_House order by ID"));
    QVector<QVector<QVariant>> rows;
    ASSERT_TRUE(query->read(2, rows));

    // Another connection writes and commits while the query is open (a writer the snapshot held
    // up would fail once its brief busy wait ran out).
    ASSERT_TRUE(runJet(*other, QStringLiteral("update CY_House set MC = 'changed' where ID = 5")).ok);
    ASSERT_TRUE(runJet(*other, QStringLiteral("insert into CY_House (ID, MC) values (11, 'new')")).ok);
    // The log cannot be folded back past the open snapshot.
    QString error;
    EXPECT_EQ(other->flushLog(&error), Connection::FlushResult::Busy);

    ASSERT_TRUE(query->read(-1, rows));
    EXPECT_EQ(ids(rows), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(rows.at(4).value(1).toString(), QStringLiteral("r5"));
    EXPECT_TRUE(query->atEnd());
    // Its last row read, the query holds nothing.
    EXPECT_EQ(other->flushLog(&error), Connection::FlushResult::Done) << error.toStdString();

    // A query closed early lets go too; the next one sees the writes.
    auto early = open(QStringLiteral("select ID, MC from CY_House order by ID"));
    QVector<QVector<QVariant>> some;
    ASSERT_TRUE(early->read(1, some));
    ASSERT_TRUE(runJet(*other, QStringLiteral("update CY_House set MC = 'again' where ID = 1")).ok);
    EXPECT_EQ(other->flushLog(&error), Connection::FlushResult::Busy);
    early->close();
    EXPECT_TRUE(early->atEnd());
    EXPECT_EQ(other->flushLog(&error), Connection::FlushResult::Done) << error.toStdString();
    auto later = open(QStringLiteral("select MC from CY_House where ID in (1, 5, 11) order by ID"));
    QVector<QVector<QVariant>> seen;
    ASSERT_TRUE(later->read(-1, seen));
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen.at(0).value(0).toString(), QStringLiteral("again"));
    EXPECT_EQ(seen.at(1).value(0).toString(), QStringLiteral("changed"));
}

// Two queries open on the same text keep separate positions, and both yield all ten rows. Once
// both are destroyed, an ordinary run of that text works. Under a 50 ms limit, a read fails with
// the limit in its error and leaves the query at its end.
TEST_F(OpenQueries, OneStatementOpenTwiceAndEachReadUnderTheTimeLimit)
{
    const QString statement = QStringLiteral("select ID from CY_House order by ID");
    auto a = open(statement);
    auto b = open(statement);
    QVector<QVector<QVariant>> fromA, fromB;
    ASSERT_TRUE(a->read(4, fromA));
    ASSERT_TRUE(b->read(6, fromB));
    ASSERT_TRUE(a->read(-1, fromA));
    ASSERT_TRUE(b->read(-1, fromB));
    EXPECT_EQ(ids(fromA), ids(fromB));
    EXPECT_EQ(fromA.size(), 10);
    a.reset();
    b.reset();
    // Given back to the connection's statements, the text runs again as usual.
    EXPECT_EQ(run(statement).rows.size(), 10);

    ASSERT_TRUE(connection->execScript(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 11 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                       "INSERT INTO CY_House (ID, MC) SELECT i, 'r' FROM n;"),
        nullptr));
    connection->setStatementTimeLimitMs(50);
    auto slow = open(QStringLiteral("select count(*) from CY_House a, CY_House b, CY_House c"));
    QVector<QVector<QVariant>> counted;
    EXPECT_FALSE(slow->read(1, counted));
    EXPECT_TRUE(slow->error().contains(QLatin1String("50 ms"))) << slow->error().toStdString();
    EXPECT_TRUE(slow->atEnd());
}

// The server's own statements through the database seam (Connection::run), on a connection that
// protects the stored passwords as the server's account-set connections do.
class NativeStatements : public AccountDatabase {
protected:
    // Closes the fixture's connection and reopens the file with AppUser.uPassword protected, as
    // the server's account-set connections are.
    void SetUp() override
    {
        AccountDatabase::SetUp();
        connection.reset();
        OpenOptions options;
        options.protectedColumns = {QStringLiteral("AppUser.uPassword")};
        QString error;
        connection = Connection::open(path, options, &error);
        ASSERT_TRUE(connection) << error.toStdString();
    }

    // Gives the dialect's placeholder for the nth bound value.
    QString p(int n) const { return connection->dialect().placeholder(n); }
};

// Runs each step both unkept and with Keep::Prepared. Quoted text is stored as given. changes and
// lastInsertId describe the insert, and rowId() finds that row again. A duplicate key sets
// uniqueViolation, and afterwards the same text inserts a fresh key. A broken column is an error
// without uniqueViolation.
TEST_F(NativeStatements, RunWithBoundValuesAndTellWhatTheyDid)
{
    for (const Keep keep : {Keep::No, Keep::Prepared}) {
        const QString insert = QStringLiteral("INSERT INTO CY_House (MC, ParentCode) VALUES (%1, %2)").arg(p(1), p(2));
        const NativeResult first = connection->run(insert, {QStringLiteral("大厅 'quoted'"), 7}, keep);
        ASSERT_TRUE(first.ok) << first.error.toStdString();
        EXPECT_EQ(first.changes, 1);
        const NativeResult second = connection->run(insert, {QStringLiteral("包间"), QVariant()}, keep);
        ASSERT_TRUE(second.ok) << second.error.toStdString();
        EXPECT_EQ(second.lastInsertId, first.lastInsertId + 1);

        const NativeResult read = connection->run(QStringLiteral("SELECT MC, ParentCode FROM CY_House WHERE %1 = %2")
                                                      .arg(connection->dialect().rowId(), p(1)),
                                                  {first.lastInsertId}, keep);
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        ASSERT_EQ(read.rows.size(), 1);
        EXPECT_EQ(read.rows.first().value(0).toString(), QStringLiteral("大厅 'quoted'"));
        EXPECT_EQ(read.rows.first().value(1).toLongLong(), 7);

        // A colliding key is told apart from other failures; the kept statement still works after it.
        const QString withKey = QStringLiteral("INSERT INTO CY_House (ID, MC) VALUES (%1, %2)").arg(p(1), p(2));
        const NativeResult collision = connection->run(withKey, {first.lastInsertId, QStringLiteral("x")}, keep);
        EXPECT_FALSE(collision.ok);
        EXPECT_TRUE(collision.uniqueViolation);
        EXPECT_FALSE(collision.error.isEmpty());
        const NativeResult fresh = connection->run(withKey, {second.lastInsertId + 100, QStringLiteral("y")}, keep);
        EXPECT_TRUE(fresh.ok) << fresh.error.toStdString();
        EXPECT_EQ(fresh.lastInsertId, second.lastInsertId + 100);
        ASSERT_TRUE(connection->run(QStringLiteral("DELETE FROM CY_House")).ok);
    }
    const NativeResult broken = connection->run(QStringLiteral("SELECT nosuchcolumn FROM CY_House"));
    EXPECT_FALSE(broken.ok);
    EXPECT_FALSE(broken.uniqueViolation);
    EXPECT_TRUE(broken.error.contains(QLatin1String("nosuchcolumn"))) << broken.error.toStdString();
}

// Inside the Unprotected scope the protected column can be written and read back through kept
// statements. The test relies on those kept statements not being reused after the scope ends.
TEST_F(NativeStatements, AStatementRunWhileTheProtectedColumnsAreOpenIsNeverKept)
{
    const QString write = QStringLiteral("UPDATE AppUser SET uPassword = %1 WHERE ID = %2").arg(p(1), p(2));
    const QString read = QStringLiteral("SELECT uPassword FROM AppUser WHERE ID = %1").arg(p(1));
    const NativeResult users = connection->run(QStringLiteral("SELECT min(ID) FROM AppUser"));
    ASSERT_TRUE(users.ok && !users.rows.isEmpty());
    const qint64 id = users.rows.first().value(0).toLongLong();
    {
        Connection::Unprotected open(*connection);
        ASSERT_TRUE(connection->run(write, {QStringLiteral("stored-hash"), id}, Keep::Prepared).ok);
        const NativeResult inside = connection->run(read, {id}, Keep::Prepared);
        ASSERT_TRUE(inside.ok) << inside.error.toStdString();
        EXPECT_EQ(inside.rows.first().value(0).toString(), QStringLiteral("stored-hash"));
    }
    // The same text again, outside the scope: prepared anew, so the column reads as NULL.
    const NativeResult outside = connection->run(read, {id}, Keep::Prepared);
    ASSERT_TRUE(outside.ok) << outside.error.toStdString();
    EXPECT_FALSE(outside.rows.first().value(0).isValid());
    // And an update naming it is refused outside the scope, kept or not.
    EXPECT_FALSE(connection->run(write, {QStringLiteral("other"), id}, Keep::Prepared).ok);
}

// tableNames lists the schema's tables with AppUser first. tableName gives the stored spelling of
// a name typed in any case, and answers empty for missing or internal tables. check reports the
// error of a bad statement. isHeldOpen is true while a connection is open and false once it is
// gone, and databaseFiles lists the main file first.
TEST_F(NativeStatements, TablesChecksAndTheLog)
{
    const QStringList tables = connection->tableNames();
    EXPECT_TRUE(tables.contains(QStringLiteral("CY_House"))) << tables.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(tables.contains(QStringLiteral("AppUser")));
    EXPECT_EQ(tables.first(), QStringLiteral("AppUser")) << "the first table of the schema";

    EXPECT_EQ(connection->tableName(QStringLiteral("cy_house")), std::optional<QString>(QStringLiteral("CY_House")));
    EXPECT_FALSE(connection->tableName(QStringLiteral("no_such_table")));
    EXPECT_FALSE(connection->tableName(QStringLiteral("sqlite_schema")));

    QString error;
    EXPECT_TRUE(connection->check(QStringLiteral("SELECT MC FROM CY_House"), &error)) << error.toStdString();
    EXPECT_FALSE(connection->check(QStringLiteral("SELECT nosuchcolumn FROM CY_House"), &error));
    EXPECT_TRUE(error.contains(QLatin1String("nosuchcolumn"))) << error.toStdString();

    ASSERT_TRUE(connection->run(QStringLiteral("INSERT INTO CY_House (MC) VALUES ('a')")).ok);
    EXPECT_EQ(connection->flushLog(&error), Connection::FlushResult::Done) << error.toStdString();
    EXPECT_TRUE(zq::db::isHeldOpen(path));
    connection.reset();
    EXPECT_FALSE(zq::db::isHeldOpen(path));
    EXPECT_EQ(zq::db::databaseFiles(path).first(), path);
}

// textEquals builds a comparison that follows the case flag: hall finds Hall only when case is
// ignored, and Hallway never does. insertDefaultValues adds a row that gives no column a value.
// The UPDATE with returningRowId answers that row's id as a single row.
TEST_F(NativeStatements, TextComparisonsOfTheDialectWithAndWithoutLetterCase)
{
    ASSERT_TRUE(connection->run(QStringLiteral("INSERT INTO CY_House (MC) VALUES ('Hall')")).ok);
    const zq::db::Dialect &dialect = connection->dialect();
    struct Case {
        const char *typed;
        Qt::CaseSensitivity cs;
        int found;
    };
    for (const Case &c : {Case{"hall", Qt::CaseInsensitive, 1}, Case{"hall", Qt::CaseSensitive, 0},
                          Case{"Hall", Qt::CaseSensitive, 1}, Case{"Hallway", Qt::CaseInsensitive, 0}}) {
        const NativeResult found = connection->run(QStringLiteral("SELECT ID FROM CY_House WHERE %1")
                                                       .arg(dialect.textEquals(QStringLiteral("MC"), p(1), c.cs)),
                                                   {QString::fromUtf8(c.typed)});
        ASSERT_TRUE(found.ok) << found.error.toStdString();
        EXPECT_EQ(found.rows.size(), c.found) << c.typed << " " << int(c.cs);
    }
    // A row that gives no column a value.
    const NativeResult empty = connection->run(dialect.insertDefaultValues(dialect.quoted(QStringLiteral("CY_House"))));
    ASSERT_TRUE(empty.ok) << empty.error.toStdString();
    EXPECT_EQ(empty.changes, 1);
    const NativeResult updated = connection->run(
        QStringLiteral("UPDATE CY_House SET MC = %1 WHERE ID = %2 %3").arg(p(1), p(2), dialect.returningRowId()),
        {QStringLiteral("filled"), empty.lastInsertId});
    ASSERT_TRUE(updated.ok) << updated.error.toStdString();
    ASSERT_EQ(updated.rows.size(), 1);
    EXPECT_EQ(updated.rows.first().value(0).toLongLong(), empty.lastInsertId);
}

}  // namespace
