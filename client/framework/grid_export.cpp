/*
 * Turns an ExportTable into file bytes in five formats and writes them to disk. writeExport is the
 * single entry point. For the spreadsheet it calls writeXlsx, which streams cells through
 * libxlsxwriter straight to the path. For the other formats it builds the whole content with
 * delimitedText, htmlText or rtfText and hands it to writeBytes, which replaces the file only once
 * every byte is written. The save dialog relies on exportFileTypes, whose order fixes both
 * exportFileFilters and exportFormatForFilter, and withExportExtension names the file. The text
 * writers use each cell's shown text; only the spreadsheet looks at the column kind and the stored
 * value.
 */
#include "client/framework/grid_export.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSize>

#include <xlsxwriter.h>

#include <memory>

namespace zq::client {
namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
// Width in screen pixels given to a column whose widthPixels is 0 or negative, used by both the
// spreadsheet and the rich text writer.
constexpr int kDefaultColumnPixels = 64;

// Only used to word the message writeExport puts into *error.
QString formatName(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Xlsx:
        return QStringLiteral("spreadsheet");
    case ExportFormat::Csv:
        return QStringLiteral("comma-separated values");
    case ExportFormat::Html:
        return QStringLiteral("HTML");
    case ExportFormat::Rtf:
        return QStringLiteral("rich text");
    case ExportFormat::Text:
        return QStringLiteral("text");
    }
    return {};
}

bool writeBytes(const QByteArray &bytes, const QString &path, QString *error)
{
    // All or nothing: a failed export never leaves half a file under the chosen name.
    QSaveFile file(path);
    // A short write also counts as a failure; without commit() the QSaveFile discards its
    // temporary file, so the file already at the target stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// The width and height a PNG states in its header; 0 x 0 when the bytes are not a PNG.
QSize pngSize(const QByteArray &png)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    // The 24 bytes cover the 8-byte signature, the IHDR chunk's length and type, then the width at
    // offset 16 and the height at 20, both big-endian; bytes 00 00 01 F4 at offset 16 give a width
    // of 500.
    if (png.size() < 24 || !png.startsWith(signature))
        return {};
    auto bigEndian = [&png](int at) {
        return (quint32(quint8(png[at])) << 24) | (quint32(quint8(png[at + 1])) << 16)
            | (quint32(quint8(png[at + 2])) << 8) | quint32(quint8(png[at + 3]));
    };
    return QSize(int(bigEndian(16)), int(bigEndian(20)));
}

// Quotes only a field holding a comma, quote or line break, doubling inner quotes, so a"b becomes
// "a""b"; any other field passes unchanged.
QString csvField(const QString &text)
{
    const bool needsQuotes = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
        || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!needsQuotes)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Tab-separated text has no quoting; a tab or line break inside a value would split it.
QString tabField(const QString &text)
{
    QString flat = text;
    // The CRLF pair is replaced first so it becomes one space rather than two.
    flat.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar c : {QChar(u'\t'), QChar(u'\r'), QChar(u'\n')})
        flat.replace(c, QLatin1Char(' '));
    return flat;
}

// Right wins over centre when both bits are set; left, or no horizontal bit, gives no attribute
// and so the browser's default.
QString htmlAlign(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignRight)
        return QStringLiteral(" align=\"right\"");
    if (alignment & Qt::AlignHCenter)
        return QStringLiteral(" align=\"center\"");
    return {};
}

// RTF is 7-bit: everything beyond ASCII goes as \uN (N a signed 16-bit UTF-16 unit) followed by
// one replacement character for readers that do not know \u (declared with \uc1).
QByteArray rtfEscaped(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (int i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        switch (unit) {
        case u'\\':
            out += "\\\\";
            continue;
        case u'{':
            out += "\\{";
            continue;
        case u'}':
            out += "\\}";
            continue;
        case u'\t':
            out += "\\tab ";
            continue;
        case u'\n':
            out += "\\line ";
            continue;
        case u'\r':
            // A CR followed by LF is one break: the LF is skipped so only one \line is written.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += "\\line ";
            continue;
        default:
            break;
        }
        if (unit >= 0x20 && unit < 0x80) {
            out += char(unit);
        } else if (unit < 0x20) {
            out += ' ';
        } else {
            out += "\\u" + QByteArray::number(int(qint16(unit))) + '?';
        }
    }
    return out;
}

