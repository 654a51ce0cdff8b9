/*
 * Paints an ExportTable, its footer row and an optional picture onto A4 pages through a QPrinter.
 * layout() measures fonts, column widths and row heights for the given printer and splits the rows
 * into pages before anything is drawn. print() computes that layout afresh and paints each page in
 * order: caption, column titles, rows, footer row, picture, then the page number. preview()
 * connects the preview dialog's paint requests to print(), and printToPdf() sends the same
 * painting into a PDF file. Nothing is kept between calls, so a printer with another resolution or
 * page layout simply gets a new layout.
 */
#include "client/framework/grid_printer.h"

#include "client/framework/ui_context.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>

namespace zq::client {

namespace {

// Sizes in millimetres and points, turned into device units through unitsPerMm so the output looks
// the same at any printer resolution.
constexpr double kCellPaddingMm = 1.0;
constexpr double kHeaderGapMm = 4.0;
constexpr double kFooterGapMm = 3.0;
constexpr double kMarginMm = 10.0;
constexpr int kBodyPointSize = 9;
constexpr int kCaptionPointSize = 12;
constexpr int kPageFootPointSize = 10;
// Same default as the export writers, so printed column shares match the exported widths.
constexpr int kDefaultColumnPixels = 64;

QFont chineseFont(int pointSize, bool bold)
{
    QFont font(GridPrinter::chineseFontFamily());
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

// Only the horizontal part of the column's alignment is kept, with right winning over centre; text
// is always vertically centred and word-wrapped.
int textFlags(Qt::Alignment alignment)
{
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (alignment & Qt::AlignRight)
        horizontal = Qt::AlignRight;
    else if (alignment & Qt::AlignHCenter)
        horizontal = Qt::AlignHCenter;
    return int(horizontal | Qt::AlignVCenter) | Qt::TextWordWrap;
}

}  // namespace

// Where everything goes, in the printer's device units, worked out before the first page is
// painted so that every page knows how many there are.
struct GridPrinter::Layout {
    // Example: at 1200 dpi this is 1200 / 25.4 ≈ 47.2.
    double unitsPerMm = 1;
    QRectF page;  // the paintable area
    QFont bodyFont, titleFont, captionFont, pageFootFont;
    double captionHeight = 0;   // caption band, gap included
    double pageFootHeight = 0;  // page-foot band, gap included
    QVector<double> columnLeft, columnWidth;
    double titleRowHeight = 0;
    QVector<double> rowHeight;
    double footerRowHeight = 0;  // 0: no footer row
    // Covers rows firstRow to endRow - 1; a page with firstRow == endRow holds only the footer row
    // or the picture.
    struct Page {
        int firstRow;
        int endRow;
        bool footerRow;
        bool picture = false;  // the picture goes below what the page shows
        bool titles = true;    // the column titles head the page
    };
    QVector<Page> pages;
    QImage picture;
    QSizeF pictureSize;  // fitted to the page width and the body's height
};

GridPrinter::GridPrinter(GridPrintJob job) : m_job(std::move(job)) {}
GridPrinter::~GridPrinter() = default;

// Returns the first installed family from a fixed list, matched without regard to letter case; if
// none is installed, the default family of a plain QFont.
QString GridPrinter::chineseFontFamily()
{
    const QStringList families = QFontDatabase::families();
    for (const QString &wanted :
         {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
          QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")})
        if (families.contains(wanted, Qt::CaseInsensitive))
            return wanted;
    return QFont().defaultFamily();
}

// Example: page 3 of 7 gives "第3页，共7页".
QString GridPrinter::pageFooterText(int page, int pages)
{
    return QStringLiteral("第%1页，共%2页").arg(page).arg(pages);
}

// printToPdf calls this before printing; the paint rectangle that layout() measures comes from
// these margins.
void GridPrinter::preparePrinter(QPrinter &printer)
{
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter));
}

GridPrinter::Layout GridPrinter::layout(QPrinter &printer) const
{
    Layout l;
    const int dpi = printer.resolution();
    l.unitsPerMm = dpi / 25.4;
    const QRect paintRect = printer.pageLayout().paintRectPixels(dpi);
    // The origin is 0,0 because painting on a QPrinter is relative to its paintable area.
    l.page = QRectF(0, 0, paintRect.width(), paintRect.height());
    l.bodyFont = chineseFont(kBodyPointSize, false);
    l.titleFont = chineseFont(kBodyPointSize, true);
    l.captionFont = chineseFont(kCaptionPointSize, true);
    l.pageFootFont = chineseFont(kPageFootPointSize, false);
    const QFontMetricsF body(l.bodyFont, &printer), title(l.titleFont, &printer), caption(l.captionFont, &printer),
        foot(l.pageFootFont, &printer);
    const double padding = kCellPaddingMm * l.unitsPerMm;
    l.captionHeight = caption.height() + kHeaderGapMm * l.unitsPerMm;
    l.pageFootHeight = foot.height() + kFooterGapMm * l.unitsPerMm;

    // Fitted to the page width: each column keeps its share of the grid's width.
    const ExportTable &t = m_job.table;
    // Example: columns of 100 and 300 pixels on a page 2000 units wide get 500 and 1500; with no
    // columns the total stays 0 and no division happens.
    double totalPixels = 0;
    for (const ExportColumn &c : t.columns)
        totalPixels += c.widthPixels > 0 ? c.widthPixels : kDefaultColumnPixels;
    double left = l.page.left();
    for (const ExportColumn &c : t.columns) {
        const double w = totalPixels > 0
            ? l.page.width() * (c.widthPixels > 0 ? c.widthPixels : kDefaultColumnPixels) / totalPixels
            : 0;
        l.columnLeft.append(left);
        l.columnWidth.append(w);
        left += w;
    }

    // Rows stretch to their tallest wrapped cell.
    auto heightOf = [&](const QFontMetricsF &metrics, auto textAt) {
        double h = metrics.height();
        for (int c = 0; c < t.columns.size(); ++c) {
            const QString text = textAt(c);
            if (text.isEmpty())
                continue;
            const QRectF box(0, 0, std::max(1.0, l.columnWidth.at(c) - 2 * padding), 1e9);
            h = std::max(h, metrics.boundingRect(box, Qt::TextWordWrap, text).height());
        }
        return h + 2 * padding;
    };
    l.titleRowHeight = heightOf(title, [&](int c) { return t.columns.at(c).title; });
    l.rowHeight.reserve(t.rows.size());
    for (const QVector<ExportCell> &row : t.rows)
        l.rowHeight.append(heightOf(body, [&](int c) {
            // Boolean columns are drawn as tick boxes, not text, so their text does not affect the
            // row height.
            return c < row.size() && t.columns.at(c).kind != ExportValueKind::Boolean ? row.at(c).text : QString();
        }));
    if (!m_job.footer.isEmpty())
        l.footerRowHeight = heightOf(body, [&](int c) { return m_job.footer.value(c); });

    // Pages: the titles on each, as many rows as fit below them (at least one, however tall).
    const double bodyHeight = l.page.height() - l.captionHeight - l.pageFootHeight - l.titleRowHeight;
    int row = 0;
    const int rows = int(t.rows.size());
    // The do-while yields at least one page even when there are no rows.
    do {
        Layout::Page page{row, row, false};
        double used = 0;
        // A page's first row is always taken, even one taller than bodyHeight, so the loop always
        // moves on; each later row must fit in what remains.
        while (row < rows && (page.endRow == page.firstRow || used + l.rowHeight.at(row) <= bodyHeight)) {
            used += l.rowHeight.at(row);
            page.endRow = ++row;
        }
        // The footer row goes on the page holding the last row only if it fits under it; otherwise
        // a page with no rows is added carrying just the titles and the footer row.
        if (row == rows && l.footerRowHeight > 0 && used + l.footerRowHeight <= bodyHeight)
            page.footerRow = true;
        l.pages.append(page);
    } while (row < rows);
    if (l.footerRowHeight > 0 && !l.pages.constLast().footerRow)
        l.pages.append({rows, rows, true});

    // The picture under the last rows when it fits there, else on a page of its own.
    if (!m_job.table.picturePng.isEmpty() && l.picture.loadFromData(m_job.table.picturePng) && !l.picture.isNull()) {
        const double gap = kHeaderGapMm * l.unitsPerMm;
        const double room = l.page.height() - l.captionHeight - l.pageFootHeight - gap;
        // Scaled up or down until it fills either the page width or the height left under the
        // caption, page foot and gap, whichever limit comes first, keeping the aspect ratio.
        QSizeF size = QSizeF(l.picture.size()).scaled(QSizeF(l.page.width(), room), Qt::KeepAspectRatio);
        l.pictureSize = size;
        const Layout::Page &last = l.pages.constLast();
        double used = l.titleRowHeight + (last.footerRow ? l.footerRowHeight : 0);
        for (int r = last.firstRow; r < last.endRow; ++r)
            used += l.rowHeight.at(r);
        // used already counts the title row, so it is measured against bodyHeight plus that row;
        // when the picture does not fit, it goes on a page with no rows and no titles.
        if (used + gap + size.height() <= bodyHeight + l.titleRowHeight)
            l.pages.last().picture = true;
        else
            l.pages.append({rows, rows, false, true, false});
    }
    return l;
}

int GridPrinter::pageCount(QPrinter &printer) const { return int(layout(printer).pages.size()); }

int GridPrinter::print(QPrinter &printer) const
{
    const Layout l = layout(printer);
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    const ExportTable &t = m_job.table;
    const double padding = kCellPaddingMm * l.unitsPerMm;
    // Lines are 0.2 mm wide but never thinner than one device unit.
    const QPen gridPen(Qt::black, std::max(1.0, 0.2 * l.unitsPerMm));
    const int pages = int(l.pages.size());

    auto drawCellFrame = [&](const QRectF &cell) {
        painter.setPen(gridPen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cell);
    };
    auto drawTick = [&](const QRectF &cell, bool checked) {
        // The box side is 3 mm unless the cell minus its padding is lower than that; the tick is a
        // three-point polyline inside it.
        const double side = std::min(cell.height() - 2 * padding, 3.0 * l.unitsPerMm);
        const QRectF box(cell.center().x() - side / 2, cell.center().y() - side / 2, side, side);
        painter.setPen(QPen(Qt::black, std::max(1.0, 0.2 * l.unitsPerMm)));
        painter.drawRect(box);
        if (checked) {
            painter.setPen(QPen(Qt::black, std::max(1.0, 0.4 * l.unitsPerMm)));
            const QPointF points[] = {{box.left() + side * 0.2, box.top() + side * 0.55},
                                      {box.left() + side * 0.42, box.top() + side * 0.78},
                                      {box.left() + side * 0.82, box.top() + side * 0.22}};
            painter.drawPolyline(points, 3);
        }
    };

    for (int p = 0; p < pages; ++p) {
        // One painter serves every page, so a new page is started before each page but the first.
        if (p > 0)
            printer.newPage();
        const Layout::Page &page = l.pages.at(p);
        painter.setFont(l.captionFont);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(l.page.left(), l.page.top(), l.page.width(), l.captionHeight),
                         int(Qt::AlignHCenter | Qt::AlignTop), m_job.caption);

        double y = l.page.top() + l.captionHeight;
        painter.setFont(l.titleFont);
        // Titles are skipped on a picture-only page, so y stays right below the caption there.
        for (int c = 0; page.titles && c < t.columns.size(); ++c) {
            const QRectF cell(l.columnLeft.at(c), y, l.columnWidth.at(c), l.titleRowHeight);
            painter.fillRect(cell, QColor(0xE0, 0xE0, 0xE0));
            drawCellFrame(cell);
            painter.drawText(cell.adjusted(padding, padding, -padding, -padding), textFlags(Qt::AlignHCenter),
                             t.columns.at(c).title);
        }
        if (page.titles)
            y += l.titleRowHeight;

        painter.setFont(l.bodyFont);
        for (int r = page.firstRow; r < page.endRow; ++r) {
            const QVector<ExportCell> &row = t.rows.at(r);
            for (int c = 0; c < t.columns.size(); ++c) {
                const QRectF cell(l.columnLeft.at(c), y, l.columnWidth.at(c), l.rowHeight.at(r));
                drawCellFrame(cell);
                // Columns missing from a short row still get an empty frame.
                if (c >= row.size())
                    continue;
                if (t.columns.at(c).kind == ExportValueKind::Boolean) {
                    // A null value draws no box at all, unlike false, which draws an empty box.
                    if (!row.at(c).value.isNull())
                        drawTick(cell, row.at(c).value.toBool());
                    continue;
                }
                painter.drawText(cell.adjusted(padding, padding, -padding, -padding),
                                 textFlags(t.columns.at(c).alignment), row.at(c).text);
            }
            y += l.rowHeight.at(r);
        }
        if (page.footerRow) {
            for (int c = 0; c < t.columns.size(); ++c) {
                const QRectF cell(l.columnLeft.at(c), y, l.columnWidth.at(c), l.footerRowHeight);
                painter.fillRect(cell, QColor(0xF0, 0xF0, 0xF0));
                drawCellFrame(cell);
                painter.drawText(cell.adjusted(padding, padding, -padding, -padding),
                                 textFlags(t.columns.at(c).alignment), m_job.footer.value(c));
            }
            y += l.footerRowHeight;
        }
        if (page.picture) {
            // The gap is added only under a table; on a picture-only page the picture starts right
            // below the caption.
            if (page.titles)
                y += kHeaderGapMm * l.unitsPerMm;
            const QRectF target(l.page.left() + (l.page.width() - l.pictureSize.width()) / 2, y, l.pictureSize.width(),
                                l.pictureSize.height());
            painter.drawImage(target, l.picture);
        }

        painter.setFont(l.pageFootFont);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(l.page.left(), l.page.bottom() - l.pageFootHeight, l.page.width(), l.pageFootHeight),
                         int(Qt::AlignHCenter | Qt::AlignBottom), pageFooterText(p + 1, pages));
    }
    painter.end();
    // The number of pages painted; 0 only when the painter could not begin on the printer.
    return pages;
}

bool GridPrinter::printToPdf(const QString &path, QString *error) const
{
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setDocName(m_job.caption);
    // print returns 0 only when the painter cannot begin on the printer, which for PDF output
    // means the file could not be opened.
    if (print(printer) == 0) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

int GridPrinter::preview(WindowRunner &runner, QPrinter &printer, QWidget *parent) const
{
    // The dialog requests painting whenever it needs the pages, and each request lays the pages
    // out again for that printer. The connection ends with the dialog, which is destroyed before
    // this method returns, so capturing this is limited to this call.
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印预览"));
    dialog.setAccessibleName(QStringLiteral("打印预览"));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [this](QPrinter *target) { print(*target); });
    return runner.exec(dialog);
}

}  // namespace zq::client
