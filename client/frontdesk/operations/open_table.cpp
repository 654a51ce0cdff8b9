#include "client/frontdesk/operations/open_table.h"

#include "client/data/atomic_write.h"
#include "client/data/bill_number.h"
#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/services.h"
#include "client/frontdesk/operations/front_desk_messages.h"
#include "client/frontdesk/operations/statements.h"

namespace zq::client {
namespace {

// What a refused header apply is called in the opening's write.
const QString kHeaderRefusal = QStringLiteral("header");

// Moves the current row of `from` to the end of `to`. The lists live on the client only: the
// row's values travel with it (its state as read included, which guards the write on OK).
void moveCurrentRow(ClientDataSet &from, ClientDataSet &to)
{
    to.append();
    for (const QString &name : from.fieldNames()) {
        const int target = to.fieldIndex(name);
        if (target < 0 || to.field(target).readOnly || to.field(target).kind == FieldKind::Calculated)
            continue;
        to.setValue(target, from.value(name));
    }
    to.post();
    from.remove();
}

}  // namespace

OpenTableOperation::OpenTableOperation(const FrontDeskContext &context) : m_context(context) {}

bool OpenTableOperation::prepare(const std::optional<TableRow> &selected)
{
    if (!selected) {
        notify(m_context, QStringLiteral("请选择餐桌！"));
        return false;
    }
    if (selected->status == tableOccupied()) {
        notify(m_context, QStringLiteral("请选择空闲的餐桌开单！"));
        return false;
    }
    if (selected->status == tableReserved()) {
        const MessageButton answer =
            messagesOf(m_context).question(QStringLiteral("此餐台已经预订，确定开台吗？"), QStringLiteral("询问"));
        if (answer != MessageButton::Yes)
            return false;
        // Like every front-desk statement, its failure is not looked at: the table opens anyway.
        static_cast<void>(executeStatement(*m_context.data, frontdesk::kMarkReservations.sql(),
                                           {{QStringLiteral("opened"), QStringLiteral("已开单")},
                                            {QStringLiteral("bh"), selected->bh},
                                            {QStringLiteral("pending"), QStringLiteral("预订")}}));
    }
    return true;
}

void OpenTableOperation::begin(const TableRow &mainTable)
{
    m_mainTable = mainTable;
    m_confirmed = false;
    TData &data = *m_context.data;

    // The dialog's lists show what the server gives; lists it does not give stay empty, and the
    // bill number below fails with the server's reason.
    static_cast<void>(reloadDataSet(data.Tmpf(), frontdesk::kOpenCandidates.sql(), true,
                                    {{QStringLiteral("free"), tableFree()},
                                     {QStringLiteral("reserved"), tableReserved()},
                                     {QStringLiteral("bh"), mainTable.bh}}));
    static_cast<void>(
        reloadDataSet(data.Tmpl(), frontdesk::kOpenChosen.sql(), true, {{QStringLiteral("bh"), mainTable.bh}}));

    m_mainTableInfo.reset();
    const QVector<TableRow> found = TableStates(m_context).findByBh(mainTable.bh);
    if (!found.isEmpty())
        m_mainTableInfo = found.first();

    // The board passes no bill number: a free or reserved table has none, so the header dataset
    // opens empty and holds only the header about to be made.
    static_cast<void>(
        reloadDataSet(data.CY_KDZB(), frontdesk::kBillHeader.sql(), true, {{QStringLiteral("no"), mainTable.djbh}}));

    const QString now = data.GetServerDateTime();
    // Drawn now, not on OK: two dialogs open at once never show the same number, and a
    // cancelled dialog leaves a gap rather than a number someone else may also hold.
    m_billNumber = drawBillNumber(QStringLiteral("CY"), now, QStringLiteral("CYKD"), *data.borrowScratch());

    ClientDataSet &header = data.CY_KDZB();
    header.append();
    header.setValue(QStringLiteral("RQ"), now);
    header.setValue(QStringLiteral("DJBH"), m_billNumber);
    header.setValue(QStringLiteral("CTBH"), mainTable.bh);
    header.setValue(QStringLiteral("JSR"), m_context.operatorName);
}

QString OpenTableOperation::billNumber() const { return m_billNumber; }

ClientDataSet &OpenTableOperation::header() { return m_context.data->CY_KDZB(); }
ClientDataSet &OpenTableOperation::candidates() { return m_context.data->Tmpf(); }
ClientDataSet &OpenTableOperation::chosen() { return m_context.data->Tmpl(); }

QStringList OpenTableOperation::chosenTableNumbers() const
{
    ClientDataSet &list = m_context.data->Tmpl();
    QStringList numbers;
    if (!list.isActive())
        return numbers;
    for (int row = 0; row < list.recordCount(); ++row)
        numbers.append(list.valueAt(row, list.fieldIndex(QStringLiteral("bh"))).toString());
    return numbers;
}

void OpenTableOperation::addCandidate()
{
    ClientDataSet &from = candidates();
    if (!from.isActive() || from.isEmpty())
        return;
    moveCurrentRow(from, chosen());
}

void OpenTableOperation::removeChosen()
{
    ClientDataSet &from = chosen();
    if (!from.isActive() || from.isEmpty())
        return;
    if (from.asString(QStringLiteral("bh")) == m_mainTable.bh) {
        notify(m_context, QStringLiteral("主餐台不能移出！"));
        return;
    }
    moveCurrentRow(from, candidates());
}

TableRow OpenTableOperation::seenStateOfChosen(const ClientDataSet &row) const
{
    TableRow seen;
    seen.id = row.asInteger(QStringLiteral("ID"));
    seen.bh = row.asString(QStringLiteral("bh"));
    seen.status = row.asString(QStringLiteral("Status"));
    seen.djbh = row.asString(QStringLiteral("DJBH"));
    seen.masterBh = row.asString(QStringLiteral("MasterBH"));
    // The main table is guarded by what the board showed when the user chose it. It is found by
    // its key: another room's table of the same number is in the list too and is written as well.
    if (m_mainTable.id != 0 && seen.id == m_mainTable.id)
        return m_mainTable;
    return seen;
}

OpenTableOperation::Outcome OpenTableOperation::confirm()
{
    ClientDataSet &header = this->header();
    if (header.state() == DataSetState::Edit || header.state() == DataSetState::Insert)
        header.post();

    // The header and every chosen table in one transaction: a bill is never stored without the
    // tables that carry it, nor a table marked for a bill that was not stored.
    QVector<TableStateChange> changes;
    ClientDataSet &list = chosen();
    if (list.isActive() && list.recordCount() > 1) {
        for (list.first(); !list.eof(); list.next())
            changes.append({seenStateOfChosen(list), tableOccupied(), m_billNumber, m_mainTable.bh});
    } else if (m_mainTable.id != 0) {
        changes.append(TableStates::storeChange(m_mainTable, tableOccupied(), m_billNumber));
    }
    AtomicWrite write;
    write.apply(header, kHeaderRefusal);
    TableStates::addTo(write, changes);
    const AtomicWrite::Outcome outcome = write.run(*m_context.data);
    switch (outcome.status) {
    case AtomicWrite::Outcome::Status::Committed:
        m_billNumber = header.asString(QStringLiteral("DJBH"));
        m_confirmed = true;
        return Outcome::Opened;
    case AtomicWrite::Outcome::Status::Refused:
        if (outcome.refusal == kHeaderRefusal) {
            notify(m_context, QStringLiteral("保存失败！"));
            return Outcome::SaveFailed;
        }
        TableStates(m_context).tellNotWritten(outcome);
        return Outcome::Refused;
    case AtomicWrite::Outcome::Status::Failed:
        notify(m_context, QStringLiteral("保存失败！"));
        return Outcome::SaveFailed;
    case AtomicWrite::Outcome::Status::Unknown:
        TableStates(m_context).tellNotWritten(outcome);
        return Outcome::Unknown;
    }
    return Outcome::SaveFailed;
}

void OpenTableOperation::cancel()
{
    // The unsent header goes at once rather than waiting in the shared dataset for its next
    // opening, so that no later apply of CY_KDZB can send it by accident.
    ClientDataSet &header = this->header();
    if (!m_confirmed && header.isActive()) {
        if (header.state() == DataSetState::Edit || header.state() == DataSetState::Insert)
            header.cancel();
        header.cancelUpdates();
    }
}

}  // namespace zq::client