// Same precedence as htmlAlign; left is written out as \ql because every cell paragraph starts
// with \pard and states its own alignment.
QByteArray rtfAlign(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignRight)
        return "\\qr";
    if (alignment & Qt::AlignHCenter)
        return "\\qc";
    return "\\ql";
}

// Excel's sheet names: at most 31 characters, none of []:*?/\, not empty.
QString sheetName(const QString &title)
{
    QString name;
    for (QChar c : title)
        if (!QStringLiteral("[]:*?/\\").contains(c))
            name += c;
    name = name.trimmed();
    // Apostrophes are stripped from both ends after trimming, so spaces that were inside them
    // stay.
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    // The 31-character limit counts UTF-16 units and is applied after all stripping; a title made
    // only of removed characters falls back to Sheet1.
    name.truncate(31);
    return name.isEmpty() ? QStringLiteral("Sheet1") : name;
}

// Closes a workbook abandoned on an error path; since workbook_close is also what writes the file,
// the success path releases the pointer and closes it itself so it can read the result.
struct WorkbookCloser {
    void operator()(lxw_workbook *workbook) const { workbook_close(workbook); }
};

bool writeXlsx(const ExportTable &table, const QString &path, QString *error)
{
    // encodeName gives the path in the local file-system encoding, which the C library's file open
    // expects.
    const QByteArray fileName = QFile::encodeName(path);
    lxw_workbook_options options{};
    // Rows are written in order, so the workbook need not hold them all in memory.
    options.constant_memory = LXW_TRUE;
    std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new_opt(fileName.constData(), &options));
    if (!workbook) {
        if (error)
            *error = QStringLiteral("cannot create the workbook");
        return false;
    }
    auto fail = [&](lxw_error code) {
        if (error)
            *error = QString::fromUtf8(lxw_strerror(code));
        return false;
    };
    const QByteArray name = sheetName(table.title).toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(workbook.get(), name.constData());
    if (!sheet)
        return fail(LXW_ERROR_MEMORY_MALLOC_FAILED);

    lxw_format *titleFormat = workbook_add_format(workbook.get());
    format_set_bold(titleFormat);
    format_set_align(titleFormat, LXW_ALIGN_CENTER);
    // One entry per column, nullptr when the column has no number format, so index c in the row
    // loop picks the column's format.
    QVector<lxw_format *> cellFormats;
    for (int c = 0; c < table.columns.size(); ++c) {
        const ExportColumn &column = table.columns.at(c);
        lxw_format *format = nullptr;
        const QString numberFormat =
            column.kind == ExportValueKind::Number ? spreadsheetNumberFormat(column.displayFormat) : QString();
        if (!numberFormat.isEmpty()) {
            format = workbook_add_format(workbook.get());
            format_set_num_format(format, numberFormat.toUtf8().constData());
        }
        cellFormats.append(format);
        // Excel measures widths in characters of about 7 pixels, plus padding.
        const int pixels = column.widthPixels > 0 ? column.widthPixels : kDefaultColumnPixels;
        // Example: 64 pixels give 64 / 7 + 0.7 ≈ 9.84 characters.
        if (lxw_error e = worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), pixels / 7.0 + 0.7, nullptr))
            return fail(e);
    }

    for (int c = 0; c < table.columns.size(); ++c) {
        const QByteArray title = table.columns.at(c).title.toUtf8();
        if (lxw_error e = worksheet_write_string(sheet, 0, lxw_col_t(c), title.constData(), titleFormat))
            return fail(e);
    }
    // Row 0 holds the titles, so data row r goes to sheet row r + 1; columns beyond the shorter of
    // the column count and the row's size are left empty.
    for (int r = 0; r < table.rows.size(); ++r) {
        const QVector<ExportCell> &row = table.rows.at(r);
        const lxw_row_t sheetRow = lxw_row_t(r + 1);
        for (int c = 0; c < table.columns.size() && c < row.size(); ++c) {
            const ExportCell &cell = row.at(c);
            const ExportValueKind kind = table.columns.at(c).kind;
            lxw_error e = LXW_NO_ERROR;
            // Null values in Number and Boolean columns stay unwritten. A Number whose value
            // cannot convert to double, and every Text cell, fall back to the shown text, and
            // empty text writes nothing.
            if (kind != ExportValueKind::Text && cell.value.isNull()) {
                continue;  // an empty cell
            } else if (kind == ExportValueKind::Number && cell.value.canConvert<double>()) {
                e = worksheet_write_number(sheet, sheetRow, lxw_col_t(c), cell.value.toDouble(), cellFormats.at(c));
            } else if (kind == ExportValueKind::Boolean) {
                e = worksheet_write_boolean(sheet, sheetRow, lxw_col_t(c), cell.value.toBool() ? 1 : 0, nullptr);
            } else if (!cell.text.isEmpty()) {
                const QByteArray text = cell.text.toUtf8();
                e = worksheet_write_string(sheet, sheetRow, lxw_col_t(c), text.constData(), nullptr);
            }
            if (e != LXW_NO_ERROR)
                return fail(e);
        }
    }
    if (!table.picturePng.isEmpty()) {
        // One empty row separates picture and data: with 10 data rows the data ends at zero-based
        // sheet row 10 and the picture is anchored at row 12, column 0.
        const lxw_row_t below = lxw_row_t(table.rows.size() + 2);
        if (lxw_error e = worksheet_insert_image_buffer(
                sheet, below, 0, reinterpret_cast<const unsigned char *>(table.picturePng.constData()),
                size_t(table.picturePng.size())))
            return fail(e);
    }
    // release() hands the workbook over so the closer does not close it a second time; this close
    // is where the file is written, so its error is reported.
    if (lxw_error e = workbook_close(workbook.release()))
        return fail(e);
    return true;
}

}  // namespace

