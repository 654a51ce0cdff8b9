// The mnemonic code: names as the item form sees them, the first-level ranges at their edges, and
// the generated table of second-level initials checked against conversions made without it: the
// characters it places at each GBK position against the platform's GBK decoder, and a sample of
// characters against their readings as a dictionary gives them.
#include "client/data/mnemonic.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringDecoder>
#include <QStringEncoder>

using zq::client::gbkInitial;
using zq::client::mnemonicCode;

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

TEST(MnemonicCode, NamesGiveTheInitialsOfTheirCharactersCutToFive)
{
    struct Case {
        const char *name;
        const char *code;
    } const cases[] = {
        {"宫保鸡丁", "GBJD"},
        {"Coca-Cola 可乐", "Coca-"},  // ASCII kept as typed, letter case too
        {"1234567", "12345"},
        {"可乐", "KL"},
        {"红烧肉", "HSR"},
        {"水煮鱼片套餐加饭", "SZYPT"},
        {"7喜", "7X"},
        {"A级牛排", "AJNP"},
        {"", ""},
        {"鼹鼠", "YS"},     // 鼹 is a second-level character, 鼠 a first-level one
        {"丂", "V"},        // GBK, but outside GB 2312 (0x8140)
        {"（大）", "VDV"},  // full-width brackets are symbols (0xA3A8, 0xA3A9)
        {"a😀b", "a?b"},     // a character GBK cannot write counts as "?"
        {"啊座", "AZ"},     // the first and the last first-level characters (0xB0A1, 0xD7F9)
    };
    for (const Case &c : cases)
        EXPECT_EQ(mnemonicCode(q(c.name)), q(c.code)) << c.name;
}

TEST(MnemonicCode, TheFirstLevelRangesMeetWhereTheLettersChange)
{
    struct Case {
        int code;
        char initial;
    } const cases[] = {
        {0xB0A1, 'A'}, {0xB0C4, 'A'}, {0xB0C5, 'B'}, {0xB2C0, 'B'}, {0xB2C1, 'C'}, {0xB7A1, 'E'},
        {0xB7A2, 'F'}, {0xB9FD, 'G'}, {0xB9FE, 'H'}, {0xBBF6, 'H'}, {0xBBF7, 'J'}, {0xC5B5, 'N'},
        {0xC5B6, 'O'}, {0xC5BD, 'O'}, {0xC5BE, 'P'}, {0xC8BA, 'Q'}, {0xC8BB, 'R'}, {0xCDD9, 'T'},
        {0xCDDA, 'W'}, {0xCEF3, 'W'}, {0xCEF4, 'X'}, {0xD4D0, 'Y'}, {0xD4D1, 'Z'}, {0xD7F9, 'Z'},
        {0xB0A0, 'V'}, {0xD7FA, 'V'}, {0xA1A1, 'V'}, {0xF8A1, 'V'}, {0xD840, 'V'}, {0xF7FF, 'V'},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gbkInitial(c.code), QLatin1Char(c.initial)) << std::hex << c.code;
}

// The generator read each character's GB 2312 position from Unihan's kGB0; the platform's GBK
// decoder (ICU) must put the same character there, at every one of the 3008 positions.
TEST(MnemonicTable, EveryPositionHoldsTheCharacterTheGbkDecoderReads)
{
    int compared = 0;
    for (int row = 0; row < 32; ++row) {
        for (int cell = 0; cell < 94; ++cell) {
            QStringDecoder decoder("GBK");
            ASSERT_TRUE(decoder.isValid());
            const char bytes[] = {static_cast<char>(0xD8 + row), static_cast<char>(0xA1 + cell)};
            const QString decoded = decoder.decode(QByteArray(bytes, 2));
            ASSERT_EQ(decoded.size(), 1);
            EXPECT_EQ(static_cast<char32_t>(decoded.at(0).unicode()),
                      zq::client::mnemonic_table::kSecondLevelCharacters[row][cell])
                << std::hex << (0xD8 + row) << (0xA1 + cell);
            const char initial = zq::client::mnemonic_table::kSecondLevelInitials[row][cell];
            EXPECT_TRUE(initial >= 'A' && initial <= 'Z') << initial;
            ++compared;
        }
        EXPECT_EQ(zq::client::mnemonic_table::kSecondLevelInitials[row][94], '\0');
    }
    EXPECT_EQ(compared, 3008);
}

