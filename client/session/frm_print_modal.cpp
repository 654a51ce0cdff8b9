/*
 * Shows the print templates table in the shared list window so that rows can be looked at and
 * deleted: the constructor fixes the table, the three columns and the data set, and hides the
 * adding and changing actions. FormShow runs the base showing first and then hides the status tabs
 * and the banner.
 */
#include "client/session/frm_print_modal.h"

#include "client/data/data_module.h"
#include "client/framework/data_grid.h"

#include <QAction>
#include <QLabel>
#include <QTabBar>

namespace zq::client {

TfrmPrintModal::TfrmPrintModal(const UiContext &ui, QWidget *parent) : TfrmComJbzl(ui, parent)
{
    setObjectName(QStringLiteral("frmPrintModal"));
    setWindowTitle(QStringLiteral("打印模板设置"));
    setTableName(QStringLiteral("pub_PrintModal"));
    // The templates are made by the documents' printing; here they are only looked at.
    aNew()->setVisible(false);
    aModify()->setVisible(false);
    aDel()->setVisible(true);
    grid()->setColumns({GridColumn(QStringLiteral("SystemName"), QStringLiteral("系统名称"), 140),
                        GridColumn(QStringLiteral("ObjectName"), QStringLiteral("对象名称"), 120),
                        GridColumn(QStringLiteral("FileName"), QStringLiteral("模板文件"), 220)});
    // Without a data module the grid is left with no data set.
    if (ui.data)
        grid()->setDataSet(&ui.data->Pub_PrintModal());
}

TfrmPrintModal::~TfrmPrintModal() = default;

// The hiding comes after the base FormShow, so that it has the last word over whatever that call
// shows.
void TfrmPrintModal::FormShow()
{
    TfrmComJbzl::FormShow();
    statusTabs()->hide();
    banner()->hide();
}

}  // namespace zq::client