// The dialog lists the filters in this order, and exportFormatForFilter returns the first entry
// whose text matches.
const QVector<ExportFileType> &exportFileTypes()
{
    static const QVector<ExportFileType> types = {
        {QStringLiteral("Microsoft Excel (*.xlsx)"), ExportFormat::Xlsx},
        {QStringLiteral("Comma separated values (*.csv)"), ExportFormat::Csv},
        {QStringLiteral("HTML file (*.htm)"), ExportFormat::Html},
        {QStringLiteral("Rich Text Format (*.rtf)"), ExportFormat::Rtf},
        {QStringLiteral("Microsoft Excel Workbook (*.xlsx)"), ExportFormat::Xlsx},
        {QStringLiteral("Text files (*.txt)"), ExportFormat::Text},
    };
    return types;
}

QStringList exportFileFilters()
{
    QStringList filters;
    for (const ExportFileType &type : exportFileTypes())
        filters << type.filter;
    return filters;
}

// The comparison is exact text equality, so a label that differs in any character yields nullopt.
std::optional<ExportFormat> exportFormatForFilter(const QString &filter)
{
    for (const ExportFileType &type : exportFileTypes())
        if (type.filter == filter)
            return type.format;
    return std::nullopt;
}

QString exportExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Xlsx:
        return QStringLiteral("xlsx");
    case ExportFormat::Csv:
        return QStringLiteral("csv");
    case ExportFormat::Html:
        return QStringLiteral("htm");
    case ExportFormat::Rtf:
        return QStringLiteral("rtf");
    case ExportFormat::Text:
        return QStringLiteral("txt");
    }
    return {};
}

