#pragma once
// The logging category of this library, "zq.server":
// the program's start and stop, its settings and data folder.
// Lines are written by the server's log sink (server/log/log.h).
#include <QLoggingCategory>

namespace zq::serverapp {
Q_DECLARE_LOGGING_CATEGORY(lcServer)
}  // namespace zq::serverapp
