#include "client/frontdesk/frm_main.h"

#include "client/data/data_module.h"
#include "client/data/formats.h"
#include "client/data/messages.h"
#include "client/frontdesk/menu_rights.h"
#include "client/session/core/global.h"
#include "client/session/core/session_records.h"
#include "client/session/core/system_function_right.h"
#include "client/session/desktop_services.h"
#include "client/session/frm_start.h"

#include <QAction>
#include <QPalette>
#include <algorithm>
#include <QCloseEvent>
#include <QDate>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zq::client {

namespace {

QString text(const char *utf8) { return QString::fromUtf8(utf8); }

}  // namespace

TfrmMain::TfrmMain(UiContext &context, DesktopServices &desktop, QWidget *parent)
    : QMainWindow(parent), m_context(context), m_desktop(desktop)
{
    setObjectName(QStringLiteral("frmMain"));
    buildMenus();
    buildToolBar();

    m_boardArea = new QWidget(this);
    m_boardArea->setObjectName(QStringLiteral("boardPlaceholder"));
    m_boardArea->setAccessibleName(text("餐台"));
    m_boardArea->setAutoFillBackground(true);
    QPalette white = m_boardArea->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_boardArea->setPalette(white);
    new QVBoxLayout(m_boardArea);
    setCentralWidget(m_boardArea);

    // The operator's scope first: the menu rights are decided on its granted objects.
    TSystemFunctionRight &rights = m_context.global->SystemFunctionRight();
    rights.LoadUserScope(m_context.user->CurrentUserCode, m_context.user->CurrentUserGroups, *m_context.data);
    ApplyMenuRights(rights, *this);

    recordGeometry();
    buildQueryDropDown();
    buildStatusBar();
    setWindowTitle(m_context.app->VersionInfo.FullTitle());
}

TfrmMain::~TfrmMain() = default;

QAction *TfrmMain::addCommand(QMenu *menu, const QString &objectName, const QString &caption)
{
    auto *action = new QAction(caption, this);
    action->setObjectName(objectName);
    connect(action, &QAction::triggered, this, [this, objectName] { runCommand(objectName); });
    menu->addAction(action);
    m_commands.insert(objectName, action);
    return action;
}

void TfrmMain::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));

    m_fileMenu = bar->addMenu(text("文件"));
    m_fileMenu->setObjectName(QStringLiteral("menuFile"));
    addCommand(m_fileMenu, QStringLiteral("mnuUser"), text("用户管理"));
    addCommand(m_fileMenu, QStringLiteral("itmChangePassword"), text("更换密码"));
    addCommand(m_fileMenu, QStringLiteral("mnuSystemSet"), text("系统设置"));
    addCommand(m_fileMenu, QStringLiteral("mnuAcount"), text("帐套管理"));
    addCommand(m_fileMenu, QStringLiteral("mnuPopedom"), text("权限设置"));
    addCommand(m_fileMenu, QStringLiteral("itmExit"), text("退出"));

    m_guestMenu = bar->addMenu(text("宾客管理"));
    m_guestMenu->setObjectName(QStringLiteral("menuGuest"));
    addCommand(m_guestMenu, QStringLiteral("Action_Cust_JZ"), text("顾客结账"));
    addCommand(m_guestMenu, QStringLiteral("Action_Cust_XF"), text("增加消费"));
    addCommand(m_guestMenu, QStringLiteral("Action_Cust_KD"), text("顾客开单"));
    m_guestMenu->addSeparator();
    addCommand(m_guestMenu, QStringLiteral("Action_Cust_Ghct"), text("房台更换"));
    addCommand(m_guestMenu, QStringLiteral("Action_Cust_HB"), text("合并账单"));
    addCommand(m_guestMenu, QStringLiteral("Action_Cust_CF"), text("拆分账单"));
    m_guestMenu->addSeparator();
    addCommand(m_guestMenu, QStringLiteral("Action_Cust_KC"), text("快餐外卖"));
    addCommand(m_guestMenu, QStringLiteral("Action_Cust_GZJS"), text("挂账结算"));
    addCommand(m_guestMenu, QStringLiteral("itmReservations"), text("预定管理"));
    addCommand(m_guestMenu, QStringLiteral("itmMembers"), text("会员管理"));

    m_businessMenu = bar->addMenu(text("营业设置"));
    m_businessMenu->setObjectName(QStringLiteral("menuBusiness"));
    addCommand(m_businessMenu, QStringLiteral("itmShiftHandover"), text("交班管理"));
    addCommand(m_businessMenu, QStringLiteral("itmRoomsAndTables"), text("房台设置"));
    addCommand(m_businessMenu, QStringLiteral("itmDishes"), text("酒菜设置"));
    addCommand(m_businessMenu, QStringLiteral("itmOptions"), text("选项..."));

    m_queryMenu = bar->addMenu(text("营业查询"));
    m_queryMenu->setObjectName(QStringLiteral("menuQuery"));
    addCommand(m_queryMenu, QStringLiteral("itmDailyBusiness"), text("日营业查询"));
    addCommand(m_queryMenu, QStringLiteral("itmCheckoutBills"), text("结账单查询"));
    addCommand(m_queryMenu, QStringLiteral("itmDishRanking"), text("菜品消费排行"));

    m_helpMenu = bar->addMenu(text("帮助"));
    m_helpMenu->setObjectName(QStringLiteral("menuHelp"));
    addCommand(m_helpMenu, QStringLiteral("itmHomePage"), text("访问主页"));
    addCommand(m_helpMenu, QStringLiteral("itmAbout"), text("关于"));
}

