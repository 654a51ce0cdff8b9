#pragma once
// The TCP side of ZqServer: listens, gives every connection a thread and a Session of the
// module named in its first frame, turns frames into Session calls and back.
#include <QCborMap>
#include <QHostAddress>
#include <QString>
#include <functional>
#include <memory>

namespace zq::module {
class ServerState;
}

namespace zq::net {

class Handler;           // server/net/handler.h
class TlsServerContext;  // server/net/tls.h
using HandlerFactory = std::function<std::unique_ptr<Handler>(const QString &module, QString *error)>;

struct ListenOptions {
    QHostAddress address = QHostAddress::Any;
    quint16 port = 211;  // 0: an ephemeral port (tests)
    qint64 maxFrameBytes = 64ll << 20;
    int maxConnections = 500;
    // The certificate connections are encrypted with; null: one made in memory at listen().
    std::shared_ptr<TlsServerContext> tls;
    // Connections without TLS are served only when this allows them; otherwise they are answered
    // with an error reply and closed.
    bool allowPlain = false;
    // A listening TCP socket to serve instead of opening one (the one systemd passes a server it
    // starts for a client); address and port are then ignored. The server owns it from listen() on.
    int listeningFd = -1;
    // Called on a connection's thread each time the last open session ends (none left).
    std::function<void()> lastSessionEnded;
    // Fault injection for tests: a request for which this answers true is handled as usual, and
    // then its connection is closed instead of the reply being sent.
    std::function<bool(const QCborMap &request)> dropReplyForTesting;
};

class Server {
public:
    explicit Server(zq::module::ServerState &state);
    // Serves connections with handlers from `factory` instead of zq::module sessions (tests).
    explicit Server(HandlerFactory factory);
    ~Server();  // stops: closes the listener and every connection, joins threads
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    bool listen(const ListenOptions &options, QString *error);
    quint16 port() const;  // the port actually bound
    QHostAddress address() const;
    // The fingerprint of the certificate connections see ("SHA256:AB:..."), once listening.
    QString fingerprint() const;
    void stop();
    int connectionCount() const;  // connections being served (a session freed is gone)
    // Waits until connectionCount() == count; false when `timeoutMs` passed first.
    bool waitForConnectionCount(int count, int timeoutMs) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "ADDR:PORT" as the server announces where it listens and names its peers: "*:211",
// "127.0.0.1:52144", "[::1]:211".
QString listeningText(const QHostAddress &address, quint16 port);

}  // namespace zq::net
