/*
 * Keeps the function tree and the selected node's operation tree as flat vectors linked by parent
 * index and child index lists. The function tree is built from the rows on load; the operation
 * tree is rebuilt from the operation source on each selection. Operation ticks live in
 * m_operations only while their node is selected, and storeOperations writes them back into that
 * node's funcItems. For that reason, every call that moves the selection, opens a node, changes
 * function checks or reads the grants stores first. Operation lists are asked for once per object
 * kind and kept in m_kinds.
 */
#include "client/session/admin/rights_editor.h"

namespace zq::client {

QString OperationItem::caption() const { return row.name + QStringLiteral(": ") + row.description; }

RightsEditor::RightsEditor(OperationSource source) : m_source(std::move(source)) {}

void RightsEditor::load(const QVector<FunctionRow> &rows)
{
    m_nodes.clear();
    m_operations.clear();
    m_selected = -1;
    m_changed = false;
    m_nodes.reserve(rows.size());
    for (const FunctionRow &row : rows) {
        FunctionNode node;
        node.row = row;
        node.checked = row.granted;
        // A node the group does not hold starts with no tokens, even when its row carries some.
        node.funcItems = row.granted ? row.funcItems : QString();
        m_nodes.append(node);
    }
    // Links are made in a second pass because a parent may come after its child in the rows. A
    // node whose parent key no node has, or whose link would close a loop, stays at the top.
    // Example: rows A (parent B) and B (parent A). A is linked under B, because B has no parent
    // yet. Then B's walk from A reaches A's parent B itself, so B stays a root.
    for (int i = 0; i < m_nodes.size(); ++i) {
        const QString parentNo = m_nodes.at(i).row.parentNo;
        if (parentNo.isEmpty())
            continue;
        const int parent = findNode(parentNo);
        // A node is never its own parent, nor under one of its own descendants.
        bool circular = parent == i;
        // Walks the ancestors linked so far; meeting the node itself means a loop.
        for (int up = parent; up >= 0 && !circular; up = m_nodes.at(up).parent)
            circular = up == i;
        if (parent < 0 || circular)
            continue;
        m_nodes[i].parent = parent;
        m_nodes[parent].children.append(i);
    }
}

QVector<int> RightsEditor::roots() const
{
    QVector<int> result;
    for (int i = 0; i < m_nodes.size(); ++i) {
        if (m_nodes.at(i).parent < 0)
            result.append(i);
    }
    return result;
}

int RightsEditor::findNode(const QString &nodeNo) const
{
    for (int i = 0; i < m_nodes.size(); ++i) {
        // The key is compared without regard to case, and the first match wins when keys repeat.
        if (m_nodes.at(i).row.nodeNo.compare(nodeNo, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool RightsEditor::grantsToken(const QString &funcItems, const QString &token)
{
    // Each token is trimmed and compared without regard to case, so "Insert, delete" grants
    // "Delete". An empty list splits into one empty token.
    const QStringList tokens = funcItems.split(QLatin1Char(','));
    for (const QString &granted : tokens) {
        if (granted.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

const QVector<OperationRow> &RightsEditor::operationsOf(const QString &objectType)
{
    for (const auto &kind : std::as_const(m_kinds)) {
        if (kind.first.compare(objectType, Qt::CaseInsensitive) == 0)
            return kind.second;
    }
    // Not yet asked: the source is asked once, and its answer is kept even when empty. Without a
    // source an empty list is kept.
    m_kinds.append({objectType, m_source ? m_source(objectType) : QVector<OperationRow>()});
    return m_kinds.constLast().second;
}

void RightsEditor::storeOperations()
{
    if (m_selected < 0)
        return;
    FunctionNode &node = m_nodes[m_selected];
    // Such a node shows an empty operation list, so storing it would wipe the node's tokens.
    if (!node.checked || !node.hasKind())
        return;
    QStringList ticked;
    for (const OperationItem &item : std::as_const(m_operations)) {
        if (item.checked)
            ticked.append(item.row.itemNo);
    }
    node.funcItems = ticked.join(QLatin1Char(','));
}

void RightsEditor::fillOperations()
{
    m_operations.clear();
    if (m_selected < 0)
        return;
    const FunctionNode &node = m_nodes.at(m_selected);
    if (!node.checked || !node.hasKind())
        return;
    for (const OperationRow &row : operationsOf(node.row.objectType)) {
        OperationItem item;
        item.row = row;
        item.checked = grantsToken(node.funcItems, row.itemNo);
        m_operations.append(item);
    }
    // Links the operations the same way load links the function nodes, dropping parents that are
    // unknown or would make loops.
    for (int i = 0; i < m_operations.size(); ++i) {
        const QString parentNo = m_operations.at(i).row.parentNo;
        if (parentNo.isEmpty())
            continue;
        const int parent = findOperation(parentNo);
        bool circular = parent == i;
        for (int up = parent; up >= 0 && !circular; up = m_operations.at(up).parent)
            circular = up == i;
        if (parent < 0 || circular)
            continue;
        m_operations[i].parent = parent;
        m_operations[parent].children.append(i);
    }
}

void RightsEditor::select(int node)
{
    // -1 is accepted and clears the selection.
    if (node < -1 || node >= m_nodes.size())
        return;
    // Must come before the selection moves, since fillOperations replaces m_operations and the old
    // node's ticks would be lost.
    storeOperations();
    m_selected = node;
    fillOperations();
}

QVector<int> RightsEditor::expand(int node)
{
    storeOperations();
    if (node < 0 || node >= m_nodes.size())
        return {};
    const int parent = m_nodes.at(node).parent;
    // A top node's siblings are the other roots.
    QVector<int> siblings = parent >= 0 ? m_nodes.at(parent).children : roots();
    siblings.removeAll(node);
    return siblings;
}

void RightsEditor::setState(int node, bool checked)
{
    // The node index is not checked here; callers pass valid indexes.
    FunctionNode &n = m_nodes[node];
    n.checked = checked;
    // Checking replaces any earlier ticks with every operation of the node's kind. A node without
    // a kind gets an empty token list.
    if (checked) {
        QStringList all;
        if (n.hasKind()) {
            for (const OperationRow &row : operationsOf(n.row.objectType))
                all.append(row.itemNo);
        }
        n.funcItems = all.join(QLatin1Char(','));
    } else {
        n.funcItems.clear();
    }
    // Keeps the shown list in step when the selected node changes.
    if (node == m_selected)
        fillOperations();
}

void RightsEditor::setSubtree(int node, bool checked)
{
    setState(node, checked);
    // The children are iterated over a copy taken before the recursion.
    const QVector<int> children = m_nodes.at(node).children;
    for (int child : children)
        setSubtree(child, checked);
}

void RightsEditor::setFunctionChecked(int node, bool checked)
{
    if (node < 0 || node >= m_nodes.size())
        return;
    // Stored before any state change, because setState on the selected node refills the list and
    // would drop ticks not yet stored.
    storeOperations();
    m_changed = true;
    setSubtree(node, checked);
    // Walks from the node up to the top. Checking checks every unchecked ancestor and gives it all
    // its operations; ancestors already checked keep their tokens. Unchecking stops at the first
    // parent with another checked child. Example: P has checked children A and B. Unchecking A
    // leaves P checked because B is checked. Unchecking B next unchecks P too, and the walk goes
    // on above P.
    for (int child = node, parent = m_nodes.at(node).parent; parent >= 0;
         child = parent, parent = m_nodes.at(parent).parent) {
        if (checked) {
            if (!m_nodes.at(parent).checked)
                setState(parent, true);
            continue;
        }
        bool otherChecked = false;
        for (int sibling : m_nodes.at(parent).children)
            otherChecked = otherChecked || (sibling != child && m_nodes.at(sibling).checked);
        if (otherChecked)
            break;
        if (m_nodes.at(parent).checked)
            setState(parent, false);
    }
}

QVector<int> RightsEditor::operationRoots() const
{
    QVector<int> result;
    for (int i = 0; i < m_operations.size(); ++i) {
        if (m_operations.at(i).parent < 0)
            result.append(i);
    }
    return result;
}

int RightsEditor::findOperation(const QString &itemNo) const
{
    for (int i = 0; i < m_operations.size(); ++i) {
        if (m_operations.at(i).row.itemNo.compare(itemNo, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void RightsEditor::checkOperationUp(int item)
{
    // Ticks the item and each of its ancestors.
    for (int up = item; up >= 0; up = m_operations.at(up).parent)
        m_operations[up].checked = true;
}

void RightsEditor::uncheckOperationDown(int item)
{
    m_operations[item].checked = false;
    // The children are iterated over a copy taken before the recursion.
    const QVector<int> children = m_operations.at(item).children;
    for (int child : children)
        uncheckOperationDown(child);
}

void RightsEditor::setOperationChecked(int item, bool checked)
{
    if (item < 0 || item >= m_operations.size())
        return;
    m_changed = true;
    if (checked)
        checkOperationUp(item);
    else
        uncheckOperationDown(item);
    // The new ticks go into the selected node at once.
    storeOperations();
}

QVector<Grant> RightsEditor::grants()
{
    // Stores first so that the selected node's latest ticks are in the result.
    storeOperations();
    QVector<Grant> result;
    for (const FunctionNode &node : std::as_const(m_nodes)) {
        // A checked node without an object name writes no row.
        if (node.checked && !node.row.objectName.isEmpty())
            result.append({node.row.nodeNo, node.row.objectName, node.funcItems});
    }
    return result;
}

}  // namespace zq::client
