// Feeds arbitrary text to the translator. Besides crashes and sanitizer reports it stops on
// translations that break the translator's promises: SQLite must read the output as exactly
// one statement, never find a syntax error in it, and a SELECT must stay read-only.
#include "server/sql/jet_functions.h"
#include "server/sql/translator.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The same three tables and columns that FixedCatalog reports. Statements that name catalog
// columns can therefore be prepared by SQLite instead of failing as unknown names. Text columns
// use COLLATE NOCASE, so comparisons in the prepared output ignore case.
const char *const kSchema =
    "CREATE TABLE CY_KD (ID INTEGER PRIMARY KEY AUTOINCREMENT, DJBH VARCHAR(20) COLLATE NOCASE, HPID INTEGER,"
    " DJ REAL, SL REAL, NSL REAL, RQ DATETIME);"
    "CREATE TABLE HP (ID INTEGER, BH VARCHAR(20) COLLATE NOCASE, PM VARCHAR(50) COLLATE NOCASE, JJJ REAL,"
    " HPLBID INTEGER);"
    "CREATE TABLE T (a VARCHAR(10) COLLATE NOCASE, b INTEGER, c DATETIME, d BIT, e MEMO);";

// Answers table lookups for three names only, matched without regard to case. Any other name gives
// std::nullopt, so the translator sees the table as unknown.
class FixedCatalog : public zq::sql::Catalog {
public:
    std::optional<QVector<zq::sql::ColumnInfo>> tableColumns(const QString &table) const override
    {
        using zq::sql::FieldType;
        // Builds one column description; by default the size is 0 and the column is not
        // auto-incrementing.
        auto col = [](const char *name, FieldType type, int size = 0, bool autoInc = false) {
            zq::sql::ColumnInfo c;
            c.name = QString::fromLatin1(name);
            c.type = type;
            c.size = size;
            c.autoIncrement = autoInc;
            return c;
        };
        // Case-insensitive, so input that writes "cy_kd" or "Cy_Kd" resolves to the same columns.
        if (table.compare(QLatin1String("CY_KD"), Qt::CaseInsensitive) == 0)
            return QVector<zq::sql::ColumnInfo>{col("ID", FieldType::Integer, 0, true),
                                                col("DJBH", FieldType::Text, 20),
                                                col("HPID", FieldType::Integer),
                                                col("DJ", FieldType::Float),
                                                col("SL", FieldType::Float),
                                                col("NSL", FieldType::Float),
                                                col("RQ", FieldType::DateTime)};
        if (table.compare(QLatin1String("HP"), Qt::CaseInsensitive) == 0)
            return QVector<zq::sql::ColumnInfo>{col("ID", FieldType::Integer), col("BH", FieldType::Text, 20),
                                                col("PM", FieldType::Text, 50), col("JJJ", FieldType::Float),
                                                col("HPLBID", FieldType::Integer)};
        if (table.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0)
            return QVector<zq::sql::ColumnInfo>{col("a", FieldType::Text, 10), col("b", FieldType::Integer),
                                                col("c", FieldType::DateTime), col("d", FieldType::Boolean),
                                                col("e", FieldType::Memo)};
        return std::nullopt;
    }
};

// One in-memory connection, shared by every input. The static initialiser runs on the first call
// only, so registration and schema creation happen once per process.
sqlite3 *database()
{
    static sqlite3 *db = [] {
        sqlite3 *d = nullptr;
        sqlite3_open(":memory:", &d);
        // Registered before any statement is prepared. Without these functions, output that calls
        // jet_* would fail with an unknown-function error rather than reach the tail and read-only
        // checks in check().
        zq::sql::registerJetFunctions(d);
        sqlite3_exec(d, kSchema, nullptr, nullptr, nullptr);
        return d;
    }();
    return db;
}

// Prepares only successful translations. A prepared statement must consume the whole text and, for
// a SELECT, be read-only. A failed prepare is tolerated unless SQLite reports a syntax error or an
// unrecognised token.
void check(const zq::sql::TranslateResult &r)
{
    if (!r.ok)
        return;
    const QByteArray sql = r.translation.sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(database(), sql.constData(), int(sql.size()), &stmt, &tail);
    if (rc == SQLITE_OK) {
        // stmt stays null when the text holds no statement at all, and that counts as not
        // read-only here.
        const bool readOnly = stmt && sqlite3_stmt_readonly(stmt);
        sqlite3_finalize(stmt);
        // Only spaces are skipped. Anything else left after the first statement stops the run,
        // including a newline or another semicolon.
        while (tail && *tail == ' ')
            ++tail;
        if (tail && *tail) {
            std::fprintf(stderr, "more than one statement: %s\n", sql.constData());
            std::abort();
        }
        if (r.translation.kind == zq::sql::StatementKind::Select && !readOnly) {
            std::fprintf(stderr, "a SELECT that writes: %s\n", sql.constData());
            std::abort();
        }
        return;
    }
    // The message belongs to the prepare call that just failed on this shared connection.
    const char *message = sqlite3_errmsg(database());
    // Other errors, such as a table the schema lacks or a wrong argument count, are accepted. The
    // run without a catalog can produce such names.
    if (std::strstr(message, "syntax error") || std::strstr(message, "unrecognized token")) {
        std::fprintf(stderr, "SQLite cannot read the translation: %s\n  %s\n", message, sql.constData());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Inputs longer than 4096 bytes are ignored, which keeps each run short.
    if (size > 4096)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    static const FixedCatalog catalog;
    // Each input is translated twice: once with the catalog, so names and types resolve, and once
    // without, which takes the paths for unknown tables.
    check(zq::sql::translateToSqlite(text, &catalog));
    check(zq::sql::translateToSqlite(text, nullptr));
    return 0;
}
