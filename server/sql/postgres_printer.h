#pragma once
// Writes an analysed syntax tree as PostgreSQL SQL, for databases laid out as the copy into
// PostgreSQL makes them (server/pgcopy): names in lower case, text columns citext (compared
// without regard to letter case, as SQLite's NOCASE columns), yes/no columns smallint 0/1,
// date-times timestamp, and the Jet functions of postgres_functions.sql. Internal to the
// translator, but for postgresName.
#include "server/sql/ast.h"

#include <QString>

namespace zq::sql {

// The name a table, column or alias of the client's dialect has in PostgreSQL, quoted: names are
// compared without regard to letter case by the dialect, so PostgreSQL holds them in lower case.
QString postgresName(const QString &name);

namespace detail {

// Throws TranslateFailure for a statement PostgreSQL cannot express. `catalog` (may be null)
// gives the column types an INSERT or UPDATE writes.
QString printPostgres(const Statement &statement, const Catalog *catalog);

}  // namespace detail
}  // namespace zq::sql
