#include "client/data/table_model.h"

#include "client/data/client_dataset.h"

#include <algorithm>

namespace zq::client {

namespace {

enum class CellKind { Text, Numeric, Boolean };

// A column as it maps onto the dataset's current fields.
struct ShownColumn {
    QString fieldName;
    QString title;
    int field = -1;  // -1: the dataset has no such field (the column stays empty)
    CellKind kind = CellKind::Text;
};

// The dataset tells its views about a change after making it, while Qt wants to hear of row
// insertions and removals before and after. Between beginInsertRows/beginRemoveRows and the
// matching end the model still has its old row count, so its rows are mapped over the change:
// views (and QAbstractItemModelTester) read the old rows around the change in that window.
struct PendingRows {
    enum Kind { None, Inserting, Removing };
    Kind kind = None;
    int first = -1;
    int count = 0;
};

}  // namespace

struct DataSetTableModel::Impl {
    ClientDataSet *dataSet = nullptr;
    int observerId = -1;
    QVector<DataSetColumn> columns;  // as given; empty: every field of the dataset
    QVector<ShownColumn> shown;
    int rowCount = 0;
    PendingRows pending;
    bool fetchFailed = false;
    bool announcingReset = false;

    bool active() const { return dataSet && dataSet->isActive(); }
};

DataSetTableModel::DataSetTableModel(ClientDataSet *dataSet, QObject *parent) : DataSetTableModel(dataSet, {}, parent)
{}

DataSetTableModel::DataSetTableModel(ClientDataSet *dataSet, const QVector<DataSetColumn> &columns, QObject *parent)
    : QAbstractTableModel(parent), d(std::make_unique<Impl>())
{
    d->dataSet = dataSet;
    d->columns = columns;
    attach();
    resetFromDataSet();
}

DataSetTableModel::~DataSetTableModel() { detach(); }

ClientDataSet *DataSetTableModel::dataSet() const { return d->dataSet; }

void DataSetTableModel::setDataSet(ClientDataSet *dataSet)
{
    if (dataSet == d->dataSet)
        return;
    detach();
    d->dataSet = dataSet;
    attach();
    resetFromDataSet();
}

void DataSetTableModel::setColumns(const QVector<DataSetColumn> &columns)
{
    d->columns = columns;
    resetFromDataSet();
}

QVector<DataSetColumn> DataSetTableModel::columns() const
{
    QVector<DataSetColumn> result;
    result.reserve(d->shown.size());
    for (const ShownColumn &column : d->shown)
        result.append({column.fieldName, column.title});
    return result;
}

QString DataSetTableModel::fieldName(int column) const
{
    return column >= 0 && column < d->shown.size() ? d->shown.at(column).fieldName : QString();
}

int DataSetTableModel::columnOfField(const QString &fieldName) const
{
    for (int i = 0; i < d->shown.size(); ++i)
        if (d->shown.at(i).fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int DataSetTableModel::currentRow() const { return d->active() ? d->dataSet->recNo() : -1; }

bool DataSetTableModel::setCurrentRow(int row, QString *error)
{
    if (!d->active() || row < 0 || row >= d->rowCount) {
        if (error)
            *error = QStringLiteral("row %1 is not in the grid").arg(row);
        return false;
    }
    try {
        d->dataSet->moveTo(row);
    } catch (const DataError &e) {
        if (error)
            *error = e.message();
        return false;
    } catch (const AbortOperation &) {
        // A handler has already told the user why the row cannot be left.
        if (error)
            error->clear();
        return false;
    }
    return true;
}

int DataSetTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : d->rowCount; }

int DataSetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(d->shown.size());
}

int DataSetTableModel::dataSetRow(int modelRow) const
{
    int row = modelRow;
    const PendingRows &p = d->pending;
    if (p.kind == PendingRows::Inserting && modelRow >= p.first)
        row = modelRow + p.count;
    else if (p.kind == PendingRows::Removing && modelRow >= p.first)
        row = modelRow < p.first + p.count ? -1 : modelRow - p.count;
    if (row < 0 || !d->active() || row >= d->dataSet->recordCount())
        return -1;
    return row;
}

// Views ask about invalid indexes as a matter of course; checkIndex() would log each of them.
bool DataSetTableModel::holds(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && index.row() < d->rowCount && index.column() < d->shown.size();
}

QVariant DataSetTableModel::data(const QModelIndex &index, int role) const
{
    if (!holds(index))
        return {};
    const ShownColumn &column = d->shown.at(index.column());
    if (role == Qt::TextAlignmentRole) {
        switch (column.kind) {
        case CellKind::Numeric:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        case CellKind::Boolean:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        case CellKind::Text:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        }
        return {};
    }
    const int row = dataSetRow(index.row());
    if (row < 0 || column.field < 0)
        return {};
    // Called from painting: an event handler that throws (onGetText) must not unwind through Qt.
    try {
        switch (role) {
        case Qt::DisplayRole:
            if (column.kind == CellKind::Boolean)
                return {};
            return d->dataSet->displayText(row, column.field);
        case Qt::EditRole:
            if (column.kind == CellKind::Boolean)
                return {};
            return d->dataSet->editText(row, column.field);
        case Qt::CheckStateRole: {
            if (column.kind != CellKind::Boolean)
                return {};
            const QVariant value = d->dataSet->valueAt(row, column.field);
            const bool checked = !value.isNull() && value.isValid() && value.toBool();
            return int(checked ? Qt::Checked : Qt::Unchecked);
        }
        case RawValueRole:
            return d->dataSet->valueAt(row, column.field);
        default:
            return {};
        }
    } catch (const DataError &) {
        return {};
    } catch (const AbortOperation &) {
        return {};
    }
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section < 0 || section >= d->shown.size())
        return {};
    const ShownColumn &column = d->shown.at(section);
    switch (role) {
    case Qt::DisplayRole:
        return column.title;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    case FieldNameRole:
        return column.fieldName;
    default:
        return {};
    }
}

