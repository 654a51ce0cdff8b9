/*
 * Checks reservations held in a client dataset and writes each one, together with the table state
 * change it implies, as a single AtomicWrite. save and cancel build that write in the same order.
 * First come the guards and releases from releaseTable, then the dataset's row through apply, then
 * the table changes through TableStates::addTo, and last run. told turns the write's outcome into
 * a SaveOutcome and reports it to the user. m_changed is replaced only after a committed write, so
 * changedTables keeps the previous result after any failure.
 */
#include "client/frontdesk/operations/reservations.h"

#include "client/data/atomic_write.h"
#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/services.h"
#include "client/frontdesk/operations/front_desk_messages.h"
#include "client/frontdesk/operations/statements.h"

namespace zq::client {
namespace {

// What a refused reservation row is called in the write.
const QString kRowRefusal = QStringLiteral("reservation");

// True while the dataset holds an unposted row; save posts such a row and cancel discards it
// before building the write.
bool editing(const ClientDataSet &dataSet)
{
    return dataSet.state() == DataSetState::Edit || dataSet.state() == DataSetState::Insert;
}

// Whether the current row is one the database does not have yet.
bool isNew(const ClientDataSet &dataSet)
{
    // A posted row still counts as new when its change-log status is Inserted; the recNo() >= 0
    // check comes before rowStatus is asked.
    return dataSet.state() == DataSetState::Insert
        || (dataSet.recNo() >= 0 && dataSet.rowStatus(dataSet.recNo()) == RowStatus::Inserted);
}

}  // namespace

QString reservationPending() { return QStringLiteral("预订"); }

Reservations::Reservations(const FrontDeskContext &context) : m_context(context) {}

QString Reservations::listStatement() { return frontdesk::kReservationList.sql(); }

void Reservations::fillNew(ClientDataSet &reservations)
{
    TData &data = *m_context.data;
    // An ID the form already gave is kept; only a null ID draws a new key through nextKey.
    if (reservations.value(QStringLiteral("ID")).isNull())
        reservations.setValue(QStringLiteral("ID"), nextKey(data, QStringLiteral("CY_YD")));
    // The first ten characters of the server's date-time text are stored as the date and the whole
    // text as the time, for both the booked and the expected fields.
    const QString now = data.GetServerDateTime();
    reservations.setValue(QStringLiteral("F_YDDate"), now.left(10));
    reservations.setValue(QStringLiteral("F_YDTime"), now);
    reservations.setValue(QStringLiteral("F_DDDate"), now.left(10));
    reservations.setValue(QStringLiteral("F_DDTime"), now);
    reservations.setValue(QStringLiteral("S1"), reservationPending());
}

QStringList Reservations::rooms() const { return TableStates(m_context).rooms(); }

std::optional<QStringList> Reservations::freeTables(const QString &room)
{
    // An empty room yields nullopt rather than an empty list, so the caller can leave the
    // drop-down as it is.
    if (room.isEmpty()) {
        notify(m_context, QStringLiteral("请先选择预订房间"));
        return std::nullopt;
    }
    QStringList tables;
    ScratchLease rows = m_context.data->borrowScratch();
    fillList(tables, frontdesk::kReservationFreeTables.sql(), *rows,
             {{QStringLiteral("room"), room}, {QStringLiteral("free"), tableFree()}});
    return tables;
}

std::optional<TableRow> Reservations::tableOf(const QString &room, const QString &bh) const
{
    const QVector<TableRow> rows =
        TableStates(m_context)
            .read(frontdesk::kReservationTable.sql(), {{QStringLiteral("room"), room}, {QStringLiteral("bh"), bh}})
            .value_or(QVector<TableRow>());
    // No row means no table of that number in that room; when several rows match, only the first
    // is used.
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

void Reservations::releaseTable(AtomicWrite &write, const std::optional<TableRow> &table, const QString &room,
                                const QVariant &reservationId, QVector<TableStateChange> &changes)
{
    // Only a table that exists and is still reserved is considered; for a free or occupied table
    // no guard and no change are added.
    if (!table || table->status != tableReserved())
        return;
    const QVariantMap params{{QStringLiteral("room"), room},
                             {QStringLiteral("bh"), table->bh},
                             {QStringLiteral("pending"), reservationPending()},
                             {QStringLiteral("id"), reservationId}};
    const qint64 others = lookupValue(*m_context.data, frontdesk::kOtherReservations.sql(), params).toLongLong();
    // The count read now becomes an expectation of the unit, so a reservation added or removed
    // elsewhere for this table before run refuses the whole write. With others = 1 the table stays
    // reserved for that other reservation; with others = 0 it becomes free with no bill.
    write.expect(frontdesk::kOtherReservations.sql(), params, {{others}}, TableStates::tableRefusal());
    if (others == 0)
        changes.append(TableStates::storeChange(*table, tableFree(), QString()));
}

Reservations::SaveOutcome Reservations::save(ClientDataSet &reservations)
{
    // An inactive dataset, or an empty one with no row being edited, has nothing to save.
    if (!reservations.isActive() || (reservations.isEmpty() && !editing(reservations)))
        return SaveOutcome::Incomplete;
    if (reservations.asString(QStringLiteral("F_Name")).trimmed().isEmpty()) {
        notify(m_context, QStringLiteral("宾客姓名不能为空！"));
        return SaveOutcome::Incomplete;
    }
    const QString room = reservations.asString(QStringLiteral("F_HouseName"));
    const QString bh = reservations.asString(QStringLiteral("F_HouseTableName"));
    if (bh.isEmpty()) {
        notify(m_context, QStringLiteral("预定餐桌不能为空！"));
        return SaveOutcome::Incomplete;
    }

    // Old room and table are read only for a row the database already has. For example, editing
    // just the guest's name leaves both equal, so keepsTable is true and the write carries only
    // the row.
    const bool added = isNew(reservations);
    const QString oldRoom = added ? QString() : reservations.oldValue(QStringLiteral("F_HouseName")).toString();
    const QString oldBh = added ? QString() : reservations.oldValue(QStringLiteral("F_HouseTableName")).toString();
    const bool keepsTable = !added && oldRoom == room && oldBh == bh;

    AtomicWrite write;
    QVector<TableStateChange> changes;
    if (!keepsTable) {
        const std::optional<TableRow> table = tableOf(room, bh);
        // A new or moved reservation needs its target table to be free as read here; otherwise
        // nothing is written and the dataset is left untouched.
        if (!table || table->status != tableFree()) {
            notify(m_context, QStringLiteral("目标餐台不存在或处于非空闲状态！"));
            return SaveOutcome::TableNotFree;
        }
        changes.append(TableStates::storeChange(*table, tableReserved(), QString()));
        // Only a moved reservation that held a table releases it, and its own ID is excluded from
        // the count of other holders.
        if (!added && !oldBh.isEmpty())
            releaseTable(write, tableOf(oldRoom, oldBh), oldRoom, reservations.value(QStringLiteral("ID")), changes);
    }

    // An unposted row is posted so that apply finds it in the change log.
    if (editing(reservations))
        reservations.post();
    write.apply(reservations, kRowRefusal);
    TableStates::addTo(write, changes);
    const AtomicWrite::Outcome outcome = write.run(*m_context.data);
    // changes holds the reserved target first, then the freed old table if one was released.
    if (outcome.committed()) {
        m_changed.clear();
        for (const TableStateChange &change : std::as_const(changes))
            m_changed.append(change.after());
    }
    return told(outcome);
}

Reservations::CancelOutcome Reservations::cancel(ClientDataSet &reservations)
{
    if (!reservations.isActive() || reservations.isEmpty())
        return CancelOutcome::NoReservation;
    // Unposted edits are dropped first, so the room and table read next are the stored ones.
    if (editing(reservations))
        reservations.cancel();
    const QString room = reservations.asString(QStringLiteral("F_HouseName"));
    const QString bh = reservations.asString(QStringLiteral("F_HouseTableName"));

    AtomicWrite write;
    QVector<TableStateChange> changes;
    if (!bh.isEmpty())
        releaseTable(write, tableOf(room, bh), room, reservations.value(QStringLiteral("ID")), changes);
    // The row is only marked deleted here; apply carries the delete into the unit.
    reservations.remove();
    write.apply(reservations, kRowRefusal);
    TableStates::addTo(write, changes);
    const AtomicWrite::Outcome outcome = write.run(*m_context.data);
    if (!outcome.committed())
        reservations.cancelUpdates();  // the reservation is back in the list
    else {
        m_changed.clear();
        for (const TableStateChange &change : std::as_const(changes))
            m_changed.append(change.after());
    }
    // told never returns Incomplete or TableNotFree, so the default branch covers only Failed.
    switch (told(outcome)) {
    case SaveOutcome::Saved:
        return CancelOutcome::Cancelled;
    case SaveOutcome::RowRefused:
        return CancelOutcome::RowRefused;
    case SaveOutcome::ChangedElsewhere:
        return CancelOutcome::ChangedElsewhere;
    case SaveOutcome::Unknown:
        return CancelOutcome::Unknown;
    default:
        return CancelOutcome::Failed;
    }
}

Reservations::SaveOutcome Reservations::told(const AtomicWrite::Outcome &outcome)
{
    switch (outcome.status) {
    case AtomicWrite::Outcome::Status::Committed:
        return SaveOutcome::Saved;
    case AtomicWrite::Outcome::Status::Refused:
        // A refusal named kRowRefusal comes from the reservation row itself; any other refusal
        // comes from a table guard.
        if (outcome.refusal == kRowRefusal) {
            const zq::UnitStepResult *step = outcome.stepResult(outcome.step);
            // The first error of the refused step serves as the reason; with no step or no errors,
            // the dataset name is passed instead.
            const QString reason =
                step && !step->apply.errors.isEmpty() ? step->apply.errors.first().message : QStringLiteral("CY_YD");
            messagesOf(m_context).error(writeFailedMessage(reason));
            return SaveOutcome::RowRefused;
        }
        TableStates(m_context).tellNotWritten(outcome);
        return SaveOutcome::ChangedElsewhere;
    case AtomicWrite::Outcome::Status::Failed:
        TableStates(m_context).tellNotWritten(outcome);
        return SaveOutcome::Failed;
    case AtomicWrite::Outcome::Status::Unknown:
        TableStates(m_context).tellNotWritten(outcome);
        return SaveOutcome::Unknown;
    }
    return SaveOutcome::Failed;
}

}  // namespace zq::client
