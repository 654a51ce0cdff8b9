#include "server/sql/postgres_printer.h"

#include "server/sql/analyzer.h"
#include "server/sql/lexer.h"
#include "server/sql/printer_base.h"
#include "server/sql/printer_support.h"

#include <optional>

namespace zq::sql {

QString postgresName(const QString &name)
{
    QString quoted;
    quoted.reserve(name.size() + 2);
    quoted.append(QLatin1Char('"'));
    for (const QChar c : name.toLower()) {
        if (c == QLatin1Char('"'))
            quoted.append(QLatin1Char('"'));
        quoted.append(c);
    }
    quoted.append(QLatin1Char('"'));
    return quoted;
}

namespace detail {

namespace {

bool isComparison(Op op)
{
    return op == Op::Equal || op == Op::NotEqual || op == Op::Less || op == Op::Greater || op == Op::LessEqual
        || op == Op::GreaterEqual;
}

// Expressions that are PostgreSQL booleans. Everything else is a value: yes/no is 0/1 as stored,
// so a predicate used as a value becomes 0/1 and a value used as a condition means "not 0".
bool isPredicate(const Expr &e)
{
    switch (e.kind) {
    case ExprKind::Binary:
        return isComparison(e.op) || e.op == Op::Xor || e.op == Op::Eqv || e.op == Op::Imp;
    case ExprKind::Chain:
        return e.op == Op::And || e.op == Op::Or;
    case ExprKind::Unary:
        return e.op == Op::Not;
    case ExprKind::In:
    case ExprKind::Between:
    case ExprKind::Like:
    case ExprKind::IsNull:
    case ExprKind::Exists:
        return true;
    case ExprKind::Function:
        return e.function && e.function->kind == FunctionKind::IsNull;
    default:
        return false;
    }
}

// A column of a table of the database: text columns there are citext.
bool isStoredTextColumn(const Expr &e)
{
    return e.kind == ExprKind::Column && e.source && e.source->kind == TableRef::Kind::Table && isText(e);
}

// A value whose type PostgreSQL takes from where it stands (an untyped parameter, Null).
bool takesContextType(const Expr &e) { return e.kind == ExprKind::Parameter || e.kind == ExprKind::Null; }

bool isIntegerLiteral(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return !text.isEmpty();
}

// Jet date patterns that to_char writes alike: the field, and to_char's form of it.
struct DateField {
    const char *jet;
    const char *pg;
};
constexpr DateField kDateFields[] = {
    {"yyyy", "YYYY"}, {"yy", "YY"},    {"mm", "MM"}, {"m", "FMMM"}, {"dd", "DD"}, {"d", "FMDD"},
    {"hh", "HH24"},   {"h", "FMHH24"}, {"nn", "MI"}, {"n", "FMMI"}, {"ss", "SS"}, {"s", "FMSS"},
};

// The to_char pattern of a Jet date pattern made of years, months, days, hours, minutes and
// seconds with literals between them; nothing for anything else (those go to jet_format).
std::optional<QString> toCharPattern(const QString &jet)
{
    if (jet.isEmpty())
        return std::nullopt;
    QString out;
    QString literal;
    bool afterHour = false;
    bool anyField = false;
    auto flushLiteral = [&] {
        if (literal.isEmpty())
            return;
        out += QLatin1Char('"');
        for (const QChar c : literal) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                out += QLatin1Char('\\');
            out += c;
        }
        out += QLatin1Char('"');
        literal.clear();
    };
    for (qsizetype i = 0; i < jet.size();) {
        const QChar c = jet.at(i).toLower();
        qsizetype run = 1;
        while (i + run < jet.size() && jet.at(i + run).toLower() == c)
            ++run;
        if (QStringLiteral("ymdhns").contains(c)) {
            QString field = QString(run, c);
            if (c == QLatin1Char('m') && afterHour && run <= 2)
                field = QString(run, QLatin1Char('n'));
            const char *pg = nullptr;
            for (const DateField &f : kDateFields) {
                if (field == QLatin1String(f.jet))
                    pg = f.pg;
            }
            // y (day of year), yyy, mmm (month names), ddd (day names) and longer: jet_format.
            if (!pg)
                return std::nullopt;
            flushLiteral();
            out += QLatin1String(pg);
            anyField = true;
            afterHour = c == QLatin1Char('h');
            i += run;
            continue;
        }
        // Other letters are fields of Jet (q, w, c, t, AM/PM) or could be read as fields by
        // to_char; quoting, escapes and sections are jet_format's business too.
        if (jet.at(i).isLetter() || jet.at(i) == QLatin1Char('"') || jet.at(i) == QLatin1Char('\\')
            || jet.at(i) == QLatin1Char(';'))
            return std::nullopt;
        literal += jet.at(i);
        ++i;
    }
    flushLiteral();
    // Without a date field it is a number format.
    if (!anyField)
        return std::nullopt;
    return out;
}

class PostgresPrinter : public PrinterBase<PostgresPrinter> {
public:
    explicit PostgresPrinter(const Catalog *catalog) : catalog_(catalog) {}

