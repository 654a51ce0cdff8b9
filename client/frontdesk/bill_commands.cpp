#include "client/frontdesk/bill_commands.h"

#include "client/data/data_module.h"
#include "client/framework/safe_application.h"
#include "client/frontdesk/frm_cust_xf.h"
#include "client/frontdesk/operations/consumption.h"
#include "client/frontdesk/operations/front_desk_messages.h"
#include "client/frontdesk/operations/split_bill.h"
#include "client/frontdesk/operations/takeaway.h"

namespace zq::client {

BoardChange runSplit(const FrontDeskContext &context, const std::optional<TableRow> &selected)
{
    BoardChange change;
    SplitBillOperation split(context);
    bool asked = false;
    SplitBillOperation::Outcome outcome = SplitBillOperation::Outcome::SaveFailed;
    // The server could not give the time or a number: told, nothing was written.
    const bool ran = runGuarded(&messagesOf(context), [&] {
        asked = split.prepare(selected);
        if (asked)
            outcome = split.split();
    });
    if (!ran || !asked)
        return change;
    switch (outcome) {
    case SplitBillOperation::Outcome::Split:
        change.outcome = BoardChange::Outcome::Written;
        change.tables = split.changedTables();
        change.selectId = selected->id;
        break;
    case SplitBillOperation::Outcome::Refused:
    case SplitBillOperation::Outcome::Unknown:
        change.outcome = BoardChange::Outcome::Reread;
        break;
    case SplitBillOperation::Outcome::SaveFailed:
        break;
    }
    return change;
}

bool runTakeaway(UiContext &ui, const FrontDeskContext &context, QWidget *parent, MemberPicker picker)
{
    TakeawayOperation takeaway(context);
    std::unique_ptr<TFrmCustXF> lines;
    const bool made = runGuarded(&messagesOf(context), [&] {
        WaitCursor busy;
        takeaway.begin();
        lines =
            std::make_unique<TFrmCustXF>(ui, context, TakeawayOperation::tableNumber(), takeaway.billNumber(), parent);
    });
    if (!made)
        return false;
    if (!showModal(*ui.windows, *lines)) {
        // Nothing was stored, unless a save's reply was lost: then what it may have stored goes.
        if (lines->session().mayHaveStored())
            takeaway.abandon();
        return false;
    }
    lines.reset();
    if (runCheckoutDialog(ui, context, takeaway.checkoutRequest(), nullptr, parent, std::move(picker)))
        return true;
    takeaway.abandon();
    // The board's consumption list no longer shows the lines of a sale that is gone.
    context.data->CY_KD().close();
    return false;
}

}  // namespace zq::client
