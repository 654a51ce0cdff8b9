/*
 * Rebuilds a tree of Node objects from a table model each time the table or a setting changes,
 * grouping the table's rows level by level by the values of the grouping columns. regroup wraps
 * build in a model reset. Each index's internal pointer is its Node, and index() and parent()
 * navigate using each node's stored row. Leaves stand for table rows and forward every role to the
 * table. Group rows and the optional total row hold a row count and exact Decimal sums, which
 * build adds into every ancestor of each leaf, the root included; the total row copies the root's
 * figures.
 */
#include "client/queries/grouping_model.h"

#include "common/values.h"

#include <QFont>
#include <algorithm>
#include <map>

namespace zq::client {

struct GroupingProxyModel::Node {
    Node *parent = nullptr;
    // Assigned by build's final numbering pass; index() and parent() rely on it.
    int row = 0;            // in the parent's children
    int sourceRow = -1;     // a table row; -1 for groups, the total and the root
    int groupColumn = -1;   // a group: the source column it groups by
    bool total = false;     // the total row
    QString text;           // a group: the value as the table shows it
    // For the root it counts every table row, which is what the total row and rowsUnder(invalid)
    // report.
    int count = 0;          // table rows below
    // Sized to the table's column count the first time a row is added to the node; indexed by
    // source column.
    QVector<Decimal> sums;  // per source column (only the summed ones are filled), exact
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

// The order of group values: nulls, then numbers by value, then everything else by its text.
struct ValueLess {
    // Nulls compare equal to one another, so they share one group. Numbers compare as doubles, so
    // the integer 2 and the double 2.0 fall into one group. Texts compare by QString's operator<.
    bool operator()(const QVariant &a, const QVariant &b) const
    {
        const int rankA = zq::isNullValue(a) ? 0 : zq::isNumberValue(a) ? 1 : 2;
        const int rankB = zq::isNullValue(b) ? 0 : zq::isNumberValue(b) ? 1 : 2;
        if (rankA != rankB)
            return rankA < rankB;
        if (rankA == 0)
            return false;
        if (rankA == 1)
            return a.toDouble() < b.toDouble();
        return a.toString() < b.toString();
    }
};

}  // namespace

// The root exists from the start, so nodeOf on an invalid index always has a node to return, even
// without a source.
GroupingProxyModel::GroupingProxyModel(QObject *parent) : QAbstractItemModel(parent), m_root(std::make_unique<Node>())
{}

GroupingProxyModel::~GroupingProxyModel() = default;

void GroupingProxyModel::setSourceModel(QAbstractItemModel *source)
{
    // Drops the connections to the previous source, so it no longer triggers regrouping.
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_source = source;
    if (source) {
        // Any change in the table rebuilds the whole tree; there is no incremental update.
        const auto changed = [this] { regroup(); };
        m_connections << connect(source, &QAbstractItemModel::modelReset, this, changed)
                      << connect(source, &QAbstractItemModel::rowsInserted, this, changed)
                      << connect(source, &QAbstractItemModel::rowsRemoved, this, changed)
                      << connect(source, &QAbstractItemModel::rowsMoved, this, changed)
                      << connect(source, &QAbstractItemModel::columnsInserted, this, changed)
                      << connect(source, &QAbstractItemModel::columnsRemoved, this, changed)
                      << connect(source, &QAbstractItemModel::layoutChanged, this, changed)
                      << connect(source, &QAbstractItemModel::dataChanged, this, changed)
                      << connect(source, &QAbstractItemModel::headerDataChanged, this,
                                 [this](Qt::Orientation orientation, int first, int last) {
                                     emit headerDataChanged(orientation, first, last);
                                 })
                      << connect(source, &QObject::destroyed, this, [this] { regroup(); });
    }
    regroup();
}

QAbstractItemModel *GroupingProxyModel::sourceModel() const { return m_source; }

void GroupingProxyModel::setValueRole(int role)
{
    m_valueRole = role;
    regroup();
}

void GroupingProxyModel::setGroupColumns(const QVector<int> &columns)
{
    m_groupColumns.clear();
    // Negative and repeated columns are dropped, and the first occurrence keeps its place: {2, -1,
    // 0, 2} becomes {2, 0}.
    for (const int column : columns) {
        if (column >= 0 && !m_groupColumns.contains(column))
            m_groupColumns.append(column);
    }
    regroup();
}

void GroupingProxyModel::addGroupColumn(int column)
{
    if (column < 0 || m_groupColumns.contains(column))
        return;
    m_groupColumns.append(column);
    regroup();
}

void GroupingProxyModel::removeGroupColumn(int column)
{
    // Regroups only when the column was actually grouped.
    if (m_groupColumns.removeAll(column) > 0)
        regroup();
}

void GroupingProxyModel::setSumColumns(const QVector<int> &columns)
{
    // Not checked here; build skips sum columns that are negative or out of range.
    m_sumColumns = columns;
    regroup();
}

void GroupingProxyModel::setSumFormatter(SumFormatter formatter)
{
    m_formatter = std::move(formatter);
    // A formatter changes only the text, so the rows are repainted through dataChanged rather than
    // rebuilt.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, std::max(0, columnCount() - 1)));
}

void GroupingProxyModel::setTotalLabel(const QString &label)
{
    m_totalLabel = label;
    regroup();
}

void GroupingProxyModel::regroup()
{
    // Because of the reset, every index handed out earlier, persistent ones included, becomes
    // invalid.
    beginResetModel();
    build();
    endResetModel();
}

void GroupingProxyModel::build()
{
    m_root = std::make_unique<Node>();
    m_leafOfSourceRow.clear();
    QAbstractItemModel *source = m_source;
    if (!source)
        return;
    const int rows = source->rowCount();
    const int columns = source->columnCount();
    QVector<int> groupColumns;
    // Grouping columns the table does not have are left out of this build but kept in
    // m_groupColumns.
    for (const int column : std::as_const(m_groupColumns)) {
        if (column < columns)
            groupColumns.append(column);
    }
    m_leafOfSourceRow.resize(rows);

    // Counts the row and adds its non-null values in the sum columns. Each value goes through
    // double into a Decimal, e.g. 12.5 and 7.25 sum to 19.75.
    auto addSums = [&](Node *node, int sourceRow) {
        node->count += 1;
        if (node->sums.size() != columns)
            node->sums.fill(Decimal(), columns);
        for (const int column : std::as_const(m_sumColumns)) {
            if (column < 0 || column >= columns)
                continue;
            const QVariant value = source->data(source->index(sourceRow, column), m_valueRole);
            if (!zq::isNullValue(value))
                node->sums[column] += Decimal::fromNumber(value.toDouble());
        }
    };

    // Rows into their groups, level by level; a group's children keep the order of its values.
    struct Pending {
        Node *node;
        QVector<int> rows;
    };
    // Each Pending pairs a node with the table rows still to be split below it. The first level is
    // the root with every row, and each grouping column splits every pending node into one child
    // per value.
    QVector<Pending> level{{m_root.get(), {}}};
    level.first().rows.reserve(rows);
    for (int row = 0; row < rows; ++row)
        level.first().rows.append(row);
    for (const int column : groupColumns) {
        QVector<Pending> next;
        for (Pending &pending : level) {
            struct Bucket {
                int firstRow = -1;
                QVector<int> rows;
            };
            std::map<QVariant, Bucket, ValueLess> buckets;
            for (const int row : std::as_const(pending.rows)) {
                QVariant value = source->data(source->index(row, column), m_valueRole);
                // Every null is normalised to an invalid QVariant, so all nulls land in the same
                // first bucket.
                if (zq::isNullValue(value))
                    value = QVariant();
                // The std::map keeps the buckets in ValueLess order. E.g. values A, B, A, null on
                // rows 0 to 3 give the children null {3}, A {0, 2}, B {1}, and the rows within
                // each bucket stay in table order.
                Bucket &bucket = buckets[value];
                if (bucket.firstRow < 0)
                    bucket.firstRow = row;
                bucket.rows.append(row);
            }
            for (auto &[value, bucket] : buckets) {
                auto group = std::make_unique<Node>();
                group->parent = pending.node;
                group->groupColumn = column;
                // The label takes the display text of the bucket's first row, while the grouping
                // itself used m_valueRole, so a group shows the value as the table formats it.
                group->text = source->data(source->index(bucket.firstRow, column), Qt::DisplayRole).toString();
                next.append({group.get(), std::move(bucket.rows)});
                pending.node->children.push_back(std::move(group));
            }
        }
        level = std::move(next);
    }
    for (Pending &pending : level) {
        for (const int row : std::as_const(pending.rows)) {
            auto leaf = std::make_unique<Node>();
            leaf->parent = pending.node;
            leaf->sourceRow = row;
            leaf->count = 1;
            m_leafOfSourceRow[row] = leaf.get();
            pending.node->children.push_back(std::move(leaf));
            // The walk reaches the root as well, so the root's count and sums cover every table
            // row.
            for (Node *group = pending.node; group; group = group->parent)
                addSums(group, row);
        }
    }
    // The total row comes after all groups and table rows at the top level, and copies the root's
    // figures.
    if (!m_totalLabel.isEmpty()) {
        auto total = std::make_unique<Node>();
        total->parent = m_root.get();
        total->total = true;
        total->text = m_totalLabel;
        total->count = m_root->count;
        total->sums = m_root->sums;
        m_root->children.push_back(std::move(total));
    }
    // Positions, for index() and parent().
    std::function<void(Node *)> number = [&](Node *node) {
        for (size_t i = 0; i < node->children.size(); ++i) {
            node->children[i]->row = int(i);
            number(node->children[i].get());
        }
    };
    number(m_root.get());
}

GroupingProxyModel::Node *GroupingProxyModel::nodeOf(const QModelIndex &index) const
{
    // An invalid index stands for the root.
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_root.get();
}

bool GroupingProxyModel::isGroup(const QModelIndex &index) const
{
    // Only group nodes carry a grouping column; leaves, the total row and the root keep -1.
    return index.isValid() && nodeOf(index)->groupColumn >= 0;
}

bool GroupingProxyModel::isTotal(const QModelIndex &index) const { return index.isValid() && nodeOf(index)->total; }

int GroupingProxyModel::rowsUnder(const QModelIndex &index) const { return nodeOf(index)->count; }

QModelIndex GroupingProxyModel::mapToSource(const QModelIndex &index) const
{
    if (!index.isValid() || !m_source)
        return {};
    const Node *node = nodeOf(index);
    if (node->sourceRow < 0)
        return {};
    return m_source->index(node->sourceRow, index.column());
}

QModelIndex GroupingProxyModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    // A source row beyond the last build's map gives an invalid index.
    if (!sourceIndex.isValid() || sourceIndex.row() >= m_leafOfSourceRow.size())
        return {};
    Node *leaf = m_leafOfSourceRow.at(sourceIndex.row());
    return leaf ? createIndex(leaf->row, sourceIndex.column(), leaf) : QModelIndex();
}

