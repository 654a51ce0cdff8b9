/*
 * The front desk's main window: menus, a toolbar, the table board with the consumption grid under
 * it, and a side panel with a room filter, quick lookup and state legend. Every menu entry,
 * toolbar button and tile double-click reaches runCommand by routine name. There a registered
 * handler wins first, then the administration commands, then a fixed list. The board is read on
 * first show from CY_HouseTable using m_boardQuery. Tile states are mirrored into m_counts and the
 * legend's count labels through moveTile. A BoardWatch, when the data module gives one, queues
 * other workstations' changes, which are applied once no dialog or popup is open. After a table
 * command, tiles are changed in place from its result, or the whole board is read again.
 */
#include "client/frontdesk/frm_main.h"

#include "client/data/board_watch.h"

#include "client/data/data_module.h"
#include "client/data/formats.h"
#include "client/data/messages.h"
#include "client/data/services.h"
#include "client/framework/data_grid.h"
#include "client/framework/frm_root.h"
#include "client/framework/safe_application.h"
#include "client/frontdesk/bill_commands.h"
#include "client/frontdesk/frm_cust_gh.h"
#include "client/frontdesk/frm_cust_hb.h"
#include "client/frontdesk/frm_cust_jz.h"
#include "client/frontdesk/frm_cust_kd.h"
#include "client/frontdesk/frm_cust_xf.h"
#include "client/frontdesk/frm_yd.h"
#include "client/frontdesk/menu_rights.h"
#include "client/frontdesk/operations/consumption.h"
#include "client/frontdesk/table_board.h"
#include "client/frontdesk/table_tile.h"
#include "client/masterdata/frm_fang_tai_set.h"
#include "client/masterdata/frm_hp.h"
#include "client/masterdata/frm_vip.h"
#include "client/masterdata/pub_project_frm.h"
#include "client/queries/frm_rpt_xs.h"
#include "client/session/admin_commands.h"
#include "client/session/client_folder.h"
#include "client/session/core/global.h"
#include "client/session/core/session_records.h"
#include "client/session/core/system_function_right.h"
#include "client/session/desktop_services.h"
#include "client/session/frm_start.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zq::client {

namespace {

// Turns a UTF-8 literal into a QString for the Chinese captions below.
QString text(const char *utf8) { return QString::fromUtf8(utf8); }

// The commands that act on an occupied table; "顾客开单" is their opposite.
const char *const kOccupiedTableCommands[] = {"Action_Cust_JZ", "Action_Cust_XF", "Action_Cust_Ghct",
                                              "Action_Cust_HB", "Action_Cust_CF", "itmModifyRegistration"};

}  // namespace

TfrmMain::TfrmMain(UiContext &context, DesktopServices &desktop, QWidget *parent)
    : QMainWindow(parent), m_context(context), m_desktop(desktop)
{
    setObjectName(QStringLiteral("frmMain"));
    buildMenus();
    buildToolBar();

    buildBoardArea();
    // The tile menu reuses the QAction objects made in buildMenus, looked up by object name, so it
    // must be built after them.
    buildTileMenu();

    // The operator's scope first: the menu rights are decided on its granted objects.
    TSystemFunctionRight &rights = m_context.global->SystemFunctionRight();
    rights.LoadUserScope(m_context.user->CurrentUserCode, m_context.user->CurrentUserGroups, *m_context.data);
    ApplyMenuRights(rights, *this);

    recordGeometry();
    // Built after the rights are applied, so each copied entry takes the visibility its menu entry
    // has at that moment.
    buildQueryDropDown();
    buildStatusBar();
    setWindowTitle(m_context.app->VersionInfo.FullTitle());
    // Registers handlers that runRoutine consults first, so these routines never reach its fixed
    // list.
    wireTableCommands();

    // The notice carries a numeric id while tiles are looked up by their string ID. A table not on
    // the board under the current filter is ignored.
    connect(this, &TfrmMain::tableReservedNotice, this, [this](qint64 tableId) {
        if (TFrameItem *tile = tileById(QString::number(tableId)))
            moveTile(tile, tableReserved());
    });
    // Another workstation's changes show only when the board is read again.
    auto *refresh = new QAction(text("刷新"), this);
    refresh->setObjectName(QStringLiteral("actRefreshBoard"));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    refresh->setShortcutContext(Qt::WindowShortcut);
    connect(refresh, &QAction::triggered, this, &TfrmMain::refreshBoard);
    addAction(refresh);
    // Before the guest menu opens, its actions are enabled or disabled for the tile selected at
    // that moment.
    connect(m_guestMenu, &QMenu::aboutToShow, this, &TfrmMain::UpdateCommandStates);
}

TfrmMain::~TfrmMain() = default;

// The action's object name is also its routine. m_commands keys it by that name, and a later
// insert with the same name replaces the earlier entry.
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

