// libFuzzer target for what the server reads off a socket: the frame decoder fed in chunks,
// then every decoder of messages and packets over each map it yields. Malformed input must be
// refused, never crash, leak or loop; whatever is accepted must survive a second round trip.
#include "common/wire.h"

#include <QCborArray>
#include <QCborMap>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void exerciseMessage(const QCborMap &map)
{
    using namespace zq::wire;
    // What the dispatcher reads of a request.
    const FieldReader read(map);
    QString error;
    for (const char *key : {"op", "module", "method", "provider", "statement", "table", "field"})
        (void)read.text(key, &error, QString());
    for (const char *key : {"id", "rows", "cursor", "maxErrors", "offset", "length"})
        (void)read.integer(key, &error, 0);
    (void)read.scalarMap("params", &error, false);
    (void)read.scalarMap("keys", &error, false);
    (void)read.scalarList("positional", &error, false);
    (void)messageId(map);
    if (auto args = read.array("args", &error, false)) {
        if (auto value = valueFromCbor(*args)) {
            // A value accepted once is accepted again after a round trip.
            check(valueFromCbor(QCborValue::fromCbor(valueToCbor(*value).toCbor())).has_value());
        }
    }

    // The packets, whether the map is one or carries one as "delta" / "result".
    for (const QCborValue &candidate :
         {QCborValue(map), map.value(QStringLiteral("delta")), map.value(QStringLiteral("result"))}) {
        if (auto packet = dataPacketFromCbor(candidate, &error)) {
            const auto again =
                dataPacketFromCbor(QCborValue::fromCbor(dataPacketToCbor(*packet).toCborValue().toCbor()), &error);
            check(again.has_value() && again->rows.size() == packet->rows.size()
                  && again->fields.size() == packet->fields.size());
        }
        if (auto changes = changePacketFromCbor(candidate, &error)) {
            const auto again =
                changePacketFromCbor(QCborValue::fromCbor(changePacketToCbor(*changes).toCborValue().toCbor()), &error);
            check(again.has_value() && again->rows.size() == changes->rows.size());
        }
        if (auto applied = applyResultFromCbor(candidate, &error)) {
            const auto again =
                applyResultFromCbor(QCborValue::fromCbor(applyResultToCbor(*applied).toCborValue().toCbor()), &error);
            check(again.has_value() && again->errors.size() == applied->errors.size());
        }
    }

    // Encoding what was decoded and decoding it again gives the same bytes.
    const QByteArray frame = encodeFrame(map);
    const auto reread =
        decodeFrameBody(QByteArrayView(frame.constData() + kHeaderBytes, frame.size() - kHeaderBytes), &error);
    check(reread.has_value());
    check(encodeFrame(*reread) == frame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the chunk size, so that frames split anywhere are tried.
    const size_t chunk = size_t(data[0]) + 1;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const size_t length = size - 1;

    zq::wire::FrameDecoder decoder(1 << 20);
    for (size_t at = 0; at < length; at += chunk) {
        decoder.append(QByteArrayView(bytes + at, qsizetype(std::min(chunk, length - at))));
        for (;;) {
            QCborMap map;
            QString error;
            const auto result = decoder.next(&map, &error);
            if (result == zq::wire::FrameDecoder::Result::Frame) {
                exerciseMessage(map);
                continue;
            }
            if (result == zq::wire::FrameDecoder::Result::Error)
                check(!error.isEmpty() && decoder.failed());
            break;
        }
        if (decoder.failed())
            break;
    }

    // The same bytes as one body, without the framing.
    QString error;
    if (auto map = zq::wire::decodeFrameBody(QByteArrayView(bytes, qsizetype(length)), &error))
        exerciseMessage(*map);
    return 0;
}
