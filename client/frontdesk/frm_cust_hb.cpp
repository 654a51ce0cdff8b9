/*
 * Lists the operation's candidate tables with a tick cell each and keeps the ticks in the
 * operation, not in the widget. Each change made by clicking, Space or a double click goes through
 * tick(), which tells the operation and redraws every box from it. confirm maps the operation's
 * outcome to accept, cancel, cancel with a reread, or staying open. runMergeDialog prepares the
 * tile and reads the list under runGuarded, opens the dialog only when both succeed, and turns how
 * it closed into a BoardChange.
 */
#include "client/frontdesk/frm_cust_hb.h"

#include "client/framework/safe_application.h"
#include "client/frontdesk/operations/front_desk_messages.h"
#include "client/frontdesk/operations/merge_bill.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zq::client {
namespace {

// These cells are selectable but have no editable or checkable flag, so neither a key nor a double
// click changes them.
QTableWidgetItem *readOnlyItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

TFrmCustHB::TFrmCustHB(const FrontDeskContext &context, MergeBillOperation &operation, QWidget *parent)
    : TFrmRoot(parent), m_context(context), m_operation(operation)
{
    setWindowTitle(QStringLiteral("合并账单"));
    setObjectName(QStringLiteral("FrmCustHB"));

    m_source = new QLabel(m_operation.source().bh, this);
    m_source->setObjectName(QStringLiteral("lblSource"));
    m_source->setAccessibleName(QStringLiteral("当前餐台"));
    auto *current = new QHBoxLayout;
    current->addWidget(new QLabel(QStringLiteral("当前餐台："), this));
    current->addWidget(m_source);
    current->addStretch();

    auto *caption = new QLabel(QStringLiteral("请选择需要合并的餐台："), this);
    m_list = new QTableWidget(this);
    m_list->setObjectName(QStringLiteral("grdTables"));
    m_list->setAccessibleName(QStringLiteral("请选择需要合并的餐台"));
    caption->setBuddy(m_list);
    m_list->setColumnCount(4);
    m_list->setHorizontalHeaderLabels(
        {QStringLiteral("选中"), QStringLiteral("餐台号"), QStringLiteral("房间"), QStringLiteral("单号")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->setColumnWidth(0, 40);
    m_list->setColumnWidth(1, 80);
    m_list->setColumnWidth(2, 100);
    m_list->horizontalHeader()->setStretchLastSection(true);

    const auto &candidates = m_operation.candidates();
    m_list->setRowCount(int(candidates.size()));
    for (int row = 0; row < candidates.size(); ++row) {
        const TableRow &table = candidates[row].table;
        auto *tickItem = new QTableWidgetItem;
        // Only column 0 is user-checkable; its check state is filled in by showTicks below, not
        // here.
        tickItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // The tick cell has no text of its own, so its accessible text names the row's table.
        tickItem->setData(Qt::AccessibleTextRole, table.bh);
        m_list->setItem(row, 0, tickItem);
        m_list->setItem(row, 1, readOnlyItem(table.bh));
        m_list->setItem(row, 2, readOnlyItem(table.houseMc));
        m_list->setItem(row, 3, readOnlyItem(table.djbh));
    }
    // This draws the operation's ticks before itemChanged is connected, so these first writes
    // reach no handler.
    showTicks();
    // Row 0 becomes current so the keyboard can tick the first table without a click first.
    if (!candidates.isEmpty())
        m_list->setCurrentCell(0, 0);
    connect(m_list, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // m_showing is set while showTicks writes check states. Those writes emit itemChanged too,
        // and without this guard each one would call tick and redraw again.
        if (m_showing || item->column() != 0)
            return;
        tick(item->row(), item->checkState() == Qt::Checked);
    });
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        // The tick's own box toggles itself; a double click elsewhere on the row ticks it.
        if (column != 0)
            tick(row, true);
    });

    const DialogButtons buttons = okCancelButtons(this);
    m_ok = buttons.ok;
    connect(m_ok, &QPushButton::clicked, this, &TFrmCustHB::confirm);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(current);
    layout->addWidget(caption);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons.row);
    resize(420, 360);
    m_list->setFocus();
}

void TFrmCustHB::tick(int row, bool ticked)
{
    // The operation holds the ticks. Redrawing every row from it also shows anything it changed on
    // other rows.
    m_operation.setTicked(row, ticked);
    showTicks();
}

void TFrmCustHB::showTicks()
{
    m_showing = true;
    const auto &candidates = m_operation.candidates();
    // The loop is bounded by both counts, so neither the candidate list nor the table rows is read
    // past its end.
    for (int row = 0; row < candidates.size() && row < m_list->rowCount(); ++row) {
        if (QTableWidgetItem *item = m_list->item(row, 0))
            item->setCheckState(candidates[row].ticked ? Qt::Checked : Qt::Unchecked);
    }
    m_showing = false;
}

void TFrmCustHB::confirm()
{
    MergeBillOperation::Outcome outcome = MergeBillOperation::Outcome::Failed;
    // When runGuarded reports a failure, the reason has been told and the dialog stays open.
    if (!runGuarded(&messagesOf(m_context), [&] { outcome = m_operation.confirm(); }))
        return;
    switch (outcome) {
    case MergeBillOperation::Outcome::Merged:
        accept();
        return;
    case MergeBillOperation::Outcome::NothingTicked:
        // Nothing merged: the command ends.
        reject();
        return;
    case MergeBillOperation::Outcome::Refused:
    case MergeBillOperation::Outcome::Unknown:
        // The board may no longer match the server, so the dialog closes as cancelled with
        // m_reread set and the tables are read again.
        m_reread = true;
        reject();
        return;
    case MergeBillOperation::Outcome::Failed:
        return;  // told; the cashier may try again
    }
}

BoardChange runMergeDialog(const UiContext &ui, const FrontDeskContext &context,
                           const std::optional<TableRow> &selected, QWidget *parent)
{
    BoardChange change;
    MergeBillOperation operation(context);
    bool shown = false;
    // prepare and begin both run under runGuarded, so a failure while reading the candidates is
    // told and no dialog opens. begin runs only when prepare accepted the tile.
    runGuarded(&messagesOf(context), [&] { shown = operation.prepare(selected) && operation.begin(); });
    if (!shown)
        return change;
    TFrmCustHB dialog(context, operation, parent);
    if (showModal(*ui.windows, dialog)) {
        change.outcome = BoardChange::Outcome::Written;
        change.tables = operation.changedTables();
        // The source tile stays selected after the merge.
        change.selectId = selected->id;
    } else if (dialog.needsReread()) {
        change.outcome = BoardChange::Outcome::Reread;
    }
    return change;
}

}  // namespace zq::client
