#pragma once
// The logging category of this library, "zq.module":
// logins and refused logins, password changes, account-set binding, compaction.
// Lines are written by the server's log sink (server/log/log.h).
#include <QLoggingCategory>

namespace zq::module {
Q_DECLARE_LOGGING_CATEGORY(lcModule)
}  // namespace zq::module
