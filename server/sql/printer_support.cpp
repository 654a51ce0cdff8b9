/*
 * Recognises the date patterns that the printers rewrite as ranges or plain text comparisons.
 * dayOfDateColumn finds Format(column, 'yyyy-mm-dd') over a date-time column, and isDayText
 * follows derived-table columns back to such an expression. midnightLiteral accepts only date
 * literals at midnight, and midnightOf builds the stored text for a day. mirrored gives the
 * operator that keeps a comparison true when its two sides are swapped.
 */
#include "server/sql/printer_support.h"

#include "server/sql/analyzer.h"

namespace zq::sql::detail {

const Expr *dayOfDateColumn(const Expr &e)
{
    if (e.kind != ExprKind::Function || !e.function || qstrcmp(e.function->jetName, "format") != 0
        || e.args.size() != 2)
        return nullptr;
    const Expr &column = *e.args[0];
    const Expr &pattern = *e.args[1];
    // The pattern is compared without letter case, so 'YYYY-MM-DD' matches as well.
    if (column.kind != ExprKind::Column || column.type != FieldType::DateTime || pattern.kind != ExprKind::String
        || pattern.text.compare(QLatin1String("yyyy-mm-dd"), Qt::CaseInsensitive) != 0)
        return nullptr;
    return &column;
}

bool isDayText(const Expr &e, int depth)
{
    if (dayOfDateColumn(e))
        return true;
    // depth limits how many nested derived tables are followed, so a deep chain ends as false.
    if (depth > 8 || e.kind != ExprKind::Column || !e.source || e.source->kind != TableRef::Kind::Derived
        || !e.source->derived)
        return false;
    const Query &q = *e.source->derived;
    if (q.members.size() != 1 || !q.members[0].core)
        return false;
    const SelectCore &core = *q.members[0].core;
    for (size_t i = 0; i < core.columns.size() && i < core.origins.size(); ++i) {
        // The first result column whose name matches, ignoring case, decides the answer.
        if (core.columns[i].name.compare(e.text, Qt::CaseInsensitive) != 0)
            continue;
        const int item = core.origins[i].item;
        if (item < 0 || size_t(item) >= core.items.size() || !core.items[size_t(item)].expr)
            return false;
        return isDayText(*core.items[size_t(item)].expr, depth + 1);
    }
    return false;
}

std::optional<QDate> midnightLiteral(const Expr &e)
{
    // "2005-03-01 00:00:00" gives 2005-03-01, but "2005-03-01 12:00:00" gives nothing.
    if (e.kind != ExprKind::Date || !e.text.endsWith(QLatin1String(" 00:00:00")))
        return std::nullopt;
    const QDate day = QDate::fromString(e.text.left(10), Qt::ISODate);
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

QString midnightOf(const QDate &day) { return day.toString(Qt::ISODate) + QLatin1String(" 00:00:00"); }

Op mirrored(Op op)
{
    switch (op) {
    case Op::Less:
        return Op::Greater;
    case Op::Greater:
        return Op::Less;
    case Op::LessEqual:
        return Op::GreaterEqual;
    case Op::GreaterEqual:
        return Op::LessEqual;
    // Equal, NotEqual and every other operator stay the same when the sides are swapped.
    default:
        return op;
    }
}

}  // namespace zq::sql::detail
