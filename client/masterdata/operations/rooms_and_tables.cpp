/*
 * Guards deletes and saves of rooms and their tables. Each method puts its guards into one
 * AtomicWrite, then any extra statement, then the window dataset's change log. It runs the write
 * against m_data and maps refusal tags to the header's messages through tellWriteOutcome.
 */
#include "client/masterdata/operations/rooms_and_tables.h"

#include "client/data/atomic_write.h"
#include "client/data/client_dataset.h"
#include "client/masterdata/operations/statements.h"
#include "common/values.h"

namespace zq::client {

using namespace masterdata;

namespace {

const QString kInUse = QStringLiteral("inUse");
const QString kOccupied = QStringLiteral("occupied");
const QString kNumberTaken = QStringLiteral("numberTaken");
const QString kRoomGone = QStringLiteral("roomGone");

const QVector<zq::Row> kNone{zq::Row{0}};
const QVector<zq::Row> kOne{zq::Row{1}};

}  // namespace

WriteResult RoomsAndTables::deleteRoom(ClientDataSet &rooms, const QVariant &roomId)
{
    // One parameter map serves both guards and the table delete.
    const QVariantMap room{{QStringLiteral("ID"), roomId}};
    AtomicWrite write;
    write.expect(kRoomTablesInUse.sql(), room, kNone, kInUse);
    // Both guards share kInUse, so a table in use and a reservation give the same message.
    write.expect(kRoomReservations.sql(), room, kNone, kInUse);
    // The room's tables are deleted after the guards and before the room's own deletion from the
    // change log.
    write.exec(kDeleteRoomTables.sql(), room);
    write.apply(rooms);
    return tellWriteOutcome(m_messages, write.run(m_data), {{kInUse, kRoomInUseMessage}});
}

WriteResult RoomsAndTables::deleteTable(ClientDataSet &tables, const QVariant &tableId)
{
    const QVariantMap table{{QStringLiteral("ID"), tableId}};
    AtomicWrite write;
    write.expect(kTableInUse.sql(), table, kNone, kInUse);
    write.expect(kTableReservations.sql(), table, kNone, kInUse);
    write.apply(tables);
    return tellWriteOutcome(m_messages, write.run(m_data), {{kInUse, kTableInUseMessage}});
}

WriteResult RoomsAndTables::saveTable(ClientDataSet &tables)
{
    if (!tables.hasChanges())
        return WriteResult::Done;
    // All three values come from the current row, which must be the changed table.
    const QVariant id = tables.value(QStringLiteral("ID"));
    const QVariant number = tables.value(QStringLiteral("BH"));
    const QVariant room = tables.value(QStringLiteral("HouseID"));
    AtomicWrite write;
    write.expect(kTableNumberTaken.sql(), {{QStringLiteral("BH"), number}, {QStringLiteral("ID"), id}}, kNone,
                 kNumberTaken);
    // The room must answer kOne, or the save is refused as kRoomGone.
    write.expect(kRoomExists.sql(), {{QStringLiteral("HouseID"), room}}, kOne, kRoomGone);
    // A table that already exists keeps its number and room while it holds a bill: the bill and
    // its lines name the table by number, and the board finds it under its room.
    const int row = tables.recNo();
    // New rows skip the occupied check; only a modified row can have a bill under its old number.
    if (row >= 0 && tables.rowStatus(row) == RowStatus::Modified) {
        // If BH changed from "A1" to "A2", the table counts as renumbered and the occupied guard
        // is added.
        const bool renumbered = !zq::sameValue(number, tables.oldValue(QStringLiteral("BH")));
        const bool moved = !zq::sameValue(room, tables.oldValue(QStringLiteral("HouseID")));
        if (renumbered || moved)
            write.expect(kTableOccupied.sql(), {{QStringLiteral("ID"), tables.oldValue(QStringLiteral("ID"))}}, kNone,
                         kOccupied);
    }
    write.apply(tables);
    return tellWriteOutcome(
        m_messages, write.run(m_data),
        {{kNumberTaken, kTableNumberTakenMessage}, {kRoomGone, kRoomGoneMessage}, {kOccupied, kTableOccupiedMessage}});
}

}  // namespace zq::client
