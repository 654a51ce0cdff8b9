/*
 * Walks a parsed statement tree in place: it resolves column references to the FROM items and
 * catalog columns they name, gives expressions a FieldType and size, and fills Translation with
 * the statement kind, first table and result columns. Analyser::statement dispatches by kind. A
 * SELECT goes through query, then core, then prepareFrom: join references are merged, leaf sources
 * collected and their columns loaded. Then the items, WHERE, GROUP BY, HAVING and ORDER BY are
 * analysed. Scopes chain so that a subquery sees the sources of its enclosing query. Each error
 * leaves at once as a TranslateFailure carrying a position.
 */
#include "server/sql/analyzer.h"

#include "server/sql/lexer.h"

#include <QHash>
#include <algorithm>

namespace zq::sql::detail {

namespace {

// Width given to text made by an expression: string literals, concatenation, text functions, and
// text result items whose size is still 0 in core.
constexpr int kExpressionTextSize = 255;
// Far above what Jet allows (32 tables, 255 fields) and at SQLite's own column limit; they
// keep the work per statement proportional to its length.
constexpr size_t kMaxSourcesPerSelect = 256;
// core checks this before each select item, so one star item can still add all the columns of its
// sources past the limit.
constexpr size_t kMaxResultColumns = 2000;
// Sources with more columns than this get a lowercase-name hash in indexColumns; narrower ones are
// searched linearly by findColumn.
constexpr int kIndexedSourceWidth = 16;

// Each row holds the client-dialect name (the lookup key), a second name (null for Iif, Switch,
// IsNull and Nz), the minimum and maximum argument counts (-1 means no maximum), the kind and the
// rule for the result type. Several names share one second name, e.g. csng and ccur both give
// jet_cdbl.
const FunctionSpec kFunctions[] = {
    {"format", "jet_format", 1, 2, FunctionKind::Plain, ResultRule::Text},
    {"now", "jet_now", 0, 0, FunctionKind::Plain, ResultRule::DateTime},
    {"date", "jet_date", 0, 0, FunctionKind::Plain, ResultRule::DateTime},
    {"time", "jet_time", 0, 0, FunctionKind::Plain, ResultRule::DateTime},
    {"year", "jet_year", 1, 1, FunctionKind::Plain, ResultRule::Integer},
    {"month", "jet_month", 1, 1, FunctionKind::Plain, ResultRule::Integer},
    {"day", "jet_day", 1, 1, FunctionKind::Plain, ResultRule::Integer},
    {"hour", "jet_hour", 1, 1, FunctionKind::Plain, ResultRule::Integer},
    {"minute", "jet_minute", 1, 1, FunctionKind::Plain, ResultRule::Integer},
    {"second", "jet_second", 1, 1, FunctionKind::Plain, ResultRule::Integer},
    {"weekday", "jet_weekday", 1, 2, FunctionKind::Plain, ResultRule::Integer},
    {"dateadd", "jet_dateadd", 3, 3, FunctionKind::Plain, ResultRule::DateTime},
    {"datediff", "jet_datediff", 3, 5, FunctionKind::Plain, ResultRule::Integer},
    {"datepart", "jet_datepart", 2, 4, FunctionKind::Plain, ResultRule::Integer},
    {"dateserial", "jet_dateserial", 3, 3, FunctionKind::Plain, ResultRule::DateTime},
    {"datevalue", "jet_datevalue", 1, 1, FunctionKind::Plain, ResultRule::DateTime},
    {"cdate", "jet_cdate", 1, 1, FunctionKind::Plain, ResultRule::DateTime},
    {"mid", "jet_mid", 2, 3, FunctionKind::Plain, ResultRule::Text},
    {"left", "jet_left", 2, 2, FunctionKind::Plain, ResultRule::Text},
    {"right", "jet_right", 2, 2, FunctionKind::Plain, ResultRule::Text},
    {"len", "jet_len", 1, 1, FunctionKind::Plain, ResultRule::Integer},
    {"trim", "jet_trim", 1, 1, FunctionKind::Plain, ResultRule::Text},
    {"ltrim", "jet_ltrim", 1, 1, FunctionKind::Plain, ResultRule::Text},
    {"rtrim", "jet_rtrim", 1, 1, FunctionKind::Plain, ResultRule::Text},
    {"ucase", "jet_ucase", 1, 1, FunctionKind::Plain, ResultRule::Text},
    {"lcase", "jet_lcase", 1, 1, FunctionKind::Plain, ResultRule::Text},
    {"val", "jet_val", 1, 1, FunctionKind::Plain, ResultRule::Float},
    {"cstr", "jet_cstr", 1, 1, FunctionKind::Plain, ResultRule::Text},
    {"cint", "jet_cint", 1, 1, FunctionKind::Plain, ResultRule::Integer},
    {"clng", "jet_clng", 1, 1, FunctionKind::Plain, ResultRule::Integer},
    {"cdbl", "jet_cdbl", 1, 1, FunctionKind::Plain, ResultRule::Float},
    {"csng", "jet_cdbl", 1, 1, FunctionKind::Plain, ResultRule::Float},
    {"ccur", "jet_cdbl", 1, 1, FunctionKind::Plain, ResultRule::Float},
    {"cbool", "jet_cbool", 1, 1, FunctionKind::Plain, ResultRule::Boolean},
    {"int", "jet_int", 1, 1, FunctionKind::Plain, ResultRule::Integer},
    {"fix", "jet_fix", 1, 1, FunctionKind::Plain, ResultRule::Integer},
    {"round", "jet_round", 1, 2, FunctionKind::Plain, ResultRule::Float},
    {"abs", "abs", 1, 1, FunctionKind::Plain, ResultRule::FirstArgument},
    {"sgn", "jet_sgn", 1, 1, FunctionKind::Plain, ResultRule::Integer},
    {"instr", "jet_instr", 2, 4, FunctionKind::Plain, ResultRule::Integer},
    {"space", "jet_space", 1, 1, FunctionKind::Plain, ResultRule::Text},
    {"string", "jet_string", 2, 2, FunctionKind::Plain, ResultRule::Text},
    {"replace", "jet_replace", 3, 6, FunctionKind::Plain, ResultRule::Text},
    {"chr", "jet_chr", 1, 1, FunctionKind::Plain, ResultRule::Text},
    {"asc", "jet_asc", 1, 1, FunctionKind::Plain, ResultRule::Integer},
    {"strcomp", "jet_strcomp", 2, 3, FunctionKind::Plain, ResultRule::Integer},
    {"isnumeric", "jet_isnumeric", 1, 1, FunctionKind::Plain, ResultRule::Boolean},
    {"isdate", "jet_isdate", 1, 1, FunctionKind::Plain, ResultRule::Boolean},
    {"str", "jet_str", 1, 1, FunctionKind::Plain, ResultRule::Text},
    {"sqr", "jet_sqr", 1, 1, FunctionKind::Plain, ResultRule::Float},
    {"iif", nullptr, 3, 3, FunctionKind::Iif, ResultRule::Branches},
    {"switch", nullptr, 2, -1, FunctionKind::Switch, ResultRule::Branches},
    {"isnull", nullptr, 1, 1, FunctionKind::IsNull, ResultRule::Boolean},
    {"nz", nullptr, 1, 2, FunctionKind::Nz, ResultRule::NzRule},
    {"count", "count", 1, 1, FunctionKind::Aggregate, ResultRule::Integer},
    {"sum", "sum", 1, 1, FunctionKind::Aggregate, ResultRule::Sum},
    {"avg", "avg", 1, 1, FunctionKind::Aggregate, ResultRule::Float},
    {"min", "min", 1, 1, FunctionKind::Aggregate, ResultRule::FirstArgument},
    {"max", "max", 1, 1, FunctionKind::Aggregate, ResultRule::FirstArgument},
    // SQLite has no order-sensitive aggregate; the smallest and largest value stand in.
    {"first", "min", 1, 1, FunctionKind::Aggregate, ResultRule::FirstArgument},
    {"last", "max", 1, 1, FunctionKind::Aggregate, ResultRule::FirstArgument},
};

// Built on first use from kFunctions and keyed by the first name exactly as written, all lowercase
// here, so callers lower the name first, as findFunction does; values point into the static array.
const QHash<QString, const FunctionSpec *> &functionTable()
{
    static const QHash<QString, const FunctionSpec *> table = [] {
        QHash<QString, const FunctionSpec *> t;
        for (const FunctionSpec &f : kFunctions)
            t.insert(QLatin1String(f.jetName), &f);
        return t;
    }();
    return table;
}

// Case-insensitive match used for tables, aliases, qualifiers and unindexed columns.
bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Throws, so any annotations already written onto the tree stay there; position is the one the
// parser recorded for the offending item.
[[noreturn]] void fail(const QString &message, int position) { throw TranslateFailure{message, position}; }

// A chain of source lists, innermost first; resolveColumn walks parent links, so a correlated
// subquery can name the outer query's tables. Neither pointer is owned.
struct Scope {
    const Scope *parent = nullptr;
    const std::vector<TableRef *> *sources = nullptr;
};

// Flattens a join tree into its table and derived leaves from left to right; join nodes never go
// into out. E.g. (A join B) join C gives A, B, C.
void collectLeaves(TableRef &t, std::vector<TableRef *> &out)
{
    if (t.kind == TableRef::Kind::Join) {
        collectLeaves(*t.left, out);
        collectLeaves(*t.right, out);
    } else {
        out.push_back(&t);
    }
}

// The first real table of a FROM item, looking into derived tables.
QString firstTableOf(const TableRef &t);

// Takes the first union member whose first FROM item yields a table name; members with an empty
// FROM are passed over, and the result is empty when none yields one.
QString firstTableOf(const Query &q)
{
    for (const QueryMember &m : q.members) {
        QString table;
        if (m.nested)
            table = firstTableOf(*m.nested);
        else if (!m.core->from.empty())
            table = firstTableOf(*m.core->from.front());
        if (!table.isEmpty())
            return table;
    }
    return {};
}

// Follows the left side of joins and goes into derived tables, so "(select * from T) x join U"
// gives T.
QString firstTableOf(const TableRef &t)
{
    switch (t.kind) {
    case TableRef::Kind::Table:
        return t.name;
    case TableRef::Kind::Derived:
        return firstTableOf(*t.derived);
    case TableRef::Kind::Join:
        return firstTableOf(*t.left);
    }
    return {};
}

// Holds only the catalog, which may be null; without it, table leaves keep unknown columns.
class Analyser {
public:
    explicit Analyser(const Catalog *catalog) : catalog_(catalog) {}

