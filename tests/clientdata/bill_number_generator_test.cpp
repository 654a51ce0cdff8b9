/*
 * Tests bill-number drawing against a live server fixture. A number is the prefix, the year and
 * month of the date, and a zero-padded serial. A row in MaxBillNo, keyed by counter name plus
 * yyyyMM, holds the next serial to issue. Both entries of kDrawers, the server's one-step draw and
 * the client's stepwise path, run through the same cases: stored counter values, serials past the
 * width, reserve-only reads, bad dates and an unauthenticated connection. A concurrent race covers
 * both drawers, and one test calls the server's NextBillNo directly with malformed requests. The
 * fixture logs in during SetUp, draw() forwards to whichever drawer m_draw holds, and counter()
 * reads the counter row straight from the database so each test can check what a draw left behind.
 */
#include "client/data/bill_number.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "common/client_connection.h"
#include "tests/clientdata/data_module_support.h"
#include "tests/support/server_fixture.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QSet>
#include <algorithm>
#include <latch>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

using namespace zq::client;
using zq::test::rows;
using zq::test::run;

namespace {

// Turns a UTF-8 literal into a QString, so counter keys, dates and the server's non-ASCII messages
// all go through one helper.
QString q(const char *text) { return QString::fromUtf8(text); }

// The server's one-step draw and the client's own read-and-advance (for older servers) must
// agree on every number and every counter they leave.
using Drawer = QString (*)(const QString &, const QString &, const QString &, ClientDataSet &, bool);
// The name in each pair labels failure messages here and becomes the test name in the
// parameterised race suite, which is instantiated from this same table.
const std::pair<const char *, Drawer> kDrawers[] = {{"server", &drawBillNumber}, {"stepwise", &drawBillNumberStepwise}};

// Each test gets a fresh server fixture and a data module logged in to it; nothing carries over
// between tests.
class BillNumberGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends only SetUp, but gtest then skips the test body, so every test
        // below may assume a running, logged-in server.
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        ASSERT_NO_THROW(zq::test::logIn(data, fx));
        ASSERT_FALSE(HasFatalFailure());
    }

    QString draw(const char *prefix, const char *date, const char *counter, bool reserveOnly = false)
    {
        // Every draw goes through the data module's Tmp() dataset; the first test checks that the
        // drawer leaves it closed again.
        return m_draw(q(prefix), q(date), q(counter), data.Tmp(), reserveOnly);
    }

    // Starts as the server drawer; tests that loop over kDrawers reassign it, and every later draw
    // in that test uses the drawer assigned last.
    Drawer m_draw = &drawBillNumber;

    // The counter row: nothing when there is none, else its MaxNo (null included).
    std::optional<QVariant> counter(const char *key)
    {
        // There are three outcomes: nullopt when no row exists, a null QVariant when the row
        // stores Null, or the number. For example, after the first March 2005 draw,
        // counter("CYKD200503") gives 2.
        const QVector<zq::Row> found =
            rows(data.cn(), q("select MaxNo from MaxBillNo where TableName = :k"), {{q("k"), q(key)}});
        if (found.isEmpty())
            return std::nullopt;
        return found.first().value(0);
    }

    zq::test::ServerFixture fx;
    TData data;
};

// The counter stores the next serial, not the last one issued, so a first draw that creates the
// row leaves 2 in it.
TEST_F(BillNumberGeneratorTest, FirstBillOfAMonthCreatesTheCounterWithTheNextSerial)
{
    EXPECT_FALSE(counter("CYKD200503"));
    EXPECT_EQ(draw("CY", "2005-03-07", "CYKD"), q("CY2005030001"));
    ASSERT_TRUE(counter("CYKD200503"));
    EXPECT_EQ(counter("CYKD200503")->toLongLong(), 2);
    // Only the year and month of the date count: the last second of March still draws from the
    // March counter and advances it from 2 to 3.
    EXPECT_EQ(draw("CY", "2005-03-31 23:59:59", "CYKD"), q("CY2005030002"));
    EXPECT_EQ(counter("CYKD200503")->toLongLong(), 3);
    // Another month is a counter of its own.
    EXPECT_EQ(draw("CY", "2005-04-01", "CYKD"), q("CY2005040001"));
    // April's counter is a row of its own, created at 2, and March's row stays at 3.
    EXPECT_EQ(counter("CYKD200504")->toLongLong(), 2);
    EXPECT_EQ(counter("CYKD200503")->toLongLong(), 3);
    // The drawer must close the scratch dataset it used, so the next caller of Tmp() finds it
    // inactive.
    EXPECT_FALSE(data.Tmp().isActive());
}