    QString statement(const Statement &s)
    {
        out_.reserve(256);
        switch (s.kind) {
        case StatementKind::Select:
            query(*s.query);
            break;
        case StatementKind::Insert:
            insert(s);
            break;
        case StatementKind::Update:
            update(s);
            break;
        case StatementKind::Delete:
            remove(s);
            break;
        }
        return out_;
    }

private:
    friend class PrinterBase<PostgresPrinter>;

    // What PrinterBase asks of a printer.
    void name(const QString &n) { out_.append(postgresName(n)); }
    void dateLiteral(const QString &stored)
    {
        put("TIMESTAMP ");
        text(stored);
    }
    void operand(const Expr &e) { value(e); }
    void logical(const Expr &e) { condition(e); }
    static const char *rowIdentity() { return "ctid"; }
    void assignment(const TableRef &target, const Assignment &a)
    {
        assigned(columnType(target.name, a.column), *a.value);
    }
    // DISTINCTROW is written as DISTINCT ON (distinctRow()), not as a grouping.
    void distinctRowGrouping(const SelectCore &) {}

    void text(const QString &value)
    {
        const bool backslash = value.contains(QLatin1Char('\\'));
        // An escape string whenever a backslash is there, so the text means the same whatever
        // standard_conforming_strings says.
        out_.append(backslash ? QLatin1String("E'") : QLatin1String("'"));
        for (const QChar c : value) {
            if (c == QLatin1Char('\'') || (backslash && c == QLatin1Char('\\')))
                out_.append(c);
            out_.append(c);
        }
        out_.append(QLatin1Char('\''));
    }

    // Prints into a string of its own (to compare two printed expressions).
    template <typename Print>
    QString printed(Print print)
    {
        QString saved;
        saved.swap(out_);
        print();
        QString result;
        result.swap(out_);
        out_.swap(saved);
        return result;
    }

    // ---- queries -----------------------------------------------------------------------

    void query(const Query &q)
    {
        if (q.members.size() == 1 && q.members.front().core) {
            core(*q.members.front().core, &q.orderBy);
            return;
        }
        if (q.members.size() == 1 && q.orderBy.empty()) {
            query(*q.members.front().nested);
            return;
        }
        for (size_t i = 0; i < q.members.size(); ++i) {
            const QueryMember &m = q.members[i];
            if (i > 0)
                put(m.unionAll ? " UNION ALL " : " UNION ");
            if (m.core && !m.core->top && !m.core->distinctRowKeys.size()) {
                core(*m.core, nullptr);
            } else {
                put("(");
                if (m.core)
                    core(*m.core, nullptr);
                else
                    query(*m.nested);
                put(")");
            }
        }
        orderBy(q.orderBy, nullptr);
    }

