/*
 * Implements Decimal as a signed 128-bit unit count with a scale of up to kMaxScale places. Every
 * result goes through make, which rounds off places past kMaxScale, drops trailing zeros and
 * range-checks the result, so equal values always share one representation. Arithmetic first lines
 * up scales with multiply, which throws a DataError on overflow, and rounding uses divideRounded,
 * with ties away from zero. Text output and digits() expand units back into decimal digit strings.
 */
#include "client/data/money.h"

#include "client/data/client_dataset.h"
#include "client/data/formats.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace zq::client {
namespace {

using Units = __int128;

// Units kept below 10^36, so a sum of two never overflows and a product is checked.
constexpr int kMaxDigits = 36;

// Computes 10^n by repeated multiplication; callers keep n small enough that the result fits in
// 128 bits.
Units pow10(int n)
{
    Units p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

const Units kLimit = pow10(kMaxDigits);

// Every overflow path in this file reports through this one DataError.
[[noreturn]] void outOfRange() { throw DataError(QStringLiteral("数值超出可计算的范围！")); }

// Keeps magnitudes strictly below 10^36, so adding two checked values stays well inside 128 bits.
Units checked(Units units)
{
    if (units >= kLimit || units <= -kLimit)
        outOfRange();
    return units;
}

Units multiply(Units a, Units b)
{
    Units product = 0;
    // Catches overflow of the 128-bit product itself before the 10^36 check, which could not see a
    // product that has already wrapped.
    if (__builtin_mul_overflow(a, b, &product))
        outOfRange();
    return checked(product);
}

// a ÷ b rounded to a whole number, ties away from zero.
Units divideRounded(Units a, Units b)
{
    Units q = a / b;
    const Units r = a % b;
    const Units absR = r < 0 ? -r : r;
    const Units absB = b < 0 ? -b : b;
    // Example: 7 ÷ 2 gives q 3 and r 1, and since 1 ≥ 2 − 1 the result is 4. −7 ÷ 2 gives q −3 and
    // r −1; the signs differ, so the result is −4.
    if (absR != 0 && absR >= absB - absR)  // 2|r| >= |b|, without overflowing
        q += ((a < 0) != (b < 0)) ? -1 : 1;
    return q;
}

std::string digitsOf(Units units)
{
    if (units < 0)
        units = -units;
    std::string out;
    // The do-while writes "0" for zero. Digits go in without a sign, because text() adds the sign
    // itself.
    do {
        out.insert(out.begin(), char('0' + int(units % 10)));
        units /= 10;
    } while (units != 0);
    return out;
}

}  // namespace

Decimal Decimal::make(Units units, int scale)
{
    // Example: units 15 at scale 19 divide by 10 with rounding, giving 2 at scale 18.
    if (scale > kMaxScale) {
        units = divideRounded(units, pow10(scale - kMaxScale));
        scale = kMaxScale;
    }
    // Strips trailing zeros only after the point: 7600 at scale 3 becomes 76 at scale 1 (7.6), but
    // 100 at scale 0 stays 100.
    while (scale > 0 && units % 10 == 0) {
        units /= 10;
        --scale;
    }
    if (units == 0)
        scale = 0;
    return Decimal(checked(units), scale);
}

Decimal Decimal::fromInteger(long long value) { return make(value, 0); }

Decimal Decimal::fromCents(long long cents) { return make(cents, 2); }

std::optional<Decimal> Decimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Builds the value from the decimal digits and point position, which avoids binary fractions:
    // digits "75225" with the point after 2 give scale 3, which is 75.225.
    const SignificantDigits d = significantDigits15(std::fabs(value));
    if (d.digits.empty())
        return Decimal();
    Units units = 0;
    for (const char c : d.digits)
        units = units * 10 + (c - '0');
    int scale = static_cast<int>(d.digits.size()) - d.pointPos;
    // A negative scale means whole zeros after the digits: digits "15" with the point at 5 give
    // 15000 at scale 0, refused if that needs more than 36 digits.
    if (scale < 0) {
        if (-scale + static_cast<int>(d.digits.size()) > kMaxDigits)
            return std::nullopt;
        units *= pow10(-scale);
        scale = 0;
    }
    // Finer than kMaxScale places: what is left after rounding (possibly nothing).
    if (scale > kMaxScale + kMaxDigits)
        return Decimal();
    if (scale > kMaxScale) {
        const int drop = scale - kMaxScale;
        // When more places are dropped than there are digits, the value is below half of 10^drop
        // and rounds to 0, so pow10 is not called with a larger exponent.
        units = drop > static_cast<int>(d.digits.size()) ? 0 : divideRounded(units, pow10(drop));
        scale = kMaxScale;
    }
    if (value < 0)
        units = -units;
    return make(units, scale);
}

Decimal Decimal::fromNumber(double value)
{
    const std::optional<Decimal> decimal = fromDouble(value);
    if (!decimal)
        outOfRange();
    return *decimal;
}

