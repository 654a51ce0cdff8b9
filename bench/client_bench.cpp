// The client data layer under load, against a server in this process:
//
//   bills    N clients (threads, each with its own connection and free-command dataset) draw
//            bill numbers for the same counter and month through the bill-number generator at
//            once; numbers per second, and a check that no number came twice.
//   dataset  a client dataset opens R bill lines packet by packet (50 rows a packet, all of
//            them fetched, as a grid scrolled to the end), changes C of them and applies the
//            change log; then the same work as direct SQLite statements in this process on the
//            same database file (one select of the joined rows, C updates by key in one
//            transaction): the limit. Medians over a few rounds, and the ratios.
//
//   zq_client_bench [--clients N] [--draws D] [--rows R] [--changes C] [--rounds K]
#include "bench/percentile.h"
#include "client/data/bill_number.h"
#include "client/data/client_dataset.h"
#include "server/db/connection.h"
#include "tests/support/server_fixture.h"
#include "tests/support/trust_every_server.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

using zq::bench::percentile;

namespace {

using zq::client::ClientDataSet;
using zq::client::DataError;
using zq::test::ServerFixture;

// Settings read from the command line; main raises each to at least 1, caps changes at rows, and
// refuses runs where clients times draws exceeds 9999.
struct Options {
    int clients = 50;
    int draws = 100;  // per client; the month's serials end at 9999
    int rows = 10000;
    int changes = 1000;
    int rounds = 3;
};

// Takes the samples by value so sorting leaves the caller's vector alone; an even count yields the
// upper middle value, e.g. {1,2,3,4} gives 3, and no samples gives 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// ---------------------------------------------------------------------------------------------
// Bill numbers

int billNumbers(const Options &options)
{
    // Starts a server with demo data before any thread exists; if set-up fails nothing is spawned
    // and the benchmark reports 1.
    ServerFixture fx({.demoData = true});
    if (!fx.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(fx.error()));
        return 1;
    }
    // One mutex guards the shared results, the error list, the ready count and the go flag;
    // threads touch them only while holding it.
    std::mutex mutex;
    QStringList numbers;
    std::vector<double> latenciesMs;
    QStringList errors;
    // Each thread's lambda captures these locals by reference, which holds only because every
    // thread is waited on before the function returns.
    std::vector<std::unique_ptr<QThread>> threads;
    // Every client is connected and logged in before the race starts, so only drawing is timed.
    int ready = 0;
    // Two condition variables: allReady wakes the main thread as each client checks in, and start
    // releases every client once go is set.
    std::condition_variable allReady;
    bool go = false;
    std::condition_variable start;
    for (int client = 0; client < options.clients; ++client) {
        threads.emplace_back(QThread::create([&] {
            QString error;
            // Each thread opens its own logged-in connection; a failed connection still counts as
            // ready, so the main thread's wait can finish, and that thread quits once released.
            auto connection = fx.connectLoggedIn(QStringLiteral("001"), QStringLiteral("SYS"), QString(), &error);
            std::unique_ptr<ClientDataSet> tmp;
            if (connection)
                tmp = std::make_unique<ClientDataSet>(QStringLiteral("Tmp"), connection.get(), QStringLiteral("pTmp"));
            {
                std::unique_lock lock(mutex);
                if (!connection)
                    errors << error;
                ++ready;
                allReady.notify_all();
                // The predicate covers spurious wake-ups and a client that reaches the wait after
                // go was already set.
                start.wait(lock, [&] { return go; });
            }
            if (!connection)
                return;
            QStringList mine;
            std::vector<double> times;
            mine.reserve(options.draws);
            times.reserve(size_t(options.draws));
            // Each draw is timed on its own; a DataError records its message and ends the thread,
            // dropping the numbers it already drew, so the completeness check fails.
            for (int i = 0; i < options.draws; ++i) {
                QElapsedTimer timer;
                timer.start();
                try {
                    // Every thread passes the same arguments, so all draws compete for one
                    // counter.
                    mine << zq::client::drawBillNumber(QStringLiteral("CY"), QStringLiteral("2026-12-16"),
                                                       QStringLiteral("CYKD"), *tmp, false);
                } catch (const DataError &e) {
                    std::lock_guard lock(mutex);
                    errors << e.message();
                    return;
                }
                times.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            // Results are merged once per thread, after its loop, so contention on the mutex stays
            // out of the timed draws.
            std::lock_guard lock(mutex);
            numbers << mine;
            latenciesMs.insert(latenciesMs.end(), times.begin(), times.end());
        }));
        threads.back()->start();
    }
    // The wall clock starts under the lock, in the same step that sets go, after every client has
    // checked in.
    QElapsedTimer wall;
    {
        std::unique_lock lock(mutex);
        allReady.wait(lock, [&] { return ready == options.clients; });
        go = true;
        wall.start();
    }
    // Notified after the lock is released, so woken clients can take the mutex straight away.
    start.notify_all();
    for (auto &thread : threads)
        thread->wait();
    // Seconds run from the release until the last thread has been joined.
    const double seconds = double(wall.nsecsElapsed()) / 1e9;

    // Any repeated number makes the set smaller than the list, which the report and the exit code
    // both check.
    const int distinct = int(QSet<QString>(numbers.begin(), numbers.end()).size());
    // Nobody abandons a number here, so the month's serials must run from 1 without a gap.
    QStringList sorted = numbers;
    // Sorting the strings lets the loop compare the i-th one with the number composed for serial
    // i+1; it passes only if the strings sort in serial order with none missing or doubled.
    sorted.sort();
    bool contiguous = true;
    for (int i = 0; i < sorted.size() && contiguous; ++i)
        contiguous =
            sorted.at(i) == zq::client::composeBillNumber(QStringLiteral("CY"), QStringLiteral("CY202612"), i + 1);
    std::printf("bill numbers: %d clients x %d draws on counter CYKD202612: %lld numbers in %.2f s = %.0f per second\n",
                options.clients, options.draws, static_cast<long long>(numbers.size()), seconds,
                double(numbers.size()) / seconds);
    std::printf("  per draw: p50 %.2f ms, p99 %.2f ms; %d distinct of %lld%s\n", percentile(latenciesMs, 0.5),
                percentile(latenciesMs, 0.99), distinct, static_cast<long long>(numbers.size()),
                distinct == numbers.size() ? "" : "  <-- NUMBERS REPEATED");
    std::printf("  serials 1 to %lld without a gap: %s\n", static_cast<long long>(numbers.size()),
                contiguous ? "yes" : "NO");
    if (!errors.isEmpty())
        std::printf("  %lld errors, first: %s\n", static_cast<long long>(errors.size()), qPrintable(errors.first()));
    // Complete means every client finished every draw; the result is 0 only with no errors, a
    // complete and gap-free run and no repeats.
    const bool complete = numbers.size() == qsizetype(options.clients) * options.draws;
    return errors.isEmpty() && complete && contiguous && distinct == numbers.size() ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// A dataset of bill lines against direct SQLite

struct Statement {
    // Prepares on construction and finalizes on destruction; copying is deleted so each statement
    // is finalized once.
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *m_statement = nullptr;
};

// Runs SQL without a row callback; on failure it writes SQLite's message into *error, which must
// not be null.
bool exec(sqlite3 *db, const char *sql, QString *error)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    *error = QString::fromUtf8(sqlite3_errmsg(db));
    return false;
}

// Inserts all rows inside one immediate transaction, reusing one prepared statement that is reset
// before each row.
bool fillBillLines(sqlite3 *db, int rows, QString *error)
{
    if (!exec(db, "BEGIN IMMEDIATE", error))
        return false;
    Statement insert(db, "INSERT INTO CY_KD (DJBH, CTBH, HH, RQ, HPID, SL, DJ, NSL) VALUES (?, ?, ?, ?, ?, ?, ?, 1)");
    for (int i = 0; i < rows; ++i) {
        // Row i gets bill i/5+1 padded to six digits, five lines per bill; e.g. i=7 gives
        // CY2026000002, table A08, HH 3, HPID 8, SL 2, DJ 18.
        const QByteArray bill = QStringLiteral("CY2026%1").arg(i / 5 + 1, 6, 10, QLatin1Char('0')).toUtf8();
        const QByteArray table = QStringLiteral("A%1").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).toUtf8();
        sqlite3_stmt *s = insert.m_statement;
        sqlite3_reset(s);
        // SQLITE_TRANSIENT makes SQLite copy the text, since the byte arrays last only for this
        // iteration.
        sqlite3_bind_text(s, 1, bill.constData(), int(bill.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, table.constData(), int(table.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 3, i % 5 + 1);
        sqlite3_bind_text(s, 4, "2026-12-16 19:00:00", -1, SQLITE_STATIC);
        sqlite3_bind_int(s, 5, 1 + i % 31);
        sqlite3_bind_double(s, 6, 1 + i % 3);
        sqlite3_bind_double(s, 7, 18 + i % 7);
        if (sqlite3_step(s) != SQLITE_DONE) {
            *error = QString::fromUtf8(sqlite3_errmsg(db));
            // A successful rollback leaves *error holding the insert's message; only a failed
            // rollback replaces it.
            exec(db, "ROLLBACK", error);
            return false;
        }
    }
    return exec(db, "COMMIT", error);
}

// Each phase gets one sample per round; the direct side records 0 for editing so the vectors keep
// the same length.
struct Times {
    std::vector<double> openMs, editMs, applyMs;
    std::vector<double> onePacketOpenMs;  // the dataset asking for every row in one packet
};

// Every row of the provider's statement, read into the values the server would send.
int readAllLines(sqlite3 *db)
{
    // Reads the same joined rows the dataset side reads; NULL and blob columns stay as invalid
    // QVariants because the default case stores nothing.
    Statement select(db,
                     "SELECT M.*, H.BH AS aBH, H.PM AS aPM, H.DW AS aDW, H.GG AS aGG, H.JJJ "
                     "FROM CY_KD M INNER JOIN HP H ON M.HPID = H.ID");
    sqlite3_stmt *s = select.m_statement;
    const int columns = sqlite3_column_count(s);
    QVector<QVector<QVariant>> rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
        QVector<QVariant> values(columns);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(s, c)) {
            case SQLITE_INTEGER:
                values[c] = qint64(sqlite3_column_int64(s, c));
                break;
            case SQLITE_FLOAT:
                values[c] = sqlite3_column_double(s, c);
                break;
            case SQLITE_TEXT:
                values[c] = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)),
                                              sqlite3_column_bytes(s, c));
                break;
            default:
                break;
            }
        }
        // The converted rows are kept until return, so building and storing them counts toward the
        // timed read.
        rows.append(std::move(values));
    }
    return int(rows.size());
}

