#include "server/module/user_guards.h"

namespace zq::module {

namespace {

// A code as the guards compare it: blanks around it dropped, ASCII letters in capitals (the
// way the database compares codes without regard to case).
QString normal(const char *row) { return QStringLiteral("upper(trim(%1.uCode))").arg(QLatin1String(row)); }

zq::db::RowGuard guard(zq::db::RowGuard::Event event, const QString &condition, const char *message)
{
    zq::db::RowGuard g;
    g.event = event;
    g.table = QStringLiteral("AppUser");
    if (event == zq::db::RowGuard::Update)
        g.columns = {QStringLiteral("uCode")};
    g.condition = condition;
    g.message = QString::fromUtf8(message);
    return g;
}

}  // namespace

QVector<zq::db::RowGuard> appUserGuards()
{
    using zq::db::RowGuard;
    const QString newCode = normal("NEW");
    const QString oldCode = normal("OLD");
    const QString empty = QStringLiteral("(NEW.uCode IS NULL OR %1 = '')").arg(newCode);
    const QString newIsSys = QStringLiteral("coalesce(%1, '') = 'SYS'").arg(newCode);
    const QString oldIsSys = QStringLiteral("coalesce(%1, '') = 'SYS'").arg(oldCode);
    // Another user's code equal to the new one; on an update the row itself does not count.
    const QString taken = QStringLiteral("EXISTS (SELECT 1 FROM AppUser u WHERE upper(trim(u.uCode)) = %1%2)");
    return {
        guard(RowGuard::Insert, empty, messages::kUserCodeRequired),
        guard(RowGuard::Insert, newIsSys, messages::kSysReserved),
        guard(RowGuard::Insert, QStringLiteral("NOT %1 AND %2").arg(newIsSys, taken.arg(newCode, QString())),
              messages::kUserCodeTaken),
        guard(RowGuard::Update, QStringLiteral("%1 AND NOT %2").arg(oldIsSys, newIsSys), messages::kSysNotChangeable),
        guard(RowGuard::Update, QStringLiteral("NOT %1 AND %2").arg(oldIsSys, empty), messages::kUserCodeRequired),
        guard(RowGuard::Update, QStringLiteral("NOT %1 AND %2").arg(oldIsSys, newIsSys), messages::kSysReserved),
        guard(RowGuard::Update,
              QStringLiteral("NOT %1 AND %2").arg(newIsSys, taken.arg(newCode, QStringLiteral(" AND u.ID <> OLD.ID"))),
              messages::kUserCodeTaken),
        guard(RowGuard::Delete, oldIsSys, messages::kSysNotDeletable),
    };
}

}  // namespace zq::module
