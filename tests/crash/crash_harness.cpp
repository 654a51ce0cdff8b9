// The crash harness: ZqServer as a subprocess, killed with SIGKILL at random moments and started
// again, while workstations run bill cycles (open, dishes in several saves, checkout) through the
// same operation classes the windows use; two of them race on the same tables. Afterwards the
// account set's file is checked:
//   - integrity_check is ok;
//   - every acknowledged operation is there exactly once and whole: each opened bill's header,
//     each saved line (found by a marker in its note) on its bill with its amount, each checkout
//     settled at the total it acknowledged, which the tender covered;
//   - every settled bill's amount equals the sum of its lines;
//   - no open bill with lines that no table carries, no table carrying a bill without a header;
//   - no bill number issued twice.
//
//   zq_crash_harness [--kills N] [--workstations W] [--seed S] [--keep DIR]
//
// Prints its figures and exits 0 when every check holds, 1 otherwise.
#include "client/data/client_dataset.h"
#include "tests/support/trust_every_server.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/data/money.h"
#include "client/frontdesk/operations/checkout.h"
#include "client/frontdesk/operations/consumption.h"
#include "client/frontdesk/operations/front_desk_context.h"
#include "client/frontdesk/operations/open_table.h"
#include "client/frontdesk/operations/table_states.h"
#include "schema/schema.h"
#include "server/db/connection.h"
#include "tests/support/server_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace zq::client;

namespace {

// Command-line settings, filled in by parse; each field keeps its default when its flag is absent.
// The default seed is a fresh random value. It is printed at start so that a run's seed can be
// given back with --seed.
struct Options {
    int kills = 100;
    int workstations = 8;
    unsigned seed = std::random_device{}();
    QString keep;  // a folder to copy the data folder to at the end
};

// What a workstation was told was done.
struct Ack {
    enum Kind { Open, Line, Checkout } kind = Open;
    QString bill;
    QString marker;       // Line: the line's note
    double amount = 0;    // Line: DJ × SL × NSL; Checkout: the receivable settled
    double tendered = 0;  // Checkout
};

// Tallies that every workstation thread bumps without taking the mutex, since each is atomic. They
// are read only for the summary, after all threads have joined. errors counts DataError exceptions
// caught in a cycle; refused and unknown count operations that were not acknowledged.
struct Counts {
    std::atomic<int> opens{0}, saves{0}, lines{0}, checkouts{0};
    std::atomic<int> refused{0}, unknown{0}, failed{0}, errors{0};
};

// State that main shares with every workstation thread: the port they all connect to, the stop
// flag main raises after the last kill, and the acks and drawn bill numbers. acks and drawn are
// appended only under mutex. check reads them after every thread has joined, so it takes no lock.
struct Shared {
    quint16 port = 0;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<Ack> acks;
    std::vector<QString> drawn;  // every bill number a dialog showed
    Counts counts;
};

// Rounds to two decimals with std::round, so halves go away from zero: 7.126 becomes 712.6, then
// 713, then 7.13. Both the tender and the cent comparisons in check use it.
double cents(double amount) { return std::round(amount * 100) / 100; }

// One simulated workstation, run as the body of its own thread. It logs in through its own TData,
// then repeats bill cycles on its three tables until stop is set. Each operation it is told
// succeeded goes into Shared as an Ack. Apart from m_shared, every member belongs to this thread
// alone.
class WorkstationRun {
public:
    WorkstationRun(Shared &shared, int index, QStringList tables, unsigned seed)
        : m_shared(shared), m_index(index), m_tables(std::move(tables)), m_random(seed)
    {}

