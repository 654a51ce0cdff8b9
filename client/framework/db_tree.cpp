/*
 * Binds a QTreeView to a dataset whose rows name their parent by key. rebuild reads every row into
 * DbTreeRow values and hands them to DbTreeModel::build; after that, the owner's Before/AfterPost
 * and Before/AfterDelete calls patch single nodes instead of rebuilding. A dataset observer
 * rebuilds or clears the tree when the dataset opens or closes, records the key a row had when it
 * entered edit, and moves the selection after the current row. Selection moves pass through
 * SelectionGuard, and currentChanged then locates the dataset on the chosen node's key. m_internal
 * counts the moves the tree makes itself, so the two directions do not feed back into each other;
 * m_ownUpkeep keeps the posts and deletes the tree issues for child rows from re-entering the
 * upkeep.
 */
#include "client/framework/db_tree.h"

#include "client/data/client_dataset.h"
#include "client/data/messages.h"

#include <QDateTime>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMouseEvent>

namespace zq::client {

// Refuses moving the selection to another node while the dataset is being edited
// (stTraceNodeChange), whichever way the view tries: mouse, keys or code.
class TstDBTree::SelectionGuard final : public QItemSelectionModel {
public:
    // The guard is built on the view's own model, so it can only be installed after setModel has
    // run.
    explicit SelectionGuard(TstDBTree *tree) : QItemSelectionModel(tree->m_model, tree), m_tree(tree) {}

    void setCurrentIndex(const QModelIndex &index, QItemSelectionModel::SelectionFlags command) override
    {
        // Only this path emits nodeChangeRefused; the select overloads below refuse silently.
        if (m_tree->refusesNodeChange(index)) {
            emit m_tree->nodeChangeRefused();
            return;
        }
        QItemSelectionModel::setCurrentIndex(index, command);
    }

    void select(const QModelIndex &index, QItemSelectionModel::SelectionFlags command) override
    {
        // Deselect and Clear commands pass unchecked; only commands that can add the index (Select
        // or Toggle) are tested.
        if (selects(command) && m_tree->refusesNodeChange(index))
            return;
        QItemSelectionModel::select(index, command);
    }

    void select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command) override
    {
        // The selection's first index stands for the whole selection; an empty selection is never
        // refused.
        if (selects(command) && !selection.isEmpty() && m_tree->refusesNodeChange(selection.indexes().value(0)))
            return;
        QItemSelectionModel::select(selection, command);
    }

private:
    static bool selects(QItemSelectionModel::SelectionFlags command)
    {
        return command.testAnyFlags(QItemSelectionModel::Select | QItemSelectionModel::Toggle);
    }

    TstDBTree *m_tree;
};

namespace {

// Counts a nesting level for as long as it lives.
class Nest {
public:
    // The count goes back down even when an exception leaves the scope, which the catch handlers
    // in this file rely on.
    explicit Nest(int &level) : m_level(level) { ++m_level; }
    ~Nest() { --m_level; }
    Nest(const Nest &) = delete;
    Nest &operator=(const Nest &) = delete;

private:
    int &m_level;
};

}  // namespace

TstDBTree::TstDBTree(Messages *messages, QWidget *parent)
    : QTreeView(parent), m_messages(messages), m_model(new DbTreeModel(this))
{
    setModel(m_model);
    // setModel created a plain selection model; setSelectionModel does not delete the one it
    // replaces, so it is deleted here by hand.
    QItemSelectionModel *plain = selectionModel();
    setSelectionModel(new SelectionGuard(this));
    delete plain;

    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The chosen category stays marked while the user works in the grid beside the tree.
    QPalette colours = palette();
    // The inactive highlight colours are copied from the active ones.
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);
    setObjectName(QStringLiteral("stDBTree"));
    setAccessibleName(QStringLiteral("树形列表"));

    // Cycle reports from the model (stAutoCheckValid) reach the user through showInvalidLink.
    connect(m_model, &DbTreeModel::invalidLink, this, &TstDBTree::showInvalidLink);
    connect(this, &QTreeView::expanded, this, &TstDBTree::onExpanded);
    // Collapses are recorded in the model directly; expansions go through onExpanded, which may
    // also collapse siblings.
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex &index) { m_model->setExpanded(nodeAt(index), false); });
    // m_options starts empty, so rootChanged is false here and this call only switches drag off
    // and pushes the settings to the model.
    setZncOptions({});
}

