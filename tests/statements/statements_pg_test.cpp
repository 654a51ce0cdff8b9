// Every statement of the catalogue on both engines over the same fixture: SQLite as the server
// runs it, PostgreSQL on the fixture copied there (zq_pgcopy) through the PostgreSQL printer. Both
// must give the same rows (values in their stored forms; in the same order where the case says
// the order is given or sorted), the same count of rows written and the same rows in the checks
// after a write, or both fail. One test case per statement, named by its id; every case runs in a
// transaction rolled back on both engines.
#include "common/values.h"
#include "server/db/connection.h"
#include "server/pgcopy/pg_copy.h"
#include "server/pgsql/pg_connection.h"
#include "server/sql/jet_values.h"
#include "server/sql/translator.h"
#include "tests/statements/fixture_databases.h"
#include "tests/statements/statement_catalog.h"
#include "tests/support/pg_cluster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace zq::catalog {
// Declared in the catalogue's namespace so GoogleTest finds it by argument-dependent lookup and
// names a case by its id instead of dumping the Entry's bytes.
void PrintTo(const Entry &entry, std::ostream *out) { *out << entry.id.toStdString(); }
}  // namespace zq::catalog

namespace {

using zq::catalog::Entry;
using zq::catalog::FixtureDatabases;
using zq::catalog::RowOrder;
using Rows = QVector<QVector<QVariant>>;

const zq::catalog::Catalog &catalog()
{
    // A function-local static, loaded on first use. The test registration below reads it, so it
    // exists before any test runs.
    static const zq::catalog::Catalog loaded = zq::catalog::loadCatalog(ZQ_STATEMENTS_FILE);
    return loaded;
}

// What one engine made of a statement.
struct Outcome {
    // Stays false when translation fails, so an untranslatable statement counts as a PostgreSQL
    // failure.
    bool ok = false;
    QString error;
    QString sql;  // the engine's statement (PostgreSQL's, for failures)
    int columns = 0;
    // Filled only by runOnSqlite. difference reads the SQLite side's types for both engines.
    QVector<zq::sql::FieldType> types;  // of the columns, as the translator describes them
    Rows rows;
    qint64 affected = 0;
};

// An invalid QVariant (an unbound or missing value) and a null one of any type both count as Null.
bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

// The same value in the stored forms: Null, numbers by value (1 and 1.0 alike, within 1e-9),
// byte strings by content, everything else (texts, date-times) by its text. In a column the
// translator calls text (iif(c, 1, 'x')) a number counts as its Jet text, as the client's
// dataset reads it: SQLite hands out each value as it comes, PostgreSQL one type per column.
bool sameStored(const QVariant &a, const QVariant &b, zq::sql::FieldType type = zq::sql::FieldType::Unknown)
{
    // Null equals only Null. An empty text is not Null (see the comparison test at the end).
    if (isNull(a) || isNull(b))
        return isNull(a) && isNull(b);
    // Only in a textual column, and only when exactly one side is a number. The number is turned
    // into Jet's text for it and the texts are compared: the tests below show 1 equal to "1" and
    // 0.1 + 0.2 equal to "0.3", but 1 not equal to "1.0".
    if (zq::sql::isTextual(type) && zq::isNumberValue(a) != zq::isNumberValue(b)) {
        const auto text = [](const QVariant &v) {
            if (!zq::isNumberValue(v))
                return v.toString();
            // Doubles go through the double overload; every other number type goes through the
            // 64-bit integer one.
            return QString::fromStdString(v.typeId() == QMetaType::Double
                                              ? zq::sql::jet::numberText(v.toDouble())
                                              : zq::sql::jet::numberText(std::int64_t(v.toLongLong())));
        };
        return text(a) == text(b);
    }
    // Outside textual columns a number never equals a non-number, so qint64 1 and "1" differ.
    if (zq::isNumberValue(a) || zq::isNumberValue(b)) {
        if (!zq::isNumberValue(a) || !zq::isNumberValue(b))
            return false;
        const double x = a.toDouble(), y = b.toDouble();
        // Relative tolerance scaled by the first value, with a floor of 1. For 72 * 0.9 against
        // 64.8 the rounding error is far below 6.48e-8, so they are equal. 64.81 against 64.8
        // differ by 0.01, so they are not. Below magnitude 1 the allowance is an absolute 1e-9.
        return std::fabs(x - y) <= 1e-9 * std::max(1.0, std::fabs(x));
    }
    // A byte string equals only a byte string with the same bytes, never a text holding the same
    // characters.
    if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray)
        return a.typeId() == b.typeId() && a.toByteArray() == b.toByteArray();
    // Texts and date-times compare as exact, case-sensitive strings: "abc" is not "ABC".
    return a.toString() == b.toString();
}

