// The server on a loopback port, driven by the synchronous client from this same thread and
// from a plain gtest main: neither side may need a Qt event loop.
#include "server/net/server.h"

#include "common/client_connection.h"
#include "common/wire.h"
#include "tests/net/fake_handler.h"
#include "tests/support/trust_every_server.h"

#include <QTcpSocket>
#include <QtEndian>

#include <thread>
#include <vector>

namespace zq::net::test {
namespace {

// Every blocking wait in this file uses this value, so the wait decides the outcome only when a
// test is failing.
constexpr int kWaitMs = 30000;  // generous: only ever reached when something is wrong

// This program has a plain gtest main: the test servers' certificates are trusted from here.
const bool kTrustEveryServer = (zq::test::trustEveryServer(), true);

// Speaks bytes rather than requests, for what a well-behaved client never sends.
class RawClient {
public:
    // Connects synchronously and records the outcome instead of asserting, so the calling test can
    // ASSERT on connected().
    explicit RawClient(quint16 port)
    {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        connected_ = socket_.waitForConnected(kWaitMs);
    }
    bool connected() const { return connected_; }

    // With no event loop to flush the socket, this waits until the write buffer is empty. A
    // timed-out wait ends the loop early.
    void send(const QByteArray &bytes)
    {
        socket_.write(bytes);
        while (socket_.bytesToWrite() > 0 && socket_.waitForBytesWritten(kWaitMs)) {}
    }
    void send(const QCborMap &message) { send(wire::encodeFrame(message)); }

    // The next frame from the server; nothing when the connection ends first.
    std::optional<QCborMap> receive()
    {
        // Frames already buffered are decoded before any new read. Several replies that arrive in
        // one read, as with pipelining, are therefore returned one per call.
        for (;;) {
            QCborMap map;
            const auto result = decoder_.next(&map, nullptr);
            if (result == wire::FrameDecoder::Result::Frame)
                return map;
            if (result == wire::FrameDecoder::Result::Error)
                return std::nullopt;
            // The socket is waited on only when it has nothing buffered. A timeout with no data
            // counts as the connection having ended.
            if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(kWaitMs))
                return std::nullopt;
            decoder_.append(socket_.readAll());
        }
    }

    // True when the server closes the connection (reads nothing more from it).
    bool closedByServer()
    {
        // Reads and discards anything the server still sends. After a timeout, the connection
        // counts as closed only if the socket has left ConnectedState or the peer closed it.
        while (socket_.state() == QAbstractSocket::ConnectedState) {
            if (!socket_.waitForReadyRead(kWaitMs))
                return socket_.state() != QAbstractSocket::ConnectedState
                    || socket_.error() == QAbstractSocket::RemoteHostClosedError;
            socket_.readAll();
        }
        return true;
    }

private:
    QTcpSocket socket_;
    wire::FrameDecoder decoder_;
    bool connected_ = false;
};

// The first frame a session needs: op "open" with an id and a module name.
QCborMap openRequest(qint64 id, const QString &module = QStringLiteral("Lmrs.datas"))
{
    QCborMap map;
    map.insert(QStringLiteral("id"), id);
    map.insert(QStringLiteral("op"), QStringLiteral("open"));
    map.insert(QStringLiteral("module"), module);
    return map;
}

// A call frame with no arguments. The raw tests use it for pipelining and for bad first frames.
QCborMap callRequest(qint64 id, const QString &method)
{
    QCborMap map;
    map.insert(QStringLiteral("id"), id);
    map.insert(QStringLiteral("op"), QStringLiteral("call"));
    map.insert(QStringLiteral("method"), method);
    return map;
}

// probe collects what the fake handlers saw: created and destroyed counts, the order of calls, and
// the last parameters. server is rebuilt by each start().
class ServerTest : public testing::Test {
protected:
    Probe probe;
    std::unique_ptr<Server> server;

