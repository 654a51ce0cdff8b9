/*
 * Builds the modal tree maintenance window. A data-aware tree sits beside tabbed list and detail
 * pages, and all of them are bound to one master ClientDataSet that setDataSet hands over. On the
 * first show, FormShow replaces four of the dataset's event handlers with wrappers that call the
 * virtual hooks, remember the row key and refuse any post not started by the window's own save;
 * closing or destruction puts the saved handlers back. Saving posts the row and applies the change
 * log at once, and a refused apply puts the row back into editing. Keys reach FormKeyDown through
 * a KeyPreview and are matched against the sequence stored in each action's data.
 */
#include "client/framework/tree_model_frm.h"

#include "client/data/messages.h"
#include "client/framework/com_jbzl.h"
#include "client/framework/data_grid.h"
#include "client/framework/field_binding.h"
#include "client/framework/grid_actions.h"
#include "client/framework/key_preview.h"
#include "client/framework/safe_application.h"
#include "client/framework/wait_cursor.h"
#include "client/session/core/global.h"
#include "client/session/core/open_windows.h"
#include "client/session/core/session_records.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zq::client {

namespace {

// Fixed pixel width of the tree; the pages take the rest of the row because they are added with
// stretch 1.
constexpr int kTreeWidth = 217;

// Shared by the tree's change veto and by the beforePost guard, so both refusals read the same.
const QString kEditingNoMove = QStringLiteral("数据处于编辑状态，不能移动节点！");

}  // namespace

