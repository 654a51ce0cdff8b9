#pragma once
// TfrmMain, the front desk's main window: the menus and the tool bar with every command of the
// front desk, the table board with its room panel, state legend and the selected table's
// consumption list, the status bar and the caption. It appears after a successful login and
// lives until the program ends; closing it asks first and then ends the session.
//
// The board is read when the window first shows, and again when the user filters it by room or
// state, looks a table up, presses F5, or when a state write is refused because another
// workstation changed a table meanwhile. Otherwise each operation updates its tiles in place.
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
// ...). The window itself does exit, the home page, the about box, the member list, the table
// commands and the business queries (daily business, settled bills, dish ranking, credit
// settlement); other windows are handed in through setCommandHandler, and a command with no
// handler does nothing.
#include "client/framework/ui_context.h"
#include "client/frontdesk/board_change.h"
#include "client/frontdesk/board_layout.h"
#include "client/frontdesk/operations/front_desk_context.h"
#include "client/frontdesk/operations/table_states.h"

#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <QString>
#include <QStyle>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;

namespace zq::client {

class BoardWatch;

class DataGrid;
class DesktopServices;
class TableBoard;
class TFrameItem;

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

    // The area holding the table board, its room panel and the consumption list.
    QWidget *boardArea() const { return m_boardArea; }
    TableBoard *board() const { return m_board; }
    DataGrid *consumptionList() const { return m_consumption; }
    QLabel *consumptionCaption() const { return m_consumptionCaption; }
    QComboBox *roomList() const { return m_roomList; }
    QLineEdit *quickLookup() const { return m_quickLookup; }
    // The legend entry of a legend caption ("全    部" ...) and the count beside it.
    QPushButton *legendEntry(const QString &caption) const;
    QLabel *countLabel(const QString &caption) const;
    QMenu *tileMenu() const { return m_tileMenu; }
    const StatusCounts &statusCounts() const { return m_counts; }

    // Reads the board, the rooms and the counts: what showing the window does the first time.
    void loadBoard();

    // A tile shows a state: "空闲" also clears its bill and main table and hides its marker.
    // Touches no data.
    void ShowTileStatus(TFrameItem *tile, const QString &state);
    // The state written to the tile's table row, guarded by the state the tile shows, then shown
    // and counted. Refused (another workstation changed the table) rebuilds the board.
    StateWriteResult StoreTileStatus(TFrameItem *tile, const QString &state, const QString &billNumber);
    void SelectTile(TFrameItem *tile);
    void UpdateCommandStates();
    void BuildBoard(const BoardQuery &query);
    TFrameItem *tileByBh(const QString &bh) const;
    TFrameItem *tileById(const QString &id) const;
    // Every tile, in board order, whose number is one of `numbers`.
    QVector<TFrameItem *> tilesNumbered(const QStringList &numbers) const;
    TFrameItem *selectedTile() const;
    // The selected tile's table as the operations take it; none when no tile is selected.
    std::optional<TableRow> selectedTable() const;

    // An operation moved the tile's table to `state` (already written): shown and counted.
    void moveTile(TFrameItem *tile, const QString &state);
    // A table as an operation left it (already written): its tile, when the board shows one, takes
    // its state, bill and main table, and the counts follow.
    void showTable(const TableRow &table);
    // What a table command did: every table it wrote shown (then its table selected), or the
    // board read again when another workstation changed a table meanwhile.
    void showBoardChange(const BoardChange &change);
    // One table moved between states; "全    部" stays.
    void moveStatusCount(const QString &from, const QString &to);

    // The board read again with the filter it shows, and the counts with it (F5).
    void refreshBoard();
    void filterByRoom(const QString &roomEntry);
    void filterByState(const QString &legendCaption);
    // "速查台位：" and Enter.
    void lookUpTable(const QString &bh);

    // What the operations run with on this workstation.
    FrontDeskContext frontDeskContext() const;

    // Another workstation changed these tables: each tile shows its row as read again and the
    // counts follow, without reading the board again; a table the board does not show (a new
    // one, or a state the board is filtered by) reads the board again. Deferred while a dialog
    // is open, so that no command finds its tile changed under it.
    void tablesChangedElsewhere(const QList<qint64> &ids);
    // The board's watch, once the board was read (null when the server cannot give one).
    BoardWatch *boardWatch() const { return m_watch.get(); }

    // Told by the reservation window after it reserved a table: the tile shows "预订".
    void notifyTableReserved(qint64 tableId) { emit tableReservedNotice(tableId); }

    // What runs when a command is chosen: `routine` is the name of its menu command
    // ("Action_Cust_KD", "mnuUser", "itmDishes" ...). Replaces the previous handler.
    void setCommandHandler(const QString &routine, std::function<void()> handler);
    // Runs a command's routine as its menu entry or tool bar button would.
    void runCommand(const QString &routine);

signals:
    void tableReservedNotice(qint64 tableId);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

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
    void openMembers();
    // What runCommand runs, without its net.
    void runRoutine(const QString &routine);
    // The tile when it is still one of the board's and still shows the table `id` (a rebuild
    // gives tiles other rows); null otherwise.
    TFrameItem *onBoard(TFrameItem *tile, const QString &id) const;
    void buildBoardArea();
    QWidget *buildSidePanel();
    void buildTileMenu();
    void fillRoomList();
    void readStatusCounts();
    void showCounts();
    void wireTile(TFrameItem *tile);
    void startBoardWatch();
    void applyDeferredChanges();
    void tileDoubleClicked(TFrameItem *tile);
    void loadConsumptionOf(const QString &billNumber, const QString &tableBh);
    void wireTableCommands();
    void openTable();
    void addConsumption();
    void checkOut();
    void takeaway();
    void openReservations();
    // "挂账结算": the bills on credit, each settled through the checkout dialog.
    void settleCredit();
    // After a command that ended without its change: when the table no longer is as the tile
    // shows (another workstation settled, moved or took it), the board is read again.
    void refreshIfChangedElsewhere(const std::optional<TableRow> &seen);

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
    TableBoard *m_board = nullptr;
    DataGrid *m_consumption = nullptr;
    QLabel *m_consumptionCaption = nullptr;
    QComboBox *m_roomList = nullptr;
    QLineEdit *m_quickLookup = nullptr;
    QHash<QString, QPushButton *> m_legend;
    QHash<QString, QLabel *> m_countLabels;
    QMenu *m_tileMenu = nullptr;
    StatusCounts m_counts;
    std::unique_ptr<BoardWatch> m_watch;
    QSet<qint64> m_deferredIds;
    bool m_deferredAll = false;
    BoardQuery m_boardQuery;
    bool m_boardLoaded = false;
    bool m_roomsRead = false;
    QLabel *m_accountPanel = nullptr;
    QLabel *m_operatorPanel = nullptr;
    QLabel *m_datePanel = nullptr;
};

}  // namespace zq::client
