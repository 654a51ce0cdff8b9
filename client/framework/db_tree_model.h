#pragma once
// The nodes behind the data-aware tree (TstDBTree), and the rules that put them in place: rows
// that name their parent by key go under that parent; a row whose parent key is empty, or names
// the row itself, stands at the top; a row whose parent is missing, or whose link would close a
// cycle, is an orphan and waits under the top until its parent turns up.
//
//   DbTreeModel model;
//   model.setRootNodeShown(true);                        // everything under "全部"
//   model.build({{{"1", ""}, "凉菜"}, {{"2", "1"}, "拼盘"}, {{"3", "9"}, "孤儿"}});
//   model.find("2")->parent()->key();                    // "1"
//   model.orphans();                                     // the node "3"
//
// It is a QAbstractItemModel (one column, the caption) so the tree view shows it directly, but it
// knows nothing of datasets or widgets: rows come in as texts, and tests drive it alone.
//
// "Under the top" means under the root node "全部" when it is shown, else at the top level.
// Keys are looked up without regard to letter case (the node index is sorted that way); sorting
// the tree compares texts ordinally and case-sensitively, on every level.
#include <QAbstractItemModel>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <vector>

namespace zq::client {

// What a node carries: its row's key and parent key as texts, the text it sorts by under
// tsSortByField, and the tree user's own data for the node (OnAddData), released with the node.
struct TDbTreeRec {
    QString key;
    QString upKey;
    QString sortText;
    QVariant data;
};

enum class TTreeSortType { tsSortByField, tsSortByText, tsSortByKey };

// One row as the tree sees it.
struct DbTreeRow {
    TDbTreeRec rec;
    QString caption;
};

class DbTreeNode {
public:
    DbTreeNode() = default;
    DbTreeNode(const DbTreeNode &) = delete;
    DbTreeNode &operator=(const DbTreeNode &) = delete;

    const TDbTreeRec &rec() const { return m_rec; }
    const QString &key() const { return m_rec.key; }
    const QString &upKey() const { return m_rec.upKey; }
    const QString &sortText() const { return m_rec.sortText; }
    const QVariant &data() const { return m_rec.data; }
    const QString &caption() const { return m_caption; }
    // False for the root node "全部", which stands for no row.
    bool hasRecord() const { return m_hasRecord; }
    bool isOrphan() const { return m_orphan; }

