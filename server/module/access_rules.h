#pragma once
// The rules a session applies to requests by what they would read and write: before login
// and for the account registry. Pure functions over what the engine reports for a statement
// (zq::db::Connection::describeAccess) and over change packets.
#include "common/packets.h"
#include "server/db/connection.h"
#include "server/sql/translator.h"

#include <QString>

namespace zq::module::rules {

// Reads and nothing else.
bool readsOnly(const zq::db::StatementAccess &access);

// Reads nothing of the account set but the login box's user list: ID, uCode, uName of AppUser.
bool readsOnlyUserList(const zq::db::StatementAccess &access);

// Every write is an update of Act_ZQSys.AccountName (the account-set chooser's rename).
bool writesOnlyAccountName(const zq::db::StatementAccess &access);

// A change packet that renames account sets and does nothing else: only modifications, and
// in each only AccountName differs from the values as read. `source` is the translation of
// the statement that produced the rows (it must read Act_ZQSys, with AccountName its own
// column). False with `why` otherwise.
bool isAccountNameRename(const ChangePacket &delta, const zq::sql::Translation &source, QString *why);

// The group IDs of an AppUser.gID text such as "(1,3)".
QList<qint64> groupIds(const QString &gID);

}  // namespace zq::module::rules
