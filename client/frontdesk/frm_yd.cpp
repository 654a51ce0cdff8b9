/*
 * The reservation list and its edit form. TfrmYD lists the CY_YD rows and cancels the current one
 * through Reservations. Each LoadEditForm gives it a fresh TfrmYDEdit, which saves a booking
 * through Reservations. Both windows share one FrontDeskContext and one ReservationNotices. After
 * a successful write, every table Reservations reports as changed goes to notices.tableChanged.
 * When a row was changed on another workstation, notices.reread is called instead. Any other
 * outcome leaves the list as it was and keeps the form open.
 */
#include "client/frontdesk/frm_yd.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/framework/data_grid.h"
#include "client/framework/field_binding.h"
#include "client/frontdesk/operations/front_desk_messages.h"
#include "client/frontdesk/operations/reservations.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>

namespace zq::client {
namespace {

// Hands each table the write changed to the tableChanged notice, one call per table. Nothing
// happens when no notice was given.
void tell(const ReservationNotices &notices, const QVector<TableRow> &tables)
{
    if (!notices.tableChanged)
        return;
    for (const TableRow &table : tables)
        notices.tableChanged(table);
}

// Sets the text, the icon text and the tool bar button's text together, so that the menu entry and
// the button show the same caption.
void rename(TfrmComJbzl &list, QAction *action, const QString &caption)
{
    action->setText(caption);
    action->setIconText(caption);
    if (QToolButton *button = list.toolButton(action))
        button->setText(caption);
}

}  // namespace

// ---- the list

TfrmYD::TfrmYD(const UiContext &ui, const FrontDeskContext &frontDesk, ReservationNotices notices, QWidget *parent)
    : TfrmComLbzl(ui, parent), m_frontDesk(frontDesk), m_notices(std::move(notices))
{
    setObjectName(QStringLiteral("frmYD"));
    setWindowTitle(QStringLiteral("预定管理"));
    setTableName(QStringLiteral("CY_YD"));
    rename(*this, aNew(), QStringLiteral("宾客预定"));
    rename(*this, aDel(), QStringLiteral("取消预定"));
    aDel()->setVisible(true);
    grid()->setColumns({
        {QStringLiteral("F_Name"), QStringLiteral("宾客姓名"), 142},
        {QStringLiteral("F_Phone"), QStringLiteral("联系电话"), 131},
        {QStringLiteral("F_YDTime"), QStringLiteral("预订时间"), 133},
        {QStringLiteral("F_HouseName"), QStringLiteral("房间名称"), 89},
        {QStringLiteral("F_HouseTableName"), QStringLiteral("餐桌名称"), 74},
        {QStringLiteral("F_DDTime"), QStringLiteral("预抵时间"), 140},
    });
    // The grid gets the CY_YD data set only when the context carries a data module; without one,
    // the grid has no data set.
    if (ui.data)
        grid()->setDataSet(&ui.data->CY_YD());
}

TfrmYD::~TfrmYD() = default;

void TfrmYD::OpenDataSet()
{
    // The list's statement is set before the base class opens the data set. Without a data set,
    // the base opens as it would anyway.
    if (DataSet())
        DataSet()->setCommandText(Reservations::listStatement());
    TfrmComLbzl::OpenDataSet();
}

void TfrmYD::LoadEditForm(const QString &mode)
{
    // A new form is built on every load with the same context and notices. A booking saved in the
    // form therefore notifies the same receivers as a cancel from the list.
    setEditForm(std::make_unique<TfrmYDEdit>(context(), m_frontDesk, m_notices));
    TfrmComLbzl::LoadEditForm(mode);
}

void TfrmYD::aDelExecute()
{
    if (!confirmDelete())
        return;
    Reservations book(m_frontDesk);
    // Starts as Failed, so when the guarded call does not finish, neither notice runs.
    Reservations::CancelOutcome outcome = Reservations::CancelOutcome::Failed;
    guarded([&] { outcome = book.cancel(*DataSet()); });
    if (outcome == Reservations::CancelOutcome::Cancelled)
        tell(m_notices, book.changedTables());
    else if (outcome == Reservations::CancelOutcome::ChangedElsewhere && m_notices.reread)
        m_notices.reread();
    // The buttons are refreshed whatever the cancel's outcome was.
    SetButton();
}

// ---- the form

TfrmYDEdit::TfrmYDEdit(UiContext &context, const FrontDeskContext &frontDesk, ReservationNotices notices,
                       QWidget *parent)
    : TfrmComEdit(context, parent), m_frontDesk(frontDesk), m_notices(std::move(notices))
{
    setObjectName(QStringLiteral("frmYDEdit"));
    setWindowTitle(QStringLiteral("预定信息"));
    setTitle(QStringLiteral("预定信息"));

    m_name = addField(QStringLiteral("宾客姓名"), new QLineEdit, QStringLiteral("F_Name"));
    m_phone = addField(QStringLiteral("联系电话"), new QLineEdit, QStringLiteral("F_Phone"));
    // Both lists are this form's own: the rooms, and the free tables of the chosen room.
    m_room = new QComboBox;
    m_room->setEditable(true);
    addField(QStringLiteral("预定房间"), m_room, QStringLiteral("F_HouseName"));
    m_table = new DbComboBox;
    m_table->setEditable(true);
    // The table list is read each time it drops down, from the room typed at that moment.
    m_table->setDropDownHandler([this](DbComboBox &box) { fillTables(box); });
    addField(QStringLiteral("预定餐桌"), m_table, QStringLiteral("F_HouseTableName"));

    // A date input and a time input under one caption each.
    auto dateTimeRow = [this](const QString &caption, const QString &dateField, const QString &timeField,
                              QDateEdit *&date, QTimeEdit *&time) {
        date = new QDateEdit;
        date->setCalendarPopup(true);
        date->setAccessibleName(caption + QStringLiteral("（日期）"));
        time = new QTimeEdit;
        time->setAccessibleName(caption + QStringLiteral("（时刻）"));
        auto *both = new QWidget;
        auto *row = new QHBoxLayout(both);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(date, 1);
        row->addWidget(time, 1);
        auto *label = new QLabel(caption);
        label->setBuddy(date);
        firstPageLayout()->addRow(label, both);
        // Date and time are bound to separate fields, e.g. F_YDDate and F_YDTime for the booking.
        bindField(date, dataSource(), dateField);
        bindField(time, dataSource(), timeField);
    };
    dateTimeRow(QStringLiteral("预订时间"), QStringLiteral("F_YDDate"), QStringLiteral("F_YDTime"), m_bookingDate,
                m_bookingTime);
    dateTimeRow(QStringLiteral("预抵时间"), QStringLiteral("F_DDDate"), QStringLiteral("F_DDTime"), m_arrivalDate,
                m_arrivalTime);
    m_deposit = addField(QStringLiteral("顾客押金"), new QLineEdit, QStringLiteral("F_JE"));
    m_message = addField(QStringLiteral("宾客留言"), new QPlainTextEdit, QStringLiteral("F_BZ"));
    // Tab moves to the next input instead of typing a tab into the message.
    m_message->setTabChangesFocus(true);
    // Enter and Tab walk the inputs in the order they are shown.
    QWidget::setTabOrder(m_table, m_bookingDate);
    QWidget::setTabOrder(m_bookingDate, m_bookingTime);
    QWidget::setTabOrder(m_bookingTime, m_arrivalDate);
    QWidget::setTabOrder(m_arrivalDate, m_arrivalTime);
    QWidget::setTabOrder(m_arrivalTime, m_deposit);
}

TfrmYDEdit::~TfrmYDEdit() = default;

void TfrmYDEdit::FormShow()
{
    setTableName(QStringLiteral("CY_YD"));
    setRequiredFields(QStringLiteral("F_Name"));
    {
        // Refilling the room list must not send change signals. The typed room is put back so that
        // an edited record keeps the room it shows.
        const QSignalBlocker quiet(m_room);
        const QString shown = m_room->currentText();
        m_room->clear();
        m_room->addItems(Reservations(m_frontDesk).rooms());
        m_room->setEditText(shown);
    }
    // The room list is filled before the base form shows the record.
    TfrmComEdit::FormShow();
    // Only "确定(&O)" and "取消(&C)".
    priorButton()->hide();
    nextButton()->hide();
    insertButton()->hide();
    m_name->setFocus(Qt::OtherFocusReason);
}

void TfrmYDEdit::dsOnNewRecord(ClientDataSet &dataSet)
{
    TfrmComEdit::dsOnNewRecord(dataSet);
    // Reservation defaults are filled in only while the data set inserts, not for other new-record
    // calls.
    if (dataSet.state() == DataSetState::Insert)
        Reservations(m_frontDesk).fillNew(dataSet);
}

void TfrmYDEdit::fillTables(DbComboBox &box)
{
    std::optional<QStringList> tables;
    // The room text is trimmed before the lookup. When the lookup fails, the drop-down keeps its
    // previous entries.
    guarded([&] { tables = Reservations(m_frontDesk).freeTables(m_room->currentText().trimmed()); });
    if (!tables)
        return;
    // The table chosen so far stays shown until another is picked.
    const QSignalBlocker quiet(&box);
    const QString shown = box.currentText();
    box.clear();
    box.addItems(*tables);
    box.setEditText(shown);
}

void TfrmYDEdit::btnOk_NewClick()
{
    ClientDataSet *reservations = DataSet();
    // Without an open data set, OK does nothing and the form stays as it is.
    if (!reservations || !reservations->isActive())
        return;
    Reservations book(m_frontDesk);
    Reservations::SaveOutcome outcome = Reservations::SaveOutcome::Failed;
    // When the save throws, the form stays open with what was typed.
    if (!guarded([&] { outcome = book.save(*reservations); }))
        return;
    switch (outcome) {
    case Reservations::SaveOutcome::Saved:
        // Only a saved booking notifies the changed tables and closes the form.
        tell(m_notices, book.changedTables());
        accept();
        return;
    case Reservations::SaveOutcome::ChangedElsewhere:
        // The rows are read again, but the form stays open so that the booking can be retried.
        if (m_notices.reread)
            m_notices.reread();
        return;
    case Reservations::SaveOutcome::Incomplete:
        (reservations->asString(QStringLiteral("F_Name")).trimmed().isEmpty() ? static_cast<QWidget *>(m_name)
                                                                              : m_table)
            ->setFocus(Qt::OtherFocusReason);
        return;
    case Reservations::SaveOutcome::TableNotFree:
        // The chosen table is not free, so focus returns to the table for another choice.
        m_table->setFocus(Qt::OtherFocusReason);
        return;
    case Reservations::SaveOutcome::RowRefused:
    case Reservations::SaveOutcome::Failed:
    case Reservations::SaveOutcome::Unknown:
        return;  // told; the form stays open with what was typed
    }
}

}  // namespace zq::client
