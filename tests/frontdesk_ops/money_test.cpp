/*
 * Checks the money helpers a front desk applies to amounts held as doubles: roundMoney to two
 * decimals, amountText for display and readAmount for typed input. The rounding cases expect a tie
 * to be decided on the fifteen-significant-digit decimal text, not on the binary value. The last
 * test ties display and input together by reading back each shown text.
 */
#include "client/frontdesk/operations/money.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace zq::client;

namespace {

// One rounding case. The name is streamed on failure because values such as 88.5 * 0.85 come from
// arithmetic, and the printed double would not say which case failed.
struct RoundCase {
    const char *name;
    double value;
    double expected;
};

class RoundMoneyTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundMoneyTest, TiesAwayFromZeroOnTheFifteenDigitText)
{
    const RoundCase &c = GetParam();
    EXPECT_DOUBLE_EQ(roundMoney(c.value), c.expected) << c.name;
}

// Worked case: 0.855 is stored a little below 0.855, yet at fifteen significant digits it reads
// 0.855000000000000, so the tie goes away from zero to 0.86. 0.125 - 1e-16 likewise reads
// 0.125000000000000 and gives 0.13. 0.994999999999 has only twelve digits, stays below the half
// and gives 0.99.
INSTANTIATE_TEST_SUITE_P(Cases, RoundMoneyTest,
                         ::testing::Values(
                             // Just below the half in binary, exactly the half in fifteen digits.
                             RoundCase{"0.855", 0.855, 0.86}, RoundCase{"0.125", 0.125, 0.13},
                             RoundCase{"2.675", 2.675, 2.68}, RoundCase{"1.005", 1.005, 1.01},
                             RoundCase{"12345.675", 12345.675, 12345.68},
                             RoundCase{"0.995 carries into the units", 0.995, 1.0},
                             // A member's ratio applied to a bill lands on a half.
                             RoundCase{"88.5 * 0.85", 88.5 * 0.85, 75.23},
                             // Negative amounts round away from zero as well.
                             RoundCase{"-0.855", -0.855, -0.86}, RoundCase{"-2.675", -2.675, -2.68},
                             RoundCase{"-0.004 rounds to zero", -0.004, 0.0},
                             // Noise beyond the fifteenth digit never decides.
                             RoundCase{"0.125 - 1e-16", 0.125 - 1e-16, 0.13}, RoundCase{"0.1 + 0.2", 0.1 + 0.2, 0.3},
                             RoundCase{"1e-16", 1e-16, 0.0},
                             // Below the half stays below.
                             RoundCase{"0.994999999999", 0.994999999999, 0.99}, RoundCase{"0.854", 0.854, 0.85},
                             RoundCase{"100", 100.0, 100.0}));

TEST(RoundMoney, PlainPrintfWouldRoundTheBinaryValueDown)
{
    // Why the rounding goes through the decimal text: the binary value of 0.855 is below the half.
    char buf[16];
    // %.2f rounds the binary value, so it shows 0.85 where roundMoney is expected to give 0.86.
    std::snprintf(buf, sizeof buf, "%.2f", 0.855);
    EXPECT_STREQ(buf, "0.85");
    EXPECT_DOUBLE_EQ(roundMoney(0.855), 0.86);
}

// Expected display text for one value; the text itself labels a failure.
struct TextCase {
    double value;
    const char *expected;
};

class AmountTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(AmountTextTest, GeneralFormWithFifteenDigits)
{
    const TextCase &c = GetParam();
    EXPECT_EQ(amountText(c.value), QString::fromUtf8(c.expected)) << c.expected;
}

// Exponent form starts below 1E-4 (0.0001 stays plain, 0.00001 becomes 1E-5) and at 1E15 and above
// (123456789012345 stays plain). The E is upper case and the exponent is not padded. Binary noise
// as in 100 * 0.85 is gone, and -0.0 shows as 0.
INSTANTIATE_TEST_SUITE_P(Cases, AmountTextTest,
                         ::testing::Values(TextCase{88.5, "88.5"}, TextCase{100.0, "100"}, TextCase{0.1 + 0.2, "0.3"},
                                           TextCase{100 * 0.85, "85"}, TextCase{100 * (1 - 0.85), "15"},
                                           TextCase{85.5, "85.5"}, TextCase{0.0, "0"}, TextCase{-0.0, "0"},
                                           TextCase{-12.5, "-12.5"}, TextCase{1.0 / 3, "0.333333333333333"},
                                           TextCase{2.0 / 3, "0.666666666666667"}, TextCase{0.0001, "0.0001"},
                                           TextCase{0.00001, "1E-5"}, TextCase{-0.000015, "-1.5E-5"},
                                           TextCase{123456789012345.0, "123456789012345"}, TextCase{1e15, "1E15"},
                                           TextCase{1234567890123456.0, "1.23456789012346E15"},
                                           TextCase{75.225, "75.225"}));

TEST(ReadAmount, DecimalNumbersAsTyped)
{
    // Blanks around the number are ignored and a lone leading or trailing point is accepted.
    // Grouping commas, trailing letters, inf and nan give no value at all rather than a partial
    // number.
    const struct {
        const char *text;
        std::optional<double> expected;
    } cases[] = {
        {"85.5", 85.5},
        {" 100 ", 100.0},
        {"0", 0.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"-3", -3.0},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"1..2", std::nullopt},
        {"abc", std::nullopt},
        {"1,000", std::nullopt},
        {"12a", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto got = readAmount(QString::fromUtf8(c.text));
        // Asserted rather than expected, so a missing value is never dereferenced on the next
        // line.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << '"' << c.text << '"';
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.expected) << '"' << c.text << '"';
        }
    }
}

TEST(ReadAmount, ReadsBackEveryTextItShows)
{
    for (double value : {88.5, 100.0, 0.3, 1.0 / 3, 0.00001, 1234567890123456.0, -12.5}) {
        // Both sides pass through roundMoney because the text keeps at most fifteen significant
        // digits; 1/3 reads back as 0.333333333333333, not the original double.
        const auto back = readAmount(amountText(value));
        ASSERT_TRUE(back.has_value()) << amountText(value).toStdString();
        EXPECT_DOUBLE_EQ(roundMoney(*back), roundMoney(value));
    }
}

}  // namespace
