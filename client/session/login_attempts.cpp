/*
 * Wraps the server's Login call, keeps its last result and counts unknown codes and wrong
 * passwords apart; complete hands that last result to completeLogin.
 */
#include "client/session/login_attempts.h"

#include "client/session/core/session_login.h"

namespace zq::client {

LoginAttempts::LoginAttempts(TData &data, SessionUser &user, TSystemFunctionRight &rights)
    : m_data(data), m_user(user), m_rights(rights)
{}

// m_last is replaced before counting, so complete uses the latest attempt.
LoginResult::Outcome LoginAttempts::attempt(const QString &userCode, const QString &password)
{
    m_last = m_data.Login(userCode, password);
    switch (m_last.outcome) {
    case LoginResult::Outcome::UnknownCode:
        ++m_failedCodes;
        break;
    case LoginResult::Outcome::WrongPassword:
        ++m_failedPasswords;
        break;
    case LoginResult::Outcome::Ok:
        break;
    }
    return m_last.outcome;
}

void LoginAttempts::complete() { completeLogin(m_data, m_last, m_user, m_rights); }

}  // namespace zq::client
