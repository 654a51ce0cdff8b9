// The server's own handlers: sessions of zq::module. Kept apart from server.cpp so that a
// program serving other handlers (the tests) does not need zq_module.
#include "server/net/handler.h"
#include "server/net/server.h"

namespace zq::net {

namespace {

// Adapts a zq::module::Session to the Handler interface that the server drives. Each override
// forwards its arguments unchanged to the session and returns the session's outcome, so the
// handler adds no state of its own.
class SessionHandler final : public Handler {
public:
    explicit SessionHandler(std::unique_ptr<zq::module::Session> session) : session_(std::move(session)) {}

    zq::module::CallOutcome call(const QString &method, const QVariantList &args) override
    {
        return session_->call(method, args);
    }
    zq::providers::FetchOutcome fetch(const QString &provider, const QString &statement,
                                      const zq::db::Parameters &params, int rowCount) override
    {
        return session_->fetch(provider, statement, params, rowCount);
    }
    zq::providers::FetchOutcome fetchMore(qint64 cursor, int rowCount) override
    {
        return session_->fetchMore(cursor, rowCount);
    }
    void closeCursor(qint64 cursor) override { session_->closeCursor(cursor); }
    zq::providers::ExecuteOutcome execute(const QString &provider, const QString &statement,
                                          const zq::db::Parameters &params, const QString &wid) override
    {
        return session_->execute(provider, statement, params, wid);
    }
    zq::providers::ApplyOutcome apply(const QString &provider, const ChangePacket &delta, int maxErrors,
                                      const QString &wid) override
    {
        return session_->apply(provider, delta, maxErrors, wid);
    }
    zq::module::UnitOutcome unit(const zq::WriteUnit &unit) override { return session_->unit(unit); }
    zq::providers::BlobOutcome fetchBlob(const QString &provider, const QString &table, const QVariantMap &keys,
                                         const QString &field, qint64 offset, qint64 length) override
    {
        return session_->fetchBlob(provider, table, keys, field, offset, length);
    }

    std::shared_ptr<zq::module::EventQueue> events() const override { return session_->events(); }
    int msUntilHousekeeping() const override { return session_->msUntilHousekeeping(); }
    void housekeeping() override { session_->housekeeping(); }
    // The server's idle notification becomes a request for the session to release memory; this is
    // the one override whose session call has a different name.
    void idle() override { session_->releaseMemory(); }

private:
    // This is sole ownership. It is never null when built through sessionHandlerFactory, since a
    // null session returns early there.
    std::unique_ptr<zq::module::Session> session_;
};

}  // namespace

HandlerFactory sessionHandlerFactory(zq::module::ServerState &state)
{
    // The lambda captures state by reference, so the ServerState must outlive every copy of this
    // factory, and with it the Server that holds it.
    return [&state](const QString &module, QString *error) -> std::unique_ptr<Handler> {
        std::unique_ptr<zq::module::Session> session = zq::module::Session::create(state, module, error);
        // When Session::create fails, no handler is made. The factory returns null and leaves
        // whatever create wrote to error for the caller.
        if (!session)
            return nullptr;
        return std::make_unique<SessionHandler>(std::move(session));
    };
}

// Delegates to the factory constructor, so each connection gets a Session of the module it names.
Server::Server(zq::module::ServerState &state) : Server(sessionHandlerFactory(state)) {}

}  // namespace zq::net
