#pragma once
// The Jet functions for PostgreSQL (postgres_functions.sql): the script that creates them in a
// database, under the names the PostgreSQL printer emits. It may run again on a database that has
// them.
#include <QString>

namespace zq::sql {

QString postgresFunctionsSql();

}  // namespace zq::sql