    // One sort key. Jet sorts text without regard to letter case (stored text is citext) and
    // Nulls first, as SQLite does; PostgreSQL puts them last unless told.
    void orderKey(const OrderItem &o, const SelectCore *c)
    {
        const Expr &e = *o.expr;
        if (o.ordinal > 0) {
            put(QString::number(o.ordinal));
        } else if (e.kind == ExprKind::Column && !e.source) {
            name(e.text);  // an output name
        } else if (isText(e) && !isStoredTextColumn(e) && !(c && c->distinct)) {
            put("CAST(");
            value(e);
            put(" AS citext)");
        } else {
            value(e);
        }
        put(o.descending ? " DESC NULLS LAST" : " NULLS FIRST");
    }

    void orderBy(const std::vector<OrderItem> &items, const SelectCore *c)
    {
        if (items.empty())
            return;
        put(" ORDER BY ");
        for (size_t i = 0; i < items.size(); ++i) {
            if (i > 0)
                put(", ");
            orderKey(items[i], c);
        }
    }

    void core(const SelectCore &c, const std::vector<OrderItem> *order)
    {
        if (!c.distinctRowKeys.empty()) {
            distinctRow(c, order);
            return;
        }
        put("SELECT ");
        if (c.distinct)
            put("DISTINCT ");
        selectList(c);
        clauses(c);
        const bool ordered = order && !order->empty();
        if (ordered)
            orderBy(*order, &c);
        limit(c, ordered);
    }

    // Jet's TOP n keeps every row that ties with the n-th on the ORDER BY values.
    void limit(const SelectCore &c, bool ordered)
    {
        if (!c.top)
            return;
        if (ordered) {
            put(" FETCH FIRST ");
            put(QString::number(*c.top));
            put(" ROWS WITH TIES");
        } else {
            put(" LIMIT ");
            put(QString::number(*c.top));
        }
    }

    // DISTINCTROW over some of the tables: one row per combination of those tables' rows,
    // told apart by their row identities.
    void distinctRow(const SelectCore &c, const std::vector<OrderItem> *order)
    {
        const bool ordered = order && !order->empty();
        if (ordered)
            put("SELECT * FROM (");
        put("SELECT DISTINCT ON (");
        for (size_t i = 0; i < c.distinctRowKeys.size(); ++i) {
            if (i > 0)
                put(", ");
            name(c.distinctRowKeys[i]->exposedName());
            put(".ctid");
        }
        put(") ");
        selectList(c);
        clauses(c);
        if (!ordered) {
            limit(c, false);
            return;
        }
        put(") AS zq_distinctrow ORDER BY ");
        for (size_t i = 0; i < order->size(); ++i) {
            const OrderItem &o = (*order)[i];
            int column = o.ordinal;
            if (column == 0) {
                const QString key = printed([&] { value(*o.expr); });
                for (size_t k = 0; k < c.items.size() && column == 0; ++k) {
                    const SelectItem &item = c.items[k];
                    if (item.star)
                        break;
                    if (printed([&] { value(*item.expr); }) == key
                        || (o.expr->kind == ExprKind::Column && !o.expr->source
                            && item.outputName.compare(o.expr->text, Qt::CaseInsensitive) == 0))
                        column = int(k) + 1;
                }
            }
            if (column == 0)
                fail(QStringLiteral("DISTINCTROW ordered by what it does not select is not supported at position %1")
                         .arg(o.expr->position),
                     o.expr->position);
            if (i > 0)
                put(", ");
            put(QString::number(column));
            put(o.descending ? " DESC NULLS LAST" : " NULLS FIRST");
        }
        limit(c, true);
    }

    void selectList(const SelectCore &c)
    {
        // The target types of an INSERT ... SELECT are for this select list, not for the
        // queries inside it.
        std::vector<FieldType> targets;
        targets.swap(insertTargets_);
        size_t column = 0;
        for (size_t i = 0; i < c.items.size(); ++i) {
            if (i > 0)
                put(", ");
            const SelectItem &item = c.items[i];
            if (!item.star) {
                if (i < targets.size())
                    assigned(targets[i], *item.expr);
                else
                    value(*item.expr);
                put(" AS ");
                name(item.outputName);
                ++column;
                continue;
            }
            if (!c.expandStars) {
                if (item.starQualifier.isEmpty()) {
                    put("*");
                } else {
                    name(item.starQualifier);
                    put(".*");
                }
                continue;
            }
            starColumns(c, i, column, false);
        }
    }

