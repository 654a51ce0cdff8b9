// The board's events on sessions over a real data folder: a committed change to a table's row
// reaches every session of the same account set that watches, whatever request made it; nothing
// reaches another account set, a session that does not watch, or anyone for a write that was
// undone or touched no table row; a watcher that falls behind is told to read everything.
#include "server/module/events.h"
#include "server/module/session.h"
#include "tests/module/session_fixture.h"

#include <gtest/gtest.h>

#include <poll.h>

namespace {

using namespace zq::test;
using zq::UnitStep;
using zq::WriteUnit;
using zq::module::EventQueue;
using zq::module::TableEvent;

UnitStep execStep(const QString &statement, qint64 affects = -1)
{
    UnitStep step;
    step.kind = UnitStep::Kind::Exec;
    step.statement = statement;
    step.affects = affects;
    return step;
}

class BoardEventsTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        for (const char *account : {"001", "002"})
            exec(account,
                 QStringLiteral("INSERT INTO CY_House (ID, MC) VALUES (1, '大厅');"
                                "INSERT INTO CY_HouseTable (ID, HouseID, BH, Status) VALUES "
                                "(11, 1, 'A01', '空闲'), (12, 1, 'A02', '空闲'), (13, 1, 'A03', '空闲');"));
    }

    static std::shared_ptr<EventQueue> watch(Session &session)
    {
        const CallOutcome outcome = call(session, "WatchBoard");
        EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
        return session.events();
    }

    // What the queue holds now, as "table:ids" or "table:all", and whether its descriptor said so.
    static QStringList taken(const std::shared_ptr<EventQueue> &queue, bool *signalled = nullptr)
    {
        if (signalled) {
            pollfd fd{queue->waitFd(), POLLIN, 0};
            *signalled = ::poll(&fd, 1, 0) == 1;
        }
        QStringList out;
        for (const TableEvent &event : queue->take()) {
            QStringList ids;
            for (const qint64 id : event.rows)
                ids << QString::number(id);
            out << event.table + QLatin1Char(':')
                    + (event.everything ? QStringLiteral("all") : ids.join(QLatin1Char(',')));
        }
        return out;
    }

    static zq::providers::ExecuteOutcome run(Session &session, const QString &statement)
    {
        const auto outcome = session.execute(QStringLiteral("pTmp"), statement, {});
        EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
        return outcome;
    }
};

TEST_F(BoardEventsTest, CommittedRowsReachEveryWatcherOfTheAccountSetWhateverTheRequest)
{
    auto writer = loggedIn();
    auto watcher = loggedIn();
    auto other = loggedIn();  // same account set, never asks
    auto elsewhere = loggedIn("002");
    const auto queue = watch(*watcher);
    const auto elsewhereQueue = watch(*elsewhere);
    ASSERT_TRUE(queue);
    EXPECT_FALSE(other->events());

    // A statement.
    run(*writer, QStringLiteral("update CY_HouseTable set Status = '占用' where BH = 'A01'"));
    bool signalled = false;
    EXPECT_EQ(taken(queue, &signalled), QStringList{QStringLiteral("CY_HouseTable:11")});
    EXPECT_TRUE(signalled);
    EXPECT_FALSE(taken(queue, &signalled).size());
    EXPECT_FALSE(signalled);

    // A change packet.
    const auto fetched =
        writer->fetch(QStringLiteral("pTmp"), QStringLiteral("select * from CY_HouseTable where ID = 12"), {}, -1);
    ASSERT_TRUE(fetched.ok);
    ChangePacket delta = modify(fetched.packet, 0, "Status", text("预订"));
    delta.statement = QStringLiteral("select * from CY_HouseTable");
    const auto applied = writer->apply(QStringLiteral("pTmp"), delta, 0);
    ASSERT_TRUE(applied.ok) << applied.error.toStdString();
    EXPECT_EQ(taken(queue), QStringList{QStringLiteral("CY_HouseTable:12")});

    // A write unit of several rows, and one changing a row twice: each row once.
    WriteUnit unit;
    unit.wid = QStringLiteral("u1");
    unit.steps = {execStep(QStringLiteral("update CY_HouseTable set DJBH = 'X' where ID in (11, 13)"), 2),
                  execStep(QStringLiteral("update CY_HouseTable set DJBH = 'Y' where ID = 13"), 1)};
    const auto outcome = writer->unit(unit);
    ASSERT_TRUE(outcome.ok && outcome.result.committed) << outcome.error.toStdString();
    EXPECT_EQ(taken(queue), QStringList{QStringLiteral("CY_HouseTable:11,13")});

    // Inserted and deleted rows count too (the board reads them and finds them, or not).
    run(*writer, QStringLiteral("insert into CY_HouseTable (ID, HouseID, BH, Status) values (14, 1, 'A04', '空闲')"));
    run(*writer, QStringLiteral("delete from CY_HouseTable where ID = 14"));
    EXPECT_EQ(taken(queue), QStringList{QStringLiteral("CY_HouseTable:14")});

    // The writer's own watch hears its writes too.
    run(*watcher, QStringLiteral("update CY_HouseTable set Status = '空闲' where ID = 12"));
    EXPECT_EQ(taken(queue), QStringList{QStringLiteral("CY_HouseTable:12")});

    EXPECT_TRUE(taken(elsewhereQueue).isEmpty());
}

