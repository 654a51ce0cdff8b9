/*
 * Walks an analysed statement tree and appends SQLite SQL to out_, which statement() returns once
 * the whole tree is printed. Queries go from query to core, and then through selectList, clauses
 * and orderBy. Every expression goes through expr, which hands operators and calls to unary,
 * binary, chain, function, in and between. Along the way it keeps Jet's meanings: text compares
 * and sorts with COLLATE NOCASE, a date is compared as stored text or read through jet_cdate, TOP
 * keeps its ties through RANK(), and a right join is written as a left join with its sides
 * swapped.
 */
#include "server/sql/sqlite_printer.h"

#include "server/sql/analyzer.h"
#include "server/sql/lexer.h"
#include "server/sql/printer_base.h"
#include "server/sql/printer_support.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>

namespace zq::sql::detail {

namespace {

// Recurses through the whole join tree, so a right join nested in either side of an inner or left
// join also counts.
bool hasRightJoin(const TableRef &t)
{
    if (t.kind != TableRef::Kind::Join)
        return false;
    return t.joinType == JoinType::Right || hasRightJoin(*t.left) || hasRightJoin(*t.right);
}

// Derives from PrinterBase with itself as the template argument, so the base calls this class's
// hooks and writers directly.
class SqlitePrinter : public PrinterBase<SqlitePrinter> {
public:
    // Each printSqlite call builds a new printer, so out_ starts empty and holds exactly one
    // statement when it is returned.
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
    // Lets the base call the private hooks below.
    friend class PrinterBase<SqlitePrinter>;

    // What PrinterBase asks of a printer.
    void dateLiteral(const QString &stored) { text(stored); }
    void operand(const Expr &e) { expr(e); }
    void logical(const Expr &e) { expr(e); }
    // The implicit row id of SQLite tables, used here to tell rows apart.
    static const char *rowIdentity() { return "rowid"; }
    // The SET value is printed as a plain expression, whatever the target table.
    void assignment(const TableRef &, const Assignment &a) { expr(*a.value); }
    // DISTINCTROW over some tables: one row per combination of their rows.
    void distinctRowGrouping(const SelectCore &c)
    {
        // No keys means no DISTINCTROW grouping at all; with keys Orders and Customers this writes
        // " GROUP BY Orders.rowid, Customers.rowid".
        if (c.distinctRowKeys.empty())
            return;
        put(" GROUP BY ");
        for (size_t i = 0; i < c.distinctRowKeys.size(); ++i) {
            if (i > 0)
                put(", ");
            name(c.distinctRowKeys[i]->exposedName());
            put(".rowid");
        }
    }

    // Names go out bare when SQLite reads them as names, else between backquotes: a name in
    // double quotes that matches no column would silently become a text literal in SQLite.
    void name(const QString &n)
    {
        // A name is plain only if it is 1 to 63 characters long, starts with a letter or
        // underscore, and holds only ASCII letters, digits and underscores: "Order2" goes out
        // bare, while "2nd" or "Unit Price" are quoted.
        bool plain = !n.isEmpty() && n.size() < 64;
        for (qsizetype i = 0; plain && i < n.size(); ++i) {
            const char16_t c = n.at(i).unicode();
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
            const bool digit = c >= '0' && c <= '9';
            plain = letter || (digit && i > 0);
        }
        // Only ASCII characters get this far, so toLatin1 loses nothing; a keyword such as "order"
        // is still quoted, as `order`.
        if (plain) {
            const QByteArray latin = n.toLatin1();
            plain = sqlite3_keyword_check(latin.constData(), int(latin.size())) == 0;
        }
        if (plain) {
            out_.append(n);
            return;
        }
        // A backquote inside the name is doubled: a`b becomes `a``b`.
        out_.append(QLatin1Char('`'));
        for (const QChar c : n) {
            if (c == QLatin1Char('`'))
                out_.append(QLatin1Char('`'));
            out_.append(c);
        }
        out_.append(QLatin1Char('`'));
    }

    // Single quotes are doubled, so O'Brien becomes 'O''Brien'.
    void text(const QString &value)
    {
        out_.append(QLatin1Char('\''));
        for (const QChar c : value) {
            if (c == QLatin1Char('\''))
                out_.append(QLatin1Char('\''));
            out_.append(c);
        }
        out_.append(QLatin1Char('\''));
    }

