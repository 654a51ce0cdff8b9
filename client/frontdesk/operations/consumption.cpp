#include "client/frontdesk/operations/consumption.h"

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
    TData &data = *m_context.data;
    const QVariantMap targetParams{{QStringLiteral("occupied"), tableOccupied()}, {QStringLiteral("bh"), targetBh}};
    const QString targetStatement = frontdesk::kTransferTarget.sql();
    ScratchLease targetLease = data.borrowScratch();
    ClientDataSet &target = *targetLease;
    const bool found = reloadDataSet(target, targetStatement, true, targetParams) && !target.isEmpty();
    const QString targetBill = found ? target.asString(QStringLiteral("DJBH")) : QString();
    target.close();
    if (!found) {
        notify(m_context, QStringLiteral("目标餐台不存在或未开单！"));
        return TransferOutcome::TargetMissing;
    }

    // A line not stored yet has no ID: nothing is moved, as the statement would find no row.
    const QVariant lineId = lines().value(QStringLiteral("ID"));
    if (!lineId.isNull()) {
        // The move names what was just checked: the target still occupied by the same bill (a
        // checkout in between would otherwise take a dish into a settled bill, uncharged), and
        // the line still on this bill.
        ScratchLease moveLease = data.borrowScratch();
        ClientDataSet &move = *moveLease;
        move.setCommandText(frontdesk::kTransferLine.sql());
        move.clearParams();
        move.setParam(QStringLiteral("target"), targetBill);
        move.setParam(QStringLiteral("id"), lineId);
        move.setParam(QStringLiteral("current"), m_billNumber);
        move.setParam(QStringLiteral("bh"), targetBh);
        move.setParam(QStringLiteral("occupied"), tableOccupied());
        move.setParam(QStringLiteral("held"), targetBill);
        qint64 moved = 0;
        try {
            moved = move.execute();
        } catch (const RequestError &) {
            moved = 0;  // like every front-desk statement: a failure moves nothing and says nothing
        }
        move.close();
        if (moved == 0) {
            ScratchLease recheckLease = data.borrowScratch();
            ClientDataSet &recheck = *recheckLease;
            const bool stillOpen = reloadDataSet(recheck, targetStatement, true, targetParams) && !recheck.isEmpty()
                && recheck.asString(QStringLiteral("DJBH")) == targetBill;
            recheck.close();
            if (!stillOpen) {
                notify(m_context, QStringLiteral("目标餐台不存在或未开单！"));
                return TransferOutcome::TargetMissing;
            }
        }
    }
    loadLines(true);
    return TransferOutcome::Moved;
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
    if (line.isActive() && line.hasChanges()) {
        // A bill settled (or merged away) on another workstation takes no more dishes: they would
        // never be charged. The lines stay pending so that nothing typed is lost.
        const BillState state = billState();
        if (state == BillState::Settled) {
            notify(m_context, QStringLiteral("该账单已结账，不能再增加消费！"));
            return SaveOutcome::BillClosed;
        }
        if (state == BillState::Missing && !takeaway()) {
            messagesOf(m_context).warning(tableChangedElsewhereMessage());
            return SaveOutcome::BillClosed;
        }
        bool failed = state == BillState::Unknown;
        try {
            if (!failed)
                failed = line.applyUpdates(0) > 0;
        } catch (const RequestError &) {
            failed = true;
        }
        if (failed) {
            notify(m_context, QStringLiteral("保存失败！"));
            return SaveOutcome::Failed;
        }
    }
    if (!takeaway())
        return SaveOutcome::Saved;

    TData &data = *m_context.data;
    ClientDataSet &header = data.CY_KDZB();
    bool failed = false;
    try {
        if (!reloadDataSet(header, frontdesk::kBillHeader.sql(), true, {{QStringLiteral("no"), m_billNumber}}))
            throw RequestError(QStringLiteral("CY_KDZB: the bill's header cannot be read"));
        header.append();
        header.setValue(QStringLiteral("RQ"), data.GetServerDateTime());
        header.setValue(QStringLiteral("DJBH"), m_billNumber);
        header.setValue(QStringLiteral("CTBH"), kTakeaway);
        header.post();
        failed = header.applyUpdates(0) > 0;
    } catch (const RequestError &) {
        failed = true;
    }
    if (failed) {
        notify(m_context, QStringLiteral("外卖：主表保存失败！"));
        return SaveOutcome::Failed;
    }
    return SaveOutcome::Saved;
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
