#pragma once
// TfrmMain, the front desk's main window: the menus and the tool bar with every command of the
// front desk, the status bar, the caption, and the area in the middle where the table board
// lives. It appears after a successful login and lives until the program ends; closing it asks
// first and then ends the session.
//
//   TfrmMain window(context, &desktop);       // the operator's rights applied, geometry recorded
//   window.setCommandHandler(QStringLiteral("Action_Cust_KD"), [&] { openTable(); });
//   window.show();
//
// Every command has an object name: the administration commands the names the rights rows grant
// (mnuUser, mnuSystemSet, mnuAcount, mnuPopedom), the table commands their action names
// (Action_Cust_KD ...), the others names beginning "itm" (menu entries) or "btn" (tool bar).
// Only names beginning "mnu" are subject to rights.
//
// A command runs a routine named after its menu command ("Action_Cust_KD", "itmDailyBusiness",
// ...). The window itself does exit, the home page and the about box; the windows of the other
// commands are handed in through setCommandHandler, and a command with no handler does nothing.
#include "client/framework/ui_context.h"

#include <QHash>
#include <QMainWindow>
#include <QStyle>
#include <QString>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;

namespace zq::client {

class DesktopServices;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // The window's client area as designed; the list windows are sized from it.
    static constexpr int kDesignedClientWidth = 1223;
    static constexpr int kDesignedClientHeight = 712;

    // `context` must carry the data module (connected, logged in), the messages, the window
    // runner, the program records, TGlobal and the session user; `desktop` opens the home page.
    // Both outlive the window. Reading the operator's scope may throw DataError.
    TfrmMain(UiContext &context, DesktopServices &desktop, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // The command of that object name (menu entry, table action or tool bar action); null when
    // there is none.
    QAction *command(const QString &objectName) const;
    // The button the tool bar shows for one of its actions ("btnCust_KD" ...); null when none.
    QToolButton *toolButton(const QString &objectName) const;

    QMenu *fileMenu() const { return m_fileMenu; }
    QMenu *guestMenu() const { return m_guestMenu; }
    QMenu *businessMenu() const { return m_businessMenu; }
    QMenu *queryMenu() const { return m_queryMenu; }
    QMenu *helpMenu() const { return m_helpMenu; }
    // The tool bar button "营业查询"'s drop-down: a copy of the query menu's entries.
    QMenu *queryDropDownMenu() const { return m_queryDropDown; }
    QToolBar *toolBar() const { return m_toolBar; }

    // The area left for the table board, its room panel and the consumption list.
    QWidget *boardArea() const { return m_boardArea; }

    // What runs when a command is chosen: `routine` is the name of its menu command
    // ("Action_Cust_KD", "mnuUser", "itmDishes" ...). Replaces the previous handler.
    void setCommandHandler(const QString &routine, std::function<void()> handler);
    // Runs a command's routine as its menu entry or tool bar button would.
    void runCommand(const QString &routine);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QAction *addCommand(QMenu *menu, const QString &objectName, const QString &caption);
    QAction *addToolCommand(const QString &objectName, const QString &caption, const QString &routine,
                            QStyle::StandardPixmap icon);
    void buildMenus();
    void buildToolBar();
    void buildQueryDropDown();
    void buildStatusBar();
    void recordGeometry();
    void openHomePage();
    void showAbout();

    UiContext &m_context;
    DesktopServices &m_desktop;
    QHash<QString, std::function<void()>> m_handlers;
    QHash<QString, QAction *> m_commands;

    QMenu *m_fileMenu = nullptr;
    QMenu *m_guestMenu = nullptr;
    QMenu *m_businessMenu = nullptr;
    QMenu *m_queryMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    QMenu *m_queryDropDown = nullptr;
    QToolBar *m_toolBar = nullptr;
    QWidget *m_boardArea = nullptr;
    QLabel *m_accountPanel = nullptr;
    QLabel *m_operatorPanel = nullptr;
    QLabel *m_datePanel = nullptr;
};

}  // namespace zq::client
