/*
 * Maps the field type enumeration to display names, and maps declared SQL column types to a
 * FieldType and a size. fieldTypeFromDeclared upper-cases the declaration, splits it into a base
 * name and the numbers in parentheses, and tests the base against groups of names in a fixed
 * order. isNumeric and isTextual group the types for the printers.
 */
#include "server/sql/types.h"

#include <QStringList>

namespace zq::sql {

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::Unknown:
        return QStringLiteral("Unknown");
    case FieldType::Text:
        return QStringLiteral("Text");
    case FieldType::Memo:
        return QStringLiteral("Memo");
    case FieldType::Integer:
        return QStringLiteral("Integer");
    case FieldType::SmallInt:
        return QStringLiteral("SmallInt");
    case FieldType::AutoInc:
        return QStringLiteral("AutoInc");
    case FieldType::Float:
        return QStringLiteral("Float");
    case FieldType::Decimal:
        return QStringLiteral("Decimal");
    case FieldType::Boolean:
        return QStringLiteral("Boolean");
    case FieldType::DateTime:
        return QStringLiteral("DateTime");
    case FieldType::Blob:
        return QStringLiteral("Blob");
    }
    // Reached only for a value outside the enumerators.
    return QStringLiteral("Unknown");
}

namespace {

// The numbers between the parentheses of "DECIMAL(10, 2)"; empty when there are none or
// they do not parse.
QVector<int> declaredArguments(const QString &text)
{
    QVector<int> numbers;
    const qsizetype open = text.indexOf(QLatin1Char('('));
    if (open < 0)
        return numbers;
    // A missing ")" makes the rest of the text count as the inside.
    const qsizetype close = text.indexOf(QLatin1Char(')'), open + 1);
    const QString inside = text.mid(open + 1, close < 0 ? -1 : close - open - 1);
    // One bad part empties the whole result: "DECIMAL(10, x)" and "VARCHAR()" both yield no
    // numbers.
    for (const QString &part : inside.split(QLatin1Char(','))) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok)
            return {};
        numbers.append(n);
    }
    return numbers;
}

}  // namespace

FieldType fieldTypeFromDeclared(const QString &declared, int *size)
{
    // The size is zeroed first, so any type that sets no size reports 0.
    if (size)
        *size = 0;
    const QString text = declared.trimmed().toUpper();
    if (text.isEmpty())
        return FieldType::Unknown;
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const QString base = (open < 0 ? text : text.left(open)).simplified();
    const QVector<int> arguments = declaredArguments(text);
    const QString firstWord = base.section(QLatin1Char(' '), 0, 0);

    // A group matches either the whole base or only its first word: "DOUBLE PRECISION" is Float,
    // and "CHARACTER VARYING(40)" is Text of size 40.
    auto is = [&](std::initializer_list<const char *> names) {
        for (const char *name : names) {
            if (base == QLatin1String(name) || firstWord == QLatin1String(name))
                return true;
        }
        return false;
    };

    if (is({"VARCHAR", "CHAR", "NVARCHAR", "NCHAR", "CHARACTER", "VARYING", "TEXT", "STRING"})) {
        // A positive width is the text size: VARCHAR(40) gives Text of size 40, and TEXT(50) gives
        // Text of size 50.
        if (!arguments.isEmpty() && arguments.first() > 0) {
            if (size)
                *size = arguments.first();
            return FieldType::Text;
        }
        // A TEXT without width is Jet's long text; the others default to Jet's widest short text.
        if (firstWord == QLatin1String("TEXT"))
            return FieldType::Memo;
        if (size)
            *size = 255;
        return FieldType::Text;
    }
    if (is({"MEMO", "LONGTEXT", "NTEXT", "CLOB", "LONGCHAR"}))
        return FieldType::Memo;
    if (is({"SMALLINT", "SHORT", "TINYINT", "BYTE", "INT2"}))
        return FieldType::SmallInt;
    if (is({"INTEGER", "INT", "LONG", "BIGINT", "INT4", "INT8", "COUNTER", "AUTOINCREMENT"}))
        return FieldType::Integer;
    if (is({"REAL", "FLOAT", "DOUBLE", "SINGLE", "FLOAT4", "FLOAT8"}))
        return FieldType::Float;
    if (is({"DECIMAL", "NUMERIC", "NUMBER", "DEC"})) {
        // The size is the scale, the second number: DECIMAL(10, 2) gives 2. With fewer numbers, it
        // stays 0.
        if (size && arguments.size() >= 2)
            *size = arguments.at(1);
        return FieldType::Decimal;
    }
    if (is({"CURRENCY", "MONEY"})) {
        // Currency is read as a decimal with 4 places.
        if (size)
            *size = 4;
        return FieldType::Decimal;
    }
    if (is({"BIT", "BOOLEAN", "BOOL", "YESNO", "LOGICAL"}))
        return FieldType::Boolean;
    if (is({"DATETIME", "DATE", "TIME", "TIMESTAMP"}))
        return FieldType::DateTime;
    if (is({"BLOB", "BINARY", "VARBINARY", "IMAGE", "LONGBINARY", "OLEOBJECT", "GENERAL"}))
        return FieldType::Blob;
    return FieldType::Unknown;
}

// AutoInc counts as numeric, while Boolean does not.
bool isNumeric(FieldType type)
{
    switch (type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::AutoInc:
    case FieldType::Float:
    case FieldType::Decimal:
        return true;
    default:
        return false;
    }
}

bool isTextual(FieldType type) { return type == FieldType::Text || type == FieldType::Memo; }

}  // namespace zq::sql