QString directRound(sqlite3 *db, const Options &options, double quantity, Times &times)
{
    QElapsedTimer timer;
    timer.start();
    // The read is timed as the open phase; a row count other than --rows ends the round with an
    // error.
    const int read = readAllLines(db);
    times.openMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    if (read != options.rows)
        return QStringLiteral("direct read %1 rows").arg(read);

    timer.restart();
    QString error;
    if (!exec(db, "BEGIN IMMEDIATE", &error))
        return error;
    {
        Statement update(db, "UPDATE CY_KD SET SL = ?, DJ = ? WHERE ID = ?");
        // Spreads the changes over the IDs: 10000 rows and 1000 changes give step 10, updating IDs
        // 1, 11, ..., 9991.
        const int step = options.rows / options.changes;
        for (int i = 0; i < options.changes; ++i) {
            sqlite3_stmt *s = update.m_statement;
            sqlite3_reset(s);
            sqlite3_bind_double(s, 1, quantity);
            sqlite3_bind_double(s, 2, 20.5);
            sqlite3_bind_int(s, 3, 1 + i * step);
            // Each update must change exactly one row; a missing ID rolls back the whole
            // transaction.
            if (sqlite3_step(s) != SQLITE_DONE || sqlite3_changes(db) != 1) {
                error = QString::fromUtf8(sqlite3_errmsg(db));
                exec(db, "ROLLBACK", &error);
                return QStringLiteral("direct update: ") + error;
            }
        }
    }
    // The apply time covers beginning the transaction, all updates and the commit.
    if (!exec(db, "COMMIT", &error))
        return error;
    times.applyMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    times.editMs.push_back(0);
    return {};
}

