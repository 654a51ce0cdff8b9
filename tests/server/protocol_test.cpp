// Bad input on one connection: it gets an error reply and is closed; every other session goes on.
#include "tests/server/wire_test_helpers.h"
#include "tests/support/server_fixture.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QTcpSocket>
#include <QtEndian>

namespace zq::test {
namespace {

// A connection that writes bytes as they are, to send what no client library would.
class RawConnection {
public:
    // Connects to the loopback address, waiting up to 30 s. The result is stored rather than
    // asserted, so the test can ASSERT on connected() and keep its own failure message.
    explicit RawConnection(quint16 port)
    {
        socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
        connected_ = socket_.waitForConnected(30000);
    }
    bool connected() const { return connected_; }

    // Writes, flushes, then waits until the bytes have left the socket. A following reply()
    // therefore waits on the server's answer to bytes that were actually sent.
    void send(const QByteArray &bytes)
    {
        socket_.write(bytes);
        socket_.flush();
        socket_.waitForBytesWritten(30000);
    }
    // Prefixes the body with its size as four big-endian bytes. For example, a 10-byte body gets
    // 00 00 00 0A in front. The size is never checked, and the "length beyond the limit" case
    // writes its header by hand instead.
    static QByteArray frame(const QByteArray &body)
    {
        QByteArray length(4, '\0');
        qToBigEndian(quint32(body.size()), length.data());
        return length + body;
    }
    void sendMap(const QCborMap &map) { send(frame(map.toCborValue().toCbor())); }

    // The next reply frame; an invalid value when the connection ends first.
    QCborValue reply()
    {
        // Loops until the buffer holds a whole frame: the 4-byte header plus the body length it
        // names. The size check comes first in each condition, so the header is read only once
        // four bytes are there.
        while (buffer_.size() < 4 || buffer_.size() < 4 + qint64(qFromBigEndian<quint32>(buffer_.constData()))) {
            // A timeout or a closed socket can still leave bytes that finish the frame. The last
            // readAll collects them, and the frame is returned if it is now complete; otherwise
            // the result is Invalid.
            if (!socket_.waitForReadyRead(30000)) {
                buffer_ += socket_.readAll();
                if (buffer_.size() >= 4 && buffer_.size() >= 4 + qint64(qFromBigEndian<quint32>(buffer_.constData())))
                    break;
                return QCborValue(QCborValue::Invalid);
            }
            buffer_ += socket_.readAll();
        }
        const quint32 length = qFromBigEndian<quint32>(buffer_.constData());
        const QCborValue value = QCborValue::fromCbor(buffer_.mid(4, length));
        // Only the consumed frame is removed, so bytes of a following frame stay buffered for the
        // next call.
        buffer_.remove(0, 4 + length);
        return value;
    }

