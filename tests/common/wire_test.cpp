/*
 * Tests the protocol's framing and value encoding. A frame is a 4-byte big-endian body length
 * followed by a body holding one CBOR map. FrameDecoder buffers appended bytes and returns one map
 * per next() call. It answers NeedMore until a whole frame is in, and Error on every call once a
 * frame has been refused. The other tests round-trip scalars, nested values, data packets, change
 * packets and apply results through real CBOR bytes, and check that broken encodings are refused
 * with an error text. The last tests cover FieldReader's typed lookups and the reply and id
 * helpers.
 */
#include "common/wire.h"

#include <QCborArray>
#include <QDateTime>
#include <QtEndian>
#include <gtest/gtest.h>

#include <limits>

// Lets gtest print QString values in failure messages as readable text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << s.toStdString(); }

namespace zq::wire {
namespace {

using Result = FrameDecoder::Result;

// Builds the 4-byte frame prefix by converting the length to big-endian and copying its bytes in
// memory order. For example, 5 becomes 00 00 00 05.
QByteArray header(quint32 length)
{
    const quint32 big = qToBigEndian(length);
    return QByteArray(reinterpret_cast<const char *>(&big), 4);
}

// Frames any body bytes, including bodies that encodeFrame would never produce, so the decoder can
// be fed broken input.
QByteArray withHeader(const QByteArray &body) { return header(quint32(body.size())) + body; }

// A call request whose args mix non-ASCII text, an integer and a CBOR null. Many tests reuse it as
// the known-good frame.
QCborMap sampleRequest()
{
    QCborMap map;
    map.insert(QStringLiteral("id"), 7);
    map.insert(QStringLiteral("op"), QStringLiteral("call"));
    map.insert(QStringLiteral("method"), QStringLiteral("GetServerDate"));
    map.insert(QStringLiteral("args"), QCborArray{QStringLiteral("餐台"), 3, QCborValue(QCborValue::Null)});
    return map;
}

TEST(Frame, HeaderIsTheBigEndianLengthOfTheBody)
{
    const QCborMap map = sampleRequest();
    // The body is encoded separately with Qt's CBOR writer, so encodeFrame is pinned to exactly
    // that header plus those bytes.
    const QByteArray body = map.toCborValue().toCbor();
    const QByteArray frame = encodeFrame(map);
    ASSERT_EQ(frame.size(), body.size() + 4);
    EXPECT_EQ(frame.left(4), header(quint32(body.size())));
    EXPECT_EQ(frame.mid(4), body);
}

TEST(Frame, DecoderReassemblesFramesFedByteByByte)
{
    QCborMap second;
    second.insert(QStringLiteral("id"), 8);
    second.insert(QStringLiteral("op"), QStringLiteral("close"));
    // Two frames back to back. They are fed one byte at a time below, so every header and body
    // boundary falls between two appends.
    const QByteArray stream = encodeFrame(sampleRequest()) + encodeFrame(second);

    FrameDecoder decoder;
    QVector<QCborMap> frames;
    for (char byte : stream) {
        // The view points at the loop variable, which changes on each pass. The frames can only
        // decode correctly if the decoder keeps its own copy of the bytes.
        decoder.append(QByteArrayView(&byte, 1));
        QCborMap map;
        QString error;
        Result result;
        // Takes out every complete frame after each byte. The loop must stop on NeedMore, since an
        // Error here would mean a partly arrived header or body was treated as broken.
        while ((result = decoder.next(&map, &error)) == Result::Frame)
            frames.append(map);
        ASSERT_EQ(result, Result::NeedMore) << error.toStdString();
    }
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0], sampleRequest());
    EXPECT_EQ(frames[1], second);
    // After both frames nothing is left in the buffer, so each frame's bytes are dropped once the
    // frame is returned.
    EXPECT_EQ(decoder.bufferedBytes(), 0);
}

TEST(Frame, SeveralFramesInOneChunkComeOutInOrder)
{
    FrameDecoder decoder;
    QByteArray chunk;
    for (int id = 1; id <= 5; ++id) {
        QCborMap map;
        map.insert(QStringLiteral("id"), id);
        chunk += encodeFrame(map);
    }
    decoder.append(chunk);
    QCborMap map;
    for (int id = 1; id <= 5; ++id) {
        // No error sink is passed, so next() must accept nullptr for it.
        ASSERT_EQ(decoder.next(&map, nullptr), Result::Frame);
        EXPECT_EQ(map.value(QStringLiteral("id")).toInteger(), id);
    }
    // All five frames have been taken, so a sixth call only asks for more bytes.
    EXPECT_EQ(decoder.next(&map, nullptr), Result::NeedMore);
}

