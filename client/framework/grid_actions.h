#pragma once
// What the list and report windows' "打印" and "导出为Excel"/"导出Excel" do with their grid, so
// that every window does it the same way through its UiContext (messages, file dialog, modal
// windows).
#include <QByteArray>
#include <QString>

class QPrinter;
class QWidget;

namespace zq::client {

class ClientDataSet;
class DataGrid;
class FilterMemory;
struct UiContext;
struct GridPrintJob;

// Every row (fetched first), the visible columns and the footer row of the grid, under the caption;
// `picturePng` (a chart shown with the grid) after the rows.
GridPrintJob gridPrintJob(const DataGrid &grid, const QString &caption, const QByteArray &picturePng = {});

// Opens the print preview of the grid through ui.windows; the user prints from it. `printer`
// (optional) is the preview's printer, e.g. one writing a PDF file; by default a printer of this
// machine. Returns the preview's result. `picturePng`: printed after the rows.
int previewGrid(const DataGrid &grid, const QString &caption, const UiContext &ui, QWidget *parent = nullptr,
                QPrinter *printer = nullptr, const QByteArray &picturePng = {});

// The spreadsheet export: no rows: "没有数据,不能导出！". Otherwise the save dialog proposes the
// caption as the name and offers the six file types; the file is written in the chosen type,
// its extension appended unless the name already ends with it. A failure to write shows
// "生成文件时发生错误，请确保文件路径正确且没被锁定!". Returns the path written, or empty.
// `picturePng`: exported with the rows (see grid_export.h).
QString exportGridWithDialog(const DataGrid &grid, const QString &caption, const UiContext &ui,
                             QWidget *parent = nullptr, const QByteArray &picturePng = {});

// "查找": the find dialog over the grid's rows (nothing while the dataset is closed).
void findInGrid(const UiContext &ui, DataGrid &grid, ClientDataSet *dataSet, QWidget *parent);

// "过滤": the filter dialog over the grid's rows, remembering its conditions in `memory` (the
// program-wide memory when null). False when the dataset is closed and nothing was shown.
bool filterGrid(const UiContext &ui, DataGrid &grid, ClientDataSet *dataSet, FilterMemory *memory, QWidget *parent);

}  // namespace zq::client
