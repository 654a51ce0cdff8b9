#pragma once
// Small conversions that many windows share: numbers typed with thousands separators, values of
// fields that may be null, bill numbers, Chinese numerals, the numeric key filter.
//
// Text that is not a number raises ConversionError, as a typed-in amount that cannot be read
// must stop the operation that wanted it.
#include <QChar>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <stdexcept>

namespace zq::client {

class Messages;

// Text or a value that does not read as a number. what() is the UTF-8 of message().
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// "1,234.5" -> 1234.5. Every "," is ignored; blanks around the number are allowed; an empty
// text gives 0.
double textToNumber(const QString &text);

// A field's value as a number: null, invalid or empty text gives 0; yes/no gives 0 or 1; text is
// read as textToNumber reads it.
double variantToNumber(const QVariant &value);

// Rounded to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4) as the
// platform's variant conversion does; null or empty gives 0.
qint64 variantToInteger(const QVariant &value);

// Null, invalid or empty gives "0"; numbers without exponent or trailing zeros (2.5, 3, 1234).
QString variantToText(const QVariant &value);

// Rounds through the decimal text of the format "0." followed by `decimals` zeros, so the result
// is what the user would read.
double roundTo(double value, int decimals);

// 7 with width 4 -> "0007"; numbers longer than the width stay whole; a minus sign stays in front.
QString zeroPadded(qint64 value, int width);

// The text `count` times over ("" for a count below 1).
QString repeated(const QString &text, int count);

QDate firstDayOfMonth(const QDate &date);

// "a,b" -> a, b. A leading separator gives an empty first piece; nothing follows a trailing
// separator ("a,b," -> a, b); an empty text or an empty separator gives no pieces at all.
QStringList splitAt(const QString &text, const QString &separator);

// Whether a number typed with "," separators is zero; an empty text counts as zero. Text that is
// not a number raises ConversionError.
bool isZeroAmount(const QString &text);

// The bill number from its first digit onwards, as an integer ("CY2005030001" -> 2005030001).
// An empty number shows "单号格式错误！" through `messages` and gives 0. A number without
// digits, or with something else after them, raises ConversionError.
qint64 billNumberAsInteger(const QString &billNumber, Messages &messages);

// "1".."9" -> "一".."九"; anything else -> "0".
QString chineseNumeral(const QString &digit);

// The network name of this computer.
QString computerName();

// The key filter of numeric inputs: digits, "-", "." and backspace go through (true); anything
// else is dropped (false) with the system beep.
bool acceptNumericKey(QChar key, Messages &messages);

}  // namespace zq::client
