#pragma once
// Writes an analysed syntax tree as SQLite SQL. Internal to the translator.
#include "server/sql/ast.h"

#include <QString>

namespace zq::sql::detail {

// Throws TranslateFailure for a statement SQLite cannot express.
QString printSqlite(const Statement &statement);

}  // namespace zq::sql::detail
