#pragma once
// The mnemonic code ("助记码") of a name: what a cashier types to find a dish, the first pinyin
// letter of each Chinese character, at most five characters.
//
//   mnemonicCode(u"宫保鸡丁")      // "GBJD"
//   mnemonicCode(u"Coca-Cola 可乐") // "Coca-" (cut to five)
//
// The text is walked byte by byte in GBK: a byte below 0x80 is kept as it is (letters keep their
// case, digits and signs stay); a byte of 0x80 or more starts a two-byte character, which gives
// one letter, its initial. The first-level characters (0xB0A1 to 0xD7F9) take their initial from
// the ranges of the pinyin order they are sorted in; the second-level characters (0xD8A1 to
// 0xF7FE) from a table of 3008 initials generated at build time from the Unihan database of
// Debian's unicode-data (client/data/mnemonic_table.cmake); every other code gives "V". A
// character GBK cannot write counts as "?".
//
// The item form fills an item's ZJM with it, and the front desk's dish search finds items by the
// start of ZJM (and of BH).
#include <QChar>
#include <QString>

namespace zq::client {

// At most this many characters.
inline constexpr int kMnemonicLength = 5;

QString mnemonicCode(const QString &text);

// The initial of one two-byte GBK code (first byte × 256 + second byte); 'V' when the tables give none.
QChar gbkInitial(int code);

// The generated table (mnemonic_table.cmake): row r, cell c is the character with the GBK bytes
// 0xD8 + r, 0xA1 + c.
namespace mnemonic_table {
extern const char kSecondLevelInitials[32][95];
extern const char32_t kSecondLevelCharacters[32][94];
}  // namespace mnemonic_table

}  // namespace zq::client
