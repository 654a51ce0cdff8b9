#pragma once
// What a successful login leaves behind, apart from any window: the account set's company
// settings read into the rights object, and the user's values in the session and, the same, in
// the rights object (its ID as text).
#include "client/data/data_module.h"

namespace zq::client {

struct SessionUser;
class TSystemFunctionRight;

// Reads the settings before anything is recorded, so a failed read (DataError) leaves the
// session's user as it was. A login that did not succeed changes nothing.
void completeLogin(TData &data, const LoginResult &login, SessionUser &user, TSystemFunctionRight &rights);

}  // namespace zq::client
