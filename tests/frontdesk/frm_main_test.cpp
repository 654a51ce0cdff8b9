/*
 * Drives the front desk main window TfrmMain against a real in-process server holding the demo
 * account set, through MainWindowFixture. Each test logs an operator in, builds the window from
 * the fixture's context and desktop services, and then checks one area: menus, tool bar, status
 * bar and geometry, rights, exit, or the windows that commands open. Message boxes and dialogs are
 * never shown for real. A test scripts the answer or the steps to run on a dialog before it
 * triggers a command, then checks what was requested, how many steps are still pending, and any
 * mismatched captions. SetUp adds two groups and three operators, so that rights can be tested
 * without rights, with some rights, and as a union of two groups.
 */
#include "client/frontdesk/frm_main.h"
#include "client/masterdata/frm_fang_tai_set.h"
#include "client/masterdata/frm_hp.h"
#include "client/masterdata/frm_vip.h"
#include "client/masterdata/pub_project_frm.h"
#include "client/queries/frm_rpt_xs.h"

#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/session/core/global.h"
#include "client/session/core/session_login.h"
#include "client/session/core/session_records.h"
#include "client/session/core/system_function_right.h"
#include "client/session/desktop_services.h"
#include "client/session/frm_start.h"
#include "tests/frontdesk/main_window_fixture.h"
#include "tests/support/server_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace zq::client;

namespace {

// Turns a UTF-8 literal into a QString, so the Chinese captions written in this source compare
// equal to the window's texts.
QString q(const char *text) { return QString::fromUtf8(text); }

// The four File menu commands that group rights switch on or off. Their names all start with
// "mnu", and the rights test relies on that prefix to tell them apart from the commands that every
// operator may use.
const QStringList kAdministrationCommands = {q("mnuUser"), q("mnuSystemSet"), q("mnuAcount"), q("mnuPopedom")};

// The texts of a menu's entries in order, a separator as "-".
QStringList entryTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *entry : menu->actions())
        texts.append(entry->isSeparator() ? QStringLiteral("-") : entry->text());
    return texts;
}

// Same shape as entryTexts but gives object names, so a case's text list and name list line up
// entry by entry, separators included.
QStringList entryNames(const QMenu *menu)
{
    QStringList names;
    for (const QAction *entry : menu->actions())
        names.append(entry->isSeparator() ? QStringLiteral("-") : entry->objectName());
    return names;
}

// The main window over the demo set, with operators of a group without rights and of a group
// granted user management only.
class MainWindowTest : public zq::test::MainWindowFixture {
protected:
    // ASSERT in the base SetUp only returns from that function, so HasFatalFailure is checked here
    // to keep the inserts from running on a fixture without a server or admin connection.
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Group 2 has no rights rows; group 3 is granted user management only.
        run("insert into AppUserGroup (ID, gName, bmid) values (2, '服务组', 1)");
        run("insert into AppUserGroup (ID, gName, bmid) values (3, '经理组', 1)");
        // gID lists group ids in parentheses, separated by commas, and gName mirrors them.
        // Operator 4 ("003") belongs to both groups, so its rights must be the union of both.
        run("insert into AppUser (ID, uCode, uName, gID, gName) "
            "values (2, '001', '服务员', '(2)', '服务组')");
        run("insert into AppUser (ID, uCode, uName, gID, gName) "
            "values (3, '002', '经理', '(3)', '经理组')");
        run("insert into AppUser (ID, uCode, uName, gID, gName) "
            "values (4, '003', '领班', '(2,3)', '服务组,经理组')");
        // The only rights row in this fixture: account set 'ZQ', group 3, command mnuUser. Group 2
        // gets no row at all.
        run("insert into Sys_GroupFuncRight values ('ZQ', 3, 'N1', 'mnuUser', '', '2026-12-16')");
    }

    // Logs in first, so the window is built for that operator's session. The default "SYS" is the
    // code that the rights test expects to have all four administration commands.
    std::unique_ptr<TfrmMain> makeWindow(const QString &code = QStringLiteral("SYS"))
    {
        logIn(code);
        return std::make_unique<TfrmMain>(context, desktop);
    }
};

