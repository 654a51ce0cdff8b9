#include "client/data/client_dataset.h"

#include "client/data/formats.h"
#include "common/client_connection.h"
#include "common/values.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace zq::client {

DataError::DataError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

void throwRequestFailure(const zq::RequestResult &failure)
{
    if (failure.lost)
        throw ConnectionLost(failure.error);
    throw RequestError(failure.error);
}

namespace {

bool sameType(const QString &type, const char *name)
{
    return type.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

bool isIntegerType(const QString &type)
{
    return sameType(type, "Integer") || sameType(type, "SmallInt") || sameType(type, "AutoInc");
}

// Ordering for indexes and searches: nulls first, numbers by value, text without regard to case.
int compareValues(const QVariant &a, const QVariant &b)
{
    const bool aNull = isNullValue(a);
    const bool bNull = isNullValue(b);
    if (aNull || bNull)
        return aNull == bNull ? 0 : (aNull ? -1 : 1);
    if (isNumberValue(a) && isNumberValue(b)) {
        if (isIntegralValue(a) && isIntegralValue(b)) {
            const qint64 x = a.toLongLong();
            const qint64 y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == QMetaType::QByteArray && b.typeId() == QMetaType::QByteArray)
        return a.toByteArray().compare(b.toByteArray());
    return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
}

QString plainNumberText(const QVariant &value)
{
    if (isIntegralValue(value))
        return QString::number(value.toLongLong());
    // FloatToStr's shortest form: 15 significant digits, no trailing zeros.
    return formatFloat(value.toDouble(), u"0.###############");
}

// Numeric text as users and windows write it: blanks around, "," as thousands separator.
std::optional<double> parseNumberText(const QString &text, bool *blank)
{
    QString cleaned = text.trimmed();
    cleaned.remove(QLatin1Char(','));
    *blank = cleaned.isEmpty();
    if (*blank)
        return std::nullopt;
    bool ok = false;
    const double number = cleaned.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

}  // namespace

bool Field::isNumeric() const { return isIntegerType(type) || sameType(type, "Float") || sameType(type, "Decimal"); }

bool Field::isText() const { return sameType(type, "Text") || sameType(type, "Memo"); }

bool Field::isBoolean() const { return sameType(type, "Boolean"); }

bool Field::isDateTime() const { return sameType(type, "DateTime"); }

bool Field::isBlob() const { return sameType(type, "Blob"); }

struct ClientDataSet::Impl {
    // One row held by the dataset. Ids are indexes into `records` and never reused while open.
    struct Record {
        zq::Row values;    // every field: data fields, then calculated fields
        zq::Row original;  // data fields as read; empty for a row inserted here
        RowStatus status = RowStatus::Unchanged;
        QVector<bool> assigned;  // data fields given a value (rows inserted here)
        QSet<int> blobsRead;     // deferred fields already read with fetchBlob
        bool alive = true;       // false: gone (cancelled or applied insert, applied delete)
    };

    struct IndexDef {
        QString name;
        QStringList fields;
        bool descending = false;
    };

    ClientDataSet *q;
    QString name;
    zq::ClientConnection *connection = nullptr;
    QString providerName;
    QString commandText;
    QVariantMap params;
    QVariantList positional;
    int packetRecords = 50;

    QVector<Field> calculatedFields;  // declared ones; copied after the data fields on open
    QVector<Field> fields;
    QVector<zq::FieldDescription> packetFields;
    int dataFieldCount = 0;

    bool active = false;
    DataSetState state = DataSetState::Inactive;
    qint64 cursor = 0;
    bool endOfData = true;

    std::vector<Record> records;
    QVector<int> natural;    // fetch order with rows inserted here in place; deleted rows included
    QVector<int> visible;    // what the user sees: filtered, sorted, no deleted rows
    QVector<int> changeLog;  // changed rows in the order they first changed
    int current = -1;        // index into `visible`
    bool bof = true;
    bool eof = true;

    // Editing.
    zq::Row buffer;
    QVector<bool> bufferAssigned;
    int editRecord = -1;
    bool insertingNew = false;

    // Calculation of calculated fields: the row being calculated.
    zq::Row *calcTarget = nullptr;

    RowPredicate filter;
    QString indexFieldNames;
    QString indexName;
    std::vector<IndexDef> indexes;

    QString numericFormat;

    DataSetEvents events;
    std::map<int, DataSetObserver> observers;
    int nextObserverId = 1;
    int disableCount = 0;

    explicit Impl(ClientDataSet *owner) : q(owner) {}

    // --- errors -------------------------------------------------------------------------------

    [[noreturn]] void fail(const QString &what) const { throw UsageError(QStringLiteral("%1: %2").arg(name, what)); }

    void requireActive() const
    {
        if (!active)
            fail(QStringLiteral("the dataset is not open"));
    }

    zq::ClientConnection *requireConnection() const
    {
        if (!connection)
            fail(QStringLiteral("no connection"));
        return connection;
    }

    int requireField(const QString &fieldName) const
    {
        const int index = fieldIndex(fieldName);
        if (index < 0)
            fail(QStringLiteral("field '%1' not found").arg(fieldName));
        return index;
    }

    void requireFieldIndex(int index) const
    {
        if (index < 0 || index >= fields.size())
            fail(QStringLiteral("field index %1 out of range").arg(index));
    }

    int fieldIndex(const QString &fieldName) const
    {
        for (int i = 0; i < fields.size(); ++i) {
            if (fields.at(i).name.compare(fieldName, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    // --- events and views -----------------------------------------------------------------------

    // Handlers are copied before the call: a handler may swap the dataset's events.
    void fire(DataSetEvents::Handler DataSetEvents::*member)
    {
        const DataSetEvents::Handler handler = events.*member;
        if (handler)
            handler(*q);
    }

    void notify(DataSetChange::Kind kind, int first = -1, int last = -1)
    {
        if (disableCount > 0 || observers.empty())
            return;
        DataSetChange change;
        change.kind = kind;
        change.first = first;
        change.last = last < 0 ? first : last;
        std::vector<DataSetObserver> targets;
        targets.reserve(observers.size());
        for (const auto &entry : observers)
            targets.push_back(entry.second);
        for (const DataSetObserver &observer : targets)
            observer(change);
    }

    void setState(DataSetState newState)
    {
        if (state == newState)
            return;
        state = newState;
        notify(DataSetChange::StateChanged);
    }

    // --- values ---------------------------------------------------------------------------------

    bool editing() const { return state == DataSetState::Edit || state == DataSetState::Insert; }

    int currentRecord() const { return current >= 0 && current < visible.size() ? visible.at(current) : -1; }

    const zq::Row *rowOfRecord(int recordId) const
    {
        if (editing() && recordId == editRecord)
            return &buffer;
        if (recordId < 0 || recordId >= int(records.size()))
            return nullptr;
        return &records.at(recordId).values;
    }

    QVariant recordValue(int recordId, int field) const
    {
        requireFieldIndex(field);
        const zq::Row *row = rowOfRecord(recordId);
        if (!row || field >= row->size())
            return {};
        return row->at(field);
    }

    QVariant currentValue(int field) const
    {
        requireFieldIndex(field);
        if (calcTarget)
            return calcTarget->value(field);
        const int recordId = currentRecord();
        if (recordId < 0)
            return {};
        return recordValue(recordId, field);
    }

    int recordOfRow(int row) const
    {
        if (row < 0 || row >= visible.size())
            fail(QStringLiteral("row %1 out of range").arg(row));
        return visible.at(row);
    }

    // The value a field holds after setValue: the wire form of the field's type.
    QVariant convert(const Field &field, const QVariant &value) const
    {
        if (isNullValue(value))
            return {};
        auto refuse = [&]() -> QVariant {
            throw DataError(
                QStringLiteral("%1: '%2' is not a valid value for field '%3'").arg(name, value.toString(), field.name));
        };
        if (field.isNumeric()) {
            const bool integer = isIntegerType(field.type);
            if (isNumberValue(value)) {
                if (!integer)
                    return QVariant(value.toDouble());
                if (isIntegralValue(value))
                    return QVariant(qint64(value.toLongLong()));
                const double number = value.toDouble();
                if (!std::isfinite(number))
                    return refuse();
                return QVariant(qint64(std::llround(number)));
            }
            if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
                bool blank = false;
                const std::optional<double> number = parseNumberText(value.toString(), &blank);
                if (blank)
                    return {};
                if (!number)
                    return refuse();
                if (!integer)
                    return QVariant(*number);
                if (*number != std::floor(*number))
                    return refuse();
                return QVariant(qint64(*number));
            }
            return refuse();
        }
        if (field.isBoolean()) {
            if (value.typeId() == QMetaType::Bool)
                return QVariant(qint64(value.toBool() ? 1 : 0));
            if (isNumberValue(value)) {
                const double number = value.toDouble();
                if (number == 0 || number == 1)
                    return QVariant(qint64(number));
                return refuse();
            }
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return {};
            if (text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                return QVariant(qint64(1));
            if (text == QLatin1String("0") || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                return QVariant(qint64(0));
            return refuse();
        }
        if (field.isDateTime()) {
            if (value.typeId() == QMetaType::QDate) {
                const QDate date = value.toDate();
                if (!date.isValid())
                    return refuse();
                return QVariant(dateTimeText(QDateTime(date, QTime(0, 0))));
            }
            if (value.typeId() == QMetaType::QDateTime) {
                const QDateTime dateTime = value.toDateTime();
                if (!dateTime.isValid())
                    return refuse();
                return QVariant(dateTimeText(dateTime));
            }
            if (value.typeId() == QMetaType::QString) {
                const QString text = value.toString().trimmed();
                if (text.isEmpty())
                    return {};
                const std::optional<QDateTime> parsed = parseServerDateTime(text);
                if (!parsed)
                    return refuse();
                return QVariant(dateTimeText(*parsed));
            }
            return refuse();
        }
        if (field.isText()) {
            if (value.typeId() == QMetaType::QString)
                return value;
            if (value.typeId() == QMetaType::QByteArray)
                return QVariant(QString::fromUtf8(value.toByteArray()));
            if (isNumberValue(value) && value.typeId() != QMetaType::Bool)
                return QVariant(plainNumberText(value));
            if (value.typeId() == QMetaType::QDate)
                return QVariant(dateText(value.toDate()));
            if (value.typeId() == QMetaType::QDateTime)
                return QVariant(dateTimeText(value.toDateTime()));
            return QVariant(value.toString());
        }
        if (field.isBlob()) {
            if (value.typeId() == QMetaType::QByteArray)
                return value;
            if (value.typeId() == QMetaType::QString)
                return QVariant(value.toString().toUtf8());
            return refuse();
        }
        // Unknown types travel as given, in their wire form.
        if (isIntegralValue(value) && value.typeId() != QMetaType::Bool)
            return QVariant(qint64(value.toLongLong()));
        return value;
    }

    // --- calculated fields ------------------------------------------------------------------------

    void calculate(zq::Row &row)
    {
        for (int i = dataFieldCount; i < fields.size(); ++i)
            row[i] = QVariant();
        if (!events.onCalcFields || fields.size() == dataFieldCount)
            return;
        const DataSetEvents::Handler handler = events.onCalcFields;
        zq::Row *previous = calcTarget;
        calcTarget = &row;
        try {
            handler(*q);
        } catch (...) {
            calcTarget = previous;
            throw;
        }
        calcTarget = previous;
    }

    void calculateRecord(int recordId) { calculate(records[recordId].values); }

    // --- the visible rows ---------------------------------------------------------------------------

    QStringList activeIndexFields(bool *descending) const
    {
        *descending = false;
        if (!indexName.isEmpty()) {
            for (const IndexDef &index : indexes) {
                if (index.name.compare(indexName, Qt::CaseInsensitive) == 0) {
                    *descending = index.descending;
                    return index.fields;
                }
            }
            return {};
        }
        return indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }

    QVector<int> sortFieldIndexes(bool *descending) const
    {
        QVector<int> result;
        for (const QString &fieldName : activeIndexFields(descending)) {
            const int index = fieldIndex(fieldName.trimmed());
            if (index >= 0)
                result.append(index);
        }
        return result;
    }

    bool isOrdered() const { return !indexName.isEmpty() || !indexFieldNames.isEmpty(); }

    bool passesFilter(int recordId) const
    {
        if (!filter)
            return true;
        if (editing() && recordId == editRecord && insertingNew)
            return true;
        return filter(RecordView(*q, recordId));
    }

    QVector<int> sortedVisible() const
    {
        QVector<int> result;
        result.reserve(natural.size());
        for (int recordId : natural) {
            if (records.at(recordId).status == RowStatus::Deleted)
                continue;
            if (passesFilter(recordId))
                result.append(recordId);
        }
        bool descending = false;
        const QVector<int> sortFields = sortFieldIndexes(&descending);
        if (!sortFields.isEmpty()) {
            std::stable_sort(result.begin(), result.end(), [&](int a, int b) {
                const zq::Row &x = *rowOfRecord(a);
                const zq::Row &y = *rowOfRecord(b);
                for (int field : sortFields) {
                    const int order = compareValues(x.value(field), y.value(field));
                    if (order != 0)
                        return descending ? order > 0 : order < 0;
                }
                return false;
            });
        }
        return result;
    }

    // Rebuilds the visible rows, keeping `keepRecord` current when it is still visible, else the
    // same position.
    void rebuildVisible(int keepRecord)
    {
        const int oldPosition = current;
        visible = sortedVisible();
        int position = keepRecord >= 0 ? int(visible.indexOf(keepRecord)) : -1;
        if (position < 0)
            position = std::min(std::max(oldPosition, 0), int(visible.size()) - 1);
        current = visible.isEmpty() ? -1 : position;
        if (visible.isEmpty())
            bof = eof = true;
        notify(DataSetChange::Reset);
        notify(DataSetChange::CurrentChanged, current);
    }

    // --- fetching -----------------------------------------------------------------------------------

    int rowsPerRequest() const { return packetRecords < 0 ? -1 : packetRecords; }

    // Adds a packet's rows; returns how many.
    int addRows(QVector<zq::Row> &&rows)
    {
        const int firstRecord = int(records.size());
        for (zq::Row &row : rows) {
            Record record;
            row.resize(dataFieldCount);
            record.original = row;
            record.values = std::move(row);
            record.values.resize(fields.size());
            records.push_back(std::move(record));
            natural.append(int(records.size()) - 1);
        }
        for (int id = firstRecord; id < int(records.size()); ++id)
            calculateRecord(id);
        return int(records.size()) - firstRecord;
    }

    bool fetchNextPacket()
    {
        requireActive();
        if (endOfData)
            return false;
        zq::FetchResult reply = requireConnection()->fetchMore(cursor, rowsPerRequest());
        if (!reply.ok)
            throwRequestFailure(reply);
        endOfData = reply.packet.endOfData;
        cursor = endOfData ? 0 : reply.packet.cursor;
        const int firstNew = int(records.size());
        const int added = addRows(std::move(reply.packet.rows));
        if (added == 0)
            return false;
        if (filter || isOrdered()) {
            rebuildVisible(currentRecord());
        } else {
            const int firstRow = int(visible.size());
            for (int id = firstNew; id < int(records.size()); ++id)
                visible.append(id);
            notify(DataSetChange::RowsAppended, firstRow, int(visible.size()) - 1);
            if (current < 0 && !visible.isEmpty()) {
                current = 0;
                notify(DataSetChange::CurrentChanged, current);
            }
        }
        return true;
    }

    void fetchEverything()
    {
        while (!endOfData)
            fetchNextPacket();
    }

    void closeServerCursor()
    {
        if (cursor != 0 && connection && connection->isOpen())
            connection->closeCursor(cursor);
        cursor = 0;
        endOfData = true;
    }

    void dropEverything()
    {
        active = false;
        state = DataSetState::Inactive;
        records.clear();
        natural.clear();
        visible.clear();
        changeLog.clear();
        current = -1;
        bof = eof = true;
        buffer.clear();
        bufferAssigned.clear();
        editRecord = -1;
        insertingNew = false;
        fields.clear();
        packetFields.clear();
        dataFieldCount = 0;
    }

    void openWith(zq::DataPacket &&packet)
    {
        packetFields = packet.fields;
        fields.clear();
        for (const zq::FieldDescription &description : packet.fields) {
            Field field;
            field.name = description.name;
            field.type = description.type;
            field.size = description.size;
            field.readOnly = description.readOnly;
            field.key = description.key;
            field.deferred = description.deferred;
            fields.append(field);
        }
        dataFieldCount = fields.size();
        for (const Field &calculated : calculatedFields)
            fields.append(calculated);
        active = true;
        state = DataSetState::Browse;
        endOfData = packet.endOfData;
        cursor = endOfData ? 0 : packet.cursor;
        addRows(std::move(packet.rows));
        visible = sortedVisible();
        current = visible.isEmpty() ? -1 : 0;
        bof = true;
        eof = visible.isEmpty();
    }

    zq::DataPacket fetchFirstPacket()
    {
        zq::FetchResult reply =
            requireConnection()->fetch(providerName, commandText, params, positional, rowsPerRequest());
        if (!reply.ok)
            throwRequestFailure(reply);
        return std::move(reply.packet);
    }

    // --- moving -------------------------------------------------------------------------------------

    void postIfEditing()
    {
        if (editing())
            q->post();
    }

    void scrollTo(int row)
    {
        if (row == current)
            return;
        fire(&DataSetEvents::beforeScroll);
        current = row;
        notify(DataSetChange::CurrentChanged, current);
        fire(&DataSetEvents::afterScroll);
    }

    // --- the change log -----------------------------------------------------------------------------

    void logChange(int recordId)
    {
        if (!changeLog.contains(recordId))
            changeLog.append(recordId);
    }

    void unlog(int recordId) { changeLog.removeAll(recordId); }

    void forget(int recordId)
    {
        Record &record = records[recordId];
        record.alive = false;
        natural.removeAll(recordId);
        unlog(recordId);
    }

    // Join and expression columns are shown, never written back: a value put there for the
    // display (the item name of a new bill line) is no change the server could apply.
    bool dataDiffers(const Record &record) const
    {
        for (int i = 0; i < dataFieldCount; ++i) {
            if (fields.at(i).readOnly)
                continue;
            if (!sameValue(record.values.value(i), record.original.value(i)))
                return true;
        }
        return false;
    }

    void setDataValues(Record &record, const zq::Row &data)
    {
        for (int i = 0; i < dataFieldCount && i < data.size(); ++i)
            record.values[i] = data.at(i);
    }

    zq::Row dataValues(const Record &record) const { return record.values.mid(0, dataFieldCount); }

    // Back to the values as read; a row inserted here goes away.
    void revert(int recordId)
    {
        Record &record = records[recordId];
        switch (record.status) {
        case RowStatus::Unchanged:
            return;
        case RowStatus::Inserted:
            forget(recordId);
            return;
        case RowStatus::Modified:
        case RowStatus::Deleted:
            setDataValues(record, record.original);
            record.status = RowStatus::Unchanged;
            unlog(recordId);
            calculateRecord(recordId);
            return;
        }
    }

    // The row as the server holds it now, as read and unchanged.
    void takeServerRow(int recordId, const zq::Row &serverRow)
    {
        Record &record = records[recordId];
        zq::Row data = serverRow;
        data.resize(dataFieldCount);
        setDataValues(record, data);
        record.original = data;
        record.status = RowStatus::Unchanged;
        record.assigned.clear();
        record.blobsRead.clear();
        unlog(recordId);
        calculateRecord(recordId);
    }

    void cancelEditSilently()
    {
        if (!editing())
            return;
        if (insertingNew)
            forget(editRecord);
        buffer.clear();
        bufferAssigned.clear();
        editRecord = -1;
        insertingNew = false;
        state = DataSetState::Browse;
    }

    void applyReconcileAction(int recordId, ReconcileAction action, const ReconcileError &error)
    {
        Record &record = records[recordId];
        switch (action) {
        case ReconcileAction::Skip:
        case ReconcileAction::Abort:
            return;
        case ReconcileAction::Merge: {
            if (error.serverValues.size() < dataFieldCount)
                return;
            const zq::Row server = error.serverValues.mid(0, dataFieldCount);
            if (record.status == RowStatus::Modified) {
                for (int i = 0; i < dataFieldCount; ++i) {
                    if (sameValue(record.values.at(i), record.original.value(i)))
                        record.values[i] = server.at(i);
                }
            }
            if (record.status != RowStatus::Inserted)
                record.original = server;
            calculateRecord(recordId);
            return;
        }
        case ReconcileAction::Correct:
            if (record.status == RowStatus::Deleted || error.correctedValues.size() < dataFieldCount)
                return;
            setDataValues(record, error.correctedValues);
            if (record.status == RowStatus::Inserted) {
                for (int i = 0; i < dataFieldCount; ++i) {
                    if (!isNullValue(record.values.at(i)))
                        record.assigned[i] = true;
                }
            }
            calculateRecord(recordId);
            return;
        case ReconcileAction::Cancel:
            revert(recordId);
            return;
        case ReconcileAction::Refresh:
            if (error.serverValues.size() >= dataFieldCount)
                takeServerRow(recordId, error.serverValues);
            else
                forget(recordId);
            return;
        }
    }
};

// --- RecordView ---------------------------------------------------------------------------------

QVariant RecordView::value(int field) const { return m_dataSet->d->recordValue(m_recordId, field); }

QVariant RecordView::value(const QString &fieldName) const
{
    return m_dataSet->d->recordValue(m_recordId, m_dataSet->d->requireField(fieldName));
}

// --- ClientDataSet ------------------------------------------------------------------------------

ClientDataSet::ClientDataSet(const QString &name, zq::ClientConnection *connection, const QString &providerName)
    : d(std::make_unique<Impl>(this))
{
    d->name = name;
    d->connection = connection;
    d->providerName = providerName;
}

ClientDataSet::~ClientDataSet()
{
    // The connection may already be gone when a dataset outlives a failed session; a cursor the
    // server still holds is dropped with the session.
    if (d->active && d->connection && d->connection->isOpen()) {
        try {
            d->closeServerCursor();
        } catch (...) {}
    }
}

QString ClientDataSet::name() const { return d->name; }
zq::ClientConnection *ClientDataSet::connection() const { return d->connection; }
void ClientDataSet::setConnection(zq::ClientConnection *connection) { d->connection = connection; }
QString ClientDataSet::providerName() const { return d->providerName; }

void ClientDataSet::setProviderName(const QString &provider)
{
    if (d->active)
        d->fail(QStringLiteral("the provider can only change while the dataset is closed"));
    d->providerName = provider;
}

QString ClientDataSet::commandText() const { return d->commandText; }
void ClientDataSet::setCommandText(const QString &statement) { d->commandText = statement; }
void ClientDataSet::setParam(const QString &name, const QVariant &value) { d->params.insert(name, value); }
void ClientDataSet::setPositionalParams(const QVariantList &values) { d->positional = values; }

void ClientDataSet::clearParams()
{
    d->params.clear();
    d->positional.clear();
}

int ClientDataSet::packetRecords() const { return d->packetRecords; }
void ClientDataSet::setPacketRecords(int rows) { d->packetRecords = rows; }

void ClientDataSet::addCalculatedField(const QString &name, const QString &type, int size)
{
    if (d->active)
        d->fail(QStringLiteral("calculated fields can only be added while the dataset is closed"));
    for (const Field &existing : d->calculatedFields) {
        if (existing.name.compare(name, Qt::CaseInsensitive) == 0)
            d->fail(QStringLiteral("field '%1' already exists").arg(name));
    }
    Field field;
    field.name = name;
    field.type = type;
    field.size = size;
    field.kind = FieldKind::Calculated;
    field.readOnly = true;
    d->calculatedFields.append(field);
}

void ClientDataSet::setCalculatedValue(const QString &fieldName, const QVariant &value)
{
    if (!d->calcTarget)
        d->fail(QStringLiteral("calculated values can only be set while calculating fields"));
    const int index = d->requireField(fieldName);
    const Field &field = d->fields.at(index);
    if (field.kind != FieldKind::Calculated)
        d->fail(QStringLiteral("field '%1' is not a calculated field").arg(field.name));
    (*d->calcTarget)[index] = d->convert(field, value);
}

void ClientDataSet::open()
{
    if (d->active)
        return;
    d->fire(&DataSetEvents::beforeOpen);
    zq::DataPacket packet = d->fetchFirstPacket();
    try {
        d->openWith(std::move(packet));
    } catch (...) {
        d->closeServerCursor();
        d->dropEverything();
        throw;
    }
    d->notify(DataSetChange::Reset);
    d->notify(DataSetChange::StateChanged);
    d->notify(DataSetChange::CurrentChanged, d->current);
    d->fire(&DataSetEvents::afterOpen);
    d->fire(&DataSetEvents::afterScroll);
}

void ClientDataSet::reset()
{
    d->events = DataSetEvents();
    const bool wasActive = d->active;
    d->closeServerCursor();
    d->dropEverything();
    d->commandText.clear();
    d->params.clear();
    d->positional.clear();
    d->packetRecords = 50;
    d->calculatedFields.clear();
    d->calcTarget = nullptr;
    d->filter = nullptr;
    d->indexFieldNames.clear();
    d->indexName.clear();
    d->indexes.clear();
    d->numericFormat.clear();
    d->disableCount = 0;
    if (wasActive) {
        d->notify(DataSetChange::Reset);
        d->notify(DataSetChange::StateChanged);
    }
}

void ClientDataSet::close()
{
    if (!d->active)
        return;
    d->fire(&DataSetEvents::beforeClose);
    d->closeServerCursor();
    d->dropEverything();
    d->notify(DataSetChange::Reset);
    d->notify(DataSetChange::StateChanged);
    d->fire(&DataSetEvents::afterClose);
}

bool ClientDataSet::isActive() const { return d->active; }
DataSetState ClientDataSet::state() const { return d->state; }

qint64 ClientDataSet::execute()
{
    // An id of its own: sent again after a lost connection, the server answers what it did.
    zq::ExecuteResult reply = d->requireConnection()->execute(d->providerName, d->commandText, d->params, d->positional,
                                                              zq::ClientConnection::newWriteId());
    if (!reply.ok)
        throwRequestFailure(reply);
    return reply.rowsAffected;
}

void ClientDataSet::refresh()
{
    d->requireActive();
    d->postIfEditing();
    if (!d->changeLog.isEmpty())
        d->fail(QStringLiteral("cannot refresh with changes not applied"));
    d->fire(&DataSetEvents::beforeRefresh);

    // Where we were: by key when there is one, else by position.
    QVector<int> keyFields;
    for (int i = 0; i < d->dataFieldCount; ++i) {
        if (d->fields.at(i).key)
            keyFields.append(i);
    }
    zq::Row keyValues;
    const int recordId = d->currentRecord();
    if (recordId >= 0) {
        for (int field : keyFields)
            keyValues.append(d->records.at(recordId).values.value(field));
    }
    const int oldPosition = d->current;
    const int rowsHeld = int(d->records.size());

    zq::DataPacket packet = d->fetchFirstPacket();
    d->closeServerCursor();
    d->dropEverything();
    try {
        d->openWith(std::move(packet));
    } catch (...) {
        d->closeServerCursor();
        d->dropEverything();
        throw;
    }

    int position = -1;
    if (!keyFields.isEmpty() && !keyValues.isEmpty()) {
        auto findKey = [&]() {
            for (int row = 0; row < d->visible.size(); ++row) {
                const zq::Row &values = d->records.at(d->visible.at(row)).values;
                bool same = true;
                for (int k = 0; k < keyFields.size() && same; ++k)
                    same = keyFields.at(k) < values.size()
                        && compareValues(values.at(keyFields.at(k)), keyValues.at(k)) == 0;
                if (same)
                    return row;
            }
            return -1;
        };
        position = findKey();
        // As far as the rows held before, no further: a row that is gone must not read everything.
        while (position < 0 && !d->endOfData && int(d->records.size()) < rowsHeld) {
            d->disableCount++;
            try {
                d->fetchNextPacket();
            } catch (...) {
                d->disableCount--;
                throw;
            }
            d->disableCount--;
            position = findKey();
        }
    } else {
        while (!d->endOfData && d->visible.size() <= oldPosition) {
            d->disableCount++;
            try {
                d->fetchNextPacket();
            } catch (...) {
                d->disableCount--;
                throw;
            }
            d->disableCount--;
        }
        position = std::min(oldPosition, int(d->visible.size()) - 1);
    }
    d->current = d->visible.isEmpty() ? -1 : std::max(position, 0);
    d->bof = d->current <= 0;
    d->eof = d->visible.isEmpty();
    d->notify(DataSetChange::Reset);
    d->notify(DataSetChange::StateChanged);
    d->notify(DataSetChange::CurrentChanged, d->current);
    d->fire(&DataSetEvents::afterRefresh);
    d->fire(&DataSetEvents::afterScroll);
}

bool ClientDataSet::endOfData() const { return d->endOfData; }

bool ClientDataSet::fetchMore()
{
    d->requireActive();
    return d->fetchNextPacket();
}

void ClientDataSet::fetchAll()
{
    d->requireActive();
    d->fetchEverything();
}

void ClientDataSet::stopFetching()
{
    if (d->active)
        d->closeServerCursor();
}

int ClientDataSet::fieldCount() const { return d->active ? d->fields.size() : 0; }

const Field &ClientDataSet::field(int index) const
{
    d->requireFieldIndex(index);
    return d->fields.at(index);
}

int ClientDataSet::fieldIndex(const QString &name) const
{
    if (!d->active)
        return -1;
    return d->fieldIndex(name);
}

const Field &ClientDataSet::fieldByName(const QString &name) const
{
    d->requireActive();
    return d->fields.at(d->requireField(name));
}

QStringList ClientDataSet::fieldNames() const
{
    QStringList names;
    for (const Field &field : d->fields)
        names.append(field.name);
    return names;
}

int ClientDataSet::recordCount() const { return d->visible.size(); }
bool ClientDataSet::isEmpty() const { return d->visible.isEmpty(); }
int ClientDataSet::recNo() const { return d->visible.isEmpty() ? -1 : d->current; }
bool ClientDataSet::bof() const { return d->bof || d->visible.isEmpty(); }
bool ClientDataSet::eof() const { return d->eof || d->visible.isEmpty(); }

void ClientDataSet::first()
{
    d->requireActive();
    d->postIfEditing();
    if (!d->visible.isEmpty())
        d->scrollTo(0);
    d->bof = true;
    d->eof = d->visible.isEmpty();
}

void ClientDataSet::last()
{
    d->requireActive();
    d->postIfEditing();
    d->fetchEverything();
    if (!d->visible.isEmpty())
        d->scrollTo(int(d->visible.size()) - 1);
    d->eof = true;
    d->bof = d->visible.isEmpty();
}

void ClientDataSet::next()
{
    d->requireActive();
    d->postIfEditing();
    if (d->current + 1 >= d->visible.size() && !d->endOfData)
        d->fetchNextPacket();
    if (d->current + 1 < d->visible.size()) {
        d->scrollTo(d->current + 1);
        d->bof = d->eof = false;
    } else {
        d->eof = true;
    }
}

void ClientDataSet::prior()
{
    d->requireActive();
    d->postIfEditing();
    if (d->current > 0) {
        d->scrollTo(d->current - 1);
        d->bof = d->eof = false;
    } else {
        d->bof = true;
    }
}

void ClientDataSet::moveTo(int row)
{
    d->requireActive();
    d->postIfEditing();
    while (row >= d->visible.size() && !d->endOfData)
        d->fetchNextPacket();
    if (row < 0 || row >= d->visible.size())
        d->fail(QStringLiteral("row %1 out of range").arg(row));
    d->scrollTo(row);
    d->bof = d->eof = false;
}

bool ClientDataSet::locate(const QString &fieldName, const QVariant &value)
{
    d->requireActive();
    const int field = d->requireField(fieldName);
    d->postIfEditing();
    QVariant wanted = value;
    if (!isNullValue(value)) {
        try {
            wanted = d->convert(d->fields.at(field), value);
        } catch (const DataError &) {
            return false;  // a value the field cannot hold matches no row
        }
    }
    auto matches = [&](int recordId) {
        const QVariant held = d->recordValue(recordId, field);
        return compareValues(held, wanted) == 0;
    };
    for (int row = 0;; ++row) {
        while (row >= d->visible.size() && !d->endOfData)
            d->fetchNextPacket();
        if (row >= d->visible.size())
            return false;
        if (matches(d->visible.at(row))) {
            d->scrollTo(row);
            d->bof = d->eof = false;
            return true;
        }
    }
}

QVariant ClientDataSet::value(const QString &fieldName) const { return d->currentValue(d->requireField(fieldName)); }
QVariant ClientDataSet::value(int field) const { return d->currentValue(field); }

QVariant ClientDataSet::valueAt(int row, int field) const { return d->recordValue(d->recordOfRow(row), field); }

bool ClientDataSet::isNull(const QString &fieldName) const { return isNullValue(value(fieldName)); }

QString ClientDataSet::asString(const QString &fieldName) const
{
    const int index = d->requireField(fieldName);
    const QVariant held = d->currentValue(index);
    if (isNullValue(held))
        return {};
    const Field &field = d->fields.at(index);
    if (field.isDateTime() || field.isBoolean() || isNumberValue(held)) {
        if (field.isBoolean())
            return held.toLongLong() != 0 ? QStringLiteral("True") : QStringLiteral("False");
        if (field.isDateTime() && held.typeId() == QMetaType::QString) {
            const std::optional<QDateTime> parsed = parseServerDateTime(held.toString());
            if (!parsed)
                return held.toString();
            return parsed->time() == QTime(0, 0) ? dateText(parsed->date()) : dateTimeText(*parsed);
        }
        if (isNumberValue(held))
            return plainNumberText(held);
    }
    if (held.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(held.toByteArray());
    return held.toString();
}

double ClientDataSet::asFloat(const QString &fieldName) const
{
    const QVariant held = value(fieldName);
    if (isNullValue(held))
        return 0;
    if (isNumberValue(held))
        return held.toDouble();
    bool blank = false;
    const std::optional<double> number = parseNumberText(held.toString(), &blank);
    if (blank)
        return 0;
    if (!number)
        d->fail(QStringLiteral("'%1' of field '%2' is not a number").arg(held.toString(), fieldName));
    return *number;
}

qint64 ClientDataSet::asInteger(const QString &fieldName) const
{
    const QVariant held = value(fieldName);
    if (isIntegralValue(held))
        return held.toLongLong();
    return qint64(std::llround(asFloat(fieldName)));
}

QVariant ClientDataSet::oldValue(const QString &fieldName) const
{
    const int index = d->requireField(fieldName);
    const int recordId = d->currentRecord();
    if (recordId < 0 || index >= d->dataFieldCount)
        return {};
    return d->records.at(recordId).original.value(index);
}

RowStatus ClientDataSet::rowStatus(int row) const { return d->records.at(d->recordOfRow(row)).status; }

RecordView ClientDataSet::recordView(int row) const { return RecordView(*this, d->recordOfRow(row)); }

QString ClientDataSet::displayText(int row, int field) const
{
    const QVariant held = valueAt(row, field);
    const Field &description = d->fields.at(field);
    if (d->events.onGetText) {
        const auto handler = d->events.onGetText;
        if (std::optional<QString> text = handler(*this, description.name, held))
            return *text;
    }
    if (isNullValue(held))
        return {};
    if (description.isBoolean())
        return held.toLongLong() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    if (description.isDateTime() && held.typeId() == QMetaType::QString) {
        const std::optional<QDateTime> parsed = parseServerDateTime(held.toString());
        if (!parsed)
            return held.toString();
        return parsed->time() == QTime(0, 0) ? dateText(parsed->date()) : dateTimeText(*parsed);
    }
    if (isNumberValue(held)) {
        if (!d->numericFormat.isEmpty() && description.isNumeric())
            return formatFloat(held.toDouble(), d->numericFormat);
        return plainNumberText(held);
    }
    if (held.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(held.toByteArray());
    return held.toString();
}

QString ClientDataSet::editText(int row, int field) const
{
    const QVariant held = valueAt(row, field);
    const Field &description = d->fields.at(field);
    if (isNullValue(held))
        return {};
    if (isNumberValue(held) && !description.isBoolean()) {
        if (!d->numericFormat.isEmpty() && description.isNumeric())
            return formatFloatForEdit(held.toDouble(), d->numericFormat);
        return plainNumberText(held);
    }
    if (description.isBoolean())
        return held.toLongLong() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    if (description.isDateTime() && held.typeId() == QMetaType::QString) {
        const std::optional<QDateTime> parsed = parseServerDateTime(held.toString());
        if (!parsed)
            return held.toString();
        return parsed->time() == QTime(0, 0) ? dateText(parsed->date()) : dateTimeText(*parsed);
    }
    if (held.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(held.toByteArray());
    return held.toString();
}

void ClientDataSet::setNumericDisplayFormat(const QString &format) { d->numericFormat = format; }
QString ClientDataSet::numericDisplayFormat() const { return d->numericFormat; }

QVariant ClientDataSet::fetchBlob(const QString &fieldName, const QString &table)
{
    d->requireActive();
    const int index = d->requireField(fieldName);
    const int recordId = d->currentRecord();
    if (recordId < 0)
        d->fail(QStringLiteral("no current row"));
    Impl::Record &record = d->records[recordId];
    if (record.blobsRead.contains(index))
        return d->currentValue(index);

    const zq::Row &asRead = record.original.isEmpty() ? record.values : record.original;
    QVariantMap keys;
    for (int i = 0; i < d->dataFieldCount; ++i) {
        if (d->fields.at(i).key)
            keys.insert(d->fields.at(i).name, asRead.value(i));
    }
    if (keys.isEmpty()) {
        for (int i = 0; i < d->dataFieldCount; ++i) {
            const zq::FieldDescription &description = d->packetFields.at(i);
            if (description.locate && !description.deferred && !description.readOnly)
                keys.insert(description.name, asRead.value(i));
        }
    }
    zq::BlobResult reply = d->requireConnection()->fetchBlob(d->providerName, table, keys, d->fields.at(index).name);
    if (!reply.ok)
        throwRequestFailure(reply);
    record.blobsRead.insert(index);
    record.values[index] = reply.value;
    if (index < record.original.size())
        record.original[index] = reply.value;
    if (d->editing() && recordId == d->editRecord && !d->bufferAssigned.value(index))
        d->buffer[index] = reply.value;
    return reply.value;
}

void ClientDataSet::insert()
{
    d->requireActive();
    d->postIfEditing();
    startNewRow(false);
}

void ClientDataSet::append()
{
    d->requireActive();
    d->postIfEditing();
    d->fetchEverything();
    startNewRow(true);
}

void ClientDataSet::startNewRow(bool atEnd)
{
    d->fire(&DataSetEvents::beforeInsert);
    d->fire(&DataSetEvents::beforeScroll);

    Impl::Record record;
    record.values.resize(d->fields.size());
    record.assigned.fill(false, d->dataFieldCount);
    record.status = RowStatus::Inserted;
    d->records.push_back(std::move(record));
    const int recordId = int(d->records.size()) - 1;
    int row;
    if (atEnd) {
        d->natural.append(recordId);
        d->visible.append(recordId);
        row = int(d->visible.size()) - 1;
    } else {
        const int beforeRecord = d->currentRecord();
        const int naturalPosition = beforeRecord >= 0 ? int(d->natural.indexOf(beforeRecord)) : int(d->natural.size());
        d->natural.insert(naturalPosition < 0 ? d->natural.size() : naturalPosition, recordId);
        row = d->visible.isEmpty() ? 0 : std::max(d->current, 0);
        d->visible.insert(row, recordId);
    }
    d->current = row;
    d->buffer = d->records.at(recordId).values;
    d->bufferAssigned.fill(false, d->fields.size());
    d->editRecord = recordId;
    d->insertingNew = true;
    d->state = DataSetState::Insert;
    d->bof = d->eof = false;
    d->notify(DataSetChange::RowInserted, row);
    d->notify(DataSetChange::CurrentChanged, row);
    d->notify(DataSetChange::StateChanged);
    try {
        d->fire(&DataSetEvents::onNewRecord);
        d->calculate(d->buffer);
    } catch (...) {
        cancel();
        throw;
    }
    d->fire(&DataSetEvents::afterInsert);
    d->fire(&DataSetEvents::afterScroll);
}

void ClientDataSet::edit()
{
    d->requireActive();
    if (d->editing())
        return;
    if (d->visible.isEmpty()) {
        insert();
        return;
    }
    d->fire(&DataSetEvents::beforeEdit);
    const int recordId = d->currentRecord();
    d->buffer = d->records.at(recordId).values;
    d->bufferAssigned.fill(false, d->fields.size());
    d->editRecord = recordId;
    d->insertingNew = false;
    d->setState(DataSetState::Edit);
    d->fire(&DataSetEvents::afterEdit);
}

void ClientDataSet::setValue(const QString &fieldName, const QVariant &value)
{
    setValue(d->requireField(fieldName), value);
}

void ClientDataSet::setValue(int field, const QVariant &value)
{
    d->requireFieldIndex(field);
    if (!d->editing())
        d->fail(QStringLiteral("cannot set '%1': the dataset is not in edit or insert state")
                    .arg(d->fields.at(field).name));
    const Field &description = d->fields.at(field);
    // Calculated fields belong to onCalcFields. Join columns may be filled for the display (a
    // dialog shows the picked item's name on a line not saved yet); they are never sent.
    if (description.kind == FieldKind::Calculated)
        d->fail(QStringLiteral("field '%1' is read-only").arg(description.name));
    d->buffer[field] = d->convert(description, value);
    d->bufferAssigned[field] = true;
    d->calculate(d->buffer);
    d->notify(DataSetChange::RowChanged, d->current);
    if (d->events.onFieldChange) {
        const auto handler = d->events.onFieldChange;
        handler(*this, description.name);
    }
}

void ClientDataSet::post()
{
    if (!d->editing())
        return;
    d->fire(&DataSetEvents::beforePost);

    const int recordId = d->editRecord;
    Impl::Record &record = d->records[recordId];
    record.values = d->buffer;
    // A memo or blob the user set is the row's value now; there is nothing to read for it.
    for (int i = 0; i < d->dataFieldCount; ++i) {
        if (d->fields.at(i).deferred && d->bufferAssigned.value(i))
            record.blobsRead.insert(i);
    }
    if (record.status == RowStatus::Inserted) {
        for (int i = 0; i < d->dataFieldCount; ++i) {
            if (d->bufferAssigned.value(i))
                record.assigned[i] = true;
        }
        d->logChange(recordId);
    } else if (d->dataDiffers(record)) {
        record.status = RowStatus::Modified;
        d->logChange(recordId);
    } else {
        record.status = RowStatus::Unchanged;
        d->unlog(recordId);
    }
    d->buffer.clear();
    d->bufferAssigned.clear();
    d->editRecord = -1;
    d->insertingNew = false;
    d->state = DataSetState::Browse;
    if (d->filter || d->isOrdered())
        d->rebuildVisible(recordId);
    else
        d->notify(DataSetChange::RowChanged, d->current);
    d->notify(DataSetChange::StateChanged);
    d->fire(&DataSetEvents::afterPost);
}

void ClientDataSet::cancel()
{
    if (!d->editing())
        return;
    d->fire(&DataSetEvents::beforeCancel);
    const bool wasInsert = d->insertingNew;
    const int row = d->current;
    d->cancelEditSilently();
    if (wasInsert) {
        d->visible.removeAt(row);
        d->current = std::min(row, int(d->visible.size()) - 1);
        if (d->visible.isEmpty())
            d->bof = d->eof = true;
        d->notify(DataSetChange::RowRemoved, row);
        d->notify(DataSetChange::CurrentChanged, d->current);
    } else {
        d->notify(DataSetChange::RowChanged, row);
    }
    d->notify(DataSetChange::StateChanged);
    d->fire(&DataSetEvents::afterCancel);
}

void ClientDataSet::remove()
{
    d->requireActive();
    if (d->state == DataSetState::Insert && d->insertingNew) {
        cancel();
        return;
    }
    d->postIfEditing();
    if (d->visible.isEmpty())
        d->fail(QStringLiteral("cannot delete from an empty dataset"));
    d->fire(&DataSetEvents::beforeDelete);

    const int row = d->current;
    const int recordId = d->currentRecord();
    Impl::Record &record = d->records[recordId];
    if (record.status == RowStatus::Inserted) {
        d->forget(recordId);
    } else {
        record.status = RowStatus::Deleted;
        d->logChange(recordId);
    }
    d->visible.removeAt(row);
    d->current = std::min(row, int(d->visible.size()) - 1);
    if (d->visible.isEmpty())
        d->bof = d->eof = true;
    d->notify(DataSetChange::RowRemoved, row);
    d->notify(DataSetChange::CurrentChanged, d->current);
    d->fire(&DataSetEvents::afterDelete);
    d->fire(&DataSetEvents::afterScroll);
}

int ClientDataSet::changeCount() const { return d->changeLog.size(); }
bool ClientDataSet::hasChanges() const { return !d->changeLog.isEmpty(); }

ClientDataSet::PendingChanges ClientDataSet::pendingChanges()
{
    d->requireActive();
    d->postIfEditing();
    PendingChanges pending;
    if (d->changeLog.isEmpty())
        return pending;
    zq::ChangePacket &delta = pending.delta;
    delta.fields = d->packetFields;
    delta.statement = d->commandText;
    QVector<int> &sent = pending.records;  // the record of each row of the packet
    for (int recordId : d->changeLog) {
        const Impl::Record &record = d->records.at(recordId);
        zq::ChangedRow row;
        switch (record.status) {
        case RowStatus::Inserted:
            row.kind = zq::ChangeKind::Insert;
            row.current = d->dataValues(record);
            row.assigned = record.assigned;
            break;
        case RowStatus::Modified:
            row.kind = zq::ChangeKind::Modify;
            row.original = record.original;
            row.current = d->dataValues(record);
            row.assigned.resize(d->dataFieldCount);
            for (int i = 0; i < d->dataFieldCount; ++i)
                row.assigned[i] =
                    !d->fields.at(i).readOnly && !sameValue(record.values.at(i), record.original.value(i));
            break;
        case RowStatus::Deleted:
            row.kind = zq::ChangeKind::Delete;
            row.original = record.original;
            row.assigned.fill(false, d->dataFieldCount);
            break;
        case RowStatus::Unchanged:
            continue;
        }
        delta.rows.append(row);
        sent.append(recordId);
    }

    return pending;
}

int ClientDataSet::applyUpdates(int maxErrors)
{
    const PendingChanges pending = pendingChanges();
    if (pending.isEmpty())
        return 0;
    // An id of its own: sent again after a lost connection, the server answers what it did.
    const zq::ApplyReply reply =
        d->requireConnection()->apply(d->providerName, pending.delta, maxErrors, zq::ClientConnection::newWriteId());
    if (!reply.ok)
        throwRequestFailure(reply);
    return takeApplyResult(pending, reply.result);
}

int ClientDataSet::takeApplyResult(const PendingChanges &pending, const zq::ApplyResult &result)
{
    const QVector<int> &sent = pending.records;
    const int keepRecord = d->currentRecord();
    auto finish = [&]() {
        d->rebuildVisible(keepRecord >= 0 && d->records.at(keepRecord).alive ? keepRecord : -1);
        if (d->visible.isEmpty())
            d->bof = d->eof = true;
    };

    QSet<int> failedRows;
    for (const zq::RowError &error : result.errors)
        failedRows.insert(error.row);

    if (!result.undoneAll) {
        QHash<int, const zq::Row *> written;
        for (const zq::ServerValues &values : result.serverValues)
            written.insert(values.row, &values.values);
        for (int i = 0; i < sent.size(); ++i) {
            if (failedRows.contains(i))
                continue;
            const int recordId = sent.at(i);
            Impl::Record &record = d->records[recordId];
            if (record.status == RowStatus::Deleted) {
                d->forget(recordId);
                continue;
            }
            const zq::Row *serverRow = written.value(i, nullptr);
            if (serverRow && serverRow->size() >= d->dataFieldCount)
                d->takeServerRow(recordId, *serverRow);
            else
                d->takeServerRow(recordId, d->dataValues(record));
        }
    }

    try {
        QVector<zq::RowError> errors = result.errors;
        std::stable_sort(errors.begin(), errors.end(),
                         [](const zq::RowError &a, const zq::RowError &b) { return a.row < b.row; });
        QStringList names;
        for (int i = 0; i < d->dataFieldCount; ++i)
            names.append(d->fields.at(i).name);
        for (const zq::RowError &error : errors) {
            if (error.row < 0 || error.row >= sent.size())
                continue;
            const int recordId = sent.at(error.row);
            if (!d->events.onReconcileError)
                continue;
            const Impl::Record &record = d->records.at(recordId);
            ReconcileError reconcile;
            reconcile.kind = record.status;
            reconcile.message = error.message;
            reconcile.fieldNames = names;
            if (record.status != RowStatus::Inserted)
                reconcile.originalValues = record.original;
            if (record.status != RowStatus::Deleted)
                reconcile.currentValues = d->dataValues(record);
            reconcile.serverValues = error.currentValues;
            reconcile.correctedValues = reconcile.currentValues;
            const auto handler = d->events.onReconcileError;
            const ReconcileAction action = handler(*this, reconcile);
            if (action == ReconcileAction::Abort)
                break;
            d->applyReconcileAction(recordId, action, reconcile);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return result.failedCount;
}

void ClientDataSet::cancelUpdates()
{
    d->requireActive();
    const int keepRecord = d->currentRecord();
    d->cancelEditSilently();
    const QVector<int> logged = d->changeLog;
    for (int recordId : logged)
        d->revert(recordId);
    d->rebuildVisible(keepRecord >= 0 && d->records.at(keepRecord).alive ? keepRecord : -1);
    d->notify(DataSetChange::StateChanged);
}

void ClientDataSet::revertRecord()
{
    d->requireActive();
    if (d->editing())
        cancel();
    const int recordId = d->currentRecord();
    if (recordId < 0 || d->records.at(recordId).status == RowStatus::Unchanged)
        return;
    d->revert(recordId);
    d->rebuildVisible(d->records.at(recordId).alive ? recordId : -1);
}

void ClientDataSet::mergeChangeLog()
{
    d->requireActive();
    d->postIfEditing();
    const QVector<int> logged = d->changeLog;
    for (int recordId : logged) {
        Impl::Record &record = d->records[recordId];
        if (record.status == RowStatus::Deleted) {
            d->forget(recordId);
        } else {
            record.original = d->dataValues(record);
            record.status = RowStatus::Unchanged;
            record.assigned.clear();
        }
    }
    d->changeLog.clear();
}

void ClientDataSet::setFilter(RowPredicate predicate)
{
    d->postIfEditing();
    d->filter = std::move(predicate);
    if (d->active) {
        d->rebuildVisible(-1);
        d->current = d->visible.isEmpty() ? -1 : 0;
        d->bof = true;
        d->eof = d->visible.isEmpty();
        d->notify(DataSetChange::CurrentChanged, d->current);
    }
}

void ClientDataSet::clearFilter()
{
    d->postIfEditing();
    if (!d->filter)
        return;
    d->filter = nullptr;
    if (d->active)
        d->rebuildVisible(d->currentRecord());
}

bool ClientDataSet::isFiltered() const { return bool(d->filter); }

void ClientDataSet::setIndexFieldNames(const QString &fields)
{
    d->postIfEditing();
    d->indexFieldNames = fields;
    d->indexName.clear();
    if (d->active)
        d->rebuildVisible(d->currentRecord());
}

QString ClientDataSet::indexFieldNames() const { return d->indexFieldNames; }

void ClientDataSet::addIndex(const QString &name, const QString &fields, bool descending)
{
    for (Impl::IndexDef &index : d->indexes) {
        if (index.name.compare(name, Qt::CaseInsensitive) == 0) {
            index.fields = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
            index.descending = descending;
            return;
        }
    }
    d->indexes.push_back({name, fields.split(QLatin1Char(';'), Qt::SkipEmptyParts), descending});
}

bool ClientDataSet::hasIndex(const QString &name) const
{
    return std::any_of(d->indexes.begin(), d->indexes.end(),
                       [&](const Impl::IndexDef &index) { return index.name.compare(name, Qt::CaseInsensitive) == 0; });
}

void ClientDataSet::setIndexName(const QString &name)
{
    if (!name.isEmpty() && !hasIndex(name))
        d->fail(QStringLiteral("index '%1' not found").arg(name));
    d->postIfEditing();
    d->indexName = name;
    d->indexFieldNames.clear();
    if (d->active)
        d->rebuildVisible(d->currentRecord());
}

QString ClientDataSet::indexName() const { return d->indexName; }

DataSetEvents &ClientDataSet::events() { return d->events; }
const DataSetEvents &ClientDataSet::events() const { return d->events; }
void ClientDataSet::setEvents(const DataSetEvents &events) { d->events = events; }
void ClientDataSet::clearEvents() { d->events = DataSetEvents(); }

int ClientDataSet::addObserver(DataSetObserver observer)
{
    const int id = d->nextObserverId++;
    d->observers.emplace(id, std::move(observer));
    return id;
}

void ClientDataSet::removeObserver(int id) { d->observers.erase(id); }

void ClientDataSet::disableControls() { ++d->disableCount; }

void ClientDataSet::enableControls()
{
    if (d->disableCount == 0)
        return;
    if (--d->disableCount == 0)
        d->notify(DataSetChange::Reset);
}

QVector<zq::FieldDescription> ClientDataSet::packetFields() const { return d->packetFields; }

}  // namespace zq::client
