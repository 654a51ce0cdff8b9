#pragma once
// The statements the shared services send (keys, bill numbers, stock figures, code lists, the
// reference checks before a delete, the SQL-text export) and the one the AppUser dataset opens
// on, each named by its case in tests/statements/statements.txt.
#include "client/data/statement.h"

namespace zq::client::services {

// The next key of a table: %1 the key column, %2 the table (plain names only).
inline constexpr Statement kNextKey{"service.next_key", u"select Max(%1)+1 from %2"};

// The month's bill-number counter (:TableName) read, made, and advanced over the value read.
inline constexpr Statement kBillNoRead{"billno.read", u"select MaxNo from MaxBillNo where TableName=:TableName"};
inline constexpr Statement kBillNoInsert{"billno.insert",
                                         u"insert into MaxBillNo (TableName, MaxNo) values (:TableName, :MaxNo)"};
inline constexpr Statement kBillNoAdvance{
    "billno.advance", u"update MaxBillNo set MaxNo=:NewNo where TableName=:TableName and MaxNo=:ReadNo"};
inline constexpr Statement kBillNoAdvanceFromNull{
    "billno.advance_from_null", u"update MaxBillNo set MaxNo=:NewNo where TableName=:TableName and MaxNo Is Null"};

// Stock of an item (:HPID) in a warehouse (:CKID) up to a day (%1: its date literal).
inline constexpr Statement kStockOnHand{
    "stock.on_hand", u"select sum(Flag*SL) from Inv_ItemList where HPID=:HPID and CKID=:CKID and RQ<=%1"};
inline constexpr Statement kMovingAverage{
    "stock.moving_average",
    u"select sum(SL*DJ)/sum(SL) from Inv_ItemList where Flag=1 and HPID=:HPID and CKID=:CKID and RQ<=%1"};

inline constexpr Statement kCodeListValues{
    "codelist.values",
    u"select b.TypeName from Pub_Project a, Pub_Project b where b.ParentCode=a.ItemType and a.TypeName=:ListName"};
inline constexpr Statement kItemTypeKeyByName{"itemtype.key_by_name",
                                              u"select ItemType from Pub_ItemType where TypeName=:TypeName"};

// Before a delete: whether a row refers to the key (:ID, or :gName for a user group).
// An item: purchase receipt, sales issue and stock count lines, and the front desk's bill lines (a
// line whose item is gone drops out of every join, so receipts and reports would undercount).
inline constexpr Statement kReferencedItem{
    "refcheck.item",
    u"select top 1 'CGSH' as TB from CGSH where hpid=:ID union all select top 1 'XSKD' as TB from XSKD "
    u"where hpid=:ID union all select top 1 'KCPD' as TB from KCPD where hpid=:ID union all select top 1 "
    u"'CY_KD' as TB from CY_KD where hpid=:ID"};
inline constexpr Statement kReferencedItemCategory{"refcheck.item_category",
                                                   u"select top 1 'HP' as TB from HP where hplbid=:ID"};
inline constexpr Statement kReferencedItemType{"refcheck.item_type",
                                               u"select top 1 'hp' as TB from hp where hplbid=:ID"};
inline constexpr Statement kReferencedCustomer{
    "refcheck.customer",
    u"select top 1 'XSKDZB' as TB from XSKDZB where khid=:ID union all select top 1 'XSTHZB' as TB "
    u"from XSTHZB where khid=:ID"};
inline constexpr Statement kReferencedSupplier{
    "refcheck.supplier",
    u"select top 1 'CGSHZB' as TB from CGSHZB where gysid=:ID union all select top 1 'CGTHZB' as TB "
    u"from CGTHZB where gysid=:ID"};
inline constexpr Statement kReferencedWarehouse{
    "refcheck.warehouse",
    u"select top 1 'CGSHZB' as TB from CGSHZB where ckid=:ID union all select top 1 'LLZB' as TB from LLZB "
    u"where ckid=:ID union all select top 1 'KCPDZB' as TB from KCPDZB where ckid=:ID union all select top 1 "
    u"'CKDBZB' as TB from CKDBZB where DCCID=:ID or DRCID=:ID"};
inline constexpr Statement kReferencedDepartment{
    "refcheck.department",
    u"select top 1 'CK' as TB from CK where BMID=:ID union all select top 1 'AppUserGroup' as TB from AppUserGroup "
    u"where bmid=:ID union all select top 1 'YG' as TB from YG where bmid=:ID"};
inline constexpr Statement kReferencedUserGroup{"refcheck.user_group",
                                                u"select top 1 ID from AppUser where gName=:gName"};
inline constexpr Statement kReferencedStockChangeType{"refcheck.stock_change_type",
                                                      u"select top 1 ID from QTKCBDZB where QTKCBDLXID=:ID"};

// The SQL-text export: every row of the table %1 (a plain name).
inline constexpr Statement kTableRows{"script.rows", u"select * from %1"};

// What the AppUser dataset opens on.
inline constexpr Statement kUsers{"login.users", u"select * from AppUser"};

// For the test that ties these to the catalogue.
inline constexpr const Statement *kStatements[] = {
    &kNextKey,
    &kBillNoRead,
    &kBillNoInsert,
    &kBillNoAdvance,
    &kBillNoAdvanceFromNull,
    &kStockOnHand,
    &kMovingAverage,
    &kCodeListValues,
    &kItemTypeKeyByName,
    &kReferencedItem,
    &kReferencedItemCategory,
    &kReferencedItemType,
    &kReferencedCustomer,
    &kReferencedSupplier,
    &kReferencedWarehouse,
    &kReferencedDepartment,
    &kReferencedUserGroup,
    &kReferencedStockChangeType,
    &kTableRows,
    &kUsers,
};

}  // namespace zq::client::services
