// A busy evening at the front desk: many workstations, each with its own data module logged in to
// one in-process server, open a table, add eight lines in two saves and check the bill out, again
// and again without think time, through the same operation classes the windows and zqdesk use.
//
//   zq_busy_evening_bench [--workstations N] [--rounds R] [--synchronous FULL|NORMAL]
//
// The server commits with synchronous FULL, as ZqServer does by default; NORMAL shows what the
// disk's flush of every commit costs.
//
// Reports bills per second over the whole evening and p50/p99 per operation (open, a save of four
// lines, checkout). The evening runs twice: over TLS, as every workstation connects, and over plain
// TCP; the ratio of the two is what encryption costs. The demo data has 24 tables; the benchmark first adds one table per
// workstation with plain inserts, so no two workstations ever want the same table.
//
// Two limits are measured in the same run, on a fresh account-set file each, with the same
// synchronous mode:
//  - per commit: the same bills written straight into the file through the server's database
//    layer, one after another, each commit synced on its own (the opening, each save, the
//    checkout): what the disk allows when every commit waits for its own sync. The server's
//    group commit is meant to beat it (the target: twice as many bills at 50 workstations).
//  - direct: as many threads as workstations write the same statements per bill in process,
//    each on its connection, their writes through the server's write queue (one writer, commits
//    grouped as in the server): what SQLite and the disk allow with no network, no protocol, no
//    client and no checks. Served / direct is what the rest of the stack costs.
// The server's write queue also tells how many writes went into each commit.
#include "bench/bench_data.h"
#include "bench/percentile.h"
#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/frontdesk/operations/checkout.h"
#include "client/frontdesk/operations/consumption.h"
#include "client/frontdesk/operations/front_desk_context.h"
#include "client/frontdesk/operations/open_table.h"
#include "client/frontdesk/operations/table_states.h"
#include "server/db/connection.h"
#include "server/module/state_impl.h"
#include "server/module/write_queue.h"
#include "tests/support/data_station.h"
#include "tests/support/server_fixture.h"
#include "tests/support/trust_every_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace zq::client;

using zq::bench::percentile;