    void statement(Statement &s, Translation &translation)
    {
        translation.kind = s.kind;
        switch (s.kind) {
        case StatementKind::Select:
            // Taken from the FROM list before prepareFrom merges join references and reorders it.
            translation.firstTable = firstTableOf(*s.query);
            query(*s.query, nullptr);
            // For a union these are the merged columns built in query, with base table and column
            // cleared.
            for (const SourceColumn &c : s.query->columns) {
                ResultColumn r;
                r.name = c.name;
                r.type = c.type;
                r.size = c.size;
                r.autoIncrement = c.autoIncrement;
                r.baseTable = c.baseTable;
                r.baseColumn = c.baseColumn;
                translation.columns.append(r);
            }
            break;
        case StatementKind::Insert: {
            translation.firstTable = s.table;
            checkTableName(s.table, s.tablePosition);
            if (s.query)
                query(*s.query, nullptr);
            // VALUES are analysed with no sources at all, so a bare name there resolves to nothing
            // and stays untyped unless it names a zero-argument function such as now.
            const std::vector<TableRef *> none;
            Scope scope{nullptr, &none};
            for (auto &v : s.values)
                expr(*v, scope);
            break;
        }
        case StatementKind::Update:
        case StatementKind::Delete:
            // Empty when the FROM list is empty; otherwise the first table reached from the first
            // item.
            translation.firstTable = s.from.empty() ? QString() : firstTableOf(*s.from.front());
            dataChange(s);
            break;
        }
    }

private:
    // ---- FROM --------------------------------------------------------------------------

