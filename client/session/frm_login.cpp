/*
 * Builds the login dialog, binds the session to the account set and fills the code list from the
 * server; checking a login is left to LoginAttempts and the first-run steps to
 * FirstRunPreparation. Control runs from the constructor to showEvent (first-run preparation,
 * workstation name, proposed code), then to confirm for each OK, and ends in done, which stores
 * the code and clears the password. m_ready is set by the constructor and by loadUsers, and it
 * gates the OK button through updateOk. On a successful login the demo data is loaded before the
 * attempt is completed, and an unreadable demo file ends the login.
 */
#include "client/session/frm_login.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/framework/ui_context.h"
#include "client/session/client_folder.h"
#include "client/session/core/global.h"
#include "client/session/core/session_records.h"
#include "client/session/enter_moves_focus.h"
#include "client/session/statements.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace zq::client {

namespace {

// Caption of the message boxes that report a refused code or password; the window title is a
// different text.
const QString kCaption = QStringLiteral("系统登录");
// Code proposed when nothing is remembered for this workstation.
const QString kAdministratorCode = QStringLiteral("SYS");
// Before a login the server lets a session read only these columns of the users.

QLabel *hintLabel(const QString &text, QWidget *parent)
{
    // Red text for the two hint lines under the password box; the label is parented, so the dialog
    // owns it.
    auto *label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(palette);
    return label;
}

}  // namespace

