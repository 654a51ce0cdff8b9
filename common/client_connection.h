#pragma once
// The client side of the wire protocol (docs/protocol.md): one TCP connection to ZqServer bound
// to one module, synchronous request/reply. No silent reconnect: once the connection is lost,
// every later request fails until open() is called again. Not thread-safe; one per thread.
#include "common/packets.h"

#include <QCborMap>
#include <QCborValue>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace zq {

struct RequestResult {
    bool ok = false;
    QString error;  // the server's message, or the transport's ("connection lost", ...)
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

    // Any request as a map without "id" (tests and tools): the connection adds the id.
    RawReply request(const QCborMap &body);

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
