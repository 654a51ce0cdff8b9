/*
 * Lists the item rows (HP) in the grid from the shared item dataset, beside a type tree read from
 * its own ItemType dataset. SetTreeParam builds the tree's dataset and settings on the first call
 * and reloads the types on each call. Selecting a node sets m_condition and m_params, which
 * OpenDataSet writes into the list dataset's statement and parameters before the base window opens
 * it. The delete, the type menu's actions and the import hand their writes to ItemWrites,
 * ItemTypeWrites and DishImport and act only on a Done or accepted result. Editing uses a
 * TfrmItemEdit made afresh by each LoadEditForm.
 */
#include "client/masterdata/frm_hp.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/framework/data_grid.h"
#include "client/framework/db_tree.h"
#include "client/framework/item_attribute_columns.h"
#include "client/framework/wait_cursor.h"
#include "client/masterdata/dish_import_frm.h"
#include "client/masterdata/frm_item_edit.h"
#include "client/masterdata/item_type_frm.h"
#include "client/masterdata/operations/code_trees.h"
#include "client/masterdata/operations/dish_import.h"
#include "client/masterdata/operations/items.h"
#include "client/masterdata/operations/statements.h"
#include "client/session/core/global.h"
#include "client/session/core/session_records.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace zq::client {

using namespace masterdata;

TfrmHp::TfrmHp(const UiContext &ui, QWidget *parent) : TfrmComJbzl(ui, parent)
{
    // The list window shows its type tree for the window of this name.
    setObjectName(QStringLiteral("frmHp"));
    setWindowTitle(QStringLiteral("货品资料"));
    setTableName(QStringLiteral("HP"));
    aDel()->setVisible(true);

    // Each column is bound by its field name; the attribute columns the system function rights
    // allow are appended after these.
    grid()->setColumns({
        GridColumn(QStringLiteral("BH"), QStringLiteral("货品编号"), 70),
        GridColumn(QStringLiteral("PM"), QStringLiteral("货品名称"), 130),
        GridColumn(QStringLiteral("GG"), QStringLiteral("货品规格"), 70),
        GridColumn(QStringLiteral("DW"), QStringLiteral("单位"), 40),
        GridColumn(QStringLiteral("BARCODE"), QStringLiteral("条形码"), 80),
        GridColumn(QStringLiteral("aHPLBMC"), QStringLiteral("货品类别"), 80),
        GridColumn(QStringLiteral("ZJM"), QStringLiteral("助记码"), 60),
        GridColumn(QStringLiteral("JJ"), QStringLiteral("采购价"), 60),
        GridColumn(QStringLiteral("JQJ"), QStringLiteral("零售价"), 60),
        GridColumn(QStringLiteral("JJJ"), QStringLiteral("销售价"), 60),
        GridColumn(QStringLiteral("SX"), QStringLiteral("最低库存"), 60),
        GridColumn(QStringLiteral("XX"), QStringLiteral("最高库存"), 60),
        GridColumn(QStringLiteral("ZT"), QStringLiteral("使用中"), 50),
    });
    // Without a global context no attribute columns are added, and without data the grid gets no
    // dataset.
    if (ui.global)
        addItemAttributeColumns(*grid(), ui.global->SystemFunctionRight());
    if (ui.data)
        grid()->setDataSet(&ui.data->Hp());

    // The dish import, beyond the list window's own actions.
    m_aImport = new QAction(QStringLiteral("导入(&I)"), this);
    m_aImport->setIconText(QStringLiteral("导入"));
    m_aImport->setToolTip(QStringLiteral("从CSV文件导入菜品"));
    // Inserted before the exit action, so the import sits ahead of it on the tool bar.
    toolBar()->insertAction(aExit(), m_aImport);
    if (QToolButton *button = toolButton(m_aImport))
        button->setAccessibleName(QStringLiteral("导入"));
    connect(m_aImport, &QAction::triggered, this, [this] { guarded([this] { importDishes(); }); });

    // The type tree's context menu.
    m_typeMenu = new QMenu(this);
    m_aNewType = m_typeMenu->addAction(QStringLiteral("新增类别"));
    m_aRenameType = m_typeMenu->addAction(QStringLiteral("修改类别"));
    m_aDeleteType = m_typeMenu->addAction(QStringLiteral("删除类别"));
    tree()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_typeMenu->popup(tree()->viewport()->mapToGlobal(at)); });
    connect(m_aNewType, &QAction::triggered, this, [this] { guarded([this] { newType(); }); });
    connect(m_aRenameType, &QAction::triggered, this, [this] { guarded([this] { renameType(); }); });
    connect(m_aDeleteType, &QAction::triggered, this, [this] { guarded([this] { deleteType(); }); });
}

