// Exact decimal money: sums binary floating point gets wrong come out to the cent, rounding is
// ties away from zero, and the texts the windows show are the exact amounts.
#include "client/data/client_dataset.h"
#include "client/data/formats.h"
#include "client/data/money.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace zq::client;

namespace {

// Parses a literal for the tables. A text that Decimal::parse rejects throws, so a mistyped case
// fails as an error instead of comparing against an empty optional.
Decimal d(const char *text)
{
    const std::optional<Decimal> value = Decimal::parse(QString::fromLatin1(text));
    if (!value)
        throw std::invalid_argument(text);
    return *value;
}

// Sums a cashier checks by hand, which binary floating point gets wrong in the last digit or in
// the cent it rounds to (88.5 × 0.85 is 75.22499999999999 in binary, so "%.2f" gives 75.22).
struct SumCase {
    const char *name;
    // Computed inside the test body, so an exception from the arithmetic is reported as a failure
    // of that one case.
    std::function<Decimal()> exact;
    const char *expected;
};

class ExactSumsTest : public ::testing::TestWithParam<SumCase> {};

TEST_P(ExactSumsTest, ComeOutExact)
{
    const SumCase &c = GetParam();
    const Decimal result = c.exact();
    // Both text and value are checked: the text shows the shortest form is printed, and equality
    // confirms the value itself.
    EXPECT_EQ(result.text(), QString::fromLatin1(c.expected)) << c.name;
    EXPECT_EQ(result, d(c.expected)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExactSumsTest,
    ::testing::Values(
        SumCase{"0.1 + 0.2", [] { return d("0.1") + d("0.2"); }, "0.3"},
        SumCase{"110 - 102.4", [] { return d("110") - d("102.4"); }, "7.6"},
        SumCase{"3 * 33.33", [] { return Decimal::fromInteger(3) * d("33.33"); }, "99.99"},
        SumCase{"33.33 + 33.33 + 33.33", [] { return d("33.33") + d("33.33") + d("33.33"); }, "99.99"},
        SumCase{"88.5 * 0.85", [] { return d("88.5") * d("0.85"); }, "75.225"},
        SumCase{"88.5 * 0.85 to the cent", [] { return roundMoney(d("88.5") * d("0.85")); }, "75.23"},
        SumCase{"19.99 * 3 - 0.97", [] { return d("19.99") * Decimal::fromInteger(3) - d("0.97"); }, "59"},
        // The member checkout of 128 at 8折 with 110 tendered: the change.
        SumCase{"110 - 128 * 0.8", [] { return d("110") - roundMoney(Decimal::fromInteger(128) * d("0.8")); }, "7.6"},
        SumCase{"ten times 0.1",
                [] {
                    // A default Decimal is zero. Ten exact additions of 0.1 reach exactly 1,
                    // whereas ten double additions give 0.9999999999999999.
                    Decimal sum;
                    for (int i = 0; i < 10; ++i)
                        sum += d("0.1");
                    return sum;
                },
                "1"}));

TEST(ExactSums, WhereTheDoublesGoWrong)
{
    // The faults the table above is about, as binary floating point makes them.
    EXPECT_NE(0.1 + 0.2, 0.3);
    EXPECT_NE(110 - 102.4, 7.6);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", 88.5 * 0.85);
    // As a double, 88.5 × 0.85 lies just under 75.225, so "%.2f" rounds it down.
    EXPECT_STREQ(buf, "75.22");
}

TEST(Decimal, ADoubleReadFromTheDatabaseIsTheDecimalItStandsFor)
{
    const struct {
        double value;
        const char *expected;
    } cases[] = {
        {0.1, "0.1"},
        {88.5 * 0.85, "75.225"},  // 75.22499999999999 in binary
        {0.1 + 0.2, "0.3"},
        {102.4, "102.4"},
        {1.0 / 3, "0.333333333333333"},
        {-12.5, "-12.5"},
        {0.0, "0"},
        {-0.0, "0"},
        {123456789012345.0, "123456789012345"},
        {1e20, "100000000000000000000"},
        {1e-5, "0.00001"},
        {1e-19, "0"},  // finer than the places a Decimal keeps
        {6e-19, "0.000000000000000001"},
    };
    for (const auto &c : cases) {
        // The cases show a double read to fifteen significant digits and then held to eighteen
        // places. 75.22499999999999 becomes 75.225 and 1.0/3 keeps fifteen threes. 6e-19 rounds up
        // to the eighteenth place, while 1e-19 drops to zero.
        const std::optional<Decimal> value = Decimal::fromDouble(c.value);
        ASSERT_TRUE(value.has_value()) << c.expected;
        EXPECT_EQ(value->text(), QString::fromLatin1(c.expected)) << c.expected;
    }
    // NaN, infinity and values too large to hold give no value; fromNumber turns the same failure
    // into a DataError.
    EXPECT_FALSE(Decimal::fromDouble(std::nan("")).has_value());
    EXPECT_FALSE(Decimal::fromDouble(HUGE_VAL).has_value());
    EXPECT_FALSE(Decimal::fromDouble(1e300).has_value());
    EXPECT_THROW(Decimal::fromNumber(std::nan("")), DataError);
    EXPECT_EQ(Decimal::fromNumber(19.99).text(), QStringLiteral("19.99"));
}

struct RoundCase {
    const char *name;
    double value;
    const char *expected;
};

class RoundMoneyTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundMoneyTest, TiesAwayFromZeroOnTheDecimal)
{
    const RoundCase &c = GetParam();
    // fromNumber first reads the double to fifteen digits, so 0.855 becomes exactly 0.855, and
    // that tie rounds away from zero to 0.86.
    EXPECT_EQ(roundMoney(Decimal::fromNumber(c.value)), d(c.expected)) << c.name;
}

// Each double is read to fifteen significant digits first, so noise below the fifteenth digit
// disappears before rounding: 0.125 − 1e-16 becomes 0.125 and rounds to 0.13, and 1e-16 becomes 0.
INSTANTIATE_TEST_SUITE_P(Cases, RoundMoneyTest,
                         ::testing::Values(
                             // Just below the half in binary, exactly the half in decimal.
                             RoundCase{"0.855", 0.855, "0.86"}, RoundCase{"0.125", 0.125, "0.13"},
                             RoundCase{"2.675", 2.675, "2.68"}, RoundCase{"1.005", 1.005, "1.01"},
                             RoundCase{"12345.675", 12345.675, "12345.68"},
                             RoundCase{"0.995 carries into the units", 0.995, "1"},
                             // A member's ratio applied to a bill lands on a half.
                             RoundCase{"88.5 * 0.85", 88.5 * 0.85, "75.23"},
                             // Negative amounts round away from zero as well.
                             RoundCase{"-0.855", -0.855, "-0.86"}, RoundCase{"-2.675", -2.675, "-2.68"},
                             RoundCase{"-0.004 rounds to zero", -0.004, "0"},
                             // Noise beyond the fifteenth digit never decides.
                             RoundCase{"0.125 - 1e-16", 0.125 - 1e-16, "0.13"},
                             RoundCase{"0.1 + 0.2", 0.1 + 0.2, "0.3"}, RoundCase{"1e-16", 1e-16, "0"},
                             // Below the half stays below.
                             RoundCase{"0.994999999999", 0.994999999999, "0.99"}, RoundCase{"0.854", 0.854, "0.85"},
                             RoundCase{"100", 100.0, "100"}));

TEST(RoundMoney, PlainPrintfWouldRoundTheBinaryValueDown)
{
    // Why the rounding works on the decimal: the binary value of 0.855 is below the half.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2f", 0.855);
    EXPECT_STREQ(buf, "0.85");
    // The same value through the decimal path lands on the half and rounds up.
    EXPECT_EQ(roundMoney(Decimal::fromNumber(0.855)).text(), QStringLiteral("0.86"));
}

TEST(Decimal, RoundsDividesAndComparesExactly)
{
    // rounded(n) breaks ties away from zero in both signs: 2.675 → 2.68, −2.675 → −2.68, 7.5 → 8
    // and −7.5 → −8.
    EXPECT_EQ(d("2.675").rounded(2), d("2.68"));
    EXPECT_EQ(d("-2.675").rounded(2), d("-2.68"));
    EXPECT_EQ(d("2.674999").rounded(2), d("2.67"));
    EXPECT_EQ(d("7.5").rounded(0), d("8"));
    EXPECT_EQ(d("-7.5").rounded(0), d("-8"));
    // Points: tendered ÷ rate to two places, ties away from zero.
    EXPECT_EQ(d("100").dividedBy(d("3"), 2), d("33.33"));
    // dividedBy rounds the quotient to the given places: 200 ÷ 3 = 66.666… becomes 66.67, and 0.05
    // ÷ 2 = 0.025 is a tie that becomes 0.03, or −0.03 for a negative dividend.
    EXPECT_EQ(d("200").dividedBy(d("3"), 2), d("66.67"));
    EXPECT_EQ(d("0.05").dividedBy(d("2"), 2), d("0.03"));
    EXPECT_EQ(d("-0.05").dividedBy(d("2"), 2), d("-0.03"));
    EXPECT_EQ(d("110").dividedBy(d("0.5"), 2), d("220"));
    EXPECT_EQ(d("1").dividedBy(d("8"), 3), d("0.125"));
    // A default Decimal is zero, so this is a division by zero.
    EXPECT_THROW(d("1").dividedBy(Decimal(), 2), DataError);
    EXPECT_LT(d("7.59"), d("7.6"));
    EXPECT_GT(d("-7.59"), d("-7.6"));
    // Equality compares values, so 7.60 and 7.6 are equal even though their texts differ.
    EXPECT_EQ(d("7.60"), d("7.6"));
    EXPECT_EQ(d("0.8").scale(), 1);
    // fromCents takes a count of hundredths: 760 becomes 7.6.
    EXPECT_EQ(Decimal::fromCents(760), d("7.6"));
    EXPECT_TRUE((d("0.1") - d("0.1")).isZero());
    EXPECT_TRUE(d("-0.1").isNegative());
}

TEST(Decimal, ResultsBeyondItsRangeAreErrorsNotWrongAmounts)
{
    // Cubing 10^18 − 1 gives about 10^54, and 1 ÷ 10^−18 kept to 18 places needs 10^18 with
    // eighteen decimals; both throw. A forty-digit text fails to parse instead.
    const Decimal big = d("999999999999999999");  // 10^18 − 1
    EXPECT_THROW(big * big * big, DataError);
    EXPECT_THROW(d("1").dividedBy(d("0.000000000000000001"), 18), DataError);
    EXPECT_FALSE(Decimal::parse(QString(40, u'9')).has_value());
}

TEST(Decimal, TextsInTheFormsTheWindowsShow)
{
    const struct {
        const char *value;
        const char *shortest;
        const char *two;
    } cases[] = {
        {"88.5", "88.5", "88.50"},
        {"100", "100", "100.00"},
        {"7.6", "7.6", "7.60"},
        {"0", "0", "0.00"},
        {"-12.5", "-12.5", "-12.50"},
        {"0.125", "0.125", "0.13"},
        {"-0.004", "-0.004", "0.00"},
        {"0.05", "0.05", "0.05"},
        {"12345678901234567.89", "12345678901234567.89", "12345678901234567.89"},
    };
    // text() gives the shortest form and amountText matches it. text(2) rounds to two places with
    // ties away from zero and pads with zeros, so −0.004 becomes 0.00 with no sign.
    for (const auto &c : cases) {
        EXPECT_EQ(d(c.value).text(), QString::fromLatin1(c.shortest)) << c.value;
        EXPECT_EQ(amountText(d(c.value)), QString::fromLatin1(c.shortest)) << c.value;
        EXPECT_EQ(d(c.value).text(2), QString::fromLatin1(c.two)) << c.value;
    }
    // The display formats take every digit, beyond the fifteenth too.
    EXPECT_EQ(formatDecimal(d("12345678901234567.89"), u"#,0.00"), QStringLiteral("12,345,678,901,234,567.89"));
    // Under "#,0.00" the amount 1234.565 is a tie that rounds to 1,234.57. Under "#,0.##" the
    // unneeded places are dropped, so 3 stays 3.
    EXPECT_EQ(formatDecimal(d("1234.565"), u"#,0.00"), QStringLiteral("1,234.57"));
    EXPECT_EQ(formatDecimal(d("-0.004"), u"0.00"), QStringLiteral("0.00"));
    EXPECT_EQ(formatDecimal(d("3"), u"#,0.##"), QStringLiteral("3"));
    EXPECT_EQ(formatDecimal(Decimal(), u"#,0.00"), QStringLiteral("0.00"));
}

TEST(Decimal, ParsesDecimalNumbersAsTyped)
{
    const struct {
        const char *text;
        const char *expected;  // nullptr: not a number
    } cases[] = {
        {"85.5", "85.5"},   {" 100 ", "100"}, {"0", "0"},        {".5", "0.5"},     {"5.", "5"},
        {"-3", "-3"},       {"+3", "3"},      {"007.50", "7.5"}, {"0.05", "0.05"},  {"", nullptr},
        {"   ", nullptr},   {".", nullptr},   {"-", nullptr},    {"1..2", nullptr}, {"abc", nullptr},
        {"1,000", nullptr}, {"12a", nullptr}, {"1e5", nullptr},  {"inf", nullptr},  {"nan", nullptr},
    };
    // A null expectation marks a text that must not parse. Exponents, grouping commas, inf, nan, a
    // lone point and a lone sign are refused. Surrounding blanks, a leading or trailing point, a
    // plus sign and leading zeros are accepted.
    for (const auto &c : cases) {
        const std::optional<Decimal> got = Decimal::parse(QString::fromLatin1(c.text));
        ASSERT_EQ(got.has_value(), c.expected != nullptr) << '"' << c.text << '"';
        if (got) {
            EXPECT_EQ(got->text(), QString::fromLatin1(c.expected)) << '"' << c.text << '"';
        }
    }
}

TEST(Decimal, ReadsBackEveryTextItShowsAndTheNearestDouble)
{
    for (double value : {88.5, 100.0, 0.3, 0.00001, 123456789012345.0, -12.5, 102.4, 75.225}) {
        const Decimal decimal = Decimal::fromNumber(value);
        const std::optional<Decimal> back = Decimal::parse(decimal.text());
        ASSERT_TRUE(back.has_value()) << decimal.text().toStdString();
        EXPECT_EQ(*back, decimal);
        EXPECT_EQ(decimal.toDouble(), value) << decimal.text().toStdString();
    }
}

TEST(LineAmount, PriceTimesQuantityTimesRatioExactly)
{
    // lineAmount keeps every place of price × quantity × ratio: 88.5 × 1 × 0.85 stays 75.225, with
    // rounding to the cent left to roundMoney, and a zero ratio gives zero.
    EXPECT_EQ(lineAmount(d("19.99"), d("3"), d("1")), d("59.97"));
    EXPECT_EQ(lineAmount(d("88.5"), d("1"), d("0.85")), d("75.225"));
    EXPECT_EQ(lineAmount(d("12"), d("0.5"), d("1")), d("6"));
    EXPECT_TRUE(lineAmount(d("58"), d("2"), Decimal()).isZero());  // a gift
}

}  // namespace