TEST(Frame, MissingBytesTellsHowMuchOfTheFrameIsStillToCome)
{
    const QByteArray frame = encodeFrame(sampleRequest());
    FrameDecoder decoder;
    // missingBytes is 0 before any input. After 6 bytes (the header plus two body bytes) it counts
    // the rest of the whole frame. For a 60-byte frame that would be 54.
    EXPECT_EQ(decoder.missingBytes(), 0);
    decoder.append(frame.left(6));
    EXPECT_EQ(decoder.missingBytes(), frame.size() - 6);
}

TEST(Frame, AFrameExactlyAtTheLimitIsAccepted)
{
    const QByteArray body = sampleRequest().toCborValue().toCbor();
    // The limit is set to exactly the body size. A body of that length passes, so the limit is
    // inclusive. The "oversized" case below, 4097 against a limit of 4096, shows that one byte
    // more is refused.
    FrameDecoder decoder(body.size());
    decoder.append(withHeader(body));
    QCborMap map;
    EXPECT_EQ(decoder.next(&map, nullptr), Result::Frame);
    EXPECT_EQ(map, sampleRequest());
}

// A byte stream that must make next() fail, plus a word the error text has to contain, ignoring
// letter case.
struct Rejection {
    const char *name;
    QByteArray stream;
    const char *errorContains;
};

// Lets gtest name a failing parameter by its name instead of dumping its bytes.
void PrintTo(const Rejection &r, std::ostream *os) { *os << r.name; }

class FrameRejection : public testing::TestWithParam<Rejection> {};

TEST_P(FrameRejection, IsAnErrorThatStays)
{
    const Rejection &c = GetParam();
    FrameDecoder decoder(4096);
    decoder.append(c.stream);
    QCborMap map;
    QString error;
    // Every stream in the table must fail on the very first next() call, even one whose length is
    // refused before any body arrives.
    ASSERT_EQ(decoder.next(&map, &error), Result::Error);
    EXPECT_TRUE(error.contains(QLatin1String(c.errorContains), Qt::CaseInsensitive)) << error.toStdString();
    // Later input cannot bring the stream back in step.
    decoder.append(encodeFrame(sampleRequest()));
    QString again;
    // Even with a good frame appended, next() keeps returning Error with the exact text of the
    // first error, and failed() reports the state.
    EXPECT_EQ(decoder.next(&map, &again), Result::Error);
    EXPECT_EQ(again, error);
    EXPECT_TRUE(decoder.failed());
}

// Shorthand for a value's CBOR bytes, used as frame bodies in the table below.
QByteArray cbor(const QCborValue &value) { return value.toCbor(); }

// Lengths above 4096 and a length of zero are refused from the header alone. "huge length" fails
// at once instead of waiting for its body. The other rows are bodies that are CBOR but not a map,
// maps cut short, bytes after a complete map, a count of more entries than exist, stray bytes, and
// nesting that is too deep.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameRejection,
    testing::Values(
        // Refused on the header alone: no body needs to arrive.
        Rejection{"oversized", header(4097), "exceeds"}, Rejection{"huge length", header(0xFFFFFFFFu), "exceeds"},
        Rejection{"empty body", header(0), "empty"}, Rejection{"array", withHeader(cbor(QCborArray{1, 2})), "map"},
        Rejection{"integer", withHeader(cbor(QCborValue(5))), "map"},
        Rejection{"text", withHeader(cbor(QCborValue(QStringLiteral("open")))), "map"},
        // The map is cut short inside its frame.
        Rejection{"truncated map", withHeader(cbor(sampleRequest().toCborValue()).left(10)), "malformed"},
        Rejection{"two maps in one frame",
                  withHeader(cbor(sampleRequest().toCborValue()) + cbor(sampleRequest().toCborValue())), "after"},
        Rejection{"trailing byte", withHeader(cbor(sampleRequest().toCborValue()) + '\0'), "after"},
        // A map announcing more entries than exist.
        Rejection{"map of 2^32 entries", withHeader(QByteArray("\xba\xff\xff\xff\xff\x61\x61\x01", 8)), "malformed"},
        // Bytes that are no CBOR at all (0xff is a lone "break").
        Rejection{"garbage", withHeader(QByteArray("\xff\xfe\xfd", 3)), "map"},
        Rejection{"nested too deep", withHeader(QByteArray("\xa1\x61x") + QByteArray(2000, '\x81') + '\x01'),
                  "malformed"}),
    [](const testing::TestParamInfo<Rejection> &info) {
        // gtest parameter names may hold only letters, digits and underscores, so for example
        // "truncated map" becomes truncated_map.
        QString name = QString::fromLatin1(info.param.name);
        for (QChar &ch : name)
            if (!ch.isLetterOrNumber())
                ch = QLatin1Char('_');
        return name.toStdString();
    });