// Unlike addCommand, the action's name (such as "btnCust_KD") differs from the routine it runs
// ("Action_Cust_KD"). The tool button gets the action's name and caption, so it can be found both
// as a widget and through command().
QAction *TfrmMain::addToolCommand(const QString &objectName, const QString &caption, const QString &routine,
                                  QStyle::StandardPixmap icon)
{
    auto *action = new QAction(style()->standardIcon(icon), caption, this);
    action->setObjectName(objectName);
    connect(action, &QAction::triggered, this, [this, routine] { runCommand(routine); });
    m_toolBar->addAction(action);
    // widgetForAction gives the button the toolbar made for the action; without one, only the
    // action carries the name.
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
    // With the toggle action disabled, the toolbar cannot be hidden from the window's context
    // menu.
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
    // Registered like the other commands, so command("btnQueries") and toolButton("btnQueries")
    // find it.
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
    // Each panel is a fixed-width framed label added to the status bar from left to right, in the
    // order the calls below make them.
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
    // The date is read once here; nothing in this window updates it afterwards.
    m_datePanel = panel("pnlDate", 110, text("时间：") + dateText(QDate::currentDate()));
}

void TfrmMain::recordGeometry()
{
    // The window opens at its designed client size (below the menu bar), centred where it fits.
    const int menuHeight = menuBar()->sizeHint().height();
    resize(kDesignedClientWidth, kDesignedClientHeight + menuHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // std::max(0, …) keeps the window's top-left inside the available area when the window is
        // larger than the screen. For example, a 1024-wide area and a 1200-wide window give an
        // offset of 0 rather than -88.
        move(available.left() + std::max(0, (available.width() - width()) / 2),
             available.top() + std::max(0, (available.height() - height()) / 2));
    }
    // The list windows place and size themselves from these.
    TNetCardInfo &app = *m_context.app;
    // Worked example: a window at y=100, 625 high with a 25-pixel menu bar, gives MainTop 115 and
    // MainClientHeight 550. A width of 900 gives MainClientWidth 880.
    app.MainTop = y() + 15;
    app.MainLeft = x();
    app.MainClientHeight = height() - menuHeight - 50;
    app.MainClientWidth = width() - 20;
}

// Unknown names give nullptr rather than a default-made entry.
QAction *TfrmMain::command(const QString &objectName) const { return m_commands.value(objectName, nullptr); }

QToolButton *TfrmMain::toolButton(const QString &objectName) const
{
    QAction *action = command(objectName);
    // nullptr both for an unknown name and for a command with no tool button, such as a menu-only
    // entry.
    return action ? qobject_cast<QToolButton *>(m_toolBar->widgetForAction(action)) : nullptr;
}

void TfrmMain::setCommandHandler(const QString &routine, std::function<void()> handler)
{
    // A later call for the same routine replaces the earlier handler. An empty function is stored,
    // but runRoutine skips it and falls through.
    m_handlers.insert(routine, std::move(handler));
}

void TfrmMain::runCommand(const QString &routine)
{
    // Every command the cashier starts ends here when the server fails under it, whichever
    // window it opened: the reason is told and the board stays.
    runGuarded(m_context.messages, [&] { runRoutine(routine); });
}

void TfrmMain::runRoutine(const QString &routine)
{
    // A found but empty handler does not count, so the routine goes on to the administration
    // commands and the fixed list.
    if (const auto handler = m_handlers.constFind(routine); handler != m_handlers.constEnd() && *handler) {
        (*handler)();
        return;
    }
    // A true answer means that routine was handled there, and nothing below runs for it.
    if (runAdministrationCommand(routine, m_context, ClientFolder::locate(), this))
        return;
    // A routine matched by none of these does nothing.
    if (routine == QLatin1String("itmExit"))
        close();
    else if (routine == QLatin1String("itmHomePage"))
        openHomePage();
    else if (routine == QLatin1String("itmAbout"))
        showAbout();
    else if (routine == QLatin1String("itmMembers"))
        openMembers();
    else if (routine == QLatin1String("itmRoomsAndTables"))
        showModalWindow<TFrmFangTaiSet>(m_context, m_context, this);
    else if (routine == QLatin1String("itmDishes"))
        showModalWindow<TfrmHp>(m_context, m_context, this);
    else if (routine == QLatin1String("itmOptions"))
        showModalWindow<TPub_ProjectFrm>(m_context, m_context, this);
}

void TfrmMain::openMembers() { showModalWindow<TfrmVip>(m_context, m_context, this); }

void TfrmMain::openHomePage() { m_desktop.openUrl(m_context.app->VersionInfo.HomePage); }

