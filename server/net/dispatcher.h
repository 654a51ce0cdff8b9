#pragma once
// One connection's requests turned into handler calls and replies (docs/protocol.md), apart
// from sockets and threads so that the rules can be checked on their own.
#include "server/net/handler.h"

#include <QCborMap>
#include <memory>

namespace zq::net {

class Dispatcher {
public:
    explicit Dispatcher(HandlerFactory factory);
    ~Dispatcher();
    Dispatcher(const Dispatcher &) = delete;
    Dispatcher &operator=(const Dispatcher &) = delete;

    struct Outcome {
        QCborMap reply;
        bool close = false;  // a breach of the protocol: send the reply, then close
    };
    Outcome handle(const QCborMap &request);

    bool isOpen() const { return handler_ != nullptr; }
    // The open session's events (Handler::events); null when there are none.
    std::shared_ptr<zq::module::EventQueue> events() const { return handler_ ? handler_->events() : nullptr; }
    // The handler's work due without a request (Handler::msUntilHousekeeping); -1: none.
    int msUntilHousekeeping() const { return handler_ ? handler_->msUntilHousekeeping() : -1; }
    void housekeeping()
    {
        if (handler_)
            handler_->housekeeping();
    }
    void idle()
    {
        if (handler_)
            handler_->idle();
    }
    void reset();  // frees the handler (the session and its database connections)

private:
    HandlerFactory factory_;
    std::unique_ptr<Handler> handler_;
};

// The version "open" reports.
QString serverVersion();

}  // namespace zq::net
