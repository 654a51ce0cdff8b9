// The translator end to end: client statements are translated and run on an in-memory
// SQLite database with the Jet functions registered; expected rows follow Jet's meaning
// of each statement on the small data set below.
#include "server/sql/jet_functions.h"
#include "server/sql/translator.h"
#include "server/sql/types.h"

#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace {

using zq::sql::Catalog;
using zq::sql::ColumnInfo;
using zq::sql::FieldType;
using zq::sql::StatementKind;
using zq::sql::Translation;

// Deleter for the connection handle, so the database is closed when the fixture's `db_` is reset
// or destroyed, even if `SetUp` stops early after an assertion.
struct DatabaseCloser {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
// Deleter for prepared statements, so every early return in the helpers below still finalizes the
// statement it prepared.
struct StatementFinalizer {
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Prepared = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Reads declared column types the way the server does: PRAGMA table_info.
class PragmaCatalog : public Catalog {
public:
    // Keeps the connection without owning it. The fixture declares `catalog_` after `db_`, so the
    // catalogue is destroyed first and never outlives the handle.
    explicit PragmaCatalog(sqlite3 *db) : db_(db) {}

    std::optional<QVector<ColumnInfo>> tableColumns(const QString &table) const override
    {
        sqlite3_stmt *raw = nullptr;
        const QByteArray sql = "SELECT name, type, pk, \"notnull\" FROM pragma_table_info(?1)";
        if (sqlite3_prepare_v2(db_, sql.constData(), -1, &raw, nullptr) != SQLITE_OK)
            return std::nullopt;
        Prepared stmt(raw);
        const QByteArray name = table.toUtf8();
        // `SQLITE_TRANSIENT` makes SQLite copy the bytes, so the binding does not depend on how
        // long the local `name` buffer lives.
        sqlite3_bind_text(raw, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        const bool autoIncrementTable = tableSql(table).contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
        QVector<ColumnInfo> columns;
        while (sqlite3_step(raw) == SQLITE_ROW) {
            ColumnInfo c;
            c.name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, 0)));
            c.type = zq::sql::fieldTypeFromDeclared(
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, 1))), &c.size);
            // `pk` is the column's 1-based position within the primary key, or 0 when the column
            // is not part of it, so any nonzero value marks a key column.
            c.primaryKey = sqlite3_column_int(raw, 2) != 0;
            c.notNull = sqlite3_column_int(raw, 3) != 0;
            // A column counts as auto-increment only when all three conditions hold. CY_KD.ID
            // qualifies; HP.ID does not, because HP declares no primary key and no AUTOINCREMENT.
            c.autoIncrement = c.primaryKey && autoIncrementTable && c.type == FieldType::Integer;
            columns.append(c);
        }
        // No rows means the table does not exist, so the translator is told nothing is known
        // rather than given an empty column list.
        if (columns.isEmpty())
            return std::nullopt;
        return columns;
    }

private:
    // Returns the stored CREATE text of the named object, matched without regard to case so
    // "appuser" finds AppUser. It gives an empty string when no row matches, which makes the
    // AUTOINCREMENT check above false.
    QString tableSql(const QString &table) const
    {
        sqlite3_stmt *raw = nullptr;
        sqlite3_prepare_v2(db_, "SELECT sql FROM sqlite_master WHERE name = ?1 COLLATE NOCASE", -1, &raw, nullptr);
        Prepared stmt(raw);
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(raw, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(raw) != SQLITE_ROW)
            return {};
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, 0)));
    }

    // Borrowed handle owned by the fixture's `Database`.
    sqlite3 *db_;
};

// Schema and rows loaded into each fresh database. Text columns use NOCASE collation. CY_KDZB has
// bills on 28 February at 23:59:59, on 1 March, and two on 7 March at midnight and at noon, which
// puts rows on both sides of every day boundary the date tests probe. Odd has names that SQLite
// needs quoted, and Wide has 19 columns.
const char *const kSchema = R"(
CREATE TABLE CY_KDZB (DJBH VARCHAR(20) COLLATE NOCASE PRIMARY KEY, RQ DATETIME, JE REAL, YSJE REAL,
                      Status VARCHAR(20) COLLATE NOCASE, CTBH VARCHAR(10) COLLATE NOCASE,
                      VIPName VARCHAR(50) COLLATE NOCASE);
CREATE TABLE CY_KD (ID INTEGER PRIMARY KEY AUTOINCREMENT, DJBH VARCHAR(20) COLLATE NOCASE, HPID INTEGER,
                    DJ REAL, SL REAL, NSL REAL, RQ DATETIME);
CREATE TABLE HP (ID INTEGER, BH VARCHAR(20) COLLATE NOCASE, PM VARCHAR(50) COLLATE NOCASE,
                 DW VARCHAR(10) COLLATE NOCASE, GG VARCHAR(20) COLLATE NOCASE, JJJ REAL, HPLBID INTEGER);
CREATE TABLE Pub_ItemType (ItemType INTEGER, TypeName VARCHAR(50) COLLATE NOCASE, ParentCode INTEGER);
CREATE TABLE AppUser (ID INTEGER, uCode VARCHAR(8) COLLATE NOCASE, uName VARCHAR(20) COLLATE NOCASE, IsOn BIT,
                      Notes MEMO, Rate DECIMAL(10,2), Small SMALLINT);
CREATE TABLE Odd ("we`ird" VARCHAR(10), "space name" INTEGER, "名称" VARCHAR(10));

INSERT INTO CY_KDZB VALUES ('CY2005020001', '2005-02-28 23:59:59', 10, 10, '已结账单', 'A01', '普通宾客');
INSERT INTO CY_KDZB VALUES ('CY2005030001', '2005-03-01 09:00:00', 100, 85, '已结账单', 'A02', 'Wang');
INSERT INTO CY_KDZB VALUES ('CY2005030002', '2005-03-07 00:00:00', 40, 0, '免费账单', 'A03', 'Li');
INSERT INTO CY_KDZB VALUES ('CY2005030003', '2005-03-07 12:00:00', 60, NULL, '', 'A04', NULL);

INSERT INTO CY_KD (DJBH, HPID, DJ, SL, NSL, RQ) VALUES ('CY2005030001', 2, 10, 2, 1, '2005-03-01 09:05:00');
INSERT INTO CY_KD (DJBH, HPID, DJ, SL, NSL, RQ) VALUES ('CY2005030001', 5, 20, 1, 0, '2005-03-01 09:06:00');
INSERT INTO CY_KD (DJBH, HPID, DJ, SL, NSL, RQ) VALUES ('CY2005030002', 2, 10, 4, 1, '2005-03-07 10:00:00');

INSERT INTO Pub_ItemType VALUES (1, 'Food', 0);
INSERT INTO Pub_ItemType VALUES (2, 'Hot dishes', 1);

INSERT INTO AppUser VALUES (1, 'SYS', '系统管理员', 1, NULL, 1.5, 1);
INSERT INTO AppUser VALUES (2, 'abc', 'Abc', 0, 'memo', NULL, 2);
INSERT INTO AppUser VALUES (3, 'Xyz', NULL, 1, NULL, NULL, 3);

INSERT INTO Odd VALUES ('w', 7, '汉');

CREATE TABLE Wide (c1 INTEGER, c2 INTEGER, c3 INTEGER, c4 INTEGER, c5 INTEGER, c6 INTEGER, c7 INTEGER,
                   c8 INTEGER, c9 INTEGER, c10 INTEGER, c11 INTEGER, c12 INTEGER, c13 INTEGER, c14 INTEGER,
                   c15 INTEGER, c16 INTEGER, c17 INTEGER, Name VARCHAR(5) COLLATE NOCASE, When1 DATETIME);
