#pragma once
// The statements of the start-up (the login list, the check for a newer client), each named by its
// case in tests/statements/statements.txt.
#include "client/data/statement.h"

namespace zq::client::login {

// The users to choose from: no password column.
inline constexpr Statement kUserList{"login.user_list", u"select ID, uCode, uName from AppUser order by uCode"};
// The published builds of this product's program newer (as text) than the running one, newest first.
inline constexpr Statement kNewerBuilds{"login.upgrade_check",
                                        u"select sName, sVersion, F1 from VersionInfor where sName = :product and "
                                        u"sFileName = :file and sVersion > :version order by sVersion desc"};

// For the test that ties these to the catalogue.
inline constexpr const Statement *kStatements[] = {&kUserList, &kNewerBuilds};

}  // namespace zq::client::login
