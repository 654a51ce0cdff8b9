#include "client/frontdesk/operations/consumption.h"

#include "client/data/atomic_write.h"
#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/services.h"
#include "client/frontdesk/operations/front_desk_messages.h"
#include "client/frontdesk/operations/statements.h"

#include <QLocale>
#include <cmath>

namespace zq::client {
namespace {

const QString kTakeaway = QStringLiteral("外卖");

// What the guards of a save and a move are called in their writes.
const QString kBillRefusal = QStringLiteral("bill");
const QString kHeaderRefusal = QStringLiteral("header");
const QString kLinesRefusal = QStringLiteral("lines");
const QString kMoveRefusal = QStringLiteral("move");

bool editing(const ClientDataSet &dataSet)
{
    return dataSet.state() == DataSetState::Edit || dataSet.state() == DataSetState::Insert;
}

// The item's display columns are join columns: filled here so the grid shows the picked dish on
// a line not saved yet; they are never written back.
void setDisplayColumn(ClientDataSet &dataSet, const QString &fieldName, const QVariant &value)
{
    const int index = dataSet.fieldIndex(fieldName);
    if (index >= 0)
        dataSet.setValue(index, value);
}

}  // namespace

bool loadConsumptionList(TData &data, const QString &billNumber, const QString &tableBh)
{
    if (tableBh.isEmpty())
        return reloadDataSet(data.CY_KD(), frontdesk::kBillLines.sql(), true, {{QStringLiteral("no"), billNumber}});
    return reloadDataSet(data.CY_KD(), frontdesk::kBoardConsumption.sql(), true,
                         {{QStringLiteral("no"), billNumber}, {QStringLiteral("bh"), tableBh}});
}

bool ConsumptionSession::mayAdd(const FrontDeskContext &context, const std::optional<TableRow> &selected)
{
    if (!selected) {
        notify(context, QStringLiteral("请选择餐桌！"));
        return false;
    }
    if (selected->status != tableOccupied()) {
        notify(context, QStringLiteral("餐桌：") + selected->bh + QStringLiteral("还未开单，不能消费！"));
        return false;
    }
    return true;
}

ConsumptionSession::ConsumptionSession(const FrontDeskContext &context, const QString &tableBh,
                                       const QString &billNumber)
    : m_context(context), m_tableBh(tableBh), m_billNumber(billNumber)
{}

bool ConsumptionSession::takeaway() const { return m_tableBh == kTakeaway; }

QString ConsumptionSession::tableLabel() const { return QStringLiteral("餐桌号：") + m_tableBh; }

QString ConsumptionSession::saveButtonCaption() const
{
    return takeaway() ? QStringLiteral("结账") : QStringLiteral("保存");
}

ClientDataSet &ConsumptionSession::items() { return m_context.data->Tmp(); }
ClientDataSet &ConsumptionSession::lines() { return m_context.data->CY_KD(); }

void ConsumptionSession::begin()
{
    // An item list the server does not give stays empty; the search tries again.
    static_cast<void>(reloadDataSet(items(), frontdesk::kItems.sql()));
    loadLines(false);
}

void ConsumptionSession::loadLines(bool wholeBill)
{
    loadConsumptionList(*m_context.data, m_billNumber, wholeBill ? QString() : m_tableBh);
}

void ConsumptionSession::search(const QString &text)
{
    // An emptied box lists every item again, those without a number or mnemonic code included.
    if (text.isEmpty()) {
        static_cast<void>(reloadDataSet(items(), frontdesk::kItems.sql()));
        return;
    }
    const QString prefix = text + QLatin1Char('%');
    static_cast<void>(reloadDataSet(items(), frontdesk::kItemSearch.sql(), true,
                                    {{QStringLiteral("bh"), prefix}, {QStringLiteral("zjm"), prefix}}));
}

std::optional<double> ConsumptionSession::parseQuantity(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

bool ConsumptionSession::addItem(const QString &quantityText)
{
    ClientDataSet &item = items();
    if (!item.isActive() || item.isEmpty())
        return false;
    const std::optional<double> quantity = parseQuantity(quantityText);
    if (!quantity) {
        notify(m_context, QStringLiteral("消费数量必须是大于零的数字！"));
        return false;
    }
    const QString now = m_context.data->GetServerDateTime();
    ClientDataSet &line = lines();
    line.append();
    line.setValue(QStringLiteral("DJBH"), m_billNumber);
    line.setValue(QStringLiteral("CTBH"), m_tableBh);
    line.setValue(QStringLiteral("RQ"), now);
    line.setValue(QStringLiteral("HPID"), item.value(QStringLiteral("ID")));
    setDisplayColumn(line, QStringLiteral("aBH"), item.value(QStringLiteral("BH")));
    setDisplayColumn(line, QStringLiteral("aPM"), item.value(QStringLiteral("PM")));
    setDisplayColumn(line, QStringLiteral("aDW"), item.value(QStringLiteral("DW")));
    line.setValue(QStringLiteral("DJ"), item.value(QStringLiteral("JJJ")));
    line.setValue(QStringLiteral("SL"), *quantity);
    line.post();
    return true;
}

bool ConsumptionSession::addItemNamed(const QString &itemName, const QString &quantityText)
{
    ClientDataSet &item = items();
    if (!item.isActive())
        return false;
    // The node's text is a dish's own name, compared as written: two dishes whose names differ
    // only in letter case are two nodes, and each adds its own dish.
    item.fetchAll();
    const int name = item.fieldIndex(QStringLiteral("PM"));
    for (int row = 0; name >= 0 && row < item.recordCount(); ++row) {
        if (item.valueAt(row, name).toString() == itemName) {
            item.moveTo(row);
            return addItem(quantityText);
        }
    }
    return false;
}

bool ConsumptionSession::hasCurrentLine()
{
    ClientDataSet &line = lines();
    return line.isActive() && !line.isEmpty();
}

void ConsumptionSession::deleteLine()
{
    if (!hasCurrentLine())
        return;
    const MessageButton answer =
        messagesOf(m_context).question(QStringLiteral("确定要删除吗?"), QStringLiteral("资料删除"),
                                       MessageButton::Yes | MessageButton::No, MessageButton::No);
    if (answer == MessageButton::Yes)
        lines().remove();
}

void ConsumptionSession::giftLine()
{
    if (!hasCurrentLine())
        return;
    if (messagesOf(m_context).question(QStringLiteral("确定要赠送吗？"), QStringLiteral("询问")) != MessageButton::Yes)
        return;
    ClientDataSet &line = lines();
    line.edit();
    line.setValue(QStringLiteral("NSL"), 0);
    line.setValue(QStringLiteral("S1"), QStringLiteral("赠品"));
    line.post();
}

QStringList ConsumptionSession::noteChoices()
{
    return {QStringLiteral("微辣"), QStringLiteral("少辣"), QStringLiteral("多辣")};
}

void ConsumptionSession::setNote(const QString &note)
{
    if (!hasCurrentLine())
        return;
    ClientDataSet &line = lines();
    line.edit();
    line.setValue(QStringLiteral("S1"), note);
    line.post();
}

ConsumptionSession::TransferOutcome ConsumptionSession::transferLine(const QString &targetBh)
{
    if (!hasCurrentLine())
        return TransferOutcome::NoLine;
    const std::optional<QString> targetBill = openBillOf(targetBh);
    if (!targetBill) {
        notify(m_context, QStringLiteral("目标餐台不存在或未开单！"));
        return TransferOutcome::TargetMissing;
    }

    // A line not stored yet has no ID: nothing is moved, as the statement would find no row.
    const QVariant lineId = lines().value(QStringLiteral("ID"));
    if (!lineId.isNull()) {
        // The move names what was just checked: the target still occupied by the same bill (a
        // checkout in between would otherwise take a dish into a settled bill, uncharged), and
        // the line still on this bill.
        AtomicWrite write;
        write.exec(frontdesk::kTransferLine.sql(),
                   {{QStringLiteral("target"), *targetBill},
                    {QStringLiteral("id"), lineId},
                    {QStringLiteral("current"), m_billNumber},
                    {QStringLiteral("bh"), targetBh},
                    {QStringLiteral("occupied"), tableOccupied()},
                    {QStringLiteral("held"), *targetBill}},
                   1, kMoveRefusal);
        const AtomicWrite::Outcome outcome = write.run(*m_context.data);
        if (outcome.status == AtomicWrite::Outcome::Status::Refused) {
            // Told apart after the fact: the target lost its bill, or the line left this bill
            // (moved or deleted elsewhere), which the reloaded lines then show.
            if (openBillOf(targetBh) != targetBill) {
                notify(m_context, QStringLiteral("目标餐台不存在或未开单！"));
                return TransferOutcome::TargetMissing;
            }
        } else if (!outcome.committed()) {
            TableStates(m_context).tellNotWritten(outcome);
            return TransferOutcome::Failed;
        }
    }
    loadLines(true);
    return TransferOutcome::Moved;
}

std::optional<QString> ConsumptionSession::openBillOf(const QString &tableBh)
{
    ScratchLease target = m_context.data->borrowScratch();
    const bool found = reloadDataSet(*target, frontdesk::kTransferTarget.sql(), true,
                                     {{QStringLiteral("occupied"), tableOccupied()}, {QStringLiteral("bh"), tableBh}})
        && !target->isEmpty();
    const QString bill = found ? target->asString(QStringLiteral("DJBH")) : QString();
    if (!found)
        return std::nullopt;
    return bill;
}

ConsumptionSession::BillState ConsumptionSession::billState()
{
    ScratchLease headerLease = m_context.data->borrowScratch();
    ClientDataSet &header = *headerLease;
    BillState state = BillState::Unknown;
    if (reloadDataSet(header, frontdesk::kBillStatus.sql(), true, {{QStringLiteral("no"), m_billNumber}})) {
        if (header.isEmpty())
            state = BillState::Missing;
        else
            state = header.asString(QStringLiteral("Status")).isEmpty() ? BillState::Open : BillState::Settled;
    }
    header.close();
    return state;
}

ConsumptionSession::SaveOutcome ConsumptionSession::save()
{
    ClientDataSet &line = lines();
    if (line.isActive() && editing(line))
        line.post();
    const bool linesPending = line.isActive() && line.hasChanges();
    if (!linesPending && !takeaway())
        return SaveOutcome::Saved;

    TData &data = *m_context.data;
    AtomicWrite write;
    if (takeaway()) {
        // The takeaway's header goes with its lines: never a header without them, nor lines
        // without a header.
        ClientDataSet &header = data.CY_KDZB();
        if (!m_takeawayHeaderStored) {
            try {
                if (!reloadDataSet(header, frontdesk::kBillHeader.sql(), true, {{QStringLiteral("no"), m_billNumber}}))
                    throw RequestError(QStringLiteral("CY_KDZB: the bill's header cannot be read"));
                header.append();
                header.setValue(QStringLiteral("RQ"), data.GetServerDateTime());
                header.setValue(QStringLiteral("DJBH"), m_billNumber);
                header.setValue(QStringLiteral("CTBH"), kTakeaway);
                header.post();
            } catch (const RequestError &error) {
                messagesOf(m_context).error(writeFailedMessage(error.message()));
                return SaveOutcome::Failed;
            }
            write.apply(header, kHeaderRefusal);
        }
    } else {
        // A bill settled (or merged away) on another workstation takes no more dishes: they would
        // never be charged. Checked in the same transaction as the lines are stored.
        write.expect(frontdesk::kBillOpen.sql(), {{QStringLiteral("no"), m_billNumber}}, {{qint64(1)}}, kBillRefusal);
    }
    if (linesPending)
        write.apply(line, kLinesRefusal);

    const AtomicWrite::Outcome outcome = write.run(data);
    if (takeaway() && !outcome.committed() && !m_takeawayHeaderStored) {
        // The header not stored stays out of the shared dataset: the next save appends it anew.
        ClientDataSet &header = data.CY_KDZB();
        if (header.isActive())
            header.cancelUpdates();
    }
    if (outcome.committed() || outcome.status == AtomicWrite::Outcome::Status::Unknown)
        m_mayHaveStored = true;
    switch (outcome.status) {
    case AtomicWrite::Outcome::Status::Committed:
        if (takeaway())
            m_takeawayHeaderStored = true;
        return SaveOutcome::Saved;
    case AtomicWrite::Outcome::Status::Refused:
        if (outcome.refusal == kBillRefusal) {
            // The lines stay pending so that nothing typed is lost.
            if (billState() == BillState::Missing)
                messagesOf(m_context).warning(tableChangedElsewhereMessage());
            else
                notify(m_context, QStringLiteral("该账单已结账，不能再增加消费！"));
            return SaveOutcome::BillClosed;
        }
        notify(m_context,
               outcome.refusal == kHeaderRefusal ? QStringLiteral("外卖：主表保存失败！")
                                                 : QStringLiteral("保存失败！"));
        return SaveOutcome::Failed;
    case AtomicWrite::Outcome::Status::Failed:
        notify(m_context, QStringLiteral("保存失败！"));
        return SaveOutcome::Failed;
    case AtomicWrite::Outcome::Status::Unknown:
        TableStates(m_context).tellNotWritten(outcome);
        return SaveOutcome::Unknown;
    }
    return SaveOutcome::Failed;
}

void ConsumptionSession::cancel()
{
    ClientDataSet &line = lines();
    if (!line.isActive())
        return;
    if (editing(line))
        line.cancel();
    line.cancelUpdates();
}

}  // namespace zq::client
