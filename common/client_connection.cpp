/*
 * Speaks the client side of a CBOR request/reply protocol over plain TCP or TLS. open() connects,
 * pins a TLS server's certificate through a trust check, and sends an "open" request naming a
 * module. Each typed method (call, fetch, execute, apply, unit, fetchBlob and the cursor requests)
 * builds a map with an "op", sends it through request(), and turns the raw reply into its own
 * result type. Impl holds the socket, the frame decoder, the request ids and the lost flag;
 * exchangeOnce() writes one frame and reads frames until its reply arrives, handing unasked event
 * frames to the event handler. request() sends a request again after a lost connection only when
 * the request is repeatable and a reconnect hook is set, and only within a time window.
 */
#include "common/client_connection.h"

#include "common/wire.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QMutex>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>

namespace zq {

namespace {

// request() checks error text for this prefix, so every loss message built here starts with it.
const QString kConnectionLost = QStringLiteral("connection lost");
const QString kNotConnected = QStringLiteral("not connected");

// Every result type is built with ok false and the message; callers return this directly.
template <typename Result>
Result failure(const QString &message)
{
    Result result;
    result.ok = false;
    result.error = message;
    return result;
}

// Keeps the lost flag, so a caller can tell a broken transport from a server that answered with an
// error.
template <typename Result>
Result failureFrom(const RawReply &raw)
{
    Result result = failure<Result>(raw.error);
    result.lost = raw.lost;
    return result;
}

QString malformedReply(const QString &why) { return QStringLiteral("malformed reply from the server: %1").arg(why); }

// The requests that may be sent again on a new connection after the first one was lost: those
// that write nothing, and writes the server recognises by their id.
bool repeatable(const QCborMap &body)
{
    const QString op = body.value(QStringLiteral("op")).toString();
    if (op == QLatin1String("fetch") || op == QLatin1String("fetchBlob"))
        return true;
    // Writes are repeated only when they carry a write id the server can recognise; an execute,
    // apply or unit without one is never sent twice.
    if (op == QLatin1String("apply") || op == QLatin1String("execute") || op == QLatin1String("unit"))
        return !body.value(QStringLiteral("wid")).toString().isEmpty();
    if (op == QLatin1String("call")) {
        // Methods that change nothing, or nothing twice (a bill number drawn twice leaves a gap,
        // never a number given twice).
        static const QStringList kRepeatable = {QStringLiteral("GetServerDate"), QStringLiteral("GetServerDateTime"),
                                                QStringLiteral("GetAccounts"),   QStringLiteral("GetTableNames"),
                                                QStringLiteral("ConnectAct"),    QStringLiteral("SetFilter"),
                                                QStringLiteral("NextBillNo"),    QStringLiteral("Login"),
                                                QStringLiteral("Resume")};
        // Matched without regard to case, so "getserverdate" is repeatable too.
        const QString method = body.value(QStringLiteral("method")).toString();
        for (const QString &name : kRepeatable) {
            if (method.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    // Every other op is never repeated; this includes fetchMore and close, whose cursors belong to
    // the lost connection.
    return false;
}

// The process-wide trust check and its lock; open() copies the check under the lock when its
// connection has no check of its own.
QMutex defaultTrustMutex;
TrustCheck &defaultTrust()
{
    static TrustCheck check;
    return check;
}

}  // namespace

struct ClientConnection::Impl {
    // True: a bare TCP socket with no certificate check.
    bool plain = false;
    TrustCheck trust;
    // Set only after the trust check accepts the certificate; stays empty on plain connections.
    QString fingerprint;
    std::unique_ptr<QTcpSocket> socket;
    bool open = false;
    bool lost = false;  // was open until the transport failed; cleared by open()
    // Ids start at 1, so a real reply never carries 0, the id the server uses to refuse a request.
    qint64 nextId = 1;
    // 120000 ms, i.e. two minutes, by default; setReplyTimeout() changes it.
    int replyTimeoutMs = 120000;
    // 256 << 20 = 268435456 bytes, given to each decoder made by open().
    qint64 maxFrameBytes = 256ll << 20;
    std::unique_ptr<wire::FrameDecoder> decoder;
    Reconnect reconnect;
    int reconnectWindowMs = 30000;
    // Set while the reconnect hook runs, so requests made by the hook itself are never retried.
    bool reconnecting = false;
    int reconnects = 0;
    // Counts each request frame sent, including those sent again after a reconnect.
    qint64 requests = 0;
    EventHandler events;

    // An unasked frame: an event, handed on. False for anything else.
    bool takeEvent(const QCborMap &frame)
    {
        // An event is a frame with no id and a text "event"; a frame with an id is a reply even if
        // it also names an event.
        if (frame.contains(QStringLiteral("id")) || !frame.value(QStringLiteral("event")).isString())
            return false;
        if (events)
            events(frame);
        return true;
    }

    // Marks the connection lost only if it was open, so dropping one that is already closed never
    // turns "not connected" into "connection lost".
    void drop(bool asLost)
    {
        if (socket) {
            socket->abort();
            socket.reset();
        }
        decoder.reset();
        if (open && asLost)
            lost = true;
        open = false;
    }

    // One request, one reply. Any transport or framing failure loses the connection: the
    // stream can no longer be trusted to be in step with the requests.
    RawReply exchange(const QCborMap &body, int timeoutMs)
    {
        // e.g. open before the call and closed after it because the read failed: lost. Never
        // opened: not lost, and the message is "not connected".
        const bool wasOpen = open && socket;
        RawReply reply = exchangeOnce(body, timeoutMs);
        // Lost: it was open and is no longer, or it had been lost before.
        reply.lost = !reply.ok && !open && (wasOpen || lost);
        return reply;
    }

    RawReply exchangeOnce(QCborMap body, int timeoutMs)
    {
        if (!open || !socket)
            return failure<RawReply>(lost ? kConnectionLost : kNotConnected);
        // The id is used up even if the write then fails; the next request takes the next number.
        const qint64 id = nextId++;
        ++requests;
        body.insert(QStringLiteral("id"), id);
        const QByteArray frame = wire::encodeFrame(body);
        // A negative timeout waits without limit; one deadline covers both writing and reading.
        QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));

        // A short write leaves the stream out of step, so it counts as a loss, like any transport
        // failure.
        if (socket->write(frame) != frame.size()) {
            drop(true);
            return failure<RawReply>(kConnectionLost);
        }
        while (socket->bytesToWrite() > 0) {
            if (!socket->waitForBytesWritten(int(qMin<qint64>(deadline.remainingTime(), INT_MAX)))) {
                const bool timedOut = socket->error() == QAbstractSocket::SocketTimeoutError;
                drop(true);
                return failure<RawReply>(timedOut ? noReplyMessage(timeoutMs) : kConnectionLost);
            }
        }

        QCborMap reply;
        // Events that come in ahead of the reply go to the handler, and the loop keeps reading
        // until a reply frame arrives.
        for (;;) {
            QString why;
            const auto result = decoder->next(&reply, &why);
            if (result == wire::FrameDecoder::Result::Frame) {
                if (takeEvent(reply))
                    continue;
                break;
            }
            if (result == wire::FrameDecoder::Result::Error) {
                drop(true);
                return failure<RawReply>(malformedReply(why));
            }
            // Waits only when nothing is buffered. An expired deadline (0 left) counts as a
            // timeout without another wait; no deadline (-1) waits without limit.
            if (socket->bytesAvailable() == 0) {
                const qint64 remaining = deadline.remainingTime();
                if (remaining == 0
                    || !socket->waitForReadyRead(remaining < 0 ? -1 : int(qMin<qint64>(remaining, INT_MAX)))) {
                    const bool timedOut = remaining == 0 || socket->error() == QAbstractSocket::SocketTimeoutError;
                    drop(true);
                    return failure<RawReply>(timedOut ? noReplyMessage(timeoutMs) : kConnectionLost);
                }
            }
            decoder->append(socket->readAll());
        }

        const wire::FieldReader read(reply);
        QString why;
        // A reply with no boolean "ok" cannot be read, so the connection is dropped rather than
        // left out of step.
        const std::optional<bool> ok = read.boolean("ok", &why);
        const QCborValue replyId = reply.value(QStringLiteral("id"));
        if (!ok) {
            drop(true);
            return failure<RawReply>(malformedReply(why));
        }
        // Id 0 with ok false is the server's protocol refusal: its message is passed on as is, and
        // the connection is dropped because the server closes it.
        if (!*ok && replyId.isInteger() && replyId.toInteger() == 0) {
            // The server refused the request as a breach of the protocol (or refused the
            // connection) and is closing it.
            RawReply refused = failure<RawReply>(read.text("error", nullptr, QString()).value_or(QString()));
            drop(true);
            return refused;
        }
        // A reply to any other id means the frames are out of step with the requests.
        if (!replyId.isInteger() || replyId.toInteger() != id) {
            drop(true);
            return failure<RawReply>(malformedReply(QStringLiteral("the reply answers another request")));
        }
        RawReply raw;
        raw.ok = *ok;
        if (raw.ok) {
            raw.result = reply.value(QStringLiteral("result"));
            // A successful reply without a result comes back as null, so callers never see
            // undefined.
            if (raw.result.isUndefined())
                raw.result = QCborValue(QCborValue::Null);
        } else {
            const std::optional<QString> message = read.text("error", &why);
            // An error reply with no readable text is reported as malformed, never with an empty
            // message.
            raw.error = message ? *message : malformedReply(why);
        }
        return raw;
    }

    // The text starts with the connection-lost prefix, so request() passes it on unchanged.
    static QString noReplyMessage(int timeoutMs)
    {
        return QStringLiteral("connection lost: no reply from the server within %1 ms").arg(timeoutMs);
    }
};

ClientConnection::ClientConnection() : impl_(std::make_unique<Impl>()) {}

// The socket is aborted when the connection is destroyed, not left to the socket's own destructor.
ClientConnection::~ClientConnection() { close(); }

// Connects, checks the certificate (TLS only), and then sends the "open" request, all within one
// deadline. Any failure drops the socket without marking it lost.
bool ClientConnection::open(const QString &host, quint16 port, const QString &module, int timeoutMs, QString *error)
{
    // Closing first clears any earlier loss, so a failed open reports its own error rather than
    // "connection lost".
    close();
    impl_->lost = false;
    auto fail = [&](const QString &message) {
        impl_->drop(false);
        if (error)
            *error = message;
        return false;
    };
    if (host.isEmpty())
        return fail(QStringLiteral("no server address"));

    impl_->fingerprint.clear();
    impl_->decoder = std::make_unique<wire::FrameDecoder>(impl_->maxFrameBytes);
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    // Gives at least 1 ms once the deadline has passed, so the waits below time out at once; -1
    // waits without limit.
    auto remainingMs = [&deadline] {
        const qint64 left = deadline.remainingTime();
        return left < 0 ? -1 : int(qMax<qint64>(1, qMin<qint64>(left, INT_MAX)));
    };
    if (impl_->plain) {
        impl_->socket = std::make_unique<QTcpSocket>();
        impl_->socket->connectToHost(host, port);
        if (!impl_->socket->waitForConnected(remainingMs()))
            return fail(
                QStringLiteral("cannot connect to %1:%2: %3").arg(host).arg(port).arg(impl_->socket->errorString()));
    } else {
        // The connection's own check wins; otherwise the process-wide one is copied under its
        // lock.
        TrustCheck trust = impl_->trust;
        if (!trust) {
            QMutexLocker lock(&defaultTrustMutex);
            trust = defaultTrust();
        }
        if (!trust)
            return fail(QStringLiteral("cannot check the certificate of %1:%2: no known servers to check it against")
                            .arg(host)
                            .arg(port));
        auto socket = std::make_unique<QSslSocket>();
        QSslSocket *tls = socket.get();
        impl_->socket = std::move(socket);
        QSslConfiguration configuration = tls->sslConfiguration();
        configuration.setProtocol(QSsl::TlsV1_2OrLater);
        tls->setSslConfiguration(configuration);
        // The certificate is self-signed: no authority vouches for it. The trust check below pins it.
        tls->setPeerVerifyMode(QSslSocket::QueryPeer);
        tls->connectToHostEncrypted(host, port);
        if (!tls->waitForConnected(remainingMs()))
            return fail(QStringLiteral("cannot connect to %1:%2: %3").arg(host).arg(port).arg(tls->errorString()));
        if (!tls->waitForEncrypted(remainingMs()))
            return fail(QStringLiteral("no encrypted connection to %1:%2: %3").arg(host).arg(port).arg(tls->errorString()));
        const QSslCertificate certificate = tls->peerCertificate();
        if (certificate.isNull())
            return fail(QStringLiteral("the server at %1:%2 showed no certificate").arg(host).arg(port));
        ServerIdentity identity;
        identity.host = host;
        identity.port = port;
        // The certificate's SHA-256 digest as hex, normalised; if normalising gives nothing, the
        // trust check sees an empty fingerprint.
        identity.fingerprint = normalizedFingerprint(
                                   QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex()))
                                   .value_or(QString());
        QString refusal;
        if (!trust(identity, &refusal))
            return fail(refusal.isEmpty() ? QStringLiteral("the server's certificate is not trusted") : refusal);
        impl_->fingerprint = identity.fingerprint;
    }
    // Turns off delayed sending, so small request frames go out at once.
    impl_->socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Must be set before the exchange, which refuses to send on a connection that is not open.
    impl_->open = true;

