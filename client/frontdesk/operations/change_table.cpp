/*
 * Moves an occupied table's bill to a free table in one write. prepare() keeps the selected tile
 * as the source. confirm() finds the target among the free tables with the typed number and reads
 * the source's joint bill. It then queues the line or header moves and the table-state changes
 * into one AtomicWrite. After a successful write, changedTables() holds every changed row with the
 * target first, and target() returns it.
 */
#include "client/frontdesk/operations/change_table.h"

#include "client/data/atomic_write.h"
#include "client/frontdesk/operations/front_desk_messages.h"
#include "client/frontdesk/operations/statements.h"

namespace zq::client {

ChangeTableOperation::ChangeTableOperation(const FrontDeskContext &context) : m_context(context) {}

bool ChangeTableOperation::prepare(const std::optional<TableRow> &selected)
{
    if (!requireOccupiedTile(m_context, selected, QStringLiteral("请选择的开单餐桌！")))
        return false;
    m_source = *selected;
    return true;
}

ChangeTableOperation::Outcome ChangeTableOperation::confirm(const QString &targetBh)
{
    TableStates states(m_context);
    const QVector<TableRow> free =
        states
            .read(frontdesk::kChangeTarget.sql(),
                  {{QStringLiteral("free"), tableFree()}, {QStringLiteral("bh"), targetBh.trimmed()}})
            .value_or(QVector<TableRow>());
    // A failed read also gives an empty list, so it is reported as a missing or non-free target.
    if (free.isEmpty()) {
        notify(m_context, QStringLiteral("目标餐台不存在或处于非空闲状态！"));
        return Outcome::TargetNotFree;
    }
    // Two rooms may number a table alike: the first on the board is meant.
    const TableRow target = free.first();

    const std::optional<JointBill> jointBill = states.jointBill(m_source);
    if (!jointBill)
        return Outcome::Failed;
    const QString bill = m_source.djbh;
    const QVector<TableRow> &partners = jointBill->partners;
    const bool joint = jointBill->joint();
    const bool mainTable = m_source.masterBh == m_source.bh;

    AtomicWrite write;
    // The write is refused unless the bill's tables are still those just read.
    TableStates::expectJointBill(write, *jointBill);
    QVector<TableStateChange> changes;
    QString main;
    if (joint) {
        // Only the lines ordered at the source table move; the target joins the same bill.
        write.exec(
            frontdesk::kMoveTableLines.sql(),
            {{QStringLiteral("target"), target.bh}, {QStringLiteral("no"), bill}, {QStringLiteral("bh"), m_source.bh}});
        if (mainTable) {
            // The main table leaves: the target takes its place, and the others point to it.
            main = target.bh;
            // For example, moving main table A of a bill shared with B onto C rewrites B's row
            // with C as its main table.
            for (const TableRow &partner : partners)
                changes.append({partner, partner.status, partner.djbh, main});
        } else {
            main = m_source.masterBh;
        }
    } else {
        const QVariantMap params{{QStringLiteral("target"), target.bh}, {QStringLiteral("no"), bill}};
        write.exec(frontdesk::kMoveHeader.sql(), params);
        write.exec(frontdesk::kMoveBillLines.sql(), params);
        main = target.bh;
    }
    // The target goes first so that m_changed.first() below is the target; the source is then
    // freed with no bill.
    changes.prepend({target, tableOccupied(), bill, main});
    changes.append(TableStates::storeChange(m_source, tableFree(), QString()));
    TableStates::addTo(write, changes);

    switch (states.told(write.run(*m_context.data))) {
    case StateWriteResult::Written:
        m_changed.clear();
        for (const TableStateChange &change : std::as_const(changes))
            m_changed.append(change.after());
        m_target = m_changed.first();
        return Outcome::Changed;
    case StateWriteResult::Refused:
        return Outcome::Refused;
    case StateWriteResult::Failed:
        return Outcome::Failed;
    case StateWriteResult::Unknown:
        return Outcome::Unknown;
    }
    // Reached only for a result outside the four listed.
    return Outcome::Failed;
}

}  // namespace zq::client
