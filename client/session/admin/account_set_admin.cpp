/*
 * Sends account-set create and delete requests through the data module and maps the server's
 * one-word answer to an Outcome. create and remove differ only in the method name and arguments.
 * call does the request, the mapping, and the folding of a RequestError into Failed with its
 * message.
 */
#include "client/session/admin/account_set_admin.h"

#include "client/data/data_module.h"
#include "common/codes.h"

#include <QVariantList>
#include <QVariantMap>

namespace zq::client {

namespace {

// The match is exact and case-sensitive. Any other text, an empty answer included, becomes Failed.
AccountSetAdmin::Outcome outcomeOf(const QString &result)
{
    using Outcome = AccountSetAdmin::Outcome;
    static const struct {
        const char *text;
        Outcome outcome;
    } kResults[] = {
        {"ok", Outcome::Done},         {"invalidCode", Outcome::InvalidCode}, {"emptyName", Outcome::EmptyName},
        {"tooLong", Outcome::TooLong}, {"codeInUse", Outcome::CodeInUse},     {"folderExists", Outcome::FolderExists},
        {"inUse", Outcome::InUse},     {"unknown", Outcome::Unknown},
    };
    for (const auto &known : kResults) {
        if (result == QLatin1String(known.text))
            return known.outcome;
    }
    return Outcome::Failed;
}

}  // namespace

AccountSetAdmin::Result AccountSetAdmin::call(const char *method, const QVariantList &args)
{
    Result result;
    try {
        // A reply that is not a map, or has no "result" key, yields an empty string, which
        // outcomeOf turns into Failed.
        const QString answer =
            m_data.call(QString::fromLatin1(method), args).toMap().value(QStringLiteral("result")).toString();
        result.outcome = outcomeOf(answer);
        // Only unrecognised answers get an error text. Known refusals such as CodeInUse leave
        // error empty.
        if (result.outcome == Outcome::Failed)
            result.error = QStringLiteral("%1: unexpected answer \"%2\"").arg(QLatin1String(method), answer);
    } catch (const RequestError &error) {
        result.outcome = Outcome::Failed;
        result.error = error.message();
    }
    return result;
}

AccountSetAdmin::Result AccountSetAdmin::create(const QString &accountNo, const QString &accountName,
                                                const QString &companyName)
{
    return call("CreateAccountSet", {accountNo, accountName, companyName});
}

AccountSetAdmin::Result AccountSetAdmin::remove(const QString &accountNo)
{
    return call("DeleteAccountSet", {accountNo});
}

bool AccountSetAdmin::isValidCode(const QString &accountNo) { return zq::isValidAccountNo(accountNo); }

}  // namespace zq::client