TTreeModelFrm::TTreeModelFrm(const UiContext &ui, QWidget *parent) : QDialog(parent), m_ui(ui)
{
    setModal(true);
    setObjectName(QStringLiteral("TreeModelFrm"));
    // Bound detail boxes read through this source (see addFieldRow), and its state and data
    // signals keep the actions' enabled states current.
    m_source = new DataSource(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(m_toolBar);

    m_aEdit = makeAction(QStringLiteral("编辑"));
    m_aAdd = makeAction(QStringLiteral("增加"), QKeySequence(Qt::CTRL | Qt::Key_N));
    m_aSave = makeAction(QStringLiteral("保存"), QKeySequence(Qt::CTRL | Qt::Key_S));
    m_aCancel = makeAction(QStringLiteral("取消"));
    m_aDelete = makeAction(QStringLiteral("删除"), QKeySequence(Qt::CTRL | Qt::Key_D));
    m_aFind = makeAction(QStringLiteral("查找"));
    m_aFilter = makeAction(QStringLiteral("过滤"));
    m_aPrint = makeAction(QStringLiteral("打印"));
    m_aExportExcel = makeAction(QStringLiteral("导出为Excel"));
    m_aExportSql = makeAction(QStringLiteral("导出为SQL文本"));
    m_aSelect = makeAction(QStringLiteral("选中"));
    m_aBack = makeAction(QStringLiteral("返回"), QKeySequence(Qt::Key_Escape));
    m_aPrior = makeAction(QStringLiteral("前条"), QKeySequence(Qt::CTRL | Qt::Key_Up));
    m_aNext = makeAction(QStringLiteral("后条"), QKeySequence(Qt::CTRL | Qt::Key_Down));

    // Only these eight go straight onto the tool bar; the two exports live in the drop-down of
    // m_exportButton, and prior/next get no button.
    for (QAction *action : {m_aEdit, m_aAdd, m_aSave, m_aCancel, m_aDelete, m_aFind, m_aFilter, m_aPrint})
        m_toolBar->addAction(action);
    m_exportButton = new QToolButton(m_toolBar);
    m_exportButton->setObjectName(QStringLiteral("btnExport"));
    m_exportButton->setText(QStringLiteral("数据导出"));
    m_exportButton->setAccessibleName(m_exportButton->text());
    m_exportButton->setPopupMode(QToolButton::InstantPopup);
    auto *exportMenu = new QMenu(m_exportButton);
    exportMenu->addAction(m_aExportExcel);
    exportMenu->addAction(m_aExportSql);
    m_exportButton->setMenu(exportMenu);
    m_toolBar->addWidget(m_exportButton);
    m_toolBar->addAction(m_aSelect);
    m_toolBar->addAction(m_aBack);
    // Both stay hidden until a subclass shows the SQL export or SetSelectMode(true) shows "选中".
    m_aExportSql->setVisible(false);
    m_aSelect->setVisible(false);
    // Keys only: the window dispatches every key itself (FormKeyDown).
    addAction(m_aPrior);
    addAction(m_aNext);

    auto *body = new QHBoxLayout;
    body->setSpacing(2);
    m_tree = new TstDBTree(m_ui.messages, this);
    m_tree->setObjectName(QStringLiteral("stDBTree1"));
    m_tree->setAccessibleName(QStringLiteral("树形目录"));
    m_tree->setFixedWidth(kTreeWidth);
    m_tree->setZncOptions(stRootNode | stMutexExpand);
    {
        const QStyle *style = this->style();
        const QIcon open = style->standardIcon(QStyle::SP_DirOpenIcon);
        const QIcon closed = style->standardIcon(QStyle::SP_DirClosedIcon);
        const QIcon leaf = style->standardIcon(QStyle::SP_FileIcon);
        m_tree->setImages({open, closed, leaf, leaf});
    }
    // The tree asks before moving its selection; treeMayChange vetoes the move while a row is
    // being edited.
    m_tree->setOnChanging([this](const DbTreeNode *target) { return treeMayChange(target); });
    body->addWidget(m_tree);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_listPage = new QWidget(m_pages);
    auto *listLayout = new QVBoxLayout(m_listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_grid = new DataGrid(m_listPage);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setFooterVisible(false);
    // Messages is optional throughout the class, so each use of it is guarded like this one.
    if (m_ui.messages)
        tellGridErrors(*m_grid, *m_ui.messages);
    listLayout->addWidget(m_grid);
    m_pages->addTab(m_listPage, QStringLiteral("列表"));
    m_detailPage = new QWidget(m_pages);
    m_detailLayout = new QFormLayout(m_detailPage);
    m_pages->addTab(m_detailPage, QStringLiteral("详细资料"));
    body->addWidget(m_pages, 1);
    layout->addLayout(body, 1);

    // Every action runs through guarded, so a failure is shown or stops quietly instead of leaving
    // the slot as an exception.
    connect(m_aEdit, &QAction::triggered, this, [this] { guarded([this] { aEditExecute(); }); });
    connect(m_aAdd, &QAction::triggered, this, [this] { guarded([this] { aAddExecute(); }); });
    connect(m_aSave, &QAction::triggered, this, [this] { guarded([this] { aSaveExecute(); }); });
    connect(m_aCancel, &QAction::triggered, this, [this] { guarded([this] { aCancelExecute(); }); });
    connect(m_aDelete, &QAction::triggered, this, [this] { guarded([this] { aDeleteExecute(); }); });
    connect(m_aFind, &QAction::triggered, this, [this] { guarded([this] { aFindExecute(); }); });
    connect(m_aFilter, &QAction::triggered, this, [this] { guarded([this] { aFilterExecute(); }); });
    connect(m_aPrint, &QAction::triggered, this, [this] { guarded([this] { aPrintExecute(); }); });
    connect(m_aExportExcel, &QAction::triggered, this, [this] { guarded([this] { exportToSpreadsheet(); }); });
    connect(m_aExportSql, &QAction::triggered, this, [this] { guarded([this] { exportToSqlText(); }); });
    connect(m_aSelect, &QAction::triggered, this, [this] { guarded([this] { selectAndClose(); }); });
    connect(m_aBack, &QAction::triggered, this, [this] { guarded([this] { aBackExecute(); }); });
    connect(m_aPrior, &QAction::triggered, this, [this] { guarded([this] { aPriorExecute(); }); });
    connect(m_aNext, &QAction::triggered, this, [this] { guarded([this] { aNextExecute(); }); });
    // Activating a row picks it and closes in select mode, and otherwise opens the detail page.
    connect(m_grid, &DataGrid::rowActivated, this, [this] {
        if (m_selectMode)
            guarded([this] { selectAndClose(); });
        else
            guarded([this] { aEditExecute(); });
    });
    // A click also relocates, so clicking the node that is already current still moves the dataset
    // back to its row.
    connect(m_tree, &QTreeView::clicked, this, [this] { onTreeCurrentChanged(); });
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { onTreeCurrentChanged(); });
    connect(m_source, &DataSource::stateChange, this, [this] { updateActions(); });
    connect(m_source, &DataSource::dataChange, this, [this] { updateActions(); });
    connect(m_source, &DataSource::dataSetChanged, this, [this] { updateActions(); });

    // The preview sees each key before the focused control; FormKeyDown answers true to consume
    // it.
    m_keys = new KeyPreview(this, [this](QKeyEvent &key, QWidget *target) { return FormKeyDown(key, target); });
    updateActions();
}

TTreeModelFrm::~TTreeModelFrm()
{
    // The dataset's own handlers go back first, then grid, tree and source are unbound before
    // their widgets are destroyed.
    detachEvents();
    m_grid->setDataSet(nullptr);
    m_tree->setDataSource(nullptr);
    m_source->setDataSet(nullptr);
}

QAction *TTreeModelFrm::makeAction(const QString &text, const QKeySequence &key)
{
    auto *action = new QAction(text, this);
    action->setIconText(text);
    // Shown in menus and tool tips; the window dispatches the keys itself.
    if (!key.isEmpty())
        action->setToolTip(text + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QLatin1Char(')'));
    // The key is kept in data() rather than set as a shortcut; FormKeyDown compares against it.
    // Actions without a key store an empty sequence.
    action->setData(key);
    return action;
}

void TTreeModelFrm::setDataSet(ClientDataSet *dataSet)
{
    // The old dataset gets its saved handlers back before m_dataSet changes. The new one's
    // handlers are taken only in FormShow.
    detachEvents();
    m_dataSet = dataSet;
    m_source->setDataSet(dataSet);
    m_grid->setDataSet(dataSet);
    m_tree->setDataSource(dataSet);
    updateActions();
}

void TTreeModelFrm::setTreeFields(const TDataInfo &info)
{
    // The sort type first: any type but "by field" clears the sort field.
    m_tree->setZncSortType(info.SortField.isEmpty() ? TTreeSortType::tsSortByKey : TTreeSortType::tsSortByField);
    m_tree->setZncDataInfo(info);
}

void TTreeModelFrm::SetSelectMode(bool on)
{
    // Turning the mode off only hides "选中"; the texts set by an earlier call stay.
    m_selectMode = on;
    m_aSelect->setVisible(on);
    if (on) {
        m_aSelect->setText(QStringLiteral("选中退出"));
        m_aSelect->setIconText(QStringLiteral("选中退出"));
        m_aBack->setText(QStringLiteral("取消退出"));
        m_aBack->setIconText(QStringLiteral("取消退出"));
    }
}

void TTreeModelFrm::selectAndClose()
{
    // Set before GetSearchModalValue so the subclass sees it. The values are read before accept(),
    // because done() closes the dataset.
    m_selected = true;
    GetSearchModalValue();
    accept();
}

void TTreeModelFrm::addFieldRow(const QString &label, QWidget *control, const QString &fieldName)
{
    // The box added before this one (null for the first) is passed along, then m_lastField moves
    // on to this box.
    addBoundRow(m_detailLayout, label, control, m_source, fieldName, m_lastField);
    m_lastField = control;
}

bool TTreeModelFrm::guarded(const std::function<void()> &step) { return runGuarded(m_ui.messages, step); }

bool TTreeModelFrm::isEditing() const
{
    // Only the Edit and Insert states count, and a missing dataset counts as not editing.
    return m_dataSet && (m_dataSet->state() == DataSetState::Edit || m_dataSet->state() == DataSetState::Insert);
}

void TTreeModelFrm::updateActions()
{
    // Save and Cancel are the exact opposite of the rest. Prior, next, select and back are not
    // touched here.
    const bool editing = isEditing();
    m_aSave->setEnabled(editing);
    m_aCancel->setEnabled(editing);
    for (QAction *action : {m_aAdd, m_aDelete, m_aPrint, m_aEdit, m_aFind, m_aFilter})
        action->setEnabled(!editing);
    m_exportButton->setEnabled(!editing);
    m_aExportExcel->setEnabled(!editing);
    m_aExportSql->setEnabled(!editing);
}

// ---- show and close

void TTreeModelFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first non-spontaneous show runs FormShow; a window restored by the system or shown
    // again skips it.
    if (event->spontaneous() || m_shown)
        return;
    m_shown = true;
    guarded([this] { FormShow(); });
}