    // The caller's options keep fields such as maxFrameBytes and maxConnections. Plain mode,
    // loopback and port 0 are forced, so the operating system picks a free port, and the nonzero
    // port() shows it was read back.
    void start(ListenOptions options = {})
    {
        server = std::make_unique<Server>(fakeFactory(probe));
        // The raw clients below speak the protocol's bytes without TLS; ClientConnection speaks TLS.
        options.allowPlain = true;
        options.address = QHostAddress::LocalHost;
        options.port = 0;
        QString error;
        ASSERT_TRUE(server->listen(options, &error)) << error.toStdString();
        ASSERT_NE(server->port(), 0);
    }

    // An open client connection, or a failed test.
    std::unique_ptr<ClientConnection> connect(const QString &module = QStringLiteral("Lmrs.datas"))
    {
        // EXPECT is used rather than ASSERT because gtest's ASSERT needs a void function. The
        // client is returned even if open failed.
        auto client = std::make_unique<ClientConnection>();
        QString error;
        EXPECT_TRUE(client->open(QStringLiteral("127.0.0.1"), server->port(), module, kWaitMs, &error))
            << error.toStdString();
        return client;
    }
};

// The module name reaches the handler with its letter case unchanged.
TEST_F(ServerTest, OpenAndCallThroughTheWire)
{
    start();
    auto client = connect(QStringLiteral("LMRS.DATAS"));
    ASSERT_TRUE(client->isOpen());
    EXPECT_EQ(probe.lastModule, QStringLiteral("LMRS.DATAS"));

    const CallResult echo = client->call(QStringLiteral("Echo"), {QStringLiteral("餐台"), 7, true, QVariant()});
    ASSERT_TRUE(echo.ok) << echo.error.toStdString();
    // The integer 7 comes back as qint64 and true comes back as qint64 1, so a bool arrives as an
    // integer on this path. The null QVariant round-trips as null.
    EXPECT_EQ(echo.value, QVariant(QVariantList{QStringLiteral("餐台"), qint64(7), qint64(1), QVariant()}));

    const CallResult login = client->call(QStringLiteral("Login"), {QStringLiteral("SYS"), QString()});
    ASSERT_TRUE(login.ok);
    EXPECT_EQ(login.value.toMap().value(QStringLiteral("uName")), QVariant(QStringLiteral("系统管理员")));

    // A second open on a session that is already open is refused without closing it. This request
    // carries no id.
    QCborMap again;
    again.insert(QStringLiteral("op"), QStringLiteral("open"));
    again.insert(QStringLiteral("module"), QStringLiteral("Lmrs.datas"));
    const RawReply raw = client->request(again);
    EXPECT_FALSE(raw.ok);  // already open
    EXPECT_TRUE(client->isOpen());
}

// Each client request type is checked against what the fake handler received and returned.
TEST_F(ServerTest, EveryRequestKindRoundTrips)
{
    start();
    auto client = connect();

    QVariantMap params{{QStringLiteral("bh"), QStringLiteral("01")}};
    FetchResult fetched =
        client->fetch(QStringLiteral("pCY_Room"), QStringLiteral("select * from CY_Room"), params, {qint64(3)}, 2);
    ASSERT_TRUE(fetched.ok) << fetched.error.toStdString();
    EXPECT_EQ(fetched.packet.rows.size(), 2);
    EXPECT_FALSE(fetched.packet.endOfData);
    EXPECT_EQ(probe.lastParams.named, (QVariantMap{{QStringLiteral("bh"), QStringLiteral("01")}}));
    EXPECT_EQ(probe.lastParams.positional, QVariantList{qint64(3)});

    // The fake's first cursor is 5, as the recorded "fetchMore:5:10" shows. The unknown cursor
    // 1234 still reaches the handler and fails there.
    const FetchResult more = client->fetchMore(fetched.packet.cursor, 10);
    ASSERT_TRUE(more.ok) << more.error.toStdString();
    EXPECT_TRUE(more.packet.endOfData);
    EXPECT_FALSE(client->fetchMore(1234, 10).ok);

    EXPECT_TRUE(client->closeCursor(5).ok);

    const ExecuteResult executed = client->execute(QStringLiteral("pTmp"), QStringLiteral("update T set A = 1"),
                                                   {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}, {1, 2, 3});
    ASSERT_TRUE(executed.ok) << executed.error.toStdString();
    EXPECT_EQ(executed.rowsAffected, 23);
    const ExecuteResult bad = client->execute(QStringLiteral("pTmp"), QStringLiteral("bad statement"));
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.error, QStringLiteral("syntax error"));

