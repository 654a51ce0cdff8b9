#pragma once
// The board's commands that open no dialog of their own: "拆分账单" (Action_Cust_CF, a question,
// then the split) and "快餐外卖" (Action_Cust_KC: the consumption dialog captioned "快餐外卖" for
// the table "外卖", then the checkout without a table).
//
//   window.showBoardChange(runSplit(frontDesk, selectedTable()));
//   runTakeaway(ui, frontDesk, this);
#include "client/frontdesk/board_change.h"
#include "client/frontdesk/frm_cust_jz.h"
#include "client/frontdesk/operations/front_desk_context.h"

#include <optional>

class QWidget;

namespace zq::client {

// "拆分账单" for the selected tile (none: no tile is selected): the checks, the question
// "确认把【…】拆分账单，单独结账吗？", and what the split wrote.
BoardChange runSplit(const FrontDeskContext &context, const std::optional<TableRow> &selected);

// "快餐外卖": a new bill number, the lines, the checkout. True when the sale was settled. When the
// checkout is not confirmed the sale's header and lines are removed together; when the lines were
// never saved nothing was stored (unless a save's outcome is unknown: then the sale is removed
// as well). No table changes either way. `picker` empty: the member list.
bool runTakeaway(UiContext &ui, const FrontDeskContext &context, QWidget *parent = nullptr, MemberPicker picker = {});

}  // namespace zq::client