    void tableRef(const TableRef &t)
    {
        switch (t.kind) {
        case TableRef::Kind::Table:
            name(t.name);
            if (!t.alias.isEmpty()) {
                put(" AS ");
                name(t.alias);
            }
            return;
        case TableRef::Kind::Derived:
            put("(");
            query(*t.derived);
            put(") AS ");
            // PostgreSQL wants a name for every derived table.
            if (t.alias.isEmpty())
                put(QStringLiteral("zq_derived%1").arg(++derivedTables_));
            else
                name(t.alias);
            return;
        case TableRef::Kind::Join:
            tableRef(*t.left);
            put(t.joinType == JoinType::Inner      ? " INNER JOIN "
                    : t.joinType == JoinType::Left ? " LEFT JOIN "
                                                   : " RIGHT JOIN ");
            fromItem(*t.right, true);
            put(" ON ");
            condition(*t.on);
            return;
        }
    }

    // ---- data changes ------------------------------------------------------------------

    // The declared type of a column of a table, when the catalogue knows it.
    FieldType columnType(const QString &table, const QString &column) const
    {
        if (!catalog_)
            return FieldType::Unknown;
        const auto columns = catalog_->tableColumns(table);
        if (!columns)
            return FieldType::Unknown;
        for (const ColumnInfo &c : *columns) {
            if (c.name.compare(column, Qt::CaseInsensitive) == 0)
                return c.type;
        }
        return FieldType::Unknown;
    }

    std::vector<FieldType> insertColumnTypes(const Statement &s) const
    {
        std::vector<FieldType> types;
        if (!s.insertColumns.empty()) {
            for (const QString &c : s.insertColumns)
                types.push_back(columnType(s.table, c));
            return types;
        }
        if (catalog_) {
            if (const auto columns = catalog_->tableColumns(s.table)) {
                for (const ColumnInfo &c : *columns)
                    types.push_back(c.type);
            }
        }
        return types;
    }

    // A value written into a column of type `target`: PostgreSQL converts only what it may
    // assign, so the forms SQLite takes as they come are converted the way the server's own
    // date and number rules read them. A text that is no date fails rather than being lost.
    void assigned(FieldType target, const Expr &e)
    {
        if (takesContextType(e) || isPredicate(e)) {
            value(e);
            return;
        }
        if (target == FieldType::DateTime && !isDate(e)) {
            put("jet_dateof_(");
            value(e);
            put(", 'a date column')");
            return;
        }
        if (isTextual(target) && !isText(e)) {
            put("jet_cstr(");
            value(e);
            put(")");
            return;
        }
        if ((target == FieldType::Float || target == FieldType::Decimal) && isText(e)) {
            put("jet_cdbl(");
            value(e);
            put(")");
            return;
        }
        value(e);
    }

    void insert(const Statement &s)
    {
        insertInto(s);
        const std::vector<FieldType> targets = insertColumnTypes(s);
        if (s.query) {
            put(" ");
            // The select list of each member of the query writes the columns in order.
            const Query &q = *s.query;
            for (size_t i = 0; i < q.members.size(); ++i) {
                const QueryMember &m = q.members[i];
                if (i > 0)
                    put(m.unionAll ? " UNION ALL " : " UNION ");
                const bool parenthesised = q.members.size() > 1 && !(m.core && !m.core->top);
                if (parenthesised)
                    put("(");
                insertTargets_ = targets;
                if (m.core)
                    core(*m.core, q.members.size() == 1 ? &q.orderBy : nullptr);
                else
                    query(*m.nested);
                insertTargets_.clear();
                if (parenthesised)
                    put(")");
            }
            if (q.members.size() > 1)
                orderBy(q.orderBy, nullptr);
            return;
        }
        put(" VALUES (");
        for (size_t i = 0; i < s.values.size(); ++i) {
            if (i > 0)
                put(", ");
            assigned(i < targets.size() ? targets[i] : FieldType::Unknown, *s.values[i]);
        }
        put(")");
    }

