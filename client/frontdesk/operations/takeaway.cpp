/*
 * Runs a tableless sale's bill: begin draws a bill number using the server's date, checkoutRequest
 * hands that number to the checkout under the takeaway table number, and abandon removes an
 * unsettled sale. abandon puts a guard and two deletes into one AtomicWrite, so the header and the
 * lines are removed together or not at all, and it maps the unit's outcome onto AbandonOutcome,
 * telling the user in every case except a removal.
 */
#include "client/frontdesk/operations/takeaway.h"

#include "client/data/atomic_write.h"
#include "client/data/bill_number.h"
#include "client/data/data_module.h"
#include "client/frontdesk/operations/front_desk_messages.h"
#include "client/frontdesk/operations/statements.h"
#include "client/frontdesk/operations/table_states.h"

namespace zq::client {
namespace {

// What the guard of an abandoned sale is called in its write.
const QString kSettledRefusal = QStringLiteral("settled");

}  // namespace

TakeawayOperation::TakeawayOperation(const FrontDeskContext &context) : m_context(context) {}

QString TakeawayOperation::tableNumber() { return QStringLiteral("外卖"); }

// The date comes from the server rather than the local clock. Each call overwrites m_billNumber
// with a newly drawn number.
void TakeawayOperation::begin()
{
    TData &data = *m_context.data;
    const QString today = data.GetServerDate();
    m_billNumber = drawBillNumber(QStringLiteral("CY"), today, QStringLiteral("CYKD"), *data.borrowScratch());
}

CheckoutRequest TakeawayOperation::checkoutRequest() const
{
    CheckoutRequest request;
    request.tableNumber = tableNumber();
    request.billNumber = m_billNumber;
    return request;
}

TakeawayOperation::AbandonOutcome TakeawayOperation::abandon()
{
    const QVariantMap bill{{QStringLiteral("no"), m_billNumber}};
    AtomicWrite write;
    // The guard expects a settled count of 0 and comes first, so neither delete applies once the
    // bill has been settled.
    write.expect(frontdesk::kBillSettledCount.sql(), bill, {{qint64(0)}}, kSettledRefusal);
    write.exec(frontdesk::kDeleteOpenHeader.sql(), bill);
    write.exec(frontdesk::kDeleteBillLines.sql(), bill);
    const AtomicWrite::Outcome outcome = write.run(*m_context.data);
    switch (outcome.status) {
    case AtomicWrite::Outcome::Status::Committed:
        return AbandonOutcome::Removed;
    // The settled guard is this unit's only expect, so a refusal means the sale was settled.
    case AtomicWrite::Outcome::Status::Refused:
        notify(m_context, QStringLiteral("外卖单") + m_billNumber + QStringLiteral("已结账，未删除。"));
        return AbandonOutcome::Settled;
    case AtomicWrite::Outcome::Status::Failed:
        // For Failed and Unknown, tellNotWritten reports the server's error text and does not
        // depend on tables.
        TableStates(m_context).tellNotWritten(outcome);
        return AbandonOutcome::Failed;
    case AtomicWrite::Outcome::Status::Unknown:
        TableStates(m_context).tellNotWritten(outcome);
        return AbandonOutcome::Unknown;
    }
    return AbandonOutcome::Failed;
}

}  // namespace zq::client