INSERT INTO Wide (c17, Name, When1) VALUES (17, 'w', '2005-03-07 00:00:00');
)";

// Fixture giving every test its own in-memory database with the Jet functions registered, the
// schema loaded and a catalogue over it. `translate`, `error` and `run` are the paths the tests
// take through the translator.
class TranslatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sqlite3 *raw = nullptr;
        // Each ":memory:" open creates a separate, empty database, so no test sees changes made by
        // another.
        ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
        db_.reset(raw);
        // Translated statements call the registered `jet_*` functions such as `jet_cdate` and
        // `jet_format`, so this must succeed before any translated SQL is prepared.
        ASSERT_EQ(zq::sql::registerJetFunctions(db()), SQLITE_OK);
        exec(kSchema);
        // Thirty items; item n has the number "00nn", the name "Item n" and the sale price n * 1.5.
        // Items 1..3 are hot dishes, 4..29 food, 30 has a type that does not exist.
        for (int n = 1; n <= 30; ++n) {
            // Item type by number: 1..3 map to 2, 4..29 to 1, and 30 to 99, which matches no
            // Pub_ItemType row and so exercises outer joins.
            const int type = n <= 3 ? 2 : n < 30 ? 1 : 99;
            // `%1` occurs twice and both occurrences take `n`. `%2` is `n` padded to four digits
            // with zeros, and `%3` is the price. For n = 7 this gives ID 7, BH '0007', PM 'Item 7'
            // and JJJ 10.5. For n = 2 the price is written as 3 and stored in the REAL column as
            // 3.0, which `cell` later prints as "3".
            exec(QStringLiteral("INSERT INTO HP VALUES (%1, '%2', 'Item %1', 'dish', '', %3, %4)")
                     .arg(n)
                     .arg(n, 4, 10, QLatin1Char('0'))
                     .arg(n * 1.5)
                     .arg(type)
                     .toUtf8());
        }
        // Created only after the schema exists. It queries the live database on every call, so it
        // always describes the current tables.
        catalog_ = std::make_unique<PragmaCatalog>(db());
    }

    sqlite3 *db() const { return db_.get(); }

    // Runs one or more statements with no result callback. On failure the assertion records
    // SQLite's message together with the SQL. Because this is a void helper, the assertion returns
    // from the helper, not from the calling test.
    void exec(const QByteArray &sql)
    {
        char *message = nullptr;
        const int rc = sqlite3_exec(db(), sql.constData(), nullptr, nullptr, &message);
        ASSERT_EQ(rc, SQLITE_OK) << (message ? message : "") << "\n" << sql.constData();
    }

    // Translates against the fixture's catalogue and records a non-fatal failure showing the
    // client text and the translator's message. It still returns whatever translation came back,
    // and `run` treats empty SQL as untranslated.
    Translation translate(const QString &sql)
    {
        const auto result = zq::sql::translateToSqlite(sql, catalog_.get());
        EXPECT_TRUE(result.ok) << qPrintable(sql) << "\n  -> " << qPrintable(result.error.message);
        return result.translation;
    }

    // The counterpart of `translate` for statements that must be rejected. A success is reported
    // together with the SQL it produced, and the error is returned so its message and position can
    // be checked.
    zq::sql::TranslateError error(const QString &sql)
    {
        const auto result = zq::sql::translateToSqlite(sql, catalog_.get());
        EXPECT_FALSE(result.ok) << qPrintable(sql) << "\n  -> " << qPrintable(result.translation.sql);
        return result.error;
    }

    // Everything one statement produced; `failure` stays empty when translation, prepare and every
    // step succeeded.
    struct Outcome {
        QStringList rows;   // cells joined by " | "; NULL for null
        QStringList names;  // sqlite3_column_name of each result column
        // Read from `sqlite3_changes` after stepping, so it is meaningful only for INSERT, UPDATE
        // and DELETE. After a SELECT it still holds the count from the connection's last change.
        int changes = 0;
        QString failure;  // SQLite's message when the statement failed
    };

    // Renders one cell by its storage class. Reals use at most 12 significant digits in 'g' form,
    // which drops trailing zeros: 1.5 prints as "1.5" and 3.0 as "3", so expected rows can write
    // whole reals without a decimal point. Text, and anything else, is read as UTF-8 text.
    static QString cell(sqlite3_stmt *s, int i)
    {
        switch (sqlite3_column_type(s, i)) {
        case SQLITE_NULL:
            return QStringLiteral("NULL");
        case SQLITE_INTEGER:
            return QString::number(sqlite3_column_int64(s, i));
        case SQLITE_FLOAT:
            return QString::number(sqlite3_column_double(s, i), 'g', 12);
        default:
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, i)));
        }
    }

    // Translates and runs a statement. Named parameters take their value from `named`,
    // each "?" the next value of `positional`.
    Outcome run(const QString &sql, const QVariantMap &named = {}, const QVariantList &positional = {})
    {
        // Order of work: translate, prepare, bind parameters, collect column names, step through
        // the rows, then read the change count. Any failure is kept in `failure`, and every
        // failure after translation is also added to the test's failures.
        Outcome out;
        const Translation t = translate(sql);
        // `translate` has already reported why the statement was not translated, so this only
        // marks the outcome and returns.
        if (t.sql.isEmpty()) {
            out.failure = QStringLiteral("not translated");
            return out;
        }
        sqlite3_stmt *raw = nullptr;
        const QByteArray text = t.sql.toUtf8();
        // Translated text that SQLite cannot prepare is a translator fault worth seeing. The
        // report shows the client's text, the SQL it became and SQLite's message.
        if (sqlite3_prepare_v2(db(), text.constData(), -1, &raw, nullptr) != SQLITE_OK) {
            out.failure = QString::fromUtf8(sqlite3_errmsg(db()));
            ADD_FAILURE() << qPrintable(sql) << "\n  as " << text.constData() << "\n  -> " << qPrintable(out.failure);
            return out;
        }
        Prepared stmt(raw);
        int nextPositional = 0;
        // The translation lists one entry per `?N` placeholder in order. An empty entry stands for
        // a client "?" and takes the next positional value; a name takes its value from the map,
        // so a name used twice binds the same value twice. With "uCode = :c or uName = :c", the
        // list is {"c", "c"} and both slots get "abc". A missing value comes back as an invalid
        // QVariant and is bound as NULL.
        for (int i = 0; i < t.parameters.size(); ++i) {
            const QVariant v =
                t.parameters[i].isEmpty() ? positional.value(nextPositional++) : named.value(t.parameters[i]);
            // NULL and missing values both bind SQL NULL.
            if (v.isNull() || !v.isValid()) {
                sqlite3_bind_null(raw, i + 1);
            } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
                sqlite3_bind_int64(raw, i + 1, v.toLongLong());
            } else if (v.typeId() == QMetaType::Double) {
                sqlite3_bind_double(raw, i + 1, v.toDouble());
            } else {
                const QByteArray s = v.toString().toUtf8();
                sqlite3_bind_text(raw, i + 1, s.constData(), int(s.size()), SQLITE_TRANSIENT);
            }
        }
        // Column names are known once the statement is prepared, so they are read before stepping
        // and are present even when no row comes back.
        const int count = sqlite3_column_count(raw);
        for (int i = 0; i < count; ++i)
            out.names << QString::fromUtf8(sqlite3_column_name(raw, i));
        int rc;
        // Collects every row with its cells joined by " | ". The loop ends on SQLITE_DONE or on
        // the first error.
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
            QStringList cells;
            for (int i = 0; i < count; ++i)
                cells << cell(raw, i);
            out.rows << cells.join(QLatin1String(" | "));
        }
        // Any code other than DONE means stepping stopped on an error, for example one raised
        // inside a Jet function, so the rows read so far are incomplete.
        if (rc != SQLITE_DONE) {
            out.failure = QString::fromUtf8(sqlite3_errmsg(db()));
            ADD_FAILURE() << qPrintable(sql) << "\n  as " << text.constData() << "\n  -> " << qPrintable(out.failure);
        }
        // Taken after the last step, so for a data-changing statement it counts the rows that
        // statement touched.
        out.changes = sqlite3_changes(db());
        return out;
    }

    QStringList rows(const QString &sql, const QVariantMap &named = {}, const QVariantList &positional = {})
    {
        return run(sql, named, positional).rows;
    }

    // Sorts the rows for comparisons where the SQL gives no ORDER BY, so only the set of rows
    // matters.
    QStringList sortedRows(const QString &sql)
    {
        QStringList r = rows(sql);
        r.sort();
        return r;
    }

    // Declared before `catalog_` so that it is destroyed after the catalogue that borrows it.
    Database db_;
    std::unique_ptr<PragmaCatalog> catalog_;
};

