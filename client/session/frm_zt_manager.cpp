/*
 * Lists the account sets in a data grid and lets the user create, delete or rename them through
 * the shared account-set menu. Create and delete go to AccountSetAdmin under a wait cursor and
 * report a refusal in a message box. On success they reload the registry, which reopens it and can
 * put the cursor back on a given code. Rename also updates the application record when the renamed
 * set is the one this session uses.
 */
#include "client/session/frm_zt_manager.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/framework/data_grid.h"
#include "client/framework/ui_context.h"
#include "client/framework/wait_cursor.h"
#include "client/session/account_set_menu.h"
#include "client/session/admin/account_set_admin.h"
#include "client/session/core/session_records.h"
#include "client/session/edit_zt.h"
#include "client/session/enter_moves_focus.h"
#include "client/session/new_zt.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zq::client {

namespace {

const QString kAccountNo = QStringLiteral("AccountNo");
const QString kAccountName = QStringLiteral("AccountName");
const QString kErrorCaption = QStringLiteral("错误");
const QString kInUse = QStringLiteral("删除帐套出错，帐套正在使用！");

// Why the server did not create the set, for the line under "新建帐套出错！".
QString creationRefusal(const AccountSetAdmin::Result &result)
{
    using Outcome = AccountSetAdmin::Outcome;
    // Maps each known refusal to a fixed text; any other outcome falls back on the error text in
    // the result.
    switch (result.outcome) {
    case Outcome::InvalidCode:
        return QStringLiteral("帐套代码只能是字母或数字");
    case Outcome::EmptyName:
        return QStringLiteral("帐套名称不能为空");
    case Outcome::TooLong:
        return QStringLiteral("帐套名称和单位名称不能超过50个字符");
    case Outcome::CodeInUse:
        return QStringLiteral("帐套代码已被使用");
    case Outcome::FolderExists:
        return QStringLiteral("服务器上已有同名的帐套目录");
    default:
        return result.error;
    }
}

}  // namespace

TfrmZTManager::TfrmZTManager(UiContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("frmZTManager"));
    setWindowTitle(QStringLiteral("帐套管理"));
    resize(480, 340);

    m_accounts = accountRegistry(*context.data);
    // Before the list, so that Enter in the list goes on to the buttons, not to the drop-down.
    const AccountSetMenu menu = makeAccountSetMenu(this);
    m_management = menu.button;
    m_new = menu.newSet;
    m_delete = menu.deleteSet;
    m_rename = menu.rename;

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("grdAccounts"));
    m_grid->setAccessibleName(QStringLiteral("帐套"));
    // Clicking a column title does not sort the list.
    m_grid->setTitleSortEnabled(false);
    m_grid->setColumns({GridColumn(kAccountNo, QStringLiteral("帐套编码"), 120),
                        GridColumn(kAccountName, QStringLiteral("帐套名称"), 260)});
    m_grid->setDataSet(m_accounts.get());
    menu.offerIn(m_grid->view());
    tellGridErrors(*m_grid, *context.messages);

    m_close = new QPushButton(QStringLiteral("关闭(&O)"), this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(menu.toolBar);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);

    connect(m_new, &QAction::triggered, this, &TfrmZTManager::newAccountSet);
    connect(m_delete, &QAction::triggered, this, &TfrmZTManager::deleteAccountSet);
    connect(m_rename, &QAction::triggered, this, &TfrmZTManager::renameAccountSet);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    enterMovesFocus(this);

    // Loads the list before the first show; reload shows request errors instead of throwing, so
    // the window is still built.
    reload();
}

TfrmZTManager::~TfrmZTManager() { m_grid->setDataSet(nullptr); }

void TfrmZTManager::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_shown limits the first-row reset and focus to the first program-requested show; later
    // shows keep the current row.
    if (event->spontaneous() || m_shown)
        return;
    m_shown = true;
    if (m_accounts->isActive() && !m_accounts->isEmpty())
        m_accounts->first();
    m_grid->view()->setFocus(Qt::OtherFocusReason);
}