// Checks the menu bar titles, then every menu's captions and object names in order. It also checks
// that command(name) returns the very QAction found under that name in the widget tree, so lookup
// by name and the actual children agree.
TEST_F(MainWindowTest, MenusListEveryCommandInOrderUnderItsName)
{
    auto window = makeWindow();
    QStringList menuTitles;
    for (const QAction *menu : window->menuBar()->actions())
        menuTitles.append(menu->text());
    EXPECT_EQ(menuTitles, QStringList({q("文件"), q("宾客管理"), q("营业设置"), q("营业查询"), q("帮助")}));

    struct Case {
        QMenu *menu;
        QStringList texts;
        QStringList names;
    };
    const Case cases[] = {
        {window->fileMenu(),
         {q("用户管理"), q("更换密码"), q("系统设置"), q("帐套管理"), q("权限设置"), q("退出")},
         {q("mnuUser"), q("itmChangePassword"), q("mnuSystemSet"), q("mnuAcount"), q("mnuPopedom"), q("itmExit")}},
        {window->guestMenu(),
         {q("顾客结账"), q("增加消费"), q("顾客开单"), q("-"), q("房台更换"), q("合并账单"), q("拆分账单"), q("-"),
          q("快餐外卖"), q("挂账结算"), q("预定管理"), q("会员管理")},
         {q("Action_Cust_JZ"), q("Action_Cust_XF"), q("Action_Cust_KD"), q("-"), q("Action_Cust_Ghct"),
          q("Action_Cust_HB"), q("Action_Cust_CF"), q("-"), q("Action_Cust_KC"), q("Action_Cust_GZJS"),
          q("itmReservations"), q("itmMembers")}},
        {window->businessMenu(),
         {q("交班管理"), q("房台设置"), q("酒菜设置"), q("选项...")},
         {q("itmShiftHandover"), q("itmRoomsAndTables"), q("itmDishes"), q("itmOptions")}},
        {window->queryMenu(),
         {q("日营业查询"), q("结账单查询"), q("菜品消费排行")},
         {q("itmDailyBusiness"), q("itmCheckoutBills"), q("itmDishRanking")}},
        {window->helpMenu(), {q("访问主页"), q("关于")}, {q("itmHomePage"), q("itmAbout")}},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.menu, nullptr);
        EXPECT_EQ(entryTexts(c.menu), c.texts) << c.menu->title().toStdString();
        EXPECT_EQ(entryNames(c.menu), c.names) << c.menu->title().toStdString();
        // Separators carry no name, so only named entries are looked up.
        for (const QString &name : c.names) {
            if (name != QLatin1String("-")) {
                EXPECT_EQ(window->command(name), window->findChild<QAction *>(name)) << name.toStdString();
            }
        }
    }
}

// Checks a fixed 32×32 tool bar with captions under the icons. Every non-separator button must
// have an icon and a QToolButton reachable through toolButton(objectName) that has the same name
// and uses its caption as the accessible name. Some captions differ from the menu, for example
// "转台处理" on the tool bar against "房台更换" in the menu.
TEST_F(MainWindowTest, ToolBarShowsItsButtonsInOrderWithCaptionsUnderPictures)
{
    auto window = makeWindow();
    QToolBar *bar = window->toolBar();
    EXPECT_EQ(bar->iconSize(), QSize(32, 32));
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_FALSE(bar->isMovable());

    QStringList texts;
    for (const QAction *button : bar->actions()) {
        texts.append(button->isSeparator() ? QStringLiteral("-") : button->text());
        if (!button->isSeparator()) {
            EXPECT_FALSE(button->icon().isNull()) << button->text().toStdString();
            QToolButton *widget = window->toolButton(button->objectName());
            ASSERT_NE(widget, nullptr) << button->objectName().toStdString();
            EXPECT_EQ(widget->objectName(), button->objectName());
            EXPECT_EQ(widget->accessibleName(), button->text());
        }
    }
    EXPECT_EQ(texts,
              QStringList({q("顾客开单"), q("增加消费"), q("顾客结账"), q("-"), q("快餐外卖"), q("挂账结算"),
                           q("预定管理"), q("转台处理"), q("合并账单"), q("拆分账单"), q("营业查询"), q("会员管理"),
                           q("-"), q("退出系统")}));
}

