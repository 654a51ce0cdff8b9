#include "server/net/server.h"

#include "common/thread_safety.h"
#include "common/wire.h"
#include "server/log/log.h"
#include "server/module/events.h"
#include "server/net/dispatcher.h"
#include "server/net/logging.h"
#include "server/net/tls.h"

#include <QCborArray>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <memory>
#include <thread>
#include <vector>

// Plain blocking sockets and one std::thread per connection: the server must run in programs
// (and tests) that never start a Qt event loop, and Qt's socket classes need one to be served
// from other threads. Stopping wakes every thread through a pipe and shuts the sockets down.

namespace zq::net {

Q_LOGGING_CATEGORY(lcNet, "zq.net")

namespace {

using Clock = std::chrono::steady_clock;

// After a breach of the protocol the client may still be sending; closing with unread data
// would reset the connection and could destroy the error reply before the client reads it.
// So the server stops writing and reads until the client closes or falls silent, for at most
// kLingerTime.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr int kLingerQuietMs = 200;
constexpr size_t kMaxLingering = 64;
constexpr size_t kReadChunk = 64 * 1024;
// A new connection must begin (its first byte, then the TLS handshake) within this time.
constexpr int kHandshakeMs = 30000;

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

void setNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// The peer of an accepted socket as "ADDR:PORT" (an IPv4 client of a dual-stack listener as IPv4).
QString peerText(const sockaddr_storage &peer)
{
    QHostAddress address(reinterpret_cast<const sockaddr *>(&peer));
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4);
    const quint16 port = peer.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6 *>(&peer)->sin6_port)
                                                    : ntohs(reinterpret_cast<const sockaddr_in *>(&peer)->sin_port);
    return listeningText(address, port);
}

// One accepted connection. `thread` is set by the listener (under Server::Impl::mutex) before it
// may run and joined once the entry has left the list; `fd` and `finished` are read and written
// under Server::Impl::mutex (the connection's own thread clears fd and sets finished at its end);
// number and peer are set before the thread starts and never change.
struct Connection {
    int fd = -1;  // -1 once the connection's thread has closed it
    std::thread thread;
    bool finished = false;
    quint64 number = 0;  // the listener's count of accepted connections: "#3" in the log
    QString peer;
};

}  // namespace

// Threads: listen() and stop() run on the owner's thread; runListener(), accept(), refuse() and
// reapFinished() on the listener thread; serve() and linger() on each connection's thread.
struct Server::Impl {
    // Set by listen() before the listener thread starts and reset by stop() after every thread is
    // joined; read-only to every thread in between.
    HandlerFactory factory;
    ListenOptions options;  // options.tls is set once listening
    int listenFd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::thread listener;
    quint16 boundPort = 0;
    QHostAddress boundAddress;

    // Guards the list of connections and the count of active ones (and each entry's fd and
    // finished). The listener thread adds and reaps entries, stop() takes the list on the owner's
    // thread, each connection's thread marks its own entry finished: all of them under this mutex.
    mutable zq::Mutex mutex;
    mutable std::condition_variable changed;  // `active` or an entry changed
    std::list<std::shared_ptr<Connection>> connections ZQ_GUARDED_BY(mutex);
    int active ZQ_GUARDED_BY(mutex) = 0;
    std::atomic<bool> stopping{false};
    quint64 accepted = 0;  // listener thread only

    struct Lingering {
        int fd;
        Clock::time_point until;
    };
    std::vector<Lingering> lingering;  // listener thread only

    bool openListener(QString *error);
    bool adoptListener(QString *error);
    bool readBoundAddress(QString *error);
    void runListener();
    void accept();
    void refuse(int fd);
    void reapFinished();
    void serve(const std::shared_ptr<Connection> &connection);
    bool openStream(ConnectionStream &stream, int fd, QString *why) const;
    void serveStream(ConnectionStream &stream, int fd, qint64 *requests, QString *ending);
    void linger(int fd) const;
    QByteArray encodeReply(const QCborMap &reply) const;
    void closeFds();
};

