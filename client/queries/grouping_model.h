#pragma once
// The rows of a table model grouped by the values of some of its columns, as a tree: one level
// per grouping column (in the order they were added), each group a row that names the column, the
// value and the number of rows ("日期: 2005-03-07 (3)") and shows the sums of the summed columns;
// the table's rows below their innermost group. Qt Core only; the report form shows it in a tree
// view when the user drags column titles onto its group panel.
//
//   GroupingProxyModel groups;
//   groups.setSourceModel(grid.model());
//   groups.setValueRole(DataSetTableModel::RawValueRole);   // groups and sums by stored values
//   groups.setSumColumns({2, 3});
//   groups.addGroupColumn(0);                                // by the first column
//   tree.setModel(&groups);
//
// Groups come in the order of their values (nulls first, numbers by value, texts by text); the
// rows inside a group keep the table's order. Without grouping columns every table row is a
// top-level row. The model follows the table: any change to it regroups everything. Sums are
// exact decimals (client/data/money.h).
#include "client/data/money.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

namespace zq::client {

class GroupingProxyModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit GroupingProxyModel(QObject *parent = nullptr);
    ~GroupingProxyModel() override;

    void setSourceModel(QAbstractItemModel *source);
    QAbstractItemModel *sourceModel() const;

    // The role whose values decide the groups and the sums (Qt::DisplayRole by default).
    void setValueRole(int role);
    int valueRole() const { return m_valueRole; }

    // Grouping columns (source columns), outermost first. Adding one already there does nothing.
    QVector<int> groupColumns() const { return m_groupColumns; }
    void setGroupColumns(const QVector<int> &columns);
    void addGroupColumn(int column);
    void removeGroupColumn(int column);

    // Columns whose group rows show the sum of their rows' values.
    void setSumColumns(const QVector<int> &columns);
    // The text of a sum (default: the number with up to 15 digits).
    using SumFormatter = std::function<QString(int column, const Decimal &sum)>;
    void setSumFormatter(SumFormatter formatter);
    // A last top-level row with the sums over every row, its first column showing `label`;
    // empty (the default): none.
    void setTotalLabel(const QString &label);

    bool isGroup(const QModelIndex &index) const;
    bool isTotal(const QModelIndex &index) const;
    // Rows of the table under a group (1 for a table row).
    int rowsUnder(const QModelIndex &index) const;
    // The table's index of a table row; invalid for group and total rows.
    QModelIndex mapToSource(const QModelIndex &index) const;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Node;
    void regroup();
    void build();
    Node *nodeOf(const QModelIndex &index) const;
    QString sumText(int column, const Decimal &sum) const;

    QPointer<QAbstractItemModel> m_source;
    QVector<QMetaObject::Connection> m_connections;
    int m_valueRole = Qt::DisplayRole;
    QVector<int> m_groupColumns;
    QVector<int> m_sumColumns;
    SumFormatter m_formatter;
    QString m_totalLabel;
    std::unique_ptr<Node> m_root;
    QVector<Node *> m_leafOfSourceRow;
};

}  // namespace zq::client
