#pragma once
// The account-set manager's two methods: the server does the folder work, the client never
// touches the server's disk. Internal to server/module; the session checks the login and the
// right (SYS or mnuAcount) before calling them, and hands in its registry connection.
//
// CreateAccountSet(AccountNo, AccountName, CompanyName) -> {result: ...}
//   "ok"           the folder <data>/<AccountNo> made, the template copied into it and the
//                  registry row written: all of it, or (on a failure) none of it
//   "invalidCode"  AccountNo is not 1 to 50 ASCII letters and digits
//   "emptyName"    AccountName is empty (or blanks only)
//   "tooLong"      AccountName or CompanyName longer than 50 characters
//   "codeInUse"    the registry already lists the code (letter case ignored)
//   "folderExists" the folder is there already (a set deleted by hand, or someone's files)
// DeleteAccountSet(AccountNo) -> {result: ...}
//   "ok"           the registry row and the folder with every file in it removed
//   "inUse"        a session is bound to the set (from its ConnectAct on, opened or not)
//   "unknown"      the registry does not list the code
// A failure of the disk or the registry fails the call with its message, nothing changed.
// Both run in the registry's write turn, so two managers never interleave.
#include "server/module/session.h"

namespace zq::db {
class Connection;
}

namespace zq::module {

namespace messages {
inline constexpr char kAccountSetInUse[] = "删除帐套出错，帐套正在使用！";
}  // namespace messages

namespace account_sets {

CallOutcome create(ServerState::Impl &shared, zq::db::Connection &registry, const QVariantList &args,
                   const QString &byUser);
CallOutcome remove(ServerState::Impl &shared, zq::db::Connection &registry, const QVariantList &args,
                   const QString &byUser);

}  // namespace account_sets
}  // namespace zq::module
