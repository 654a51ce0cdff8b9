// The copy of an account set and of the registry into PostgreSQL: every row and value as in the
// source, the keys and their letter-case rule, the autonumber continuing where the source left
// off, the Jet functions there; a target that is not empty or not C refused, a failed copy
// leaving nothing behind; the check of row counts and money sums.
#include "schema/schema.h"
#include "server/db/connection.h"
#include "server/pgcopy/pg_copy.h"
#include "server/pgsql/pg_connection.h"
#include "tests/support/pg_cluster.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using zq::pg::PgConnection;
using zq::test::PgCluster;

// Returns an empty string when the file cannot be opened, without reporting any error, so the
// script list still holds an entry for it.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Each test gets its own temporary directory for the SQLite sources and its own fresh PostgreSQL
// databases from the cluster.
class PgCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp keeps the test body from running, so tests never reach a null
        // `pg` or an invalid directory.
        ZQ_REQUIRE_POSTGRES(pg);
        ASSERT_TRUE(dir.isValid());
    }

    // An SQLite database made of `scripts` (native SQL), open for the copy.
    std::unique_ptr<zq::db::Connection> sqlite(const QString &file, const QStringList &scripts)
    {
        // Builds the SQLite file from the scripts in order and reopens it. A failure is recorded
        // as a non-fatal expectation and the result may be null, which callers assert against.
        QString error;
        const QString path = dir.filePath(file);
        EXPECT_TRUE(zq::schema::createDatabase(path, scripts, &error)) << error.toStdString();
        auto c = zq::db::Connection::open(path, zq::db::OpenOptions{}, &error);
        EXPECT_NE(c, nullptr) << error.toStdString();
        return c;
    }

    // Makes a fresh database named from `prefix` and reports its name through `name` when asked.
    // On failure it returns null after a non-fatal expectation.
    std::unique_ptr<PgConnection> database(const QString &prefix, QString *name = nullptr)
    {
        QString error;
        const QString db = pg->freshDatabase(prefix, &error);
        EXPECT_FALSE(db.isEmpty()) << error.toStdString();
        if (name)
            *name = db;
        auto c = PgConnection::open(pg->connectionString(db), &error);
        EXPECT_NE(c, nullptr) << error.toStdString();
        return c;
    }

    std::unique_ptr<zq::db::Connection> fixture()
    {
        // The account schema comes first, then the statements file named by ZQ_STATEMENTS_FIXTURE,
        // which fills those tables with data.
        return sqlite(QStringLiteral("ZqData.db"), {zq::schema::accountSql(), readText(ZQ_STATEMENTS_FIXTURE)});
    }

    // Returns the first cell as an integer, or -1 when the query fails or yields no rows. Because
    // -1 is never a count or a stored value here, comparisons against 0, 1 or 7 fail visibly.
    static qint64 count(PgConnection &c, const QString &sql)
    {
        const auto r = c.exec(sql);
        EXPECT_TRUE(r.ok) << r.error.toStdString() << "\n" << sql.toStdString();
        return r.ok && !r.rows.isEmpty() ? r.rows[0][0].toLongLong() : -1;
    }

    // Stays null until SetUp fills it in.
    PgCluster *pg = nullptr;
    // QTemporaryDir removes the directory with the fixture, so every test's SQLite files are gone
    // after the test.
    QTemporaryDir dir;
};

