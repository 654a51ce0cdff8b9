/*
 * Copies one source database into an empty PostgreSQL database and can check the result
 * afterwards. copyDatabase first verifies the target with checkTarget and turns the source's table
 * descriptions into statements with tableDefinitions. Then, in a single transaction, it creates
 * the tables and the server's SQL functions, streams every table through COPY with copyRows, and
 * moves each identity sequence past the copied numbers. Indexes are built last. A Rollback guard
 * undoes the transaction on any early return. checkCopy compares, per table, the row count and the
 * sums of Float and Decimal columns between source and target.
 */
#include "server/pgcopy/pg_copy.h"

#include "server/db/connection.h"
#include "server/db/schema_description.h"
#include "server/pgsql/pg_connection.h"
#include "server/sql/jet_values.h"
#include "server/sql/postgres_functions.h"
#include "server/sql/postgres_printer.h"
#include "server/sql/types.h"

#include <QRegularExpression>

#include <cmath>

namespace zq::pgcopy {

namespace {

using zq::db::ColumnDescription;
using zq::db::TableDescription;
using zq::sql::FieldType;
using zq::sql::postgresName;

// The parser always needs somewhere to write the size, so a local is used when the caller passes
// none.
FieldType fieldTypeOf(const ColumnDescription &c, int *size = nullptr)
{
    int ignored = 0;
    return zq::sql::fieldTypeFromDeclared(c.declaredType, size ? size : &ignored);
}

// The PostgreSQL type of a column; empty when there is none for it.
QString postgresType(const ColumnDescription &c)
{
    // Case-insensitive text becomes citext, which compares without regard to case. Boolean is
    // stored as smallint. AutoInc becomes a plain integer here; tableDefinitions adds the identity
    // clause.
    switch (fieldTypeOf(c)) {
    case FieldType::Text:
    case FieldType::Memo:
        return c.ignoresCase ? QStringLiteral("citext") : QStringLiteral("text");
    case FieldType::Integer:
    case FieldType::AutoInc:
        return QStringLiteral("integer");
    case FieldType::SmallInt:
    case FieldType::Boolean:
        return QStringLiteral("smallint");
    case FieldType::Float:
        return QStringLiteral("double precision");
    case FieldType::Decimal: {
        // Precision and scale come from the declared type. "DECIMAL(12, 2)" gives numeric(12,2),
        // "DECIMAL(10)" gives numeric(10,0), and a type with no parentheses gives unbounded
        // numeric.
        static const QRegularExpression precision(QStringLiteral(R"(\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))"));
        const auto match = precision.match(c.declaredType);
        if (!match.hasMatch())
            return QStringLiteral("numeric");
        return QStringLiteral("numeric(%1,%2)")
            .arg(match.captured(1), match.captured(2).isEmpty() ? QStringLiteral("0") : match.captured(2));
    }
    case FieldType::DateTime:
        // Precision 0 keeps whole seconds only.
        return QStringLiteral("timestamp(0)");
    case FieldType::Blob:
        return QStringLiteral("bytea");
    case FieldType::Unknown:
        break;
    }
    // Unknown types return empty, and tableDefinitions reports that as an error.
    return {};
}

// A default the target takes as it is: a number or a quoted text. Null means none.
bool postgresDefault(const QString &sql, QString *out)
{
    // Exactly three forms are accepted. An empty string or NULL means no default and clears out. A
    // plain decimal such as -12 or 3.50 is taken as it is. A single-quoted text is unquoted, with
    // doubled quotes undone, then quoted again by quotedText, so 'it''s' becomes it's before
    // requoting. Anything else returns false, expressions and 1e3 included.
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?\d+(\.\d+)?$)"));
    static const QRegularExpression text(QStringLiteral(R"(^'(?:[^']|'')*'$)"));
    const QString trimmed = sql.trimmed();
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
        out->clear();
        return true;
    }
    if (number.match(trimmed).hasMatch()) {
        *out = trimmed;
        return true;
    }
    if (text.match(trimmed).hasMatch()) {
        *out = zq::pg::quotedText(trimmed.mid(1, trimmed.size() - 2).replace(QLatin1String("''"), QLatin1String("'")));
        return true;
    }
    return false;
}

QString nameList(const QStringList &names)
{
    QStringList quoted;
    for (const QString &n : names)
        quoted << postgresName(n);
    return quoted.join(QLatin1String(", "));
}

