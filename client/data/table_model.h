#pragma once
// The table model every grid of the client sits on: a read-only view of a ClientDataSet's
// visible rows for QTableView (or any other view), Qt Core only.
//
//   DataSetTableModel model(&data.CY_KD(), {{"aPM", "品名"}, {"SL", "数量"}, {"cJE", "金额"}});
//   view.setModel(&model);          // rows arrive packet by packet as the view scrolls
//
// Rows are the dataset's visible rows in index order; columns are the dataset's fields, or the
// given columns (a column naming a field the dataset does not have stays empty). Cells show:
//   Qt::DisplayRole        the dataset's display text (its onGetText handler, dates as
//                          yyyy-MM-dd, numbers in its numeric display format); nothing for
//                          yes/no fields, which show as tick boxes instead of "True"/"False"
//   Qt::EditRole           the dataset's edit text (numbers without thousands separators), the
//                          text an editor would start from; yes/no fields give nothing
//   Qt::CheckStateRole     yes/no fields only: Qt::Checked or Qt::Unchecked (null: unchecked)
//   Qt::TextAlignmentRole  numbers right, yes/no centred, everything else left
//   RawValueRole           the value itself, as the dataset's valueAt() gives it
// A row being edited shows its edit buffer in every role.
// Header: the columns' titles, centred, with the field name under FieldNameRole (for title-click
// sorting). Items are enabled and selectable, never editable or checkable: grids edit through
// the dataset and its edit windows, not in place.
//
// The model follows the dataset through its observer: new packets, inserted, removed and changed
// rows come as row insertions, removals and dataChanged; opening, closing, refreshing, filtering
// and sorting reset the model. canFetchMore()/fetchMore() ask the dataset for its next packet. A
// failed fetch (connection lost) is reported through fetchFailed() and not retried until the
// model is next reset, so a view scrolling to the end does not hammer a dead connection.
//
// The dataset must outlive the model, or be detached first with setDataSet(nullptr).
#include <QAbstractTableModel>
#include <QString>
#include <QVector>
#include <memory>

namespace zq::client {

class ClientDataSet;
struct DataSetChange;

// One grid column: the field it shows and its title (empty title: the field name).
struct DataSetColumn {
    QString fieldName;
    QString title;
};

class DataSetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        RawValueRole = Qt::UserRole + 1,  // the field's value as the dataset holds it
        FieldNameRole,                    // headerData (horizontal): the column's field name
    };

    explicit DataSetTableModel(ClientDataSet *dataSet = nullptr, QObject *parent = nullptr);
    DataSetTableModel(ClientDataSet *dataSet, const QVector<DataSetColumn> &columns, QObject *parent = nullptr);
    ~DataSetTableModel() override;
    DataSetTableModel(const DataSetTableModel &) = delete;
    DataSetTableModel &operator=(const DataSetTableModel &) = delete;

    ClientDataSet *dataSet() const;
    void setDataSet(ClientDataSet *dataSet);  // resets the model; null detaches
    // Empty: one column per field of the dataset, titled with the field name.
    void setColumns(const QVector<DataSetColumn> &columns);  // resets the model
    QVector<DataSetColumn> columns() const;
    QString fieldName(int column) const;                // "" outside the columns
    int columnOfField(const QString &fieldName) const;  // case ignored; -1 when not shown

    // The dataset's current row (-1 when it is closed or empty). currentRowChanged() tells a
    // view when it moves, so the view's selection can follow the dataset.
    int currentRow() const;
    // Moves the dataset's current row (a view's selection moved). A pending edit is posted
    // first, as the dataset does; when that fails the row stays and the message is returned.
    bool setCurrentRow(int row, QString *error = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

signals:
    void currentRowChanged(int row);
    void fetchFailed(const QString &message);

private:
    void onDataSetChange(const DataSetChange &change);
    void attach();
    void detach();
    void resetFromDataSet();
    int dataSetRow(int modelRow) const;
    bool holds(const QModelIndex &index) const;

    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace zq::client