TstDBTree::~TstDBTree()
{
    // Removing the observer keeps the dataset from calling a lambda that captures a destroyed
    // this.
    if (m_dataSet && m_observerId >= 0)
        m_dataSet->removeObserver(m_observerId);
}

void TstDBTree::setDataSource(ClientDataSet *dataSet)
{
    // Setting the same dataset again keeps the model and the observer as they are.
    if (dataSet == m_dataSet)
        return;
    detach();
    m_dataSet = dataSet;
    if (!m_dataSet)
        return;
    m_observerId = m_dataSet->addObserver([this](const DataSetChange &change) { onDataSetChange(change); });
    // A closed dataset is built later, by the Reset change when it opens.
    if (m_dataSet->isActive()) {
        m_linkActive = true;
        rebuild();
    }
}

void TstDBTree::detach()
{
    if (m_dataSet && m_observerId >= 0)
        m_dataSet->removeObserver(m_observerId);
    m_observerId = -1;
    m_dataSet = nullptr;
    m_linkActive = false;
    m_model->clear();
    // The pending post and delete pointers named nodes that clear has just destroyed.
    m_postNode = nullptr;
    m_postRecorded = false;
    m_deleteNode = nullptr;
    m_editStartKnown = false;
}

void TstDBTree::setZncDataInfo(const TDataInfo &info)
{
    m_dataInfo = info;
    if (m_linkActive)
        rebuild();
}

void TstDBTree::setZncSortType(TTreeSortType type)
{
    m_sortType = type;
    // After this, switching back to tsSortByField needs a new SortField before it sorts by field.
    if (type != TTreeSortType::tsSortByField)
        m_dataInfo.SortField.clear();
    // Sort texts are only taken while building, so a switch to them needs a new build.
    if (m_linkActive)
        rebuild();
    else
        applyModelSettings();
}

void TstDBTree::setZncOptions(TTreeOptions options)
{
    // Only toggling stRootNode forces a rebuild; the other options are pushed to the model by
    // applyModelSettings alone.
    const bool rootChanged = options.testFlag(stRootNode) != m_options.testFlag(stRootNode);
    m_options = options;
    const bool drag = options.testFlag(stAllowDrag);
    setDragEnabled(drag);
    setAcceptDrops(drag);
    viewport()->setAcceptDrops(drag);
    setDropIndicatorShown(drag);
    setDragDropMode(drag ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    applyModelSettings();
    if (rootChanged && m_linkActive)
        rebuild();
}

void TstDBTree::setImages(const QList<QIcon> &images)
{
    QVariantList pictures;
    for (const QIcon &icon : images)
        pictures.append(icon);
    m_model->setImages(pictures);
}

void TstDBTree::applyModelSettings()
{
    m_model->setRootNodeShown(m_options.testFlag(stRootNode));
    m_model->setLinksChecked(m_options.testFlag(stAutoCheckValid));
    TTreeSortType effective = m_sortType;
    // Falls back to key order when the sort field is empty or unknown, or the dataset is closed.
    if (effective == TTreeSortType::tsSortByField && !sortsByField())
        effective = TTreeSortType::tsSortByKey;
    m_model->setSortType(effective);
}

bool TstDBTree::hasFields() const
{
    if (!m_dataSet || !m_dataSet->isActive() || m_dataInfo.KeyField.isEmpty() || m_dataInfo.UpKeyField.isEmpty())
        return false;
    if (m_dataSet->fieldIndex(m_dataInfo.KeyField) < 0 || m_dataSet->fieldIndex(m_dataInfo.UpKeyField) < 0)
        return false;
    // An unknown display field makes the tree empty rather than showing blanks; "Code, Name"
    // splits to "Code" and " Name", and the trim makes the second match.
    const QStringList shown = m_dataInfo.DisplayFields.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &name : shown)
        if (m_dataSet->fieldIndex(name.trimmed()) < 0)
            return false;
    return true;
}

bool TstDBTree::sortsByField() const
{
    return m_sortType == TTreeSortType::tsSortByField && !m_dataInfo.SortField.isEmpty() && m_dataSet
        && m_dataSet->isActive() && m_dataSet->fieldIndex(m_dataInfo.SortField) >= 0;
}

