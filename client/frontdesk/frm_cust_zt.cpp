/*
 * Builds the "消费转单" dialog: three labels show the current table, the amount and the item, and a
 * line edit takes the target table. "取消" rejects at once. "确定" goes through confirm, which hands
 * the trimmed target to the caller's Transfer callback and closes with accept only when the
 * callback answers true. The dialog moves nothing itself; the callback does the moving and any
 * telling why not.
 */
#include "client/frontdesk/frm_cust_zt.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zq::client {

TFrmCustZT::TFrmCustZT(const QString &tableBh, const QString &amount, const QString &itemName, Transfer transfer,
                       QWidget *parent)
    : TFrmRoot(parent), m_transfer(std::move(transfer))
{
    setWindowTitle(QStringLiteral("消费转单"));
    setObjectName(QStringLiteral("FrmCustZT"));

    // Each shown value gets its own object name and an accessible name that matches its row
    // caption, so it can be found apart from the form's row label.
    auto showing = [this](const QString &objectName, const QString &text, const QString &accessibleName) {
        auto *label = new QLabel(text, this);
        label->setObjectName(objectName);
        label->setAccessibleName(accessibleName);
        return label;
    };
    m_target = new QLineEdit(this);
    m_target->setObjectName(QStringLiteral("edtTarget"));
    m_target->setAccessibleName(QStringLiteral("目标餐台"));
    auto *targetLabel = new QLabel(QStringLiteral("目标餐台："), this);
    targetLabel->setBuddy(m_target);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("当前餐台："),
                 showing(QStringLiteral("lblTable"), tableBh, QStringLiteral("当前餐台")));
    form->addRow(QStringLiteral("转单金额："),
                 showing(QStringLiteral("lblAmount"), amount, QStringLiteral("转单金额")));
    form->addRow(QStringLiteral("转单商品："),
                 showing(QStringLiteral("lblItem"), itemName, QStringLiteral("转单商品")));
    form->addRow(targetLabel, m_target);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // The accept role goes to confirm rather than straight to accept, so the callback decides
    // whether the dialog closes; an empty Transfer never closes it.
    connect(buttons, &QDialogButtonBox::accepted, this, &TFrmCustZT::confirm);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The cursor starts in the only editable field.
    m_target->setFocus();
}

void TFrmCustZT::confirm()
{
    // A target that is no occupied table keeps the dialog open for another number.
    if (m_transfer && m_transfer(m_target->text().trimmed()))
        accept();
}

}  // namespace zq::client
