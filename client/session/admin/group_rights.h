#pragma once
// The rights rows and the groups behind the rights window, over the data module: the function
// tree with one group's grants, the operations of an object kind, and the two writes, each one
// request and one transaction on the server (AtomicWrite): applying a group's rights (its rows
// dropped and written anew, never half) and deleting a group with its rights rows, refused when
// a user still names the group.
//
//   GroupRights rights(data);
//   editor.load(rights.functionTree(groupId));
//   const GroupRights::Result done = rights.apply(groupId, editor.grants(), data.GetServerDate());
#include "client/session/admin/rights_editor.h"

#include <QString>
#include <QVector>

namespace zq::client {

class TData;

class GroupRights {
public:
    // Every rights row this program writes carries this company code.
    static constexpr const char16_t *kCompanyCode = u"ZQ";

    explicit GroupRights(TData &data) : m_data(data) {}

    // Throw RequestError when the server refuses or cannot be asked.
    QVector<FunctionRow> functionTree(qint64 groupId);
    QVector<OperationRow> operations(const QString &objectType);

    struct Result {
        enum class Status {
            Done,     // written
            InUse,    // deleteGroup: a user names the group; nothing written
            Failed,   // the server refused or could not run it; nothing written
            Unknown,  // the connection was lost and came back too late to tell
        };
        Status status = Status::Failed;
        QString error;
        bool done() const { return status == Status::Done; }
    };

    // The group's rights rows (company "ZQ") replaced by `grants`, dated `grantDate` ("yyyy-MM-dd").
    Result apply(qint64 groupId, const QVector<Grant> &grants, const QString &grantDate);

    // Whether a user's group list (AppUser.gID, "(1,3)") names the group.
    static bool listsGroup(const QString &groupList, qint64 groupId);
    // Whether any user's group list names the group (RequestError when it cannot be read).
    bool groupInUse(qint64 groupId);
    // The group and its rights rows, unless a user names it (checked in the same transaction).
    Result deleteGroup(qint64 groupId);

private:
    TData &m_data;
};

}  // namespace zq::client
