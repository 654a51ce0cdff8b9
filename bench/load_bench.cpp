// Load generator: the front desk's commonest requests on one account set, first straight on
// SQLite in this process with no network (the limit the server could reach), then from N
// clients over loopback against a server in this process; last, what an idle session costs a
// ZqServer process in memory.
//
//   zq_load_bench [--connections N] [--rounds R] [--idle K]
//
// Each client owns one table and cycles through ten bills of its own; one round is:
//   board   fetch the board statement (every table with its room)
//   list    fetch the lines of one bill (joined to the items)
//   state   execute a table-state update (occupy / free the client's table)
//   apply   apply a change packet inserting one bill line (CY_KD)
// Bounded by count (R rounds per client); all traffic stays on 127.0.0.1.
#include "tests/support/server_fixture.h"
#include "tests/support/trust_every_server.h"

#include "schema/schema.h"
#include "server/db/connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

using zq::test::ServerFixture;

// Op indexes both kOpNames and Samples::us, so OpCount is the array size and the order here must
// match the name table below.
enum Op { Board, List, State, Apply, OpCount };
// Prefixes a failing request's error in timed() and labels each row that report() and main()
// print.
const char *const kOpNames[OpCount] = {"board", "list", "state", "apply"};

// Board request: every table joined to its room, ordered by room id and then table number, with no
// parameters.
const QString kBoard = QStringLiteral(
    "select a.*,b.mc as housemc from CY_HouseTable a, CY_House b where a.HouseID=b.id order by b.id,a.bh");
// Lines of one bill joined to their items, bound to :DJBH, which billOf() supplies.
const QString kList =
    QStringLiteral("select M.*, H.BH as aBH, H.PM as aPM, H.DW as aDW, H.GG as aGG, H.JJJ from CY_KD M inner join HP H "
                   "on M.HPID=H.ID where M.DJBH=:DJBH");
// :BH appears twice, so the same table number is both the row to update and the MasterBH written;
// both write paths treat any count other than one row as an error.
const QString kState = QStringLiteral("update CY_HouseTable set Status=:Status, DJBH=:DJBH, MasterBH=:BH where BH=:BH");
// Used only by inProcess(); overTheWire() sends the same lineValues() as a change packet on pCY_KD
// instead.
const QString kInsertLine = QStringLiteral(
    "insert into CY_KD (DJBH, CTBH, RQ, HPID, SL, DJ, NSL) values (:DJBH, :CTBH, :RQ, :HPID, :SL, :DJ, :NSL)");

// Defaults that main() overrides with --connections, --rounds and --idle.
struct Settings {
    int connections = 20;
    int rounds = 200;
    int idleSessions = 200;
};

// Latencies in microseconds, per kind of request.
struct Samples {
    // One vector of latencies per Op, filled by timed().
    std::array<std::vector<double>, OpCount> us;
    int errors = 0;
    QString firstError;
    // Appends the other samples; firstError keeps its own message if it already has one, so in
    // runThreads, where thread 0 merges first, the lowest-numbered failing thread's message is the
    // one reported.
    void merge(const Samples &other)
    {
        for (int k = 0; k < OpCount; ++k)
            us[k].insert(us[k].end(), other.us[k].begin(), other.us[k].end());
        if (firstError.isEmpty())
            firstError = other.firstError;
        errors += other.errors;
    }
    // Counts a failure and keeps only the first message seen.
    void fail(const QString &message)
    {
        ++errors;
        if (firstError.isEmpty())
            firstError = message;
    }
};

struct Result {
    Samples samples;
    double seconds = 0;
    // Counts every timed request, failed ones included, because timed() records the latency before
    // it checks the error.
    qint64 operations() const
    {
        qint64 n = 0;
        for (const auto &v : samples.us)
            n += qint64(v.size());
        return n;
    }
};

