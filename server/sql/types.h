#pragma once
// Field types as the server describes them to clients. They come from the declared
// column types of the schema (VARCHAR(n), INTEGER, SMALLINT, REAL, DATETIME, BIT, MEMO,
// BLOB, DECIMAL(p,s), INTEGER PRIMARY KEY AUTOINCREMENT) and, for expressions, from the
// values they produce.
#include <QString>
#include <QVector>
#include <optional>

namespace zq::sql {

enum class FieldType {
    Unknown,   // a value whose type only the data can tell (a bare parameter, Null)
    Text,      // VARCHAR(n) / CHAR(n); size is n
    Memo,      // long text
    Integer,   // 32-bit
    SmallInt,  // 16-bit
    AutoInc,   // INTEGER PRIMARY KEY AUTOINCREMENT
    Float,     // 64-bit IEEE
    Decimal,   // DECIMAL(p,s); size is s
    Boolean,   // yes/no stored as 0/1
    DateTime,  // "YYYY-MM-DD HH:MM:SS"
    Blob,      // long binary
};

QString fieldTypeName(FieldType type);  // "Text", "Integer", ... (stable, sent to clients)
FieldType fieldTypeFromDeclared(const QString &declared, int *size = nullptr);  // from a column's declared type
bool isNumeric(FieldType type);
bool isTextual(FieldType type);

struct ColumnInfo {
    QString name;  // as declared in the schema
    FieldType type = FieldType::Unknown;
    int size = 0;  // text width or decimal scale; 0 when not applicable
    bool primaryKey = false;
    bool autoIncrement = false;
    bool notNull = false;
};

// What the translator knows of the database: the declared columns of each table.
// Table names are looked up without regard to letter case.
class Catalog {
public:
    virtual ~Catalog() = default;
    virtual std::optional<QVector<ColumnInfo>> tableColumns(const QString &table) const = 0;
};

}  // namespace zq::sql