// A stored 0 or Null yields serial 1, and any other value yields itself; the counter then holds
// the serial plus one. "X" is the one prefix with five serial digits, so 9999 under CY gives
// CY2005039999 and the counter 10000.
TEST_F(BillNumberGeneratorTest, StoredCountersGiveTheirSerial)
{
    const struct {
        const char *stored;  // MaxNo as the statement writes it
        const char *prefix;
        const char *counterName;
        const char *number;
        qint64 after;
    } cases[] = {
        {"0", "CY", "CYKD", "CY2005030001", 2},     {"Null", "CY", "CYKD", "CY2005030001", 2},
        {"7", "CY", "CYKD", "CY2005030007", 8},     {"9999", "CY", "CYKD", "CY2005039999", 10000},
        {"1", "X", "X", "X20050300001", 2},  // five digits for "X"
        {"12345", "X", "X", "X20050312345", 12346}, {"99999", "X", "X", "X20050399999", 100000},
        {"42", "CG", "CG", "CG2005030042", 43},
    };
    // Every case runs once per drawer, so both paths must agree on each number and each counter
    // they leave.
    for (const auto &[way, drawer] : kDrawers) {
        m_draw = drawer;
        for (const auto &c : cases) {
            const QString key = q(c.counterName) + q("200503");
            run(data.cn(), q("delete from MaxBillNo"));
            // The stored value is spliced in as SQL text rather than bound, so "Null" reaches the
            // column as a real null and not as a string.
            run(data.cn(), q("insert into MaxBillNo (TableName, MaxNo) values (:k, %1)").arg(q(c.stored)),
                {{q("k"), key}});
            // run() reports failures through gtest assertions; stopping here keeps a failed setup
            // from being blamed on the drawer.
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_EQ(draw(c.prefix, "2005-03-15", c.counterName), q(c.number))
                << way << " " << c.stored << " " << c.prefix;
            EXPECT_EQ(counter(key.toUtf8().constData())->toLongLong(), c.after)
                << way << " " << c.stored << " " << c.prefix;
        }
    }
}

// A stored counter past the largest serial the width allows must make both drawers throw, in
// reserve-only and full mode alike, and must leave the row untouched. Here that means 10000 or
// more for CY, which holds four digits, and 100000 for X, which holds five.
TEST_F(BillNumberGeneratorTest, ASerialBeyondTheWidthRaisesAndLeavesTheCounter)
{
    const struct {
        const char *prefix;
        const char *key;
        qint64 stored;
    } cases[] = {{"CY", "CYKD200503", 10000}, {"CY", "CYKD200503", 12345}, {"X", "X200503", 100000}};
    for (const auto &c : cases) {
        run(data.cn(), q("delete from MaxBillNo"));
        run(data.cn(), q("insert into MaxBillNo (TableName, MaxNo) values (:k, :n)"),
            {{q("k"), q(c.key)}, {q("n"), c.stored}});
        ASSERT_FALSE(HasFatalFailure());
        // The counter name follows from the prefix, so the row key is the counter name plus
        // 200503, matching the stored key c.key.
        const char *counterName = c.prefix == std::string("X") ? "X" : "CYKD";
        for (const auto &[way, drawer] : kDrawers) {
            m_draw = drawer;
            // Reserve-only draws must refuse as well; otherwise a form could show a number that
            // can never be issued.
            for (bool reserveOnly : {false, true}) {
                try {
                    const QString number = draw(c.prefix, "2005-03-15", counterName, reserveOnly);
                    // Reaching this line means a number was returned past the width.
                    ADD_FAILURE() << way << ": no number may be issued past the width, got " << number.toStdString();
                } catch (const DataError &e) {
                    // The error must name the counter key, so the user can tell which month's
                    // counter is full.
                    EXPECT_TRUE(e.message().contains(q(c.key))) << way << " " << e.message().toStdString();
                }
                // Checked after every attempt, because a refused draw must not advance the stored
                // value.
                EXPECT_EQ(counter(c.key)->toLongLong(), c.stored) << way << " " << c.key;
            }
        }
    }
}