bool Server::Impl::openListener(QString *error)
{
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        if (listenFd >= 0)
            ::close(listenFd);
        listenFd = -1;
        return false;
    };

    if (options.listeningFd >= 0)
        return adoptListener(error);

    const QHostAddress &address = options.address;
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_INET;
    bool dualStack = false;
    if (address == QHostAddress::Any) {
        family = AF_INET6;
        dualStack = true;
    } else if (address == QHostAddress::AnyIPv6 || address.protocol() == QAbstractSocket::IPv6Protocol) {
        family = AF_INET6;
    } else if (address == QHostAddress::AnyIPv4 || address.protocol() == QAbstractSocket::IPv4Protocol) {
        family = AF_INET;
    } else {
        return fail(QStringLiteral("cannot listen on the address \"%1\"").arg(address.toString()));
    }

    listenFd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0 && dualStack && (errno == EAFNOSUPPORT || errno == EPROTONOSUPPORT)) {
        family = AF_INET;
        dualStack = false;
        listenFd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    }
    if (listenFd < 0)
        return fail(systemError("socket"));

    const int one = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (family == AF_INET6) {
        const int v6only = dualStack ? 0 : 1;
        ::setsockopt(listenFd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(options.port);
        if (address == QHostAddress::Any || address == QHostAddress::AnyIPv6) {
            in6->sin6_addr = in6addr_any;
        } else {
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            std::memcpy(&in6->sin6_addr, &bytes, sizeof bytes);
            const QString scope = address.scopeId();
            if (!scope.isEmpty()) {
                bool numeric = false;
                const uint index = scope.toUInt(&numeric);
                in6->sin6_scope_id = numeric ? index : ::if_nametoindex(scope.toLocal8Bit().constData());
            }
        }
        length = sizeof(sockaddr_in6);
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(options.port);
        in4->sin_addr.s_addr = (address == QHostAddress::Any || address == QHostAddress::AnyIPv4)
            ? htonl(INADDR_ANY)
            : htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }

    if (::bind(listenFd, reinterpret_cast<const sockaddr *>(&storage), length) != 0)
        return fail(QStringLiteral("cannot listen on %1 port %2: %3")
                        .arg(address.toString())
                        .arg(options.port)
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (::listen(listenFd, 128) != 0)
        return fail(systemError("listen"));

    if (!readBoundAddress(error))
        return fail(error ? *error : QString());
    if (dualStack)
        boundAddress = QHostAddress(QHostAddress::Any);
    return true;
}

bool Server::Impl::readBoundAddress(QString *error)
{
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    if (::getsockname(listenFd, reinterpret_cast<sockaddr *>(&bound), &boundLength) != 0) {
        if (error)
            *error = systemError("getsockname");
        return false;
    }
    boundAddress = QHostAddress(reinterpret_cast<const sockaddr *>(&bound));
    boundPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6 *>(&bound)->sin6_port)
                                            : ntohs(reinterpret_cast<const sockaddr_in *>(&bound)->sin_port);
    return true;
}

bool Server::Impl::adoptListener(QString *error)
{
    listenFd = options.listeningFd;
    const int flags = fcntl(listenFd, F_GETFD);
    if (flags >= 0)
        fcntl(listenFd, F_SETFD, flags | FD_CLOEXEC);
    if (!readBoundAddress(error)) {
        ::close(listenFd);
        listenFd = -1;
        return false;
    }
    // A dual-stack socket on every address is shown as every address, as one opened here is.
    if (boundAddress == QHostAddress::AnyIPv6) {
        int v6only = 1;
        socklen_t length = sizeof v6only;
        if (::getsockopt(listenFd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, &length) == 0 && v6only == 0)
            boundAddress = QHostAddress(QHostAddress::Any);
    }
    return true;
}