// One statement and its expected rows, each row written in `cell`'s format with cells joined by "
// | ".
struct RowCase {
    const char *what;
    const char *sql;
    QStringList expected;  // in order, unless `anyOrder`
    bool anyOrder = false;
};

// Lets googletest print the case's description instead of its raw bytes when a case fails.
void PrintTo(const RowCase &c, std::ostream *os) { *os << c.what; }

class TranslatorRows : public TranslatorTest, public ::testing::WithParamInterface<RowCase> {};

// Sorts both lists only for cases marked `anyOrder`, where ties or a missing ORDER BY leave the
// order open. The failure message shows the SQL the statement became.
TEST_P(TranslatorRows, GiveJetsResult)
{
    const RowCase &c = GetParam();
    QStringList actual = rows(QString::fromUtf8(c.sql));
    QStringList expected = c.expected;
    if (c.anyOrder) {
        actual.sort();
        expected.sort();
    }
    EXPECT_EQ(actual, expected) << c.sql << "\n  as " << qPrintable(translate(QString::fromUtf8(c.sql)).sql);
}

const RowCase kRowCases[] = {
    // Operator precedence: ^ before unary minus before * / before \ before Mod before + - before &,
    // then comparisons, Not, And, Or.
    {"power binds tighter than negation", "select -2^2, 2^3^2, 2^-1", {"-4 | 64 | 0.5"}},
    {"multiplication before integer division", "select 7\\2*3, 20\\3\\2", {"1 | 3"}},
    {"integer division before Mod, Mod before +", "select 7 mod 4 + 1, 17 mod 7\\2", {"4 | 2"}},
    {"subtraction is left-associative", "select 10-2-3, 3 - -2", {"5 | 5"}},
    {"+ before &", "select 1 + 2 & 3", {"33"}},
    {"comparison before Not, Not before And, And before Or",
     "select not 1 = 2, 1 = 1 and 2 = 3 or 1 = 1, not (1 = 1 or 1 = 1) and 1 = 2",
     {"1 | 1 | 0"}},
    {"& after comparison operands", "select 'a' & 'b' = 'AB'", {"1"}},

    // / is real division, \ integer division, Mod the remainder.
    {"division forms", "select 7/2, 7\\2, 7 mod 2, 6/3", {"3.5 | 3 | 1 | 2"}},
    {"division of integer columns is real", "select ID/2 from AppUser where ID = 3", {"1.5"}},

    // & treats Null as empty text; + on text propagates Null.
    {"& with Null and numbers", "select 'a' & null & 1, null & null, 'x' & 2.5", {"a1 | NULL | x2.5"}},
    {"+ on two texts concatenates",
     "select uCode + '-' + uName from AppUser order by ID",
     {"SYS-系统管理员", "abc-Abc", "NULL"}},
    {"+ on numbers adds", "select ID + Small from AppUser where ID = 2", {"4"}},

    // Dates: a literal is the day at 00:00:00; a DateTime column compares as stored.
    {"date literal keeps midnight and drops noon",
     "select DJBH from CY_KDZB where RQ <= #2005-03-07# order by DJBH",
     {"CY2005020001", "CY2005030001", "CY2005030002"}},
    {"formatted date compared with a literal keeps the first day",
     "select DJBH from CY_KDZB where Format(RQ,'yyyy-mm-dd') >= #2005-03-01# order by DJBH",
     {"CY2005030001", "CY2005030002", "CY2005030003"}},
    {"between two literals",
     "select DJBH from CY_KDZB where RQ between #2005-3-1# and #2005/03/07# order by DJBH",
     {"CY2005030001", "CY2005030002"}},
    {"literal with a time", "select count(*) from CY_KDZB where RQ >= #2005-03-07 11:59:59#", {"1"}},
    {"date literal as a value", "select #2005-3-7#, #2005-03-07 13:45#", {"2005-03-07 00:00:00 | 2005-03-07 13:45:00"}},
    {"date arithmetic in days",
     "select #2005-03-07# + 1, #2005-03-07# - 0.5, #2005-03-07 12:00# - #2005-03-01#, 2 + #2005-02-27#",
     {"2005-03-08 00:00:00 | 2005-03-06 12:00:00 | 6.5 | 2005-03-01 00:00:00"}},
    {"date arithmetic in a condition", "select count(*) from CY_KDZB where RQ >= #2005-03-08# - 1", {"2"}},
    {"formatted dates inside a derived table",
     "select M.DH from (select DJBH as DH, Format(RQ,'yyyy-mm-dd') as RQ from CY_KDZB) M "
     "where M.RQ >= #2005-03-01# and M.RQ <= #2005-03-07# order by M.DH",
     {"CY2005030001", "CY2005030002", "CY2005030003"}},

    // Text compares without regard to letter case, columns and expressions alike.
    {"column equals literal", "select uName from AppUser where uCode = 'sys'", {"系统管理员"}},
    {"expression equals literal", "select ID from AppUser where UCase(uCode) = 'abc'", {"2"}},
    {"concatenation equals literal", "select ID from AppUser where 'X' & uCode = 'xSYS'", {"1"}},
    {"in list", "select ID from AppUser where uCode in ('ABC', 'xyz') order by ID", {"2", "3"}},
    {"not in list", "select ID from AppUser where uCode not in ('ABC', 'xyz')", {"1"}},
    {"between texts", "select ID from AppUser where uCode between 'A' and 'B'", {"2"}},
    {"less than across case", "select ID from AppUser where uCode < 'T' order by ID", {"1", "2"}},
    {"like with ANSI wildcards",
     "select ID from AppUser where uCode like 's_s' or uName like '%bc' order by ID",
     {"1", "2"}},
    {"in subquery", "select ID from AppUser where uCode in (select 'sys' from HP where ID = 1)", {"1"}},
    {"text order ignores case", "select uCode from AppUser order by uCode & '' desc", {"Xyz", "SYS", "abc"}},

    // iif, switch, isnull, Nz.
    {"iif, switch, isnull and Nz per row",
     "select iif(ID > 1, 'many', 'one'), switch(ID = 1, 'a', ID = 2, 'b'), isnull(uName), Nz(uName), "
     "Nz(uName, '-') from AppUser order by ID",
     {"one | a | 0 | 系统管理员 | 系统管理员", "many | b | 0 | Abc | Abc", "many | NULL | 1 |  | -"}},
    {"Nz of a number is 0", "select Nz(Rate) + 1 from AppUser order by ID", {"2.5", "1", "1"}},
    {"Nz of an empty aggregate", "select Nz(sum(JE)) from CY_KDZB where 1 = 0", {"0"}},
    {"next key of an empty table", "select iif(isnull(max(ID)), 1, max(ID)+1) from CY_KD where ID > 100", {"1"}},
    {"next key of a filled table", "select iif(isnull(max(ID)), 1, max(ID)+1) from AppUser", {"4"}},
    {"True, False and Null", "select True, False, Null, not True", {"1 | 0 | NULL | 0"}},
    {"is null and is not null", "select count(*) from AppUser where uName is null or Notes is not null", {"2"}},

    // TOP.
    {"top in a plain select", "select top 2 DJBH from CY_KDZB order by DJBH", {"CY2005020001", "CY2005030001"}},
    {"top keeps the rows tied with the last one",
     "select top 1 DJBH from CY_KDZB order by Format(RQ, 'yyyy-mm-dd') desc, CTBH",
     {"CY2005030002"}},
    {"top 1 with a tie on the only key gives both",
     "select top 1 DJBH from CY_KDZB order by Format(RQ, 'yyyy-mm-dd') desc",
     {"CY2005030002", "CY2005030003"},
     true},
    {"top with * and ties",
     "select top 1 * from AppUser order by IsOn desc",
     {"1 | SYS | 系统管理员 | 1 | NULL | 1.5 | 1", "3 | Xyz | NULL | 1 | NULL | NULL | 3"},
     true},
    {"top by ordinal", "select top 1 uCode, IsOn from AppUser order by 2, 1", {"abc | 0"}},
    {"top in a subquery",
     "select count(*) from CY_KDZB where DJBH in (select top 2 DJBH from CY_KDZB order by DJBH desc)",
     {"2"}},
    {"top in each union member",
     "select top 1 uCode from AppUser union all select top 2 PM from HP order by 1",
     {"Item 1", "Item 2", "SYS"}},
    {"top 0", "select top 0 ID from AppUser", {}},

    // Unions.
    {"union removes duplicates regardless of case",
     "select count(*) from (select uCode from AppUser union select 'sys' from HP where ID = 1) X",
     {"3"}},
    {"union sorted by a qualified name of its first member",
     "select a.uCode from AppUser a where ID < 3 union select b.TypeName from Pub_ItemType b order by a.uCode desc",
     {"SYS", "Hot dishes", "Food", "abc"}},
    {"union all keeps them", "select count(*) from (select ID from AppUser union all select ID from AppUser) X", {"6"}},

    // DISTINCTROW: unique rows of the tables that supply output columns.
    {"distinctrow over one of two joined tables",
     "select distinctrow H.PM from HP H inner join CY_KD M on M.HPID = H.ID order by H.PM",
     {"Item 2", "Item 5"}},
    {"without it the join repeats the item",
     "select H.PM from HP H inner join CY_KD M on M.HPID = H.ID order by H.PM",
     {"Item 2", "Item 2", "Item 5"}},
    {"distinctrow with * is a no-op",
     "select distinctrow * from HP H inner join CY_KD M on M.HPID = H.ID",
     {"2 | 0002 | Item 2 | dish |  | 3 | 2 | 1 | CY2005030001 | 2 | 10 | 2 | 1 | 2005-03-01 09:05:00",
      "5 | 0005 | Item 5 | dish |  | 7.5 | 1 | 2 | CY2005030001 | 5 | 20 | 1 | 0 | 2005-03-01 09:06:00",
      "2 | 0002 | Item 2 | dish |  | 3 | 2 | 3 | CY2005030002 | 2 | 10 | 4 | 1 | 2005-03-07 10:00:00"},
     true},
    {"distinctrow with an aggregate is dropped",
     "select distinctrow count(*) from HP H inner join CY_KD M on M.HPID = H.ID",
     {"3"}},

    // Joins.
    {"parenthesised left-join chain",
     "select H.PM, T.TypeName, P.TypeName from ((HP H left join Pub_ItemType T on H.HPLBID = T.ItemType) "
     "left outer join Pub_ItemType P on T.ParentCode = P.ItemType) where H.ID in (1, 30) order by H.ID",
     {"Item 1 | Hot dishes | Food", "Item 30 | NULL | NULL"}},
    {"join nested on the right",
     "select count(*) from CY_KD M inner join (HP H inner join Pub_ItemType T on H.HPLBID = T.ItemType) on M.HPID = "
     "H.ID",
     {"3"}},
    {"right join keeps every row of its right side",
     "select T.TypeName, H.PM from Pub_ItemType T right join HP H on H.HPLBID = T.ItemType where H.ID >= 29 order by "
     "H.ID",
     {"Food | Item 29", "NULL | Item 30"}},
    {"comma join with a where condition",
     "select a.uCode, b.TypeName from AppUser a, Pub_ItemType b where a.ID = b.ItemType order by a.ID",
     {"SYS | Food", "abc | Hot dishes"}},
    {"derived table", "select X.n from (select count(*) as n from HP where ID > 20) as X", {"10"}},
    {"derived union",
     "select count(*) from ((select ID from AppUser) union (select ItemType from Pub_ItemType)) U",
     {"3"}},
    {"correlated exists",
     "select ID from HP H where exists (select 1 from CY_KD M where M.HPID = H.ID) order by ID",
     {"2", "5"}},
    {"scalar subquery", "select (select max(JE) from CY_KDZB) - 1", {"99"}},

    // Grouping, the daily business statement of the front-desk queries.
    {"group by a formatted day",
     "select Format(RQ,'yyyy-mm-dd') as cRQ, sum(JE) as cJE, sum(YSJE) as cYSJE from CY_KDZB "
     "where Format(RQ,'yyyy-mm-dd') >= #2005-03-01# and Format(RQ,'yyyy-mm-dd') <= #2005-03-07# "
     "group by Format(RQ,'yyyy-mm-dd') order by 1",
     {"2005-03-01 | 100 | 85", "2005-03-07 | 100 | 0"}},
    {"having", "select HPID, count(*) from CY_KD group by HPID having count(*) > 1", {"2 | 2"}},
    {"line amount", "select sum(DJ * SL * NSL) from CY_KD", {"60"}},

    // Names in brackets and backquotes, including ones SQLite would need quoted.
    {"odd names", "select [we`ird], [space name], 名称 from Odd", {"w | 7 | 汉"}},
    {"double-quoted text is a literal", "select \"it's\", 'say \"\"hi\"\"'", {"it's | say \"\"hi\"\""}},
    {"comments and a trailing semicolon", "select 1 -- one\n /* and */ ;  ", {"1"}},
};