// Mirrors directRound through a client dataset: a timed open that fetches every row, timed edits,
// then a timed apply of the change log.
QString dataSetRound(zq::ClientConnection &connection, const Options &options, double quantity, Times &times)
{
    try {
        // Any DataError from any dataset call ends the round with its message through the catch
        // below.
        ClientDataSet lines(QStringLiteral("CY_KD"), &connection, QStringLiteral("pCY_KD"));
        QElapsedTimer timer;
        timer.start();
        lines.open();
        // open brings the first packet and fetchAll the rest, both inside the read time.
        lines.fetchAll();
        times.openMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (lines.recordCount() != options.rows)
            return QStringLiteral("dataset read %1 rows").arg(lines.recordCount());

        timer.restart();
        const int step = options.rows / options.changes;
        const int id = lines.fieldIndex(QStringLiteral("ID"));
        for (int i = 0; i < options.changes; ++i) {
            // Checking the ID at each position ties the dataset's row order to the IDs the direct
            // side updates, so both sides change the same rows.
            lines.moveTo(i * step);
            if (lines.value(id).toInt() != 1 + i * step)
                return QStringLiteral("row %1 holds line %2").arg(i * step).arg(lines.value(id).toInt());
            lines.edit();
            lines.setValue(QStringLiteral("SL"), quantity);
            lines.setValue(QStringLiteral("DJ"), 20.5);
            // Each post adds the row to the change log; since changes never exceed rows, the step
            // is at least 1 and every posted row is distinct.
            lines.post();
        }
        times.editMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (lines.changeCount() != options.changes)
            return QStringLiteral("%1 rows in the change log").arg(lines.changeCount());

        timer.restart();
        // Success means no row failed and nothing remains in the change log.
        const int failed = lines.applyUpdates(0);
        times.applyMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (failed != 0 || lines.hasChanges())
            return QStringLiteral("%1 rows failed to apply").arg(failed);

        // A second dataset asks for every row in one packet; its open alone is timed, and
        // endOfData confirms nothing was left to fetch.
        ClientDataSet whole(QStringLiteral("CY_KD"), &connection, QStringLiteral("pCY_KD"));
        whole.setPacketRecords(-1);
        timer.restart();
        whole.open();
        times.onePacketOpenMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (whole.recordCount() != options.rows || !whole.endOfData())
            return QStringLiteral("one packet held %1 rows").arg(whole.recordCount());
    } catch (const DataError &e) {
        return e.message();
    }
    return {};
}

