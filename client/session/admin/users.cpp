/*
 * Trims user codes and picks the message refusing a code, with the administrator's row checked
 * before the other rules.
 */
#include "client/session/admin/users.h"

#include "common/codes.h"

namespace zq::client {

QString normalUserCode(const QString &typed) { return typed.trimmed(); }

QString userCodeRefusal(const QString &code, const QString &storedCode)
{
    const QString normal = normalUserCode(code);
    // The administrator's row may only keep an administrator code, so the empty and reserved
    // checks below do not apply to it.
    const bool administratorRow = zq::isAdministratorCode(normalUserCode(storedCode));
    if (administratorRow)
        return zq::isAdministratorCode(normal) ? QString() : QString::fromUtf8(zq::code_messages::kSysNotChangeable);
    if (normal.isEmpty())
        return QString::fromUtf8(zq::code_messages::kUserCodeRequired);
    if (zq::isAdministratorCode(normal))
        return QString::fromUtf8(zq::code_messages::kSysReserved);
    return {};
}

}  // namespace zq::client