// checkCopy sums these columns.
bool isMoney(const ColumnDescription &c)
{
    const FieldType t = fieldTypeOf(c);
    return t == FieldType::Float || t == FieldType::Decimal;
}

// The tolerance is absolute (1e-6) for small sums and relative (1e-12) for large ones. For a = 1e9
// the bound is max(1e-6, 1e-3) = 1e-3.
bool sameSum(double a, double b) { return std::fabs(a - b) <= std::max(1e-6, 1e-12 * std::fabs(a)); }

// Issues ROLLBACK from its destructor unless commitDone was called, and drops any error from that
// ROLLBACK. copyDatabase creates it right after BEGIN, so every early return undoes the
// transaction.
class Rollback {
public:
    explicit Rollback(zq::pg::PgConnection &c) : c_(c) {}
    ~Rollback()
    {
        if (!done_) {
            QString ignored;
            c_.execScript(QStringLiteral("ROLLBACK"), &ignored);
        }
    }
    void commitDone() { done_ = true; }

private:
    zq::pg::PgConnection &c_;
    bool done_ = false;
};

// Streams one table with COPY … FROM STDIN, naming the columns in their declared order, and reads
// the source in pieces of rowsPerRead rows. Values are matched by position, so the reader must
// yield as many fields as there are declared columns. At the end, the row count the server reports
// must equal the number of rows read.
bool copyRows(zq::db::Connection &source, zq::pg::PgConnection &target, const TableDescription &table,
              const CopyOptions &options, qint64 *rows, QString *error)
{
    QStringList columns;
    for (const ColumnDescription &c : table.columns)
        columns << c.name;
    QString problem;
    auto reader = zq::db::openJet(source, QStringLiteral("SELECT * FROM [%1]").arg(table.name), {}, &problem);
    if (!reader) {
        *error = QStringLiteral("cannot read %1: %2").arg(table.name, problem);
        return false;
    }
    if (reader->fields().size() != table.columns.size()) {
        *error = QStringLiteral("cannot read %1: %2 columns read for %3 declared")
                     .arg(table.name)
                     .arg(reader->fields().size())
                     .arg(table.columns.size());
        return false;
    }
    if (!target.beginCopy(QStringLiteral("COPY %1 (%2) FROM STDIN").arg(postgresName(table.name), nameList(columns)),
                          &problem)) {
        *error = QStringLiteral("cannot copy into %1: %2").arg(table.name, problem);
        return false;
    }
    // Which columns hold dates is worked out once per table rather than once per value.
    QVector<bool> isDateColumn;
    for (const ColumnDescription &c : table.columns)
        isDateColumn << (fieldTypeOf(c) == FieldType::DateTime);
    qint64 read = 0;
    QVector<QVector<QVariant>> piece;
    while (!reader->atEnd()) {
        piece.clear();
        if (!reader->read(options.rowsPerRead, piece)) {
            *error = QStringLiteral("cannot read %1: %2").arg(table.name, reader->error());
            // endCopy is called only to end the COPY state on the connection; its outcome is
            // dropped because `error` already says what failed.
            qint64 ignored = 0;
            target.endCopy(&ignored, &problem);
            return false;
        }
        for (auto &row : piece) {
            for (qsizetype k = 0; k < row.size(); ++k) {
                // A date-time goes over in the stored form, read by the server's own date rules:
                // PostgreSQL would also take words such as "yesterday" or "now" and make a date
                // of the day of the copy.
                if (isDateColumn[k] && row[k].typeId() == QMetaType::QString) {
                    // normaliseDateText returns an empty string for text it cannot read as a date,
                    // which the check below turns into an error.
                    const QString stored = zq::sql::jet::normaliseDateText(row[k].toString());
                    if (stored.isEmpty()) {
                        *error = QStringLiteral("%1.%2 holds \"%3\", which is no date (row %4)")
                                     .arg(table.name, table.columns[k].name, row[k].toString().left(60))
                                     .arg(read + 1);
                        qint64 ignored = 0;
                        target.endCopy(&ignored, &problem);
                        return false;
                    }
                    row[k] = stored;
                }
                // Bytes in a column of another kind would arrive as their escaped text.
                if (row[k].typeId() == QMetaType::QByteArray && fieldTypeOf(table.columns[k]) != FieldType::Blob) {
                    *error = QStringLiteral("%1.%2 holds bytes in a %3 column (row %4)")
                                 .arg(table.name, table.columns[k].name, table.columns[k].declaredType)
                                 .arg(read + 1);
                    qint64 ignored = 0;
                    target.endCopy(&ignored, &problem);
                    return false;
                }
            }
            if (!target.copyRow(row, &problem)) {
                *error = QStringLiteral("cannot copy into %1: %2").arg(table.name, problem);
                return false;
            }
            // read counts the rows sent so far, so a failure on the third row reports "row 3".
            ++read;
        }
        // Reports the running total after each piece. With 5000 rows per read, a 12000-row table
        // reports 5000, 10000 and then 12000.
        if (options.progress)
            options.progress(table.name, read);
    }
    qint64 copied = 0;
    if (!target.endCopy(&copied, &problem)) {
        *error = QStringLiteral("cannot copy into %1: %2").arg(table.name, problem);
        return false;
    }
    if (copied != read) {
        *error = QStringLiteral("%1: %2 rows read, %3 copied").arg(table.name).arg(read).arg(copied);
        return false;
    }
    *rows = copied;
    return true;
}