    // Login is retried every 100 ms, because the server may be down between a kill and its
    // restart; the retries end early if stop is set. The 60-second reconnect window lets calls
    // made during a restart wait for the server. A DataError thrown by a cycle is counted and the
    // loop resumes after 20 ms, so a kill does not end the workstation.
    void operator()()
    {
        m_data.setHost(QStringLiteral("127.0.0.1:%1").arg(m_shared.port));
        m_data.setReconnectWindow(60000);
        while (!m_shared.stop && !logIn())
            QThread::msleep(100);
        m_data.setMessages(&m_messages);
        m_context.data = &m_data;
        m_context.messages = &m_messages;
        m_context.operatorName = QStringLiteral("系统管理员");
        m_context.workstation = QStringLiteral("WS%1").arg(m_index);
        while (!m_shared.stop) {
            try {
                cycle();
            } catch (const DataError &) {
                ++m_shared.counts.errors;
                QThread::msleep(20);
            }
        }
    }

private:
    // Connects with a 3-second limit, opens account set 001, for which ConnectAct must answer 0,
    // and logs in as SYS with an empty password. A refusal or any DataError answers false, and
    // operator() then tries again.
    bool logIn()
    {
        try {
            m_data.connect(3000);
            return m_data.ConnectAct(QString(), QStringLiteral("001")) == 0
                && m_data.Login(QStringLiteral("SYS"), QString()).ok();
        } catch (const DataError &) {
            return false;
        }
    }

    // Gives a uniform integer from 0 to n-1 drawn from this workstation's own generator, so n must
    // be at least 1: pick(3) gives 0, 1 or 2.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    // Counts an operation that was not done as unknown when its outcome was Unknown, and as
    // refused otherwise.
    void tally(bool done, bool unknown)
    {
        if (done)
            return;
        if (unknown)
            ++m_shared.counts.unknown;
        else
            ++m_shared.counts.refused;
    }

    // Reads the current row of one of its tables, picked at random. A free table is opened. An
    // occupied table gets new lines when pick(3) is 1 or 2, two times in three, and is checked out
    // when it is 0. Any other status does nothing this cycle. For workstations 0 and 1 the status
    // may change between this read and the operation; that race is what the harness exercises.
    void cycle()
    {
        const QString bh = m_tables.at(pick(int(m_tables.size())));
        const QVector<TableRow> rows = TableStates(m_context).findByBh(bh);
        // A table that does not read back as exactly one row throws, and operator() counts the
        // DataError.
        if (rows.size() != 1)
            throw DataError(QStringLiteral("table %1 not read").arg(bh));
        const TableRow table = rows.first();
        if (table.status == tableFree())
            open(table);
        else if (table.status == tableOccupied() && pick(3) != 0)
            addLines(table);
        else if (table.status == tableOccupied())
            checkout(table);
    }

    // Goes through the dialog's steps in their order: prepare, begin, confirm. The bill number is
    // recorded after begin and before confirm, so a number whose opening is refused or unknown
    // still enters the duplicate-number check. Only an Opened outcome is acknowledged; any other
    // outcome cancels the operation and is tallied.
    void open(const TableRow &table)
    {
        OpenTableOperation open(m_context);
        if (!open.prepare(table))
            return;
        open.begin(table);
        {
            std::lock_guard lock(m_shared.mutex);
            m_shared.drawn.push_back(open.billNumber());
        }
        const auto outcome = open.confirm();
        if (outcome == OpenTableOperation::Outcome::Opened) {
            ++m_shared.counts.opens;
            record({Ack::Open, open.billNumber(), {}, 0, 0});
        } else {
            open.cancel();
            tally(false, outcome == OpenTableOperation::Outcome::Unknown);
        }
    }

    // Saves one to three new lines on the table's open bill in a single save. Item codes are
    // zero-padded to four digits, from 0001 to 0008; for example 3 becomes "0003". An item that is
    // not found, or not added, is skipped. The lines are acknowledged only when the whole save
    // reports Saved. A save that added no lines still counts as a save.
    void addLines(const TableRow &table)
    {
        ConsumptionSession session(m_context, table.bh, table.djbh);
        session.begin();
        std::vector<Ack> lines;
        const int count = 1 + pick(3);
        for (int i = 0; i < count; ++i) {
            const QString item = QStringLiteral("%1").arg(1 + pick(8), 4, 10, QLatin1Char('0'));
            session.search(item);
            if (!session.items().locate(QStringLiteral("BH"), item))
                continue;
            if (!session.addItem(QString::number(1 + pick(3))))
                continue;
            // The serial goes up even for lines whose save later fails, so no marker is ever
            // reused within a workstation. The index in front keeps markers of different
            // workstations apart, as in w2-17.
            const QString marker = QStringLiteral("w%1-%2").arg(m_index).arg(++m_lineSerial);
            session.setNote(marker);
            // The amount is read from cJE of the current line before the save. check compares it
            // with DJ*SL*NSL of the stored row carrying this marker.
            lines.push_back({Ack::Line, table.djbh, marker, session.lines().asFloat(QStringLiteral("cJE")), 0});
        }
        const auto outcome = session.save();
        if (outcome == ConsumptionSession::SaveOutcome::Saved) {
            ++m_shared.counts.saves;
            m_shared.counts.lines += int(lines.size());
            for (const Ack &line : lines)
                record(line);
        } else {
            session.cancel();
            tally(false, outcome == ConsumptionSession::SaveOutcome::Unknown);
        }
    }

