#pragma once
// The statements of the member register, each named by its case in
// tests/statements/statements.txt.
#include "client/data/statement.h"

namespace zq::client::members {

// The member list; %1: "where not IsClose", "where IsClose" or nothing (every member).
inline constexpr Statement kMemberList{"vip.list", u"select * from VIP %1 order by VIPCardID"};
// Another member (not :id) with the card number :card.
inline constexpr Statement kDuplicateCard{"vip.duplicate_card",
                                          u"select ID from VIP where VIPCardID = :card and ID <> :id"};

// For the test that ties these to the catalogue.
inline constexpr const Statement *kStatements[] = {&kMemberList, &kDuplicateCard};

}  // namespace zq::client::members
