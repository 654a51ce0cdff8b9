// The board when the server fails under it: the cashier is told the server's reason as an error
// box and the board stays open and works, instead of the program ending with it.
#include "client/frontdesk/board_layout.h"
#include "client/frontdesk/frm_main.h"
#include "client/frontdesk/table_board.h"
#include "client/frontdesk/table_tile.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/framework/data_grid.h"
#include "client/frontdesk/frm_cust_kd.h"
#include "client/frontdesk/frm_cust_xf.h"
#include "client/session/core/global.h"
#include "client/session/core/session_login.h"
#include "client/session/core/session_records.h"
#include "client/session/desktop_services.h"
#include "common/client_connection.h"
#include "tests/frontdesk/main_window_fixture.h"
#include "tests/support/server_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <optional>

using namespace zq::client;

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// Builds on MainWindowFixture, whose admin connection, data module, message recorder, scripted
// windows and logIn are used throughout.
class BoardServerFailureTest : public zq::test::MainWindowFixture {
protected:
    QString fetchOne(const char *statement)
    {
        // Runs on the admin connection, which data.disconnect does not close, so counts stay
        // readable while the client is offline.
        const auto reply = admin->fetch(q("pTmp"), q(statement));
        EXPECT_TRUE(reply.ok) << statement;
        // Returns the first column of the first row, or an empty string when no row comes back.
        return reply.packet.rows.isEmpty() ? QString() : reply.packet.rows.first().value(0).toString();
    }

    // Back on line after a failure, as when the network returns.
    void reconnect() { logIn(); }

    // What a request over the lost connection answers, asked the way the windows ask.
    QString lostConnectionReason()
    {
        std::optional<QString> reason;
        // A scratch dataset borrowed from the data module; the lease holds it while the query is
        // tried.
        ScratchLease lease = data.borrowScratch();
        ClientDataSet &rows = *lease;
        rows.setCommandText(q("select mc from CY_House"));
        try {
            // Opening over the dropped connection throws a DataError, whose message is the text
            // the windows are expected to show.
            rows.open();
        } catch (const DataError &error) {
            reason = error.message();
        }
        rows.close();
        EXPECT_TRUE(reason) << "a request over a closed connection must fail";
        EXPECT_FALSE(reason.value_or(QString()).isEmpty());
        return reason.value_or(QString());
    }