void TfrmMain::showAbout()
{
    // The splash picture again, this time one the user may click away.
    TfrmStart about(m_context.app->VersionInfo, this);
    // The same window class as the splash, but here it waits in exec until the user closes it.
    about.setClosable(true);
    m_context.windows->exec(about);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    const MessageButton answer = m_context.messages->question(text("确实要退出系统吗？"), text("退出系统"),
                                                              MessageButton::Yes | MessageButton::No);
    // Any answer other than Yes, including closing the question box, keeps the window open.
    if (answer != MessageButton::Yes) {
        event->ignore();
        return;
    }
    // Both server instances are freed now rather than whenever the program gets round to it.
    m_context.data->disconnect();
    event->accept();
}

// ---- the board

void TfrmMain::buildBoardArea()
{
    m_boardArea = new QWidget(this);
    m_boardArea->setObjectName(QStringLiteral("boardArea"));
    auto *outer = new QHBoxLayout(m_boardArea);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    m_board = new TableBoard(m_boardArea);
    // Connected before any tile exists, so every tile the board creates, on each rebuild, gets its
    // signals through wireTile.
    connect(m_board, &TableBoard::tileCreated, this, &TfrmMain::wireTile);
    left->addWidget(m_board, 1);

    m_consumptionCaption = new QLabel(text("消费清单如下："), m_boardArea);
    m_consumptionCaption->setObjectName(QStringLiteral("lblConsumption"));
    m_consumptionCaption->setFrameShape(QFrame::StyledPanel);
    left->addWidget(m_consumptionCaption);

    m_consumption = new DataGrid(m_boardArea);
    m_consumption->setObjectName(QStringLiteral("grdConsumption"));
    tellGridErrors(*m_consumption, *m_context.messages);
    m_consumption->setAccessibleName(text("消费清单"));
    m_consumption->setFixedHeight(162);
    m_consumption->setTitleSortEnabled(false);
    // The first column's footer shows the caption "合计", and the SL and cJE footers sum their
    // columns. Lines with quantities 2 and 3 and amounts 20 and 45 show 5 and 65 in the footer.
    GridColumn total(QStringLiteral("aBH"), text("商品编号"), 76);
    total.footer = FooterKind::Text;
    total.footerText = text("合计");
    m_consumption->setColumns({total,
                               {QStringLiteral("aPM"), text("商品名称"), 156},
                               {QStringLiteral("aDW"), text("单位"), 50},
                               {QStringLiteral("DJ"), text("单价"), 71},
                               {QStringLiteral("NSL"), text("折扣"), 51},
                               {QStringLiteral("SL"), text("数量"), 76, {}, FooterKind::Sum},
                               {QStringLiteral("cJE"), text("金额"), 65, {}, FooterKind::Sum},
                               {QStringLiteral("RQ"), text("消费时间"), 132},
                               {QStringLiteral("S1"), text("备注"), 311}});
    m_consumption->setFooterVisible(true);
    left->addWidget(m_consumption);

    outer->addLayout(left, 1);
    outer->addWidget(buildSidePanel());
    setCentralWidget(m_boardArea);
}

QWidget *TfrmMain::buildSidePanel()
{
    auto *panel = new QWidget(m_boardArea);
    panel->setObjectName(QStringLiteral("pnlRight"));
    panel->setFixedWidth(167);
    auto *column = new QVBoxLayout(panel);

    auto *roomCaption = new QLabel(text("选择房间"), panel);
    m_roomList = new QComboBox(panel);
    m_roomList->setObjectName(QStringLiteral("cbbHouse"));
    m_roomList->setAccessibleName(text("选择房间"));
    roomCaption->setBuddy(m_roomList);
    column->addWidget(roomCaption);
    column->addWidget(m_roomList);
    // Index -1 arrives when the list is cleared; it is ignored. fillRoomList and lookUpTable also
    // block these signals, so only a user's choice reads the board here.
    connect(m_roomList, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            filterByRoom(m_roomList->itemText(index));
    });

    auto *lookupCaption = new QLabel(text("速查台位："), panel);
    m_quickLookup = new QLineEdit(panel);
    m_quickLookup->setObjectName(QStringLiteral("edtQuickLookup"));
    m_quickLookup->setAccessibleName(text("速查台位："));
    lookupCaption->setBuddy(m_quickLookup);
    column->addWidget(lookupCaption);
    column->addWidget(m_quickLookup);
    connect(m_quickLookup, &QLineEdit::returnPressed, this, [this] { lookUpTable(m_quickLookup->text()); });

    column->addWidget(new QLabel(text("点击状态过滤"), panel));
    const QStringList captions = legendCaptions();
    for (qsizetype i = 0; i < captions.size(); ++i) {
        const QString caption = captions[i];
        const QString state = stateOfLegend(caption);
        // A legend caption whose state is empty stands for all tables and uses allTablesColor();
        // every other caption takes the colour of its state.
        const QColor colour = state.isEmpty() ? allTablesColor() : *stateColor(state);
        auto *row = new QHBoxLayout;
        auto *entry = new QPushButton(caption, panel);
        // Buttons and count labels are named by position ("btnLegend0", "lblCount0", …) and kept
        // in m_legend and m_countLabels by caption.
        entry->setObjectName(QStringLiteral("btnLegend%1").arg(i));
        entry->setAccessibleName(caption);
        entry->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none; "
                                            "padding: 4px; }")
                                 .arg(colour.name()));
        auto *count = new QLabel(QStringLiteral("0"), panel);
        count->setObjectName(QStringLiteral("lblCount%1").arg(i));
        count->setAccessibleName(caption);
        row->addWidget(entry, 1);
        row->addWidget(count);
        column->addLayout(row);
        m_legend.insert(caption, entry);
        m_countLabels.insert(caption, count);
        connect(entry, &QPushButton::clicked, this, [this, caption] { filterByState(caption); });
    }
    column->addStretch(1);
    return panel;
}