// The identity's sequence continues after the largest number the source ever gave.
bool continueAutonumber(zq::pg::PgConnection &target, const TableDescription &table, QString *error)
{
    // For each autoIncrement column, `last` is the larger of the copied rows' maximum (0 for an
    // empty table) and table.autoIncrementSeen. If last is 41, setval marks 41 as used, so the
    // next number is 42. If last is 0, the sequence is set to 1 but not marked used, so the first
    // number is 1.
    for (const ColumnDescription &c : table.columns) {
        if (!c.autoIncrement)
            continue;
        const auto largest = target.exec(
            QStringLiteral("SELECT coalesce(max(%1), 0) FROM %2").arg(postgresName(c.name), postgresName(table.name)));
        if (!largest.ok) {
            *error = largest.error;
            return false;
        }
        const qint64 last = std::max(largest.rows.front().front().toLongLong(), table.autoIncrementSeen);
        // The table argument is passed as postgresName produces it, and the column as its
        // lower-cased bare name.
        const auto set = target.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence($1, $2), $3, $4 = 1)"),
                                     {postgresName(table.name), c.name.toLower(), std::max<qint64>(last, 1), last > 0});
        if (!set.ok) {
            *error = QStringLiteral("cannot set the autonumber of %1: %2").arg(table.name, set.error);
            return false;
        }
    }
    return true;
}

}  // namespace

// Two conditions must hold. First, the encoding is UTF8 with C or POSIX collation and character
// classes. Second, there is no table, partitioned table, view, materialized view or foreign table
// outside the system schemas. Installed extensions, functions, sequences and indexes are not
// counted on their own.
bool checkTarget(zq::pg::PgConnection &target, QString *error)
{
    const auto database = target.exec(QStringLiteral("SELECT pg_encoding_to_char(encoding), datcollate, datctype FROM "
                                                     "pg_database WHERE datname = current_database()"));
    if (!database.ok || database.rows.isEmpty()) {
        *error = QStringLiteral("cannot read the target database's settings: %1").arg(database.error);
        return false;
    }
    const auto &row = database.rows.front();
    const auto isC = [](const QVariant &v) {
        return v.toString() == QLatin1String("C") || v.toString() == QLatin1String("POSIX");
    };
    if (row[0].toString() != QLatin1String("UTF8") || !isC(row[1]) || !isC(row[2])) {
        *error =
            QStringLiteral("the target database must be UTF-8 with C collation and character classes (it is %1, "
                           "%2, %3): create it with ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0")
                .arg(row[0].toString(), row[1].toString(), row[2].toString());
        return false;
    }
    const auto relations = target.exec(QStringLiteral(
        "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
        "AND n.nspname NOT LIKE 'pg_toast%'"));
    if (!relations.ok) {
        *error = QStringLiteral("cannot read the target database's tables: %1").arg(relations.error);
        return false;
    }
    if (relations.rows.front().front().toLongLong() != 0) {
        *error = QStringLiteral("the target database is not empty: it holds %1 tables or views; a copy goes only into "
                                "an empty database")
                     .arg(relations.rows.front().front().toLongLong());
        return false;
    }
    return true;
}