// Every row case runs in its own fixture, on a fresh database.
INSTANTIATE_TEST_SUITE_P(Jet, TranslatorRows, ::testing::ValuesIn(kRowCases));

// The FROM list names CY_KD and HP and then joins their aliases again. The expected three rows
// show each line appears once with its item's columns; a product of the comma-listed tables with
// the join would give 3 × 30 or more rows.
TEST_F(TranslatorTest, ProviderJoinFormJoinsTheListedTables)
{
    // Three lines and thirty items: each line once, with its item's columns.
    const auto out = run(QStringLiteral("select M.*, H.BH as aBH, H.PM as aPM, H.DW as aDW, H.GG as aGG,JJJ "
                                        "from CY_KD M, HP H, M inner join H on M.HPID=H.ID"));
    QStringList r = out.rows;
    r.sort();
    EXPECT_EQ(r,
              QStringList({"1 | CY2005030001 | 2 | 10 | 2 | 1 | 2005-03-01 09:05:00 | 0002 | Item 2 | dish |  | 3",
                           "2 | CY2005030001 | 5 | 20 | 1 | 0 | 2005-03-01 09:06:00 | 0005 | Item 5 | dish |  | 7.5",
                           "3 | CY2005030002 | 2 | 10 | 4 | 1 | 2005-03-07 10:00:00 | 0002 | Item 2 | dish |  | 3"}));
    // `M.*` expands to CY_KD's seven columns in declared order, followed by the aliases. The
    // unqualified JJJ keeps its own name.
    const QStringList names = {"ID", "DJBH", "HPID", "DJ", "SL", "NSL", "RQ", "aBH", "aPM", "aDW", "aGG", "JJJ"};
    EXPECT_EQ(out.names, names);
    // Nine columns are expected: seven from `M.*`, then aBH and JJJ. `columns[0]` is CY_KD.ID,
    // auto-increment because CY_KD declares AUTOINCREMENT. `columns[7]` is aBH traced back to
    // HP.BH, and JJJ is declared REAL and so reports Float.
    const Translation t =
        translate(QStringLiteral("select M.*, H.BH as aBH, JJJ from CY_KD M, HP H, M inner join H on M.HPID=H.ID"));
    EXPECT_EQ(t.firstTable, QStringLiteral("CY_KD"));
    ASSERT_EQ(t.columns.size(), 9);
    EXPECT_EQ(t.columns[0].name, QStringLiteral("ID"));
    EXPECT_TRUE(t.columns[0].autoIncrement);
    EXPECT_EQ(t.columns[7].baseTable, QStringLiteral("HP"));
    EXPECT_EQ(t.columns[7].baseColumn, QStringLiteral("BH"));
    EXPECT_EQ(t.columns[8].name, QStringLiteral("JJJ"));
    EXPECT_EQ(t.columns[8].type, FieldType::Float);
}

