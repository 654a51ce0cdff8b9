/*
 * Builds and runs the table-opening dialog. The constructor shows the main table's details and
 * binds the guest, waiter and note inputs to the operation's header dataset. It also places two
 * grids over the operation's candidate and chosen table lists; their buttons and row activation
 * move tables between the lists. OK hands all writing to OpenTableOperation::confirm and maps the
 * outcome to one of three things: staying open, closing as refused, or accepting, with the
 * consumption dialog opened first when asked. openTable prepares and begins the operation before
 * building the dialog, shows it modally, and reads the bill number and chosen tables only after an
 * accepted close; runOpenTableDialog turns a DataError on that path into a NotShown result.
 */
#include "client/frontdesk/frm_cust_kd.h"
#include "client/framework/wait_cursor.h"

#include "client/data/client_dataset.h"
#include "client/data/money.h"
#include "client/framework/data_grid.h"
#include "client/framework/field_binding.h"
#include "client/framework/numeric_filter.h"
#include "client/frontdesk/frm_cust_xf.h"
#include "client/frontdesk/operations/front_desk_messages.h"
#include "client/frontdesk/operations/open_table.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zq::client {
namespace {

// A value label with a minimum width of 80, so it keeps its place in the row even while empty. The
// accessible name gives the field's meaning, since the label itself shows only the value.
QLabel *displayLabel(QWidget *parent, const QString &objectName, const QString &accessibleName)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setAccessibleName(accessibleName);
    label->setMinimumWidth(80);
    return label;
}

// Puts the caption at (`row`, `column`) and the input at (`row`, `column + 1`). The caption is the
// input's buddy, tying the two together.
QLineEdit *labelledInput(QWidget *parent, QGridLayout *grid, int row, int column, const QString &caption,
                         const QString &objectName)
{
    auto *input = new QLineEdit(parent);
    input->setObjectName(objectName);
    auto *label = new QLabel(caption, parent);
    label->setBuddy(input);
    // The caption without its colon, so a screen reader says "顾客数量" and not "顾客数量：".
    input->setAccessibleName(QString(caption).remove(QStringLiteral("：")));
    grid->addWidget(label, row, column);
    grid->addWidget(input, row, column + 1);
    return input;
}

// A two-column grid showing `list` by room name (housemc) and table number (bh). The grid only
// points at `list`; the caller keeps owning it.
DataGrid *tableListGrid(QWidget *parent, const QString &objectName, const QString &accessibleName, ClientDataSet &list)
{
    auto *grid = new DataGrid(parent);
    grid->setObjectName(objectName);
    grid->setAccessibleName(accessibleName);
    // The order of the chosen list is the order its tables are written in: no sorting by title.
    grid->setTitleSortEnabled(false);
    grid->setColumns({{QStringLiteral("housemc"), QStringLiteral("房间"), 94},
                      {QStringLiteral("bh"), QStringLiteral("餐台号"), 99}});
    grid->setDataSet(&list);
    return grid;
}

}  // namespace