std::optional<Decimal> Decimal::parse(QStringView text)
{
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    Units units = 0;
    int scale = 0;
    int digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'.') {
            if (point)
                return std::nullopt;
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Leading zeros before the point neither set units nor use the 36-digit budget, so
        // "000012" parses like "12".
        if (digits == 0 && c == u'0' && !point)
            continue;  // leading zeros count for nothing
        // Keeps the 19th place after the point so make can round on it; any places after that are
        // ignored.
        if (point && scale >= kMaxScale + 1)
            continue;  // past the kept places and the one that rounds them
        if (++digits > kMaxDigits)
            return std::nullopt;
        units = units * 10 + (c.unicode() - u'0');
        if (point)
            ++scale;
    }
    // At least one digit: "0", "0.", ".5", but not "." or "-".
    const bool anyDigit = std::any_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!anyDigit)
        return std::nullopt;
    // Example: "-0.50" gives units 50 at scale 2, and make turns that into −0.5.
    return make(negative ? -units : units, scale);
}

Decimal Decimal::rounded(int decimals) const
{
    // Already as coarse as asked, nothing to round. Example: 2.675 to 2 places divides 2675 by 10
    // with rounding, giving 268, which is 2.68.
    if (m_scale <= decimals)
        return *this;
    return make(divideRounded(m_units, pow10(m_scale - decimals)), decimals);
}

Decimal Decimal::dividedBy(const Decimal &divisor, int decimals) const
{
    if (divisor.isZero())
        throw DataError(QStringLiteral("除数不能为零！"));
    // units of the result = this.units × 10^(decimals + divisor.scale − scale) ÷ divisor.units
    const int shift = decimals + divisor.m_scale - m_scale;
    // Example: 10 ÷ 3 to 2 places gives shift 2, so 1000 ÷ 3 rounds to 333, which is 3.33.
    Units numerator = m_units;
    Units denominator = divisor.m_units;
    if (shift >= 0)
        numerator = multiply(numerator, pow10(shift));
    else
        denominator = multiply(denominator, pow10(-shift));
    return make(divideRounded(numerator, denominator), decimals);
}

Decimal Decimal::operator+(const Decimal &other) const
{
    // Lines both values up on the finer scale: 0.1 + 0.2 becomes 1 + 2 at scale 1, which is 0.3.
    const int scale = std::max(m_scale, other.m_scale);
    const Units a = multiply(m_units, pow10(scale - m_scale));
    const Units b = multiply(other.m_units, pow10(scale - other.m_scale));
    return make(checked(a + b), scale);
}

Decimal Decimal::operator-(const Decimal &other) const { return *this + (-other); }

// Builds directly without make: negating keeps the no-trailing-zeros and range rules intact.
Decimal Decimal::operator-() const { return Decimal(-m_units, m_scale); }

Decimal Decimal::operator*(const Decimal &other) const
{
    // Scales add: 88.5 × 0.85 is 885 × 85 = 75225 at scale 3, which is 75.225 before any rounding
    // to money.
    return make(multiply(m_units, other.m_units), m_scale + other.m_scale);
}

std::strong_ordering Decimal::operator<=>(const Decimal &other) const
{
    const int scale = std::max(m_scale, other.m_scale);
    // Lining up scales goes through multiply, so comparing two extreme values can throw a
    // DataError just as arithmetic does.
    const Units a = multiply(m_units, pow10(scale - m_scale));
    const Units b = multiply(other.m_units, pow10(scale - other.m_scale));
    return a < b ? std::strong_ordering::less : a > b ? std::strong_ordering::greater : std::strong_ordering::equal;
}

double Decimal::toDouble() const
{
    // strtod rounds the decimal text to the nearest double.
    return std::strtod(text().toLatin1().constData(), nullptr);
}

QString Decimal::text() const { return text(m_scale); }

QString Decimal::text(int decimals) const
{
    const Decimal r = rounded(decimals);
    std::string digits = digitsOf(r.m_units);
    // As many places as asked for, the shortest form's digits padded with zeros.
    if (static_cast<int>(digits.size()) <= r.m_scale)
        digits.insert(0, static_cast<size_t>(r.m_scale) - digits.size() + 1, '0');
    std::string out = r.m_units < 0 ? "-" : "";
    out += digits.substr(0, digits.size() - static_cast<size_t>(r.m_scale));
    if (decimals > 0) {
        out += '.';
        out += digits.substr(digits.size() - static_cast<size_t>(r.m_scale));
        // Adds trailing zeros up to the places asked for: 7.6 with 2 places becomes "7" + ".6" +
        // "0", which is "7.60".
        out.append(static_cast<size_t>(decimals - r.m_scale), '0');
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

SignificantDigits Decimal::digits() const
{
    SignificantDigits d;
    if (m_units == 0)
        return d;
    // pointPos counts all the digits, including the trailing zeros of whole numbers, before they
    // are stripped: 100 gives digits "1" with pointPos 3.
    std::string all = digitsOf(m_units);
    d.pointPos = static_cast<int>(all.size()) - m_scale;
    while (!all.empty() && all.back() == '0')
        all.pop_back();
    d.digits = all;
    return d;
}

// Rounds to the cent, ties away from zero: 75.225 becomes 75.23.
Decimal roundMoney(const Decimal &amount) { return amount.rounded(2); }

Decimal lineAmount(const Decimal &price, const Decimal &quantity, const Decimal &ratio)
{
    // Left unrounded: the exact product keeps up to kMaxScale places.
    return price * quantity * ratio;
}

QString amountText(const Decimal &amount) { return amount.text(); }

}  // namespace zq::client
