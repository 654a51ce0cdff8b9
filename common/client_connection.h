#pragma once
// The client side of the wire protocol (docs/protocol.md): one TCP connection to ZqServer bound
// to one module, synchronous request/reply. Not thread-safe; one per thread.
//
// A lost connection: without a reconnect handler every later request fails until open() is
// called again. With one (setReconnect), a request that found the connection lost, or lost it
// on the way, reconnects through the handler (which opens, binds and resumes the session) and is
// sent once more, while that is safe: reads, and writes that carry a write id (the server answers
// a repeat of an id with the outcome it kept). Writes without an id are never repeated; they
// fail with `lost` set, since nobody knows whether they ran.
//
// Every connection is TLS (1.2 or later) unless setPlain(true) asks for plain TCP, which a server
// serves only where its settings allow it. After the handshake the connection asks its trust check
// (setTrust, else the process's default) whether the server's certificate is the expected one; a
// connection without either refuses every server.
#include "common/packets.h"
#include "common/server_trust.h"

#include <QCborMap>
#include <QCborValue>
#include <QIODevice>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace zq {

struct RequestResult {
    bool ok = false;
    QString error;  // the server's message, or the transport's ("connection lost", ...)
    // The connection failed before the reply came: the server may or may not have run the
    // request. False for every answer the server gave, refusals included.
    bool lost = false;
};

struct CallResult : RequestResult {
    QVariant value;
};
struct FetchResult : RequestResult {
    DataPacket packet;
};
struct ExecuteResult : RequestResult {
    qint64 rowsAffected = 0;
};
struct ApplyReply : RequestResult {
    ApplyResult result;
};
struct BlobResult : RequestResult {
    QVariant value;
};
struct UnitReply : RequestResult {
    UnitResult result;
};
struct RawReply : RequestResult {
    QCborValue result;
};

class ClientConnection {
public:
    ClientConnection();
    ~ClientConnection();
    ClientConnection(const ClientConnection &) = delete;
    ClientConnection &operator=(const ClientConnection &) = delete;

    // Connects (timeout in ms for the TCP connect and the reply to "open") and opens the module
    // ("Lmrs.datas" or "Lmrs.DatasBb").
    bool open(const QString &host, quint16 port, const QString &module, int timeoutMs, QString *error);
    // How the next open() connects: plain TCP instead of TLS, and who decides to trust a server.
    void setPlain(bool plain);
    void setTrust(TrustCheck check);
    // The trust check of connections that have none of their own (tests set one for the process).
    static void setDefaultTrust(TrustCheck check);
    // The fingerprint of the server's certificate on this connection; empty when plain or closed.
    QString serverFingerprint() const;
    bool isOpen() const;
    void close();
    void setReplyTimeout(int ms);         // default 120000; a reply that does not come in time loses the connection
    void setMaxFrameBytes(qint64 bytes);  // the largest reply accepted; default 256 MiB

    CallResult call(const QString &method, const QVariantList &args = {});
    FetchResult fetch(const QString &provider, const QString &statement = {}, const QVariantMap &params = {},
                      const QVariantList &positional = {}, int rows = -1);
    FetchResult fetchMore(qint64 cursor, int rows);
    RequestResult closeCursor(qint64 cursor);
    ExecuteResult execute(const QString &provider, const QString &statement, const QVariantMap &params = {},
                          const QVariantList &positional = {});
    ApplyReply apply(const QString &provider, const ChangePacket &delta, int maxErrors);
    BlobResult fetchBlob(const QString &provider, const QString &table, const QVariantMap &keys, const QString &field,
                         qint64 offset = 0, qint64 length = -1);

    // The write id of apply and execute: empty sends none.
    ExecuteResult execute(const QString &provider, const QString &statement, const QVariantMap &params,
                          const QVariantList &positional, const QString &wid);
    ApplyReply apply(const QString &provider, const ChangePacket &delta, int maxErrors, const QString &wid);
    // A write unit (common/packets.h); see there for what the server does with it.
    UnitReply unit(const WriteUnit &unit);

    // Any request as a map without "id" (tests and tools): the connection adds the id.
    RawReply request(const QCborMap &body);

    // Called with this connection, already closed, when a request found it lost: reopens it (open)
    // and restores the session (binding, login), answering false with the reason when it cannot.
    // Its own requests are never retried. Attempts go on with growing pauses (50 ms doubling up
    // to 1 s) until `windowMs` has passed since the loss.
    using Reconnect = std::function<bool(ClientConnection &connection, QString *error)>;
    void setReconnect(Reconnect reconnect, int windowMs = 30000);
    // Connections made again through the handler so far.
    int reconnectCount() const;
    // Requests sent so far (each a request/reply turn), repeats included.
    qint64 requestCount() const;

    // Frames the server sends unasked ({"event": ...}: the board's events) go to `handler` as
    // they are read, while waiting for a reply and in readEvents(). Without one they are dropped.
    using EventHandler = std::function<void(const QCborMap &event)>;
    void setEventHandler(EventHandler handler);
    // Reads what has arrived, waiting up to `timeoutMs` (0: not at all) for something, and hands
    // its events to the handler. False once the connection is lost or closed; the lost socket is
    // released by the next open() or close(), never inside this call.
    bool readEvents(int timeoutMs = 0);
    // The connection's socket, to be told (readyRead, disconnected) when something arrives;
    // null while closed.
    QIODevice *device() const;

    // A fresh write id for a request that must not run twice.
    static QString newWriteId();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Where the server is, as a user writes it: "host", "host:port", "[IPv6]:port" or a bare IPv6
// address; no port means `defaultPort`. Nothing for an empty host or a port outside 1..65535.
struct ServerAddress {
    QString host;
    quint16 port = 211;
};
std::optional<ServerAddress> parseServerAddress(const QString &text, quint16 defaultPort = 211);

}  // namespace zq