// Reserve-only returns the number the next full draw would issue without advancing the counter.
// When the row is missing it is created holding 1, whereas a full draw creates it holding 2.
TEST_F(BillNumberGeneratorTest, ReserveOnlyLooksWithoutAdvancing)
{
    EXPECT_EQ(draw("XS", "2005-03-07", "XS", true), q("XS2005030001"));
    ASSERT_TRUE(counter("XS200503"));
    EXPECT_EQ(counter("XS200503")->toLongLong(), 1);  // created with 1 when missing
    EXPECT_EQ(draw("XS", "2005-03-07", "XS", true), q("XS2005030001"));
    EXPECT_EQ(counter("XS200503")->toLongLong(), 1);

    // Moving the stored serial to 7 shows that reserve-only reads whatever is stored: two reserves
    // both give 7 and the row stays at 7.
    run(data.cn(), q("update MaxBillNo set MaxNo = 7 where TableName = 'XS200503'"));
    EXPECT_EQ(draw("XS", "2005-03-07", "XS", true), q("XS2005030007"));
    EXPECT_EQ(draw("XS", "2005-03-07", "XS", true), q("XS2005030007"));
    EXPECT_EQ(counter("XS200503")->toLongLong(), 7);
    // Drawing for good then takes the reserved number.
    EXPECT_EQ(draw("XS", "2005-03-07", "XS"), q("XS2005030007"));
    EXPECT_EQ(counter("XS200503")->toLongLong(), 8);
}

// NextBillNo takes a counter key and a maximum serial, and in one step returns the serial it
// issued and advances the row.
TEST_F(BillNumberGeneratorTest, TheServerDrawAdvancesInOneStepAndRefusesAMalformedRequest)
{
    // The requests are no arguments, an empty key, a non-numeric maximum and a zero maximum; each
    // must be refused, and none may create a counter row.
    const QVariantList requests[] = {{}, {q(""), 9999}, {q("CYKD200503"), q("many")}, {q("CYKD200503"), 0}};
    for (const QVariantList &arguments : requests) {
        const zq::CallResult reply = data.cn().call(q("NextBillNo"), arguments);
        EXPECT_FALSE(reply.ok) << arguments.size();
    }
    EXPECT_FALSE(counter("CYKD200503"));

    const zq::CallResult first = data.cn().call(q("NextBillNo"), {q("CYKD200503"), 9999});
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    // The call returns the serial issued (1), and the row now holds the next one (2).
    EXPECT_EQ(first.value.toLongLong(), 1);
    EXPECT_EQ(counter("CYKD200503")->toLongLong(), 2);
    // The counter's name compares without case, as every lookup of it does.
    EXPECT_EQ(data.cn().call(q("NextBillNo"), {q("cykd200503"), 9999}).value.toLongLong(), 2);
}

// A date that is not in yyyy-MM-dd form, or an empty date, raises DataError, and no counter row is
// created.
TEST_F(BillNumberGeneratorTest, FailuresOfTheServerAndBadDatesRaise)
{
    EXPECT_THROW(draw("CY", "07/03/2005", "CYKD"), DataError);
    EXPECT_THROW(draw("CY", "", "CYKD"), DataError);
    EXPECT_FALSE(counter("CYKD200503"));

    // The module connects and binds account set "001" (ConnectAct returns 0 on success) but never
    // logs in, so the server must refuse the read.
    TData stranger;  // connected, bound, but nobody logged in
    stranger.setHost(zq::test::serverAddress(fx));
    stranger.connect();
    ASSERT_EQ(stranger.ConnectAct(QString(), q("001")), 0);
    try {
        drawBillNumber(q("CY"), q("2005-03-07"), q("CYKD"), stranger.Tmp());
        FAIL() << "a refused read must raise";
    } catch (const DataError &e) {
        // The server's refusal text must arrive unchanged as the DataError message.
        EXPECT_EQ(e.message(), q("请先登录"));
    }
    EXPECT_FALSE(counter("CYKD200503"));
}

// Many workstations draw numbers of one month at the same moment, each through its own data
// module and connection: every number is issued once, the serials have no gap, and the counter
// ends one past the last.
class BillNumberRace : public ::testing::TestWithParam<std::pair<const char *, Drawer>> {};

