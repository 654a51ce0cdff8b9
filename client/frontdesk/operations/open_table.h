#pragma once
// Opening a table ("顾客开单"): the board's command and the opening dialog's work, without the
// widgets. The split of work is the dialog's: the board checks the selected tile and converts a
// reservation before the dialog opens; the dialog draws the bill number as it shows (a number is
// used up even when the dialog is cancelled), lets the user move tables between the candidates
// (Tmpf) and the chosen tables (Tmpl) and, on OK, stores the header in the shared CY_KDZB dataset
// together with every chosen table ("占用", the bill, the main table) in one server transaction.
//
//   OpenTableOperation open(ctx);
//   if (!open.prepare(selectedTile)) return;          // "请选择餐桌！", occupied, reserved + No
//   open.begin(*selectedTile);                          // dialog shows
//   open.header().setValue("BKSL", 4);                  // inputs bound to the header
//   switch (open.confirm()) { ... }                     // "确定"
//
// Each table is written only while it still holds the state the board (or the candidates list)
// showed; when one does not, nothing is written, neither the header nor any table, and the user
// is told "餐台状态已被其他工作站更改，请刷新后重试！".
#include "client/frontdesk/operations/front_desk_context.h"
#include "client/frontdesk/operations/table_states.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace zq::client {

class ClientDataSet;

class OpenTableOperation {
public:
    enum class Outcome {
        Opened,      // the header and every chosen table are stored
        SaveFailed,  // "保存失败！": the server refused the header; nothing written, the dialog stays open
        Refused,     // a chosen table changed on another workstation; nothing written (told)
        Unknown,     // the connection was lost: stored or not, nobody knows (told)
    };
    explicit OpenTableOperation(const FrontDeskContext &context);

    // The board's command before the dialog: false (after its message or the user's No) when
    // the dialog is not to be shown. A reserved table's pending reservations are marked
    // "已开单" here, and stay so when the dialog is then cancelled.
    bool prepare(const std::optional<TableRow> &selected);

    // The dialog shows for the main table as the board saw it: the table lists, the display
    // values, and a new header with the server's time and a freshly drawn bill number.
    // Throws DataError when the server cannot give the time or the number.
    void begin(const TableRow &mainTable);

    QString mainTableBh() const { return m_mainTable.bh; }
    // The main table's row as read by number for the labels "主单餐台：", "最低消费：",
    // "座位数："; none when the table was not found (the labels stay empty).
    const std::optional<TableRow> &mainTableInfo() const { return m_mainTableInfo; }
    QString billNumber() const;

    // The new header (CY_KDZB), current row; "顾客数量：", "服务生：", "备注：" edit BKSL,
    // ServerName and BZ.
    ClientDataSet &header();
    // "可选房台" (Tmpf) and "已选台号" (Tmpl): housemc and bh are shown.
    ClientDataSet &candidates();
    ClientDataSet &chosen();
    QStringList chosenTableNumbers() const;

    // "添加": the current candidate joins the chosen tables; nothing when there is none.
    void addCandidate();
    // "移出": the current chosen table goes back to the end of the candidates; the main table
    // stays ("主餐台不能移出！").
    void removeChosen();

    // "确定".
    Outcome confirm();
    // "取消": the header is not stored; its bill number stays used.
    void cancel();

private:
    TableRow seenStateOfChosen(const ClientDataSet &row) const;

    FrontDeskContext m_context;
    TableRow m_mainTable;
    std::optional<TableRow> m_mainTableInfo;
    QString m_billNumber;
    bool m_confirmed = false;
};

}  // namespace zq::client