    QCborMap body;
    body.insert(QStringLiteral("op"), QStringLiteral("open"));
    body.insert(QStringLiteral("module"), module);
    const qint64 remaining = deadline.remainingTime();
    // The "open" request gets only what is left of the connect deadline, at least 1 ms.
    const RawReply reply = impl_->exchange(body, remaining < 0 ? -1 : int(qMax<qint64>(1, remaining)));
    // A refused "open" still goes through fail(), so the socket is dropped and open stays false.
    if (!reply.ok)
        return fail(reply.error);
    return true;
}

bool ClientConnection::isOpen() const { return impl_->open; }

void ClientConnection::setPlain(bool plain) { impl_->plain = plain; }

void ClientConnection::setTrust(TrustCheck check) { impl_->trust = std::move(check); }

void ClientConnection::setDefaultTrust(TrustCheck check)
{
    QMutexLocker lock(&defaultTrustMutex);
    defaultTrust() = std::move(check);
}

// Empty while closed and on plain connections.
QString ClientConnection::serverFingerprint() const { return impl_->open ? impl_->fingerprint : QString(); }

void ClientConnection::setEventHandler(EventHandler handler) { impl_->events = std::move(handler); }

// Null when not open; callers watch this device's signals to know when to call readEvents().
QIODevice *ClientConnection::device() const { return impl_->open ? impl_->socket.get() : nullptr; }

// Handles only event frames; a reply frame here has no request waiting for it, so it counts as a
// loss. With timeoutMs ≤ 0 it reads only what is already buffered.
bool ClientConnection::readEvents(int timeoutMs)
{
    Impl &d = *impl_;
    if (!d.open || !d.socket)
        return false;
    // Lost without dropping the socket: this may run inside one of its signals.
    auto lose = [&d] {
        d.socket->abort();
        d.open = false;
        d.lost = true;
        return false;
    };
    // A wait that merely times out is not a loss; any other read error is.
    if (d.socket->bytesAvailable() == 0 && timeoutMs > 0 && !d.socket->waitForReadyRead(timeoutMs)
        && d.socket->error() != QAbstractSocket::SocketTimeoutError)
        return lose();
    d.decoder->append(d.socket->readAll());
    for (;;) {
        QCborMap frame;
        QString why;
        const auto result = d.decoder->next(&frame, &why);
        if (result == wire::FrameDecoder::Result::NeedMore)
            break;
        // A reply nobody waits for, or garbage: the stream is out of step.
        if (result == wire::FrameDecoder::Result::Error || !d.takeEvent(frame))
            return lose();
    }
    // Checked after draining, so events that came before a disconnect still reach the handler.
    if (d.socket->state() != QAbstractSocket::ConnectedState)
        return lose();
    return true;
}

// Clears the lost flag, so later requests report "not connected" rather than "connection lost".
void ClientConnection::close()
{
    impl_->drop(false);
    impl_->lost = false;
}

void ClientConnection::setReplyTimeout(int ms) { impl_->replyTimeoutMs = ms; }

void ClientConnection::setMaxFrameBytes(qint64 bytes) { impl_->maxFrameBytes = bytes; }

// Sends once and returns at once unless the reply was lost, a reconnect hook is set, no reconnect
// is already running and the request is repeatable.
RawReply ClientConnection::request(const QCborMap &body)
{
    RawReply reply = impl_->exchange(body, impl_->replyTimeoutMs);
    if (reply.ok || !reply.lost || !impl_->reconnect || impl_->reconnecting || !repeatable(body))
        return reply;
    // The retry window starts at the first loss and bounds the whole series of reconnect attempts.
    QDeadlineTimer window(impl_->reconnectWindowMs);
    // Pauses grow as 50, 100, 200, 400, 800, then 1000 ms each, and are cut short by the end of
    // the window.
    int pauseMs = 50;
    QString why = reply.error;
    for (;;) {
        QString error;
        impl_->reconnecting = true;
        // The hook gets this connection to reopen; while it runs, reconnecting keeps requests sent
        // by the hook from retrying.
        const bool back = impl_->reconnect(*this, &error);
        impl_->reconnecting = false;
        if (back) {
            ++impl_->reconnects;
            RawReply again = impl_->exchange(body, impl_->replyTimeoutMs);
            // Any reply that is not a loss is returned, including the server's refusal of the
            // request.
            if (!again.lost)
                return again;
            why = again.error;
        } else {
            // A failed hook leaves the connection closed but marked lost, so the message stays
            // "connection lost".
            close();
            impl_->lost = true;
            why = error;
        }
        const qint64 remaining = window.remainingTime();
        if (remaining == 0)
            break;
        QThread::msleep(ulong(remaining < 0 ? pauseMs : qMin<qint64>(pauseMs, remaining)));
        pauseMs = qMin(pauseMs * 2, 1000);
    }
    // e.g. "timeout" becomes "connection lost: timeout"; messages already starting with the prefix
    // are kept.
    reply.error = why.startsWith(kConnectionLost) ? why : kConnectionLost + QStringLiteral(": ") + why;
    return reply;
}

void ClientConnection::setReconnect(Reconnect reconnect, int windowMs)
{
    impl_->reconnect = std::move(reconnect);
    impl_->reconnectWindowMs = windowMs;
}

int ClientConnection::reconnectCount() const { return impl_->reconnects; }

qint64 ClientConnection::requestCount() const { return impl_->requests; }

// 32 hex digits with no braces or dashes, used as the write id that makes a write repeatable.
QString ClientConnection::newWriteId() { return QUuid::createUuid().toString(QUuid::Id128); }

// Arguments travel as a CBOR array in order; a returned value of a type the wire layer does not
// know counts as a malformed reply.
CallResult ClientConnection::call(const QString &method, const QVariantList &args)
{
    QCborMap body;
    body.insert(QStringLiteral("op"), QStringLiteral("call"));
    body.insert(QStringLiteral("method"), method);
    QCborArray cborArgs;
    for (const QVariant &arg : args)
        cborArgs.append(wire::valueToCbor(arg));
    body.insert(QStringLiteral("args"), cborArgs);
    const RawReply raw = request(body);
    if (!raw.ok)
        return failureFrom<CallResult>(raw);
    std::optional<QVariant> value = wire::valueFromCbor(raw.result);
    if (!value)
        return failure<CallResult>(malformedReply(QStringLiteral("the method's value has an unknown type")));
    CallResult result;
    result.ok = true;
    result.value = std::move(*value);
    return result;
}

namespace {

// Named parameters are always sent, even as an empty map; positional ones only when there are
// some.
void insertParameters(QCborMap &body, const QVariantMap &params, const QVariantList &positional)
{
    QCborMap named;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        named.insert(it.key(), wire::scalarToCbor(it.value()));
    body.insert(QStringLiteral("params"), named);
    if (!positional.isEmpty())
        body.insert(QStringLiteral("positional"), wire::rowToCbor(Row(positional.begin(), positional.end())));
}

FetchResult fetchResultFrom(const RawReply &raw)
{
    if (!raw.ok)
        return failureFrom<FetchResult>(raw);
    QString why;
    std::optional<DataPacket> packet = wire::dataPacketFromCbor(raw.result, &why);
    if (!packet)
        return failure<FetchResult>(malformedReply(why));
    FetchResult result;
    result.ok = true;
    result.packet = std::move(*packet);
    return result;
}

}  // namespace

// With an empty statement the key is left out rather than sent empty.
FetchResult ClientConnection::fetch(const QString &provider, const QString &statement, const QVariantMap &params,
                                    const QVariantList &positional, int rows)
{
    QCborMap body;
    body.insert(QStringLiteral("op"), QStringLiteral("fetch"));
    body.insert(QStringLiteral("provider"), provider);
    if (!statement.isEmpty())
        body.insert(QStringLiteral("statement"), statement);
    insertParameters(body, params, positional);
    body.insert(QStringLiteral("rows"), rows);
    return fetchResultFrom(request(body));
}

// Not repeatable: after a lost connection the cursor does not carry over.
FetchResult ClientConnection::fetchMore(qint64 cursor, int rows)
{
    QCborMap body;
    body.insert(QStringLiteral("op"), QStringLiteral("fetchMore"));
    body.insert(QStringLiteral("cursor"), cursor);
    body.insert(QStringLiteral("rows"), rows);
    return fetchResultFrom(request(body));
}

RequestResult ClientConnection::closeCursor(qint64 cursor)
{
    QCborMap body;
    body.insert(QStringLiteral("op"), QStringLiteral("close"));
    body.insert(QStringLiteral("cursor"), cursor);
    const RawReply raw = request(body);
    RequestResult result;
    result.ok = raw.ok;
    result.error = raw.error;
    result.lost = raw.lost;
    return result;
}

// No write id: this execute is never sent again after a lost connection.
ExecuteResult ClientConnection::execute(const QString &provider, const QString &statement, const QVariantMap &params,
                                        const QVariantList &positional)
{
    return execute(provider, statement, params, positional, QString());
}

ExecuteResult ClientConnection::execute(const QString &provider, const QString &statement, const QVariantMap &params,
                                        const QVariantList &positional, const QString &wid)
{
    QCborMap body;
    body.insert(QStringLiteral("op"), QStringLiteral("execute"));
    if (!wid.isEmpty())
        body.insert(QStringLiteral("wid"), wid);
    body.insert(QStringLiteral("provider"), provider);
    body.insert(QStringLiteral("statement"), statement);
    insertParameters(body, params, positional);
    const RawReply raw = request(body);
    if (!raw.ok)
        return failureFrom<ExecuteResult>(raw);
    // The execute result must be a map with an integer rowsAffected; anything else is reported as
    // malformed.
    if (!raw.result.isMap())
        return failure<ExecuteResult>(malformedReply(QStringLiteral("the result of execute must be a map")));
    const QCborMap resultMap = raw.result.toMap();
    QString why;
    const std::optional<qint64> affected = wire::FieldReader(resultMap).integer("rowsAffected", &why);
    if (!affected)
        return failure<ExecuteResult>(malformedReply(why));
    ExecuteResult result;
    result.ok = true;
    result.rowsAffected = *affected;
    return result;
}

// No write id: this apply is never sent again after a lost connection.
ApplyReply ClientConnection::apply(const QString &provider, const ChangePacket &delta, int maxErrors)
{
    return apply(provider, delta, maxErrors, QString());
}

ApplyReply ClientConnection::apply(const QString &provider, const ChangePacket &delta, int maxErrors,
                                   const QString &wid)
{
    QCborMap body;
    body.insert(QStringLiteral("op"), QStringLiteral("apply"));
    if (!wid.isEmpty())
        body.insert(QStringLiteral("wid"), wid);
    body.insert(QStringLiteral("provider"), provider);
    body.insert(QStringLiteral("delta"), wire::changePacketToCbor(delta));
    body.insert(QStringLiteral("maxErrors"), maxErrors);
    const RawReply raw = request(body);
    if (!raw.ok)
        return failureFrom<ApplyReply>(raw);
    QString why;
    std::optional<ApplyResult> applied = wire::applyResultFromCbor(raw.result, &why);
    if (!applied)
        return failure<ApplyReply>(malformedReply(why));
    ApplyReply result;
    result.ok = true;
    result.result = std::move(*applied);
    return result;
}

// "op" is inserted after the conversion, so it overrides any "op" the converted unit may carry.
UnitReply ClientConnection::unit(const WriteUnit &unit)
{
    QCborMap body = wire::writeUnitToCbor(unit);
    body.insert(QStringLiteral("op"), QStringLiteral("unit"));
    const RawReply raw = request(body);
    if (!raw.ok)
        return failureFrom<UnitReply>(raw);
    QString why;
    std::optional<UnitResult> result = wire::unitResultFromCbor(raw.result, &why);
    if (!result)
        return failure<UnitReply>(malformedReply(why));
    UnitReply reply;
    reply.ok = true;
    reply.result = std::move(*result);
    return reply;
}

// A negative length leaves the length key out; the upgrade asks for ranges of 61440 bytes, or one
// byte more than a signature.
BlobResult ClientConnection::fetchBlob(const QString &provider, const QString &table, const QVariantMap &keys,
                                       const QString &field, qint64 offset, qint64 length)
{
    QCborMap body;
    body.insert(QStringLiteral("op"), QStringLiteral("fetchBlob"));
    body.insert(QStringLiteral("provider"), provider);
    body.insert(QStringLiteral("table"), table);
    QCborMap cborKeys;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        cborKeys.insert(it.key(), wire::scalarToCbor(it.value()));
    body.insert(QStringLiteral("keys"), cborKeys);
    body.insert(QStringLiteral("field"), field);
    body.insert(QStringLiteral("offset"), offset);
    if (length >= 0)
        body.insert(QStringLiteral("length"), length);
    const RawReply raw = request(body);
    if (!raw.ok)
        return failureFrom<BlobResult>(raw);
    // Bytes, text and null are the only accepted values; null passes through as an invalid
    // QVariant.
    if (!raw.result.isNull() && !raw.result.isByteArray() && !raw.result.isString())
        return failure<BlobResult>(malformedReply(QStringLiteral("a blob must be bytes, text or null")));
    BlobResult result;
    result.ok = true;
    result.value = wire::scalarFromCbor(raw.result).value_or(QVariant());
    return result;
}

// Examples: "[::1]:9000" gives ::1 and port 9000; "db:7000" gives db and 7000; "fe80::1" is taken
// whole as the host with the default port; "db:" and "[::1" give nothing.
std::optional<ServerAddress> parseServerAddress(const QString &text, quint16 defaultPort)
{
    const QString trimmed = text.trimmed();
    ServerAddress address;
    address.port = defaultPort;
    QString portText;
    if (trimmed.startsWith(QLatin1Char('['))) {
        const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        address.host = trimmed.mid(1, close - 1);
        const QString rest = trimmed.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return std::nullopt;
            portText = rest.mid(1);
            if (portText.isEmpty())
                return std::nullopt;
        }
    } else if (trimmed.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
        address.host = trimmed.left(colon);
        portText = trimmed.mid(colon + 1);
        if (portText.isEmpty())
            return std::nullopt;
    } else {
        // No colon, or several: a bare IPv6 address carries no port.
        address.host = trimmed;
    }
    // Space before the colon is dropped: "db :7000" gives host "db".
    address.host = address.host.trimmed();
    if (address.host.isEmpty())
        return std::nullopt;
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint port = portText.trimmed().toUInt(&ok);
        // Port 0, anything above 65535, and text that is not a number all give nothing.
        if (!ok || port == 0 || port > 65535)
            return std::nullopt;
        address.port = quint16(port);
    }
    return address;
}

}  // namespace zq
