/*
 * Builds a mnemonic code by encoding the text as GBK bytes and walking them: a single byte is
 * copied through, and each two-byte code is mapped by gbkInitial to one letter. gbkInitial tries
 * the pinyin-ordered first-level ranges, then the generated second-level table, and falls back to
 * 'V'.
 */
#include "client/data/mnemonic.h"

#include "common/gbk.h"

#include <QByteArray>

namespace zq::client {

namespace {

// The first-level characters are in pinyin order; each letter's first and last code.
struct InitialRange {
    int first;
    int last;
    char initial;
};

constexpr InitialRange kFirstLevel[] = {
    {0xB0A1, 0xB0C4, 'A'}, {0xB0C5, 0xB2C0, 'B'}, {0xB2C1, 0xB4ED, 'C'}, {0xB4EE, 0xB6E9, 'D'}, {0xB6EA, 0xB7A1, 'E'},
    {0xB7A2, 0xB8C0, 'F'}, {0xB8C1, 0xB9FD, 'G'}, {0xB9FE, 0xBBF6, 'H'}, {0xBBF7, 0xBFA5, 'J'}, {0xBFA6, 0xC0AB, 'K'},
    {0xC0AC, 0xC2E7, 'L'}, {0xC2E8, 0xC4C2, 'M'}, {0xC4C3, 0xC5B5, 'N'}, {0xC5B6, 0xC5BD, 'O'}, {0xC5BE, 0xC6D9, 'P'},
    {0xC6DA, 0xC8BA, 'Q'}, {0xC8BB, 0xC8F5, 'R'}, {0xC8F6, 0xCBF9, 'S'}, {0xCBFA, 0xCDD9, 'T'}, {0xCDDA, 0xCEF3, 'W'},
    {0xCEF4, 0xD1B8, 'X'}, {0xD1B9, 0xD4D0, 'Y'}, {0xD4D1, 0xD7F9, 'Z'},
};

constexpr int kSecondLevelFirst = 0xD8A1;
constexpr int kSecondLevelLast = 0xF7FE;

}  // namespace

QChar gbkInitial(int code)
{
    // The first range that contains the code gives the letter; codes outside every range fall
    // through to the second-level check.
    for (const InitialRange &range : kFirstLevel) {
        if (code >= range.first && code <= range.last)
            return QLatin1Char(range.initial);
    }
    if (code >= kSecondLevelFirst && code <= kSecondLevelLast) {
        // Row and cell index the generated table: 0xD8A1 gives row 0, cell 0, and 0xF7FE gives row
        // 31, cell 93.
        const int row = (code >> 8) - 0xD8;
        const int cell = (code & 0xFF) - 0xA1;
        // A low byte below 0xA1 makes the cell negative, and a low byte of 0xFF gives cell 94;
        // both skip the table and end as 'V'.
        if (cell >= 0 && cell < 94)
            return QLatin1Char(mnemonic_table::kSecondLevelInitials[row][cell]);
    }
    return QLatin1Char('V');
}

QString mnemonicCode(const QString &text)
{
    const QByteArray bytes = gbkBytes(text);
    QString code;
    // The limit counts output characters, so a two-byte character uses one of the five places,
    // just as a single byte does.
    for (qsizetype i = 0; i < bytes.size() && code.size() < kMnemonicLength; ++i) {
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        if (byte < 0x80) {
            code.append(QLatin1Char(static_cast<char>(byte)));
            continue;
        }
        // A lead byte at the very end has no second byte: its code is outside every table.
        const int second = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes.at(i + 1)) : 0;
        code.append(gbkInitial(byte * 256 + second));
        // Skips the second byte that was just used.
        ++i;
    }
    return code;
}

}  // namespace zq::client
