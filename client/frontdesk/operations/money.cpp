/*
 * Rounds, shows and reads amounts. roundMoney rounds by formatting the value with the "0.00"
 * pattern and reading that text back. amountText lays out the significant digits and decimal-point
 * position from significantDigits15, choosing plain or scientific form. readAmount parses text in
 * the C locale and rejects grouping separators and non-finite results.
 */
#include "client/frontdesk/operations/money.h"

#include "client/data/formats.h"

#include <QLocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zq::client {
namespace {

// A point position above this switches amountText to the scientific form.
constexpr int kSignificantDigits = 15;

}  // namespace

double roundMoney(double value)
{
    // NaN and infinities are returned unchanged instead of being formatted.
    if (!std::isfinite(value))
        return value;
    return formatFloat(value, u"0.00").toDouble();
}

QString amountText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Only the magnitude is broken into digits, and the sign is added separately; for 88.5, digits
    // is "885" and pointPos is 2.
    const SignificantDigits d = significantDigits15(std::fabs(value));
    if (d.digits.empty())
        return QStringLiteral("0");

    QString out;
    if (value < 0)
        out += u'-';
    const auto digit = [&](size_t i) { return QChar::fromLatin1(d.digits[i]); };
    const int count = static_cast<int>(d.digits.size());
    // For 1e-5, digits is "1" and pointPos is -4, which is below -3, so the text is "1E-5"
    // (exponent pointPos - 1); for 1.5e15, pointPos is 16, which gives "1.5E15".
    if (d.pointPos > kSignificantDigits || d.pointPos < -3) {
        out += digit(0);
        if (count > 1) {
            out += u'.';
            for (int i = 1; i < count; ++i)
                out += digit(static_cast<size_t>(i));
        }
        out += u'E';
        out += QString::number(d.pointPos - 1);
        return out;
    }
    // For 0.05, digits is "5" and pointPos is -1, which gives "0." + "0" + "5".
    if (d.pointPos <= 0) {
        out += QStringLiteral("0.");
        out += QString(-d.pointPos, u'0');
        for (int i = 0; i < count; ++i)
            out += digit(static_cast<size_t>(i));
        return out;
    }
    // Zeros fill in for integer places that have no digit: 100 has digits "1" and pointPos 3, so
    // it becomes "100".
    for (int i = 0; i < d.pointPos; ++i)
        out += i < count ? digit(static_cast<size_t>(i)) : u'0';
    if (count > d.pointPos) {
        out += u'.';
        for (int i = d.pointPos; i < count; ++i)
            out += digit(static_cast<size_t>(i));
    }
    return out;
}

std::optional<double> readAmount(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QLocale plain = QLocale::c();
    // Rejecting group separators makes "1,000" fail instead of being read as 1000.
    plain.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = plain.toDouble(trimmed, &ok);
    // A result that parses but is not finite is refused as well.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace zq::client