void TTreeModelFrm::FormShow()
{
    // The wait cursor lasts until FormShow returns.
    WaitCursor wait;
    // 1.
    m_grid->setFooterVisible(false);
    m_pages->setCurrentWidget(m_listPage);
    // 2.
    attachEvents();
    if (m_dataSet && !m_dataSet->isActive())
        m_dataSet->open();
    m_tree->expandAll();
    m_tree->setFocus(Qt::OtherFocusReason);
    // After expanding, the node of the dataset's current row is selected so the tree and the list
    // start on the same row.
    if (const DbTreeNode *node = m_tree->NodeOfCurrentRow())
        m_tree->selectNode(node);
    // 3. The grid's titles are centred sort buttons already.
    // 4. Two thirds of the main window's client area, as the list windows.
    const QSize size = m_ui.app ? m_ui.app->listWindowSize() : TNetCardInfo().listWindowSize();
    resize(size);
    // 6.
    if (m_ui.global) {
        // The caption is kept as it was at show time, so closeDataSet reports the same caption
        // even if the title changes later.
        m_registeredCaption = windowTitle();
        m_ui.global->ShowMDIWindowObj().windowShown(m_registeredCaption);
    }
    updateActions();
}

void TTreeModelFrm::attachEvents()
{
    // A second call does nothing, so the saved handlers are never overwritten with the window's
    // own.
    if (!m_dataSet || m_eventsTaken)
        return;
    m_savedEvents = m_dataSet->events();
    m_eventsTaken = true;
    // The four handlers below replace the originals outright and do not call them; every other
    // handler stays as saved.
    DataSetEvents own = m_savedEvents;
    own.onNewRecord = [this](ClientDataSet &ds) {
        // A null key marks the row as added, which SaveRefused reads from rememberedKey().
        m_rememberedKey = QVariant();
        dsOnNewRecord(ds);
    };
    own.beforeEdit = [this](ClientDataSet &ds) {
        dsBeforeEdit(ds);
        // A row added and refused, in editing again, still has no key of its own on the server.
        const int row = ds.recNo();
        const bool added = row >= 0 && ds.rowStatus(row) == RowStatus::Inserted;
        m_rememberedKey = added ? QVariant() : ds.value(m_tree->zncDataInfo().KeyField);
    };
    own.beforePost = [this](ClientDataSet &ds) {
        // Only the window's own save posts: leaving the row by another way (the list) while it is
        // being edited would keep the row on this workstation only.
        if (!m_saving) {
            if (m_ui.messages)
                m_ui.messages->warning(kEditingNoMove);
            throw AbortOperation();
        }
        // The subclass checks run before the tree's BeforePost, so a check that throws leaves the
        // tree untouched.
        dsBeforePost(ds);
        m_tree->BeforePost();
    };
    own.beforeDelete = [this](ClientDataSet &ds) {
        dsBeforeDelete(ds);
        // Taken after the subclass hook, and read from the row about to go.
        m_rememberedKey = ds.value(m_tree->zncDataInfo().KeyField);
    };
    m_dataSet->setEvents(own);
}

