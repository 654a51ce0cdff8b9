#pragma once
// What the printers of every target dialect read the same way off an analysed syntax tree: the
// day of a stored date-time, date literals without a time of day, mirrored comparisons. Internal
// to the translator.
#include "server/sql/ast.h"

#include <QDate>
#include <QString>
#include <optional>

namespace zq::sql::detail {

inline bool isDate(const Expr &e) { return e.type == FieldType::DateTime; }
inline bool isText(const Expr &e) { return isTextual(e.type); }

// The date column of Format(column, 'yyyy-mm-dd'), the day of a stored date-time, or null.
const Expr *dayOfDateColumn(const Expr &e);

// The text "YYYY-MM-DD" of a day: Format(column, 'yyyy-mm-dd') itself, or the column of a
// derived table that is defined so (the reports select the day in a derived table and compare
// it outside).
bool isDayText(const Expr &e, int depth = 0);

// The day of a date literal without a time of day ("YYYY-MM-DD 00:00:00").
std::optional<QDate> midnightLiteral(const Expr &e);
QString midnightOf(const QDate &day);

// The comparison with its operands swapped: a < b is b > a.
Op mirrored(Op op);

}  // namespace zq::sql::detail