    ChangePacket delta;
    delta.fields = fetched.packet.fields;
    ChangedRow row;
    row.kind = ChangeKind::Insert;
    row.current = Row{qint64(42)};
    row.assigned = {true};
    delta.rows.append(row);
    // maxErrors travels to the handler, and the row values the server assigned come back in
    // serverValues.
    const ApplyReply applied = client->apply(QStringLiteral("pCY_Room"), delta, 3);
    ASSERT_TRUE(applied.ok) << applied.error.toStdString();
    EXPECT_EQ(probe.lastMaxErrors, 3);
    ASSERT_EQ(applied.result.serverValues.size(), 1);
    EXPECT_EQ(applied.result.serverValues[0].values, Row{qint64(42)});

    // Offset 256 and length 4 return just those four bytes. A text column comes back as a string.
    const BlobResult part = client->fetchBlob(QStringLiteral("pHP"), QStringLiteral("HP"), {{QStringLiteral("ID"), 1}},
                                              QStringLiteral("Pic"), 256, 4);
    ASSERT_TRUE(part.ok) << part.error.toStdString();
    EXPECT_EQ(part.value.toByteArray(), QByteArray("\x00\x01\x02\x03", 4));
    EXPECT_EQ(client->fetchBlob(QStringLiteral("pHP"), QStringLiteral("HP"), {}, QStringLiteral("Text")).value,
              QVariant(QStringLiteral("备注")));
    // A missing value is ok with an invalid QVariant, not an error reply.
    const BlobResult gone = client->fetchBlob(QStringLiteral("pHP"), QStringLiteral("HP"), {}, QStringLiteral("Gone"));
    ASSERT_TRUE(gone.ok);
    EXPECT_FALSE(gone.value.isValid());

    // Calls are recorded in request order, once each, including the requests that failed.
    EXPECT_EQ(probe.calls,
              (QStringList{QStringLiteral("fetch:pCY_Room"), QStringLiteral("fetchMore:5:10"),
                           QStringLiteral("fetchMore:1234:10"), QStringLiteral("close:5"),
                           QStringLiteral("execute:pTmp"), QStringLiteral("execute:pTmp"),
                           QStringLiteral("apply:pCY_Room"), QStringLiteral("fetchBlob:pHP:HP:Pic"),
                           QStringLiteral("fetchBlob:pHP:HP:Text"), QStringLiteral("fetchBlob:pHP:HP:Gone")}));
}

// The error names the unknown module. After that, a call fails with "not connected".
TEST_F(ServerTest, AnUnknownModuleFailsOpen)
{
    start();
    ClientConnection client;
    QString error;
    EXPECT_FALSE(
        client.open(QStringLiteral("127.0.0.1"), server->port(), QStringLiteral("Lmrs.nothing"), kWaitMs, &error));
    EXPECT_TRUE(error.contains(QLatin1String("Lmrs.nothing"))) << error.toStdString();
    EXPECT_FALSE(client.isOpen());
    EXPECT_EQ(client.call(QStringLiteral("Echo")).error, QStringLiteral("not connected"));
}