TEST_F(TranslatorTest, DateComparisonsUseTheColumnAsStored)
{
    // A DateTime column against a literal compares the stored text directly, so an index on it
    // serves; other operands are read as dates first.
    const QString direct = translate(QStringLiteral("select * from CY_KDZB where RQ <= #2005-03-07#")).sql;
    // The literal becomes the text of that day at midnight, in the same 'yyyy-mm-dd hh:mm:ss' form
    // as the stored values, so a plain text comparison on the column gives the right rows.
    EXPECT_TRUE(direct.contains(QLatin1String("RQ <= '2005-03-07 00:00:00'"))) << qPrintable(direct);
    EXPECT_FALSE(direct.contains(QLatin1String("jet_cdate"))) << qPrintable(direct);
    // The day of a DateTime column against a literal becomes a range on the column itself.
    const QString formatted =
        translate(QStringLiteral("select * from CY_KDZB where Format(RQ,'yyyy-mm-dd') <= #2005-03-01#")).sql;
    // "Day <= 1 March" becomes "before 2 March at midnight". The bill at 2005-03-01 09:00:00 is
    // kept and nothing from 2 March onward is.
    EXPECT_TRUE(formatted.contains(QLatin1String("RQ < '2005-03-02 00:00:00'"))) << qPrintable(formatted);
    EXPECT_FALSE(formatted.contains(QLatin1String("jet_format"))) << qPrintable(formatted);
    // Any other formatted operand is still formatted and read as a date.
    const QString text =
        translate(QStringLiteral("select * from CY_KDZB where Format(RQ & '','yyyy-mm-dd') >= #2005-03-01#")).sql;
    // Concatenating '' turns the column into an expression, so the day is formatted and read back
    // as a date instead of being rewritten as a range.
    EXPECT_TRUE(text.contains(QLatin1String("jet_cdate(jet_format("))) << qPrintable(text);
}

// Checks 5 days × 6 operators × both operand orders, plus between and not between, against the
// formatted-text reading. The days sit on the data's boundaries: 28 February has a bill one second
// before midnight, 7 March has bills at midnight and at noon, and 6 and 8 March have none.
TEST_F(TranslatorTest, DayOfADateColumnComparesAsTheFormattedDay)
{
    // Format(RQ & '', ...) formats a text, which no range can replace: it is the literal
    // reading of the comparison, the one the range on RQ must agree with on every row.
    const QStringList days = {"2005-02-28", "2005-03-01", "2005-03-06", "2005-03-07", "2005-03-08"};
    const QStringList ops = {"=", "<>", "<", "<=", ">", ">="};
    for (const QString &day : days) {
        for (const QString &op : ops) {
            for (const bool literalFirst : {false, true}) {
                // Puts the literal on the left or on the right, so mirrored comparisons such as
                // "#2005-03-07# < X" are checked as well as "X < #2005-03-07#".
                auto where = [&](const QString &operand) {
                    return literalFirst ? QStringLiteral("#%1# %2 %3").arg(day, op, operand)
                                        : QStringLiteral("%1 %2 #%3#").arg(operand, op, day);
                };
                const QString ranged = "select DJBH from CY_KDZB where " + where("Format(RQ,'yyyy-mm-dd')");
                const QString literal = "select DJBH from CY_KDZB where " + where("Format(RQ & '','yyyy-mm-dd')");
                // The rows of the formatted-text reading are the reference that both the ranged
                // form and the derived-table form must equal.
                const QStringList expected = sortedRows(literal);
                EXPECT_EQ(sortedRows(ranged), expected)
                    << qPrintable(ranged) << "\n  as " << qPrintable(translate(ranged).sql);
                // The reports' form: the day selected in a derived table, compared outside.
                const QString derived = "select M.DH from (select DJBH as DH, Format(RQ,'yyyy-mm-dd') as RQ "
                                        "from CY_KDZB) M where "
                    + where("M.RQ");
                EXPECT_EQ(sortedRows(derived), expected)
                    << qPrintable(derived) << "\n  as " << qPrintable(translate(derived).sql);
            }
        }
        // Runs each range with and without "not". The upper bound walks the same days, so with 28
        // February the range ends before it starts and both readings must agree on that empty
        // range too. The uppercase 'YYYY-MM-DD' pattern must behave like the lowercase one.
        for (const QString &negation : {QString(), QStringLiteral("not ")}) {
            const QString range = QStringLiteral("%1between #2005-03-01# and #%2#").arg(negation, day);
            const QString ranged = "select DJBH from CY_KDZB where Format(RQ,'YYYY-MM-DD') " + range;
            const QString literal = "select DJBH from CY_KDZB where Format(RQ & '','yyyy-mm-dd') " + range;
            EXPECT_EQ(sortedRows(ranged), sortedRows(literal)) << qPrintable(ranged);
            const QString derived = "select M.DH from (select DJBH as DH, Format(RQ,'yyyy-mm-dd') as RQ "
                                    "from CY_KDZB) M where M.RQ "
                + range;
            EXPECT_EQ(sortedRows(derived), sortedRows(literal)) << qPrintable(derived);
        }
    }
    // And by hand: the bills of 7 March are the one at midnight and the one at noon.
    EXPECT_EQ(sortedRows("select DJBH from CY_KDZB where Format(RQ,'yyyy-mm-dd') = #2005-03-07#"),
              QStringList({"CY2005030002", "CY2005030003"}));
    // Between 28 February and 1 March by day includes 23:59:59 on the first day and 09:00 on the
    // last.
    EXPECT_EQ(
        sortedRows("select DJBH from CY_KDZB where Format(RQ,'yyyy-mm-dd') between #2005-02-28# and #2005-03-01#"),
        QStringList({"CY2005020001", "CY2005030001"}));
}

// The parameter is bound as text without padding. Compared as text, '2005-03-07 12:00:00' sorts
// before '2005-3-7' because '0' < '3', so no row would match. The two expected rows show the value
// is read as a date.
TEST_F(TranslatorTest, DateParameterIsReadAsADate)
{
    EXPECT_EQ(rows(QStringLiteral("select DJBH from CY_KDZB where RQ >= :d order by DJBH"), {{"d", "2005-3-7"}}),
              QStringList({"CY2005030002", "CY2005030003"}));
}

