#pragma once
// Rules for codes that server and client must read alike. Header only.
#include <QString>

namespace zq {

// An account-set code names the set's folder below the server's data folder: ASCII letters and
// digits only, 1 to 50 of them. The new-set dialog refuses what the server would.
inline constexpr qsizetype kMaxAccountNoLength = 50;

inline bool isValidAccountNo(const QString &accountNo)
{
    if (accountNo.isEmpty() || accountNo.size() > kMaxAccountNoLength)
        return false;
    for (const QChar c : accountNo) {
        const char16_t u = c.unicode();
        const bool asciiLetterOrDigit =
            (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        if (!asciiLetterOrDigit)
            return false;
    }
    return true;
}

// The unrestricted administrator's user code: "SYS" in ASCII letters of any case, and nothing
// else: no blanks, no letters that merely fold to s or y under Unicode case folding (the long s
// "ſ" compares equal to "s" in a case-insensitive QString comparison).
inline bool isAdministratorCode(const QString &userCode)
{
    static constexpr char16_t kSys[] = u"SYS";
    if (userCode.size() != 3)
        return false;
    for (qsizetype i = 0; i < 3; ++i) {
        const char16_t c = userCode.at(i).unicode();
        const char16_t upper = (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
        if (upper != kSys[i])
            return false;
    }
    return true;
}

// What server and client say when a user code breaks the rules (the server refuses such a write
// whichever way it comes; the user window says so before sending it).
namespace code_messages {
inline constexpr char kUserCodeRequired[] = "用户代码不能为空！";
inline constexpr char kUserCodeTaken[] = "用户代码不能重复，请重新输入！";
inline constexpr char kSysReserved[] = "用户代码 SYS 为系统管理员专用，请重新输入！";
inline constexpr char kSysNotChangeable[] = "不能修改 'SYS - 管理员' 的资料!";
inline constexpr char kSysNotDeletable[] = "不能删除 'SYS - 管理员' 的资料!";
}  // namespace code_messages

}  // namespace zq