    // Null for a node at the top level.
    const DbTreeNode *parent() const;
    int childCount() const { return static_cast<int>(m_children.size()); }
    const DbTreeNode *child(int row) const { return m_children.at(static_cast<size_t>(row)).get(); }
    int row() const;  // position among its parent's children
    bool hasChildren() const { return !m_children.empty(); }

private:
    friend class DbTreeModel;
    TDbTreeRec m_rec;
    QString m_caption;
    bool m_hasRecord = true;
    bool m_orphan = false;
    bool m_expanded = false;         // as the view shows it, for the node's picture
    DbTreeNode *m_parent = nullptr;  // the model's invisible top for top-level nodes
    std::vector<std::unique_ptr<DbTreeNode>> m_children;
};

class DbTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,  // the node's key
    };

    explicit DbTreeModel(QObject *parent = nullptr);
    ~DbTreeModel() override;

    // Settings. The root node appears or goes at the next build; the others apply from now on.
    void setRootNodeShown(bool shown);
    bool rootNodeShown() const { return m_rootShown; }
    // When a link would form a cycle, report it (invalidLink) instead of placing the node silently.
    void setLinksChecked(bool checked);
    bool linksChecked() const { return m_checkLinks; }
    // tsSortByField sorts by the nodes' sort texts; the caller passes tsSortByKey when it has no
    // sort field to offer.
    void setSortType(TTreeSortType type);
    TTreeSortType sortType() const { return m_sortType; }
    // Pictures (any value a view takes as decoration: QIcon, QPixmap, QColor), used when there
    // are more than two: a node with children shows 1, or 0 when expanded or selected; a leaf
    // shows 2, or 3 when selected.
    void setImages(const QVariantList &images);
    void setSelectedNode(const DbTreeNode *node);
    void setExpanded(const DbTreeNode *node, bool expanded);

    // Building: drops every node, then adds the root node (when shown) and one node per row, places
    // each under its parent and sorts the tree. Invalid links found on the way are reported once
    // the model is consistent again, so whoever shows them sees the finished tree.
    void build(const QVector<DbTreeRow> &rows);
    void clear();

    // Upkeep between builds. Each keeps the view informed of what moves.
    const DbTreeNode *addNode(const DbTreeRow &row);  // created and placed
    void placeNode(const DbTreeNode *node);           // under its parent key's node, again
    // Orphans naming `parent` by key move under it, unless that would form a cycle (reported when
    // links are checked; the orphan stays).
    void adoptOrphans(const DbTreeNode *parent);
    void updateNode(const DbTreeNode *node, const QString &caption, const QString &sortText, const QVariant &data);
    void setUpKey(const DbTreeNode *node, const QString &upKey);  // and place it again
    void setKey(const DbTreeNode *node, const QString &key);      // its children stay where they are
    void orphanChildren(const DbTreeNode *node);                  // children go under the top, as orphans
    void removeNode(const DbTreeNode *node);                      // with everything below it
    void sort();

    // Looking up.
    const DbTreeNode *rootNode() const { return m_root; }
    int topLevelCount() const { return m_top.childCount(); }
    const DbTreeNode *topLevelNode(int row) const { return m_top.child(row); }
    const DbTreeNode *find(const QString &key) const;  // letter case ignored
    QVector<const DbTreeNode *> orphans() const;
    int nodeCount() const { return static_cast<int>(m_index.size()); }             // nodes with a record
    bool contains(const DbTreeNode *node) const;                                   // still a node of this model
    static bool isDescendant(const DbTreeNode *node, const DbTreeNode *ancestor);  // strictly below

    QModelIndex indexOf(const DbTreeNode *node) const;
    const DbTreeNode *nodeAt(const QModelIndex &index) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDropActions() const override;

signals:
    // A link that would make a node its own ancestor: the keys from the node up its would-be
    // ancestors and back to it, each step "%s --> %s".
    void invalidLink(const QString &chain);

private:
    DbTreeNode *mut(const DbTreeNode *node) const { return const_cast<DbTreeNode *>(node); }
    DbTreeNode *under() { return m_root ? m_root : &m_top; }
    DbTreeNode *lookup(const QString &key) const;
    void indexInsert(DbTreeNode *node);
    void indexRemove(DbTreeNode *node);
    void setOrphan(DbTreeNode *node, bool orphan);
    void place(DbTreeNode *node);
    bool attach(DbTreeNode *node, DbTreeNode *parent);  // false: cycle (reported)
    void moveLast(DbTreeNode *node, DbTreeNode *newParent);
    void report(const QString &chain);
    void forget(DbTreeNode *node);  // out of index and orphans, with its subtree
    void sortChildren(DbTreeNode *node);
    bool lessThan(const DbTreeNode *a, const DbTreeNode *b) const;
    void decorationChanged(const DbTreeNode *node);

    DbTreeNode m_top;
    DbTreeNode *m_root = nullptr;
    std::vector<DbTreeNode *> m_index;    // record nodes by key, case ignored
    std::vector<DbTreeNode *> m_orphans;  // in the order they became orphans
    bool m_rootShown = false;
    bool m_checkLinks = false;
    TTreeSortType m_sortType = TTreeSortType::tsSortByKey;
    QVariantList m_images;
    const DbTreeNode *m_selected = nullptr;
    bool m_quiet = false;  // building: no per-move notifications
    QStringList m_pendingReports;
};

// The root node's caption.
QString rootNodeCaption();

// The text a node sorts by under tsSortByField, from its sort field's type (a field type name of
// the data packets) and value: whole numbers right-aligned in ten places ("%10d"), other numbers
// with two decimals in eight ("%8.2f"), dates as "yyyyMMdd", anything else as its text. So 9
// sorts before 10, as numbers should.
QString treeSortText(const QString &fieldType, const QVariant &value);

}  // namespace zq::client