// Each table button has to call the routine registered under its menu command's name, even while
// that QAction is disabled. The menu path is therefore checked to do nothing first.
TEST_F(MainWindowTest, TableButtonsRunTheirRoutineEvenWhileTheActionIsDisabled)
{
    auto window = makeWindow();
    window->show();
    struct Case {
        const char *button;
        const char *routine;
    };
    const Case cases[] = {
        {"btnCust_KD", "Action_Cust_KD"},       {"btnCust_XF", "Action_Cust_XF"},
        {"btnCust_JZ", "Action_Cust_JZ"},       {"btnCust_Ghct", "Action_Cust_Ghct"},
        {"btnCust_HB", "Action_Cust_HB"},       {"btnCust_CF", "Action_Cust_CF"},
        {"btnCust_KC", "Action_Cust_KC"},       {"btnCust_GZJS", "Action_Cust_GZJS"},
        {"btnReservations", "itmReservations"}, {"btnMembers", "itmMembers"},
    };
    for (const Case &c : cases) {
        QStringList ran;
        // ran is declared anew for each case and captured by reference, while c is captured by
        // value, so each handler records only its own routine.
        window->setCommandHandler(q(c.routine), [&ran, c] { ran.append(q(c.routine)); });
        QAction *menuCommand = window->command(q(c.routine));
        ASSERT_NE(menuCommand, nullptr) << c.routine;
        menuCommand->setEnabled(false);
        menuCommand->trigger();  // a disabled menu command does nothing
        EXPECT_TRUE(ran.isEmpty()) << c.routine;

        QToolButton *button = window->toolButton(q(c.button));
        ASSERT_NE(button, nullptr) << c.button;
        EXPECT_TRUE(button->isEnabled()) << c.button;
        QTest::mouseClick(button, Qt::LeftButton);
        // Exactly one entry means the click went to the handler once, not also through the
        // disabled action.
        EXPECT_EQ(ran, QStringList({q(c.routine)})) << c.button;

        menuCommand->setEnabled(true);
        menuCommand->trigger();
        // After the action is enabled again, the same handler fires from the menu, giving two
        // calls in total. This shows that button and menu share one handler per routine.
        EXPECT_EQ(ran.size(), 2) << c.routine;
    }
}

// The query button's drop-down is a separate menu that mirrors the query menu entry by entry. Each
// copy is named after the original plus "1" (itmDailyBusiness gives itmDailyBusiness1), keeps its
// caption and visibility, and runs the original's handler.
TEST_F(MainWindowTest, QueryButtonDropDownCopiesTheQueryMenu)
{
    auto window = makeWindow();
    QToolButton *button = window->toolButton(q("btnQueries"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->menu(), window->queryDropDownMenu());

    const QList<QAction *> entries = window->queryMenu()->actions();
    const QList<QAction *> copies = window->queryDropDownMenu()->actions();
    ASSERT_EQ(copies.size(), entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString routine = entries[i]->objectName();
        EXPECT_EQ(copies[i]->objectName(), routine + QLatin1Char('1'));
        EXPECT_EQ(copies[i]->text(), entries[i]->text());
        EXPECT_EQ(copies[i]->isVisible(), entries[i]->isVisible());

        int ran = 0;
        window->setCommandHandler(routine, [&ran] { ++ran; });
        copies[i]->trigger();
        EXPECT_EQ(ran, 1) << routine.toStdString();
    }
}

TEST_F(MainWindowTest, CaptionStatusBarAndRecordedGeometry)
{
    auto window = makeWindow();
    // The status bar has three fixed-width labels, found by name. The operator panel uses the name
    // taken from the login, and the check below makes sure that name is not empty, so the panel
    // test cannot pass on an empty name.
    EXPECT_EQ(window->windowTitle(), app.VersionInfo.FullTitle());

    struct Panel {
        const char *name;
        int width;
        QString text;
    };
    const Panel panels[] = {
        {"pnlAccount", 180, q("帐套：演示帐套")},
        {"pnlOperator", 120, q("操作员：") + user.CurrentUserName},
        {"pnlDate", 110, q("时间：") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))},
    };
    for (const Panel &p : panels) {
        auto *label = window->statusBar()->findChild<QLabel *>(q(p.name));
        ASSERT_NE(label, nullptr) << p.name;
        EXPECT_EQ(label->width(), p.width) << p.name;
        EXPECT_EQ(label->text(), p.text) << p.name;
    }
    EXPECT_FALSE(user.CurrentUserName.isEmpty());

    // The client area below the menu bar as designed, less the margins the list windows keep.
    const int clientHeight = window->height() - window->menuBar()->sizeHint().height();
    EXPECT_EQ(clientHeight, TfrmMain::kDesignedClientHeight);
    EXPECT_EQ(window->width(), TfrmMain::kDesignedClientWidth);
    EXPECT_EQ(app.MainClientHeight, clientHeight - 50);
    EXPECT_EQ(app.MainClientWidth, window->width() - 20);
    EXPECT_EQ(app.MainTop, window->y() + 15);
    EXPECT_EQ(app.MainLeft, window->x());
}