// The reply keeps the request's id 3 and is followed by a close. No handler is created, and the
// connection count falls back to 0.
TEST_F(ServerTest, AFirstFrameOtherThanOpenIsAnsweredAndClosed)
{
    start();
    RawClient raw(server->port());
    ASSERT_TRUE(raw.connected());
    raw.send(callRequest(3, QStringLiteral("Echo")));
    const auto reply = raw.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value(QStringLiteral("id")).toInteger(), 3);
    EXPECT_EQ(reply->value(QStringLiteral("ok")), QCborValue(false));
    EXPECT_TRUE(raw.closedByServer());
    EXPECT_EQ(probe.created, 0);
    EXPECT_TRUE(server->waitForConnectionCount(0, kWaitMs));
}

// Both a returned failure and a thrown one become error replies. The single handler survives and
// answers the next call.
TEST_F(ServerTest, AnErrorReplyKeepsTheSession)
{
    start();
    auto client = connect();
    const CallResult failed = client->call(QStringLiteral("Fail"));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, QStringLiteral("方法失败"));
    const CallResult thrown = client->call(QStringLiteral("Throw"));
    EXPECT_FALSE(thrown.ok);
    EXPECT_TRUE(client->isOpen());
    const CallResult after = client->call(QStringLiteral("Module"));
    ASSERT_TRUE(after.ok) << after.error.toStdString();
    EXPECT_EQ(after.value, QVariant(QStringLiteral("Lmrs.datas")));
    EXPECT_EQ(probe.created, 1);
    EXPECT_EQ(probe.destroyed, 0);
}

// The limit is 4096 bytes. notCbor declares a 3-byte body that is not valid CBOR. oversized
// declares 4097 bytes, one above the limit, then sends 5000.
TEST_F(ServerTest, MalformedOrOversizedFramesCloseOnlyTheirConnection)
{
    ListenOptions options;
    options.maxFrameBytes = 4096;
    start(options);
    auto bystander = connect();

    const QByteArray notCbor = QByteArray("\x00\x00\x00\x03\xff\xff\xff", 7);
    QByteArray oversized(4, '\0');
    qToBigEndian(quint32(4097), oversized.data());
    oversized += QByteArray(5000, 'x');
    QCborMap unknownOp = callRequest(2, QStringLiteral("x"));
    unknownOp.insert(QStringLiteral("op"), QStringLiteral("drop"));

    struct Case {
        const char *name;
        QByteArray bytes;
        qint64 replyId;
    };
    // The array case keeps the length header from an empty map's frame and replaces its one-byte
    // body with 0x80, a CBOR empty array. Only the unknown op has a readable id (2). The others
    // are expected to answer with id 0, and the -1 default tells an absent id apart from 0.
    const Case cases[] = {
        {"not CBOR", notCbor, 0},
        {"oversized", oversized, 0},
        {"array instead of map", wire::encodeFrame(QCborMap()).left(4) + QByteArray("\x80", 1), 0},
        {"unknown op", wire::encodeFrame(unknownOp), 2},
    };
    // Each case first opens a fresh session, so the bad frame hits an open session and its handler
    // must be destroyed.
    for (const Case &c : cases) {
        RawClient raw(server->port());
        ASSERT_TRUE(raw.connected());
        raw.send(openRequest(1));
        const auto opened = raw.receive();
        ASSERT_TRUE(opened) << c.name;
        EXPECT_EQ(opened->value(QStringLiteral("ok")), QCborValue(true)) << c.name;
        raw.send(c.bytes);
        const auto reply = raw.receive();
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->value(QStringLiteral("ok")), QCborValue(false)) << c.name;
        EXPECT_EQ(reply->value(QStringLiteral("id")).toInteger(-1), c.replyId) << c.name;
        EXPECT_FALSE(reply->value(QStringLiteral("error")).toString().isEmpty()) << c.name;
        EXPECT_TRUE(raw.closedByServer()) << c.name;
    }
    // Their sessions are gone; the bystander's is not.
    EXPECT_TRUE(server->waitForConnectionCount(1, kWaitMs));
    EXPECT_EQ(probe.destroyed, int(std::size(cases)));
    const CallResult still = bystander->call(QStringLiteral("Module"));
    EXPECT_TRUE(still.ok) << still.error.toStdString();
}