void TstDBTree::rebuild()
{
    applyModelSettings();
    // Build or clear below invalidates every node pointer held across calls.
    m_clickedNode = nullptr;
    m_postNode = nullptr;
    m_postRecorded = false;
    m_deleteNode = nullptr;
    if (!hasFields()) {
        m_model->clear();
        return;
    }
    QVector<DbTreeRow> rows;
    // Controls bound to the dataset are kept from following the cursor as it walks every row; both
    // exit paths enable them again.
    m_dataSet->disableControls();
    try {
        // A negative record number means there was no current row, so none is restored.
        const int remembered = m_dataSet->recNo();
        // All rows are fetched first, so that recordCount covers the whole table and not only the
        // rows read so far.
        m_dataSet->fetchAll();
        rows.reserve(m_dataSet->recordCount());
        for (int row = 0; row < m_dataSet->recordCount(); ++row) {
            m_dataSet->moveTo(row);
            rows.append(currentRow());
        }
        if (remembered >= 0)
            m_dataSet->moveTo(remembered);
    } catch (const DataError &error) {
        m_dataSet->enableControls();
        m_model->clear();
        reportError(error.message());
        return;
    }
    m_dataSet->enableControls();
    m_model->build(rows);
}

DbTreeRow TstDBTree::currentRow()
{
    DbTreeRow row;
    row.rec.key = currentKey();
    row.rec.upKey = m_dataSet->asString(m_dataInfo.UpKeyField);
    if (sortsByField()) {
        const Field &field = m_dataSet->fieldByName(m_dataInfo.SortField);
        row.rec.sortText = treeSortText(field.type, m_dataSet->value(m_dataInfo.SortField));
    }
    QStringList texts;
    for (const QString &name : m_dataInfo.DisplayFields.split(QLatin1Char(','), Qt::SkipEmptyParts))
        texts.append(m_dataSet->asString(name.trimmed()));
    // DisplayFields "Code,Name" on a row holding "01" and "Food" gives the caption "01 Food";
    // empty DisplayFields gives the key.
    row.caption = texts.isEmpty() ? row.rec.key : texts.join(QLatin1Char(' '));
    // The handler runs while the dataset stands on this row, so it can read the row's fields.
    if (m_onAddData)
        m_onAddData(*this, row.rec.data);
    return row;
}

QString TstDBTree::currentKey() const { return m_dataSet->asString(m_dataInfo.KeyField); }

// Keys are kept as text and turned back into the field's type for locate and setValue: "  12 " in
// an Integer field gives 12, "abc" gives 0, DateTime text passes only in one of the two formats,
// else 0, and an unknown field keeps the text.
QVariant TstDBTree::keyToValue(const QString &fieldName, const QString &key) const
{
    const int index = m_dataSet->fieldIndex(fieldName);
    if (index < 0)
        return key;
    const QString &type = m_dataSet->field(index).type;
    bool ok = false;
    if (type == u"Integer" || type == u"SmallInt" || type == u"AutoInc") {
        const qint64 number = key.trimmed().toLongLong(&ok);
        return ok ? number : qint64(0);
    }
    if (type == u"Float" || type == u"Decimal") {
        const double number = key.trimmed().toDouble(&ok);
        return ok ? number : 0.0;
    }
    if (type == u"DateTime") {
        const QString text = key.trimmed();
        const bool isDate = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()
            || QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
        return isDate ? QVariant(text) : QVariant(qint64(0));
    }
    return key;
}

bool TstDBTree::locateKey(const QString &key)
{
    return m_dataSet->locate(m_dataInfo.KeyField, keyToValue(m_dataInfo.KeyField, key));
}

bool TstDBTree::editing() const
{
    if (!m_dataSet)
        return false;
    const DataSetState state = m_dataSet->state();
    return state == DataSetState::Edit || state == DataSetState::Insert;
}

