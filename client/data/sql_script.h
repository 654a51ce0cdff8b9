#pragma once
// How the SQL script service writes a row as an insert statement that the server runs again:
// every value exactly as stored, so that running the script gives back the same rows.
#include <QString>
#include <QStringList>
#include <QVariant>

namespace zq::client {

// One value in the script, by the column's field type (as zq::FieldDescription::type):
//   null                               Null
//   Text, Memo, DateTime               the text with blanks trimmed at both ends, between single
//                                      quotes, a quote inside doubled; dates as the client writes
//                                      them ("2005-03-07", or with the time when not midnight)
//   Blob                               null (the bytes are not written)
//   Boolean                            True / False
//   numbers                            plain and exact: no thousands separators, no exponent,
//                                      as many digits as it takes to read back the same value
QString scriptValue(const QVariant &value, const QString &fieldType);

// "insert into T(a,b) Values(1,'x') " followed by a carriage return and a line feed.
QString scriptInsertLine(const QString &table, const QStringList &columns, const QStringList &values);

// Text trimmed as the platform trims it: every character up to the blank (controls included) at
// both ends, nothing else.
QString trimBlanks(const QString &text);

}  // namespace zq::client
