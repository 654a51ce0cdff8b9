#pragma once
// Field values as both programs hold them (Null, integers, doubles, yes/no, text, bytes, dates),
// and the one answer to "are these two values the same". The client's change log (is a field
// changed?), the server's apply (which columns does an UPDATE set?), the server's access rules
// (is a protected column written?) and the tools all ask it here, so a row the client sends as
// changed is a row the server writes, and a field the client leaves out is one it does not set.
//
// The rules (docs/decisions.md, "One value comparison"):
//   - Null (an invalid or null QVariant) and empty text "" are the same, and differ from
//     everything else: a text column read as Null or '' is matched alike by the where-clause.
//   - Numbers compare by value: integers of any width, doubles, and yes/no as 0 and 1
//     (5 == 5.0, true == 1, false == 0, true != 2). An integer equals a double only when the
//     double is exactly that whole number.
//   - Text against a number: the text, blanks around it ignored, read as a plain decimal number
//     (" 5", "5.0", "05", "5e0") is compared by value; text that is not a number ("abc", "",
//     "True", "1,000") is never the same as a number.
//   - Dates: a QDate, QDateTime or QTime is its stored text ("YYYY-MM-DD HH:MM:SS", a date at
//     midnight, "HH:MM:SS" for a time); text against a date is read in the forms the database
//     turns into the stored form ("2005-03-07", "2005/03/07", "2005-03-07T13:45:00", ...).
//     Two texts are compared as texts, even when they look like dates.
//   - Text against text: exactly, letter case counts (a change of letter case is a change the
//     user wants written, although the database's where-clause ignores case).
//   - Bytes equal only bytes with the same content.
#include <QString>
#include <QVariant>

namespace zq {

// An invalid or null QVariant (not the empty text).
bool isNullValue(const QVariant &value);
// Integers of any width, doubles and floats, yes/no (bool).
bool isNumberValue(const QVariant &value);
// A number that is not a double or float.
bool isIntegralValue(const QVariant &value);

// Whether two field values are the same by the rules above. Symmetric.
bool sameValue(const QVariant &a, const QVariant &b);

}  // namespace zq