// Takes the vector by value, so sorting leaves the caller's samples alone; an empty set gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank with rounding: for 200 samples at p=0.99 the index is 0.99*199+0.5 = 197.51,
    // truncated to 197; p=1.0 gives the largest value.
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// Table number from client modulo 12, zero-padded to two digits: client 0 gives A01, client 11
// gives A12, and client 12 gives A01 again, so clients twelve apart use the same table.
QString tableOf(int client) { return QStringLiteral("A%1").arg(client % 12 + 1, 2, 10, QLatin1Char('0')); }
// Ten bills per client, cycled by round: client 3 in round 14 gets CYB3-4.
QString billOf(int client, int round) { return QStringLiteral("CYB%1-%2").arg(client).arg(round % 10); }
// Keys are upper case to match the index overTheWire builds from upper-cased field names; HPID
// cycles through 1..31, e.g. client 5 in round 30 gives (35 % 31) + 1 = 5.
QVariantMap lineValues(int client, int round)
{
    return {{QStringLiteral("DJBH"), billOf(client, round)},
            {QStringLiteral("CTBH"), tableOf(client)},
            {QStringLiteral("RQ"), QStringLiteral("2005-03-09 19:00:00")},
            {QStringLiteral("HPID"), 1 + (client + round) % 31},
            {QStringLiteral("SL"), 1.0},
            {QStringLiteral("DJ"), 18.0},
            {QStringLiteral("NSL"), 1.0}};
}
// Even rounds occupy the table under the round's bill, and odd rounds free it with an empty DJBH,
// so each table alternates state.
QVariantMap stateValues(int client, int round)
{
    const bool occupy = round % 2 == 0;
    return {{QStringLiteral("Status"), occupy ? QStringLiteral("占用") : QStringLiteral("空闲")},
            {QStringLiteral("DJBH"), occupy ? billOf(client, round) : QString()},
            {QStringLiteral("BH"), tableOf(client)}};
}

// Times the whole request and records the sample whether or not it failed; a non-empty returned
// string counts as an error under the op's name.
template <typename F>
void timed(Samples &samples, Op op, F &&request)
{
    QElapsedTimer timer;
    timer.start();
    const QString error = request();
    samples.us[op].push_back(double(timer.nsecsElapsed()) / 1000.0);
    if (!error.isEmpty())
        samples.fail(QStringLiteral("%1: %2").arg(QLatin1String(kOpNames[op]), error));
}

// Each thread writes only its own Samples slot; the slots are merged only after every thread has
// been waited for.
template <typename Work>
Result runThreads(int connections, Work work)
{
    std::vector<Samples> perThread(static_cast<size_t>(connections));
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < connections; ++i)
        threads.emplace_back(QThread::create([&, i] { work(i, perThread[size_t(i)]); }));
    // The wall clock starts after the threads are created, but it covers each thread's connecting
    // and logging in, since those happen inside work.
    QElapsedTimer wall;
    wall.start();
    for (auto &t : threads)
        t->start();
    for (auto &t : threads)
        t->wait();
    Result result;
    result.seconds = double(wall.nsecsElapsed()) / 1e9;
    for (const Samples &s : perThread)
        result.samples.merge(s);
    return result;
}

