/*
 * Builds a tree from flat rows that name their parent by key, keeps it in shape as rows change,
 * and shows it to Qt views as a one-column item model. An invisible top node owns the top level,
 * and an optional root node sits under it; every node with a record is also kept in m_index,
 * sorted by key without regard to case, which lookup, contains and nodeCount search. build resets
 * everything and places the rows with per-move notifications off (m_quiet), sorts, and only then
 * emits the cycle reports it queued. The upkeep methods announce each insert, move or removal to
 * the view instead. Nodes whose parent is missing or refused wait in m_orphans until adoptOrphans
 * or a new placement finds them a parent.
 */
#include "client/framework/db_tree_model.h"

#include <QDate>
#include <QMimeData>
#include <QStringEncoder>
#include <algorithm>

namespace zq::client {
namespace {

// mimeData packs the keys of dragged nodes under this type, and mimeTypes offers only this one.
const QString kNodeMimeType = QStringLiteral("application/x-zq-dbtree-node");

// sameKey and keyLess are the equality and the order that m_index is kept in; lookup's binary
// search is right only while every insertion follows keyLess.
bool sameKey(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool keyLess(const DbTreeNode *a, const DbTreeNode *b) { return a->key().compare(b->key(), Qt::CaseInsensitive) < 0; }

// The tree's texts were compared byte by byte in the workstation's code page (936), which puts
// Chinese names in pinyin order; comparing their GB18030 bytes keeps that order, and is plain
// ordinal for ASCII keys and numbers.
QByteArray ordinalBytes(const QString &text)
{
    // One encoder per thread, made on first use and kept for every later call on that thread.
    thread_local QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

}  // namespace

QString rootNodeCaption() { return QStringLiteral("全部"); }

// Under tsSortByField these texts are compared byte by byte, so numbers are padded to line up: 9
// becomes eight spaces and "9", 10 becomes eight spaces and "10", and the space sorts before "1".
// A value wider than the field is not padded, so the alignment holds only up to that width.
QString treeSortText(const QString &fieldType, const QVariant &value)
{
    if (fieldType == u"Integer" || fieldType == u"SmallInt" || fieldType == u"AutoInc")
        return QString::asprintf("%10lld", value.toLongLong());
    if (fieldType == u"Float" || fieldType == u"Decimal")
        return QString::asprintf("%8.2f", value.toDouble());
    if (fieldType == u"DateTime") {
        // A null date gives the empty text, which sorts before every dated node.
        if (value.isNull())
            return {};
        QDate date = value.toDate();
        if (!date.isValid())
            date = QDate::fromString(value.toString().left(10), QStringLiteral("yyyy-MM-dd"));
        return date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")) : QString();
    }
    return value.toString();
}

const DbTreeNode *DbTreeNode::parent() const
{
    // The invisible top has no parent itself; its children are the top level.
    return m_parent && m_parent->m_parent ? m_parent : nullptr;
}

// Finds the node by a linear scan of its parent's children. The top, having no parent, answers 0;
// -1 means the parent no longer holds this node.
int DbTreeNode::row() const
{
    if (!m_parent)
        return 0;
    const auto &siblings = m_parent->m_children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return static_cast<int>(i);
    return -1;
}

// The top is marked as having no record, like the root node, so it never goes into the index.
DbTreeModel::DbTreeModel(QObject *parent) : QAbstractItemModel(parent) { m_top.m_hasRecord = false; }

DbTreeModel::~DbTreeModel() = default;

void DbTreeModel::setRootNodeShown(bool shown) { m_rootShown = shown; }

void DbTreeModel::setLinksChecked(bool checked) { m_checkLinks = checked; }

void DbTreeModel::setSortType(TTreeSortType type)
{
    // Asking for the current type does nothing; any other type re-sorts the whole tree at once.
    if (m_sortType == type)
        return;
    m_sortType = type;
    sort();
}

void DbTreeModel::setImages(const QVariantList &images)
{
    m_images = images;
    // The signal names only the top-level rows as changed.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

void DbTreeModel::setSelectedNode(const DbTreeNode *node)
{
    // The old and the new selection are both refreshed because the picture depends on being
    // selected; decorationChanged ignores a null node, so first selecting or clearing the
    // selection is fine.
    const DbTreeNode *previous = m_selected;
    m_selected = node;
    decorationChanged(previous);
    decorationChanged(node);
}

void DbTreeModel::setExpanded(const DbTreeNode *node, bool expanded)
{
    // contains turns away a node that has been removed from this model or belongs to another one.
    if (!node || !contains(node))
        return;
    mut(node)->m_expanded = expanded;
    decorationChanged(node);
}

void DbTreeModel::decorationChanged(const DbTreeNode *node)
{
    // No signal with fewer than three images (data then gives no decoration), during a build (the
    // reset covers it), or for a node not in this model.
    if (m_images.size() <= 2 || !node || m_quiet || !contains(node))
        return;
    const QModelIndex i = indexOf(node);
    emit dataChanged(i, i, {Qt::DecorationRole});
}

void DbTreeModel::clear()
{
    beginResetModel();
    m_index.clear();
    m_orphans.clear();
    m_root = nullptr;
    m_selected = nullptr;
    // The children are owned through unique_ptr, so clearing them destroys every node; the index
    // and orphan list were emptied first so that no pointer to a freed node is left.
    m_top.m_children.clear();
    endResetModel();
}

void DbTreeModel::build(const QVector<DbTreeRow> &rows)
{
    beginResetModel();
    // From here until the reset ends, moveLast skips the move signals and report queues its chains
    // instead of emitting them.
    m_quiet = true;
    m_index.clear();
    m_orphans.clear();
    m_root = nullptr;
    m_selected = nullptr;
    m_top.m_children.clear();
    if (m_rootShown) {
        // The root node gets no record and is not put in m_index, so find never returns it and
        // contains checks for it separately.
        auto root = std::make_unique<DbTreeNode>();
        root->m_hasRecord = false;
        root->m_caption = rootNodeCaption();
        root->m_parent = &m_top;
        m_root = root.get();
        m_top.m_children.push_back(std::move(root));
    }
    m_index.reserve(static_cast<size_t>(rows.size()));
    for (const DbTreeRow &row : rows) {
        auto node = std::make_unique<DbTreeNode>();
        node->m_rec = row.rec;
        node->m_caption = row.caption;
        // Every row starts as a child of the top in input order; place then moves it where it
        // belongs.
        node->m_parent = &m_top;
        m_index.push_back(node.get());
        m_top.m_children.push_back(std::move(node));
    }
    // stable_sort keeps input order among keys that differ only in case, so lookup finds the
    // earliest of them.
    std::stable_sort(m_index.begin(), m_index.end(), keyLess);
    // Last to first: of two rows naming each other, the one with the larger key is placed first,
    // under the other, so the smaller one is refused and stands at the top.
    for (auto it = m_index.rbegin(); it != m_index.rend(); ++it)
        place(*it);
    // Sorting has to come after placing, because moveLast always appends a node at the end of its
    // new parent.
    sortChildren(&m_top);
    m_quiet = false;
    endResetModel();

    // The list is emptied before anything is emitted, so a slot that starts another build or
    // report neither sees these chains again nor repeats them.
    const QStringList reports = std::exchange(m_pendingReports, {});
    for (const QString &chain : reports)
        emit invalidLink(chain);
}

const DbTreeNode *DbTreeModel::addNode(const DbTreeRow &row)
{
    DbTreeNode *parent = under();
    auto owned = std::make_unique<DbTreeNode>();
    DbTreeNode *node = owned.get();
    node->m_rec = row.rec;
    node->m_caption = row.caption;
    node->m_parent = parent;
    // The count before the push is the new node's row.
    const int at = parent->childCount();
    beginInsertRows(indexOf(parent), at, at);
    parent->m_children.push_back(std::move(owned));
    indexInsert(node);
    endInsertRows();
    // The node is shown under the top first and then moved; it stays the last child of its parent
    // until the next sort.
    place(node);
    return node;
}

void DbTreeModel::placeNode(const DbTreeNode *node)
{
    if (node && node->hasRecord())
        place(mut(node));
}

void DbTreeModel::place(DbTreeNode *node)
{
    // For example, with rows ("1", ""), ("2", "1") and ("3", "9"): "1" goes under the top, "2"
    // under "1", and "3" finds no "9", so it goes under the top as an orphan.
    const QString &upKey = node->m_rec.upKey;
    // A row naming itself as its parent is how some lists say "top level" (every item type of
    // the dish tree, every table of the checkout's list): no orphan, nothing to report.
    if (upKey.isEmpty() || sameKey(upKey, node->key())) {
        moveLast(node, under());
        setOrphan(node, false);
        return;
    }
    // The parent key is looked up without regard to case, so "a" finds the node keyed "A".
    DbTreeNode *parent = lookup(upKey);
    if (parent && attach(node, parent)) {
        setOrphan(node, false);
        return;
    }
    moveLast(node, under());
    setOrphan(node, true);
}

bool DbTreeModel::attach(DbTreeNode *node, DbTreeNode *parent)
{
    // Refused when the parent is the node itself or lies below it. For a node A whose would-be
    // parent B already hangs under A, the chain becomes "A", then "A --> B", then "A --> B --> A",
    // and the walk stops once it reaches A.
    if (parent == node || isDescendant(parent, node)) {
        if (m_checkLinks) {
            QString chain = node->key();
            for (const DbTreeNode *step = parent; step && step != &m_top; step = step->m_parent) {
                chain = QStringLiteral("%1 --> %2").arg(chain, step->key());
                if (step == node)
                    break;
            }
            report(chain);
        }
        return false;
    }
    moveLast(node, parent);
    return true;
}

void DbTreeModel::report(const QString &chain)
{
    if (m_quiet)
        m_pendingReports.append(chain);
    else
        emit invalidLink(chain);
}

void DbTreeModel::moveLast(DbTreeNode *node, DbTreeNode *newParent)
{
    DbTreeNode *oldParent = node->m_parent;
    const int from = node->row();
    // Only a node that is already the last child of the same parent stays put; a node under the
    // right parent but not last is moved to the end.
    if (oldParent == newParent && from == oldParent->childCount() - 1)
        return;
    const bool notify = !m_quiet;
    // When Qt refuses the move, the node stays where it is.
    if (notify && !beginMoveRows(indexOf(oldParent), from, from, indexOf(newParent), newParent->childCount()))
        return;
    auto &siblings = oldParent->m_children;
    // The node is taken out of its slot before the erase, so erasing the slot does not destroy it.
    std::unique_ptr<DbTreeNode> owned = std::move(siblings[static_cast<size_t>(from)]);
    siblings.erase(siblings.begin() + from);
    owned->m_parent = newParent;
    newParent->m_children.push_back(std::move(owned));
    if (notify)
        endMoveRows();
}

void DbTreeModel::setOrphan(DbTreeNode *node, bool orphan)
{
    // The flag keeps each node in m_orphans at most once.
    if (node->m_orphan == orphan)
        return;
    node->m_orphan = orphan;
    if (orphan)
        m_orphans.push_back(node);
    else
        m_orphans.erase(std::remove(m_orphans.begin(), m_orphans.end(), node), m_orphans.end());
}

void DbTreeModel::adoptOrphans(const DbTreeNode *parent)
{
    if (!parent || !parent->hasRecord())
        return;
    DbTreeNode *p = mut(parent);
    // The loop walks a copy because setOrphan erases adopted nodes from m_orphans as it goes.
    const std::vector<DbTreeNode *> waiting = m_orphans;
    for (DbTreeNode *orphan : waiting) {
        if (orphan == p || !sameKey(orphan->upKey(), p->key()))
            continue;
        if (attach(orphan, p))
            setOrphan(orphan, false);
    }
}

void DbTreeModel::updateNode(const DbTreeNode *node, const QString &caption, const QString &sortText,
                             const QVariant &data)
{
    // The root node carries no record and is ignored, as it is by setUpKey and setKey.
    if (!node || !node->hasRecord())
        return;
    DbTreeNode *n = mut(node);
    n->m_caption = caption;
    n->m_rec.sortText = sortText;
    n->m_rec.data = data;
    const QModelIndex i = indexOf(n);
    // Only the view is told; the node keeps its place until the next sort, even if its caption or
    // sort text now orders it differently.
    emit dataChanged(i, i);
}

void DbTreeModel::setUpKey(const DbTreeNode *node, const QString &upKey)
{
    if (!node || !node->hasRecord())
        return;
    mut(node)->m_rec.upKey = upKey;
    // Going through place means an empty or self-naming parent key sends the node under the top,
    // and a missing parent leaves it an orphan.
    place(mut(node));
}

void DbTreeModel::setKey(const DbTreeNode *node, const QString &key)
{
    if (!node || !node->hasRecord())
        return;
    DbTreeNode *n = mut(node);
    // Taking the node out and putting it back keeps m_index sorted under the new key; the node
    // itself does not move.
    indexRemove(n);
    n->m_rec.key = key;
    indexInsert(n);
    const QModelIndex i = indexOf(n);
    emit dataChanged(i, i, {KeyRole});
}

void DbTreeModel::orphanChildren(const DbTreeNode *node)
{
    // The root's children are the top level itself, so they are left where they are.
    if (!node || node == m_root)
        return;
    DbTreeNode *n = mut(node);
    while (n->hasChildren()) {
        // The front child is taken each time because moveLast removes it from this node's
        // children.
        DbTreeNode *child = n->m_children.front().get();
        moveLast(child, under());
        setOrphan(child, true);
    }
}

void DbTreeModel::removeNode(const DbTreeNode *node)
{
    if (!node || !contains(node))
        return;
    DbTreeNode *n = mut(node);
    DbTreeNode *parent = n->m_parent;
    const int row = n->row();
    beginRemoveRows(indexOf(parent), row, row);
    // The subtree leaves the index and the orphan list before the erase destroys it, so neither
    // list is left holding freed nodes.
    forget(n);
    parent->m_children.erase(parent->m_children.begin() + row);
    endRemoveRows();
}

void DbTreeModel::forget(DbTreeNode *node)
{
    for (auto &child : node->m_children)
        forget(child.get());
    if (node->m_hasRecord)
        indexRemove(node);
    setOrphan(node, false);
    if (node == m_root)
        m_root = nullptr;
    if (node == m_selected)
        m_selected = nullptr;
}

void DbTreeModel::indexInsert(DbTreeNode *node)
{
    // upper_bound puts the node after any key equal to it up to case: inserting "A" into "a", "B"
    // gives "a", "A", "B", and lookup still finds "a".
    m_index.insert(std::upper_bound(m_index.begin(), m_index.end(), node, keyLess), node);
}

void DbTreeModel::indexRemove(DbTreeNode *node)
{
    m_index.erase(std::remove(m_index.begin(), m_index.end(), node), m_index.end());
}

DbTreeNode *DbTreeModel::lookup(const QString &key) const
{
    const auto it = std::lower_bound(m_index.begin(), m_index.end(), key, [](const DbTreeNode *n, const QString &k) {
        return n->key().compare(k, Qt::CaseInsensitive) < 0;
    });
    // lower_bound returns the first key that is not smaller, which can be a different key, so the
    // hit is checked with sameKey.
    return it != m_index.end() && sameKey((*it)->key(), key) ? *it : nullptr;
}

const DbTreeNode *DbTreeModel::find(const QString &key) const { return lookup(key); }

QVector<const DbTreeNode *> DbTreeModel::orphans() const
{
    return QVector<const DbTreeNode *>(m_orphans.begin(), m_orphans.end());
}

bool DbTreeModel::contains(const DbTreeNode *node) const
{
    if (!node)
        return false;
    if (node == m_root)
        return true;
    // A linear search of the index; the top never counts as contained.
    return std::find(m_index.begin(), m_index.end(), node) != m_index.end();
}

bool DbTreeModel::isDescendant(const DbTreeNode *node, const DbTreeNode *ancestor)
{
    if (!node || !ancestor)
        return false;
    // The walk starts at the node's parent, so a node is never its own descendant.
    for (const DbTreeNode *p = node->m_parent; p; p = p->m_parent)
        if (p == ancestor)
            return true;
    return false;
}

void DbTreeModel::sort()
{
    // During a build the reset covers the new order, so no layout signals are sent.
    if (m_quiet) {
        sortChildren(&m_top);
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are rebuilt from their node pointers, which survive the sort while the
    // rows change.
    const QModelIndexList before = persistentIndexList();
    sortChildren(&m_top);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &i : before) {
        auto *node = static_cast<DbTreeNode *>(i.internalPointer());
        after.append(createIndex(node->row(), i.column(), node));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void DbTreeModel::sortChildren(DbTreeNode *node)
{
    auto &children = node->m_children;
    if (children.size() > 1) {
        // Each text is turned into its byte form once, not once per comparison.
        std::vector<std::pair<QByteArray, std::unique_ptr<DbTreeNode>>> keyed;
        keyed.reserve(children.size());
        for (auto &child : children) {
            const QString &text = m_sortType == TTreeSortType::tsSortByText ? child->m_caption
                : m_sortType == TTreeSortType::tsSortByField                ? child->m_rec.sortText
                                                                            : child->m_rec.key;
            keyed.emplace_back(ordinalBytes(text), std::move(child));
        }
        // QByteArray compares byte by byte; stable_sort keeps the current order among equal texts.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (size_t i = 0; i < keyed.size(); ++i)
            children[i] = std::move(keyed[i].second);
    }
    // Every level is sorted, each by the same text.
    for (auto &child : children)
        sortChildren(child.get());
}

QModelIndex DbTreeModel::indexOf(const DbTreeNode *node) const
{
    // Null and the top both map to the invalid index, which is how a view names the top level.
    if (!node || node == &m_top)
        return {};
    return createIndex(node->row(), 0, mut(node));
}

const DbTreeNode *DbTreeModel::nodeAt(const QModelIndex &index) const
{
    // An index from another model is turned away rather than read as one of this model's nodes.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<const DbTreeNode *>(index.internalPointer());
}

QModelIndex DbTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const DbTreeNode *p = parent.isValid() ? nodeAt(parent) : &m_top;
    if (!p || row >= p->childCount())
        return {};
    return createIndex(row, 0, mut(p->child(row)));
}

QModelIndex DbTreeModel::parent(const QModelIndex &child) const
{
    const DbTreeNode *node = nodeAt(child);
    if (!node)
        return {};
    // A top-level node's parent is the top, so this gives an invalid index.
    return indexOf(node->m_parent);
}

int DbTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    const DbTreeNode *p = parent.isValid() ? nodeAt(parent) : &m_top;
    return p ? p->childCount() : 0;
}

int DbTreeModel::columnCount(const QModelIndex &) const { return 1; }

QVariant DbTreeModel::data(const QModelIndex &index, int role) const
{
    const DbTreeNode *node = nodeAt(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return node->m_caption;
    case KeyRole:
        return node->key();
    case Qt::DecorationRole: {
        // With exactly three images a selected leaf still shows image 2; image 3 is used only when
        // there are four or more.
        if (m_images.size() <= 2)
            return {};
        const bool selected = node == m_selected;
        int image;
        if (node->hasChildren())
            image = node->m_expanded || selected ? 0 : 1;
        else
            image = selected && m_images.size() > 3 ? 3 : 2;
        return m_images.at(image);
    }
    default:
        return {};
    }
}

Qt::ItemFlags DbTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList DbTreeModel::mimeTypes() const { return {kNodeMimeType}; }

QMimeData *DbTreeModel::mimeData(const QModelIndexList &indexes) const
{
    // Keys are joined with newlines and encoded as UTF-8; the caller owns the returned object.
    auto *mime = new QMimeData;
    QStringList keys;
    for (const QModelIndex &i : indexes)
        if (const DbTreeNode *node = nodeAt(i))
            keys.append(node->key());
    mime->setData(kNodeMimeType, keys.join(QLatin1Char('\n')).toUtf8());
    return mime;
}

Qt::DropActions DbTreeModel::supportedDropActions() const { return Qt::MoveAction; }

}  // namespace zq::client