    // True once the server has closed its side (no more bytes will come).
    bool closedByServer()
    {
        // Drains whatever the server still sends until the socket leaves ConnectedState or 30 s
        // pass with no data. It then reports whether the connection is gone.
        while (socket_.state() == QAbstractSocket::ConnectedState) {
            if (!socket_.waitForReadyRead(30000))
                break;
            buffer_ += socket_.readAll();
        }
        return socket_.state() != QAbstractSocket::ConnectedState;
    }

private:
    QTcpSocket socket_;
    bool connected_ = false;
    QByteArray buffer_;
};

// The request each raw connection sends first when a case has openFirst set. Its reply must be a
// map with ok true before the faulty bytes go out.
QCborMap openRequest(qint64 id)
{
    return QCborMap{{QStringLiteral("id"), id},
                    {QStringLiteral("op"), QStringLiteral("open")},
                    {QStringLiteral("module"), QStringLiteral("Lmrs.datas")}};
}

// Five malformed inputs, each on its own raw connection. Each must get an error reply and then be
// closed, while a TLS bystander session keeps paging through one open query.
TEST(WireProtocol, BadInputClosesOnlyItsOwnConnection)
{
    // The raw connections speak the protocol's bytes without TLS, which this server allows; the
    // bystander is encrypted as usual.
    ServerFixture fx({.demoData = true, .allowPlain = true});
    ASSERT_TRUE(fx.ok()) << fx.error();
    auto bystander = fx.connectLoggedIn();
    ASSERT_TRUE(bystander);
    // An open read on the bystander's side, to be continued after each fault.
    const FetchResult first =
        bystander->fetch(QStringLiteral("pTmp"), QStringLiteral("select * from HP order by ID"), {}, {}, 5);
    ASSERT_TRUE(first.ok) << first.error;
    ASSERT_FALSE(first.packet.endOfData);
    qint64 cursor = first.packet.cursor;
    qint64 itemsRead = first.packet.rows.size();

    struct Case {
        const char *name;
        bool openFirst;
        QByteArray bytes;
        // The id the error reply must carry. It is 0 where the server cannot read an id from the
        // request.
        qint64 expectedId;
    };
    // The length is passed explicitly: three escaped bytes plus seven letters.
    const QByteArray notCbor("\xff\xfe\x01garbage", 10);
    // The length case sends a header whose claimed size exceeds the limit, followed by only 64
    // bytes of body.
    const Case cases[] = {
        {"unknown op", true,
         RawConnection::frame(QCborMap{{QStringLiteral("id"), 7}, {QStringLiteral("op"), QStringLiteral("explode")}}
                                  .toCborValue()
                                  .toCbor()),
         7},
        {"body that is not CBOR", true, RawConnection::frame(notCbor), 0},
        {"CBOR that is not a map", true, RawConnection::frame(QCborValue(42).toCbor()), 0},
        {"length beyond the limit", true, QByteArray::fromHex("7fffffff") + QByteArray(64, 'x'), 0},
        {"first request is not open", false,
         RawConnection::frame(QCborMap{{QStringLiteral("id"), 3},
                                       {QStringLiteral("op"), QStringLiteral("call")},
                                       {QStringLiteral("method"), QStringLiteral("GetServerDate")},
                                       {QStringLiteral("args"), QCborArray()}}
                                  .toCborValue()
                                  .toCbor()),
         3},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh connection per case, so each fault is the first thing wrong on its session.
        RawConnection raw(fx.port());
        ASSERT_TRUE(raw.connected());
        if (k.openFirst) {
            raw.sendMap(openRequest(1));
            const QCborValue opened = raw.reply();
            ASSERT_TRUE(opened.isMap());
            ASSERT_TRUE(opened.toMap().value(QStringLiteral("ok")).toBool());
        }
        raw.send(k.bytes);
        const QCborValue reply = raw.reply();
        ASSERT_TRUE(reply.isMap()) << "no error reply";
        // The fallback true makes a reply without an "ok" key fail this check.
        EXPECT_FALSE(reply.toMap().value(QStringLiteral("ok")).toBool(true));
        // The fallback -1 keeps a missing id from passing as the expected 0.
        EXPECT_EQ(reply.toMap().value(QStringLiteral("id")).toInteger(-1), k.expectedId);
        EXPECT_FALSE(reply.toMap().value(QStringLiteral("error")).toString().isEmpty());
        EXPECT_TRUE(raw.closedByServer());

        // The other session goes on, cursor and all.
        const FetchResult more = bystander->fetchMore(cursor, 5);
        ASSERT_TRUE(more.ok) << more.error;
        itemsRead += more.packet.rows.size();
        cursor = more.packet.cursor;
        // Once the bystander's rows run out, the remaining cases are skipped.
        if (more.packet.endOfData)
            break;
    }
    // More than the first page of 5 means at least one fetchMore after a fault returned rows.
    EXPECT_GT(itemsRead, 5);
    EXPECT_TRUE(bystander->call(QStringLiteral("GetServerDate")).ok);
}

// The same unknown op, sent through the client library without an id. The call fails with a
// message, and because the server drops the connection, the next call fails too.
TEST(WireProtocol, TheClientLibrarySeesAnUnknownOpAsAnErrorAndALostConnection)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error();
    auto c = fx.connectLoggedIn();
    ASSERT_TRUE(c);
    const RawReply r = c->request(QCborMap{{QStringLiteral("op"), QStringLiteral("explode")}});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    const CallResult after = c->call(QStringLiteral("GetServerDate"));
    EXPECT_FALSE(after.ok) << "the server kept a connection that sent an unknown op";
}

}  // namespace
}  // namespace zq::test