Qt::ItemFlags DataSetTableModel::flags(const QModelIndex &index) const
{
    if (!holds(index))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

bool DataSetTableModel::canFetchMore(const QModelIndex &parent) const
{
    if (parent.isValid() || !d->active() || d->fetchFailed)
        return false;
    return !d->dataSet->endOfData();
}

void DataSetTableModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // A listener of modelReset asking for more: with a sort active the new packet resets the
    // model again, and a reset inside the announcement of the last one leaves views half-done.
    if (d->announcingReset) {
        QMetaObject::invokeMethod(
            this, [this] { fetchMore({}); }, Qt::QueuedConnection);
        return;
    }
    // The new rows arrive through the observer (RowsAppended), with the proper insert signals.
    try {
        d->dataSet->fetchMore();
    } catch (const DataError &e) {
        d->fetchFailed = true;
        emit fetchFailed(e.message());
        return;
    }
    if (d->rowCount != (d->active() ? d->dataSet->recordCount() : 0))
        resetFromDataSet();
}

void DataSetTableModel::attach()
{
    if (!d->dataSet)
        return;
    d->observerId = d->dataSet->addObserver([this](const DataSetChange &change) { onDataSetChange(change); });
}

void DataSetTableModel::detach()
{
    if (d->dataSet && d->observerId >= 0)
        d->dataSet->removeObserver(d->observerId);
    d->observerId = -1;
}

void DataSetTableModel::resetFromDataSet()
{
    beginResetModel();
    d->pending = {};
    d->fetchFailed = false;
    d->shown.clear();
    const bool active = d->active();
    auto shownColumn = [&](const QString &fieldName, const QString &title) {
        ShownColumn column;
        column.fieldName = fieldName;
        column.title = title.isEmpty() ? fieldName : title;
        column.field = d->dataSet && active ? d->dataSet->fieldIndex(fieldName) : -1;
        if (column.field >= 0) {
            const Field &field = d->dataSet->field(column.field);
            column.kind = field.isBoolean() ? CellKind::Boolean
                : field.isNumeric()         ? CellKind::Numeric
                                            : CellKind::Text;
        }
        return column;
    };
    if (!d->columns.isEmpty()) {
        for (const DataSetColumn &column : std::as_const(d->columns))
            d->shown.append(shownColumn(column.fieldName, column.title));
    } else if (active) {
        for (int i = 0; i < d->dataSet->fieldCount(); ++i)
            d->shown.append(shownColumn(d->dataSet->field(i).name, {}));
    }
    d->rowCount = active ? d->dataSet->recordCount() : 0;
    d->announcingReset = true;
    endResetModel();
    d->announcingReset = false;
}

void DataSetTableModel::onDataSetChange(const DataSetChange &change)
{
    const int dataSetRows = d->active() ? d->dataSet->recordCount() : 0;
    // Inserts and removals are told one at a time; when the counts do not add up (a change the
    // dataset made while it was quiet), the only safe answer is to read everything again.
    auto insertRows = [&](int first, int count) {
        if (first < 0 || count <= 0 || first > d->rowCount || dataSetRows != d->rowCount + count)
            return resetFromDataSet();
        d->pending = {PendingRows::Inserting, first, count};
        beginInsertRows({}, first, first + count - 1);
        d->rowCount += count;
        d->pending = {};
        endInsertRows();
    };
    auto removeRows = [&](int first, int count) {
        if (first < 0 || count <= 0 || first + count > d->rowCount || dataSetRows != d->rowCount - count)
            return resetFromDataSet();
        d->pending = {PendingRows::Removing, first, count};
        beginRemoveRows({}, first, first + count - 1);
        d->rowCount -= count;
        d->pending = {};
        endRemoveRows();
    };
    // A row's values may be told before its insertion is (calculated fields of a new row): only
    // rows both sides have are refreshed, the insertion that follows brings the counts together.
    auto rowChanged = [&](int row) {
        if (row >= 0 && row < std::min(d->rowCount, dataSetRows) && !d->shown.isEmpty())
            emit dataChanged(index(row, 0), index(row, int(d->shown.size()) - 1));
    };

    switch (change.kind) {
    case DataSetChange::Reset:
        resetFromDataSet();
        emit currentRowChanged(currentRow());
        break;
    case DataSetChange::RowsAppended:
        insertRows(change.first, change.last - change.first + 1);
        break;
    case DataSetChange::RowInserted:
        insertRows(change.first, 1);
        break;
    case DataSetChange::RowRemoved:
        removeRows(change.first, 1);
        break;
    case DataSetChange::RowChanged:
        rowChanged(change.first);
        break;
    case DataSetChange::CurrentChanged:
        emit currentRowChanged(change.first);
        break;
    case DataSetChange::StateChanged:
        // Entering or leaving an edit shows the edit buffer or the stored row again.
        rowChanged(currentRow());
        break;
    }
}

}  // namespace zq::client
