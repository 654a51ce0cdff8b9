/*
 * Converts typed text, nullable field values and numbers for the windows. Numbers are read in the
 * C locale with "," ignored, and text that will not read raises ConversionError. Null-like values
 * (invalid, null or empty text) become 0 or "0" instead of failing. Bill numbers, digit numerals,
 * the host name and the numeric key filter sit beside these; the key filter and the
 * empty-bill-number case report through Messages.
 */
#include "client/data/conversions.h"

#include "client/data/formats.h"
#include "client/data/messages.h"

#include <QHostInfo>
#include <QSysInfo>
#include <charconv>
#include <cmath>
#include <string>

namespace zq::client {

ConversionError::ConversionError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message)
{}

namespace {

bool isNullish(const QVariant &value)
{
    // An empty string counts as null, so a blank edit reads as zero in every conversion below.
    return !value.isValid() || value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
}

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Shortest text that reads back as the same double, never with an exponent.
QString plainNumber(double value)
{
    // 400 characters hold the longest fixed-notation form of any finite double, which runs to a
    // little over 300 digits.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return QString::number(value, 'f', 0);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

}  // namespace

double textToNumber(const QString &text)
{
    QString digits = text;
    // Commas are removed before trimming, so " 1,234 " becomes "1234"; a text of only commas and
    // blanks gives 0, not an error.
    digits.remove(QLatin1Char(','));
    digits = digits.trimmed();
    if (digits.isEmpty())
        return 0.0;
    bool ok = false;
    const double value = digits.toDouble(&ok);  // the C locale: "." is the decimal point
    // Spellings of infinity or NaN may parse, but they are refused here, so only finite values
    // come back.
    if (!ok || !std::isfinite(value))
        throw ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

double variantToNumber(const QVariant &value)
{
    if (isNullish(value))
        return 0.0;
    switch (value.typeId()) {
    case QMetaType::QString:
        return textToNumber(value.toString());
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    default:
        break;
    }
    bool ok = false;
    // Any other type goes to the variant's own conversion, and a type it cannot convert raises.
    const double number = value.toDouble(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("'%1' is not a number").arg(value.toString()));
    return number;
}

qint64 variantToInteger(const QVariant &value)
{
    if (isNullish(value))
        return 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Integer types are returned as they are, avoiding the trip through double that would lose
        // precision above 2^53.
        return value.toLongLong();
    default:
        break;
    }
    // Doubles and text are rounded by nearbyint in the default rounding mode: "2.5" gives 2 and
    // "-1.5" gives -2.
    return static_cast<qint64>(std::nearbyint(variantToNumber(value)));
}

QString variantToText(const QVariant &value)
{
    if (isNullish(value))
        return QStringLiteral("0");
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return plainNumber(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

double roundTo(double value, int decimals)
{
    QString format = QStringLiteral("0");
    if (decimals > 0)
        format += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return formatFloat(value, format).toDouble();
}

QString zeroPadded(qint64 value, int width)
{
    // The sign is removed before padding and put back afterwards, so -7 with width 3 gives "-007",
    // not "0-7".
    const QString digits = QString::number(value < 0 ? -value : value);
    const QString padded = digits.size() >= width ? digits : QString(width - digits.size(), QLatin1Char('0')) + digits;
    return value < 0 ? QLatin1Char('-') + padded : padded;
}

QString repeated(const QString &text, int count) { return count > 0 ? text.repeated(count) : QString(); }

QDate firstDayOfMonth(const QDate &date) { return date.isValid() ? QDate(date.year(), date.month(), 1) : QDate(); }

QStringList splitAt(const QString &text, const QString &separator)
{
    if (text.isEmpty() || separator.isEmpty())
        return {};
    QStringList pieces = text.split(separator);
    // Only one trailing empty piece is dropped: "a,," gives a and one empty piece.
    if (!pieces.isEmpty() && pieces.constLast().isEmpty())
        pieces.removeLast();
    return pieces;
}

bool isZeroAmount(const QString &text) { return textToNumber(text) == 0.0; }

qint64 billNumberAsInteger(const QString &billNumber, Messages &messages)
{
    if (billNumber.trimmed().isEmpty()) {
        MessageRequest box;
        box.text = QStringLiteral("单号格式错误！");
        messages.show(box);
        return 0;
    }
    qsizetype first = 0;
    // Every leading non-digit is skipped, a minus sign included, so "CY-12" reads as 12.
    while (first < billNumber.size() && !isAsciiDigit(billNumber.at(first)))
        ++first;
    bool ok = false;
    const qint64 number = billNumber.mid(first).toLongLong(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(billNumber.mid(first)));
    return number;
}

QString chineseNumeral(const QString &digit)
{
    static const char16_t *const numerals[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"七", u"八", u"九"};
    if (digit.size() == 1 && digit.at(0) >= u'1' && digit.at(0) <= u'9')
        return QString::fromUtf16(numerals[digit.at(0).unicode() - u'1']);
    return QStringLiteral("0");
}

QString computerName()
{
    const QString name = QHostInfo::localHostName();
    return name.isEmpty() ? QSysInfo::machineHostName() : name;
}

bool acceptNumericKey(QChar key, Messages &messages)
{
    if (isAsciiDigit(key) || key == u'-' || key == u'.' || key == u'\b')
        return true;
    messages.beep();
    return false;
}

}  // namespace zq::client