    // ---- queries -----------------------------------------------------------------------

    void query(const Query &q)
    {
        // A lone SELECT gets the query's ORDER BY passed down, so core can place the LIMIT after
        // it or switch to topWithTies.
        if (q.members.size() == 1 && q.members.front().core) {
            core(*q.members.front().core, &q.orderBy);
            return;
        }
        // A lone nested query with no ORDER BY of its own adds nothing, so it is printed without a
        // wrapper.
        if (q.members.size() == 1 && q.orderBy.empty()) {
            query(*q.members.front().nested);
            return;
        }
        // In a compound, a member's unionAll flag picks the operator written before that member.
        for (size_t i = 0; i < q.members.size(); ++i) {
            const QueryMember &m = q.members[i];
            if (i > 0)
                put(m.unionAll ? " UNION ALL " : " UNION ");
            // SQLite allows neither LIMIT nor ORDER BY inside a compound member.
            if (m.core && !m.core->top && q.members.size() > 1) {
                // No ORDER BY is passed to a compound member, because the ORDER BY belongs to the
                // whole compound.
                core(*m.core, nullptr);
            } else {
                // A member with TOP, or one that is itself a nested query, is wrapped as a
                // subquery, where its LIMIT and ORDER BY are allowed.
                put("SELECT * FROM (");
                if (m.core)
                    core(*m.core, nullptr);
                else
                    query(*m.nested);
                put(")");
            }
        }
        // Written after the last member, so it sorts the whole compound.
        orderBy(q.orderBy);
    }

    void orderBy(const std::vector<OrderItem> &items)
    {
        if (items.empty())
            return;
        put(" ORDER BY ");
        for (size_t i = 0; i < items.size(); ++i) {
            if (i > 0)
                put(", ");
            const OrderItem &o = items[i];
            // A positive ordinal is the client's ORDER BY column number and goes out as that
            // number.
            if (o.ordinal > 0)
                put(QString::number(o.ordinal));
            else
                expr(*o.expr);
            // Jet sorts text without regard to letter case.
            if (isText(*o.expr))
                put(" COLLATE NOCASE");
            if (o.descending)
                put(" DESC");
        }
    }

    void core(const SelectCore &c, const std::vector<OrderItem> *order)
    {
        // TOP with an ORDER BY keeps its ties only when the columns are known and there is no
        // DISTINCT; otherwise a plain LIMIT cuts the rows off exactly at n.
        if (c.top && order && !order->empty() && !c.distinct && c.columnsKnown) {
            topWithTies(c, *order);
            return;
        }
        put("SELECT ");
        if (c.distinct)
            put("DISTINCT ");
        selectList(c, false);
        clauses(c);
        if (order)
            orderBy(*order);
        // TOP 5 becomes " LIMIT 5", placed after the ORDER BY.
        if (c.top) {
            put(" LIMIT ");
            put(QString::number(*c.top));
        }
    }

    // The select list; with `hidden` every column is named zq_c1, zq_c2, ... in result order.
    void selectList(const SelectCore &c, bool hidden)
    {
        // If any FROM item holds a right join, the tables come out in swapped order, so a bare *
        // has to be listed per table.
        bool swapped = false;
        for (const auto &item : c.from)
            swapped = swapped || hasRightJoin(*item);
        size_t column = 0;
        for (size_t i = 0; i < c.items.size(); ++i) {
            if (i > 0)
                put(", ");
            const SelectItem &item = c.items[i];
            if (!item.star) {
                expr(*item.expr);
                put(" AS ");
                // With `hidden`, the counter `column` maps the k-th output column to the name
                // hiddenColumn("zq_c", k); topWithTies uses the same mapping to address each
                // column.
                name(hidden ? hiddenColumn("zq_c", column) : item.outputName);
                ++column;
                continue;
            }
            // A bare * stays as it is only in a visible list whose stars are not expanded; the
            // hidden list needs every column by name.
            if (!hidden && !c.expandStars) {
                star(c, item, swapped);
                continue;
            }
            starColumns(c, i, column, hidden);
        }
    }