    void checkTableName(const QString &name, int position)
    {
        // Refuses names beginning with sqlite_ in any case, the prefix SQLite keeps for its own
        // tables. Called for each table leaf loaded and for the INSERT target.
        if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            fail(QStringLiteral("table '%1' is not accessible at position %2").arg(name).arg(position), position);
    }

    // With byTableName only a plain table matches, by its real name; otherwise any item matches by
    // the name it exposes. substituteLeaves tries the exposed name first, so an alias beats a real
    // table name.
    static bool exposes(const TableRef &item, const QString &name, bool byTableName)
    {
        if (byTableName)
            return item.kind == TableRef::Kind::Table && sameName(item.name, name);
        return sameName(item.exposedName(), name);
    }

    // The providers' form "from CY_KD M, HP H, M inner join H on M.HPID=H.ID": a join whose
    // operands are bare names of items already in the same list joins those items.
    void mergeJoinReferences(std::vector<std::unique_ptr<TableRef>> &from)
    {
        bool merged = false;
        // For each join, unaliased table leaves that name an earlier non-join item are replaced by
        // that item (moved out, leaving null). The join then takes the slot of the earliest item
        // it used, and the nulls are erased. E.g. [CY_KD M, HP H, M join H]: leaves M and H take
        // slots 0 and 1, the join moves to slot 0, and the list becomes [M join H].
        for (size_t i = 0; i < from.size(); ++i) {
            if (!from[i] || from[i]->kind != TableRef::Kind::Join)
                continue;
            size_t firstUsed = from.size();
            substituteLeaves(from[i], from, i, firstUsed);
            if (firstUsed < i) {
                from[firstUsed] = std::move(from[i]);
                merged = true;
            }
        }
        if (merged)
            from.erase(std::remove(from.begin(), from.end(), nullptr), from.end());
    }

    // Aliased leaves and derived leaves are left as written. The first match in list order before
    // index `before` is taken, and firstUsed keeps the lowest index taken.
    void substituteLeaves(std::unique_ptr<TableRef> &slot, std::vector<std::unique_ptr<TableRef>> &from, size_t before,
                          size_t &firstUsed)
    {
        if (slot->kind == TableRef::Kind::Join) {
            substituteLeaves(slot->left, from, before, firstUsed);
            substituteLeaves(slot->right, from, before, firstUsed);
            return;
        }
        if (slot->kind != TableRef::Kind::Table || !slot->alias.isEmpty())
            return;
        for (const bool byTableName : {false, true}) {
            for (size_t j = 0; j < before; ++j) {
                if (from[j] && from[j]->kind != TableRef::Kind::Join && exposes(*from[j], slot->name, byTableName)) {
                    slot = std::move(from[j]);
                    firstUsed = std::min(firstUsed, j);
                    return;
                }
            }
        }
    }

    // A derived table is analysed with no outer scope, so it cannot name the enclosing query's
    // tables; it copies the resulting columns. A table the catalog does not know keeps
    // columnsKnown false and no columns. Unqualified references to it then never resolve, and
    // qualified ones resolve to it with a null column.
    void loadSource(TableRef &t)
    {
        if (t.kind == TableRef::Kind::Derived) {
            query(*t.derived, nullptr);
            t.columns = t.derived->columns;
            t.columnsKnown = t.derived->columnsKnown;
            indexColumns(t);
            return;
        }
        checkTableName(t.name, t.position);
        if (!catalog_)
            return;
        const auto columns = catalog_->tableColumns(t.name);
        if (!columns)
            return;
        t.columnsKnown = true;
        t.columns.reserve(columns->size());
        for (const ColumnInfo &info : *columns) {
            SourceColumn c;
            c.name = info.name;
            c.type = info.type;
            c.size = info.size;
            // Either flag from the catalog makes the column auto-increment.
            c.autoIncrement = info.autoIncrement || info.type == FieldType::AutoInc;
            c.baseTable = t.name;
            c.baseColumn = info.name;
            t.columns.push_back(std::move(c));
        }
        indexColumns(t);
    }

