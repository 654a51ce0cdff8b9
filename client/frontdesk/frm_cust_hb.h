#pragma once
// TFrmCustHB ("合并账单"), the merge dialog, and the board's command Action_Cust_HB around it.
// The dialog lists the other occupied tables with a tick each, at most one ticked (a tick set on a
// row clears the others; Space or a double click on a row ticks it too); MergeBillOperation
// writes the merge.
//
//   const BoardChange change = runMergeDialog(ui, frontDesk, selectedTable(), this);
#include "client/framework/frm_root.h"
#include "client/frontdesk/board_change.h"
#include "client/frontdesk/operations/front_desk_context.h"

#include <optional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace zq::client {

class MergeBillOperation;

class TFrmCustHB : public TFrmRoot {
    Q_OBJECT
public:
    // `operation` has prepared the table and read its list; it outlives the dialog.
    TFrmCustHB(const FrontDeskContext &context, MergeBillOperation &operation, QWidget *parent = nullptr);

    QLabel *sourceLabel() const { return m_source; }
    // Columns "选中" (the tick), "餐台号", "房间", "单号".
    QTableWidget *tableList() const { return m_list; }
    QPushButton *okButton() const { return m_ok; }
    // A tick set or cleared on a row, as a click on its box does.
    void tick(int row, bool ticked);
    // OK closed the dialog with cancel because another workstation changed a table or the outcome
    // is unknown: the board is read again.
    bool needsReread() const { return m_reread; }

private:
    void showTicks();
    void confirm();

    FrontDeskContext m_context;
    MergeBillOperation &m_operation;
    QLabel *m_source = nullptr;
    QTableWidget *m_list = nullptr;
    QPushButton *m_ok = nullptr;
    bool m_showing = false;
    bool m_reread = false;
};

// The board's command "合并账单" for the selected tile (none: no tile is selected): the checks,
// the dialog through ui.windows, and what the merge wrote.
BoardChange runMergeDialog(const UiContext &ui, const FrontDeskContext &context,
                           const std::optional<TableRow> &selected, QWidget *parent = nullptr);

}  // namespace zq::client