    // ---- expressions -------------------------------------------------------------------

    // An expression where a PostgreSQL boolean is wanted (WHERE, ON, HAVING, WHEN, And/Or/Not).
    void condition(const Expr &e)
    {
        if (isPredicate(e)) {
            predicate(e);
            return;
        }
        if (e.kind == ExprKind::Boolean) {
            put(e.boolValue ? "TRUE" : "FALSE");
            return;
        }
        put("(");
        value(e);
        put(" <> 0)");
    }

    // An expression where a value is wanted: a predicate becomes 1 or 0 (Null stays Null).
    void value(const Expr &e)
    {
        if (isPredicate(e)) {
            put("CAST(");
            predicate(e);
            put(" AS integer)");
            return;
        }
        expr(e);
    }

    // The text of a value, as Jet's & and the text functions take it.
    void textOf(const Expr &e)
    {
        if (isText(e)) {
            put("CAST(");
            value(e);
            put(" AS text)");
            return;
        }
        put("jet_cstr(");
        value(e);
        put(")");
    }

    // A side of a text comparison: citext, so that letter case does not count.
    void caseless(const Expr &e, const Expr &other)
    {
        if (isStoredTextColumn(e) || (takesContextType(e) && isStoredTextColumn(other))) {
            value(e);
            return;
        }
        put("CAST(");
        if (isText(e) || takesContextType(e))
            value(e);
        else
            textOf(e);
        put(" AS citext)");
    }

    // An operand of a comparison with a date: a date compares as it is, anything else is first
    // read as a date.
    void dateOperand(const Expr &e)
    {
        if (isDate(e)) {
            value(e);
            return;
        }
        put("jet_cdate(");
        value(e);
        put(")");
    }

    void expr(const Expr &e)
    {
        switch (e.kind) {
        case ExprKind::Number:
            // Jet's numbers with a point or an exponent are doubles, not PostgreSQL's numerics.
            if (isIntegerLiteral(e.text)) {
                put(e.text);
            } else {
                put("CAST(");
                put(e.text);
                put(" AS double precision)");
            }
            return;
        case ExprKind::String:
            text(e.text);
            return;
        case ExprKind::Date:
            put("TIMESTAMP ");
            text(e.text);
            return;
        case ExprKind::Boolean:
            put(e.boolValue ? "1" : "0");
            return;
        case ExprKind::Null:
            put("NULL");
            return;
        case ExprKind::Column:
            if (!e.qualifier.isEmpty()) {
                name(e.qualifier);
                put(".");
            }
            name(e.text);
            return;
        case ExprKind::Parameter:
            put("$");
            put(QString::number(e.parameterIndex + 1));
            return;
        case ExprKind::Star:
            put("*");
            return;
        case ExprKind::Unary:
            if (e.op == Op::Negate) {
                put("(- ");
                value(*e.args[0]);
                put(")");
            } else {
                value(*e.args[0]);
            }
            return;
        case ExprKind::Binary:
            arithmetic(e);
            return;
        case ExprKind::Chain:
            concat(e);
            return;
        case ExprKind::Function:
            function(e);
            return;
        case ExprKind::Subquery:
            put("(");
            query(*e.subquery);
            put(")");
            return;
        case ExprKind::In:
        case ExprKind::Between:
        case ExprKind::Like:
        case ExprKind::IsNull:
        case ExprKind::Exists:
            value(e);
            return;
        }
    }

