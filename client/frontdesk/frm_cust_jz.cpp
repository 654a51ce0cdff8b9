/*
 * Builds the checkout dialog around a CheckoutOperation that holds the bill's amounts, flags and
 * tables. The widgets only pass input to it, and showAmounts copies its state back into the boxes.
 * The constructor loads the request and binds the detail grid to the operation's details. Member,
 * free, credit and tendered input each call the operation and then redraw, and checking out maps
 * the operation's result to accept, reject or staying open. Printing reads receipt settings from
 * the system configuration file. runCheckoutForTile builds the request from the selected tile, and
 * runCheckoutDialog shows the dialog and reports the freed tables.
 */
#include "client/frontdesk/frm_cust_jz.h"
#include "client/framework/numeric_filter.h"
#include "client/framework/wait_cursor.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/framework/data_grid.h"
#include "client/frontdesk/operations/receipt_printer.h"
#include "client/masterdata/frm_vip.h"
#include "client/session/client_folder.h"
#include "client/session/ini_file.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace zq::client {
namespace {

// The change follows each key released in the tendered box, as the cashier sees it while typing.
class KeyReleaseWatcher final : public QObject {
public:
    // The watcher is parented to the box, so the box deletes it; it installs itself as the box's
    // event filter.
    KeyReleaseWatcher(QWidget *box, std::function<void()> released) : QObject(box), m_released(std::move(released))
    {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease)
            m_released();
        // Returning false lets every event, the key release included, still reach the box.
        return false;
    }

private:
    std::function<void()> m_released;
};