    // Loads the table's checkout and tenders the receivable plus a whole amount from -5 to +24,
    // since pick(30) gives 0 to 29. For a receivable of 88.50, a pick of 2 gives 85.50, three
    // short. Five picks in thirty are short, and a short tender must never come back CheckedOut. A
    // negative tender is sent as 0.00.
    void checkout(const TableRow &table)
    {
        const auto request = CheckoutOperation::requestForTile(m_context, table);
        // An empty request leaves nothing to check out: the cycle ends without counting anything.
        if (!request)
            return;
        CheckoutOperation checkout(m_context);
        checkout.load(*request);
        // Sometimes a little short: a short tender must never be accepted.
        const double receivable = checkout.receivable().toDouble();
        const double tendered = cents(receivable + pick(30) - 5);
        checkout.setTenderedText(QString::number(std::max(0.0, tendered), 'f', 2));
        const auto outcome = checkout.checkOut();
        if (outcome == CheckoutResult::CheckedOut) {
            ++m_shared.counts.checkouts;
            // The ack stores the receivable and the tender parsed back from the text the operation
            // holds. A text that does not parse is recorded as -1.
            record({Ack::Checkout,
                    checkout.billNumber(),
                    {},
                    checkout.receivable().toDouble(),
                    Decimal::parse(checkout.tenderedText()).value_or(Decimal::fromInteger(-1)).toDouble()});
        } else {
            tally(false, outcome == CheckoutResult::Unknown);
        }
    }

    // Appends under the shared mutex, because every workstation thread records into the same
    // vector.
    void record(const Ack &ack)
    {
        std::lock_guard lock(m_shared.mutex);
        m_shared.acks.push_back(ack);
    }

