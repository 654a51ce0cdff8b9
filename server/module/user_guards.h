#pragma once
// What no session may do to the users of an account set, whichever way it writes (an apply of
// the user list, a statement, a write unit): the code "SYS" (letter case and blanks around it
// ignored) is the unrestricted administrator, so it can be neither given to another user
// (created or renamed to) nor taken from its user (renamed or deleted); every user has a code,
// and no two users have codes that differ only in letter case or blanks around them (a login
// matches codes without regard to case). Installed as row guards on every account-set
// connection of the sessions. Internal to server/module.
#include "common/codes.h"
#include "server/db/connection.h"

#include <QVector>

namespace zq::module {

namespace messages {
using namespace zq::code_messages;
}  // namespace messages

QVector<zq::db::RowGuard> appUserGuards();

}  // namespace zq::module