    // Keeps the first position of each lowercased name, which matches the linear search in
    // findColumn returning the first case-insensitive match.
    static void indexColumns(TableRef &t)
    {
        if (t.columns.size() <= size_t(kIndexedSourceWidth))
            return;
        t.columnIndex.reserve(qsizetype(t.columns.size()));
        for (size_t i = 0; i < t.columns.size(); ++i) {
            const QString key = t.columns[i].name.toLower();
            if (!t.columnIndex.contains(key))
                t.columnIndex.insert(key, int(i));
        }
    }

    // Uses the hash when indexColumns built one (wide sources only); a null result means the
    // source has no such column or its columns are unknown.
    static const SourceColumn *findColumn(const TableRef &t, const QString &name)
    {
        if (!t.columnIndex.isEmpty()) {
            const int i = t.columnIndex.value(name.toLower(), -1);
            return i < 0 ? nullptr : &t.columns[size_t(i)];
        }
        for (const SourceColumn &col : t.columns) {
            if (sameName(col.name, name))
                return &col;
        }
        return nullptr;
    }

    // Order matters: merge first so the leaves come from the merged list, and load every leaf
    // before any ON condition, because ON clauses are analysed against all the SELECT's leaves
    // plus the outer scope. A 257th leaf fails at its own position.
    void prepareFrom(std::vector<std::unique_ptr<TableRef>> &from, std::vector<TableRef *> &sources, const Scope *outer)
    {
        mergeJoinReferences(from);
        for (auto &item : from)
            collectLeaves(*item, sources);
        if (sources.size() > kMaxSourcesPerSelect)
            fail(QStringLiteral("too many tables in one SELECT (more than %1) at position %2")
                     .arg(kMaxSourcesPerSelect)
                     .arg(sources[kMaxSourcesPerSelect]->position),
                 sources[kMaxSourcesPerSelect]->position);
        for (TableRef *t : sources)
            loadSource(*t);
        Scope scope{outer, &sources};
        for (auto &item : from)
            joinConditions(*item, scope);
    }

    // Inner joins' conditions go first, then this join's ON.
    void joinConditions(TableRef &t, const Scope &scope)
    {
        if (t.kind != TableRef::Kind::Join)
            return;
        joinConditions(*t.left, scope);
        joinConditions(*t.right, scope);
        expr(*t.on, scope);
    }

    // ---- queries -----------------------------------------------------------------------

    void query(Query &q, const Scope *outer)
    {
        // ORDER BY is handed to the core only for a single-member query; unions and parenthesised
        // members get compoundOrder after their columns are merged. Each member gets the same
        // outer scope.
        for (QueryMember &m : q.members) {
            if (m.core)
                core(*m.core, q.members.size() == 1 ? &q.orderBy : nullptr, outer);
            else
                query(*m.nested, outer);
        }
        // Assumes at least one member; the first member names every column of the result.
        const QueryMember &first = q.members.front();
        q.columns = first.core ? first.core->columns : first.nested->columns;
        q.columnsKnown = first.core ? first.core->columnsKnown : first.nested->columnsKnown;
        // A union's columns take the first member's names and the first type a member knows.
        for (size_t k = 1; k < q.members.size(); ++k) {
            const QueryMember &m = q.members[k];
            const auto &cols = m.core ? m.core->columns : m.nested->columns;
            for (size_t i = 0; i < q.columns.size() && i < cols.size(); ++i) {
                SourceColumn &c = q.columns[i];
                if (c.type == FieldType::Unknown) {
                    c.type = cols[i].type;
                    c.size = cols[i].size;
                }
                // Once there is a second member, no column comes from one table column, so base
                // table, base column and auto-increment are dropped. E.g. "select a from T union
                // select b from U" gives a column a, typed from T.a unless that is Unknown.
                c.baseTable.clear();
                c.baseColumn.clear();
                c.autoIncrement = false;
            }
        }
        // A single nested member also lands here, since its ORDER BY was not handed to any core.
        if (q.members.size() > 1 || first.nested)
            compoundOrder(q, outer);
    }

    void compoundOrder(Query &q, const Scope *outer)
    {
        for (OrderItem &o : q.orderBy) {
            Expr &e = *o.expr;
            // A positive integer is an ordinal; it gets a type only when it is within the column
            // count, and an ordinal out of range is kept untyped.
            if (e.kind == ExprKind::Number) {
                bool ok = false;
                const int n = e.text.toInt(&ok);
                if (ok && n >= 1) {
                    o.ordinal = n;
                    if (size_t(n) <= q.columns.size())
                        e.type = q.columns[n - 1].type;
                    continue;
                }
            }
            // A union is sorted by its result columns: "t.a" there means the column named a.
            if (e.kind == ExprKind::Column) {
                for (size_t i = 0; i < q.columns.size(); ++i) {
                    if (sameName(q.columns[i].name, e.text)) {
                        o.ordinal = int(i) + 1;
                        e.type = q.columns[i].type;
                        break;
                    }
                }
                if (o.ordinal > 0)
                    continue;
            }
            // Anything else is analysed with no sources of this query, only the outer chain.
            const std::vector<TableRef *> none;
            Scope scope{outer, &none};
            expr(e, scope);
        }
    }

