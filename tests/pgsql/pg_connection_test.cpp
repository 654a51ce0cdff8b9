// The test cluster and the libpq session: databases made and reached over the socket and over
// TCP with the password, values bound and read back in the forms the server works with, COPY.
#include "server/pgsql/pg_connection.h"
#include "tests/support/pg_cluster.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

using zq::pg::PgConnection;
using zq::test::PgCluster;

// Opens a session for a test. The check is an EXPECT, so a failed open only records the server's
// message and still returns null; every caller follows with ASSERT_NE before using the result.
std::unique_ptr<PgConnection> connect(const QString &conninfo)
{
    QString error;
    auto connection = PgConnection::open(conninfo, &error);
    EXPECT_NE(connection, nullptr) << error.toStdString();
    return connection;
}

TEST(PgCluster, ServesFreshDatabasesOverTheSocketAndOverTcpWithThePassword)
{
    PgCluster *pg = nullptr;
    ZQ_REQUIRE_POSTGRES(pg);
    QString error;
    const QString name = pg->freshDatabase(QStringLiteral("cluster"), &error);
    ASSERT_FALSE(name.isEmpty()) << error.toStdString();

    // Both connection forms, the socket connection string and the URL that carries the password
    // over TCP, must reach the same fresh database as the cluster's user.
    for (const QString &conninfo : {pg->connectionString(name), pg->url(name)}) {
        auto c = connect(conninfo);
        ASSERT_NE(c, nullptr);
        const auto r = c->exec(QStringLiteral("SELECT current_database(), current_user, "
                                              "current_setting('lc_collate'), current_setting('lc_ctype'), "
                                              "current_setting('server_encoding')"));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        // The collation and ctype must both be C and the encoding UTF8. The copy tests depend on
        // this, since copyDatabase refuses a target whose text rules are not C.
        EXPECT_EQ(
            r.rows.at(0),
            (QVector<QVariant>{name, pg->user(), QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("UTF8")}));
    }
    QString refused;
    // Builds the refused URL by replacing the password text inside the good URL, so this only
    // works while the password appears literally in pg->url(name).
    const QString wrongPassword = pg->url(name).replace(pg->password(), QStringLiteral("not-the-password"));
    EXPECT_EQ(PgConnection::open(wrongPassword, &refused), nullptr);
    // open returns null and fills `refused` with the server's reason, which must name password
    // authentication rather than some other connection failure.
    EXPECT_TRUE(refused.contains(QLatin1String("password authentication failed"))) << refused.toStdString();

    // The names are the program's own: a second database never meets the first one's tables.
    const QString second = pg->freshDatabase(QStringLiteral("cluster"), &error);
    // A second fresh database with the same prefix must still get a name of its own, and it is
    // dropped again so the test leaves only the first database behind.
    ASSERT_FALSE(second.isEmpty()) << error.toStdString();
    EXPECT_NE(second, name);
    EXPECT_TRUE(pg->dropDatabase(second, &error)) << error.toStdString();
}

// One bind round trip: `what` labels the SCOPED_TRACE, `value` is bound as $1, `sql` reads it
// back, and `expected` gives both the value and the Qt type the first cell must have.
struct BindCase {
    const char *what;
    QVariant value;
    const char *sql;  // selects $1 in some form
    QVariant expected;
};

