#pragma once
// The statements the rights object sends at login (the settings row, the user's groups and their
// departments, the granted objects, a document window's operations) and the employee list it
// composes, each named by its case in tests/statements/statements.txt. "%1" is a list of
// numeric keys the object builds itself ("1,2"; "null" for none).
#include "client/data/statement.h"

namespace zq::client::rights {

inline constexpr Statement kCompanySettings{"rights.company_settings", u"select * from CompanyInfo"};
inline constexpr Statement kUserGroups{"rights.user_groups", u"select gID from AppUser where uCode = :code"};
inline constexpr Statement kGroupDepartments{"rights.group_departments",
                                             u"select bmid from AppUserGroup where ID in (%1)"};
inline constexpr Statement kDepartments{"rights.departments", u"select * from BM"};
inline constexpr Statement kGrantedObjects{"rights.granted_objects",
                                           u"select ObjectName from Sys_GroupFuncRight where UserGroupNo in (%1)"};
inline constexpr Statement kObjectOperations{
    "rights.object_operations",
    u"select FuncItems from Sys_GroupFuncRight where UserGroupNo in (%1) and ObjectName = :objectName"};
// The employees a user may pick: all, or those of the departments %1 (keys, or a sub-query of them).
inline constexpr Statement kEmployees{"rights.employees", u" select XM from YG order by XM "};
inline constexpr Statement kEmployeesOfDepartments{"rights.employees.scoped",
                                                   u" select XM from YG where bmid in (%1) order by XM "};

// For the test that ties these to the catalogue.
inline constexpr const Statement *kStatements[] = {
    &kCompanySettings, &kUserGroups,       &kGroupDepartments, &kDepartments,
    &kGrantedObjects,  &kObjectOperations, &kEmployees,        &kEmployeesOfDepartments,
};

}  // namespace zq::client::rights
