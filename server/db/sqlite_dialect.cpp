/*
 * The SQLite Dialect. Each method returns fixed SQLite text or formats its arguments into it, and
 * translation goes to the shared translator. One instance, built on first use, is handed to every
 * caller.
 */
#include "server/db/dialect.h"

namespace zq::db {

namespace {

class SqliteDialect final : public Dialect {
public:
    QString name() const override { return QStringLiteral("SQLite"); }

    // Doubling each inner quote keeps the name one identifier: a"b becomes "a""b".
    QString quoted(const QString &identifier) const override
    {
        QString text = identifier;
        text.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }

    QString placeholder(int n) const override { return QStringLiteral("?%1").arg(n); }

    QString insertDefaultValues(const QString &quotedTable) const override
    {
        return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quotedTable);
    }

    QString rowId() const override { return QStringLiteral("rowid"); }

    QString returningRowId() const override { return QStringLiteral("RETURNING rowid"); }

    QString bytesType() const override { return QStringLiteral("BLOB"); }
    QString textEquals(const QString &left, const QString &right, Qt::CaseSensitivity cs) const override
    {
        // A COLLATE on the comparison overrides the columns' own collations. For example,
        // ("AccountNo", "?1", CaseInsensitive) gives AccountNo = ?1 COLLATE NOCASE. NOCASE folds
        // only ASCII letters.
        return QStringLiteral("%1 = %2 COLLATE %3")
            .arg(left, right, cs == Qt::CaseInsensitive ? QStringLiteral("NOCASE") : QStringLiteral("BINARY"));
    }

    zq::sql::TranslateResult translate(const QString &jetSql, const zq::sql::Catalog *catalog) const override
    {
        return zq::sql::translateToSqlite(jetSql, catalog);
    }
};

}  // namespace

const Dialect &sqliteDialect()
{
    // A function-local static is initialised once, and C++ makes that first initialisation
    // thread-safe.
    static const SqliteDialect dialect;
    return dialect;
}

}  // namespace zq::db