void TfrmMain::buildTileMenu()
{
    m_tileMenu = new QMenu(this);
    m_tileMenu->setObjectName(QStringLiteral("menuTile"));
    // These are the same QAction objects as in the guest menu, so UpdateCommandStates enables or
    // disables both menus at once.
    for (const char *name : {"Action_Cust_JZ", "Action_Cust_XF", "Action_Cust_KD"})
        m_tileMenu->addAction(command(QString::fromLatin1(name)));
    m_tileMenu->addSeparator();
    // Nothing is bound to it; it only follows the occupied-table commands.
    auto *modify = new QAction(text("修改登记"), this);
    modify->setObjectName(QStringLiteral("itmModifyRegistration"));
    m_tileMenu->addAction(modify);
    // Registered so that UpdateCommandStates enables it together with the occupied-table commands
    // listed at the top of this file.
    m_commands.insert(modify->objectName(), modify);
    for (const char *name : {"Action_Cust_Ghct", "Action_Cust_HB", "Action_Cust_CF"})
        m_tileMenu->addAction(command(QString::fromLatin1(name)));
    connect(m_tileMenu, &QMenu::aboutToShow, this, &TfrmMain::UpdateCommandStates);
}

QPushButton *TfrmMain::legendEntry(const QString &caption) const { return m_legend.value(caption, nullptr); }
QLabel *TfrmMain::countLabel(const QString &caption) const { return m_countLabels.value(caption, nullptr); }

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The board is read only on the first show; m_boardLoaded is set inside loadBoard, so later
    // shows read nothing.
    if (!m_boardLoaded)
        loadBoard();
}

void TfrmMain::loadBoard()
{
    m_boardLoaded = true;
    // The grid shows the shared CY_KD dataset. loadConsumptionList fills it for the selected tile,
    // and checkOut closes it.
    m_consumption->setDataSet(&m_context.data->CY_KD());
    // The counts are reset and shown as zero before the board is read, so a read that fails leaves
    // zeros rather than stale numbers.
    m_counts.reset();
    showCounts();
    BuildBoard(TableStates::allTables());
    fillRoomList();
    readStatusCounts();
    // Started last, so changes reported by the watch apply to a board that has already been read.
    startBoardWatch();
}

void TfrmMain::startBoardWatch()
{
    // A second call keeps the existing watch and adds no second set of connections.
    if (m_watch)
        return;
    // Without a watch the board still works as before: F5 reads it again.
    m_watch = m_context.data->watchBoard();
    if (!m_watch)
        return;
    connect(m_watch.get(), &BoardWatch::tablesChanged, this, &TfrmMain::tablesChangedElsewhere);
    connect(m_watch.get(), &BoardWatch::everythingChanged, this, [this] {
        m_deferredAll = true;
        applyDeferredChanges();
    });
}

// Ids are gathered in a set, so a table reported by several notices is handled once.
void TfrmMain::tablesChangedElsewhere(const QList<qint64> &ids)
{
    for (const qint64 id : ids)
        m_deferredIds.insert(id);
    applyDeferredChanges();
}