TEST(Frame, ATruncatedStreamWaitsAndNeverYieldsAFrame)
{
    const QByteArray frame = encodeFrame(sampleRequest());
    // Cuts at 1 and 3 fall inside the header, 4 right after it, 5 one byte into the body, and
    // size-1 one byte short of the end. Each cut must wait for more bytes, never fail.
    for (int cut : {1, 3, 4, 5, int(frame.size()) - 1}) {
        FrameDecoder decoder;
        decoder.append(frame.left(cut));
        QCborMap map;
        EXPECT_EQ(decoder.next(&map, nullptr), Result::NeedMore) << "cut at " << cut;
        // A stream that is only short is not an error, so the decoder is not marked failed.
        EXPECT_FALSE(decoder.failed());
    }
}

TEST(Frame, DecodeBodyRejectsWhatTheDecoderRejects)
{
    QString error;
    // decodeFrameBody refuses an empty body and a body that is an array, like the "empty body" and
    // "array" rows above. A valid map decodes to the same map.
    EXPECT_FALSE(decodeFrameBody(QByteArray(), &error));
    EXPECT_FALSE(decodeFrameBody(cbor(QCborArray{}), &error));
    const auto ok = decodeFrameBody(cbor(sampleRequest().toCborValue()), &error);
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, sampleRequest());
}

// ---- values ---------------------------------------------------------------------------------

struct ScalarCase {
    const char *name;
    QVariant in;
    QCborValue wire;
    QVariant back;  // what the other side reads
};

void PrintTo(const ScalarCase &c, std::ostream *os) { *os << c.name; }

class Scalars : public testing::TestWithParam<ScalarCase> {};

TEST_P(Scalars, TravelAsTheProtocolSays)
{
    const ScalarCase &c = GetParam();
    // The encoded form is compared with an exact CBOR value. It is then decoded after a trip
    // through bytes. back may differ from in: int 42 comes back as qint64 42, and true comes back
    // as qint64 1.
    const QCborValue encoded = scalarToCbor(c.in);
    EXPECT_EQ(encoded, c.wire);
    // Through the bytes, not just the in-memory value.
    const QCborValue reparsed = QCborValue::fromCbor(encoded.toCbor());
    const std::optional<QVariant> decoded = scalarFromCbor(reparsed);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->isValid(), c.back.isValid());
    // The type is checked on its own, so a result with the right value but the wrong type, such as
    // int where qint64 is expected, still fails.
    EXPECT_EQ(decoded->metaType(), c.back.metaType());
    EXPECT_EQ(*decoded, c.back);
}

// Built with an explicit length of 3 so the leading zero byte is kept. The constructor that takes
// a plain C string would stop at that byte.
const QByteArray kBytes("\x00\x01\xff", 3);

// Integers come back as qint64. Doubles stay doubles even when whole, as 3.0 does. Booleans are
// sent as 1 and 0, and a date-time is sent as "yyyy-MM-dd HH:mm:ss" text. An empty QString travels
// as empty text, not as null.
INSTANTIATE_TEST_SUITE_P(
    Table, Scalars,
    testing::Values(
        ScalarCase{"null", QVariant(), QCborValue(QCborValue::Null), QVariant()},
        ScalarCase{"int", QVariant(42), QCborValue(42), QVariant(qint64(42))},
        ScalarCase{"negative", QVariant(qint64(-7)), QCborValue(-7), QVariant(qint64(-7))},
        ScalarCase{"int64 max", QVariant(std::numeric_limits<qint64>::max()),
                   QCborValue(std::numeric_limits<qint64>::max()), QVariant(std::numeric_limits<qint64>::max())},
        ScalarCase{"int64 min", QVariant(std::numeric_limits<qint64>::min()),
                   QCborValue(std::numeric_limits<qint64>::min()), QVariant(std::numeric_limits<qint64>::min())},
        ScalarCase{"double", QVariant(12.5), QCborValue(12.5), QVariant(12.5)},
        ScalarCase{"whole double stays double", QVariant(3.0), QCborValue(3.0), QVariant(3.0)},
        ScalarCase{"text", QVariant(QStringLiteral("宫保鸡丁")), QCborValue(QStringLiteral("宫保鸡丁")),
                   QVariant(QStringLiteral("宫保鸡丁"))},
        ScalarCase{"empty text is not null", QVariant(QString()), QCborValue(QString()), QVariant(QString())},
        ScalarCase{"bytes", QVariant(kBytes), QCborValue(kBytes), QVariant(kBytes)},
        ScalarCase{"true is 1", QVariant(true), QCborValue(1), QVariant(qint64(1))},
        ScalarCase{"false is 0", QVariant(false), QCborValue(0), QVariant(qint64(0))},
        ScalarCase{"date-time is text", QVariant(QDateTime(QDate(2005, 3, 7), QTime(13, 45, 2))),
                   QCborValue(QStringLiteral("2005-03-07 13:45:02")), QVariant(QStringLiteral("2005-03-07 13:45:02"))}),
    [](const testing::TestParamInfo<ScalarCase> &info) {
        // Same renaming as the frame table, so each case gets a valid gtest name.
        QString name = QString::fromLatin1(info.param.name);
        for (QChar &ch : name)
            if (!ch.isLetterOrNumber())
                ch = QLatin1Char('_');
        return name.toStdString();
    });

