#pragma once
// The state columns of CY_HouseTable (Status, DJBH, MasterBH) as the front desk reads and writes
// them. Every state write names the state the workstation last saw: several workstations act on
// the same tables, and a blind "last write wins" could leave an open bill that no table points to
// (its dishes never charged). A write whose rows changed since they were seen writes nothing,
// tells the user "餐台状态已被其他工作站更改，请刷新后重试！" and answers Refused, after which
// the board rebuilds itself.
//
//   TableStates states(ctx);
//   if (states.store(tileRow, tableOccupied(), billNumber) == StateWriteResult::Refused)
//       board.rebuild();
//
// A write of several tables (the co-tables of a joint bill, the tables a checkout frees) is one
// change set applied in one server transaction: either every row is written or none is.
#include "client/data/atomic_write.h"
#include "client/frontdesk/operations/front_desk_context.h"

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>
#include <optional>

namespace zq::client {

// The three states of a table.
QString tableFree();      // "空闲"
QString tableOccupied();  // "占用"
QString tableReserved();  // "预订"

// The message of a refused write.
QString tableChangedElsewhereMessage();  // "餐台状态已被其他工作站更改，请刷新后重试！"

// A table as a workstation saw it (a tile of the board, a row of a table list). Empty and null
// texts are the same state.
struct TableRow {
    qint64 id = 0;
    QString bh;
    QString status;
    QString djbh;
    QString masterBh;
    QString houseMc;  // the room's name, for display only
    // Minimum consumption and seats (SL), for display only; none when the row holds none, so
    // that an empty column shows as an empty label rather than as 0.
    std::optional<double> lowAmount;
    std::optional<qint64> seats;

    // Whether the state columns equal those of `other` (Status, DJBH, MasterBH).
    bool sameState(const TableRow &other) const;
};

// The board's check before a command on an occupied table: "请选择餐桌！" without a selected tile,
// `notOccupied` for a tile that is not "占用". False after telling.
bool requireOccupiedTile(const FrontDeskContext &context, const std::optional<TableRow> &selected,
                         const QString &notOccupied);

// One table's new state, with the state it was seen in.
struct TableStateChange {
    TableRow seen;
    QString status;
    QString djbh;
    QString masterBh;

    // The table as it is once the change is written.
    TableRow after() const;
};

// A table and the other tables of its joint bill, as stored.
struct JointBill {
    TableRow table;
    QVector<TableRow> partners;
    bool joint() const { return !partners.isEmpty(); }
};

// A statement of the board with its bound values: what the board's dataset opens.
struct BoardQuery {
    QString statement;
    QVariantMap params;
};

enum class StateWriteResult {
    Written,  // every row now holds its new state
    Refused,  // a row was changed (or removed) by someone else since it was seen: nothing written
    Failed,   // the server could not run the write (told with its reason): nothing written
    Unknown,  // the connection was lost and could not be made again: written or not (told)
};

class TableStates {
public:
    explicit TableStates(const FrontDeskContext &context);

    // ---- the board's reads

    // Every table that stands in a room, by room and number.
    static BoardQuery allTables();
    // The tables of the room of that name, by room and number.
    static BoardQuery tablesOfRoom(const QString &roomName);
    // The tables in that state, in no particular order; an empty state: every table in a room.
    static BoardQuery tablesInState(const QString &state);

    // The board's tables (allTables), for a board without widgets. None when the server cannot
    // give them.
    std::optional<QVector<TableRow>> boardTables() const;
    // The room names, by room key. Throws RequestError when the server cannot give them.
    QStringList rooms() const;
    // Tables per state, every table row counted (one without a room, a state other than the
    // three). None when the server cannot give them.
    std::optional<QVector<QPair<QString, qint64>>> statusCounts() const;
    // The quick lookup: the one table numbered `bh` that stands in a room, with its bill (djbh)
    // and its room's name (houseMc); none when no table or several carry the number, or the
    // server cannot tell.
    std::optional<TableRow> lookUp(const QString &bh) const;

    // The table row with that key, as stored now (joined to its room; a table whose room is
    // missing is not found, as on the board).
    std::optional<TableRow> findById(qint64 id) const;
    // The tables with that number, by room and number.
    QVector<TableRow> findByBh(const QString &bh) const;
    // The tables whose DJBH is the bill, by room and number.
    QVector<TableRow> tablesOfBill(const QString &billNumber) const;

    // The change the board's StoreTileStatus makes: "占用" carries the bill and the table's own
    // number as MasterBH; "空闲" clears DJBH and MasterBH; "预订" clears DJBH and keeps MasterBH;
    // any other state changes only Status.
    static TableStateChange storeChange(const TableRow &seen, const QString &state, const QString &billNumber);

    // Writes all changes or none, in one server transaction. Refused and Failed are told to the
    // user here (Failed with the server's reason, or as a lost connection whose outcome is unknown).
    StateWriteResult write(const QVector<TableStateChange> &changes);

    // Adds the guarded writes of `changes` to a unit of a larger operation: each table is written
    // only while it still holds the state it was seen in, or the unit is refused with
    // tableRefusal().
    static void addTo(AtomicWrite &write, const QVector<TableStateChange> &changes);
    static QString tableRefusal();  // the refusal text of those guards
    // Adds a guard that writes nothing: the unit is refused with tableRefusal() unless the table
    // still holds the state it was seen in.
    static void expectUnchanged(AtomicWrite &write, const TableRow &seen);

    // ---- joint bills

    // The table's joint bill, decided from the stored rows: the table as stored now (by key;
    // as seen when it is gone) and the other tables carrying the same bill under the same
    // non-empty main table. No partners for a table with a bill of its own; none at all when the
    // server cannot tell (the user is told).
    std::optional<JointBill> jointBill(const TableRow &table) const;
    // Adds a guard: the table's partners are still exactly those read, each in the state read
    // (refused with tableRefusal() otherwise).
    static void expectJointBill(AtomicWrite &write, const JointBill &bill);

    // Tells the user what a unit's outcome means when it was not committed: a table guard refused
    // ("餐台状态已被其他工作站更改，请刷新后重试！"), the server failed (its reason), or the connection
    // was lost with the outcome unknown. Refusals of other guards are the caller's to tell.
    void tellNotWritten(const AtomicWrite::Outcome &outcome);
    // The same, answering what the outcome means for the tables: Written when committed.
    StateWriteResult told(const AtomicWrite::Outcome &outcome);

    // StoreTileStatus for one table.
    StateWriteResult store(const TableRow &seen, const QString &state, const QString &billNumber);

    // Checkout: frees every table whose DJBH is the bill ("空闲", DJBH and MasterBH emptied),
    // provided the table the cashier chose still shows the state it was seen in.
    StateWriteResult freeBill(const TableRow &seen, const QString &billNumber);

    // The rows of a statement that gives table rows (ID, BH, Status, DJBH, MasterBH, and
    // housemc, LowAmount, SL when it has them). None when the server cannot give them.
    std::optional<QVector<TableRow>> read(const QString &statement, const QVariantMap &params) const;

private:
    void tellRefused();

    FrontDeskContext m_context;
};

}  // namespace zq::client
