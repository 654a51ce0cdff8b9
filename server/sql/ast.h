#pragma once
// The syntax tree of one client statement. Internal to the translator: the parser builds it,
// the analyser resolves names and types in place, and a printer per target dialect writes it.
#include "server/sql/translator.h"
#include "server/sql/types.h"

#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace zq::sql::detail {

struct Query;
struct TableRef;
struct FunctionSpec;

enum class ExprKind {
    Number,   // text: as written
    String,   // text: the value
    Date,     // text: "YYYY-MM-DD HH:MM:SS"
    Boolean,  // boolValue
    Null,
    Column,     // qualifier (may be empty) and text (the name)
    Parameter,  // parameterIndex; text: the name, empty for "?"
    Unary,      // op, args[0]
    Binary,     // op, args[0] op args[1]
    Chain,      // op (And, Or, Concat) over all args
    Function,   // text: the name as written; args; `function` set by the analyser
    Star,       // the * of Count(*)
    In,         // args[0] In (args[1..]) or In (subquery); negated
    Between,    // args[0] Between args[1] And args[2]; negated
    Like,       // args[0] Like args[1] [Escape args[2]]; negated
    IsNull,     // args[0] Is [Not] Null; negated
    Exists,     // subquery
    Subquery,   // a scalar subquery
};

enum class Op {
    None,
    Negate,
    Plus,
    Not,
    Power,
    Multiply,
    Divide,
    IntDivide,
    Mod,
    Add,
    Subtract,
    Concat,
    Equal,
    NotEqual,
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
    And,
    Or,
    Xor,
    Eqv,
    Imp,
};

struct SourceColumn;
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
    ExprKind kind = ExprKind::Null;
    Op op = Op::None;
    int position = 0;
    int height = 1;  // longest path to a leaf; bounded so that every walk stays shallow
    QString text;
    QString qualifier;
    bool boolValue = false;
    bool negated = false;
    int parameterIndex = -1;
    std::vector<ExprPtr> args;
    std::unique_ptr<Query> subquery;

    // Set by the analyser.
    FieldType type = FieldType::Unknown;
    int size = 0;
    const FunctionSpec *function = nullptr;
    TableRef *source = nullptr;            // for a column: the FROM item it comes from
    const SourceColumn *column = nullptr;  // for a column: its description, when known
    bool aggregate = false;                // contains an aggregate of this query level

    Expr();
    ~Expr();
};

enum class JoinType { Inner, Left, Right };

struct SourceColumn {
    QString name;
    FieldType type = FieldType::Unknown;
    int size = 0;
    bool autoIncrement = false;
    QString baseTable;
    QString baseColumn;
};

struct TableRef {
    enum class Kind { Table, Derived, Join } kind = Kind::Table;
    int position = 0;
    int height = 1;
    QString name;                    // Table: as written
    QString alias;                   // Table, Derived: empty when none
    std::unique_ptr<Query> derived;  // Derived
    JoinType joinType = JoinType::Inner;
    std::unique_ptr<TableRef> left, right;  // Join
    ExprPtr on;                             // Join

    // Set by the analyser for Table and Derived.
    bool columnsKnown = false;
    std::vector<SourceColumn> columns;
    QHash<QString, int> columnIndex;  // lower-case name -> index, for wide sources only

    TableRef();
    ~TableRef();

    // The name that qualifies this item's columns: the alias, else the table name.
    const QString &exposedName() const { return alias.isEmpty() ? name : alias; }
};

struct SelectItem {
    int position = 0;
    bool star = false;  // * or qualifier.*
    QString starQualifier;
    ExprPtr expr;
    QString alias;
    QString outputName;  // set by the analyser: alias, column name or ExprNNNN
};

struct OrderItem {
    ExprPtr expr;
    bool descending = false;
    int ordinal = 0;  // set by the analyser: 1-based item number when it names an item
};

struct SelectCore {
    int position = 0;
    int height = 1;
    bool distinct = false;
    bool distinctRow = false;
    std::optional<long long> top;
    std::vector<SelectItem> items;
    std::vector<std::unique_ptr<TableRef>> from;
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;

    // Set by the analyser.
    std::vector<TableRef *> sources;          // leaf FROM items in order
    bool aggregated = false;                  // aggregates or GROUP BY
    std::vector<TableRef *> distinctRowKeys;  // tables whose rows must stay unique
    std::vector<SourceColumn> columns;        // result columns
    bool columnsKnown = true;                 // false when a * could not be expanded
    // Where each result column comes from, parallel to `columns`.
    struct ColumnOrigin {
        int item = -1;                     // the select item that yields it
        const TableRef *source = nullptr;  // for a plain column: its FROM item
        QString column;                    // ... and its name there
    };
    std::vector<ColumnOrigin> origins;
    bool expandStars = false;  // a * must be written column by column
};

struct QueryMember {
    std::unique_ptr<SelectCore> core;  // either a SELECT ...
    std::unique_ptr<Query> nested;     // ... or a parenthesised query
    bool unionAll = false;             // how this member joins the one before it
};

struct Query {
    int position = 0;
    int height = 1;
    std::vector<QueryMember> members;
    std::vector<OrderItem> orderBy;

    // Set by the analyser.
    std::vector<SourceColumn> columns;
    bool columnsKnown = true;
};

struct Assignment {
    int position = 0;
    QString qualifier;
    QString column;
    ExprPtr value;
};

struct Statement {
    StatementKind kind = StatementKind::Select;
    std::unique_ptr<Query> query;  // SELECT, INSERT ... SELECT
    QString table;                 // INSERT INTO
    int tablePosition = 0;
    std::vector<QString> insertColumns;
    std::vector<ExprPtr> values;                  // INSERT ... VALUES
    std::vector<std::unique_ptr<TableRef>> from;  // UPDATE's tables, DELETE's FROM
    std::vector<Assignment> assignments;          // UPDATE
    QString deleteQualifier;                      // DELETE q.* FROM ...
    int deleteQualifierPosition = 0;
    ExprPtr where;

    // Set by the analyser for UPDATE and DELETE.
    std::vector<TableRef *> sources;
};

}  // namespace zq::sql::detail
