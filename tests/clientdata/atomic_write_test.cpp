// One operation's writes in one server transaction, and what the data module does when the
// connection goes: a lost reply repeated and answered once, a restarted server joined again with
// the same account set and login, an outcome nobody can know told as unknown.
#include "client/data/atomic_write.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "tests/clientdata/data_module_support.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using zq::client::AtomicWrite;
using zq::client::ClientDataSet;
using zq::client::TData;
using Status = AtomicWrite::Outcome::Status;
using namespace zq::test;

// Counts the CY_House rows whose MC equals the bound name.
const QString kCountHouses = QStringLiteral("select count(*) from CY_House where MC = :mc");

// With no row the empty value reads as 0.
qint64 houses(TData &data, const QString &name)
{
    return rows(data.cn(), kCountHouses, {{QStringLiteral("mc"), name}}).value(0).value(0).toLongLong();
}

// A new room in the CY_House dataset, not applied.
void appendHouse(TData &data, const QString &name)
{
    ClientDataSet &house = data.CY_House();
    // The dataset is opened on first use only, so several appends share one open dataset.
    if (!house.isActive()) {
        house.setCommandText(QStringLiteral("select * from CY_House"));
        house.open();
    }
    house.append();
    house.setValue(QStringLiteral("MC"), name);
    // Posted into the dataset but still waiting to be applied.
    house.post();
}

TEST(AtomicWriteTest, CommitsEveryStepAndTakesWhatTheServerWrote)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
    TData data;
    logIn(data, fx);
    appendHouse(data, QStringLiteral("大厅"));
    AtomicWrite write;
    // The guard is added before the apply, so it still sees the table without the posted row and
    // passes.
    write.expect(QStringLiteral("select count(*) from CY_House"), {}, {{qint64(0)}}, QStringLiteral("empty"));
    write.apply(data.CY_House());
    write.exec(QStringLiteral("insert into CY_House (MC) values ('包间')"), {}, 1);
    const AtomicWrite::Outcome outcome = write.run(data);
    ASSERT_EQ(outcome.status, Status::Committed) << outcome.error.toStdString();
    EXPECT_EQ(houses(data, QStringLiteral("大厅")), 1);
    EXPECT_EQ(houses(data, QStringLiteral("包间")), 1);
    // The dataset took the key the server gave and has nothing left to apply.
    EXPECT_FALSE(data.CY_House().hasChanges());
    // The new row's ID came back from the server, so it is above zero.
    EXPECT_GT(data.CY_House().asInteger(QStringLiteral("ID")), 0);
}

TEST(AtomicWriteTest, ARefusedGuardWritesNothingAndKeepsTheChanges)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok());
    TData data;
    logIn(data, fx);
    appendHouse(data, QStringLiteral("大厅"));
    AtomicWrite write;
    // Here the apply comes first, so the guard, step 1, counts the applied row, finds 1 instead of
    // 0 and refuses. The whole transaction is then undone.
    write.apply(data.CY_House());
    write.expect(QStringLiteral("select count(*) from CY_House"), {}, {{qint64(0)}}, QStringLiteral("empty"));
    const AtomicWrite::Outcome outcome = write.run(data);
    EXPECT_EQ(outcome.status, Status::Refused);
    EXPECT_TRUE(outcome.refused(QStringLiteral("empty")));
    EXPECT_EQ(outcome.step, 1);
    ASSERT_NE(outcome.stepResult(1), nullptr);
    EXPECT_EQ(outcome.stepResult(1)->rows.value(0).value(0).toLongLong(), 1);  // what the guard found
    EXPECT_EQ(houses(data, QStringLiteral("大厅")), 0);
    EXPECT_TRUE(data.CY_House().hasChanges());
    // An AtomicWrite runs only once; a second run fails.
    EXPECT_EQ(write.run(data).status, Status::Failed);  // sent once
}