TEST(PgConnection, BindsValuesAndReadsThemBackInTheStoredForms)
{
    PgCluster *pg = nullptr;
    ZQ_REQUIRE_POSTGRES(pg);
    QString error;
    const QString name = pg->freshDatabase(QStringLiteral("bind"), &error);
    ASSERT_FALSE(name.isEmpty()) << error.toStdString();
    auto c = connect(pg->connectionString(name));
    ASSERT_NE(c, nullptr);

    // The explicit length of 6 keeps every byte, including the leading zero byte, which the plain
    // const char* constructor would stop at.
    const QByteArray bytes("\x00\x01\xff\\'\n", 6);
    // Integers come back as qint64 even when bound as int ("int into integer": -7 plus 1 gives
    // qint64 -6). Booleans come back as qint64 1. Date-times come back as text, with a bare date
    // as midnight. Numeric comes back as a double. 9007199254740993 must survive unchanged, which
    // a double could not hold exactly.
    const BindCase cases[] = {
        {"text", QStringLiteral("老王 'x' \\ y"), "SELECT $1::text", QStringLiteral("老王 'x' \\ y")},
        {"integer", QVariant(qint64(9007199254740993LL)), "SELECT $1", QVariant(qint64(9007199254740993LL))},
        {"int into integer", QVariant(int(-7)), "SELECT $1::integer + 1", QVariant(qint64(-6))},
        {"double exactly", QVariant(0.1), "SELECT $1", QVariant(0.1)},
        {"double shortest text", QVariant(72 * 0.9), "SELECT $1::float8", QVariant(72 * 0.9)},
        {"yes", QVariant(true), "SELECT $1", QVariant(qint64(1))},
        {"boolean result", QVariant(qint64(3)), "SELECT $1 > 2", QVariant(qint64(1))},
        {"date-time", QVariant(QDateTime(QDate(2005, 3, 7), QTime(13, 45, 9))), "SELECT $1",
         QStringLiteral("2005-03-07 13:45:09")},
        {"date", QVariant(QDate(2005, 3, 7)), "SELECT $1", QStringLiteral("2005-03-07 00:00:00")},
        {"date text where a date-time is expected", QStringLiteral("2005/03/07"),
         "SELECT $1 = timestamp '2005-03-07 00:00:00'", QVariant(qint64(1))},
        {"number text where a number is expected", QStringLiteral("41"), "SELECT $1 + 1", QVariant(qint64(42))},
        {"bytes", QVariant(bytes), "SELECT $1", QVariant(bytes)},
        {"null", QVariant(), "SELECT $1::text IS NULL", QVariant(qint64(1))},
        {"null comes back null", QVariant(), "SELECT $1::integer", QVariant()},
        {"numeric", QStringLiteral("0.88"), "SELECT $1::numeric(18,2)", QVariant(0.88)},
    };
    for (const BindCase &k : cases) {
        SCOPED_TRACE(k.what);
        // The single value is bound as the only positional parameter, $1.
        const auto r = c->exec(QString::fromUtf8(k.sql), {k.value});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        ASSERT_EQ(r.rows.size(), 1);
        const QVariant got = r.rows[0].at(0);
        // The type is checked on its own so that a cell with the right number but the wrong Qt
        // type, for example a double where qint64 is expected, still fails.
        EXPECT_EQ(got.typeId(), k.expected.typeId()) << got.typeName();
        EXPECT_EQ(got, k.expected) << got.toString().toStdString();
    }
}

TEST(PgConnection, FailuresNameTheProblemAndTheUniqueViolation)
{
    PgCluster *pg = nullptr;
    ZQ_REQUIRE_POSTGRES(pg);
    QString error;
    const QString name = pg->freshDatabase(QStringLiteral("fail"), &error);
    ASSERT_FALSE(name.isEmpty()) << error.toStdString();
    auto c = connect(pg->connectionString(name));
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(
        c->execScript(QStringLiteral("CREATE TABLE t (k integer PRIMARY KEY); INSERT INTO t VALUES (1)"), &error))
        << error.toStdString();

    // The bound key 1 is already stored, so the insert must fail with a result whose SQLSTATE
    // marks a unique violation.
    const auto duplicate = c->exec(QStringLiteral("INSERT INTO t VALUES ($1)"), {1});
    EXPECT_FALSE(duplicate.ok);
    EXPECT_TRUE(duplicate.uniqueViolation()) << duplicate.sqlState.toStdString();
    EXPECT_TRUE(duplicate.error.contains(QLatin1String("duplicate key"))) << duplicate.error.toStdString();

    const auto unknown = c->exec(QStringLiteral("SELECT nothing FROM t"));
    EXPECT_FALSE(unknown.ok);
    // An unknown column is an error too, but not a unique violation, so uniqueViolation must tell
    // the two apart.
    EXPECT_FALSE(unknown.uniqueViolation());
    EXPECT_TRUE(unknown.error.contains(QLatin1String("nothing"))) << unknown.error.toStdString();

    // The second statement of the script fails. The count below proves that the first insert of 2
    // was rolled back with it, leaving only the original row.
    EXPECT_FALSE(c->execScript(QStringLiteral("INSERT INTO t VALUES (2); INSERT INTO t VALUES (1)"), &error));
    EXPECT_TRUE(error.contains(QLatin1String("duplicate key"))) << error.toStdString();
    const auto count = c->exec(QStringLiteral("SELECT count(*) FROM t"));
    ASSERT_TRUE(count.ok) << count.error.toStdString();
    EXPECT_EQ(count.rows[0][0], QVariant(qint64(1))) << "a failed script is one transaction";

    // `affected` reports rows changed by a statement that returns no rows: the single stored key
    // moves from 1 to 11.
    const auto affected = c->exec(QStringLiteral("UPDATE t SET k = k + 10"));
    ASSERT_TRUE(affected.ok) << affected.error.toStdString();
    EXPECT_EQ(affected.affected, 1);
}

