#pragma once
// A takeaway ("快餐外卖"): a sale without a table, entered and settled in one go. The command draws
// a bill number dated by the server's date (used up at once), the consumption dialog takes the
// lines under the table number "外卖" (its save stores the header with the lines), then the
// checkout settles the bill. When the checkout is not confirmed the sale is removed: its header
// and every line of it, together.
//
//   TakeawayOperation takeaway(ctx);
//   takeaway.begin();                                   // the bill number
//   ConsumptionSession lines(ctx, TakeawayOperation::tableNumber(), takeaway.billNumber());
//   ... lines.save() ...
//   CheckoutOperation checkout(ctx);
//   checkout.load(takeaway.checkoutRequest());
//   if (checkout.checkOut() != CheckoutResult::CheckedOut) takeaway.abandon();
//
// Nothing is removed from a sale that was settled after all (a checkout whose reply was lost):
// abandon() then answers Settled and says so.
#include "client/frontdesk/operations/checkout.h"
#include "client/frontdesk/operations/front_desk_context.h"

#include <QString>

namespace zq::client {

class TakeawayOperation {
public:
    enum class AbandonOutcome {
        Removed,  // no header and no line of the sale is left
        Settled,  // the sale was settled meanwhile: nothing removed (told)
        Failed,   // the server could not run it: nothing removed (told)
        Unknown,  // the connection was lost: removed or not, nobody knows (told)
    };

    explicit TakeawayOperation(const FrontDeskContext &context);

    // The table number of every takeaway: "外卖".
    static QString tableNumber();

    // A new bill number of the server's month. Throws DataError when the server cannot give the
    // date or the number.
    void begin();
    QString billNumber() const { return m_billNumber; }

    // The checkout of the sale: table "外卖", no table to free.
    CheckoutRequest checkoutRequest() const;

    // The checkout was not confirmed: the sale's header and lines go in one unit.
    AbandonOutcome abandon();

private:
    FrontDeskContext m_context;
    QString m_billNumber;
};

}  // namespace zq::client