TFrmCustKD::TFrmCustKD(const UiContext &ui, const FrontDeskContext &context, OpenTableOperation &operation,
                       QWidget *parent)
    : TFrmRoot(parent), m_ui(ui), m_context(context), m_operation(operation)
{
    setWindowTitle(QStringLiteral("顾客开单"));
    setObjectName(QStringLiteral("FrmCustKD"));

    // The table as read by number; labels stay empty when it is not found.
    m_mainTable = displayLabel(this, QStringLiteral("lblMainTable"), QStringLiteral("主单餐台"));
    m_lowAmount = displayLabel(this, QStringLiteral("lblLowAmount"), QStringLiteral("最低消费"));
    m_seats = displayLabel(this, QStringLiteral("lblSeats"), QStringLiteral("座位数"));
    // The table info is optional, and so are its minimum spend and its seats: a found table with
    // neither shows only its number.
    if (const auto &info = m_operation.mainTableInfo()) {
        m_mainTable->setText(info->bh);
        if (info->lowAmount)
            m_lowAmount->setText(amountText(Decimal::fromNumber(*info->lowAmount)));
        if (info->seats)
            m_seats->setText(QString::number(*info->seats));
    }

    auto *tableInfo = new QHBoxLayout;
    // Each caption label goes just before its value label, in the order main table, minimum spend,
    // seats.
    for (auto [caption, label] :
         {std::pair{QStringLiteral("主单餐台："), m_mainTable}, std::pair{QStringLiteral("最低消费："), m_lowAmount},
          std::pair{QStringLiteral("座位数："), m_seats}}) {
        tableInfo->addWidget(new QLabel(caption, this));
        tableInfo->addWidget(label);
    }
    tableInfo->addStretch();

    auto *inputs = new QGridLayout;
    m_guests = labelledInput(this, inputs, 0, 0, QStringLiteral("顾客数量："), QStringLiteral("edtBKSL"));
    m_waiter = labelledInput(this, inputs, 0, 2, QStringLiteral("服务生："), QStringLiteral("edtServerName"));
    m_note = labelledInput(this, inputs, 1, 0, QStringLiteral("备注："), QStringLiteral("edtBZ"));
    // Adding the note again moves it within the same grid to row 1, column 1, now spanning three
    // columns so it also runs under the waiter input.
    inputs->addWidget(m_note, 1, 1, 1, 3);
    // Only numeric keys reach the guest count; the filter gets the context's messages.
    installNumericKeyFilter(m_guests, messagesOf(m_context));
    // The three inputs edit the operation's header dataset through this source: BKSL is the guest
    // count, ServerName the waiter and BZ the note. What confirm writes is therefore what was
    // typed.
    m_header = new DataSource(&m_operation.header(), this);
    bindField(m_guests, m_header, QStringLiteral("BKSL"));
    bindField(m_waiter, m_header, QStringLiteral("ServerName"));
    bindField(m_note, m_header, QStringLiteral("BZ"));

    m_addConsumption = new QCheckBox(QStringLiteral("开单后立即增加消费"), this);
    m_addConsumption->setObjectName(QStringLiteral("chkAddConsumption"));
    // Unticked by default: OK only opens the table unless the cashier asks for dishes at once.
    m_addConsumption->setChecked(false);

    m_candidates =
        tableListGrid(this, QStringLiteral("grdCandidates"), QStringLiteral("可选房台"), m_operation.candidates());
    m_chosen = tableListGrid(this, QStringLiteral("grdChosen"), QStringLiteral("已选台号"), m_operation.chosen());
    // Errors raised through either grid are shown through the context's messages.
    tellGridErrors(*m_candidates, messagesOf(m_context));
    tellGridErrors(*m_chosen, messagesOf(m_context));
    auto *candidatesBox = new QGroupBox(QStringLiteral("可选房台"), this);
    (new QVBoxLayout(candidatesBox))->addWidget(m_candidates);
    auto *chosenBox = new QGroupBox(QStringLiteral("已选台号"), this);
    (new QVBoxLayout(chosenBox))->addWidget(m_chosen);

    auto *add = new QPushButton(QStringLiteral("添加"), this);
    add->setObjectName(QStringLiteral("btnAdd"));
    auto *remove = new QPushButton(QStringLiteral("移出"), this);
    remove->setObjectName(QStringLiteral("btnRemove"));
    // Activating a row does the same as the button beside its grid, so a table moves between the
    // lists with one gesture.
    connect(add, &QPushButton::clicked, this, [this] { m_operation.addCandidate(); });
    connect(remove, &QPushButton::clicked, this, [this] { m_operation.removeChosen(); });
    connect(m_candidates, &DataGrid::rowActivated, this, [this](int) { m_operation.addCandidate(); });
    connect(m_chosen, &DataGrid::rowActivated, this, [this](int) { m_operation.removeChosen(); });
    auto *moveButtons = new QVBoxLayout;
    moveButtons->addStretch();
    moveButtons->addWidget(add);
    moveButtons->addWidget(remove);
    moveButtons->addStretch();

    auto *lists = new QHBoxLayout;
    lists->addWidget(candidatesBox);
    lists->addLayout(moveButtons);
    lists->addWidget(chosenBox);

    const DialogButtons buttons = okCancelButtons(this);
    // OK goes to confirm rather than straight to accept, so the dialog closes only on the outcomes
    // confirm allows.
    connect(buttons.ok, &QPushButton::clicked, this, &TFrmCustKD::confirm);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(tableInfo);
    layout->addLayout(inputs);
    layout->addWidget(m_addConsumption);
    layout->addLayout(lists);
    layout->addLayout(buttons.row);
    m_guests->setFocus();
}