void TstDBTree::onDataSetChange(const DataSetChange &change)
{
    try {
        switch (change.kind) {
        // Only a change of the active state acts here, so refreshing or filtering an open dataset
        // does not rebuild.
        case DataSetChange::Reset: {
            const bool active = m_dataSet->isActive();
            if (active && !m_linkActive) {
                m_linkActive = true;
                rebuild();
            } else if (!active && m_linkActive) {
                m_linkActive = false;
                m_model->clear();
                m_postNode = nullptr;
                m_postRecorded = false;
                m_deleteNode = nullptr;
                m_clickedNode = nullptr;
            }
            break;
        }
        case DataSetChange::StateChanged:
            // The key as it was before the edit tells the post which node the row had.
            if (m_dataSet->state() == DataSetState::Edit && !m_editStartKnown && hasFields()) {
                m_editStartKey = currentKey();
                m_editStartKnown = true;
            } else if (m_dataSet->state() != DataSetState::Edit) {
                m_editStartKnown = false;
            }
            break;
        case DataSetChange::CurrentChanged:
            // Only in Browse with a current row and outside the tree's own moves, so an unfinished
            // edit or insert is not followed.
            if (m_internal == 0 && m_options.testFlag(stTraceDataChange) && m_linkActive
                && m_dataSet->state() == DataSetState::Browse && !m_dataSet->isEmpty()) {
                if (const DbTreeNode *node = NodeOfCurrentRow()) {
                    // The nesting keeps refusesNodeChange from asking and currentChanged from
                    // moving the dataset back.
                    Nest internal(m_internal);
                    setCurrentIndex(indexOfNode(node));
                }
            }
            break;
        default:
            break;
        }
    } catch (const DataError &error) {
        reportError(error.message());
    }
}

QString TstDBTree::GetKeyValue(const DbTreeNode *node) const
{
    return node && node->hasRecord() ? node->key() : QString();
}

const DbTreeNode *TstDBTree::NodeOfCurrentRow() const
{
    // Null while unlinked, with unusable fields or on an empty dataset.
    if (!m_linkActive || !hasFields() || m_dataSet->isEmpty())
        return nullptr;
    return m_model->find(currentKey());
}

const DbTreeNode *TstDBTree::RootNode() const { return m_model->rootNode(); }

// The clicked node may since have been removed, so it is returned only while the model still holds
// it.
const DbTreeNode *TstDBTree::ClickedNode() const { return m_model->contains(m_clickedNode) ? m_clickedNode : nullptr; }

void TstDBTree::BeforePost()
{
    // Posts the tree issues itself for child rows are ignored here.
    if (m_ownUpkeep || !m_linkActive || !hasFields())
        return;
    m_postRecorded = true;
    // An inserted row has no node yet and gets one in AfterPost; an edited row is looked up by its
    // key at edit start, as the post may be changing that key.
    if (m_dataSet->state() == DataSetState::Insert)
        m_postNode = nullptr;
    else
        m_postNode = m_editStartKnown ? m_model->find(m_editStartKey) : NodeOfCurrentRow();
    m_postKey = currentKey();
}

void TstDBTree::AfterPost()
{
    if (m_ownUpkeep || !m_linkActive || !hasFields())
        return;
    m_afterPostSeen = true;
    // The flag is reset here, so an AfterPost without a BeforePost before it does nothing.
    if (!std::exchange(m_postRecorded, false))
        return;
    const QString key = currentKey();
    const DbTreeNode *node = m_model->contains(m_postNode) ? m_postNode : nullptr;
    m_postNode = nullptr;
    // If the dataset no longer stands on the posted key, the row's fields cannot be read for the
    // node, which then stays as it was.
    if (key != m_postKey)
        return;
    {
        Nest internal(m_internal);
        DbTreeRow row = currentRow();
        if (!node) {
            // No node means an insert, or an edit whose node was not found: the row gets a new
            // node.
            node = m_model->addNode(row);
        } else {
            m_model->updateNode(node, row.caption, row.rec.sortText, row.rec.data);
            if (node->upKey() != row.rec.upKey)
                m_model->setUpKey(node, row.rec.upKey);
            // Renaming node "A" to "B": with stStrongLink its child rows get "B" written to their
            // UpKeyField, otherwise the model orphans them.
            if (node->key() != key) {
                m_model->setKey(node, key);
                if (node->hasChildren()) {
                    if (m_options.testFlag(stStrongLink))
                        carryKeyToChildRows(node, key);
                    else
                        m_model->orphanChildren(node);
                }
            }
        }
        m_model->adoptOrphans(node);
        m_model->sort();
    }
    // The selection moves only after the model has been re-sorted.
    if (m_options.testFlag(stTraceDataChange)) {
        Nest internal(m_internal);
        setCurrentIndex(indexOfNode(node));
    }
}

