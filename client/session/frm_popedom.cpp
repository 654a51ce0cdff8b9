/*
 * Assigns rights to user groups, using a grid over the data module's shared group dataset, a
 * checkable tree of functions and a checkable tree of operations. The editor object holds the
 * checks and knows what has changed; both trees are built from it, and each item carries its index
 * into the editor's vectors under kIndexRole. Widget signals are passed on to the editor, and
 * m_building keeps the trees' own refreshes from coming back as user changes. Apply sends the
 * editor's grants to GroupRights, moving to another group offers to apply first, and groups are
 * added or modified through TfrmUserGroupEdit and deleted through GroupRights.
 */
#include "client/session/frm_popedom.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/framework/data_grid.h"
#include "client/framework/safe_application.h"
#include "client/framework/ui_context.h"
#include "client/framework/wait_cursor.h"
#include "client/session/frm_user_group_edit.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zq::client {

namespace {

const QString kCaption = QStringLiteral("权限分配");
// Item data role holding the item's index into the editor's node or operation vector; the handlers
// read it back to find what was clicked.
constexpr int kIndexRole = Qt::UserRole + 1;

// A one-column tree with no header, used for both the functions and the operations.
QTreeWidget *checkTree(const QString &objectName, const QString &accessibleName, QWidget *parent)
{
    auto *tree = new QTreeWidget(parent);
    tree->setObjectName(objectName);
    tree->setAccessibleName(accessibleName);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    return tree;
}

Qt::CheckState stateOf(bool checked) { return checked ? Qt::Checked : Qt::Unchecked; }

}  // namespace

// The editor gets a function that asks GroupRights for the operations of a kind.
TfrmPopedom::TfrmPopedom(UiContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_rights(*context.data),
      m_editor([this](const QString &kind) { return m_rights.operations(kind); })
{
    setObjectName(QStringLiteral("frmPopedom"));
    setWindowTitle(kCaption);
    resize(900, 560);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each toolbar action gets a name and, when one is given, a shortcut that works anywhere in
    // this window: Insert adds a group and Ctrl+Delete deletes one.
    auto action = [this](const char *name, const QString &text, const QKeySequence &key = {}) {
        auto *a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        m_toolBar->addAction(a);
        return a;
    };
    m_aAdd = action("aAddGroup", QStringLiteral("增加用户组 "), QKeySequence(Qt::Key_Insert));
    m_aModify = action("aModifyGroup", QStringLiteral("修改用户组  "));
    m_aDelete = action("aDeleteGroup", QStringLiteral("删除用户组"), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    m_aSelect = action("aSelect", QStringLiteral(" 选中 "));
    m_aBack = action("aBack", QStringLiteral(" 返回 "));

    m_banner = new QLabel(kCaption, this);
    m_banner->setObjectName(QStringLiteral("lblBanner"));
    QFont bannerFont = m_banner->font();
    bannerFont.setBold(true);
    bannerFont.setPointSize(bannerFont.pointSize() + 4);
    m_banner->setFont(bannerFont);
    m_banner->setStyleSheet(QStringLiteral("color: purple"));

    m_groups = new DataGrid(this);
    m_groups->setObjectName(QStringLiteral("grdGroups"));
    m_groups->setAccessibleName(QStringLiteral("用户组"));
    m_groups->setColumns({GridColumn(QStringLiteral("gName"), QStringLiteral("用户组"), 110),
                          GridColumn(QStringLiteral("mc"), QStringLiteral("所属部门"), 100)});
    // The grid works on the data module's group dataset, which this window shares and does not
    // own; the grid is detached and the dataset closed when the window closes.
    m_groupData = &context.data->AppUserGroup();
    m_groups->setDataSet(m_groupData);
    // Errors the grid raises are shown through the message service.
    tellGridErrors(*m_groups, *context.messages);

    m_functions = checkTree(QStringLiteral("tvFunctions"), QStringLiteral("功能"), this);
    m_operations = checkTree(QStringLiteral("tvOperations"), QStringLiteral("操作"), this);
    // The filter lets Y and N check and uncheck the current function from the keyboard.
    m_functions->installEventFilter(this);

    auto *splitter = new QSplitter(this);
    splitter->addWidget(m_groups);
    splitter->addWidget(m_functions);
    splitter->addWidget(m_operations);
    splitter->setSizes({230, 360, 280});

    m_apply = new QPushButton(QStringLiteral("应用[&A]"), this);
    m_apply->setObjectName(QStringLiteral("btnApply"));
    m_apply->setEnabled(false);
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_apply);
    buttons->addWidget(m_close);

    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(m_toolBar);
    layout->addWidget(m_banner);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    // Each handler runs through guarded, which passes it to runGuarded together with the message
    // service; Apply, Back and Close are connected without it.
    connect(m_aAdd, &QAction::triggered, this, [this] { guarded([this] { addGroup(); }); });
    connect(m_aModify, &QAction::triggered, this, [this] { guarded([this] { modifyGroup(); }); });
    connect(m_aDelete, &QAction::triggered, this, [this] { guarded([this] { deleteGroup(); }); });
    connect(m_aBack, &QAction::triggered, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] { applyRights(); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_groups, &DataGrid::currentRowChanged, this, [this] { guarded([this] { groupChanged(); }); });
    connect(m_groups, &DataGrid::rowActivated, this, [this] { guarded([this] { modifyGroup(); }); });
    connect(m_functions, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *item) { guarded([this, item] { onFunctionChanged(item); }); });
    connect(m_functions, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { guarded([this, current] { onFunctionCurrent(current); }); });
    connect(m_functions, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem *item) { guarded([this, item] { onFunctionExpanded(item); }); });
    connect(m_operations, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *item) { guarded([this, item] { onOperationChanged(item); }); });
}