    Shared &m_shared;
    int m_index;
    QStringList m_tables;
    std::mt19937 m_random;
    // m_context points at m_data and m_messages, so all three live and die together with this run
    // on its thread.
    TData m_data;
    MessageRecorder m_messages;
    FrontDeskContext m_context;
    int m_lineSerial = 0;
};

// Finds a free local port by listening on port 0 and reading the port assigned. The probe closes
// when it goes out of scope, which leaves the port for the server.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The checks on the account set's file; prints each failure, answers how many failed.
int check(const QString &path, const Shared &shared)
{
    QString error;
    // The file is opened directly, without the server, which has been killed by then.
    auto connection = zq::db::Connection::open(path, zq::db::OpenOptions{}, &error);
    if (!connection) {
        std::printf("FAIL cannot open %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    int failures = 0;
    // Every failure is counted but only the first 20 are printed, so the output of a badly broken
    // run stays short; the returned count still covers all of them.
    auto fail = [&](const QString &what) {
        if (++failures <= 20)
            std::printf("FAIL %s\n", qPrintable(what));
    };
    // Runs a statement through the translator and returns its rows whether or not it succeeded. A
    // statement that fails is itself reported as a failure.
    auto rows = [&](const QString &jet) {
        const auto result = zq::db::runJet(*connection, jet);
        if (!result.ok)
            fail(QStringLiteral("%1: %2").arg(jet, result.error));
        return result.rows;
    };

    // integrity_check answers one row reading ok when the file is sound. Any other answer, or no
    // row at all (value(0) then gives an empty string), fails.
    const auto integrity = connection->run(QStringLiteral("PRAGMA integrity_check"));
    if (!integrity.ok || integrity.rows.value(0).value(0).toString() != QLatin1String("ok"))
        fail(QStringLiteral("integrity_check: %1").arg(integrity.rows.value(0).value(0).toString()));

    // headers counts the rows of each bill number, so duplicates show. The other maps keep Status,
    // JE and YSJE of the last row seen for each bill, because insert replaces.
    QHash<QString, int> headers;
    QHash<QString, QString> status;
    QHash<QString, double> settledAmount, collected;
    for (const auto &row : rows(QStringLiteral("select DJBH, Status, JE, YSJE from CY_KDZB"))) {
        const QString bill = row.value(0).toString();
        ++headers[bill];
        status.insert(bill, row.value(1).toString());
        settledAmount.insert(bill, row.value(2).toDouble());
        collected.insert(bill, row.value(3).toDouble());
    }
    QHash<QString, double> lineSums;
    QHash<QString, int> markers;
    QHash<QString, QPair<QString, double>> markerLines;
    // Sums DJ*SL*NSL over each bill's lines. Lines that carry a note in S1 are also indexed by
    // that note: markers counts how often each note appears, and markerLines keeps the bill and
    // amount of the last one. Lines without a note stay out of the marker checks.
    for (const auto &row : rows(QStringLiteral("select DJBH, S1, DJ*SL*NSL from CY_KD"))) {
        lineSums[row.value(0).toString()] += row.value(2).toDouble();
        const QString marker = row.value(1).toString();
        if (!marker.isEmpty()) {
            ++markers[marker];
            markerLines.insert(marker, {row.value(0).toString(), row.value(2).toDouble()});
        }
    }
    // Counts, for each bill, the tables whose status matches the literal in the query.
    QHash<QString, int> carriedBy;
    for (const auto &row : rows(QStringLiteral("select DJBH from CY_HouseTable where Status = '占用'")))
        ++carriedBy[row.value(0).toString()];

    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.value() != 1)
            fail(QStringLiteral("bill %1 has %2 headers").arg(it.key()).arg(it.value()));
    }
    int settledBills = 0;
    // An empty Status marks an open bill here, and any other status is treated as settled. An open
    // bill with no lines is not checked at all.
    for (auto it = status.cbegin(); it != status.cend(); ++it) {
        const QString &bill = it.key();
        if (it.value().isEmpty()) {
            if (lineSums.contains(bill) && !carriedBy.contains(bill))
                fail(QStringLiteral("open bill %1 has lines no table carries").arg(bill));
            continue;
        }
        ++settledBills;
        // Both sides are rounded to cents before comparing, so a JE of 45.00 passes against lines
        // summing to 44.999999, while 45.01 fails.
        if (std::abs(cents(settledAmount.value(bill)) - cents(lineSums.value(bill))) > 0.001)
            fail(QStringLiteral("bill %1 settled at %2, its lines sum to %3")
                     .arg(bill)
                     .arg(settledAmount.value(bill))
                     .arg(lineSums.value(bill)));
        if (carriedBy.contains(bill))
            fail(QStringLiteral("settled bill %1 is still carried by a table").arg(bill));
    }
    // The reverse direction: every bill a table carries must have a header, and that bill must
    // still be open.
    for (auto it = carriedBy.cbegin(); it != carriedBy.cend(); ++it) {
        if (!headers.contains(it.key()))
            fail(QStringLiteral("a table carries bill %1, which has no header").arg(it.key()));
        else if (!status.value(it.key()).isEmpty())
            fail(QStringLiteral("a table carries bill %1, which is settled").arg(it.key()));
    }

    int checkedAcks = 0;
    for (const Ack &ack : shared.acks) {
        ++checkedAcks;
        switch (ack.kind) {
        case Ack::Open:
            // Exactly one header row is required. Zero means the acknowledged opening was lost;
            // two means it was stored twice.
            if (headers.value(ack.bill) != 1)
                fail(QStringLiteral("acknowledged opening of %1: %2 headers")
                         .arg(ack.bill)
                         .arg(headers.value(ack.bill)));
            break;
        case Ack::Line:
            // The marker must be stored exactly once, on the bill the workstation saved it to, and
            // with the amount it saw, to within 0.001.
            if (markers.value(ack.marker) != 1)
                fail(QStringLiteral("acknowledged line %1: stored %2 times")
                         .arg(ack.marker)
                         .arg(markers.value(ack.marker)));
            else if (markerLines.value(ack.marker).first != ack.bill
                     || std::abs(markerLines.value(ack.marker).second - ack.amount) > 0.001)
                fail(QStringLiteral("acknowledged line %1 of %2 (%3) stored on %4 (%5)")
                         .arg(ack.marker, ack.bill)
                         .arg(ack.amount)
                         .arg(markerLines.value(ack.marker).first)
                         .arg(markerLines.value(ack.marker).second));
            break;
        case Ack::Checkout:
            // The bill must carry billSettled() as its status, and JE must equal the acknowledged
            // receivable to the cent.
            if (status.value(ack.bill) != billSettled())
                fail(QStringLiteral("acknowledged checkout of %1: status '%2'").arg(ack.bill, status.value(ack.bill)));
            else if (std::abs(cents(settledAmount.value(ack.bill)) - cents(ack.amount)) > 0.001)
                fail(QStringLiteral("acknowledged checkout of %1 at %2, stored %3")
                         .arg(ack.bill)
                         .arg(ack.amount)
                         .arg(settledAmount.value(ack.bill)));
            // Runs even when the status check above failed. YSJE may not exceed the acknowledged
            // tender by more than 0.001.
            if (ack.tendered + 0.001 < collected.value(ack.bill))
                fail(QStringLiteral("checkout of %1 collected %2 on a tender of %3")
                         .arg(ack.bill)
                         .arg(collected.value(ack.bill))
                         .arg(ack.tendered));
            break;
        }
    }

    // Every bill number a dialog showed must be distinct, including numbers whose opening was
    // refused or unknown.
    QSet<QString> drawn;
    for (const QString &bill : shared.drawn) {
        if (drawn.contains(bill))
            fail(QStringLiteral("bill number %1 was issued twice").arg(bill));
        drawn.insert(bill);
    }
    // The lines figure counts distinct markers, not every row of CY_KD.
    std::printf("checked: %d acknowledged operations, %lld bills (%d settled), %lld lines, %zu bill numbers drawn\n",
                checkedAcks, qint64(headers.size()), settledBills, qint64(markers.size()), shared.drawn.size());
    return failures;
}

// Reads flag and value pairs starting after the program name. Each known flag takes the next
// argument as its value, and any unknown argument fails the whole parse. A flag given last reads
// an empty value, which toInt and toUInt turn into 0: --workstations at the end then fails the
// final check, while --kills at the end means no kills. At least two workstations are needed,
// because 0 and 1 form the racing pair.
bool parse(const QStringList &args, Options *options)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const QString value = args.value(i + 1);
        if (arg == QLatin1String("--kills"))
            options->kills = value.toInt();
        else if (arg == QLatin1String("--workstations"))
            options->workstations = value.toInt();
        else if (arg == QLatin1String("--seed"))
            options->seed = value.toUInt();
        else if (arg == QLatin1String("--keep"))
            options->keep = value;
        else
            return false;
        ++i;
    }
    return options->kills >= 0 && options->workstations >= 2;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    zq::test::trustEveryServer();
    Options options;
    if (!parse(app.arguments(), &options)) {
        std::fprintf(stderr, "usage: zq_crash_harness [--kills N] [--workstations W>=2] [--seed S] [--keep DIR]\n");
        return 2;
    }
    // QTemporaryDir removes the folder when main returns, which is why --keep copies the database
    // out before then.
    QTemporaryDir temporary;
    const QString dataDir = temporary.filePath(QStringLiteral("data"));
    QString error;
    if (!zq::schema::createDataFolder(dataDir, QStringLiteral("001"), QStringLiteral("演示帐套"), &error)) {
        std::fprintf(stderr, "data folder: %s\n", qPrintable(error));
        return 2;
    }
    // Fills the new account set with the demo data. A nonzero failed count means some statements
    // of the script did not run.
    const auto demo = zq::schema::runJetScript(zq::schema::accountDatabasePath(dataDir, QStringLiteral("001")),
                                               zq::schema::demoDataSql());
    if (demo.failed != 0) {
        std::fprintf(stderr, "demo data: %s\n", qPrintable(demo.errors.join(QLatin1Char('\n'))));
        return 2;
    }

    Shared shared;
    // The port is fixed once, so every restart and every workstation's reconnect use the same
    // address.
    shared.port = freePort();
    const QStringList serverArgs{QStringLiteral("--port"), QString::number(shared.port)};
    zq::test::ServerProcess server;
    if (!server.start(dataDir, serverArgs, {}, &error)) {
        std::fprintf(stderr, "ZqServer: %s\n", qPrintable(error));
        return 2;
    }
    std::printf("seed %u, %d workstations, %d kills, port %u\n", options.seed, options.workstations, options.kills,
                unsigned(shared.port));

    // Workstations 0 and 1 race on the same three tables; every other one has three of its own.
    const QStringList all{QStringLiteral("A01"), QStringLiteral("A02"), QStringLiteral("A03"), QStringLiteral("A04"),
                          QStringLiteral("A05"), QStringLiteral("A06"), QStringLiteral("A07"), QStringLiteral("A08"),
                          QStringLiteral("A09"), QStringLiteral("A10"), QStringLiteral("A11"), QStringLiteral("A12"),
                          QStringLiteral("B01"), QStringLiteral("B02"), QStringLiteral("B03"), QStringLiteral("B04"),
                          QStringLiteral("B05"), QStringLiteral("B06"), QStringLiteral("C01"), QStringLiteral("C02"),
                          QStringLiteral("C03"), QStringLiteral("C04"), QStringLiteral("C05"), QStringLiteral("C06")};
    std::vector<std::thread> threads;
    std::mt19937 random(options.seed);
    for (int w = 0; w < options.workstations; ++w) {
        // Workstations 0 and 1 share group 0. Each later workstation w takes group w-1, which is
        // table indexes 3(w-1) to 3(w-1)+2, modulo 24. With the default 8 workstations the highest
        // index is 23. Workstation 9 (group 8) would wrap around to A01, A02 and A03 and share
        // them with the racing pair.
        const int group = w < 2 ? 0 : w - 1;
        QStringList tables;
        for (int t = 0; t < 3; ++t)
            tables << all.at((group * 3 + t) % all.size());
        // Thread seeds come from the main generator, which also draws the kill delays, so one
        // --seed fixes all of them.
        const unsigned seed = random();
        // Tables are captured by value and shared by reference. The run is built inside the
        // thread, so its TData is created on the thread that uses it.
        threads.emplace_back([&shared, w, tables, seed] {
            WorkstationRun run(shared, w, tables, seed);
            run();
        });
    }

    QElapsedTimer clock;
    clock.start();
    // Each round waits 30 to 400 ms, kills the server, and waits up to 10 s for it to exit. It
    // then restarts the server on the same folder and port, retrying every 200 ms until the start
    // succeeds.
    for (int kill = 0; kill < options.kills; ++kill) {
        QThread::msleep(std::uniform_int_distribution<int>(30, 400)(random));
        server.kill();
        server.waitForExit(10000);
        while (!server.start(dataDir, serverArgs, {}, &error)) {
            std::fprintf(stderr, "restart: %s\n", qPrintable(error));
            QThread::msleep(200);
        }
    }
    // The workstations get one second against a running server before stop is raised. join then
    // waits for the cycle each thread is in to end.
    QThread::msleep(1000);
    shared.stop = true;
    for (std::thread &thread : threads)
        thread.join();
    // The final stop is a kill as well, so the file that is checked is what a kill leaves behind.
    server.kill();
    server.waitForExit(10000);

    const Counts &c = shared.counts;
    std::printf("%.1f s; acknowledged: %d openings, %d saves (%d lines), %d checkouts; not done: %d refused, "
                "%d unknown; %d reads failed\n",
                double(clock.elapsed()) / 1000, c.opens.load(), c.saves.load(), c.lines.load(), c.checkouts.load(),
                c.refused.load(), c.unknown.load(), c.errors.load());
    const int failures = check(zq::schema::accountDatabasePath(dataDir, QStringLiteral("001")), shared);
    if (!options.keep.isEmpty()) {
        QDir().mkpath(options.keep);
        QFile::copy(zq::schema::accountDatabasePath(dataDir, QStringLiteral("001")),
                    QDir(options.keep).filePath(QStringLiteral("ZqData.db")));
    }
    std::printf(failures == 0 ? "all checks hold\n" : "%d checks failed\n", failures);
    // Exits 0 when every check holds and 1 when any fails; usage and setup problems exit 2
    // earlier.
    return failures == 0 ? 0 : 1;
}