namespace {

constexpr int kLinesPerSave = 4;
constexpr int kSavesPerBill = 2;

// The open is also timed in its parts: the dialog showing (its lists, the server's time and the
// bill number drawn) and "确定" (the header and the table stored together).
enum Op { Open, OpenDialog, OpenConfirm, Save, Checkout, OpCount };
constexpr std::array<const char *, OpCount> kOpNames{"open", " .dialog", " .confirm", "add4", "checkout"};

struct Options {
    int workstations = 50;
    int rounds = 10;
    QString synchronous = QStringLiteral("FULL");
    bool plain = false;  // this evening's workstations connect without TLS
};

QString tableNumber(int workstation) { return QStringLiteral("W%1").arg(workstation + 1, 3, 10, QLatin1Char('0')); }

// One table per workstation, in the first room, free.
bool addTables(zq::ClientConnection &connection, int count, QString *error)
{
    const auto top =
        connection.fetch(QStringLiteral("pTmp"), QStringLiteral("select max(ID), min(HouseID) from CY_HouseTable"));
    if (!top.ok || top.packet.rows.isEmpty()) {
        *error = top.error;
        return false;
    }
    const qint64 firstId = top.packet.rows[0][0].toLongLong() + 1;
    const qint64 house = top.packet.rows[0][1].toLongLong();
    for (int i = 0; i < count; ++i) {
        const auto inserted =
            connection.execute(QStringLiteral("pTmp"),
                               QStringLiteral("insert into CY_HouseTable (ID, HouseID, BH, Status, LowAmount, SL) "
                                              "values (:id, :house, :bh, :free, 0, 4)"),
                               {{QStringLiteral("id"), firstId + i},
                                {QStringLiteral("house"), house},
                                {QStringLiteral("bh"), tableNumber(i)},
                                {QStringLiteral("free"), tableFree()}});
        if (!inserted.ok) {
            *error = inserted.error;
            return false;
        }
    }
    return true;
}

struct Evening {
    std::mutex mutex;
    std::array<std::vector<double>, OpCount> ms;
    qint64 bills = 0;
    qint64 turns = 0;  // request/reply turns of the timed bills
    QStringList errors;
};

// One workstation's evening. The tile is kept as the board keeps it: updated in place after each
// command, never re-read.
void workstation(const zq::test::ServerFixture &fx, int index, int rounds, bool plain, Evening &evening,
                 const std::function<void()> &waitForStart)
{
    zq::test::DataStation station;
    std::array<std::vector<double>, OpCount> ms;
    qint64 bills = 0;
    qint64 turns = 0;
    QString failure;
    try {
        station.user.WorkstationName = QStringLiteral("WS%1").arg(index + 1);
        station.plain = plain;
        station.logIn(fx.port());
        const FrontDeskContext &context = station.desk;
        const QVector<TableRow> found = TableStates(context).findByBh(tableNumber(index));
        if (found.size() != 1)
            throw DataError(QStringLiteral("table %1 not found").arg(tableNumber(index)));
        TableRow tile = found.first();

        waitForStart();
        const qint64 turnsBefore = station.data.cn().requestCount();
        QElapsedTimer timer;
        for (int round = 0; round < rounds && failure.isEmpty(); ++round) {
            timer.start();
            QElapsedTimer part;
            part.start();
            OpenTableOperation open(context);
            if (!open.prepare(tile))
                throw DataError(QStringLiteral("open refused"));
            open.begin(tile);
            ms[OpenDialog].push_back(double(part.restart()));
            open.header().setValue(QStringLiteral("BKSL"), 4);
            if (open.confirm() != OpenTableOperation::Outcome::Opened)
                throw DataError(QStringLiteral("open failed"));
            ms[OpenConfirm].push_back(double(part.restart()));
            ms[Open].push_back(double(timer.nsecsElapsed()) / 1e6);
            tile.status = tableOccupied();
            tile.djbh = open.billNumber();
            tile.masterBh = tile.bh;

            for (int save = 0; save < kSavesPerBill; ++save) {
                timer.start();
                ConsumptionSession session(context, tile.bh, tile.djbh);
                session.begin();
                const int items = session.items().recordCount();
                for (int line = 0; line < kLinesPerSave; ++line) {
                    session.items().first();
                    for (int step = (index + save * kLinesPerSave + line) % qMax(1, items); step > 0; --step)
                        session.items().next();
                    if (!session.addItem(QStringLiteral("%1").arg(1 + line % 3)))
                        throw DataError(QStringLiteral("line refused"));
                }
                if (session.save() != ConsumptionSession::SaveOutcome::Saved)
                    throw DataError(QStringLiteral("save failed"));
                session.cancel();
                ms[Save].push_back(double(timer.nsecsElapsed()) / 1e6);
            }

            timer.start();
            const auto request = CheckoutOperation::requestForTile(context, tile);
            if (!request)
                throw DataError(QStringLiteral("checkout refused"));
            CheckoutOperation checkout(context);
            checkout.load(*request);
            checkout.setTenderedText(checkout.amountToCollectText());
            if (checkout.checkOut() != CheckoutResult::CheckedOut)
                throw DataError(QStringLiteral("checkout failed"));
            ms[Checkout].push_back(double(timer.nsecsElapsed()) / 1e6);
            tile.status = tableFree();
            tile.djbh.clear();
            tile.masterBh.clear();
            ++bills;
        }
        turns = station.data.cn().requestCount() - turnsBefore;
    } catch (const DataError &e) {
        failure = QStringLiteral("WS%1: %2").arg(index + 1).arg(e.message());
        if (!station.messages.requests().isEmpty())
            failure += QStringLiteral(" (%1)").arg(station.messages.last().text);
    }
    std::lock_guard lock(evening.mutex);
    for (int op = 0; op < OpCount; ++op)
        evening.ms[op].insert(evening.ms[op].end(), ms[op].begin(), ms[op].end());
    evening.bills += bills;
    evening.turns += turns;
    if (!failure.isEmpty())
        evening.errors << failure;
}

// An account-set file for a limit: one room of `tables` tables, a few bills of lines.
bool createLimitDatabase(const QString &path, int tables, QString *error)
{
    zq::bench::DataShape shape;
    shape.rooms = 1;
    shape.tablesPerRoom = tables;
    shape.billLines = 10;
    shape.linesPerBill = 5;
    return zq::bench::createBenchDatabase(path, shape, error);
}

// The limit: `bills` bills written straight into a fresh account-set file, sequentially, each
// with the server's four commits. Returns bills per second, or a negative number after an error.
double directBillsPerSecond(int bills, const QString &synchronous, QString *error)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("direct.db"));
    if (!createLimitDatabase(path, 1, error))
        return -1;
    zq::db::OpenOptions options;
    options.synchronous = synchronous;
    std::unique_ptr<zq::db::Connection> db = zq::db::Connection::open(path, options, error);
    if (!db)
        return -1;
    const auto run = [&](const char *sql, const QVariantList &values) {
        const zq::db::NativeResult result = db->run(QString::fromLatin1(sql), values, zq::db::Keep::Prepared);
        if (!result.ok)
            throw DataError(result.error);
        return result;
    };
    const auto committed = [&](const std::function<void()> &work) {
        zq::db::Transaction transaction(*db);
        work();
        if (!transaction.commit())
            throw DataError(transaction.error());
    };
    const qint64 table = run("select min(ID) from CY_HouseTable", {}).rows.value(0).value(0).toLongLong();
    const QString now = QStringLiteral("2026-12-17 19:00:00");
    QElapsedTimer timer;
    timer.start();
    try {
        for (int bill = 0; bill < bills; ++bill) {
            const QString number = QStringLiteral("LIMIT%1").arg(bill, 6, 10, QLatin1Char('0'));
            committed([&] {
                run("insert into CY_KDZB (DJBH, RQ, CTBH, BKSL, Status) values (?1, ?2, 'W', 4, '')", {number, now});
                run("update CY_HouseTable set Status = ?1, DJBH = ?2, MasterBH = 'W' where ID = ?3",
                    {tableOccupied(), number, table});
            });
            for (int save = 0; save < kSavesPerBill; ++save) {
                committed([&] {
                    for (int line = 0; line < kLinesPerSave; ++line)
                        run("insert into CY_KD (DJBH, CTBH, HH, RQ, HPID, SL, DJ, NSL) values (?1, 'W', ?2, ?3, ?4, "
                            "?5, "
                            "18.5, ?5)",
                            {number, save * kLinesPerSave + line + 1, now, 1 + line, 1 + line % 3});
                });
            }
            committed([&] {
                const double total =
                    run("select sum(SL * DJ) from CY_KD where DJBH = ?1", {number}).rows.value(0).value(0).toDouble();
                run("update CY_KDZB set JE = ?1, YSJE = ?1, Status = ?2 where DJBH = ?3 and Status = ''",
                    {total, billSettled(), number});
                run("update CY_HouseTable set Status = ?1, DJBH = '', MasterBH = '' where ID = ?2",
                    {tableFree(), table});
            });
        }
    } catch (const DataError &e) {
        *error = e.message();
        return -1;
    }
    return double(bills) / (double(timer.nsecsElapsed()) / 1e9);
}

