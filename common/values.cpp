/*
 * Decides sameValue by sorting both values into categories and comparing within one, in a fixed
 * order: empty values, then numbers, bytes, dates, and last text or anything else. Numbers go
 * through Number, which holds either an exact 64-bit integer or a double, so integers are never
 * rounded through double. Text meeting a number is parsed by numberFromText, and text meeting a
 * date is rewritten by storedFormOf. The helpers in the unnamed namespace serve only sameValue.
 */
#include "common/values.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <limits>
#include <optional>

namespace zq {

namespace {

// A number as both kinds the database stores: an integer, or a double.
struct Number {
    // integral picks which of integer or real holds the value; the other one stays zero.
    bool integral = false;
    qint64 integer = 0;
    double real = 0.0;
};

Number numberOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return {true, value.toBool() ? 1 : 0, 0.0};
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        const qulonglong u = value.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return {false, 0, double(u)};
        return {true, qint64(u), 0.0};
    }
    if (isIntegralValue(value))
        return {true, value.toLongLong(), 0.0};
    return {false, 0, value.toDouble()};
}

bool sameNumber(const Number &a, const Number &b)
{
    if (a.integral && b.integral)
        return a.integer == b.integer;
    if (!a.integral && !b.integral)
        return a.real == b.real;
    const qint64 integer = a.integral ? a.integer : b.integer;
    const double real = a.integral ? b.real : a.real;
    // Exactly that whole number: 2^63 itself is out of range, -2^63 is not.
    if (!std::isfinite(real) || std::floor(real) != real || real < -9223372036854775808.0
        || real >= 9223372036854775808.0)
        return false;
    return qint64(real) == integer;
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A plain decimal number as the database reads text in a numeric comparison: blanks around it,
// an optional sign, digits with an optional point, an optional exponent. Nothing else.
std::optional<Number> numberFromText(const QString &text)
{
    const QString plain = text.trimmed();
    int i = 0;
    const int n = int(plain.size());
    if (i < n && (plain[i] == u'+' || plain[i] == u'-'))
        ++i;
    int digits = 0;
    while (i < n && isDigit(plain[i])) {
        ++i;
        ++digits;
    }
    bool fraction = false;
    if (i < n && plain[i] == u'.') {
        fraction = true;
        ++i;
        while (i < n && isDigit(plain[i])) {
            ++i;
            ++digits;
        }
    }
    // Digits before and after the point count together, so "5.", ".5" and "-.5" are numbers, but
    // ".", "-" and the empty text are not.
    if (digits == 0)
        return std::nullopt;
    bool exponent = false;
    if (i < n && (plain[i] == u'e' || plain[i] == u'E')) {
        exponent = true;
        ++i;
        if (i < n && (plain[i] == u'+' || plain[i] == u'-'))
            ++i;
        int exponentDigits = 0;
        while (i < n && isDigit(plain[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return std::nullopt;
    }
    // Anything left over, such as the "," of "1,000" or the "x" of "0x10", rejects the whole text.
    if (i != n)
        return std::nullopt;
    // Without a point or an exponent, the text is first tried as an exact integer, so "05" gives 5
    // and "9223372036854775807" stays exact. A longer run of digits that overflows qint64 falls
    // through to a double.
    if (!fraction && !exponent) {
        bool ok = false;
        const qint64 integer = plain.toLongLong(&ok);
        if (ok)
            return Number{true, integer, 0.0};
    }
    bool ok = false;
    const double real = plain.toDouble(&ok);
    // A value that yields no finite double, such as "1e999", is refused, so a Number read from
    // text is always finite.
    if (!ok || !std::isfinite(real))
        return std::nullopt;
    return Number{false, 0, real};
}

bool isDateValue(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::QDate || type == QMetaType::QDateTime || type == QMetaType::QTime;
}

// A date-typed value that holds no valid date counts as empty in isEmptyValue, alongside Null and
// "". Values that are not dates never count as invalid dates.
bool isInvalidDate(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        return !value.toDate().isValid();
    case QMetaType::QDateTime:
        return !value.toDateTime().isValid();
    case QMetaType::QTime:
        return !value.toTime().isValid();
    default:
        return false;
    }
}

const QString kStoredForm = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A date value as the database stores it.
QString storedDateText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        // A date alone is stored at midnight: 2005-03-07 becomes "2005-03-07 00:00:00".
        return QDateTime(value.toDate(), QTime(0, 0)).toString(kStoredForm);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(kStoredForm);
    default:
        // Only QTime reaches this case, because callers pass date values only, and a time is
        // stored without a date.
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    }
}

// Text in the stored form when the database would turn it into that form (a date, "/" or "-"
// between its parts, with or without a time after a blank or "T"), else the text as it is.
QString storedFormOf(const QString &text)
{
    // Only the first 19 characters, the length of the stored form, are examined. Anything after
    // them, such as fractional seconds, is cut off rather than rejected. The separators at
    // positions 4 and 7 may be "-" or "/" in any mix.
    QString head = text.trimmed().left(19);
    if (head.size() < 10 || !(head[4] == u'-' || head[4] == u'/') || !(head[7] == u'-' || head[7] == u'/'))
        return text;
    head.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QDate date = QDate::fromString(head.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return text;
    QTime time(0, 0);
    // The time is read as "HH:mm:ss" or "HH:mm", chosen by its length, so "2005/03/07 13:45" gives
    // "2005-03-07 13:45:00". Any unreadable part returns the original text, which then matches
    // only identical text.
    if (head.size() > 10) {
        if (head[10] != u' ' && head[10] != u'T')
            return text;
        const QString clock = head.mid(11);
        time = QTime::fromString(clock, clock.size() > 5 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
        if (!time.isValid())
            return text;
    }
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

bool isEmptyValue(const QVariant &value)
{
    return isNullValue(value) || (value.typeId() == QMetaType::QString && value.toString().isEmpty())
        || isInvalidDate(value);
}

}  // namespace

bool isNullValue(const QVariant &value) { return !value.isValid() || value.isNull(); }

bool isNumberValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isIntegralValue(const QVariant &value)
{
    return isNumberValue(value) && value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float;
}

// The empty check comes first, so Null and "" never reach the numeric rules, and "" against 0 is
// false. A number against anything other than text, such as a QDate or bytes, is false. For a date
// against text, both sides become stored forms: QDate 2005-03-07 and "2005/03/07" both give
// "2005-03-07 00:00:00". A date against any other type gives a null string on that side, which
// never matches. Everything else falls through to text or QVariant equality.
bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool aEmpty = isEmptyValue(a);
    const bool bEmpty = isEmptyValue(b);
    if (aEmpty || bEmpty)
        return aEmpty && bEmpty;

    const bool aNumber = isNumberValue(a);
    const bool bNumber = isNumberValue(b);
    if (aNumber && bNumber)
        return sameNumber(numberOf(a), numberOf(b));
    if (aNumber || bNumber) {
        const QVariant &number = aNumber ? a : b;
        const QVariant &other = aNumber ? b : a;
        if (other.typeId() != QMetaType::QString)
            return false;
        const std::optional<Number> read = numberFromText(other.toString());
        return read && sameNumber(numberOf(number), *read);
    }

    const bool aBytes = a.typeId() == QMetaType::QByteArray;
    const bool bBytes = b.typeId() == QMetaType::QByteArray;
    if (aBytes || bBytes)
        return aBytes && bBytes && a.toByteArray() == b.toByteArray();

    const bool aDate = isDateValue(a);
    const bool bDate = isDateValue(b);
    if (aDate || bDate) {
        auto text = [](const QVariant &value) {
            if (isDateValue(value))
                return storedDateText(value);
            return value.typeId() == QMetaType::QString ? storedFormOf(value.toString()) : QString();
        };
        const QString x = text(a);
        return !x.isNull() && x == text(b);
    }

    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
        return a.toString() == b.toString();
    return a == b;
}

}  // namespace zq
