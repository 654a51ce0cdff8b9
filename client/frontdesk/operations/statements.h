#pragma once
// Every statement the front desk sends (the board, opening a table, adding consumption, checkout,
// change table, merge, split, takeaway, reservations, the table-state reads and writes), each named by its case in tests/statements/statements.txt.
// The board window, its dialogs, the operations and zqdesk send only these.
#include "client/data/statement.h"

namespace zq::client::frontdesk {

// ---- the board (TableStates' reads)

// Every table that stands in a room, by room and number: the board as first shown, the room
// list's "全部" and zqdesk's board.
inline constexpr Statement kBoardTables{
    "board.tables",
    u"select a.*,b.mc as housemc from CY_HouseTable a, CY_House b where a.HouseID=b.id order by b.id,a.bh"};
// The legend's "全    部": every table in a room, in no particular order.
inline constexpr Statement kBoardEveryState{
    "board.every_state", u"select a.*,b.mc as housemc from CY_HouseTable a, CY_House b where a.HouseID=b.id "};
// The tables of the room named :room, by room and number.
inline constexpr Statement kBoardRoomFilter{"board.room_filter",
                                            u"select a.*,b.mc as housemc from CY_HouseTable a, CY_House b where "
                                            u"a.HouseID=b.id and b.mc = :room order by b.id,a.bh"};
// The tables in the state :state, of every room, in no particular order.
inline constexpr Statement kBoardStateFilter{
    "board.state_filter",
    u"select a.*,b.mc as housemc from CY_HouseTable a, CY_House b where a.HouseID=b.id and a.Status = :state"};
// The room list after "全部".
inline constexpr Statement kBoardRooms{"board.rooms", u" select mc from CY_House order by id"};
// Tables per state, every table row counted.
inline constexpr Statement kBoardStatusCounts{"board.status_counts",
                                              u"select status ,count(*) as SL from CY_HouseTable group  by status"};
// The quick lookup: the table numbered :bh with its bill and room.
inline constexpr Statement kBoardQuickLookup{"board.quick_lookup",
                                             u"select a.BH, a.DJBH, b.ID, b.MC from CY_HouseTable a, CY_House b "
                                             u"where a.HouseID=b.id and a.BH = :bh"};
// The lines a table (:bh) ordered on its bill (:no), with their items: the board's consumption
// list and the add-consumption dialog's lines.
inline constexpr Statement kBoardConsumption{"board.consumption",
                                             u"select M.*,H.BH as aBH,H.PM as aPM,H.DW as aDW,H.GG as aGG,H.JJJ "
                                             u"from CY_KD M, HP H where M.HPID=H.ID and M.DJBH = :no and M.CTBH = :bh"};
// Every line of the bill :no with its item, whichever table ordered it.
inline constexpr Statement kBillLines{"xf.bill_lines",
                                      u"select M.*,H.BH as aBH,H.PM as aPM,H.DW as aDW,H.GG as aGG,H.JJJ "
                                      u"from CY_KD M, HP H where M.HPID=H.ID and M.DJBH = :no"};

// ---- table states

// A table with its room, by key, by number and by bill.
inline constexpr Statement kTableById{"tables.by_id",
                                      u"select a.*,b.mc as housemc from CY_HouseTable a, CY_House b "
                                      u"where a.HouseID=b.id and a.ID = :id order by b.id,a.bh"};
inline constexpr Statement kTablesByNumber{"tables.by_number",
                                           u"select a.*,b.mc as housemc from CY_HouseTable a, CY_House b "
                                           u"where a.HouseID=b.id and a.BH = :bh order by b.id,a.bh"};
inline constexpr Statement kTablesOfBill{"tables.of_bill",
                                         u"select a.*,b.mc as housemc from CY_HouseTable a, CY_House b "
                                         u"where a.HouseID=b.id and a.DJBH = :no order by b.id,a.bh"};
// A table's state written (:status, :djbh, :master) only while the row still holds the state it
// was seen in (an empty and a null text are the same state). Seats, minimum charge and the rest
// stay as they are, so a master-data window may edit them meanwhile.
inline constexpr Statement kStoreTableState{
    "tables.store_state",
    u"update CY_HouseTable set Status = :status, DJBH = :djbh, MasterBH = :master where ID = :id "
    u"and iif(Status is null, '', Status) = :seenStatus and iif(DJBH is null, '', DJBH) = :seenDjbh "
    u"and iif(MasterBH is null, '', MasterBH) = :seenMaster"};

// ---- opening a table

// A reservation of the table :bh still pending (:pending) marked as opened (:opened).
inline constexpr Statement kMarkReservations{
    "open.mark_reservations", u"update CY_YD set S1 = :opened where F_HouseTableName = :bh and S1 = :pending"};
// The tables that may join the bill: free or reserved, not the main table, by room and number.
inline constexpr Statement kOpenCandidates{
    "open.candidates",
    u"select a.*,b.mc as housemc from CY_HouseTable a, CY_House b where a.HouseID=b.id "
    u"and (a.Status = :free or a.Status = :reserved) and a.bh <> :bh order by b.id,a.bh"};
// The tables chosen so far: the main table.
inline constexpr Statement kOpenChosen{
    "open.chosen", u"select a.*,b.mc as housemc from CY_HouseTable a, CY_House b where a.HouseID=b.id and a.bh = :bh"};
// A bill's header (opening, the takeaway's header).
inline constexpr Statement kBillHeader{"open.header", u"select * from CY_KDZB where DJBH = :no"};

// ---- adding consumption

inline constexpr Statement kItems{"xf.items", u"select * from hp"};
// Items whose number or mnemonic code starts with the typed text (:bh and :zjm: the text and "%").
inline constexpr Statement kItemSearch{"xf.search", u"select * from hp where BH like :bh or ZJM like :zjm"};
// The dish choice: the item types, and the items under their type.
inline constexpr Statement kTypeTree{
    "xf.type_tree",
    u" select TypeName as Xiaoq_Name,TypeName as ParentName   from Pub_ItemType     union     "
    u"select PM as Xiaoq_Name,b.TypeName as ParentName   from HP a ,Pub_ItemType b where a.HPLBID=b.ItemType "};
// The bill of the occupied (:occupied) table :bh a line is moved to.
inline constexpr Statement kTransferTarget{"xf.transfer_target",
                                           u"select DJBH from CY_HouseTable where Status = :occupied and bh = :bh"};
// The line :id moved from bill :current to bill :target, only while the table :bh still holds
// :held (the target) and is occupied.
inline constexpr Statement kTransferLine{
    "xf.transfer_line",
    u"update CY_KD set DJBH = :target where ID = :id and DJBH = :current and exists "
    u"(select ID from CY_HouseTable where bh = :bh and Status = :occupied and DJBH = :held)"};
// Whether the bill :no is settled: its outcome, empty while open.
inline constexpr Statement kBillStatus{"xf.bill_status", u"select Status from CY_KDZB where DJBH = :no"};
// 1 while the bill :no is open (its header has no outcome): the guard a save of lines carries.
inline constexpr Statement kBillOpen{
    "xf.bill_open", u"select count(*) from CY_KDZB where DJBH = :no and (Status is null or Status = '')"};

// ---- checkout

inline constexpr Statement kReceivable{"jz.receivable",
                                       u"select sum(DJ*SL*NSL) as cYSJE from CY_KD where DJBH = :no group by DJBH"};
inline constexpr Statement kBillTables{"jz.tables", u"select BH from CY_HouseTable where DJBH = :no order by BH"};
// How many tables still carry the bill :no: 0 is the guard of a checkout's table writes.
inline constexpr Statement kBillTableCount{"jz.table_count", u"select count(*) from CY_HouseTable where DJBH = :no"};
inline constexpr Statement kCheckoutDetails{
    "jz.details",
    u"select a.*, a.DJ*a.SL*a.NSL as cJE, b.BH as aBH, b.PM as aPM, b.DW as aDW, "
    u"b.GG as aGG, b.JJJ from CY_KD a, HP b where a.HPID = b.ID and a.DJBH = :no order by a.CTBH"};
inline constexpr Statement kMemberByCard{
    "jz.member_by_card", u"select ID, VIPName, iDiscount, iBPile from VIP where VIPCardID = :card and not IsClose"};
// The header settled, while its outcome is still the one read (:seen, "" for an open bill).
inline constexpr Statement kSettle{
    "jz.settle",
    u"update CY_KDZB set JE = :je, YSJE = :ysje, ZK = :zk, Status = :status, "
    u"BZ = :bz, VIPName = :vip where DJBH = :no and iif(Status is null, '', Status) = :seen"};
// A bill on credit settled: as jz.settle, and the day it was settled (:settled, the server's
// date-time) kept in the header's S2, the day the daily business counts its money on.
inline constexpr Statement kSettleCredit{
    "jz.settle_credit",
    u"update CY_KDZB set JE = :je, YSJE = :ysje, ZK = :zk, Status = :status, "
    u"BZ = :bz, VIPName = :vip, S2 = :settled where DJBH = :no and iif(Status is null, '', Status) = :seen"};
// The member's points (:points added to those of every member named :name).
inline constexpr Statement kAddPoints{
    "jz.points", u"update VIP set iBPile = iif(iBPile is null, 0, iBPile) + :points where VIPName = :name"};

// ---- the table guards of every reshaping write

// The table :id while it still holds the state it was seen in (one row: its ID; none otherwise).
inline constexpr Statement kTableStill{
    "tables.still",
    u"select ID from CY_HouseTable where ID = :id and iif(Status is null, '', Status) = :status "
    u"and iif(DJBH is null, '', DJBH) = :djbh and iif(MasterBH is null, '', MasterBH) = :master"};
// The other tables of a joint bill: those carrying the same bill (:no) under the same non-empty
// main table (:master), the table :id itself left out. None for a table with a bill of its own.
inline constexpr Statement kJointPartners{
    "gh.joint_partners",
    u"select ID, BH, Status, DJBH, MasterBH from CY_HouseTable where DJBH = :no and MasterBH = :master "
    u"and MasterBH <> '' and ID <> :id order by BH, ID"};

// ---- change table

// The free tables numbered :bh (:free), by room and number: the change's target.
inline constexpr Statement kChangeTarget{"gh.target",
                                         u"select a.*,b.mc as housemc from CY_HouseTable a, CY_House b where "
                                         u"a.HouseID=b.id and a.Status = :free and a.BH = :bh order by b.id,a.bh"};
// A table of a joint bill moves: the lines it (:bh) ordered on the bill :no follow it to :target.
inline constexpr Statement kMoveTableLines{"gh.move_table_lines",
                                           u"update CY_KD set CTBH = :target where DJBH = :no and CTBH = :bh"};
// A bill of one table moves: its header and every line go to :target.
inline constexpr Statement kMoveHeader{"gh.move_header", u"update CY_KDZB set CTBH = :target where DJBH = :no"};
inline constexpr Statement kMoveBillLines{"gh.move_bill_lines", u"update CY_KD set CTBH = :target where DJBH = :no"};

// ---- merge

// The occupied (:occupied) tables a table (:id, on bill :no) may merge into: every other table
// not carrying that bill, by room and number.
inline constexpr Statement kMergeCandidates{
    "hb.candidates",
    u"select a.ID, a.BH, b.MC as housemc, a.Status, a.DJBH, a.MasterBH from CY_HouseTable a, CY_House b "
    u"where a.HouseID=b.id and a.Status = :occupied and a.ID <> :id and a.DJBH <> :no order by b.id, a.bh"};
// Every line of the merged bill :no joins the bill :target, whichever table number it carries.
inline constexpr Statement kMergeLines{"hb.move_lines", u"update CY_KD set DJBH = :target where DJBH = :no"};
// The header of the bill :no removed while the bill is open (merge, an abandoned takeaway): a
// settled bill is never deleted.
inline constexpr Statement kDeleteOpenHeader{
    "hb.delete_header", u"delete from CY_KDZB where DJBH = :no and (Status is null or Status = '')"};

// ---- split

// The lines the table :bh ordered on the bill :no move to the new bill :new.
inline constexpr Statement kSplitLines{"cf.move_lines",
                                       u"update CY_KD set DJBH = :new where DJBH = :no and CTBH = :bh"};

// ---- takeaway

// How many headers of the bill :no carry an outcome: 0 while the sale is not settled.
inline constexpr Statement kBillSettledCount{"kc.settled",
                                             u"select count(*) from CY_KDZB where DJBH = :no and Status <> ''"};
// Every line of the bill :no, deleted with its header.
inline constexpr Statement kDeleteBillLines{"kc.delete_lines", u"delete from CY_KD where DJBH = :no"};

// ---- reservations

// The pending reservations, oldest first.
inline constexpr Statement kReservationList{"yd.list", u"select * from CY_YD where S1='预订'order by ID"};
// The free (:free) tables of the room named :room, by number: the table drop-down.
inline constexpr Statement kReservationFreeTables{
    "yd.free_tables",
    u"select a.BH from CY_HouseTable a, CY_House b where a.HouseID=b.ID and b.MC = :room and a.Status = :free "
    u"order by a.bh"};
// The table numbered :bh in the room named :room, whatever its state.
inline constexpr Statement kReservationTable{"yd.table",
                                             u"select a.*,b.mc as housemc from CY_HouseTable a, CY_House b "
                                             u"where a.HouseID=b.ID and b.MC = :room and a.BH = :bh"};
// How many pending (:pending) reservations other than :id hold the table :bh of the room :room.
inline constexpr Statement kOtherReservations{
    "yd.others",
    u"select count(*) from CY_YD where F_HouseName = :room and F_HouseTableName = :bh and S1 = :pending "
    u"and ID <> :id"};

// For the test that ties these to the catalogue.
inline constexpr const Statement *kStatements[] = {
    &kBoardTables,      &kBoardEveryState,
    &kBoardRoomFilter,  &kBoardStateFilter,
    &kBoardRooms,       &kBoardStatusCounts,
    &kBoardQuickLookup, &kBoardConsumption,
    &kBillLines,        &kTableById,
    &kTablesByNumber,   &kTablesOfBill,
    &kStoreTableState,  &kMarkReservations,
    &kOpenCandidates,   &kOpenChosen,
    &kBillHeader,       &kItems,
    &kItemSearch,       &kTypeTree,
    &kTransferTarget,   &kTransferLine,
    &kBillStatus,       &kBillOpen,
    &kReceivable,       &kBillTables,
    &kBillTableCount,   &kCheckoutDetails,
    &kMemberByCard,     &kSettle,
    &kSettleCredit,     &kAddPoints,
    &kTableStill,       &kJointPartners,
    &kChangeTarget,     &kMoveTableLines,
    &kMoveHeader,       &kMoveBillLines,
    &kMergeCandidates,  &kMergeLines,
    &kDeleteOpenHeader, &kSplitLines,
    &kBillSettledCount, &kDeleteBillLines,
    &kReservationList,  &kReservationFreeTables,
    &kReservationTable, &kOtherReservations,
};

}  // namespace zq::client::frontdesk