// Examples: "report.CSV" is kept as is, "report" becomes "report.csv", and "report.txt" with Csv
// becomes "report.txt.csv".
QString withExportExtension(const QString &path, ExportFormat format)
{
    const QString suffix = QLatin1Char('.') + exportExtension(format);
    if (path.endsWith(suffix, Qt::CaseInsensitive))
        return path;
    return path + suffix;
}

// Example: "#,0.00" has a comma in its integer part, giving "#,##0", and two zeros after the
// point, giving "#,##0.00"; "0.##" gives General and "0" gives "0". Only the comma and the zeros
// after the point are read; other characters are dropped.
QString spreadsheetNumberFormat(const QString &displayFormat)
{
    if (displayFormat.isEmpty())
        return {};
    const qsizetype point = displayFormat.indexOf(QLatin1Char('.'));
    const QString integerPart = point < 0 ? displayFormat : displayFormat.left(point);
    const QString decimalPart = point < 0 ? QString() : displayFormat.mid(point + 1);
    if (decimalPart.contains(QLatin1Char('#')))
        return QStringLiteral("General");
    QString result = integerPart.contains(QLatin1Char(',')) ? QStringLiteral("#,##0") : QStringLiteral("0");
    const qsizetype decimals = decimalPart.count(QLatin1Char('0'));
    if (decimals > 0)
        result += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return result;
}

QByteArray delimitedText(const ExportTable &table, QChar separator)
{
    // Any separator other than tab gets CSV quoting; tab gets tabField flattening, since plain tab
    // text has no quoting.
    const bool csv = separator != QLatin1Char('\t');
    auto field = [csv](const QString &text) { return csv ? csvField(text) : tabField(text); };
    QString out;
    QStringList line;
    for (const ExportColumn &column : table.columns)
        line << field(column.title);
    out += line.join(separator) + QLatin1String("\r\n");
    for (const QVector<ExportCell> &row : table.rows) {
        line.clear();
        for (int c = 0; c < table.columns.size(); ++c)
            line << field(c < row.size() ? row.at(c).text : QString());
        out += line.join(separator) + QLatin1String("\r\n");
    }
    return QByteArray(kUtf8Bom) + out.toUtf8();
}

QByteArray htmlText(const ExportTable &table)
{
    QString out;
    // Title and cells are HTML-escaped, and the picture is embedded as a base64 data URI, so the
    // page needs no file beside it.
    out += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\"/>\n<title>");
    out += table.title.toHtmlEscaped();
    out += QStringLiteral(
        "</title>\n</head>\n<body>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<thead>\n<tr>");
    for (const ExportColumn &column : table.columns)
        out += QStringLiteral("<th>") + column.title.toHtmlEscaped() + QStringLiteral("</th>");
    out += QStringLiteral("</tr>\n</thead>\n<tbody>\n");
    for (const QVector<ExportCell> &row : table.rows) {
        out += QStringLiteral("<tr>");
        for (int c = 0; c < table.columns.size(); ++c) {
            QString text = c < row.size() ? row.at(c).text : QString();
            // Only the CRLF pair is folded to LF; no <br> is inserted, so line breaks stay plain
            // whitespace inside the cell.
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            out += QStringLiteral("<td") + htmlAlign(table.columns.at(c).alignment) + QLatin1Char('>')
                + text.toHtmlEscaped() + QStringLiteral("</td>");
        }
        out += QStringLiteral("</tr>\n");
    }
    out += QStringLiteral("</tbody>\n</table>\n");
    if (!table.picturePng.isEmpty())
        out += QStringLiteral("<p><img src=\"data:image/png;base64,%1\" alt=\"%2\"/></p>\n")
                   .arg(QString::fromLatin1(table.picturePng.toBase64()), table.title.toHtmlEscaped());
    out += QStringLiteral("</body>\n</html>\n");
    return out.toUtf8();
}

