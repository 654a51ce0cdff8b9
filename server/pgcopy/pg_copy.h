#pragma once
// A copy of one of the server's SQLite databases (an account set or the registry) into an empty
// PostgreSQL database, laid out as the PostgreSQL printer of the translator expects it:
//   - names in lower case (the client's dialect compares names without regard to case);
//   - text that compares without regard to letter case (SQLite's NOCASE) as citext, other text as
//     text; VARCHAR(n) keeps no length limit, as SQLite keeps none;
//   - INTEGER integer, SMALLINT smallint, REAL double precision, DECIMAL(p,s) numeric(p,s),
//     BIT (yes/no) smallint 0/1, DATETIME timestamp(0), BLOB bytea;
//   - every column's declared type as its comment, so the field descriptions clients get are the
//     same on both engines;
//   - the primary key, UNIQUE constraints and unique indexes, the other indexes on columns;
//   - the autonumber key as an identity column whose sequence continues after the largest number
//     the source ever gave;
//   - the rows, and the Jet functions (postgres_functions.sql).
// All of it in one transaction: the target ends up with the whole copy or with nothing.
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace zq::db {
class Connection;
struct TableDescription;
}  // namespace zq::db
namespace zq::pg {
class PgConnection;
}

namespace zq::pgcopy {

struct CopyOptions {
    int rowsPerRead = 2000;
    // Told after each piece of rows: the table and the rows copied of it so far.
    std::function<void(const QString &table, qint64 rows)> progress;
};

struct TableCount {
    QString table;  // the source's name
    qint64 rows = 0;
};

struct CopyResult {
    bool ok = false;
    QString error;
    QVector<TableCount> tables;
    QStringList notes;  // what the target has in another form or not at all (indexes on expressions)
};

// The statements that make the tables in PostgreSQL: the tables with their keys and comments
// (before the rows), the other indexes (after them), and notes as in CopyResult. False with the
// reason for a table the mapping cannot take (a column type or default it does not know).
struct Definitions {
    QStringList tables;
    QStringList indexes;
    QStringList notes;
};
bool tableDefinitions(const QVector<zq::db::TableDescription> &tables, Definitions *definitions, QString *error);

// Copies `source` into `target`, which must be an empty UTF-8 database whose collation and
// character classes are C (text then orders and changes case as SQLite does). A target that
// holds any table is refused and left as it is. `source` is read as it is: open it without
// protected columns, or their values are copied as Null.
CopyResult copyDatabase(zq::db::Connection &source, zq::pg::PgConnection &target, const CopyOptions &options = {});

// Whether `target` may take a copy: UTF-8, C collation and character classes, no table or view.
// False with the reason otherwise.
bool checkTarget(zq::pg::PgConnection &target, QString *error);

// What a copy must show: per table the same number of rows and the same sums of its money
// columns (REAL and DECIMAL).
struct ColumnSum {
    QString column;
    double source = 0;
    double target = 0;
};
struct TableCheck {
    QString table;
    qint64 sourceRows = 0;
    qint64 targetRows = 0;
    QVector<ColumnSum> sums;
    bool matches = false;
};
struct CheckResult {
    bool ok = false;  // every table matches
    QString error;    // a table could not be read (or the first difference, for people)
    QVector<TableCheck> tables;
};
CheckResult checkCopy(zq::db::Connection &source, zq::pg::PgConnection &target);

}  // namespace zq::pgcopy
