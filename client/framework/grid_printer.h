#pragma once
// Printing a grid: every row under the window's caption, the grid fitted to the page width
// (column widths in proportion to the grid's), rows as tall as their wrapped texts, the column
// titles on every page, the footer row after the last row, the table's picture (a report's chart)
// below it or on a page of its own, and "第N页，共M页" centred at the
// foot of each page. Measured in millimetres; the caption in 宋体 12 point bold, the page foot in
// 宋体 10 point, the body in 宋体 (the machine's CJK serif when 宋体 is not installed).
//
//   GridPrinter printer({caption, grid.exportTable(caption), grid.visibleFooterTexts()});
//   printer.preview(*ui.windows, this);              // the user prints from the preview
//   printer.printToPdf("/tmp/list.pdf");               // or straight to a file
#include "client/framework/grid_export.h"

#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

namespace zq::client {

class WindowRunner;

struct GridPrintJob {
    QString caption;     // the page header
    ExportTable table;   // columns (their widths give the proportions) and rows
    QStringList footer;  // the footer row, one text per column; empty: none
};

class GridPrinter {
public:
    explicit GridPrinter(GridPrintJob job);
    ~GridPrinter();
    GridPrinter(const GridPrinter &) = delete;
    GridPrinter &operator=(const GridPrinter &) = delete;

    // A4 portrait with 10 mm margins, the page set-up the grid prints on unless the user picks
    // another in the preview.
    static void preparePrinter(QPrinter &printer);
    // Pages the job takes on the printer's current page.
    int pageCount(QPrinter &printer) const;
    // Paints every page on the printer; returns the page count (0 when the printer cannot paint).
    int print(QPrinter &printer) const;
    // Writes the pages to a PDF file.
    bool printToPdf(const QString &path, QString *error = nullptr) const;
    // The print preview ("打印预览"), shown through the runner; the user prints from it. The
    // printer is the preview's: tests give it a PDF file to print into.
    int preview(WindowRunner &runner, QPrinter &printer, QWidget *parent = nullptr) const;

    // 宋体 when the machine has it (under either name), else the CJK serif it has, else a CJK sans.
    static QString chineseFontFamily();
    // "第N页，共M页".
    static QString pageFooterText(int page, int pages);

private:
    struct Layout;
    Layout layout(QPrinter &printer) const;
    GridPrintJob m_job;
};

}  // namespace zq::client