    void core(SelectCore &c, std::vector<OrderItem> *orderBy, const Scope *outer)
    {
        prepareFrom(c.from, c.sources, outer);
        Scope scope{outer, &c.sources};

        // Unnamed expressions are numbered per core: "select a+1, b*2" gives Expr1000 and
        // Expr1001.
        int expressionNumber = 1000;
        for (size_t index = 0; index < c.items.size(); ++index) {
            SelectItem &item = c.items[index];
            if (c.columns.size() >= kMaxResultColumns)
                fail(QStringLiteral("too many result columns (more than %1) at position %2")
                         .arg(kMaxResultColumns)
                         .arg(item.position),
                     item.position);
            if (item.star) {
                expandStar(c, item, int(index));
                continue;
            }
            expr(*item.expr, scope);
            const Expr &e = *item.expr;
            SourceColumn out;
            out.type = e.type;
            out.size = e.size;
            // A resolved column reference keeps its source column whole (type, size,
            // auto-increment, base table and column) and is only renamed below. Other text
            // expressions of unknown width get 255.
            if (e.kind == ExprKind::Column && e.column) {
                out = *e.column;
            } else if (isTextual(out.type) && out.size == 0) {
                out.size = kExpressionTextSize;
            }
            // Output name: the alias, else the catalog's spelling of the column, else the text as
            // written when unresolved, else ExprN.
            if (!item.alias.isEmpty())
                item.outputName = item.alias;
            else if (e.kind == ExprKind::Column)
                item.outputName = e.column ? e.column->name : e.text;
            else
                item.outputName = QStringLiteral("Expr%1").arg(expressionNumber++);
            out.name = item.outputName;
            c.columns.push_back(std::move(out));
            SelectCore::ColumnOrigin origin;
            origin.item = int(index);
            // Only unaliased column references record a source, so an aliased item is never
            // renamed by qualifyDuplicateNames.
            if (item.alias.isEmpty() && e.kind == ExprKind::Column && e.source) {
                origin.source = e.source;
                origin.column = e.column ? e.column->name : e.text;
            }
            c.origins.push_back(std::move(origin));
        }
        qualifyDuplicateNames(c);
        if (c.where)
            expr(*c.where, scope);
        for (auto &g : c.groupBy)
            expr(*g, scope);
        if (c.having)
            expr(*c.having, scope);

        // Star items have no expression, hence the null check on item.expr.
        c.aggregated = !c.groupBy.empty() || (c.having && c.having->aggregate);
        for (const SelectItem &item : c.items)
            c.aggregated = c.aggregated || (item.expr && item.expr->aggregate);

        // Ordering comes after the items so their output names and types are known; distinctRow
        // comes last because it needs `aggregated`.
        if (orderBy)
            coreOrder(c, *orderBy, scope);
        if (c.distinctRow)
            distinctRow(c);
    }

    // Jet names two result columns of the same name after their tables: "a.ID" and "b.ID".
    void qualifyDuplicateNames(SelectCore &c)
    {
        // Skipped when a star met a source of unknown columns, since the full column list is then
        // unknown.
        if (c.columns.size() < 2 || !c.columnsKnown)
            return;
        QHash<QString, int> uses;
        for (const SourceColumn &col : c.columns)
            ++uses[col.name.toLower()];
        if (uses.size() == qsizetype(c.columns.size()))
            return;
        // Only columns whose lowercased name occurs twice or more and that have a source are
        // renamed. E.g. "select * from A a, B b", with ID in both, gives a.ID and b.ID. A star
        // item cannot carry a name for each column, so it sets expandStars instead.
        for (size_t k = 0; k < c.columns.size(); ++k) {
            SelectCore::ColumnOrigin &origin = c.origins[k];
            if (!origin.source || uses.value(c.columns[k].name.toLower()) < 2)
                continue;
            const QString qualified = origin.source->exposedName() + QLatin1Char('.') + origin.column;
            c.columns[k].name = qualified;
            SelectItem &item = c.items[size_t(origin.item)];
            if (item.star)
                c.expandStars = true;
            else
                item.outputName = qualified;
        }
    }

    // An unqualified star takes every source; a qualified one takes each source exposing that
    // name. A source of unknown columns adds nothing and marks the core's columns unknown. It
    // fails only when the qualifier matched no source at all.
    void expandStar(SelectCore &c, SelectItem &item, int index)
    {
        bool matched = item.starQualifier.isEmpty();
        for (TableRef *t : c.sources) {
            if (!item.starQualifier.isEmpty()) {
                if (!sameName(t->exposedName(), item.starQualifier))
                    continue;
                matched = true;
            }
            if (!t->columnsKnown) {
                c.columnsKnown = false;
                continue;
            }
            for (const SourceColumn &col : t->columns) {
                c.columns.push_back(col);
                c.origins.push_back({index, t, col.name});
            }
        }
        if (!matched)
            fail(QStringLiteral("unknown table '%1' in '%1.*' at position %2")
                     .arg(item.starQualifier)
                     .arg(item.position),
                 item.position);
    }

