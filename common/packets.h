#pragma once
// What crosses between client and server besides method calls: data packets (rows with their
// field descriptions), change packets (rows with their values as read) and the result of
// applying one. Plain values here; common/wire.h turns them into CBOR and back.
#include <QString>
#include <QVariant>
#include <QVector>

namespace zq {

// Values travel as: Null (invalid QVariant), qint64, double, QString, QByteArray. Dates are
// text "YYYY-MM-DD HH:MM:SS"; yes/no values are 0/1.
using Row = QVector<QVariant>;

struct FieldDescription {
    QString name;
    QString type;           // a field type name: "Text", "Memo", "Integer", "SmallInt", "AutoInc",
                            // "Float", "Decimal", "Boolean", "DateTime", "Blob", "Unknown"
    int size = 0;           // text width or decimal scale
    bool readOnly = false;  // a join or expression column: never written back
    bool written = true;    // takes part in inserts and updates
    bool locate = true;     // takes part in the where-clause of updates and deletes
    bool key = false;       // a key field (update modes "changed" and "key")
    bool deferred = false;  // memo/blob: not in the rows, fetched on demand (fetchBlob)
};

struct DataPacket {
    QVector<FieldDescription> fields;
    QVector<Row> rows;      // deferred fields hold Null here
    bool endOfData = true;  // no further rows for fetchMore
    qint64 cursor = 0;      // names the open query for fetchMore; 0 when endOfData
};

enum class ChangeKind { Insert, Modify, Delete };

struct ChangedRow {
    ChangeKind kind = ChangeKind::Insert;
    Row original;            // values as read (Modify, Delete); empty for Insert
    Row current;             // values to write (Insert, Modify); empty for Delete
    QVector<bool> assigned;  // per field: the client set this field (Insert) or changed it (Modify)
};

struct ChangePacket {
    QVector<FieldDescription> fields;  // as the client received them
    QString statement;                 // the statement that produced the rows (empty: the provider's own)
    QVector<ChangedRow> rows;
};

struct RowError {
    int row = -1;       // index into ChangePacket::rows
    QString message;    // "Record not found or changed by another user", ...
    Row currentValues;  // the row as it is now in the database (empty when gone)
};

struct ServerValues {
    int row = -1;  // index into ChangePacket::rows
    Row values;    // the row as written, autonumber keys included
};

struct ApplyResult {
    int failedCount = 0;
    bool undoneAll = false;  // the server rolled the whole packet back
    QVector<RowError> errors;
    QVector<ServerValues> serverValues;  // only when committed
};

// ---- write units ----------------------------------------------------------------------------
//
// A write unit is one business operation's writes, sent in one request and run by the server in
// one transaction: every step or none. Steps run in order; a guard that does not hold refuses the
// whole unit (nothing of it stays written) and names itself by the refusal text the client gave
// it, so the client can tell the user why. A unit with an id (`wid`, made by the client) runs at
// most once: the server keeps its outcome with the id, in the same transaction, and answers a
// repeat with the kept outcome.

struct UnitStep {
    enum class Kind {
        Expect,  // a select whose rows must equal `rows` (in order)
        Exec,    // a statement that must affect `affects` rows (-1: any number)
        Apply,   // a change packet of `provider` that must go through whole
    };
    Kind kind = Kind::Exec;
    QString provider = QStringLiteral("pTmp");
    QString statement;        // Expect and Exec, in the clients' dialect
    QVariantMap params;       // named parameters (":name")
    QVariantList positional;  // "?" parameters
    QVector<Row> rows;        // Expect
    qint64 affects = -1;      // Exec
    ChangePacket delta;       // Apply
    QString refusal;          // what the client calls this guard failing (its own code or message)
};

struct WriteUnit {
    QString wid;  // empty: not kept (a repeat would run again)
    QVector<UnitStep> steps;
};

// What one step did: rows affected (Exec), the rows found (Expect), the apply result (Apply).
struct UnitStepResult {
    qint64 rowsAffected = 0;
    QVector<Row> rows;
    ApplyResult apply;
};

struct UnitResult {
    bool committed = false;
    bool repeated = false;  // the kept outcome of an earlier run of the same id
    int refusedStep = -1;   // not committed: the guard that did not hold
    QString refusal;        // that step's refusal text
    // Committed: one per step. Refused: up to and including the refused step, whose entry holds
    // what the server found (the rows, the number of rows affected, the apply's row errors).
    QVector<UnitStepResult> steps;
};

}  // namespace zq