// Second-level characters from the beginning, the middle and the end of the table, each with the
// initial of its reading as the Xinhua dictionary gives it (written here by hand, not taken from
// Unihan), looked up through the GBK bytes of the character.
TEST(MnemonicTable, ASampleOfCharactersGetsTheInitialsOfTheirDictionaryReadings)
{
    struct Sample {
        const char *character;
        char initial;
    } const samples[] = {
        {"亍", 'C'},  // chù, the first of the table (0xD8A1)
        {"丌", 'J'}, {"兀", 'W'}, {"丐", 'G'}, {"廿", 'N'}, {"卅", 'S'}, {"丕", 'P'}, {"亘", 'G'}, {"丞", 'C'},
        {"孬", 'N'}, {"噩", 'E'}, {"禺", 'Y'}, {"匕", 'B'}, {"夭", 'Y'}, {"爻", 'Y'}, {"卮", 'Z'}, {"氐", 'D'},
        {"囟", 'X'}, {"胤", 'Y'}, {"馗", 'K'}, {"毓", 'Y'}, {"睾", 'G'}, {"鼗", 'T'}, {"亟", 'J'}, {"鼐", 'N'},
        {"乩", 'J'}, {"亓", 'Q'}, {"芈", 'M'}, {"孛", 'B'}, {"啬", 'S'}, {"仄", 'Z'}, {"厍", 'S'}, {"厝", 'C'},
        {"厥", 'J'}, {"厮", 'S'}, {"靥", 'Y'}, {"赝", 'Y'}, {"叵", 'P'}, {"匦", 'G'}, {"匮", 'K'}, {"匾", 'B'},
        {"赜", 'Z'}, {"卦", 'G'}, {"刈", 'Y'}, {"刎", 'W'}, {"刭", 'J'}, {"刳", 'K'}, {"剀", 'K'}, {"剜", 'W'},
        {"蒯", 'K'}, {"剽", 'P'}, {"劁", 'Q'}, {"劓", 'Y'}, {"罔", 'W'}, {"仃", 'D'}, {"仨", 'S'}, {"仞", 'R'},
        {"伢", 'Y'}, {"佤", 'W'}, {"仵", 'W'}, {"伥", 'C'}, {"伧", 'C'}, {"伉", 'K'}, {"伫", 'Z'}, {"佞", 'N'},
        {"攸", 'Y'}, {"佚", 'Y'}, {"佝", 'G'}, {"狁", 'Y'}, {"猃", 'X'}, {"獗", 'J'}, {"馊", 'S'}, {"怿", 'Y'},
        {"悚", 'S'}, {"惆", 'C'}, {"愫", 'S'}, {"骧", 'X'}, {"缛", 'R'}, {"璀", 'C'}, {"琊", 'Y'}, {"桎", 'Z'},
        {"榫", 'S'}, {"辎", 'Z'}, {"戡", 'K'}, {"砝", 'F'}, {"锃", 'Z'}, {"鹳", 'G'}, {"瘙", 'S'}, {"褴", 'L'},
        {"蚱", 'Z'}, {"蜻", 'Q'}, {"蟋", 'X'}, {"笸", 'P'}, {"舢", 'S'}, {"觊", 'J'}, {"鲟", 'X'}, {"黪", 'C'},
        {"黯", 'A'}, {"黜", 'C'}, {"黝", 'Y'}, {"黛", 'D'}, {"鼋", 'Y'}, {"鼍", 'T'}, {"鼢", 'F'}, {"鼬", 'Y'},
        {"鼯", 'W'}, {"鼹", 'Y'}, {"鼷", 'X'}, {"鼽", 'Q'}, {"鼾", 'H'}, {"齄", 'Z'},  // zhā, the last of the table (0xF7FE)
    };
    QStringEncoder encoder("GBK");
    for (const Sample &sample : samples) {
        const QString character = q(sample.character);
        const QByteArray bytes = encoder.encode(character);
        ASSERT_EQ(bytes.size(), 2) << sample.character;
        const int code = static_cast<unsigned char>(bytes.at(0)) * 256 + static_cast<unsigned char>(bytes.at(1));
        EXPECT_TRUE(code >= 0xD8A1 && code <= 0xF7FE) << sample.character << " is not second-level";
        EXPECT_EQ(gbkInitial(code), QLatin1Char(sample.initial)) << sample.character;
        EXPECT_EQ(mnemonicCode(character), QString(QLatin1Char(sample.initial))) << sample.character;
    }
}

}  // namespace
