// Many clients writing the same account set at once: every acknowledged write is there exactly
// once, and read-modify-write statements lose no update.
#include "tests/server/wire_test_helpers.h"
#include "tests/support/server_fixture.h"

#include <QMutex>
#include <QThread>
#include <memory>
#include <vector>

namespace zq::test {
namespace {

TEST(WireConcurrency, TwentyClientsApplyingAndUpdatingLoseAndDuplicateNothing)
{
    constexpr int kClients = 20;
    constexpr int kRounds = 12;
    ServerFixture fx({.demoData = true});
    ASSERT_TRUE(fx.ok()) << fx.error();
    DbFile db(fx.accountDatabasePath());
    db.exec(QStringLiteral("insert into CY_KDZB (DJBH, RQ, JE) values ('CYTOTAL', '2005-03-07 00:00:00', 0)"));
    const qint64 seatsBefore = db.scalar(QStringLiteral("select SL from CY_HouseTable where ID = 1")).toLongLong();

    QMutex mutex;
    QStringList failures;
    const auto fail = [&](int client, const QString &what) {
        QMutexLocker lock(&mutex);
        failures << QStringLiteral("client %1: %2").arg(client).arg(what);
    };

    std::vector<std::unique_ptr<QThread>> threads;
    for (int client = 0; client < kClients; ++client) {
        threads.emplace_back(QThread::create([&, client] {
            QString error;
            auto c = fx.connectLoggedIn(QStringLiteral("001"), QStringLiteral("SYS"), QString(), &error);
            if (!c)
                return fail(client, error);
            const FetchResult described = c->fetch(QStringLiteral("pCY_KD"), {}, {}, {}, 0);
            if (!described.ok)
                return fail(client, described.error);
            for (int round = 1; round <= kRounds; ++round) {
                ChangePacket packet;
                packet.fields = described.packet.fields;
                packet.rows << insertRow(described.packet,
                                         {{"DJBH", QStringLiteral("CYC%1").arg(client, 2, 10, QLatin1Char('0'))},
                                          {"CTBH", QStringLiteral("A01")},
                                          {"HPID", 1 + (client + round) % 31},
                                          {"SL", round},
                                          {"DJ", 1.0},
                                          {"NSL", 1.0},
                                          {"S1", QStringLiteral("%1-%2").arg(client).arg(round)}});
                const ApplyReply applied = c->apply(QStringLiteral("pCY_KD"), packet, 0);
                if (!applied.ok || applied.result.failedCount != 0 || applied.result.undoneAll)
                    return fail(
                        client,
                        QStringLiteral("apply %1: %2 %3")
                            .arg(round)
                            .arg(applied.error)
                            .arg(applied.result.errors.isEmpty() ? QString() : applied.result.errors.first().message));
                const ExecuteResult seats = c->execute(
                    QStringLiteral("pTmp"), QStringLiteral("update CY_HouseTable set SL = SL + 1 where ID = 1"));
                if (!seats.ok || seats.rowsAffected != 1)
                    return fail(client, QStringLiteral("seats %1: %2").arg(round).arg(seats.error));
                const ExecuteResult total =
                    c->execute(QStringLiteral("pTmp"),
                               QStringLiteral("update CY_KDZB set JE = JE + %1 where DJBH = 'CYTOTAL'").arg(round));
                if (!total.ok || total.rowsAffected != 1)
                    return fail(client, QStringLiteral("total %1: %2").arg(round).arg(total.error));
                const FetchResult board = c->fetch(
                    QStringLiteral("pTmp"),
                    QStringLiteral("select a.*,b.mc as housemc from CY_HouseTable a, CY_House b where a.HouseID=b.id "
                                   "order by b.id,a.bh"));
                if (!board.ok || board.packet.rows.isEmpty())
                    return fail(client, QStringLiteral("board %1: %2").arg(round).arg(board.error));
            }
        }));
    }
    for (auto &t : threads)
        t->start();
    for (auto &t : threads)
        t->wait();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n'));

    const qint64 perClientSum = qint64(kRounds) * (kRounds + 1) / 2;
    const auto lines = db.rows(QStringLiteral("select count(*), count(distinct S1), sum(SL), count(distinct ID) "
                                              "from CY_KD where DJBH like 'CYC%'"))
                           .value(0);
    EXPECT_EQ(lines.value(0).toLongLong(), kClients * kRounds);
    EXPECT_EQ(lines.value(1).toLongLong(), kClients * kRounds) << "a line written twice";
    EXPECT_DOUBLE_EQ(lines.value(2).toDouble(), double(kClients * perClientSum));
    EXPECT_EQ(lines.value(3).toLongLong(), kClients * kRounds);
    const auto perClient = db.rows(QStringLiteral("select DJBH, count(*), sum(SL) from CY_KD where DJBH like 'CYC%' "
                                                  "group by DJBH"));
    EXPECT_EQ(perClient.size(), kClients);
    for (const QVariantList &row : perClient) {
        EXPECT_EQ(row.value(1).toLongLong(), kRounds) << row.value(0).toString();
        EXPECT_DOUBLE_EQ(row.value(2).toDouble(), double(perClientSum)) << row.value(0).toString();
    }
    EXPECT_EQ(db.scalar(QStringLiteral("select SL from CY_HouseTable where ID = 1")).toLongLong(),
              seatsBefore + kClients * kRounds);
    EXPECT_DOUBLE_EQ(db.scalar(QStringLiteral("select JE from CY_KDZB where DJBH = 'CYTOTAL'")).toDouble(),
                     double(kClients * perClientSum));
    EXPECT_EQ(db.scalar(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
}

}  // namespace
}  // namespace zq::test
