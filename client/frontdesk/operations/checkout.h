#pragma once
// Checking out a bill (the cashier's "收银结账"): what the checkout dialog shows and does, without
// the dialog. The dialog only collects input and calls this class; the board, the takeaway and
// the credit settlement window open it with the bill they want settled.
//
//   CheckoutOperation checkout(ctx);
//   checkout.load({.tableNumber = tile.bh, .billNumber = tile.djbh, .seenTable = tile});
//   checkout.chooseMember(*CheckoutOperation::findMemberByCard(*ctx.data, card));
//   checkout.setTenderedText(QStringLiteral("100"));
//   if (checkout.checkOut() == CheckoutResult::CheckedOut)
//       board.showFree(checkout.tables());
//
// The amounts are exact decimals (client/data/money.h), kept to the cent: the receivable is the
// bill's lines summed and rounded once, the amount to collect the receivable times the member's
// ratio rounded to the cent (ties away from zero), the discount what is left of the receivable,
// the change the tendered amount less the amount to collect. The dialog shows them as texts, the
// exact amount without trailing zeros (88.5, 100, 7.6). Nothing is written before checkOut() passes
// the tendered check; then the bill's tables are freed, the header takes the totals and the
// outcome, and the member named on the bill gets the tendered amount as points.
//
// Several workstations: the tables are freed only while the table the cashier chose still shows
// the state the board saw, and the header only while it holds the outcome it had when the bill
// was loaded; otherwise nothing is written and the user is told "餐台状态已被其他工作站更改，请刷
// 新后重试！". The receivable is read again when the bill is checked out, so lines saved by
// another workstation while the dialog was open are counted. A bill on credit settled later keeps
// the server's date and time of its settlement in the header's S2: the daily business counts its
// money on that day.
#include "client/data/money.h"
#include "client/frontdesk/operations/front_desk_context.h"
#include "client/frontdesk/operations/table_states.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <optional>

namespace zq::client {

class ClientDataSet;

// Outcomes of a bill, in CY_KDZB.Status.
QString billSettled();   // "已结账单"
QString billFree();      // "免费账单"
QString billOnCredit();  // "挂账账单"
// The member name of a bill without member.
QString ordinaryGuest();  // "普通宾客"

// The message of a tendered amount below the amount to collect.
QString tenderShortMessage();  // "付款金额不足，不能付账！"

// What the caller sets before the dialog shows.
struct CheckoutRequest {
    QString tableNumber;        // CTBH shown on the dialog
    QString billNumber;         // DJBH
    double discountRatio = 0;   // 0: none; the credit settlement passes the bill's ZK
    QString memberName;         // the member box's text; empty: "普通宾客"
    bool creditAllowed = true;  // the credit settlement disables "挂账"
    // The table as the board showed it, when the checkout starts from a tile: its tables are freed
    // only while it still is in that state. Takeaway and credit settlement have none.
    std::optional<TableRow> seenTable;
};

// A member as the picker hands it over.
struct MemberChoice {
    QString id;           // empty: nothing was picked
    QString name;         // VIPName
    double discount = 1;  // iDiscount rounded to two decimals
    double points = 0;    // iBPile
};

enum class CheckoutResult {
    CheckedOut,        // written; the dialog closes with OK
    TenderShort,       // "付款金额不足，不能付账！" shown, nothing written
    InvalidNumber,     // the tendered text is not a number: told, nothing written
    ChangedElsewhere,  // another workstation changed the bill's table or header: told, nothing written
    Failed,            // the server could not settle it: told with the reason, nothing written
    Unknown,           // the connection was lost: settled or not, nobody knows (told)
};

class CheckoutOperation {
public:
    explicit CheckoutOperation(const FrontDeskContext &context);

    // The board's "顾客结账" for the selected tile: "请选择餐桌！" without one, "餐桌：" + number +
    // "还未开单，不能结账！" for a table that is not occupied (nothing for either); otherwise the
    // request for the tile's bill, guarded by the tile as shown.
    static std::optional<CheckoutRequest> requestForTile(const FrontDeskContext &context,
                                                         const std::optional<TableRow> &selected);

    // The checkout of a bill left on credit (the credit settlement's "结算"): its table and bill
    // number, the member named on it, its stored ratio rounded to two decimals (ties away from
    // zero), "挂账" disabled. Settling it keeps the day it was settled with the header.
    static CheckoutRequest requestForCreditBill(const QString &tableNumber, const QString &billNumber,
                                                const QString &memberName, double discountRatio);