// One write carries open(10) and calls 11 to 30. Ids divisible by 3 (12, 15, …, 30) call Fail.
// Replies must return in the same order, with ok false for exactly those ids.
TEST_F(ServerTest, PipelinedRequestsAreAnsweredInOrder)
{
    start();
    RawClient raw(server->port());
    ASSERT_TRUE(raw.connected());
    QByteArray burst = wire::encodeFrame(openRequest(10));
    for (qint64 id = 11; id <= 30; ++id)
        burst += wire::encodeFrame(callRequest(id, id % 3 == 0 ? QStringLiteral("Fail") : QStringLiteral("Echo")));
    raw.send(burst);
    for (qint64 id = 10; id <= 30; ++id) {
        const auto reply = raw.receive();
        ASSERT_TRUE(reply) << id;
        EXPECT_EQ(reply->value(QStringLiteral("id")).toInteger(), id);
        EXPECT_EQ(reply->value(QStringLiteral("ok")).toBool(), id == 10 || id % 3 != 0) << id;
    }
}

// The full Pic blob's reply is larger than 64 KiB, so an error mentioning the frame limit is sent
// in its place. A 1000-byte slice fits on the same session.
TEST_F(ServerTest, AReplyAboveTheFrameLimitBecomesAnError)
{
    ListenOptions options;
    options.maxFrameBytes = 64 * 1024;
    start(options);
    auto client = connect();
    const BlobResult big = client->fetchBlob(QStringLiteral("pHP"), QStringLiteral("HP"), {}, QStringLiteral("Pic"));
    EXPECT_FALSE(big.ok);
    EXPECT_TRUE(big.error.contains(QLatin1String("frame limit"))) << big.error.toStdString();
    const BlobResult small =
        client->fetchBlob(QStringLiteral("pHP"), QStringLiteral("HP"), {}, QStringLiteral("Pic"), 0, 1000);
    ASSERT_TRUE(small.ok) << small.error.toStdString();
    EXPECT_EQ(small.value.toByteArray().size(), 1000);
}

// The server notices the close asynchronously, so the test waits for the count to reach 0 before
// checking the destroyed handler.
TEST_F(ServerTest, ADisconnectFreesTheSession)
{
    start();
    auto client = connect();
    EXPECT_EQ(server->connectionCount(), 1);
    EXPECT_EQ(probe.created, 1);
    client->close();
    EXPECT_FALSE(client->isOpen());
    ASSERT_TRUE(server->waitForConnectionCount(0, kWaitMs));
    EXPECT_EQ(probe.destroyed, 1);
}

// stop() destroys the session before it returns. The first failed call may add detail after
// "connection lost", and later calls give exactly that text.
TEST_F(ServerTest, ALostConnectionFailsEveryRequestUntilOpenedAgain)
{
    start();
    const quint16 port = server->port();
    auto client = connect();
    server->stop();
    EXPECT_EQ(probe.destroyed, 1);

    const CallResult first = client->call(QStringLiteral("Echo"));
    EXPECT_FALSE(first.ok);
    EXPECT_TRUE(first.error.startsWith(QLatin1String("connection lost"))) << first.error.toStdString();
    EXPECT_FALSE(client->isOpen());
    for (int i = 0; i < 3; ++i) {
        const FetchResult again = client->fetch(QStringLiteral("pVIP"));
        EXPECT_FALSE(again.ok);
        EXPECT_EQ(again.error, QStringLiteral("connection lost"));
    }

    // A server on the same port again: open() reconnects, nothing else does.
    server = std::make_unique<Server>(fakeFactory(probe));
    ListenOptions options;
    options.address = QHostAddress::LocalHost;
    options.port = port;
    QString error;
    ASSERT_TRUE(server->listen(options, &error)) << error.toStdString();
    // A new server on the same port is not enough: call() does not reconnect, and only open()
    // does.
    EXPECT_EQ(client->call(QStringLiteral("Echo")).error, QStringLiteral("connection lost"));
    ASSERT_TRUE(client->open(QStringLiteral("127.0.0.1"), port, QStringLiteral("Lmrs.datas"), kWaitMs, &error))
        << error.toStdString();
    EXPECT_TRUE(client->call(QStringLiteral("Echo")).ok);
}