// The tree's data source is m_types, which this class owns; the derived members go before the base
// window and its tree, so the tree is detached first.
TfrmHp::~TfrmHp() { tree()->setDataSource(nullptr); }

void TfrmHp::FormCreate()
{
    TfrmComJbzl::FormCreate();
    // Larger than the other lists: a tenth off the height, a fifth off the width.
    const TNetCardInfo fallback;
    // Without an app context, a default TNetCardInfo gives the size.
    const TNetCardInfo &app = context().app ? *context().app : fallback;
    resize(app.windowSizeFromMainClient(10, 5));
}

void TfrmHp::SetTreeParam()
{
    if (!context().data)
        return;
    // The dataset and the tree's settings are made only once; later calls just reload the types.
    if (!m_types) {
        m_types = std::make_unique<ClientDataSet>(QStringLiteral("ItemType"), &context().data->cn(),
                                                  QStringLiteral("pItemType"));
        m_types->setPacketRecords(-1);
        TstDBTree &types = *tree();
        types.setZncSortType(TTreeSortType::tsSortByField);
        types.setZncDataInfo({QStringLiteral("ItemType"), QStringLiteral("ParentCode"), QStringLiteral("TypeName"),
                              QStringLiteral("TypeName")});
        // Where a root node exists, reloadTypeTree expands and selects it.
        types.setZncOptions(stRootNode);
        types.setDataSource(m_types.get());
    }
    reloadTypeTree();
}

void TfrmHp::reloadTypeTree()
{
    WaitCursor wait;
    // Closing and reopening reads the types afresh, so a type added, renamed or deleted shows at
    // once.
    m_types->close();
    m_types->open();
    if (const DbTreeNode *root = tree()->RootNode()) {
        tree()->expandNode(root);
        tree()->selectNode(root);
    }
}

void TfrmHp::OpenDataSet()
{
    if (ClientDataSet *ds = DataSet()) {
        // Set on every open, so a reopen (for example after an import) keeps the type filter last
        // chosen. The parameters are cleared first, so a type key from an earlier selection does
        // not stay bound when all items are listed.
        ds->setCommandText(kItemList.sql(m_condition));
        ds->clearParams();
        for (auto it = m_params.cbegin(); it != m_params.cend(); ++it)
            ds->setParam(it.key(), it.value());
    }
    TfrmComJbzl::OpenDataSet();
}

void TfrmHp::TreeNodeSelected(bool all)
{
    const QString key = tree()->GetKeyValue(tree()->selectedNode());
    // An empty key, which is the case for the root "全部" or for no selection, lists every item: the
    // condition is empty and there are no parameters.
    if (all || key.isEmpty()) {
        m_condition.clear();
        m_params.clear();
    } else {
        // The type and the types directly under it; the grandchildren's items are not listed.
        m_condition = kItemListOfType;
        // The single parameter, ItemType, is bound to the selected node's key.
        m_params = {{QStringLiteral("ItemType"), key}};
    }
    OpenDataSet();
}

void TfrmHp::LoadEditForm(const QString &mode)
{
    // A new edit form is made for each call and handed to setEditForm before the base loads it.
    setEditForm(std::make_unique<TfrmItemEdit>(context()));
    TfrmComJbzl::LoadEditForm(mode);
}