    // Jet's TOP n keeps every row that ties with the n-th on the ORDER BY values; LIMIT does
    // not. The query runs with its sort keys as extra columns, ranks its rows and keeps the
    // ranks up to n:
    //   SELECT zq_c1 AS a, ... FROM (SELECT *, RANK() OVER (ORDER BY keys) AS zq_rank
    //     FROM (SELECT ... AS zq_c1, ..., key AS zq_o1 FROM ...)) WHERE zq_rank <= n ORDER BY keys
    void topWithTies(const SelectCore &c, const std::vector<OrderItem> &order)
    {
        std::vector<QString> keys;
        std::vector<const Expr *> extra;
        for (const OrderItem &o : order) {
            // A bare, unqualified column name that matches a result column's name, ignoring case,
            // is sorted by that result column. For example, ORDER BY Amount, where Amount is the
            // second result column, gives key zq_c2.
            int column = o.ordinal;
            const Expr &e = *o.expr;
            if (column == 0 && e.kind == ExprKind::Column && !e.source && e.qualifier.isEmpty()) {
                for (size_t k = 0; k < c.columns.size(); ++k) {
                    if (c.columns[k].name.compare(e.text, Qt::CaseInsensitive) == 0) {
                        column = int(k) + 1;
                        break;
                    }
                }
            }
            // Only a position past the last result column fails here; a resolved position is
            // 1-based.
            if (column > int(c.columns.size()))
                fail(QStringLiteral("ORDER BY position %1 is beyond the %2 result columns at position %3")
                         .arg(column)
                         .arg(c.columns.size())
                         .arg(e.position),
                     e.position);
            QString key;
            if (column > 0) {
                key = hiddenColumn("zq_c", size_t(column - 1));
            } else {
                key = hiddenColumn("zq_o", extra.size());
                extra.push_back(&e);
            }
            if (isText(e))
                key += QLatin1String(" COLLATE NOCASE");
            if (o.descending)
                key += QLatin1String(" DESC");
            keys.push_back(key);
        }
        // The same key list drives both RANK() and the outer ORDER BY, so the ranking and the
        // final order agree. For TOP 3 with ranks 1, 2, 3, 3, 5, four rows are kept.
        const QString keyList = QStringList(keys.begin(), keys.end()).join(QLatin1String(", "));

        // The outer list renames zq_cK back to the client's column names, which leaves zq_o and
        // zq_rank out of the result.
        put("SELECT ");
        for (size_t k = 0; k < c.columns.size(); ++k) {
            if (k > 0)
                put(", ");
            put(hiddenColumn("zq_c", k));
            put(" AS ");
            name(c.columns[k].name);
        }
        put(" FROM (SELECT *, RANK() OVER (ORDER BY ");
        put(keyList);
        put(") AS zq_rank FROM (SELECT ");
        // The inner select lists the hidden columns, then the extra sort keys, then the FROM and
        // later clauses.
        selectList(c, true);
        for (size_t j = 0; j < extra.size(); ++j) {
            put(", ");
            expr(*extra[j]);
            put(" AS ");
            put(hiddenColumn("zq_o", j));
        }
        clauses(c);
        put(")) WHERE zq_rank <= ");
        put(QString::number(*c.top));
        put(" ORDER BY ");
        put(keyList);
    }

    // A right join is written as a left join with its sides swapped, which would also swap
    // the columns of a bare *: list the tables in the order the client wrote them instead.
    void star(const SelectCore &c, const SelectItem &item, bool swapped)
    {
        // A qualified star such as Orders.* is written unchanged.
        if (!item.starQualifier.isEmpty()) {
            name(item.starQualifier);
            put(".*");
            return;
        }
        if (!swapped) {
            put("*");
            return;
        }
        // c.sources is taken to hold the tables in the order the client wrote them; each is
        // written as table.*.
        for (size_t i = 0; i < c.sources.size(); ++i) {
            if (i > 0)
                put(", ");
            name(c.sources[i]->exposedName());
            put(".*");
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
            put(")");
            if (!t.alias.isEmpty()) {
                put(" AS ");
                name(t.alias);
            }
            return;
        case TableRef::Kind::Join: {
            // A right join prints its right side first and is written as LEFT JOIN. Every join
            // type other than Inner comes out as LEFT JOIN.
            const bool right = t.joinType == JoinType::Right;
            const TableRef &first = right ? *t.right : *t.left;
            const TableRef &second = right ? *t.left : *t.right;
            tableRef(first);  // left-deep chains need no parentheses
            put(t.joinType == JoinType::Inner ? " INNER JOIN " : " LEFT JOIN ");
            fromItem(second, true);
            put(" ON ");
            expr(*t.on);
            return;
        }
        }
    }

