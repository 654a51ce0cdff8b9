#pragma once
// A client dataset: the rows of one provider (or of a statement sent to it) held on the client,
// with a current row, editing states and a change log that is sent back in one apply. Every
// window of the client reads and writes the database through one of these; they never talk to
// the server themselves.
//
//   ClientDataSet kd(QStringLiteral("CY_KD"), &connection, QStringLiteral("pCY_KD"));
//   kd.setCommandText(QStringLiteral("select * from CY_KD where ZBID = :zbid"));
//   kd.setParam(QStringLiteral("zbid"), 7);
//   kd.open();                                    // first packet (50 rows by default)
//   kd.append(); kd.setValue("HPID", 3); kd.post();
//   if (kd.applyUpdates(0) > 0) { ... "保存失败！" ... }
//
// Failures of a request (bad statement, refused by the server, connection lost) throw
// RequestError with the server's or transport's message: the caller handles them. Programming
// errors (a field that does not exist, editing a closed dataset, posting while browsing) throw
// UsageError, with an English text naming the dataset: a fault to fix, which no caller may turn
// into an answer; it reaches the window's error box. A value a field cannot hold throws a plain
// DataError. All three are DataErrors, so an error box shows any of them.
//
// A dataset is not thread-safe; it belongs to the thread of its connection.
#include "common/packets.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zq {
class ClientConnection;
}

namespace zq {
struct RequestResult;
}

