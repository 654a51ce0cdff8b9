/*
 * Builds the new-account-set dialog: three line edits in a form, a red hint beside the code, and
 * 创建 and 取消 buttons. 创建 runs confirm, which checks that the code is there and valid and that the
 * name is there, warns through Messages and moves focus to the box at fault, and accepts only when
 * every check passes. The getters return the box texts trimmed, so leading or trailing blanks
 * never reach the caller.
 */
#include "client/session/new_zt.h"

#include "client/data/messages.h"
#include "client/session/admin/account_set_admin.h"
#include "client/session/enter_moves_focus.h"
#include "common/codes.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace zq::client {

TNewZTFrm::TNewZTFrm(Messages &messages, QWidget *parent) : QDialog(parent), m_messages(messages)
{
    setObjectName(QStringLiteral("NewZTFrm"));
    setWindowTitle(QStringLiteral("新建帐套"));

    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("edtAccountNo"));
    m_code->setAccessibleName(QStringLiteral("帐套代码"));
    m_code->setAccessibleDescription(QStringLiteral("字母或数字"));
    // The code box takes no more characters than kMaxAccountNoLength; the name and company boxes
    // stop at 50.
    m_code->setMaxLength(int(zq::kMaxAccountNoLength));
    // Typed, pasted or dropped: nothing but letters and digits gets into the box.
    m_code->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]*")), m_code));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edtAccountName"));
    m_name->setAccessibleName(QStringLiteral("帐套名称"));
    m_name->setMaxLength(50);
    m_company = new QLineEdit(this);
    m_company->setObjectName(QStringLiteral("edtCompanyName"));
    m_company->setAccessibleName(QStringLiteral("单位名称"));
    m_company->setMaxLength(50);

    auto *hint = new QLabel(QStringLiteral("（字母或数字）"), this);
    hint->setObjectName(QStringLiteral("lblCodeHint"));
    hint->setStyleSheet(QStringLiteral("color: red"));
    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(m_code, 1);
    codeRow->addWidget(hint);

    auto *form = new QFormLayout;
    // Each caption becomes the buddy of its line edit, not of the row layout, so the label is tied
    // to the box even when the row holds the hint as well.
    auto addRow = [&](const QString &caption, QLayout *row, QLineEdit *box) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(box);
        form->addRow(label, row);
    };
    addRow(QStringLiteral("帐套代码"), codeRow, m_code);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(m_name);
    addRow(QStringLiteral("帐套名称"), nameRow, m_name);
    auto *companyRow = new QHBoxLayout;
    companyRow->addWidget(m_company);
    addRow(QStringLiteral("单位名称"), companyRow, m_company);

    m_create = new QPushButton(QStringLiteral("创建"), this);
    m_create->setObjectName(QStringLiteral("btnOk"));
    m_create->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_create);
    buttons->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    connect(m_create, &QPushButton::clicked, this, &TNewZTFrm::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    enterMovesFocus(this);
}

TNewZTFrm::~TNewZTFrm() = default;

QString TNewZTFrm::accountNo() const { return m_code->text().trimmed(); }
QString TNewZTFrm::accountName() const { return m_name->text().trimmed(); }
QString TNewZTFrm::companyName() const { return m_company->text().trimmed(); }

// The checks run in order and stop at the first failure: empty code, then a code that is not
// letters and digits, then empty name. The company may be left empty. A code of only blanks counts
// as empty, because accountNo trims.
void TNewZTFrm::confirm()
{
    if (accountNo().isEmpty()) {
        m_messages.warning(QStringLiteral("帐套代码不能为空"));
        m_code->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The box lets nothing else in; a code set by other means is held to the same rule.
    if (!AccountSetAdmin::isValidCode(accountNo())) {
        m_messages.warning(QStringLiteral("帐套代码只能是字母或数字"));
        m_code->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (accountName().isEmpty()) {
        m_messages.warning(QStringLiteral("帐套名称不能为空"));
        m_name->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Accepting only closes the dialog; nothing is created here.
    accept();
}

}  // namespace zq::client
