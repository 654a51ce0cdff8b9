#pragma once
// Comma-separated text as RFC 4180 reads it: fields separated by one character, a field that
// starts with a double quote may hold separators, doubled quotes and line breaks. Lines end with
// "\r\n", "\n" or "\r". Each record says the line of the text it starts on (the first is 1), so
// a reader can name the line of a refused record.
#include <QChar>
#include <QString>
#include <QStringList>
#include <QVector>

namespace zq {

struct CsvRecord {
    int line = 0;
    QStringList fields;
    // A line with nothing on it (one empty or blank field).
    bool isBlank() const { return fields.size() == 1 && fields.first().trimmed().isEmpty(); }
};

// Every record of the text, blank lines included; a line break at the very end adds none.
QVector<CsvRecord> readCsv(const QString &text, QChar separator = QLatin1Char(','));

// The separator of the first line: ";" when it has more semicolons than commas outside quotes
// (as spreadsheets save where the comma is the decimal sign), otherwise ",".
QChar csvSeparatorOf(const QString &text);

}  // namespace zq