TEST(Scalars, CborBooleansReadAsZeroOrOne)
{
    // CBOR's own true and false, which scalarToCbor never writes, are still read as 1 and 0.
    EXPECT_EQ(scalarFromCbor(QCborValue(true)), QVariant(qint64(1)));
    EXPECT_EQ(scalarFromCbor(QCborValue(false)), QVariant(qint64(0)));
}

TEST(Scalars, EverythingElseIsRefused)
{
    // Arrays, maps, tagged values (the standard date-time tag 0 and tag 99) and simple type 16 are
    // all refused as scalars.
    const QCborValue refused[] = {
        QCborValue(QCborArray{1}),
        QCborValue(QCborMap{{QStringLiteral("a"), 1}}),
        QCborValue(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC)),  // tag 0
        QCborValue(QCborTag(99), QCborValue(1)),
        QCborValue(QCborSimpleType(16)),
    };
    for (const QCborValue &value : refused)
        EXPECT_FALSE(scalarFromCbor(value)) << value.toDiagnosticNotation().toStdString();
    // A row holding a nested array is refused, and so is a value that is not an array at all.
    EXPECT_FALSE(rowFromCbor(QCborArray{1, QCborArray{2}}));
    EXPECT_FALSE(rowFromCbor(QCborValue(1)));
}

TEST(Values, ListsAndMapsNest)
{
    QVariantMap login;
    login.insert(QStringLiteral("result"), QStringLiteral("ok"));
    login.insert(QStringLiteral("ID"), 3);
    login.insert(QStringLiteral("groups"), QVariantList{1, QStringLiteral("x"), QVariant()});
    const QVariant in = QVariantList{login, true, QByteArray("b")};

    // After a trip through bytes, the nested map and lists keep their shape. Integers and booleans
    // inside come back as qint64, and null stays an invalid QVariant.
    const std::optional<QVariant> out = valueFromCbor(QCborValue::fromCbor(valueToCbor(in).toCbor()));
    ASSERT_TRUE(out);
    const QVariantList list = out->toList();
    ASSERT_EQ(list.size(), 3);
    const QVariantMap map = list[0].toMap();
    EXPECT_EQ(map.value(QStringLiteral("result")), QVariant(QStringLiteral("ok")));
    EXPECT_EQ(map.value(QStringLiteral("ID")), QVariant(qint64(3)));
    EXPECT_EQ(map.value(QStringLiteral("groups")), QVariant(QVariantList{qint64(1), QStringLiteral("x"), QVariant()}));
    EXPECT_EQ(list[1], QVariant(qint64(1)));
    EXPECT_EQ(list[2], QVariant(QByteArray("b")));
}

TEST(Values, MapWithANonTextKeyIsRefused)
{
    QCborMap map;
    // A map with an integer key is refused. A tagged value inside a list is refused too, so checks
    // reach nested elements.
    map.insert(1, QStringLiteral("x"));
    EXPECT_FALSE(valueFromCbor(map));
    EXPECT_FALSE(valueFromCbor(QCborArray{QCborValue(QCborTag(5), 1)}));
}

// ---- packets --------------------------------------------------------------------------------

FieldDescription field(const QString &name, const QString &type, int size)
{
    FieldDescription f;
    f.name = name;
    f.type = type;
    f.size = size;
    return f;
}

// Four fields: ID as key, aPM read-only with written and locate cleared, and BZ deferred. The rows
// hold nulls and an empty QString. endOfData is false and cursor is 17, so a packet that is not
// finished carries its cursor.
DataPacket samplePacket()
{
    DataPacket packet;
    packet.fields.append(field(QStringLiteral("ID"), QStringLiteral("AutoInc"), 0));
    packet.fields.last().key = true;
    packet.fields.append(field(QStringLiteral("MC"), QStringLiteral("Text"), 50));
    packet.fields.append(field(QStringLiteral("aPM"), QStringLiteral("Text"), 20));
    packet.fields.last().readOnly = true;
    packet.fields.last().written = false;
    packet.fields.last().locate = false;
    packet.fields.append(field(QStringLiteral("BZ"), QStringLiteral("Memo"), 0));
    packet.fields.last().deferred = true;
    packet.rows.append(Row{qint64(1), QStringLiteral("大厅"), QVariant(), QVariant()});
    packet.rows.append(Row{qint64(2), QString(), QStringLiteral("x"), QVariant()});
    packet.endOfData = false;
    packet.cursor = 17;
    return packet;
}

