// Runs every catalogued client statement on the fixture databases and compares its rows
// (or, for INSERT/UPDATE/DELETE, its affected count and the rows of its checks) with the
// expectations written beside it. One test case per statement, named by its id.
#include "common/values.h"
#include "server/db/connection.h"
#include "tests/statements/fixture_databases.h"
#include "tests/statements/statement_catalog.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace zq::catalog {
// A failing case names its statement instead of dumping the parameter's bytes.
void PrintTo(const Entry &entry, std::ostream *out) { *out << entry.id.toStdString(); }
}  // namespace zq::catalog

using zq::catalog::Entry;
using zq::catalog::ExpectedCell;
using zq::catalog::RowExpectation;
using zq::catalog::RowOrder;

namespace {

// A function-local static, so the catalog is read on the first call, which is the suite's
// instantiation at registration time, and is then shared with the catalog tests below.
const zq::catalog::Catalog &catalog()
{
    static const zq::catalog::Catalog loaded = zq::catalog::loadCatalog(ZQ_STATEMENTS_FILE);
    return loaded;
}

// Renders a value for failure listings: NULL, bytes as x'hex', doubles to 15 significant digits,
// other numbers bare, and text in single quotes, with an empty text shown as ''.
QString show(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return "NULL";
    if (value.typeId() == QMetaType::QByteArray)
        return "x'" + QString::fromLatin1(value.toByteArray().toHex()) + "'";
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 15);
    if (zq::isNumberValue(value))
        return value.toString();
    const QString text = value.toString();
    return text.isEmpty() ? QString("''") : "'" + text + "'";
}

// Numbers compare within a relative 1e-9; text exactly; yes/no columns as true/false or 0/1.
bool cellMatches(const QString &written, const QVariant &actual, QString *why)
{
    // The written cell is parsed once; its kind decides the rule, and a NULL expectation accepts
    // only a null or invalid value.
    const ExpectedCell cell = zq::catalog::parseCell(written);
    const bool actualNull = !actual.isValid() || actual.isNull();
    if (cell.kind == ExpectedCell::Kind::Null)
        return actualNull;
    // Any non-null expectation fails on a null value, including '' (an empty text is not NULL).
    if (actualNull)
        return false;
    // Bytes must come back as a QByteArray whose content equals the hex after x', e.g. x'ffd8'
    // against the two bytes 0xff 0xd8.
    if (cell.kind == ExpectedCell::Kind::Bytes)
        return actual.typeId() == QMetaType::QByteArray
            && actual.toByteArray() == QByteArray::fromHex(cell.text.toLatin1());
    // A number never matches a quoted text, so '1' fails against 1; true and false are matched
    // case-insensitively by zero-ness, so false rejects -1.
    if (zq::isNumberValue(actual)) {
        if (cell.kind == ExpectedCell::Kind::QuotedText) {
            *why = "a text was expected, the engine gave a number";
            return false;
        }
        const double got = actual.toDouble();
        const QString lower = cell.text.toLower();
        if (lower == "true")
            return got != 0;
        if (lower == "false")
            return got == 0;
        bool ok = false;
        const double wanted = cell.text.toDouble(&ok);
        if (!ok) {
            *why = "a number came back where the text " + cell.text + " was expected";
            return false;
        }
        // The tolerance is relative above magnitude 1 and absolute below it, e.g. 72*0.9 gives
        // about 64.80000000000001, off from 64.8 by about 1e-14, well under 6.48e-8, while 64.9 is
        // off by 0.1 and fails.
        return std::fabs(got - wanted) <= 1e-9 * std::max(1.0, std::fabs(wanted));
    }
    // Non-number values compare as exact text with the written text (the tests below show quotes
    // are not part of it), so 0001 matches only 0001 and 1 does not match 1.0.
    return actual.toString() == cell.text;
}

struct Table {
    QVector<int> columnIndex;         // result column for each listed column
    QVector<QVector<QVariant>> rows;  // only the listed columns
};

