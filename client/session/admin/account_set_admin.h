#pragma once
// The account-set manager's work: the server creates and deletes sets (CreateAccountSet,
// DeleteAccountSet); the client never touches the server's disk. Both need a login with the
// right mnuAcount or "SYS".
//
//   AccountSetAdmin admin(data);
//   const AccountSetAdmin::Result made = admin.create(QStringLiteral("003"), name, company);
//   if (made.outcome == AccountSetAdmin::Outcome::Done) ... read the list again ...
#include <QString>
#include <QVariantList>

namespace zq::client {

class TData;

class AccountSetAdmin {
public:
    explicit AccountSetAdmin(TData &data) : m_data(data) {}

    enum class Outcome {
        Done,          // created (folder, database and registry row) or deleted (all of them)
        InvalidCode,   // create: not 1 to 50 letters and digits
        EmptyName,     // create: no name
        TooLong,       // create: a name of more than 50 characters
        CodeInUse,     // create: the registry lists the code (letter case ignored)
        FolderExists,  // create: the server has a folder of that name already
        InUse,         // delete: a workstation has the set open (or chose it and has not logged in)
        Unknown,       // delete: the registry does not list the code
        Failed,        // the server could not do it (error says why), or refused the request
    };
    struct Result {
        Outcome outcome = Outcome::Failed;
        QString error;  // Failed: the server's or the transport's message
    };

    Result create(const QString &accountNo, const QString &accountName, const QString &companyName);
    Result remove(const QString &accountNo);

    // The rule the server applies to a code, so the dialog refuses it first: 1 to 50 ASCII
    // letters and digits (the code names the set's folder).
    static bool isValidCode(const QString &accountNo);

private:
    Result call(const char *method, const QVariantList &args);

    TData &m_data;
};

}  // namespace zq::client