// The order in the body matters: widgets first, then ConnectAct, then loadUsers, and only then the
// enabled state of the code and password boxes, because loadUsers can still clear m_ready.
TfrmLogin::TfrmLogin(UiContext &context, const ClientFolder &folder, DesktopServices *desktop,
                     std::function<QString()> workstationName, QWidget *parent)
    : QDialog(parent), m_context(context), m_folder(folder), m_workstationName(std::move(workstationName)),
      m_firstRun(folder, desktop, context.app->VersionInfo.HomePage),
      m_attempts(*context.data, *context.user, context.global->SystemFunctionRight()),
      m_users(
          std::make_unique<ClientDataSet>(QStringLiteral("LoginUsers"), &context.data->cn(), QStringLiteral("pTmp")))
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("用户登录"));

    auto *codeLabel = new QLabel(QStringLiteral("用户代码:"), this);
    m_code = new QComboBox(this);
    m_code->setObjectName(QStringLiteral("cmbUserCode"));
    m_code->setEditable(true);
    // NoInsert keeps a typed code out of the list, which holds only the users read from the
    // server.
    m_code->setInsertPolicy(QComboBox::NoInsert);
    m_code->setMinimumWidth(180);
    // Two columns, code and name; the box shows column 0, so its edit text is always a code.
    m_userList = new QStandardItemModel(0, 2, this);
    m_userList->setHorizontalHeaderLabels({QStringLiteral("用户代码"), QStringLiteral("用户名称")});
    m_code->setModel(m_userList);
    // The drop-down is a table so that both columns show; rows are picked whole and cannot be
    // edited.
    auto *listView = new QTableView;
    listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView->verticalHeader()->hide();
    listView->horizontalHeader()->setStretchLastSection(true);
    listView->setMinimumWidth(260);
    m_code->setView(listView);
    codeLabel->setBuddy(m_code);
    m_code->setAccessibleName(QStringLiteral("用户代码"));

    auto *passwordLabel = new QLabel(QStringLiteral("登录密码:"), this);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("edtPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    passwordLabel->setBuddy(m_password);
    m_password->setAccessibleName(QStringLiteral("登录密码"));

    m_ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    // Enabled only by updateOk, once the session is ready and the box holds a code.
    m_ok->setEnabled(false);
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));

    auto *grid = new QGridLayout;
    grid->addWidget(codeLabel, 0, 0);
    grid->addWidget(m_code, 0, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(m_password, 1, 1);
    grid->addWidget(hintLabel(QStringLiteral("初始密码为空"), this), 2, 1);
    grid->addWidget(hintLabel(QStringLiteral("直接确定即可"), this), 3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(m_code, &QComboBox::editTextChanged, this, &TfrmLogin::updateOk);
    connect(m_ok, &QPushButton::clicked, this, &TfrmLogin::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    enterMovesFocus(this);

    // ConnectAct counts as success only when it returns 0; any other value or a RequestError
    // leaves the dialog not ready, with both boxes disabled and OK never enabled.
    int bound = -1;
    try {
        bound = context.data->ConnectAct(QString(), context.app->AccountNo);
    } catch (const RequestError &) {
        bound = -1;
    }
    m_ready = bound == 0;
    if (m_ready)
        loadUsers();
    m_code->setEnabled(m_ready);
    m_password->setEnabled(m_ready);
}

TfrmLogin::~TfrmLogin() = default;

void TfrmLogin::loadUsers()
{
    try {
        // A request failure here clears m_ready as well, so the constructor disables the boxes
        // after this returns.
        m_users->setCommandText(login::kUserList.sql());
        m_users->open();
        m_users->fetchAll();
    } catch (const RequestError &) {
        m_ready = false;
        return;
    }
    // Field positions are looked up once by name; each record then becomes one list row of code
    // and name.
    const int codeField = m_users->fieldIndex(QStringLiteral("uCode"));
    const int nameField = m_users->fieldIndex(QStringLiteral("uName"));
    for (int row = 0; row < m_users->recordCount(); ++row) {
        QList<QStandardItem *> items{new QStandardItem(m_users->valueAt(row, codeField).toString()),
                                     new QStandardItem(m_users->valueAt(row, nameField).toString())};
        m_userList->appendRow(items);
    }
    // Filling the list picked its first entry; the code is proposed only when the window shows.
    m_code->setCurrentIndex(-1);
}

void TfrmLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows, such as a restore by the window system, are skipped, so preparation and
    // proposal run only when the program itself shows the dialog.
    if (event->spontaneous())
        return;
    // Comes before anything below can end the login, so the home page and the folder are done even
    // when the workstation name then turns out empty.
    m_firstRun.prepare();
    const QString workstation = m_workstationName ? m_workstationName() : QString();
    // Stored even when empty; done reads it back and remembers the code only when it is not empty.
    m_context.user->WorkstationName = workstation;
    if (workstation.isEmpty()) {
        // Without the computer's name there is nowhere to remember the code: the login ends.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    QString code = m_folder.lastUserCode(workstation);
    if (code.isEmpty())
        code = kAdministratorCode;
    m_code->setEditText(code);
    // Called directly as well, since setEditText emits editTextChanged only when the text actually
    // changes.
    updateOk();
    // Focus goes to the password because a code is already proposed.
    m_password->setFocus(Qt::OtherFocusReason);
}

void TfrmLogin::updateOk() { m_ok->setEnabled(m_ready && !m_code->currentText().isEmpty()); }

void TfrmLogin::confirm()
{
    // Returns at once while OK is disabled, so nothing is sent without a ready session and a code.
    if (!m_ok->isEnabled())
        return;
    Messages &messages = *m_context.messages;
    LoginResult::Outcome outcome;
    try {
        // A DataError from the attempt is shown and returns before the exhaustion check, leaving
        // the dialog open.
        outcome = m_attempts.attempt(m_code->currentText(), m_password->text());
    } catch (const DataError &error) {
        messages.error(error.message());
        return;
    }
    switch (outcome) {
    case LoginResult::Outcome::UnknownCode:
        messages.error(QStringLiteral("无效的用户代码,请重新输入!"), kCaption);
        m_code->setFocus(Qt::OtherFocusReason);
        break;
    case LoginResult::Outcome::WrongPassword:
        messages.error(QStringLiteral("无效的密码, 请重新输入!"), kCaption);
        m_password->setFocus(Qt::OtherFocusReason);
        // Selected so that the next typing replaces the refused password.
        m_password->selectAll();
        break;
    case LoginResult::Outcome::Ok:
        // Demo statements run before complete(); an unreadable file ends the login with an error
        // instead of letting it finish.
        if (m_firstRun.loadDemoData(*m_context.data) == FirstRunPreparation::DemoData::Unreadable) {
            messages.error(QStringLiteral("加载演示数据失败！"));
            reject();
            return;
        }
        try {
            // If completing fails, the message is shown and the dialog stays open for another try.
            m_attempts.complete();
        } catch (const DataError &error) {
            messages.error(error.message());
            return;
        }
        accept();
        return;
    }
    // Reached only after an unknown code or a wrong password; once LoginAttempts reports the limit
    // reached, the dialog closes rejected.
    if (m_attempts.exhausted())
        reject();
}

void TfrmLogin::done(int result)
{
    const QString workstation = m_context.user->WorkstationName;
    // done runs before QDialog::done hides the window, so a shown dialog is still visible here
    // whatever the result; the code is stored only then, and only with a workstation name.
    if (isVisible() && !workstation.isEmpty())
        m_folder.storeUserCode(workstation, m_code->currentText());
    m_users->close();
    // The typed password has done its work; no copy of it stays behind.
    m_password->clear();
    QDialog::done(result);
}

}  // namespace zq::client