TEST_F(TranslatorTest, ParametersAreNumberedInOrderOfAppearance)
{
    struct Case {
        const char *sql;
        QStringList names;
    };
    // Names inside quoted literals, doubled colons inside text and names in comments are not
    // parameters. A repeated name produces one entry per occurrence, and a client "?" gives an
    // empty entry.
    const Case cases[] = {
        {"select * from AppUser where uCode = :code or uName = :code", {"code", "code"}},
        {"select * from AppUser where ID = ? and uCode = ?", {"", ""}},
        {"select ':x', '::y', \":z\" from AppUser where uCode = :code", {"code"}},
        {"update AppUser set uName = :name where ID = :id", {"name", "id"}},
        {"insert into AppUser (ID, uCode) values (?, :c)", {"", "c"}},
        {"select 1 from AppUser -- :no\n where ID = :yes", {"yes"}},
    };
    for (const Case &c : cases) {
        const Translation t = translate(QString::fromUtf8(c.sql));
        EXPECT_EQ(t.parameters, c.names) << c.sql;
        // Every `?1`..`?n` must appear and `?n+1` must not, so the placeholders are numbered
        // densely from 1.
        for (int i = 1; i <= c.names.size(); ++i)
            EXPECT_TRUE(t.sql.contains(QStringLiteral("?%1").arg(i))) << qPrintable(t.sql);
        EXPECT_FALSE(t.sql.contains(QStringLiteral("?%1").arg(c.names.size() + 1))) << qPrintable(t.sql);
    }
    // A right join is written swapped; the numbers still follow the client's text.
    const Translation swapped = translate(QStringLiteral(
        "select * from Pub_ItemType T right join HP H on H.HPLBID = T.ItemType and T.TypeName = :a where H.ID = :b"));
    EXPECT_EQ(swapped.parameters, QStringList({"a", "b"}));
    // 'hot DISHES' matches 'Hot dishes' because text compares without regard to case. Item 2 is of
    // type 2, so its type name is returned.
    EXPECT_EQ(rows(QStringLiteral("select H.ID, T.TypeName from Pub_ItemType T right join HP H on H.HPLBID = "
                                  "T.ItemType and T.TypeName = :a where H.ID = :b"),
                   {{"a", "hot DISHES"}, {"b", 2}}),
              QStringList({"2 | Hot dishes"}));
    EXPECT_EQ(rows(QStringLiteral("select count(*) from AppUser where uCode = :c or uName = :c"), {{"c", "abc"}}),
              QStringList({"1"}));
    // Positional values bind in order: ID 3 and 'XYZ' match the row whose uCode is 'Xyz', and that
    // row's uName is NULL.
    EXPECT_EQ(rows(QStringLiteral("select uName from AppUser where ID = ? and uCode = ?"), {}, {3, "XYZ"}),
              QStringList({"NULL"}));
}

// Each statement runs inside a savepoint that is rolled back afterwards, so every case starts from
// the loaded data. For example, "delete from AppUser" reports 3 changes and then leaves 0 rows,
// and the next case again finds three users.
TEST_F(TranslatorTest, DataChangingStatements)
{
    struct Case {
        const char *sql;
        int changes;
        const char *check;
        QStringList expected;
    };
    const Case cases[] = {
        {"insert into AppUser (ID, uCode) values (10, 'new')",
         1,
         "select ID, uCode, uName from AppUser where ID = 10",
         {"10 | new | NULL"}},
        {"insert into AppUser values (11, 'n2', 'N2', True, 'm', 2.25, 4)",
         1,
         "select uName, IsOn, Rate from AppUser where ID = 11",
         {"N2 | 1 | 2.25"}},
        {"INSERT INTO AppUser (ID, uCode) SELECT ID + 100, PM FROM HP WHERE ID <= 2",
         2,
         "select ID, uCode from AppUser where ID > 100 order by ID",
         {"101 | Item 1", "102 | Item 2"}},
        {"update AppUser set uName = 'Changed', IsOn = False where uCode = 'ABC'",
         1,
         "select uName, IsOn from AppUser where ID = 2",
         {"Changed | 0"}},
        {"update CY_KDZB set RQ = #2005-04-01#, Status = \"已结账单\" where DJBH = 'cy2005030003'",
         1,
         "select RQ, Status from CY_KDZB where DJBH = 'CY2005030003'",
         {"2005-04-01 00:00:00 | 已结账单"}},
        {"delete * from AppUser where ID = 3", 1, "select count(*) from AppUser", {"2"}},
        {"delete AppUser.* from AppUser where ID = 2", 1, "select count(*) from AppUser", {"2"}},
        {"delete from AppUser", 3, "select count(*) from AppUser", {"0"}},
        {"delete from CY_KD M where M.HPID = 5", 1, "select count(*) from CY_KD", {"2"}},
        // Jet's UPDATE over a join: the line prices become the items' sale prices.
        {"update CY_KD M inner join HP H on M.HPID = H.ID set M.DJ = H.JJJ where H.ID = 2",
         2,
         "select ID, DJ from CY_KD order by ID",
         {"1 | 3", "2 | 20", "3 | 3"}},
        {"delete M.* from CY_KD M inner join HP H on M.HPID = H.ID where H.PM = 'item 2'",
         2,
         "select ID from CY_KD",
         {"2"}},
    };
    for (const Case &c : cases) {
        // A named savepoint works without an open transaction: it starts one that the RELEASE
        // below ends.
        exec("SAVEPOINT each");
        const auto out = run(QString::fromUtf8(c.sql));
        EXPECT_EQ(out.changes, c.changes) << c.sql;
        // The check query is translated too, so its own comparisons follow the same rules as the
        // statement under test.
        EXPECT_EQ(rows(QString::fromUtf8(c.check)), c.expected) << c.sql;
        // Undoes the case's changes and then removes the savepoint, ending the transaction it
        // began.
        exec("ROLLBACK TO each; RELEASE each");
    }
}

// `firstTable` is the first table the client's text names, in the spelling written ("hp",
// "appuser"). That is the left table of a right join even when it is written swapped, the inner
// table of a derived table, and the first named table of a union whose first member reads none.
// "select 1" names none, so the value is empty.
TEST_F(TranslatorTest, FirstTableIsWhereChangesGo)
{
    struct Case {
        const char *sql;
        const char *firstTable;
        StatementKind kind;
    };
    const Case cases[] = {
        {"select a.*,b.mc as housemc from CY_KDZB a, HP b where 1=0", "CY_KDZB", StatementKind::Select},
        {"select * from (select * from hp) X", "hp", StatementKind::Select},
        {"select * from ((HP H left join Pub_ItemType T on H.HPLBID = T.ItemType))", "HP", StatementKind::Select},
        {"select * from Pub_ItemType T right join HP H on H.HPLBID = T.ItemType", "Pub_ItemType",
         StatementKind::Select},
        {"select 1", "", StatementKind::Select},
        {"select 1 union select ID from HP", "HP", StatementKind::Select},
        {"insert into AppUser (ID) values (1)", "AppUser", StatementKind::Insert},
        {"update appuser set uName = 'x'", "appuser", StatementKind::Update},
        {"delete from CY_KD where ID = 1", "CY_KD", StatementKind::Delete},
        {"delete M.* from CY_KD M inner join HP H on M.HPID = H.ID", "CY_KD", StatementKind::Delete},
    };
    for (const Case &c : cases) {
        const Translation t = translate(QString::fromUtf8(c.sql));
        EXPECT_EQ(t.firstTable, QString::fromUtf8(c.firstTable)) << c.sql;
        EXPECT_EQ(t.kind, c.kind) << c.sql;
    }
}

