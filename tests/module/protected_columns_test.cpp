// Columns no client may see or set (the stored passwords), as one connection enforces them
// for every statement, and what the engine reports a statement would do.
#include "schema/schema.h"
#include "server/db/connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>

namespace {

using zq::db::Connection;
using zq::db::OpenOptions;
using zq::db::runJet;
using zq::db::TableAccess;

// Opens the same fresh database twice. plain has no protection and shows what is stored; guarded
// protects AppUser.uPassword and is the connection under test.
class ProtectedColumns : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        path = temporary.filePath(QStringLiteral("ZqData.db"));
        QString error;
        // Builds the database from the account and template-data scripts, which must provide the
        // AppUser row with ID 1 that the next update changes.
        ASSERT_TRUE(zq::schema::createDatabase(path, {zq::schema::accountSql(), zq::schema::templateDataSql()}, &error))
            << error.toStdString();
        plain = Connection::open(path, OpenOptions{}, &error);
        ASSERT_TRUE(plain) << error.toStdString();
        // Writes the passwords through plain, so they are really stored before the guarded
        // connection exists.
        ASSERT_TRUE(plain->execScript(
            QStringLiteral("UPDATE AppUser SET uPassword = 'secret' WHERE ID = 1;"
                           "INSERT INTO AppUser (ID, uCode, uName, uPassword) VALUES (2, 'W1', 'waiter', 'pw2');"),
            &error))
            << error.toStdString();
        OpenOptions options;
        // Names a protected column as Table.Column; a bare column name makes open fail, as the
        // last opening test shows.
        options.protectedColumns = {QStringLiteral("AppUser.uPassword")};
        guarded = Connection::open(path, options, &error);
        ASSERT_TRUE(guarded) << error.toStdString();
    }

    // The stored value as the server itself sees it.
    QVariant storedPassword(qint64 id)
    {
        const auto result = runJet(*plain, QStringLiteral("select uPassword from AppUser where ID = :id"),
                                   {{{QStringLiteral("id"), id}}, {}});
        return result.ok && !result.rows.isEmpty() ? result.rows.first().value(0) : QVariant(QStringLiteral("<none>"));
    }

    QTemporaryDir temporary;
    QString path;
    // Reads and writes through plain bypass protection, so it shows what the guarded connection
    // hides.
    std::unique_ptr<Connection> plain;
    std::unique_ptr<Connection> guarded;
};