// Renders a value for failure messages only, in the notation of the catalogue's rows lines: NULL,
// x'hex', numbers to 15 significant digits, texts in single quotes.
QString show(const QVariant &v)
{
    if (isNull(v))
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QByteArray)
        return QStringLiteral("x'%1'").arg(QString::fromLatin1(v.toByteArray().toHex()));
    if (zq::isNumberValue(v))
        return QString::number(v.toDouble(), 'g', 15);
    return QLatin1Char('\'') + v.toString() + QLatin1Char('\'');
}

// One line per row, each indented four spaces with " | " between cells. No rows at all gives "(no
// rows)".
QString showRows(const Rows &rows)
{
    QString out;
    for (const auto &row : rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << show(v);
        out += QStringLiteral("    ") + cells.join(QLatin1String(" | ")) + QLatin1Char('\n');
    }
    return rows.isEmpty() ? QStringLiteral("    (no rows)\n") : out;
}

// A key that sorts rows the same way whichever engine's value forms they hold.
QString rowKey(const QVector<QVariant> &row)
{
    // Numbers use 12 significant digits, so qint64 1 and 1.0 from the two engines get the same key
    // "1". The key orders numbers as text ("10" before "9"), but both sides are sorted with it
    // alike, so equal rows end up in the same positions. U+001F between cells keeps the cell
    // boundaries in the key.
    QStringList cells;
    for (const QVariant &v : row)
        cells << (zq::isNumberValue(v) ? QString::number(v.toDouble(), 'g', 12) : show(v));
    return cells.join(QChar(0x1f));
}

bool sameRow(const QVector<QVariant> &a, const QVector<QVariant> &b, const QVector<zq::sql::FieldType> &types)
{
    // Rows of different widths never match.
    if (a.size() != b.size())
        return false;
    for (qsizetype k = 0; k < a.size(); ++k) {
        // types.value gives a default-constructed FieldType past its end, for instance for
        // outcomes whose types were never filled.
        if (!sameStored(a[k], b[k], types.value(k)))
            return false;
    }
    return true;
}

// Empty when the two results agree: in order when `ordered`, else as collections of rows.
QString difference(const Outcome &sqlite, const Outcome &postgres, bool ordered)
{
    // Built once and appended to whichever failure is found, so every message shows both results
    // and the translated statement.
    const QString listing = QStringLiteral("SQLite:\n") + showRows(sqlite.rows) + QStringLiteral("PostgreSQL:\n")
        + showRows(postgres.rows) + QStringLiteral("PostgreSQL's statement: ") + postgres.sql;
    if (sqlite.columns != postgres.columns)
        return QStringLiteral("%1 columns from SQLite, %2 from PostgreSQL\n").arg(sqlite.columns).arg(postgres.columns)
            + listing;
    if (sqlite.rows.size() != postgres.rows.size())
        return QStringLiteral("%1 rows from SQLite, %2 from PostgreSQL\n")
                   .arg(sqlite.rows.size())
                   .arg(postgres.rows.size())
            + listing;
    // Copies, so sorting leaves the outcomes as the engines returned them.
    Rows a = sqlite.rows, b = postgres.rows;
    // Unordered results are both sorted by rowKey and then compared pairwise. {1},{2} against
    // {2},{1} agree; {1},{2} against {2},{2} do not, because the sorted second rows 2 and 2 match
    // but the first rows 1 and 2 do not.
    if (!ordered) {
        const auto byKey = [](const QVector<QVariant> &x, const QVector<QVariant> &y) { return rowKey(x) < rowKey(y); };
        std::sort(a.begin(), a.end(), byKey);
        std::sort(b.begin(), b.end(), byKey);
    }
    for (qsizetype r = 0; r < a.size(); ++r) {
        // The column types come from the SQLite side, so a textual column is judged the same way
        // whichever engine holds the number.
        if (!sameRow(a[r], b[r], sqlite.types))
            return QStringLiteral("row %1 differs%2\n")
                       .arg(r + 1)
                       .arg(ordered ? QString() : QStringLiteral(" (rows sorted)"))
                + listing;
    }
    return {};
}

