/*
 * Checks how wide text is in a terminal and how plain-text tables are laid out. Han, Hangul and
 * full-width characters count as two columns. formatTextTable pads each cell to its column's
 * widest entry by that measure, joins cells with " | " and draws a dash rule with "+" under the
 * header.
 */
#include "common/text_table.h"

#include <gtest/gtest.h>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

TEST(TextTable, WideCharactersCountTwoColumns)
{
    const struct {
        const char *text;
        int width;
    } cases[] = {{"", 0}, {"A01", 3}, {"空闲", 4}, {"大厅A01", 7}, {"（全角）", 8}, {"한글", 4}};
    for (const auto &c : cases)
        EXPECT_EQ(zq::terminalWidth(q(c.text)), c.width) << c.text;
}

TEST(TextTable, ColumnsLineUpUnderTheHeaderAndTheLastStaysUnpadded)
{
    const QString text = zq::formatTextTable({q("BH"), q("housemc"), q("Status")},
                                             {{q("A01"), q("大厅"), q("空闲")}, {q("B102"), q("包间"), q("占用")}});
    EXPECT_EQ(text,
              q("BH   | housemc | Status\n"
                "-----+---------+-------\n"
                "A01  | 大厅    | 空闲\n"
                "B102 | 包间    | 占用\n"));
    // Without rows: the header and its rule; a short row leaves its missing cells empty.
    EXPECT_EQ(zq::formatTextTable({q("a"), q("b")}, {}), q("a | b\n--+--\n"));
    // "xyz" widens column a to 3. Each rule segment is the column width plus one, so there are
    // four dashes for a and two for b.
    EXPECT_EQ(zq::formatTextTable({q("a"), q("b")}, {{q("xyz")}}), q("a   | b\n----+--\nxyz | \n"));
}

}  // namespace
