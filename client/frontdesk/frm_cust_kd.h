#pragma once
// TFrmCustKD ("顾客开单"), the opening dialog, and the board's command Action_Cust_KD around it.
// The dialog only collects: the number of guests, the waiter, a note, the co-tables of a joint
// bill and whether to add dishes at once; OpenTableOperation draws the bill number, keeps the
// table lists and writes everything.
//
//   OpenTableResult opened = runOpenTableDialog(ui, frontDesk, selectedTile, this);
//   switch (opened.outcome) {
//   case OpenTableResult::Outcome::Opened:   // mark opened.chosenTables "占用" with opened.billNumber
//   case OpenTableResult::Outcome::Refused:  // a table changed elsewhere (already told): rebuild
//   default: break;                          // not shown or cancelled: nothing changed
//   }
#include "client/framework/frm_root.h"
#include "client/frontdesk/operations/front_desk_context.h"
#include "client/frontdesk/operations/table_states.h"

#include <QString>
#include <QStringList>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zq::client {

class DataGrid;
class DataSource;
class OpenTableOperation;

class TFrmCustKD : public TFrmRoot {
    Q_OBJECT
public:
    // `operation` has begun (begin()) for the main table; both contexts and the operation
    // outlive the dialog.
    TFrmCustKD(const UiContext &ui, const FrontDeskContext &context, OpenTableOperation &operation,
               QWidget *parent = nullptr);
    ~TFrmCustKD() override;

    // True when OK ended in "a chosen table changed elsewhere": nothing stays written and the
    // board must be read again.
    bool refused() const { return m_refused; }

    QLineEdit *guestsBox() const { return m_guests; }
    QLineEdit *waiterBox() const { return m_waiter; }
    QLineEdit *noteBox() const { return m_note; }
    QCheckBox *addConsumptionBox() const { return m_addConsumption; }
    DataGrid *candidatesGrid() const { return m_candidates; }
    DataGrid *chosenGrid() const { return m_chosen; }

    void reject() override;

private:
    void confirm();

    const UiContext &m_ui;
    FrontDeskContext m_context;
    OpenTableOperation &m_operation;
    DataSource *m_header = nullptr;
    QLabel *m_mainTable = nullptr;
    QLabel *m_lowAmount = nullptr;
    QLabel *m_seats = nullptr;
    QLineEdit *m_guests = nullptr;
    QLineEdit *m_waiter = nullptr;
    QLineEdit *m_note = nullptr;
    QCheckBox *m_addConsumption = nullptr;
    DataGrid *m_candidates = nullptr;
    DataGrid *m_chosen = nullptr;
    bool m_refused = false;
};

struct OpenTableResult {
    enum class Outcome {
        NotShown,   // no tile, an occupied tile, or a reserved one the user would not open
        Cancelled,  // "取消": nothing written but the used bill number (and a reservation)
        Opened,     // header stored, every chosen table "占用" with the bill
        Refused,    // a table changed on another workstation: nothing stays written
    };
    Outcome outcome = Outcome::NotShown;
    QString billNumber;
    QString mainTableBh;
    QStringList chosenTables;  // the numbers of the opened tables, the main table first
};

// The board's command "顾客开单" for the selected tile (none: no tile is selected): the checks
// and the reservation conversion, the dialog shown through ui.windows, and for a single table
// the write of its row (StoreTileStatus). The board then shows the chosen tables "占用".
// When the server cannot give the time or a bill number, its reason is shown and nothing opens.
OpenTableResult runOpenTableDialog(const UiContext &ui, const FrontDeskContext &context,
                                   const std::optional<TableRow> &selected, QWidget *parent = nullptr);

}  // namespace zq::client