void TfrmHp::aDelExecute()
{
    const QString caption = QStringLiteral("资料删除");
    ClientDataSet *ds = DataSet();
    // A closed or empty list has no row to delete.
    if (!ds || !ds->isActive() || ds->isEmpty()) {
        context().messages->error(QStringLiteral("请选择左边网格内一条记录！"), caption);
        return;
    }
    // No is the default button, so a plain Enter does not delete.
    if (context().messages->question(QStringLiteral("确定要删除此项资料吗?"), caption,
                                     MessageButton::Yes | MessageButton::No, MessageButton::No)
        != MessageButton::Yes)
        return;
    // The ID is read while the row is still the current one.
    const QVariant id = ds->value(QStringLiteral("ID"));
    // The row leaves the local list first; deleteItem then writes the delete, and on any result
    // other than Done cancelUpdates brings the row back.
    ds->remove();
    WaitCursor wait;
    ItemWrites writes(*context().data, *context().messages);
    if (writes.deleteItem(*ds, id) != WriteResult::Done)
        ds->cancelUpdates();  // the item stays, in the list too
    // Runs after either outcome, so the buttons follow the list as it now stands.
    SetButton();
}

// ---- the type tree's menu

void TfrmHp::newType()
{
    // Mode "I" with an empty key and name. The tree is reloaded whether or not the dialog was
    // accepted.
    TfrmItemTypeEdit dialog(context(), QStringLiteral("I"), QString(), QString(), this);
    context().windows->exec(dialog);
    reloadTypeTree();
}

void TfrmHp::renameType()
{
    const DbTreeNode *node = tree()->selectedNode();
    // Mode "E" gets the selected node's key and caption; with no node selected, both are empty.
    TfrmItemTypeEdit dialog(context(), QStringLiteral("E"), tree()->GetKeyValue(node),
                            node ? node->caption() : QString(), this);
    context().windows->exec(dialog);
    reloadTypeTree();
}

void TfrmHp::deleteType()
{
    const DbTreeNode *node = tree()->selectedNode();
    const QString key = tree()->GetKeyValue(node);
    // The root and no selection give an empty key, and nothing is deleted.
    if (key.isEmpty())
        return;
    // A type with children is refused here, before any write; a type still used by items is left
    // to the write to refuse.
    if (node->hasChildren()) {
        context().messages->warning(kTypeHasChildrenMessage);
        return;
    }
    WaitCursor wait;
    ItemTypeWrites writes(*context().data, *context().messages);
    // Only a Done result reloads the tree; otherwise it stays as it was.
    if (writes.deleteType(QVariant(key)) == WriteResult::Done)
        reloadTypeTree();
}

// ---- the import

void TfrmHp::importDishes()
{
    FileDialogRequest request;
    request.caption = QStringLiteral("导入菜品");
    request.filters = {QStringLiteral("CSV文件 (*.csv)"), QStringLiteral("所有文件 (*)")};
    // The CSV filter is preselected.
    request.selectedFilter = request.filters.first();
    const FileDialogAnswer answer = context().files->openFile(this, request);
    // An empty path means the dialog was cancelled.
    if (answer.path.isEmpty())
        return;
    QFile file(answer.path);
    if (!file.open(QIODevice::ReadOnly)) {
        context().messages->error(QStringLiteral("无法打开文件：%1").arg(answer.path));
        return;
    }
    DishImport import(*context().data, *context().messages);
    DishImportPreview preview;
    {
        WaitCursor wait;
        preview = import.preview(file.readAll());
    }
    // A non-empty preview error stops before any dialog, with nothing imported.
    if (!preview.error.isEmpty()) {
        context().messages->warning(preview.error);
        return;
    }
    TfrmDishImport dialog(context(), preview, this);
    // Only an accepted dialog reopens the list, under the current type condition, to show the new
    // items.
    if (context().windows->exec(dialog) == QDialog::Accepted)
        OpenDataSet();
}

}  // namespace zq::client
