/*
 * Turns doubles and exact decimals into text under the client's numeric formats, and reads and
 * writes dates in the server's text form. A number first becomes a digit string plus a point
 * position: significantDigits15 produces it for a double, and Decimal supplies its own. Then
 * parseFormat turns the format's placeholders into counts. roundTo cuts the digits to the format's
 * maximum decimals, and formatDigits pads, groups and joins them. The sign is decided only after
 * rounding, so a value that rounds to zero carries no minus.
 */
#include "client/data/formats.h"
#include "client/data/money.h"

#include <QLocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zq::client {

SignificantDigits significantDigits15(double magnitude)
{
    SignificantDigits d;
    // Zero yields empty digits with pointPos 0, which every later step reads as zero.
    if (magnitude == 0.0)
        return d;
    // glibc prints the exact binary value; 40 decimals are plenty to see which side of the half
    // the 16th digit falls on.
    char buf[96];
    // The output has one digit before the point and 40 after, so `all` holds 41 digits and all[15]
    // always exists.
    std::snprintf(buf, sizeof buf, "%.40e", magnitude);
    std::string all;
    const char *p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            all.push_back(*p);
    // p stands on the 'e', so p + 1 begins the signed exponent.
    const int exponent = std::atoi(p + 1);
    std::string kept = all.substr(0, 15);
    // The printed mantissa has one digit before the point; 2.675e+00 gives pointPos 1, meaning
    // 0.2675 × 10^1.
    int pointPos = exponent + 1;
    // 2.675 is stored as 2.674999…, so its 15 digits are 267499999999999 and the 16th is 9.
    // Rounding up turns the trailing nines to zeros and the 4 to 5, and stripping zeros leaves
    // "2675".
    if (all[15] >= '5') {
        int i = 14;
        while (i >= 0 && kept[static_cast<size_t>(i)] == '9')
            kept[static_cast<size_t>(i--)] = '0';
        // Every kept digit was 9, so the carry adds a new leading 1. pop_back keeps the count at
        // 15, and the point moves one place right.
        if (i < 0) {
            kept.insert(kept.begin(), '1');
            kept.pop_back();
            ++pointPos;
        } else {
            ++kept[static_cast<size_t>(i)];
        }
    }
    while (!kept.empty() && kept.back() == '0')
        kept.pop_back();
    d.digits = kept;
    d.pointPos = pointPos;
    return d;
}

namespace {

using Digits = SignificantDigits;

struct NumberFormat {
    // Grouping a leading "#" before the first "0" is not required: "#0" gives 1 and "0#" gives 2.
    int minInt = 0;   // integer digits always shown (placeholders from the first "0")
    int minFrac = 0;  // decimals always shown (up to the last "0" after the point)
    int maxFrac = 0;  // decimals at most (every placeholder after the point)
    bool grouping = false;
};

NumberFormat parseFormat(QStringView format)
{
    NumberFormat f;
    bool afterPoint = false;
    bool sawZero = false;
    for (QChar c : format) {
        if (c == u'.') {
            afterPoint = true;
        } else if (c == u',') {
            // A "," after the point is ignored.
            if (!afterPoint)
                f.grouping = true;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                ++f.maxFrac;
                // minFrac follows the last "0" after the point, so "0.#0" requires two decimals
                // even though the first is "#".
                if (c == u'0')
                    f.minFrac = f.maxFrac;
            } else {
                if (c == u'0')
                    sawZero = true;
                if (sawZero)
                    ++f.minInt;
            }
        }
    }
    return f;
}

// Rounds half away from zero to `decimals` places after the point.
void roundTo(Digits &d, int decimals)
{
    // keep is how many digits stay. For "2675" with pointPos 1 and 2 decimals, keep is 3; the
    // dropped 5 rounds "267" up to "268".
    const long keep = static_cast<long>(d.pointPos) + decimals;
    // When there are no more digits than places, nothing is cut.
    if (static_cast<long>(d.digits.size()) <= keep)
        return;
    // A first digit more than one place beyond the last decimal is below half a unit, so the value
    // becomes zero (0.0009 with 2 decimals). At keep 0 the digit itself decides: 0.005 becomes "1"
    // at pointPos -1, that is 0.01.
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        long i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9')
            d.digits[static_cast<size_t>(i--)] = '0';
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.pointPos;
        } else {
            ++d.digits[static_cast<size_t>(i)];
        }
    }
    // A carry can leave zeros at the end, as "1299" rounded to 3 digits gives "130".
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

