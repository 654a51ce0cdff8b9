#pragma once
// TFrmCustJZ, the cashier's checkout dialog ("收银结账"): shows the bill's receivable, its tables
// and lines, takes the member, the tendered amount and the note, and settles the bill. Every
// rule lives in CheckoutOperation; the dialog only collects input and shows what the operation
// computed. "打印" prints the bill's lines on the receipt printer while the dialog stays open.
//
// The board opens it for the selected tile, the takeaway after its lines are saved and the credit
// settlement for a bill left on credit; each goes through one of the entry functions below:
//
//   QStringList freed;
//   if (runCheckoutForTile(ui, frontDesk, board.selectedTile(), &freed, &window))
//       board.showFree(freed);           // the rows are already free; only the tiles follow
#include "client/framework/frm_root.h"
#include "client/frontdesk/operations/checkout.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace zq::client {

class DataGrid;

// Opens the member list in select mode and hands back the member picked; nothing (or a choice
// without id) when the cashier picked none. Tests replace it to pick without the list window.
using MemberPicker = std::function<std::optional<MemberChoice>(QWidget *parent)>;

// The member list TfrmVip in select mode, shown through the context's window runner.
MemberPicker memberListPicker(UiContext &context);

class TFrmCustJZ : public TFrmRoot {
    Q_OBJECT
public:
    // Loads the bill at once (receivable, tables, lines). `context` and `frontDesk` outlive the
    // dialog. Without a picker the member button opens the member list.
    TFrmCustJZ(UiContext &context, const FrontDeskContext &frontDesk, const CheckoutRequest &request,
               MemberPicker picker = {}, QWidget *parent = nullptr);
    ~TFrmCustJZ() override;

    // After OK: the tables the checkout freed, for the board's tiles.
    QStringList tables() const;
    const CheckoutOperation &checkout() const { return *m_checkout; }

    // The settings file the receipt's header, footer and port come from; by default the
    // client folder's "SysConfig.ini".
    void setSettingsPath(const QString &path) { m_settingsPath = path; }
    QString settingsPath() const { return m_settingsPath; }
    // The pause after each receipt line (the printer's own by default); a test printing to a
    // pseudo-terminal needs none.
    void setReceiptLinePause(std::chrono::milliseconds pause) { m_linePause = pause; }

    // The inputs and buttons, by their captions' meaning (tests and screenshots drive these).
    QLineEdit *memberBox() const { return m_memberBox; }
    QPushButton *memberButton() const { return m_memberButton; }
    QLabel *pointsLabel() const { return m_pointsLabel; }
    QLabel *ratioLabel() const { return m_ratioLabel; }
    QLabel *billNumberLabel() const { return m_billNumberLabel; }
    QLabel *tableNumberLabel() const { return m_tableNumberLabel; }
    QLineEdit *receivableBox() const { return m_receivableBox; }
    QLineEdit *discountAmountBox() const { return m_discountAmountBox; }
    QLineEdit *amountToCollectBox() const { return m_amountToCollectBox; }
    QLineEdit *tenderedBox() const { return m_tenderedBox; }
    QLineEdit *changeBox() const { return m_changeBox; }
    QLineEdit *noteBox() const { return m_noteBox; }
    QCheckBox *creditBox() const { return m_creditBox; }
    QCheckBox *freeBox() const { return m_freeBox; }
    QPushButton *checkOutButton() const { return m_checkOutButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QPushButton *printButton() const { return m_printButton; }
    QListWidget *tableList() const { return m_tableList; }
    DataGrid *detailGrid() const { return m_detailGrid; }

private:
    void buildLayout();
    void showAmounts();
    void chooseMember();
    void freeClicked(bool ticked);
    void creditClicked(bool ticked);
    void tenderedTyped();
    void checkOutClicked();
    void printClicked();

    UiContext &m_context;
    FrontDeskContext m_frontDesk;
    std::unique_ptr<CheckoutOperation> m_checkout;
    MemberPicker m_picker;
    QString m_settingsPath;
    std::optional<std::chrono::milliseconds> m_linePause;

    QLineEdit *m_memberBox = nullptr;
    QPushButton *m_memberButton = nullptr;
    QLabel *m_pointsLabel = nullptr;
    QLabel *m_ratioLabel = nullptr;
    QLabel *m_billNumberLabel = nullptr;
    QLabel *m_tableNumberLabel = nullptr;
    QLineEdit *m_receivableBox = nullptr;
    QLineEdit *m_discountAmountBox = nullptr;
    QLineEdit *m_amountToCollectBox = nullptr;
    QLineEdit *m_tenderedBox = nullptr;
    QLineEdit *m_changeBox = nullptr;
    QLineEdit *m_noteBox = nullptr;
    QCheckBox *m_creditBox = nullptr;
    QCheckBox *m_freeBox = nullptr;
    QPushButton *m_checkOutButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_printButton = nullptr;
    QListWidget *m_tableList = nullptr;
    DataGrid *m_detailGrid = nullptr;
};

// Shows the checkout of `request` modally through the context's window runner. True when the
// bill was checked out; then `freedTables` (when given) holds the tables now free. `picker`
// empty: the member list.
bool runCheckoutDialog(UiContext &context, const FrontDeskContext &frontDesk, const CheckoutRequest &request,
                       QStringList *freedTables = nullptr, QWidget *parent = nullptr, MemberPicker picker = {});

// The board's "顾客结账" for the selected tile (nothing: no tile selected). Says "请选择餐桌！"
// without a tile and "餐桌：" + number + "还未开单，不能结账！" for a table that is not occupied,
// and opens nothing then; otherwise as runCheckoutDialog, the tables freed only while the tile
// still shows the state the board saw.
bool runCheckoutForTile(UiContext &context, const FrontDeskContext &frontDesk, const std::optional<TableRow> &selected,
                        QStringList *freedTables = nullptr, QWidget *parent = nullptr, MemberPicker picker = {});

}  // namespace zq::client