// A name of the form #n picks the nth result column counting from 1, e.g. #2 gives index 1, while
// #0, a number past the end or no number gives -1. Otherwise the first field whose name matches
// case-insensitively is used.
int findColumn(const zq::db::QueryResult &result, const QString &column)
{
    if (column.startsWith('#')) {
        bool ok = false;
        const int position = column.mid(1).toInt(&ok);
        return ok && position >= 1 && position <= result.fields.size() ? position - 1 : -1;
    }
    for (int i = 0; i < result.fields.size(); ++i)
        if (result.fields[i].name.compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Lists the projected rows in the expectation's column order so the two listings line up.
QString describeRows(const QStringList &columns, const QVector<QVector<QVariant>> &rows)
{
    QString out = "    " + columns.join(" | ") + "\n";
    for (const auto &row : rows) {
        QStringList cells;
        for (const QVariant &value : row)
            cells << show(value);
        out += "    " + cells.join(" | ") + "\n";
    }
    if (rows.isEmpty())
        out += "    (no rows)\n";
    return out;
}

QString describeExpected(const RowExpectation &expect)
{
    QString out = "    " + expect.columns.join(" | ") + "\n";
    for (const QStringList &row : expect.rows)
        out += "    " + row.join(" | ") + "\n";
    if (expect.rows.isEmpty())
        out += "    (no rows)\n";
    return out;
}

// Stops at the first cell that differs, leaving that cell's reason in why.
bool rowMatches(const QStringList &expected, const QVector<QVariant> &actual, QString *why)
{
    for (int c = 0; c < expected.size(); ++c)
        if (!cellMatches(expected[c], actual[c], why))
            return false;
    return true;
}

// Orders two values the way a sort key of the result sees them: numbers by value, else text.
int compareValues(const QVariant &a, const QVariant &b)
{
    // Null sorts before every other value, and two nulls are equal.
    const bool aNull = !a.isValid() || a.isNull();
    const bool bNull = !b.isValid() || b.isNull();
    if (aNull || bNull)
        return aNull == bNull ? 0 : (aNull ? -1 : 1);
    // Numeric comparison applies only when both sides are numbers, so 9 before 10; a mixed pair
    // falls back to text, where "10" comes before "9".
    if (zq::isNumberValue(a) && zq::isNumberValue(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::compare(a.toString(), b.toString());
}

// Compares a result with its expectation; returns an empty text when they agree.
QString compareResult(const zq::db::QueryResult &result, const RowExpectation &expect)
{
    // All listed columns are resolved before any row is read, and a missing one is reported
    // together with the names the result did have.
    QVector<int> indexes;
    for (const QString &column : expect.columns) {
        const int index = findColumn(result, column);
        if (index < 0) {
            QStringList names;
            for (const auto &field : result.fields)
                names << field.name;
            return "column " + column + " is not in the result (" + names.join(", ") + ")";
        }
        indexes << index;
    }
    QVector<QVector<QVariant>> actual;
    // Projects each result row onto the listed columns; a row shorter than a column's index yields
    // a null cell there.
    for (const auto &row : result.rows) {
        QVector<QVariant> picked;
        for (int index : indexes)
            picked << (index < row.size() ? row[index] : QVariant());
        actual << picked;
    }
    const QString listing =
        "expected:\n" + describeExpected(expect) + "actual:\n" + describeRows(expect.columns, actual);

    // A row-count mismatch is reported first, so the matching below can index expected and actual
    // rows alike.
    if (actual.size() != expect.rows.size())
        return QString("%1 rows expected, %2 came back\n").arg(expect.rows.size()).arg(actual.size()) + listing;

    QString why;
    // With Given order, row r must match expected row r, and the first differing row is reported.
    if (expect.order == RowOrder::Given) {
        for (int r = 0; r < actual.size(); ++r)
            if (!rowMatches(expect.rows[r], actual[r], &why))
                return QString("row %1 differs %2\n").arg(r + 1).arg(why) + listing;
        return {};
    }

    // Otherwise each expected row claims the first unclaimed actual row that matches it. The used
    // flags stop one actual row from satisfying two equal expected rows, e.g. expected 1,1 against
    // actual 1,2 fails on the second 1.
    QVector<bool> used(actual.size(), false);
    for (const QStringList &wanted : expect.rows) {
        bool found = false;
        for (int r = 0; r < actual.size() && !found; ++r) {
            if (used[r] || !rowMatches(wanted, actual[r], &why))
                continue;
            used[r] = true;
            found = true;
        }
        if (!found)
            return "no result row matches " + wanted.join(" | ") + " " + why + "\n" + listing;
    }

    // For Sorted, the row set has already matched, and this checks adjacent pairs of the full
    // result by the sort keys in turn: the first unequal key decides the pair, equal values pass
    // to the next key, and descending flips the sign. Keys are looked up in the whole result, so a
    // sort column need not be among the listed ones.
    if (expect.order == RowOrder::Sorted) {
        for (const auto &key : expect.sortKeys) {
            if (findColumn(result, key.column) < 0)
                return "sort column " + key.column + " is not in the result";
        }
        for (int r = 1; r < result.rows.size(); ++r) {
            for (const auto &key : expect.sortKeys) {
                const int index = findColumn(result, key.column);
                int order = compareValues(result.rows[r - 1][index], result.rows[r][index]);
                if (key.descending)
                    order = -order;
                if (order < 0)
                    break;
                if (order > 0)
                    return QString("rows %1 and %2 are out of order on %3\n").arg(r).arg(r + 1).arg(key.column)
                        + listing;
            }
        }
    }
    return {};
}

class StatementTest : public ::testing::TestWithParam<Entry> {};

TEST_P(StatementTest, ReturnsTheExpectedRows)
{
    const Entry &entry = GetParam();
    zq::catalog::FixtureDatabases &fixture = zq::catalog::FixtureDatabases::instance();
    // A fixture that failed to build fails every case with its reason, rather than each case
    // failing on a missing connection.
    ASSERT_TRUE(fixture.problem().isEmpty()) << fixture.problem().toStdString();
    zq::db::Connection *connection = fixture.connection(entry.database);
    ASSERT_NE(connection, nullptr);

    // Every case sees the fixture as written: whatever a case changes is rolled back.
    zq::db::Transaction transaction(*connection);
    ASSERT_TRUE(transaction.active()) << transaction.error().toStdString();

    // Every failure message starts with the statement's id, its catalog line and its SQL.
    const std::string where = (entry.id + " (line " + QString::number(entry.line) + ")\n" + entry.sql).toStdString();
    const zq::db::QueryResult result = zq::db::runJet(*connection, entry.sql, zq::catalog::parametersOf(entry));

    // A statement expected to fail passes only if it fails with a message containing the expected
    // text, case-insensitively; nothing else is checked for it.
    if (!entry.error.isEmpty()) {
        EXPECT_FALSE(result.ok) << where << "\nthe statement should have failed";
        EXPECT_TRUE(result.error.contains(entry.error, Qt::CaseInsensitive))
            << where << "\nerror: " << result.error.toStdString()
            << "\nexpected to contain: " << entry.error.toStdString();
        return;
    }
    ASSERT_TRUE(result.ok) << where << "\nerror: " << result.error.toStdString();

    // Result rows, affected count and checks are independent expectations, and an entry may carry
    // any of them.
    if (entry.result.present) {
        const QString difference = compareResult(result, entry.result);
        EXPECT_TRUE(difference.isEmpty()) << where << "\n" << difference.toStdString();
    }
    if (entry.affected) {
        EXPECT_EQ(result.rowsAffected, *entry.affected) << where;
    }
    // Checks run on the same connection inside the open transaction, so they see the statement's
    // changes before the rollback; a failing check query stops the case.
    for (const auto &check : entry.checks) {
        const zq::db::QueryResult checked = zq::db::runJet(*connection, check.sql);
        const std::string checkWhere = where + "\ncheck: " + check.sql.toStdString();
        ASSERT_TRUE(checked.ok) << checkWhere << "\nerror: " << checked.error.toStdString();
        const QString difference = compareResult(checked, check.expect);
        EXPECT_TRUE(difference.isEmpty()) << checkWhere << "\n" << difference.toStdString();
    }
}

// Test names come from the sanitized id, so each case is reported under its statement.
std::string caseName(const ::testing::TestParamInfo<Entry> &info)
{
    return zq::catalog::sanitizedName(info.param.id).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Catalog, StatementTest, ::testing::ValuesIn(catalog().entries), caseName);

TEST(StatementCatalog, ParsesWithUniqueIdsAndAnExpectationForEveryStatement)
{
    const auto &loaded = catalog();
    // Errors collected while loading are reported here, and an empty catalog fails outright.
    EXPECT_TRUE(loaded.errors.isEmpty()) << loaded.errors.join("\n").toStdString();
    ASSERT_FALSE(loaded.entries.isEmpty());
    for (const Entry &entry : loaded.entries) {
        // Each entry must expect something and must carry a comment saying where the client sends
        // it from.
        EXPECT_TRUE(entry.hasExpectation()) << entry.id.toStdString() << " has nothing to check";
        EXPECT_FALSE(entry.comment.isEmpty()) << entry.id.toStdString() << " does not say where it is sent from";
    }
}

// The comparison rules themselves: a runner that accepted everything would make every case pass.
TEST(StatementCatalog, CellComparisonIsStrictAboutTypesAndNull)
{
    // The reason text is shared and never inspected here; only the verdicts are.
    QString why;
    EXPECT_TRUE(cellMatches("1", QVariant(qint64(1)), &why));
    EXPECT_TRUE(cellMatches("1", QVariant(1.0), &why));
    EXPECT_TRUE(cellMatches("64.8", QVariant(72 * 0.9), &why));
    EXPECT_FALSE(cellMatches("64.9", QVariant(72 * 0.9), &why));
    EXPECT_FALSE(cellMatches("'1'", QVariant(qint64(1)), &why));
    EXPECT_FALSE(cellMatches("1", QVariant(QString("1.0")), &why));
    EXPECT_TRUE(cellMatches("0001", QVariant(QString("0001")), &why));
    EXPECT_FALSE(cellMatches("0001", QVariant(QString("1")), &why));
    EXPECT_TRUE(cellMatches("''", QVariant(QString("")), &why));
    EXPECT_FALSE(cellMatches("''", QVariant(), &why));
    EXPECT_FALSE(cellMatches("NULL", QVariant(QString("")), &why));
    EXPECT_TRUE(cellMatches("NULL", QVariant(), &why));
    EXPECT_TRUE(cellMatches("true", QVariant(qint64(1)), &why));
    EXPECT_TRUE(cellMatches("false", QVariant(qint64(0)), &why));
    EXPECT_FALSE(cellMatches("false", QVariant(qint64(-1)), &why));
    EXPECT_TRUE(cellMatches("'a | b'", QVariant(QString("a | b")), &why));
    EXPECT_TRUE(cellMatches("x'ffd8'", QVariant(QByteArray::fromHex("ffd8")), &why));
}

TEST(StatementCatalog, RowsSplitOutsideQuotes)
{
    // The | separator splits only outside quotes, and a doubled quote stays inside its quoted
    // cell.
    EXPECT_EQ(zq::catalog::splitRow("a | 'b | c' | NULL"), (QStringList{"a", "'b | c'", "NULL"}));
    EXPECT_EQ(zq::catalog::splitRow("'it''s' | 2"), (QStringList{"'it''s'", "2"}));
}

}  // namespace
