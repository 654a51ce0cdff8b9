// The live board: how long after a table's state is written the other workstations have its
// row read again, with many workstations watching.
//
//   zq_board_events_bench [--workstations N] [--writes W]
//
// Each workstation runs on a thread of its own (as on its own machine): a data module logged in
// to one in-process server, the board's watch, and on every event the changed rows read again
// through its data connection, as the main window does for its tiles. A writer on another
// connection changes one table's state W times, one write after another, each as a write unit.
//
// Latency: from the moment the writer sends its write to the moment a workstation has the row
// read again (the write's own turn included). The limit is the same work without the event
// path, measured in the same run: one client writing the row and reading it again on its own
// connection, one after the other.
#include "bench/percentile.h"
#include "client/data/board_watch.h"
#include "client/data/data_module.h"
#include "common/client_connection.h"
#include "tests/support/server_fixture.h"
#include "tests/support/trust_every_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

using zq::bench::percentile;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const QString kReadRow = QStringLiteral("select ID, Status, DJBH, MasterBH from CY_HouseTable where ID = :id");

zq::WriteUnit stateWrite(qint64 id, int round)
{
    zq::UnitStep step;
    step.kind = zq::UnitStep::Kind::Exec;
    step.provider = QStringLiteral("pTmp");
    step.statement = QStringLiteral("update CY_HouseTable set Status = :status, DJBH = :no where ID = :id");
    step.params = {{QStringLiteral("status"), round % 2 ? QStringLiteral("占用") : QStringLiteral("空闲")},
                   {QStringLiteral("no"), QStringLiteral("BENCH%1").arg(round)},
                   {QStringLiteral("id"), id}};
    step.affects = 1;
    zq::WriteUnit unit;
    unit.wid = zq::ClientConnection::newWriteId();
    unit.steps = {step};
    return unit;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    zq::test::trustEveryServer();
    int workstations = 50;
    int writes = 200;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--workstations"))
            workstations = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--writes"))
            writes = args[i + 1].toInt();
    }

    zq::test::FixtureOptions options;
    options.demoData = true;
    zq::test::ServerFixture fx(options);
    if (!fx.ok()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(fx.error()));
        return 1;
    }
    const QString host = QStringLiteral("127.0.0.1:%1").arg(fx.port());

    // The writer's connection, and the table it writes.
    auto writer = fx.connectLoggedIn();
    if (!writer) {
        std::fprintf(stderr, "writer: no login\n");
        return 1;
    }
    const auto first = writer->fetch(QStringLiteral("pTmp"), QStringLiteral("select min(ID) from CY_HouseTable"));
    const qint64 tableId = first.packet.rows.value(0).value(0).toLongLong();

    // The limit: write and read again on one connection.
    std::vector<double> direct;
    for (int round = 0; round < writes; ++round) {
        const auto start = Clock::now();
        const zq::UnitReply written = writer->unit(stateWrite(tableId, round));
        const zq::FetchResult read = writer->fetch(QStringLiteral("pTmp"), kReadRow, {{QStringLiteral("id"), tableId}});
        if (!written.ok || !written.result.committed || !read.ok) {
            std::fprintf(stderr, "direct: %s%s\n", qPrintable(written.error), qPrintable(read.error));
            return 1;
        }
        direct.push_back(msSince(start));
    }

    // The workstations.
    std::mutex mutex;
    std::vector<double> latencies;
    std::atomic<int> ready{0};
    std::atomic<qint64> pendingRound{-1};
    std::atomic<long long> startNs{0};
    std::atomic<int> updated{0};
    std::vector<QThread *> threads;
    std::vector<QEventLoop *> loops(size_t(workstations), nullptr);
    std::atomic<int> failed{0};
    for (int w = 0; w < workstations; ++w) {
        QThread *thread = QThread::create([&, w] {
            zq::client::TData data;
            data.setHost(host);
            try {
                data.connect();
                if (data.ConnectAct(QString(), QStringLiteral("001")) != 0
                    || !data.Login(QStringLiteral("SYS"), QString()).ok())
                    throw zq::client::DataError(QStringLiteral("no login"));
            } catch (const zq::client::DataError &error) {
                std::fprintf(stderr, "workstation %d: %s\n", w, qPrintable(error.message()));
                ++failed;
                ++ready;
                return;
            }
            QEventLoop loop;
            const std::unique_ptr<zq::client::BoardWatch> watch = data.watchBoard();
            if (!watch || !watch->isWatching()) {
                ++failed;
                ++ready;
                return;
            }
            QObject::connect(watch.get(), &zq::client::BoardWatch::tablesChanged, &loop, [&](const QList<qint64> &ids) {
                for (const qint64 id : ids) {
                    const zq::FetchResult row =
                        data.cn().fetch(QStringLiteral("pTmp"), kReadRow, {{QStringLiteral("id"), id}});
                    if (!row.ok)
                        ++failed;
                }
                if (pendingRound.load() < 0)
                    return;
                const double ms = double(Clock::now().time_since_epoch().count() - startNs.load()) / 1e6;
                {
                    std::lock_guard lock(mutex);
                    latencies.push_back(ms);
                }
                ++updated;
            });
            {
                std::lock_guard lock(mutex);
                loops[size_t(w)] = &loop;
            }
            ++ready;
            loop.exec();
            std::lock_guard lock(mutex);
            loops[size_t(w)] = nullptr;
        });
        threads.push_back(thread);
        thread->start();
    }
    while (ready.load() < workstations)
        QThread::msleep(10);
    if (failed.load() > 0) {
        std::fprintf(stderr, "%d workstations could not watch\n", failed.load());
        return 1;
    }

    // The writes, each once every workstation has read the previous one again.
    std::vector<double> writeTurns;
    for (int round = 0; round < writes; ++round) {
        updated = 0;
        pendingRound = round;
        const auto start = Clock::now();
        startNs = start.time_since_epoch().count();
        const zq::UnitReply written = writer->unit(stateWrite(tableId, round + writes));
        writeTurns.push_back(msSince(start));
        if (!written.ok || !written.result.committed) {
            std::fprintf(stderr, "write: %s\n", qPrintable(written.error));
            return 1;
        }
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (updated.load() < workstations && Clock::now() < deadline)
            QThread::usleep(200);
        if (updated.load() < workstations) {
            std::fprintf(stderr, "round %d: only %d of %d workstations were told\n", round, updated.load(),
                         workstations);
            return 1;
        }
        pendingRound = -1;
    }

    {
        std::lock_guard lock(mutex);
        for (QEventLoop *loop : loops) {
            if (loop)
                QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
    }
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }

    const double limitP50 = percentile(direct, 0.5);
    const double limitP99 = percentile(direct, 0.99);
    const double p50 = percentile(latencies, 0.5);
    const double p99 = percentile(latencies, 0.99);
    std::printf("%d workstations watching, %d writes of one table's state (%zu tile updates)\n", workstations, writes,
                latencies.size());
    std::printf("write turn (request to reply)         p50 %7.2f ms  p99 %7.2f ms\n", percentile(writeTurns, 0.5),
                percentile(writeTurns, 0.99));
    std::printf("write to tile row read again, others  p50 %7.2f ms  p99 %7.2f ms\n", p50, p99);
    std::printf("limit: write then read on one client  p50 %7.2f ms  p99 %7.2f ms\n", limitP50, limitP99);
    std::printf("ratio (others / limit)                p50 %7.2f     p99 %7.2f\n", limitP50 > 0 ? p50 / limitP50 : 0,
                limitP99 > 0 ? p99 / limitP99 : 0);
    return failed.load() == 0 ? 0 : 1;
}