QLabel *captionFor(const QString &text, QWidget *buddy, QWidget *parent)
{
    // setBuddy links the caption to its input, so the label's shortcut and accessibility lead to
    // that box.
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// An amount the dialog computes: shown in a box, never typed into.
QLineEdit *amountBox(const QString &objectName, const QString &accessibleName, QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(objectName);
    box->setAccessibleName(accessibleName);
    box->setReadOnly(true);
    // NoFocus keeps Tab from stopping on a box the cashier cannot type in.
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

// Sets a box's text only when it differs, so the cursor of a box being typed in stays put.
void showText(QLineEdit *box, const QString &text)
{
    if (box->text() != text)
        box->setText(text);
}

}  // namespace

// The picker holds `context` by reference, so that UiContext must outlive it. The member list
// opens in select mode, and the picker returns nothing when the list was closed without a choice
// or the chosen row has an empty id.
MemberPicker memberListPicker(UiContext &context)
{
    return [&context](QWidget *parent) -> std::optional<MemberChoice> {
        TfrmVip members(context, parent);
        members.SetSelectMode(true);
        showModal(*context.windows, members);
        if (!members.Selected() || members.ResultID().isEmpty())
            return std::nullopt;
        MemberChoice choice;
        choice.id = members.ResultID();
        choice.name = members.ResultName();
        choice.discount = members.ResultDiscount();
        choice.points = members.ResultPoints();
        return choice;
    };
}

TFrmCustJZ::TFrmCustJZ(UiContext &context, const FrontDeskContext &frontDesk, const CheckoutRequest &request,
                       MemberPicker picker, QWidget *parent)
    : TFrmRoot(parent), m_context(context), m_frontDesk(frontDesk),
      m_picker(picker ? std::move(picker) : memberListPicker(context))
{
    // Messages and data missing from the front-desk context are taken from the UiContext before
    // the operation is made from it.
    if (!m_frontDesk.messages)
        m_frontDesk.messages = context.messages;
    if (!m_frontDesk.data)
        m_frontDesk.data = context.data;
    // The operation must exist before buildLayout, whose key filter captures its raw pointer.
    m_checkout = std::make_unique<CheckoutOperation>(m_frontDesk);

    setObjectName(QStringLiteral("FrmCustJZ"));
    setWindowTitle(QStringLiteral("收银结账"));
    // CustomizeWindowHint with only these hints leaves a title, a system menu and a close button,
    // but no minimize or maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    buildLayout();
    setFixedSize(764, 519);

    // load runs after buildLayout because the grid and showAmounts need both the widgets and the
    // loaded bill. The grid then shows the operation's own details dataset, the one the destructor
    // detaches.
    m_checkout->load(request);
    m_detailGrid->setDataSet(&m_checkout->details());
    showAmounts();
    // Focus starts on the tendered box, where the cashier types the amount paid.
    m_tenderedBox->setFocus(Qt::OtherFocusReason);
}

TFrmCustJZ::~TFrmCustJZ()
{
    // The grid must let go of the shared dataset before the dialog's children go.
    if (m_detailGrid)
        m_detailGrid->setDataSet(nullptr);
}

void TFrmCustJZ::buildLayout()
{
    m_memberBox = new QLineEdit(this);
    m_memberBox->setObjectName(QStringLiteral("edtVipName"));
    m_memberBox->setAccessibleName(QStringLiteral("会员姓名"));
    m_memberBox->setReadOnly(true);
    m_memberButton = new QPushButton(QStringLiteral("..."), this);
    m_memberButton->setObjectName(QStringLiteral("btnVip"));
    m_memberButton->setAccessibleName(QStringLiteral("选择会员"));
    m_memberButton->setToolTip(QStringLiteral("选择会员"));
    m_memberButton->setAutoDefault(false);
    m_memberButton->setFixedWidth(28);
    m_pointsLabel = new QLabel(this);
    m_pointsLabel->setObjectName(QStringLiteral("lblPoints"));
    m_pointsLabel->setAccessibleName(QStringLiteral("当前积分"));
    m_ratioLabel = new QLabel(this);
    m_ratioLabel->setObjectName(QStringLiteral("lblDiscount"));
    m_ratioLabel->setAccessibleName(QStringLiteral("打折比率"));

    m_billNumberLabel = new QLabel(this);
    m_billNumberLabel->setObjectName(QStringLiteral("lblDJBH"));
    m_billNumberLabel->setAccessibleName(QStringLiteral("单号"));
    m_tableNumberLabel = new QLabel(this);
    m_tableNumberLabel->setObjectName(QStringLiteral("lblCTBH"));
    m_tableNumberLabel->setAccessibleName(QStringLiteral("餐桌编号"));

    m_receivableBox = amountBox(QStringLiteral("edtYSJE"), QStringLiteral("应收金额"), this);
    m_discountAmountBox = amountBox(QStringLiteral("edtYHJE"), QStringLiteral("优惠金额"), this);
    m_amountToCollectBox = amountBox(QStringLiteral("edtSSJE"), QStringLiteral("实收金额"), this);
    m_changeBox = amountBox(QStringLiteral("edtZL"), QStringLiteral("找零"), this);
    m_tenderedBox = new QLineEdit(this);
    m_tenderedBox->setObjectName(QStringLiteral("edtBKZF"));
    m_tenderedBox->setAccessibleName(QStringLiteral("宾客支付"));
    m_noteBox = new QLineEdit(this);
    m_noteBox->setObjectName(QStringLiteral("edtBZ"));
    m_noteBox->setAccessibleName(QStringLiteral("结账备注"));

    m_creditBox = new QCheckBox(QStringLiteral("挂账"), this);
    m_creditBox->setObjectName(QStringLiteral("chkGZ"));
    m_freeBox = new QCheckBox(QStringLiteral("免费"), this);
    m_freeBox->setObjectName(QStringLiteral("chkMF"));

    m_checkOutButton = new QPushButton(QStringLiteral("结账"), this);
    m_checkOutButton->setObjectName(QStringLiteral("btnOK"));
    m_cancelButton = new QPushButton(QStringLiteral("取消"), this);
    m_cancelButton->setObjectName(QStringLiteral("btnCancel"));
    m_printButton = new QPushButton(QStringLiteral("打印"), this);
    m_printButton->setObjectName(QStringLiteral("btnPrint"));
    // Enter moves between inputs in this dialog; no button takes it as the default.
    for (QPushButton *button : {m_checkOutButton, m_cancelButton, m_printButton})
        button->setAutoDefault(false);

    auto *form = new QGridLayout;
    form->addWidget(captionFor(QStringLiteral("会员姓名："), m_memberBox, this), 0, 0);
    auto *member = new QHBoxLayout;
    member->setSpacing(2);
    member->addWidget(m_memberBox, 1);
    member->addWidget(m_memberButton);
    form->addLayout(member, 0, 1);
    form->addWidget(captionFor(QStringLiteral("当前积分："), m_pointsLabel, this), 0, 2);
    form->addWidget(m_pointsLabel, 0, 3);
    form->addWidget(captionFor(QStringLiteral("打折比率："), m_ratioLabel, this), 0, 4);
    form->addWidget(m_ratioLabel, 0, 5);

    form->addWidget(captionFor(QStringLiteral("单    号："), m_billNumberLabel, this), 1, 0);
    form->addWidget(m_billNumberLabel, 1, 1);
    form->addWidget(captionFor(QStringLiteral("餐桌编号："), m_tableNumberLabel, this), 1, 2);
    form->addWidget(m_tableNumberLabel, 1, 3);

    form->addWidget(captionFor(QStringLiteral("应收金额："), m_receivableBox, this), 2, 0);
    form->addWidget(m_receivableBox, 2, 1);
    form->addWidget(captionFor(QStringLiteral("优惠金额："), m_discountAmountBox, this), 2, 2);
    form->addWidget(m_discountAmountBox, 2, 3);

    form->addWidget(captionFor(QStringLiteral("实收金额："), m_amountToCollectBox, this), 3, 0);
    form->addWidget(m_amountToCollectBox, 3, 1);
    form->addWidget(captionFor(QStringLiteral("宾客支付："), m_tenderedBox, this), 3, 2);
    form->addWidget(m_tenderedBox, 3, 3);
    form->addWidget(captionFor(QStringLiteral("找零："), m_changeBox, this), 3, 4);
    form->addWidget(m_changeBox, 3, 5);

    form->addWidget(captionFor(QStringLiteral("结账备注："), m_noteBox, this), 4, 0);
    form->addWidget(m_noteBox, 4, 1, 1, 5);
    // Only the value columns 1, 3 and 5 take spare width; the caption columns keep their natural
    // size.
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    form->setColumnStretch(5, 1);

    auto *actions = new QHBoxLayout;
    actions->addWidget(m_creditBox);
    actions->addWidget(m_freeBox);
    actions->addStretch(1);
    actions->addWidget(m_checkOutButton);
    actions->addWidget(m_cancelButton);
    actions->addWidget(m_printButton);

    auto *tablesGroup = new QGroupBox(QStringLiteral("结账餐台"), this);
    m_tableList = new QListWidget(tablesGroup);
    m_tableList->setObjectName(QStringLiteral("lstTables"));
    m_tableList->setAccessibleName(QStringLiteral("结账餐台"));
    m_tableList->setFocusPolicy(Qt::NoFocus);
    m_tableList->setSelectionMode(QAbstractItemView::NoSelection);
    (new QVBoxLayout(tablesGroup))->addWidget(m_tableList);
    tablesGroup->setFixedWidth(140);

    auto *detailsGroup = new QGroupBox(QStringLiteral("消费明细"), this);
    m_detailGrid = new DataGrid(detailsGroup);
    m_detailGrid->setObjectName(QStringLiteral("grdDetails"));
    m_detailGrid->setAccessibleName(QStringLiteral("消费明细"));
    // Sorting by a title click is off, so the lines stay in the order the operation loaded them.
    m_detailGrid->setTitleSortEnabled(false);
    m_detailGrid->setColumns({
        {QStringLiteral("CTBH"), QStringLiteral("餐台号")},
        {QStringLiteral("aPM"), QStringLiteral("商品名称")},
        {QStringLiteral("DJ"), QStringLiteral("单价")},
        {QStringLiteral("NSL"), QStringLiteral("折扣")},
        {QStringLiteral("SL"), QStringLiteral("数量")},
        {QStringLiteral("cJE"), QStringLiteral("金额")},
        {QStringLiteral("RQ"), QStringLiteral("消费时间")},
        {QStringLiteral("S1"), QStringLiteral("备注")},
    });
    // Every column visible at once: the cashier reads the whole bill without scrolling sideways.
    QHeaderView *titles = m_detailGrid->view()->horizontalHeader();
    titles->setSectionResizeMode(QHeaderView::Stretch);
    // The time of a line is read whole; the other columns share what is left.
    titles->setSectionResizeMode(m_detailGrid->columnOfField(QStringLiteral("RQ")), QHeaderView::ResizeToContents);
    (new QVBoxLayout(detailsGroup))->addWidget(m_detailGrid);

    auto *lists = new QHBoxLayout;
    lists->addWidget(tablesGroup);
    lists->addWidget(detailsGroup, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(actions);
    layout->addLayout(lists, 1);

    // Tab runs from the tendered box through the note, both ticks and the three buttons, and ends
    // on the member button.
    setTabOrder(m_tenderedBox, m_noteBox);
    setTabOrder(m_noteBox, m_creditBox);
    setTabOrder(m_creditBox, m_freeBox);
    setTabOrder(m_freeBox, m_checkOutButton);
    setTabOrder(m_checkOutButton, m_cancelButton);
    setTabOrder(m_cancelButton, m_printButton);
    setTabOrder(m_printButton, m_memberButton);

    // Digits, "." and backspace only: the checkout decides, and beeps for anything else.
    installTypedKeyFilter(m_tenderedBox,
                          [checkout = m_checkout.get()](QChar key) { return checkout->acceptTenderKey(key); });
    // A typed key reaches tenderedTyped through this watcher and through textChanged below; a
    // repeat only recomputes the same change.
    new KeyReleaseWatcher(m_tenderedBox, [this] { tenderedTyped(); });
    // The change follows the tendered amount however it was entered (typed, pasted, or set
    // through the accessibility interface).
    connect(m_tenderedBox, &QLineEdit::textChanged, this, [this] { tenderedTyped(); });
    connect(m_memberButton, &QPushButton::clicked, this, &TFrmCustJZ::chooseMember);
    connect(m_freeBox, &QCheckBox::clicked, this, &TFrmCustJZ::freeClicked);
    connect(m_creditBox, &QCheckBox::clicked, this, &TFrmCustJZ::creditClicked);
    connect(m_checkOutButton, &QPushButton::clicked, this, &TFrmCustJZ::checkOutClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_printButton, &QPushButton::clicked, this, &TFrmCustJZ::printClicked);
}

void TFrmCustJZ::showAmounts()
{
    // Every box is redrawn from the operation, since any of its setters may move any amount. The
    // tendered box keeps its cursor because showText leaves unchanged text alone.
    const CheckoutOperation &c = *m_checkout;
    showText(m_memberBox, c.memberName());
    m_pointsLabel->setText(c.pointsText());
    m_ratioLabel->setText(c.ratioText());
    m_billNumberLabel->setText(c.billNumber());
    m_tableNumberLabel->setText(c.tableNumber());
    showText(m_receivableBox, c.receivableText());
    showText(m_discountAmountBox, c.discountAmountText());
    showText(m_amountToCollectBox, c.amountToCollectText());
    showText(m_tenderedBox, c.tenderedText());
    showText(m_changeBox, c.changeText());
    // setChecked does not emit clicked, so redrawing the ticks never calls freeClicked or
    // creditClicked back.
    m_freeBox->setChecked(c.isFree());
    m_creditBox->setChecked(c.isCredit());
    m_freeBox->setEnabled(c.freeEnabled());
    m_creditBox->setEnabled(c.creditEnabled());
    // The table list is rebuilt only when its length or any entry differs. The count test runs
    // first, so at(i) stays within the operation's list.
    if (m_tableList->count() != c.tables().size() || [&] {
            for (int i = 0; i < m_tableList->count(); ++i)
                if (m_tableList->item(i)->text() != c.tables().at(i))
                    return true;
            return false;
        }()) {
        m_tableList->clear();
        m_tableList->addItems(c.tables());
    }
}

void TFrmCustJZ::chooseMember()
{
    // The id is checked again because a picker given to the constructor may return a choice with
    // an empty id.
    const std::optional<MemberChoice> member = m_picker(this);
    if (!member || member->id.isEmpty())
        return;
    m_checkout->chooseMember(*member);
    showAmounts();
}

void TFrmCustJZ::freeClicked(bool ticked)
{
    // After the operation takes the tick, every box and both ticks are redrawn from it, their
    // enabled states included.
    m_checkout->setFree(ticked);
    showAmounts();
}

void TFrmCustJZ::creditClicked(bool ticked)
{
    m_checkout->setCredit(ticked);
    showAmounts();
}

void TFrmCustJZ::tenderedTyped()
{
    // Only the change box follows a typed amount; the other boxes keep what they show.
    m_checkout->setTenderedText(m_tenderedBox->text());
    showText(m_changeBox, m_checkout->changeText());
}

void TFrmCustJZ::checkOutClicked()
{
    // The note and the current tendered text are passed in just before checkOut, so the operation
    // settles what the boxes show.
    m_checkout->setNote(m_noteBox->text());
    m_checkout->setTenderedText(m_tenderedBox->text());
    const CheckoutResult result = m_checkout->checkOut();
    // showAmounts runs for every result, so even a refused attempt leaves the boxes showing the
    // operation's state after it.
    showAmounts();
    switch (result) {
    case CheckoutResult::CheckedOut:
        accept();
        return;
    case CheckoutResult::ChangedElsewhere:
    case CheckoutResult::Unknown:
        // Another workstation settled or moved the bill, or nobody knows whether it was settled:
        // what this dialog shows may no longer be the bill, so it closes and the board reads the
        // tables again.
        reject();
        return;
    case CheckoutResult::Failed:
        return;  // told; nothing written, the cashier may try again
    case CheckoutResult::TenderShort:
    case CheckoutResult::InvalidNumber:
        // The tender is short or unreadable: selecting the amount lets the next one typed replace
        // it.
        m_tenderedBox->setFocus(Qt::OtherFocusReason);
        m_tenderedBox->selectAll();
        return;
    }
}

void TFrmCustJZ::printClicked()
{
    // m_settingsPath, when set, is used instead of the client folder's system configuration path.
    const QString path = m_settingsPath.isEmpty() ? ClientFolder::locate().sysConfigPath() : m_settingsPath;
    QFile file(path);
    // Opening the file only tests that it can be read, so a missing or unreadable file is told
    // with its path and reason before any settings are taken from it.
    if (!file.open(QIODevice::ReadOnly)) {
        m_context.messages->error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
        return;
    }
    file.close();
    const ReceiptSettings settings = receiptSettingsFrom(IniFile(path));
    TXiaoPiaoPrint receipt(m_checkout->details(), settings, m_frontDesk);
    // m_linePause, when set, is given to the printer; otherwise the printer keeps its own pause.
    if (m_linePause)
        receipt.setLinePause(*m_linePause);
    // Lines that cannot be read (the server failed while they were loaded or fetched) are told
    // with their reason; the dialog stays and nothing is printed.
    std::optional<QString> failure;
    try {
        // The wait cursor lives inside the try, so it is already gone when the error box opens.
        WaitCursor wait;
        receipt.print();
    } catch (const DataError &error) {
        failure = error.message();
    }
    if (failure)
        m_context.messages->error(*failure);
}

// These are the tables the dialog lists, as the operation holds them; runCheckoutDialog reports
// them as freed.
QStringList TFrmCustJZ::tables() const { return m_checkout->tables(); }

bool runCheckoutDialog(UiContext &context, const FrontDeskContext &frontDesk, const CheckoutRequest &request,
                       QStringList *freedTables, QWidget *parent, MemberPicker picker)
{
    // The wait cursor covers only the construction, which loads the bill, and ends before the
    // modal dialog opens.
    std::unique_ptr<TFrmCustJZ> dialog;
    {
        WaitCursor wait;
        dialog = std::make_unique<TFrmCustJZ>(context, frontDesk, request, std::move(picker), parent);
    }
    if (!showModal(*context.windows, *dialog))
        return false;
    // freedTables is optional and is written only when the dialog closed with accept.
    if (freedTables)
        *freedTables = dialog->tables();
    return true;
}

bool runCheckoutForTile(UiContext &context, const FrontDeskContext &frontDesk, const std::optional<TableRow> &selected,
                        QStringList *freedTables, QWidget *parent, MemberPicker picker)
{
    // These are the same fallbacks as the dialog's constructor. They are made here because
    // requestForTile needs messages and data before any dialog exists.
    FrontDeskContext withMessages = frontDesk;
    if (!withMessages.messages)
        withMessages.messages = context.messages;
    if (!withMessages.data)
        withMessages.data = context.data;
    const std::optional<CheckoutRequest> request = CheckoutOperation::requestForTile(withMessages, selected);
    // When requestForTile gives no request for the tile, no dialog opens and false is returned.
    if (!request)
        return false;
    return runCheckoutDialog(context, withMessages, *request, freedTables, parent, std::move(picker));
}

}  // namespace zq::client
