// The grid over a large result: how long until the first rows are on screen, what paging down
// costs, and how much memory the client holds, against what reading every row would cost.
//
//   zq_grid_bench [ROWS] [PAGES]      (defaults 100000 bill lines, 300 pages down)
//
// The account set is made with ROWS bill lines straight in SQLite and served by a ZqServer
// process over loopback, so the memory figures are the client's alone (without a ZqServer
// executable the server runs in this process and its memory counts too). The grid shows
// "select * from CY_KD order by ID" in packets of 50 rows, offscreen.
#include "bench/bench_data.h"
#include "bench/screen_measures.h"
#include "client/data/client_dataset.h"
#include "client/framework/data_grid.h"
#include "tests/support/server_fixture.h"
#include "tests/support/trust_every_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using zq::bench::PaintWatch;
using zq::bench::percentile;
using zq::bench::rssKiB;
using zq::bench::waitForPaint;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zq::test::trustEveryServer();
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int pages = argc > 2 ? std::max(1, atoi(argv[2])) : 300;

    zq::test::ServerFixture fx({.startServer = false});
    if (!fx.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(fx.error()));
        return 1;
    }
    const QString database = fx.accountDatabasePath();
    zq::bench::DataShape shape;
    shape.billLines = rows;
    QString error;
    if (!zq::bench::createBenchDatabase(database, shape, &error)) {
        std::fprintf(stderr, "cannot make the account set: %s\n", qPrintable(error));
        return 1;
    }
    zq::test::ServerProcess server;
    std::unique_ptr<zq::ClientConnection> connection;
    const bool separate = !zq::test::serverExecutable().isEmpty();
    if (separate) {
        if (!server.start(fx.dataDir(), {}, {}, &error)) {
            std::fprintf(stderr, "cannot start ZqServer: %s\n", qPrintable(error));
            return 1;
        }
        connection = std::make_unique<zq::ClientConnection>();
        if (!connection->open(QStringLiteral("127.0.0.1"), server.port(), zq::test::kMainModule, 30000, &error)
            || !zq::test::bindAndLogin(*connection, QStringLiteral("001"), QStringLiteral("SYS"), QString(), &error)) {
            std::fprintf(stderr, "cannot connect: %s\n", qPrintable(error));
            return 1;
        }
    } else {
        if (!fx.start()) {
            std::fprintf(stderr, "cannot start the server: %s\n", qPrintable(fx.error()));
            return 1;
        }
        connection = fx.connectLoggedIn(QStringLiteral("001"), QStringLiteral("SYS"), QString(), &error);
        if (!connection) {
            std::fprintf(stderr, "cannot connect: %s\n", qPrintable(error));
            return 1;
        }
    }
    const qint64 rssStart = rssKiB();

    zq::client::ClientDataSet lines(QStringLiteral("CY_KD"), connection.get(), QStringLiteral("pTmp"));
    lines.setCommandText(QStringLiteral("select * from CY_KD order by ID"));
    lines.setNumericDisplayFormat(QStringLiteral("#,0.##"));
    zq::client::DataGrid grid;
    grid.resize(1000, 700);
    PaintWatch watch;
    grid.view()->viewport()->installEventFilter(&watch);

    QElapsedTimer clock;
    clock.start();
    lines.open();
    const double openMs = clock.nsecsElapsed() / 1e6;
    grid.setDataSet(&lines);
    grid.show();
    waitForPaint(watch);
    const double firstPaintMs = clock.nsecsElapsed() / 1e6;
    const int rowsAtFirstPaint = lines.recordCount();
    const qint64 rssFirstPaint = rssKiB();

    std::vector<double> stepMs;
    QScrollBar *bar = grid.view()->verticalScrollBar();
    for (int i = 0; i < pages; ++i) {
        clock.restart();
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        waitForPaint(watch);
        stepMs.push_back(clock.nsecsElapsed() / 1e6);
    }
    const int rowsAfterScroll = lines.recordCount();
    const bool allFetched = lines.endOfData();
    const qint64 rssScrolled = rssKiB();

    clock.restart();
    lines.fetchAll();
    const double fetchAllMs = clock.nsecsElapsed() / 1e6;
    const qint64 rssAll = rssKiB();

    double total = 0;
    for (double ms : stepMs)
        total += ms;
    std::printf("grid over %d bill lines (packets of %d rows, %dx%d offscreen; server %s)\n", rows,
                lines.packetRecords(), grid.width(), grid.height(),
                separate ? "a ZqServer process" : "in this process, its memory included");
    // The server reads a query's whole result when it opens, so this includes running it.
    std::printf("  open (first packet)          %8.1f ms\n", openMs);
    std::printf("  first paint                  %8.1f ms   (grid set-up and paint %.1f ms)  rows fetched %d\n",
                firstPaintMs, firstPaintMs - openMs, rowsAtFirstPaint);
    std::printf("  page down x%-4d              mean %6.2f ms  p95 %6.2f ms  max %6.2f ms\n", pages,
                total / double(stepMs.size()), percentile(stepMs, 0.95), percentile(stepMs, 1.0));
    std::printf("  rows fetched after scrolling %8d of %d%s\n", rowsAfterScroll, rows,
                allFetched ? "  (ALL ROWS: the grid fetched everything)" : "");
    std::printf("  RSS: connected %lld KiB, first paint %lld KiB, after scrolling %lld KiB\n",
                static_cast<long long>(rssStart), static_cast<long long>(rssFirstPaint),
                static_cast<long long>(rssScrolled));
    std::printf("  for comparison, fetching every row: %.1f ms, RSS then %lld KiB\n", fetchAllMs,
                static_cast<long long>(rssAll));
    return allFetched && rowsAfterScroll < rows ? 1 : 0;
}