// The digits of a magnitude in a format; `negative` shows a sign unless they round to zero.
QString formatDigits(Digits d, bool negativeValue, QStringView format)
{
    const NumberFormat f = parseFormat(format);
    roundTo(d, f.maxFrac);
    const bool negative = negativeValue && !d.digits.empty();

    std::string intPart;
    std::string fracPart;
    if (!d.digits.empty()) {
        // Places left of the point that have no digit become zeros: digits "12" at pointPos 4 give
        // "1200".
        for (int i = 0; i < d.pointPos; ++i)
            intPart.push_back(i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0');
        // Digits "5" at pointPos -1, which is 0.05, give fracPart "05".
        if (d.pointPos < 0)  // the first significant digit lies further right than the point
            fracPart = std::string(static_cast<size_t>(-d.pointPos), '0') + d.digits;
        else if (d.pointPos < static_cast<int>(d.digits.size()))
            fracPart = d.digits.substr(static_cast<size_t>(d.pointPos));
    }
    // With minInt 0, as in "#.##", a value below one has an empty integer part and prints as ".5".
    if (static_cast<int>(intPart.size()) < f.minInt)
        intPart.insert(0, static_cast<size_t>(f.minInt) - intPart.size(), '0');
    if (static_cast<int>(fracPart.size()) < f.minFrac)
        fracPart.append(static_cast<size_t>(f.minFrac) - fracPart.size(), '0');

    QString out;
    if (negative)
        out += u'-';
    for (size_t i = 0; i < intPart.size(); ++i) {
        // A comma goes before a digit whenever the digits still to come are a multiple of three,
        // so "1234567" becomes "1,234,567".
        if (f.grouping && i > 0 && (intPart.size() - i) % 3 == 0)
            out += u',';
        out += QChar::fromLatin1(intPart[i]);
    }
    if (!fracPart.empty()) {
        out += u'.';
        out += QString::fromLatin1(fracPart.data(), static_cast<qsizetype>(fracPart.size()));
    }
    return out;
}

}  // namespace

QString formatFloat(double value, QStringView format)
{
    // NaN and infinities are caught here, because their printed form holds no digits for
    // significantDigits15 to read.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // The magnitude and the sign travel separately, so rounding works on a non-negative value.
    return formatDigits(significantDigits15(std::fabs(value)), value < 0, format);
}

// The Decimal's own digits are used, so digits past the fifteenth still count.
QString formatDecimal(const Decimal &value, QStringView format)
{
    return formatDigits(value.digits(), value.isNegative(), format);
}

QString editFormatOf(QStringView displayFormat)
{
    QString edit = displayFormat.toString();
    // Removing every "," turns grouping off, because parseFormat sets it only from a comma.
    edit.remove(u',');
    return edit;
}

QString formatFloatForEdit(double value, QStringView displayFormat)
{
    return formatFloat(value, editFormatOf(displayFormat));
}

QString numericDisplayText(double value) { return formatFloat(value, kNumericDisplayFormat); }

QString numericEditText(double value) { return formatFloatForEdit(value, kNumericDisplayFormat); }

QString dateText(const QDate &date)
{
    if (!date.isValid())
        return {};
    // The C locale keeps the output independent of the machine's locale settings.
    return QLocale::c().toString(date, QStringLiteral("yyyy-MM-dd"));
}

QString dateTimeText(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return {};
    return QLocale::c().toString(dateTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<QDateTime> parseServerDateTime(QStringView text)
{
    // Reads exactly `length` characters as decimal digits. Any sign, space or other character
    // rejects the text.
    auto number = [&](qsizetype from, qsizetype length, int &out) {
        out = 0;
        for (qsizetype i = from; i < from + length; ++i) {
            const QChar c = text[i];
            if (c < u'0' || c > u'9')
                return false;
            out = out * 10 + (c.unicode() - u'0');
        }
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The length is checked first, so every fixed index read below is in range.
    if (text.size() != 10 && text.size() != 19)
        return std::nullopt;
    if (!number(0, 4, y) || text[4] != u'-' || !number(5, 2, mo) || text[7] != u'-' || !number(8, 2, d))
        return std::nullopt;
    if (text.size() == 19
        && (text[10] != u' ' || !number(11, 2, h) || text[13] != u':' || !number(14, 2, mi) || text[16] != u':'
            || !number(17, 2, s)))
        return std::nullopt;
    // For a date without a time, h, mi and s stay 0, giving midnight. Impossible values, such as
    // month 13, fail the validity check.
    const QDate date(y, mo, d);
    const QTime time(h, mi, s);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

}  // namespace zq::client
