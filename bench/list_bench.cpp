// The list window over a large register: how long from showing it until its first rows are on
// screen, what paging down costs, and how much memory the client holds, against what reading
// every row would cost. The window must never fetch every row to open or to scroll.
//
//   zq_list_bench [ROWS] [PAGES]      (defaults 100000 members, 300 pages down)
//
// The account set is made with ROWS members straight in SQLite and served by a ZqServer process
// over loopback, so the memory figures are the client's alone (without a ZqServer executable the
// server runs in this process and its memory counts too). The window is a member register
// ("会员资料", no footer sums) over the data module's VIP dataset, packets of 50 rows, offscreen.
#include "bench/bench_data.h"
#include "bench/screen_measures.h"
#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/framework/com_jbzl.h"
#include "client/framework/data_grid.h"
#include "tests/support/server_fixture.h"
#include "tests/support/trust_every_server.h"
#include "tests/support/workstation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using zq::client::GridColumn;

using zq::bench::PaintWatch;
using zq::bench::percentile;
using zq::bench::rssKiB;
using zq::bench::waitForPaint;

GridColumn column(const char *field, const char *title)
{
    GridColumn c;
    c.fieldName = QString::fromUtf8(field);
    c.title = QString::fromUtf8(title);
    return c;
}

class MemberList : public zq::client::TfrmComLbzl {
public:
    explicit MemberList(const zq::client::UiContext &ui) : TfrmComLbzl(ui)
    {
        setObjectName(QStringLiteral("frmVip"));
        setWindowTitle(QStringLiteral("会员资料"));
        setTableName(QStringLiteral("VIP"));
        grid()->setColumns({column("VIPCardID", "卡号"), column("VIPName", "姓名"), column("VIPTelphone", "电话"),
                            column("cCardType", "卡类型"), column("iCardMoney", "卡内金额"),
                            column("iDiscount", "折扣"), column("IsClose", "停用")});
        grid()->setDataSet(&ui.data->VIP());
    }
    void OpenDataSet() override
    {
        DataSet()->setCommandText(QStringLiteral("select * from VIP order by ID"));
        TfrmComLbzl::OpenDataSet();
    }
};

}  // namespace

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
    shape.members = rows;
    shape.billLines = 1000;
    QString error;
    if (!zq::bench::createBenchDatabase(database, shape, &error)) {
        std::fprintf(stderr, "cannot make the account set: %s\n", qPrintable(error));
        return 1;
    }
    zq::test::ServerProcess server;
    quint16 port = 0;
    const bool separate = !zq::test::serverExecutable().isEmpty();
    if (separate) {
        if (!server.start(fx.dataDir(), {}, {}, &error)) {
            std::fprintf(stderr, "cannot start ZqServer: %s\n", qPrintable(error));
            return 1;
        }
        port = server.port();
    } else {
        if (!fx.start()) {
            std::fprintf(stderr, "cannot start the server: %s\n", qPrintable(fx.error()));
            return 1;
        }
        port = fx.port();
    }

    // One workstation logged in as the start-up leaves a cashier, on a screen of 1500 x 1000.
    zq::test::Workstation station;
    station.app.MainClientHeight = 1000;
    station.app.MainClientWidth = 1500;
    try {
        station.logIn(port);
    } catch (const zq::client::DataError &e) {
        std::fprintf(stderr, "cannot log in: %s\n", qPrintable(e.message()));
        return 1;
    }
    zq::client::TData &data = station.data;
    const qint64 rssStart = rssKiB();

    QElapsedTimer clock;
    double openedMs = 0;
    data.VIP().events().afterOpen = [&](zq::client::ClientDataSet &) { openedMs = clock.nsecsElapsed() / 1e6; };
    clock.start();
    MemberList list(station.context);
    PaintWatch watch;
    list.grid()->view()->viewport()->installEventFilter(&watch);
    list.show();
    waitForPaint(watch);
    const double firstPaintMs = clock.nsecsElapsed() / 1e6;
    zq::client::ClientDataSet &members = data.VIP();
    const int rowsAtFirstPaint = members.recordCount();
    const qint64 rssFirstPaint = rssKiB();

    std::vector<double> stepMs;
    QScrollBar *bar = list.grid()->view()->verticalScrollBar();
    for (int i = 0; i < pages; ++i) {
        clock.restart();
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        waitForPaint(watch);
        stepMs.push_back(clock.nsecsElapsed() / 1e6);
    }
    const int rowsAfterScroll = members.recordCount();
    const bool allFetched = members.endOfData();
    const qint64 rssScrolled = rssKiB();

    clock.restart();
    members.fetchAll();
    const double fetchAllMs = clock.nsecsElapsed() / 1e6;
    const qint64 rssAll = rssKiB();
    list.close();

    double total = 0;
    for (double ms : stepMs)
        total += ms;
    std::printf("member list window over %d members (packets of %d rows, %dx%d offscreen; server %s)\n", rows,
                members.packetRecords(), list.width(), list.height(),
                separate ? "a ZqServer process" : "in this process, its memory included");
    // The server reads a query's whole result when it opens, so the open includes running it.
    std::printf("  show to first paint          %8.1f ms   (of which opening the dataset %.1f ms)  rows fetched %d\n",
                firstPaintMs, openedMs, rowsAtFirstPaint);
    std::printf("  page down x%-4d              mean %6.2f ms  p95 %6.2f ms  max %6.2f ms\n", pages,
                total / double(stepMs.size()), percentile(stepMs, 0.95), percentile(stepMs, 1.0));
    std::printf("  rows fetched after scrolling %8d of %d%s\n", rowsAfterScroll, rows,
                allFetched ? "  (ALL ROWS: the list fetched everything)" : "");
    std::printf("  RSS: connected %lld KiB, first paint %lld KiB, after scrolling %lld KiB\n",
                static_cast<long long>(rssStart), static_cast<long long>(rssFirstPaint),
                static_cast<long long>(rssScrolled));
    std::printf("  for comparison, fetching every row: %.1f ms, RSS then %lld KiB\n", fetchAllMs,
                static_cast<long long>(rssAll));
    std::printf("  messages shown: %lld\n", static_cast<long long>(station.messages.requests().size()));
    return allFetched && rowsAfterScroll < rows ? 1 : 0;
}