void TstDBTree::carryKeyToChildRows(const DbTreeNode *node, const QString &newKey)
{
    // The children are gathered before any edit, so model changes during the loop cannot shift the
    // indices being walked.
    QVector<const DbTreeNode *> children;
    for (int i = 0; i < node->childCount(); ++i)
        children.append(node->child(i));
    // The posts below raise the owner's BeforePost and AfterPost, which return at once while this
    // counts.
    Nest own(m_ownUpkeep);
    for (const DbTreeNode *child : children) {
        try {
            if (!locateKey(child->key()))
                continue;
            m_dataSet->edit();
            m_dataSet->setValue(m_dataInfo.UpKeyField, keyToValue(m_dataInfo.UpKeyField, newKey));
            m_dataSet->post();
            m_model->setUpKey(child, newKey);
        } catch (const AbortOperation &) {
            if (editing())
                m_dataSet->cancel();
        } catch (const DataError &error) {
            if (editing())
                m_dataSet->cancel();
            reportError(error.message());
        }
    }
    try {
        // The loop leaves the dataset on the last child; this returns it to the renamed parent's
        // row.
        locateKey(newKey);
    } catch (const DataError &error) {
        reportError(error.message());
    }
}

void TstDBTree::BeforeDelete()
{
    if (m_ownUpkeep || !m_linkActive)
        return;
    m_deleteNode = NodeOfCurrentRow();
}

void TstDBTree::AfterDelete()
{
    if (m_ownUpkeep || !m_linkActive)
        return;
    // The node is only used while the model still holds it; the pointer is dropped in either case.
    const DbTreeNode *node = m_model->contains(m_deleteNode) ? m_deleteNode : nullptr;
    m_deleteNode = nullptr;
    if (!node)
        return;
    Nest internal(m_internal);
    if (node->hasChildren()) {
        if (m_options.testFlag(stStrongLink))
            deleteRowsBelow(node);
        else
            m_model->orphanChildren(node);
    }
    m_model->removeNode(node);
    m_model->sort();
}

void TstDBTree::deleteRowsBelow(const DbTreeNode *node)
{
    // The rows of the whole subtree go, not only the children's: their nodes leave with the
    // node, and rows left behind would come back as orphans at the next build.
    QStringList keys;
    // Depth first: for A over B over C, keys collects B and then C.
    std::function<void(const DbTreeNode *)> collect = [&](const DbTreeNode *n) {
        for (int i = 0; i < n->childCount(); ++i) {
            keys.append(n->child(i)->key());
            collect(n->child(i));
        }
    };
    collect(node);
    // The removes below skip the owner's delete upkeep; their nodes leave with removeNode in
    // AfterDelete.
    Nest own(m_ownUpkeep);
    for (const QString &key : keys) {
        try {
            if (locateKey(key))
                m_dataSet->remove();
        } catch (const AbortOperation &) {
        } catch (const DataError &error) {
            reportError(error.message());
        }
    }
}

const DbTreeNode *TstDBTree::selectedNode() const { return nodeAt(currentIndex()); }

void TstDBTree::selectNode(const DbTreeNode *node) { setCurrentIndex(indexOfNode(node)); }

QModelIndex TstDBTree::indexOfNode(const DbTreeNode *node) const
{
    return m_model->contains(node) ? m_model->indexOf(node) : QModelIndex();
}

const DbTreeNode *TstDBTree::nodeAt(const QModelIndex &index) const { return m_model->nodeAt(index); }

void TstDBTree::expandNode(const DbTreeNode *node)
{
    const QModelIndex index = indexOfNode(node);
    if (index.isValid())
        expand(index);
}

bool TstDBTree::refusesNodeChange(const QModelIndex &index) const
{
    // The tree's own moves and re-selecting the current index are never refused.
    if (m_internal || index == currentIndex())
        return false;
    if (m_options.testFlag(stTraceNodeChange) && editing())
        return true;
    return m_onChanging && !m_onChanging(nodeAt(index));
}

void TstDBTree::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The model learns of the selected node on every change, internal ones too.
    QTreeView::currentChanged(current, previous);
    const DbTreeNode *node = nodeAt(current);
    m_model->setSelectedNode(node);
    if (m_internal || !m_options.testFlag(stTraceNodeChange) || !m_linkActive || !hasFields())
        return;
    if (!node || !node->hasRecord() || node->key().isEmpty())
        return;
    // The nesting keeps the CurrentChanged raised by the locate from moving the selection again.
    Nest internal(m_internal);
    try {
        // An edit in progress is posted first; if the post throws, the locate is skipped and the
        // message shown.
        if (editing())
            m_dataSet->post();
        locateKey(node->key());
    } catch (const AbortOperation &) {
    } catch (const DataError &error) {
        reportError(error.message());
    }
}

