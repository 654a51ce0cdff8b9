#pragma once
// TfrmYD ("预定管理"), the reservation list, and TfrmYDEdit ("预定信息"), its reservation form.
// The list shows the pending reservations, oldest first; "宾客预定" opens the form for a new
// reservation, "编辑" for the current one, and "取消预定" cancels it after the list's question.
// Reservations (client/frontdesk/operations/reservations.h) checks and writes; the windows collect
// and tell the board what changed:
//
//   ReservationNotices notices;
//   notices.tableChanged = [&](const TableRow &table) { board.show(table); };   // "预订" or freed
//   notices.reread = [&] { board.refresh(); };
//   TfrmYD list(ui, frontDesk, notices);
//   ui.windows->exec(list);
#include "client/framework/com_edit.h"
#include "client/framework/com_jbzl.h"
#include "client/frontdesk/operations/front_desk_context.h"
#include "client/frontdesk/operations/table_states.h"

#include <functional>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QTimeEdit;

namespace zq::client {

class DbComboBox;

struct ReservationNotices {
    // A table a reservation reserved or freed, as it now is (the table-reserved notice).
    std::function<void(const TableRow &table)> tableChanged;
    // Another workstation changed a table meanwhile: the board reads itself again.
    std::function<void()> reread;
};

class TfrmYD : public TfrmComLbzl {
    Q_OBJECT
public:
    TfrmYD(const UiContext &ui, const FrontDeskContext &frontDesk, ReservationNotices notices,
           QWidget *parent = nullptr);
    ~TfrmYD() override;

    void OpenDataSet() override;
    void LoadEditForm(const QString &mode) override;
    // "取消预定".
    void aDelExecute() override;

private:
    FrontDeskContext m_frontDesk;
    ReservationNotices m_notices;
};

class TfrmYDEdit : public TfrmComEdit {
    Q_OBJECT
public:
    TfrmYDEdit(UiContext &context, const FrontDeskContext &frontDesk, ReservationNotices notices,
               QWidget *parent = nullptr);
    ~TfrmYDEdit() override;

    QLineEdit *nameBox() const { return m_name; }
    QLineEdit *phoneBox() const { return m_phone; }
    QComboBox *roomBox() const { return m_room; }
    DbComboBox *tableBox() const { return m_table; }
    QDateEdit *bookingDateBox() const { return m_bookingDate; }
    QTimeEdit *bookingTimeBox() const { return m_bookingTime; }
    QDateEdit *arrivalDateBox() const { return m_arrivalDate; }
    QTimeEdit *arrivalTimeBox() const { return m_arrivalTime; }
    QLineEdit *depositBox() const { return m_deposit; }
    QPlainTextEdit *messageBox() const { return m_message; }

    void FormShow() override;
    void dsOnNewRecord(ClientDataSet &dataSet) override;
    // "确定(&O)": the checks, then the reservation and its table stored together.
    void btnOk_NewClick() override;

private:
    // The table drop-down as it opens: the free tables of the chosen room.
    void fillTables(DbComboBox &box);

    FrontDeskContext m_frontDesk;
    ReservationNotices m_notices;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_phone = nullptr;
    QComboBox *m_room = nullptr;
    DbComboBox *m_table = nullptr;
    QDateEdit *m_bookingDate = nullptr;
    QTimeEdit *m_bookingTime = nullptr;
    QDateEdit *m_arrivalDate = nullptr;
    QTimeEdit *m_arrivalTime = nullptr;
    QLineEdit *m_deposit = nullptr;
    QPlainTextEdit *m_message = nullptr;
};

}  // namespace zq::client
