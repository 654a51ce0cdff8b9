// The board's watch between workstations of one server: a table another workstation changes is
// told to every watching workstation of the same account set and to none of another; a watch
// whose server went away joins again and says the whole board must be read.
#include "client/data/board_watch.h"

#include "client/data/data_module.h"
#include "tests/clientdata/data_module_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

using zq::client::BoardWatch;
using zq::client::TData;
using namespace zq::test;

// Generous: the watch is told within milliseconds; this only keeps a loaded machine from failing
// the test.
constexpr int kPatienceMs = 10000;

const QString kOccupy = QStringLiteral("update CY_HouseTable set Status = '占用', DJBH = :no where BH = :bh");

class BoardWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FixtureOptions options;
        options.demoData = true;
        options.secondAccountSet = true;
        fx = std::make_unique<ServerFixture>(options);
        ASSERT_TRUE(fx->ok()) << fx->error().toStdString();
    }

    static qint64 tableId(TData &data, const QString &bh)
    {
        return rows(data.cn(), QStringLiteral("select ID from CY_HouseTable where BH = :bh"),
                    {{QStringLiteral("bh"), bh}})
            .value(0)
            .value(0)
            .toLongLong();
    }

    std::unique_ptr<ServerFixture> fx;
};

TEST_F(BoardWatchTest, AChangeReachesTheWatchersOfTheSameAccountSetOnly)
{
    TData writer;
    TData reader;
    TData elsewhere;
    logIn(writer, *fx);
    logIn(reader, *fx);
    logIn(elsewhere, *fx, QStringLiteral("002"));
    run(elsewhere.cn(), QStringLiteral("insert into CY_House (ID, MC) values (1, '大厅')"));
    run(elsewhere.cn(), QStringLiteral("insert into CY_HouseTable (HouseID, BH, Status) values (1, 'A01', '空闲')"));

    QString error;
    const std::unique_ptr<BoardWatch> watch = reader.watchBoard(&error);
    ASSERT_TRUE(watch && watch->isWatching()) << error.toStdString();
    const std::unique_ptr<BoardWatch> otherWatch = elsewhere.watchBoard(&error);
    ASSERT_TRUE(otherWatch && otherWatch->isWatching()) << error.toStdString();
    QSignalSpy changed(watch.get(), &BoardWatch::tablesChanged);
    QSignalSpy otherChanged(otherWatch.get(), &BoardWatch::tablesChanged);

    const QString bh =
        rows(writer.cn(), QStringLiteral("select BH from CY_HouseTable order by ID")).value(0).value(0).toString();
    run(writer.cn(), kOccupy, {{QStringLiteral("no"), QStringLiteral("CY2026121600001")}, {QStringLiteral("bh"), bh}});
    ASSERT_TRUE(changed.wait(kPatienceMs));
    EXPECT_EQ(changed.first().first().value<QList<qint64>>(), QList<qint64>{tableId(writer, bh)});

    // Told once the writer's commit is through; the other account set heard nothing meanwhile,
    // and hears its own.
    QCoreApplication::processEvents();
    EXPECT_EQ(otherChanged.count(), 0);
    run(elsewhere.cn(), kOccupy,
        {{QStringLiteral("no"), QStringLiteral("X")}, {QStringLiteral("bh"), QStringLiteral("A01")}});
    ASSERT_TRUE(otherChanged.wait(kPatienceMs));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(BoardWatchTest, NeedsALogin)
{
    TData data;
    data.setHost(serverAddress(*fx));
    data.connect();
    QString error;
    EXPECT_EQ(data.watchBoard(&error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(BoardWatchTest, AWatchWhoseServerRestartedJoinsAgainAndAsksForEverything)
{
    TData writer;
    TData reader;
    logIn(writer, *fx);
    logIn(reader, *fx);
    const std::unique_ptr<BoardWatch> watch = reader.watchBoard();
    ASSERT_TRUE(watch && watch->isWatching());
    QSignalSpy everything(watch.get(), &BoardWatch::everythingChanged);
    QSignalSpy changed(watch.get(), &BoardWatch::tablesChanged);

    ASSERT_TRUE(fx->restart());
    ASSERT_TRUE(everything.wait(kPatienceMs));
    EXPECT_EQ(watch->reconnectCount(), 1);
    EXPECT_TRUE(watch->isWatching());

    // And hears the writes after it.
    const QString bh =
        rows(writer.cn(), QStringLiteral("select BH from CY_HouseTable order by ID")).value(0).value(0).toString();
    run(writer.cn(), kOccupy, {{QStringLiteral("no"), QStringLiteral("CY2026121600002")}, {QStringLiteral("bh"), bh}});
    ASSERT_TRUE(changed.wait(kPatienceMs));
}

}  // namespace