QByteArray rtfText(const ExportTable &table)
{
    QByteArray out;
    out += "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1\n";
    out += "{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\n";
    out += "\\f0\\fs20\n";
    if (!table.title.isEmpty())
        out += "\\pard\\qc\\b\\fs24 " + rtfEscaped(table.title) + "\\b0\\fs20\\par\n";

    // One pixel is 15 twips at the 96 dpi the grid is measured in.
    QByteArray rowDefinition = "\\trowd\\trgaph60\\trleft0";
    int right = 0;
    for (const ExportColumn &column : table.columns) {
        // \cellx takes the running right edge: columns of 64 and 100 pixels give 960 and 2460
        // twips.
        right += (column.widthPixels > 0 ? column.widthPixels : kDefaultColumnPixels) * 15;
        rowDefinition += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                         "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx"
            + QByteArray::number(right);
    }
    rowDefinition += '\n';

    out += rowDefinition;
    for (const ExportColumn &column : table.columns)
        out += "\\pard\\intbl\\qc\\b " + rtfEscaped(column.title) + "\\b0\\cell\n";
    out += "\\row\n";
    for (const QVector<ExportCell> &row : table.rows) {
        out += rowDefinition;
        for (int c = 0; c < table.columns.size(); ++c) {
            const QString text = c < row.size() ? row.at(c).text : QString();
            out += "\\pard\\intbl" + rtfAlign(table.columns.at(c).alignment) + ' ' + rtfEscaped(text) + "\\cell\n";
        }
        out += "\\row\n";
    }
    out += "\\pard\\par\n";
    // pngSize returns 0 x 0 for bytes that are not a PNG, so such a picture is left out of the
    // rich text.
    if (const QSize size = pngSize(table.picturePng); !size.isEmpty()) {
        // Pixels at 96 dpi are 15 twips; the goal size keeps the picture as large as on screen.
        out += "{\\pict\\pngblip\\picw" + QByteArray::number(size.width()) + "\\pich"
            + QByteArray::number(size.height()) + "\\picwgoal" + QByteArray::number(size.width() * 15) + "\\pichgoal"
            + QByteArray::number(size.height() * 15) + '\n';
        const QByteArray hex = table.picturePng.toHex();
        // The hex digits are written 128 to a line, that is 64 bytes of the picture per line.
        for (qsizetype at = 0; at < hex.size(); at += 128)
            out += hex.mid(at, 128) + '\n';
        out += "}\\par\n";
    }
    out += "}\n";
    return out;
}

// Example: "C:/out/report.csv" becomes "C:/out/report.png", and a name without a suffix just gets
// ".png" appended; the suffix is the text after the file name's last dot.
QString picturePathFor(const QString &exportPath)
{
    const QFileInfo info(exportPath);
    const QString base =
        info.suffix().isEmpty() ? exportPath : exportPath.left(exportPath.size() - info.suffix().size() - 1);
    return base + QStringLiteral(".png");
}

bool writeExport(const ExportTable &table, ExportFormat format, const QString &path, QString *error)
{
    QString reason;
    bool written = false;
    switch (format) {
    case ExportFormat::Xlsx:
        written = writeXlsx(table, path, &reason);
        break;
    case ExportFormat::Csv:
    case ExportFormat::Text:
        written = writeBytes(delimitedText(table, format == ExportFormat::Csv ? QLatin1Char(',') : QLatin1Char('\t')),
                             path, &reason);
        // The table file is written first and the PNG only after it succeeds; if the PNG fails,
        // the table file stays and false is returned with the PNG's reason.
        if (written && !table.picturePng.isEmpty())
            written = writeBytes(table.picturePng, picturePathFor(path), &reason);
        break;
    case ExportFormat::Html:
        written = writeBytes(htmlText(table), path, &reason);
        break;
    case ExportFormat::Rtf:
        written = writeBytes(rtfText(table), path, &reason);
        break;
    }
    if (!written && error)
        *error = QStringLiteral("writing %1 to %2: %3").arg(formatName(format), path, reason);
    return written;
}

}  // namespace zq::client
