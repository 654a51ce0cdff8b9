#pragma once
// What differs between database engines in the SQL the server writes itself: the fragments the
// provider engine and the module put into their own statements, and the translation of the
// client's dialect. A Connection hands out its engine's dialect (Connection::dialect()); code
// above server/db writes engine-neutral SQL around these fragments and never names an engine.
// SQLite is the one engine today (sqlite_dialect.cpp); a second one is a second Dialect.
#include "server/sql/translator.h"

#include <QString>

namespace zq::db {

class Dialect {
public:
    virtual ~Dialect() = default;

    virtual QString name() const = 0;  // "SQLite"

    // An identifier quoted for this engine: "CY_KD", with quotes inside doubled.
    virtual QString quoted(const QString &identifier) const = 0;
    // The n-th bound value (from 1) of a statement run by Connection::run: ?1 in SQLite.
    virtual QString placeholder(int n) const = 0;
    // An INSERT of one row that gives no column a value (`quotedTable` as quoted()).
    virtual QString insertDefaultValues(const QString &quotedTable) const = 0;
    // A column every row of an ordinary table has that names the row within its table, and the
    // clause that makes an UPDATE return it (one row per updated row).
    virtual QString rowId() const = 0;
    virtual QString returningRowId() const = 0;
    // The column type of a byte string of any length.
    virtual QString bytesType() const = 0;
    // `left` = `right` for text, with or without regard to letter case, whatever the columns'
    // own collation says.
    virtual QString textEquals(const QString &left, const QString &right, Qt::CaseSensitivity cs) const = 0;

    // A statement of the client's dialect in this engine's SQL (`catalog` may be null: names are
    // then taken as they are written).
    virtual zq::sql::TranslateResult translate(const QString &jetSql, const zq::sql::Catalog *catalog) const = 0;
};

// The dialect of the SQLite engine.
const Dialect &sqliteDialect();

}  // namespace zq::db
