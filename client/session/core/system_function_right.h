#pragma once
// The rights-and-settings object: what the logged-in user may do and how the business is set up.
// One per session, owned by TGlobal. At login it reads the company settings and is told who the
// user is; when the main window is created it works out the user's departments and granted
// objects; department-bound lists and pickers take their query fragments from it, and document
// windows ask it for the operations the user may perform on them.
//
//   TSystemFunctionRight &rights = global.SystemFunctionRight();
//   rights.LoadCompanySettings(data);                   // at login (completeLogin does both)
//   rights.SetUser(user);
//   rights.LoadUserScope(user.CurrentUserCode, user.CurrentUserGroups, data);   // main window
//   if (rights.MenuCommandRight("mnuUser") == false) ... disable "用户管理" ...
//
// The statements are read through a free-command dataset of the data module (on "pTmp"): the one
// the caller hands in, or a scratch dataset of the module. A request that fails lets DataError
// through.
//
// "SYS" (any case) is the administrator: nothing is narrowed and every operation is allowed.
#include "client/session/core/rights_rules.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace zq::client {

class ClientDataSet;
class TData;
struct SessionUser;

class TSystemFunctionRight {
public:
    TSystemFunctionRight();

    // --- The user, given at login ---------------------------------------------------------------
    void SetUser(const QString &userId, const QString &userCode, const QString &userName, const QString &userGroups);
    void SetUser(const SessionUser &user);  // its ID as text
    QString UserID() const { return m_userId; }
    QString UserCode() const { return m_userCode; }
    QString UserName() const { return m_userName; }
    QString UserGroups() const { return m_userGroups; }  // the gID text, "(1,3)"
    bool IsAdministrator() const;

    // --- Company settings, read at login ---------------------------------------------------------
    // Reads the first row of "select * from CompanyInfo" through `query` (the data module's
    // second general dataset, Tmpf). Without a row the settings keep what they held.
    void LoadCompanySettings(ClientDataSet &query);
    void LoadCompanySettings(TData &data);  // through data.Tmpf()

    int AuditLevelCount() const { return m_auditLevelCount; }         // fAuditNum
    QString CompanyName() const { return m_companyName; }             // fCompanyName
    bool AutoAlarm() const { return m_autoAlarm; }                    // fIsAutoAlarm
    bool OrderAffectsStock() const { return m_orderAffectsStock; }    // fIsOrderKC
    bool NoNegativeStock() const { return m_noNegativeStock; }        // fIsFSCK
    bool StockAlarm() const { return m_stockAlarm; }                  // fBoolean1
    bool DataRights() const { return m_dataRights; }                  // fBoolean2
    bool ConsecutiveBillNo() const { return m_consecutiveBillNo; }    // fBoolean3
    bool Flag4() const { return m_flag4; }                            // fBoolean4
    const TExcelPageSetup &PageSetup() const { return m_pageSetup; }  // fExcelPageSetup
    double UniformDiscount() const { return m_uniformDiscount; }      // fZK, one decimal, 0 -> 1
    const QMap<QString, ItemAttribute> &ItemAttributes() const { return m_itemAttributes; }
    QString ItemAttributeCodes() const { return m_itemAttributeCodes; }  // ",SX1,SX3"

    // --- The user's scope, computed when the main window is created --------------------------------
    // For a user other than "SYS": the departments of the user's groups and everything below
    // them, the granted objects of the groups, and (with the setting DataRights on) the list
    // fragments narrowed to those departments. For "SYS" the scope stays unrestricted.
    // The groups of the departments are the user's gID as stored in AppUser (read by code); the
    // granted objects are those of `groups`, the list given at login. A group list that is not a
    // list of numbers counts as no groups.
    void LoadUserScope(const QString &userCode, const QString &groups, ClientDataSet &query);
    // The same on a scratch dataset of the module, closed again afterwards.
    void LoadUserScope(const QString &userCode, const QString &groups, TData &data);