// Every cell of every table, the source's rows against the copy's in their order.
void expectSameRows(zq::db::Connection &source, PgConnection &target, int atLeastCells)
{
    QString error;
    // An empty error string is taken as success, so a failed listing stops the comparison here
    // instead of comparing no tables.
    const QStringList tables = source.tableNames(&error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    int compared = 0;
    for (const QString &table : tables) {
        // SQLite's own bookkeeping tables, such as sqlite_sequence, are skipped because they are
        // not part of the copy.
        if (table.startsWith(QLatin1String("sqlite_")))
            continue;
        SCOPED_TRACE(table.toStdString());
        // The source is read in rowid order and the target in ctid order, that is, the physical
        // order of the freshly copied rows. The target table name is lowercased, so CY_KD is read
        // from cy_kd.
        const auto from = source.run(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
        const auto to = target.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY ctid").arg(table.toLower()));
        ASSERT_TRUE(from.ok) << from.error.toStdString();
        ASSERT_TRUE(to.ok) << to.error.toStdString();
        ASSERT_EQ(from.rows.size(), to.rows.size());
        for (qsizetype r = 0; r < from.rows.size(); ++r) {
            ASSERT_EQ(from.rows[r].size(), to.rows[r].size());
            for (qsizetype k = 0; k < from.rows[r].size(); ++k) {
                const QVariant &a = from.rows[r][k];
                const QVariant &b = to.rows[r][k];
                // When either side is a double, EXPECT_DOUBLE_EQ allows a difference of a few
                // units in the last place, so a float that changes in its last bit on the way
                // through text still matches.
                if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double)
                    EXPECT_DOUBLE_EQ(a.toDouble(), b.toDouble()) << "row " << r << " column " << k;
                else
                    EXPECT_EQ(a, b) << "row " << r << " column " << k << ": " << a.toString().toStdString()
                                    << " against " << b.toString().toStdString();
                ++compared;
            }
        }
    }
    // `compared` counts every cell checked. The lower bound keeps the comparison from passing when
    // the tables are empty or were skipped.
    EXPECT_GE(compared, atLeastCells);
}

TEST_F(PgCopy, CopiesEveryRowAndValueOfAnAccountSet)
{
    auto source = fixture();
    ASSERT_NE(source, nullptr);
    auto target = database(QStringLiteral("account"));
    ASSERT_NE(target, nullptr);

    QStringList progress;
    zq::pgcopy::CopyOptions options;
    // With three rows per read, the progress callback receives a table name and a row count. The
    // test requires at least the report "CY_KD:3" after the first read of that table.
    options.rowsPerRead = 3;  // several pieces per table
    options.progress = [&](const QString &table, qint64 rows) { progress << table + ":" + QString::number(rows); };
    const auto result = zq::pgcopy::copyDatabase(*source, *target, options);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_TRUE(progress.contains(QStringLiteral("CY_KD:3"))) << progress.join(' ').toStdString();

    expectSameRows(*source, *target, 1000);
    // checkCopy compares the row counts of each table and the sums of its money columns between
    // source and target.
    const auto check = zq::pgcopy::checkCopy(*source, *target);
    EXPECT_TRUE(check.ok) << check.error.toStdString();
    bool summedMoney = false;
    for (const auto &table : check.tables) {
        EXPECT_TRUE(table.matches) << table.table.toStdString();
        // For CY_KD, a sum of column DJ with a positive source total must be present, which shows
        // that money sums were really computed and not only row counts.
        if (table.table == QLatin1String("CY_KD")) {
            EXPECT_GT(table.sourceRows, 0);
            for (const auto &sum : table.sums)
                summedMoney = summedMoney || (sum.column == QLatin1String("DJ") && sum.source > 0);
        }
    }
    EXPECT_TRUE(summedMoney);
    // The day index on an expression has no place in the copy, and says so.
    EXPECT_TRUE(result.notes.join('\n').contains(QLatin1String("CY_KDZB_Day")))
        << result.notes.join('\n').toStdString();
}

TEST_F(PgCopy, KeepsTypesKeysAndTheLetterCaseRule)
{
    auto source = fixture();
    ASSERT_NE(source, nullptr);
    auto target = database(QStringLiteral("keys"));
    ASSERT_NE(target, nullptr);
    const auto result = zq::pgcopy::copyDatabase(*source, *target);
    ASSERT_TRUE(result.ok) << result.error.toStdString();

    // `table` and `column` are the lowercase target names. `type` is the udt_name expected in
    // PostgreSQL, and `declared` is the source's declared type, expected as the column's comment.
    struct Column {
        const char *table, *column, *type, *declared;
    };
    for (const Column &c : {Column{"cy_kd", "rq", "timestamp", "DATETIME"},
                            Column{"cy_kd", "djbh", "citext", "VARCHAR(50)"}, Column{"cy_kd", "dj", "float8", "REAL"},
                            Column{"cy_kd", "id", "int4", "INTEGER"}, Column{"companyinfo", "fisfsck", "int2", "BIT"},
                            Column{"companyinfo", "ftaxrate", "numeric", "DECIMAL(18,2)"},
                            Column{"hp", "hphsfsid", "int2", "SMALLINT"}, Column{"hp_pict", "pict", "bytea", "BLOB"}}) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        // The table name is spliced in as quoted text and cast to regclass for col_description.
        // The same name and the column are also bound as $1 and $2 for the information_schema
        // filter.
        const auto r =
            target->exec(QStringLiteral("SELECT udt_name, col_description(%1::regclass, ordinal_position) FROM "
                                        "information_schema.columns WHERE table_name = $1 AND column_name = $2")
                             .arg(zq::pg::quotedText(QString::fromLatin1(c.table))),
                         {QString::fromLatin1(c.table), QString::fromLatin1(c.column)});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        ASSERT_EQ(r.rows.size(), 1);
        EXPECT_EQ(r.rows[0][0].toString(), QLatin1String(c.type));
        EXPECT_EQ(r.rows[0][1].toString(), QLatin1String(c.declared));
    }

    // Text compares without regard to letter case, keys included.
    EXPECT_EQ(count(*target, QStringLiteral("SELECT count(*) FROM appuser WHERE ucode = 'sys'")), 1);
    // Inserting the lowercased form of an existing bill number must violate the key, so the copied
    // unique index compares text without regard to letter case.
    const auto duplicateBill =
        target->exec(QStringLiteral("INSERT INTO cy_kdzb (djbh) SELECT lower(djbh) FROM cy_kdzb LIMIT 1"));
    EXPECT_TRUE(duplicateBill.uniqueViolation()) << duplicateBill.error.toStdString();
    // The same holds for the counter table, this time through upper().
    const auto duplicateCounter = target->exec(QStringLiteral("INSERT INTO maxbillno (tablename, maxno) "
                                                              "SELECT upper(tablename), 1 FROM maxbillno LIMIT 1"));
    EXPECT_TRUE(duplicateCounter.uniqueViolation()) << duplicateCounter.error.toStdString();
    // Re-inserting an existing pair must violate the two-column key.
    const auto composite = target->exec(QStringLiteral("INSERT INTO sys_funcitem (objecttype, funcitemno) "
                                                       "SELECT objecttype, funcitemno FROM sys_funcitem LIMIT 1"));
    EXPECT_TRUE(composite.uniqueViolation()) << composite.error.toStdString();
    // Defaults as declared: a yes/no is 0 unless given.
    ASSERT_TRUE(target->exec(QStringLiteral("INSERT INTO appmenu (mname) VALUES ('x')")).ok);
    // Inserted as 'x' but found with 'X', so the comparison ignores case. The column left out of
    // the insert takes its declared default of 0.
    EXPECT_EQ(count(*target, QStringLiteral("SELECT mIsParent FROM appmenu WHERE mname = 'X'")), 0);
    // The secondary indexes are there.
    EXPECT_EQ(count(*target, QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname = 'cy_kd_djbh'")), 1);
    // And the Jet functions.
    const auto formatted = target->exec(QStringLiteral("SELECT jet_format(1234.5, '#,##0.00')"));
    // jet_format exists in the target after the copy and formats 1234.5 with a thousands separator
    // and two decimals.
    ASSERT_TRUE(formatted.ok) << formatted.error.toStdString();
    EXPECT_EQ(formatted.rows[0][0], QVariant(QStringLiteral("1,234.50")));
}

TEST_F(PgCopy, TheAutonumberContinuesAfterTheLargestNumberEverGiven)
{
    auto source = fixture();
    ASSERT_NE(source, nullptr);
    const auto largest = source->run(QStringLiteral("SELECT max(ID) FROM CY_KD"));
    ASSERT_TRUE(largest.ok) << largest.error.toStdString();
    // The largest ID the source holds right now, before the extra line is added.
    const qint64 rowsMax = largest.rows[0][0].toLongLong();
    // A line numbered far beyond, since deleted: the source never gives its number again.
    ASSERT_TRUE(source->run(QStringLiteral("INSERT INTO CY_KD (ID, DJBH) VALUES (?1, 'gone')"), {rowsMax + 50}).ok);
    // The line is given number max+50 and then deleted, so the largest number ever given is now
    // higher than any stored ID. For example, with a max of 100 the gone line was 150, and the
    // next line must get 151.
    ASSERT_TRUE(source->run(QStringLiteral("DELETE FROM CY_KD WHERE DJBH = 'gone'")).ok);

    auto target = database(QStringLiteral("autonumber"));
    ASSERT_NE(target, nullptr);
    const auto result = zq::pgcopy::copyDatabase(*source, *target);
    ASSERT_TRUE(result.ok) << result.error.toStdString();

    const auto inserted = target->exec(QStringLiteral("INSERT INTO cy_kd (djbh) VALUES ('new') RETURNING id"));
    ASSERT_TRUE(inserted.ok) << inserted.error.toStdString();
    // The target's autonumber must continue after the highest number ever given, not after the
    // highest number still stored.
    EXPECT_EQ(inserted.rows[0][0].toLongLong(), rowsMax + 51);
}

TEST_F(PgCopy, CopiesTheRegistryWithItsBytes)
{
    // The registry schema with its fixture statements, built like the account set but into its own
    // file.
    auto source =
        sqlite(QStringLiteral("ZqSys.db"), {zq::schema::registrySql(), readText(ZQ_STATEMENTS_REGISTRY_FIXTURE)});
    ASSERT_NE(source, nullptr);
    auto target = database(QStringLiteral("registry"));
    ASSERT_NE(target, nullptr);
    const auto result = zq::pgcopy::copyDatabase(*source, *target);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // The registry is smaller, so 30 cells are enough to prove that rows were compared.
    expectSameRows(*source, *target, 30);
    const auto bytes =
        target->exec(QStringLiteral("SELECT pict FROM versioninfor WHERE pict IS NOT NULL ORDER BY ctid"));
    ASSERT_TRUE(bytes.ok) << bytes.error.toStdString();
    ASSERT_FALSE(bytes.rows.isEmpty());
    // The first stored bytes must come back byte for byte.
    EXPECT_EQ(bytes.rows[0][0], QVariant(QByteArray::fromHex("4d5a")));
    // The account-set code is unique whatever its letter case.
    const auto duplicate = target->exec(
        QStringLiteral("INSERT INTO act_zqsys (accountno) SELECT lower(accountno) FROM act_zqsys LIMIT 1"));
    // As in the account set, the account-set code's key compares text without regard to letter
    // case.
    EXPECT_TRUE(duplicate.uniqueViolation()) << duplicate.error.toStdString();
}

TEST_F(PgCopy, RefusesATargetThatIsNotEmptyAndLeavesItAsItWas)
{
    auto source = fixture();
    ASSERT_NE(source, nullptr);
    auto target = database(QStringLiteral("occupied"));
    ASSERT_NE(target, nullptr);
    QString error;
    ASSERT_TRUE(
        target->execScript(QStringLiteral("CREATE TABLE mine (x integer); INSERT INTO mine VALUES (7)"), &error))
        << error.toStdString();

    // The one public table "mine" is enough to make copyDatabase refuse the target with a message
    // saying it is not empty.
    const auto result = zq::pgcopy::copyDatabase(*source, *target);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QLatin1String("not empty"))) << result.error.toStdString();
    // Still exactly one public table, so the refusal created nothing, and the stored 7 below is
    // untouched.
    EXPECT_EQ(count(*target, QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'")), 1);
    EXPECT_EQ(count(*target, QStringLiteral("SELECT x FROM mine")), 7);
}

TEST_F(PgCopy, RefusesATargetWhoseTextRulesAreNotC)
{
    auto source = fixture();
    ASSERT_NE(source, nullptr);
    QString error;
    // The maintenance database "postgres" is used to create a target whose collation and ctype are
    // not plain C.
    auto admin = PgConnection::open(pg->connectionString(QStringLiteral("postgres")), &error);
    ASSERT_NE(admin, nullptr) << error.toStdString();
    const QString name = QStringLiteral("not_c");
    const auto made = admin->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' "
                                                 "LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'")
                                      .arg(name));
    ASSERT_TRUE(made.ok) << made.error.toStdString();
    auto target = PgConnection::open(pg->connectionString(name), &error);
    ASSERT_NE(target, nullptr) << error.toStdString();

    const auto result = zq::pgcopy::copyDatabase(*source, *target);
    EXPECT_FALSE(result.ok);
    // The refusal names the collation setting the target would need.
    EXPECT_TRUE(result.error.contains(QLatin1String("LC_COLLATE 'C'"))) << result.error.toStdString();
}

