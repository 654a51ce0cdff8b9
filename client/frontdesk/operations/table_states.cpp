/*
 * Reads table rows from the server into TableRow values and builds guarded writes of their state
 * columns. Each read borrows a scratch dataset, reloads one statement with bound values, and maps
 * every record through rowOf. A write starts from the row a workstation saw: storeChange derives
 * the new Status, DJBH and MasterBH, addTo puts each change into an AtomicWrite that also binds
 * the seen values, and write or told runs the unit and turns its outcome into a StateWriteResult
 * after telling the user. jointBill and expectJointBill read a joint bill's partner tables with
 * one statement and later guard that same statement's rows.
 */
#include "client/frontdesk/operations/table_states.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/services.h"
#include "client/frontdesk/operations/front_desk_messages.h"
#include "client/frontdesk/operations/statements.h"

#include <QHash>
#include <QStringList>

namespace zq::client {
namespace {

// Fills a TableRow from the dataset's current record, so the caller positions the cursor. The
// housemc, LowAmount and SL columns are read only when the statement returned them, which lets
// statements with different column sets share this mapper. LowAmount and SL also stay empty when
// their value is null, so an empty column never shows as 0.
TableRow rowOf(const ClientDataSet &dataSet)
{
    TableRow row;
    row.id = dataSet.asInteger(QStringLiteral("ID"));
    row.bh = dataSet.asString(QStringLiteral("BH"));
    row.status = dataSet.asString(QStringLiteral("Status"));
    row.djbh = dataSet.asString(QStringLiteral("DJBH"));
    row.masterBh = dataSet.asString(QStringLiteral("MasterBH"));
    if (dataSet.fieldIndex(QStringLiteral("housemc")) >= 0)
        row.houseMc = dataSet.asString(QStringLiteral("housemc"));
    if (dataSet.fieldIndex(QStringLiteral("LowAmount")) >= 0 && !dataSet.value(QStringLiteral("LowAmount")).isNull())
        row.lowAmount = dataSet.asFloat(QStringLiteral("LowAmount"));
    if (dataSet.fieldIndex(QStringLiteral("SL")) >= 0 && !dataSet.value(QStringLiteral("SL")).isNull())
        row.seats = dataSet.asInteger(QStringLiteral("SL"));
    return row;
}

}  // namespace

QString tableFree() { return QStringLiteral("空闲"); }
QString tableOccupied() { return QStringLiteral("占用"); }
QString tableReserved() { return QStringLiteral("预订"); }

QString tableChangedElsewhereMessage() { return QStringLiteral("餐台状态已被其他工作站更改，请刷新后重试！"); }

// The missing selection is checked first, so an empty board gives the selection message and never
// `notOccupied`. True only when a tile is selected and its Status equals tableOccupied() exactly.
bool requireOccupiedTile(const FrontDeskContext &context, const std::optional<TableRow> &selected,
                         const QString &notOccupied)
{
    if (!selected) {
        notify(context, QStringLiteral("请选择餐桌！"));
        return false;
    }
    if (selected->status != tableOccupied()) {
        notify(context, notOccupied);
        return false;
    }
    return true;
}

// Only the three state columns are compared; id, BH and the display fields do not count. Qt treats
// a null QString and an empty one as equal, so a null DJBH matches an empty one.
bool TableRow::sameState(const TableRow &other) const
{
    return status == other.status && djbh == other.djbh && masterBh == other.masterBh;
}

// Starts from `seen`, so id, BH and the display fields carry over and only the three state columns
// take their new values.
TableRow TableStateChange::after() const
{
    TableRow row = seen;
    row.status = status;
    row.djbh = djbh;
    row.masterBh = masterBh;
    return row;
}

TableStates::TableStates(const FrontDeskContext &context) : m_context(context) {}

BoardQuery TableStates::allTables() { return {frontdesk::kBoardTables.sql(), {}}; }

BoardQuery TableStates::tablesOfRoom(const QString &roomName)
{
    return {frontdesk::kBoardRoomFilter.sql(), {{QStringLiteral("room"), roomName}}};
}

// An empty state picks a separate statement with no bound value, rather than filtering on an empty
// state.
BoardQuery TableStates::tablesInState(const QString &state)
{
    if (state.isEmpty())
        return {frontdesk::kBoardEveryState.sql(), {}};
    return {frontdesk::kBoardStateFilter.sql(), {{QStringLiteral("state"), state}}};
}

std::optional<QVector<TableRow>> TableStates::boardTables() const { return read(frontdesk::kBoardTables.sql(), {}); }

QStringList TableStates::rooms() const
{
    QStringList rooms;
    ScratchLease rows = m_context.data->borrowScratch();
    fillList(rooms, frontdesk::kBoardRooms.sql(), *rows);
    return rooms;
}

// Each record gives one pair of its status text and its SL count, in the order the statement
// returns them. A failed reload answers none rather than an empty list.
std::optional<QVector<QPair<QString, qint64>>> TableStates::statusCounts() const
{
    ScratchLease counts = m_context.data->borrowScratch();
    if (!reloadDataSet(*counts, frontdesk::kBoardStatusCounts.sql()))
        return std::nullopt;
    QVector<QPair<QString, qint64>> rows;
    for (counts->first(); !counts->eof(); counts->next())
        rows.append({counts->asString(QStringLiteral("status")), counts->asInteger(QStringLiteral("SL"))});
    return rows;
}

// Answers a row only when the lookup returns exactly one record; two tables with the same number
// give none. Only BH, DJBH and the room name are filled in, so id stays 0 and Status stays empty.
std::optional<TableRow> TableStates::lookUp(const QString &bh) const
{
    ScratchLease rows = m_context.data->borrowScratch();
    if (!reloadDataSet(*rows, frontdesk::kBoardQuickLookup.sql(), true, {{QStringLiteral("bh"), bh}})
        || rows->recordCount() != 1)
        return std::nullopt;
    rows->first();
    TableRow row;
    row.bh = rows->asString(QStringLiteral("BH"));
    row.djbh = rows->asString(QStringLiteral("DJBH"));
    row.houseMc = rows->asString(QStringLiteral("MC"));
    return row;
}

// Each call borrows its own scratch dataset. A failed reload answers none, while a statement that
// matches nothing answers an empty vector.
std::optional<QVector<TableRow>> TableStates::read(const QString &statement, const QVariantMap &params) const
{
    ScratchLease dataSet = m_context.data->borrowScratch();
    if (!reloadDataSet(*dataSet, statement, true, params))
        return std::nullopt;
    QVector<TableRow> rows;
    for (dataSet->first(); !dataSet->eof(); dataSet->next())
        rows.append(rowOf(*dataSet));
    return rows;
}

// A failed read and a missing row both answer none, so callers cannot tell them apart. When
// several rows come back, the first one is used.
std::optional<TableRow> TableStates::findById(qint64 id) const
{
    const QVector<TableRow> rows =
        read(frontdesk::kTableById.sql(), {{QStringLiteral("id"), id}}).value_or(QVector<TableRow>());
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// A failed read gives an empty vector, just as a number that matches nothing does.
QVector<TableRow> TableStates::findByBh(const QString &bh) const
{
    return read(frontdesk::kTablesByNumber.sql(), {{QStringLiteral("bh"), bh}}).value_or(QVector<TableRow>());
}

// An empty bill number answers empty without running a query, so tables whose DJBH is empty are
// never returned as the tables of a bill.
QVector<TableRow> TableStates::tablesOfBill(const QString &billNumber) const
{
    if (billNumber.isEmpty())
        return {};
    return read(frontdesk::kTablesOfBill.sql(), {{QStringLiteral("no"), billNumber}}).value_or(QVector<TableRow>());
}

// DJBH and MasterBH start as they were seen, so a state other than the three named ones changes
// only Status. For example, if seen has BH "A3" and the state is occupied with bill "B1", then
// DJBH becomes "B1" and MasterBH becomes "A3".
TableStateChange TableStates::storeChange(const TableRow &seen, const QString &state, const QString &billNumber)
{
    TableStateChange change{seen, state, seen.djbh, seen.masterBh};
    if (state == tableOccupied()) {
        change.djbh = billNumber;
        change.masterBh = seen.bh;
    } else if (state == tableFree()) {
        change.djbh.clear();
        change.masterBh.clear();
    } else if (state == tableReserved()) {
        change.djbh.clear();
    }
    return change;
}

QString TableStates::tableRefusal() { return QStringLiteral("table"); }

// Each change becomes one exec that binds the new values together with the id and the three seen
// values. The statement can therefore touch only a row that still holds the seen state. The
// refusal text tableRefusal() is what tellNotWritten later recognises.
void TableStates::addTo(AtomicWrite &write, const QVector<TableStateChange> &changes)
{
    for (const TableStateChange &change : changes) {
        write.exec(frontdesk::kStoreTableState.sql(),
                   {{QStringLiteral("status"), change.status},
                    {QStringLiteral("djbh"), change.djbh},
                    {QStringLiteral("master"), change.masterBh},
                    {QStringLiteral("id"), change.seen.id},
                    {QStringLiteral("seenStatus"), change.seen.status},
                    {QStringLiteral("seenDjbh"), change.seen.djbh},
                    {QStringLiteral("seenMaster"), change.seen.masterBh}},
                   1, tableRefusal());
    }
}

// Expects the statement to give back exactly one row, holding the seen id, with the seen state
// bound as the condition.
void TableStates::expectUnchanged(AtomicWrite &write, const TableRow &seen)
{
    write.expect(frontdesk::kTableStill.sql(),
                 {{QStringLiteral("id"), seen.id},
                  {QStringLiteral("status"), seen.status},
                  {QStringLiteral("djbh"), seen.djbh},
                  {QStringLiteral("master"), seen.masterBh}},
                 {{seen.id}}, tableRefusal());
}

namespace {

// The same values are bound when the partners are read and when they are guarded, so
// expectJointBill checks the very query that jointBill ran.
QVariantMap partnerParams(const TableRow &table)
{
    return {{QStringLiteral("no"), table.djbh},
            {QStringLiteral("master"), table.masterBh},
            {QStringLiteral("id"), table.id}};
}

}  // namespace

// The table is re-read by its key and falls back to the given row when it is gone. The partners
// are then queried with the stored bill and main table, not the seen ones.
std::optional<JointBill> TableStates::jointBill(const TableRow &table) const
{
    JointBill bill{findById(table.id).value_or(table), {}};
    const std::optional<QVector<TableRow>> partners = read(frontdesk::kJointPartners.sql(), partnerParams(bill.table));
    if (!partners) {
        messagesOf(m_context).error(writeFailedMessage(QStringLiteral("餐台状态不能读取")));
        return std::nullopt;
    }
    bill.partners = *partners;
    return bill;
}

// The expected rows are the partners in the order they were read, each as id, BH, Status, DJBH,
// MasterBH. The guard therefore passes only when the statement returns the same rows, in the same
// states.
void TableStates::expectJointBill(AtomicWrite &write, const JointBill &bill)
{
    QVector<zq::Row> rows;
    for (const TableRow &partner : bill.partners)
        rows.append({partner.id, partner.bh, partner.status, partner.djbh, partner.masterBh});
    write.expect(frontdesk::kJointPartners.sql(), partnerParams(bill.table), rows, tableRefusal());
}

void TableStates::tellNotWritten(const AtomicWrite::Outcome &outcome)
{
    // A commit is silent. A refusal is told only when its text is tableRefusal(); refusals by
    // other guards, such as the takeaway's settled guard, are left to the caller.
    switch (outcome.status) {
    case AtomicWrite::Outcome::Status::Committed:
        return;
    case AtomicWrite::Outcome::Status::Refused:
        if (outcome.refusal == tableRefusal())
            tellRefused();
        return;
    case AtomicWrite::Outcome::Status::Failed:
        messagesOf(m_context).error(writeFailedMessage(outcome.error));
        return;
    case AtomicWrite::Outcome::Status::Unknown:
        messagesOf(m_context).error(outcomeUnknownMessage(outcome.error));
        return;
    }
}

// An empty change list answers Written without contacting the server.
StateWriteResult TableStates::write(const QVector<TableStateChange> &changes)
{
    if (changes.isEmpty())
        return StateWriteResult::Written;
    AtomicWrite write;
    addTo(write, changes);
    return told(write.run(*m_context.data));
}

// The user is told first, then the outcome is mapped one to one onto the result; the final return
// is reached only for a status outside the four cases.
StateWriteResult TableStates::told(const AtomicWrite::Outcome &outcome)
{
    tellNotWritten(outcome);
    switch (outcome.status) {
    case AtomicWrite::Outcome::Status::Committed:
        return StateWriteResult::Written;
    case AtomicWrite::Outcome::Status::Refused:
        return StateWriteResult::Refused;
    case AtomicWrite::Outcome::Status::Failed:
        return StateWriteResult::Failed;
    case AtomicWrite::Outcome::Status::Unknown:
        return StateWriteResult::Unknown;
    }
    return StateWriteResult::Failed;
}

StateWriteResult TableStates::store(const TableRow &seen, const QString &state, const QString &billNumber)
{
    return write({storeChange(seen, state, billNumber)});
}

// Reads the bill's tables now and frees every one of them. The chosen table is guarded with the
// cashier's seen row, the others with the rows just read. If the chosen table no longer carries
// the bill, or its state differs, the write is refused before anything is written. For example, a
// bill on tables 5 and 7 whose table 5 has meanwhile changed state is refused; an empty bill
// number finds no tables and is refused too.
StateWriteResult TableStates::freeBill(const TableRow &seen, const QString &billNumber)
{
    const QVector<TableRow> tables = tablesOfBill(billNumber);
    bool chosenStillThere = false;
    QVector<TableStateChange> changes;
    for (const TableRow &table : tables) {
        // The chosen table must still be as the cashier saw it; the other tables of the bill are
        // taken as read now, and the change set guards them from here to the write.
        const TableRow &guard = table.id == seen.id ? seen : table;
        if (table.id == seen.id)
            chosenStillThere = table.sameState(seen);
        changes.append(storeChange(guard, tableFree(), QString()));
    }
    if (!chosenStillThere) {
        tellRefused();
        return StateWriteResult::Refused;
    }
    return write(changes);
}

void TableStates::tellRefused() { messagesOf(m_context).warning(tableChangedElsewhereMessage()); }

}  // namespace zq::client
