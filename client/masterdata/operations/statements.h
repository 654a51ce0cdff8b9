#pragma once
// The statements of the master-data windows and their writes (rooms and tables, items and their
// pictures, item types, code lists, the dish import), each named by its case in
// tests/statements/statements.txt. Values always travel as bound parameters (":name").
#include "client/data/statement.h"

namespace zq::client::masterdata {

// ---- rooms and tables (TFrmFangTaiSet)

inline constexpr Statement kRoomList{"setup.rooms", u"select * from CY_House"};
// Every table with its room's name; a table whose room is gone is left out.
inline constexpr Statement kTableList{
    "setup.tables", u"select a.*,b.mc as housemc from CY_HouseTable a, CY_House b where a.HouseID=b.id"};
// The tables of one room (:HouseID), by number.
inline constexpr Statement kTableListOfRoom{
    "setup.room_tables",
    u"select a.*,b.mc as housemc from CY_HouseTable a, CY_House b where a.HouseID=b.id and a.HouseID=:HouseID "
    u"order by a.BH"};
// Guards: the tables of room :ID that are occupied or reserved, or carry a bill; pending
// reservations that name room :ID or one of its tables.
inline constexpr Statement kRoomTablesInUse{
    "rooms.tables_in_use",
    u"select count(*) from CY_HouseTable where HouseID=:ID and (Status='占用' or Status='预订' or DJBH<>'')"};
inline constexpr Statement kRoomReservations{
    "rooms.reservations",
    u"select count(*) from CY_YD where S1='预订' and (F_HouseName in (select MC from CY_House where ID=:ID) "
    u"or F_HouseTableName in (select BH from CY_HouseTable where HouseID=:ID))"};
// The tables of room :ID, deleted in the same write as the room.
inline constexpr Statement kDeleteRoomTables{"setup.delete_room_tables",
                                             u"delete from CY_HouseTable where HouseID=:ID"};
// Guards of a table: it (:ID) is occupied or reserved or carries a bill; pending reservations name
// it by its number; it holds an open bill; another table (not :ID) has the number :BH; its room
// :HouseID is there.
inline constexpr Statement kTableInUse{
    "tables.in_use",
    u"select count(*) from CY_HouseTable where ID=:ID and (Status='占用' or Status='预订' or DJBH<>'')"};
inline constexpr Statement kTableReservations{
    "tables.reservations",
    u"select count(*) from CY_YD where S1='预订' and F_HouseTableName in (select BH from CY_HouseTable where ID=:ID)"};
inline constexpr Statement kTableOccupied{
    "tables.occupied", u"select count(*) from CY_HouseTable where ID=:ID and (Status='占用' or DJBH<>'')"};
inline constexpr Statement kTableNumberTaken{"tables.number_taken",
                                             u"select count(*) from CY_HouseTable where BH=:BH and ID<>:ID"};
inline constexpr Statement kRoomExists{"tables.room_exists", u"select count(*) from CY_House where ID=:HouseID"};

// ---- items (TfrmHp, TfrmItemEdit, the dish import)

// The item list, items with their type's name by number; %1: nothing (every item) or
// kItemListOfType's condition.
inline constexpr Statement kItemList{
    "items.by_type",
    u"select H.*, L.TypeName as aHPLBMC from HP H Left outer join Pub_ItemType L on H.HPLBID=L.ItemType %1 "
    u"order by H.BH"};
// The items of type :ItemType and of the types directly under it.
inline const QString kItemListOfType = QStringLiteral(
    "where L.ItemType=:ItemType or L.ItemType in (select ItemType from Pub_ItemType where ParentCode=:ItemType)");
// Guard: another item (not :ID) has the name :PM and the specification :GG; an empty and a missing
// specification are the same.
inline constexpr Statement kItemSameNameAndSpec{
    "items.duplicate", u"select ID from HP where PM=:PM and iif(isnull(GG), '', GG)=:GG and ID<>:ID"};
// Guard of the import: an item with the number :BH.
inline constexpr Statement kItemNumberTaken{"items.number_taken", u"select count(*) from HP where BH=:BH"};
// The picture of item :YGID; its pictures deleted; a new one under the next picture key.
inline constexpr Statement kItemPicture{"pictures.read", u"select * from hp_pict where YGID=:YGID"};
inline constexpr Statement kDeleteItemPictures{"pictures.delete", u"delete from hp_pict where YGID=:YGID"};
inline constexpr Statement kInsertItemPicture{
    "pictures.insert",
    u"insert into hp_pict (ID, YGID, Ext, pict) select iif(isnull(max(ID)), 1, max(ID)+1), :YGID, :Ext, :pict "
    u"from hp_pict"};
// One imported item under the next item key, its bar code its number.
inline constexpr Statement kImportItem{
    "items.import",
    u"insert into HP (ID, BH, BARCODE, PM, GG, DW, HPLBID, ZJM, JJ, JJJ, JQJ, SX, XX, ZT, IsMaterial, IsProduct, "
    u"HPHSFFID, HPSXID, HPHSFSID) select iif(isnull(max(ID)), 1, max(ID)+1), :BH, :BH, :PM, :GG, :DW, :HPLBID, "
    u":ZJM, :JJ, :JJJ, :JQJ, 0, 0, True, True, True, 1, :HPSXID, 1 from HP"};
// Guard of the import: the type :ItemType is there.
inline constexpr Statement kItemTypeExists{"items.type_exists",
                                           u"select count(*) from Pub_ItemType where ItemType=:ItemType"};
// What the import checks its rows against: the types, the items, inventory type :ID's property.
inline constexpr Statement kItemTypeNames{"items.types_by_name", u"select ItemType, TypeName from Pub_ItemType"};
inline constexpr Statement kItemNumbersAndNames{"items.numbers_and_names", u"select BH, PM, GG from HP"};
inline constexpr Statement kInventoryTypeProperty{"items.property_of_inventory_type",
                                                  u"select LB from HPHSFF where ID=:ID"};

// ---- item types (TItemTypeFrm, the item list's type tree)

// Guards: another type (not :ItemType) has the code :TypeCode; types under :ItemType.
inline constexpr Statement kTypeCodeTaken{
    "itemtypes.duplicate_code", u"select count(*) from Pub_ItemType where TypeCode=:TypeCode and ItemType<>:ItemType"};
inline constexpr Statement kChildTypes{"itemtypes.children",
                                       u"select count(*) from Pub_ItemType where ParentCode=:ItemType"};
// A top-level type named :TypeName under the next key; a type's new name; a type deleted.
inline constexpr Statement kInsertTopType{
    "itemtypes.insert_top",
    u"insert into Pub_ItemType (ItemType, TypeName, ZT) select iif(isnull(max(ItemType)), 1, max(ItemType)+1), "
    u":TypeName, False from Pub_ItemType"};
inline constexpr Statement kRenameType{"itemtypes.rename",
                                       u"update Pub_ItemType set TypeName=:TypeName where ItemType=:ItemType"};
inline constexpr Statement kDeleteType{"itemtypes.delete", u"delete from Pub_ItemType where ItemType=:ItemType"};

// ---- code lists (TPub_ProjectFrm)

inline constexpr Statement kCodeListNextKey{"codelists.next_key", u"select Max(ItemType)+1 from pub_Project"};
// Guards: another row (not :ItemType) anywhere in the table has the name :TypeName; the row
// :ParentCode is a code list (its parent is a group, which has none).
inline constexpr Statement kCodeListSameName{
    "codelists.same_name", u"select count(*) from Pub_Project where TypeName=:TypeName and ItemType<>:ItemType"};
inline constexpr Statement kCodeListIsList{
    "codelists.is_list",
    u"select count(*) from Pub_Project L, Pub_Project G where L.ItemType=:ParentCode and G.ItemType=L.ParentCode "
    u"and (G.ParentCode is null or G.ParentCode=0)"};

// For the test that ties these to the catalogue.
inline constexpr const Statement *kStatements[] = {
    &kRoomList,
    &kTableList,
    &kTableListOfRoom,
    &kRoomTablesInUse,
    &kRoomReservations,
    &kDeleteRoomTables,
    &kTableInUse,
    &kTableReservations,
    &kTableOccupied,
    &kTableNumberTaken,
    &kRoomExists,
    &kItemList,
    &kItemSameNameAndSpec,
    &kItemNumberTaken,
    &kItemPicture,
    &kDeleteItemPictures,
    &kInsertItemPicture,
    &kImportItem,
    &kItemTypeExists,
    &kItemTypeNames,
    &kItemNumbersAndNames,
    &kInventoryTypeProperty,
    &kTypeCodeTaken,
    &kChildTypes,
    &kInsertTopType,
    &kRenameType,
    &kDeleteType,
    &kCodeListNextKey,
    &kCodeListSameName,
    &kCodeListIsList,
};

}  // namespace zq::client::masterdata