// The direct limit: `workstations` threads, each writing `rounds` bills of the same statements
// (the bill number, the opening, two saves, the checkout: five writes, as the server makes) into a
// fresh account-set file, each write through one write queue that groups the commits as the
// server's does. Returns bills per second and the p99 of one bill's writes, or a negative number
// after an error.
double directQueuedBillsPerSecond(int workstations, int rounds, const QString &synchronous, double *p99Ms,
                                  QString *error)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("queued.db"));
    if (!createLimitDatabase(path, workstations, error))
        return -1;
    zq::db::OpenOptions options;
    options.synchronous = synchronous;
    zq::module::WriteQueue queue(
        std::make_shared<zq::module::FairLock>(),
        [&](QString *why) { return zq::db::Connection::open(path, options, why); },
        [](const QHash<QString, QSet<qint64>> &) {});
    std::unique_ptr<zq::db::Connection> first = zq::db::Connection::open(path, options, error);
    if (!first)
        return -1;
    const auto tables = first->run(QStringLiteral("select ID from CY_HouseTable order by ID"));
    if (!tables.ok || tables.rows.size() < workstations) {
        *error = tables.ok ? QStringLiteral("too few tables") : tables.error;
        return -1;
    }
    first->run(QStringLiteral("insert or ignore into MaxBillNo (TableName, MaxNo) values ('CY_KDZB', 1)"));
    first.reset();

    std::mutex mutex;
    QStringList errors;
    std::vector<double> billMs;
    const QString now = QStringLiteral("2026-12-17 19:00:00");
    auto station = [&](int index) {
        QString why;
        std::vector<double> ms;
        const qint64 table = tables.rows[index].value(0).toLongLong();
        const std::unique_ptr<zq::db::Connection> own = zq::db::Connection::open(path, options, &why);
        try {
            if (!own)
                throw DataError(why);
            const auto read = [&](const char *sql, const QVariantList &values) {
                const zq::db::NativeResult result = own->run(QString::fromLatin1(sql), values, zq::db::Keep::Prepared);
                if (!result.ok)
                    throw DataError(result.error);
                return result;
            };
            // One write through the queue; the statements run on the queue's writer.
            const auto write = [&](const std::function<void(zq::db::Connection &)> &work) {
                QString failure;
                bool failed = false;
                const bool kept = queue.run(
                    [&](zq::db::Connection &writer) {
                        failed = false;
                        try {
                            work(writer);
                        } catch (const DataError &e) {
                            failed = true;
                            failure = e.message();
                            throw;
                        }
                    },
                    &failure);
                if (!kept || failed)
                    throw DataError(failure);
            };
            const auto run = [](zq::db::Connection &on, const char *sql, const QVariantList &values) {
                const zq::db::NativeResult result = on.run(QString::fromLatin1(sql), values, zq::db::Keep::Prepared);
                if (!result.ok)
                    throw DataError(result.error);
                return result;
            };
            QElapsedTimer timer;
            for (int round = 0; round < rounds; ++round) {
                timer.start();
                qint64 serial = 0;
                write([&](zq::db::Connection &w) {
                    serial =
                        run(w, "update MaxBillNo set MaxNo = MaxNo + 1 where TableName = 'CY_KDZB' returning MaxNo - 1",
                            {})
                            .rows.value(0)
                            .value(0)
                            .toLongLong();
                });
                const QString number = QStringLiteral("Q%1").arg(serial, 8, 10, QLatin1Char('0'));
                read("select Status, DJBH from CY_HouseTable where ID = ?1", {table});
                write([&](zq::db::Connection &w) {
                    run(w, "select count(*) from CY_HouseTable where ID = ?1 and Status = ?2", {table, tableFree()});
                    run(w, "insert into CY_KDZB (DJBH, RQ, CTBH, BKSL, Status) values (?1, ?2, 'W', 4, '')",
                        {number, now});
                    run(w, "update CY_HouseTable set Status = ?1, DJBH = ?2, MasterBH = 'W' where ID = ?3",
                        {tableOccupied(), number, table});
                });
                for (int save = 0; save < kSavesPerBill; ++save) {
                    read("select count(*) from CY_KD where DJBH = ?1", {number});
                    write([&](zq::db::Connection &w) {
                        run(w, "select count(*) from CY_KDZB where DJBH = ?1 and Status = ''", {number});
                        for (int line = 0; line < kLinesPerSave; ++line)
                            run(w,
                                "insert into CY_KD (DJBH, CTBH, HH, RQ, HPID, SL, DJ, NSL) values (?1, 'W', ?2, ?3, "
                                "?4, ?5, 18.5, ?5)",
                                {number, save * kLinesPerSave + line + 1, now, 1 + line, 1 + line % 3});
                    });
                }
                const double total =
                    read("select sum(SL * DJ) from CY_KD where DJBH = ?1", {number}).rows.value(0).value(0).toDouble();
                write([&](zq::db::Connection &w) {
                    run(w, "select sum(SL * DJ) from CY_KD where DJBH = ?1", {number});
                    run(w, "update CY_KDZB set JE = ?1, YSJE = ?1, Status = ?2 where DJBH = ?3 and Status = ''",
                        {total, billSettled(), number});
                    run(w, "update CY_HouseTable set Status = ?1, DJBH = '', MasterBH = '' where ID = ?2",
                        {tableFree(), table});
                });
                ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
        } catch (const DataError &e) {
            why = e.message();
        }
        std::lock_guard lock(mutex);
        billMs.insert(billMs.end(), ms.begin(), ms.end());
        if (!why.isEmpty())
            errors << why;
    };
    QElapsedTimer wall;
    wall.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < workstations; ++i)
        threads.emplace_back(station, i);
    for (auto &thread : threads)
        thread.join();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    if (!errors.isEmpty()) {
        *error = errors.first();
        return -1;
    }
    *p99Ms = percentile(billMs, 0.99);
    return double(billMs.size()) / seconds;
}