    // ObjectName of every rights row of the user's groups (a name once per row).
    QStringList GrantedObjects() const { return m_grantedObjects; }
    // The main window's rule for one command, by its component name: nullopt leaves the command
    // as it is ("SYS", or a name that does not begin with "mnu"); otherwise whether it is granted.
    std::optional<bool> MenuCommandRight(const QString &commandName) const;

    // For use after "in (" in department-bound statements: the departments' IDs ("3,4,5", an ID
    // may repeat), "null" for a user without departments (no row matches), or, unrestricted, the
    // sub-query " select id from bm ".
    QString DepartmentIDs() const { return m_departmentIds; }
    // The department of the user's last listed group (its ID as text; "" before the scope).
    QString GroupDepartment() const { return m_groupDepartment; }
    // For use after "in (": the names of the subtree of GroupDepartment as quoted literals
    // ('总部','厨房'), computed once after LoadUserScope; "null" when there are none; unrestricted
    // " select mc from bm ".
    QString DepartmentNames(ClientDataSet &query);
    QString DepartmentNames(TData &data);  // on a scratch dataset of the module

    // The five list fragments. Unrestricted they cover every row; narrowed (DataRights on, a user
    // other than "SYS") they keep the rows of the user's departments.
    QString WarehouseTable() const { return m_warehouseTable; }    // CK as a derived table C
    QString WarehouseQuery() const { return m_warehouseQuery; }    // CK with its department's name as bmmc
    QString DepartmentTable() const { return m_departmentTable; }  // BM with ParentName, as a derived table C
    QString DepartmentQuery() const { return m_departmentQuery; }  // BM with its parent's name as ParentName
    QString EmployeeQuery() const { return m_employeeQuery; }      // the employees' XM, ordered by XM

    // The values of `field` (a column of BM: "ID", "ParentCode", "MC", ...) for the department
    // `rootId` and every department below it, in table order, joined by ","; names ("MC") as
    // quoted SQL literals. Reads "select * from BM" through `query`.
    QString DepartmentSubtree(const QString &rootId, const QString &field, ClientDataSet &query) const;

    // --- Operations on one document object ------------------------------------------------------
    // Sets the operation flags and AuditLevels from the rights rows of `groups` for `objectName`
    // (the tokens of every such row count). "SYS": every operation.
    void LoadObjectRights(const QString &groups, const QString &userCode, ClientDataSet &query,
                          const QString &objectName);
    bool CanInsert() const { return m_operations.CanInsert; }
    bool CanDelete() const { return m_operations.CanDelete; }
    bool CanAudit() const { return m_operations.CanAudit; }
    bool CanUnAudit() const { return m_operations.CanUnAudit; }
    bool CanPrint() const { return m_operations.CanPrint; }
    QString AuditLevels() const { return m_operations.AuditLevels; }
    const OperationRights &Operations() const { return m_operations; }

    // Whether the user may audit at `level` (levels of the last LoadObjectRights; "SYS" always);
    // the answer also becomes CanAudit.
    bool CheckAuditLevel(const QString &userCode, int level);

    static QStringList SplitText(const QString &text, const QString &separator) { return splitText(text, separator); }

private:
    void resetScope();
    void narrowFragments();

    QString m_userId, m_userCode, m_userName, m_userGroups;

    int m_auditLevelCount = 0;
    QString m_companyName;
    bool m_autoAlarm = false;
    bool m_orderAffectsStock = false;
    bool m_noNegativeStock = false;
    bool m_stockAlarm = false;
    bool m_dataRights = false;
    bool m_consecutiveBillNo = false;
    bool m_flag4 = false;
    TExcelPageSetup m_pageSetup;
    double m_uniformDiscount = 1;
    QMap<QString, ItemAttribute> m_itemAttributes;
    QString m_itemAttributeCodes;

    QStringList m_grantedObjects;
    QString m_departmentIds;
    QString m_groupDepartment;
    std::optional<QString> m_departmentNames;  // nullopt: to be computed
    QString m_warehouseTable, m_warehouseQuery, m_departmentTable, m_departmentQuery, m_employeeQuery;

    OperationRights m_operations;
};

}  // namespace zq::client