// The rows both sides changed in their last round hold that round's quantity.
int rowsWithQuantity(sqlite3 *db, double quantity)
{
    // Counts rows holding the given SL together with the 20.5 price both sides write; a failed
    // step reports -1.
    Statement count(db, "SELECT count(*) FROM CY_KD WHERE SL = ? AND DJ = 20.5");
    sqlite3_bind_double(count.m_statement, 1, quantity);
    return sqlite3_step(count.m_statement) == SQLITE_ROW ? sqlite3_column_int(count.m_statement, 0) : -1;
}

int dataSetAgainstSqlite(const Options &options)
{
    // The server is not started yet, so the bill lines can be written straight into the account
    // database first.
    ServerFixture fx({.demoData = true, .startServer = false});
    if (!fx.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(fx.error()));
        return 1;
    }
    QString error;
    auto db = zq::db::Connection::open(fx.accountDatabasePath(), {}, &error);
    // An empty error here means the fixture's start failed, so its message is printed instead.
    if (!db || !fillBillLines(db->handle(), options.rows, &error) || !fx.start()) {
        std::fprintf(stderr, "setting up: %s\n", qPrintable(error.isEmpty() ? fx.error() : error));
        return 1;
    }
    auto connection = fx.connectLoggedIn(QStringLiteral("001"), QStringLiteral("SYS"), QString(), &error);
    if (!connection) {
        std::fprintf(stderr, "connecting: %s\n", qPrintable(error));
        return 1;
    }

    Times direct, viaDataSet;
    // Rounds alternate between the two sides, each writing quantities of its own, so both find
    // the file and its caches in the same state and every update really changes its rows.
    for (int round = 0; round < options.rounds; ++round) {
        // Round 0 writes 100 then 101, round 1 writes 102 then 103; no value repeats, so each
        // count after a side's round sees only that side's rows.
        const double directQuantity = 100 + 2 * round;
        const double dataSetQuantity = directQuantity + 1;
        error = directRound(db->handle(), options, directQuantity, direct);
        if (error.isEmpty() && rowsWithQuantity(db->handle(), directQuantity) != options.changes)
            error = QStringLiteral("the direct updates did not all land");
        if (error.isEmpty())
            error = dataSetRound(*connection, options, dataSetQuantity, viaDataSet);
        if (error.isEmpty() && rowsWithQuantity(db->handle(), dataSetQuantity) != options.changes)
            error = QStringLiteral("the dataset's changes did not all land");
        if (!error.isEmpty()) {
            std::fprintf(stderr, "round %d: %s\n", round + 1, qPrintable(error));
            return 1;
        }
    }

    // Medians are taken per phase across all rounds.
    const double directOpen = median(direct.openMs), directApply = median(direct.applyMs);
    const double open = median(viaDataSet.openMs), edit = median(viaDataSet.editMs), apply = median(viaDataSet.applyMs);
    std::printf(
        "dataset of %d bill lines (packets of 50, all fetched), %d rows changed and applied; medians of %d rounds\n",
        options.rows, options.changes, options.rounds);
    std::printf("  %-34s %10s %10s %10s\n", "", "read ms", "edit ms", "write ms");
    std::printf("  %-34s %10.1f %10s %10.1f\n", "direct SQLite in process (limit)", directOpen, "-", directApply);
    std::printf("  %-34s %10.1f %10.1f %10.1f\n", "client dataset over TCP", open, edit, apply);
    std::printf("  %-34s %10.1f\n", "  the same, all rows in one packet", median(viaDataSet.onePacketOpenMs));
    // Each divisor is raised to at least 1e-9 so a zero median cannot divide by zero.
    std::printf("  dataset / limit: read %.1fx, write %.1fx (apply alone), all the work %.1fx\n",
                open / std::max(1e-9, directOpen), apply / std::max(1e-9, directApply),
                (open + edit + apply) / std::max(1e-9, directOpen + directApply));
    std::printf("  limit / dataset: read %.3f, write %.3f of the dataset's time\n", directOpen / std::max(1e-9, open),
                directApply / std::max(1e-9, apply));
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    zq::test::trustEveryServer();
    Options options;
    const QStringList args = app.arguments();
    // Arguments come in flag and value pairs; a trailing flag without a value leaves the loop and
    // is caught by the parity check below.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        // A non-numeric value becomes 0, which the qMax calls raise to 1.
        const int value = args.at(i + 1).toInt();
        if (args.at(i) == QLatin1String("--clients"))
            options.clients = qMax(1, value);
        else if (args.at(i) == QLatin1String("--draws"))
            options.draws = qMax(1, value);
        else if (args.at(i) == QLatin1String("--rows"))
            options.rows = qMax(1, value);
        else if (args.at(i) == QLatin1String("--changes"))
            options.changes = qMax(1, value);
        else if (args.at(i) == QLatin1String("--rounds"))
            options.rounds = qMax(1, value);
        else {
            std::fprintf(stderr,
                         "usage: zq_client_bench [--clients N] [--draws D] [--rows R] [--changes C] [--rounds K]\n");
            return 2;
        }
    }
    // With the program name counted, a complete set of pairs gives an odd size, e.g.
    // "zq_client_bench --rows" has size 2 and gets the usage message.
    if (args.size() % 2 == 0) {
        std::fprintf(stderr,
                     "usage: zq_client_bench [--clients N] [--draws D] [--rows R] [--changes C] [--rounds K]\n");
        return 2;
    }
    // Keeps the edit step rows/changes at 1 or more.
    options.changes = std::min(options.changes, options.rows);
    // Multiplied in 64 bits so large arguments cannot overflow before the comparison.
    if (qint64(options.clients) * options.draws > 9999) {
        std::fprintf(stderr, "at most 9999 bill numbers a month: lower --clients or --draws\n");
        return 2;
    }
    const int bills = billNumbers(options);
    const int dataSet = dataSetAgainstSqlite(options);
    // Both benchmarks run even when the first one fails; the exit code is 0 only if both succeed.
    return bills == 0 && dataSet == 0 ? 0 : 1;
}