TEST_F(PgCopy, AFailedCopyLeavesNothingBehind)
{
    auto source = fixture();
    ASSERT_NE(source, nullptr);
    // SQLite keeps a text it cannot read as a date as it was written; PostgreSQL has no place
    // for it in a date-time column.
    ASSERT_TRUE(source->run(QStringLiteral("UPDATE CY_KD SET RQ = 'next Tuesday' WHERE ID = 2")).ok);
    auto target = database(QStringLiteral("failed"));
    ASSERT_NE(target, nullptr);

    // The bad date is read from CY_KD during the copy. The error must name both the table and the
    // offending value.
    const auto result = zq::pgcopy::copyDatabase(*source, *target);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QLatin1String("CY_KD"))) << result.error.toStdString();
    EXPECT_TRUE(result.error.contains(QLatin1String("next Tuesday"))) << result.error.toStdString();
    // No public tables and no jet-prefixed functions remain, so the tables and the functions
    // created before the failure were all undone.
    EXPECT_EQ(count(*target, QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'")), 0);
    EXPECT_EQ(count(*target, QStringLiteral("SELECT count(*) FROM pg_proc WHERE proname LIKE 'jet%'")), 0);

    // Mended, the same target takes the copy.
    ASSERT_TRUE(source->run(QStringLiteral("UPDATE CY_KD SET RQ = '2005-02-14 19:35:00' WHERE ID = 2")).ok);
    // Once the bad date is corrected, the same target passes the check for an empty target and
    // takes the whole copy, which proves the failure left it empty.
    const auto again = zq::pgcopy::copyDatabase(*source, *target);
    EXPECT_TRUE(again.ok) << again.error.toStdString();
}

TEST_F(PgCopy, TheCheckFindsARowOrAnAmountThatDiffers)
{
    auto source = fixture();
    ASSERT_NE(source, nullptr);
    auto target = database(QStringLiteral("check"));
    ASSERT_NE(target, nullptr);
    const auto result = zq::pgcopy::copyDatabase(*source, *target);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    ASSERT_TRUE(zq::pgcopy::checkCopy(*source, *target).ok);

    // Changing one DJ by 0.01 changes that column's sum. The check must fail and name both the
    // table and the column.
    ASSERT_TRUE(target->exec(QStringLiteral("UPDATE cy_kd SET dj = dj + 0.01 WHERE id = 1")).ok);
    auto check = zq::pgcopy::checkCopy(*source, *target);
    EXPECT_FALSE(check.ok);
    EXPECT_TRUE(check.error.contains(QLatin1String("CY_KD"))) << check.error.toStdString();
    EXPECT_TRUE(check.error.contains(QLatin1String("DJ"))) << check.error.toStdString();

    // DJ is restored first, so the failure that follows comes only from the row count of CY_House.
    // The error uses the source's spelling of the table name.
    ASSERT_TRUE(target->exec(QStringLiteral("UPDATE cy_kd SET dj = dj - 0.01 WHERE id = 1")).ok);
    ASSERT_TRUE(target->exec(QStringLiteral("DELETE FROM cy_house WHERE id = 3")).ok);
    check = zq::pgcopy::checkCopy(*source, *target);
    EXPECT_FALSE(check.ok);
    EXPECT_TRUE(check.error.contains(QLatin1String("CY_House"))) << check.error.toStdString();
}

}  // namespace