TFrmCustKD::~TFrmCustKD()
{
    // The lists and the header are shared datasets that outlive this window.
    m_candidates->setDataSet(nullptr);
    m_chosen->setDataSet(nullptr);
    m_header->setDataSet(nullptr);
}

void TFrmCustKD::confirm()
{
    // Initialised in case confirm throws; the catch returns before the switch, so the value is
    // read only after a normal return.
    OpenTableOperation::Outcome outcome = OpenTableOperation::Outcome::SaveFailed;
    try {
        outcome = m_operation.confirm();
    } catch (const DataError &error) {
        messagesOf(m_context).error(error.message());
        return;
    }
    switch (outcome) {
    case OpenTableOperation::Outcome::SaveFailed:
        return;  // told; the inputs stay for another try
    case OpenTableOperation::Outcome::Refused:
    case OpenTableOperation::Outcome::Unknown:
        // Set before rejecting, so reject() skips cancel() and openTable reports Refused. Unknown
        // is treated the same as Refused.
        m_refused = true;
        QDialog::reject();
        return;
    case OpenTableOperation::Outcome::Opened:
        break;
    }
    if (m_addConsumption->isChecked()) {
        // The tables were stored with the header: no other workstation can open them as free
        // while the dishes go on.
        showConsumptionDialog(m_ui, m_context, m_operation.mainTableBh(), m_operation.billNumber(), this);
    }
    // Accepted once the consumption dialog closes, whether or not that dialog saved anything; its
    // result is not read.
    accept();
}

void TFrmCustKD::reject()
{
    // Escape and the window's close also arrive here, so every close other than an accepted OK
    // cancels the operation, unless it was refused.
    if (!m_refused)
        m_operation.cancel();
    QDialog::reject();
}

namespace {

OpenTableResult openTable(const UiContext &ui, const FrontDeskContext &context, const std::optional<TableRow> &selected,
                          QWidget *parent)
{
    OpenTableResult result;
    OpenTableOperation operation(context);
    // When prepare turns the tile down, the result stays NotShown, with no bill number and no
    // tables.
    if (!operation.prepare(selected))
        return result;
    result.mainTableBh = selected->bh;

    std::unique_ptr<TFrmCustKD> dialog;
    {
        // The wait cursor covers begin() and the dialog's construction, and is restored before the
        // modal loop starts.
        WaitCursor busy;
        operation.begin(*selected);
        dialog = std::make_unique<TFrmCustKD>(ui, context, operation, parent);
    }
    const bool ok = showModal(*ui.windows, *dialog);
    // Refused is checked before ok: a refused confirm ends in QDialog::reject, so ok is false as
    // well.
    if (dialog->refused()) {
        result.outcome = OpenTableResult::Outcome::Refused;
        return result;
    }
    if (!ok) {
        result.outcome = OpenTableResult::Outcome::Cancelled;
        return result;
    }
    // The bill number and chosen tables are read only after OK, while the operation on this stack
    // still holds them.
    result.billNumber = operation.billNumber();
    result.chosenTables = operation.chosenTableNumbers();
    result.outcome = OpenTableResult::Outcome::Opened;
    return result;
}

}  // namespace

OpenTableResult runOpenTableDialog(const UiContext &ui, const FrontDeskContext &context,
                                   const std::optional<TableRow> &selected, QWidget *parent)
{
    // Only DataError is caught here; any other exception passes to the caller.
    try {
        return openTable(ui, context, selected, parent);
    } catch (const DataError &error) {
        // The server could not give the time or a bill number: the table is not opened.
        messagesOf(context).error(error.message());
        OpenTableResult result;
        result.outcome = OpenTableResult::Outcome::NotShown;
        return result;
    }
}

}  // namespace zq::client