// Compares every attribute of each field in order, so a single flag lost in transit is named in
// the failure.
void expectSameFields(const QVector<FieldDescription> &a, const QVector<FieldDescription> &b)
{
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].type, b[i].type);
        EXPECT_EQ(a[i].size, b[i].size);
        EXPECT_EQ(a[i].readOnly, b[i].readOnly);
        EXPECT_EQ(a[i].written, b[i].written);
        EXPECT_EQ(a[i].locate, b[i].locate);
        EXPECT_EQ(a[i].key, b[i].key);
        EXPECT_EQ(a[i].deferred, b[i].deferred);
    }
}

TEST(Packets, DataPacketRoundTrip)
{
    const DataPacket in = samplePacket();
    QString error;
    // The packet is encoded, written to bytes, parsed back and decoded. error explains any
    // refusal.
    const auto out = dataPacketFromCbor(QCborValue::fromCbor(dataPacketToCbor(in).toCborValue().toCbor()), &error);
    ASSERT_TRUE(out) << error.toStdString();
    expectSameFields(out->fields, in.fields);
    EXPECT_EQ(out->rows, in.rows);
    EXPECT_FALSE(out->endOfData);
    EXPECT_EQ(out->cursor, 17);
}

TEST(Packets, DataPacketUsesTheProtocolsNames)
{
    const QCborMap map = dataPacketToCbor(samplePacket());
    for (const char *key : {"fields", "rows", "eod", "cursor"})
        EXPECT_TRUE(map.contains(QLatin1String(key))) << key;
    // Field 2 is aPM. All eight keys are written even when a flag is false, as key and deferred
    // are here. readOnly travels as a CBOR boolean, not as 1.
    const QCborMap f = map.value(QStringLiteral("fields")).toArray().at(2).toMap();
    for (const char *key : {"name", "type", "size", "readOnly", "written", "locate", "key", "deferred"})
        EXPECT_TRUE(f.contains(QLatin1String(key))) << key;
    EXPECT_EQ(f.value(QStringLiteral("readOnly")), QCborValue(true));
}

TEST(Packets, AFinishedPacketNamesNoCursor)
{
    DataPacket packet = samplePacket();
    packet.endOfData = true;
    // When endOfData is set, the cursor is written as 0 even though the packet holds 17. On
    // reading, an eod of true turns any written cursor into 0.
    EXPECT_EQ(dataPacketToCbor(packet).value(QStringLiteral("cursor")).toInteger(), 0);

    QCborMap map = dataPacketToCbor(samplePacket());
    map.insert(QStringLiteral("eod"), true);  // a cursor beside eod means nothing
    const auto out = dataPacketFromCbor(map, nullptr);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->cursor, 0);
}

// A named edit that spoils a good encoded packet. Each test expects the spoiled packet to be
// refused with a non-empty error.
struct PacketDefect {
    const char *name;
    std::function<void(QCborMap &)> spoil;
};

void PrintTo(const PacketDefect &d, std::ostream *os) { *os << d.name; }

// Copies the packet and replaces one key of one field description. Passing QCborValue(), which is
// undefined, removes the key instead.
QCborMap withField(const QCborMap &packet, int index, const char *key, const QCborValue &value)
{
    QCborMap copy = packet;
    QCborArray fields = copy.value(QStringLiteral("fields")).toArray();
    QCborMap f = fields.at(index).toMap();
    if (value.isUndefined())
        f.remove(QLatin1String(key));
    else
        f.insert(QLatin1String(key), value);
    fields[index] = f;
    copy.insert(QStringLiteral("fields"), fields);
    return copy;
}

class DataPacketDefects : public testing::TestWithParam<PacketDefect> {};

TEST_P(DataPacketDefects, AreRefused)
{
    // Each case starts from a valid encoding, so the refusal can only come from the one spoiled
    // part.
    QCborMap map = dataPacketToCbor(samplePacket());
    GetParam().spoil(map);
    QString error;
    EXPECT_FALSE(dataPacketFromCbor(map, &error));
    EXPECT_FALSE(error.isEmpty());
}