    void predicate(const Expr &e)
    {
        switch (e.kind) {
        case ExprKind::Binary:
            if (isComparison(e.op)) {
                comparison(e);
                return;
            }
            put("(");
            if (e.op == Op::Imp) {
                put("NOT ");
                condition(*e.args[0]);
                put(" OR ");
                condition(*e.args[1]);
            } else {
                condition(*e.args[0]);
                put(e.op == Op::Xor ? " <> " : " = ");
                condition(*e.args[1]);
            }
            put(")");
            return;
        case ExprKind::Chain:
            balanced(e.args, 0, e.args.size(), e.op == Op::And ? " AND " : " OR ");
            return;
        case ExprKind::Unary:
            put("(NOT ");
            condition(*e.args[0]);
            put(")");
            return;
        case ExprKind::In:
            in(e);
            return;
        case ExprKind::Between:
            between(e);
            return;
        case ExprKind::Like:
            like(e);
            return;
        case ExprKind::IsNull:
            isNull(*e.args[0], e.negated);
            return;
        case ExprKind::Exists:
            put("EXISTS (");
            query(*e.subquery);
            put(")");
            return;
        case ExprKind::Function:
            isNull(*e.args[0], false);
            return;
        default:
            fail(QStringLiteral("internal error: not a condition"), e.position);
        }
    }

    void isNull(const Expr &subject, bool negated)
    {
        put("(");
        // A parameter alone has no type for PostgreSQL to read it as.
        if (subject.kind == ExprKind::Parameter) {
            put("CAST(");
            value(subject);
            put(" AS text)");
        } else {
            value(subject);
        }
        put(negated ? " IS NOT NULL)" : " IS NULL)");
    }

    void call(const char *function, const Expr &left, const Expr &right)
    {
        put(function);
        put("(");
        value(left);
        put(", ");
        value(right);
        put(")");
    }

    void infix(const Expr &left, const char *op, const Expr &right)
    {
        put("(");
        value(left);
        put(op);
        value(right);
        put(")");
    }

    // Whole numbers are added, subtracted and multiplied in 64 bits, as SQLite does, so a sum of
    // integer columns does not overflow at 2^31.
    void wholeInfix(const Expr &left, const char *op, const Expr &right)
    {
        if (!isIntegral(left.type) || !isIntegral(right.type)) {
            infix(left, op, right);
            return;
        }
        put("(CAST(");
        value(left);
        put(" AS bigint)");
        put(op);
        value(right);
        put(")");
    }

    void arithmetic(const Expr &e)
    {
        const Expr &a = *e.args[0];
        const Expr &b = *e.args[1];
        // Arithmetic with Null is Null, whatever the other operand.
        const bool arithmeticOp = e.op == Op::Add || e.op == Op::Subtract || e.op == Op::Multiply || e.op == Op::Divide;
        if (arithmeticOp && (a.kind == ExprKind::Null || b.kind == ExprKind::Null)) {
            put("NULL");
            return;
        }
        switch (e.op) {
        case Op::Power:
            call("jet_pow", a, b);
            return;
        case Op::IntDivide:
            call("jet_idiv", a, b);
            return;
        case Op::Mod:
            call("jet_mod", a, b);
            return;
        case Op::Multiply:
            wholeInfix(a, " * ", b);
            return;
        case Op::Subtract:
            if (isDate(a) && isDate(b)) {
                // Days between, with the time of day as the fraction.
                put("(date_part('epoch', ");
                value(a);
                put(" - ");
                value(b);
                put(") / 86400)");
            } else if (isDate(e)) {
                put("jet_dateadd('d', (- ");
                value(b);
                put("), ");
                value(a);
                put(")");
            } else {
                wholeInfix(a, " - ", b);
            }
            return;
        case Op::Add:
            if (isDate(e)) {
                put("jet_dateadd('d', ");
                value(isDate(a) ? b : a);
                put(", ");
                value(isDate(a) ? a : b);
                put(")");
            } else if (isText(a) && isText(b)) {
                put("(");
                textOf(a);
                put(" || ");
                textOf(b);
                put(")");
            } else {
                wholeInfix(a, " + ", b);
            }
            return;
        case Op::Divide:
            // As SQLite does, a division by zero is Null.
            put("(CAST(");
            value(a);
            put(" AS double precision) / NULLIF(CAST(");
            value(b);
            put(" AS double precision), 0))");
            return;
        default:
            value(e);  // comparisons and logic: 0/1
            return;
        }
    }

