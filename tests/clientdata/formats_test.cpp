/*
 * Checks formatFloat against a table of number masks, along with the ungrouped edit forms, the
 * data module shorthands, NaN and infinities, date text and the parsing of the server's date-time
 * text. The display and edit tables run twice: once under the default locale and once with German
 * made the default, to show the output never uses locale separators. Each table row pairs a value,
 * a mask or display format, and the exact text expected.
 */
#include "client/data/formats.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>

using namespace zq::client;

namespace {

// One formatFloat row. Examples from the table: 2.675 lies below the half in binary but reads as
// 2.675 at 15 digits and becomes "2.68". 123456789012345678 keeps 15 significant digits, so it
// shows as "...346,000.00". -0.004 gives "0" with no sign.
struct Case {
    double value;
    const char *format;
    const char *expected;
};

// Expected texts follow FormatFloat: 15 significant digits, then half away from zero.
const Case kCases[] = {
    // the data module's format: grouping, at most two decimals, no trailing zeros or point
    {1234, "#,0.##", "1,234"},
    {2.5, "#,0.##", "2.5"},
    {3, "#,0.##", "3"},
    {0, "#,0.##", "0"},
    {0.5, "#,0.##", "0.5"},
    {100, "#,0.##", "100"},
    {1000, "#,0.##", "1,000"},
    {123456, "#,0.##", "123,456"},
    {1000000, "#,0.##", "1,000,000"},
    {1234567.891, "#,0.##", "1,234,567.89"},
    {-1234.5, "#,0.##", "-1,234.5"},
    {999.999, "#,0.##", "1,000"},
    {0.004, "#,0.##", "0"},
    {-0.004, "#,0.##", "0"},
    {0.1 + 0.2, "#,0.##", "0.3"},
    // money
    {1234567.891, "#,0.00", "1,234,567.89"},
    {0, "#,0.00", "0.00"},
    {-0.001, "#,0.00", "0.00"},
    {-0.005, "#,0.00", "-0.01"},
    {99999.995, "#,0.00", "100,000.00"},
    {12345678901234.5, "#,0.00", "12,345,678,901,234.50"},
    {123456789012345678.0, "#,0.00", "123,456,789,012,346,000.00"},
    // plain money: values slightly below the half in binary still round up on 15 digits
    {0.125, "0.00", "0.13"},
    {2.675, "0.00", "2.68"},
    {1.005, "0.00", "1.01"},
    {9.995, "0.00", "10.00"},
    {1234.5, "0.00", "1234.50"},
    {-2.5, "0.00", "-2.50"},
    {1.0 / 3, "0.00", "0.33"},
    {2.0 / 3, "0.00", "0.67"},
    {-0.001, "0.00", "0.00"},
    // quantities
    {1234.5678, "#,0.###", "1,234.568"},
    {1.0005, "#,0.###", "1.001"},
    {0.0005, "#,0.###", "0.001"},
    {0.0004, "#,0.###", "0"},
    {2, "#,0.###", "2"},
    // integer placeholders
    {5, "000", "005"},
    {5, "0#", "05"},
    {0.5, "#.##", ".5"},
    {0.5, "0", "1"},
    {-0.5, "0", "-1"},
    {0.4, "0", "0"},
    {1234567, "0", "1234567"},
};

void expectTable()
{
    for (const Case &c : kCases) {
        EXPECT_EQ(formatFloat(c.value, QString::fromLatin1(c.format)), QString::fromLatin1(c.expected))
            << c.format << " " << c.value;
    }
}

struct EditCase {
    double value;
    const char *displayFormat;
    const char *expected;
};

// The edit text keeps the display mask's decimals but drops the grouping. 1234567.891 under
// "#,0.00" gives "1234567.89", and 0 still gives "0.00".
const EditCase kEditCases[] = {
    {1234567.891, "#,0.00", "1234567.89"},  {1234, "#,0.##", "1234"},           {1234.5, "#,0.##", "1234.5"},
    {-9876543.21, "#,0.##", "-9876543.21"}, {1234.5678, "#,0.###", "1234.568"}, {0, "#,0.00", "0.00"},
};

void expectEditTable()
{
    for (const EditCase &c : kEditCases) {
        EXPECT_EQ(formatFloatForEdit(c.value, QString::fromLatin1(c.displayFormat)), QString::fromLatin1(c.expected))
            << c.displayFormat << " " << c.value;
    }
}

class GermanLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The saved default is restored in TearDown, so tests that run later see the locale they
        // started with.
        m_saved = QLocale();
        // QLocale::setDefault changes what every QLocale() built afterwards uses, which is the
        // path a locale-following formatter would take.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

}  // namespace

TEST(Formats, DisplayFormats) { expectTable(); }