TEST_F(BoardEventsTest, NothingForUndoneWritesOrOtherTables)
{
    auto writer = loggedIn();
    auto watcher = loggedIn();
    const auto queue = watch(*watcher);

    // A refused unit rolls its table writes back.
    WriteUnit refused;
    refused.wid = QStringLiteral("r1");
    refused.steps = {execStep(QStringLiteral("update CY_HouseTable set Status = '占用' where ID = 11"), 1),
                     execStep(QStringLiteral("update CY_HouseTable set Status = '占用' where ID = 99"), 1)};
    const auto outcome = writer->unit(refused);
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_FALSE(outcome.result.committed);
    EXPECT_EQ(scalar("001", QStringLiteral("select Status from CY_HouseTable where ID = 11")).toString(), text("空闲"));

    // A failing statement, a statement that matches no row, a write to another table.
    const auto failed =
        writer->execute(QStringLiteral("pTmp"), QStringLiteral("update CY_HouseTable set Nope = 1 where ID = 11"), {});
    EXPECT_FALSE(failed.ok);
    run(*writer, QStringLiteral("update CY_HouseTable set Status = '占用' where ID = 99"));
    run(*writer, QStringLiteral("update CY_House set MC = '正厅' where ID = 1"));

    EXPECT_TRUE(taken(queue).isEmpty());
}

TEST_F(BoardEventsTest, AWatcherThatFallsBehindIsToldToReadEverything)
{
    auto writer = loggedIn();
    auto watcher = loggedIn();
    const auto queue = watch(*watcher);
    // More rows than a queue holds, one statement each.
    for (qint64 id = 100; id < 100 + EventQueue::kMaxRows + 1; ++id)
        run(*writer,
            QStringLiteral("insert into CY_HouseTable (ID, HouseID, BH, Status) values (%1, 1, 'T%1', '空闲')")
                .arg(id));
    EXPECT_EQ(taken(queue), QStringList{QStringLiteral("CY_HouseTable:all")});
    // And afterwards rows again.
    run(*writer, QStringLiteral("update CY_HouseTable set Status = '占用' where ID = 11"));
    EXPECT_EQ(taken(queue), QStringList{QStringLiteral("CY_HouseTable:11")});
}

TEST_F(BoardEventsTest, WatchingNeedsALoginAndEndsWithTheSession)
{
    auto anonymous = bound();
    const CallOutcome refused = call(*anonymous, "WatchBoard");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, QString::fromUtf8(messages::kLoginRequired));

    auto writer = loggedIn();
    auto watcher = loggedIn();
    std::weak_ptr<EventQueue> queue = watch(*watcher);
    watcher.reset();
    EXPECT_TRUE(queue.expired());
    // The writer carries on with nobody listening.
    run(*writer, QStringLiteral("update CY_HouseTable set Status = '占用' where ID = 11"));
}

}  // namespace