    void comparison(const Expr &e)
    {
        const Expr &a = *e.args[0];
        const Expr &b = *e.args[1];
        const char *op = e.op == Op::Equal ? " = "
            : e.op == Op::NotEqual         ? " <> "
            : e.op == Op::Less             ? " < "
            : e.op == Op::Greater          ? " > "
            : e.op == Op::LessEqual        ? " <= "
                                           : " >= ";
        if (dayComparison(e.op, a, b) || dayComparison(mirrored(e.op), b, a) || dayTextComparison(op, a, b))
            return;
        put("(");
        if (isDate(a) != isDate(b)) {
            dateOperand(a);
            put(op);
            dateOperand(b);
        } else if (!isDate(a) && (isText(a) || isText(b))) {
            caseless(a, b);
            put(op);
            caseless(b, a);
        } else {
            value(a);
            put(op);
            value(b);
        }
        put(")");
    }

    // Jet's &: Null parts count as empty text, and only all-Null is Null.
    void concat(const Expr &e)
    {
        if (e.op != Op::Concat) {
            value(e);
            return;
        }
        put("jet_concat(VARIADIC ARRAY[");
        for (size_t i = 0; i < e.args.size(); ++i) {
            if (i > 0)
                put(", ");
            textOf(*e.args[i]);
        }
        put("]::text[])");
    }

    // The branches of iif and switch: PostgreSQL wants one type for all of them. When any is a
    // text, every other one is written as its text (as SQLite hands them out).
    void branch(const Expr &e, bool asText)
    {
        if (asText && !isText(e) && !takesContextType(e) && e.kind != ExprKind::String)
            textOf(e);
        else
            value(e);
    }

    static bool anyTextBranch(const std::vector<const Expr *> &branches)
    {
        for (const Expr *b : branches) {
            if (isText(*b) || b->kind == ExprKind::String)
                return true;
        }
        return false;
    }

    void function(const Expr &e)
    {
        const FunctionSpec &f = *e.function;
        switch (f.kind) {
        case FunctionKind::Plain:
            if (qstrcmp(f.jetName, "format") == 0 && formatDateInline(e))
                return;
            put(f.target);
            put("(");
            arguments(e.args);
            put(")");
            return;
        case FunctionKind::Aggregate:
            if (qstrcmp(f.jetName, "avg") == 0) {
                put("avg(CAST(");
                value(*e.args[0]);
                put(" AS double precision))");
                return;
            }
            put(f.target);
            put("(");
            arguments(e.args);
            put(")");
            return;
        case FunctionKind::Iif: {
            const bool asText = anyTextBranch({e.args[1].get(), e.args[2].get()});
            put("CASE WHEN ");
            condition(*e.args[0]);
            put(" THEN ");
            branch(*e.args[1], asText);
            put(" ELSE ");
            branch(*e.args[2], asText);
            put(" END");
            return;
        }
        case FunctionKind::Switch: {
            std::vector<const Expr *> branches;
            for (size_t i = 1; i < e.args.size(); i += 2)
                branches.push_back(e.args[i].get());
            const bool asText = anyTextBranch(branches);
            put("CASE");
            for (size_t i = 0; i + 1 < e.args.size(); i += 2) {
                put(" WHEN ");
                condition(*e.args[i]);
                put(" THEN ");
                branch(*e.args[i + 1], asText);
            }
            put(" END");
            return;
        }
        case FunctionKind::IsNull:
            value(e);
            return;
        case FunctionKind::Nz: {
            const Expr &subject = *e.args[0];
            const Expr *fallback = e.args.size() > 1 ? e.args[1].get() : nullptr;
            const bool numeric = isNumeric(subject.type) || subject.type == FieldType::Boolean;
            const bool asText = fallback ? anyTextBranch({&subject, fallback}) : !numeric;
            put("coalesce(");
            branch(subject, asText);
            put(", ");
            if (fallback)
                branch(*fallback, asText);
            else
                put(numeric ? "0" : "''");
            put(")");
            return;
        }
        }
    }