// Appends to `definitions` rather than replacing it. Each table yields one CREATE TABLE with its
// columns, a PRIMARY KEY in primaryKeyPosition order, and a UNIQUE clause for each constraint
// index. A COMMENT per column keeps the declared source type. Other indexes become separate CREATE
// INDEX statements, so copyDatabase can build them after the rows are in. Expression indexes,
// which have no columns, become notes. The first column without a type or default form stops the
// whole call.
bool tableDefinitions(const QVector<TableDescription> &tables, Definitions *definitions, QString *error)
{
    for (const TableDescription &table : tables) {
        const QString tableName = postgresName(table.name);
        QStringList parts;
        QStringList comments;
        QVector<const ColumnDescription *> key;
        for (const ColumnDescription &c : table.columns) {
            const QString type = postgresType(c);
            if (type.isEmpty()) {
                *error = QStringLiteral("%1.%2: no PostgreSQL type for the declared type \"%3\"")
                             .arg(table.name, c.name, c.declaredType);
                return false;
            }
            QString column = postgresName(c.name) + QLatin1Char(' ') + type;
            // BY DEFAULT lets the copy supply each row's own number.
            if (c.autoIncrement)
                column += QLatin1String(" GENERATED BY DEFAULT AS IDENTITY");
            // Primary key columns are made NOT NULL even when the source did not declare them so.
            if (c.notNull || c.primaryKeyPosition > 0)
                column += QLatin1String(" NOT NULL");
            QString defaultValue;
            if (!postgresDefault(c.defaultSql, &defaultValue)) {
                *error = QStringLiteral("%1.%2: the default %3 has no PostgreSQL form here")
                             .arg(table.name, c.name, c.defaultSql);
                return false;
            }
            // Identity columns get no default, because PostgreSQL does not allow both on one
            // column.
            if (!defaultValue.isEmpty() && !c.autoIncrement)
                column += QLatin1String(" DEFAULT ") + defaultValue;
            parts << column;
            if (c.primaryKeyPosition > 0)
                key << &c;
            comments << QStringLiteral("COMMENT ON COLUMN %1.%2 IS %3")
                            .arg(tableName, postgresName(c.name), zq::pg::quotedText(c.declaredType));
        }
        // For example, columns at positions 2 and 1 give a key listing the position-1 column
        // first.
        std::sort(key.begin(), key.end(),
                  [](const auto *a, const auto *b) { return a->primaryKeyPosition < b->primaryKeyPosition; });
        if (!key.isEmpty()) {
            QStringList names;
            for (const auto *c : key)
                names << c->name;
            parts << QStringLiteral("PRIMARY KEY (%1)").arg(nameList(names));
        }
        for (const auto &index : table.indexes) {
            if (index.constraint && !index.columns.isEmpty())
                parts << QStringLiteral("UNIQUE (%1)").arg(nameList(index.columns));
        }
        // Each CREATE TABLE is followed by its own comments, so every COMMENT runs after its table
        // exists.
        definitions->tables
            << QStringLiteral("CREATE TABLE %1 (\n    %2\n)").arg(tableName, parts.join(QLatin1String(",\n    ")));
        definitions->tables << comments;
        for (const auto &index : table.indexes) {
            if (index.constraint)
                continue;
            if (index.columns.isEmpty()) {
                definitions->notes << QStringLiteral("index %1 of %2 is on expressions and is not copied: %3")
                                          .arg(index.name, table.name, index.definition);
                continue;
            }
            definitions->indexes << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                                        .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(),
                                             postgresName(index.name), tableName, nameList(index.columns));
        }
    }
    return true;
}