    void expectOneErrorBox(const QString &reason)
    {
        // Exactly one message box; when the count is wrong, the texts of all the requests are
        // joined into the failure message.
        ASSERT_EQ(messages.requests().size(), 1) << messages.texts().join(q(" | ")).toStdString();
        EXPECT_EQ(messages.last().icon, MessageIcon::Critical);
        EXPECT_EQ(messages.last().text, reason);
        // No override cursor is left, so any busy cursor set for the failed request was restored.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }

    qsizetype tableCount() { return fetchOne("select count(*) from CY_HouseTable").toLongLong(); }
};

TEST_F(BoardServerFailureTest, ABoardFirstShownWithoutTheServerTellsWhyAndReadsTheRoomsOnF5)
{
    logIn();
    TfrmMain window(context, desktop);
    // The window is built while the client is online, and the connection goes before show, so the
    // rooms and tiles are read only once it is offline.
    data.disconnect();
    const QString reason = lostConnectionReason();

    window.show();
    expectOneErrorBox(reason);
    EXPECT_TRUE(window.isVisible());
    // Only the single room-list entry not read from CY_House is left, as the count after the
    // refresh below confirms.
    EXPECT_EQ(window.roomList()->count(), 1);
    EXPECT_TRUE(window.board()->tiles().isEmpty());

    reconnect();
    messages.clear();
    QAction *refresh = window.findChild<QAction *>(q("actRefreshBoard"));
    ASSERT_NE(refresh, nullptr);
    refresh->trigger();
    EXPECT_TRUE(messages.requests().isEmpty()) << messages.texts().join(q(" | ")).toStdString();
    // One entry more than the rooms in CY_House, and one tile for each table.
    EXPECT_EQ(window.roomList()->count(), 1 + fetchOne("select count(*) from CY_House").toInt());
    EXPECT_EQ(window.board()->tiles().size(), tableCount());
}

TEST_F(BoardServerFailureTest, TablesLostAfterTheirFirstPacketAreToldAndTheTilesReadSoFarStay)
{
    // More free tables in the first room than one packet brings.
    const int packet = TData::packetRecordsFor(q("CY_HouseTable"));
    ASSERT_GT(packet, 0);
    for (int i = 1; i <= packet + 10; ++i)
        run(QStringLiteral("insert into CY_HouseTable (ID, HouseID, BH, Status, DJBH, MasterBH) "
                           "values (%1, 1, 'Z%2', '空闲', '', '')")
                .arg(1000 + i)
                .arg(i, 3, 10, QLatin1Char('0')));
    const QString firstRoom = fetchOne("select MC from CY_House where ID = 1");
    ASSERT_FALSE(firstRoom.isEmpty());
    QString freeLegend;
    // The free state's legend caption is found by its state rather than by its text.
    for (const QString &caption : legendCaptions())
        if (stateOfLegend(caption) == tableFree())
            freeLegend = caption;
    ASSERT_FALSE(freeLegend.isEmpty());

    logIn();
    TfrmMain window(context, desktop);
    window.show();
    ASSERT_TRUE(messages.requests().isEmpty());
    const qsizetype allTables = window.board()->tiles().size();
    ASSERT_EQ(allTables, tableCount());

    struct Case {
        const char *name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"F5", [&] { window.findChild<QAction *>(q("actRefreshBoard"))->trigger(); }},
        {"a state's legend", [&] { window.legendEntry(freeLegend)->click(); }},
        {"a room", [&] { window.roomList()->setCurrentIndex(window.roomList()->findText(firstRoom)); }},
        {"a quick lookup",
         [&] {
             window.quickLookup()->setText(q("Z001"));
             QTest::keyClick(window.quickLookup(), Qt::Key_Return);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The connection goes while the board is being built, after its first packet arrived.
        bool armed = true;
        // The connection is cut on the first tileFilled signal only; armed makes sure that later
        // fills don't disconnect again.
        const QMetaObject::Connection cut = QObject::connect(window.board(), &TableBoard::tileFilled, &window, [&] {
            if (armed) {
                armed = false;
                data.disconnect();
            }
        });
        messages.clear();
        c.act();
        QObject::disconnect(cut);
        // Proves the cut really happened during the action, after tiles had started to fill.
        ASSERT_FALSE(armed);
        expectOneErrorBox(lostConnectionReason());
        EXPECT_TRUE(window.isVisible());
        // Exactly the tiles of the first packet stay on the board.
        ASSERT_EQ(window.board()->tiles().size(), packet);
        // The tiles on the board still answer the cashier.
        TFrameItem *tile = window.board()->tiles().first();
        QTest::mouseClick(tile, Qt::LeftButton);
        EXPECT_EQ(window.selectedTile(), tile);

        reconnect();
        messages.clear();
        // Room index 0 is selected again before the refresh, so the board counts every table.
        window.roomList()->setCurrentIndex(0);
        window.refreshBoard();
        EXPECT_EQ(window.board()->tiles().size(), allTables);
        EXPECT_TRUE(messages.requests().isEmpty()) << messages.texts().join(q(" | ")).toStdString();
    }
}

TEST_F(BoardServerFailureTest, ACommandWhoseWindowTheServerFailsIsToldAndTheBoardStays)
{
    logIn();
    TfrmMain window(context, desktop);
    window.show();
    ASSERT_TRUE(messages.requests().isEmpty());
    // The command's window reads its list from the server as it opens.
    int opened = 0;
    // Replaces each command's real window with a handler that reopens the Hp dataset the way a
    // window does as it opens, and counts its runs.
    const auto readsItems = [&] {
        ++opened;
        ClientDataSet &items = data.dataSet(q("Hp"));
        items.close();
        items.open();
    };
    // Three routines are replaced; the tool-bar button and the query drop-down entry are each
    // expected to reach one of them.
    for (const char *routine : {"itmDishes", "Action_Cust_KC", "itmDailyBusiness"})
        window.setCommandHandler(q(routine), readsItems);
    // Disconnected once, before all the cases; the cases all run offline.
    data.disconnect();
    const QString reason = lostConnectionReason();

    struct Case {
        const char *name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"menu entry", [&] { window.command(q("itmDishes"))->trigger(); }},
        {"tool bar button", [&] { window.toolButton(q("btnCust_KC"))->click(); }},
        {"query drop-down entry", [&] { window.command(q("itmDailyBusiness1"))->trigger(); }},
        {"run by name", [&] { window.runCommand(q("itmDishes")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        const int before = opened;
        c.act();
        // Each case must reach a handler exactly once, and its failure must raise exactly one box.
        EXPECT_EQ(opened, before + 1);
        expectOneErrorBox(reason);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.board()->tiles().size(), tableCount());
    }
}

TEST_F(BoardServerFailureTest, AConsumptionListThatCannotReadItsOtherLinesTellsOnceAndTheBoardStays)
{
    // A bill with more lines than one packet brings.
    const int packet = TData::packetRecordsFor(q("CY_KD"));
    ASSERT_GT(packet, 0);
    // Gives A01 an open bill that holds the packet + 10 lines inserted next, each of the item with
    // the lowest HP ID.
    run(q("update CY_HouseTable set Status='占用', DJBH='CY2026120001', MasterBH='A01' where BH = 'A01'"));
    for (int i = 0; i < packet + 10; ++i)
        run(q("insert into CY_KD (DJBH, CTBH, RQ, HPID, SL, DJ, NSL) "
              "select 'CY2026120001', 'A01', '2026-12-16 12:00:00', ID, 1, 10, 1 from HP where ID = (select min(ID) "
              "from HP)"));
    logIn();
    TfrmMain window(context, desktop);
    window.show();
    ASSERT_TRUE(messages.requests().isEmpty());
    TFrameItem *tile = window.tileByBh(q("A01"));
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton);
    DataGrid *list = window.consumptionList();
    // Clicking the tile loads only the first packet of lines into the list.
    ASSERT_EQ(list->rowCount(), packet);

    data.disconnect();
    const QString reason = lostConnectionReason();
    // The cashier scrolls to the last line; the list's sums want every line as well.
    list->view()->scrollToBottom();
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    // A second scroll after the failure must not raise a second box: one error box in all.
    list->view()->scrollToBottom();
    QCoreApplication::processEvents();
    expectOneErrorBox(reason);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(list->rowCount(), packet);
    EXPECT_EQ(window.selectedTile(), tile);
}

TEST_F(BoardServerFailureTest, ADialogListThatCannotReadItsOtherRowsTellsOnceAndTheDialogStays)
{
    // More free tables than one packet of candidates, and a bill with more lines than one packet.
    const int packet = TData::packetRecordsFor(q("Tmpf"));
    ASSERT_GT(packet, 0);
    // Both lists use the same packet size, so a single insert count overfills both.
    ASSERT_EQ(TData::packetRecordsFor(q("CY_KD")), packet);
    for (int i = 1; i <= packet + 10; ++i)
        run(QStringLiteral("insert into CY_HouseTable (ID, HouseID, BH, Status, DJBH, MasterBH) "
                           "values (%1, 1, 'Z%2', '空闲', '', '')")
                .arg(1000 + i)
                .arg(i, 3, 10, QLatin1Char('0')));
    run(q("update CY_HouseTable set Status='占用', DJBH='CY2026120001', MasterBH='A01' where BH = 'A01'"));
    for (int i = 0; i < packet + 10; ++i)
        run(q("insert into CY_KD (DJBH, CTBH, RQ, HPID, SL, DJ, NSL) "
              "select 'CY2026120001', 'A01', '2026-12-16 12:00:00', ID, 1, 10, 1 from HP where ID = (select min(ID) "
              "from HP)"));
    logIn();
    TfrmMain window(context, desktop);
    window.show();
    ASSERT_TRUE(messages.requests().isEmpty());

    struct Case {
        const char *name;
        const char *table;
        const char *routine;
        const char *caption;
        std::function<DataGrid *(QDialog &)> list;
    };
    const Case cases[] = {
        {"opening: the tables to choose from", "Z001", "Action_Cust_KD", "顾客开单",
         [](QDialog &d) { return dynamic_cast<TFrmCustKD &>(d).candidatesGrid(); }},
        {"adding consumption: the bill's lines", "A01", "Action_Cust_XF", "增加消费",
         [](QDialog &d) { return dynamic_cast<TFrmCustXF &>(d).lineGrid(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        QTest::mouseClick(window.tileByBh(q(c.table)), Qt::LeftButton);
        bool stepDone = false;
        // Runs when the dialog with this caption is shown; inside it the connection is dropped and
        // the dialog's list is scrolled to its end.
        windows.script(q(c.caption), [&](QDialog &dialog) {
            DataGrid *list = c.list(dialog);
            ASSERT_EQ(list->rowCount(), packet);
            data.disconnect();
            const QString reason = lostConnectionReason();
            list->view()->scrollToBottom();
            for (int turn = 0; turn < 3; ++turn)
                QCoreApplication::processEvents();
            list->view()->scrollToBottom();
            QCoreApplication::processEvents();
            expectOneErrorBox(reason);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(list->rowCount(), packet);
            stepDone = true;
            // The dialog is cancelled, so neither case opens a table nor adds a line.
            dialog.findChild<QPushButton *>(q("btnCancel"))->click();
        });
        window.runCommand(q(c.routine));
        EXPECT_TRUE(stepDone);
        // No scripted step is left unused.
        EXPECT_EQ(windows.pendingSteps(), 0);
        // Back online for the next case.
        reconnect();
    }
}

}  // namespace