// Rows in the order of the case's sort keys (compared as SQLite's test of the order does).
bool sortedOn(const Rows &rows, const QVector<int> &columns, const QVector<bool> &descending)
{
    // Checks each adjacent pair. The first key that differs decides; keys that tie pass to the
    // next key, and a pair tying on all keys is accepted. With keys A ascending and B descending,
    // rows (1,5) then (1,7) tie on A. B gives -1, flipped to 1, so the result is false.
    for (qsizetype r = 1; r < rows.size(); ++r) {
        for (qsizetype k = 0; k < columns.size(); ++k) {
            const QVariant &x = rows[r - 1][columns[k]], &y = rows[r][columns[k]];
            int order = 0;
            // Null counts as lower than any value: first when ascending, last when descending.
            if (isNull(x) || isNull(y))
                order = isNull(x) == isNull(y) ? 0 : (isNull(x) ? -1 : 1);
            else if (zq::isNumberValue(x) && zq::isNumberValue(y))
                order = x.toDouble() < y.toDouble() ? -1 : (x.toDouble() > y.toDouble() ? 1 : 0);
            else
                order = QString::compare(x.toString(), y.toString(), Qt::CaseInsensitive);
            if (descending[k])
                order = -order;
            if (order < 0)
                break;
            if (order > 0)
                return false;
        }
    }
    return true;
}

// Holds the two PostgreSQL copies of the fixture for the whole process. If setting them up fails,
// problem_ keeps the first reason, and every test asserts on it.
class Engines {
public:
    // Created by the first test that gets past the installed check, so nothing is copied when
    // PostgreSQL is absent.
    static Engines &instance()
    {
        static Engines engines;
        return engines;
    }
    QString problem() const { return problem_; }
    zq::pg::PgConnection *postgres(const QString &database)
    {
        // Any database name other than "registry" gets the account copy.
        return database == QLatin1String("registry") ? registry_.get() : account_.get();
    }

    // Puts every autonumber back where it was: PostgreSQL's sequences do not roll back.
    bool resetSequences(zq::pg::PgConnection &c, QString *error)
    {
        // A connection with no recorded sequences gets an empty list and nothing is reset.
        for (const auto &[sequence, value] : sequences_.value(&c)) {
            // The third argument turns the stored 0/1 back into setval's is_called flag. Restoring
            // both values makes the next nextval return what it did right after the copy. The
            // value is raised to at least 1, the default minimum of a PostgreSQL sequence.
            const auto r = c.exec(QStringLiteral("SELECT setval($1, $2, $3 = 1)"),
                                  {sequence, std::max<qint64>(value.first, 1), value.second});
            // Stops at the first failing sequence; the ones after it keep their current values.
            if (!r.ok) {
                *error = r.error;
                return false;
            }
        }
        return true;
    }

private:
    Engines()
    {
        zq::test::PgCluster *pg = zq::test::PgCluster::shared();
        if (!pg) {
            problem_ = zq::test::PgCluster::startProblem();
            return;
        }
        FixtureDatabases &fixture = FixtureDatabases::instance();
        // The SQLite fixture must already be loaded, since it is the source of the copy.
        if (!fixture.problem().isEmpty()) {
            problem_ = fixture.problem();
            return;
        }
        account_ = copy(*pg, *fixture.connection(QStringLiteral("account")), QStringLiteral("statements_account"));
        // The registry is copied only after the account copy succeeds. problem_ then holds the
        // account copy's failure, not a later one.
        if (account_)
            registry_ =
                copy(*pg, *fixture.connection(QStringLiteral("registry")), QStringLiteral("statements_registry"));
    }