// Runs one case per operator code. SYS gets all four commands, 001 (group 2, no rows) gets none,
// 002 gets mnuUser, and 003 gets the union of group 2's nothing and group 3's mnuUser. Commands
// that are not granted stay visible but disabled.
TEST_F(MainWindowTest, AdministrationCommandsFollowTheOperatorsRights)
{
    struct Case {
        const char *code;
        QStringList enabled;
    };
    const Case cases[] = {
        {"SYS", kAdministrationCommands},
        {"001", {}},              // a group without rights rows
        {"002", {q("mnuUser")}},  // granted user management only
        {"003", {q("mnuUser")}},  // both groups: the union
    };
    for (const Case &c : cases) {
        // Drops the previous session so that makeWindow's login starts fresh as the next operator.
        data.disconnect();
        auto window = makeWindow(q(c.code));
        for (const QString &name : kAdministrationCommands) {
            QAction *command = window->command(name);
            ASSERT_NE(command, nullptr);
            EXPECT_EQ(command->isEnabled(), c.enabled.contains(name)) << c.code << " " << name.toStdString();
            EXPECT_TRUE(command->isVisible()) << c.code << " " << name.toStdString();
        }
        // Everything else, "更换密码" included, is open to every operator.
        const QList<QAction *> all = window->findChildren<QAction *>();
        for (const QAction *command : all) {
            // Unnamed actions, such as separators, are skipped, as are the rights-gated "mnu"
            // commands.
            if (!command->objectName().startsWith(QLatin1String("mnu")) && !command->objectName().isEmpty()) {
                EXPECT_TRUE(command->isEnabled()) << c.code << " " << command->objectName().toStdString();
            }
        }
    }
}

// Closing the window, the exit command and the exit button must each ask the same Yes/No question.
// Answering No leaves the window shown and the connection usable.
TEST_F(MainWindowTest, ExitAsksFirstAndNoKeepsTheSession)
{
    auto window = makeWindow();
    window->show();
    // Every way out asks the same question.
    const std::function<void()> ways[] = {
        [&] { window->close(); },
        [&] { window->command(q("itmExit"))->trigger(); },
        [&] { QTest::mouseClick(window->toolButton(q("btnExit")), Qt::LeftButton); },
    };
    for (const auto &leave : ways) {
        messages.clear();
        messages.script(MessageButton::No);
        leave();
        // Exactly one request per attempt, so no way out asks twice or leaves without asking.
        ASSERT_EQ(messages.requests().size(), 1);
        const MessageRequest &asked = messages.last();
        EXPECT_EQ(asked.text, q("确实要退出系统吗？"));
        EXPECT_EQ(asked.caption, q("退出系统"));
        EXPECT_EQ(asked.icon, MessageIcon::Question);
        EXPECT_EQ(asked.buttons, MessageButton::Yes | MessageButton::No);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(data.connected());
        // A server date formatted yyyy-MM-dd has 10 characters, so this proves a live query still
        // succeeds.
        EXPECT_EQ(data.GetServerDate().size(), 10);  // the connection still serves
    }
    // Zero means every question was answered by a scripted No rather than falling through
    // unanswered.
    EXPECT_EQ(messages.unscriptedQuestions(), 0);

    messages.script(MessageButton::Yes);
    // With Yes scripted, close() is accepted, and the window hides and disconnects.
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(data.connected());
}

