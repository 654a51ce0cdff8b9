#pragma once
// The catalogue of the statements the client sends, read from the block file
// statements.txt (its header documents the format). Shared by the table-driven test
// and the benchmarks, so it depends on Qt Core only.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <optional>

namespace zq::catalog {

struct Parameter {
    QString name;    // without the colon; "?" for a positional parameter
    QVariant value;  // invalid QVariant for Null
};

struct SortKey {
    QString column;
    bool descending = false;
};

enum class RowOrder { Any, Given, Sorted };

// What a query must return. Cells are kept as written; the runner compares them.
struct RowExpectation {
    bool present = false;  // a "-- rows:" directive was given
    QStringList columns;   // names (any case) or "#n" for the n-th column
    RowOrder order = RowOrder::Any;
    QVector<SortKey> sortKeys;  // RowOrder::Sorted only
    QVector<QStringList> rows;
    int line = 0;
};

struct CheckQuery {
    QString sql;
    RowExpectation expect;
    int line = 0;
};

struct Entry {
    QString id;
    QString comment;  // the window or operation the statement belongs to
    QString sql;
    QString database = "account";  // "account" or "registry"
    QVector<Parameter> params;
    RowExpectation result;
    std::optional<qint64> affected;
    QString error;   // non-empty: the statement must fail with this in its message
    QString unsent;  // non-empty: why no part of the client sends it (a feature not built yet, ...)
    QVector<CheckQuery> checks;
    int line = 0;

    bool isDml() const;  // INSERT, UPDATE or DELETE by its first word
    bool hasExpectation() const;
};

struct Catalog {
    QVector<Entry> entries;
    QStringList errors;  // "line N: problem"
};

Catalog parseCatalog(const QString &text);
Catalog loadCatalog(const QString &path);

// One expected cell, as written in a rows line: NULL, a quoted text 'a''b', x'hex' or bare text.
struct ExpectedCell {
    enum class Kind { Null, QuotedText, Bytes, Bare } kind = Kind::Bare;
    QString text;  // unquoted text, or the hex digits for Bytes
};
ExpectedCell parseCell(const QString &cell);
// Splits a rows line at "|" outside single quotes; cells are trimmed.
QStringList splitRow(const QString &line);

// Turns an id into a GoogleTest-safe name: letters, digits and "_" only.
QString sanitizedName(const QString &id);

}  // namespace zq::catalog