TEST(PgConnection, CopiesRowsWithEveryCharacterCopyEscapes)
{
    PgCluster *pg = nullptr;
    ZQ_REQUIRE_POSTGRES(pg);
    QString error;
    const QString name = pg->freshDatabase(QStringLiteral("copy"), &error);
    ASSERT_FALSE(name.isEmpty()) << error.toStdString();
    auto c = connect(pg->connectionString(name));
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(
        c->execScript(QStringLiteral("CREATE TABLE t (n integer, s text, f float8, d timestamp(0), b bytea)"), &error))
        << error.toStdString();

    // Row one puts tab, newline, backslash and carriage return into text and bytea. Row two stores
    // the text \N, which the COPY text form otherwise reads as Null. Row three holds a Null
    // integer, an empty QString, a very large negative float and the latest timestamp.
    const QVector<QVector<QVariant>> rows = {
        {qint64(1), QStringLiteral("tab\there\nline\\back\r"), 0.1 + 0.2, QStringLiteral("2005-03-07 13:45:00"),
         QByteArray("\x00\\N\t", 4)},
        {qint64(2), QStringLiteral("\\N"), QVariant(), QVariant(), QByteArray()},
        {QVariant(), QString(), -1e300, QStringLiteral("9999-12-31 23:59:59"), QVariant()},
    };
    // A copy runs as beginCopy, then any number of copyRow calls, then endCopy. endCopy reports
    // how many rows the server took.
    ASSERT_TRUE(c->beginCopy(QStringLiteral("COPY t (n, s, f, d, b) FROM STDIN"), &error)) << error.toStdString();
    for (const auto &row : rows)
        ASSERT_TRUE(c->copyRow(row, &error)) << error.toStdString();
    qint64 copied = 0;
    ASSERT_TRUE(c->endCopy(&copied, &error)) << error.toStdString();
    EXPECT_EQ(copied, 3);

    // NULLS LAST puts the row whose n is Null third, which is its place in `rows`, so indices line
    // up with the source vector.
    const auto back = c->exec(QStringLiteral("SELECT n, s, f, d, b FROM t ORDER BY n NULLS LAST"));
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    ASSERT_EQ(back.rows.size(), 3);
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 5; ++k) {
            QVariant expected = rows[r][k];
            // Only that one cell, the empty QString sent in row three, is replaced with an empty
            // literal before comparing.
            if (r == 2 && k == 1)
                expected = QStringLiteral("");  // an empty text is not Null
            EXPECT_EQ(back.rows[r][k], expected) << "row " << r << " column " << k;
        }
    }

    // A row the table refuses ends the copy with the server's reason; nothing of it stays.
    ASSERT_TRUE(c->beginCopy(QStringLiteral("COPY t (n) FROM STDIN"), &error)) << error.toStdString();
    // copyRow accepts text the column cannot take. The server's refusal only shows up when endCopy
    // finishes the copy.
    ASSERT_TRUE(c->copyRow({QStringLiteral("not a number")}, &error));
    EXPECT_FALSE(c->endCopy(&copied, &error));
    EXPECT_TRUE(error.contains(QLatin1String("invalid input syntax"))) << error.toStdString();
    const auto count = c->exec(QStringLiteral("SELECT count(*) FROM t"));
    ASSERT_TRUE(count.ok) << count.error.toStdString();
    // The count is still the three rows from the first copy, so nothing of the refused copy was
    // kept.
    EXPECT_EQ(count.rows[0][0], QVariant(qint64(3)));
}

}  // namespace
