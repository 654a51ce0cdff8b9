/*
 * Checks the pure helpers behind bill numbers, the code-list catalogue and the SQL script writer,
 * with no server involved. The bill-number cases pin down digit padding, the head and counter key
 * taken from a date, and the serial width chosen by prefix. The script cases fix how each field
 * type turns a QVariant into statement text, and how an insert line is laid out.
 */
#include "client/data/bill_number.h"
#include "client/data/code_lists.h"
#include "client/data/sql_script.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zq::client;

namespace {

// Each maximal run of digits is padded with leading zeros to the width, or cut to its last width
// digits; other characters pass through. So "10000" at 4 gives "0000", and "1-22-333" at 2 gives
// "01-22-33".
TEST(BillNumber, DigitRunsArePaddedAndCutToTheWidth)
{
    const struct {
        const char *text;
        int width;
        const char *expected;
    } cases[] = {
        {"1", 4, "0001"},     {"12345", 4, "2345"}, {"9999", 4, "9999"},
        {"10000", 4, "0000"}, {"42", 5, "00042"},   {"A7B12", 3, "A007B012"},
        {"CY", 4, "CY"},      {"", 4, ""},          {"1-22-333", 2, "01-22-33"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(padDigitRuns(QString::fromUtf8(c.text), c.width), QString::fromUtf8(c.expected))
            << c.text << " " << c.width;
}

// The head is the prefix plus the yyyyMM of the date, and the counter key is the counter name plus
// the same yyyyMM. composeBillNumber zero-pads the serial to the prefix's width after the head, so
// 17 under "X" gives X200512 + 00017.
TEST(BillNumber, HeadKeyAndWidthFromPrefixDateAndCounter)
{
    const BillNumberMonth march =
        billNumberMonth(QStringLiteral("CY"), QStringLiteral("2005-03-07"), QStringLiteral("CYKD"));
    EXPECT_EQ(march.head, QStringLiteral("CY200503"));
    EXPECT_EQ(march.counterKey, QStringLiteral("CYKD200503"));
    EXPECT_EQ(composeBillNumber(QStringLiteral("CY"), march.head, 1), QStringLiteral("CY2005030001"));

    const BillNumberMonth x =
        billNumberMonth(QStringLiteral("X"), QStringLiteral("2005-12-31 23:59:59"), QStringLiteral("X"));
    EXPECT_EQ(x.counterKey, QStringLiteral("X200512"));
    EXPECT_EQ(composeBillNumber(QStringLiteral("X"), x.head, 17), QStringLiteral("X20051200017"));

    // The width is 5 only for the exact prefix "X"; the comparison is case-sensitive, so "x" and
    // "XS" get 4.
    EXPECT_EQ(billSerialWidth(QStringLiteral("X")), 5);
    EXPECT_EQ(billSerialWidth(QStringLiteral("x")), 4);  // exactly "X"
    EXPECT_EQ(billSerialWidth(QStringLiteral("XS")), 4);
    // The largest serial is the width's all-nines value: 9999 for four digits and 99999 for five.
    EXPECT_EQ(maxBillSerial(QStringLiteral("CY")), 9999);
    EXPECT_EQ(maxBillSerial(QStringLiteral("X")), 99999);
}

// The catalogue has 27 entries. Lookup by control name is case-sensitive, and an unknown name
// yields an empty list name.
TEST(CodeLists, CatalogueMapsControlNamesToListNames)
{
    EXPECT_EQ(codeListCatalogue().size(), 27);
    EXPECT_EQ(codeListNameFor(QStringLiteral("DW")), QStringLiteral("计量单位"));
    EXPECT_EQ(codeListNameFor(QStringLiteral("KHLY")), QStringLiteral("客户来源"));
    EXPECT_EQ(codeListNameFor(QStringLiteral("KPDJ")), QStringLiteral("考评等级"));
    EXPECT_EQ(codeListNameFor(QStringLiteral("HFJE")), QStringLiteral("回访结果"));
    EXPECT_EQ(codeListNameFor(QStringLiteral("GG")), QString());
    EXPECT_EQ(codeListNameFor(QStringLiteral("dw")), QString());

    // For this list, fewer than two items still need filling, while the other list asks for
    // filling even with five items.
    EXPECT_TRUE(dropDownNeedsFill(QStringLiteral("民族"), 0));
    EXPECT_TRUE(dropDownNeedsFill(QStringLiteral("民族"), 1));
    EXPECT_FALSE(dropDownNeedsFill(QStringLiteral("民族"), 2));
    EXPECT_TRUE(dropDownNeedsFill(QStringLiteral("计量单位"), 5));
}

// Nulls become Null for every type. Texts are trimmed and their single quotes doubled. A DateTime
// at midnight keeps only its date. Blobs are written as a lowercase null, booleans as True or
// False, and floats as their shortest round-trip decimal with no exponent (1e20 is written out in
// full).
TEST(SqlScript, ValuesAreWrittenExactlyAndQuotedByType)
{
    const struct {
        QVariant value;
        const char *type;
        const char *expected;
    } cases[] = {
        {QVariant(), "Text", "Null"},
        {QVariant(), "Integer", "Null"},
        {QStringLiteral("  王's 店 "), "Text", "'王''s 店'"},
        {QStringLiteral("it''s"), "Memo", "'it''''s'"},
        {QStringLiteral("\t x \r\n"), "Text", "'x'"},
        {QStringLiteral("2005-03-07 00:00:00"), "DateTime", "'2005-03-07'"},
        {QStringLiteral("2005-03-07 12:30:05"), "DateTime", "'2005-03-07 12:30:05'"},
        {QByteArray("\xff\xd8"), "Blob", "null"},
        {qint64(1), "Boolean", "True"},
        {qint64(0), "Boolean", "False"},
        {qint64(1234567), "Integer", "1234567"},
        {qint64(-5), "SmallInt", "-5"},
        {1234567.891, "Float", "1234567.891"},
        {0.1, "Float", "0.1"},
        {2.5, "Float", "2.5"},
        {3.0, "Float", "3"},
        {1e20, "Float", "100000000000000000000"},
        {1.5e-7, "Float", "0.00000015"},
        {0.1 + 0.2, "Float", "0.30000000000000004"},
        {-1234.5, "Decimal", "-1234.5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scriptValue(c.value, QString::fromLatin1(c.type)), QString::fromUtf8(c.expected)) << c.expected;

    // Each double, including a subnormal and the largest finite value, must parse back to exactly
    // the value written.
    for (double d : {0.1, 1.0 / 3.0, 123456789.123456789, 1e-300, 4.9e-324, std::numeric_limits<double>::max()})
        EXPECT_EQ(scriptValue(d, QStringLiteral("Float")).toDouble(), d) << d;
}

// The line ends with a space and CRLF. Values are inserted as given, already quoted by
// scriptValue.
TEST(SqlScript, InsertLineShape)
{
    EXPECT_EQ(scriptInsertLine(QStringLiteral("Bm"), {QStringLiteral("ID"), QStringLiteral("MC")},
                               {QStringLiteral("1"), QStringLiteral("'厨房'")}),
              QStringLiteral("insert into Bm(ID,MC) Values(1,'厨房') \r\n"));
    EXPECT_EQ(scriptInsertLine(QStringLiteral("Bm"), {QStringLiteral("ID"), QStringLiteral("MC")},
                               {QStringLiteral("Null"), QStringLiteral("Null")}),
              QStringLiteral("insert into Bm(ID,MC) Values(Null,Null) \r\n"));
}

}  // namespace
