/*
 * These tests check the front desk's table board in two layers. The first checks the layout rules
 * as plain functions: tile positions, state colours, captions, joint-bill markers, filter
 * statements and status counts. The second uses the BoardTest fixture, which logs in, opens
 * TfrmMain against a real server, seeds CY_HouseTable and the bill tables through run(), and
 * drives the board by mouse, keyboard, commands and scripted dialogs. Writes made with run() after
 * the window is open stand for another workstation's changes. stored and storedById read a column
 * back so that a tile's state can be compared with the database. A dialog's script must be
 * registered with windows.script before the action that opens that dialog.
 */
#include "client/data/board_watch.h"
#include "client/frontdesk/board_layout.h"
#include "client/frontdesk/frm_cust_xf.h"
#include "client/frontdesk/frm_main.h"
#include "client/frontdesk/operations/statements.h"
#include "client/frontdesk/table_board.h"
#include "client/frontdesk/table_tile.h"

#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/framework/data_grid.h"
#include "client/session/core/global.h"
#include "client/session/core/session_login.h"
#include "client/session/core/session_records.h"
#include "client/session/desktop_services.h"
#include "common/client_connection.h"
#include "tests/frontdesk/main_window_fixture.h"
#include "tests/support/server_fixture.h"

#include <QImage>
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace zq::client;

