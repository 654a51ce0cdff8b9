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

}  // namespace zq
