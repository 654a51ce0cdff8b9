#pragma once
// Adding consumption ("增加消费") to one table's bill, without the widgets: the item list (Tmp),
// the bill's lines in the shared CY_KD dataset (the one the board's consumption list shows),
// and the dialog's buttons. Line changes stay pending in CY_KD until save() applies them all;
// cancel() (any closing of the dialog) drops what is still pending. Only a line transfer writes
// at once.
//
//   if (!ConsumptionSession::mayAdd(ctx, selectedTile)) return;
//   ConsumptionSession session(ctx, tile.bh, tile.djbh);
//   session.begin();
//   session.search("12");  session.addItem("2");  session.giftLine();
//   if (session.save() == ConsumptionSession::SaveOutcome::Saved) ...;
//   session.cancel();
//
// The table number "外卖" is the takeaway mode: the first save also stores the bill's header, in
// the same transaction as the lines.
#include "client/frontdesk/operations/front_desk_context.h"
#include "client/frontdesk/operations/table_states.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace zq::client {

class ClientDataSet;
class TData;

// The bill lines of one table (DJBH and CTBH) joined to their items (aBH, aPM, aDW, aGG, JJJ),
// into the shared CY_KD dataset: the board's consumption list and the dialog's grid. An empty
// table number loads every line of the bill. False when the server refused the statement.
bool loadConsumptionList(TData &data, const QString &billNumber, const QString &tableBh);

class ConsumptionSession {
public:
    enum class SaveOutcome {
        Saved,       // the lines (and in takeaway mode the header) are stored; the dialog closes
        Failed,      // "保存失败！" or "外卖：主表保存失败！"; the dialog stays open
        BillClosed,  // the bill was settled or is gone meanwhile: nothing stored, lines pending
        Unknown,     // the connection was lost: stored or not, nobody knows (told); lines pending
    };
    enum class TransferOutcome {
        Moved,          // the statement ran (it moves nothing for a line not yet saved)
        TargetMissing,  // "目标餐台不存在或未开单！": the transfer dialog stays open
        NoLine,         // there is no current line
        Failed,         // the server could not move it, or the outcome is unknown (told)
    };

    // The board's command Action_Cust_XF before the dialog: false after its message when there
    // is no selected tile or the table is not occupied.
    static bool mayAdd(const FrontDeskContext &context, const std::optional<TableRow> &selected);

    ConsumptionSession(const FrontDeskContext &context, const QString &tableBh, const QString &billNumber);

    bool takeaway() const;
    QString tableBh() const { return m_tableBh; }
    QString billNumber() const { return m_billNumber; }
    QString tableLabel() const;         // "餐桌号：" + the table number
    QString saveButtonCaption() const;  // "保存", or "结账" in takeaway mode

    // The dialog shows: every item, and the lines of this bill and table.
    void begin();

    ClientDataSet &items();  // Tmp: BH, PM, ZJM (shown as "助记码"), JJJ, DW ...
    ClientDataSet &lines();  // CY_KD

    // "项目搜索：": the items whose number or mnemonic code starts with the text; every item
    // for an empty text.
    void search(const QString &text);

    // Whether the text typed in "消费数量：" is a quantity a line can take: a decimal number
    // greater than 0.
    static std::optional<double> parseQuantity(const QString &text);

    // "增加" (double-click on an item): a pending line for the current item with the typed
    // quantity. A quantity that is not a number greater than 0 is refused with
    // "消费数量必须是大于零的数字！" and adds nothing. False when nothing was added.
    bool addItem(const QString &quantityText);
    // A double-click on a dish of the type tree: the first item of the list as it stands whose
    // name (PM) is the node's text; nothing when the list holds none.
    bool addItemNamed(const QString &itemName, const QString &quantityText);

    // "删除菜品": asks, then deletes the current line (pending).
    void deleteLine();
    // "顾客赠菜": asks, then makes the current line a gift: discount 0, note "赠品" (pending).
    void giftLine();
    // The note dialog TFrmCustBZ: "确定" with the chosen or typed text replaces the current
    // line's note (pending); its offered texts.
    static QStringList noteChoices();  // "微辣", "少辣", "多辣"
    void setNote(const QString &note);

    // "菜品转台": the current line moves to the open bill of the occupied table typed as target,
    // at once, keeping its CTBH; then the grid shows every saved line of this bill (pending
    // changes are dropped by that reload).
    TransferOutcome transferLine(const QString &targetBh);

    // "保存" ("结账" in takeaway mode).
    SaveOutcome save();
    // "取消", and any closing of the dialog: pending line changes are dropped.
    void cancel();

    // Whether a save may have stored something: one was committed, or one's outcome is unknown.
    bool mayHaveStored() const { return m_mayHaveStored; }

private:
    void loadLines(bool wholeBill);
    bool hasCurrentLine();
    enum class BillState { Open, Settled, Missing, Unknown };
    BillState billState();
    // The open bill of the table with that number; nothing when it is not occupied.
    std::optional<QString> openBillOf(const QString &tableBh);

    FrontDeskContext m_context;
    QString m_tableBh;
    QString m_billNumber;
    bool m_takeawayHeaderStored = false;  // takeaway: the header went with an earlier save
    bool m_mayHaveStored = false;
};

}  // namespace zq::client