// Each client thread logs in on its own connection, reads pCY_KD's field list once for building
// change packets, then runs the four requests per round.
Result overTheWire(const ServerFixture &fx, const Settings &settings)
{
    return runThreads(settings.connections, [&](int client, Samples &samples) {
        QString error;
        auto c = fx.connectLoggedIn(QStringLiteral("001"), QStringLiteral("SYS"), QString(), &error);
        // A thread that cannot log in records one error and stops, adding no latency samples.
        if (!c)
            return samples.fail(error);
        const zq::FetchResult described = c->fetch(QStringLiteral("pCY_KD"), {}, {}, {}, 0);
        if (!described.ok)
            return samples.fail(described.error);
        QHash<QString, int> index;
        for (int i = 0; i < described.packet.fields.size(); ++i)
            index.insert(described.packet.fields.at(i).name.toUpper(), i);
        for (int round = 0; round < settings.rounds; ++round) {
            timed(samples, Board, [&] { return c->fetch(QStringLiteral("pTmp"), kBoard).error; });
            timed(samples, List, [&] {
                return c->fetch(QStringLiteral("pTmp"), kList, {{QStringLiteral("DJBH"), billOf(client, round)}}).error;
            });
            timed(samples, State, [&] {
                const zq::ExecuteResult r = c->execute(QStringLiteral("pTmp"), kState, stateValues(client, round));
                // A successful update that touches other than one row counts as an error, e.g. "0
                // rows" when no table has that number.
                return r.ok && r.rowsAffected != 1 ? QStringLiteral("%1 rows").arg(r.rowsAffected) : r.error;
            });
            timed(samples, Apply, [&] {
                zq::ChangePacket packet;
                packet.fields = described.packet.fields;
                zq::ChangedRow row;
                // Every field starts unassigned; only the seven fields from lineValues() are
                // filled and marked assigned.
                row.current = zq::Row(packet.fields.size());
                row.assigned = QVector<bool>(packet.fields.size(), false);
                const QVariantMap values = lineValues(client, round);
                for (auto it = values.begin(); it != values.end(); ++it) {
                    const int i = index.value(it.key(), -1);
                    row.current[i] = it.value();
                    row.assigned[i] = true;
                }
                packet.rows << row;
                const zq::ApplyReply r = c->apply(QStringLiteral("pCY_KD"), packet, 0);
                // The request itself can succeed while a row is rejected; the first row error is
                // then reported.
                if (r.ok && r.result.failedCount != 0)
                    return r.result.errors.value(0).message;
                return r.error;
            });
        }
    });
}

// Writers take turns in the order they came, as in the server's per-file write queue. With a
// plain std::mutex instead, the same work on these machines ran at a third of this rate and a
// p99 of about 300 ms per write: a writer that lets go takes the lock straight back.
class TicketLock {
public:
    // Each caller takes the next ticket and waits until serving_ reaches it, so the lock is
    // granted in arrival order.
    void lock()
    {
        std::unique_lock<std::mutex> guard(mutex_);
        const quint64 ticket = next_++;
        turn_.wait(guard, [&] { return serving_ == ticket; });
    }
    // Advances the turn under the mutex, then wakes all waiters, because only the one holding the
    // new ticket may go on.
    void unlock()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            ++serving_;
        }
        turn_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable turn_;
    // next_ is the next ticket handed out; serving_ is the ticket allowed to hold the lock. Both
    // only grow.
    quint64 next_ = 0;
    quint64 serving_ = 0;
};

// The same requests on the same threads, straight on the file: the translator and SQLite with
// no network, no protocol and no session. Writes take turns through one lock, as the server's
// per-file write queue makes them.
Result inProcess(const QString &databasePath, const Settings &settings)
{
    // One lock shared by every thread in this run stands in for the single write queue.
    TicketLock writeTurn;
    return runThreads(settings.connections, [&](int client, Samples &samples) {
        QString error;
        zq::db::OpenOptions options;
        // Allows each statement up to 30 seconds.
        options.statementTimeLimitMs = 30000;
        std::unique_ptr<zq::db::Connection> db;
        {
            // Opening switches the file to WAL before the busy timeout is set: one at a time.
            std::lock_guard<TicketLock> lock(writeTurn);
            db = zq::db::Connection::open(databasePath, options, &error);
        }
        if (!db)
            return samples.fail(error);
        // Each write is its own transaction taken under the turn; it returns an empty string only
        // when exactly one row changed and the commit succeeded.
        auto write = [&](const QString &sql, const QVariantMap &values) {
            std::lock_guard<TicketLock> lock(writeTurn);
            zq::db::Transaction transaction(*db);
            if (!transaction.active())
                return transaction.error();
            const zq::db::QueryResult r = zq::db::runJet(*db, sql, zq::db::Parameters{values, {}});
            if (!r.ok)
                return r.error;
            if (r.rowsAffected != 1)
                return QStringLiteral("%1 rows").arg(r.rowsAffected);
            return transaction.commit() ? QString() : transaction.error();
        };
        for (int round = 0; round < settings.rounds; ++round) {
            // Reads do not take writeTurn, so they run alongside other threads' writes.
            timed(samples, Board, [&] { return zq::db::runJet(*db, kBoard).error; });
            timed(samples, List, [&] {
                return zq::db::runJet(*db, kList,
                                      zq::db::Parameters{{{QStringLiteral("DJBH"), billOf(client, round)}}, {}})
                    .error;
            });
            timed(samples, State, [&] { return write(kState, stateValues(client, round)); });
            timed(samples, Apply, [&] { return write(kInsertLine, lineValues(client, round)); });
        }
    });
}

