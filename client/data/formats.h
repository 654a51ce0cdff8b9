#pragma once
// How the client turns numbers and dates into text. One formatter for every numeric display and
// edit format, independent of the user's locale: the program always shows "," as the thousands
// separator and "." as the decimal point, and dates as yyyy-MM-dd, whatever the machine is set to.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>
#include <string>

namespace zq::client {

// The formats the client uses.
inline constexpr const char16_t *kNumericDisplayFormat = u"#,0.##";  // every numeric field of the data module
inline constexpr const char16_t *kMoneyFormat = u"#,0.00";           // prices, amounts, footer sums
inline constexpr const char16_t *kPlainMoneyFormat = u"0.00";        // price/amount grid columns, change
inline constexpr const char16_t *kQuantityFormat = u"#,0.###";       // quantities

// Formats like Delphi's FormatFloat with a one-section format made of:
//   "0"  a required digit,  "#"  an optional digit,  "."  the decimal point,
//   ","  anywhere before the point: group the integer part by thousands with ",".
// The value is first taken as its 15-significant-digit decimal text, then rounded half away from
// zero to as many decimals as the format has placeholders after the point; so 0.125 and 2.675
// (both slightly off in binary) give "0.13" and "2.68" with "0.00". Digits beyond the 15th
// significant one are shown as zeros. Decimals between the last "0" and the last placeholder
// appear only when not zero ("#,0.##": 3 -> "3", 2.5 -> "2.5", no trailing point). A value that
// rounds to zero shows without a sign (FormatFloat picks its section after rounding, and a
// rounded zero is not negative): -0.001 with "0.00" gives "0.00". Required integer digits count
// from the first "0" before the point ("0#" shows 5 as "05"); with none, a value below one shows
// no integer digit ("#.##": 0.5 -> ".5"), as FormatFloat does. NaN and infinities give "NAN",
// "INF" and "-INF". Other characters ("E+", quotes, ";" sections) are ignored: the client never
// uses them.
QString formatFloat(double value, QStringView format);

// The same formats for an exact decimal number (client/data/money.h): every digit it has counts,
// beyond the fifteenth too, so a sum of many amounts is shown exactly to its last cent.
class Decimal;
QString formatDecimal(const Decimal &value, QStringView format);

// The first 15 significant digits of a magnitude (>= 0), rounded half away from zero on its exact
// binary value as the program's float-to-text conversion does, and where the point goes:
// value = 0.digits × 10^pointPos. Digits carry no leading or trailing zeros; empty for zero.
// formatFloat and the money texts are built on it.
struct SignificantDigits {
    std::string digits;
    int pointPos = 0;
};
SignificantDigits significantDigits15(double magnitude);

// The edit form of a display format: the same format with every "," removed, so what the user
// edits has no thousands separators ("#,0.##" -> "#0.##"; 1234.5 edits as "1234.5").
QString editFormatOf(QStringView displayFormat);
QString formatFloatForEdit(double value, QStringView displayFormat);

// Shorthands for the data module's numeric fields ("#,0.##" and its edit form "#0.##").
QString numericDisplayText(double value);
QString numericEditText(double value);

// Every date-to-text conversion of the client goes through these: "yyyy-MM-dd" and
// "yyyy-MM-dd HH:mm:ss", in the C locale. An invalid date gives an empty text.
QString dateText(const QDate &date);
QString dateTimeText(const QDateTime &dateTime);

// The server sends dates as "YYYY-MM-DD HH:MM:SS" (or "YYYY-MM-DD" alone, midnight). Anything
// else, or an impossible date or time, gives nothing. The result is local time, like the text.
std::optional<QDateTime> parseServerDateTime(QStringView text);

}  // namespace zq::client
