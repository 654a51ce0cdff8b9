#pragma once
// The rights of one user group as the rights window edits them: the function tree (every node of
// Sys_FuncTree_erp, checked when the group holds it, with the operation tokens it grants) and,
// for the selected node, the tree of its object kind's operations. Every rule of the two
// check-box trees lives here, without any widget; the window shows the state and passes the
// user's clicks on.
//
//   RightsEditor editor([&](const QString &kind) { return rights.operations(kind); });
//   editor.load(rights.functionTree(groupId));        // not a change
//   editor.select(node);                              // the operations of its kind
//   editor.setFunctionChecked(node, true);            // down the subtree, up to the top
//   editor.setOperationChecked(item, false);          // and everything below it
//   rights.apply(groupId, editor.grants(), today);    // then editor.markApplied()
//
// Rules:
//   - Checking a node with an object kind grants every operation of its kind; unchecking a node
//     takes its operations away. The new state goes to every node below it. Checking a node
//     checks its parent, and so on up; unchecking a node unchecks its parent when no other child
//     of that parent is checked, and so on up. A node checked or unchecked from below keeps or
//     loses its operations by the same rule.
//   - The operation tree shows the selected node's kind when the node is checked, each item
//     ticked when its token is among the node's; it is empty for an unchecked node. Unticking an
//     item unticks everything below it; ticking one ticks its parent, and so on up. The ticks go
//     into the node's operations at once.
//   - Whatever the user toggles makes the editor changed until it is applied or loaded again.
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace zq::client {

// A row of the function tree as read, with the group's grant (granted: the group has a rights row).
struct FunctionRow {
    QString nodeNo;
    QString name;
    QString parentNo;
    QString objectType;
    QString objectName;
    bool granted = false;
    QString funcItems;
};

// A row of Sys_FuncItem as read.
struct OperationRow {
    QString itemNo;  // the token: Insert, Delete, Auditing1 ...
    QString name;
    QString parentNo;
    QString description;
};

struct FunctionNode {
    FunctionRow row;
    bool checked = false;
    QString funcItems;  // the granted tokens joined by ","
    int parent = -1;
    QVector<int> children;
    bool hasKind() const { return !row.objectType.isEmpty(); }
};

struct OperationItem {
    OperationRow row;
    bool checked = false;
    int parent = -1;
    QVector<int> children;
    // What the tree shows: the name, ": " and the description.
    QString caption() const;
};

// One rights row to write: a checked node that names an object.
struct Grant {
    QString nodeNo;
    QString objectName;
    QString funcItems;
    bool operator==(const Grant &) const = default;
};

class RightsEditor {
public:
    // Reads the operations of an object kind (asked once per kind, then kept).
    using OperationSource = std::function<QVector<OperationRow>(const QString &objectType)>;
    explicit RightsEditor(OperationSource source);

    // The rows in key order: each node goes under the node whose key is its parent key (a parent
    // key no node has puts it at the top). Nothing selected afterwards; not a change.
    void load(const QVector<FunctionRow> &rows);

    const QVector<FunctionNode> &nodes() const { return m_nodes; }
    QVector<int> roots() const;
    int findNode(const QString &nodeNo) const;  // -1 when none

    // The node whose operations are shown (-1: none).
    int selected() const { return m_selected; }
    // Stores the operation ticks into the node selected so far (when it is checked and has a
    // kind), then shows the operations of `node`.
    void select(int node);
    // Before a node opens: the ticks go into the selected node. Returns the node's siblings, which
    // the view closes.
    QVector<int> expand(int node);

    void setFunctionChecked(int node, bool checked);

    const QVector<OperationItem> &operations() const { return m_operations; }
    QVector<int> operationRoots() const;
    int findOperation(const QString &itemNo) const;  // -1 when none
    void setOperationChecked(int item, bool checked);

    bool changed() const { return m_changed; }
    // The rows the group is to hold: every checked node that names an object, with its tokens.
    QVector<Grant> grants();
    void markApplied() { m_changed = false; }

    // Whether `token` is one of the tokens of `funcItems` ("Insert,Auditing2").
    static bool grantsToken(const QString &funcItems, const QString &token);

private:
    const QVector<OperationRow> &operationsOf(const QString &objectType);
    void storeOperations();
    void fillOperations();
    void setState(int node, bool checked);
    void setSubtree(int node, bool checked);
    void checkOperationUp(int item);
    void uncheckOperationDown(int item);

    OperationSource m_source;
    QVector<QPair<QString, QVector<OperationRow>>> m_kinds;
    QVector<FunctionNode> m_nodes;
    QVector<OperationItem> m_operations;
    int m_selected = -1;
    bool m_changed = false;
};

}  // namespace zq::client
