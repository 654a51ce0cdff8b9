/*
 * Grid toolbar actions: print preview, export to a file, find and filter. Each works on a grid and
 * its dataset and draws on the UiContext's services. Most of them return an empty or false result
 * without any dialog when a service or an active dataset they need is missing. Print and export
 * both build on the grid's exportTable, with the caller's picture attached.
 */
#include "client/framework/grid_actions.h"

#include "client/data/client_dataset.h"
#include "client/data/messages.h"
#include "client/framework/data_grid.h"
#include "client/framework/find_public.h"
#include "client/framework/grid_export.h"
#include "client/framework/grid_printer.h"
#include "client/framework/king_filter.h"
#include "client/framework/ui_context.h"

#include <QPrinter>

namespace zq::client {

namespace {

// Silent when the context has no message service. The message has only an OK button.
void tell(const UiContext &ui, const QString &text)
{
    if (!ui.messages)
        return;
    MessageRequest request;
    request.text = text;
    request.buttons = MessageButton::Ok;
    ui.messages->show(request);
}

}  // namespace

GridPrintJob gridPrintJob(const DataGrid &grid, const QString &caption, const QByteArray &picturePng)
{
    GridPrintJob job;
    job.caption = caption;
    job.table = grid.exportTable(caption);
    job.table.picturePng = picturePng;
    // The footer texts come from the grid's visible footer cells.
    job.footer = grid.visibleFooterTexts();
    return job;
}

int previewGrid(const DataGrid &grid, const QString &caption, const UiContext &ui, QWidget *parent, QPrinter *printer,
                const QByteArray &picturePng)
{
    if (!ui.windows)
        return 0;
    const GridPrinter gridPrinter(gridPrintJob(grid, caption, picturePng));
    // A printer given by the caller is used as it is. Otherwise a high-resolution printer is
    // prepared here and named after the caption.
    if (printer)
        return gridPrinter.preview(*ui.windows, *printer, parent);
    QPrinter own(QPrinter::HighResolution);
    GridPrinter::preparePrinter(own);
    own.setDocName(caption);
    return gridPrinter.preview(*ui.windows, own, parent);
}

QString exportGridWithDialog(const DataGrid &grid, const QString &caption, const UiContext &ui, QWidget *parent,
                             const QByteArray &picturePng)
{
    ClientDataSet *dataSet = grid.dataSet();
    // A missing, inactive or empty dataset is refused with a message before any file dialog opens.
    if (!dataSet || !dataSet->isActive() || dataSet->isEmpty()) {
        tell(ui, QStringLiteral("没有数据,不能导出！"));
        return {};
    }
    if (!ui.files)
        return {};
    FileDialogRequest request;
    request.caption = QStringLiteral("另存为");
    request.fileName = caption;
    request.filters = exportFileFilters();
    request.selectedFilter = request.filters.constFirst();
    const FileDialogAnswer answer = ui.files->saveFile(parent, request);
    if (answer.path.isEmpty())
        return {};
    // A filter that names no known format falls back to Xlsx. The returned path is the one
    // actually written, with that format's extension applied.
    const ExportFormat format = exportFormatForFilter(answer.selectedFilter).value_or(ExportFormat::Xlsx);
    const QString path = withExportExtension(answer.path, format);
    QString error;
    bool written = false;
    try {
        ExportTable table = grid.exportTable(caption);
        table.picturePng = picturePng;
        written = writeExport(table, format, path, &error);
    } catch (const RequestError &) {
        written = false;  // the rows could not all be fetched
    }
    if (!written) {
        tell(ui, QStringLiteral("生成文件时发生错误，请确保文件路径正确且没被锁定!"));
        return {};
    }
    return path;
}

void findInGrid(const UiContext &ui, DataGrid &grid, ClientDataSet *dataSet, QWidget *parent)
{
    if (!dataSet || !dataSet->isActive())
        return;
    QString text;
    // Each call starts with empty text and the first column. The result of the dialog is
    // discarded.
    int column = 0;
    TfrmFindPublic::execute(ui, grid, *dataSet, text, column, parent);
}

bool filterGrid(const UiContext &ui, DataGrid &grid, ClientDataSet *dataSet, FilterMemory *memory, QWidget *parent)
{
    if (!dataSet || !dataSet->isActive())
        return false;
    TKingFilterDialog filter(ui);
    filter.DataSet = dataSet;
    filter.DBGridEH = &grid;
    // The dialog's own memory is replaced only when a memory is given.
    if (memory)
        filter.Memory = memory;
    filter.execute(parent);
    // True whenever the dialog was shown, whatever the user did in it.
    return true;
}

}  // namespace zq::client