QModelIndex GroupingProxyModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *owner = nodeOf(parent);
    if (row < 0 || column < 0 || row >= int(owner->children.size()) || column >= columnCount())
        return {};
    return createIndex(row, column, owner->children[size_t(row)].get());
}

QModelIndex GroupingProxyModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const Node *owner = nodeOf(child)->parent;
    // Top-level nodes report an invalid parent, as Qt expects of rows directly under the root;
    // parents always use column 0.
    if (!owner || owner == m_root.get())
        return {};
    return createIndex(owner->row, 0, const_cast<Node *>(owner));
}

int GroupingProxyModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, as tree views expect.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

int GroupingProxyModel::columnCount(const QModelIndex &) const { return m_source ? m_source->columnCount() : 0; }

QString GroupingProxyModel::sumText(int column, const Decimal &sum) const
{
    return m_formatter ? m_formatter(column, sum) : sum.text();
}

QVariant GroupingProxyModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_source)
        return {};
    const Node *node = nodeOf(index);
    // Table rows forward every role unchanged to the table.
    if (node->sourceRow >= 0)
        return m_source->data(m_source->index(node->sourceRow, index.column()), role);
    const int column = index.column();
    const bool summed = m_sumColumns.contains(column);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // Column 0 of a group reads "title: value (count)", e.g. a header "Type", a value "Hot"
        // and 3 rows give "Type: Hot (3)"; the total row shows its label.
        if (column == 0) {
            if (node->total)
                return node->text;
            const QString title = m_source->headerData(node->groupColumn, Qt::Horizontal, Qt::DisplayRole).toString();
            return QStringLiteral("%1: %2 (%3)").arg(title, node->text).arg(node->count);
        }
        // Summed columns show their sum through the formatter; other columns of group and total
        // rows stay empty.
        if (summed && column < node->sums.size())
            return sumText(column, node->sums.at(column));
        return {};
    case Qt::TextAlignmentRole:
        return summed && column != 0 ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    case Qt::FontRole: {
        // Group and total rows are bold in every column.
        QFont font;
        font.setBold(true);
        return font;
    }
    default:
        return {};
    }
}

QVariant GroupingProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return m_source ? m_source->headerData(section, orientation, role) : QVariant();
}

Qt::ItemFlags GroupingProxyModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid row is enabled and selectable, and none is editable.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace zq::client
