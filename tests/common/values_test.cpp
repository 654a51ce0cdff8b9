// The one value comparison of client and server: a table of pairs with the answer each must give,
// checked both ways round (the comparison is symmetric).
#include "common/values.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <limits>

#include <gtest/gtest.h>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }
// Wraps UTF-8 text as a QString variant, so the cases hold real text values rather than C string
// pointers.
QVariant text(const char *value) { return QVariant(q(value)); }

// One pair of values and the answer sameValue must give for it. name labels the failure, so a
// broken row can be found in the table.
struct Case {
    const char *name;
    QVariant a;
    QVariant b;
    bool same;
};

TEST(SameValue, FollowsTheRulesBothWaysRound)
{
    // Used to show that integers are compared exactly and never through a double. big equals
    // itself and its own decimal text, but not double(big), which rounds to 2^53.
    const qint64 big = 9007199254740993;  // 2^53 + 1: no double holds it
    // The table shows these rules. The invalid QVariant, a null of a type, null text and an
    // invalid date all count as null. Null equals empty text, but not a blank, zero, false or
    // empty bytes. Numbers compare by value across int, unsigned, float and double. Booleans equal
    // 1, 0 and the text "1". Text compared with a number is read as trimmed decimal, but not with
    // commas, hex, trailing letters or "inf". Two texts must match exactly. Dates match their text
    // forms, and bytes match only bytes.
    const Case cases[] = {
        // Null and empty text
        {"invalid and invalid", QVariant(), QVariant(), true},
        {"invalid and a null of a type", QVariant(), QVariant(QMetaType(QMetaType::QString)), true},
        {"null and empty text", QVariant(), text(""), true},
        {"null text and empty text", QVariant(QString()), text(""), true},
        {"null and a blank", QVariant(), text(" "), false},
        {"null and zero", QVariant(), qint64(0), false},
        {"null and false", QVariant(), false, false},
        {"null and an empty byte array", QVariant(), QByteArray(""), false},
        {"null and an invalid date", QVariant(), QDate(), true},
        {"empty text and zero", text(""), 0, false},
        // Numbers
        {"int and int64", 5, qint64(5), true},
        {"int64 and double", qint64(5), 5.0, true},
        {"int64 and a fraction", qint64(5), 5.5, false},
        {"double and double", 0.1 + 0.2, 0.3, false},
        {"float and double", 0.5f, 0.5, true},
        {"unsigned and int", 7u, 7, true},
        {"large integers exactly", big, big, true},
        {"large integer and its nearest double", big, double(big), false},
        {"large unsigned", qulonglong(18446744073709551615ull), qint64(-1), false},
        {"negative zero", -0.0, qint64(0), true},
        // Yes/no
        {"true and 1", true, qint64(1), true},
        {"false and 0", false, qint64(0), true},
        {"true and 2", true, qint64(2), false},
        {"true and 1.0", true, 1.0, true},
        {"true and true", true, true, true},
        {"true and false", true, false, false},
        {"true and the text True", true, text("True"), false},
        {"true and the text 1", true, text("1"), true},
        // Text against a number
        {"text 5 and 5", text("5"), qint64(5), true},
        {"text 5.0 and 5", text("5.0"), qint64(5), true},
        {"text 05 and 5", text("05"), qint64(5), true},
        {"text 5 with blanks and 5", text(" 5 "), qint64(5), true},
        {"text 5e0 and 5", text("5e0"), qint64(5), true},
        {"text .5 and 0.5", text(".5"), 0.5, true},
        {"text 5. and 5", text("5."), qint64(5), true},
        {"text -3 and -3", text("-3"), qint64(-3), true},
        {"text 5 and 6", text("5"), qint64(6), false},
        {"text 1,000 and 1000", text("1,000"), qint64(1000), false},
        {"text abc and 0", text("abc"), qint64(0), false},
        {"text 5abc and 5", text("5abc"), qint64(5), false},
        {"text inf and infinity", text("inf"), std::numeric_limits<double>::infinity(), false},
        {"text of a large integer exactly", text("9007199254740993"), big, true},
        {"text 0x10 and 16", text("0x10"), qint64(16), false},
        // Text against text
        {"same text", text("大厅"), text("大厅"), true},
        {"letter case", text("abc"), text("ABC"), false},
        {"trailing blank", text("abc"), text("abc "), false},
        {"texts that read as one number", text("5"), text("5.0"), false},
        {"texts that read as one date", text("2005-03-07"), text("2005-03-07 00:00:00"), false},
        // Dates
        {"date and its stored form", QDate(2005, 3, 7), text("2005-03-07 00:00:00"), true},
        {"date and its day", QDate(2005, 3, 7), text("2005-03-07"), true},
        {"date and slashes", QDate(2005, 3, 7), text("2005/03/07"), true},
        {"date and the next day", QDate(2005, 3, 7), text("2005-03-08 00:00:00"), false},
        {"date and noon", QDate(2005, 3, 7), text("2005-03-07 12:00:00"), false},
        {"date-time and its stored form", QDateTime(QDate(2005, 3, 7), QTime(13, 45)), text("2005-03-07 13:45:00"),
         true},
        {"date-time and the ISO form", QDateTime(QDate(2005, 3, 7), QTime(13, 45)), text("2005-03-07T13:45:00"), true},
        {"date-time and minutes only", QDateTime(QDate(2005, 3, 7), QTime(13, 45)), text("2005-03-07 13:45"), true},
        {"date-time and its date", QDateTime(QDate(2005, 3, 7), QTime(0, 0)), QDate(2005, 3, 7), true},
        {"date-time and a second later", QDateTime(QDate(2005, 3, 7), QTime(13, 45)),
         QDateTime(QDate(2005, 3, 7), QTime(13, 45, 1)), false},
        {"date and a date that is no date", QDate(2005, 3, 7), text("2005-02-30"), false},
        {"date and a remark", QDate(2005, 3, 7), text("soon"), false},
        {"date and a number", QDate(2005, 3, 7), qint64(20050307), false},
        {"time and its text", QTime(13, 45), text("13:45:00"), true},
        // Bytes
        {"same bytes", QByteArray("\xff\xd8", 2), QByteArray("\xff\xd8", 2), true},
        {"other bytes", QByteArray("\xff\xd8", 2), QByteArray("\xff\xd9", 2), false},
        {"bytes and their text", QByteArray("ab"), text("ab"), false},
        {"bytes and a number", QByteArray("5"), qint64(5), false},
    };
    // Each pair is checked in both orders. A branch that handles only one order shows up as a
    // failure marked "(the other way round)".
    for (const Case &c : cases) {
        EXPECT_EQ(zq::sameValue(c.a, c.b), c.same) << c.name;
        EXPECT_EQ(zq::sameValue(c.b, c.a), c.same) << c.name << " (the other way round)";
    }
}

TEST(SameValue, EveryValueIsTheSameAsItself)
{
    // Holds one value of each kind the table uses: null, empty and non-empty text, integer,
    // double, boolean, bytes, date, time and date-time. Each must equal itself, including the
    // empty and null ones.
    const QVariant values[] = {
        QVariant(), text(""),        text("x"),         qint64(-1),     2.5,
        true,       QByteArray("a"), QDate(2005, 3, 7), QTime(1, 2, 3), QDateTime(QDate(2005, 3, 7), QTime(1, 2, 3))};
    for (const QVariant &value : values)
        EXPECT_TRUE(zq::sameValue(value, value)) << value.typeName();
}

}  // namespace
