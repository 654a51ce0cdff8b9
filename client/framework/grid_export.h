#pragma once
// Writing a grid's rows to a file: spreadsheet (.xlsx), comma-separated values, HTML, rich text
// and tab-separated text. The writers take a plain table of texts and values, so they run and are
// tested without any widget; DataGrid::exportTable() builds that table from a grid.
//
//   ExportTable table = grid.exportTable();                     // every row, visible columns
//   QString path = withExportExtension(answer.path, ExportFormat::Csv);
//   if (!writeExport(table, ExportFormat::Csv, path, &error)) ...
//
// Text formats carry the cells as the grid shows them (display formats applied); the spreadsheet
// stores numbers and yes/no values as such, with the column's display format as the cell format.
// A picture shown with the rows (a report's chart) goes below them in the spreadsheet, the HTML
// page and the rich text; comma-separated and tab-separated text cannot hold one, so it is
// written beside the file as a PNG of the same name (picturePathFor).
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <optional>

namespace zq::client {

enum class ExportFormat {
    Xlsx,  // Office Open XML workbook, one sheet
    Csv,   // UTF-8 with BOM, "," separated, quoted where needed, CRLF
    Html,  // UTF-8, one table
    Rtf,   // one table, characters beyond ASCII as \uN escapes
    Text,  // UTF-8 with BOM, tab separated, CRLF
};

enum class ExportValueKind { Text, Number, Boolean };

struct ExportColumn {
    QString title;
    ExportValueKind kind = ExportValueKind::Text;
    QString displayFormat;  // numbers: the grid's format ("#,0.00"); empty: as stored
    int widthPixels = 0;    // the grid column's width; 0: the writer's default
    Qt::Alignment alignment = Qt::AlignLeft;
};

struct ExportCell {
    QString text;    // as the grid shows it
    QVariant value;  // numbers and yes/no: the stored value (null: an empty cell)
};

struct ExportTable {
    QString title;  // the window's caption: sheet name, HTML/RTF heading
    QVector<ExportColumn> columns;
    QVector<QVector<ExportCell>> rows;  // each row has one cell per column
    QByteArray picturePng;              // a picture shown with the rows, as PNG; empty: none
};

// One entry of the export's save dialog.
struct ExportFileType {
    QString filter;  // as the dialog lists it, e.g. "Comma separated values (*.csv)"
    ExportFormat format;
};

// The six entries the export dialog offers, in order. Both spreadsheet entries write .xlsx;
// "Text files" writes tab-separated text.
const QVector<ExportFileType> &exportFileTypes();
QStringList exportFileFilters();
// The format of a filter the dialog reported; none for a filter that is not in the list.
std::optional<ExportFormat> exportFormatForFilter(const QString &filter);
// "xlsx", "csv", "htm", "rtf", "txt".
QString exportExtension(ExportFormat format);
// The name the file is written under: "." and the extension appended unless the name already
// ends with them (letter case ignored).
QString withExportExtension(const QString &path, ExportFormat format);

// Writes the table (titles first, then every row, then the picture) to `path`, replacing the
// file. False with a reason in *error when the file (or the picture beside it) cannot be written.
bool writeExport(const ExportTable &table, ExportFormat format, const QString &path, QString *error = nullptr);

// Where a text export's picture goes: the file's path with its extension replaced by ".png".
QString picturePathFor(const QString &exportPath);

// The text formats on their own, as bytes (what writeExport writes for them).
QByteArray delimitedText(const ExportTable &table, QChar separator);  // BOM, CSV quoting or tabs
QByteArray htmlText(const ExportTable &table);
QByteArray rtfText(const ExportTable &table);

// The spreadsheet number format for a display format: thousands grouping as Excel writes it,
// fixed decimals kept, optional decimals (which Excel would show with a stray point) as General.
QString spreadsheetNumberFormat(const QString &displayFormat);

}  // namespace zq::client