    // Shows the bill: the receivable from its lines, the caller's discount, its tables and its
    // lines (in the data module's Tmp dataset, for the detail grid and the receipt).
    void load(const CheckoutRequest &request);

    // The member looked up by card number among the cards in use; nothing when none.
    static std::optional<MemberChoice> findMemberByCard(TData &data, const QString &cardNumber);
    // The member the picker returned: name, ratio and points shown, the ratio applied. A choice
    // without id changes nothing.
    void chooseMember(const MemberChoice &member);
    // Amount to collect := receivable × ratio to the cent, discount amount := receivable − amount
    // to collect, tendered := the amount to collect.
    void applyDiscount(const Decimal &ratio);

    // "免费" and "挂账": at most one is ticked, the other is disabled meanwhile. Ticking sets the
    // amount to collect and the tendered amount to "0"; unticking restores the receivable
    // without any discount. False when the box is disabled (nothing changes).
    bool setFree(bool ticked);
    bool setCredit(bool ticked);
    bool isFree() const { return m_free; }
    bool isCredit() const { return m_credit; }
    bool freeEnabled() const { return !m_credit; }
    bool creditEnabled() const { return m_creditAllowed && !m_free; }

    // "宾客支付：" accepts digits, "." and backspace; any other key is dropped with a beep.
    bool acceptTenderKey(QChar key);
    // The tendered text as typed; the change follows when both amounts are there.
    void setTenderedText(const QString &text);
    void setNote(const QString &note) { m_note = note; }
    // Points per unit of the tendered amount is 1 ÷ rate; 0 counts as 1.
    void setPointsRate(double rate) { m_pointsRate = rate; }

    // "结账".
    CheckoutResult checkOut();

    // What the dialog shows.
    QString billNumber() const { return m_billNumber; }
    QString tableNumber() const { return m_tableNumber; }
    QString receivableText() const { return m_receivableText; }
    QString amountToCollectText() const { return m_amountToCollectText; }
    QString discountAmountText() const { return m_discountAmountText; }
    QString tenderedText() const { return m_tenderedText; }
    QString changeText() const { return m_changeText; }
    QString ratioText() const { return m_ratioText; }
    QString pointsText() const { return m_pointsText; }
    QString memberName() const { return m_memberName; }
    QString note() const { return m_note; }
    // The bill's tables; after a checkout, the tables it freed.
    QStringList tables() const { return m_tables; }
    // The bill's lines with their items (every table's), ordered by table number.
    ClientDataSet &details() const;

    // The amounts as numbers.
    Decimal receivable() const { return m_receivable; }
    Decimal amountToCollect() const { return m_amountToCollect; }

private:
    // The receivable as stored now; nothing when it could not be read.
    std::optional<Decimal> readReceivable() const;
    // The rows of the receivable's statement as stored now (none for a bill without lines).
    std::optional<QVector<Row>> readLineSum() const;
    // The lines' sum those rows hold (0 for none).
    static Decimal sumOf(const QVector<Row> &lineSum);
    void showReceivable(const Decimal &sum);
    void setAmountToCollect(const Decimal &amount);
    // The amount to collect and the discount amount from the receivable and the ratio.
    void discountReceivable();
    // The change from the tendered text, when both amounts are there.
    void followTendered();
    // The amounts after the receivable changed under the dialog.
    void followReceivable(const Decimal &sum);
    Decimal discountForHeader() const;
    // `settledAt`: the server's date-time when a bill on credit is being settled, else empty.
    void addHeaderUpdate(AtomicWrite &write, const QString &outcome, const QString &settledAt) const;
    void addPoints(AtomicWrite &write, const Decimal &tendered) const;

    FrontDeskContext m_context;
    QString m_billNumber;
    QString m_tableNumber;
    std::optional<TableRow> m_seenTable;
    std::optional<QString> m_headerStatusAsRead;  // nothing: no header for the bill
    bool m_creditAllowed = true;
    bool m_free = false;
    bool m_credit = false;
    Decimal m_ratio;  // 0: none applied
    double m_pointsRate = 0;
    Decimal m_receivable;
    Decimal m_amountToCollect;
    QString m_receivableText = QStringLiteral("0");
    QString m_amountToCollectText = QStringLiteral("0");
    QString m_discountAmountText = QStringLiteral("0");
    QString m_tenderedText;
    QString m_changeText = QStringLiteral("0");
    QString m_ratioText;
    QString m_pointsText;
    QString m_memberName;
    QString m_note;
    QStringList m_tables;
};

}  // namespace zq::client