TfrmPopedom::~TfrmPopedom()
{
    // The grid is detached before the dataset it shows is closed; when m_closed is set, done has
    // already closed it.
    m_groups->setDataSet(nullptr);
    if (!m_closed && m_groupData)
        m_groupData->close();
}

// Runs one step through runGuarded with the message service and returns what that gives.
bool TfrmPopedom::guarded(const std::function<void()> &step) { return runGuarded(m_context.messages, step); }

void TfrmPopedom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The groups are read once, on the first show the program makes; later shows keep the window
    // as it is.
    if (event->spontaneous() || m_shown)
        return;
    m_shown = true;
    guarded([this] {
        WaitCursor wait;
        // Closing and reopening reads the groups afresh; the first group becomes current when
        // there is one.
        m_groupData->close();
        m_groupData->open();
        if (!m_groupData->isEmpty())
            m_groupData->first();
        loadRights();
    });
    // Kept outside the guarded step, so the buttons match the dataset even when loading failed.
    updateActions();
}

void TfrmPopedom::done(int result)
{
    // m_closed makes the detach and the close happen once, either here or in the destructor.
    if (!m_closed) {
        m_closed = true;
        m_groups->setDataSet(nullptr);
        m_groupData->close();
    }
    QDialog::done(result);
}

void TfrmPopedom::updateActions()
{
    // Modify and Delete need a current group; Apply also needs checks that the editor reports as
    // changed.
    const bool hasGroups = m_groupData->isActive() && !m_groupData->isEmpty();
    m_aModify->setEnabled(hasGroups);
    m_aDelete->setEnabled(hasGroups);
    m_apply->setEnabled(hasGroups && m_editor.changed());
}

void TfrmPopedom::groupChanged()
{
    // Row moves caused by reloadGroups are ignored here; reloadGroups calls this once it has
    // finished.
    if (m_reloading)
        return;
    const qint64 id =
        m_groupData->isActive() && !m_groupData->isEmpty() ? m_groupData->asInteger(QStringLiteral("ID")) : 0;
    // If the same group stays current, the loaded rights and any changes not yet applied are kept.
    if (id == m_groupId)
        return;
    // The question is about the group being left: m_groupId still holds it, so applyRights saves
    // to that group before loadRights moves m_groupId on. Any answer but Yes drops the changes.
    if (m_groupId != 0 && m_editor.changed()
        && m_context.messages->question(QStringLiteral("是否保存对当前资料的修改?"), QStringLiteral("资料保存"))
            == MessageButton::Yes)
        applyRights();
    loadRights();
}