void TfrmMain::applyDeferredChanges()
{
    if (m_deferredIds.isEmpty() && !m_deferredAll)
        return;
    // While a modal dialog or popup is open, the queue is only kept and checked again every 200
    // ms. New notices keep adding to it, so the board does not change under an open dialog or
    // menu.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        QTimer::singleShot(200, this, &TfrmMain::applyDeferredChanges);
        return;
    }
    // The queue is emptied before the reads, so notices arriving during them wait for the next
    // pass instead of being lost.
    const QSet<qint64> ids = std::exchange(m_deferredIds, {});
    bool readAgain = std::exchange(m_deferredAll, false);
    TableStates states(frontDeskContext());
    TFrameItem *selected = selectedTile();
    bool selectedChanged = false;
    for (const qint64 id : ids) {
        // Once a full read is decided, the remaining ids cannot change anything.
        if (readAgain)
            break;
        TFrameItem *tile = tileById(QString::number(id));
        const std::optional<TableRow> row = states.findById(id);
        if (!row) {
            // Gone, or unreadable now: the board as it is.
            readAgain = tile != nullptr;
            continue;
        }
        // Whether the board's filter shows the table: a tile to add, or one to take away.
        const QVariant room = m_boardQuery.params.value(QStringLiteral("room"));
        const QVariant state = m_boardQuery.params.value(QStringLiteral("state"));
        // An absent parameter means no filter. With the room "大厅" as filter, a table whose houseMc
        // is "包间" is not shown.
        const bool shown = (!room.isValid() || row->houseMc == room.toString())
            && (!state.isValid() || row->status == state.toString());
        // Cases: shown with no tile means a tile to add; a tile no longer shown means one to
        // remove. Both need a full read. Not shown and no tile needs nothing.
        if (!tile || !shown) {
            readAgain = readAgain || shown || tile != nullptr;
            continue;
        }
        // A tile already showing this state, bill number and main table is left alone.
        if (tile->Status == row->status && tile->DJBH == row->djbh && tile->MasterBH == row->masterBh)
            continue;
        showTable(*row);
        // The selected tile is selected again at the end, so its consumption list and the command
        // states follow the new state.
        selectedChanged = selectedChanged || tile == selected;
    }
    if (readAgain) {
        refreshBoard();
        return;
    }
    if (selectedChanged)
        SelectTile(selected);
}

void TfrmMain::fillRoomList()
{
    QStringList rooms;
    try {
        rooms = TableStates(frontDeskContext()).rooms();
        // m_roomsRead stays false after a failure, so refreshBoard tries the rooms again.
        m_roomsRead = true;
    } catch (const DataError &error) {
        // The board works without the rooms; F5 reads them again.
        m_roomsRead = false;
        m_context.messages->error(error.message());
    }
    // Filling and choosing "全部" here is no user's choice: the board was just built.
    const QSignalBlocker quiet(m_roomList);
    m_roomList->clear();
    // The first entry is always allRoomsEntry(); after a failed read it is the only one.
    m_roomList->addItem(allRoomsEntry());
    m_roomList->addItems(rooms);
    m_roomList->setCurrentIndex(0);
}

void TfrmMain::readStatusCounts()
{
    // Counts the server cannot give show as none; F5 reads them again.
    m_counts.setFromRows(TableStates(frontDeskContext()).statusCounts().value_or(QVector<QPair<QString, qint64>>()));
    showCounts();
}

void TfrmMain::showCounts()
{
    for (const QString &caption : legendCaptions()) {
        if (QLabel *label = m_countLabels.value(caption))
            label->setText(QString::number(m_counts.count(stateOfLegend(caption))));
    }
}

void TfrmMain::moveStatusCount(const QString &from, const QString &to)
{
    // Moves one table from the old state's count to the new one; for example, occupied to free
    // lowers the first and raises the second.
    m_counts.move(from, to);
    showCounts();
}

void TfrmMain::BuildBoard(const BoardQuery &query)
{
    // Stored before the read, so F5 and the deferred changes use the same query even if this read
    // fails.
    m_boardQuery = query;
    ClientDataSet &rows = m_context.data->CY_HouseTable();
    // The tiles stay as they are while the rows are read; a read that fails leaves no tile.
    bool read = false;
    {
        // The guard also runs when reloadDataSet throws; the board is emptied and the exception
        // continues to the caller.
        const auto emptyUnlessRead = qScopeGuard([&] {
            if (!read)
                m_board->clear();
        });
        read = reloadDataSet(rows, query.statement, true, query.params);
    }
    if (!read)
        return;
    // The tables come a packet at a time. A server lost after the first leaves the tiles read so
    // far on the board, working, and the cashier is told why the others are missing.
    std::optional<QString> failure;
    try {
        m_board->rebuild(rows);
    } catch (const DataError &error) {
        failure = error.message();
    }
    // Every tile that was made is recoloured and captioned, also after a partial rebuild.
    for (TFrameItem *tile : m_board->tiles())
        ShowTileStatus(tile, tile->Status);
    if (failure)
        m_context.messages->error(*failure);
}

void TfrmMain::wireTile(TFrameItem *tile)
{
    // Both a left click and a right press select the tile, so the context menu that follows acts
    // on the tile under the mouse.
    connect(tile, &TFrameItem::clicked, this, &TfrmMain::SelectTile);
    connect(tile, &TFrameItem::doubleClicked, this, &TfrmMain::tileDoubleClicked);
    connect(tile, &TFrameItem::rightPressed, this, &TfrmMain::SelectTile);
    tile->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tile, &QWidget::customContextMenuRequested, this,
            [this, tile](const QPoint &at) { m_tileMenu->popup(tile->mapToGlobal(at)); });
}

