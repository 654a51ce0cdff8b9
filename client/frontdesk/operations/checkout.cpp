#include "client/frontdesk/operations/checkout.h"

#include "client/data/atomic_write.h"
#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/money.h"
#include "client/data/services.h"
#include "client/frontdesk/operations/front_desk_messages.h"
#include "client/frontdesk/operations/statements.h"

#include <QVariantMap>

namespace zq::client {
namespace {

const QString kNone = QStringLiteral("无");

// What the checkout's guards are called in its write.
const QString kTotalRefusal = QStringLiteral("total");
const QString kSettledRefusal = QStringLiteral("settled");
// Settling reads the lines again when they changed in between; this often at most.
constexpr int kSettleAttempts = 5;

QVariantMap billParam(const QString &billNumber) { return {{QStringLiteral("no"), billNumber}}; }

}  // namespace

QString billSettled() { return QStringLiteral("已结账单"); }
QString billFree() { return QStringLiteral("免费账单"); }
QString billOnCredit() { return QStringLiteral("挂账账单"); }
QString ordinaryGuest() { return QStringLiteral("普通宾客"); }
QString tenderShortMessage() { return QStringLiteral("付款金额不足，不能付账！"); }

CheckoutOperation::CheckoutOperation(const FrontDeskContext &context)
    : m_context(context), m_ratioText(kNone), m_pointsText(kNone), m_memberName(ordinaryGuest())
{}

std::optional<CheckoutRequest> CheckoutOperation::requestForTile(const FrontDeskContext &context,
                                                                 const std::optional<TableRow> &selected)
{
    if (!selected) {
        notify(context, QStringLiteral("请选择餐桌！"));
        return std::nullopt;
    }
    if (selected->status != tableOccupied()) {
        notify(context, QStringLiteral("餐桌：") + selected->bh + QStringLiteral("还未开单，不能结账！"));
        return std::nullopt;
    }
    CheckoutRequest request;
    request.tableNumber = selected->bh;
    request.billNumber = selected->djbh;
    request.seenTable = selected;
    return request;
}

CheckoutRequest CheckoutOperation::requestForCreditBill(const QString &tableNumber, const QString &billNumber,
                                                        const QString &memberName, double discountRatio)
{
    CheckoutRequest request;
    request.tableNumber = tableNumber;
    request.billNumber = billNumber;
    request.memberName = memberName;
    request.discountRatio = roundMoney(Decimal::fromNumber(discountRatio)).toDouble();
    request.creditAllowed = false;
    return request;
}

ClientDataSet &CheckoutOperation::details() const { return m_context.data->Tmp(); }

std::optional<Decimal> CheckoutOperation::readReceivable() const
{
    const std::optional<QVector<Row>> rows = readLineSum();
    if (!rows)
        return std::nullopt;
    return sumOf(*rows);
}

Decimal CheckoutOperation::sumOf(const QVector<Row> &lineSum)
{
    if (lineSum.isEmpty() || lineSum.first().isEmpty() || lineSum.first().value(0).isNull())
        return Decimal();
    // The server sums the lines in binary floating point; the number that sum stands for is
    // its fifteen-digit decimal, exact for any bill a restaurant writes.
    return Decimal::fromNumber(lineSum.first().value(0).toDouble());
}

void CheckoutOperation::showReceivable(const Decimal &sum)
{
    m_receivable = roundMoney(sum);
    m_receivableText = amountText(m_receivable);
}

void CheckoutOperation::setAmountToCollect(const Decimal &amount)
{
    m_amountToCollect = amount;
    m_amountToCollectText = amountText(amount);
}

void CheckoutOperation::followTendered()
{
    if (m_amountToCollectText.isEmpty() || m_tenderedText.isEmpty())
        return;
    // A text that is no number yet ("1..") leaves the change as it was until the next key.
    if (const std::optional<Decimal> tendered = Decimal::parse(m_tenderedText))
        m_changeText = amountText(roundMoney(*tendered) - m_amountToCollect);
}

void CheckoutOperation::load(const CheckoutRequest &request)
{
    m_billNumber = request.billNumber;
    m_tableNumber = request.tableNumber;
    m_seenTable = request.seenTable;
    m_creditAllowed = request.creditAllowed;
    if (!request.memberName.isEmpty())
        m_memberName = request.memberName;

    showReceivable(readReceivable().value_or(Decimal()));
    setAmountToCollect(m_receivable);
    m_tenderedText = m_amountToCollectText;
    m_changeText = amountText(Decimal());
    const Decimal ratio = Decimal::fromNumber(request.discountRatio);
    if (!ratio.isZero()) {
        m_ratioText = amountText(ratio);
        applyDiscount(ratio);
    }

    {
        ScratchLease header = m_context.data->borrowScratch();
        m_headerStatusAsRead.reset();
        if (reloadDataSet(*header, frontdesk::kBillStatus.sql(), true, billParam(m_billNumber)) && !header->isEmpty())
            m_headerStatusAsRead = header->asString(QStringLiteral("Status"));
    }

    m_tables.clear();
    {
        ScratchLease tables = m_context.data->borrowScratch();
        if (reloadDataSet(*tables, frontdesk::kBillTables.sql(), true, billParam(m_billNumber))) {
            for (tables->first(); !tables->eof(); tables->next())
                m_tables.append(tables->asString(QStringLiteral("BH")));
        }
    }

    // Lines the server does not give leave the details empty; the receivable read on "结账"
    // decides the amount.
    static_cast<void>(reloadDataSet(details(), frontdesk::kCheckoutDetails.sql(), true, billParam(m_billNumber)));
}

std::optional<MemberChoice> CheckoutOperation::findMemberByCard(TData &data, const QString &cardNumber)
{
    ScratchLease member = data.borrowScratch();
    if (!reloadDataSet(*member, frontdesk::kMemberByCard.sql(), true, {{QStringLiteral("card"), cardNumber}})
        || member->isEmpty())
        return std::nullopt;
    MemberChoice choice;
    choice.id = member->asString(QStringLiteral("ID"));
    choice.name = member->asString(QStringLiteral("VIPName"));
    choice.discount = roundMoney(Decimal::fromNumber(member->asFloat(QStringLiteral("iDiscount")))).toDouble();
    choice.points = member->asFloat(QStringLiteral("iBPile"));
    return choice;
}

void CheckoutOperation::chooseMember(const MemberChoice &member)
{
    if (member.id.isEmpty())
        return;
    m_memberName = member.name;
    const Decimal ratio = Decimal::fromNumber(member.discount);
    m_ratioText = amountText(ratio);
    m_pointsText = amountText(Decimal::fromNumber(member.points));
    applyDiscount(ratio);
}

void CheckoutOperation::applyDiscount(const Decimal &ratio)
{
    m_ratio = ratio;
    discountReceivable();
    m_tenderedText = m_amountToCollectText;
    followTendered();
}

void CheckoutOperation::discountReceivable()
{
    // To the cent, ties away from zero; the discount is what the guest does not pay, so the two
    // always add up to the receivable.
    setAmountToCollect(roundMoney(m_receivable * m_ratio));
    m_discountAmountText = amountText(m_receivable - m_amountToCollect);
}

bool CheckoutOperation::setFree(bool ticked)
{
    if (!freeEnabled())
        return false;
    m_free = ticked;
    setAmountToCollect(ticked ? Decimal() : m_receivable);
    m_tenderedText = m_amountToCollectText;
    followTendered();
    return true;
}

bool CheckoutOperation::setCredit(bool ticked)
{
    if (!creditEnabled())
        return false;
    m_credit = ticked;
    setAmountToCollect(ticked ? Decimal() : m_receivable);
    m_tenderedText = m_amountToCollectText;
    followTendered();
    return true;
}

bool CheckoutOperation::acceptTenderKey(QChar key)
{
    if (key.isDigit() && key.unicode() < 128)
        return true;
    if (key == u'.' || key == u'\b')
        return true;
    messagesOf(m_context).beep();
    return false;
}

void CheckoutOperation::setTenderedText(const QString &text)
{
    m_tenderedText = text;
    followTendered();
}

void CheckoutOperation::followReceivable(const Decimal &sum)
{
    showReceivable(sum);
    if (m_free || m_credit)
        return;
    if (!m_ratio.isZero())
        discountReceivable();
    else
        setAmountToCollect(m_receivable);
    followTendered();
}

Decimal CheckoutOperation::discountForHeader() const
{
    // The ratio shown after "打折比率："; "无" (none given) and 0 are written as 1.
    return m_ratio.isZero() ? Decimal::fromInteger(1) : m_ratio;
}

CheckoutResult CheckoutOperation::checkOut()
{
    QString outcome = billSettled();
    if (m_free)
        outcome = billFree();
    if (m_credit)
        outcome = billOnCredit();
    if (m_tenderedText.isEmpty())
        m_tenderedText = QStringLiteral("0");

    std::optional<Decimal> tendered = Decimal::parse(m_tenderedText);
    if (tendered)
        tendered = roundMoney(*tendered);
    if (!tendered) {
        messagesOf(m_context).error(QStringLiteral("'%1' is not a valid floating point value").arg(m_tenderedText));
        return CheckoutResult::InvalidNumber;
    }

    // The tables as they are now; the one the cashier chose must still be as the board showed it.
    TableStates states(m_context);
    const QVector<TableRow> tables = states.tablesOfBill(m_billNumber);
    if (m_seenTable) {
        bool chosenStillThere = false;
        for (const TableRow &table : tables) {
            if (table.id == m_seenTable->id)
                chosenStillThere = table.sameState(*m_seenTable);
        }
        if (!chosenStillThere) {
            messagesOf(m_context).warning(tableChangedElsewhereMessage());
            return CheckoutResult::ChangedElsewhere;
        }
    }

    // A bill on credit settled later keeps the server's date and time of its settlement.
    QString settledAt;
    if (m_headerStatusAsRead == billOnCredit() && outcome != billOnCredit()) {
        try {
            settledAt = m_context.data->GetServerDateTime();
        } catch (const DataError &error) {
            messagesOf(m_context).error(writeFailedMessage(error.message()));
            return CheckoutResult::Failed;
        }
    }

    // Lines another workstation saves while the dialog is open belong to this bill too: the
    // total is read again and the checkout settles exactly the lines it summed, or reads again.
    for (int attempt = 0; attempt < kSettleAttempts; ++attempt) {
        const std::optional<QVector<Row>> lineSum = readLineSum();
        if (!lineSum) {
            messagesOf(m_context).error(writeFailedMessage(QStringLiteral("账单金额不能读取")));
            return CheckoutResult::Failed;
        }
        followReceivable(sumOf(*lineSum));
        if (*tendered < m_amountToCollect) {
            notify(m_context, tenderShortMessage());
            return CheckoutResult::TenderShort;
        }

        AtomicWrite write;
        write.expect(frontdesk::kReceivable.sql(), billParam(m_billNumber), *lineSum, kTotalRefusal);
        QVector<TableStateChange> changes;
        for (const TableRow &table : tables) {
            const bool chosen = m_seenTable && table.id == m_seenTable->id;
            changes.append(TableStates::storeChange(chosen ? *m_seenTable : table, tableFree(), QString()));
        }
        TableStates::addTo(write, changes);
        // No table other than those just freed may still carry the bill.
        write.expect(frontdesk::kBillTableCount.sql(), billParam(m_billNumber), {{qint64(0)}},
                     TableStates::tableRefusal());
        addHeaderUpdate(write, outcome, settledAt);
        addPoints(write, *tendered);

        const AtomicWrite::Outcome written = write.run(*m_context.data);
        switch (written.status) {
        case AtomicWrite::Outcome::Status::Committed:
            m_tables.clear();
            for (const TableRow &table : tables)
                m_tables.append(table.bh);
            m_tables.sort();
            m_context.data->CY_KD().close();
            return CheckoutResult::CheckedOut;
        case AtomicWrite::Outcome::Status::Refused:
            if (written.refusal == kTotalRefusal)
                continue;  // lines came or went: sum again and check the tender again
            if (written.refusal == kSettledRefusal)
                messagesOf(m_context).warning(tableChangedElsewhereMessage());
            else
                states.tellNotWritten(written);
            return CheckoutResult::ChangedElsewhere;
        case AtomicWrite::Outcome::Status::Failed:
        case AtomicWrite::Outcome::Status::Unknown:
            states.tellNotWritten(written);
            return written.status == AtomicWrite::Outcome::Status::Unknown ? CheckoutResult::Unknown
                                                                           : CheckoutResult::Failed;
        }
    }
    // The lines kept changing under the cashier's hands.
    messagesOf(m_context).warning(tableChangedElsewhereMessage());
    return CheckoutResult::ChangedElsewhere;
}

std::optional<QVector<Row>> CheckoutOperation::readLineSum() const
{
    ScratchLease sum = m_context.data->borrowScratch();
    if (!reloadDataSet(*sum, frontdesk::kReceivable.sql(), true, billParam(m_billNumber)))
        return std::nullopt;
    QVector<Row> rows;
    for (sum->first(); !sum->eof(); sum->next())
        rows.append(Row{sum->value(QStringLiteral("cYSJE"))});
    return rows;
}

void CheckoutOperation::addHeaderUpdate(AtomicWrite &write, const QString &outcome, const QString &settledAt) const
{
    QVariantMap params = billParam(m_billNumber);
    params.insert(QStringLiteral("je"), m_receivable.toDouble());
    params.insert(QStringLiteral("ysje"), m_amountToCollect.toDouble());
    params.insert(QStringLiteral("zk"), discountForHeader().toDouble());
    params.insert(QStringLiteral("status"), outcome);
    params.insert(QStringLiteral("bz"), m_note);
    params.insert(QStringLiteral("vip"), m_memberName);
    // Written only over the outcome the bill had when it was loaded, so that two cashiers
    // settling the same bill cannot both book it (and its points).
    params.insert(QStringLiteral("seen"), m_headerStatusAsRead.value_or(QString()));
    // A bill on credit settled now collects its money today: the day goes with the header, and
    // the daily business counts the money on it (the receivable stays on the day it was opened).
    if (!settledAt.isEmpty()) {
        params.insert(QStringLiteral("settled"), settledAt);
        write.exec(frontdesk::kSettleCredit.sql(), params, 1, kSettledRefusal);
        return;
    }
    write.exec(frontdesk::kSettle.sql(), params, m_headerStatusAsRead ? 1 : -1, kSettledRefusal);
}

void CheckoutOperation::addPoints(AtomicWrite &write, const Decimal &tendered) const
{
    Decimal rate = Decimal::fromNumber(m_pointsRate);
    if (rate.isZero())
        rate = Decimal::fromInteger(1);
    const Decimal points = tendered.dividedBy(rate, 2);
    write.exec(frontdesk::kAddPoints.sql(),
               {{QStringLiteral("points"), points.toDouble()}, {QStringLiteral("name"), m_memberName}});
}

}  // namespace zq::client
