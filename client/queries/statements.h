#pragma once
// The statements of the business queries (daily business, settled bills, dish ranking, credit
// bills) and of the report form's drop-down lists, each named by its case in
// tests/statements/statements.txt.
//
// "%1" in a query is the report form's condition (reportCondition() in report_conditions.h): the
// filters the window shows, the member keys as checked numbers, names and type keys bound.
#include "client/data/statement.h"

namespace zq::client::queries {

// ---- the report form's drop-down lists ("CombItem", "CombItemType")

inline constexpr Statement kDishNames{"report.dish_names", u"select PM from HP order by PM"};
inline constexpr Statement kTypeNames{"report.type_names", u" select TypeName from Pub_ItemType order by TypeName "};

// ---- daily business

// Per day: the receivable of the bills opened that day (cJE), the money collected that day
// (cYSJE) and the part of it that settled bills left on credit earlier (cGZJE). A bill on credit
// collects nothing on the day it was opened; when it is settled later its header keeps the day
// it was settled in S2 ("YYYY-MM-DD HH:MM:SS"), and its money counts on that day while its
// receivable stays where it was. %1: the dates (alias M, the day as text "YYYY-MM-DD").
inline constexpr Statement kDaily{
    "query.daily",
    u"select M.RQ as cRQ, sum(M.JE) as cJE, sum(M.YSJE) as cYSJE, sum(M.GZJE) as cGZJE from "
    u"(select Format(Z.RQ,'yyyy-mm-dd') as RQ, Z.JE, iif(Z.S2 > '', 0, Z.YSJE) as YSJE, 0 as GZJE from CY_KDZB Z "
    u"union all select Left(Z.S2,10) as RQ, 0 as JE, Z.YSJE, Z.YSJE as GZJE from CY_KDZB Z where Z.S2 > '') M "
    u"where 1=1%1 group by M.RQ order by M.RQ"};

// ---- settled bills and credit bills

// The checked-out bills (settled, free and on credit), each once, by bill number. The member
// filter asks for the bills whose stored member name is one of the chosen members' names (bills
// keep the name, not the member's key), so two members sharing a name never double a bill.
// %1: members and dates (aliases M and V).
inline constexpr Statement kSettledBills{
    "query.checkout_bills",
    u"select M.* from (select Z.VIPName, Round(Z.ZK,2) as ZK, Z.DJBH as DH, Z.CTBH, Z.JE as cJE, Z.YSJE as cYSJE, "
    u"Format(Z.RQ,'yyyy-mm-dd') as RQ, Z.Status, Z.BZ from CY_KDZB Z where Z.Status<>'') M where 1=1%1 order by M.DH"};
// The bills still on credit, as above.
inline constexpr Statement kCreditBills{
    "query.credit",
    u"select M.* from (select Z.VIPName, Z.DJBH as DH, Z.CTBH, Z.JE as cJE, Round(Z.ZK,2) as ZK, Z.YSJE as cYSJE, "
    u"Format(Z.RQ,'yyyy-mm-dd') as RQ, Z.Status, Z.BZ from CY_KDZB Z where Z.Status='挂账账单') M where 1=1%1 "
    u"order by M.DH"};
// Every line of the bill :DH with its amount and item, in the order the database returns them.
inline constexpr Statement kBillLines{
    "query.bill_lines",
    u"select M.*, M.DJ*M.SL*M.NSL as cJE, H.BH as aBH, H.PM as aPM, H.DW as aDW, H.GG as aGG, H.JJJ from CY_KD M "
    u"inner join HP H on M.HPID=H.ID where M.DJBH=:DH"};

// ---- dish ranking

// The dishes sold, one row per dish and price, of bills of every status. %1: dish, type and
// dates (aliases H, L, M); %2: the order, "sum(JE)" (by sales) or "sum(SL)" (by quantity).
inline constexpr Statement kRanking{
    "query.ranking",
    u"select aPM, DJ, sum(SL) as cSL, sum(JE) as cJE from (select D.*, D.DJ*D.SL*D.NSL as JE, H.BH as aBH, "
    u"H.PM as aPM from CY_KD D, (select Z.DJBH, Format(Z.RQ,'yyyy-mm-dd') as RQ from CY_KDZB Z) M, HP H, "
    u"Pub_ItemType L where D.DJBH=M.DJBH and D.HPID=H.ID and H.HPLBID=L.ItemType%1) X group by aPM, DJ "
    u"order by %2 desc"};

// For the test that ties these to the catalogue.
inline constexpr const Statement *kStatements[] = {&kDishNames,   &kTypeNames, &kDaily,  &kSettledBills,
                                                   &kCreditBills, &kBillLines, &kRanking};

}  // namespace zq::client::queries