namespace {

// Converts a UTF-8 literal to QString. Nearly every table number, state and caption below passes
// through it.
QString q(const char *text) { return QString::fromUtf8(text); }

// ---- the rules without widgets

TEST(BoardLayout, TilesGoTwelveToARowWithTheDesignedSteps)
{
    struct Case {
        int n;
        QPoint at;
    };
    // Tiles go twelve to a row, with x = 5 + 83 * ((n - 1) % 12). Tile 12 lands at x = 918, and
    // tile 13 wraps to x = 5 on the second row at y = 87. The later rows start at y = 170 and y =
    // 253, exactly as listed.
    const Case cases[] = {
        {1, {5, 5}},   {2, {88, 5}},   {12, {5 + 83 * 11, 5}},  // first row
        {13, {5, 87}}, {14, {88, 87}}, {24, {5 + 83 * 11, 87}}, {25, {5, 170}}, {37, {5, 253}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tilePosition(c.n), c.at) << c.n;
}

TEST(BoardLayout, StateColoursCaptionAndCommands)
{
    // An empty optional means the state is not one of the three known ones. A repair state or an
    // empty string gets no colour and no say over the occupied-table commands.
    struct Case {
        const char *status;
        std::optional<QColor> colour;
        std::optional<bool> occupied;
    };
    const Case cases[] = {
        {"空闲", QColor(0, 128, 0), false},   {"占用", QColor(0, 0, 255), true}, {"预订", QColor(128, 255, 0), false},
        {"维修", std::nullopt, std::nullopt}, {"", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(stateColor(q(c.status)), c.colour) << c.status;
        EXPECT_EQ(occupiedCommandsEnabled(q(c.status)), c.occupied) << c.status;
    }
    EXPECT_EQ(tileCaption(q("A01"), q("大厅"), q("空闲")), q(" \rA01\r大厅\r空闲"));
    EXPECT_EQ(allTablesColor(), QColor(255, 0, 0));
}

TEST(BoardLayout, JointBillMarkersFollowTheSelectedTablesMainTable)
{
    // Each TileKey pairs a table number with its bill's main table number. An empty main number
    // marks a free table.
    const QVector<TileKey> tiles = {
        {q("A01"), q("A01")}, {q("A02"), q("A01")}, {q("A03"), q("A01")},  // one joint bill
        {q("A04"), q("A04")},                                              // a bill of its own
        {q("A05"), {}},                                                    // free
    };
    struct Case {
        int selected;
        QVector<bool> markers;
    };
    // The markers go on every tile that shares the selected tile's main table, and only when that
    // bill covers more than one table. Selecting index 1 (A02, main A01) or index 0 marks A01 to
    // A03. Selecting index 3 (A04, a bill alone) marks nothing. So do a free tile and -1 for no
    // selection.
    const Case cases[] = {
        {1, {true, true, true, false, false}},     {0, {true, true, true, false, false}},
        {3, {false, false, false, false, false}},  {4, {false, false, false, false, false}},
        {-1, {false, false, false, false, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(jointBillMarkers(tiles, c.selected), c.markers) << c.selected;
}

TEST(BoardLayout, FilterEntriesChooseTheBoardStatementsAndBindTheirValues)
{
    // The statement is held by reference, so each case points at a frontdesk constant that
    // outlives the array.
    struct Case {
        BoardQuery query;
        const Statement &statement;
        QVariantMap params;
    };
    // Spaces are stripped before binding. The room name "  包间 " binds as "包间", and the legend
    // captions lose their inner spaces, so "预    订" binds state "预订". The two all entries choose
    // their own statements and bind nothing.
    const Case cases[] = {
        {roomFilterQuery(allRoomsEntry()), frontdesk::kBoardTables, {}},
        {roomFilterQuery(q("  包间 ")), frontdesk::kBoardRoomFilter, {{q("room"), q("包间")}}},
        {stateFilterQuery(q("全    部")), frontdesk::kBoardEveryState, {}},
        {stateFilterQuery(q("预    订")), frontdesk::kBoardStateFilter, {{q("state"), q("预订")}}},
        {stateFilterQuery(q("占    用")), frontdesk::kBoardStateFilter, {{q("state"), q("占用")}}},
    };
    for (const Case &c : cases) {
        // The query must carry the chosen statement's SQL text; the statement's id only labels a
        // failure.
        EXPECT_EQ(c.query.statement, c.statement.sql()) << c.statement.id;
        EXPECT_EQ(c.query.params, c.params) << c.statement.id;
    }
}

TEST(BoardLayout, CountsMoveBetweenStatesAndTheTotalStays)
{
    StatusCounts counts;
    // The total covers only the known states: 10 free + 2 occupied = 12. The 4 tables in repair
    // are left out.
    counts.setFromRows({{q("空闲"), 10}, {q("占用"), 2}, {q("维修"), 4}});
    EXPECT_EQ(counts.total(), 12);
    EXPECT_EQ(counts.count(q("预订")), 0);
    // Each move takes one from the first state and adds one to the second. Free goes 10 to 9,
    // occupied goes 2 to 3 and back to 2, reserved goes 0 to 1, and the total stays 12.
    counts.move(q("空闲"), q("占用"));
    counts.move(q("占用"), q("预订"));
    EXPECT_EQ(counts.count(q("空闲")), 9);
    EXPECT_EQ(counts.count(q("占用")), 2);
    EXPECT_EQ(counts.count(q("预订")), 1);
    EXPECT_EQ(counts.total(), 12);
    // Asking for the count of an empty state returns the total.
    EXPECT_EQ(counts.count(QString()), 12);
}

// ---- the board in the main window, against a real server

class BoardTest : public zq::test::MainWindowFixture {
protected:
    // Reads one column of the table numbered bh straight from the database. The column name is
    // spliced into the SQL; the number is bound as a parameter. A failed fetch is recorded but the
    // test goes on, and no matching row gives an empty string. When two tables share a number, the
    // first row returned wins.
    QString stored(const QString &column, const QString &bh)
    {
        const auto reply =
            admin->fetch(q("pTmp"), q("select ") + column + q(" from CY_HouseTable where BH = :bh"), {{q("bh"), bh}});
        EXPECT_TRUE(reply.ok);
        return reply.packet.rows.isEmpty() ? QString() : reply.packet.rows.first().value(0).toString();
    }

    // Same as stored, but selects by the table's key. The key is bound as an integer, which the
    // tests need wherever two tables share a number.
    QString storedById(const QString &column, const QString &id)
    {
        const auto reply = admin->fetch(q("pTmp"), q("select ") + column + q(" from CY_HouseTable where ID = :id"),
                                        {{q("id"), id.toLongLong()}});
        EXPECT_TRUE(reply.ok);
        return reply.packet.rows.isEmpty() ? QString() : reply.packet.rows.first().value(0).toString();
    }

    // logIn must come before the window is built, since TfrmMain takes the fixture's logged-in
    // context. Showing the window gives tiles real visibility and geometry for clicks, key presses
    // and grabs.
    std::unique_ptr<TfrmMain> openWindow()
    {
        logIn();
        auto window = std::make_unique<TfrmMain>(context, desktop);
        window->show();
        return window;
    }

    // Lists the numbers of the tiles now on the board, in board order, so a filter's result can be
    // compared as one list.
    QStringList tileNumbers(const TfrmMain &window)
    {
        QStringList numbers;
        for (const TFrameItem *tile : window.board()->tiles())
            numbers.append(tile->BH);
        return numbers;
    }

    // Reads the count label that belongs to a legend caption. The caption must be written with its
    // inner spaces.
    QString countText(const TfrmMain &window, const char *caption) { return window.countLabel(q(caption))->text(); }
};

TEST_F(BoardTest, ThirteenTablesMakeAFullRowAndOneTileOfTheNext)
{
    // Starts from an empty table so that exactly 13 tiles are built. The numbers run T01 to T13,
    // padded to two digits.
    run("delete from CY_HouseTable");
    for (int i = 1; i <= 13; ++i)
        run(QStringLiteral("insert into CY_HouseTable (ID, HouseID, BH, Status, DJBH, MasterBH) "
                           "values (%1, 1, 'T%2', '空闲', '', '')")
                .arg(i)
                .arg(i, 2, 10, QLatin1Char('0')));
    auto window = openWindow();

    const QVector<TFrameItem *> &tiles = window->board()->tiles();
    ASSERT_EQ(tiles.size(), 13);
    for (int n = 1; n <= 13; ++n) {
        TFrameItem *tile = tiles[n - 1];
        EXPECT_EQ(tile->objectName(), QStringLiteral("tempFrame_%1").arg(n));
        EXPECT_EQ(tile->pos(), tilePosition(n)) << n;
        // Every tile is 83 by 83 and starts unselected and unmarked, in the free state's green.
        EXPECT_EQ(tile->size(), QSize(83, 83));
        EXPECT_EQ(tile->captionColor(), QColor(0, 128, 0));
        EXPECT_FALSE(tile->isFrameVisible());
        EXPECT_FALSE(tile->isMarkerVisible());
    }
    // Tile 12 closes the first row at 5 + 83 * 11 = 918, and tile 13 opens the second row.
    EXPECT_EQ(tiles[11]->pos(), QPoint(918, 5));
    EXPECT_EQ(tiles[12]->pos(), QPoint(5, 87));
    // Four lines, split by a carriage return alone in the data, drawn as four lines.
    EXPECT_EQ(tiles[0]->caption(), q(" \rT01\r大厅\r空闲"));
    // The label shows each lone carriage return of the caption as a line break.
    EXPECT_EQ(tiles[0]->displayedText().split(QLatin1Char('\n')),
              QStringList({q(" "), q("T01"), q("大厅"), q("空闲")}));
    // The selection frame sits 1 pixel inside the tile and the caption label 4 pixels inside. The
    // joint-bill marker sits near the bottom centre.
    EXPECT_EQ(tiles[0]->selectionFrame()->geometry(), QRect(1, 1, 81, 81));
    EXPECT_EQ(tiles[0]->jointBillMarker()->geometry(), QRect(32, 59, 19, 17));
    EXPECT_EQ(tiles[0]->captionLabel()->geometry(), QRect(4, 4, 75, 75));
    // As painted on the board: the caption area in the state's colour.
    const QImage painted = tiles[0]->grab().toImage();
    EXPECT_EQ(painted.pixelColor(1, 1).rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(painted.pixelColor(6, 6).rgb(), QColor(0, 128, 0).rgb());

    // The legend: coloured bars, "全    部" red, the others in their state's colour.
    struct Legend {
        const char *caption;
        QColor colour;
    };
    const Legend legend[] = {{"全    部", QColor(255, 0, 0)},
                             {"空    闲", QColor(0, 128, 0)},
                             {"占    用", QColor(0, 0, 255)},
                             {"预    订", QColor(128, 255, 0)}};
    for (const Legend &entry : legend) {
        QPushButton *bar = window->legendEntry(q(entry.caption));
        ASSERT_NE(bar, nullptr) << entry.caption;
        EXPECT_EQ(bar->text(), q(entry.caption));
        // Pixel (2, 2) of each legend bar must carry that entry's colour.
        EXPECT_EQ(bar->grab().toImage().pixelColor(2, 2).rgb(), entry.colour.rgb()) << entry.caption;
    }
    // All 13 seeded tables are free, so the all count and the free count both show 13.
    EXPECT_EQ(countText(*window, "全    部"), q("13"));
    EXPECT_EQ(countText(*window, "空    闲"), q("13"));
    EXPECT_EQ(countText(*window, "占    用"), q("0"));
    EXPECT_EQ(countText(*window, "预    订"), q("0"));
    // The room list has four entries, with the all-rooms entry shown first.
    EXPECT_EQ(window->roomList()->count(), 4);
    EXPECT_EQ(window->roomList()->currentText(), q("全部"));
    EXPECT_EQ(window->consumptionCaption()->text(), q("消费清单如下："));
}

TEST_F(BoardTest, SelectingATableOfAJointBillMarksAllItsTables)
{
    // A01, A02 and B03 share one bill whose main table is A01, even across rooms. A05 has a bill
    // of its own. The one order line, on A02, is for 2 items at 10 each.
    run("update CY_HouseTable set Status='占用', DJBH='CY2026120001', MasterBH='A01' where BH in ('A01','A02','B03')");
    run("update CY_HouseTable set Status='占用', DJBH='CY2026120002', MasterBH='A05' where BH = 'A05'");
    run("insert into CY_KD (DJBH, CTBH, RQ, HPID, SL, DJ, NSL) "
        "select 'CY2026120001', 'A02', '2026-12-16 12:00:00', ID, 2, 10, 1 from HP where ID = (select min(ID) from "
        "HP)");
    auto window = openWindow();

    QTest::mouseClick(window->tileByBh(q("A02")), Qt::LeftButton);
    EXPECT_EQ(window->selectedTile(), window->tileByBh(q("A02")));
    QStringList marked;
    for (const TFrameItem *tile : window->board()->tiles()) {
        if (tile->isMarkerVisible())
            marked.append(tile->BH);
        // Only the selected tile shows its selection frame.
        EXPECT_EQ(tile->isFrameVisible(), tile->BH == q("A02"));
    }
    // The markers cover every table of the joint bill, B03 included, although it stands in another
    // room.
    EXPECT_EQ(marked, QStringList({q("A01"), q("A02"), q("B03")}));
    EXPECT_EQ(window->consumptionCaption()->text(), q("A02 餐台消费清单如下："));
    DataGrid *list = window->consumptionList();
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->footerText(0), q("合计"));
    // The footer sums the order lines: quantity 2, and amount 2 × 10 = 20.
    EXPECT_EQ(list->footerText(list->columnOfField(q("SL"))).toDouble(), 2);
    EXPECT_EQ(list->footerText(list->columnOfField(q("cJE"))).toDouble(), 20);

    // A bill of one table marks nothing; a free table hides every marker and lists nothing.
    for (const char *bh : {"A05", "A03"}) {
        window->SelectTile(window->tileByBh(q(bh)));
        for (const TFrameItem *tile : window->board()->tiles())
            EXPECT_FALSE(tile->isMarkerVisible()) << bh << " " << tile->BH.toStdString();
    }
    EXPECT_EQ(list->rowCount(), 0);
}

TEST_F(BoardTest, ARebuildGivesTheTilesItHasTheRowsItReadAndTheirStatesAnew)
{
    run("update CY_HouseTable set Status='占用', DJBH='CY2026120001', MasterBH='A01' where BH in ('A01','A02')");
    auto window = openWindow();
    const QVector<TFrameItem *> before = window->board()->tiles();
    // Counts the tile objects that are children of the window, so the next steps can show that a
    // rebuild makes no new ones.
    const qsizetype made = window->findChildren<TFrameItem *>().size();
    ASSERT_EQ(made, before.size());
    // The selection and the joint bill's markers of the first build.
    window->SelectTile(window->tileByBh(q("A02")));
    ASSERT_TRUE(window->tileByBh(q("A01"))->isMarkerVisible());

    // A room of fewer tables: the first tiles show its rows, the others leave the board.
    window->roomList()->setCurrentText(q("包间"));
    const QVector<TFrameItem *> &room = window->board()->tiles();
    ASSERT_EQ(room.size(), 6);
    EXPECT_EQ(window->findChildren<TFrameItem *>().size(), made);
    for (int n = 1; n <= room.size(); ++n) {
        TFrameItem *tile = room[n - 1];
        EXPECT_EQ(tile, before[n - 1]);
        EXPECT_EQ(tile->objectName(), QStringLiteral("tempFrame_%1").arg(n));
        EXPECT_EQ(tile->BH, QStringLiteral("B0%1").arg(n));
        EXPECT_EQ(tile->caption(), tileCaption(tile->BH, q("包间"), q("空闲")));
        EXPECT_EQ(tile->captionColor(), *stateColor(q("空闲")));
        EXPECT_FALSE(tile->isFrameVisible());
        EXPECT_FALSE(tile->isMarkerVisible());
        EXPECT_TRUE(tile->isVisible());
    }
    // The tiles the smaller room did not need are hidden and lose their object names, but are not
    // deleted. The child count above stays the same.
    for (qsizetype i = room.size(); i < before.size(); ++i) {
        EXPECT_FALSE(before[i]->isVisible()) << i;
        EXPECT_TRUE(before[i]->objectName().isEmpty()) << i;
    }
    // The rebuild drops the selection, and A02 is no longer on the board.
    EXPECT_EQ(window->selectedTile(), nullptr);
    EXPECT_EQ(window->tileByBh(q("A02")), nullptr);

    // Every room again: the same tiles, each with its own row and state, clicks still wired.
    window->roomList()->setCurrentIndex(0);
    EXPECT_EQ(window->board()->tiles(), before);
    EXPECT_EQ(window->findChildren<TFrameItem *>().size(), made);
    TFrameItem *occupied = window->tileByBh(q("A02"));
    ASSERT_NE(occupied, nullptr);
    EXPECT_EQ(occupied->Status, q("占用"));
    EXPECT_EQ(occupied->captionColor(), *stateColor(q("占用")));
    QTest::mouseClick(occupied, Qt::LeftButton);
    EXPECT_EQ(window->selectedTile(), occupied);
    EXPECT_TRUE(window->tileByBh(q("A01"))->isMarkerVisible());
}

TEST_F(BoardTest, StateFilterWithNoRowsLeavesTheBoardEmptyAndTheCountsAlone)
{
    run("update CY_HouseTable set Status='占用', DJBH='CY2026120001', MasterBH='C01' where BH = 'C01'");
    auto window = openWindow();
    // The server's seed data holds 24 tables, and one of them, C01, is occupied here.
    ASSERT_EQ(window->board()->tiles().size(), 24);

    // No table is reserved, so this filter leaves the board empty, shows no message and leaves the
    // counts as they were. The counts describe every table, not the filtered ones.
    QTest::mouseClick(window->legendEntry(q("预    订")), Qt::LeftButton);
    EXPECT_TRUE(window->board()->tiles().isEmpty());
    EXPECT_TRUE(messages.requests().isEmpty());
    EXPECT_EQ(countText(*window, "全    部"), q("24"));
    EXPECT_EQ(countText(*window, "空    闲"), q("23"));
    EXPECT_EQ(countText(*window, "占    用"), q("1"));

    QTest::mouseClick(window->legendEntry(q("占    用")), Qt::LeftButton);
    EXPECT_EQ(tileNumbers(*window), QStringList({q("C01")}));
    // The all entry of the legend brings back all 24 tiles and puts the room list back on its
    // all-rooms entry.
    QTest::mouseClick(window->legendEntry(q("全    部")), Qt::LeftButton);
    EXPECT_EQ(window->board()->tiles().size(), 24);
    EXPECT_EQ(window->roomList()->currentText(), q("全部"));
}

TEST_F(BoardTest, ATableInAnUnknownStateKeepsItsColourAndIgnoresDoubleClicks)
{
    run("update CY_HouseTable set Status='维修' where BH = 'A03'");
    auto window = openWindow();
    // The handlers replace the open-table and add-consumption routines, so any double click that
    // runs a command is counted here and opens no dialog.
    int ran = 0;
    for (const char *routine : {"Action_Cust_KD", "Action_Cust_XF"})
        window->setCommandHandler(q(routine), [&ran] { ++ran; });

    TFrameItem *odd = window->tileByBh(q("A03"));
    ASSERT_NE(odd, nullptr);
    // The repair state has no colour of its own, so the tile keeps the free state's green. Its
    // caption still shows the stored state.
    EXPECT_EQ(odd->captionColor(), QColor(0, 128, 0));
    EXPECT_EQ(odd->caption(), q(" \rA03\r大厅\r维修"));

    // The commands as a free table left them stay so.
    window->SelectTile(window->tileByBh(q("A01")));
    // As a mouse sends it: a click first, then the double click.
    QTest::mouseClick(odd, Qt::LeftButton);
    QTest::mouseDClick(odd, Qt::LeftButton);
    EXPECT_EQ(window->selectedTile(), odd);
    // A tile in an unknown state can be selected, but its double click runs no command. Selecting
    // it leaves the actions as the free A01 set them, with open enabled and checkout disabled.
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(window->command(q("Action_Cust_KD"))->isEnabled());
    EXPECT_FALSE(window->command(q("Action_Cust_JZ"))->isEnabled());

    // A known state double-clicked runs its command.
    QTest::mouseDClick(window->tileByBh(q("A01")), Qt::LeftButton);
    // Only the free A01's double click reaches the open-table handler, which brings the count to
    // 1.
    EXPECT_EQ(ran, 1);
}

TEST_F(BoardTest, CommandsFollowTheSelectedTablesState)
{
    run("update CY_HouseTable set Status='占用', DJBH='CY2026120001', MasterBH='A02' where BH = 'A02'");
    run("update CY_HouseTable set Status='预订' where BH = 'A03'");
    auto window = openWindow();
    // These commands need an occupied table. Open is the one command that needs the table not
    // occupied.
    const QStringList occupiedCommands = {q("Action_Cust_JZ"), q("Action_Cust_XF"), q("Action_Cust_Ghct"),
                                          q("Action_Cust_HB"), q("Action_Cust_CF"), q("itmModifyRegistration")};
    struct Case {
        const char *bh;
        bool occupied;
    };
    // A03 is reserved and counts as not occupied. A02 comes last again to show the actions turn
    // back after a reserved tile.
    const Case cases[] = {{"A01", false}, {"A02", true}, {"A03", false}, {"A02", true}};
    for (const Case &c : cases) {
        // A right press selects the tile the pop-up menu then acts on.
        QTest::mousePress(window->tileByBh(q(c.bh)), Qt::RightButton);
        EXPECT_EQ(window->selectedTile(), window->tileByBh(q(c.bh)));
        // Open is enabled only for a tile that is not occupied. Each occupied-table command is
        // enabled only for an occupied one.
        EXPECT_EQ(window->command(q("Action_Cust_KD"))->isEnabled(), !c.occupied) << c.bh;
        for (const QString &name : occupiedCommands)
            EXPECT_EQ(window->command(name)->isEnabled(), c.occupied) << c.bh << " " << name.toStdString();
        // The tool bar buttons stay clickable whatever the actions say.
        EXPECT_TRUE(window->toolButton(q("btnCust_KD"))->isEnabled());
        EXPECT_TRUE(window->toolButton(q("btnCust_JZ"))->isEnabled());
    }
    // The right presses may have popped up the tile menu, so it is closed before its entries are
    // read.
    window->tileMenu()->close();

    QStringList entries;
    for (const QAction *entry : window->tileMenu()->actions())
        entries.append(entry->isSeparator() ? q("-") : entry->text());
    // The entries must appear in this order, with one separator after the open-table entry.
    EXPECT_EQ(entries,
              QStringList({q("顾客结账"), q("增加消费"), q("顾客开单"), q("-"), q("修改登记"), q("房台更换"),
                           q("合并账单"), q("拆分账单")}));
}

TEST_F(BoardTest, StoredStatesMoveTheCountsAndTheTotalStays)
{
    auto window = openWindow();
    TFrameItem *tile = window->tileByBh(q("B02"));
    // Writing occupied with a bill number stores the state, the bill, and the tile's own number as
    // main table, since a bill of one table is its own main. The tile and the counts follow: free
    // 24 to 23, occupied 0 to 1.
    ASSERT_EQ(window->StoreTileStatus(tile, q("占用"), q("CY2026120007")), StateWriteResult::Written);
    EXPECT_EQ(stored(q("Status"), q("B02")), q("占用"));
    EXPECT_EQ(stored(q("DJBH"), q("B02")), q("CY2026120007"));
    EXPECT_EQ(stored(q("MasterBH"), q("B02")), q("B02"));
    EXPECT_EQ(tile->captionColor(), QColor(0, 0, 255));
    EXPECT_EQ(tile->DJBH, q("CY2026120007"));
    EXPECT_EQ(countText(*window, "空    闲"), q("23"));
    EXPECT_EQ(countText(*window, "占    用"), q("1"));

    // Freeing the table clears the stored bill number and the tile's main table number.
    ASSERT_EQ(window->StoreTileStatus(tile, q("空闲"), QString()), StateWriteResult::Written);
    EXPECT_EQ(stored(q("DJBH"), q("B02")), QString());
    EXPECT_TRUE(tile->MasterBH.isEmpty());

    // The reservation window's notice: the tile with that key shows "预订".
    window->notifyTableReserved(20);
    EXPECT_EQ(window->tileById(q("20"))->Status, q("预订"));
    EXPECT_EQ(window->tileById(q("20"))->captionColor(), QColor(128, 255, 0));
    EXPECT_EQ(countText(*window, "空    闲"), q("23"));
    EXPECT_EQ(countText(*window, "预    订"), q("1"));
    EXPECT_EQ(countText(*window, "占    用"), q("0"));
    EXPECT_EQ(countText(*window, "全    部"), q("24"));
    EXPECT_TRUE(messages.requests().isEmpty());
}

TEST_F(BoardTest, AWriteRefusedForAnotherWorkstationsChangeRebuildsTheBoard)
{
    auto window = openWindow();
    // The change is made after the board was read, so the tile still shows the table as free.
    run("update CY_HouseTable set Status='占用', DJBH='CY2026120009', MasterBH='A04' where BH = 'A04'");
    TFrameItem *seen = window->tileByBh(q("A04"));
    EXPECT_EQ(seen->Status, q("空闲"));

    // The write is refused because the stored state no longer matches the tile's state. One
    // message is shown, the other workstation's bill number stays stored, and the board is read
    // again.
    EXPECT_EQ(window->StoreTileStatus(seen, q("占用"), q("CY2026120010")), StateWriteResult::Refused);
    ASSERT_EQ(messages.requests().size(), 1);
    EXPECT_EQ(messages.last().text, q("餐台状态已被其他工作站更改，请刷新后重试！"));
    EXPECT_EQ(stored(q("DJBH"), q("A04")), q("CY2026120009"));
    // The tile is fetched again after the rebuild, and it now shows the other workstation's state
    // and bill.
    TFrameItem *now = window->tileByBh(q("A04"));
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->Status, q("占用"));
    EXPECT_EQ(now->DJBH, q("CY2026120009"));
    EXPECT_EQ(countText(*window, "占    用"), q("1"));
}

TEST_F(BoardTest, AnotherWorkstationsChangeShowsTileByTileWithoutReadingTheBoardAgain)
{
    auto window = openWindow();
    // The window must have a board watch that is running before any change is made elsewhere.
    ASSERT_NE(window->boardWatch(), nullptr);
    ASSERT_TRUE(window->boardWatch()->isWatching());
    TFrameItem *a04 = window->tileByBh(q("A04"));
    TFrameItem *b01 = window->tileByBh(q("B01"));
    const QVector<TFrameItem *> before = window->board()->tiles();

    // Opened elsewhere: the tile turns and the counts move; the other tiles are the same objects.
    run("update CY_HouseTable set Status='占用', DJBH='CY2026120009', MasterBH='A04' where BH = 'A04'");
    // Changes reach the window through the watch, so the test polls the event loop for up to 10
    // seconds until the tile turns.
    QTRY_COMPARE_WITH_TIMEOUT(a04->Status, q("占用"), 10000);
    EXPECT_EQ(a04->DJBH, q("CY2026120009"));
    EXPECT_EQ(a04->captionColor(), QColor(0, 0, 255));
    EXPECT_EQ(countText(*window, "占    用"), q("1"));
    EXPECT_EQ(countText(*window, "空    闲"), q("23"));
    // The same tile objects stay on the board: the change is applied to the tile in place, not by
    // rebuilding.
    EXPECT_EQ(window->board()->tiles(), before);

    // Reserved, then freed again; the total stays.
    run("update CY_HouseTable set Status='预订' where BH = 'B01'");
    QTRY_COMPARE_WITH_TIMEOUT(b01->Status, q("预订"), 10000);
    run("update CY_HouseTable set Status='空闲', DJBH='', MasterBH='' where BH = 'A04'");
    QTRY_COMPARE_WITH_TIMEOUT(a04->Status, q("空闲"), 10000);
    EXPECT_TRUE(a04->DJBH.isEmpty());
    // After B01 is reserved and A04 freed, the counts show reserved 1 and occupied 0, with the
    // total still 24.
    EXPECT_EQ(countText(*window, "预    订"), q("1"));
    EXPECT_EQ(countText(*window, "占    用"), q("0"));
    EXPECT_EQ(countText(*window, "全    部"), q("24"));
    EXPECT_EQ(window->board()->tiles(), before);

    // A new table is not on the board yet: the board is read again and shows it.
    run("insert into CY_HouseTable (HouseID, BH, Status) select HouseID, 'Z99', '空闲' from CY_HouseTable where BH = "
        "'A01'");
    QTRY_VERIFY_WITH_TIMEOUT(window->tileByBh(q("Z99")) != nullptr, 10000);
    EXPECT_TRUE(messages.requests().isEmpty());
}

TEST_F(BoardTest, RoomFilterQuickLookupAndRefreshReadTheBoardAgain)
{
    auto window = openWindow();
    window->roomList()->setCurrentText(q("包间"));
    EXPECT_EQ(tileNumbers(*window), QStringList({q("B01"), q("B02"), q("B03"), q("B04"), q("B05"), q("B06")}));

    // Another workstation's change shows after F5, with the filter kept.
    run("update CY_HouseTable set Status='预订' where BH = 'B04'");
    // Checked right after the write, before any event processing, the tile still shows the old
    // state.
    EXPECT_EQ(window->tileByBh(q("B04"))->Status, q("空闲"));
    QAction *refresh = window->findChild<QAction *>(q("actRefreshBoard"));
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->shortcut(), QKeySequence(Qt::Key_F5));
    // The refresh action, on F5, reads the board again and keeps the 包间 filter: six tiles, now
    // with B04 reserved.
    refresh->trigger();
    EXPECT_EQ(window->tileByBh(q("B04"))->Status, q("预订"));
    EXPECT_EQ(window->board()->tiles().size(), 6);
    EXPECT_EQ(countText(*window, "预    订"), q("1"));

    run("update CY_HouseTable set Status='占用', DJBH='CY2026120003', MasterBH='C02' where BH = 'C02'");
    run("insert into CY_KD (DJBH, CTBH, RQ, HPID, SL, DJ, NSL) "
        "select 'CY2026120003', 'C02', '2026-12-16 12:00:00', ID, 3, 5, 1 from HP where ID = (select min(ID) from HP)");
    // Looking up C02 switches the room list to C02's room, selects its tile, and lists its one
    // order line.
    window->quickLookup()->setText(q("C02"));
    QTest::keyClick(window->quickLookup(), Qt::Key_Return);
    EXPECT_EQ(window->roomList()->currentText(), q("雅座"));
    EXPECT_EQ(window->board()->tiles().size(), 6);
    EXPECT_EQ(window->selectedTile(), window->tileByBh(q("C02")));
    EXPECT_EQ(window->consumptionList()->rowCount(), 1);

    // A number two rooms use finds two rows, an unknown number none, an empty box is not looked
    // up: nothing happens, and nothing is said.
    run("insert into CY_HouseTable (ID, HouseID, BH, Status, DJBH, MasterBH) values (99, 1, 'C03', '空闲', '', '')");
    // C03 now exists in two rooms and matches two rows. Z99 is unknown. "c02 " does not match C02
    // as typed, and an empty box is not looked up. In each case the room, the selection and the
    // list stay as the C02 lookup left them, and no message appears.
    for (const char *number : {"C03", "Z99", "c02 ", ""}) {
        window->quickLookup()->setText(q(number));
        QTest::keyClick(window->quickLookup(), Qt::Key_Return);
        EXPECT_EQ(window->roomList()->currentText(), q("雅座")) << number;
        EXPECT_EQ(window->selectedTile(), window->tileByBh(q("C02"))) << number;
        EXPECT_EQ(window->consumptionList()->rowCount(), 1) << number;
    }
    EXPECT_TRUE(messages.requests().isEmpty());
}

TEST_F(BoardTest, OpeningATableFromItsTileMarksItOccupiedAndMovesTheCount)
{
    auto window = openWindow();
    TFrameItem *tile = window->tileByBh(q("A06"));
    // The script presses OK in the opening dialog. It must be registered before the double click
    // that opens the dialog.
    windows.script(q("顾客开单"), [](QDialog &dialog) {
        auto *ok = dialog.findChild<QPushButton *>(q("btnOK"));
        ASSERT_NE(ok, nullptr);
        ok->click();
    });
    QTest::mouseClick(tile, Qt::LeftButton);
    // The click goes first and the double click second, as a mouse sends them.
    QTest::mouseDClick(tile, Qt::LeftButton);
    // No scripted step may be left over, and no dialog may open without a script.
    EXPECT_EQ(windows.pendingSteps(), 0);
    EXPECT_EQ(windows.unscripted(), 0);

    // The opening stores a new bill number. The tile takes the same bill, with itself as main
    // table, and the counts move by one.
    const QString bill = stored(q("DJBH"), q("A06"));
    EXPECT_FALSE(bill.isEmpty());
    EXPECT_EQ(stored(q("Status"), q("A06")), q("占用"));
    EXPECT_EQ(tile->Status, q("占用"));
    EXPECT_EQ(tile->DJBH, bill);
    EXPECT_EQ(tile->MasterBH, q("A06"));
    EXPECT_EQ(countText(*window, "空    闲"), q("23"));
    EXPECT_EQ(countText(*window, "占    用"), q("1"));

    // The occupied tile's double click adds consumption; a cancelled dialog changes no tile.
    windows.script(q("增加消费"), [](QDialog &dialog) { dialog.reject(); });
    // A double click on an occupied tile opens the add-consumption dialog instead. Cancelling it
    // leaves the tile and the counts as they were.
    QTest::mouseDClick(tile, Qt::LeftButton);
    EXPECT_EQ(windows.openedCaptions(), QStringList({q("顾客开单"), q("增加消费")}));
    EXPECT_EQ(tile->Status, q("占用"));
    EXPECT_EQ(countText(*window, "占    用"), q("1"));
}

TEST_F(BoardTest, CheckingOutFreesEveryTileOfTheBillAndEmptiesTheList)
{
    // A01 and A02 share one bill, with a header row and one order line, so checking out must free
    // both tables.
    run("update CY_HouseTable set Status='占用', DJBH='CY2026120001', MasterBH='A01' where BH in ('A01','A02')");
    run("insert into CY_KDZB (DJBH, RQ, CTBH, BKSL, ZK, Status) values ('CY2026120001', '2026-12-16 12:00:00', 'A01', "
        "2, 1, '')");
    run("insert into CY_KD (DJBH, CTBH, RQ, HPID, SL, DJ, NSL) "
        "select 'CY2026120001', 'A01', '2026-12-16 12:00:00', ID, 1, 10, 1 from HP where ID = (select min(ID) from "
        "HP)");
    auto window = openWindow();
    window->SelectTile(window->tileByBh(q("A01")));
    ASSERT_EQ(window->consumptionList()->rowCount(), 1);

    windows.script(q("收银结账"), [](QDialog &dialog) {
        auto *checkout = dialog.findChild<QPushButton *>(q("btnOK"));
        ASSERT_NE(checkout, nullptr);
        checkout->click();
    });
    window->command(q("Action_Cust_JZ"))->trigger();
    EXPECT_EQ(windows.pendingSteps(), 0);
    EXPECT_EQ(windows.mismatched(), 0);
    // Both tables of the bill are free, on the board and in the database. The counts go back to 24
    // free, and the consumption list empties.
    for (const char *bh : {"A01", "A02"}) {
        EXPECT_EQ(window->tileByBh(q(bh))->Status, q("空闲")) << bh;
        EXPECT_EQ(stored(q("Status"), q(bh)), q("空闲")) << bh;
    }
    EXPECT_EQ(countText(*window, "空    闲"), q("24"));
    EXPECT_EQ(countText(*window, "占    用"), q("0"));
    EXPECT_EQ(window->consumptionList()->rowCount(), 0);
}

TEST_F(BoardTest, OpeningAJointBillShowsEveryChosenTileAndItsMarkersOnceSelected)
{
    auto window = openWindow();
    // The script picks A02 in the candidate grid, adds it to the bill, and confirms, so the
    // opening covers A01 and A02.
    windows.script(q("顾客开单"), [](QDialog &dialog) {
        auto *candidates = dialog.findChild<DataGrid *>(q("grdCandidates"));
        ASSERT_NE(candidates, nullptr);
        const int column = candidates->columnOfField(q("bh"));
        for (int row = 0; row < candidates->rowCount(); ++row) {
            if (candidates->cellText(row, column) == q("A02")) {
                ASSERT_TRUE(candidates->setCurrentRow(row));
            }
        }
        dialog.findChild<QPushButton *>(q("btnAdd"))->click();
        dialog.findChild<QPushButton *>(q("btnOK"))->click();
    });
    TFrameItem *main = window->tileByBh(q("A01"));
    QTest::mouseClick(main, Qt::LeftButton);
    QTest::mouseDClick(main, Qt::LeftButton);
    EXPECT_EQ(windows.pendingSteps(), 0);

    const QString bill = stored(q("DJBH"), q("A01"));
    ASSERT_FALSE(bill.isEmpty());
    // Both tiles take the one stored bill, with A01 as main table, in the database as well. Free
    // drops to 22 and occupied rises to 2.
    for (const char *bh : {"A01", "A02"}) {
        const TFrameItem *tile = window->tileByBh(q(bh));
        EXPECT_EQ(tile->Status, q("占用")) << bh;
        EXPECT_EQ(tile->DJBH, bill) << bh;
        EXPECT_EQ(tile->MasterBH, q("A01")) << bh;
        EXPECT_EQ(stored(q("MasterBH"), q(bh)), q("A01")) << bh;
        // The markers wait for the next selection.
        EXPECT_FALSE(tile->isMarkerVisible()) << bh;
    }
    EXPECT_EQ(countText(*window, "空    闲"), q("22"));
    EXPECT_EQ(countText(*window, "占    用"), q("2"));

    // The guest menu brings the commands up to date as it opens.
    emit window->guestMenu()->aboutToShow();
    EXPECT_TRUE(window->command(q("Action_Cust_XF"))->isEnabled());
    EXPECT_FALSE(window->command(q("Action_Cust_KD"))->isEnabled());

    // Only the next selection draws the joint bill's markers.
    QTest::mouseClick(window->tileByBh(q("A02")), Qt::LeftButton);
    EXPECT_TRUE(window->tileByBh(q("A01"))->isMarkerVisible());
    EXPECT_TRUE(window->tileByBh(q("A02"))->isMarkerVisible());
}

// 大厅 gets a C03 of its own (key 99), ahead of 雅座's on the board.
TEST_F(BoardTest, ANumberTwoRoomsShareIsOpenedOnEveryTileOfIt)
{
    // Adds a second C03 with key 99 in the room with HouseID 1. The board then holds 25 tables,
    // two of them numbered C03.
    run("insert into CY_HouseTable (ID, HouseID, BH, Status, DJBH, MasterBH) values (99, 1, 'C03', '空闲', '', '')");
    auto window = openWindow();
    TFrameItem *hall = window->tileById(q("99"));
    ASSERT_NE(hall, nullptr);
    TFrameItem *other = window->tileByBh(q("C03"));
    ASSERT_NE(other, hall);

    // The opening lists its main table by number, so both tables numbered C03 are chosen, and
    // the board shows the bill on every tile of the chosen numbers.
    windows.script(q("顾客开单"), [](QDialog &dialog) { dialog.findChild<QPushButton *>(q("btnOK"))->click(); });
    QTest::mouseClick(hall, Qt::LeftButton);
    QTest::mouseDClick(hall, Qt::LeftButton);
    EXPECT_EQ(windows.pendingSteps(), 0);
    const QString bill = storedById(q("DJBH"), q("99"));
    ASSERT_FALSE(bill.isEmpty());
    // The opening records its main table by number, so both tiles numbered C03 take the bill. Free
    // becomes 25 - 2 = 23.
    for (TFrameItem *tile : {hall, other}) {
        EXPECT_EQ(tile->Status, q("占用")) << tile->ID.toStdString();
        EXPECT_EQ(tile->DJBH, bill) << tile->ID.toStdString();
        EXPECT_EQ(tile->MasterBH, q("C03")) << tile->ID.toStdString();
    }
    EXPECT_EQ(countText(*window, "空    闲"), q("23"));
    EXPECT_EQ(countText(*window, "占    用"), q("2"));
}

TEST_F(BoardTest, ACheckoutOfATableAloneFreesTheChosenTileNotAnotherOfItsNumber)
{
    // Each C03 has a bill of its own: key 99 holds one, and the other C03 holds the second.
    run("insert into CY_HouseTable (ID, HouseID, BH, Status, DJBH, MasterBH) "
        "values (99, 1, 'C03', '占用', 'CY2026120001', 'C03')");
    run("update CY_HouseTable set Status='占用', DJBH='CY2026120002', MasterBH='C03' where BH = 'C03' and ID <> 99");
    run("insert into CY_KDZB (DJBH, RQ, CTBH, BKSL, ZK, Status) values ('CY2026120001', '2026-12-16 12:00:00', 'C03', "
        "2, 1, '')");
    run("insert into CY_KDZB (DJBH, RQ, CTBH, BKSL, ZK, Status) values ('CY2026120002', '2026-12-16 12:00:00', 'C03', "
        "2, 1, '')");
    auto window = openWindow();
    TFrameItem *hall = window->tileById(q("99"));
    TFrameItem *other = window->tileByBh(q("C03"));
    ASSERT_NE(hall, nullptr);
    ASSERT_NE(other, hall);

    windows.script(q("收银结账"), [](QDialog &dialog) { dialog.findChild<QPushButton *>(q("btnOK"))->click(); });
    QTest::mouseClick(hall, Qt::LeftButton);
    // Checkout through the tool button acts on the selected tile by its key. Only table 99 is
    // freed, and the other C03 keeps its bill, on the board and in the database: 24 free and 1
    // occupied out of 25.
    QTest::mouseClick(window->toolButton(q("btnCust_JZ")), Qt::LeftButton);
    EXPECT_EQ(windows.pendingSteps(), 0);
    EXPECT_EQ(hall->Status, q("空闲"));
    EXPECT_EQ(other->Status, q("占用"));
    EXPECT_EQ(other->DJBH, q("CY2026120002"));
    EXPECT_EQ(storedById(q("Status"), other->ID), q("占用"));
    EXPECT_EQ(countText(*window, "空    闲"), q("24"));
    EXPECT_EQ(countText(*window, "占    用"), q("1"));
}

TEST_F(BoardTest, OpeningATableAnotherWorkstationTookMeanwhileRebuildsTheBoard)
{
    auto window = openWindow();
    // A07 is taken after the board was read, so the opening's write is refused.
    run("update CY_HouseTable set Status='占用', DJBH='CY2026120005', MasterBH='A07' where BH = 'A07'");
    windows.script(q("顾客开单"), [](QDialog &dialog) { dialog.findChild<QPushButton *>(q("btnOK"))->click(); });
    TFrameItem *seen = window->tileByBh(q("A07"));
    QTest::mouseClick(seen, Qt::LeftButton);
    QTest::mouseDClick(seen, Qt::LeftButton);  // the board is rebuilt inside the tile's event
    // The rebuild happens inside the tile's own event, so this flushes deferred deletions before
    // tiles are counted. The board and the window's children must then both hold 24 tiles.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(messages.last().text, q("餐台状态已被其他工作站更改，请刷新后重试！"));
    EXPECT_EQ(stored(q("DJBH"), q("A07")), q("CY2026120005"));
    TFrameItem *now = window->tileByBh(q("A07"));
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->Status, q("占用"));
    EXPECT_EQ(now->DJBH, q("CY2026120005"));
    EXPECT_EQ(window->board()->tiles().size(), 24);
    EXPECT_EQ(window->findChildren<TFrameItem *>().size(), 24);
    EXPECT_EQ(countText(*window, "占    用"), q("1"));
}

TEST_F(BoardTest, TilesAnswerTheKeyboardAsTheMouse)
{
    run("update CY_HouseTable set Status='占用', DJBH='CY2026120001', MasterBH='A02' where BH = 'A02'");
    auto window = openWindow();
    QStringList ran;
    // Each handler records which routine ran, so every key's effect can be compared as a list.
    for (const char *routine : {"Action_Cust_KD", "Action_Cust_XF"})
        window->setCommandHandler(q(routine), [&ran, routine] { ran.append(q(routine)); });

    struct Case {
        const char *bh;
        Qt::Key key;
        QStringList commands;
    };
    // Space only selects. Return on a free table runs the open-table routine. Enter on an occupied
    // table runs add-consumption.
    const Case cases[] = {
        {"A01", Qt::Key_Space, {}},
        {"A01", Qt::Key_Return, {q("Action_Cust_KD")}},
        {"A02", Qt::Key_Enter, {q("Action_Cust_XF")}},
    };
    for (const Case &c : cases) {
        ran.clear();
        TFrameItem *tile = window->tileByBh(q(c.bh));
        // Tiles take focus from the keyboard as well as from clicks, so key presses reach them.
        EXPECT_EQ(tile->focusPolicy(), Qt::StrongFocus);
        QTest::keyClick(tile, c.key);
        EXPECT_EQ(window->selectedTile(), tile) << c.bh;
        EXPECT_EQ(ran, c.commands) << c.bh;
    }
}

TEST_F(BoardTest, ACheckoutOfATableAnotherWorkstationFreedRebuildsTheBoard)
{
    run("update CY_HouseTable set Status='占用', DJBH='CY2026120001', MasterBH='A01' where BH = 'A01'");
    run("insert into CY_KDZB (DJBH, RQ, CTBH, BKSL, ZK, Status) values ('CY2026120001', '2026-12-16 12:00:00', 'A01', "
        "2, 1, '')");
    auto window = openWindow();
    window->SelectTile(window->tileByBh(q("A01")));
    // The bill is freed elsewhere after the selection, so the tile still shows the table as
    // occupied when checkout starts.
    run("update CY_HouseTable set Status='空闲', DJBH='', MasterBH='' where BH = 'A01'");

    // If the refused checkout leaves the dialog open, the script rejects it so the script can end.
    windows.script(q("收银结账"), [](QDialog &dialog) {
        dialog.findChild<QPushButton *>(q("btnOK"))->click();
        if (dialog.isVisible())
            dialog.reject();
    });
    window->command(q("Action_Cust_JZ"))->trigger();
    EXPECT_EQ(windows.pendingSteps(), 0);
    // The refused write shows the changed-elsewhere message and reads the board again: A01 is
    // free, with 24 free and 0 occupied.
    EXPECT_EQ(messages.last().text, q("餐台状态已被其他工作站更改，请刷新后重试！"));
    EXPECT_EQ(window->tileByBh(q("A01"))->Status, q("空闲"));
    EXPECT_EQ(countText(*window, "空    闲"), q("24"));
    EXPECT_EQ(countText(*window, "占    用"), q("0"));
}

TEST_F(BoardTest, DishesForABillAnotherWorkstationSettledMeanwhileRebuildTheBoard)
{
    run("update CY_HouseTable set Status='占用', DJBH='CY2026120001', MasterBH='A01' where BH = 'A01'");
    run("insert into CY_KDZB (DJBH, RQ, CTBH, BKSL, ZK, Status) values ('CY2026120001', '2026-12-16 12:00:00', 'A01', "
        "2, 1, '')");
    auto window = openWindow();
    window->SelectTile(window->tileByBh(q("A01")));
    ASSERT_EQ(window->tileByBh(q("A01"))->Status, q("占用"));

    windows.script(q("增加消费"), [this](QDialog &dialog) {
        // The cast holds only if the add-consumption dialog is a TFrmCustXF. The script reaches
        // its search box and save button through it.
        auto &xf = static_cast<TFrmCustXF &>(dialog);
        xf.searchBox()->setText(q("0028"));
        dialog.findChild<QPushButton *>(q("btnAdd"))->click();
        // Another cashier settles the bill while the dishes are being chosen.
        run("update CY_KDZB set Status='已结账单' where DJBH = 'CY2026120001'");
        run("update CY_HouseTable set Status='空闲', DJBH='', MasterBH='' where BH = 'A01'");
        xf.saveButton()->click();
        if (dialog.isVisible())
            dialog.reject();
    });
    window->command(q("Action_Cust_XF"))->trigger();
    EXPECT_EQ(windows.pendingSteps(), 0);
    // The last message shown must be the already-settled refusal. After it, the board shows A01
    // free again.
    EXPECT_EQ(messages.texts().value(messages.texts().size() - 1), q("该账单已结账，不能再增加消费！"));
    EXPECT_EQ(window->tileByBh(q("A01"))->Status, q("空闲"));
    EXPECT_EQ(countText(*window, "空    闲"), q("24"));
    EXPECT_EQ(countText(*window, "占    用"), q("0"));
}

TEST_F(BoardTest, TableCommandsRefuseATableInTheWrongStateAndSaySo)
{
    run("update CY_HouseTable set Status='占用', DJBH='CY2026120001', MasterBH='A02' where BH = 'A02'");
    run("update CY_HouseTable set Status='预订' where BH = 'A03'");
    auto window = openWindow();
    // No table selected first; the buttons run whatever the actions' state.
    struct Case {
        const char *bh;
        const char *button;
        const char *message;
    };
    const Case cases[] = {
        {nullptr, "btnCust_KD", "请选择餐桌！"},
        {nullptr, "btnCust_XF", "请选择餐桌！"},
        {nullptr, "btnCust_JZ", "请选择餐桌！"},
        {nullptr, "btnCust_Ghct", "请选择餐桌！"},
        {nullptr, "btnCust_HB", "请选择餐桌！"},
        {nullptr, "btnCust_CF", "请选择餐桌！"},
        {"A02", "btnCust_KD", "请选择空闲的餐桌开单！"},
        {"A01", "btnCust_XF", "餐桌：A01还未开单，不能消费！"},
        {"A03", "btnCust_XF", "餐桌：A03还未开单，不能消费！"},
        {"A01", "btnCust_JZ", "餐桌：A01还未开单，不能结账！"},
        {"A03", "btnCust_JZ", "餐桌：A03还未开单，不能结账！"},
        {"A01", "btnCust_Ghct", "请选择的开单餐桌！"},
        {"A03", "btnCust_Ghct", "请选择的开单餐桌！"},
        {"A01", "btnCust_HB", "此餐台未使用，不能合并账单！"},
        {"A03", "btnCust_CF", "餐台未开单！"},
        {"A02", "btnCust_CF", "该餐台未联单，不能拆分账单！"},
    };
    for (const Case &c : cases) {
        if (c.bh)
            QTest::mouseClick(window->tileByBh(q(c.bh)), Qt::LeftButton);
        // Messages are cleared after the selecting click, so only the button's own message is
        // counted, and there must be exactly one.
        messages.clear();
        QTest::mouseClick(window->toolButton(q(c.button)), Qt::LeftButton);
        ASSERT_EQ(messages.requests().size(), 1) << c.button;
        EXPECT_EQ(messages.last().text, q(c.message)) << c.button;
    }
    // No refused command opens a window, and each tile's state still matches the database.
    EXPECT_TRUE(windows.openedCaptions().isEmpty());
    for (const char *bh : {"A01", "A02", "A03"})
        EXPECT_EQ(window->tileByBh(q(bh))->Status, stored(q("Status"), q(bh))) << bh;
}

}  // namespace
