#pragma once
// The rules for users' codes on the client side, the same the server holds every write to
// (common/codes.h): a code is required, and "SYS" (any case, blanks around it ignored) belongs to
// the administrator's own row only.
#include <QString>

namespace zq::client {

// A user code as it is stored: blanks around it dropped.
QString normalUserCode(const QString &typed);

// Why `code` may not be saved on a row whose code was `storedCode` as read ("" for a new row):
// the message to show, or "" when it may.
QString userCodeRefusal(const QString &code, const QString &storedCode);

}  // namespace zq::client