    // ---- data changes ------------------------------------------------------------------

    void insert(const Statement &s)
    {
        // The INSERT head is written first, then either a SELECT or a VALUES list, one value per
        // entry.
        insertInto(s);
        if (s.query) {
            put(" ");
            query(*s.query);
            return;
        }
        put(" VALUES (");
        for (size_t i = 0; i < s.values.size(); ++i) {
            if (i > 0)
                put(", ");
            expr(*s.values[i]);
        }
        put(")");
    }

    // ---- expressions -------------------------------------------------------------------

    void list(const std::vector<ExprPtr> &args, size_t from = 0)
    {
        // Prints args from index `from` onward, separated by commas.
        for (size_t i = from; i < args.size(); ++i) {
            if (i > from)
                put(", ");
            expr(*args[i]);
        }
    }

    // An operand of a comparison with a date: date text compares as it is, anything else is
    // first read as a date.
    void dateOperand(const Expr &e)
    {
        // A date-time operand is printed unchanged, since stored date-times are text that compares
        // in date order.
        if (isDate(e)) {
            expr(e);
            return;
        }
        put("jet_cdate(");
        expr(e);
        put(")");
    }

    void expr(const Expr &e)
    {
        switch (e.kind) {
        case ExprKind::Number:
            put(e.text);
            return;
        case ExprKind::String:
            text(e.text);
            return;
        // A date literal goes out as a quoted string, like a stored date-time.
        case ExprKind::Date:
            text(e.text);
            return;
        case ExprKind::Boolean:
            // Booleans are written as 1 and 0.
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
            // Parameters are numbered from 1: parameterIndex 0 becomes ?1, which matches binding
            // index i of Translation::parameters as parameter i+1.
            put("?");
            put(QString::number(e.parameterIndex + 1));
            return;
        case ExprKind::Star:
            put("*");
            return;
        case ExprKind::Unary:
            unary(e);
            return;
        case ExprKind::Binary:
            binary(e);
            return;
        case ExprKind::Chain:
            chain(e);
            return;
        case ExprKind::Function:
            function(e);
            return;
        case ExprKind::In:
            in(e);
            return;
        case ExprKind::Between:
            between(e);
            return;
        case ExprKind::Like:
            put("(");
            expr(*e.args[0]);
            put(e.negated ? " NOT LIKE " : " LIKE ");
            expr(*e.args[1]);
            // A third argument, when present, is the LIKE escape character.
            if (e.args.size() > 2) {
                put(" ESCAPE ");
                expr(*e.args[2]);
            }
            put(")");
            return;
        case ExprKind::IsNull:
            put("(");
            expr(*e.args[0]);
            put(e.negated ? " IS NOT NULL)" : " IS NULL)");
            return;
        case ExprKind::Exists:
            put("EXISTS (");
            query(*e.subquery);
            put(")");
            return;
        case ExprKind::Subquery:
            put("(");
            query(*e.subquery);
            put(")");
            return;
        }
    }

    void unary(const Expr &e)
    {
        switch (e.op) {
        case Op::Negate:
            // The space after the minus keeps a negated negative literal as "(- -3)"; without it,
            // "--3" would start an SQL comment.
            put("(- ");
            expr(*e.args[0]);
            put(")");
            return;
        case Op::Not:
            put("(NOT ");
            expr(*e.args[0]);
            put(")");
            return;
        // Any other unary operator prints only its operand.
        default:
            expr(*e.args[0]);
            return;
        }
    }

    void call(const char *function, const Expr &left, const Expr &right)
    {
        put(function);
        put("(");
        expr(left);
        put(", ");
        expr(right);
        put(")");
    }

    void infix(const Expr &left, const char *op, const Expr &right)
    {
        put("(");
        expr(left);
        put(op);
        expr(right);
        put(")");
    }

    // Returns null for an operator that is not a comparison; binary reports that case as an
    // internal error.
    static const char *comparisonText(Op op)
    {
        switch (op) {
        case Op::Equal:
            return " = ";
        case Op::NotEqual:
            return " <> ";
        case Op::Less:
            return " < ";
        case Op::Greater:
            return " > ";
        case Op::LessEqual:
            return " <= ";
        case Op::GreaterEqual:
            return " >= ";
        default:
            return nullptr;
        }
    }