namespace zq::client {

class ClientDataSet;

// A failed request, a value refused or a misuse of a dataset. what() is the UTF-8 of message().
class DataError : public std::runtime_error {
public:
    explicit DataError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The server refused what was asked (a statement it rejects, a row it would not write, a method
// that failed) or could not be asked (no connection, the connection lost): a failure the caller
// must expect and handle.
class RequestError : public DataError {
public:
    using DataError::DataError;
};

// The program used a dataset or service wrongly (a field or index that does not exist, a row out
// of range, editing a closed dataset, a table name that is not one): a fault in the code, never
// a state of the world. Nobody catches it to answer "false"; it goes up to the window's error
// boundary, which shows it.
class UsageError : public DataError {
public:
    using DataError::DataError;
};

// The connection to the server was lost before the reply came and could not be made again: a
// write sent meanwhile may or may not have been done.
class ConnectionLost : public RequestError {
public:
    using RequestError::RequestError;
};

// Throws what a failed request calls for: ConnectionLost when the connection was lost on the
// way, RequestError with the server's message otherwise.
[[noreturn]] void throwRequestFailure(const zq::RequestResult &failure);

// Thrown by an event handler (before-post, before-delete, ...) to stop the operation silently,
// as a window does when its own check has already told the user what is wrong. The operation
// leaves the dataset as it was before the call.
class AbortOperation : public std::exception {
public:
    const char *what() const noexcept override { return "operation aborted"; }
};

enum class DataSetState { Inactive, Browse, Edit, Insert };

// Fields: those of the last packet (the provider's list, or what a free statement returns),
// followed by the dataset's own calculated fields.
enum class FieldKind { Data, Calculated };

struct Field {
    QString name;
    QString type;  // as zq::FieldDescription::type; calculated fields give theirs
    int size = 0;
    FieldKind kind = FieldKind::Data;
    bool readOnly = false;  // join and expression columns, calculated fields: never written
                            // back (a join column may still be filled for the display)
    bool key = false;
    bool deferred = false;   // memo/blob: read with fetchBlob when needed
    bool isNumeric() const;  // Integer, SmallInt, AutoInc, Float, Decimal
    bool isText() const;     // Text, Memo
    bool isBoolean() const;
    bool isDateTime() const;
    bool isBlob() const;
};

// Rows' change state in the change log.
enum class RowStatus { Unchanged, Inserted, Modified, Deleted };

// What the reconcile handler decides for one failed row of an apply.
enum class ReconcileAction {
    Skip,     // leave the row's change in the change log, go on with the next failed row
    Abort,    // leave this and every remaining failed row in the change log, stop reconciling
    Merge,    // keep the client's changed fields over the server's current row: the row's
              // "as read" values become the server's current values (the changed fields keep
              // the client's values), the change stays in the log to be applied again
    Correct,  // the handler changed the row's values (through ReconcileError::correctedValues);
              // they replace the row's current values, the change stays in the log
    Cancel,   // undo the row's change: back to its values as read (an insert goes away, a
              // delete comes back), out of the change log
    Refresh,  // undo the row's change and show the server's current row instead (a row the
              // server no longer has goes away), out of the change log
};

// One failed row of an apply, as the reconcile handler sees it.
struct ReconcileError {
    RowStatus kind = RowStatus::Modified;  // Inserted, Modified or Deleted
    QString message;                       // the server's message for the row
    QStringList fieldNames;                // data fields, in order
    zq::Row originalValues;                // values as read (empty for an insert)
    zq::Row currentValues;                 // values the client wanted to write (empty for a delete)
    zq::Row serverValues;                  // the row in the database now (empty when gone)
    zq::Row correctedValues;               // for Correct: the handler fills it (starts as currentValues)
};

// A view of one row for predicates and calculated fields.
class RecordView {
public:
    RecordView(const ClientDataSet &dataSet, int recordId) : m_dataSet(&dataSet), m_recordId(recordId) {}
    QVariant value(int field) const;
    QVariant value(const QString &fieldName) const;  // throws DataError for an unknown name
    const ClientDataSet &dataSet() const { return *m_dataSet; }

private:
    const ClientDataSet *m_dataSet;
    int m_recordId;
};
using RowPredicate = std::function<bool(const RecordView &)>;

// The dataset's events. Copying the struct saves every handler; assigning it back restores them
// exactly (the "dataset event store" of the edit windows). A handler may throw AbortOperation
// (before-events) to stop the operation, or DataError.
struct DataSetEvents {
    using Handler = std::function<void(ClientDataSet &)>;
    Handler beforeOpen, afterOpen, beforeClose, afterClose;
    Handler beforeInsert, afterInsert, onNewRecord;  // onNewRecord: defaults of a new row
    Handler beforeEdit, afterEdit;
    Handler beforePost, afterPost;
    Handler beforeCancel, afterCancel;
    Handler beforeDelete, afterDelete;
    Handler beforeScroll, afterScroll;  // the current row moves (or the dataset opens)
    Handler beforeRefresh, afterRefresh;
    // Fill the calculated fields of the current row with setCalculatedValue(); called for every
    // fetched row and whenever a field of the row changes.
    Handler onCalcFields;
    // A field's value was set (setValue) while editing.
    std::function<void(ClientDataSet &, const QString &fieldName)> onFieldChange;
    // One failed row of applyUpdates. Without a handler failed rows stay in the change log (Skip).
    std::function<ReconcileAction(ClientDataSet &, ReconcileError &)> onReconcileError;
    // Display text of a field's value in grids and labels; nullopt: the default text.
    std::function<std::optional<QString>(const ClientDataSet &, const QString &fieldName, const QVariant &value)>
        onGetText;
};

// What changed, for views over the dataset (the table model). Not part of the event store: views
// stay attached when a window swaps the events.
struct DataSetChange {
    enum Kind {
        Reset,           // opened, closed, refreshed, re-sorted or re-filtered: read everything again
        RowsAppended,    // rows [first, last] appended at the end (a further packet)
        RowInserted,     // row `first` inserted (insert/append)
        RowRemoved,      // row `first` removed (delete, cancel of an insert)
        RowChanged,      // values of row `first` changed
        CurrentChanged,  // the current row is now `first`
        StateChanged,    // browse/edit/insert
    };
    Kind kind = Reset;
    int first = -1;
    int last = -1;
};
using DataSetObserver = std::function<void(const DataSetChange &)>;

class ClientDataSet {
public:
    // `connection` may be null for now and set later; it must outlive the dataset.
    ClientDataSet(const QString &name, zq::ClientConnection *connection, const QString &providerName);
    ~ClientDataSet();
    ClientDataSet(const ClientDataSet &) = delete;
    ClientDataSet &operator=(const ClientDataSet &) = delete;

    QString name() const;
    zq::ClientConnection *connection() const;
    void setConnection(zq::ClientConnection *connection);
    QString providerName() const;
    void setProviderName(const QString &provider);  // only while closed

    // The statement that replaces the provider's own when the dataset opens (empty: the
    // provider's). Parameters: ":name" bound by name, "?" by position.
    QString commandText() const;
    void setCommandText(const QString &statement);
    void setParam(const QString &name, const QVariant &value);
    void setPositionalParams(const QVariantList &values);
    void clearParams();

    // Rows per request: 50 by default, -1 all rows at once.
    int packetRecords() const;
    void setPacketRecords(int rows);

    // Calculated fields (declared while closed; they follow the data fields).
    void addCalculatedField(const QString &name, const QString &type, int size = 0);
    void setCalculatedValue(const QString &fieldName, const QVariant &value);  // in onCalcFields only

    // Opening and closing. open() fetches the first packet and makes the first row current;
    // close() drops the rows and the change log (a window that wants its changes applies first).
    void open();
    void close();
    // Back to what a new dataset of this name, connection and provider is: closed (without the
    // close events), no statement, parameters, calculated fields, filter, indexes or events,
    // 50 rows a packet, plain numbers. Views stay attached and see one Reset.
    void reset();
    bool isActive() const;
    DataSetState state() const;
    // Sends the command text as a statement that returns no rows; returns the rows affected.
    // The dataset stays closed.
    qint64 execute();
    // Re-reads the rows with the same statement and parameters (change log must be empty),
    // keeping the current row by key when the dataset has key fields, else by position.
    void refresh();

    // Packets. fetchMore() asks for the next packet (false when there was none); fetchAll()
    // reads to the end. Moving past the last fetched row fetches the next packet by itself.
    bool endOfData() const;
    bool fetchMore();
    void fetchAll();
    // Reads no further: the server's open query is closed and the rows fetched so far are all the
    // dataset holds (endOfData() is true afterwards).
    void stopFetching();

    // Fields.
    int fieldCount() const;
    const Field &field(int index) const;
    int fieldIndex(const QString &name) const;            // case ignored; -1 when none
    const Field &fieldByName(const QString &name) const;  // throws DataError when none
    QStringList fieldNames() const;

    // Rows visible through the filter, in index order; deleted rows are not visible.
    int recordCount() const;
    bool isEmpty() const;
    int recNo() const;  // current row, 0-based; -1 when empty
    bool bof() const;
    bool eof() const;
    void first();
    void last();  // fetches all rows first
    void next();
    void prior();
    void moveTo(int row);
    // First row (fetching as needed) whose field equals the value (text compared without regard
    // to case); becomes current. False and no move when none.
    [[nodiscard]] bool locate(const QString &fieldName, const QVariant &value);

    // Values of the current row (the edit buffer while editing or inserting) and of any row.
    QVariant value(const QString &fieldName) const;
    QVariant value(int field) const;
    QVariant valueAt(int row, int field) const;
    bool isNull(const QString &fieldName) const;
    QString asString(const QString &fieldName) const;   // null gives ""
    double asFloat(const QString &fieldName) const;     // null and "" give 0
    qint64 asInteger(const QString &fieldName) const;   // null and "" give 0
    QVariant oldValue(const QString &fieldName) const;  // the current row's value as read
    RowStatus rowStatus(int row) const;
    RecordView recordView(int row) const;

    // Display text: the onGetText handler, else dates as yyyy-MM-dd (time only when not
    // midnight), numbers in the numeric display format when one is set, yes/no as "True"/"False",
    // null as "". editText: numbers in the edit form of the format.
    QString displayText(int row, int field) const;
    QString editText(int row, int field) const;
    void setNumericDisplayFormat(const QString &format);  // "" (default): plain numbers
    QString numericDisplayFormat() const;

    // Memo and blob values are not in the packets; this reads one for the current row from
    // `table` (located by the key fields, or all locate fields) and keeps it.
    QVariant fetchBlob(const QString &fieldName, const QString &table);

    // Editing. edit() on an empty dataset inserts. setValue() needs Edit or Insert; post()
    // writes the buffer into the row and the change log; cancel() drops the buffer (a cancelled
    // insert removes the row). remove() deletes the current row (posting an edit first).
    // Moving the current row posts a pending edit first (like a grid leaving the row).
    void insert();  // before the current row
    void append();  // at the end (fetches all first)
    void edit();
    void setValue(const QString &fieldName, const QVariant &value);
    void setValue(int field, const QVariant &value);
    void post();
    void cancel();
    void remove();

    // The change log.
    int changeCount() const;  // rows inserted, modified or deleted
    bool hasChanges() const;
    // Sends the change log. maxErrors: 0 none tolerated, -1 any. Returns the number of failed
    // rows. After a commit the rows that went through leave the log with the values the server
    // wrote (autonumber keys included); failed rows go through onReconcileError. When the server
    // undid the whole packet every row stays in the log (failed rows still reconcile).
    [[nodiscard]] int applyUpdates(int maxErrors);
    // The change log as one change packet, for a write that sends it with others in one server
    // transaction (client/data/atomic_write.h). `rows` names the record behind each packet row.
    struct PendingChanges {
        zq::ChangePacket delta;
        QVector<int> records;
        bool isEmpty() const { return delta.rows.isEmpty(); }
    };
    PendingChanges pendingChanges();
    // What the server did with pendingChanges(), taken as applyUpdates takes it. Returns the
    // number of failed rows.
    int takeApplyResult(const PendingChanges &pending, const zq::ApplyResult &result);
    // Undoes every change of the log: rows back to their values as read.
    void cancelUpdates();
    // Undoes the change of the current row only.
    void revertRecord();
    // Accepts the log as it is (the rows keep their current values, the log is emptied).
    void mergeChangeLog();

    // Filter: only rows the predicate accepts are visible. The current row becomes the first.
    void setFilter(RowPredicate predicate);
    void clearFilter();
    bool isFiltered() const;

    // Sorting. setIndexFieldNames("A;B") sorts ascending by those fields ("" = fetch order).
    // addIndex() declares a named index over fields, optionally descending; setIndexName()
    // sorts by it. Setting one clears the other. Text compares without regard to case; nulls
    // come first. The current row stays current.
    void setIndexFieldNames(const QString &fields);
    QString indexFieldNames() const;
    void addIndex(const QString &name, const QString &fields, bool descending);
    bool hasIndex(const QString &name) const;
    void setIndexName(const QString &name);
    QString indexName() const;

    // Events (copy to save, assign to restore) and views.
    DataSetEvents &events();
    const DataSetEvents &events() const;
    void setEvents(const DataSetEvents &events);
    void clearEvents();
    int addObserver(DataSetObserver observer);
    void removeObserver(int id);

    // While disabled (nested counts) observers get no notifications; the events still fire.
    // Views get one Reset when the count returns to zero.
    void disableControls();
    void enableControls();

    // The last data packet's field descriptions (for tools and tests).
    QVector<zq::FieldDescription> packetFields() const;

private:
    // insert() and append(): a new row before the current one or at the end, in Insert state.
    void startNewRow(bool atEnd);

    struct Impl;
    std::unique_ptr<Impl> d;
    friend class RecordView;
};

}  // namespace zq::client