void Server::Impl::runListener()
{
    for (;;) {
        std::vector<pollfd> fds;
        fds.push_back({wakeRead, POLLIN, 0});
        fds.push_back({listenFd, POLLIN, 0});
        int timeoutMs = -1;
        const auto now = Clock::now();
        for (const Lingering &entry : lingering) {
            fds.push_back({entry.fd, POLLIN, 0});
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(entry.until - now).count();
            const int wait = left < 0 ? 0 : int(left) + 1;
            timeoutMs = timeoutMs < 0 ? wait : std::min(timeoutMs, wait);
        }
        const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
        if (ready < 0 && errno != EINTR)
            break;
        if (stopping.load() || (fds[0].revents & POLLIN))
            break;

        // Lingering refusals: drop what the client still sends; close at its end or at the deadline.
        const auto after = Clock::now();
        std::vector<Lingering> keep;
        for (size_t i = 0; i < lingering.size(); ++i) {
            const Lingering &entry = lingering[i];
            bool done = after >= entry.until;
            if (!done && (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) {
                char scratch[4096];
                ssize_t n;
                while ((n = ::recv(entry.fd, scratch, sizeof scratch, MSG_DONTWAIT)) > 0) {}
                done = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            }
            if (done)
                ::close(entry.fd);
            else
                keep.push_back(entry);
        }
        lingering.swap(keep);

        if (ready > 0 && (fds[1].revents & POLLIN))
            accept();
    }
    for (const Lingering &entry : lingering)
        ::close(entry.fd);
    lingering.clear();
}

void Server::Impl::reapFinished()
{
    std::vector<std::shared_ptr<Connection>> done;
    {
        zq::MutexLock lock(mutex);
        for (auto it = connections.begin(); it != connections.end();) {
            if ((*it)->finished) {
                done.push_back(*it);
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto &connection : done)
        connection->thread.join();
}

void Server::Impl::accept()
{
    reapFinished();
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr *>(&peer), &peerLength, SOCK_CLOEXEC);
    if (fd < 0) {
        // Out of descriptors the pending connection stays pending and poll() reports it again at
        // once: pause rather than spin until sessions end and free some.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return;  // otherwise the client gave up meanwhile
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    const QString peerName = peerText(peer);

    zq::MutexLock lock(mutex);
    if (active >= options.maxConnections) {
        lock.unlock();
        qCWarning(lcNet).noquote() << QStringLiteral("connection from %1 refused: %2 connections are being served")
                                          .arg(peerName)
                                          .arg(options.maxConnections);
        refuse(fd);
        return;
    }
    auto connection = std::make_shared<Connection>();
    connection->fd = fd;
    connection->number = ++accepted;
    connection->peer = peerName;
    ++active;
    connections.push_back(connection);
    try {
        connection->thread = std::thread([this, connection] { serve(connection); });
    } catch (const std::system_error &e) {
        connections.pop_back();
        --active;
        lock.unlock();
        qCCritical(lcNet).noquote() << QStringLiteral("connection from %1 refused: no thread for it (%2)")
                                           .arg(peerName, QString::fromLocal8Bit(e.what()));
        refuse(fd);
        return;
    }
    changed.notify_all();
}

void Server::Impl::refuse(int fd)
{
    setNonBlocking(fd);
    const QByteArray reply = wire::encodeFrame(wire::errorReply(
        0, QStringLiteral("the server is busy: it serves at most %1 connections").arg(options.maxConnections)));
    ::send(fd, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    if (lingering.size() >= kMaxLingering) {
        ::close(fd);
        return;
    }
    lingering.push_back({fd, Clock::now() + kLingerTime});
}

void Server::Impl::linger(int fd) const
{
    ::shutdown(fd, SHUT_WR);
    const auto until = Clock::now() + kLingerTime;
    char scratch[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return;
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        const int ready = ::poll(fds, 2, int(std::min<qint64>(left, kLingerQuietMs)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (fds[1].revents & POLLIN))
            return;
        const ssize_t n = ::recv(fd, scratch, sizeof scratch, 0);
        if (n == 0 || (n < 0 && errno != EINTR))
            return;
    }
}

// The board's events as frames without an id (docs/protocol.md, "Board events").
QByteArray encodeEvents(const std::vector<zq::module::TableEvent> &events)
{
    QByteArray frames;
    for (const zq::module::TableEvent &event : events) {
        QCborMap frame;
        frame.insert(QStringLiteral("event"), QStringLiteral("tables"));
        frame.insert(QStringLiteral("table"), event.table);
        if (event.everything) {
            frame.insert(QStringLiteral("all"), true);
        } else {
            QCborArray ids;
            for (const qint64 row : event.rows)
                ids.append(row);
            frame.insert(QStringLiteral("ids"), ids);
        }
        frames += wire::encodeFrame(frame);
    }
    return frames;
}

QByteArray Server::Impl::encodeReply(const QCborMap &reply) const
{
    QByteArray frame = wire::encodeFrame(reply);
    if (frame.size() - wire::kHeaderBytes > options.maxFrameBytes) {
        // The client would refuse it anyway; tell it why instead.
        const qint64 id = reply.value(QStringLiteral("id")).toInteger();
        frame = wire::encodeFrame(wire::errorReply(
            id,
            QStringLiteral("the reply of %1 bytes exceeds the frame limit of %2 bytes; ask for fewer rows")
                .arg(frame.size() - wire::kHeaderBytes)
                .arg(options.maxFrameBytes)));
    }
    return frame;
}

// The connection's first byte tells TLS from plain: a TLS connection is served after its
// handshake, a plain one only where plain connections are allowed (otherwise it is told why, in
// a frame it can read, and closed). False with the reason the connection ends.
bool Server::Impl::openStream(ConnectionStream &stream, int fd, QString *why) const
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
    int ready;
    while ((ready = ::poll(fds, 2, kHandshakeMs)) < 0 && errno == EINTR) {}
    if (ready == 0) {
        *why = QStringLiteral("nothing came within %1 s").arg(kHandshakeMs / 1000);
        return false;
    }
    if (ready < 0 || (fds[1].revents & POLLIN)) {
        *why = ready < 0 ? systemError("poll") : QStringLiteral("the server stops");
        return false;
    }
    unsigned char first = 0;
    const ssize_t n = ::recv(fd, &first, 1, MSG_PEEK);
    if (n <= 0) {
        *why = n == 0 ? QStringLiteral("the client closed the connection") : systemError("recv");
        return false;
    }
    if (first == kTlsHandshakeByte)
        return stream.accept(*options.tls, kHandshakeMs, why);
    if (options.allowPlain)
        return true;
    stream.writeAll(wire::encodeFrame(wire::errorReply(
        0, QStringLiteral("this server takes encrypted (TLS) connections only; plain TCP is refused"))));
    linger(fd);
    *why = QStringLiteral("refused: a connection without TLS (plain connections are not allowed)");
    return false;
}

void Server::Impl::serve(const std::shared_ptr<Connection> &connection)
{
    // OpenSSL writes to the socket without MSG_NOSIGNAL: a peer gone must be an error, not a signal.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    const int fd = connection->fd;
    const zq::log::ThreadContext logContext(QStringLiteral("#%1 %2").arg(connection->number).arg(connection->peer));
    const auto openedAt = Clock::now();
    qint64 requests = 0;
    QString ending = QStringLiteral("the client closed the connection");
    ConnectionStream stream(fd);
    if (!openStream(stream, fd, &ending)) {
        qCWarning(lcNet).noquote() << QStringLiteral("connection from %1 not served: %2").arg(connection->peer, ending);
    } else {
        qCInfo(lcNet).noquote()
            << QStringLiteral("session opened from %1 (%2)").arg(connection->peer, stream.protocol());
        serveStream(stream, fd, &requests, &ending);
        const auto lasted = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - openedAt).count();
        qCInfo(lcNet).noquote() << QStringLiteral("session closed: %1; %2 requests in %3 s")
                                       .arg(ending)
                                       .arg(requests)
                                       .arg(double(lasted) / 1000.0, 0, 'f', 1);
    }
    bool last = false;
    {
        zq::MutexLock lock(mutex);
        ::close(fd);
        connection->fd = -1;
        connection->finished = true;
        --active;
        last = active == 0;
        changed.notify_all();
    }
    if (last && options.lastSessionEnded && !stopping.load())
        options.lastSessionEnded();
}

void Server::Impl::serveStream(ConnectionStream &stream, int fd, qint64 *requestCount, QString *endingText)
{
    qint64 &requests = *requestCount;
    QString &ending = *endingText;
    {
        Dispatcher dispatcher(factory);
        wire::FrameDecoder decoder(options.maxFrameBytes);
        // Not filled in advance: an idle session's pages of it are only those its requests used.
        const std::unique_ptr<char[]> buffer(new char[kReadChunk]);
        bool running = true;
        // Sends what the session's event queue holds; false when the client is gone.
        auto sendEvents = [&](const std::shared_ptr<zq::module::EventQueue> &events) {
            if (!events)
                return true;
            const std::vector<zq::module::TableEvent> waiting = events->take();
            return waiting.empty() || stream.writeAll(encodeEvents(waiting));
        };
        while (running && !stopping.load()) {
            const std::shared_ptr<zq::module::EventQueue> events = dispatcher.events();
            pollfd fds[3] = {{fd, POLLIN, 0}, {wakeRead, POLLIN, 0}, {events ? events->waitFd() : -1, POLLIN, 0}};
            // Between requests the session still ends what is due (open queries past their time).
            // Bytes TLS has already decrypted do not wake poll(): read them first.
            const int ready = stream.hasBuffered() ? 1 : ::poll(fds, 3, dispatcher.msUntilHousekeeping());
            if (stream.hasBuffered())
                fds[0].revents = POLLIN;
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                ending = systemError("poll");
                break;
            }
            if (ready == 0) {
                dispatcher.housekeeping();
                continue;
            }
            if (fds[1].revents & POLLIN) {
                ending = QStringLiteral("the server stops");
                break;
            }
            if ((fds[2].revents & POLLIN) && !sendEvents(events)) {
                ending = systemError("the connection broke: events could not be sent");
                break;
            }
            if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const qint64 n = stream.read(buffer.get(), kReadChunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ending = systemError("the connection broke: recv");
            if (n <= 0)
                break;  // the client closed the connection, or it broke
            decoder.append(QByteArrayView(buffer.get(), n));
            for (;;) {
                QCborMap request;
                QString error;
                const auto result = decoder.next(&request, &error);
                if (result == wire::FrameDecoder::Result::NeedMore) {
                    // Every request read so far is answered; if the client sent nothing more,
                    // the session waits with as little memory as it can.
                    if (!stream.hasBuffered())
                        dispatcher.idle();
                    break;
                }
                if (result == wire::FrameDecoder::Result::Error) {
                    qCWarning(lcNet).noquote() << QStringLiteral("protocol breach: %1").arg(zq::log::clipped(error));
                    ending = QStringLiteral("closed after a protocol breach");
                    stream.writeAll(wire::encodeFrame(wire::errorReply(0, error)));
                    stream.closeNotify();
                    linger(fd);
                    running = false;
                    break;
                }
                ++requests;
                const Dispatcher::Outcome outcome = dispatcher.handle(request);
                if (options.dropReplyForTesting && options.dropReplyForTesting(request)) {
                    running = false;
                    break;
                }
                if (!stream.writeAll(encodeReply(outcome.reply))) {
                    ending = systemError("the reply could not be sent");
                    running = false;
                    break;
                }
                // Without a descriptor to wait on, the events go after each reply.
                if (const auto events = dispatcher.events(); events && events->waitFd() < 0 && !sendEvents(events)) {
                    ending = systemError("the connection broke: events could not be sent");
                    running = false;
                    break;
                }
                if (outcome.close) {
                    ending = QStringLiteral("closed after a protocol breach");
                    stream.closeNotify();
                    linger(fd);
                    running = false;
                    break;
                }
                if (stopping.load()) {
                    ending = QStringLiteral("the server stops");
                    running = false;
                    break;
                }
            }
        }
        // The session (and its database connections) goes before the connection counts as gone.
        dispatcher.reset();
    }
}

void Server::Impl::closeFds()
{
    if (listenFd >= 0)
        ::close(listenFd);
    if (wakeRead >= 0)
        ::close(wakeRead);
    if (wakeWrite >= 0)
        ::close(wakeWrite);
    listenFd = wakeRead = wakeWrite = -1;
}

Server::Server(HandlerFactory factory) : impl_(std::make_unique<Impl>()) { impl_->factory = std::move(factory); }

Server::~Server() { stop(); }

bool Server::listen(const ListenOptions &options, QString *error)
{
    if (impl_->listener.joinable()) {
        if (error)
            *error = QStringLiteral("the server is already listening");
        return false;
    }
    impl_->options = options;
    if (!impl_->options.tls) {
        impl_->options.tls = TlsServerContext::ephemeral(error);
        if (!impl_->options.tls)
            return false;
    }
    impl_->stopping = false;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        if (error)
            *error = systemError("pipe");
        return false;
    }
    impl_->wakeRead = pipeFds[0];
    impl_->wakeWrite = pipeFds[1];
    if (!impl_->openListener(error)) {
        impl_->closeFds();
        return false;
    }
    try {
        impl_->listener = std::thread([impl = impl_.get()] { impl->runListener(); });
    } catch (const std::system_error &e) {
        if (error)
            *error = QStringLiteral("cannot start the listener: %1").arg(QString::fromLocal8Bit(e.what()));
        impl_->closeFds();
        return false;
    }
    qCInfo(lcNet).noquote() << QStringLiteral("listening on %1 (at most %2 connections, frames up to %3 bytes)")
                                   .arg(listeningText(impl_->boundAddress, impl_->boundPort))
                                   .arg(options.maxConnections)
                                   .arg(options.maxFrameBytes);
    return true;
}

quint16 Server::port() const { return impl_->boundPort; }

QString Server::fingerprint() const { return impl_->options.tls ? impl_->options.tls->fingerprint() : QString(); }

QHostAddress Server::address() const { return impl_->boundAddress; }

void Server::stop()
{
    if (!impl_->listener.joinable())
        return;
    impl_->stopping = true;
    qCInfo(lcNet).noquote() << QStringLiteral("stopping: %1 sessions open").arg(connectionCount());
    const char byte = 1;
    while (::write(impl_->wakeWrite, &byte, 1) < 0 && errno == EINTR) {}
    impl_->listener.join();

    std::list<std::shared_ptr<Connection>> connections;
    {
        zq::MutexLock lock(impl_->mutex);
        for (const auto &connection : impl_->connections) {
            if (connection->fd >= 0)
                ::shutdown(connection->fd, SHUT_RDWR);
        }
        connections.swap(impl_->connections);
    }
    for (const auto &connection : connections)
        connection->thread.join();
    impl_->closeFds();
    impl_->boundPort = 0;
    qCInfo(lcNet) << "stopped";
}

int Server::connectionCount() const
{
    zq::MutexLock lock(impl_->mutex);
    return impl_->active;
}

bool Server::waitForConnectionCount(int count, int timeoutMs) const
{
    zq::MutexLock lock(impl_->mutex);
    return lock.waitFor(impl_->changed, std::chrono::milliseconds(timeoutMs),
                        [&]() ZQ_REQUIRES(impl_->mutex) { return impl_->active == count; });
}

QString listeningText(const QHostAddress &address, quint16 port)
{
    QString host = address.toString();
    if (address == QHostAddress::Any || host.isEmpty())
        host = QStringLiteral("*");
    else if (address.protocol() == QAbstractSocket::IPv6Protocol)
        host = QStringLiteral("[%1]").arg(host);
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

}  // namespace zq::net
