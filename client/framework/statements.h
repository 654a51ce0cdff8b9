#pragma once
// The statements of the shared windows (the multiple choice, the customer lookup, the edit
// window's next key), each named by its case in tests/statements/statements.txt.
#include "client/data/statement.h"

namespace zq::client::windows {

// Multiple choice: every row's key as "id" and name as "mc".
inline constexpr Statement kChooseWarehouses{"multiselect.warehouses", u"select id,mc from ck order by id"};
inline constexpr Statement kChooseCustomers{"multiselect.customers", u"select id,mc from kh order by id"};
inline constexpr Statement kChooseSuppliers{"multiselect.suppliers", u"select id,mc from gys order by id"};
inline constexpr Statement kChooseGroups{"multiselect.groups", u"select id,gName as mc from AppUserGroup order by id"};
inline constexpr Statement kChooseMembers{"multiselect.members", u"select ID as id,VIPName as mc from VIP order by ID"};
inline constexpr Statement kChooseItems{"multiselect.items", u"select ID as id,PM as mc from HP order by ID"};

// The customer lookup; %1: " and <field> like :lookupN" for each search box filled in.
inline constexpr Statement kLookUpCustomers{
    "lookup.customers",
    u"select KH.*, DQ.MC as aDQMC, KH.QMJE - KH.YXJE as aSJJE from KH left join DQ on KH.DQID = DQ.ID "
    u"where not KH.ZT%1 order by KH.BH"};

// The edit window's key for a new row of the table %1 (a plain name).
inline constexpr Statement kNextId{"edit.next_id", u"select iif(isnull(max(ID)), 1, max(ID)+1) from %1"};

// For the test that ties these to the catalogue.
inline constexpr const Statement *kStatements[] = {
    &kChooseWarehouses, &kChooseCustomers, &kChooseSuppliers, &kChooseGroups,
    &kChooseMembers,    &kChooseItems,     &kLookUpCustomers, &kNextId,
};

}  // namespace zq::client::windows
