#pragma once
// The data-aware tree: a tree view over a dataset whose rows name their parent by key (item types,
// departments, code lists, rooms), kept in step with the dataset.
//
//   TstDBTree tree(ctx.messages);
//   tree.setZncDataInfo({.KeyField = "ItemType", .UpKeyField = "ParentCode",
//                        .DisplayFields = "TypeName", .SortField = "TypeName"});
//   tree.setZncSortType(TTreeSortType::tsSortByField);
//   tree.setZncOptions(stRootNode | stMutexExpand);
//   tree.setDataSource(&types);         // built now if open, else when it opens
//   // in the dataset's events: tree.BeforePost() / AfterPost() / BeforeDelete() / AfterDelete()
//
// It is a QTreeView over a DbTreeModel (the nodes and their placing rules, see db_tree_model.h).
// The tree is rebuilt whenever the dataset becomes active (set while open, or opened) and emptied
// when it closes; refreshing, sorting or filtering the open dataset does not rebuild it. Between
// rebuilds the owner calls the upkeep operations from the dataset's post and delete events, as
// the tree cannot tell an edit of its key from any other change.
//
// Nodes are handed out as `const DbTreeNode *`; they stay valid until the tree is rebuilt or
// cleared, or their row is deleted. The dataset must outlive the tree, or be detached first with
// setDataSource(nullptr).
#include "client/framework/db_tree_model.h"

#include <QFlags>
#include <QTreeView>
#include <functional>

namespace zq::client {

class ClientDataSet;
class Messages;
struct DataSetChange;

// Which fields of the rows the tree reads.
struct TDataInfo {
    QString KeyField;       // the row's key
    QString UpKeyField;     // the parent's key; empty for top rows
    QString DisplayFields;  // comma-separated; their texts joined by single blanks; empty: KeyField
    QString SortField;      // what tsSortByField sorts by
};

enum TTreeOption : unsigned {
    stAllowDrag = 0x01,        // nodes may be dragged onto other nodes to change their parent
    stStrongLink = 0x02,       // a parent's key change or deletion carries over to its child rows
    stAutoCheckValid = 0x04,   // a parent link that would form a cycle is reported
    stRootNode = 0x08,         // a root node "全部" holds the top rows
    stMutexExpand = 0x10,      // expanding a node collapses its siblings
    stTraceDataChange = 0x20,  // the selection follows the dataset's current row
    stTraceNodeChange = 0x40,  // the dataset's current row follows the selection
};
Q_DECLARE_FLAGS(TTreeOptions, TTreeOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTreeOptions)

class TstDBTree;
// Called for each node built or refreshed, with the dataset on the node's row; the handler may
// keep its own data for the node in `data` (released with the node).
using TAddDataEvent = std::function<void(TstDBTree &tree, QVariant &data)>;

class TstDBTree : public QTreeView {
    Q_OBJECT
public:
    // Cycle reports (stAutoCheckValid) are shown through `messages`.
    explicit TstDBTree(Messages *messages, QWidget *parent = nullptr);
    ~TstDBTree() override;

    // The dataset whose rows the tree shows (null: none).
    ClientDataSet *DataSource() const { return m_dataSet; }
    void setDataSource(ClientDataSet *dataSet);

    const TDataInfo &zncDataInfo() const { return m_dataInfo; }
    void setZncDataInfo(const TDataInfo &info);
    // Any type but tsSortByField clears the data info's SortField.
    TTreeSortType zncSortType() const { return m_sortType; }
    void setZncSortType(TTreeSortType type);
    TTreeOptions zncOptions() const { return m_options; }
    void setZncOptions(TTreeOptions options);
    void setOnAddData(TAddDataEvent handler) { m_onAddData = std::move(handler); }
    // Asked before the user (or code) moves the selection to another node; false keeps the
    // selection where it is and emits nodeChangeRefused. The tree's own following of the
    // dataset (stTraceDataChange) does not ask. Windows use it to hold the selection on their
    // own terms, e.g. while their detail page is being edited.
    void setOnChanging(std::function<bool(const DbTreeNode *target)> handler) { m_onChanging = std::move(handler); }
    // Node pictures; used when there are more than two (see DbTreeModel::setImages).
    void setImages(const QList<QIcon> &images);

    // The node's key; empty for no node or a node without record (the root).
    QString GetKeyValue(const DbTreeNode *node) const;
    // The node whose key equals the dataset's current key, or null.
    const DbTreeNode *NodeOfCurrentRow() const;
    const DbTreeNode *RootNode() const;
    // The node under the last mouse press, or null.
    const DbTreeNode *ClickedNode() const;

    // Upkeep, called from the dataset's events of the same names.
    void BeforePost();
    void AfterPost();
    void BeforeDelete();
    void AfterDelete();

    // Rebuilds from the dataset now (the data link does this by itself when the dataset opens).
    void rebuild();
    const DbTreeModel &nodes() const { return *m_model; }
    const DbTreeNode *selectedNode() const;
    void selectNode(const DbTreeNode *node);
    QModelIndex indexOfNode(const DbTreeNode *node) const;
    const DbTreeNode *nodeAt(const QModelIndex &index) const;
    void expandNode(const DbTreeNode *node);

    // Drag and drop (stAllowDrag): whether `source` may be dropped on `target` (null: empty
    // space), and the drop itself: the source's row gets the target's key as its parent key
    // and is posted (a failed post is cancelled). True when the row was posted.
    bool canDropNode(const DbTreeNode *source, const DbTreeNode *target) const;
    bool dropNode(const DbTreeNode *source, const DbTreeNode *target);

signals:
    // The selection was asked to move to another node and stayed: the dataset was being edited
    // (stTraceNodeChange) or the OnChanging handler said no. The owning window may say why.
    void nodeChangeRefused();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    class SelectionGuard;
    friend class SelectionGuard;

    void onDataSetChange(const DataSetChange &change);
    void detach();
    bool hasFields() const;
    bool sortsByField() const;
    DbTreeRow currentRow();
    QString currentKey() const;
    QVariant keyToValue(const QString &fieldName, const QString &key) const;
    bool locateKey(const QString &key);
    bool editing() const;
    bool refusesNodeChange(const QModelIndex &index) const;
    void onExpanded(const QModelIndex &index);
    void carryKeyToChildRows(const DbTreeNode *node, const QString &newKey);
    void deleteRowsBelow(const DbTreeNode *node);
    void showInvalidLink(const QString &chain);
    void reportError(const QString &message);
    void applyModelSettings();

    Messages *m_messages;
    DbTreeModel *m_model;
    ClientDataSet *m_dataSet = nullptr;
    int m_observerId = -1;
    bool m_linkActive = false;
    TDataInfo m_dataInfo;
    TTreeSortType m_sortType = TTreeSortType::tsSortByKey;
    TTreeOptions m_options;
    TAddDataEvent m_onAddData;
    std::function<bool(const DbTreeNode *)> m_onChanging;

    // Between BeforePost and AfterPost, BeforeDelete and AfterDelete.
    const DbTreeNode *m_postNode = nullptr;
    bool m_postRecorded = false;
    QString m_postKey;
    const DbTreeNode *m_deleteNode = nullptr;
    QString m_editStartKey;  // the key as it was when the row went into edit
    bool m_editStartKnown = false;

    const DbTreeNode *m_clickedNode = nullptr;
    int m_internal = 0;   // the tree itself moves the dataset or the selection
    int m_ownUpkeep = 0;  // the tree posts or deletes rows itself: nested event calls wait
    bool m_afterPostSeen = false;
};

}  // namespace zq::client
