/*
 * A single member's edit form. The constructor binds each input to its VIP field through addField.
 * New rows get the server date, ratio 1 and in use. The ratio check runs on "新增", on "确定" and in
 * dsBeforePost, so every path that posts passes through it. SetDuplicateValue gives the base its
 * card-number check.
 */
#include "client/masterdata/frm_vip_edit.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/framework/ui_context.h"
#include "client/masterdata/statements.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>

namespace zq::client {

namespace {

// Both date inputs show year-month-day and open a calendar popup.
QDateEdit *dateBox()
{
    auto *box = new QDateEdit;
    box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    box->setCalendarPopup(true);
    return box;
}

}  // namespace

TfrmVipEdit::TfrmVipEdit(UiContext &context, QWidget *parent) : TfrmComEdit(context, parent)
{
    setObjectName(QStringLiteral("frmVipEdit"));
    setWindowTitle(QStringLiteral("会员资料"));
    // The card number is the form's key box, which is what cardBox returns.
    setKeyField(QStringLiteral("卡号编码"), QStringLiteral("VIPCardID"));
    m_name = addField(QStringLiteral("名称"), new QLineEdit, QStringLiteral("VIPName"));
    m_phone = addField(QStringLiteral("联系电话"), new QLineEdit, QStringLiteral("VIPTelphone"));
    m_nickname = addField(QStringLiteral("昵称"), new QLineEdit, QStringLiteral("nickname"));
    m_address = addField(QStringLiteral("联系地址"), new QLineEdit, QStringLiteral("VIPAdress"));
    m_idCard = addField(QStringLiteral("身份证"), new QLineEdit, QStringLiteral("S1"));
    m_birthday = addField(QStringLiteral("出生日期"), dateBox(), QStringLiteral("dBirthDay"));
    m_issueDate = addField(QStringLiteral("办卡日期"), dateBox(), QStringLiteral("dBeginDate"));

    m_cardType = new QComboBox;
    m_cardType->setEditable(true);
    // The box is editable, so a card type other than the three listed can be typed.
    m_cardType->addItems({QStringLiteral("面值卡"), QStringLiteral("积分卡"), QStringLiteral("折扣卡")});
    addField(QStringLiteral("卡面类型"), m_cardType, QStringLiteral("cCardType"));

    m_faceValue = addField(QStringLiteral("卡面面值"), new QLineEdit, QStringLiteral("iCardMoney"));
    m_discount = addField(QStringLiteral("折扣"), new QLineEdit, QStringLiteral("iDiscount"));
    // Points only grow through the checkout; the binding would make a line edit writable again
    // on every row, so the box is disabled instead of read-only.
    m_points = addField(QStringLiteral("积    分"), new QLineEdit, QStringLiteral("iBPile"));
    m_points->setEnabled(false);
    m_closed = addField(QStringLiteral("非使用中"), new QCheckBox, QStringLiteral("IsClose"));
}

TfrmVipEdit::~TfrmVipEdit() = default;

// The table and required fields are set on every show, before the base's FormShow runs.
void TfrmVipEdit::FormShow()
{
    setTableName(QStringLiteral("VIP"));
    setRequiredFields(QStringLiteral("VIPCardID;VIPName"));
    TfrmComEdit::FormShow();
}

void TfrmVipEdit::dsOnNewRecord(ClientDataSet &dataSet)
{
    // The base defaults come first and these values override them; nothing is set unless the
    // dataset is left in Insert state.
    TfrmComEdit::dsOnNewRecord(dataSet);
    if (dataSet.state() != DataSetState::Insert)
        return;
    // The issue date is filled only when a data module is present.
    if (context().data)
        dataSet.setValue(QStringLiteral("dBeginDate"), context().data->GetServerDate());
    dataSet.setValue(QStringLiteral("iDiscount"), 1);
    dataSet.setValue(QStringLiteral("IsClose"), false);
}

bool TfrmVipEdit::discountAccepted()
{
    ClientDataSet *ds = DataSet();
    if (!ds || !ds->isActive())
        return true;
    const double ratio = ds->asFloat(QStringLiteral("iDiscount"));
    if (ratio == 0) {
        context().messages->warning(QStringLiteral("折扣不能为零！"));
        m_discount->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (!(ratio > 0 && ratio <= 1)) {
        context().messages->warning(QStringLiteral("折扣必须大于0且不大于1！"));
        m_discount->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

// accepted starts false, so if the check does not finish inside guarded, the base save is skipped.
void TfrmVipEdit::btnInsert_NewClick()
{
    bool accepted = false;
    guarded([this, &accepted] { accepted = discountAccepted(); });
    if (accepted)
        TfrmComEdit::btnInsert_NewClick();
}

// This follows the same pattern as "新增": the ratio is checked first, and the base runs only when
// it passes.
void TfrmVipEdit::btnOk_NewClick()
{
    bool accepted = false;
    guarded([this, &accepted] { accepted = discountAccepted(); });
    if (accepted)
        TfrmComEdit::btnOk_NewClick();
}

void TfrmVipEdit::dsBeforePost(ClientDataSet &dataSet)
{
    // The base's own checks run first; if the base throws, the ratio is never examined.
    TfrmComEdit::dsBeforePost(dataSet);
    // Moving to another member posts too; a ratio the checkout cannot use never reaches the server.
    if (!discountAccepted())
        throw AbortOperation();
}

// The base is handed the message title, the duplicate-card statement, and the current row's card
// number and ID as its parameters.
void TfrmVipEdit::SetDuplicateValue()
{
    ClientDataSet *ds = DataSet();
    setDuplicateCheck({QStringLiteral("【卡号编码】"),
                       members::kDuplicateCard.sql(),
                       {{QStringLiteral("card"), ds->asString(QStringLiteral("VIPCardID"))},
                        {QStringLiteral("id"), ds->value(QStringLiteral("ID"))}}});
}

}  // namespace zq::client