TEST(AtomicWriteTest, ALostReplyIsAskedForAgainAndTheWriteHappensOnce)
{
    std::atomic<int> dropped{0};
    FixtureOptions options;
    options.dropReply = [&](const QCborMap &request) {
        const QString op = request.value(QStringLiteral("op")).toString();
        // The counter moves only for write operations, thanks to the short-circuit. Calls 0, 2 and
        // 4 are dropped and calls 1, 3 and 5 are answered. So each of the three writes loses its
        // first reply and is answered on the repeat.
        return (op == QLatin1String("unit") || op == QLatin1String("apply") || op == QLatin1String("execute"))
            && dropped.fetch_add(1) % 2 == 0;  // every other write loses its reply
    };
    ServerFixture fx(options);
    ASSERT_TRUE(fx.ok());
    TData data;
    logIn(data, fx);

    AtomicWrite write;
    write.exec(QStringLiteral("insert into CY_House (MC) values ('大厅')"), {}, 1);
    const AtomicWrite::Outcome unit = write.run(data);
    ASSERT_EQ(unit.status, Status::Committed) << unit.error.toStdString();
    // The committed answer came from the repeated request.
    EXPECT_TRUE(unit.result.repeated);

    appendHouse(data, QStringLiteral("包间"));
    EXPECT_EQ(data.CY_House().applyUpdates(0), 0);

    {
        zq::client::ScratchLease statement = data.borrowScratch();
        statement->setCommandText(QStringLiteral("insert into CY_House (MC) values ('雅座')"));
        EXPECT_EQ(statement->execute(), 1);
    }

    // Six counts predicate calls, two per write. Each lost reply cost one reconnect, so there are
    // three.
    EXPECT_EQ(dropped.load(), 6);
    EXPECT_EQ(data.cn().reconnectCount(), 3);
    for (const QString &name : {QStringLiteral("大厅"), QStringLiteral("包间"), QStringLiteral("雅座")})
        EXPECT_EQ(houses(data, name), 1) << name.toStdString();
}

TEST(AtomicWriteTest, ARestartedServerIsJoinedAgainWithTheSameLoginAndFilters)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok());
    TData data;
    logIn(data, fx);
    run(data.cn(), QStringLiteral("insert into CY_House (MC) values ('大厅')"));
    run(data.cn(), QStringLiteral("insert into CY_House (MC) values ('包间')"));
    data.SetFilter(QStringLiteral("CY_House"), QStringLiteral("MC = '包间'"));

    // The restart happens after the filter is set, so the filter must be sent again on the new
    // connection.
    ASSERT_TRUE(fx.restart()) << fx.error().toStdString();

    // The first request finds the connection gone, connects, binds, resumes and is answered.
    EXPECT_FALSE(data.GetServerDate().isEmpty());
    ClientDataSet &house = data.CY_House();
    house.close();
    house.setCommandText(QString());
    house.open();
    // Only the filtered row comes back, so the filter set before the restart still applies.
    EXPECT_EQ(house.recordCount(), 1);  // the filter was set again
    EXPECT_EQ(house.asString(QStringLiteral("MC")), QStringLiteral("包间"));
    AtomicWrite write;
    write.exec(QStringLiteral("insert into CY_House (MC) values ('雅座')"), {}, 1);
    EXPECT_EQ(write.run(data).status, Status::Committed);
    EXPECT_EQ(data.cn().reconnectCount(), 1);
}

TEST(AtomicWriteTest, AServerThatStaysAwayLeavesTheOutcomeUnknown)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok());
    TData data;
    // A short reconnect window keeps the wait before giving up brief.
    data.setReconnectWindow(300);
    logIn(data, fx);
    fx.stop();

    AtomicWrite write;
    write.exec(QStringLiteral("insert into CY_House (MC) values ('大厅')"), {}, 1);
    const AtomicWrite::Outcome outcome = write.run(data);
    // The server is gone, so whether the insert ran cannot be known.
    EXPECT_EQ(outcome.status, Status::Unknown);
    EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("connection lost"))) << outcome.error.toStdString();
    // Reads fail as lost connections, never as an empty answer.
    EXPECT_THROW(data.GetServerDate(), zq::client::ConnectionLost);
    zq::client::ScratchLease house = data.borrowScratch();
    house->setCommandText(QStringLiteral("select * from CY_House"));
    EXPECT_THROW(house->open(), zq::client::ConnectionLost);
}

TEST(AtomicWriteTest, AWriteWithoutAnIdIsNeverSentTwice)
{
    std::atomic<int> dropped{0};
    FixtureOptions options;
    options.dropReply = [&](const QCborMap &request) {
        // Only the first execute loses its reply.
        return request.value(QStringLiteral("op")).toString() == QLatin1String("execute") && dropped++ == 0;
    };
    ServerFixture fx(options);
    ASSERT_TRUE(fx.ok());
    TData data;
    logIn(data, fx);
    const auto reply =
        data.cn().execute(QStringLiteral("pTmp"), QStringLiteral("insert into CY_House (MC) values ('大厅')"));
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.lost);
    // No reconnect happened, so the statement was not sent a second time.
    EXPECT_EQ(data.cn().reconnectCount(), 0);
    // It did run once; the next request connects again and sees it.
    EXPECT_EQ(houses(data, QStringLiteral("大厅")), 1);
}

}  // namespace