void TstDBTree::onExpanded(const QModelIndex &index)
{
    const DbTreeNode *node = nodeAt(index);
    m_model->setExpanded(node, true);
    // Nodes without a parent are left alone.
    if (!m_options.testFlag(stMutexExpand) || !node || !node->parent())
        return;
    const DbTreeNode *parent = node->parent();
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i) != node)
            collapse(m_model->indexOf(parent->child(i)));
}

void TstDBTree::mousePressEvent(QMouseEvent *event)
{
    // Recorded before the base class handles the press, so ClickedNode is already set when its
    // selection and click signals fire.
    m_clickedNode = nodeAt(indexAt(event->position().toPoint()));
    QTreeView::mousePressEvent(event);
}

bool TstDBTree::canDropNode(const DbTreeNode *source, const DbTreeNode *target) const
{
    if (!m_options.testFlag(stAllowDrag) || !m_linkActive || !hasFields() || editing())
        return false;
    if (!source || !source->hasRecord() || !m_model->contains(source))
        return false;
    // A null target is empty space: the row becomes a top row.
    if (!target)
        return true;
    // Dropping onto itself, onto its current parent (no change), or onto a descendant (a cycle) is
    // refused.
    return m_model->contains(target) && target != source && target != source->parent()
        && !DbTreeModel::isDescendant(target, source);
}

bool TstDBTree::dropNode(const DbTreeNode *source, const DbTreeNode *target)
{
    if (!canDropNode(source, target))
        return false;
    const QString key = source->key();
    const QString newUpKey = target ? target->key() : QString();
    {
        Nest internal(m_internal);
        try {
            if (!locateKey(key))
                return false;
            // Should the owner not call the upkeep from its events, the drop does it below.
            m_postNode = source;
            m_postKey = key;
            m_postRecorded = true;
            m_afterPostSeen = false;
            m_dataSet->edit();
            m_dataSet->setValue(m_dataInfo.UpKeyField,
                                newUpKey.isEmpty() ? QVariant() : keyToValue(m_dataInfo.UpKeyField, newUpKey));
            m_dataSet->post();
        } catch (const std::exception &) {
            // AbortOperation (a handler already said why) or DataError: the row stays as it was.
            m_postRecorded = false;
            m_postNode = nullptr;
            if (editing())
                m_dataSet->cancel();
            return false;
        }
    }
    // AfterPost runs here only when the owner's post event did not call it.
    if (!m_afterPostSeen)
        AfterPost();
    return true;
}

void TstDBTree::dragEnterEvent(QDragEnterEvent *event)
{
    // Drags from other widgets are refused.
    if (m_options.testFlag(stAllowDrag) && event->source() == this)
        QTreeView::dragEnterEvent(event);
    else
        event->ignore();
}

void TstDBTree::dragMoveEvent(QDragMoveEvent *event)
{
    if (!m_options.testFlag(stAllowDrag) || event->source() != this) {
        event->ignore();
        return;
    }
    QTreeView::dragMoveEvent(event);
    // The selected node is taken as the dragged one, and the indicator is refused where
    // canDropNode says no.
    if (!canDropNode(selectedNode(), nodeAt(indexAt(event->position().toPoint()))))
        event->ignore();
}

void TstDBTree::dropEvent(QDropEvent *event)
{
    // The drag state is reset by hand, as the base class dropEvent that would do it is not called.
    stopAutoScroll();
    setState(QAbstractItemView::NoState);
    viewport()->update();
    if (!m_options.testFlag(stAllowDrag) || event->source() != this) {
        event->ignore();
        return;
    }
    dropNode(selectedNode(), nodeAt(indexAt(event->position().toPoint())));
    // Copy, not move: the node was moved by the dataset's post, the view must not remove it.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TstDBTree::showInvalidLink(const QString &chain)
{
    // Without a Messages object, cycle reports are dropped.
    if (m_messages)
        m_messages->error(chain);
}

void TstDBTree::reportError(const QString &message)
{
    if (m_messages)
        m_messages->error(message);
}

}  // namespace zq::client
