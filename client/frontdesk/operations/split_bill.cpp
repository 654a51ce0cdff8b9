/*
 * Moves one table of a joint bill onto a new bill of its own. prepare must succeed first: it keeps
 * the selected table and its joint bill, and split uses both to build the new header and to guard
 * the write. split stores the new header, the guards, the moved lines and the table states as one
 * AtomicWrite. It leaves the new bill number and the written tables for the caller.
 */
#include "client/frontdesk/operations/split_bill.h"

#include "client/data/atomic_write.h"
#include "client/data/bill_number.h"
#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/services.h"
#include "client/frontdesk/operations/front_desk_messages.h"
#include "client/frontdesk/operations/statements.h"

namespace zq::client {
namespace {

// What a refused header apply is called in the split's write.
const QString kHeaderRefusal = QStringLiteral("header");

}  // namespace

SplitBillOperation::SplitBillOperation(const FrontDeskContext &context) : m_context(context) {}

bool SplitBillOperation::prepare(const std::optional<TableRow> &selected)
{
    // requireOccupiedTile handles the missing or unopened selection; a false result ends prepare.
    if (!requireOccupiedTile(m_context, selected, QStringLiteral("餐台未开单！")))
        return false;
    const std::optional<JointBill> jointBill = TableStates(m_context).jointBill(*selected);
    // A missing joint bill ends prepare without any message here.
    if (!jointBill)
        return false;
    if (!jointBill->joint()) {
        notify(m_context, QStringLiteral("该餐台未联单，不能拆分账单！"));
        return false;
    }
    const QString question = QStringLiteral("确认把【") + selected->bh + QStringLiteral("】拆分账单，单独结账吗？");
    if (messagesOf(m_context).question(question, QStringLiteral("询问")) != MessageButton::Yes)
        return false;
    // Both members are set only after the user's Yes, so a refused prepare leaves the earlier
    // values in place.
    m_source = *selected;
    m_jointBill = *jointBill;
    return true;
}

SplitBillOperation::Outcome SplitBillOperation::split()
{
    TData &data = *m_context.data;
    const QString oldBill = m_source.djbh;

    // The header dataset opens on no bill, so it holds only the new header.
    ClientDataSet &header = data.CY_KDZB();
    if (!reloadDataSet(header, frontdesk::kBillHeader.sql(), true, {{QStringLiteral("no"), QString()}}))
        throw RequestError(QStringLiteral("CY_KDZB: the bill's header cannot be read"));
    const QString now = data.GetServerDateTime();
    // The number is drawn before the write runs, so it is spent even when the unit fails.
    m_newBill = drawBillNumber(QStringLiteral("CY"), now, QStringLiteral("CYKD"), *data.borrowScratch());
    header.append();
    header.setValue(QStringLiteral("RQ"), now);
    header.setValue(QStringLiteral("DJBH"), m_newBill);
    header.setValue(QStringLiteral("CTBH"), m_source.bh);
    header.setValue(QStringLiteral("JSR"), m_context.operatorName);
    header.post();

    AtomicWrite write;
    write.apply(header, kHeaderRefusal);
    // The unit writes only while the bill's other tables are those read and the old bill's
    // open-header count is exactly 1.
    TableStates::expectJointBill(write, m_jointBill);
    write.expect(frontdesk::kBillOpen.sql(), {{QStringLiteral("no"), oldBill}}, {{qint64(1)}},
                 TableStates::tableRefusal());
    // Only the lines this table ordered on the old bill move to the new bill.
    write.exec(
        frontdesk::kSplitLines.sql(),
        {{QStringLiteral("new"), m_newBill}, {QStringLiteral("no"), oldBill}, {QStringLiteral("bh"), m_source.bh}});
    // The source table stays occupied, takes the new bill, and becomes its own main table.
    QVector<TableStateChange> changes{{m_source, tableOccupied(), m_newBill, m_source.bh}};
    if (m_source.masterBh == m_source.bh) {
        // The main table leaves: the first of the others (by number) takes its place.
        const QString main = m_jointBill.partners.first().bh;
        for (const TableRow &partner : std::as_const(m_jointBill.partners))
            changes.append({partner, partner.status, partner.djbh, main});
    }
    TableStates::addTo(write, changes);

    const AtomicWrite::Outcome outcome = write.run(data);
    if (!outcome.committed())
        header.cancelUpdates();  // the header not stored never goes with a later apply
    switch (outcome.status) {
    case AtomicWrite::Outcome::Status::Committed:
        m_changed.clear();
        for (const TableStateChange &change : std::as_const(changes))
            m_changed.append(change.after());
        return Outcome::Split;
    case AtomicWrite::Outcome::Status::Refused:
        // A header refusal is the server rejecting the new header; any other refusal is a changed
        // table or bill.
        if (outcome.refusal == kHeaderRefusal) {
            notify(m_context, QStringLiteral("拆分账单失败！"));
            return Outcome::SaveFailed;
        }
        TableStates(m_context).tellNotWritten(outcome);
        return Outcome::Refused;
    case AtomicWrite::Outcome::Status::Failed:
        notify(m_context, QStringLiteral("拆分账单失败！"));
        return Outcome::SaveFailed;
    case AtomicWrite::Outcome::Status::Unknown:
        TableStates(m_context).tellNotWritten(outcome);
        return Outcome::Unknown;
    }
    return Outcome::SaveFailed;
}

}  // namespace zq::client