QAction *TfrmMain::addToolCommand(const QString &objectName, const QString &caption, const QString &routine,
                                  QStyle::StandardPixmap icon)
{
    auto *action = new QAction(style()->standardIcon(icon), caption, this);
    action->setObjectName(objectName);
    connect(action, &QAction::triggered, this, [this, routine] { runCommand(routine); });
    m_toolBar->addAction(action);
    if (QWidget *button = m_toolBar->widgetForAction(action)) {
        button->setObjectName(objectName);
        button->setAccessibleName(caption);
    }
    m_commands.insert(objectName, action);
    return action;
}

void TfrmMain::buildToolBar()
{
    m_toolBar = new QToolBar(text("工具栏"), this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(32, 32));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    // The table commands' buttons run the routines themselves rather than through the actions,
    // so they stay clickable whatever the actions' state; each routine checks the table itself.
    addToolCommand(QStringLiteral("btnCust_KD"), text("顾客开单"), QStringLiteral("Action_Cust_KD"),
                   QStyle::SP_FileIcon);
    addToolCommand(QStringLiteral("btnCust_XF"), text("增加消费"), QStringLiteral("Action_Cust_XF"),
                   QStyle::SP_FileDialogNewFolder);
    addToolCommand(QStringLiteral("btnCust_JZ"), text("顾客结账"), QStringLiteral("Action_Cust_JZ"),
                   QStyle::SP_DialogApplyButton);
    m_toolBar->addSeparator();
    addToolCommand(QStringLiteral("btnCust_KC"), text("快餐外卖"), QStringLiteral("Action_Cust_KC"),
                   QStyle::SP_DialogSaveButton);
    addToolCommand(QStringLiteral("btnCust_GZJS"), text("挂账结算"), QStringLiteral("Action_Cust_GZJS"),
                   QStyle::SP_FileDialogInfoView);
    addToolCommand(QStringLiteral("btnReservations"), text("预定管理"), QStringLiteral("itmReservations"),
                   QStyle::SP_FileDialogContentsView);
    addToolCommand(QStringLiteral("btnCust_Ghct"), text("转台处理"), QStringLiteral("Action_Cust_Ghct"),
                   QStyle::SP_ArrowRight);
    addToolCommand(QStringLiteral("btnCust_HB"), text("合并账单"), QStringLiteral("Action_Cust_HB"),
                   QStyle::SP_ArrowUp);
    addToolCommand(QStringLiteral("btnCust_CF"), text("拆分账单"), QStringLiteral("Action_Cust_CF"),
                   QStyle::SP_ArrowDown);

    // "营业查询" only opens its drop-down; the entries are filled in once the window is made.
    auto *queries = new QAction(style()->standardIcon(QStyle::SP_FileDialogListView), text("营业查询"), this);
    queries->setObjectName(QStringLiteral("btnQueries"));
    m_queryDropDown = new QMenu(this);
    m_queryDropDown->setObjectName(QStringLiteral("menuQueryDropDown"));
    m_toolBar->addAction(queries);
    if (auto *button = qobject_cast<QToolButton *>(m_toolBar->widgetForAction(queries))) {
        button->setObjectName(queries->objectName());
        button->setAccessibleName(queries->text());
        button->setMenu(m_queryDropDown);
        button->setPopupMode(QToolButton::InstantPopup);
    }
    m_commands.insert(queries->objectName(), queries);

    addToolCommand(QStringLiteral("btnMembers"), text("会员管理"), QStringLiteral("itmMembers"),
                   QStyle::SP_DirHomeIcon);
    m_toolBar->addSeparator();
    addToolCommand(QStringLiteral("btnExit"), text("退出系统"), QStringLiteral("itmExit"),
                   QStyle::SP_DialogCloseButton);
}