// One evening on a fresh server; the bills per second served go to `billsPerSecond`. With
// `measureLimit`, the limit (the same bills straight into the file) is measured after it.
int runEvening(const Options &options, bool measureLimit, double *billsPerSecond)
{
    zq::test::ServerFixture fx({.demoData = true,
                                .synchronous = options.synchronous,
                                .allowPlain = options.plain,
                                .plainClients = options.plain});
    if (!fx.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(fx.error()));
        return 1;
    }
    {
        auto connection = fx.connectLoggedIn();
        QString error;
        if (!connection || !addTables(*connection, options.workstations, &error)) {
            std::fprintf(stderr, "cannot add the tables: %s\n", qPrintable(error));
            return 1;
        }
    }

    // Every workstation is logged in with its table found before the evening starts, so only the
    // front-desk work is timed.
    Evening evening;
    std::mutex startMutex;
    std::condition_variable allReady;
    std::condition_variable start;
    int ready = 0;
    bool go = false;
    auto waitForStart = [&] {
        std::unique_lock lock(startMutex);
        ++ready;
        allReady.notify_all();
        start.wait(lock, [&] { return go; });
    };
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < options.workstations; ++i) {
        threads.emplace_back(QThread::create([&, i] {
            workstation(fx, i, options.rounds, options.plain, evening, waitForStart);
            // A workstation that failed before the start still counts as ready.
            std::unique_lock lock(startMutex);
            allReady.notify_all();
        }));
        threads.back()->start();
    }
    QElapsedTimer wall;
    {
        std::unique_lock lock(startMutex);
        allReady.wait(lock, [&] {
            std::lock_guard errorsLock(evening.mutex);
            return ready + int(evening.errors.size()) >= options.workstations;
        });
        go = true;
        wall.start();
    }
    start.notify_all();
    for (auto &thread : threads)
        thread->wait();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;

    std::printf("busy evening: %d workstations x %d bills (open, %d x %d lines, checkout) on one in-process server, "
                "synchronous %s, %s\n",
                options.workstations, options.rounds, kSavesPerBill, kLinesPerSave, qPrintable(options.synchronous),
                options.plain ? "plain TCP" : "TLS");
    std::printf("  %lld bills in %.2f s = %.1f bills per second (%lld errors)\n", static_cast<long long>(evening.bills),
                seconds, double(evening.bills) / seconds, static_cast<long long>(evening.errors.size()));
    if (!evening.errors.isEmpty())
        std::printf("  first error: %s\n", qPrintable(evening.errors.first()));
    std::printf("  %.1f request/reply turns per bill\n",
                evening.bills == 0 ? 0.0 : double(evening.turns) / double(evening.bills));
    std::printf("  %-9s %8s %10s %10s\n", "op", "count", "p50 ms", "p99 ms");
    for (int op = 0; op < OpCount; ++op)
        std::printf("  %-9s %8zu %10.2f %10.2f\n", kOpNames[size_t(op)], evening.ms[size_t(op)].size(),
                    percentile(evening.ms[size_t(op)], 0.50), percentile(evening.ms[size_t(op)], 0.99));

    // What the evening left behind: every bill settled with all its lines, every table free.
    auto connection = fx.connectLoggedIn();
    auto count = [&](const QString &statement) {
        const auto reply = connection
            ? connection->fetch(QStringLiteral("pTmp"), statement,
                                {{QStringLiteral("settled"), billSettled()}, {QStringLiteral("free"), tableFree()}})
            : zq::FetchResult{};
        return reply.ok ? reply.packet.rows.value(0).value(0).toLongLong() : -1;
    };
    const qint64 settled = count(QStringLiteral("select count(*) from CY_KDZB where Status = :settled"));
    const qint64 lines = count(QStringLiteral("select count(*) from CY_KD"));
    const qint64 busyTables = count(QStringLiteral("select count(*) from CY_HouseTable where Status <> :free"));
    const qint64 expectedLines = evening.bills * kSavesPerBill * kLinesPerSave;
    std::printf("  stored: %lld settled bills, %lld lines (expected %lld), %lld tables not free\n",
                static_cast<long long>(settled), static_cast<long long>(lines), static_cast<long long>(expectedLines),
                static_cast<long long>(busyTables));

    *billsPerSecond = double(evening.bills) / seconds;
    const bool consistent = settled == evening.bills && lines == expectedLines && busyTables == 0;
    const auto counts = fx.state().impl().writeQueue(fx.accountDatabasePath(), {})->counts();
    std::printf("  commits: %llu for %llu writes (%.1f writes per commit)\n",
                static_cast<unsigned long long>(counts.groups), static_cast<unsigned long long>(counts.writes),
                counts.groups == 0 ? 0.0 : double(counts.writes) / double(counts.groups));
    if (!measureLimit)
        return evening.errors.isEmpty() && consistent ? 0 : 1;
    const double served = double(evening.bills) / seconds;
    QString limitError;
    const double perCommit =
        directBillsPerSecond(int(qMax<qint64>(evening.bills, 1)), options.synchronous, &limitError);
    if (perCommit < 0) {
        std::printf("  per-commit limit: cannot be measured: %s\n", qPrintable(limitError));
    } else {
        std::printf("  per-commit limit: the same %lld bills straight into the file, 4 commits each, one after "
                    "another: %.1f bills per second\n",
                    static_cast<long long>(qMax<qint64>(evening.bills, 1)), perCommit);
        std::printf("  ratio (served / per-commit limit): %.2f (target 2.00)\n",
                    perCommit > 0 ? served / perCommit : 0.0);
    }
    double directP99 = 0;
    const double direct =
        directQueuedBillsPerSecond(options.workstations, options.rounds, options.synchronous, &directP99, &limitError);
    if (direct < 0) {
        std::printf("  direct limit: cannot be measured: %s\n", qPrintable(limitError));
    } else {
        std::printf("  direct limit: %d threads, the same statements per bill in process, writes through one write "
                    "queue: %.1f bills per second, p99 of a bill %.2f ms\n",
                    options.workstations, direct, directP99);
        std::printf("  ratio (served / direct limit): %.2f\n", direct > 0 ? served / direct : 0.0);
    }
    return evening.errors.isEmpty() && consistent ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    zq::test::trustEveryServer();
    Options options;
    const QStringList arguments = app.arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if ((arg == QLatin1String("--workstations") || arg == QLatin1String("--rounds")) && i + 1 < arguments.size()) {
            const int value = arguments.at(++i).toInt();
            (arg == QLatin1String("--workstations") ? options.workstations : options.rounds) = qMax(1, value);
        } else if (arg == QLatin1String("--synchronous") && i + 1 < arguments.size()) {
            options.synchronous = arguments.at(++i).toUpper();
        } else {
            std::fprintf(stderr,
                         "usage: zq_busy_evening_bench [--workstations N] [--rounds R] [--synchronous FULL|NORMAL]\n");
            return 2;
        }
    }

    // The evening twice, encrypted as every workstation connects and then over plain TCP, so
    // that what TLS costs is measured in the same run.
    double tls = 0;
    double plain = 0;
    Options encrypted = options;
    const int tlsStatus = runEvening(encrypted, true, &tls);
    Options unencrypted = options;
    unencrypted.plain = true;
    const int plainStatus = runEvening(unencrypted, false, &plain);
    std::printf("TLS: %.1f bills per second; plain TCP: %.1f bills per second; ratio (TLS / plain): %.2f\n", tls, plain,
                plain > 0 ? tls / plain : 0.0);
    return tlsStatus != 0 ? tlsStatus : plainStatus;
}