void TfrmPopedom::loadRights()
{
    // 0 means there is no current group; the editor then gets an empty function list and both
    // trees come out empty.
    m_groupId = m_groupData->isActive() && !m_groupData->isEmpty() ? m_groupData->asInteger(QStringLiteral("ID")) : 0;
    {
        WaitCursor wait;
        m_editor.load(m_groupId != 0 ? m_rights.functionTree(m_groupId) : QVector<FunctionRow>());
    }
    buildFunctionTree();
    buildOperationTree();
    updateActions();
}

void TfrmPopedom::buildFunctionTree()
{
    // m_building stays on while items are made, so the itemChanged signals from setCheckState do
    // not reach onFunctionChanged.
    m_building = true;
    m_functions->clear();
    // clear deleted the marked item, so the pointer is dropped too.
    m_marked = nullptr;
    const QVector<FunctionNode> &nodes = m_editor.nodes();
    // One slot per editor node, null until its item is made; a slot still null after the loop
    // belongs to a node left out of the tree.
    m_functionItems = QVector<QTreeWidgetItem *>(nodes.size(), nullptr);
    // Parents come before their children in key order; a child whose parent comes later is
    // placed once its parent is there.
    QVector<int> pending;
    for (int i = 0; i < nodes.size(); ++i)
        pending.append(i);
    while (!pending.isEmpty()) {
        QVector<int> later;
        for (int i : std::as_const(pending)) {
            const int parent = nodes.at(i).parent;
            if (parent >= 0 && !m_functionItems.at(parent)) {
                later.append(i);
                continue;
            }
            auto *item =
                parent >= 0 ? new QTreeWidgetItem(m_functionItems.at(parent)) : new QTreeWidgetItem(m_functions);
            item->setText(0, nodes.at(i).row.name);
            item->setData(0, kIndexRole, i);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, stateOf(nodes.at(i).checked));
            m_functionItems[i] = item;
        }
        // A pass that places nothing ends the loop, and nodes whose parent is never placed, as in
        // a cycle, stay out of the tree. For example, with node 0 whose parent is 1 and node 1 a
        // root, the first pass places 1 and defers 0, and the second places 0 under it.
        if (later.size() == pending.size())
            break;
        pending = later;
    }
    m_building = false;
}

// Rebuilt whole from the editor's operations, by the same parent-first passes as the function
// tree, each time the current function or a function check changes.
void TfrmPopedom::buildOperationTree()
{
    m_building = true;
    m_operations->clear();
    const QVector<OperationItem> &items = m_editor.operations();
    m_operationItems = QVector<QTreeWidgetItem *>(items.size(), nullptr);
    QVector<int> pending;
    for (int i = 0; i < items.size(); ++i)
        pending.append(i);
    while (!pending.isEmpty()) {
        QVector<int> later;
        for (int i : std::as_const(pending)) {
            const int parent = items.at(i).parent;
            if (parent >= 0 && !m_operationItems.at(parent)) {
                later.append(i);
                continue;
            }
            auto *item =
                parent >= 0 ? new QTreeWidgetItem(m_operationItems.at(parent)) : new QTreeWidgetItem(m_operations);
            item->setText(0, items.at(i).caption());
            item->setData(0, kIndexRole, i);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, stateOf(items.at(i).checked));
            m_operationItems[i] = item;
        }
        if (later.size() == pending.size())
            break;
        pending = later;
    }
    // Only the first top-level operation starts expanded.
    if (m_operations->topLevelItemCount() > 0)
        m_operations->topLevelItem(0)->setExpanded(true);
    m_building = false;
}

void TfrmPopedom::showFunctionChecks()
{
    // Updates every item's check, not only the one clicked, so that whatever else the editor
    // changed along with it shows too; m_building keeps these updates from coming back as clicks.
    m_building = true;
    const QVector<FunctionNode> &nodes = m_editor.nodes();
    for (int i = 0; i < nodes.size() && i < m_functionItems.size(); ++i) {
        if (m_functionItems.at(i))
            m_functionItems.at(i)->setCheckState(0, stateOf(nodes.at(i).checked));
    }
    m_building = false;
}

void TfrmPopedom::showOperationChecks()
{
    // The same refresh for the operation tree after one operation has changed.
    m_building = true;
    const QVector<OperationItem> &items = m_editor.operations();
    for (int i = 0; i < items.size() && i < m_operationItems.size(); ++i) {
        if (m_operationItems.at(i))
            m_operationItems.at(i)->setCheckState(0, stateOf(items.at(i).checked));
    }
    m_building = false;
}