TEST(Formats, EditFormsDropOnlyTheGrouping)
{
    // Only the comma is removed. A mask without grouping comes back unchanged.
    EXPECT_EQ(editFormatOf(u"#,0.##"), QStringLiteral("#0.##"));
    EXPECT_EQ(editFormatOf(u"#,0.00"), QStringLiteral("#0.00"));
    EXPECT_EQ(editFormatOf(u"#,0.###"), QStringLiteral("#0.###"));
    EXPECT_EQ(editFormatOf(u"0.00"), QStringLiteral("0.00"));
    expectEditTable();
}

TEST(Formats, DataModuleShorthands)
{
    EXPECT_EQ(numericDisplayText(1234), QStringLiteral("1,234"));
    EXPECT_EQ(numericDisplayText(2.5), QStringLiteral("2.5"));
    EXPECT_EQ(numericDisplayText(3), QStringLiteral("3"));
    // Edit text follows the module's "#,0.##" at two decimals without grouping: 1234.567 gives
    // "1234.57".
    EXPECT_EQ(numericEditText(1234.567), QStringLiteral("1234.57"));
    EXPECT_EQ(numericEditText(1234), QStringLiteral("1234"));
}

TEST(Formats, NotANumberAndInfinities)
{
    // NaN and the infinities give fixed upper-case words whatever the mask.
    EXPECT_EQ(formatFloat(std::numeric_limits<double>::quiet_NaN(), u"#,0.00"), QStringLiteral("NAN"));
    EXPECT_EQ(formatFloat(std::numeric_limits<double>::infinity(), u"#,0.00"), QStringLiteral("INF"));
    EXPECT_EQ(formatFloat(-std::numeric_limits<double>::infinity(), u"#,0.00"), QStringLiteral("-INF"));
}

TEST(Dates, TextForms)
{
    EXPECT_EQ(dateText(QDate(2005, 3, 7)), QStringLiteral("2005-03-07"));
    EXPECT_EQ(dateText(QDate(2024, 12, 31)), QStringLiteral("2024-12-31"));
    // An invalid date or date-time gives empty text, not a placeholder.
    EXPECT_EQ(dateText(QDate()), QString());
    EXPECT_EQ(dateTimeText(QDateTime(QDate(2005, 3, 7), QTime(9, 5, 3))), QStringLiteral("2005-03-07 09:05:03"));
    EXPECT_EQ(dateTimeText(QDateTime(QDate(2005, 3, 7), QTime(23, 59, 59))), QStringLiteral("2005-03-07 23:59:59"));
    EXPECT_EQ(dateTimeText(QDateTime()), QString());
}

TEST(Dates, ParsesTheServersText)
{
    const auto full = parseServerDateTime(u"2005-03-07 09:05:03");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->date(), QDate(2005, 3, 7));
    EXPECT_EQ(full->time(), QTime(9, 5, 3));

    // A date alone is accepted and read as midnight.
    const auto dayOnly = parseServerDateTime(u"2005-03-07");
    ASSERT_TRUE(dayOnly.has_value());
    EXPECT_EQ(dayOnly->date(), QDate(2005, 3, 7));
    EXPECT_EQ(dayOnly->time(), QTime(0, 0, 0));

    // Only zero-padded "yyyy-MM-dd HH:mm:ss" or "yyyy-MM-dd" is accepted. A T separator,
    // impossible dates, hour 24, minute 60, missing seconds, fractions and a leading blank are all
    // refused.
    const char16_t *bad[] = {
        u"",
        u"2005-3-07",
        u"2005-03-07T09:05:03",
        u"2005-02-30 00:00:00",
        u"2005-03-07 24:00:00",
        u"2005-03-07 09:60:00",
        u"2005/03/07",
        u"2005-03-07 09:05",
        u"2005-03-07 09:05:03.5",
        u"abcd-03-07",
        u" 2005-03-07",
    };
    for (const char16_t *text : bad)
        EXPECT_FALSE(parseServerDateTime(QStringView(text)).has_value()) << QString::fromUtf16(text).toStdString();

    const QString text = QStringLiteral("2024-02-29 13:14:15");
    // Parsing and dateTimeText round-trip exactly, here on a leap day.
    EXPECT_EQ(dateTimeText(*parseServerDateTime(text)), text);
}

TEST_F(GermanLocale, NumbersAndDatesDoNotFollowTheLocale)
{
    // German groups with "." and uses "," as the decimal point; the client must not.
    ASSERT_EQ(QLocale().toString(1234.5, 'f', 1), QStringLiteral("1.234,5"));
    // The German default was confirmed above, so the unchanged tables prove formatting ignores the
    // locale.
    expectTable();
    expectEditTable();
    EXPECT_EQ(dateText(QDate(2005, 3, 7)), QStringLiteral("2005-03-07"));
    EXPECT_EQ(dateTimeText(QDateTime(QDate(2005, 3, 7), QTime(9, 5, 3))), QStringLiteral("2005-03-07 09:05:03"));
    ASSERT_TRUE(parseServerDateTime(u"2005-03-07 09:05:03").has_value());
}
