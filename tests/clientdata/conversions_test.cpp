/*
 * Exercises the client's text and value conversions as table-driven gtest cases: parsing numbers
 * with thousands separators, coercing QVariant to number, integer and text, rounding to decimals,
 * padding, repeating and splitting helpers, reading bill numbers, single-digit numerals and the
 * numeric key filter. Cases that report to the user take a MessageRecorder, and the test then
 * checks what it recorded, both message requests and beeps, so each test fixes the returned value
 * and the side effect together. Text that cannot be read must raise ConversionError rather than
 * come back as zero.
 */
#include "client/data/conversions.h"

#include "client/data/messages.h"

#include <gtest/gtest.h>

#include <QDate>

using namespace zq::client;

namespace {

// One row of the textToNumber table: the UTF-8 input and the double it must parse to.
struct NumberCase {
    const char *text;
    double expected;
};

TEST(Conversions, TextToNumberIgnoresThousandsSeparatorsAndReadsEmptyAsZero)
{
    // Commas are dropped wherever they stand, not only between groups of three, so ",,5" reads as
    // 5 and "1,2,3" as 123. Surrounding blanks are trimmed, and blank-only text reads as 0, just
    // like empty text.
    const NumberCase cases[] = {
        {"1,234.5", 1234.5}, {"1234", 1234}, {"", 0},    {"  ", 0},      {"-2,000", -2000},
        {" 12.25 ", 12.25},  {"0", 0},       {",,5", 5}, {"1,2,3", 123},
    };
    for (const NumberCase &c : cases)
        EXPECT_DOUBLE_EQ(textToNumber(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(Conversions, TextThatIsNotANumberRaises)
{
    // "1.2.3" fails although repeated commas pass, so only the comma is stripped before parsing.
    // "inf" and "nan" are refused even though a general double parser would accept them.
    for (const char *bad : {"abc", "12a", "1.2.3", "一", "inf", "nan"})
        EXPECT_THROW(textToNumber(QString::fromUtf8(bad)), ConversionError) << bad;
}

// Each row fixes all three coercions of one variant at once: as a double, as a 64-bit integer and
// as display text.
TEST(Conversions, VariantsAsNumbersIntegersAndTexts)
{
    struct Case {
        QVariant value;
        double number;
        qint64 integer;
        const char *text;
    };
    // The integer column rounds half to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, while
    // 2.4999 gives 2. An invalid variant, a null variant typed as QString and a null QString all
    // read as 0 with text "0". A bool gives the text "True".
    const Case cases[] = {
        {QVariant(), 0, 0, "0"},
        {QVariant(QMetaType(QMetaType::QString)), 0, 0, "0"},
        {QString(), 0, 0, "0"},
        {QStringLiteral("1,234.5"), 1234.5, 1234, "1,234.5"},
        {qint64(7), 7, 7, "7"},
        {2.5, 2.5, 2, "2.5"},  // halves go to the even neighbour
        {3.5, 3.5, 4, "3.5"},
        {-2.5, -2.5, -2, "-2.5"},
        {2.4999, 2.4999, 2, "2.4999"},
        {3.0, 3, 3, "3"},
        {0.1, 0.1, 0, "0.1"},
        {true, 1, 1, "True"},
        {QStringLiteral(" "), 0, 0, " "},  // blanks are text, not empty
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(variantToNumber(c.value), c.number) << c.text;
        EXPECT_EQ(variantToInteger(c.value), c.integer) << c.text;
        EXPECT_EQ(variantToText(c.value), QString::fromUtf8(c.text));
    }
    // Non-numeric text in a variant raises the same ConversionError that textToNumber raises for
    // that text.
    EXPECT_THROW(variantToNumber(QStringLiteral("x")), ConversionError);
}

TEST(Conversions, RoundToGoesThroughTheDecimalText)
{
    const struct {
        double value;
        int decimals;
        double expected;
    } cases[] = {
        {2.344, 2, 2.34}, {2.346, 2, 2.35}, {1.005, 2, 1.01}, {-1.25, 1, -1.3},
        {12.5, 0, 13},    {7, 3, 7},        {0.0004, 3, 0},
    };
    // Unlike variantToInteger, halves go away from zero here: 12.5 to 0 decimals gives 13 and
    // -1.25 to 1 decimal gives -1.3. 1.005 still gives 1.01, although its nearest double lies just
    // below 1.005.
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(roundTo(c.value, c.decimals), c.expected) << c.value << " " << c.decimals;
}

TEST(Conversions, PaddingRepeatingMonthsAndSplitting)
{
    // The width is a minimum: 12345 with width 4 stays whole.
    EXPECT_EQ(zeroPadded(7, 4), QStringLiteral("0007"));
    EXPECT_EQ(zeroPadded(12345, 4), QStringLiteral("12345"));  // longer numbers stay whole
    EXPECT_EQ(zeroPadded(0, 1), QStringLiteral("0"));
    // Only the magnitude is padded, so -7 with width 3 gives "-007", with the sign outside the
    // width.
    EXPECT_EQ(zeroPadded(-7, 3), QStringLiteral("-007"));
    EXPECT_EQ(repeated(QStringLiteral("-="), 3), QStringLiteral("-=-=-="));
    // Zero repetitions give an empty string.
    EXPECT_EQ(repeated(QStringLiteral("x"), 0), QString());
    // The year and month are kept and the day becomes 1, including from a leap day.
    EXPECT_EQ(firstDayOfMonth(QDate(2005, 3, 17)), QDate(2005, 3, 1));
    EXPECT_EQ(firstDayOfMonth(QDate(2004, 2, 29)), QDate(2004, 2, 1));

    const struct {
        const char *text;
        const char *separator;
        QStringList pieces;
    } splits[] = {
        {"a,b", ",", {"a", "b"}},
        {",a", ",", {"", "a"}},     // the empty piece before a leading separator stays
        {"a,b,", ",", {"a", "b"}},  // nothing follows a trailing one
        {"a,,b", ",", {"a", "", "b"}},
        {"a,,", ",", {"a", ""}},
        {"a", ",", {"a"}},
        {"", ",", {}},
        {"a,b", "", {}},
        {"收银组||管理组", "||", {"收银组", "管理组"}},
    };
    // A trailing separator yields no final empty piece, but leading and inner ones do. "a,," gives
    // {"a", ""}, because only the last empty piece is dropped. Empty text or an empty separator
    // gives an empty list, and a separator may be several characters long.
    for (const auto &s : splits)
        EXPECT_EQ(splitAt(QString::fromUtf8(s.text), QString::fromUtf8(s.separator)), s.pieces) << s.text;
}

TEST(Conversions, ZeroAmounts)
{
    // A null string counts as a zero amount. Grouped zeros such as "0,000" do too, and -0.01 does
    // not, so no tolerance is applied. Non-numeric text raises instead of answering false.
    EXPECT_TRUE(isZeroAmount(QString()));
    EXPECT_TRUE(isZeroAmount(QStringLiteral("0.00")));
    EXPECT_TRUE(isZeroAmount(QStringLiteral("0,000")));
    EXPECT_FALSE(isZeroAmount(QStringLiteral("1,000")));
    EXPECT_FALSE(isZeroAmount(QStringLiteral("-0.01")));
    EXPECT_THROW(isZeroAmount(QStringLiteral("零")), ConversionError);
}

TEST(Conversions, BillNumberFromItsFirstDigit)
{
    MessageRecorder messages;
    // The number is read from the first digit onward, so "CY2005030001" gives 2005030001.
    // "X20050300017" shows the result must hold 11 digits, which is past 32 bits, and "0012" shows
    // that leading zeros drop.
    EXPECT_EQ(billNumberAsInteger(QStringLiteral("CY2005030001"), messages), 2005030001);
    EXPECT_EQ(billNumberAsInteger(QStringLiteral("X20050300017"), messages), 20050300017);
    EXPECT_EQ(billNumberAsInteger(QStringLiteral("0012"), messages), 12);
    EXPECT_TRUE(messages.requests().isEmpty());

    // Empty text returns 0 and posts exactly one message. Text with no digits, or with a non-digit
    // after the digits begin, raises instead and posts nothing, which is why the count stays at 1.
    EXPECT_EQ(billNumberAsInteger(QString(), messages), 0);
    ASSERT_EQ(messages.requests().size(), 1);
    EXPECT_EQ(messages.last().text, QStringLiteral("单号格式错误！"));

    EXPECT_THROW(billNumberAsInteger(QStringLiteral("CY"), messages), ConversionError);
    EXPECT_THROW(billNumberAsInteger(QStringLiteral("CY2005-03"), messages), ConversionError);
    EXPECT_EQ(messages.requests().size(), 1);
}

TEST(Conversions, ChineseNumerals)
{
    const char *numerals[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};
    for (int d = 1; d <= 9; ++d)
        EXPECT_EQ(chineseNumeral(QString::number(d)), QString::fromUtf8(numerals[d - 1])) << d;
    // Only the ASCII digits 1 to 9 map to a numeral. "0", "10", empty text, letters and the
    // full-width digit all give the text "0".
    for (const char *other : {"0", "10", "", "a", "１"})
        EXPECT_EQ(chineseNumeral(QString::fromUtf8(other)), QStringLiteral("0")) << other;
}

TEST(Conversions, NumericKeyFilterBeepsOnAnythingButDigitsMinusPointAndBackspace)
{
    MessageRecorder messages;
    const QString allowed = QStringLiteral("0123456789-.\b");
    // Backspace is accepted along with digits, the minus sign and the point.
    for (QChar key : allowed)
        EXPECT_TRUE(acceptNumericKey(key, messages)) << int(key.unicode());
    EXPECT_EQ(messages.beeps(), 0);
    const QString refused = QStringLiteral("a,+ e\r１");
    for (QChar key : refused)
        EXPECT_FALSE(acceptNumericKey(key, messages)) << int(key.unicode());
    // Each refused key beeps exactly once, including comma, plus, space, "e", carriage return and
    // the full-width digit. No message box is raised.
    EXPECT_EQ(messages.beeps(), refused.size());
    EXPECT_TRUE(messages.requests().isEmpty());
}

// Only non-emptiness is checked, because the name depends on the machine that runs the test.
TEST(Conversions, ComputerNameIsThisMachines) { EXPECT_FALSE(computerName().isEmpty()); }

}  // namespace