    // Ordinals take a type only when the columns are known. Other items are analysed in the core's
    // scope; a bare name that resolved to no source is then looked up among output names. E.g.
    // "select a+1 as x from T order by x" types x from a+1.
    void coreOrder(SelectCore &c, std::vector<OrderItem> &orderBy, const Scope &scope)
    {
        for (OrderItem &o : orderBy) {
            Expr &e = *o.expr;
            if (e.kind == ExprKind::Number) {
                bool ok = false;
                const int n = e.text.toInt(&ok);
                if (ok && n >= 1) {
                    o.ordinal = n;
                    if (c.columnsKnown && size_t(n) <= c.columns.size())
                        e.type = c.columns[n - 1].type;
                    continue;
                }
            }
            expr(e, scope);
            // An output name that is no column: SQLite finds the item by that name itself.
            if (e.kind == ExprKind::Column && !e.source && e.qualifier.isEmpty()) {
                for (const SelectItem &item : c.items) {
                    if (!item.star && sameName(item.outputName, e.text)) {
                        e.type = item.expr->type;
                        break;
                    }
                }
            }
        }
    }

    // Which rows DISTINCTROW keeps unique: those of the tables that supply output columns.
    void distinctRow(SelectCore &c)
    {
        // Grouped or aggregated rows are already unique per group, so no keys are chosen.
        if (c.aggregated)
            return;
        std::vector<bool> used(c.sources.size(), false);
        bool everything = false;
        auto mark = [&](const TableRef *t) {
            for (size_t i = 0; i < c.sources.size(); ++i) {
                if (c.sources[i] == t)
                    used[i] = true;
            }
        };
        for (const SelectItem &item : c.items) {
            if (item.star) {
                if (item.starQualifier.isEmpty()) {
                    everything = true;
                } else {
                    for (const TableRef *t : c.sources) {
                        if (sameName(t->exposedName(), item.starQualifier))
                            mark(t);
                    }
                }
            } else if (!markSources(*item.expr, mark)) {
                everything = true;
            }
        }
        // No keys are set when an unqualified star or an untraceable item uses everything, or when
        // every source is used anyway. E.g. "select a.x from A a, B b" keeps [a] as the key table.
        if (everything || std::all_of(used.begin(), used.end(), [](bool u) { return u; }))
            return;
        for (size_t i = 0; i < c.sources.size(); ++i) {
            if (!used[i])
                continue;
            // A used derived source has no row identity, so the whole key list is dropped.
            if (c.sources[i]->kind != TableRef::Kind::Table) {
                c.distinctRowKeys.clear();
                return;
            }
            c.distinctRowKeys.push_back(c.sources[i]);
        }
    }

    // Marks the FROM items an expression reads; false when that cannot be told.
    template <typename Mark>
    bool markSources(const Expr &e, Mark &mark)
    {
        // A subquery or an unresolved column makes the sources untraceable; literals mark nothing
        // and still answer true.
        if (e.subquery)
            return false;
        if (e.kind == ExprKind::Column) {
            if (!e.source)
                return false;
            mark(e.source);
        }
        for (const auto &a : e.args) {
            if (!markSources(*a, mark))
                return false;
        }
        return true;
    }

    // ---- UPDATE and DELETE -------------------------------------------------------------

    void dataChange(Statement &s)
    {
        // Runs with no outer scope. For UPDATE the target is the first leaf after join references
        // are merged. Only the assigned values are analysed, not the assigned column names.
        prepareFrom(s.from, s.sources, nullptr);
        Scope scope{nullptr, &s.sources};
        if (s.kind == StatementKind::Update) {
            TableRef *target = s.sources.front();
            for (Assignment &a : s.assignments) {
                // A qualifier naming any table other than the target fails, e.g. "update A a, B b
                // set b.x = 1".
                if (!a.qualifier.isEmpty() && !sameName(a.qualifier, target->exposedName()))
                    fail(QStringLiteral("UPDATE can only set columns of its first table '%1': '%2.%3' at position %4")
                             .arg(target->exposedName(), a.qualifier, a.column)
                             .arg(a.position),
                         a.position);
                expr(*a.value, scope);
            }
            for (TableRef *t : s.sources) {
                if (t->kind != TableRef::Kind::Table)
                    fail(QStringLiteral("UPDATE of a derived table is not supported at position %1").arg(t->position),
                         t->position);
            }
        } else if (!s.deleteQualifier.isEmpty()) {
            // DELETE t.* must name one of the statement's sources; an unqualified DELETE must have
            // exactly one.
            bool found = false;
            for (TableRef *t : s.sources)
                found = found || sameName(t->exposedName(), s.deleteQualifier);
            if (!found)
                fail(QStringLiteral("unknown table '%1' to delete from at position %2")
                         .arg(s.deleteQualifier)
                         .arg(s.deleteQualifierPosition),
                     s.deleteQualifierPosition);
        } else if (s.sources.size() > 1) {
            fail(QStringLiteral("DELETE over several tables must name the table to delete from (DELETE t.* FROM ...)"),
                 s.from.front()->position);
        }
        // Whatever the kind, the rows changed belong to the first source, which must be a real
        // table.
        if (s.sources.front()->kind != TableRef::Kind::Table)
            fail(QStringLiteral("cannot change the rows of a derived table at position %1")
                     .arg(s.sources.front()->position),
                 s.sources.front()->position);
        if (s.where)
            expr(*s.where, scope);
    }

    // ---- expressions -------------------------------------------------------------------