// m_marked is the item marked last; buildFunctionTree resets it when the items are deleted.
void TfrmPopedom::markSelected(QTreeWidgetItem *item)
{
    // The selected function underlined in blue, the others as they are.
    if (m_marked) {
        QFont font = m_marked->font(0);
        font.setUnderline(false);
        m_marked->setFont(0, font);
        m_marked->setForeground(0, QBrush());
    }
    m_marked = item;
    if (item) {
        QFont font = item->font(0);
        font.setUnderline(true);
        item->setFont(0, font);
        item->setForeground(0, QBrush(Qt::blue));
    }
}

void TfrmPopedom::onFunctionChanged(QTreeWidgetItem *item)
{
    if (m_building || !item)
        return;
    const int node = item->data(0, kIndexRole).toInt();
    const bool checked = item->checkState(0) == Qt::Checked;
    // itemChanged also fires for changes other than the check, so only a check that differs from
    // the editor's goes on, and an index outside the editor's nodes is ignored.
    if (node < 0 || node >= m_editor.nodes().size() || m_editor.nodes().at(node).checked == checked)
        return;
    m_editor.setFunctionChecked(node, checked);
    showFunctionChecks();
    // The operation tree is rebuilt from the editor after the change, and the state of Apply
    // follows.
    buildOperationTree();
    updateActions();
}

void TfrmPopedom::onFunctionCurrent(QTreeWidgetItem *current)
{
    if (m_building)
        return;
    // Changes of font and colour emit itemChanged, so m_building is set while the mark moves.
    m_building = true;
    markSelected(current);
    m_building = false;
    // The editor is told the selected node, or -1 when no item is current, before the operation
    // tree is rebuilt from it.
    m_editor.select(current ? current->data(0, kIndexRole).toInt() : -1);
    buildOperationTree();
}

void TfrmPopedom::onFunctionExpanded(QTreeWidgetItem *item)
{
    if (m_building || !item)
        return;
    // The editor returns the nodes whose items are to be collapsed when this one opens; indexes
    // outside the tree, or without an item, are skipped.
    const QVector<int> siblings = m_editor.expand(item->data(0, kIndexRole).toInt());
    for (int sibling : siblings) {
        if (sibling >= 0 && sibling < m_functionItems.size() && m_functionItems.at(sibling))
            m_functionItems.at(sibling)->setExpanded(false);
    }
}

void TfrmPopedom::onOperationChanged(QTreeWidgetItem *item)
{
    if (m_building || !item)
        return;
    const int index = item->data(0, kIndexRole).toInt();
    const bool checked = item->checkState(0) == Qt::Checked;
    if (index < 0 || index >= m_editor.operations().size() || m_editor.operations().at(index).checked == checked)
        return;
    m_editor.setOperationChecked(index, checked);
    showOperationChecks();
    updateActions();
}

