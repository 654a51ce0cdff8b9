#pragma once
// Helpers the grid tests share: readable QStrings in failure messages and readers for the files
// the grid writes, kept independent of the writers they check.
#include "common/csv.h"

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QXmlStreamReader>
#include <cctype>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace zq::test {

// Cells of a worksheet's XML by reference ("A1"): the type attribute ("n", "b", "s",
// "inlineStr", "str") and the text (the inline string, or the <v> value).
struct SheetCell {
    QString type;
    QString text;
    int style = 0;
};

// RFC 4180: fields separated by ",", quoted fields may hold commas, doubled quotes and line breaks.
// RTF reader: the text of the cells of a table, \uN escapes decoded, other control words skipped.
// unzipMember: one member of a zip archive read with the unzip tool; pdfPageCount/pdfText: poppler.

inline QVector<QStringList> parseCsv(const QString &text)
{
    QVector<QStringList> rows;
    for (const CsvRecord &record : readCsv(text))
        rows << record.fields;
    return rows;
}

inline QVector<QStringList> rtfTableCells(const QByteArray &rtf)
{
    QVector<QStringList> rows;
    QStringList row;
    QString cell;
    int skipDepth = -1;  // depth of a destination group being skipped (font table, ...)
    int depth = 0;
    int pendingSkip = 0;  // replacement characters after a \uN still to drop
    for (int i = 0; i < rtf.size(); ++i) {
        const char c = rtf.at(i);
        if (c == '{') {
            ++depth;
            if (skipDepth < 0 && rtf.mid(i + 1, 8) == "\\fonttbl")
                skipDepth = depth;
            continue;
        }
        if (c == '}') {
            if (depth == skipDepth)
                skipDepth = -1;
            --depth;
            continue;
        }
        if (skipDepth >= 0)
            continue;
        if (c == '\\') {
            const char next = i + 1 < rtf.size() ? rtf.at(i + 1) : '\0';
            if (next == '\\' || next == '{' || next == '}') {
                cell += QLatin1Char(next);
                ++i;
                continue;
            }
            if (next == '\'') {
                cell += QChar(rtf.mid(i + 2, 2).toInt(nullptr, 16));
                i += 3;
                continue;
            }
            int j = i + 1;
            while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf.at(j))))
                ++j;
            const QByteArray word = rtf.mid(i + 1, j - i - 1);
            int k = j;
            if (k < rtf.size() && (rtf.at(k) == '-' || std::isdigit(static_cast<unsigned char>(rtf.at(k)))))
                ++k;
            while (k < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf.at(k))))
                ++k;
            const QByteArray number = rtf.mid(j, k - j);
            if (k < rtf.size() && rtf.at(k) == ' ')
                ++k;  // the delimiter belongs to the control word
            i = k - 1;
            if (word == "u") {
                cell += QChar(char16_t(quint16(number.toInt())));
                pendingSkip = 1;
            } else if (word == "cell") {
                row << cell;
                cell.clear();
            } else if (word == "row") {
                rows << row;
                row.clear();
            } else if (word == "tab") {
                cell += QLatin1Char('\t');
            } else if (word == "line") {
                cell += QLatin1Char('\n');
            } else if (word == "par") {
                cell.clear();  // paragraphs outside the table (the heading) are not cells
            }
            continue;
        }
        if (c == '\n' || c == '\r')
            continue;
        if (pendingSkip > 0) {
            --pendingSkip;
            continue;
        }
        cell += QLatin1Char(c);
    }
    return rows;
}

inline QByteArray unzipMember(const QString &archive, const QString &member)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, member});
    if (!unzip.waitForFinished(30000) || unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

inline QMap<QString, SheetCell> worksheetCells(const QByteArray &xml)
{
    QMap<QString, SheetCell> cells;
    QXmlStreamReader reader(xml);
    QString ref;
    SheetCell cell;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (reader.name() == QLatin1String("c")) {
                ref = reader.attributes().value(QLatin1String("r")).toString();
                cell = {};
                cell.type = reader.attributes().value(QLatin1String("t")).toString();
                cell.style = reader.attributes().value(QLatin1String("s")).toInt();
            } else if (!ref.isEmpty() && (reader.name() == QLatin1String("v") || reader.name() == QLatin1String("t"))) {
                cell.text += reader.readElementText();
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("c")) {
            // OOXML writes characters XML cannot carry (CR, other controls) as _xHHHH_.
            static const QRegularExpression escaped(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
            QString decoded;
            qsizetype from = 0;
            for (const QRegularExpressionMatch &m : escaped.globalMatch(cell.text)) {
                decoded += cell.text.mid(from, m.capturedStart() - from);
                decoded += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
                from = m.capturedEnd();
            }
            cell.text = decoded + cell.text.mid(from);
            cells.insert(ref, cell);
            ref.clear();
        }
    }
    if (reader.hasError())
        cells.insert(QStringLiteral("error"), {QStringLiteral("error"), reader.errorString(), 0});
    return cells;
}

inline int pdfPageCount(const QString &pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    if (!info.waitForFinished(30000) || info.exitCode() != 0)
        return -1;
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption).match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

inline QString pdfText(const QString &pdf)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!text.waitForFinished(30000) || text.exitCode() != 0)
        return {};
    QString out = QString::fromUtf8(text.readAllStandardOutput());
    // The CJK fonts draw 页 and the radical ⻚ (U+2EDA) with one glyph, and the PDF's text layer
    // names the radical for it; the page shows 页 either way.
    out.replace(QChar(0x2EDA), QChar(0x9875));
    return out;
}

// One page of a PDF rendered by pdftoppm (a null image when it cannot be).
inline QImage pdfPageImage(const QString &pdf, int page, int dpi)
{
    const QString prefix = pdf + QStringLiteral(".page%1").arg(page);
    QProcess render;
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(page),
                  QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"), QStringLiteral("-png"),
                  pdf, prefix});
    if (!render.waitForFinished(30000) || render.exitCode() != 0)
        return {};
    return QImage(prefix + QStringLiteral(".png"));
}

// The names of the fonts a PDF embeds, through pdffonts.
inline QStringList pdfFontNames(const QString &pdf)
{
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {pdf});
    if (!fonts.waitForFinished(30000) || fonts.exitCode() != 0)
        return {};
    QStringList names;
    const QStringList lines = QString::fromUtf8(fonts.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (int i = 2; i < lines.size(); ++i)  // after the heading and its rule
        if (!lines.at(i).trimmed().isEmpty())
            names << lines.at(i).section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    return names;
}

}  // namespace zq::test
