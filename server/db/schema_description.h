#pragma once
// What a database's own tables are made of, engine-neutral: columns with their declared types,
// keys, defaults and letter-case rule, the indexes, and where an autonumber key has got to. For
// copying a database into another engine (server/pgcopy); read through the engine's own catalogue.
#include <QString>
#include <QStringList>
#include <QVector>

namespace zq::db {

class Connection;

struct ColumnDescription {
    QString name;
    QString declaredType;  // as the schema declares it: "VARCHAR(50)", "DATETIME", "BIT", ...
    bool notNull = false;
    QString defaultSql;          // the default as SQL text ("0", "''"); empty when none
    int primaryKeyPosition = 0;  // 1.. within the primary key; 0 when not part of it
    bool autoIncrement = false;  // the autonumber key (INTEGER PRIMARY KEY AUTOINCREMENT)
    bool ignoresCase = false;    // text compared without regard to letter case
};

struct IndexDescription {
    QString name;
    bool unique = false;
    bool constraint = false;  // a UNIQUE constraint of the table, not an index made apart
    QStringList columns;      // in key order; empty when the index is on expressions
    QString definition;       // the index's own SQL when it is on expressions
};

struct TableDescription {
    QString name;
    QVector<ColumnDescription> columns;  // in the table's order
    QVector<IndexDescription> indexes;   // the primary key's own index is not among them
    qint64 autoIncrementSeen = 0;        // the largest autonumber ever given (rows since deleted too)
};

// The database's tables in the engine's order, without the engine's own bookkeeping tables.
// False, with the reason, when they cannot be read.
bool describeTables(Connection &connection, QVector<TableDescription> *tables, QString *error);

}  // namespace zq::db