    void arguments(const std::vector<ExprPtr> &args)
    {
        for (size_t i = 0; i < args.size(); ++i) {
            if (i > 0)
                put(", ");
            const Expr &a = *args[i];
            // Yes/no and small integers take the functions' integer forms.
            if (a.type == FieldType::SmallInt || (a.type == FieldType::Boolean && !isPredicate(a))) {
                put("CAST(");
                value(a);
                put(" AS integer)");
            } else {
                value(a);
            }
        }
    }

    // Format(date, 'yyyy-mm-dd hh:nn') with a pattern to_char writes alike: no function of ours
    // per row.
    bool formatDateInline(const Expr &e)
    {
        if (e.args.size() != 2 || !isDate(*e.args[0]) || e.args[1]->kind != ExprKind::String)
            return false;
        const auto pattern = toCharPattern(e.args[1]->text);
        if (!pattern)
            return false;
        put("to_char(");
        value(*e.args[0]);
        put(", ");
        text(*pattern);
        put(")");
        return true;
    }

    void in(const Expr &e)
    {
        const Expr &subject = *e.args[0];
        bool anyDate = isDate(subject);
        bool anyText = isText(subject);
        for (size_t i = 1; i < e.args.size(); ++i) {
            anyDate = anyDate || isDate(*e.args[i]);
            anyText = anyText || isText(*e.args[i]);
        }
        if (e.subquery && !e.subquery->columns.empty()) {
            const FieldType t = e.subquery->columns.front().type;
            anyDate = anyDate || t == FieldType::DateTime;
            anyText = anyText || isTextual(t);
        }
        put("(");
        if (anyDate)
            dateOperand(subject);
        else if (anyText)
            caseless(subject, subject);
        else
            value(subject);
        put(e.negated ? " NOT IN (" : " IN (");
        if (e.subquery) {
            query(*e.subquery);
        } else {
            for (size_t i = 1; i < e.args.size(); ++i) {
                if (i > 1)
                    put(", ");
                if (anyDate)
                    dateOperand(*e.args[i]);
                else if (anyText)
                    caseless(*e.args[i], subject);
                else
                    value(*e.args[i]);
            }
        }
        put("))");
    }

    void like(const Expr &e)
    {
        // SQLite's LIKE ignores the letter case of ASCII letters, as ILIKE does in a database
        // whose character classes are C; without ESCAPE no character escapes.
        put("(");
        if (isText(*e.args[0]) || takesContextType(*e.args[0]))
            value(*e.args[0]);
        else
            textOf(*e.args[0]);
        put(e.negated ? " NOT ILIKE " : " ILIKE ");
        if (isText(*e.args[1]) || takesContextType(*e.args[1]))
            value(*e.args[1]);
        else
            textOf(*e.args[1]);
        put(" ESCAPE ");
        if (e.args.size() > 2)
            value(*e.args[2]);
        else
            put("''");
        put(")");
    }

    void between(const Expr &e)
    {
        if (dayBetween(e))
            return;
        const bool anyDate = isDate(*e.args[0]) || isDate(*e.args[1]) || isDate(*e.args[2]);
        const bool anyText = isText(*e.args[0]) || isText(*e.args[1]) || isText(*e.args[2]);
        auto operand = [&](const Expr &x) {
            if (anyDate)
                dateOperand(x);
            else if (anyText)
                caseless(x, *e.args[0]);
            else
                value(x);
        };
        put("(");
        operand(*e.args[0]);
        put(e.negated ? " NOT BETWEEN " : " BETWEEN ");
        operand(*e.args[1]);
        put(" AND ");
        operand(*e.args[2]);
        put(")");
    }

    const Catalog *catalog_;
    int derivedTables_ = 0;
    std::vector<FieldType> insertTargets_;  // the columns an INSERT ... SELECT writes, in order
};

}  // namespace

QString printPostgres(const Statement &statement, const Catalog *catalog)
{
    return PostgresPrinter(catalog).statement(statement);
}

}  // namespace detail
}  // namespace zq::sql
