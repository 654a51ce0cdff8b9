#pragma once
// Recursive-descent parser of the client's dialect. Internal to the translator.
#include "server/sql/ast.h"
#include "server/sql/lexer.h"

#include <QString>
#include <memory>

namespace zq::sql::detail {

// Parses exactly one statement (an optional ";" may end it). Throws TranslateFailure.
// `parameterNames` receives the parameters in order of appearance (empty name for "?").
std::unique_ptr<Statement> parseStatement(const QString &sql, QStringList &parameterNames);

// Deepest nesting of parentheses, subqueries and prefix operators the parser accepts, and the
// tallest tree it builds: every later walk of the tree is recursive, so both are bounded.
inline constexpr int kMaxNesting = 200;
inline constexpr int kMaxTreeHeight = 1000;

}  // namespace zq::sql::detail