bool TfrmPopedom::eventFilter(QObject *watched, QEvent *event)
{
    // Y and N without modifiers set the current function's check and are consumed; setCheckState
    // emits itemChanged, so the change takes the same path as a click. Other keys pass on.
    if (watched == m_functions && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        QTreeWidgetItem *current = m_functions->currentItem();
        if (current && key->modifiers() == Qt::NoModifier && (key->key() == Qt::Key_Y || key->key() == Qt::Key_N)) {
            current->setCheckState(0, key->key() == Qt::Key_Y ? Qt::Checked : Qt::Unchecked);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QTreeWidgetItem *TfrmPopedom::functionItem(const QString &nodeNo) const
{
    // Looks the node up by number through the editor; null when the number is unknown or the node
    // was left out of the tree.
    const int node = m_editor.findNode(nodeNo);
    return node >= 0 && node < m_functionItems.size() ? m_functionItems.at(node) : nullptr;
}

QTreeWidgetItem *TfrmPopedom::operationItem(const QString &itemNo) const
{
    const int index = m_editor.findOperation(itemNo);
    return index >= 0 && index < m_operationItems.size() ? m_operationItems.at(index) : nullptr;
}

bool TfrmPopedom::applyRights()
{
    // With no current group there is nothing to apply, and the result is false.
    if (m_groupId == 0)
        return false;
    GroupRights::Result result;
    try {
        WaitCursor wait;
        // The server's date goes along with the grants.
        result = m_rights.apply(m_groupId, m_editor.grants(), m_context.data->GetServerDate());
    } catch (const RequestError &error) {
        m_context.messages->error(error.message(), kCaption);
        return false;
    }
    switch (result.status) {
    case GroupRights::Result::Status::Done:
        // After markApplied the editor no longer reports changes, so Apply is disabled again.
        m_editor.markApplied();
        updateActions();
        return true;
    // Unknown means the connection broke during the save, so it cannot be told whether the rights
    // were stored; the message asks the user to reopen the window.
    case GroupRights::Result::Status::Unknown:
        m_context.messages->error(QStringLiteral("与服务器的连接中断，不能确定权限是否已保存，请重新打开后查看！\n")
                                      + result.error,
                                  kCaption);
        return false;
    // Any other status shows the server's error text.
    default:
        m_context.messages->error(result.error, kCaption);
        return false;
    }
}

void TfrmPopedom::editGroup(const QString &mode)
{
    TfrmUserGroupEdit form(m_context);
    form.setDataSet(m_groupData);
    form.setMode(mode);
    // Counts as saved when the form was accepted or had already applied before it closed.
    const bool saved = m_context.windows->exec(form) == QDialog::Accepted || form.Applied();
    // Returns to the group the form reports, such as a newly added one, and otherwise to the
    // current group.
    if (saved)
        reloadGroups(form.ResultID().isValid() ? form.ResultID().toLongLong() : m_groupId);
}

void TfrmPopedom::addGroup() { editGroup(QStringLiteral("A")); }

void TfrmPopedom::modifyGroup()
{
    if (m_groupData->isActive() && !m_groupData->isEmpty())
        editGroup(QStringLiteral("M"));
}

void TfrmPopedom::reloadGroups(qint64 currentId)
{
    {
        WaitCursor wait;
        m_reloading = true;
        // Clears m_reloading when the block is left, even when open or locate throws, so
        // groupChanged is not shut off for good.
        struct Done {
            bool &flag;
            ~Done() { flag = false; }
        } done{m_reloading};
        m_groupData->close();
        m_groupData->open();
        // When no group is asked for, or the wanted one is gone, the first group becomes current.
        if (currentId == 0 || !m_groupData->locate(QStringLiteral("ID"), currentId)) {
            if (!m_groupData->isEmpty())
                m_groupData->first();
        }
    }
    // The rights shown stay (with what is not applied yet) while their group is still current.
    groupChanged();
    updateActions();
}

void TfrmPopedom::deleteGroup()
{
    if (!m_groupData->isActive() || m_groupData->isEmpty())
        return;
    const qint64 id = m_groupData->asInteger(QStringLiteral("ID"));
    const QString inUse = QStringLiteral("用户组被【用户管理】引用,不能删除！");
    const QString refusedCaption = QStringLiteral("资料删除失败");
    // Checked before asking; an InUse answer from the delete itself is reported the same way.
    if (m_rights.groupInUse(id)) {
        m_context.messages->warning(inUse, refusedCaption);
        return;
    }
    // No is the default button, so Enter does not delete.
    if (m_context.messages->question(QStringLiteral("确定要删除此用户组别吗?"), QStringLiteral("资料删除"),
                                     MessageButton::Yes | MessageButton::No, MessageButton::No)
        != MessageButton::Yes)
        return;
    GroupRights::Result result;
    {
        WaitCursor wait;
        result = m_rights.deleteGroup(id);
    }
    switch (result.status) {
    case GroupRights::Result::Status::Done:
        break;
    case GroupRights::Result::Status::InUse:
        m_context.messages->warning(inUse, refusedCaption);
        return;
    default:
        m_context.messages->error(result.error, refusedCaption);
        return;
    }
    // The deleted group's rights are gone with it: nothing to ask about.
    m_editor.load({});
    // With m_groupId at 0, groupChanged inside reloadGroups asks nothing and loads the group that
    // becomes current.
    m_groupId = 0;
    reloadGroups(0);
}

}  // namespace zq::client