// Each row must have one cell per field (four here), and each cell must be a scalar. rows must be
// an array of arrays, and fields an array of maps that each have a name. size must be an integer
// that fits in int, which 2^40 does not. key and eod must be booleans, not 1, and the cursor must
// not be negative.
INSTANTIATE_TEST_SUITE_P(
    Table, DataPacketDefects,
    testing::Values(
        PacketDefect{"row_too_short",
                     [](QCborMap &m) {
                         QCborArray rows = m.value(QStringLiteral("rows")).toArray();
                         rows[0] = QCborArray{1, QStringLiteral("a")};
                         m.insert(QStringLiteral("rows"), rows);
                     }},
        PacketDefect{"row_holds_a_map",
                     [](QCborMap &m) {
                         QCborArray rows = m.value(QStringLiteral("rows")).toArray();
                         rows[0] = QCborArray{1, QCborMap(), QCborValue(), QCborValue()};
                         m.insert(QStringLiteral("rows"), rows);
                     }},
        PacketDefect{"row_not_an_array", [](QCborMap &m) { m.insert(QStringLiteral("rows"), QCborArray{5}); }},
        PacketDefect{"rows_missing", [](QCborMap &m) { m.remove(QStringLiteral("rows")); }},
        PacketDefect{"fields_a_map", [](QCborMap &m) { m.insert(QStringLiteral("fields"), QCborMap()); }},
        PacketDefect{"field_not_a_map", [](QCborMap &m) { m.insert(QStringLiteral("fields"), QCborArray{1}); }},
        PacketDefect{"field_without_name", [](QCborMap &m) { m = withField(m, 0, "name", QCborValue()); }},
        PacketDefect{"field_size_as_text", [](QCborMap &m) { m = withField(m, 1, "size", QStringLiteral("50")); }},
        PacketDefect{"field_size_beyond_int", [](QCborMap &m) { m = withField(m, 1, "size", qint64(1) << 40); }},
        PacketDefect{"field_key_as_integer", [](QCborMap &m) { m = withField(m, 0, "key", 1); }},
        PacketDefect{"eod_as_integer", [](QCborMap &m) { m.insert(QStringLiteral("eod"), 1); }},
        PacketDefect{"negative_cursor", [](QCborMap &m) { m.insert(QStringLiteral("cursor"), -1); }}),
    [](const testing::TestParamInfo<PacketDefect> &info) { return std::string(info.param.name); });

ChangePacket sampleChanges()
{
    ChangePacket packet;
    // One row of each kind. The insert has only current, the delete only original, and the modify
    // has both, with MC changed. Each assigned list has one flag per field.
    packet.fields = samplePacket().fields;
    packet.statement = QStringLiteral("select * from CY_Room where BH = :bh");
    ChangedRow insert;
    insert.kind = ChangeKind::Insert;
    insert.current = Row{QVariant(), QStringLiteral("包间"), QVariant(), QVariant()};
    insert.assigned = {false, true, false, false};
    ChangedRow modify;
    modify.kind = ChangeKind::Modify;
    modify.original = Row{qint64(1), QStringLiteral("大厅"), QVariant(), QVariant()};
    modify.current = Row{qint64(1), QStringLiteral("大堂"), QVariant(), QVariant()};
    modify.assigned = {false, true, false, false};
    ChangedRow remove;
    remove.kind = ChangeKind::Delete;
    // A double and bytes sit in columns whose fields say Text, and the round trip still passes, so
    // cells are not checked against field types.
    remove.original = Row{qint64(2), 3.5, QByteArray("\x01", 1), QVariant()};
    packet.rows = {insert, modify, remove};
    return packet;
}

TEST(Packets, ChangePacketRoundTrip)
{
    const ChangePacket in = sampleChanges();
    QString error;
    const auto out = changePacketFromCbor(QCborValue::fromCbor(changePacketToCbor(in).toCborValue().toCbor()), &error);
    ASSERT_TRUE(out) << error.toStdString();
    expectSameFields(out->fields, in.fields);
    EXPECT_EQ(out->statement, in.statement);
    ASSERT_EQ(out->rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out->rows[i].kind, in.rows[i].kind) << i;
        EXPECT_EQ(out->rows[i].original, in.rows[i].original) << i;
        EXPECT_EQ(out->rows[i].current, in.rows[i].current) << i;
        EXPECT_EQ(out->rows[i].assigned, in.rows[i].assigned) << i;
    }
    // kind travels as lowercase text: "insert", "modify" or "delete".
    const QCborArray rows = changePacketToCbor(in).value(QStringLiteral("rows")).toArray();
    EXPECT_EQ(rows.at(0).toMap().value(QStringLiteral("kind")), QCborValue(QStringLiteral("insert")));
    EXPECT_EQ(rows.at(1).toMap().value(QStringLiteral("kind")), QCborValue(QStringLiteral("modify")));
    EXPECT_EQ(rows.at(2).toMap().value(QStringLiteral("kind")), QCborValue(QStringLiteral("delete")));
}

class ChangePacketDefects : public testing::TestWithParam<PacketDefect> {};

// Copies the packet and replaces one key of one changed row. QCborValue(), which is undefined,
// removes the key instead.
QCborMap withRow(const QCborMap &packet, int index, const char *key, const QCborValue &value)
{
    QCborMap copy = packet;
    QCborArray rows = copy.value(QStringLiteral("rows")).toArray();
    QCborMap row = rows.at(index).toMap();
    if (value.isUndefined())
        row.remove(QLatin1String(key));
    else
        row.insert(QLatin1String(key), value);
    rows[index] = row;
    copy.insert(QStringLiteral("rows"), rows);
    return copy;
}

