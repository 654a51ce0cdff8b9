#pragma once
// What the printers of every target dialect write alike, around what each writes its own way.
// A printer derives from PrinterBase<itself> and gives it:
//   name(n)            a table, column or alias
//   text(v)            a text literal
//   dateLiteral(v)     a date-time literal of the stored form "YYYY-MM-DD HH:MM:SS"
//   operand(e)         an expression where a value is wanted
//   logical(e)         an expression where a condition is wanted (And/Or terms, WHERE)
//   tableRef(t)        one FROM item
//   rowIdentity()      the column that names a row within its table ("rowid", "ctid")
//   assignment(t, a)   the value an UPDATE of table t sets with assignment a
//   distinctRowGrouping(c)  what DISTINCTROW adds after WHERE (nothing, or a GROUP BY)
// Internal to the translator.
#include "server/sql/lexer.h"
#include "server/sql/printer_support.h"

#include <QString>
#include <vector>

namespace zq::sql::detail {

template <typename Printer>
class PrinterBase {
protected:
    [[noreturn]] static void fail(const QString &message, int position) { throw TranslateFailure{message, position}; }

    void put(const char *text) { out_.append(QLatin1String(text)); }
    void put(const QString &text) { out_.append(text); }

    static QString hiddenColumn(const char *prefix, size_t index)
    {
        return QLatin1String(prefix) + QString::number(index + 1);
    }

    // The columns of the `*` that is select item `item`, one by one, from result column `column`
    // on (result columns follow the items in order); each named as the result names it, or
    // zq_c1, zq_c2, ... with `hidden`.
    void starColumns(const SelectCore &c, size_t item, size_t &column, bool hidden)
    {
        bool first = true;
        for (size_t k = column; k < c.columns.size() && c.origins[k].item == int(item); ++k) {
            const SelectCore::ColumnOrigin &origin = c.origins[k];
            if (!first)
                put(", ");
            first = false;
            self().name(origin.source->exposedName());
            put(".");
            self().name(origin.column);
            put(" AS ");
            self().name(hidden ? hiddenColumn("zq_c", k) : c.columns[k].name);
            ++column;
        }
        if (first)
            fail(QStringLiteral("no columns for '*' at position %1").arg(c.items[item].position),
                 c.items[item].position);
    }

    void clauses(const SelectCore &c)
    {
        if (!c.from.empty()) {
            put(" FROM ");
            for (size_t i = 0; i < c.from.size(); ++i) {
                if (i > 0)
                    put(", ");
                fromItem(*c.from[i], i > 0);
            }
        }
        if (c.where) {
            put(" WHERE ");
            self().logical(*c.where);
        }
        if (!c.groupBy.empty()) {
            put(" GROUP BY ");
            for (size_t i = 0; i < c.groupBy.size(); ++i) {
                if (i > 0)
                    put(", ");
                self().operand(*c.groupBy[i]);
            }
        } else {
            self().distinctRowGrouping(c);
        }
        if (c.having) {
            put(" HAVING ");
            self().logical(*c.having);
        }
    }

    // "INSERT INTO table (columns)"; the rows follow.
    void insertInto(const Statement &s)
    {
        put("INSERT INTO ");
        self().name(s.table);
        if (s.insertColumns.empty())
            return;
        put(" (");
        for (size_t i = 0; i < s.insertColumns.size(); ++i) {
            if (i > 0)
                put(", ");
            self().name(s.insertColumns[i]);
        }
        put(")");
    }

    // Jet's UPDATE over joined tables becomes UPDATE ... FROM: the other tables go to FROM and
    // every join condition to WHERE, which keeps the meaning of inner joins only.
    void update(const Statement &s)
    {
        const TableRef &target = *s.sources.front();
        put("UPDATE ");
        self().tableRef(target);
        put(" SET ");
        for (size_t i = 0; i < s.assignments.size(); ++i) {
            if (i > 0)
                put(", ");
            self().name(s.assignments[i].column);
            put(" = ");
            self().assignment(target, s.assignments[i]);
        }
        std::vector<const Expr *> conditions;
        for (const auto &item : s.from)
            joinConditions(*item, conditions);
        if (s.sources.size() > 1) {
            put(" FROM ");
            for (size_t i = 1; i < s.sources.size(); ++i) {
                if (i > 1)
                    put(", ");
                self().tableRef(*s.sources[i]);
            }
        }
        if (s.where)
            conditions.push_back(s.where.get());
        where(conditions);
    }

    void fromItem(const TableRef &t, bool parenthesiseJoin)
    {
        if (t.kind == TableRef::Kind::Join && parenthesiseJoin) {
            put("(");
            self().tableRef(t);
            put(")");
        } else {
            self().tableRef(t);
        }
    }

    void joinConditions(const TableRef &t, std::vector<const Expr *> &conditions)
    {
        if (t.kind != TableRef::Kind::Join)
            return;
        if (t.joinType != JoinType::Inner)
            fail(QStringLiteral("UPDATE over an outer join is not supported at position %1").arg(t.position),
                 t.position);
        joinConditions(*t.left, conditions);
        joinConditions(*t.right, conditions);
        conditions.push_back(t.on.get());
    }

