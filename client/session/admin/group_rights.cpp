/*
 * Reads the function tree and the operation lists on a borrowed scratch dataset, and writes group
 * rights or deletes a group as one server transaction built with AtomicWrite. readRows runs a
 * statement with named parameters and maps each row through a lambda. apply and deleteGroup queue
 * their statements and send them with one run call, and resultOf turns that outcome into a
 * GroupRights::Result. groupInUse checks the user lists on the client, while deleteGroup repeats
 * the check inside the transaction.
 */
#include "client/session/admin/group_rights.h"

#include "client/data/atomic_write.h"
#include "client/data/data_module.h"
#include "client/session/admin/statements.h"
#include "client/session/core/rights_rules.h"

namespace zq::client {

namespace {

// The refusal text that deleteGroup's expect() reports and resultOf recognises as InUse. Both must
// use this same constant.
const QString kInUse = QStringLiteral("inUse");

// The rows of a statement read on a scratch dataset; RequestError when the server refuses.
template <class Row, class Read>
QVector<Row> readRows(TData &data, const Statement &statement, const QVariantMap &params, Read read)
{
    ScratchLease rows = data.borrowScratch();
    rows->setCommandText(statement.sql());
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        rows->setParam(it.key(), it.value());
    // Every row is copied into values before returning, so the result holds nothing from the
    // scratch dataset.
    rows->open();
    QVector<Row> result;
    for (rows->first(); !rows->eof(); rows->next())
        result.append(read(*rows));
    return result;
}

GroupRights::Result resultOf(const AtomicWrite::Outcome &outcome)
{
    using Status = GroupRights::Result::Status;
    GroupRights::Result result;
    switch (outcome.status) {
    case AtomicWrite::Outcome::Status::Committed:
        result.status = Status::Done;
        break;
    case AtomicWrite::Outcome::Status::Refused:
        // Any refusal other than kInUse, such as deleteGroup's missing-group message, becomes
        // Failed with that text as the error.
        result.status = outcome.refusal == kInUse ? Status::InUse : Status::Failed;
        result.error = outcome.refusal;
        break;
    case AtomicWrite::Outcome::Status::Failed:
        result.status = Status::Failed;
        result.error = outcome.error;
        break;
    case AtomicWrite::Outcome::Status::Unknown:
        result.status = Status::Unknown;
        result.error = outcome.error;
        break;
    }
    return result;
}

}  // namespace

QVector<FunctionRow> GroupRights::functionTree(qint64 groupId)
{
    return readRows<FunctionRow>(m_data, admin::kFunctionTree, {{QStringLiteral("GroupID"), groupId}},
                                 [](ClientDataSet &rows) {
                                     FunctionRow row;
                                     row.nodeNo = rows.asString(QStringLiteral("FuncNodeNo"));
                                     row.name = rows.asString(QStringLiteral("FuncNodeName"));
                                     row.parentNo = rows.asString(QStringLiteral("PrevNodeNo"));
                                     row.objectType = rows.asString(QStringLiteral("ObjectType"));
                                     row.objectName = rows.asString(QStringLiteral("ObjectName"));
                                     // A non-null GrantedNode marks the node as granted to this
                                     // group; the value itself is not kept.
                                     row.granted = !rows.isNull(QStringLiteral("GrantedNode"));
                                     row.funcItems = rows.asString(QStringLiteral("FuncItems"));
                                     return row;
                                 });
}

QVector<OperationRow> GroupRights::operations(const QString &objectType)
{
    return readRows<OperationRow>(m_data, admin::kOperations, {{QStringLiteral("ObjectType"), objectType}},
                                  [](ClientDataSet &rows) {
                                      OperationRow row;
                                      row.itemNo = rows.asString(QStringLiteral("FuncItemNo"));
                                      row.name = rows.asString(QStringLiteral("FuncItemName"));
                                      row.parentNo = rows.asString(QStringLiteral("PrevItemNo"));
                                      row.description = rows.asString(QStringLiteral("FuncItemDesc"));
                                      return row;
                                  });
}

GroupRights::Result GroupRights::apply(qint64 groupId, const QVector<Grant> &grants, const QString &grantDate)
{
    const QString company = QString::fromUtf16(kCompanyCode);
    // The clear is queued before every grant in the same write, so an empty grants list leaves the
    // group with no rights rows. The trailing 1 is given to each grant insert but not to the
    // clear, whose row count varies with the rows already stored.
    AtomicWrite write;
    write.exec(admin::kClearGroupRights.sql(),
               {{QStringLiteral("CompanyCode"), company}, {QStringLiteral("UserGroupNo"), groupId}});
    for (const Grant &grant : grants) {
        write.exec(admin::kGrant.sql(),
                   {{QStringLiteral("CompanyCode"), company},
                    {QStringLiteral("UserGroupNo"), groupId},
                    {QStringLiteral("FuncNodeNo"), grant.nodeNo},
                    {QStringLiteral("ObjectName"), grant.objectName},
                    {QStringLiteral("FuncItems"), grant.funcItems},
                    {QStringLiteral("GrantDate"), grantDate}},
                   1);
    }
    return resultOf(write.run(m_data));
}

bool GroupRights::listsGroup(const QString &groupList, qint64 groupId)
{
    // parseGroupIds yields 32-bit ids, so the group id is narrowed before the lookup. For example,
    // "(1,3)" names group 3 but not group 13.
    return parseGroupIds(groupList).contains(qint32(groupId));
}

bool GroupRights::groupInUse(qint64 groupId)
{
    // Reads every user's gID list; the first list that names the group ends the scan.
    const QVector<QString> lists = readRows<QString>(
        m_data, admin::kUserGroupLists, {}, [](ClientDataSet &rows) { return rows.asString(QStringLiteral("gID")); });
    for (const QString &list : lists) {
        if (listsGroup(list, groupId))
            return true;
    }
    return false;
}

GroupRights::Result GroupRights::deleteGroup(qint64 groupId)
{
    const QString id = QString::number(groupId);
    AtomicWrite write;
    // Nobody may have been put into the group since the window looked.
    write.expect(admin::kUsersNamingGroup.sql(),
                 {{QStringLiteral("Alone"), QStringLiteral("(%1)").arg(id)},
                  {QStringLiteral("First"), QStringLiteral("(%1,%").arg(id)},
                  {QStringLiteral("Last"), QStringLiteral("%,%1)").arg(id)},
                  {QStringLiteral("Middle"), QStringLiteral("%,%1,%").arg(id)}},
                 QVector<zq::Row>{zq::Row{QVariant(0)}}, kInUse);
    // One row must be deleted. If the group is already gone, the write is refused with this
    // message and resultOf reports it as Failed.
    write.exec(admin::kDeleteGroup.sql(), {{QStringLiteral("ID"), groupId}}, 1, QString::fromUtf8("该用户组已不存在"));
    // The rights rows are cleared in the same transaction as the group row, only after both checks
    // above have passed.
    write.exec(
        admin::kClearGroupRights.sql(),
        {{QStringLiteral("CompanyCode"), QString::fromUtf16(kCompanyCode)}, {QStringLiteral("UserGroupNo"), groupId}});
    return resultOf(write.run(m_data));
}

}  // namespace zq::client