void TfrmMain::ShowTileStatus(TFrameItem *tile, const QString &state)
{
    if (!tile)
        return;
    tile->Status = state;
    // A free table carries no bill, so its bill number, main-table number and joint-bill marker
    // are cleared. The counts are not touched here; moveTile handles them.
    if (state == tableFree()) {
        tile->DJBH.clear();
        tile->MasterBH.clear();
        tile->setMarkerVisible(false);
    }
    // A state with no colour of its own keeps the caption's previous colour.
    if (const auto colour = stateColor(state))
        tile->setCaptionColor(*colour);
    tile->setCaption(tileCaption(tile->BH, tile->housemc, state));
}

StateWriteResult TfrmMain::StoreTileStatus(TFrameItem *tile, const QString &state, const QString &billNumber)
{
    // The row as this tile shows it; store compares it with the server's row to refuse a write
    // over another workstation's change.
    const TableRow seen = tile->row();
    TableStates states(frontDeskContext());
    const StateWriteResult result = states.store(seen, state, billNumber);
    if (result == StateWriteResult::Refused) {
        refreshBoard();
        return result;
    }
    // A write the server could not take leaves the tile as the user asked, as every statement
    // of the front desk does; only a write refused for another workstation's change is undone.
    const TableStateChange change = TableStates::storeChange(seen, state, billNumber);
    tile->DJBH = change.djbh;
    tile->MasterBH = change.masterBh;
    moveTile(tile, state);
    return result;
}

void TfrmMain::moveTile(TFrameItem *tile, const QString &state)
{
    if (!tile)
        return;
    // The counts must move before ShowTileStatus overwrites tile->Status, because the old state is
    // read from it.
    moveStatusCount(tile->Status, state);
    ShowTileStatus(tile, state);
}

void TfrmMain::showTable(const TableRow &table)
{
    TFrameItem *tile = tileById(QString::number(table.id));
    // A table not on the board, because of the filter or because it was never there, changes
    // nothing, not even the counts.
    if (!tile)
        return;
    tile->DJBH = table.djbh;
    tile->MasterBH = table.masterBh;
    moveTile(tile, table.status);
}

void TfrmMain::showBoardChange(const BoardChange &change)
{
    switch (change.outcome) {
    case BoardChange::Outcome::None:
        return;
    case BoardChange::Outcome::Reread:
        refreshBoard();
        return;
    case BoardChange::Outcome::Written:
        for (const TableRow &table : change.tables)
            showTable(table);
        // A selectId of 0 selects nothing, and a selected table not on the board is skipped.
        if (change.selectId != 0) {
            if (TFrameItem *tile = tileById(QString::number(change.selectId)))
                SelectTile(tile);
        }
        return;
    }
}

void TfrmMain::SelectTile(TFrameItem *tile)
{
    if (!tile)
        return;
    const QVector<TFrameItem *> &tiles = m_board->tiles();
    QVector<TileKey> keys;
    keys.reserve(tiles.size());
    int selected = -1;
    // keys and tiles share their indexes; selected stays -1 when the tile is not among the board's
    // tiles.
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        keys.append({tiles[i]->BH, tiles[i]->MasterBH});
        if (tiles[i] == tile)
            selected = int(i);
    }
    // One marker flag per tile, in the same order, used below by index.
    const QVector<bool> markers = jointBillMarkers(keys, selected);
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        tiles[i]->setFrameVisible(tiles[i] == tile);
        tiles[i]->setMarkerVisible(markers[i]);
    }
    // The consumption grid is reloaded for this tile's bill and table.
    loadConsumptionOf(tile->DJBH, tile->BH);
    m_consumptionCaption->setText(tile->BH + text(" 餐台消费清单如下："));
    UpdateCommandStates();
}

void TfrmMain::loadConsumptionOf(const QString &billNumber, const QString &tableBh)
{
    loadConsumptionList(*m_context.data, billNumber, tableBh);
}

void TfrmMain::UpdateCommandStates()
{
    const TFrameItem *tile = selectedTile();
    if (!tile)
        return;
    // For a state for which occupiedCommandsEnabled has no answer, the actions keep their current
    // enabled state. For an occupied table, "顾客开单" is disabled and the six occupied-table commands
    // are enabled; otherwise it is the other way round.
    const std::optional<bool> occupied = occupiedCommandsEnabled(tile->Status);
    if (!occupied)
        return;
    if (QAction *open = command(QStringLiteral("Action_Cust_KD")))
        open->setEnabled(!*occupied);
    for (const char *name : kOccupiedTableCommands) {
        if (QAction *action = command(QString::fromLatin1(name)))
            action->setEnabled(*occupied);
    }
}