void TTreeModelFrm::detachEvents()
{
    // The flag is cleared even without a dataset, so a later attachEvents starts fresh.
    if (m_dataSet && m_eventsTaken)
        m_dataSet->setEvents(m_savedEvents);
    m_eventsTaken = false;
}

void TTreeModelFrm::closeDataSet()
{
    // Handlers are restored before closing, so the close runs the dataset's original handlers, not
    // the window's.
    detachEvents();
    if (m_dataSet) {
        m_grid->setDataSet(nullptr);
        m_tree->setDataSource(nullptr);
        m_source->setDataSet(nullptr);
        m_dataSet->close();
    }
    // Reported only if FormShow registered the window, and then cleared so it is reported once.
    if (m_ui.global && !m_registeredCaption.isNull()) {
        m_ui.global->ShowMDIWindowObj().windowClosed(m_registeredCaption);
        m_registeredCaption = QString();
    }
}

void TTreeModelFrm::done(int result)
{
    // Cleanup runs once however often done is called. QDialog::done runs even when closing the
    // dataset fails, because guarded absorbs the failure.
    if (!m_closed) {
        m_closed = true;
        guarded([this] { closeDataSet(); });
    }
    QDialog::done(result);
}

// ---- the tree

bool TTreeModelFrm::treeMayChange(const DbTreeNode *)
{
    // Returning false keeps the tree's current selection.
    if (!isEditing())
        return true;
    if (m_ui.messages)
        m_ui.messages->warning(kEditingNoMove);
    return false;
}