// The order matters. citext must exist before any column uses it, and the functions are created
// after the tables. Rows are copied and sequences set before the indexes are built. Everything
// runs inside one transaction, so a failure leaves the target as it was.
CopyResult copyDatabase(zq::db::Connection &source, zq::pg::PgConnection &target, const CopyOptions &options)
{
    CopyResult result;
    if (!checkTarget(target, &result.error))
        return result;
    QVector<TableDescription> tables;
    if (!zq::db::describeTables(source, &tables, &result.error))
        return result;
    Definitions definitions;
    if (!tableDefinitions(tables, &definitions, &result.error))
        return result;
    result.notes = definitions.notes;

    QString problem;
    if (!target.execScript(QStringLiteral("BEGIN"), &problem)) {
        result.error = problem;
        return result;
    }
    Rollback rollback(target);
    const auto run = [&](const QString &sql) {
        if (target.execScript(sql, &problem))
            return true;
        result.error = QStringLiteral("%1\nin: %2").arg(problem, sql.left(300));
        return false;
    };
    if (!run(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext")))
        return result;
    for (const QString &sql : definitions.tables) {
        if (!run(sql))
            return result;
    }
    if (!run(zq::sql::postgresFunctionsSql()))
        return result;
    // After each table's rows are in, its sequences are moved on before the next table is copied.
    for (const TableDescription &table : tables) {
        qint64 rows = 0;
        if (!copyRows(source, target, table, options, &rows, &result.error)
            || !continueAutonumber(target, table, &result.error))
            return result;
        result.tables.append({table.name, rows});
    }
    for (const QString &sql : definitions.indexes) {
        if (!run(sql))
            return result;
    }
    if (!target.execScript(QStringLiteral("COMMIT"), &problem)) {
        result.error = QStringLiteral("the copy was not committed: %1").arg(problem);
        // The tables list is emptied because nothing was kept.
        result.tables.clear();
        return result;
    }
    // Only after COMMIT succeeds is the guard told, so its destructor sends no ROLLBACK.
    rollback.commitDone();
    result.ok = true;
    return result;
}

// Sends one query per table to each side: count(*) first, then the sum of each money column in the
// same order, so field k+1 on both sides holds sum k. A failed query stops the check. A mismatch
// is recorded, and checking continues with the remaining tables.
CheckResult checkCopy(zq::db::Connection &source, zq::pg::PgConnection &target)
{
    CheckResult result;
    QVector<TableDescription> tables;
    if (!zq::db::describeTables(source, &tables, &result.error))
        return result;
    result.ok = true;
    for (const TableDescription &table : tables) {
        TableCheck check;
        check.table = table.name;
        QStringList sourceParts{QStringLiteral("count(*)")}, targetParts{QStringLiteral("count(*)")};
        for (const ColumnDescription &c : table.columns) {
            if (!isMoney(c))
                continue;
            check.sums.append({c.name, 0, 0});
            // The source name is quoted by its own dialect and the target name by postgresName.
            sourceParts << QStringLiteral("sum(%1)").arg(source.dialect().quoted(c.name));
            targetParts << QStringLiteral("sum(%1)").arg(postgresName(c.name));
        }
        const auto fromSource =
            source.run(QStringLiteral("SELECT %1 FROM %2")
                           .arg(sourceParts.join(QLatin1String(", ")), source.dialect().quoted(table.name)));
        const auto fromTarget = target.exec(
            QStringLiteral("SELECT %1 FROM %2").arg(targetParts.join(QLatin1String(", ")), postgresName(table.name)));
        if (!fromSource.ok || !fromTarget.ok) {
            result.ok = false;
            result.error = QStringLiteral("cannot count %1: %2")
                               .arg(table.name, fromSource.ok ? fromTarget.error : fromSource.error);
            return result;
        }
        const auto &s = fromSource.rows.front();
        const auto &t = fromTarget.rows.front();
        check.sourceRows = s[0].toLongLong();
        check.targetRows = t[0].toLongLong();
        check.matches = check.sourceRows == check.targetRows;
        for (qsizetype k = 0; k < check.sums.size(); ++k) {
            // A null sum, from an empty table or all-null values, reads as 0 on either side.
            check.sums[k].source = s[k + 1].toDouble();
            check.sums[k].target = t[k + 1].toDouble();
            check.matches = check.matches && sameSum(check.sums[k].source, check.sums[k].target);
        }
        // Only the first differing table writes `error`, and only sums that actually differ are
        // listed, formatted with two decimals (e.g. 1234.5 prints as 1234.50).
        if (!check.matches && result.ok) {
            result.ok = false;
            result.error = QStringLiteral("%1 differs: %2 rows in the source, %3 in the copy")
                               .arg(table.name)
                               .arg(check.sourceRows)
                               .arg(check.targetRows);
            for (const ColumnSum &sum : check.sums) {
                if (!sameSum(sum.source, sum.target))
                    result.error +=
                        QStringLiteral("; sum of %1 %2 against %3")
                            .arg(sum.column, QString::number(sum.source, 'f', 2), QString::number(sum.target, 'f', 2));
            }
        }
        result.tables.append(check);
    }
    return result;
}

}  // namespace zq::pgcopy
