// A data folder moved into PostgreSQL: the registry, the template and every account set, each
// checked; a target holding anything refuses the whole migration, a password on the command line
// is refused, a failed migration drops what it made; `zqdata migrate` as the user runs it.
#include "schema/schema.h"
#include "server/db/connection.h"
#include "server/pgcopy/migration.h"
#include "server/pgsql/pg_connection.h"
#include "server/sql/translator.h"
#include "server/window/single_copy.h"
#include "tests/support/pg_cluster.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace {

using zq::pg::PgConnection;
using zq::test::PgCluster;

// Each test starts from a data folder built in SetUp. Account set "001" is filled with the demo
// data, and "002" is created empty, so a migration has the registry, the template and two account
// sets to move.
class Migration : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZQ_REQUIRE_POSTGRES(pg);
        ASSERT_TRUE(dir.isValid());
        data = dir.filePath(QStringLiteral("data"));
        QString error;
        ASSERT_TRUE(zq::schema::createDataFolder(data, QStringLiteral("001"), QStringLiteral("演示帐套"), &error))
            << error.toStdString();
        // The demo script runs against 001's database file. Any failed statement stops setup and
        // prints every collected error, one per line.
        const auto demo = zq::schema::runJetScript(zq::schema::accountDatabasePath(data, QStringLiteral("001")),
                                                   zq::schema::demoDataSql());
        ASSERT_EQ(demo.failed, 0) << demo.errors.join('\n').toStdString();
        ASSERT_TRUE(zq::schema::createAccountSet(data, QStringLiteral("002"), QStringLiteral("分店"), &error))
            << error.toStdString();
    }

    // The cluster over its socket, naming the database `name` (no password: the socket trusts).
    QString target(const QString &name) const
    {
        QString error;
        return zq::pg::withDatabase(pg->connectionString(QStringLiteral("postgres")), name, &error);
    }

    // This connects to the cluster's "postgres" database and looks the name up in pg_database,
    // bound as $1. Any returned row means the database exists. A failed connection or query is
    // recorded as a test failure through EXPECT rather than aborting.
    bool databaseExists(const QString &name)
    {
        QString error;
        auto admin = PgConnection::open(pg->connectionString(QStringLiteral("postgres")), &error);
        EXPECT_NE(admin, nullptr) << error.toStdString();
        const auto r = admin->exec(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = $1"), {name});
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return !r.rows.isEmpty();
    }

    PgCluster *pg = nullptr;
    QTemporaryDir dir;
    QString data;
};

TEST_F(Migration, MovesTheDemoDataFolderAndChecksEveryTable)
{
    QStringList said;
    const auto result =
        zq::pgcopy::migrateDataFolder(data, target(QStringLiteral("demo")), [&](const QString &line) { said << line; });
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    QStringList databases;
    for (const auto &db : result.databases) {
        databases << db.database;
        EXPECT_TRUE(db.check.ok) << db.database.toStdString() << ": " << db.check.error.toStdString();
        EXPECT_FALSE(db.check.tables.isEmpty());
    }
    // The target name "demo" gives the base database, then demo_template, then demo_NNN for each
    // account set, i.e. 001 and 002, in that order.
    EXPECT_EQ(databases, (QStringList{"demo", "demo_template", "demo_001", "demo_002"}));
    EXPECT_TRUE(said.join('\n').contains(QLatin1String("-> demo_001"))) << said.join('\n').toStdString();

    // The demo's dishes answer a client statement on PostgreSQL as on SQLite.
    QString error;
    auto sqlite = zq::db::Connection::open(zq::schema::accountDatabasePath(data, QStringLiteral("001")),
                                           zq::db::OpenOptions{}, &error);
    ASSERT_NE(sqlite, nullptr) << error.toStdString();
    // The same client statement runs on both engines; it exercises a LIKE with a non-ASCII
    // pattern, a text comparison, and both count and sum.
    const QString statement = QStringLiteral("select count(*), sum(JJ) from HP where PM like '%鱼%' or BH >= '0005'");
    const auto here = zq::db::runJet(*sqlite, statement);
    ASSERT_TRUE(here.ok) << here.error.toStdString();
    // The translator is given the SQLite connection's catalog, and the resulting SQL runs on
    // demo_001.
    const auto translated = zq::sql::translateToPostgres(statement, &sqlite->catalog());
    ASSERT_TRUE(translated.ok) << translated.error.message.toStdString();
    auto postgres = PgConnection::open(target(QStringLiteral("demo_001")), &error);
    ASSERT_NE(postgres, nullptr) << error.toStdString();
    const auto there = postgres->exec(translated.translation.sql);
    ASSERT_TRUE(there.ok) << there.error.toStdString();
    // A nonzero count guards the comparison, so two empty results cannot pass as a match.
    EXPECT_GT(here.rows[0][0].toLongLong(), 0);
    EXPECT_EQ(there.rows[0][0].toLongLong(), here.rows[0][0].toLongLong());
    EXPECT_DOUBLE_EQ(there.rows[0][1].toDouble(), here.rows[0][1].toDouble());

    // A second migration into the same databases is refused and leaves them as they are.
    const auto again = zq::pgcopy::migrateDataFolder(data, target(QStringLiteral("demo")));
    EXPECT_FALSE(again.ok);
    EXPECT_TRUE(again.error.contains(QLatin1String("not empty"))) << again.error.toStdString();
    EXPECT_TRUE(databaseExists(QStringLiteral("demo_002")));
}