void TTreeModelFrm::onTreeCurrentChanged()
{
    // While a row is being edited the dataset cursor must stay put, so the tree does not relocate
    // it.
    if (isEditing())
        return;
    guarded([this] { LocateNode(); });
}

void TTreeModelFrm::LocateNode()
{
    if (!m_dataSet || !m_dataSet->isActive())
        return;
    const QString key = m_tree->GetKeyValue(m_tree->selectedNode());
    // A node with no key leaves the dataset on its current row.
    if (key.isEmpty())
        return;
    // The key goes to the dataset as a value, never into a statement; nothing to quote.
    static_cast<void>(m_dataSet->locate(m_tree->zncDataInfo().KeyField, key));  // a gone row stays where it is
}

void TTreeModelFrm::GetSearchModalValue() {}

// ---- actions

void TTreeModelFrm::aEditExecute() { m_pages->setCurrentWidget(m_detailPage); }

void TTreeModelFrm::aAddExecute()
{
    if (!m_dataSet)
        return;
    // Opening here lets "增加" work even if the dataset was closed.
    if (!m_dataSet->isActive())
        m_dataSet->open();
    m_pages->setCurrentWidget(m_detailPage);
    m_dataSet->append();
}

// Empty hooks; subclasses override the ones they need.
void TTreeModelFrm::dsOnNewRecord(ClientDataSet &) {}
void TTreeModelFrm::dsBeforeEdit(ClientDataSet &) {}
void TTreeModelFrm::dsBeforePost(ClientDataSet &) {}
void TTreeModelFrm::dsBeforeDelete(ClientDataSet &) {}
QVariant TTreeModelFrm::NextKey() { return {}; }

void TTreeModelFrm::SaveRefused(ClientDataSet &dataSet, bool wasNew)
{
    const QString keyField = m_tree->zncDataInfo().KeyField;
    // Nothing is restored when no key field is configured or the dataset lacks it.
    if (keyField.isEmpty() || dataSet.fieldIndex(keyField) < 0)
        return;
    if (wasNew) {
        // A null NextKey leaves the key the user typed.
        if (const QVariant next = NextKey(); !next.isNull())
            dataSet.setValue(keyField, next);
    } else if (!m_rememberedKey.isNull()) {
        dataSet.setValue(keyField, m_rememberedKey);
    }
}

// Zero errors tolerated: success only when applyUpdates reports none.
bool TTreeModelFrm::ApplyChanges(ClientDataSet &dataSet) { return dataSet.applyUpdates(0) == 0; }

