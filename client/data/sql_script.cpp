/*
 * Writes stored values as literals of an insert script. scriptValue chooses the form by the
 * column's field type: text and dates go through quoted, which trims them and doubles inner
 * quotes, and numbers go through exactNumber. scriptInsertLine then joins columns and values that
 * are already formatted into one statement line, so callers format each value first.
 */
#include "client/data/sql_script.h"

#include "client/data/formats.h"
#include "common/values.h"

#include <charconv>
#include <cmath>

namespace zq::client {

namespace {

// The shortest fixed-point text that reads back as the same double ("0.1", "123456789012.5",
// "0.000001"); the thousands-separated display format would lose digits and not re-import.
QString exactNumber(const QVariant &value)
{
    // Integral values go through toLongLong, so large keys keep every digit instead of passing
    // through a double.
    if (zq::isIntegralValue(value))
        return QString::number(value.toLongLong());
    const double number = value.toDouble();
    // NaN and infinity have no numeric literal, so they are written as Null.
    if (!std::isfinite(number))
        return QStringLiteral("Null");
    // Whole numbers below 9e15 convert to qint64 exactly; for example, 42.0 becomes "42".
    if (number == std::trunc(number) && std::fabs(number) < 9.0e15)
        return QString::number(static_cast<qint64>(number));
    // to_chars without a precision gives the shortest digits that round-trip. Fixed format never
    // uses an exponent, so 1e-7 comes out as "0.0000001", and 400 bytes hold even the longest
    // fixed form of a double.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString quoted(const QString &text)
{
    QString inner = trimBlanks(text);
    // Doubling the quote keeps the literal closed; for example, O'Brien becomes 'O''Brien'.
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QString dateValueText(const QVariant &value)
{
    const QString stored = value.toString();
    const auto parsed = parseServerDateTime(stored);
    // Stored text that is not a server date is written unchanged.
    if (!parsed)
        return stored;
    return parsed->time() == QTime(0, 0) ? dateText(parsed->date()) : dateTimeText(*parsed);
}

}  // namespace

QString trimBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // Any character up to 0x20, spaces and control characters alike, is dropped at the ends;
    // blanks inside the text are kept.
    while (first < last && text.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 0x20)
        --last;
    return text.mid(first, last - first);
}

QString scriptValue(const QVariant &value, const QString &fieldType)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("Null");
    if (fieldType == QLatin1String("Text") || fieldType == QLatin1String("Memo"))
        return quoted(value.toString());
    if (fieldType == QLatin1String("DateTime"))
        return quoted(dateValueText(value));
    if (fieldType == QLatin1String("Blob"))
        return QStringLiteral("null");
    if (fieldType == QLatin1String("Boolean")) {
        // Boolean text counts as a number: "1" gives True, while "0" or non-numeric text gives
        // False, since toLongLong answers 0.
        const bool yes = value.typeId() == QMetaType::QString ? value.toString().toLongLong() != 0 : value.toBool();
        return yes ? QStringLiteral("True") : QStringLiteral("False");
    }
    // Numbers, and columns of an expression whose type the server could not tell.
    if (value.typeId() == QMetaType::QString)
        return quoted(value.toString());
    // Raw bytes in a column that is not a Blob are also left out as null.
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("null");
    return exactNumber(value);
}

QString scriptInsertLine(const QString &table, const QStringList &columns, const QStringList &values)
{
    // Values are joined as given, with no escaping here, so each one must already be a scriptValue
    // literal.
    return QStringLiteral("insert into ") + table + QLatin1Char('(') + columns.join(QLatin1Char(','))
        + QStringLiteral(") ") + QStringLiteral("Values(") + values.join(QLatin1Char(',')) + QStringLiteral(") ")
        + QStringLiteral("\r\n");
}

}  // namespace zq::client