    void binary(const Expr &e)
    {
        const Expr &a = *e.args[0];
        const Expr &b = *e.args[1];
        switch (e.op) {
        // Power, integer division and Mod go to the jet_ functions rather than SQLite's own
        // operators.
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
            infix(a, " * ", b);
            return;
        case Op::Subtract:
            // Two dates subtract to a difference in days through julianday; a date minus a number
            // becomes jet_dateadd by the negated number of days.
            if (isDate(a) && isDate(b)) {
                put("(julianday(");
                expr(a);
                put(") - julianday(");
                expr(b);
                put("))");
            } else if (isDate(e)) {
                put("jet_dateadd('d', (- ");
                expr(b);
                put("), ");
                expr(a);
                put(")");
            } else {
                infix(a, " - ", b);
            }
            return;
        case Op::Add:
            // A date result adds its number of days with jet_dateadd, whichever side holds the
            // date: 3 + d and d + 3 both print jet_dateadd('d', 3, d).
            if (isDate(e)) {
                put("jet_dateadd('d', ");
                expr(isDate(a) ? b : a);
                put(", ");
                expr(isDate(a) ? a : b);
                put(")");
            } else {
                // Two text operands are joined with ||, as SQLite's + would add them as numbers.
                infix(a, isText(a) && isText(b) ? " || " : " + ", b);
            }
            return;
        case Op::Divide:
            // The left operand is cast to REAL, so 7 / 2 gives 3.5 rather than the integer 3.
            put("(CAST(");
            expr(a);
            put(" AS REAL) / ");
            expr(b);
            put(")");
            return;
        case Op::Xor:
            // Xor, Eqv and Imp first turn each operand into a truth value with <> 0; Imp is true
            // when a is zero or b is nonzero.
            put("((");
            expr(a);
            put(" <> 0) <> (");
            expr(b);
            put(" <> 0))");
            return;
        case Op::Eqv:
            put("((");
            expr(a);
            put(" <> 0) = (");
            expr(b);
            put(" <> 0))");
            return;
        case Op::Imp:
            put("((");
            expr(a);
            put(" = 0) OR (");
            expr(b);
            put(" <> 0))");
            return;
        default:
            break;
        }
        const char *op = comparisonText(e.op);
        if (!op)
            fail(QStringLiteral("internal error: operator without SQLite form"), e.position);
        // The day forms are tried first, each in both operand orders: mirrored turns a < b into b
        // > a, so one check covers the day on either side. Whichever form matches writes the
        // comparison and ends it.
        if (dayComparison(e.op, a, b) || dayComparison(mirrored(e.op), b, a) || dayTextComparison(op, a, b))
            return;
        put("(");
        // When only one side is a date, both sides go through dateOperand: the date side stays as
        // it is and the other side is read as a date.
        if (isDate(a) != isDate(b)) {
            dateOperand(a);
            put(op);
            dateOperand(b);
        } else {
            expr(a);
            put(op);
            expr(b);
            // Jet compares text without regard to letter case.
            if (!isDate(a) && (isText(a) || isText(b)))
                put(" COLLATE NOCASE");
        }
        put(")");
    }

    void chain(const Expr &e)
    {
        // & becomes jet_concat; And and Or chains go to balanced.
        if (e.op == Op::Concat)
            concat(e.args, 0, e.args.size());
        else
            balanced(e.args, 0, e.args.size(), e.op == Op::And ? " AND " : " OR ");
    }

    // SQLite takes at most 127 arguments per function call: longer chains of & are nested,
    // which keeps Jet's meaning as a Null part counts as empty text and only all-Null is Null.
    void concat(const std::vector<ExprPtr> &args, size_t from, size_t to)
    {
        // 100 stays below SQLite's limit of 127 arguments. For 250 parts, step = (250 + 99) / 100
        // = 3, which gives 84 inner calls of at most 3 parts each.
        constexpr size_t kPerCall = 100;
        put("jet_concat(");
        const size_t count = to - from;
        if (count <= kPerCall) {
            for (size_t i = from; i < to; ++i) {
                if (i > from)
                    put(", ");
                expr(*args[i]);
            }
        } else {
            const size_t step = (count + kPerCall - 1) / kPerCall;
            for (size_t i = from; i < to; i += step) {
                if (i > from)
                    put(", ");
                concat(args, i, std::min(to, i + step));
            }
        }
        put(")");
    }

