#pragma once
// Merging bills ("合并账单"): an occupied table with a bill of its own joins the bill of another
// occupied table, which makes a joint bill. The board's command checks the selected tile; the
// merge dialog lists the other occupied tables, at most one of them ticked; confirm() writes the
// merge as one unit.
//
//   MergeBillOperation merge(ctx);
//   if (!merge.prepare(selectedTile)) return;   // "请选择餐桌！", "此餐台未使用，不能合并账单！",
//                                               // "此餐台已联单，不能合并账单！"
//   merge.begin();                              // the dialog's list
//   merge.setTicked(2, true);
//   if (merge.confirm() == MergeBillOperation::Outcome::Merged) board.show(merge.changedTables());
//
// Every line of the merged bill moves to the target's bill, those a line transfer brought in with
// another table's number too, so nothing of it is left uncharged; its header goes. The table then
// carries the target's bill and main table and stays occupied.
//
// The unit writes only while the table still holds what the board showed and still has a bill of
// its own, and while the target is still occupied by the bill listed and that bill is still open;
// otherwise nothing is written and the user is told "餐台状态已被其他工作站更改，请刷新后重试！".
#include "client/frontdesk/operations/front_desk_context.h"
#include "client/frontdesk/operations/table_states.h"

#include <QString>
#include <QVector>
#include <optional>

namespace zq::client {

class MergeBillOperation {
public:
    enum class Outcome {
        Merged,         // written
        NothingTicked,  // "确定" with no row ticked: nothing merged, the command ends
        Refused,        // a table or the bill changed on another workstation: nothing written (told)
        Failed,         // the server could not run it: nothing written (told)
        Unknown,        // the connection was lost: written or not, nobody knows (told)
    };

    // One row of the dialog's list: the table (its room's name in houseMc) and its tick.
    struct Candidate {
        TableRow table;
        bool ticked = false;
    };

    explicit MergeBillOperation(const FrontDeskContext &context);

    // The board's command before the dialog. The joint bill is decided from the stored rows.
    bool prepare(const std::optional<TableRow> &selected);

    // "当前餐台：".
    const TableRow &source() const { return m_source; }

    // The dialog shows: the occupied tables other than this one (and not on its bill), by room
    // and number, none ticked. False when the server cannot give them (told); the list is empty.
    bool begin();
    const QVector<Candidate> &candidates() const { return m_candidates; }
    // A tick set on a row unticks every other row; a row out of range changes nothing.
    void setTicked(int row, bool ticked);
    // The ticked row; none when no row is ticked.
    std::optional<int> tickedRow() const;

    // "确定".
    Outcome confirm();

    // After Merged: the table as it now is (the only table written).
    const QVector<TableRow> &changedTables() const { return m_changed; }

private:
    FrontDeskContext m_context;
    TableRow m_source;
    TableRow m_stored;  // the table as stored when its joint bill was decided
    QVector<Candidate> m_candidates;
    QVector<TableRow> m_changed;
};

}  // namespace zq::client
