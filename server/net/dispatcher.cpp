/*
 * Turns each decoded request map into a call on the connection's handler and a reply map. It
 * checks the id and the op, requires "open" first to build the handler through the factory, reads
 * and validates each op's fields with FieldReader, and wraps the handler's outcome in okReply or
 * errorReply. A missing id, an unknown op or a request before "open" is a breach: its Outcome has
 * `close` set, so the server ends the connection. Refused fields and failing handler calls get an
 * error reply and leave the connection open. Exceptions from the factory and the handler become
 * replies instead of escaping, and log lines name the op and its target but never its arguments.
 */
#include "server/net/dispatcher.h"

#include "common/wire.h"
#include "server/log/log.h"
#include "server/net/logging.h"

#include <exception>
#include <limits>

#ifndef ZQ_VERSION
// Used when the build does not define a version; serverVersion reports it in the "open" reply.
#define ZQ_VERSION "0"
#endif

namespace zq::net {

namespace {

using wire::FieldReader;

// A breach of the protocol: the reply, then the connection closes.
Dispatcher::Outcome breach(qint64 id, const QString &message)
{
    // Only the log line is clipped; the reply carries the whole message.
    qCWarning(lcNet).noquote() << QStringLiteral("protocol breach: %1").arg(zq::log::clipped(message));
    return {wire::errorReply(id, message), true};
}

// What a request is about, for the log: "call Login", "fetch pCY_Room", "fetchMore". Never its
// arguments, parameters or statement: a Login carries a password.
QString subjectOf(const QString &op, const QCborMap &request)
{
    // The first string field in this order wins, so {"method":"Login"} gives "call Login". Its
    // value is clipped to 80 characters.
    for (const char *field : {"method", "provider", "module"}) {
        const QCborValue value = request.value(QLatin1String(field));
        if (value.isString())
            return QStringLiteral("%1 %2").arg(op, zq::log::clipped(value.toString(), 80));
    }
    return op;
}

// Keeps a failed outcome with an empty error from producing an empty error reply.
QString failedMessage(const QString &error) { return error.isEmpty() ? QStringLiteral("the request failed") : error; }

// Module names as the server publishes them; any other spelling of these is answered with
// this one.
QString canonicalModule(const QString &module)
{
    // "lmrs.DATAS" becomes "Lmrs.datas". Any other module is returned as sent, and the factory
    // always receives the client's own spelling.
    for (const QString &known : {QStringLiteral("Lmrs.datas"), QStringLiteral("Lmrs.DatasBb")}) {
        if (module.compare(known, Qt::CaseInsensitive) == 0)
            return known;
    }
    return module;
}

std::optional<int> rowCount(const FieldReader &read, QString *error)
{
    // An absent "rows" field reads as -1.
    const std::optional<qint64> rows = read.integer("rows", error, -1);
    if (!rows)
        return std::nullopt;
    // A value such as 3,000,000,000 is refused here rather than wrapped by the int conversion.
    if (*rows < std::numeric_limits<int>::min() || *rows > std::numeric_limits<int>::max()) {
        *error = QStringLiteral("field \"rows\" is out of range");
        return std::nullopt;
    }
    return int(*rows);
}

std::optional<zq::db::Parameters> parameters(const FieldReader &read, QString *error)
{
    // A failure in either reader returns at once and leaves that reader's message in `error`.
    auto named = read.scalarMap("params", error, false);
    if (!named)
        return std::nullopt;
    auto positional = read.scalarList("positional", error, false);
    if (!positional)
        return std::nullopt;
    zq::db::Parameters params;
    params.named = std::move(*named);
    params.positional = std::move(*positional);
    return params;
}

// The optional client write id of apply and execute.
std::optional<QString> writeId(const FieldReader &read, QString *error)
{
    // An absent wid reads as empty, which means none and skips the check; a failed read returns
    // the reader's empty optional with its message in `error`.
    auto wid = read.text("wid", error, QString());
    if (wid && !wid->isEmpty() && !wire::isValidWriteId(*wid)) {
        *error = QStringLiteral("field \"wid\" must be 1 to 64 letters, digits, \"-\" or \"_\"");
        return std::nullopt;
    }
    return wid;
}

}  // namespace

QString serverVersion() { return QStringLiteral(ZQ_VERSION); }

Dispatcher::Dispatcher(HandlerFactory factory) : factory_(std::move(factory)) {}

Dispatcher::~Dispatcher() = default;

void Dispatcher::reset() { handler_.reset(); }

Dispatcher::Outcome Dispatcher::handle(const QCborMap &request)
{
    // Without a usable id the breach is answered with id 0.
    const std::optional<qint64> maybeId = wire::messageId(request);
    if (!maybeId)
        return breach(0, QStringLiteral("a request needs an \"id\" that is a positive integer"));
    const qint64 id = *maybeId;
    const QCborValue opValue = request.value(QStringLiteral("op"));
    // A non-string op becomes empty, which the list below lacks, so it is reported as "(none)".
    const QString op = opValue.isString() ? opValue.toString() : QString();
    static const QStringList knownOps = {
        QStringLiteral("open"),      QStringLiteral("call"),      QStringLiteral("fetch"),
        QStringLiteral("fetchMore"), QStringLiteral("close"),     QStringLiteral("execute"),
        QStringLiteral("apply"),     QStringLiteral("fetchBlob"), QStringLiteral("unit")};
    if (!knownOps.contains(op)) {
        const QString shown = opValue.isString() ? op : QStringLiteral("(none)");
        return breach(id, QStringLiteral("unknown op \"%1\"").arg(shown));
    }

    const QString subject = subjectOf(op, request);
    // Refusals are logged with the subject and leave the connection open, unlike breach().
    auto fail = [id, &subject](const QString &message) {
        qCWarning(lcNet).noquote() << QStringLiteral("refused %1: %2").arg(subject, zq::log::clipped(message));
        return Outcome{wire::errorReply(id, message), false};
    };
    auto done = [id](const QCborValue &result) { return Outcome{wire::okReply(id, result), false}; };
    const FieldReader read(request);
    QString error;

    if (op == QLatin1String("open")) {
        // A second "open" is refused rather than treated as a breach, and the existing session
        // stays.
        if (handler_)
            return fail(QStringLiteral("the connection is already open"));
        const std::optional<QString> module = read.text("module", &error);
        if (!module)
            return fail(error);
        try {
            // A factory that returns null with no error gets the "unknown module" message below. A
            // non-standard exception clears `error` for the same reason.
            handler_ = factory_(*module, &error);
        } catch (const std::exception &e) {
            handler_.reset();
            error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            handler_.reset();
            error.clear();
        }
        if (!handler_)
            return fail(error.isEmpty() ? QStringLiteral("unknown module \"%1\"").arg(*module) : error);
        qCInfo(lcNet).noquote() << QStringLiteral("opened %1").arg(canonicalModule(*module));
        QCborMap result;
        result.insert(QStringLiteral("module"), canonicalModule(*module));
        result.insert(QStringLiteral("server"), QStringLiteral("ZqServer"));
        result.insert(QStringLiteral("version"), serverVersion());
        return done(result);
    }

    // Every other op needs an open session; sending one first is a breach and closes the
    // connection.
    if (!handler_)
        return breach(id, QStringLiteral("the first request must be \"open\""));

    // A failing session is the client's problem, never the connection's: whatever escapes
    // from it becomes the reply.
    try {
        if (op == QLatin1String("call")) {
            auto method = read.text("method", &error);
            auto args = read.array("args", &error, false);
            // Both fields are read before the check, so when both fail, `error` holds the message
            // about "args".
            if (!method || !args)
                return fail(error);
            // The CBOR array becomes a QVariant list; a value of a type the wire format does not
            // know is refused.
            std::optional<QVariant> argList = wire::valueFromCbor(*args);
            if (!argList)
                return fail(QStringLiteral("field \"args\" holds a value of an unknown type"));
            const zq::module::CallOutcome outcome = handler_->call(*method, argList->toList());
            if (!outcome.ok)
                return fail(failedMessage(outcome.error));
            return done(wire::valueToCbor(outcome.value));
        }
        if (op == QLatin1String("fetch")) {
            auto provider = read.text("provider", &error);
            if (!provider)
                return fail(error);
            // Fetch takes an absent statement as empty, while execute below requires one.
            auto statement = read.text("statement", &error, QString());
            if (!statement)
                return fail(error);
            auto params = parameters(read, &error);
            if (!params)
                return fail(error);
            auto rows = rowCount(read, &error);
            if (!rows)
                return fail(error);
            const auto outcome = handler_->fetch(*provider, *statement, *params, *rows);
            if (!outcome.ok)
                return fail(failedMessage(outcome.error));
            return done(wire::dataPacketToCbor(outcome.packet));
        }
        if (op == QLatin1String("fetchMore")) {
            auto cursor = read.integer("cursor", &error);
            if (!cursor)
                return fail(error);
            auto rows = rowCount(read, &error);
            if (!rows)
                return fail(error);
            const auto outcome = handler_->fetchMore(*cursor, *rows);
            if (!outcome.ok)
                return fail(failedMessage(outcome.error));
            return done(wire::dataPacketToCbor(outcome.packet));
        }
        if (op == QLatin1String("close")) {
            auto cursor = read.integer("cursor", &error);
            if (!cursor)
                return fail(error);
            handler_->closeCursor(*cursor);
            // Replies null whether or not the cursor existed.
            return done(QCborValue(QCborValue::Null));
        }
        if (op == QLatin1String("execute")) {
            auto provider = read.text("provider", &error);
            if (!provider)
                return fail(error);
            auto statement = read.text("statement", &error);
            if (!statement)
                return fail(error);
            auto params = parameters(read, &error);
            if (!params)
                return fail(error);
            auto wid = writeId(read, &error);
            if (!wid)
                return fail(error);
            const auto outcome = handler_->execute(*provider, *statement, *params, *wid);
            if (!outcome.ok)
                return fail(failedMessage(outcome.error));
            QCborMap result;
            result.insert(QStringLiteral("rowsAffected"), outcome.rowsAffected);
            return done(result);
        }
        if (op == QLatin1String("apply")) {
            auto provider = read.text("provider", &error);
            if (!provider)
                return fail(error);
            // Checked separately so that a missing delta gets its own message instead of a parse
            // error.
            const QCborValue deltaValue = read.value("delta");
            if (deltaValue.isUndefined())
                return fail(QStringLiteral("field \"delta\" is missing"));
            auto delta = wire::changePacketFromCbor(deltaValue, &error);
            if (!delta)
                return fail(QStringLiteral("field \"delta\": %1").arg(error));
            auto maxErrors = read.integer("maxErrors", &error, 0);
            if (!maxErrors)
                return fail(error);
            // Clamped into int range, with anything below -1 taken as -1: -5 becomes -1, 10 stays
            // 10, and 2^40 becomes INT_MAX.
            const int limit = *maxErrors < -1                  ? -1
                : *maxErrors > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                               : int(*maxErrors);
            auto wid = writeId(read, &error);
            if (!wid)
                return fail(error);
            const auto outcome = handler_->apply(*provider, *delta, limit, *wid);
            if (!outcome.ok)
                return fail(failedMessage(outcome.error));
            return done(wire::applyResultToCbor(outcome.result));
        }
        if (op == QLatin1String("unit")) {
            // The unit is parsed from the whole request map rather than from one field.
            auto unit = wire::writeUnitFromCbor(request, &error);
            if (!unit)
                return fail(error);
            const auto outcome = handler_->unit(*unit);
            if (!outcome.ok)
                return fail(failedMessage(outcome.error));
            return done(wire::unitResultToCbor(outcome.result));
        }
        if (op == QLatin1String("fetchBlob")) {
            auto provider = read.text("provider", &error);
            if (!provider)
                return fail(error);
            auto table = read.text("table", &error);
            if (!table)
                return fail(error);
            auto keys = read.scalarMap("keys", &error);
            if (!keys)
                return fail(error);
            auto field = read.text("field", &error);
            if (!field)
                return fail(error);
            auto offset = read.integer("offset", &error, 0);
            if (!offset)
                return fail(error);
            auto length = read.integer("length", &error, -1);
            if (!length)
                return fail(error);
            // Checked only after all fields are read; "length" keeps its -1 default when absent
            // and is not checked here.
            if (*offset < 0)
                return fail(QStringLiteral("field \"offset\" must not be negative"));
            const auto outcome = handler_->fetchBlob(*provider, *table, *keys, *field, *offset, *length);
            if (!outcome.ok)
                return fail(failedMessage(outcome.error));
            return done(wire::scalarToCbor(outcome.value));
        }
    } catch (const std::exception &e) {
        // An exception is answered as an internal error without closing the connection, and logged
        // as critical with the subject.
        const QString message = QStringLiteral("internal error: %1").arg(QString::fromLocal8Bit(e.what()));
        qCCritical(lcNet).noquote() << QStringLiteral("%1 while serving %2").arg(message, subject);
        return Outcome{wire::errorReply(id, message), false};
    } catch (...) {
        qCCritical(lcNet).noquote()
            << QStringLiteral("internal error (not a standard exception) while serving %1").arg(subject);
        return Outcome{wire::errorReply(id, QStringLiteral("internal error")), false};
    }
    // Reached only by an op that passed the known list but matched no branch.
    return breach(id, QStringLiteral("unknown op \"%1\"").arg(op));
}

}  // namespace zq::net