    void function(const Expr &e)
    {
        // A stored date-time is "YYYY-MM-DD HH:MM:SS": its day is its first ten characters.
        // Written with the built-in substr, the day can be served by an index on that expression.
        if (const Expr *column = dayOfDateColumn(e)) {
            put("substr(");
            expr(*column);
            put(", 1, 10)");
            return;
        }
        // The day of a date column has been handled above; every other call is printed by its
        // spec's kind.
        const FunctionSpec &f = *e.function;
        switch (f.kind) {
        case FunctionKind::Plain:
        case FunctionKind::Aggregate:
            // The SQLite name comes from the spec's target, and all arguments are passed in order.
            put(f.target);
            put("(");
            list(e.args);
            put(")");
            return;
        case FunctionKind::Iif:
            put("CASE WHEN ");
            expr(*e.args[0]);
            put(" THEN ");
            expr(*e.args[1]);
            put(" ELSE ");
            expr(*e.args[2]);
            put(" END");
            return;
        case FunctionKind::Switch:
            put("CASE");
            // Arguments are read as condition/value pairs, and an odd last argument is skipped.
            // With no ELSE, a call that matches no condition yields NULL.
            for (size_t i = 0; i + 1 < e.args.size(); i += 2) {
                put(" WHEN ");
                expr(*e.args[i]);
                put(" THEN ");
                expr(*e.args[i + 1]);
            }
            put(" END");
            return;
        case FunctionKind::IsNull:
            put("(");
            expr(*e.args[0]);
            put(" IS NULL)");
            return;
        case FunctionKind::Nz:
            // Without a second argument, the default is 0 for numeric and Boolean operands and ''
            // for everything else.
            put("coalesce(");
            expr(*e.args[0]);
            if (e.args.size() > 1) {
                put(", ");
                expr(*e.args[1]);
            } else {
                const FieldType t = e.args[0]->type;
                put(isNumeric(t) || t == FieldType::Boolean ? ", 0" : ", ''");
            }
            put(")");
            return;
        }
    }

    void in(const Expr &e)
    {
        const Expr &subject = *e.args[0];
        // One date anywhere among the subject, the list or the subquery's first column sends every
        // operand through dateOperand. Text anywhere adds COLLATE NOCASE, on the subject only.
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
        if (anyDate) {
            dateOperand(subject);
        } else {
            expr(subject);
            if (anyText)
                put(" COLLATE NOCASE");
        }
        put(e.negated ? " NOT IN (" : " IN (");
        if (e.subquery) {
            query(*e.subquery);
        } else {
            for (size_t i = 1; i < e.args.size(); ++i) {
                if (i > 1)
                    put(", ");
                if (anyDate)
                    dateOperand(*e.args[i]);
                else
                    expr(*e.args[i]);
            }
        }
        put("))");
    }

    void between(const Expr &e)
    {
        // The day form of BETWEEN is tried first, as in binary.
        if (dayBetween(e))
            return;
        // The same rule as in(): one date or text operand decides how all three are written.
        const bool anyDate = isDate(*e.args[0]) || isDate(*e.args[1]) || isDate(*e.args[2]);
        const bool anyText = isText(*e.args[0]) || isText(*e.args[1]) || isText(*e.args[2]);
        put("(");
        if (anyDate) {
            dateOperand(*e.args[0]);
        } else {
            expr(*e.args[0]);
            if (anyText)
                put(" COLLATE NOCASE");
        }
        put(e.negated ? " NOT BETWEEN " : " BETWEEN ");
        if (anyDate)
            dateOperand(*e.args[1]);
        else
            expr(*e.args[1]);
        put(" AND ");
        if (anyDate)
            dateOperand(*e.args[2]);
        else
            expr(*e.args[2]);
        put(")");
    }
};

}  // namespace

// Throws TranslateFailure through fail for a statement SQLite cannot express.
QString printSqlite(const Statement &statement) { return SqlitePrinter().statement(statement); }

}  // namespace zq::sql::detail
