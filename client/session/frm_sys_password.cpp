/*
 * Changes the logged-in user's password, or with a user ID other than 0 sets that user's password.
 * build lays out the boxes and buttons once, and hides the old-password box in the reset form.
 * confirm checks that the two new entries match and then calls the data module. The result decides
 * between a warning that puts the focus on the box to retype, an error shown for a failed request,
 * or success, which clears the boxes and accepts the window.
 */
#include "client/session/frm_sys_password.h"

#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/framework/ui_context.h"
#include "client/framework/wait_cursor.h"
#include "client/session/enter_moves_focus.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zq::client {

namespace {

const QString kCaption = QStringLiteral("更改密码");

// Every box is masked and carries an object name so it can be found by name.
QLineEdit *passwordBox(const char *objectName, QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setEchoMode(QLineEdit::Password);
    return box;
}

}  // namespace

TfrmSysPassword::TfrmSysPassword(UiContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    // An empty user code goes with m_userId left at 0, so build lays out the form for the user's
    // own password.
    build(QString());
}

TfrmSysPassword::TfrmSysPassword(UiContext &context, qint64 userId, const QString &userCode, QWidget *parent)
    : QDialog(parent), m_context(context), m_userId(userId)
{
    // m_userId is set in the initialiser list before build runs, so isReset is already true inside
    // build.
    build(userCode);
}

// The boxes are child widgets, which QObject deletes only after this body, so they still exist to
// be emptied here.
TfrmSysPassword::~TfrmSysPassword() { clearBoxes(); }

void TfrmSysPassword::build(const QString &userCode)
{
    setObjectName(QStringLiteral("frmSysPassword"));
    setWindowTitle(kCaption);

    m_old = passwordBox("edtOldPassword", this);
    m_new = passwordBox("edtNewPassword", this);
    m_confirm = passwordBox("edtConfirmPassword", this);

    auto *form = new QFormLayout;
    if (isReset()) {
        auto *user = new QLabel(userCode, this);
        user->setObjectName(QStringLiteral("lblUser"));
        user->setAccessibleName(QStringLiteral("用户代码"));
        form->addRow(QStringLiteral("用户代码:"), user);
        // In the reset form the old box is hidden and never put in the form, but it still exists,
        // so clearBoxes and the pointer stay valid.
        m_old->hide();
    }
    const struct {
        const char *caption;
        QLineEdit *box;
    } rows[] = {{"原 密 码:", m_old}, {"新 密 码:", m_new}, {"核对密码:", m_confirm}};
    for (const auto &row : rows) {
        if (row.box == m_old && isReset())
            continue;
        auto *label = new QLabel(QString::fromUtf8(row.caption), this);
        label->setBuddy(row.box);
        // The accessible name is the caption without blanks and colon, for example "原 密 码:"
        // becomes "原密码".
        row.box->setAccessibleName(label->text().remove(QLatin1Char(' ')).remove(QLatin1Char(':')));
        form->addRow(label, row.box);
    }

    m_ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(300);

    connect(m_ok, &QPushButton::clicked, this, &TfrmSysPassword::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    enterMovesFocus(this);
}

void TfrmSysPassword::clearBoxes()
{
    for (QLineEdit *box : {m_old, m_new, m_confirm}) {
        if (box)
            box->clear();
    }
}

void TfrmSysPassword::warn(const QString &text, QLineEdit *focus)
{
    m_context.messages->warning(text, kCaption);
    // Selecting the text lets the user type over the wrong entry at once.
    focus->setFocus(Qt::OtherFocusReason);
    focus->selectAll();
}

void TfrmSysPassword::confirm()
{
    // Checked first, so that nothing is stored for a confirmation that differs.
    if (m_new->text() != m_confirm->text()) {
        warn(QStringLiteral("口令核对错误，不能成功修改！"), m_confirm);
        return;
    }
    // The comparison is exact, so "Abc" and "abc" count as different.
    bool changed = false;
    try {
        // The wait cursor lasts only for the server call and is gone before any message box opens.
        WaitCursor wait;
        if (isReset()) {
            m_context.data->SetPassword(m_userId, m_new->text());
            changed = true;
        } else {
            // A false result means the server rejected the old password, which leads to the
            // warning below.
            changed = m_context.data->ChangePassword(m_old->text(), m_new->text());
        }
    } catch (const RequestError &error) {
        // A failed request keeps the window open with the boxes as typed.
        m_context.messages->error(error.message(), kCaption);
        return;
    }
    if (!changed) {
        warn(QStringLiteral("原口令输入错误，不能成功修改！"), m_old);
        return;
    }
    // The boxes are emptied before the success message, and the window is then accepted.
    clearBoxes();
    m_context.messages->information(QStringLiteral("口令已成功修改，请紧记！"), kCaption);
    accept();
}

}  // namespace zq::client
