#pragma once
// Translation of the client's SQL dialect (the Jet/Access dialect: #date# literals, iif,
// switch, Format, isnull, top N, &, double-quoted strings, [names], DISTINCTROW, ...) into
// the SQL of a target engine. Parsing builds a small syntax tree; each target dialect has
// its own printer.
#include "server/sql/types.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace zq::sql {

enum class StatementKind { Select, Insert, Update, Delete };

// One column of a SELECT's result, known before any row is read.
struct ResultColumn {
    QString name;  // the name the client sees (alias, column name, or Jet's ExprN)
    FieldType type = FieldType::Unknown;
    int size = 0;
    bool autoIncrement = false;
    QString baseTable;  // the table the column comes from unchanged; empty for expressions
    QString baseColumn;
};

struct Translation {
    QString sql;  // the statement for the target engine
    StatementKind kind = StatementKind::Select;
    QString firstTable;             // the first table named after FROM (INTO for INSERT, UPDATE's table)
    QVector<ResultColumn> columns;  // SELECT only; `*` expanded through the catalogue
    // Parameters of the target statement in order: index i is bound as parameter i+1.
    // A named parameter (":name") keeps its name without the colon; a "?" gets an empty name.
    // The same name used twice appears twice (each occurrence is its own index).
    QStringList parameters;
};

struct TranslateError {
    QString message;    // names the problem and the token
    int position = -1;  // character offset into the original text, -1 when unknown
};

struct TranslateResult {
    bool ok = false;
    Translation translation;
    TranslateError error;
};

// Translates exactly one statement (an optional trailing ";" is allowed; anything after it
// is an error). Never throws. `catalog` may be null: then `*` is not expanded and column
// types stay Unknown.
TranslateResult translateToSqlite(const QString &jetSql, const Catalog *catalog);

// The same statement for PostgreSQL, on a database laid out as the copy into PostgreSQL makes it
// (server/pgcopy) with the Jet functions of postgres_functions.sql. Parameters are $1, $2, ... in
// the order of `parameters`.
TranslateResult translateToPostgres(const QString &jetSql, const Catalog *catalog);

}  // namespace zq::sql