// The home page goes to the desktop service as the one URL opened, with no message box.
TEST_F(MainWindowTest, HomePageOpensInTheBrowser)
{
    auto window = makeWindow();
    window->command(q("itmHomePage"))->trigger();
    EXPECT_EQ(desktop.opened(), QStringList({app.VersionInfo.HomePage}));
    EXPECT_TRUE(messages.requests().isEmpty());
}

// About shows the TfrmStart splash modally. The script runs while the splash is open: it must
// already be closable, and a click inside it must hide it.
TEST_F(MainWindowTest, AboutShowsTheSplashPictureThatAClickCloses)
{
    auto window = makeWindow();
    window->show();
    bool closableWhenShown = false, closedByClick = false;
    windows.script([&](QDialog &dialog) {
        auto *splash = qobject_cast<TfrmStart *>(&dialog);
        ASSERT_NE(splash, nullptr);
        closableWhenShown = splash->Closable();
        EXPECT_TRUE(splash->isVisible());
        QTest::mouseClick(splash, Qt::LeftButton, {}, QPoint(200, 150));
        closedByClick = !splash->isVisible();
    });
    window->command(q("itmAbout"))->trigger();
    EXPECT_EQ(windows.openedCaptions().size(), 1);
    // Zero pending steps means the scripted step was used, that is, the dialog really opened.
    EXPECT_EQ(windows.pendingSteps(), 0);
    EXPECT_TRUE(closableWhenShown);
    EXPECT_TRUE(closedByClick);
    EXPECT_TRUE(messages.requests().isEmpty());
    // It is freed when it closes: nothing of it is left under the main window.
    EXPECT_EQ(window->findChild<TfrmStart *>(), nullptr);
}

// Commands listed here must be harmless. Triggering them opens no message, dialog or browser, and
// leaves the window and connection as they were.
TEST_F(MainWindowTest, CommandsWhoseWindowsAreNotThereYetDoNothing)
{
    auto window = makeWindow();
    window->show();
    const QStringList idle = {
        q("itmShiftHandover"),
    };
    for (const QString &name : idle) {
        QAction *command = window->command(name);
        ASSERT_NE(command, nullptr) << name.toStdString();
        command->trigger();
    }
    EXPECT_TRUE(messages.requests().isEmpty());
    EXPECT_TRUE(windows.openedCaptions().isEmpty());
    EXPECT_TRUE(desktop.opened().isEmpty());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(data.connected());
}

// Each query command must open its report, matched by caption and by type, and free it on reject.
// itmDailyBusiness1 is the drop-down copy, and btnCust_GZJS is looked up through command() like
// the others.
TEST_F(MainWindowTest, TheQueryCommandsOpenTheirReports)
{
    auto window = makeWindow();
    window->show();
    struct Command {
        const char *name;
        const char *caption;
        std::function<bool(QDialog &)> isIt;
    };
    const Command commands[] = {
        {"itmDailyBusiness", "日营业统计", [](QDialog &d) { return qobject_cast<TFrmRptXS_Day *>(&d) != nullptr; }},
        {"itmDailyBusiness1", "日营业统计", [](QDialog &d) { return qobject_cast<TFrmRptXS_Day *>(&d) != nullptr; }},
        {"itmCheckoutBills", "结账单查询",
         [](QDialog &d) { return qobject_cast<TFrmRptXS_JZD *>(&d) && !qobject_cast<TFrmRptXS_GZJS *>(&d); }},
        {"itmDishRanking", "菜品消费排行", [](QDialog &d) { return qobject_cast<TFrmRptXS_CPPH *>(&d) != nullptr; }},
        {"Action_Cust_GZJS", "挂账结算", [](QDialog &d) { return qobject_cast<TFrmRptXS_GZJS *>(&d) != nullptr; }},
        {"btnCust_GZJS", "挂账结算", [](QDialog &d) { return qobject_cast<TFrmRptXS_GZJS *>(&d) != nullptr; }},
    };
    for (const Command &c : commands) {
        bool opened = false;
        windows.script(q(c.caption), [&](QDialog &dialog) {
            opened = c.isIt(dialog) && dialog.isVisible();
            dialog.reject();
        });
        window->command(q(c.name))->trigger();
        EXPECT_TRUE(opened) << c.name;
        // Rejecting the dialog must also destroy it, so no report window stays under the main
        // window.
        EXPECT_EQ(window->findChild<TFrmRptModal *>(), nullptr) << c.name << " is freed when it closes";
    }
    EXPECT_EQ(windows.pendingSteps(), 0);
    EXPECT_EQ(windows.mismatched(), 0);
    EXPECT_TRUE(messages.requests().isEmpty());
}