bool TTreeModelFrm::aSaveExecute()
{
    if (!m_dataSet || !m_dataSet->isActive())
        return false;
    ClientDataSet &ds = *m_dataSet;
    const bool posting = isEditing();
    // Taken before post, because post leaves Insert state. The row status also catches a row
    // added, posted and refused earlier.
    const bool wasNew =
        ds.state() == DataSetState::Insert || (ds.recNo() >= 0 && ds.rowStatus(ds.recNo()) == RowStatus::Inserted);
    if (posting) {
        // Lets the beforePost guard through. Every exit path resets it, so later posts from
        // elsewhere are refused again.
        m_saving = true;
        try {
            ds.post();
        } catch (const AbortOperation &) {
            m_saving = false;
            return false;  // a check refused it and has said why; the row stays in editing
        } catch (...) {
            m_saving = false;
            throw;
        }
        m_saving = false;
    }
    // Also sends rows posted earlier but never accepted, so "保存" with nothing in editing still
    // retries them.
    if (ds.hasChanges()) {
        WaitCursor wait;
        if (!ApplyChanges(ds)) {
            // What the user typed stays, in editing, for another try or "取消".
            if (ds.recNo() >= 0 && ds.rowStatus(ds.recNo()) != RowStatus::Unchanged) {
                // Re-entering editing runs the beforeEdit wrapper before SaveRefused reads
                // rememberedKey().
                ds.edit();
                SaveRefused(ds, wasNew);
            }
            m_pages->setCurrentWidget(m_detailPage);
            return false;
        }
    }
    // The tree is told only when this call posted a row; a retry of earlier changes leaves it
    // alone.
    if (posting) {
        m_tree->AfterPost();
        if (const DbTreeNode *node = m_tree->NodeOfCurrentRow())
            m_tree->selectNode(node);
    }
    emit saved();
    return true;
}

void TTreeModelFrm::aCancelExecute()
{
    if (!m_dataSet || !m_dataSet->isActive())
        return;
    // The open edit is cancelled first, then the whole change log is discarded, including rows
    // refused earlier.
    if (isEditing())
        m_dataSet->cancel();
    m_dataSet->cancelUpdates();
}

void TTreeModelFrm::aDeleteExecute()
{
    if (!m_dataSet || !m_dataSet->isActive() || isEditing())
        return;
    const DbTreeNode *node = m_tree->selectedNode();
    // A node with children is refused before the user is asked anything.
    if (node && node->hasChildren()) {
        if (m_ui.messages)
            m_ui.messages->show({QStringLiteral("存在子节点，不能删除！"), QStringLiteral("删除出错"),
                                 MessageIcon::Critical, MessageButton::Ok});
        return;
    }
    if (m_dataSet->isEmpty())
        return;
    const MessageButton answer = m_ui.messages->question(QStringLiteral("确定要删除吗?"), QStringLiteral("资料删除"),
                                                         MessageButton::Yes | MessageButton::No, MessageButton::No);
    if (answer != MessageButton::Yes)
        return;
    deleteCurrentRow();
}

bool TTreeModelFrm::deleteCurrentRow()
{
    ClientDataSet &ds = *m_dataSet;
    // The tree hears BeforeDelete before the removal; AfterDelete comes only after the server
    // accepts it.
    m_tree->BeforeDelete();
    ds.remove();
    WaitCursor wait;
    // ApplyChanges overrides tell a delete from a save by isDeleting(), so the flag is set only
    // around the apply and reset on every path.
    m_deleting = true;
    bool applied = false;
    try {
        applied = ApplyChanges(ds);
    } catch (...) {
        m_deleting = false;
        // On an exception the removed row is restored before the failure goes up to guarded.
        ds.cancelUpdates();
        throw;
    }
    m_deleting = false;
    if (!applied) {
        // The server kept the row: it comes back, and so does its place in the tree.
        ds.cancelUpdates();
        return false;
    }
    m_tree->AfterDelete();
    emit saved();
    return true;
}

void TTreeModelFrm::aFindExecute() { findInGrid(m_ui, *m_grid, m_dataSet, this); }

