#pragma once
// Splitting a bill ("拆分账单"): a table of a joint bill leaves it with the lines it ordered, on a
// new bill of its own, to be settled separately.
//
//   SplitBillOperation split(ctx);
//   if (!split.prepare(selectedTile)) return;   // "请选择餐桌！", "餐台未开单！",
//                                               // "该餐台未联单，不能拆分账单！", or the user's No
//   if (split.split() == SplitBillOperation::Outcome::Split) board.show(split.changedTables());
//
// The new header (the server's time, a new bill number, the table, the operator) is stored with
// the moved lines and the table's new bill in one unit. When the table was the bill's main table,
// the bill's other tables point to the first of them (by number) as their main table, so the
// split table is not taken for one of theirs.
//
// The unit writes only while the table still holds what the board showed, its bill's other tables
// are still those read and the bill is still open; otherwise nothing is written and the user is
// told "餐台状态已被其他工作站更改，请刷新后重试！". The bill number drawn stays used whatever
// happens.
#include "client/frontdesk/operations/front_desk_context.h"
#include "client/frontdesk/operations/table_states.h"

#include <QString>
#include <QVector>
#include <optional>

namespace zq::client {

class SplitBillOperation {
public:
    enum class Outcome {
        Split,       // written
        SaveFailed,  // "拆分账单失败！": the server refused the header or could not run the unit
        Refused,     // a table or the bill changed on another workstation: nothing written (told)
        Unknown,     // the connection was lost: written or not, nobody knows (told)
    };

    explicit SplitBillOperation(const FrontDeskContext &context);

    // The board's command up to the question "确认把【…】拆分账单，单独结账吗？": false after a
    // refusal or the user's No. The joint bill is decided from the stored rows.
    bool prepare(const std::optional<TableRow> &selected);

    // Yes: the new bill. Throws DataError when the server cannot give the time or a bill number
    // (nothing written).
    Outcome split();

    // After Split: the new bill's number, and every table the split wrote, as it now is (the
    // table first, then the others of the old bill whose main table changed).
    QString newBillNumber() const { return m_newBill; }
    const QVector<TableRow> &changedTables() const { return m_changed; }

private:
    FrontDeskContext m_context;
    TableRow m_source;
    JointBill m_jointBill;
    QString m_newBill;
    QVector<TableRow> m_changed;
};

}  // namespace zq::client
