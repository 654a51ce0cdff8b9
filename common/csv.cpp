/*
 * Splits text into records in one pass, carrying the current field, the current record and whether
 * a quote is open; csvSeparatorOf scans only the first line to pick the separator, which can then
 * be passed to readCsv.
 */
#include "common/csv.h"

namespace zq {

QVector<CsvRecord> readCsv(const QString &text, QChar separator)
{
    QVector<CsvRecord> records;
    CsvRecord record;
    QString field;
    bool quoted = false;
    // Tells an empty line, which still becomes a blank record, apart from the end of the text
    // after a final line break.
    bool started = false;  // anything of the record seen
    int line = 1;
    record.line = 1;
    auto endRecord = [&] {
        record.fields << field;
        records << record;
        record = CsvRecord{};
        field.clear();
        started = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes a doubled quote stands for one quote; a single quote closes
                // quoting.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // Line breaks inside a quoted field still advance the line count, so later records
                // report the right line; "\r\n" is counted once, at the "\n".
                if (c == QLatin1Char('\n')
                    || (c == QLatin1Char('\r') && (i + 1 == text.size() || text.at(i + 1) != QLatin1Char('\n'))))
                    ++line;
                field += c;
            }
            continue;
        }
        if (!started)
            record.line = line;
        // A quote opens quoting only when the field so far is blank: in `ab"c` it stays a literal
        // character.
        if (c == QLatin1Char('"') && field.trimmed().isEmpty()) {
            field.clear();  // blanks before an opening quote are not part of the field
            quoted = true;
            started = true;
        } else if (c == separator) {
            record.fields << field;
            field.clear();
            started = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endRecord();
            ++line;
        } else {
            field += c;
            started = true;
        }
    }
    // For "a\n" this adds nothing, since the line break already ended the record.
    if (started || !field.isEmpty() || !record.fields.isEmpty())
        endRecord();
    return records;
}

QChar csvSeparatorOf(const QString &text)
{
    int commas = 0;
    int semicolons = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
            break;
        else if (!quoted && c == QLatin1Char(','))
            ++commas;
        else if (!quoted && c == QLatin1Char(';'))
            ++semicolons;
    }
    // A tie, as in "a;b,c", gives ",".
    return semicolons > commas ? QLatin1Char(';') : QLatin1Char(',');
}

}  // namespace zq