TEST_F(ProtectedColumns, EveryReadSeesNull)
{
    struct Case {
        const char *statement;
        int expectedRows;
    };
    // Each statement either returns the password column (which must be empty in every row) or
    // filters on it (which must then find nothing, as comparing with NULL does).
    const Case cases[] = {
        {"select * from AppUser order by ID", 2},
        {"select uPassword from appuser order by ID", 2},
        {"select a.[uPassword] from AppUser a order by a.ID", 2},
        {"select (select max(uPassword) from AppUser) as p from AppUser", 2},
        {"select uPassword & '' as p from AppUser", 2},
        {"select uCode from AppUser where uPassword = 'secret'", 0},
        {"select uCode from AppUser where uPassword like 's%'", 0},
        {"select uCode from AppUser where uPassword is not null", 0},
        {"select uCode from AppUser where len(uPassword) > 0", 0},
        {"select uCode from AppUser where ID in (select ID from AppUser where uPassword = 'pw2')", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        const auto result = runJet(*guarded, QString::fromUtf8(c.statement));
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        // A row count of 0 shows that filters on the password match nothing, as comparisons with
        // NULL do, even where the stored value would match.
        ASSERT_EQ(result.rows.size(), c.expectedRows);
        for (int f = 0; f < result.fields.size(); ++f) {
            const QString name = result.fields.at(f).name;
            // Checks only columns named uPassword in any case, or the alias p; every other column
            // is skipped.
            if (name.compare(QLatin1String("uPassword"), Qt::CaseInsensitive) != 0 && name != QLatin1String("p"))
                continue;
            // Jet's & reads NULL as empty text.
            for (const auto &row : result.rows)
                EXPECT_TRUE(!row.at(f).isValid() || row.at(f).toString().isEmpty()) << name.toStdString();
        }
    }
    // Other columns of the same rows still read.
    const auto names = runJet(*guarded, QStringLiteral("select uCode from AppUser where ID = 2"));
    ASSERT_TRUE(names.ok);
    // value() returns an empty QVariant when a row is missing, so a missing row fails the
    // comparison instead of crashing.
    EXPECT_EQ(names.rows.value(0).value(0).toString(), QStringLiteral("W1"));
}

TEST_F(ProtectedColumns, UpdatesNamingTheColumnAreRefused)
{
    for (const char *statement : {"update AppUser set uPassword = 'x' where ID = 1",
                                  "update AppUser set uName = 'n', uPassword = null where ID = 2"}) {
        SCOPED_TRACE(statement);
        EXPECT_FALSE(runJet(*guarded, QString::fromUtf8(statement)).ok);
    }
    // The stored values are unchanged, read through plain.
    EXPECT_EQ(storedPassword(1).toString(), QStringLiteral("secret"));
    EXPECT_EQ(storedPassword(2).toString(), QStringLiteral("pw2"));
    // Another column of the table is written as ever, and the password stays.
    const auto renamed = runJet(*guarded, QStringLiteral("update AppUser set uName = 'chef' where ID = 2"));
    ASSERT_TRUE(renamed.ok) << renamed.error.toStdString();
    // Exactly one row changed; protection does not change the affected-row count for other
    // columns.
    EXPECT_EQ(renamed.rowsAffected, 1);
    EXPECT_EQ(storedPassword(2).toString(), QStringLiteral("pw2"));
}

TEST_F(ProtectedColumns, AnInsertGivingTheColumnAValueIsRefused)
{
    struct Case {
        const char *statement;
        bool allowed;
    };
    // Any value given to the column is refused, even empty text or one given by position with no
    // column list. NULL, leaving the column out, or copying a read that already sees NULL are
    // allowed.
    const Case cases[] = {
        {"insert into AppUser (ID, uCode, uPassword) values (10, 'A', 'x')", false},
        {"insert into AppUser (ID, uCode, uPassword) values (11, 'B', '')", false},
        {"insert into AppUser values (12, 'C', 'c', 'pw', '(1)', 'g')", false},
        {"insert into AppUser (ID, uCode, uPassword) values (13, 'D', null)", true},
        {"insert into AppUser (ID, uCode, uName) values (14, 'E', 'e')", true},
        // Copying rows copies what a read sees: no password.
        {"insert into AppUser (ID, uCode, uPassword) select ID + 100, uCode, uPassword from AppUser where ID = 1",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        const auto result = runJet(*guarded, QString::fromUtf8(c.statement));
        EXPECT_EQ(result.ok, c.allowed) << result.error.toStdString();
    }
    // The refused inserts left no row at all.
    for (qint64 id : {10, 11, 12})
        EXPECT_EQ(storedPassword(id).toString(), QStringLiteral("<none>")) << id;
    // The allowed rows exist with a NULL password; 101 is the copy of ID 1 plus 100.
    for (qint64 id : {13, 14, 101})
        EXPECT_FALSE(storedPassword(id).isValid()) << id;
}

TEST_F(ProtectedColumns, TheServerOwnPathReadsAndWritesIt)
{
    {
        // Protection is lifted on guarded only while this object lives, so the raw sqlite3 calls
        // on its handle can read and write the column.
        Connection::Unprotected unprotected(*guarded);
        sqlite3_stmt *statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(guarded->handle(), "UPDATE AppUser SET uPassword = 'new' WHERE ID = 2", -1,
                                     &statement, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
        ASSERT_EQ(sqlite3_prepare_v2(guarded->handle(), "SELECT uPassword FROM AppUser WHERE ID = 2", -1, &statement,
                                     nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)), "new");
        sqlite3_finalize(statement);
        // Client statements wait outside: their prepared forms outlive the scope.
        EXPECT_FALSE(runJet(*guarded, QStringLiteral("select uCode from AppUser")).ok);
    }
    // The raw write was stored, as plain shows.
    EXPECT_EQ(storedPassword(2).toString(), QStringLiteral("new"));
    const auto after = runJet(*guarded, QStringLiteral("select uPassword from AppUser where ID = 2"));
    ASSERT_TRUE(after.ok);
    // Once the scope ends, guarded hides the column again.
    EXPECT_FALSE(after.rows.value(0).value(0).isValid());
}

TEST_F(ProtectedColumns, ACopyOfTheDatabaseKeepsTheValues)
{
    const QString copy = temporary.filePath(QStringLiteral("db1.db"));
    QString error;
    // The copy is taken through the guarded connection and reopened without protection: stored
    // values survive, because protection only hides them from statements.
    ASSERT_TRUE(guarded->vacuumInto(copy, &error)) << error.toStdString();
    auto reopened = Connection::open(copy, OpenOptions{}, &error);
    ASSERT_TRUE(reopened) << error.toStdString();
    const auto result = runJet(*reopened, QStringLiteral("select uPassword from AppUser order by ID"));
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(result.rows.size(), 2);
    EXPECT_EQ(result.rows.at(0).value(0).toString(), QStringLiteral("secret"));
    EXPECT_EQ(result.rows.at(1).value(0).toString(), QStringLiteral("pw2"));
}

// A database without AppUser, such as the registry, still opens with the protection named and runs
// its own statements.
TEST_F(ProtectedColumns, ADatabaseWithoutTheTableOpensAsUsual)
{
    const QString registry = temporary.filePath(QStringLiteral("ZqSys.db"));
    QString error;
    ASSERT_TRUE(zq::schema::createDatabase(registry, {zq::schema::registrySql()}, &error)) << error.toStdString();
    OpenOptions options;
    options.protectedColumns = {QStringLiteral("AppUser.uPassword")};
    auto connection = Connection::open(registry, options, &error);
    ASSERT_TRUE(connection) << error.toStdString();
    EXPECT_TRUE(runJet(*connection, QStringLiteral("insert into Act_ZQSys (AccountNo) values ('X')")).ok);
    options.protectedColumns = {QStringLiteral("uPassword")};
    // A protected name without its table is rejected when opening.
    EXPECT_FALSE(Connection::open(registry, options, &error)) << "a name without its table";
}

TEST_F(ProtectedColumns, DescribedAccessOfStatements)
{
    using K = TableAccess::Kind;
    auto describe = [&](const char *sql) { return guarded->describeAccess(QString::fromUtf8(sql)); };

    const auto select = describe("SELECT uCode, uName FROM AppUser WHERE ID = 1");
    ASSERT_TRUE(select.ok) << select.error.toStdString();
    EXPECT_TRUE(select.readOnly);
    QStringList reads;
    for (const auto &access : select.accesses) {
        EXPECT_EQ(access.kind, K::Read);
        EXPECT_EQ(access.table, QStringLiteral("AppUser"));
        reads.append(access.column);
    }
    reads.sort();
    // Columns read in the WHERE clause count as reads, so ID is listed with the selected columns.
    EXPECT_EQ(reads, (QStringList{QStringLiteral("ID"), QStringLiteral("uCode"), QStringLiteral("uName")}));

    const auto update = describe("UPDATE AppUser SET uName = 'x' WHERE ID = 1");
    ASSERT_TRUE(update.ok);
    EXPECT_FALSE(update.readOnly);
    bool sawUpdate = false;
    // Other accesses may be listed as well, so the loop only looks for the uName update.
    for (const auto &access : update.accesses)
        sawUpdate |= access.kind == K::Update && access.column == QLatin1String("uName");
    EXPECT_TRUE(sawUpdate);

    const auto remove = describe("DELETE FROM BM WHERE ID = 5");
    ASSERT_TRUE(remove.ok);
    ASSERT_FALSE(remove.accesses.isEmpty());
    EXPECT_EQ(remove.accesses.first().kind, K::Delete);

    // Not a client's statement: refused, and nothing was run.
    EXPECT_FALSE(describe("DROP TABLE BM").ok);
    EXPECT_FALSE(describe("SELECT 1; SELECT 2").ok);
    // The count through plain succeeds, so the refused DROP did not remove BM.
    EXPECT_TRUE(runJet(*plain, QStringLiteral("select count(*) from BM")).ok);
}

}  // namespace