    void where(const std::vector<const Expr *> &conditions)
    {
        for (size_t i = 0; i < conditions.size(); ++i) {
            put(i == 0 ? " WHERE " : " AND ");
            self().logical(*conditions[i]);
        }
    }

    void remove(const Statement &s)
    {
        const TableRef *target = s.sources.front();
        if (!s.deleteQualifier.isEmpty()) {
            for (const TableRef *t : s.sources) {
                if (t->exposedName().compare(s.deleteQualifier, Qt::CaseInsensitive) == 0) {
                    target = t;
                    break;
                }
            }
        }
        put("DELETE FROM ");
        if (s.sources.size() == 1) {
            self().tableRef(*target);
            if (s.where) {
                put(" WHERE ");
                self().logical(*s.where);
            }
            return;
        }
        // Rows chosen through a join: delete the target's rows by their row identities.
        self().name(target->name);
        put(" WHERE ");
        put(self().rowIdentity());
        put(" IN (SELECT ");
        self().name(target->exposedName());
        put(".");
        put(self().rowIdentity());
        put(" FROM ");
        for (size_t i = 0; i < s.from.size(); ++i) {
            if (i > 0)
                put(", ");
            fromItem(*s.from[i], i > 0);
        }
        if (s.where) {
            put(" WHERE ");
            self().logical(*s.where);
        }
        put(")");
    }

    // Long And/Or chains are written as a balanced tree: an engine limits the depth of an
    // expression, and a chain read left to right would reach it after 1000 terms.
    void balanced(const std::vector<ExprPtr> &args, size_t from, size_t to, const char *op)
    {
        if (to - from == 1) {
            self().logical(*args[from]);
            return;
        }
        if (to - from <= 8) {
            put("(");
            for (size_t i = from; i < to; ++i) {
                if (i > from)
                    put(op);
                self().logical(*args[i]);
            }
            put(")");
            return;
        }
        const size_t middle = from + (to - from) / 2;
        put("(");
        balanced(args, from, middle, op);
        put(op);
        balanced(args, middle, to, op);
        put(")");
    }

    // The reports compare the day of a bill with a date: Format(RQ,'yyyy-mm-dd') >= #2005-03-01#.
    // Read literally that formats and converts every row; the same test is a range on the column
    // itself, which its index serves.
    bool dayComparison(Op op, const Expr &left, const Expr &right)
    {
        const Expr *column = dayOfDateColumn(left);
        const std::optional<QDate> day = midnightLiteral(right);
        if (!column || !day)
            return false;
        const QString start = midnightOf(*day), next = midnightOf(day->addDays(1));
        auto compare = [&](const char *sqlOp, const QString &bound) {
            self().operand(*column);
            put(sqlOp);
            self().dateLiteral(bound);
        };
        put("(");
        switch (op) {
        case Op::Equal:
            compare(" >= ", start);
            put(" AND ");
            compare(" < ", next);
            break;
        case Op::NotEqual:
            compare(" < ", start);
            put(" OR ");
            compare(" >= ", next);
            break;
        case Op::GreaterEqual:
            compare(" >= ", start);
            break;
        case Op::Greater:
            compare(" >= ", next);
            break;
        case Op::LessEqual:
            compare(" < ", next);
            break;
        case Op::Less:
            compare(" < ", start);
            break;
        default:
            fail(QStringLiteral("internal error: not a comparison"), left.position);
        }
        put(")");
        return true;
    }

    // A day text against a date without time: the texts "YYYY-MM-DD" order as the days do, so
    // they compare as they are (no conversion per row).
    bool dayTextComparison(const char *sqlOp, const Expr &a, const Expr &b)
    {
        const bool dayFirst = isDayText(a) && midnightLiteral(b);
        if (!dayFirst && !(isDayText(b) && midnightLiteral(a)))
            return false;
        put("(");
        if (dayFirst) {
            self().operand(a);
            put(sqlOp);
            self().text(b.text.left(10));
        } else {
            self().text(a.text.left(10));
            put(sqlOp);
            self().operand(b);
        }
        put(")");
        return true;
    }

    bool dayBetween(const Expr &e)
    {
        if (isDayText(*e.args[0]) && !dayOfDateColumn(*e.args[0]) && midnightLiteral(*e.args[1])
            && midnightLiteral(*e.args[2])) {
            put("(");
            self().operand(*e.args[0]);
            put(e.negated ? " NOT BETWEEN " : " BETWEEN ");
            self().text(e.args[1]->text.left(10));
            put(" AND ");
            self().text(e.args[2]->text.left(10));
            put(")");
            return true;
        }
        const Expr *column = dayOfDateColumn(*e.args[0]);
        const std::optional<QDate> from = midnightLiteral(*e.args[1]), to = midnightLiteral(*e.args[2]);
        if (!column || !from || !to)
            return false;
        put("(");
        self().operand(*column);
        put(e.negated ? " < " : " >= ");
        self().dateLiteral(midnightOf(*from));
        put(e.negated ? " OR " : " AND ");
        self().operand(*column);
        put(e.negated ? " >= " : " < ");
        self().dateLiteral(midnightOf(to->addDays(1)));
        put(")");
        return true;
    }

    QString out_;

private:
    Printer &self() { return static_cast<Printer &>(*this); }
};

}  // namespace zq::sql::detail
