// Reading comma-separated text: fields, quotes, line breaks and the line each record starts on.
#include "common/csv.h"

#include <gtest/gtest.h>

using zq::CsvRecord;

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// Each record as "line:field|field|...".
QStringList shown(const QVector<CsvRecord> &records)
{
    QStringList result;
    for (const CsvRecord &record : records)
        result << QString::number(record.line) + QLatin1Char(':') + record.fields.join(QLatin1Char('|'));
    return result;
}

TEST(Csv, RecordsFieldsAndTheLinesTheyStartOn)
{
    struct Case {
        const char *text;
        char separator;
        QStringList expected;
    } const cases[] = {
        {"a,b,c", ',', {q("1:a|b|c")}},
        {"a,b\r\nc,d\r\n", ',', {q("1:a|b"), q("2:c|d")}},
        {"a\rb\n", ',', {q("1:a"), q("2:b")}},
        {"a,,\n", ',', {q("1:a||")}},
        {"\"x,y\",\"say \"\"hi\"\"\"\n", ',', {q("1:x,y|say \"hi\"")}},
        // A quoted line break stays in the field; the next record starts on the line after it.
        {"\"one\ntwo\",3\nnext,4", ',', {q("1:one\ntwo|3"), q("3:next|4")}},
        // Blank lines are records of their own, for the reader to skip or keep.
        {"a\n\nb", ',', {q("1:a"), q("2:"), q("3:b")}},
        // Blanks before an opening quote are not kept; a quote inside a field is a character.
        {"  \"q\",ab\"c\n", ',', {q("1:q|ab\"c")}},
        {"宫保鸡丁;份;28,5", ';', {q("1:宫保鸡丁|份|28,5")}},
        {"", ',', {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shown(zq::readCsv(q(c.text), QLatin1Char(c.separator))), c.expected);
    }
}

TEST(Csv, TheSeparatorIsTheOneTheFirstLineUsesMost)
{
    EXPECT_EQ(zq::csvSeparatorOf(q("a,b;c,d")), QLatin1Char(','));
    EXPECT_EQ(zq::csvSeparatorOf(q("a;b;c,d\n1,2,3,4,5")), QLatin1Char(';'));
    EXPECT_EQ(zq::csvSeparatorOf(q("\"a;b;c\",d")), QLatin1Char(','));  // quoted ones do not count
    EXPECT_EQ(zq::csvSeparatorOf(q("abc")), QLatin1Char(','));
}

}  // namespace