// Closing and reopening fetches a fresh list. With a code, the cursor goes to that set, or to the
// first row when the set is not found. With no code, the cursor stays where open leaves it.
// Request errors are shown, not thrown.
void TfrmZTManager::reload(const QString &currentCode)
{
    try {
        WaitCursor wait;
        m_accounts->close();
        m_accounts->open();
        if (!currentCode.isEmpty() && !m_accounts->locate(kAccountNo, currentCode))
            m_accounts->first();
    } catch (const RequestError &error) {
        m_context.messages->error(error.message());
    }
}

void TfrmZTManager::newAccountSet()
{
    TNewZTFrm dialog(*m_context.messages, this);
    // Nothing is created unless the dialog was accepted.
    if (m_context.windows->exec(dialog) != QDialog::Accepted)
        return;
    AccountSetAdmin::Result made;
    {
        WaitCursor wait;
        made = AccountSetAdmin(*m_context.data).create(dialog.accountNo(), dialog.accountName(), dialog.companyName());
    }
    if (made.outcome != AccountSetAdmin::Outcome::Done) {
        m_context.messages->error(QStringLiteral("新建帐套出错！") + QLatin1Char('\n') + creationRefusal(made),
                                  kErrorCaption);
        return;
    }
    // Reloads with the cursor on the new set's code.
    reload(dialog.accountNo());
}

void TfrmZTManager::deleteAccountSet()
{
    // There is nothing to delete in a closed or empty list.
    if (!m_accounts->isActive() || m_accounts->isEmpty())
        return;
    const QString code = m_accounts->asString(kAccountNo);
    const QString name = m_accounts->asString(kAccountName);
    // The set this session works in; the server would refuse it as well.
    if (m_context.app && code.compare(m_context.app->AccountNo, Qt::CaseInsensitive) == 0) {
        m_context.messages->error(kInUse, kErrorCaption);
        return;
    }
    // Only an explicit Ok goes on; Cancel or closing the box keeps the set.
    if (m_context.messages->question(QStringLiteral("真的要删除<") + name + QStringLiteral(">帐套吗？"),
                                     QStringLiteral("提醒"), MessageButton::Ok | MessageButton::Cancel)
        != MessageButton::Ok)
        return;
    AccountSetAdmin::Result removed;
    {
        WaitCursor wait;
        removed = AccountSetAdmin(*m_context.data).remove(code);
    }
    // Done and Unknown both reload. InUse shows the same text as the local check. Any other
    // outcome shows the error text and keeps the list as it is.
    switch (removed.outcome) {
    case AccountSetAdmin::Outcome::Done:
    case AccountSetAdmin::Outcome::Unknown:  // gone already: the list shows it
        break;
    case AccountSetAdmin::Outcome::InUse:
        m_context.messages->error(kInUse, kErrorCaption);
        return;
    default:
        m_context.messages->error(QStringLiteral("删除帐套出错！") + QLatin1Char('\n') + removed.error, kErrorCaption);
        return;
    }
    // With no code given, reload leaves the cursor where the reopened data set puts it.
    reload();
}

void TfrmZTManager::renameAccountSet()
{
    // The code is read before the rename dialog runs; an empty list gives an empty code.
    const QString code =
        m_accounts->isActive() && !m_accounts->isEmpty() ? m_accounts->asString(kAccountNo) : QString();
    // The application record is touched only when the shared rename reports success.
    if (zq::client::renameAccountSet(*m_accounts, *m_context.messages, *m_context.windows, this)) {
        // The application record follows the new name of the session's own set.
        if (m_context.app && code.compare(m_context.app->AccountNo, Qt::CaseInsensitive) == 0)
            m_context.app->AccountName = m_accounts->asString(kAccountName);
    }
}

}  // namespace zq::client