// Column metadata comes from the catalogue, not from fetched rows, so `select *` is described
// fully even when no row matches. Rate DECIMAL(10,2) reports size 2 and uCode VARCHAR(8) size 8,
// and SQLite's own result names must match the translation's.
TEST_F(TranslatorTest, StarExpandsThroughTheCatalogEvenWithoutRows)
{
    const auto out = run(QStringLiteral("select * from AppUser where 1 = 0"));
    EXPECT_TRUE(out.rows.isEmpty());
    const Translation t = translate(QStringLiteral("select * from AppUser where 1 = 0"));
    struct Expected {
        const char *name;
        FieldType type;
        int size;
    };
    const Expected expected[] = {
        {"ID", FieldType::Integer, 0},     {"uCode", FieldType::Text, 8}, {"uName", FieldType::Text, 20},
        {"IsOn", FieldType::Boolean, 0},   {"Notes", FieldType::Memo, 0}, {"Rate", FieldType::Decimal, 2},
        {"Small", FieldType::SmallInt, 0},
    };
    ASSERT_EQ(t.columns.size(), int(std::size(expected)));
    for (int i = 0; i < t.columns.size(); ++i) {
        EXPECT_EQ(t.columns[i].name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(t.columns[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ(t.columns[i].size, expected[i].size) << expected[i].name;
        EXPECT_EQ(t.columns[i].baseTable, QStringLiteral("AppUser"));
        EXPECT_EQ(t.columns[i].baseColumn, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(out.names.value(i), t.columns[i].name);
    }
    // Qualified stars in the client's order, derived tables passing their columns through.
    const Translation joined =
        translate(QStringLiteral("select T.*, X.PM from (select PM, ID from HP) X, Pub_ItemType T where 1 = 0"));
    QStringList names;
    for (const auto &c : joined.columns)
        names << c.name;
    EXPECT_EQ(names, QStringList({"ItemType", "TypeName", "ParentCode", "PM"}));
    EXPECT_EQ(joined.columns[3].baseTable, QStringLiteral("HP"));
    EXPECT_EQ(joined.columns[3].size, 50);
    // Without a catalogue nothing is known of a table's columns.
    const auto bare = zq::sql::translateToSqlite(QStringLiteral("select * from AppUser"), nullptr);
    ASSERT_TRUE(bare.ok);
    EXPECT_TRUE(bare.translation.columns.isEmpty());
    EXPECT_EQ(bare.translation.firstTable, QStringLiteral("AppUser"));
}

TEST_F(TranslatorTest, ExpressionColumnsTakeJetsNamesAndTypes)
{
    const QString sql = QStringLiteral(
        "select uCode & 'x', Rate * 2, ID + Small, ID / 2, count(*), sum(ID), sum(Rate), avg(ID), min(uName), "
        "max(ID), Now(), Year(Now), Format(Now, 'yyyy'), iif(ID = 1, 'a', 2), ID = 1, Nz(Rate), "
        "Len(uCode) as n, uCode, ID \\ 2, Null, :p from AppUser group by ID, uCode, Rate, Small");
    struct Expected {
        const char *name;
        FieldType type;
        int size;
    };
    const Expected expected[] = {
        {"Expr1000", FieldType::Text, 255},  {"Expr1001", FieldType::Float, 0},    {"Expr1002", FieldType::Integer, 0},
        {"Expr1003", FieldType::Float, 0},   {"Expr1004", FieldType::Integer, 0},  {"Expr1005", FieldType::Integer, 0},
        {"Expr1006", FieldType::Float, 0},   {"Expr1007", FieldType::Float, 0},    {"Expr1008", FieldType::Text, 20},
        {"Expr1009", FieldType::Integer, 0}, {"Expr1010", FieldType::DateTime, 0}, {"Expr1011", FieldType::Integer, 0},
        {"Expr1012", FieldType::Text, 255},  {"Expr1013", FieldType::Text, 255},   {"Expr1014", FieldType::Boolean, 0},
        {"Expr1015", FieldType::Decimal, 2}, {"n", FieldType::Integer, 0},         {"uCode", FieldType::Text, 8},
        {"Expr1016", FieldType::Integer, 0}, {"Expr1017", FieldType::Unknown, 0},  {"Expr1018", FieldType::Unknown, 0},
    };
    const Translation t = translate(sql);
    // Running the statement with p bound checks that SQLite reports the same column names the
    // translation promised.
    const auto out = run(sql, {{"p", 1}});
    ASSERT_EQ(t.columns.size(), int(std::size(expected)));
    for (int i = 0; i < t.columns.size(); ++i) {
        EXPECT_EQ(t.columns[i].name, QString::fromUtf8(expected[i].name)) << i;
        EXPECT_EQ(t.columns[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ(t.columns[i].size, expected[i].size) << expected[i].name;
        EXPECT_EQ(out.names.value(i), t.columns[i].name) << "SQLite names the column differently";
    }
    // An expression has no base table; the plain `uCode` column keeps its base column.
    EXPECT_TRUE(t.columns[0].baseTable.isEmpty());
    EXPECT_EQ(t.columns[17].baseColumn, QStringLiteral("uCode"));
}

// Names are resolved without regard to case and reported as declared (NAME becomes Name, C17
// becomes c17), even past the 17th column. When1 is a DateTime column, so it is compared as
// stored, without `jet_cdate`.
TEST_F(TranslatorTest, WideTablesResolveTheirColumnsToo)
{
    const QString sql = QStringLiteral("select NAME, when1, C17 from Wide where When1 <= #2005-03-07#");
    const Translation t = translate(sql);
    ASSERT_EQ(t.columns.size(), 3);
    EXPECT_EQ(t.columns[0].name, QStringLiteral("Name"));
    EXPECT_EQ(t.columns[0].size, 5);
    EXPECT_EQ(t.columns[1].type, FieldType::DateTime);
    EXPECT_EQ(t.columns[2].name, QStringLiteral("c17"));
    EXPECT_FALSE(t.sql.contains(QLatin1String("jet_cdate"))) << qPrintable(t.sql);
    EXPECT_EQ(rows(sql), QStringList({"w | 2005-03-07 00:00:00 | 17"}));
}

// Only names that occur more than once are qualified by their alias, so uCode stays plain. In the
// self-join by `*` every name occurs twice, so all six are qualified.
TEST_F(TranslatorTest, SameColumnNameFromTwoTablesIsQualified)
{
    const QString sql =
        QStringLiteral("select a.ID, b.ID, a.uCode from AppUser a, AppUser b where a.ID = b.ID and a.ID = 1");
    const Translation t = translate(sql);
    const auto out = run(sql);
    EXPECT_EQ(out.names, QStringList({"a.ID", "b.ID", "uCode"}));
    ASSERT_EQ(t.columns.size(), 3);
    EXPECT_EQ(t.columns[0].name, QStringLiteral("a.ID"));
    EXPECT_EQ(t.columns[1].name, QStringLiteral("b.ID"));
    const QString stars =
        QStringLiteral("select * from Pub_ItemType T, Pub_ItemType P where T.ParentCode = P.ItemType");
    const auto starred = run(stars);
    EXPECT_EQ(starred.names,
              QStringList({"T.ItemType", "T.TypeName", "T.ParentCode", "P.ItemType", "P.TypeName", "P.ParentCode"}));
    EXPECT_EQ(starred.rows, QStringList({"2 | Hot dishes | 1 | 1 | Food | 0"}));
}

// The NULLs of the unmatched type come first, in the text's order. Item 30 follows with price 45
// (30 × 1.5) and type 99.
TEST_F(TranslatorTest, RightJoinKeepsTheColumnOrderOfTheText)
{
    const auto out =
        run(QStringLiteral("select * from Pub_ItemType T right join HP H on H.HPLBID = T.ItemType where H.ID = 30"));
    EXPECT_EQ(out.rows, QStringList({"NULL | NULL | NULL | 30 | 0030 | Item 30 | dish |  | 45 | 99"}));
}

// `position` is the zero-based character offset the translator reports. In "select * form t",
// 'form' starts at offset 9.
struct ErrorCase {
    const char *sql;
    const char *fragment;
    int position;
};

// Prints the statement, so a failing case is identified by its SQL.
void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.sql; }

class TranslatorErrors : public TranslatorTest, public ::testing::WithParamInterface<ErrorCase> {};

// The fragment is matched without regard to case, and the position must match exactly.
TEST_P(TranslatorErrors, NameTheProblemAndWhere)
{
    const ErrorCase &c = GetParam();
    const auto e = error(QString::fromUtf8(c.sql));
    EXPECT_TRUE(e.message.contains(QString::fromUtf8(c.fragment), Qt::CaseInsensitive))
        << qPrintable(e.message) << " lacks " << c.fragment;
    EXPECT_EQ(e.position, c.position) << qPrintable(e.message);
}

// Positions are zero-based offsets into the client's text. The second statement after "select 1;"
// begins at 10, a statement of an unsupported kind fails at 0, and an unknown function fails where
// its name starts, at 7. SQLite's own functions, its schema table, qualified table names and
// table-valued functions are all rejected.
const ErrorCase kErrorCases[] = {
    {"select * form t", "syntax error near 'form' at position 9", 9},
    {"select 1; delete from AppUser", "delete", 10},
    {"select 1;;", "';'", 9},
    {"select foo(1) from AppUser", "unknown function 'foo'", 7},
    {"create table x (a int)", "unsupported statement: CREATE", 0},
    {"DROP TABLE AppUser", "unsupported statement: DROP", 0},
    {"alter table AppUser add x int", "unsupported statement: ALTER", 0},
    {"pragma writable_schema = 1", "unsupported statement: PRAGMA", 0},
    {"attach 'x.db' as x", "unsupported statement: ATTACH", 0},
    {"begin transaction", "unsupported statement: BEGIN", 0},
    {"with x as (select 1) select * from x", "unsupported statement: WITH", 0},
    {"select printf('%d', 1)", "unknown function 'printf'", 7},
    {"select load_extension('x')", "unknown function 'load_extension'", 7},
    {"select randomblob(4), 1", "unknown function 'randomblob'", 7},
    {"select sqlite_version()", "unknown function 'sqlite_version'", 7},
    {"select * from sqlite_master", "sqlite_master", 14},
    {"select * from main.AppUser", "qualified table names", 14},
    {"select * from pragma_table_info('AppUser')", "syntax error", 31},
    {"select 'abc", "unterminated", 7},
    {"select #2005-13-01#", "invalid date", 7},
    {"select #2005-02-29#", "invalid date", 7},
    {"select 1 from AppUser where ID = ::x", "'::'", 33},
    {"select top 10 percent * from AppUser", "PERCENT", 14},
    {"select Mid('abc')", "number of arguments", 7},
    {"select switch(1 = 1, 'a', 2 = 2)", "pairs", 7},
    {"", "empty", 0},
    {"select 1 from AppUser where", "end of statement", 27},
    {"select x.* from AppUser", "unknown table 'x'", 7},
    {"update AppUser a inner join HP h on a.ID = h.ID set h.PM = 'x'", "first table", 52},
    {"update AppUser a left join HP h on a.ID = h.ID set a.uName = 'x'", "outer join", 17},
    {"delete from AppUser a, HP h where a.ID = h.ID", "name the table", 12},
    {"select 1 /* never closed", "unterminated comment", 9},
    {"select sum(*) from AppUser", "'*'", 7},
    {"select 1 | 2", "unexpected character '|'", 9},
};

// Each error case runs in its own fixture.
INSTANTIATE_TEST_SUITE_P(Jet, TranslatorErrors, ::testing::ValuesIn(kErrorCases));

// Deep nesting must be rejected with an error rather than exhausting the stack: 5000 parentheses,
// a chain of 20000 additions, and 5000 stacked Nots, for which only failure is required.
TEST_F(TranslatorTest, DeepNestingFailsCleanly)
{
    const QString parens = QStringLiteral("select ") + QString(5000, QLatin1Char('(')) + QStringLiteral("1")
        + QString(5000, QLatin1Char(')'));
    EXPECT_TRUE(error(parens).message.contains(QLatin1String("nested too deeply")));
    QString sum = QStringLiteral("select 1");
    for (int i = 0; i < 20000; ++i)
        sum += QStringLiteral("+1");
    EXPECT_TRUE(error(sum).message.contains(QLatin1String("too complex")));
    QString nots = QStringLiteral("select ");
    for (int i = 0; i < 5000; ++i)
        nots += QStringLiteral("not ");
    EXPECT_FALSE(zq::sql::translateToSqlite(nots + QStringLiteral("1"), catalog_.get()).ok);
    // Long flat chains of And, Or and & are fine.
    QString ors = QStringLiteral("select count(*) from AppUser where ID = 0");
    QString concat = QStringLiteral("select 'a'");
    // Flat chains of 3000 terms must still translate and run. "ID = 0 or ... or ID = 3000" matches
    // all three users, and 'a' followed by 3000 concatenations of 'a' is 3001 characters long.
    for (int i = 1; i <= 3000; ++i) {
        ors += QStringLiteral(" or ID = %1").arg(i);
        concat += QStringLiteral(" & 'a'");
    }
    EXPECT_EQ(rows(ors), QStringList({"3"}));
    EXPECT_EQ(rows(concat).value(0).size(), 3001);
}

TEST_F(TranslatorTest, ValuesNeverBecomeStatementText)
{
    // Quotes inside literals and names are re-escaped; the statement stays one statement.
    const QString sql = QStringLiteral("select 'a'';drop table AppUser;--', [x`;drop table HP;--] from Odd");
    // The literal holds an escaped quote, and the bracketed name holds a backquote and semicolons.
    // Translated, both must stay inside their quoting, so SQLite sees a single statement.
    const auto r = zq::sql::translateToSqlite(sql, catalog_.get());
    ASSERT_TRUE(r.ok) << qPrintable(r.error.message);
    sqlite3_stmt *raw = nullptr;
    const QByteArray text = r.translation.sql.toUtf8();
    const char *tail = nullptr;
    // The odd column does not exist: SQLite must report it as a column, after reading one statement.
    EXPECT_NE(sqlite3_prepare_v2(db(), text.constData(), -1, &raw, &tail), SQLITE_OK);
    // Takes ownership of whatever was prepared; `sqlite3_finalize` does nothing for a null handle.
    Prepared stmt(raw);
    EXPECT_TRUE(QString::fromUtf8(sqlite3_errmsg(db())).contains(QLatin1String("no such column")))
        << sqlite3_errmsg(db());
    // The doubled quote comes back as a single quote inside one value, and the rest of the text is
    // data.
    EXPECT_EQ(rows(QStringLiteral("select 'a'';drop table AppUser;--' from Odd")),
              QStringList({"a';drop table AppUser;--"}));
    // AppUser still has its three rows, so no part of the text ran as a statement.
    EXPECT_EQ(rows(QStringLiteral("select count(*) from AppUser")), QStringList({"3"}));
}

}  // namespace