void TTreeModelFrm::aFilterExecute() { filterGrid(m_ui, *m_grid, m_dataSet, nullptr, this); }

void TTreeModelFrm::aPrintExecute() { previewGrid(*m_grid, windowTitle(), m_ui, this); }

void TTreeModelFrm::exportToSpreadsheet() { exportGridWithDialog(*m_grid, windowTitle(), m_ui, this); }

void TTreeModelFrm::exportToSqlText()
{
    // Any tree window with a table name: its caption is not asked.
    exportTableScriptWithDialog(m_ui, this, windowTitle(), m_tableName, m_dataSet);
}

void TTreeModelFrm::aBackExecute()
{
    // The user is asked only when a row is in editing or changes are still unsent. Yes saves
    // first, and a refused save keeps the window open.
    if (m_dataSet && m_dataSet->isActive() && (isEditing() || m_dataSet->hasChanges())) {
        const MessageButton answer = m_ui.messages->question(QStringLiteral("确定要退出吗?"), QStringLiteral("退出"),
                                                             MessageButton::Yes | MessageButton::No, MessageButton::No);
        if (answer != MessageButton::Yes)
            return;
        if (!aSaveExecute())
            return;  // refused: what was typed stays on screen
    }
    // The base reject is called directly; this class's reject() would run aBackExecute again.
    QDialog::reject();
}

void TTreeModelFrm::reject()
{
    // Esc and the close box both end up here, so leaving always goes through the unsaved-row
    // check.
    guarded([this] { aBackExecute(); });
}

void TTreeModelFrm::aPriorExecute()
{
    if (!m_dataSet || !m_dataSet->isActive() || isEditing())
        return;
    m_dataSet->prior();
    // "前条" disables itself at the first row, and a step back always makes "后条" usable again.
    m_aPrior->setEnabled(!m_dataSet->bof());
    m_aNext->setEnabled(true);
}

void TTreeModelFrm::aNextExecute()
{
    if (!m_dataSet || !m_dataSet->isActive() || isEditing())
        return;
    m_dataSet->next();
    // Mirror of aPriorExecute: disabled at the last row, and "前条" re-enabled.
    m_aNext->setEnabled(!m_dataSet->eof());
    m_aPrior->setEnabled(true);
}

bool TTreeModelFrm::RequireField(ClientDataSet &dataSet, const QString &fieldName, QWidget *box)
{
    const int index = dataSet.fieldIndex(fieldName);
    // A field the dataset lacks is not required: false, with no warning.
    if (index < 0)
        return false;
    const QVariant value = dataSet.value(index);
    // Filled means non-null, valid and non-empty as text, so a 0 reads as "0" and passes, while an
    // empty string fails.
    if (!value.isNull() && value.isValid() && !value.toString().isEmpty())
        return false;
    QString label = fieldName;
    // The first binding whose field matches without regard to case gives the label; with none, the
    // field name is shown.
    for (FieldBinding *binding : FieldBinding::bindingsIn(this)) {
        if (binding->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0) {
            label = binding->label();
            break;
        }
    }
    if (m_ui.messages)
        m_ui.messages->warning(QStringLiteral("字段 [%1] 不能为空！").arg(label));
    // The detail page is brought forward so the focused box is visible.
    if (box) {
        m_pages->setCurrentWidget(m_detailPage);
        box->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

// ---- keys

bool TTreeModelFrm::FormKeyDown(QKeyEvent &key, QWidget *)
{
    const QKeySequence pressed(key.keyCombination());
    // Only these six keyed actions are dispatched. A match is consumed even when disabled, so
    // Ctrl+S outside editing never reaches the focused control.
    for (QAction *action : {m_aAdd, m_aSave, m_aDelete, m_aBack, m_aPrior, m_aNext}) {
        if (action->data().value<QKeySequence>() != pressed)
            continue;
        if (action->isEnabled())
            action->trigger();
        return true;
    }
    return false;
}

}  // namespace zq::client
