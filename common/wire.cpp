/*
 * Turns packets, write units and their results into CBOR maps and back, and frames such maps on a
 * byte stream. A frame is a length header followed by one CBOR map: encodeFrame builds one, and
 * FrameDecoder collects arriving bytes and hands out whole frames in order until the first
 * oversized or malformed one, after which it stays failed. Row values map onto five CBOR kinds
 * (null, integer, double, text, bytes), with booleans sent as 0/1 and dates as text. Every decoder
 * reads keys through FieldReader, and any failure turns the whole structure into std::nullopt,
 * with a message in *error when one is given.
 */
#include "common/wire.h"

#include <QCborStreamReader>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtEndian>

#include <limits>

namespace zq::wire {

namespace {

// Messages for absence read like `field "steps" is missing`; typeMismatch's read like `field
// "size" must be an integer`.
QString fieldError(const char *key, const char *what)
{
    return QStringLiteral("field \"%1\" %2").arg(QLatin1String(key), QLatin1String(what));
}

QString typeMismatch(const char *key, const char *expected)
{
    return QStringLiteral("field \"%1\" must be %2").arg(QLatin1String(key), QLatin1String(expected));
}

// Every decoder accepts a null error pointer, and the message is then dropped.
template <typename T>
void setError(QString *error, T &&message)
{
    if (error)
        *error = std::forward<T>(message);
}

// Guards the conversion of wire integers into int fields, which would wrap otherwise.
bool fitsInt(qint64 value)
{
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

}  // namespace

// ---- frames ---------------------------------------------------------------------------------

QByteArray encodeFrame(const QCborMap &message)
{
    const QByteArray body = message.toCborValue().toCbor();
    QByteArray frame;
    frame.reserve(kHeaderBytes + body.size());
    // The length counts the body only, not the header, and is written big-endian whatever the
    // host's byte order: a 300-byte body gives the 32-bit value 0x0000012C.
    const quint32 length = qToBigEndian(quint32(body.size()));
    frame.append(reinterpret_cast<const char *>(&length), kHeaderBytes);
    frame.append(body);
    return frame;
}

// Checks that the first item is a map before decoding it, so a frame holding, say, an array is
// refused without being built. fromCbor reads exactly one item; any bytes after it make the frame
// invalid rather than being ignored, so one frame is always one message.
std::optional<QCborMap> decodeFrameBody(QByteArrayView body, QString *error)
{
    if (body.isEmpty()) {
        setError(error, QStringLiteral("empty frame"));
        return std::nullopt;
    }
    QCborStreamReader reader(body.data(), body.size());
    if (!reader.isMap()) {
        setError(error, QStringLiteral("the frame does not hold a CBOR map"));
        return std::nullopt;
    }
    const QCborValue value = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError) {
        setError(error, QStringLiteral("malformed CBOR: %1").arg(reader.lastError().toString()));
        return std::nullopt;
    }
    if (!value.isMap()) {
        setError(error, QStringLiteral("the frame does not hold a CBOR map"));
        return std::nullopt;
    }
    if (reader.currentOffset() != body.size()) {
        setError(error, QStringLiteral("data after the CBOR map"));
        return std::nullopt;
    }
    return value.toMap();
}

FrameDecoder::FrameDecoder(qint64 maxFrameBytes) : maxFrameBytes_(maxFrameBytes) {}

void FrameDecoder::append(QByteArrayView bytes)
{
    if (failed())
        return;
    // Reclaim what earlier frames used before growing.
    if (start_ > 0 && (start_ >= buffer_.size() / 2 || start_ > (1 << 20))) {
        buffer_.remove(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes.data(), bytes.size());
}

// Bytes still needed to finish the frame at start_: a header announcing 100 bytes with 30 body
// bytes present gives 70. It is 0 when the header itself is still incomplete, after a failure, or
// when a whole frame is already there.
qint64 FrameDecoder::missingBytes() const
{
    const qsizetype available = buffer_.size() - start_;
    if (failed() || available < kHeaderBytes)
        return 0;
    const quint32 length = qFromBigEndian<quint32>(buffer_.constData() + start_);
    const qint64 missing = qint64(kHeaderBytes) + qint64(length) - available;
    return missing > 0 ? missing : 0;
}

// Returns at most one frame per call, so a caller loops until NeedMore. A failed decoder repeats
// its stored error on every later call.
FrameDecoder::Result FrameDecoder::next(QCborMap *message, QString *error)
{
    if (failed()) {
        setError(error, error_);
        return Result::Error;
    }
    const qsizetype available = buffer_.size() - start_;
    if (available < kHeaderBytes)
        return Result::NeedMore;
    const quint32 length = qFromBigEndian<quint32>(buffer_.constData() + start_);
    // The announced length is checked against maxFrameBytes_ as soon as the header is complete, so
    // an oversized frame fails before its body is buffered. The failure drops everything received
    // and is permanent.
    if (qint64(length) > maxFrameBytes_) {
        error_ = QStringLiteral("frame of %1 bytes exceeds the limit of %2 bytes").arg(length).arg(maxFrameBytes_);
        buffer_.clear();
        start_ = 0;
        setError(error, error_);
        return Result::Error;
    }
    // The comparison runs in qint64, so even the largest 32-bit length cannot overflow it.
    if (qint64(available) - kHeaderBytes < qint64(length))
        return Result::NeedMore;
    const QByteArrayView body(buffer_.constData() + start_ + kHeaderBytes, qsizetype(length));
    QString why;
    std::optional<QCborMap> decoded = decodeFrameBody(body, &why);
    // start_ moves past the frame before the outcome is examined, and a fully drained buffer is
    // reset to empty, so an idle decoder holds no memory of old frames.
    start_ += kHeaderBytes + qsizetype(length);
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    // A malformed body makes the decoder fail for good: the buffer is dropped, and error_ is
    // returned by every later call.
    if (!decoded) {
        error_ = why;
        buffer_.clear();
        start_ = 0;
        setError(error, error_);
        return Result::Error;
    }
    if (message)
        *message = std::move(*decoded);
    return Result::Frame;
}

// ---- values ---------------------------------------------------------------------------------

QCborValue scalarToCbor(const QVariant &value)
{
    // Both an invalid QVariant and a null one become CBOR null.
    if (!value.isValid() || value.isNull())
        return QCborValue(QCborValue::Null);
    switch (value.metaType().id()) {
    // Booleans travel as the integers 0 and 1, as the Row rules in packets.h say, so the receiver
    // sees a qint64.
    case QMetaType::Bool:
        return QCborValue(qint64(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::ULong:
        return QCborValue(value.toLongLong());
    // An unsigned value above the qint64 maximum cannot be sent as a signed integer here and goes
    // as a double instead: 2^64-1 arrives as about 1.8446744073709552e19. Smaller values stay
    // exact integers.
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return QCborValue(double(u));
        return QCborValue(qint64(u));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return QCborValue(value.toDouble());
    case QMetaType::QString:
        return QCborValue(value.toString());
    case QMetaType::QByteArray:
        return QCborValue(value.toByteArray());
    // Date types become text: a QDateTime in the full stored form, a QDate with its date part
    // only, and a QTime with its clock only.
    case QMetaType::QDateTime:
        return QCborValue(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    case QMetaType::QDate:
        return QCborValue(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case QMetaType::QTime:
        return QCborValue(value.toTime().toString(QStringLiteral("HH:mm:ss")));
    // Any other type that converts to QString is sent as that text, and the rest becomes null.
    default:
        if (value.canConvert<QString>())
            return QCborValue(value.toString());
        return QCborValue(QCborValue::Null);
    }
}

// Keeps only the five value kinds of a Row. CBOR booleans become qint64 1 and 0, so decoded rows
// never hold bool; undefined becomes Null, like null. Tagged values, arrays, maps and other simple
// values give nothing, which callers report as a malformed value.
std::optional<QVariant> scalarFromCbor(const QCborValue &value)
{
    switch (value.type()) {
    case QCborValue::Null:
    case QCborValue::Undefined:
        return QVariant();
    case QCborValue::Integer:
        return QVariant(qint64(value.toInteger()));
    case QCborValue::Double:
        return QVariant(value.toDouble());
    case QCborValue::String:
        return QVariant(value.toString());
    case QCborValue::ByteArray:
        return QVariant(value.toByteArray());
    case QCborValue::True:
        return QVariant(qint64(1));
    case QCborValue::False:
        return QVariant(qint64(0));
    default:
        return std::nullopt;
    }
}

// Lists and string lists become arrays, and maps and hashes become maps keyed by text, recursively
// at every depth. Anything else goes through scalarToCbor, so a bool inside a list is still sent
// as 0 or 1.
QCborValue valueToCbor(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QCborArray array;
        for (const QVariant &item : value.toList())
            array.append(valueToCbor(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        QCborMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            map.insert(it.key(), valueToCbor(it.value()));
        return map;
    }
    case QMetaType::QVariantHash: {
        QCborMap map;
        const QVariantHash source = value.toHash();
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            map.insert(it.key(), valueToCbor(it.value()));
        return map;
    }
    default:
        return scalarToCbor(value);
    }
}

// Any non-text map key or unconvertible element, at any depth, fails the whole value. Nested
// values follow the same rules, so a map inside a list becomes a QVariantMap inside a
// QVariantList.
std::optional<QVariant> valueFromCbor(const QCborValue &value)
{
    if (value.isArray()) {
        QVariantList list;
        const QCborArray array = value.toArray();
        list.reserve(array.size());
        for (const QCborValue &item : array) {
            std::optional<QVariant> converted = valueFromCbor(item);
            if (!converted)
                return std::nullopt;
            list.append(std::move(*converted));
        }
        return QVariant(list);
    }
    if (value.isMap()) {
        QVariantMap map;
        const QCborMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            if (!it.key().isString())
                return std::nullopt;
            std::optional<QVariant> converted = valueFromCbor(it.value());
            if (!converted)
                return std::nullopt;
            map.insert(it.key().toString(), std::move(*converted));
        }
        return QVariant(map);
    }
    return scalarFromCbor(value);
}

QCborArray rowToCbor(const Row &row)
{
    QCborArray array;
    for (const QVariant &value : row)
        array.append(scalarToCbor(value));
    return array;
}

// Rows hold scalars only, so an array or map nested inside a row fails here, unlike in
// valueFromCbor.
std::optional<Row> rowFromCbor(const QCborValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    const QCborArray array = value.toArray();
    Row row;
    row.reserve(array.size());
    for (const QCborValue &item : array) {
        std::optional<QVariant> converted = scalarFromCbor(item);
        if (!converted)
            return std::nullopt;
        row.append(std::move(*converted));
    }
    return row;
}

// ---- packets --------------------------------------------------------------------------------

QCborMap fieldToCbor(const FieldDescription &field)
{
    // Every flag is written, even at its default, so a reader whose defaults differ still sees the
    // sender's values.
    QCborMap map;
    map.insert(QStringLiteral("name"), field.name);
    map.insert(QStringLiteral("type"), field.type);
    map.insert(QStringLiteral("size"), field.size);
    map.insert(QStringLiteral("readOnly"), field.readOnly);
    map.insert(QStringLiteral("written"), field.written);
    map.insert(QStringLiteral("locate"), field.locate);
    map.insert(QStringLiteral("key"), field.key);
    map.insert(QStringLiteral("deferred"), field.deferred);
    return map;
}

// name and type are required text. size and the flags may be absent and then take
// FieldDescription's defaults, so a map holding only name and type reads as a writable, locatable,
// non-key, non-deferred field of size 0. Both text reads run before the check, so when both fail,
// *error holds the message for type.
std::optional<FieldDescription> fieldFromCbor(const QCborValue &value, QString *error)
{
    if (!value.isMap()) {
        setError(error, QStringLiteral("a field description must be a map"));
        return std::nullopt;
    }
    const QCborMap map = value.toMap();
    const FieldReader read(map);
    FieldDescription field;
    const FieldDescription defaults;
    auto name = read.text("name", error);
    auto type = read.text("type", error);
    if (!name || !type)
        return std::nullopt;
    auto size = read.integer("size", error, 0);
    if (!size)
        return std::nullopt;
    // size must fit an int, so 4294967296 is refused rather than wrapped.
    if (!fitsInt(*size)) {
        setError(error, typeMismatch("size", "a 32-bit integer"));
        return std::nullopt;
    }
    auto readOnly = read.boolean("readOnly", error, defaults.readOnly);
    auto written = read.boolean("written", error, defaults.written);
    auto locate = read.boolean("locate", error, defaults.locate);
    auto key = read.boolean("key", error, defaults.key);
    auto deferred = read.boolean("deferred", error, defaults.deferred);
    // Every flag is read before any is checked, so *error holds the message of the last flag that
    // failed.
    if (!readOnly || !written || !locate || !key || !deferred)
        return std::nullopt;
    field.name = *name;
    field.type = *type;
    field.size = int(*size);
    field.readOnly = *readOnly;
    field.written = *written;
    field.locate = *locate;
    field.key = *key;
    field.deferred = *deferred;
    return field;
}

namespace {

QCborArray fieldsToCbor(const QVector<FieldDescription> &fields)
{
    QCborArray array;
    for (const FieldDescription &field : fields)
        array.append(fieldToCbor(field));
    return array;
}

// fields is required, and one bad description fails the whole list.
std::optional<QVector<FieldDescription>> fieldsFromCbor(const FieldReader &read, QString *error)
{
    auto array = read.array("fields", error);
    if (!array)
        return std::nullopt;
    QVector<FieldDescription> fields;
    fields.reserve(array->size());
    for (const QCborValue &item : *array) {
        auto field = fieldFromCbor(item, error);
        if (!field)
            return std::nullopt;
        fields.append(std::move(*field));
    }
    return fields;
}

// A row of a packet: scalars only, one per field (an empty row stands for "none" where the
// protocol allows it, e.g. `original` of an insert).
std::optional<Row> packetRow(const QCborValue &value, qsizetype fieldCount, bool allowEmpty, const char *what,
                             QString *error)
{
    std::optional<Row> row = rowFromCbor(value);
    if (!row) {
        setError(error,
                 QStringLiteral("%1 must be an array of values (null, integer, float, text, bytes)")
                     .arg(QLatin1String(what)));
        return std::nullopt;
    }
    // The width must equal the field count, so 3 values for 4 fields are refused. An empty row
    // passes only where allowEmpty says the row may be absent.
    if (row->size() != fieldCount && !(allowEmpty && row->isEmpty())) {
        setError(error,
                 QStringLiteral("%1 holds %2 values for %3 fields")
                     .arg(QLatin1String(what))
                     .arg(row->size())
                     .arg(fieldCount));
        return std::nullopt;
    }
    return row;
}

}  // namespace

QCborMap dataPacketToCbor(const DataPacket &packet)
{
    QCborMap map;
    map.insert(QStringLiteral("fields"), fieldsToCbor(packet.fields));
    QCborArray rows;
    for (const Row &row : packet.rows)
        rows.append(rowToCbor(row));
    map.insert(QStringLiteral("rows"), rows);
    map.insert(QStringLiteral("eod"), packet.endOfData);
    // cursor is written as 0 whenever eod is set, keeping the rule that a finished packet names no
    // open query.
    map.insert(QStringLiteral("cursor"), packet.endOfData ? 0 : packet.cursor);
    return map;
}

// eod defaults to true and cursor to 0, so a map holding only fields and rows reads as a complete
// packet. rows is required, a negative cursor is refused, and each row must hold exactly one value
// per field.
std::optional<DataPacket> dataPacketFromCbor(const QCborValue &value, QString *error)
{
    if (!value.isMap()) {
        setError(error, QStringLiteral("a data packet must be a map"));
        return std::nullopt;
    }
    const QCborMap map = value.toMap();
    const FieldReader read(map);
    DataPacket packet;
    auto fields = fieldsFromCbor(read, error);
    if (!fields)
        return std::nullopt;
    packet.fields = std::move(*fields);
    auto rows = read.array("rows", error);
    auto eod = read.boolean("eod", error, true);
    auto cursor = read.integer("cursor", error, 0);
    if (!rows || !eod || !cursor)
        return std::nullopt;
    if (*cursor < 0) {
        setError(error, typeMismatch("cursor", "a cursor number (0 or more)"));
        return std::nullopt;
    }
    packet.rows.reserve(rows->size());
    for (const QCborValue &item : *rows) {
        auto row = packetRow(item, packet.fields.size(), false, "a row", error);
        if (!row)
            return std::nullopt;
        packet.rows.append(std::move(*row));
    }
    packet.endOfData = *eod;
    // A cursor sent alongside eod true is discarded, as in dataPacketToCbor.
    packet.cursor = *eod ? 0 : *cursor;
    return packet;
}

// These are the names changePacketFromCbor accepts. The final return is only reached for a value
// outside the enum.
QString changeKindName(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::Insert:
        return QStringLiteral("insert");
    case ChangeKind::Modify:
        return QStringLiteral("modify");
    case ChangeKind::Delete:
        return QStringLiteral("delete");
    }
    return QString();
}

// original and current are always written, as empty arrays where the kind has none, and assigned
// is written as given, possibly empty.
QCborMap changePacketToCbor(const ChangePacket &packet)
{
    QCborMap map;
    map.insert(QStringLiteral("fields"), fieldsToCbor(packet.fields));
    map.insert(QStringLiteral("statement"), packet.statement);
    QCborArray rows;
    for (const ChangedRow &row : packet.rows) {
        QCborMap item;
        item.insert(QStringLiteral("kind"), changeKindName(row.kind));
        item.insert(QStringLiteral("original"), rowToCbor(row.original));
        item.insert(QStringLiteral("current"), rowToCbor(row.current));
        QCborArray assigned;
        for (bool flag : row.assigned)
            assigned.append(flag);
        item.insert(QStringLiteral("assigned"), assigned);
        rows.append(item);
    }
    map.insert(QStringLiteral("rows"), rows);
    return map;
}

// statement may be absent and then reads as empty text; fields and rows are required. Each row's
// kind decides which halves must be at full width: an insert may send an empty or absent original,
// a delete an empty or absent current, and a modify needs both. An insert that does send an
// original must still send it at full width.
std::optional<ChangePacket> changePacketFromCbor(const QCborValue &value, QString *error)
{
    if (!value.isMap()) {
        setError(error, QStringLiteral("a change packet must be a map"));
        return std::nullopt;
    }
    const QCborMap map = value.toMap();
    const FieldReader read(map);
    ChangePacket packet;
    auto fields = fieldsFromCbor(read, error);
    if (!fields)
        return std::nullopt;
    packet.fields = std::move(*fields);
    auto statement = read.text("statement", error, QString());
    auto rows = read.array("rows", error);
    if (!statement || !rows)
        return std::nullopt;
    packet.statement = *statement;
    const qsizetype fieldCount = packet.fields.size();
    packet.rows.reserve(rows->size());
    for (const QCborValue &item : *rows) {
        if (!item.isMap()) {
            setError(error, QStringLiteral("a changed row must be a map"));
            return std::nullopt;
        }
        const QCborMap rowMap = item.toMap();
        const FieldReader readRow(rowMap);
        ChangedRow row;
        auto kind = readRow.text("kind", error);
        if (!kind)
            return std::nullopt;
        if (*kind == QLatin1String("insert")) {
            row.kind = ChangeKind::Insert;
        } else if (*kind == QLatin1String("modify")) {
            row.kind = ChangeKind::Modify;
        } else if (*kind == QLatin1String("delete")) {
            row.kind = ChangeKind::Delete;
        } else {
            setError(error, QStringLiteral("unknown change kind \"%1\"").arg(*kind));
            return std::nullopt;
        }
        const bool needsOriginal = row.kind != ChangeKind::Insert;
        const bool needsCurrent = row.kind != ChangeKind::Delete;
        const QCborValue original = readRow.value("original");
        const QCborValue current = readRow.value("current");
        // An absent half is read as an empty array, so a half the kind requires fails the width
        // check with its own name, such as "current holds 0 values for 3 fields".
        auto originalRow = packetRow(original.isUndefined() ? QCborValue(QCborArray()) : original, fieldCount,
                                     !needsOriginal, "original", error);
        auto currentRow = packetRow(current.isUndefined() ? QCborValue(QCborArray()) : current, fieldCount,
                                    !needsCurrent, "current", error);
        if (!originalRow || !currentRow)
            return std::nullopt;
        row.original = std::move(*originalRow);
        row.current = std::move(*currentRow);
        auto assigned = readRow.array("assigned", error, false);
        if (!assigned)
            return std::nullopt;
        // assigned may be absent, null or empty; otherwise it must hold exactly one boolean per
        // field, so 2 flags for 3 fields are refused.
        if (!assigned->isEmpty() && assigned->size() != fieldCount) {
            setError(error,
                     QStringLiteral("assigned holds %1 flags for %2 fields").arg(assigned->size()).arg(fieldCount));
            return std::nullopt;
        }
        row.assigned.reserve(assigned->size());
        for (const QCborValue &flag : *assigned) {
            if (!flag.isBool()) {
                setError(error, QStringLiteral("assigned must hold booleans"));
                return std::nullopt;
            }
            row.assigned.append(flag.toBool());
        }
        packet.rows.append(std::move(row));
    }
    return packet;
}

// Row errors and written values refer to changed rows by index. A RowError without current values
// is sent as an empty array.
QCborMap applyResultToCbor(const ApplyResult &result)
{
    QCborMap map;
    map.insert(QStringLiteral("failed"), result.failedCount);
    map.insert(QStringLiteral("undone"), result.undoneAll);
    QCborArray errors;
    for (const RowError &rowError : result.errors) {
        QCborMap item;
        item.insert(QStringLiteral("row"), rowError.row);
        item.insert(QStringLiteral("message"), rowError.message);
        item.insert(QStringLiteral("current"), rowToCbor(rowError.currentValues));
        errors.append(item);
    }
    map.insert(QStringLiteral("errors"), errors);
    QCborArray values;
    for (const ServerValues &written : result.serverValues) {
        QCborMap item;
        item.insert(QStringLiteral("row"), written.row);
        item.insert(QStringLiteral("values"), rowToCbor(written.values));
        values.append(item);
    }
    map.insert(QStringLiteral("values"), values);
    return map;
}

// failed is required and must be a non-negative int; undone, errors and values may be absent or
// null. Row indexes must be non-negative ints but are not checked against any packet here.
std::optional<ApplyResult> applyResultFromCbor(const QCborValue &value, QString *error)
{
    if (!value.isMap()) {
        setError(error, QStringLiteral("an apply result must be a map"));
        return std::nullopt;
    }
    const QCborMap map = value.toMap();
    const FieldReader read(map);
    ApplyResult result;
    auto failed = read.integer("failed", error);
    auto undone = read.boolean("undone", error, false);
    auto errors = read.array("errors", error, false);
    auto values = read.array("values", error, false);
    if (!failed || !undone || !errors || !values)
        return std::nullopt;
    if (!fitsInt(*failed) || *failed < 0) {
        setError(error, typeMismatch("failed", "a count"));
        return std::nullopt;
    }
    result.failedCount = int(*failed);
    result.undoneAll = *undone;
    auto rowIndex = [error](const FieldReader &item) -> std::optional<int> {
        auto row = item.integer("row", error);
        if (!row)
            return std::nullopt;
        if (*row < 0 || !fitsInt(*row)) {
            setError(error, typeMismatch("row", "a row index"));
            return std::nullopt;
        }
        return int(*row);
    };
    for (const QCborValue &item : *errors) {
        if (!item.isMap()) {
            setError(error, QStringLiteral("a row error must be a map"));
            return std::nullopt;
        }
        const QCborMap itemMap = item.toMap();
        const FieldReader readItem(itemMap);
        RowError rowError;
        auto row = rowIndex(readItem);
        auto message = readItem.text("message", error);
        if (!row || !message)
            return std::nullopt;
        const QCborValue current = readItem.value("current");
        // A row error may leave out current, which reads as an empty row, meaning the row is gone.
        std::optional<Row> currentRow = current.isUndefined() ? Row() : rowFromCbor(current);
        if (!currentRow) {
            setError(error, typeMismatch("current", "an array of values"));
            return std::nullopt;
        }
        rowError.row = *row;
        rowError.message = *message;
        rowError.currentValues = std::move(*currentRow);
        result.errors.append(std::move(rowError));
    }
    for (const QCborValue &item : *values) {
        if (!item.isMap()) {
            setError(error, QStringLiteral("written values must be a map"));
            return std::nullopt;
        }
        const QCborMap itemMap = item.toMap();
        const FieldReader readItem(itemMap);
        ServerValues written;
        auto row = rowIndex(readItem);
        if (!row)
            return std::nullopt;
        // Written values, unlike a row error's current, must carry a values array: an absent one
        // is undefined, which rowFromCbor refuses.
        std::optional<Row> rowValues = rowFromCbor(readItem.value("values"));
        if (!rowValues) {
            setError(error, typeMismatch("values", "an array of values"));
            return std::nullopt;
        }
        written.row = *row;
        written.values = std::move(*rowValues);
        result.serverValues.append(std::move(written));
    }
    return result;
}

// ---- write units ----------------------------------------------------------------------------

namespace {

QString stepKindName(UnitStep::Kind kind)
{
    switch (kind) {
    case UnitStep::Kind::Expect:
        return QStringLiteral("expect");
    case UnitStep::Kind::Exec:
        return QStringLiteral("exec");
    case UnitStep::Kind::Apply:
        return QStringLiteral("apply");
    }
    return {};
}

QCborArray rowsToCbor(const QVector<Row> &rows)
{
    QCborArray array;
    for (const Row &row : rows)
        array.append(rowToCbor(row));
    return array;
}

// key only names the field in the message. Any row that is not an array, or that holds a
// non-scalar value, fails the whole list.
std::optional<QVector<Row>> rowsFromCbor(const QCborArray &array, QString *error, const char *key)
{
    QVector<Row> rows;
    rows.reserve(array.size());
    for (const QCborValue &item : array) {
        std::optional<Row> row = rowFromCbor(item);
        if (!row) {
            setError(error, typeMismatch(key, "an array of rows of values"));
            return std::nullopt;
        }
        rows.append(std::move(*row));
    }
    return rows;
}

}  // namespace

// 1 to 64 characters, each an ASCII letter, digit, "-" or "_". Non-ASCII letters fail because each
// UTF-16 unit is tested on its own, so "order-17_a" passes and "order 17" does not.
bool isValidWriteId(const QString &wid)
{
    if (wid.isEmpty() || wid.size() > 64)
        return false;
    for (const QChar c : wid) {
        const char16_t u = c.unicode();
        const bool allowed =
            (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
        if (!allowed)
            return false;
    }
    return true;
}

// wid and refusal are left out when empty, and the reader turns their absence back into empty
// text. An Apply step carries only its delta; Expect and Exec steps carry statement and params,
// even when empty, positional only when non-empty, and then rows or affects by kind.
QCborMap writeUnitToCbor(const WriteUnit &unit)
{
    QCborMap map;
    if (!unit.wid.isEmpty())
        map.insert(QStringLiteral("wid"), unit.wid);
    QCborArray steps;
    for (const UnitStep &step : unit.steps) {
        QCborMap item;
        item.insert(QStringLiteral("do"), stepKindName(step.kind));
        item.insert(QStringLiteral("provider"), step.provider);
        if (!step.refusal.isEmpty())
            item.insert(QStringLiteral("refusal"), step.refusal);
        if (step.kind == UnitStep::Kind::Apply) {
            item.insert(QStringLiteral("delta"), changePacketToCbor(step.delta));
        } else {
            item.insert(QStringLiteral("statement"), step.statement);
            QCborMap named;
            for (auto it = step.params.cbegin(); it != step.params.cend(); ++it)
                named.insert(it.key(), scalarToCbor(it.value()));
            item.insert(QStringLiteral("params"), named);
            if (!step.positional.isEmpty())
                item.insert(QStringLiteral("positional"),
                            rowToCbor(Row(step.positional.begin(), step.positional.end())));
            if (step.kind == UnitStep::Kind::Expect)
                item.insert(QStringLiteral("rows"), rowsToCbor(step.rows));
            else
                item.insert(QStringLiteral("affects"), step.affects);
        }
        steps.append(item);
    }
    map.insert(QStringLiteral("steps"), steps);
    return map;
}

// wid may be absent or empty, and the unit is then not kept; a non-empty wid must pass
// isValidWriteId. steps must hold at least one step. Each step's error is prefixed with its number
// from 1, so a third step without a statement gives `step 3: field "statement" is missing`.
std::optional<WriteUnit> writeUnitFromCbor(const QCborMap &map, QString *error)
{
    const FieldReader read(map);
    WriteUnit unit;
    auto wid = read.text("wid", error, QString());
    auto steps = read.array("steps", error);
    if (!wid || !steps)
        return std::nullopt;
    if (!wid->isEmpty() && !isValidWriteId(*wid)) {
        setError(error, typeMismatch("wid", "1 to 64 letters, digits, \"-\" or \"_\""));
        return std::nullopt;
    }
    unit.wid = *wid;
    if (steps->isEmpty()) {
        setError(error, fieldError("steps", "is empty"));
        return std::nullopt;
    }
    for (qsizetype i = 0; i < steps->size(); ++i) {
        const QCborValue item = steps->at(i);
        // Step reads write into why, not error, so the "step N:" prefix is added exactly once,
        // here.
        auto stepError = [&](const QString &why) {
            setError(error, QStringLiteral("step %1: %2").arg(i + 1).arg(why));
            return std::nullopt;
        };
        if (!item.isMap())
            return stepError(QStringLiteral("a step must be a map"));
        const QCborMap itemMap = item.toMap();
        const FieldReader readStep(itemMap);
        QString why;
        UnitStep step;
        auto kind = readStep.text("do", &why);
        // provider defaults to pTmp, as in UnitStep.
        auto provider = readStep.text("provider", &why, QStringLiteral("pTmp"));
        auto refusal = readStep.text("refusal", &why, QString());
        if (!kind || !provider || !refusal)
            return stepError(why);
        step.provider = *provider;
        step.refusal = *refusal;
        if (*kind == QLatin1String("apply")) {
            step.kind = UnitStep::Kind::Apply;
            const QCborValue delta = readStep.value("delta");
            // An Apply step must carry delta, and its other keys (statement, params, rows,
            // affects) are not read.
            if (delta.isUndefined())
                return stepError(fieldError("delta", "is missing"));
            auto packet = changePacketFromCbor(delta, &why);
            if (!packet)
                return stepError(QStringLiteral("field \"delta\": %1").arg(why));
            step.delta = std::move(*packet);
        } else if (*kind == QLatin1String("expect") || *kind == QLatin1String("exec")) {
            step.kind = *kind == QLatin1String("expect") ? UnitStep::Kind::Expect : UnitStep::Kind::Exec;
            auto statement = readStep.text("statement", &why);
            // params and positional may be absent or null, and their values must be scalars;
            // booleans become 0 and 1.
            auto named = readStep.scalarMap("params", &why, false);
            auto positional = readStep.scalarList("positional", &why, false);
            if (!statement || !named || !positional)
                return stepError(why);
            step.statement = *statement;
            step.params = std::move(*named);
            step.positional = std::move(*positional);
            if (step.kind == UnitStep::Kind::Expect) {
                auto rows = readStep.array("rows", &why);
                if (!rows)
                    return stepError(why);
                auto decoded = rowsFromCbor(*rows, &why, "rows");
                if (!decoded)
                    return stepError(why);
                step.rows = std::move(*decoded);
            } else {
                // affects defaults to -1, meaning any number of rows, and values below -1 are
                // refused.
                auto affects = readStep.integer("affects", &why, -1);
                if (!affects)
                    return stepError(why);
                if (*affects < -1)
                    return stepError(typeMismatch("affects", "-1 or a count of rows"));
                step.affects = *affects;
            }
        } else {
            return stepError(QStringLiteral("unknown step \"%1\"").arg(*kind));
        }
        unit.steps.append(std::move(step));
    }
    return unit;
}

// refusedStep and refusal are sent only when not committed, repeated only when true, a step's rows
// only when non-empty, and apply only when it holds something. A plain Exec step result is
// therefore just rowsAffected.
QCborMap unitResultToCbor(const UnitResult &result)
{
    QCborMap map;
    map.insert(QStringLiteral("committed"), result.committed);
    if (result.repeated)
        map.insert(QStringLiteral("repeated"), true);
    if (!result.committed) {
        map.insert(QStringLiteral("refusedStep"), result.refusedStep);
        map.insert(QStringLiteral("refusal"), result.refusal);
    }
    QCborArray steps;
    for (const UnitStepResult &step : result.steps) {
        QCborMap item;
        item.insert(QStringLiteral("rowsAffected"), step.rowsAffected);
        if (!step.rows.isEmpty())
            item.insert(QStringLiteral("rows"), rowsToCbor(step.rows));
        // An all-default ApplyResult is left out, and the reader keeps the default in its place,
        // so the round trip loses nothing.
        if (step.apply.failedCount != 0 || step.apply.undoneAll || !step.apply.errors.isEmpty()
            || !step.apply.serverValues.isEmpty())
            item.insert(QStringLiteral("apply"), applyResultToCbor(step.apply));
        steps.append(item);
    }
    map.insert(QStringLiteral("steps"), steps);
    return map;
}

// committed is required; repeated, refusedStep, refusal and steps default to false, -1, empty text
// and no steps. refusedStep may be -1 or any non-negative int. A step result's rows and apply are
// optional, matching what unitResultToCbor leaves out.
std::optional<UnitResult> unitResultFromCbor(const QCborValue &value, QString *error)
{
    if (!value.isMap()) {
        setError(error, QStringLiteral("a unit result must be a map"));
        return std::nullopt;
    }
    const QCborMap map = value.toMap();
    const FieldReader read(map);
    UnitResult result;
    auto committed = read.boolean("committed", error);
    auto repeated = read.boolean("repeated", error, false);
    auto refusedStep = read.integer("refusedStep", error, -1);
    auto refusal = read.text("refusal", error, QString());
    auto steps = read.array("steps", error, false);
    if (!committed || !repeated || !refusedStep || !refusal || !steps)
        return std::nullopt;
    if (!fitsInt(*refusedStep) || *refusedStep < -1) {
        setError(error, typeMismatch("refusedStep", "a step index"));
        return std::nullopt;
    }
    result.committed = *committed;
    result.repeated = *repeated;
    result.refusedStep = int(*refusedStep);
    result.refusal = *refusal;
    for (const QCborValue &item : *steps) {
        if (!item.isMap()) {
            setError(error, QStringLiteral("a step result must be a map"));
            return std::nullopt;
        }
        const QCborMap itemMap = item.toMap();
        const FieldReader readItem(itemMap);
        UnitStepResult step;
        auto affected = readItem.integer("rowsAffected", error, 0);
        auto rows = readItem.array("rows", error, false);
        if (!affected || !rows)
            return std::nullopt;
        step.rowsAffected = *affected;
        auto decoded = rowsFromCbor(*rows, error, "rows");
        if (!decoded)
            return std::nullopt;
        step.rows = std::move(*decoded);
        const QCborValue apply = readItem.value("apply");
        if (!apply.isUndefined()) {
            auto applied = applyResultFromCbor(apply, error);
            if (!applied)
                return std::nullopt;
            step.apply = std::move(*applied);
        }
        result.steps.append(std::move(step));
    }
    return result;
}

// ---- requests and replies -------------------------------------------------------------------

QCborMap okReply(qint64 id, const QCborValue &result)
{
    // A reply carries the request's id beside ok: a success holds result, and a failure holds
    // error instead.
    QCborMap map;
    map.insert(QStringLiteral("id"), id);
    map.insert(QStringLiteral("ok"), true);
    map.insert(QStringLiteral("result"), result);
    return map;
}

QCborMap errorReply(qint64 id, const QString &message)
{
    QCborMap map;
    map.insert(QStringLiteral("id"), id);
    map.insert(QStringLiteral("ok"), false);
    map.insert(QStringLiteral("error"), message);
    return map;
}

// Only a positive integer counts as an id; 0, a negative number, text or an absent id give
// nothing.
std::optional<qint64> messageId(const QCborMap &message)
{
    const QCborValue id = message.value(QStringLiteral("id"));
    if (!id.isInteger() || id.toInteger() <= 0)
        return std::nullopt;
    return id.toInteger();
}

// An absent key returns an undefined value, which the typed readers treat as missing. A key
// present with null is not undefined and goes through the type checks.
QCborValue FieldReader::value(const char *key) const { return map_.value(QLatin1String(key)); }

// With a fallback, an absent key returns it without an error; without one, absence is an error. A
// present key of the wrong type is an error either way, so null for "statement" is refused even
// where absence is allowed.
std::optional<QString> FieldReader::text(const char *key, QString *error, std::optional<QString> fallback) const
{
    const QCborValue v = value(key);
    if (v.isUndefined()) {
        if (!fallback)
            setError(error, fieldError(key, "is missing"));
        return fallback;
    }
    if (!v.isString()) {
        setError(error, typeMismatch(key, "text"));
        return std::nullopt;
    }
    return v.toString();
}

// Only a CBOR integer passes: a double is refused even when whole, such as 5.0 for size.
std::optional<qint64> FieldReader::integer(const char *key, QString *error, std::optional<qint64> fallback) const
{
    const QCborValue v = value(key);
    if (v.isUndefined()) {
        if (!fallback)
            setError(error, fieldError(key, "is missing"));
        return fallback;
    }
    if (!v.isInteger()) {
        setError(error, typeMismatch(key, "an integer"));
        return std::nullopt;
    }
    return v.toInteger();
}

// Only CBOR true and false pass, so 0 and 1 are refused here, although booleans inside rows travel
// as integers.
std::optional<bool> FieldReader::boolean(const char *key, QString *error, std::optional<bool> fallback) const
{
    const QCborValue v = value(key);
    if (v.isUndefined()) {
        if (!fallback)
            setError(error, fieldError(key, "is missing"));
        return fallback;
    }
    if (!v.isBool()) {
        setError(error, typeMismatch(key, "a boolean"));
        return std::nullopt;
    }
    return v.toBool();
}

// Unlike the scalar readers, an optional array also accepts null as empty. For a required array,
// absence is an error, and null fails the array type check.
std::optional<QCborArray> FieldReader::array(const char *key, QString *error, bool required) const
{
    const QCborValue v = value(key);
    if (v.isUndefined() || (!required && v.isNull())) {
        if (required) {
            setError(error, fieldError(key, "is missing"));
            return std::nullopt;
        }
        return QCborArray();
    }
    if (!v.isArray()) {
        setError(error, typeMismatch(key, "an array"));
        return std::nullopt;
    }
    return v.toArray();
}

// Same rules as array, for maps: optional accepts absence and null as empty, required refuses
// both.
std::optional<QCborMap> FieldReader::map(const char *key, QString *error, bool required) const
{
    const QCborValue v = value(key);
    if (v.isUndefined() || (!required && v.isNull())) {
        if (required) {
            setError(error, fieldError(key, "is missing"));
            return std::nullopt;
        }
        return QCborMap();
    }
    if (!v.isMap()) {
        setError(error, typeMismatch(key, "a map"));
        return std::nullopt;
    }
    return v.toMap();
}

// Builds on map, so absence or null gives an empty map when not required. Each key must be text,
// and each value one scalar, with booleans becoming 0 and 1.
std::optional<QVariantMap> FieldReader::scalarMap(const char *key, QString *error, bool required) const
{
    auto source = map(key, error, required);
    if (!source)
        return std::nullopt;
    QVariantMap result;
    for (auto it = source->cbegin(); it != source->cend(); ++it) {
        if (!it.key().isString()) {
            setError(error, QStringLiteral("field \"%1\" must have text keys").arg(QLatin1String(key)));
            return std::nullopt;
        }
        std::optional<QVariant> converted = scalarFromCbor(it.value());
        if (!converted) {
            setError(error,
                     QStringLiteral("field \"%1\": the value of \"%2\" must be null, integer, float, text, "
                                    "bytes or boolean")
                         .arg(QLatin1String(key), it.key().toString()));
            return std::nullopt;
        }
        result.insert(it.key().toString(), std::move(*converted));
    }
    return result;
}

// Builds on array with the same absence rules; a single non-scalar element, such as a nested
// array, fails the whole list.
std::optional<QVariantList> FieldReader::scalarList(const char *key, QString *error, bool required) const
{
    auto source = array(key, error, required);
    if (!source)
        return std::nullopt;
    QVariantList result;
    result.reserve(source->size());
    for (const QCborValue &item : *source) {
        std::optional<QVariant> converted = scalarFromCbor(item);
        if (!converted) {
            setError(error,
                     QStringLiteral("field \"%1\" must hold null, integer, float, text, bytes or boolean "
                                    "values")
                         .arg(QLatin1String(key)));
            return std::nullopt;
        }
        result.append(std::move(*converted));
    }
    return result;
}

}  // namespace zq::wire
