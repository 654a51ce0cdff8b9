#pragma once
// Reservations ("预定管理"): guests book a table of a room in advance. A reservation is a row of
// CY_YD (the shared dataset of the same name) naming the guest, the room, the table, when it was
// booked and when the guest is expected; while it is pending (S1 "预订") its table is "预订" on the
// board. The list window and the reservation form collect; this class checks and writes.
//
//   Reservations book(ctx);
//   ClientDataSet &yd = data.CY_YD();          // open on Reservations::listStatement()
//   yd.append();
//   book.fillNew(yd);                          // booked and expected now (the server's clock)
//   yd.setValue("F_Name", ...); yd.setValue("F_HouseName", room); yd.setValue("F_HouseTableName", bh);
//   if (book.save(yd) == Reservations::SaveOutcome::Saved)
//       board.show(book.changedTables());      // the table reserved (and one freed)
//
// A reservation and its table are written in one unit: the table becomes "预订" only while it is
// still free, and only together with the reservation row. Moving a reservation to another table
// frees the table it held, and cancelling a reservation frees its table, unless another pending
// reservation still holds that table or the table is no longer "预订" (opened meanwhile). Saving
// a reservation that keeps its table writes only the row. A table is the one of that number in
// the reservation's room.
#include "client/frontdesk/operations/front_desk_context.h"
#include "client/frontdesk/operations/table_states.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace zq::client {

class ClientDataSet;

// S1 of a pending reservation.
QString reservationPending();  // "预订"

class Reservations {
public:
    enum class SaveOutcome {
        Saved,             // the reservation and its tables are stored
        Incomplete,        // "宾客姓名不能为空！" or "预定餐桌不能为空！": nothing written
        TableNotFree,      // "目标餐台不存在或处于非空闲状态！": nothing written
        RowRefused,        // the server refused the reservation row (told with its reason): nothing written
        ChangedElsewhere,  // a table changed on another workstation (told): nothing written; read the board again
        Failed,            // the server could not run it (told): nothing written
        Unknown,           // the connection was lost: stored or not, nobody knows (told)
    };
    enum class CancelOutcome {
        Cancelled,         // the reservation is gone (and its table freed when nothing else holds it)
        NoReservation,     // no current reservation: nothing done
        RowRefused,        // the server refused the delete (told): nothing written
        ChangedElsewhere,  // a table changed on another workstation (told): nothing written
        Failed,            // (told) nothing written
        Unknown,           // (told)
    };

    explicit Reservations(const FrontDeskContext &context);

    // The list: the pending reservations, oldest first.
    static QString listStatement();

    // A new reservation's values after the form's own (its key): booked now by the server's
    // clock (F_YDDate the date, F_YDTime the date and time), expected at the same moment
    // (F_DDDate, F_DDTime), S1 "预订"; an ID when it has none yet. `reservations` is inserting.
    // Throws DataError when the server cannot give its time.
    void fillNew(ClientDataSet &reservations);

    // The room drop-down. Throws DataError when the server cannot give the rooms.
    QStringList rooms() const;
    // The table drop-down as it opens: the free tables of the room, by number; none after
    // "请先选择预订房间" when no room is chosen (the list stays as it is).
    std::optional<QStringList> freeTables(const QString &room);

    // "确定" for the current row of `reservations` (inserting, editing, or posted and not yet
    // stored). On Saved the row is stored and the dataset holds it as written; otherwise the row
    // stays in the dataset's change log as the user left it.
    SaveOutcome save(ClientDataSet &reservations);
    // "取消预定" (after the list's own question): the current reservation is deleted, its table
    // freed as described above. On anything but Cancelled the row is back in the list.
    CancelOutcome cancel(ClientDataSet &reservations);

    // After Saved or Cancelled: every table written, as it now is ("预订" or "空闲").
    const QVector<TableRow> &changedTables() const { return m_changed; }

private:
    // The table of that number in that room, whatever its state; none when there is none.
    std::optional<TableRow> tableOf(const QString &room, const QString &bh) const;
    // Frees `table` when it is reserved and no pending reservation but `reservationId` holds it;
    // the count read guards the unit either way.
    void releaseTable(AtomicWrite &write, const std::optional<TableRow> &table, const QString &room,
                      const QVariant &reservationId, QVector<TableStateChange> &changes);
    // The outcome's meaning told; the names are the SaveOutcome's.
    SaveOutcome told(const AtomicWrite::Outcome &outcome);

    FrontDeskContext m_context;
    QVector<TableRow> m_changed;
};

}  // namespace zq::client
