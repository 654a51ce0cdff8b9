#pragma once
// The logging category of this library, "zq.net":
// listening, connections, sessions opened and closed, refused requests, protocol breaches, internal
// errors.
// Lines are written by the server's log sink (server/log/log.h).
#include <QLoggingCategory>

namespace zq::net {
Q_DECLARE_LOGGING_CATEGORY(lcNet)
}  // namespace zq::net