// After 100 ms without the reply to Block, the client drops the connection. Opening the gate lets
// the server finish the call, notice the disconnect and destroy the session.
TEST_F(ServerTest, AReplyThatDoesNotComeInTimeLosesTheConnection)
{
    start();
    auto client = connect();
    client->setReplyTimeout(100);
    const CallResult blocked = client->call(QStringLiteral("Block"));  // never answered before the gate opens
    EXPECT_FALSE(blocked.ok);
    EXPECT_TRUE(blocked.error.contains(QLatin1String("no reply"))) << blocked.error.toStdString();
    EXPECT_EQ(client->call(QStringLiteral("Echo")).error, QStringLiteral("connection lost"));
    probe.openGate();
    EXPECT_TRUE(server->waitForConnectionCount(0, kWaitMs));
    EXPECT_EQ(probe.destroyed, 1);
}

// 8 threads × 8 connections = 64 sessions. Each Echo of {n, round} must return that connection's
// own values, which shows replies do not cross between connections.
TEST_F(ServerTest, ManyConnectionsAtOnce)
{
    start();
    constexpr int kThreads = 8;
    constexpr int kPerThread = 8;
    std::vector<std::unique_ptr<ClientConnection>> clients(kThreads * kPerThread);
    std::atomic<int> failures{0};
    std::atomic<int> openCount{0};
    std::mutex gate;
    std::condition_variable allOpen;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                auto &client = clients[t * kPerThread + i];
                client = std::make_unique<ClientConnection>();
                QString error;
                if (!client->open(QStringLiteral("127.0.0.1"), server->port(), QStringLiteral("Lmrs.datas"), kWaitMs,
                                  &error))
                    ++failures;
            }
            {
                // This is a barrier. Each thread counts itself in once its eight connections are
                // open, and it waits until all eight threads have done so, so all 64 sessions are
                // open during the rounds.
                std::unique_lock lock(gate);
                ++openCount;
                allOpen.notify_all();
                allOpen.wait(lock, [&] { return openCount == kThreads; });
            }
            // Every connection answers its own requests while all are open.
            for (int round = 0; round < 5; ++round) {
                for (int i = 0; i < kPerThread; ++i) {
                    const int n = t * kPerThread + i;
                    const CallResult r = clients[n]->call(QStringLiteral("Echo"), {n, round});
                    if (!r.ok || r.value != QVariant(QVariantList{qint64(n), qint64(round)}))
                        ++failures;
                }
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(server->connectionCount(), kThreads * kPerThread);
    EXPECT_EQ(probe.created, kThreads * kPerThread);
    // Destroying the clients closes their connections, and the server then frees every session.
    clients.clear();
    EXPECT_TRUE(server->waitForConnectionCount(0, kWaitMs));
    EXPECT_EQ(probe.destroyed, kThreads * kPerThread);
}

