/*
 * Code-list window: a tree form over Pub_Project where only third-level rows, the values under a
 * code list, may be added, edited or deleted. Each guard depends on tree depth as levelOf counts
 * it. Adding and choosing a parent need a level-2 node selected. Editing and deleting need the
 * current row's parent to be at level 2. The detail boxes are enabled only for such rows or a new
 * insert, and are rechecked on every data change. ApplyChanges sends saves and deletes through
 * CodeListWrites; for a delete it passes the parent captured in dsBeforeDelete.
 */
#include "client/masterdata/pub_project_frm.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/data/services.h"
#include "client/framework/data_grid.h"
#include "client/framework/field_binding.h"
#include "client/framework/search_modal.h"
#include "client/masterdata/operations/code_trees.h"
#include "client/masterdata/operations/statements.h"

#include <QLineEdit>

namespace zq::client {

using namespace masterdata;

namespace {

// These are tree levels as levelOf counts them: a code list is at 2, so its values are at 3.
constexpr int kListLevel = 2;
constexpr int kValueLevel = 3;

}  // namespace

TPub_ProjectFrm::TPub_ProjectFrm(const UiContext &ui, QWidget *parent) : TTreeModelFrm(ui, parent)
{
    setObjectName(QStringLiteral("Pub_ProjectFrm"));
    setWindowTitle(QStringLiteral("基本资料"));
    setTreeFields({QStringLiteral("ItemType"), QStringLiteral("ParentCode"), QStringLiteral("TypeName"),
                   QStringLiteral("TypeName")});
    grid()->setColumns({
        GridColumn(QStringLiteral("ItemType"), QStringLiteral("代码"), 60),
        GridColumn(QStringLiteral("TypeName"), QStringLiteral("名称"), 160),
        GridColumn(QStringLiteral("ParentName"), QStringLiteral("上级"), 160),
    });
    m_name = addField(QStringLiteral("名    称"), new QLineEdit, QStringLiteral("TypeName"));
    m_name->setObjectName(QStringLiteral("edtName"));
    m_parent = addField(QStringLiteral("上    级"), new ButtonEdit, QStringLiteral("ParentName"));
    m_parent->setObjectName(QStringLiteral("edtParent"));
    connect(m_parent, &ButtonEdit::pickerRequested, this, [this] { guarded([this] { pickParent(); }); });
    connect(dataSource(), &DataSource::dataChange, this, [this] { updateDetailEditable(); });

    if (ui.data) {
        m_rows = std::make_unique<ClientDataSet>(QStringLiteral("Pub_Project"), &ui.data->cn(),
                                                 QStringLiteral("pPub_Project"));
        m_rows->setPacketRecords(-1);  // the tree is built from every row
        setDataSet(m_rows.get());
    }
}

// The data set is detached here because m_rows, which owns it, is destroyed after this body runs.
TPub_ProjectFrm::~TPub_ProjectFrm() { setDataSet(nullptr); }

void TPub_ProjectFrm::FormShow()
{
    TTreeModelFrm::FormShow();
    tree()->setFocus(Qt::OtherFocusReason);
    if (const DbTreeNode *root = tree()->RootNode())
        tree()->selectNode(root);
    updateDetailEditable();
}

int TPub_ProjectFrm::levelOf(const DbTreeNode *node) const
{
    int level = 0;
    // Counts the nodes that have a record on the way up; the root has none. For a code list this
    // counts the list and its group, giving 2.
    for (const DbTreeNode *n = node; n && n->hasRecord(); n = n->parent())
        ++level;
    return level;
}

bool TPub_ProjectFrm::currentRowIsValue(bool tell)
{
    ClientDataSet *ds = DataSet();
    bool value = false;
    if (ds && ds->isActive() && !ds->isEmpty()) {
        // By the row's own parent, so that a value not yet in the tree (added, not saved) counts.
        const QString parentKey = ds->asString(QStringLiteral("ParentCode"));
        // An empty ParentCode, or a key not found in the tree, means the row is not a value.
        const DbTreeNode *parentNode = parentKey.isEmpty() ? nullptr : tree()->nodes().find(parentKey);
        value = parentNode && levelOf(parentNode) == kListLevel;
    }
    if (!value && tell)
        context().messages->warning(kCodeListEntriesOnlyMessage);
    return value;
}

void TPub_ProjectFrm::updateDetailEditable()
{
    // A row being inserted stays editable even before it has a parent.
    const bool inserting = DataSet() && DataSet()->state() == DataSetState::Insert;
    const bool editable = inserting || currentRowIsValue(false);
    // Disabled rather than read-only: the binding makes its box writable again on every row.
    m_name->setEnabled(editable);
    m_parent->setEnabled(editable);
}

void TPub_ProjectFrm::aAddExecute()
{
    const DbTreeNode *node = tree()->selectedNode();
    if (!node || levelOf(node) != kListLevel) {
        context().messages->show(
            {QStringLiteral("请先在左边选择基本信息类别！"), QString(), MessageIcon::None, MessageButton::Ok});
        return;
    }
    TTreeModelFrm::aAddExecute();
    m_name->setFocus(Qt::OtherFocusReason);
}

QVariant TPub_ProjectFrm::NextKey()
{
    // "select Max(ItemType)+1 ...", or 1 when that gives nothing (an empty table).
    const QVariant next = lookupValue(*context().data, kCodeListNextKey.sql());
    return next.isNull() || next.toLongLong() == 0 ? qint64(1) : next.toLongLong();
}

void TPub_ProjectFrm::dsOnNewRecord(ClientDataSet &dataSet)
{
    dataSet.setValue(QStringLiteral("ItemType"), NextKey());
    dataSet.setValue(QStringLiteral("ZT"), false);
    // The new value goes under the code list selected in the tree. With a group or value selected,
    // ParentCode stays unset until the picker sets it.
    if (const DbTreeNode *list = tree()->selectedNode(); list && levelOf(list) == kListLevel) {
        dataSet.setValue(QStringLiteral("ParentCode"), list->key());
        dataSet.setValue(QStringLiteral("ParentName"), list->caption());
    }
    updateDetailEditable();
}

void TPub_ProjectFrm::dsBeforeEdit(ClientDataSet &)
{
    // Throwing AbortOperation stops the edit, so a group or list row never enters edit state.
    if (!currentRowIsValue(true))
        throw AbortOperation();
}

void TPub_ProjectFrm::dsBeforePost(ClientDataSet &dataSet)
{
    // When RequireField reports the empty name, the post is stopped here. Uniqueness is checked
    // only by the write on the server.
    if (RequireField(dataSet, QStringLiteral("TypeName"), m_name))
        throw AbortOperation();
}

void TPub_ProjectFrm::dsBeforeDelete(ClientDataSet &dataSet)
{
    // The parent is recorded before the delete so that ApplyChanges can pass the value's list to
    // the delete write.
    m_deletedParent = dataSet.value(QStringLiteral("ParentCode"));
}

void TPub_ProjectFrm::aDeleteExecute()
{
    if (isEditing() || !DataSet() || !DataSet()->isActive() || DataSet()->isEmpty())
        return;
    // The node chosen in the tree is what "删除" means; the current row follows it.
    if (const DbTreeNode *node = tree()->selectedNode(); node && node->hasChildren()) {
        TTreeModelFrm::aDeleteExecute();  // refused: it has children
        return;
    }
    // Only a value is deleted. For a group or list without children the user gets the warning and
    // nothing else happens.
    if (currentRowIsValue(true))
        TTreeModelFrm::aDeleteExecute();
}

bool TPub_ProjectFrm::ApplyChanges(ClientDataSet &dataSet)
{
    CodeListWrites writes(*context().data, *context().messages);
    // Only WriteResult::Done counts as applied; Refused, Failed and Unknown all answer false.
    if (isDeleting())
        return writes.deleteEntry(dataSet, m_deletedParent) == WriteResult::Done;
    return writes.saveEntry(dataSet) == WriteResult::Done;
}

void TPub_ProjectFrm::SaveRefused(ClientDataSet &dataSet, bool wasNew)
{
    // After the base handling, focus goes back to the name box, which is where the server's
    // refusal is corrected.
    TTreeModelFrm::SaveRefused(dataSet, wasNew);
    m_name->setFocus(Qt::OtherFocusReason);
}

void TPub_ProjectFrm::pickParent()
{
    TSearchItemTypeFrm picker(context());
    picker.ConfigureFor(QStringLiteral("pub_project"));
    // A cancelled picker leaves the row unchanged.
    if (context().windows->exec(picker) != QDialog::Accepted)
        return;
    chooseParent(picker.ResultKey(), picker.ResultText());
}

void TPub_ProjectFrm::chooseParent(const QString &key, const QString &name)
{
    const DbTreeNode *node = key.isEmpty() ? nullptr : tree()->nodes().find(key);
    // The chosen key must be a code list in the loaded tree. A group, a value or an unknown key
    // gets the same warning as a refused edit.
    if (!node || levelOf(node) != kListLevel) {
        context().messages->warning(kCodeListEntriesOnlyMessage);
        return;
    }
    // The row is put in edit state first. If dsBeforeEdit refuses, for a row that is not a value,
    // nothing is set.
    if (!dataSource()->edit())
        return;
    DataSet()->setValue(QStringLiteral("ParentCode"), key);
    DataSet()->setValue(QStringLiteral("ParentName"), name);
}

}  // namespace zq::client
