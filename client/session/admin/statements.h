#pragma once
// The statements of the administration (the rights window, the groups, the users' duplicate
// check, the company settings' audit levels), each named by its case in
// tests/statements/statements.txt.
#include "client/data/statement.h"

namespace zq::client::admin {

// Every function node, with the grant of group :GroupID (company "ZQ").
inline constexpr Statement kFunctionTree{
    "rights.function_tree",
    u"select a.*, b.FuncItems, b.FuncNodeNo as GrantedNode from Sys_FuncTree_erp a left join (select * from "
    u"Sys_GroupFuncRight where CompanyCode='ZQ' and UserGroupNo=:GroupID) b on a.FuncNodeNo=b.FuncNodeNo order by "
    u"a.FuncNodeNo"};
// The operations of one object kind.
inline constexpr Statement kOperations{"rights.operations",
                                       u"select * from Sys_FuncItem where ObjectType=:ObjectType order by IndexNo"};
// Every rights row of a group.
inline constexpr Statement kClearGroupRights{
    "rights.clear_group",
    u"delete from Sys_GroupFuncRight where CompanyCode=:CompanyCode and UserGroupNo=:UserGroupNo"};
// One rights row, written by position.
inline constexpr Statement kGrant{"rights.grant",
                                  u"insert into Sys_GroupFuncRight values (:CompanyCode, :UserGroupNo, :FuncNodeNo, "
                                  u":ObjectName, :FuncItems, :GrantDate)"};

// The group row.
inline constexpr Statement kDeleteGroup{"groups.delete", u"delete from AppUserGroup where ID=:ID"};
// Every user's group list, to find the users of a group by its ID.
inline constexpr Statement kUserGroupLists{"groups.members", u"select ID, gID from AppUser"};
// The users whose group list, as the user window writes it ("(1,3)"), names the group (:Alone
// "(3)", :First "(3,%", :Last "%,3)", :Middle "%,3,%").
inline constexpr Statement kUsersNamingGroup{
    "groups.still_named",
    u"select count(*) from AppUser where gID like :Alone or gID like :First or gID like :Last or gID like :Middle"};
// The departments a group may belong to, for its drop-down.
inline constexpr Statement kDepartments{"groups.departments", u"select ID, MC from BM order by ID"};

// Another user with the same code (text compares without regard to case).
inline constexpr Statement kDuplicateUserCode{"users.duplicate",
                                              u"select ID from AppUser where uCode=:uCode and ID<>:ID"};

// Any stock ledger row refuses a change of the audit level count.
inline constexpr Statement kLedgerRows{"settings.ledger_rows", u" select count(*) from Inv_ItemList"};
// The generated audit operations.
inline constexpr Statement kDropAuditLevels{"settings.drop_audit_levels",
                                            u"delete from Sys_FuncItem where Indexno like '04%' "};
// One generated audit operation.
inline constexpr Statement kAddAuditLevel{"settings.add_audit_level",
                                          u"insert into Sys_FuncItem (ObjectType, IndexNo, FuncItemNo, FuncItemName) "
                                          u"values (:ObjectType, :IndexNo, :FuncItemNo, :FuncItemName)"};

// For the test that ties these to the catalogue.
inline constexpr const Statement *kStatements[] = {
    &kFunctionTree,     &kOperations,  &kClearGroupRights,  &kGrant,      &kDeleteGroup,     &kUserGroupLists,
    &kUsersNamingGroup, &kDepartments, &kDuplicateUserCode, &kLedgerRows, &kDropAuditLevels, &kAddAuditLevel,
};

}  // namespace zq::client::admin