void TfrmMain::tileDoubleClicked(TFrameItem *tile)
{
    // A double-click on a tile in any other state does nothing.
    if (tile->Status == tableFree() || tile->Status == tableReserved())
        runCommand(QStringLiteral("Action_Cust_KD"));
    else if (tile->Status == tableOccupied())
        runCommand(QStringLiteral("Action_Cust_XF"));
}

TFrameItem *TfrmMain::tileByBh(const QString &bh) const { return m_board->tileByBh(bh); }

QVector<TFrameItem *> TfrmMain::tilesNumbered(const QStringList &numbers) const
{
    QVector<TFrameItem *> found;
    for (TFrameItem *tile : m_board->tiles()) {
        // Every tile whose number is in the list is returned, so a number with several tiles gives
        // all of them.
        if (numbers.contains(tile->BH))
            found.append(tile);
    }
    return found;
}

TFrameItem *TfrmMain::onBoard(TFrameItem *tile, const QString &id) const
{
    // Gives back a tile remembered before a dialog only when it is still one of the board's tiles
    // and still has the ID recorded then.
    return tile && tile->ID == id && m_board->tiles().contains(tile) ? tile : nullptr;
}
TFrameItem *TfrmMain::tileById(const QString &id) const { return m_board->tileById(id); }
TFrameItem *TfrmMain::selectedTile() const { return m_board->selectedTile(); }

std::optional<TableRow> TfrmMain::selectedTable() const
{
    if (const TFrameItem *tile = selectedTile())
        return tile->row();
    return std::nullopt;
}

void TfrmMain::refreshBoard()
{
    // The rooms are read again only after an earlier read of them failed.
    if (!m_roomsRead)
        fillRoomList();
    BuildBoard(m_boardQuery);
    readStatusCounts();
}

void TfrmMain::filterByRoom(const QString &roomEntry) { BuildBoard(roomFilterQuery(roomEntry)); }

void TfrmMain::filterByState(const QString &legendCaption) { BuildBoard(stateFilterQuery(legendCaption)); }

void TfrmMain::lookUpTable(const QString &bh)
{
    // An empty entry or a number the server does not find changes nothing, with no message.
    if (bh.isEmpty())
        return;
    const std::optional<TableRow> found = TableStates(frontDeskContext()).lookUp(bh);
    if (!found)
        return;
    const QString tableBh = found->bh;
    const QString billNumber = found->djbh;
    const QString roomName = found->houseMc;
    {
        const QSignalBlocker quiet(m_roomList);
        // The room list is set quietly and the board is read once, explicitly; a room missing from
        // the list gives index -1 and a blank selection.
        m_roomList->setCurrentIndex(m_roomList->findText(roomName));
    }
    filterByRoom(roomName);
    // Only the frame is shown, with no SelectTile, so the consumption grid is loaded directly, and
    // only when the table has a bill.
    if (TFrameItem *tile = tileByBh(tableBh))
        tile->setFrameVisible(true);
    if (!billNumber.isEmpty())
        loadConsumptionOf(billNumber, tableBh);
}

FrontDeskContext TfrmMain::frontDeskContext() const
{
    // Made fresh on each call, so it always carries the current operator and workstation.
    FrontDeskContext context;
    context.data = m_context.data;
    context.messages = m_context.messages;
    context.operatorName = m_context.user->CurrentUserName;
    context.workstation = m_context.user->WorkstationName;
    return context;
}

// ---- the table commands

void TfrmMain::wireTableCommands()
{
    setCommandHandler(QStringLiteral("Action_Cust_KD"), [this] { openTable(); });
    setCommandHandler(QStringLiteral("Action_Cust_XF"), [this] { addConsumption(); });
    setCommandHandler(QStringLiteral("Action_Cust_JZ"), [this] { checkOut(); });
    setCommandHandler(QStringLiteral("Action_Cust_Ghct"), [this] {
        // Each table command gets the selected tile's row as it is when the command starts, and
        // its result goes through showBoardChange.
        showBoardChange(runChangeTableDialog(m_context, frontDeskContext(), selectedTable(), this));
    });
    setCommandHandler(QStringLiteral("Action_Cust_HB"), [this] {
        showBoardChange(runMergeDialog(m_context, frontDeskContext(), selectedTable(), this));
    });
    setCommandHandler(QStringLiteral("Action_Cust_CF"),
                      [this] { showBoardChange(runSplit(frontDeskContext(), selectedTable())); });
    setCommandHandler(QStringLiteral("Action_Cust_KC"), [this] { takeaway(); });
    setCommandHandler(QStringLiteral("itmReservations"), [this] { openReservations(); });
    setCommandHandler(QStringLiteral("itmDailyBusiness"),
                      [this] { showModalWindow<TFrmRptXS_Day>(m_context, m_context, this); });
    setCommandHandler(QStringLiteral("itmCheckoutBills"),
                      [this] { showModalWindow<TFrmRptXS_JZD>(m_context, m_context, this); });
    setCommandHandler(QStringLiteral("itmDishRanking"),
                      [this] { showModalWindow<TFrmRptXS_CPPH>(m_context, m_context, this); });
    setCommandHandler(QStringLiteral("Action_Cust_GZJS"), [this] { settleCredit(); });
}