TEST_P(ChangePacketDefects, AreRefused)
{
    QCborMap map = changePacketToCbor(sampleChanges());
    GetParam().spoil(map);
    QString error;
    EXPECT_FALSE(changePacketFromCbor(map, &error));
    EXPECT_FALSE(error.isEmpty());
}

// kind must be one of the three words. Modify and delete need a non-empty original, and insert
// needs a non-empty current. current may not be longer than the four fields. assigned must have
// one boolean per field, so true alone or 1 and 0 are refused. Each row must be a map, and
// statement must be text.
INSTANTIATE_TEST_SUITE_P(
    Table, ChangePacketDefects,
    testing::Values(
        PacketDefect{"unknown_kind", [](QCborMap &m) { m = withRow(m, 0, "kind", QStringLiteral("upsert")); }},
        PacketDefect{"kind_missing", [](QCborMap &m) { m = withRow(m, 0, "kind", QCborValue()); }},
        PacketDefect{"modify_without_original", [](QCborMap &m) { m = withRow(m, 1, "original", QCborArray()); }},
        PacketDefect{"delete_without_original", [](QCborMap &m) { m = withRow(m, 2, "original", QCborValue()); }},
        PacketDefect{"insert_without_current", [](QCborMap &m) { m = withRow(m, 0, "current", QCborArray()); }},
        PacketDefect{"current_too_long",
                     [](QCborMap &m) {
                         m = withRow(m, 1, "current", QCborArray{1, 2, 3, 4, 5});
                     }},
        PacketDefect{"assigned_too_short", [](QCborMap &m) { m = withRow(m, 1, "assigned", QCborArray{true}); }},
        PacketDefect{"assigned_not_bool",
                     [](QCborMap &m) {
                         m = withRow(m, 1, "assigned", QCborArray{1, 0, 0, 0});
                     }},
        PacketDefect{"row_not_a_map", [](QCborMap &m) { m.insert(QStringLiteral("rows"), QCborArray{1}); }},
        PacketDefect{"statement_not_text", [](QCborMap &m) { m.insert(QStringLiteral("statement"), 1); }}),
    [](const testing::TestParamInfo<PacketDefect> &info) { return std::string(info.param.name); });

TEST(Packets, ApplyResultRoundTrip)
{
    ApplyResult in;
    // One failed row. The two errors differ: one carries current values and one does not. One row
    // reports the values the server wrote.
    in.failedCount = 1;
    in.undoneAll = false;
    RowError rowError;
    rowError.row = 2;
    rowError.message = QStringLiteral("Record not found or changed by another user");
    rowError.currentValues = Row{qint64(9), QStringLiteral("新")};
    in.errors.append(rowError);
    RowError gone;
    gone.row = 3;
    gone.message = QStringLiteral("gone");
    in.errors.append(gone);
    ServerValues written;
    written.row = 0;
    written.values = Row{qint64(12), QStringLiteral("包间")};
    in.serverValues.append(written);

    QString error;
    const auto out = applyResultFromCbor(QCborValue::fromCbor(applyResultToCbor(in).toCborValue().toCbor()), &error);
    ASSERT_TRUE(out) << error.toStdString();
    EXPECT_EQ(out->failedCount, 1);
    EXPECT_FALSE(out->undoneAll);
    ASSERT_EQ(out->errors.size(), 2);
    EXPECT_EQ(out->errors[0].row, 2);
    EXPECT_EQ(out->errors[0].message, rowError.message);
    EXPECT_EQ(out->errors[0].currentValues, rowError.currentValues);
    // An error written without current values comes back with an empty row.
    EXPECT_TRUE(out->errors[1].currentValues.isEmpty());
    ASSERT_EQ(out->serverValues.size(), 1);
    EXPECT_EQ(out->serverValues[0].row, 0);
    EXPECT_EQ(out->serverValues[0].values, written.values);

    const QCborMap map = applyResultToCbor(in);
    // The wire names differ from the member names: failed, undone, errors and values.
    for (const char *key : {"failed", "undone", "errors", "values"})
        EXPECT_TRUE(map.contains(QLatin1String(key))) << key;
}

