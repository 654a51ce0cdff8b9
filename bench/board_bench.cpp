// The table board over a large restaurant: how long BuildBoard takes to read every table and
// fill its tiles, for 500 and 2,000 tables (or the counts given), how long the main window's
// first show takes with the board on it, and how long selecting a tile then takes (joint-bill
// markers over every tile and the consumption list read).
//
// Limits: a rebuild should fit in one frame at 60 Hz (16.7 ms), the first show of the window in
// 100 ms; each figure is printed with its limit and the ratio (figure / limit, at most 1 meets it).
//
//   zq_board_bench [TABLES...] [--rounds N]      (defaults 500 2000, 10 rounds)
//
// The account set gets its tables straight in SQLite, one room per 100 tables, a tenth of them
// occupied; the server runs in this process, the main window offscreen.
#include "client/data/data_module.h"
#include "client/data/services.h"
#include "client/frontdesk/board_layout.h"
#include "client/frontdesk/frm_main.h"
#include "client/frontdesk/operations/table_states.h"
#include "client/frontdesk/table_board.h"
#include "client/frontdesk/table_tile.h"
#include "tests/support/server_fixture.h"
#include "tests/support/trust_every_server.h"
#include "tests/support/workstation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

bool fillTables(const QString &database, int tables, QString *error)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(database.toUtf8().constData(), &db) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return false;
    }
    QStringList script = {QStringLiteral("BEGIN"), QStringLiteral("DELETE FROM CY_HouseTable"),
                          QStringLiteral("DELETE FROM CY_House")};
    const int rooms = (tables + 99) / 100;
    for (int room = 1; room <= rooms; ++room)
        script.append(QStringLiteral("INSERT INTO CY_House (ID, MC) VALUES (%1, 'R%1')").arg(room));
    for (int i = 1; i <= tables; ++i) {
        const bool occupied = i % 10 == 0;
        const QString bh = QStringLiteral("T%1").arg(i, 5, 10, QLatin1Char('0'));
        script.append(QStringLiteral("INSERT INTO CY_HouseTable (ID, HouseID, BH, Status, DJBH, MasterBH) "
                                     "VALUES (%1, %2, '%3', '%4', '%5', '%6')")
                          .arg(i)
                          .arg((i - 1) / 100 + 1)
                          .arg(bh, occupied ? QStringLiteral("占用") : QStringLiteral("空闲"),
                               occupied ? QStringLiteral("CY2026%1").arg(i, 6, 10, QLatin1Char('0')) : QString(),
                               occupied ? bh : QString()));
    }
    script.append(QStringLiteral("COMMIT"));
    char *message = nullptr;
    const bool ok =
        sqlite3_exec(db, script.join(QLatin1Char(';')).toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok)
        *error = QString::fromUtf8(message);
    sqlite3_free(message);
    sqlite3_close(db);
    return ok;
}

struct Figures {
    double min = 0, median = 0, max = 0;
};

Figures figuresOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

int runOne(int tables, int rounds)
{
    zq::test::ServerFixture fx({.demoData = true, .startServer = false});
    QString error;
    if (!fx.ok() || !fillTables(fx.accountDatabasePath(), tables, &error) || !fx.start()) {
        std::fprintf(stderr, "cannot make the account set: %s %s\n", qPrintable(fx.error()), qPrintable(error));
        return 1;
    }
    using namespace zq::client;
    // One workstation logged in as the start-up leaves a cashier.
    zq::test::Workstation station;
    try {
        station.logIn(fx.port());
    } catch (const DataError &e) {
        std::fprintf(stderr, "cannot log in: %s\n", qPrintable(e.message()));
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    TfrmMain window(station.context, station.desktop);
    window.show();
    QApplication::processEvents();
    const double firstShowMs = clock.nsecsElapsed() / 1e6;
    if (window.board()->tiles().size() != tables) {
        std::fprintf(stderr, "the board shows %lld tiles, not %d\n", qint64(window.board()->tiles().size()), tables);
        return 1;
    }

    std::vector<double> rebuildMs, selectMs, readMs;
    for (int i = 0; i < rounds; ++i) {
        // The board's read alone, as BuildBoard makes it.
        {
            const BoardQuery query = TableStates::allTables();
            ClientDataSet &rows = station.data.CY_HouseTable();
            clock.restart();
            if (!reloadDataSet(rows, query.statement, true, query.params)) {
                std::fprintf(stderr, "the board's tables cannot be read\n");
                return 1;
            }
            readMs.push_back(clock.nsecsElapsed() / 1e6);
        }
        clock.restart();
        window.BuildBoard(TableStates::allTables());
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rebuildMs.push_back(clock.nsecsElapsed() / 1e6);

        TFrameItem *tile = window.board()->tiles().at((i * 37 + 9) % tables);
        clock.restart();
        window.SelectTile(tile);
        QApplication::processEvents();
        selectMs.push_back(clock.nsecsElapsed() / 1e6);
    }
    const Figures rebuild = figuresOf(rebuildMs);
    const Figures select = figuresOf(selectMs);
    const Figures read = figuresOf(readMs);
    constexpr double kFrameMs = 1000.0 / 60.0;
    constexpr double kFirstShowMs = 100.0;
    std::printf("%5d tables: first show %.1f ms (limit %.0f ms, ratio %.2f); BuildBoard min %.1f / median %.1f / "
                "max %.1f ms (limit one frame %.1f ms, ratio of the median %.2f); SelectTile min %.2f / median %.2f / "
                "max %.2f ms (%d rounds); of a rebuild, the read alone: median %.1f ms\n",
                tables, firstShowMs, kFirstShowMs, firstShowMs / kFirstShowMs, rebuild.min, rebuild.median, rebuild.max,
                kFrameMs, rebuild.median / kFrameMs, select.min, select.median, select.max, rounds, read.median);
    station.messages.script(zq::client::MessageButton::Yes);
    window.close();
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zq::test::trustEveryServer();
    std::vector<int> counts;
    int rounds = 10;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, atoi(argv[++i]));
        else if (atoi(argv[i]) > 0)
            counts.push_back(atoi(argv[i]));
    }
    if (counts.empty())
        counts = {500, 2000};
    for (const int tables : counts) {
        if (const int failed = runOne(tables, rounds))
            return failed;
    }
    return 0;
}