void report(const char *title, const Result &result)
{
    // The rate divides by the wall time of the whole run, which includes each thread's connecting,
    // so it is below the pure request rate.
    std::printf("%s: %lld requests in %.2f s = %.0f requests/s (%d errors)\n", title,
                static_cast<long long>(result.operations()), result.seconds,
                double(result.operations()) / result.seconds, result.samples.errors);
    if (!result.samples.firstError.isEmpty())
        std::printf("  first error: %s\n", qPrintable(result.samples.firstError));
    std::printf("  %-6s %10s %10s %10s\n", "op", "count", "p50 ms", "p99 ms");
    for (int k = 0; k < OpCount; ++k)
        std::printf("  %-6s %10zu %10.3f %10.3f\n", kOpNames[k], result.samples.us[k].size(),
                    percentile(result.samples.us[k], 0.50) / 1000.0, percentile(result.samples.us[k], 0.99) / 1000.0);
}

// Reads the VmRSS line of a Linux /proc status file (the own process when pid is 0 or less), e.g.
// "VmRSS:   12345 kB" gives 12345; -1 if the file or line is missing.
qint64 rssKiB(qint64 pid)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Idle sessions of a ZqServer process: only opened, then bound and logged in with one read
// done (both database connections open). Measured on the process, so the clients' own
// memory is not counted.
void idleSessions(const Settings &settings)
{
    // A fixture of its own supplies only the data directory; the measured server is the separate
    // ZqServer process.
    ServerFixture data({.demoData = true, .startServer = false});
    zq::test::ServerProcess server;
    QString error;
    if (!data.ok() || !server.start(data.dataDir(), {}, {}, &error)) {
        std::printf("idle sessions: no ZqServer to measure (%s)\n", qPrintable(data.ok() ? error : data.error()));
        return;
    }
    // Waits 300 ms before each reading so that memory settles.
    auto settle = [] { QThread::msleep(300); };
    settle();
    const qint64 empty = rssKiB(server.pid());
    std::vector<std::unique_ptr<zq::ClientConnection>> clients;
    // Opens up to idleSessions connections and stops at the first that fails, so n can be fewer
    // than asked.
    for (int i = 0; i < settings.idleSessions; ++i) {
        auto c = std::make_unique<zq::ClientConnection>();
        if (!c->open(QStringLiteral("127.0.0.1"), server.port(), zq::test::kMainModule, 30000, &error)) {
            std::printf("idle sessions: session %d: %s\n", i + 1, qPrintable(error));
            break;
        }
        clients.push_back(std::move(c));
    }
    settle();
    const qint64 opened = rssKiB(server.pid());
    int bound = 0;
    // Binds, logs in and does one read on each open session in turn, stopping at the first
    // failure.
    for (auto &c : clients) {
        if (!zq::test::bindAndLogin(*c, QStringLiteral("001"), QStringLiteral("SYS"), QString(), &error)
            || !c->fetch(QStringLiteral("pTmp"), QStringLiteral("select * from CY_House")).ok) {
            std::printf("idle sessions: binding session %d: %s\n", bound + 1, qPrintable(error));
            break;
        }
        ++bound;
    }
    settle();
    const qint64 loggedIn = rssKiB(server.pid());
    const int n = int(clients.size());
    std::printf("idle sessions (ZqServer RSS): %lld KiB with none\n", static_cast<long long>(empty));
    // Per-session cost is the rise over the empty server divided by the sessions counted, e.g.
    // (60000 − 40000) / 200 = 100 KiB.
    if (n > 0)
        std::printf("  %d opened: %lld KiB, %.1f KiB per session\n", n, static_cast<long long>(opened),
                    double(opened - empty) / n);
    if (bound > 0)
        std::printf("  %d bound, logged in, one read each: %lld KiB, %.1f KiB per session\n", bound,
                    static_cast<long long>(loggedIn), double(loggedIn - empty) / bound);
    // Closes the client connections before the server process is terminated.
    clients.clear();
    server.terminate();
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    zq::test::trustEveryServer();
    Settings settings;
    const QStringList args = app.arguments();
    // Reads arguments as flag/value pairs; a trailing flag without a value is ignored, and a
    // non-numeric value reads as 0 and is then raised to the minimum.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const int value = args.at(i + 1).toInt();
        if (args.at(i) == QLatin1String("--connections"))
            settings.connections = qMax(1, value);
        else if (args.at(i) == QLatin1String("--rounds"))
            settings.rounds = qMax(1, value);
        else if (args.at(i) == QLatin1String("--idle"))
            settings.idleSessions = qMax(0, value);
        else {
            std::fprintf(stderr, "usage: zq_load_bench [--connections N] [--rounds R] [--idle K]\n");
            return 2;
        }
    }
    std::printf("%d connections x %d rounds (board, list, state, apply) on the demo account set\n",
                settings.connections, settings.rounds);

    // Not started: only its database file is used, for the run straight on SQLite.
    ServerFixture direct({.demoData = true, .startServer = false});
    if (!direct.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(direct.error()));
        return 1;
    }
    // The in-process run goes first, on its own copy of the demo set, and sets the limit the wire
    // runs are compared with.
    const Result limit = inProcess(direct.accountDatabasePath(), settings);
    report("in process on SQLite (no network)", limit);

    ServerFixture served({.demoData = true});
    if (!served.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(served.error()));
        return 1;
    }
    const Result wire = overTheWire(served, settings);
    report("over TCP with TLS (in-process server, loopback)", wire);

    // The same mix over plain TCP: what the encryption of every connection costs.
    ServerFixture unencrypted({.demoData = true, .allowPlain = true, .plainClients = true});
    if (!unencrypted.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(unencrypted.error()));
        return 1;
    }
    const Result plain = overTheWire(unencrypted, settings);
    report("over plain TCP (in-process server, loopback)", plain);
    // Rates are operations per wall second, the same measure report() prints.
    const double plainRate = double(plain.operations()) / plain.seconds;

    const double wireRate = double(wire.operations()) / wire.seconds;
    const double limitRate = double(limit.operations()) / limit.seconds;
    // E.g. 4000 requests/s over TCP against 20000 in process prints 0.20.
    std::printf("over TCP / in process: %.2f of the limit's throughput\n", wireRate / limitRate);
    std::printf("TLS / plain TCP: %.2f of plain TCP's throughput\n", wireRate / plainRate);
    // Per-op latency ratios against plain TCP; qMax keeps a zero baseline percentile from causing
    // a division by zero.
    for (int k = 0; k < OpCount; ++k)
        std::printf("  %-6s p50 %.2fx, p99 %.2fx of plain TCP\n", kOpNames[k],
                    percentile(wire.samples.us[k], 0.5) / qMax(1e-9, percentile(plain.samples.us[k], 0.5)),
                    percentile(wire.samples.us[k], 0.99) / qMax(1e-9, percentile(plain.samples.us[k], 0.99)));
    // The same ratios against the in-process limit.
    for (int k = 0; k < OpCount; ++k)
        std::printf("  %-6s p50 %.1fx, p99 %.1fx\n", kOpNames[k],
                    percentile(wire.samples.us[k], 0.5) / qMax(1e-9, percentile(limit.samples.us[k], 0.5)),
                    percentile(wire.samples.us[k], 0.99) / qMax(1e-9, percentile(limit.samples.us[k], 0.99)));

    // With --idle 0 the separate-process measurement is skipped.
    if (settings.idleSessions > 0)
        idleSessions(settings);
    // Fails if any of the three runs had an error; the idle measurement does not affect the exit
    // code.
    return wire.samples.errors + plain.samples.errors + limit.samples.errors == 0 ? 0 : 1;
}
