/*
 * Applies a successful login: company settings first, then the user's fields into the session and
 * the rights object.
 */
#include "client/session/core/session_login.h"

#include "client/session/core/session_records.h"
#include "client/session/core/system_function_right.h"

namespace zq::client {

void completeLogin(TData &data, const LoginResult &login, SessionUser &user, TSystemFunctionRight &rights)
{
    if (!login.ok())
        return;
    rights.LoadCompanySettings(data);
    user.CurrentUserID = qint32(login.userId);
    user.CurrentUserCode = login.userCode;
    user.CurrentUserName = login.userName;
    user.CurrentUserGroups = login.groupIds;
    // SetUser runs after every field is filled, so the rights object receives the complete user.
    rights.SetUser(user);
}

}  // namespace zq::client