// With room for only two connections, a third gets a refusal frame. The plain client can read the
// reason, and the TLS client just fails. created stays at 2, so refused connections never get a
// handler.
TEST_F(ServerTest, ConnectionsBeyondTheLimitAreRefusedPolitely)
{
    ListenOptions options;
    options.maxConnections = 2;
    start(options);
    auto first = connect();
    auto second = connect();
    ASSERT_TRUE(server->waitForConnectionCount(2, kWaitMs));

    // The refusal is a frame sent before any handshake: a plain client reads why, an encrypted
    // one only fails.
    ClientConnection third;
    third.setPlain(true);
    QString error;
    EXPECT_FALSE(
        third.open(QStringLiteral("127.0.0.1"), server->port(), QStringLiteral("Lmrs.datas"), kWaitMs, &error));
    EXPECT_TRUE(error.contains(QLatin1String("at most 2"))) << error.toStdString();
    ClientConnection encrypted;
    EXPECT_FALSE(
        encrypted.open(QStringLiteral("127.0.0.1"), server->port(), QStringLiteral("Lmrs.datas"), kWaitMs, &error));
    EXPECT_EQ(probe.created, 2);

    first->close();
    ASSERT_TRUE(server->waitForConnectionCount(1, kWaitMs));
    // Once one slot is free, the same object can open, and the existing session still answers.
    ASSERT_TRUE(third.open(QStringLiteral("127.0.0.1"), server->port(), QStringLiteral("Lmrs.datas"), kWaitMs, &error))
        << error.toStdString();
    EXPECT_TRUE(third.call(QStringLiteral("Echo")).ok);
    EXPECT_TRUE(second->call(QStringLiteral("Echo")).ok);
}

// half never sends open and so has no handler. The destroyed count of 3 therefore covers idle,
// other and busy.
TEST_F(ServerTest, StopWithClientsConnectedEndsEverySession)
{
    start();
    const quint16 port = server->port();
    auto idle = connect();
    auto other = connect();
    RawClient half(server->port());  // connected, never opened
    ASSERT_TRUE(half.connected());

    // One session in the middle of a call: stop() waits for it, then ends it too.
    auto busy = connect();
    std::thread caller([&] { busy->call(QStringLiteral("Block")); });
    // The handler must be inside Block before stop() starts. stop() runs on its own thread because
    // it waits for that call, and it finishes only after openGate.
    ASSERT_TRUE(probe.waitBlocked(1));
    std::thread stopper([&] { server->stop(); });
    probe.openGate();
    stopper.join();
    caller.join();

    EXPECT_EQ(server->connectionCount(), 0);
    EXPECT_EQ(probe.destroyed, 3);
    EXPECT_TRUE(half.closedByServer());
    EXPECT_EQ(idle->call(QStringLiteral("Echo")).ok, false);
    EXPECT_FALSE(other->fetch(QStringLiteral("pVIP")).ok);

    ClientConnection late;
    QString error;
    // After stop() the port is no longer accepting, so a new open fails.
    EXPECT_FALSE(late.open(QStringLiteral("127.0.0.1"), port, QStringLiteral("Lmrs.datas"), kWaitMs, &error));
    server->stop();  // a second stop is harmless
}

// A second listen on a port that is in use fails, and the error includes the port number.
TEST_F(ServerTest, ListenFailsOnAPortInUse)
{
    start();
    Server second(fakeFactory(probe));
    ListenOptions options;
    options.address = QHostAddress::LocalHost;
    options.port = server->port();
    QString error;
    EXPECT_FALSE(second.listen(options, &error));
    EXPECT_TRUE(error.contains(QString::number(options.port))) << error.toStdString();
}

TEST_F(ServerTest, ListensOnIPv6LoopbackToo)
{
    server = std::make_unique<Server>(fakeFactory(probe));
    ListenOptions options;
    options.address = QHostAddress::LocalHostIPv6;
    options.port = 0;
    QString error;
    // The test is skipped where the host has no IPv6 loopback. Only the listen result decides
    // this.
    if (!server->listen(options, &error))
        GTEST_SKIP() << "no IPv6 loopback here: " << error.toStdString();
    ClientConnection client;
    ASSERT_TRUE(client.open(QStringLiteral("::1"), server->port(), QStringLiteral("Lmrs.datas"), kWaitMs, &error))
        << error.toStdString();
    EXPECT_TRUE(client.call(QStringLiteral("Echo")).ok);
}

}  // namespace
}  // namespace zq::net::test