void TfrmMain::buildQueryDropDown()
{
    // A copy, so that the drop-down follows the menu as it is when the window is made: one entry
    // per menu entry, its name with "1" added, running the same routine.
    for (QAction *entry : m_queryMenu->actions()) {
        if (entry->isSeparator()) {
            m_queryDropDown->addSeparator();
            continue;
        }
        auto *copy = new QAction(entry->icon(), entry->text(), m_queryDropDown);
        const QString routine = entry->objectName();
        copy->setObjectName(routine + QLatin1Char('1'));
        copy->setVisible(entry->isVisible());
        connect(copy, &QAction::triggered, this, [this, routine] { runCommand(routine); });
        m_queryDropDown->addAction(copy);
        m_commands.insert(copy->objectName(), copy);
    }
}

void TfrmMain::buildStatusBar()
{
    auto panel = [this](const char *name, int width, const QString &caption) {
        auto *label = new QLabel(caption, this);
        label->setObjectName(QString::fromLatin1(name));
        label->setFixedWidth(width);
        label->setFrameShape(QFrame::StyledPanel);
        label->setAccessibleName(caption);
        statusBar()->addWidget(label);
        return label;
    };
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    m_accountPanel = panel("pnlAccount", 180, text("帐套：") + m_context.app->AccountName);
    m_operatorPanel = panel("pnlOperator", 120, text("操作员：") + m_context.user->CurrentUserName);
    m_datePanel = panel("pnlDate", 110, text("时间：") + dateText(QDate::currentDate()));
}

void TfrmMain::recordGeometry()
{
    // The window opens at its designed client size (below the menu bar), centred where it fits.
    const int menuHeight = menuBar()->sizeHint().height();
    resize(kDesignedClientWidth, kDesignedClientHeight + menuHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.left() + std::max(0, (available.width() - width()) / 2),
             available.top() + std::max(0, (available.height() - height()) / 2));
    }
    // The list windows place and size themselves from these.
    TNetCardInfo &app = *m_context.app;
    app.MainTop = y() + 15;
    app.MainLeft = x();
    app.MainClientHeight = height() - menuHeight - 50;
    app.MainClientWidth = width() - 20;
}

QAction *TfrmMain::command(const QString &objectName) const
{
    return m_commands.value(objectName, nullptr);
}

QToolButton *TfrmMain::toolButton(const QString &objectName) const
{
    QAction *action = command(objectName);
    return action ? qobject_cast<QToolButton *>(m_toolBar->widgetForAction(action)) : nullptr;
}

void TfrmMain::setCommandHandler(const QString &routine, std::function<void()> handler)
{
    m_handlers.insert(routine, std::move(handler));
}

void TfrmMain::runCommand(const QString &routine)
{
    if (const auto handler = m_handlers.constFind(routine); handler != m_handlers.constEnd() && *handler) {
        (*handler)();
        return;
    }
    if (routine == QLatin1String("itmExit"))
        close();
    else if (routine == QLatin1String("itmHomePage"))
        openHomePage();
    else if (routine == QLatin1String("itmAbout"))
        showAbout();
}

void TfrmMain::openHomePage()
{
    m_desktop.openUrl(m_context.app->VersionInfo.HomePage);
}

void TfrmMain::showAbout()
{
    // The splash picture again, this time one the user may click away.
    TfrmStart about(m_context.app->VersionInfo, this);
    about.setClosable(true);
    m_context.windows->exec(about);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    const MessageButton answer =
        m_context.messages->question(text("确实要退出系统吗？"), text("退出系统"), MessageButton::Yes | MessageButton::No);
    if (answer != MessageButton::Yes) {
        event->ignore();
        return;
    }
    // Both server instances are freed now rather than whenever the program gets round to it.
    m_context.data->disconnect();
    event->accept();
}

}  // namespace zq::client
