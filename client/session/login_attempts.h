#pragma once
// What the login window does with a user code and a password, apart from the window: the server
// checks them (the client never sees a stored password), failures of each kind are counted apart,
// and a successful login is recorded in the session user and the rights object.
#include "client/data/data_module.h"

namespace zq::client {

struct SessionUser;
class TSystemFunctionRight;

class LoginAttempts {
public:
    // The fifth failure of either kind ends the login.
    static constexpr int kFailuresAllowed = 4;

    LoginAttempts(TData &data, SessionUser &user, TSystemFunctionRight &rights);

    // Sends the code and password to the server's Login. UnknownCode and WrongPassword count;
    // Ok leaves the session logged in but records nothing yet: complete() does, once whatever
    // must run first has run. A failed request lets DataError through and counts nothing.
    LoginResult::Outcome attempt(const QString &userCode, const QString &password);
    // Reads the company settings and records the user of the last successful attempt.
    void complete();

    int failedCodes() const { return m_failedCodes; }
    int failedPasswords() const { return m_failedPasswords; }
    bool exhausted() const { return m_failedCodes > kFailuresAllowed || m_failedPasswords > kFailuresAllowed; }

private:
    TData &m_data;
    SessionUser &m_user;
    TSystemFunctionRight &m_rights;
    LoginResult m_last;
    int m_failedCodes = 0;
    int m_failedPasswords = 0;
};

}  // namespace zq::client