TEST(Packets, ApplyResultDefectsAreRefused)
{
    ApplyResult in;
    in.failedCount = 1;
    RowError rowError;
    rowError.row = 0;
    rowError.message = QStringLiteral("m");
    in.errors.append(rowError);
    const QCborMap good = applyResultToCbor(in);
    ASSERT_TRUE(applyResultFromCbor(good, nullptr));

    // Each copy spoils one part of a good result: failed as text, an error with no message, a
    // negative row index, and values that are not a row.
    QCborMap failedAsText = good;
    failedAsText.insert(QStringLiteral("failed"), QStringLiteral("1"));
    QCborMap errorWithoutMessage = good;
    errorWithoutMessage.insert(QStringLiteral("errors"), QCborArray{QCborMap{{QStringLiteral("row"), 0}}});
    QCborMap negativeRow = good;
    negativeRow.insert(
        QStringLiteral("errors"),
        QCborArray{QCborMap{{QStringLiteral("row"), -1}, {QStringLiteral("message"), QStringLiteral("m")}}});
    QCborMap valuesNotRows = good;
    valuesNotRows.insert(QStringLiteral("values"),
                         QCborArray{QCborMap{{QStringLiteral("row"), 0}, {QStringLiteral("values"), 5}}});
    for (const QCborMap &bad : {failedAsText, errorWithoutMessage, negativeRow, valuesNotRows}) {
        QString error;
        EXPECT_FALSE(applyResultFromCbor(bad, &error)) << bad.toCborValue().toDiagnosticNotation().toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

// ---- fields of requests ---------------------------------------------------------------------

TEST(FieldReader, RequiredOptionalAndWrongTypes)
{
    QCborMap map;
    map.insert(QStringLiteral("text"), QStringLiteral("t"));
    map.insert(QStringLiteral("number"), 5);
    map.insert(QStringLiteral("flag"), true);
    map.insert(QStringLiteral("params"),
               QCborMap{{QStringLiteral("bh"), QStringLiteral("01")}, {QStringLiteral("yes"), true}});
    const FieldReader read(map);
    QString error;

    EXPECT_EQ(read.text("text", &error), QStringLiteral("t"));
    EXPECT_EQ(read.integer("number", &error), 5);
    EXPECT_EQ(read.boolean("flag", &error), true);

    // With no default, a missing key gives no value and an error that names the key and says it is
    // missing. With a default, the default comes back instead.
    EXPECT_FALSE(read.text("absent", &error));
    EXPECT_TRUE(error.contains(QLatin1String("absent")) && error.contains(QLatin1String("missing")));
    EXPECT_EQ(read.text("absent", &error, QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(read.integer("absent", &error, -1), -1);

    // A value of the wrong type is refused even when a default is given, because the default only
    // covers a missing key. The error still names the key.
    for (const char *wrong : {"number", "flag"}) {
        error.clear();
        EXPECT_FALSE(read.text(wrong, &error, QString()));
        EXPECT_TRUE(error.contains(QLatin1String(wrong))) << error.toStdString();
    }
    EXPECT_FALSE(read.integer("text", &error, 0));
    EXPECT_FALSE(read.boolean("number", &error, false));
    EXPECT_FALSE(read.array("text", &error, false));

    // Reads a CBOR map of scalars by the scalar rules, so true becomes qint64 1.
    const auto params = read.scalarMap("params", &error);
    ASSERT_TRUE(params);
    EXPECT_EQ(params->value(QStringLiteral("bh")), QVariant(QStringLiteral("01")));
    EXPECT_EQ(params->value(QStringLiteral("yes")), QVariant(qint64(1)));
    // The last argument decides whether a missing map is an error. false gives an empty map, and
    // true gives no value.
    EXPECT_EQ(read.scalarMap("absent", &error, false), QVariantMap());
    EXPECT_FALSE(read.scalarMap("absent", &error, true));
}

TEST(Messages, RepliesAndIds)
{
    // A success reply holds id, ok true and result. A failure reply holds ok false and the error
    // text.
    const QCborMap ok = okReply(4, QCborValue(QStringLiteral("x")));
    EXPECT_EQ(ok.value(QStringLiteral("id")).toInteger(), 4);
    EXPECT_EQ(ok.value(QStringLiteral("ok")), QCborValue(true));
    EXPECT_EQ(ok.value(QStringLiteral("result")), QCborValue(QStringLiteral("x")));
    const QCborMap failed = errorReply(0, QStringLiteral("坏了"));
    EXPECT_EQ(failed.value(QStringLiteral("ok")), QCborValue(false));
    EXPECT_EQ(failed.value(QStringLiteral("error")), QCborValue(QStringLiteral("坏了")));

    EXPECT_EQ(messageId(ok), 4);
    // messageId accepts the integer 4. It refuses 0, -3, the text "4", the double 4.0 and a map
    // without an id.
    EXPECT_FALSE(messageId(failed));  // 0 is no request's id
    for (const QCborValue &id : {QCborValue(-3), QCborValue(QStringLiteral("4")), QCborValue(4.0), QCborValue()}) {
        QCborMap map;
        // The undefined QCborValue() in the list stands for leaving the id out altogether.
        if (!id.isUndefined())
            map.insert(QStringLiteral("id"), id);
        EXPECT_FALSE(messageId(map)) << id.toDiagnosticNotation().toStdString();
    }
}

}  // namespace
}  // namespace zq::wire
