// The server process dies in the middle of applying a change packet: nothing of that packet
// may be in the file afterwards, everything acknowledged before must be, and the file must be
// sound for the next server.
#include "tests/server/wire_test_helpers.h"
#include "tests/support/server_fixture.h"

namespace zq::test {
namespace {

TEST(ServerCrash, AServerKilledInsideAnApplyLeavesNoneOfItsRows)
{
    ServerFixture fx({.demoData = true, .startServer = false});
    ASSERT_TRUE(fx.ok()) << fx.error();
    constexpr int kRows = 10;
    constexpr int kCrashAfter = 4;

    ServerProcess server;
    QProcessEnvironment env;
    env.insert(QStringLiteral("ZQ_FAULT_INJECTION"), QStringLiteral("1"));
    env.insert(QStringLiteral("ZQ_CRASH_AFTER_ROWS"), QString::number(kCrashAfter));
    QString error;
    ASSERT_TRUE(server.start(fx.dataDir(), {}, env, &error)) << error;

    ClientConnection c;
    ASSERT_TRUE(c.open(QStringLiteral("127.0.0.1"), server.port(), kMainModule, 30000, &error)) << error;
    ASSERT_TRUE(bindAndLogin(c, QStringLiteral("001"), QStringLiteral("SYS"), QString(), &error)) << error;
    // Acknowledged before the crash: must survive it.
    const ExecuteResult before =
        c.execute(QStringLiteral("pTmp"),
                  QStringLiteral("insert into CY_KDZB (DJBH, RQ, CTBH) values ('CYKEPT', #2005-03-07#, 'A01')"));
    ASSERT_TRUE(before.ok) << before.error;

    const FetchResult described = c.fetch(QStringLiteral("pCY_KD"), {}, {}, {}, 0);
    ASSERT_TRUE(described.ok) << described.error;
    ChangePacket packet;
    packet.fields = described.packet.fields;
    for (int i = 0; i < kRows; ++i)
        packet.rows << insertRow(described.packet,
                                 {{"DJBH", QStringLiteral("CYCRASH")},
                                  {"CTBH", QStringLiteral("A01")},
                                  {"HPID", i + 1},
                                  {"SL", 1.0},
                                  {"DJ", 10.0},
                                  {"NSL", 1.0}});
    const ApplyReply applied = c.apply(QStringLiteral("pCY_KD"), packet, 0);
    EXPECT_FALSE(applied.ok) << "the apply was acknowledged; the crash hook did not fire";
    ASSERT_TRUE(server.waitForExit(60000));
    EXPECT_TRUE(server.exitStatus() == QProcess::CrashExit || server.exitCode() != 0) << "the server ended normally:\n"
                                                                                      << server.output();

    {
        DbFile db(fx.accountDatabasePath());
        EXPECT_EQ(db.scalar(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from CY_KD where DJBH = 'CYCRASH'")).toLongLong(), 0);
        EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from CY_KDZB where DJBH = 'CYKEPT'")).toLongLong(), 1);
    }

    // A new server serves the same file, and the same packet now goes through whole.
    ServerProcess restarted;
    ASSERT_TRUE(restarted.start(fx.dataDir(), {}, {}, &error)) << error;
    ClientConnection again;
    ASSERT_TRUE(again.open(QStringLiteral("127.0.0.1"), restarted.port(), kMainModule, 30000, &error)) << error;
    ASSERT_TRUE(bindAndLogin(again, QStringLiteral("001"), QStringLiteral("SYS"), QString(), &error)) << error;
    const ApplyReply retried = again.apply(QStringLiteral("pCY_KD"), packet, 0);
    ASSERT_TRUE(retried.ok) << retried.error;
    EXPECT_EQ(retried.result.failedCount, 0);
    const FetchResult count =
        again.fetch(QStringLiteral("pTmp"), QStringLiteral("select count(*) as n from CY_KD where DJBH = 'CYCRASH'"));
    ASSERT_TRUE(count.ok) << count.error;
    EXPECT_EQ(count.packet.rows.value(0).value(0).toLongLong(), kRows);
    EXPECT_TRUE(restarted.terminate());
}

}  // namespace
}  // namespace zq::test
