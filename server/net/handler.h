#pragma once
// What one connection's requests run against once it is open: the session of the module the
// client named. zq::module::Session in the server; anything with the same calls in tests.
#include "server/module/session.h"
#include "server/net/server.h"

#include <QString>
#include <memory>

namespace zq::net {

class Handler {
public:
    virtual ~Handler() = default;
    virtual zq::module::CallOutcome call(const QString &method, const QVariantList &args) = 0;
    virtual zq::providers::FetchOutcome fetch(const QString &provider, const QString &statement,
                                              const zq::db::Parameters &params, int rowCount) = 0;
    virtual zq::providers::FetchOutcome fetchMore(qint64 cursor, int rowCount) = 0;
    virtual void closeCursor(qint64 cursor) = 0;
    // `wid`: the client's write id (empty: none); a repeat of an id answers the kept outcome.
    virtual zq::providers::ExecuteOutcome execute(const QString &provider, const QString &statement,
                                                  const zq::db::Parameters &params, const QString &wid) = 0;
    virtual zq::providers::ApplyOutcome apply(const QString &provider, const ChangePacket &delta, int maxErrors,
                                              const QString &wid) = 0;
    virtual zq::module::UnitOutcome unit(const zq::WriteUnit &unit) = 0;
    virtual zq::providers::BlobOutcome fetchBlob(const QString &provider, const QString &table, const QVariantMap &keys,
                                                 const QString &field, qint64 offset, qint64 length) = 0;
    // What the connection sends unasked between replies (the board's events); null: nothing.
    virtual std::shared_ptr<zq::module::EventQueue> events() const { return nullptr; }
    // Work due without a request (open queries reaching their time limits): in this many
    // milliseconds (-1: none), done by housekeeping() on the connection's thread.
    virtual int msUntilHousekeeping() const { return -1; }
    virtual void housekeeping() {}
    // The client has nothing more waiting: memory kept only to go faster may go.
    virtual void idle() {}
};

// A HandlerFactory (server/net/server.h) creates the handler of a module ("Lmrs.datas", ...),
// or returns null with `error` for a module it does not serve. It is called on the
// connection's own thread; the handler lives and dies there.

// Sessions of zq::module over `state` (which must outlive every handler made).
HandlerFactory sessionHandlerFactory(zq::module::ServerState &state);

}  // namespace zq::net
