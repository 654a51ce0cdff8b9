#pragma once
// Money and the other exact decimal numbers of the client.
//
// Every amount the client computes (a line's price × quantity × discount, a bill's receivable,
// the member's discount, what is collected, tendered and given back, points, the sums under a
// grid or on a receipt) is a Decimal: an integer count of units of 10^-scale, so 0.1 + 0.2 is
// 0.3 and 110 − 102.4 is 7.6, never 7.59999999999999. Values arrive from the server and the
// datasets as doubles; fromDouble takes the number a double stands for, its 15-significant-digit
// decimal text (0.1, 75.225), the same reading every display format of the client makes.
//
//   const Decimal receivable = roundMoney(Decimal::fromDouble(sumOfLines).value_or(Decimal()));
//   const Decimal collect = roundMoney(receivable * ratio);        // ties away from zero
//   const Decimal change = *Decimal::parse(u"110") - collect;      // 7.6 for 128 at 0.8
//   box->setText(amountText(change));                              // "7.6"
//
// A result beyond what a Decimal holds (about 10^20 at 18 decimals, 10^36 in whole units) throws
// a DataError instead of turning into a wrong amount.
#include <QString>
#include <QStringView>
#include <compare>
#include <optional>

namespace zq::client {

struct SignificantDigits;

class Decimal {
public:
    // Places after the point a Decimal keeps at most; finer digits are rounded off.
    static constexpr int kMaxScale = 18;

    constexpr Decimal() = default;
    static Decimal fromInteger(long long value);
    static Decimal fromCents(long long cents);
    // The decimal number a double stands for: its first 15 significant digits, rounded half away
    // from zero on the exact binary value, then kept to kMaxScale places. Nothing for NaN, the
    // infinities and magnitudes a Decimal cannot hold.
    static std::optional<Decimal> fromDouble(double value);
    // The same for a number read from the database or a dataset, where NaN or an infinity is a
    // fault: it throws a DataError instead of standing in for any amount.
    static Decimal fromNumber(double value);
    // A plain decimal number as typed: blanks around it, an optional sign, digits with at most one
    // "." and at least one digit ("85.5", ".5", "5.", "-3"). Nothing for anything else ("1..2",
    // "1,000", "1e5", "abc", an empty text).
    static std::optional<Decimal> parse(QStringView text);

    // Rounded to `decimals` places after the point, ties away from zero (2.675 → 2.68,
    // -0.855 → -0.86).
    Decimal rounded(int decimals) const;
    // This ÷ divisor rounded to `decimals` places, ties away from zero. A zero divisor throws.
    Decimal dividedBy(const Decimal &divisor, int decimals) const;

    Decimal operator+(const Decimal &other) const;
    Decimal operator-(const Decimal &other) const;
    Decimal operator-() const;
    // The exact product; digits past kMaxScale places are rounded off, ties away from zero.
    Decimal operator*(const Decimal &other) const;
    Decimal &operator+=(const Decimal &other) { return *this = *this + other; }
    Decimal &operator-=(const Decimal &other) { return *this = *this - other; }

    std::strong_ordering operator<=>(const Decimal &other) const;
    bool operator==(const Decimal &other) const { return (*this <=> other) == 0; }

    bool isZero() const { return m_units == 0; }
    bool isNegative() const { return m_units < 0; }
    // Places after the point of the shortest form (0 for whole numbers).
    int scale() const { return m_scale; }

    // The nearest double, for a number column of the database or a chart.
    double toDouble() const;
    // The shortest plain form: no exponent, no trailing zeros, "." as the point ("88.5", "100",
    // "-0.25", "0").
    QString text() const;
    // Exactly `decimals` places after the point, rounded ties away from zero ("7.60", "0.13").
    QString text(int decimals) const;
    // Every digit and where the point goes, as the display formats take them (formatDecimal).
    SignificantDigits digits() const;

private:
    constexpr Decimal(__int128 units, int scale) : m_units(units), m_scale(scale) {}
    static Decimal make(__int128 units, int scale);  // trailing zeros dropped, scale ≤ kMaxScale

    __int128 m_units = 0;  // value = m_units × 10^-m_scale, without trailing zeros
    int m_scale = 0;
};

// Money is kept to the cent: two places, ties away from zero (0.855 → 0.86, 88.5 × 0.85 → 75.23).
Decimal roundMoney(const Decimal &amount);

// A bill line's amount, price × quantity × discount ratio, exact (not yet rounded: a bill's
// receivable rounds the sum of its lines once).
Decimal lineAmount(const Decimal &price, const Decimal &quantity, const Decimal &ratio);

// The checkout's form of an amount: the exact amount with no trailing zeros (88.5, 100, 7.6).
QString amountText(const Decimal &amount);

}  // namespace zq::client