// Member management must open TfrmVip as a plain list, not in pick mode, from both the menu and
// the tool button.
TEST_F(MainWindowTest, MembersOpensTheMemberListFromTheMenuAndTheToolBar)
{
    auto window = makeWindow();
    window->show();
    const std::function<void()> ways[] = {
        [&] { window->command(q("itmMembers"))->trigger(); },
        [&] { QTest::mouseClick(window->toolButton(q("btnMembers")), Qt::LeftButton); },
    };
    for (const auto &open : ways) {
        // picking starts true and listed starts false, so a script that never runs fails both
        // checks.
        bool listed = false, picking = true;
        windows.script(q("会员管理(VIP)"), [&](QDialog &dialog) {
            auto *members = qobject_cast<TfrmVip *>(&dialog);
            ASSERT_NE(members, nullptr);
            listed = dialog.isVisible();
            picking = members->SelectMode();
            dialog.reject();
        });
        open();
        EXPECT_EQ(windows.pendingSteps(), 0);
        EXPECT_TRUE(listed);
        EXPECT_FALSE(picking);
        // Freed when it closes.
        EXPECT_EQ(window->findChild<TfrmVip *>(), nullptr);
    }
    // Two captions, one per way, confirm that each way opened its own window.
    EXPECT_EQ(windows.openedCaptions(), QStringList({q("会员管理(VIP)"), q("会员管理(VIP)")}));
    EXPECT_EQ(windows.mismatched(), 0);
    EXPECT_TRUE(messages.requests().isEmpty());
}

// Each master data command must open its window type under the expected caption. The captions are
// collected in order so they can be compared with what the window recorder saw.
TEST_F(MainWindowTest, TheMasterDataCommandsOpenTheirWindows)
{
    auto window = makeWindow();
    window->show();
    struct Case {
        const char *command;
        const char *caption;
        std::function<bool(QDialog &)> isTheWindow;
    } const cases[] = {
        {"itmRoomsAndTables", "房台设置", [](QDialog &d) { return qobject_cast<TFrmFangTaiSet *>(&d) != nullptr; }},
        {"itmDishes", "货品资料", [](QDialog &d) { return qobject_cast<TfrmHp *>(&d) != nullptr; }},
        {"itmOptions", "基本资料", [](QDialog &d) { return qobject_cast<TPub_ProjectFrm *>(&d) != nullptr; }},
    };
    QStringList captions;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        bool shown = false;
        windows.script(q(c.caption), [&](QDialog &dialog) {
            shown = c.isTheWindow(dialog) && dialog.isVisible();
            dialog.reject();
        });
        window->command(q(c.command))->trigger();
        EXPECT_EQ(windows.pendingSteps(), 0);
        EXPECT_TRUE(shown);
        captions << q(c.caption);
    }
    EXPECT_EQ(windows.openedCaptions(), captions);
    EXPECT_EQ(windows.mismatched(), 0);
    // Only the rooms window speaks as it closes: the board has its rooms and tables from the login.
    EXPECT_EQ(messages.texts(), QStringList{q("修改设置后，请关闭软件重新登录！")});
    EXPECT_EQ(window->findChild<TfrmHp *>(), nullptr);
}

}  // namespace