    bool resolveColumn(Expr &e, const Scope &scope)
    {
        // A qualified name stops at the first source exposing the qualifier, innermost scope
        // first, even when that source lacks the column (column stays null); it never falls
        // through to an outer scope. An unqualified name takes the first source holding the
        // column, in FROM order within each scope.
        for (const Scope *s = &scope; s; s = s->parent) {
            for (TableRef *t : *s->sources) {
                if (!e.qualifier.isEmpty()) {
                    if (!sameName(t->exposedName(), e.qualifier))
                        continue;
                    e.source = t;
                    e.column = findColumn(*t, e.text);
                    return true;
                }
                if (const SourceColumn *col = findColumn(*t, e.text)) {
                    e.source = t;
                    e.column = col;
                    return true;
                }
            }
        }
        return false;
    }

    void expr(Expr &e, const Scope &scope)
    {
        // Children are typed first so the rules below can read their types; a subquery gets this
        // scope as its parent. Aggregation rises from arguments but not from a subquery.
        for (auto &a : e.args)
            expr(*a, scope);
        if (e.subquery)
            query(*e.subquery, &scope);
        for (const auto &a : e.args)
            e.aggregate = e.aggregate || a->aggregate;

        switch (e.kind) {
        case ExprKind::Number: {
            bool ok = false;
            const qlonglong v = e.text.toLongLong(&ok);
            // E.g. "42" is Integer, while "3000000000" (beyond 2147483647) and "1.5" (not parsed
            // as a whole number) are Float.
            e.type = ok && v <= 2147483647LL ? FieldType::Integer : FieldType::Float;
            break;
        }
        case ExprKind::String:
            e.type = FieldType::Text;
            e.size = kExpressionTextSize;
            break;
        case ExprKind::Date:
            e.type = FieldType::DateTime;
            break;
        case ExprKind::Boolean:
            e.type = FieldType::Boolean;
            break;
        case ExprKind::Null:
        case ExprKind::Parameter:
        case ExprKind::Star:
            break;
        case ExprKind::Column:
            column(e, scope);
            break;
        case ExprKind::Unary:
            // Not is Boolean. Any other unary operator gives Integer for booleans and integral
            // types, keeps other numeric types and Unknown, and gives Float for anything else,
            // e.g. text or dates.
            if (e.op == Op::Not) {
                e.type = FieldType::Boolean;
            } else {
                const FieldType t = e.args[0]->type;
                e.type = t == FieldType::Boolean || isIntegral(t) ? FieldType::Integer
                    : isNumeric(t)                                ? t
                    : t == FieldType::Unknown                     ? FieldType::Unknown
                                                                  : FieldType::Float;
            }
            break;
        case ExprKind::Binary:
            binary(e);
            break;
        case ExprKind::Chain:
            // Concatenation is text of width 255; any other chained operator is a condition.
            if (e.op == Op::Concat) {
                e.type = FieldType::Text;
                e.size = kExpressionTextSize;
            } else {
                e.type = FieldType::Boolean;
            }
            break;
        case ExprKind::Function:
            function(e);
            break;
        case ExprKind::In:
        case ExprKind::Between:
        case ExprKind::Like:
        case ExprKind::IsNull:
        case ExprKind::Exists:
            e.type = FieldType::Boolean;
            break;
        case ExprKind::Subquery:
            // A scalar subquery takes the type and size of its first column; with no columns it
            // stays untyped.
            if (!e.subquery->columns.empty()) {
                e.type = e.subquery->columns.front().type;
                e.size = e.subquery->columns.front().size;
            }
            break;
        }
    }

    void column(Expr &e, const Scope &scope)
    {
        // Resolution comes first, so a table column named Date beats the function of that name.
        if (resolveColumn(e, scope)) {
            if (e.column) {
                e.type = e.column->type;
                e.size = e.column->size;
            }
            return;
        }
        // Jet's Now, Date and Time may be written without parentheses.
        if (e.qualifier.isEmpty()) {
            // A bare name that is neither a column nor a zero-argument function is left untyped
            // with no source; coreOrder may still match it to an output name.
            const FunctionSpec *f = findFunction(e.text);
            if (f && f->minArguments == 0 && f->maxArguments == 0) {
                e.kind = ExprKind::Function;
                function(e);
            }
        }
    }

    // E.g. text + text is Text; DateTime + Integer is DateTime; DateTime + DateTime is Float;
    // Integer - DateTime falls through to the product rule and is Float, since DateTime is not
    // integral. Operators not listed are Boolean.
    void binary(Expr &e)
    {
        const FieldType a = e.args[0]->type;
        const FieldType b = e.args[1]->type;
        switch (e.op) {
        case Op::Power:
        case Op::Divide:
            e.type = FieldType::Float;
            break;
        case Op::IntDivide:
        case Op::Mod:
            e.type = FieldType::Integer;
            break;
        case Op::Add:
            if (isTextual(a) && isTextual(b)) {
                e.type = FieldType::Text;
                e.size = kExpressionTextSize;
                break;
            }
            // A date plus a number of days is a date.
            if ((a == FieldType::DateTime) != (b == FieldType::DateTime) && !isTextual(a) && !isTextual(b)) {
                e.type = FieldType::DateTime;
                break;
            }
            e.type = isIntegral(a) && isIntegral(b) ? FieldType::Integer : FieldType::Float;
            break;
        case Op::Subtract:
            // A date minus a date is a number of days; a date minus a number of days a date.
            if (a == FieldType::DateTime && b == FieldType::DateTime) {
                e.type = FieldType::Float;
                break;
            }
            if (a == FieldType::DateTime && !isTextual(b)) {
                e.type = FieldType::DateTime;
                break;
            }
            [[fallthrough]];
        case Op::Multiply:
            e.type = isIntegral(a) && isIntegral(b) ? FieldType::Integer : FieldType::Float;
            break;
        default:
            e.type = FieldType::Boolean;
            break;
        }
    }

