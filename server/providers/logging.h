#pragma once
// The logging category of this library, "zq.providers":
// change packets whose rows were refused or rolled back.
// Lines are written by the server's log sink (server/log/log.h).
#include <QLoggingCategory>

namespace zq::providers {
Q_DECLARE_LOGGING_CATEGORY(lcProviders)
}  // namespace zq::providers