TEST_F(Migration, ATargetHoldingAnythingRefusesTheWholeMigration)
{
    QString error;
    // Only busy_002 exists beforehand, holding one foreign table, while busy and busy_001 do not.
    ASSERT_TRUE(pg->createDatabase(QStringLiteral("busy_002"), &error)) << error.toStdString();
    auto occupied = PgConnection::open(target(QStringLiteral("busy_002")), &error);
    ASSERT_NE(occupied, nullptr) << error.toStdString();
    ASSERT_TRUE(occupied->execScript(QStringLiteral("CREATE TABLE someone_elses (x integer)"), &error));

    const auto result = zq::pgcopy::migrateDataFolder(data, target(QStringLiteral("busy")));
    // The whole run is refused, the error names busy_002, and no database result is listed.
    // Because busy and busy_001 were never created, the occupied target must be detected before
    // anything is made.
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QLatin1String("busy_002"))) << result.error.toStdString();
    EXPECT_TRUE(result.databases.isEmpty());
    EXPECT_FALSE(databaseExists(QStringLiteral("busy")));
    EXPECT_FALSE(databaseExists(QStringLiteral("busy_001")));
}

TEST_F(Migration, APasswordInTheConnectionStringIsRefused)
{
    // The URL built with "secret" goes straight to the migration. The error must point to .pgpass
    // without repeating the cluster's password, and no "secret" database may appear.
    const auto result = zq::pgcopy::migrateDataFolder(data, pg->url(QStringLiteral("secret")));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QLatin1String(".pgpass"))) << result.error.toStdString();
    EXPECT_FALSE(result.error.contains(pg->password()));
    EXPECT_FALSE(databaseExists(QStringLiteral("secret")));
}

TEST_F(Migration, AFailedMigrationDropsTheDatabasesItMade)
{
    QString error;
    // SQLite keeps a date text it cannot read as written; PostgreSQL would make a date of this
    // one (the day before the migration), so the migration refuses it.
    {
        auto broken = zq::db::Connection::open(zq::schema::accountDatabasePath(data, QStringLiteral("002")),
                                               zq::db::OpenOptions{}, &error);
        ASSERT_NE(broken, nullptr) << error.toStdString();
        // The row goes into 002 only, so 001 can migrate before the failure.
        ASSERT_TRUE(broken->run(QStringLiteral("INSERT INTO AppLog (uName, RQ) VALUES ('x', 'yesterday')")).ok);
    }
    const auto result = zq::pgcopy::migrateDataFolder(data, target(QStringLiteral("broken")));
    EXPECT_FALSE(result.ok);
    // The error must name both the failing database and the offending text.
    EXPECT_TRUE(result.error.contains(QLatin1String("broken_002"))) << result.error.toStdString();
    EXPECT_TRUE(result.error.contains(QLatin1String("yesterday"))) << result.error.toStdString();
    // All four databases are expected gone, including broken, broken_template and broken_001,
    // which were made before 002 failed.
    for (const char *name : {"broken", "broken_template", "broken_001", "broken_002"})
        EXPECT_FALSE(databaseExists(QString::fromLatin1(name))) << name;
}

TEST_F(Migration, ZqdataMigratesAndRefusesWhileTheServerRuns)
{
    QProcess zqdata;
    zqdata.start(QStringLiteral(ZQ_ZQDATA_EXECUTABLE),
                 {QStringLiteral("migrate"), data, QStringLiteral("--to"), target(QStringLiteral("cli"))});
    // The command-line run is given 120 s to finish, twice the wait used for the refusal below.
    ASSERT_TRUE(zqdata.waitForFinished(120000));
    const QString said = QString::fromUtf8(zqdata.readAllStandardOutput());
    // Standard error is appended to the failure message to show why the exit code was not 0.
    EXPECT_EQ(zqdata.exitCode(), 0) << said.toStdString() << zqdata.readAllStandardError().toStdString();
    EXPECT_TRUE(said.contains(QLatin1String("cli_001: "))) << said.toStdString();
    EXPECT_TRUE(said.contains(QLatin1String("row counts and money sums of every table match"))) << said.toStdString();
    // Four databases are expected: the registry, the template and two account sets.
    EXPECT_TRUE(said.contains(QLatin1String("into 4 databases"))) << said.toStdString();

    zq::serverapp::RunningCopy holder;
    QString error;
    // Holding the folder's lock in this test process stands in for a running server. While it is
    // held, the second run to cli2 must exit with 1, tell the user to stop that server, and create
    // nothing.
    const auto lock = zq::serverapp::DataFolderLock::acquire(data, &holder, &error);
    ASSERT_NE(lock, nullptr) << error.toStdString();
    zqdata.start(QStringLiteral(ZQ_ZQDATA_EXECUTABLE),
                 {QStringLiteral("migrate"), data, QStringLiteral("--to"), target(QStringLiteral("cli2"))});
    ASSERT_TRUE(zqdata.waitForFinished(60000));
    EXPECT_EQ(zqdata.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(zqdata.readAllStandardError()).contains(QLatin1String("stop that server")));
    EXPECT_FALSE(databaseExists(QStringLiteral("cli2")));
}

}  // namespace
