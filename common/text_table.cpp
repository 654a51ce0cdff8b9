/*
 * Measures text in terminal columns and lays out a header and rows as an aligned plain-text table.
 */
#include "common/text_table.h"

namespace zq {

// Counts each code point once, so a surrogate pair is one character. A code point inside the
// listed ranges takes two columns and any other takes one, combining and control characters
// included: "A01" is 3, and three code points from the ranges give 6.
int terminalWidth(const QString &text)
{
    int width = 0;
    for (char32_t c : text.toUcs4()) {
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
            || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
            || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

// The header fixes the column count: cells beyond it in a row are dropped, and missing cells print
// as empty. Each width is the largest of the header and its cells.
QString formatTextTable(const QStringList &header, const QVector<QStringList> &rows)
{
    const int columns = int(header.size());
    QVector<int> widths(columns, 0);
    for (int c = 0; c < columns; ++c)
        widths[c] = terminalWidth(header.at(c));
    for (const QStringList &row : rows)
        for (int c = 0; c < columns; ++c)
            widths[c] = qMax(widths[c], terminalWidth(row.value(c)));
    auto line = [&](const QStringList &cells) {
        QStringList parts;
        for (int c = 0; c < columns; ++c) {
            const QString cell = cells.value(c);
            parts << (c + 1 < columns ? cell + QString(qMax(0, widths[c] - terminalWidth(cell)), QLatin1Char(' '))
                                      : cell);
        }
        return parts.join(QStringLiteral(" | ")) + QLatin1Char('\n');
    };
    QString text = line(header);
    QStringList rule;
    for (int w : widths)
        rule << QString(w, QLatin1Char('-'));
    // The rule uses the same widths joined by "-+-", so its crossings fall under the " | "
    // separators.
    text += rule.join(QStringLiteral("-+-")) + QLatin1Char('\n');
    for (const QStringList &row : rows)
        text += line(row);
    return text;
}

}  // namespace zq
