#pragma once
// TFrmCustGH ("更换餐台"), the change-table dialog, and the board's command Action_Cust_Ghct
// around it. The dialog collects the target's number; ChangeTableOperation checks it and moves
// the bill. A target that is no free table keeps the dialog open for another number.
//
//   const BoardChange change = runChangeTableDialog(ui, frontDesk, selectedTable(), this);
#include "client/framework/frm_root.h"
#include "client/frontdesk/board_change.h"
#include "client/frontdesk/operations/front_desk_context.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zq::client {

class ChangeTableOperation;

class TFrmCustGH : public TFrmRoot {
    Q_OBJECT
public:
    // `operation` has prepared the table; it outlives the dialog.
    TFrmCustGH(const FrontDeskContext &context, ChangeTableOperation &operation, QWidget *parent = nullptr);

    QLabel *sourceLabel() const { return m_source; }
    QLineEdit *targetBox() const { return m_target; }
    QPushButton *okButton() const { return m_ok; }
    // OK closes the dialog when the bill moved; when another workstation changed a table or the
    // outcome is unknown it closes with cancel and this is true (the board is read again). Any
    // other outcome keeps the dialog open.
    bool needsReread() const { return m_reread; }

private:
    void confirm();

    FrontDeskContext m_context;
    ChangeTableOperation &m_operation;
    QLabel *m_source = nullptr;
    QLineEdit *m_target = nullptr;
    QPushButton *m_ok = nullptr;
    bool m_reread = false;
};

// The board's command "房台更换" for the selected tile (none: no tile is selected): the checks,
// the dialog through ui.windows, and what the change wrote.
BoardChange runChangeTableDialog(const UiContext &ui, const FrontDeskContext &context,
                                 const std::optional<TableRow> &selected, QWidget *parent = nullptr);

}  // namespace zq::client
