#pragma once
// The read-only grid every list, report and picker window shows: a table over a client dataset
// that selects whole rows, with centred titles that sort the dataset when clicked, an optional
// footer row (sums over all rows, or fixed texts), tick boxes for yes/no fields, and the
// dataset's current row as its own.
//
//   DataGrid grid;
//   grid.setColumns({{"aPM", "品名", 160}, {"SL", "数量", 60, "#,0.###"},
//                    {"cJE", "金额", 80, "#,0.00", FooterKind::Sum}});
//   grid.setDataSet(&data.CY_KD());           // rows arrive packet by packet as the grid scrolls
//   applyListFooterRule(grid, windowTitle());  // "JE" columns summed, "合计" in the first column
//
// Anything that needs every row (footer sums, export, print, sorting) fetches the rest of the
// rows first; looking at the grid fetches only what is scrolled into view. The dataset must
// outlive the grid or be taken away first with setDataSet(nullptr).
#include "client/framework/grid_export.h"
#include "client/framework/title_sort.h"

#include <QColor>
#include <QString>
#include <QVector>
#include <QWidget>
#include <memory>

class QTableView;

namespace zq::client {

class ClientDataSet;
class DataSetTableModel;
class Messages;

enum class FooterKind {
    None,
    Sum,   // the sum of the column's field over every row, in the footer format
    Text,  // a fixed text (footerText)
};

struct GridColumn {
    GridColumn() = default;
    GridColumn(const QString &field, const QString &columnTitle = {}, int widthPixels = 0, const QString &format = {},
               FooterKind footerKind = FooterKind::None)
        : fieldName(field), title(columnTitle), width(widthPixels), displayFormat(format), footer(footerKind)
    {}

    QString fieldName;
    QString title;  // empty: the field name
    int width = 0;  // pixels; 0: sized to the title and the first rows
    // Numeric columns: the format of the cells ("#,0.00", see formatFloat); empty: the dataset's
    // display text (its own numeric format).
    QString displayFormat;
    FooterKind footer = FooterKind::None;
    QString footerText;  // FooterKind::Text
    // FooterKind::Sum: the sum's format; empty: displayFormat, then the dataset's numeric format.
    QString footerFormat;
    bool visible = true;
};

class DataGrid : public QWidget {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    ClientDataSet *dataSet() const;
    void setDataSet(ClientDataSet *dataSet);

    // The columns, in order. Empty: one column per field of the dataset (titled by field name),
    // made again whenever the dataset's fields change; settings given to such a column stay with
    // its field.
    void setColumns(const QVector<GridColumn> &columns);
    QVector<GridColumn> columns() const;
    int columnCount() const;
    GridColumn column(int index) const;
    void setColumn(int index, const GridColumn &column);
    int columnOfField(const QString &fieldName) const;  // case ignored; -1 when none

    // Cells as the grid shows them: the column's format applied; yes/no fields as the dataset's
    // display text ("True"/"False" unless the dataset says otherwise), though drawn as tick boxes.
    int rowCount() const;  // rows fetched so far
    QString cellText(int row, int column) const;
    bool isTickColumn(int column) const;
    Qt::CheckState tickState(int row, int column) const;  // Unchecked for other columns

    // Title-click sorting (on by default).
    bool titleSortEnabled() const;
    void setTitleSortEnabled(bool enabled);
    // What a click on the column's title does; the mark its title then shows.
    SortMark clickTitle(int column);
    SortMark sortMark(int column) const;

    // Footer row.
    bool footerVisible() const;
    void setFooterVisible(bool visible);
    QColor footerColor() const;
    void setFooterColor(const QColor &color);
    // The footer's text of a column: a sum (fetching every row first), a fixed text or nothing.
    QString footerText(int column) const;

    // The dataset's current row; the grid's selection follows it and moves it.
    int currentRow() const;
    bool setCurrentRow(int row);

    // Every row (fetched first) and the visible columns with their titles, as the writers take it.
    ExportTable exportTable(const QString &title) const;
    // The footer's texts of the visible columns (empty when the footer is hidden).
    QStringList visibleFooterTexts() const;

    QTableView *view() const;
    DataSetTableModel *model() const;

signals:
    void currentRowChanged(int row);
    // Double click or Enter on a row.
    void rowActivated(int row);
    // A title was clicked and the dataset sorted.
    void sorted(int column, zq::client::SortMark mark);
    // The grid could not move the dataset (a pending edit failed to post, a packet failed).
    void dataSetError(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    friend class GridFooter;
    friend class GridDelegate;
};

// The rules below work on the grid's columns as they are: call them after setColumns(), or, for
// columns made from the fields, once the dataset is open.
//
// The list window's footer (its creation rule): unless the caption contains "资料", every column
// whose field name contains "JE" shows its sum, the first column shows "合计", and the footer row
// is shown in the list's footer colour. Without such a column nothing changes.
void applyListFooterRule(DataGrid &grid, const QString &windowCaption);
// The report window's rules. At creation: columns titled with "价" or "金额", or whose field names
// contain "PRICE" or "JE" (case ignored), get the format "0.00"; "JE" columns show their sum in
// "#,0.00", the first column "合计", and the footer row is shown in the button face colour.
void applyReportCreationRule(DataGrid &grid);
// After a report ran: fields named with "DJ" or "JE" show "#,0.00", with "SL" "#,0.###".
void applyReportResultFormats(DataGrid &grid);

// The list window's footer colour: the Windows colour value 15724519 (0x00EFEFE7, blue-green-red).
QColor listFooterColor();

// Tells the grid's failures (a packet that could not be fetched, a row that could not be left, a
// sort over rows that could not all be read) as error boxes with their reason through
// `messages`, which must outlive the grid: once per reading of the rows, and only after the event
// that met the failure is done, as such failures may arise while the grid paints.
void tellGridErrors(DataGrid &grid, Messages &messages);

}  // namespace zq::client