    std::unique_ptr<zq::pg::PgConnection> copy(zq::test::PgCluster &pg, zq::db::Connection &source,
                                               const QString &prefix)
    {
        QString error;
        const QString name = pg.freshDatabase(prefix, &error);
        if (name.isEmpty()) {
            problem_ = error;
            return nullptr;
        }
        auto target = zq::pg::PgConnection::open(pg.connectionString(name), &error);
        if (!target) {
            problem_ = error;
            return nullptr;
        }
        const auto copied = zq::pgcopy::copyDatabase(source, *target);
        if (!copied.ok) {
            problem_ = QStringLiteral("the fixture does not copy into PostgreSQL: ") + copied.error;
            return nullptr;
        }
        // Every sequence in the public schema. The regclass text is a name that can be put
        // straight into a FROM clause.
        const auto sequences = target->exec(
            QStringLiteral("SELECT c.oid::regclass::text FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                           "WHERE c.relkind = 'S' AND n.nspname = 'public'"));
        if (!sequences.ok) {
            problem_ = sequences.error;
            return nullptr;
        }
        for (const auto &row : sequences.rows) {
            const QString sequence = row[0].toString();
            // Read right after the copy, so each reset returns the sequence to the fixture's
            // state.
            const auto state =
                target->exec(QStringLiteral("SELECT last_value, CAST(is_called AS integer) FROM %1").arg(sequence));
            if (!state.ok) {
                problem_ = state.error;
                return nullptr;
            }
            // Keyed by the object's address. Moving the unique_ptr into account_ or registry_
            // moves only the pointer, so the key stays valid.
            sequences_[target.get()].append({sequence, {state.rows[0][0].toLongLong(), state.rows[0][1].toLongLong()}});
        }
        return target;
    }

    std::unique_ptr<zq::pg::PgConnection> account_;
    std::unique_ptr<zq::pg::PgConnection> registry_;
    // For each connection, its sequences with their last_value and is_called (stored as 0 or 1).
    QHash<const zq::pg::PgConnection *, QVector<std::pair<QString, std::pair<qint64, qint64>>>> sequences_;
    QString problem_;
};

Outcome runOnSqlite(zq::db::Connection &c, const QString &sql, const zq::db::Parameters &params)
{
    // The field types recorded here are the only column types difference sees, for both engines.
    const zq::db::QueryResult r = zq::db::runJet(c, sql, params);
    Outcome o;
    o.ok = r.ok;
    o.error = r.error;
    o.columns = int(r.fields.size());
    for (const auto &field : r.fields)
        o.types << field.type;
    o.rows = r.rows;
    o.affected = r.rowsAffected;
    return o;
}

// The statement translated for PostgreSQL, its parameters bound in the translation's order.
Outcome runOnPostgres(zq::pg::PgConnection &c, const zq::sql::Catalog &schema, const QString &sql,
                      const zq::db::Parameters &params)
{
    Outcome o;
    // Translated against the SQLite schema. On failure the outcome keeps ok false and an empty
    // sql.
    const auto translated = zq::sql::translateToPostgres(sql, &schema);
    if (!translated.ok) {
        o.error = translated.error.message;
        return o;
    }
    o.sql = translated.translation.sql;
    QVariantList values;
    int positional = 0;
    // An empty name is a positional parameter, taken in turn from params.positional. Past the end
    // of that list, value() gives an invalid QVariant.
    for (const QString &name : translated.translation.parameters) {
        if (name.isEmpty()) {
            values << params.positional.value(positional++);
            continue;
        }
        QVariant value;
        // Named parameters match regardless of case. When two names differ only by case, the last
        // one in the map wins; an absent name binds an invalid QVariant.
        for (auto it = params.named.constBegin(); it != params.named.constEnd(); ++it) {
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                value = it.value();
        }
        values << value;
    }
    const zq::pg::PgResult r = c.exec(o.sql, values);
    o.ok = r.ok;
    o.error = r.error;
    // Writes count as zero columns; their result rows are never compared, only the affected count.
    o.columns = translated.translation.kind == zq::sql::StatementKind::Select ? int(r.columns.size()) : 0;
    o.rows = r.rows;
    o.affected = r.affected;
    return o;
}

class BothEngines : public ::testing::TestWithParam<Entry> {};

TEST_P(BothEngines, GiveTheSameRows)
{
    const Entry &entry = GetParam();
    if (!zq::test::PgCluster::installed())
        GTEST_SKIP() << zq::test::PgCluster::notInstalledMessage().toStdString();
    Engines &engines = Engines::instance();
    ASSERT_TRUE(engines.problem().isEmpty()) << engines.problem().toStdString();
    zq::db::Connection *sqlite = FixtureDatabases::instance().connection(entry.database);
    zq::pg::PgConnection *postgres = engines.postgres(entry.database);
    ASSERT_NE(sqlite, nullptr);
    ASSERT_NE(postgres, nullptr);
    const zq::sql::Catalog &schema = sqlite->catalog();
    // where names the case, its line and its statement at the top of every failure message.
    const zq::db::Parameters params = zq::catalog::parametersOf(entry);
    const std::string where = (entry.id + " (line " + QString::number(entry.line) + ")\n" + entry.sql).toStdString();

    zq::db::Transaction transaction(*sqlite);
    ASSERT_TRUE(transaction.active()) << transaction.error().toStdString();
    QString error;
    ASSERT_TRUE(postgres->execScript(QStringLiteral("BEGIN"), &error)) << error.toStdString();
    // The destructor runs on every way out of the test, including failed ASSERTs. It rolls
    // PostgreSQL back and then restores its sequences. Declared after transaction, it is destroyed
    // first.
    struct RollBack {
        Engines &engines;
        zq::pg::PgConnection &c;
        ~RollBack()
        {
            QString ignored;
            c.execScript(QStringLiteral("ROLLBACK"), &ignored);
            engines.resetSequences(c, &ignored);
        }
    } rollBack{engines, *postgres};

    // SQLite runs first, then PostgreSQL, each inside its own open transaction.
    const Outcome onSqlite = runOnSqlite(*sqlite, entry.sql, params);
    const Outcome onPostgres = runOnPostgres(*postgres, schema, entry.sql, params);
    // When SQLite fails, the only requirement is that PostgreSQL fails too; the two error messages
    // are not compared.
    if (!onSqlite.ok) {
        EXPECT_FALSE(onPostgres.ok) << where << "\nSQLite failed (" << onSqlite.error.toStdString()
                                    << "), PostgreSQL did not:\n"
                                    << onPostgres.sql.toStdString();
        return;
    }
    ASSERT_TRUE(onPostgres.ok) << where << "\nPostgreSQL failed: " << onPostgres.error.toStdString() << "\n"
                               << onPostgres.sql.toStdString();

    // Writes compare only the number of rows written; rows left behind are covered by the checks
    // below.
    if (entry.isDml()) {
        EXPECT_EQ(onSqlite.affected, onPostgres.affected) << where << "\n" << onPostgres.sql.toStdString();
    } else {
        // Only Given compares row by row. Sorted is compared as a collection first, then its key
        // order is tested separately.
        const bool ordered = entry.result.order == RowOrder::Given;
        const QString different = difference(onSqlite, onPostgres, ordered);
        EXPECT_TRUE(different.isEmpty()) << where << "\n" << different.toStdString();
        if (different.isEmpty() && entry.result.order == RowOrder::Sorted) {
            // Rows that tie on the sort keys may come in either order; the keys must be in order.
            const auto translated = zq::sql::translateToPostgres(entry.sql, &schema);
            QVector<int> columns;
            QVector<bool> descending;
            for (const auto &key : entry.result.sortKeys) {
                for (int k = 0; k < translated.translation.columns.size(); ++k) {
                    if (translated.translation.columns[k].name.compare(key.column, Qt::CaseInsensitive) == 0) {
                        columns << k;
                        descending << key.descending;
                        break;
                    }
                }
            }
            ASSERT_EQ(columns.size(), entry.result.sortKeys.size()) << where;
            // Only PostgreSQL's order is tested here.
            EXPECT_TRUE(sortedOn(onPostgres.rows, columns, descending))
                << where << "\nPostgreSQL's rows are not in order:\n"
                << showRows(onPostgres.rows).toStdString();
        }
    }
    // Checks run inside the same transactions after the statement, without parameters, so they see
    // what the write left. A check that fails on either engine stops the test.
    for (const auto &check : entry.checks) {
        const Outcome checkedSqlite = runOnSqlite(*sqlite, check.sql, {});
        const Outcome checkedPostgres = runOnPostgres(*postgres, schema, check.sql, {});
        const std::string checkWhere = where + "\ncheck: " + check.sql.toStdString();
        ASSERT_TRUE(checkedSqlite.ok) << checkWhere << "\n" << checkedSqlite.error.toStdString();
        ASSERT_TRUE(checkedPostgres.ok) << checkWhere << "\n"
                                        << checkedPostgres.error.toStdString() << "\n"
                                        << checkedPostgres.sql.toStdString();
        const QString different = difference(checkedSqlite, checkedPostgres, check.expect.order == RowOrder::Given);
        EXPECT_TRUE(different.isEmpty()) << checkWhere << "\n" << different.toStdString();
    }
}

std::string caseName(const ::testing::TestParamInfo<Entry> &info)
{
    return zq::catalog::sanitizedName(info.param.id).toStdString();
}

// One test per catalogue entry. Each is named Catalog/BothEngines.GiveTheSameRows/ followed by its
// sanitized id.
INSTANTIATE_TEST_SUITE_P(Catalog, BothEngines, ::testing::ValuesIn(catalog().entries), caseName);

// ---- Jet expressions ---------------------------------------------------------------------

struct Expression {
    QString text;
    int line = 0;
};
void PrintTo(const Expression &e, std::ostream *out) { *out << e.text.toStdString(); }

QVector<Expression> jetExpressions()
{
    QVector<Expression> expressions;
    // Each trimmed line that is neither blank nor starting with "#" is one expression. Its line
    // number, counted from 1, names the test.
    const QStringList lines =
        FixtureDatabases::readText(QStringLiteral(ZQ_JET_EXPRESSIONS_FILE)).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            expressions.append({line, i + 1});
    }
    return expressions;
}

class JetExpressionOnBothEngines : public ::testing::TestWithParam<Expression> {};

TEST_P(JetExpressionOnBothEngines, GivesTheSameValue)
{
    const Expression &e = GetParam();
    if (!zq::test::PgCluster::installed())
        GTEST_SKIP() << zq::test::PgCluster::notInstalledMessage().toStdString();
    Engines &engines = Engines::instance();
    ASSERT_TRUE(engines.problem().isEmpty()) << engines.problem().toStdString();
    zq::db::Connection *sqlite = FixtureDatabases::instance().connection(QStringLiteral("account"));
    zq::pg::PgConnection *postgres = engines.postgres(QStringLiteral("account"));
    // Each expression becomes a one-column, one-row SELECT on the account database.
    const QString sql = QStringLiteral("SELECT %1 AS v").arg(e.text);
    const std::string where = QStringLiteral("line %1: %2").arg(e.line).arg(sql).toStdString();

    // SQLite runs with no transaction here; PostgreSQL runs between BEGIN and ROLLBACK, and its
    // sequences are not reset afterwards.
    const Outcome onSqlite = runOnSqlite(*sqlite, sql, {});
    QString error;
    ASSERT_TRUE(postgres->execScript(QStringLiteral("BEGIN"), &error)) << error.toStdString();
    const Outcome onPostgres = runOnPostgres(*postgres, sqlite->catalog(), sql, {});
    // Rolled back before anything is asserted, so a failure below cannot leave the transaction
    // open; any error from the rollback is dropped.
    postgres->execScript(QStringLiteral("ROLLBACK"), &error);
    if (!onSqlite.ok) {
        EXPECT_FALSE(onPostgres.ok) << where << "\nSQLite failed (" << onSqlite.error.toStdString()
                                    << "), PostgreSQL gave " << showRows(onPostgres.rows).toStdString()
                                    << onPostgres.sql.toStdString();
        return;
    }
    ASSERT_TRUE(onPostgres.ok) << where << "\nSQLite gave " << showRows(onSqlite.rows).toStdString()
                               << "PostgreSQL failed: " << onPostgres.error.toStdString() << "\n"
                               << onPostgres.sql.toStdString();
    // A single row, so order makes no difference.
    const QString different = difference(onSqlite, onPostgres, true);
    EXPECT_TRUE(different.isEmpty()) << where << "\n" << different.toStdString();
}

std::string expressionName(const ::testing::TestParamInfo<Expression> &info)
{
    return "line" + std::to_string(info.param.line);
}

INSTANTIATE_TEST_SUITE_P(Jet, JetExpressionOnBothEngines, ::testing::ValuesIn(jetExpressions()), expressionName);

// The comparison itself: a runner that called everything the same would pass every case.
TEST(BothEnginesComparison, TellsStoredValuesApart)
{
    EXPECT_TRUE(sameStored(QVariant(qint64(1)), QVariant(1.0)));
    // 72 * 0.9 is not exactly 64.8 in double arithmetic, but it falls within the tolerance.
    EXPECT_TRUE(sameStored(QVariant(72 * 0.9), QVariant(64.8)));
    EXPECT_FALSE(sameStored(QVariant(64.81), QVariant(64.8)));
    EXPECT_FALSE(sameStored(QVariant(qint64(1)), QVariant(QStringLiteral("1"))));
    EXPECT_FALSE(sameStored(QVariant(), QVariant(QString(""))));
    EXPECT_FALSE(sameStored(QVariant(QStringLiteral("abc")), QVariant(QStringLiteral("ABC"))));
    EXPECT_TRUE(
        sameStored(QVariant(QStringLiteral("2005-03-07 00:00:00")), QVariant(QStringLiteral("2005-03-07 00:00:00"))));
    EXPECT_FALSE(sameStored(QVariant(QByteArray("a")), QVariant(QStringLiteral("a"))));
    // With a Text column type, a number and its Jet text compare equal; "1.0" is not the Jet text
    // of 1.
    EXPECT_TRUE(sameStored(QVariant(qint64(1)), QVariant(QStringLiteral("1")), zq::sql::FieldType::Text));
    EXPECT_TRUE(sameStored(QVariant(0.1 + 0.2), QVariant(QStringLiteral("0.3")), zq::sql::FieldType::Text));
    EXPECT_FALSE(sameStored(QVariant(qint64(1)), QVariant(QStringLiteral("1.0")), zq::sql::FieldType::Text));

    // The types lists are left empty, so sameRow passes a default FieldType for each cell.
    Outcome a, b;
    a.columns = b.columns = 1;
    a.rows = {{qint64(1)}, {qint64(2)}};
    b.rows = {{qint64(2)}, {qint64(1)}};
    EXPECT_TRUE(difference(a, b, false).isEmpty());
    EXPECT_FALSE(difference(a, b, true).isEmpty());
    b.rows = {{qint64(2)}, {qint64(2)}};
    EXPECT_FALSE(difference(a, b, false).isEmpty());
}

}  // namespace
