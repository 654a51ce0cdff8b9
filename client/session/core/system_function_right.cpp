/*
 * Holds one session's company settings and the user's rights, and computes them through a dataset
 * the caller lends. LoadCompanySettings fills the settings from the first CompanyInfo row.
 * LoadUserScope starts from the unrestricted scope. For a user other than the administrator, it
 * collects the departments of the user's stored groups and every department below them, then the
 * objects granted to the given groups. The list fragments are narrowed only when the DataRights
 * setting is already true, so the settings must be loaded before the scope. Each request goes
 * through reopen, which overwrites whatever the lent dataset held. DepartmentNames is computed
 * lazily from the group department recorded during the scope.
 */
#include "client/session/core/system_function_right.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/session/core/session_records.h"
#include "client/session/core/statements.h"

#include <utility>

namespace zq::client {

namespace {

using Params = QList<std::pair<QString, QVariant>>;

// The dataset is shared with other users of the data module: it is re-opened on the statement
// with exactly the parameters given, whatever it held before.
void reopen(ClientDataSet &query, const QString &statement, const Params &params = {})
{
    query.close();
    query.clearParams();
    query.setCommandText(statement);
    for (const auto &[name, value] : params)
        query.setParam(name, value);
    query.open();
}

// The unrestricted values are sub-queries rather than lists, so "in (%1)" becomes "in ( select id
// from bm )" and matches every department.
const QString kAllDepartmentIds = QStringLiteral(" select id from bm ");
const QString kAllDepartmentNames = QStringLiteral(" select mc from bm ");
// Compares equal to nothing, so "in (null)" keeps no row.
const QString kNoDepartment = QStringLiteral("null");

// These are the unrestricted fragments. narrowFragments rebuilds the same shapes with a BMID or ID
// filter.
const QString kWarehouseTable = QStringLiteral(" (select * from CK) C ");
const QString kWarehouseQuery = QStringLiteral(" select b.mc as bmmc,c.* from CK C left join BM B on c.bmid=b.id ");
const QString kDepartmentQuery =
    QStringLiteral(" SELECT A.MC AS ParentName, B.* FROM BM AS B LEFT JOIN BM AS A ON B.ParentCode=A.ID ");

}  // namespace

// Calling resetScope here means the fragments and DepartmentNames answer unrestricted before any
// LoadUserScope runs.
TSystemFunctionRight::TSystemFunctionRight() { resetScope(); }

void TSystemFunctionRight::SetUser(const QString &userId, const QString &userCode, const QString &userName,
                                   const QString &userGroups)
{
    m_userId = userId;
    m_userCode = userCode;
    m_userName = userName;
    m_userGroups = userGroups;
}

void TSystemFunctionRight::SetUser(const SessionUser &user)
{
    SetUser(QString::number(user.CurrentUserID), user.CurrentUserCode, user.CurrentUserName, user.CurrentUserGroups);
}

bool TSystemFunctionRight::IsAdministrator() const { return isAdministratorCode(m_userCode); }

void TSystemFunctionRight::LoadCompanySettings(ClientDataSet &query)
{
    reopen(query, rights::kCompanySettings.sql());
    if (query.isEmpty())
        return;
    query.first();
    const auto flag = [&query](const char *field) { return query.value(QLatin1String(field)).toBool(); };

    m_auditLevelCount = int(query.asInteger(QStringLiteral("fAuditNum")));
    m_companyName = query.asString(QStringLiteral("fCompanyName"));
    m_autoAlarm = flag("fIsAutoAlarm");
    m_orderAffectsStock = flag("fIsOrderKC");
    m_noNegativeStock = flag("fIsFSCK");
    m_stockAlarm = flag("fBoolean1");
    m_dataRights = flag("fBoolean2");
    m_consecutiveBillNo = flag("fBoolean3");
    m_flag4 = flag("fBoolean4");
    m_pageSetup = pageSetupFrom(query.asString(QStringLiteral("fExcelPageSetup")));
    m_uniformDiscount = uniformDiscountFrom(query.value(QStringLiteral("fZK")));

    QStringList captions;
    // HP_SX1 to HP_SX5 become captions[0] to captions[4]. Both the attribute map and the code
    // string are derived from these same five captions.
    for (int n = 1; n <= 5; ++n)
        captions.append(query.asString(QStringLiteral("HP_SX%1").arg(n)));
    m_itemAttributes = itemAttributesFrom(captions);
    m_itemAttributeCodes = itemAttributeCodesFrom(captions);
}

void TSystemFunctionRight::LoadCompanySettings(TData &data) { LoadCompanySettings(data.Tmpf()); }

// Company settings and m_operations are left as they are. m_departmentNames gets the all-names
// sub-query rather than nullopt, so DepartmentNames answers without a request.
void TSystemFunctionRight::resetScope()
{
    m_grantedObjects.clear();
    m_departmentIds = kAllDepartmentIds;
    m_groupDepartment.clear();
    m_departmentNames = kAllDepartmentNames;
    m_warehouseTable = kWarehouseTable;
    m_warehouseQuery = kWarehouseQuery;
    m_departmentTable = QStringLiteral(" (") + kDepartmentQuery + QStringLiteral(") C ");
    m_departmentQuery = kDepartmentQuery;
    m_employeeQuery = rights::kEmployees.sql();
}

void TSystemFunctionRight::narrowFragments()
{
    // DepartmentIDs holds numbers only (or the sub-query / "null" this object writes itself).
    const QString ids = m_departmentIds;
    // With ids "3,4" this gives " (select * from CK where BMID in (3,4)) C ". With "null" every
    // fragment keeps no row.
    m_warehouseTable = QStringLiteral(" (select * from CK where BMID in (%1)) C ").arg(ids);
    m_warehouseQuery = QStringLiteral(" select b.mc as bmmc,c.* from (select * from CK where BMID in (%1)) C"
                                      " left join BM B on c.bmid=b.id ")
                           .arg(ids);
    // kDepartmentQuery ends in a blank, so the WHERE clause joins cleanly. The department table
    // then wraps the already narrowed query.
    m_departmentQuery = kDepartmentQuery + QStringLiteral("WHERE B.ID in (%1) ").arg(ids);
    m_departmentTable = QStringLiteral(" (") + m_departmentQuery + QStringLiteral(") C ");
    m_employeeQuery = rights::kEmployeesOfDepartments.sql(ids);
}

void TSystemFunctionRight::LoadUserScope(const QString &userCode, const QString &groups, ClientDataSet &query)
{
    // Resetting first keeps a previous user's granted objects and narrowed fragments from
    // surviving into this scope. The administrator leaves here fully unrestricted.
    resetScope();
    if (isAdministratorCode(userCode))
        return;
    // Empty means the names are computed on the first DepartmentNames call, from the department
    // found below.
    m_departmentNames.reset();

    // The departments come from the gID stored for the code, read from the row the dataset sits on
    // after opening. The `groups` argument is used only for granted objects.
    reopen(query, rights::kUserGroups.sql(), {{QStringLiteral("code"), userCode}});
    const QList<qint32> storedGroups =
        query.isEmpty() ? QList<qint32>{} : parseGroupIds(query.asString(QStringLiteral("gID")));

    QStringList groupDepartments;
    if (!storedGroups.isEmpty()) {
        reopen(query, rights::kGroupDepartments.sql(joinIds(storedGroups)));
        for (query.first(); !query.eof(); query.next())
            groupDepartments.append(query.asString(QStringLiteral("bmid")));
    }
    // Only numbers go into the list, as the fragments splice it into their statements. A group
    // whose department is gone adds nothing rather than an empty place in the list.
    QList<qint32> ids;
    // The departments are gathered into a list first because DepartmentSubtree reopens the same
    // dataset and would otherwise end this walk.
    for (const QString &department : groupDepartments) {
        // Overwritten on each pass, so the last listed group's department is the one that remains.
        m_groupDepartment = department;
        const QString subtree = DepartmentSubtree(department, QStringLiteral("ID"), query);
        // For example, subtrees "3,4" and "4,5" give 3,4,4,5, so an ID may repeat. An empty or
        // non-numeric piece is dropped.
        for (const QString &id : splitText(subtree, QStringLiteral(","))) {
            bool isNumber = false;
            const qint32 number = id.toInt(&isNumber);
            if (isNumber)
                ids.append(number);
        }
    }
    // "in ()" is no statement: a user without departments gets a list that matches no row.
    m_departmentIds = ids.isEmpty() ? kNoDepartment : joinIds(ids);

    // With DataRights off, DepartmentIDs is still narrowed but the five fragments stay
    // unrestricted.
    if (m_dataRights)
        narrowFragments();

    const QList<qint32> grantedGroups = parseGroupIds(groups);
    if (!grantedGroups.isEmpty()) {
        reopen(query, rights::kGrantedObjects.sql(joinIds(grantedGroups)));
        for (query.first(); !query.eof(); query.next())
            m_grantedObjects.append(query.asString(QStringLiteral("ObjectName")));
    }
}

void TSystemFunctionRight::LoadUserScope(const QString &userCode, const QString &groups, TData &data)
{
    ScratchLease query = data.borrowScratch();
    LoadUserScope(userCode, groups, query.get());
}

std::optional<bool> TSystemFunctionRight::MenuCommandRight(const QString &commandName) const
{
    return menuCommandRight(m_userCode, m_grantedObjects, commandName);
}

QString TSystemFunctionRight::DepartmentNames(ClientDataSet &query)
{
    // Computed once per scope. An empty subtree, such as when the group department is "" or no
    // longer in BM, becomes "null" so that "in (null)" stays valid.
    if (!m_departmentNames) {
        const QString names = DepartmentSubtree(m_groupDepartment, QStringLiteral("MC"), query);
        m_departmentNames = names.isEmpty() ? kNoDepartment : names;
    }
    return *m_departmentNames;
}

QString TSystemFunctionRight::DepartmentNames(TData &data)
{
    // The cache is checked before leasing, so a cached answer borrows no scratch dataset.
    if (m_departmentNames)
        return *m_departmentNames;
    ScratchLease query = data.borrowScratch();
    return DepartmentNames(query.get());
}

QString TSystemFunctionRight::DepartmentSubtree(const QString &rootId, const QString &field, ClientDataSet &query) const
{
    // The whole of BM is read. links and values are appended in the same row order, so each index
    // returned by departmentSubtreeMembers selects its own row's value.
    reopen(query, rights::kDepartments.sql());
    // The comparison ignores case, so "mc" is quoted as well. The column itself is read by the
    // name as given.
    const bool names = field.compare(QStringLiteral("MC"), Qt::CaseInsensitive) == 0;
    QList<DepartmentLink> links;
    QStringList values;
    for (query.first(); !query.eof(); query.next()) {
        links.append({query.asString(QStringLiteral("ID")), query.asString(QStringLiteral("ParentCode"))});
        const QString value = query.asString(field);
        // Names are quoted so the joined result can follow "in (". IDs are kept raw.
        values.append(names ? sqlTextLiteral(value) : value);
    }
    QStringList members;
    for (int index : departmentSubtreeMembers(links, rootId))
        members.append(values[index]);
    return members.join(u',');
}

void TSystemFunctionRight::LoadObjectRights(const QString &groups, const QString &userCode, ClientDataSet &query,
                                            const QString &objectName)
{
    // The administrator gets every operation without a request, and AuditLevels is whatever
    // allOperationRights sets.
    if (isAdministratorCode(userCode)) {
        m_operations = allOperationRights();
        return;
    }
    QStringList granted;
    const QList<qint32> ids = parseGroupIds(groups);
    if (!ids.isEmpty()) {
        reopen(query, rights::kObjectOperations.sql(joinIds(ids)), {{QStringLiteral("objectName"), objectName}});
        for (query.first(); !query.eof(); query.next()) {
            const QString items = query.asString(QStringLiteral("FuncItems"));
            // Empty FuncItems are skipped so the join makes no ",,". For example, rows "A,B", ""
            // and "C" give "A,B,C". With no numeric groups the parser receives "".
            if (!items.isEmpty())
                granted.append(items);
        }
    }
    m_operations = operationRightsFrom(granted.join(u','));
}

bool TSystemFunctionRight::CheckAuditLevel(const QString &userCode, int level)
{
    // The answer overwrites CanAudit, so CanAudit reflects the last level checked rather than the
    // object's rights alone.
    const bool allowed = isAdministratorCode(userCode) || auditLevelGranted(m_operations.AuditLevels, level);
    m_operations.CanAudit = allowed;
    return allowed;
}

}  // namespace zq::client