void TfrmMain::settleCredit()
{
    // Runs one credit checkout. False when the dialog did not check out; true after any freed
    // tables have been moved to free on the board.
    const CreditSettler settler = [this](const CheckoutRequest &request) {
        QStringList freed;
        if (!runCheckoutDialog(m_context, frontDeskContext(), request, &freed, this))
            return false;
        // A bill on credit normally has no table left; any that still carried it is free now.
        for (TFrameItem *tile : tilesNumbered(freed))
            moveTile(tile, tableFree());
        return true;
    };
    showModalWindow<TFrmRptXS_GZJS>(m_context, m_context, settler, this);
}

void TfrmMain::openReservations()
{
    ReservationNotices notices;
    // Called for each table a reservation changes: reserved tables go through the table-reserved
    // notice, and other tables are shown as the row reports them.
    notices.tableChanged = [this](const TableRow &table) {
        // A reserved table is told by the table-reserved notice; a freed one is shown as it is.
        if (table.status == tableReserved())
            notifyTableReserved(table.id);
        else
            showTable(table);
    };
    notices.reread = [this] { refreshBoard(); };
    TfrmYD list(m_context, frontDeskContext(), notices, this);
    m_context.windows->exec(list);
}

void TfrmMain::takeaway()
{
    // No tile changes: a takeaway has no table.
    runTakeaway(m_context, frontDeskContext(), this);
}

void TfrmMain::openTable()
{
    // The tile and its ID are remembered before the dialog, so onBoard can confirm afterwards that
    // the same tile is still there.
    TFrameItem *const chosen = selectedTile();
    const QString chosenId = chosen ? chosen->ID : QString();
    const OpenTableResult opened = runOpenTableDialog(m_context, frontDeskContext(), selectedTable(), this);
    switch (opened.outcome) {
    case OpenTableResult::Outcome::Opened: {
        // A table alone was written through its own tile; several were written by number, and
        // every tile of such a number shows the bill.
        const QVector<TFrameItem *> opening = opened.chosenTables.size() == 1
            ? QVector<TFrameItem *>{onBoard(chosen, chosenId)}
            : tilesNumbered(opened.chosenTables);
        for (TFrameItem *tile : opening) {
            if (!tile)
                continue;
            tile->DJBH = opened.billNumber;
            tile->MasterBH = opened.mainTableBh;
            moveTile(tile, tableOccupied());
        }
        break;
    }
    // A refusal means the tile no longer shows the server's state, so the whole board is read
    // again.
    case OpenTableResult::Outcome::Refused:
        refreshBoard();
        break;
    case OpenTableResult::Outcome::NotShown:
    case OpenTableResult::Outcome::Cancelled:
        break;
    }
}

void TfrmMain::addConsumption()
{
    // The list shows what the shared lines hold when the dialog closes, saved or not.
    const std::optional<TableRow> seen = selectedTable();
    // After a save nothing else is done here. Otherwise the table is checked again in case another
    // workstation changed it.
    if (!runConsumptionDialog(m_context, frontDeskContext(), seen, this))
        refreshIfChangedElsewhere(seen);
}

// With no selected table there is nothing to compare. A table the server no longer returns, or one
// whose state differs, makes the whole board be read again.
void TfrmMain::refreshIfChangedElsewhere(const std::optional<TableRow> &seen)
{
    if (!seen)
        return;
    const std::optional<TableRow> now = TableStates(frontDeskContext()).findById(seen->id);
    if (!now || !now->sameState(*seen))
        refreshBoard();
}

void TfrmMain::checkOut()
{
    QStringList freed;
    TFrameItem *const chosen = selectedTile();
    const QString chosenId = chosen ? chosen->ID : QString();
    const std::optional<TableRow> seen = selectedTable();
    if (!runCheckoutForTile(m_context, frontDeskContext(), seen, &freed, this)) {
        // A checkout refused because another workstation changed the table leaves the tile
        // showing what is no longer so: read the board again rather than act on it.
        refreshIfChangedElsewhere(seen);
        return;
    }
    // A bill of one table frees the tile the cashier chose; a joint bill every tile of its numbers.
    const QVector<TFrameItem *> freeing =
        freed.size() == 1 ? QVector<TFrameItem *>{onBoard(chosen, chosenId)} : tilesNumbered(freed);
    for (TFrameItem *tile : freeing)
        moveTile(tile, tableFree());
    // Closing CY_KD empties the consumption grid, since the freed bill has no lines to show.
    m_context.data->CY_KD().close();
}

}  // namespace zq::client