    void function(Expr &e)
    {
        // Checks run in order: known name, argument count, '*' only inside count, even argument
        // count for switch.
        const FunctionSpec *f = findFunction(e.text);
        if (!f)
            fail(QStringLiteral("unknown function '%1' at position %2").arg(e.text).arg(e.position), e.position);
        const int count = int(e.args.size());
        // A negative maximum means no upper bound, as for switch.
        if (count < f->minArguments || (f->maxArguments >= 0 && count > f->maxArguments))
            fail(QStringLiteral("wrong number of arguments to '%1' at position %2").arg(e.text).arg(e.position),
                 e.position);
        for (int i = 0; i < count; ++i) {
            if (e.args[i]->kind == ExprKind::Star
                && !(f->kind == FunctionKind::Aggregate && sameName(e.text, QStringLiteral("count"))))
                fail(QStringLiteral("'*' is not allowed in '%1' at position %2").arg(e.text).arg(e.position),
                     e.position);
        }
        // switch(c1, v1, c2, v2) has 4 arguments; an odd count leaves a condition without its
        // value.
        if (f->kind == FunctionKind::Switch && count % 2 != 0)
            fail(QStringLiteral("Switch needs pairs of condition and value at position %1").arg(e.position),
                 e.position);
        e.function = f;
        if (f->kind == FunctionKind::Aggregate)
            e.aggregate = true;

        // Size is reset so only rules that set it below report one.
        e.size = 0;
        switch (f->result) {
        case ResultRule::Text:
            e.type = FieldType::Text;
            e.size = kExpressionTextSize;
            break;
        case ResultRule::Integer:
            e.type = FieldType::Integer;
            break;
        case ResultRule::Float:
            e.type = FieldType::Float;
            break;
        case ResultRule::DateTime:
            e.type = FieldType::DateTime;
            break;
        case ResultRule::Boolean:
            e.type = FieldType::Boolean;
            break;
        case ResultRule::FirstArgument:
            e.type = e.args[0]->type;
            e.size = e.args[0]->size;
            // Auto-increment does not carry over to a computed value: min(ID) over an AutoInc
            // column is Integer.
            if (e.type == FieldType::AutoInc)
                e.type = FieldType::Integer;
            break;
        case ResultRule::Sum:
            e.type = isIntegral(e.args[0]->type) ? FieldType::Integer : FieldType::Float;
            break;
        // E.g. iif(c, n, 'x') with n Integer is Text, because a text branch wins; with no text
        // branch, the first typed branch gives the type.
        case ResultRule::Branches: {
            // iif(c, a, b) and switch(c1, v1, ...): the first branch with a type, text winning.
            std::vector<const Expr *> branches;
            if (f->kind == FunctionKind::Iif) {
                branches = {e.args[1].get(), e.args[2].get()};
            } else {
                for (int i = 1; i < count; i += 2)
                    branches.push_back(e.args[i].get());
            }
            e.type = FieldType::Unknown;
            for (const Expr *b : branches) {
                if (isTextual(b->type)) {
                    e.type = b->type;
                    break;
                }
            }
            if (e.type == FieldType::Unknown) {
                for (const Expr *b : branches) {
                    if (b->type != FieldType::Unknown) {
                        e.type = b->type;
                        break;
                    }
                }
            }
            if (e.type == FieldType::AutoInc)
                e.type = FieldType::Integer;
            if (isTextual(e.type))
                e.size = kExpressionTextSize;
            break;
        }
        case ResultRule::NzRule:
            // nz(x, y) keeps x's type and falls back to y's only when x is untyped and y is given;
            // size comes from x unless the result is text.
            e.type = e.args[0]->type;
            if (e.type == FieldType::Unknown && count == 2)
                e.type = e.args[1]->type;
            if (e.type == FieldType::AutoInc)
                e.type = FieldType::Integer;
            e.size = isTextual(e.type) ? kExpressionTextSize : e.args[0]->size;
            break;
        }
    }

    const Catalog *catalog_;
};

}  // namespace

const FunctionSpec *findFunction(const QString &name)
{
    // No name in kFunctions is longer than 12 characters, so longer names skip lowercasing and
    // lookup.
    if (name.size() > 12)
        return nullptr;
    return functionTable().value(name.toLower(), nullptr);
}

bool isIntegral(FieldType type)
{
    // Boolean counts as integral, so sums, products and negations of booleans type as Integer.
    return type == FieldType::Integer || type == FieldType::SmallInt || type == FieldType::AutoInc
        || type == FieldType::Boolean;
}

void analyse(Statement &statement, const Catalog *catalog, Translation &translation)
{
    // Kind and firstTable are written before analysis, so after a TranslateFailure the translation
    // may hold them without columns.
    Analyser(catalog).statement(statement, translation);
}

}  // namespace zq::sql::detail
