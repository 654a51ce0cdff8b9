#pragma once
// The logging category of this library, "zq.db": slow statements, databases that cannot be opened.
// Lines are written by the server's log sink (server/log/log.h).
#include <QLoggingCategory>

namespace zq::db {
Q_DECLARE_LOGGING_CATEGORY(lcDb)
}  // namespace zq::db
