/*
 * Carries out a bill merge in three calls. prepare() turns away a selected table that is free or
 * already on a joint bill, and keeps both the board's row and the row as stored. begin() fills the
 * candidate list, all rows unticked. setTicked() keeps at most one row ticked. confirm() merges
 * the source into that row's bill in one atomic write. m_changed is filled only when that write
 * succeeds.
 */
#include "client/frontdesk/operations/merge_bill.h"

#include "client/data/atomic_write.h"
#include "client/frontdesk/operations/front_desk_messages.h"
#include "client/frontdesk/operations/statements.h"

namespace zq::client {

MergeBillOperation::MergeBillOperation(const FrontDeskContext &context) : m_context(context) {}

bool MergeBillOperation::prepare(const std::optional<TableRow> &selected)
{
    if (!requireOccupiedTile(m_context, selected, QStringLiteral("此餐台未使用，不能合并账单！")))
        return false;
    // The joint bill is read from the stored row; when no answer comes back, the command ends with
    // false.
    const std::optional<JointBill> jointBill = TableStates(m_context).jointBill(*selected);
    if (!jointBill)
        return false;
    if (jointBill->joint()) {
        notify(m_context, QStringLiteral("此餐台已联单，不能合并账单！"));
        return false;
    }
    m_source = *selected;
    // The stored row is kept apart from the board's row because confirm() guards the write against
    // it.
    m_stored = jointBill->table;
    return true;
}

bool MergeBillOperation::begin()
{
    // Cleared first, so a failed read leaves an empty list rather than the previous one.
    m_candidates.clear();
    // A table whose room is gone is not on the board and is not offered.
    const std::optional<QVector<TableRow>> rows =
        TableStates(m_context).read(frontdesk::kMergeCandidates.sql(),
                                    {{QStringLiteral("occupied"), tableOccupied()},
                                     {QStringLiteral("id"), m_source.id},
                                     {QStringLiteral("no"), m_source.djbh}});
    if (!rows) {
        messagesOf(m_context).error(writeFailedMessage(QStringLiteral("餐台不能读取")));
        return false;
    }
    for (const TableRow &row : *rows)
        m_candidates.append({row, false});
    return true;
}

void MergeBillOperation::setTicked(int row, bool ticked)
{
    if (row < 0 || row >= m_candidates.size())
        return;
    // Unticking every row before setting the new tick keeps at most one tick: with row 0 ticked,
    // setTicked(2, true) leaves only row 2 ticked, while setTicked(2, false) leaves row 0 as it
    // was.
    if (ticked) {
        for (Candidate &candidate : m_candidates)
            candidate.ticked = false;
    }
    m_candidates[row].ticked = ticked;
}

std::optional<int> MergeBillOperation::tickedRow() const
{
    // Returns the first ticked row, which by setTicked() is the only one.
    for (qsizetype row = 0; row < m_candidates.size(); ++row) {
        if (m_candidates[row].ticked)
            return int(row);
    }
    return std::nullopt;
}

MergeBillOperation::Outcome MergeBillOperation::confirm()
{
    const std::optional<int> ticked = tickedRow();
    if (!ticked)
        return Outcome::NothingTicked;
    const TableRow target = m_candidates[*ticked].table;
    const QString ownBill = m_source.djbh;

    AtomicWrite write;
    // Still a bill of its own, and the target still occupied by the bill listed, which is open.
    TableStates::expectJointBill(write, {m_stored, {}});
    TableStates::expectUnchanged(write, target);
    // The target's bill must still be open: the statement has to yield exactly the single value 1,
    // or the unit is refused with the table refusal.
    write.expect(frontdesk::kBillOpen.sql(), {{QStringLiteral("no"), target.djbh}}, {{qint64(1)}},
                 TableStates::tableRefusal());
    // The lines move to the target bill before the source header is deleted, so no line is left
    // without a bill.
    write.exec(frontdesk::kMergeLines.sql(),
               {{QStringLiteral("target"), target.djbh}, {QStringLiteral("no"), ownBill}});
    write.exec(frontdesk::kDeleteOpenHeader.sql(), {{QStringLiteral("no"), ownBill}});
    // The source stays occupied but now carries the target's bill number and main table.
    const TableStateChange join{m_source, tableOccupied(), target.djbh, target.masterBh};
    TableStates::addTo(write, {join});

    // told() turns the write's result into one of four states and informs the user; only Written
    // records the changed table.
    switch (TableStates(m_context).told(write.run(*m_context.data))) {
    case StateWriteResult::Written:
        m_changed = {join.after()};
        return Outcome::Merged;
    case StateWriteResult::Refused:
        return Outcome::Refused;
    case StateWriteResult::Failed:
        return Outcome::Failed;
    case StateWriteResult::Unknown:
        return Outcome::Unknown;
    }
    // Reached only for a value outside the four enumerators.
    return Outcome::Failed;
}

}  // namespace zq::client
