#include "server/db/schema_description.h"

#include "server/db/connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace zq::db {

namespace {

struct Finalize {
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// Binds `argument` as ?1 with SQLITE_TRANSIENT, so SQLite copies the bytes before the local UTF-8
// buffer dies on return. A null QString leaves ?1 unbound, which SQLite reads as NULL. On a failed
// prepare `raw` may still be null, and finalizing a null statement does nothing.
Statement prepare(sqlite3 *db, const char *sql, const QString &argument, QString *error)
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(raw);
        return nullptr;
    }
    Statement statement(raw);
    const QByteArray utf8 = argument.toUtf8();
    if (!argument.isNull())
        sqlite3_bind_text(raw, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return statement;
}

// Reads the byte count after sqlite3_column_text so the length is that of the UTF-8 text. A NULL
// column gives a null QString, so a column without a default leaves defaultSql empty.
QString textColumn(sqlite3_stmt *s, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(s, column)) : QString();
}

bool describeTable(sqlite3 *db, TableDescription &table, QString *error)
{
    const QByteArray tableUtf8 = table.name.toUtf8();
    Statement columns =
        prepare(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)", table.name, error);
    if (!columns)
        return false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(columns.get())) == SQLITE_ROW) {
        ColumnDescription c;
        c.name = textColumn(columns.get(), 0);
        c.declaredType = textColumn(columns.get(), 1);
        c.notNull = sqlite3_column_int(columns.get(), 2) != 0;
        c.defaultSql = textColumn(columns.get(), 3);
        c.primaryKeyPosition = sqlite3_column_int(columns.get(), 4);
        const QByteArray columnUtf8 = c.name.toUtf8();
        const char *collation = nullptr;
        int autoIncrement = 0;
        if (sqlite3_table_column_metadata(db, nullptr, tableUtf8.constData(), columnUtf8.constData(), nullptr,
                                          &collation, nullptr, nullptr, &autoIncrement)
            != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errmsg(db));
            return false;
        }
        c.autoIncrement = autoIncrement != 0;
        // Only NOCASE counts as ignoring case. Its name is matched without regard to case, and
        // BINARY, RTRIM or a column with no collation all give false.
        c.ignoresCase = collation && sqlite3_stricmp(collation, "NOCASE") == 0;
        table.columns.append(c);
    }
    if (rc != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }

    // An origin of "pk" is the index SQLite keeps for the primary key, so it is left out. "u" is a
    // UNIQUE constraint, and any other origin counts as an index created apart.
    Statement indexes =
        prepare(db, "SELECT name, \"unique\", origin FROM pragma_index_list(?1) ORDER BY seq DESC", table.name, error);
    if (!indexes)
        return false;
    while ((rc = sqlite3_step(indexes.get())) == SQLITE_ROW) {
        IndexDescription index;
        index.name = textColumn(indexes.get(), 0);
        index.unique = sqlite3_column_int(indexes.get(), 1) != 0;
        const QString origin = textColumn(indexes.get(), 2);
        if (origin == QLatin1String("pk"))
            continue;
        index.constraint = origin == QLatin1String("u");
        Statement parts =
            prepare(db, "SELECT cid, name FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno", index.name, error);
        if (!parts)
            return false;
        bool expressions = false;
        while (sqlite3_step(parts.get()) == SQLITE_ROW) {
            if (sqlite3_column_int(parts.get(), 0) < 0)
                expressions = true;
            else
                index.columns << textColumn(parts.get(), 1);
        }
        // One expression part is enough to drop the column list. For an index on (a, lower(b)),
        // columns ends up empty and definition holds the whole CREATE INDEX text.
        if (expressions) {
            index.columns.clear();
            Statement sql =
                prepare(db, "SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = ?1", index.name, error);
            if (!sql)
                return false;
            if (sqlite3_step(sql.get()) == SQLITE_ROW)
                index.definition = textColumn(sql.get(), 0);
        }
        table.indexes.append(index);
    }
    if (rc != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }

    const bool hasAutoIncrement =
        std::any_of(table.columns.begin(), table.columns.end(), [](const auto &c) { return c.autoIncrement; });
    // sqlite_sequence is queried only when some column is AUTOINCREMENT. If the table has never
    // received a row, no row is found and autoIncrementSeen stays 0.
    if (hasAutoIncrement) {
        Statement seen = prepare(db, "SELECT seq FROM sqlite_sequence WHERE name = ?1", table.name, error);
        if (!seen)
            return false;
        if (sqlite3_step(seen.get()) == SQLITE_ROW)
            table.autoIncrementSeen = sqlite3_column_int64(seen.get(), 0);
    }
    return true;
}

}  // namespace

// The list is cleared only once the names have been read. On a later failure it holds the tables
// described so far, and the error is prefixed with the failing table's name.
bool describeTables(Connection &connection, QVector<TableDescription> *tables, QString *error)
{
    QString problem;
    const QStringList names = connection.tableNames(&problem);
    if (!problem.isEmpty()) {
        *error = problem;
        return false;
    }
    tables->clear();
    for (const QString &name : names) {
        // Skips SQLite's reserved bookkeeping tables, such as sqlite_sequence or sqlite_stat1,
        // whatever their letter case.
        if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            continue;
        TableDescription table;
        table.name = name;
        if (!describeTable(connection.handle(), table, error)) {
            *error = QStringLiteral("cannot describe table %1: %2").arg(name, *error);
            return false;
        }
        tables->append(table);
    }
    return true;
}

}  // namespace zq::db
