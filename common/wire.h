#pragma once
// The bytes between client and server (docs/protocol.md): frames of one CBOR map behind a
// 4-byte big-endian length, and the CBOR forms of values, field descriptions and packets.
// Every decoder here treats its input as hostile: wrong types are reported, never assumed.
#include "common/packets.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QString>
#include <QVariant>
#include <optional>

namespace zq::wire {

inline constexpr quint16 kDefaultPort = 211;
inline constexpr qint64 kDefaultMaxFrameBytes = 64ll << 20;
inline constexpr int kHeaderBytes = 4;

// ---- frames ---------------------------------------------------------------------------------

// The length header followed by the map's CBOR.
QByteArray encodeFrame(const QCborMap &message);

// Decodes one frame body: exactly one well-formed CBOR map and nothing after it.
std::optional<QCborMap> decodeFrameBody(QByteArrayView body, QString *error);

// Collects bytes as they arrive and hands out whole frames. A length above the limit is
// refused as soon as its header is in, before any of the body is buffered. After an error
// the decoder stays failed: the stream can no longer be trusted to be in step.
class FrameDecoder {
public:
    enum class Result { NeedMore, Frame, Error };

    explicit FrameDecoder(qint64 maxFrameBytes = kDefaultMaxFrameBytes);

    void append(QByteArrayView bytes);
    // Frame: `message` holds the next map. Error: `error` says why (also on every later call).
    Result next(QCborMap *message, QString *error);

    bool failed() const { return !error_.isEmpty(); }
    qsizetype bufferedBytes() const { return buffer_.size() - start_; }
    // Bytes still missing for the frame in progress (0 when waiting for a header); lets a
    // reader size its next read.
    qint64 missingBytes() const;

private:
    qint64 maxFrameBytes_;
    QByteArray buffer_;
    qsizetype start_ = 0;
    QString error_;
};

// ---- values ---------------------------------------------------------------------------------

// A value of a row or a parameter: Null (invalid QVariant), qint64, double, QString,
// QByteArray. Booleans go as 0/1; other scalar types as the nearest of these.
QCborValue scalarToCbor(const QVariant &value);
// Null, integer, float, text, byte string; a boolean becomes 0/1. Anything else fails.
std::optional<QVariant> scalarFromCbor(const QCborValue &value);

// A method's argument or result: a scalar, or lists (QVariantList) and maps (QVariantMap,
// text keys) of them.
QCborValue valueToCbor(const QVariant &value);
std::optional<QVariant> valueFromCbor(const QCborValue &value);

QCborArray rowToCbor(const Row &row);
std::optional<Row> rowFromCbor(const QCborValue &value);

// ---- packets --------------------------------------------------------------------------------

QCborMap fieldToCbor(const FieldDescription &field);
std::optional<FieldDescription> fieldFromCbor(const QCborValue &value, QString *error);

QCborMap dataPacketToCbor(const DataPacket &packet);
std::optional<DataPacket> dataPacketFromCbor(const QCborValue &value, QString *error);

QCborMap changePacketToCbor(const ChangePacket &packet);
std::optional<ChangePacket> changePacketFromCbor(const QCborValue &value, QString *error);

QCborMap applyResultToCbor(const ApplyResult &result);
std::optional<ApplyResult> applyResultFromCbor(const QCborValue &value, QString *error);

QString changeKindName(ChangeKind kind);  // "insert", "modify", "delete"

// A write unit: {wid?, steps: [{do: "expect"|"exec"|"apply", provider?, statement, params?,
// positional?, rows? (expect), affects? (exec, default -1), delta (apply), refusal?}]}.
QCborMap writeUnitToCbor(const WriteUnit &unit);
std::optional<WriteUnit> writeUnitFromCbor(const QCborMap &map, QString *error);
// {committed, repeated?, refusedStep?, refusal?, steps: [{rowsAffected?, rows?, apply?}]}.
QCborMap unitResultToCbor(const UnitResult &result);
std::optional<UnitResult> unitResultFromCbor(const QCborValue &value, QString *error);
// The client id of a write ("wid"): 1 to 64 ASCII letters, digits, "-" and "_".
bool isValidWriteId(const QString &wid);

// ---- requests and replies -------------------------------------------------------------------

QCborMap okReply(qint64 id, const QCborValue &result);
QCborMap errorReply(qint64 id, const QString &message);

// The id of a request or reply: a positive integer, or nothing.
std::optional<qint64> messageId(const QCborMap &message);

// Typed reads of one field of a request, for the dispatcher and the client alike. Each
// returns nothing and sets `error` (naming the field) when the field is absent and required,
// or present with the wrong type. An absent optional field gives `fallback`.
class FieldReader {
public:
    explicit FieldReader(const QCborMap &map) : map_(map) {}
    std::optional<QString> text(const char *key, QString *error, std::optional<QString> fallback = {}) const;
    std::optional<qint64> integer(const char *key, QString *error, std::optional<qint64> fallback = {}) const;
    std::optional<bool> boolean(const char *key, QString *error, std::optional<bool> fallback = {}) const;
    std::optional<QCborArray> array(const char *key, QString *error, bool required = true) const;
    std::optional<QCborMap> map(const char *key, QString *error, bool required = true) const;
    // A map of text keys to scalars, e.g. parameters or row keys.
    std::optional<QVariantMap> scalarMap(const char *key, QString *error, bool required = true) const;
    std::optional<QVariantList> scalarList(const char *key, QString *error, bool required = true) const;
    QCborValue value(const char *key) const;

private:
    const QCborMap &map_;
};

}  // namespace zq::wire