// Each parameter runs one drawer. Each round starts eight threads, each with its own login, and
// they draw 25 numbers each once a latch releases them all together.
TEST_P(BillNumberRace, WorkstationsDrawingAtOnceNeverShareANumber)
{
    const Drawer drawer = GetParam().second;
    zq::test::ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
    // Two rounds of 8 × 25 draws give the 400 numbers counted below.
    constexpr int kWorkstations = 8;
    constexpr int kDrawsEach = 25;

    // Round 1: everybody in March. Round 2: across the end of April, half the draws each side.
    const QStringList rounds[] = {
        {q("2005-03-15")},
        {q("2005-04-30 23:59:58"), q("2005-05-01 00:00:01")},
    };
    // Shared by all threads and filled only under issuedLock; failures is written under the same
    // lock.
    QStringList issued;
    std::mutex issuedLock;
    QStringList failures;

    for (const QStringList &dates : rounds) {
        std::latch start(kWorkstations);
        std::vector<std::thread> workstations;
        for (int w = 0; w < kWorkstations; ++w) {
            // Each thread keeps its numbers locally and catches every exception, because an
            // exception escaping a std::thread ends the process; results are merged once, under
            // the lock.
            workstations.emplace_back([&, w] {
                QStringList mine;
                QString failure;
                try {
                    // The data module is created on the thread that uses it, so no two threads
                    // share a connection.
                    TData data;  // its own connection, made on this thread
                    data.setHost(zq::test::serverAddress(fx));
                    data.connect();
                    if (data.ConnectAct(QString(), q("001")) != 0 || !data.Login(q("SYS"), QString()).ok())
                        throw DataError(q("login failed"));
                    // Every thread waits here until all eight have logged in, so the draws overlap
                    // as much as possible instead of following each login in turn.
                    start.arrive_and_wait();
                    for (int i = 0; i < kDrawsEach; ++i) {
                        // In round 1 the index is always 0. In round 2 it alternates with w + i:
                        // even workstations draw 13 April and 12 May numbers and odd ones the
                        // reverse, so each month gets 100 of the 200.
                        const QString &date = dates.at((w + i) % dates.size());
                        mine << drawer(q("CY"), date, q("CYKD"), *data.borrowScratch(), false);
                    }
                } catch (const std::exception &e) {
                    failure = QString::fromUtf8(e.what());
                }
                // Reached on success and on failure alike, so a thread that failed midway still
                // hands in the numbers it did draw.
                std::lock_guard<std::mutex> guard(issuedLock);
                issued << mine;
                if (!failure.isEmpty())
                    failures << failure;
            });
        }
        // Joining before the next round starts keeps round 2 from overlapping round 1.
        for (std::thread &t : workstations)
            t.join();
    }
    ASSERT_TRUE(failures.isEmpty()) << failures.join(q("\n")).toStdString();

    ASSERT_EQ(issued.size(), 2 * kWorkstations * kDrawsEach);
    // The set collapses duplicates, so equal sizes mean no number was issued twice.
    EXPECT_EQ(QSet<QString>(issued.begin(), issued.end()).size(), issued.size()) << "a number was issued twice";

    QMap<QString, QList<int>> serialsByMonth;
    // The first eight characters are the prefix and month, e.g. "CY200503" from "CY2005030042",
    // and the rest is the serial, 42.
    for (const QString &number : issued)
        serialsByMonth[number.left(8)] << number.mid(8).toInt();
    // QMap keeps its keys sorted, so the months compare in calendar order.
    ASSERT_EQ(serialsByMonth.keys(), (QStringList{q("CY200503"), q("CY200504"), q("CY200505")}));
    // A separate logged-in connection reads the counters after all workstation connections are
    // gone.
    auto client = fx.connectLoggedIn();
    ASSERT_TRUE(client);
    for (auto it = serialsByMonth.begin(); it != serialsByMonth.end(); ++it) {
        QList<int> serials = it.value();
        std::sort(serials.begin(), serials.end());
        // After sorting, serial i must equal i + 1, which proves there are no gaps and no
        // duplicates within a month.
        for (int i = 0; i < serials.size(); ++i)
            ASSERT_EQ(serials[i], i + 1) << it.key().toStdString() << ": the serials must run 1..N without gaps";
        // The counter key is CYKD plus the yyyyMM taken from the head, e.g. CYKD200504.
        const QString key = q("CYKD") + it.key().mid(2);
        const auto counterRow = rows(*client, q("select MaxNo from MaxBillNo where TableName = :k"), {{q("k"), key}});
        ASSERT_EQ(counterRow.size(), 1) << key.toStdString();
        // The counter ends one past the highest serial issued, e.g. 201 after 200 March numbers.
        EXPECT_EQ(counterRow.first().value(0).toLongLong(), serials.size() + 1) << key.toStdString();
    }
    // All 200 draws of round 1 fall in March; the other two months share round 2.
    EXPECT_EQ(serialsByMonth.value(q("CY200503")).size(), kWorkstations * kDrawsEach);
}

// The name generator gives each instance the pair's label, so results read
// "BothWays/BillNumberRace.…/server" and ".../stepwise".
INSTANTIATE_TEST_SUITE_P(BothWays, BillNumberRace, ::testing::ValuesIn(kDrawers),
                         [](const auto &info) { return std::string(info.param.first); });

}  // namespace
