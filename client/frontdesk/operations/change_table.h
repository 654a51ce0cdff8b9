#pragma once
// Changing tables ("房台更换", the tool bar's "转台处理"): an occupied table's bill, or its share
// of a joint bill, moves to a free table. The board's command checks the selected tile; the
// change-table dialog collects the target's number; confirm() writes the move as one unit.
//
//   ChangeTableOperation change(ctx);
//   if (!change.prepare(selectedTile)) return;      // "请选择餐桌！", "请选择的开单餐桌！"
//   switch (change.confirm(typedNumber)) {          // the dialog's "确定"
//   case ChangeTableOperation::Outcome::Changed:    // board.show(change.changedTables())
//   case ChangeTableOperation::Outcome::TargetNotFree: ...  // told; the dialog stays open
//   }
//
// A bill of one table moves whole: header, every line, and the table row (its main table is now
// the target). A table of a joint bill takes only the lines it ordered, and the target joins the
// bill under the same main table; when the moving table is the bill's main table, the target
// becomes the main table and the bill's other tables point to it, so that the freed table, once
// opened again, never looks joined to a bill it no longer has.
//
// Whether the table is in a joint bill is read from the stored rows. The unit writes only while
// the table still holds what the board showed, the target is still free and the bill's other
// tables are still those read; otherwise nothing is written and the user is told
// "餐台状态已被其他工作站更改，请刷新后重试！".
#include "client/frontdesk/operations/front_desk_context.h"
#include "client/frontdesk/operations/table_states.h"

#include <QString>
#include <QVector>
#include <optional>

namespace zq::client {

class ChangeTableOperation {
public:
    enum class Outcome {
        Changed,        // written: the bill is on the target, the table is free
        TargetNotFree,  // "目标餐台不存在或处于非空闲状态！": nothing written, the dialog stays open
        Refused,        // a table changed on another workstation: nothing written (told); read the board again
        Failed,         // the server could not run it: nothing written (told); the dialog stays open
        Unknown,        // the connection was lost: written or not, nobody knows (told); read the board again
    };

    explicit ChangeTableOperation(const FrontDeskContext &context);

    // The board's command before the dialog: false after "请选择餐桌！" (no tile) or
    // "请选择的开单餐桌！" (the table is not occupied).
    bool prepare(const std::optional<TableRow> &selected);

    // "原餐台：": the table whose bill moves.
    const TableRow &source() const { return m_source; }

    // "确定" with the number typed in "调整为：" (blanks around it do not count).
    Outcome confirm(const QString &targetBh);

    // After Changed: the target as it now is, and every table the change wrote, as it now is (the
    // target, the freed table and, when the main table moved, the bill's other tables).
    const TableRow &target() const { return m_target; }
    const QVector<TableRow> &changedTables() const { return m_changed; }

private:
    FrontDeskContext m_context;
    TableRow m_source;
    TableRow m_target;
    QVector<TableRow> m_changed;
};

}  // namespace zq::client
