// zq::net::Server with the real sessions of zq::module, in this process: the module names
// the first frame may carry, and the session's own refusals travelling as error replies.
#include "common/client_connection.h"
#include "tests/net/session_server.h"

namespace {

using zq::net::test::SessionServer;

constexpr int kWaitMs = 60000;

// Three spellings are tried, differing in letter case and covering both accepted module names.
// Each iteration uses its own client, which is destroyed at the end of the loop body, so no
// connection carries over into the next one.
TEST_F(SessionServer, BothModulesOpenInAnyLetterCaseAndOthersDoNot)
{
    for (const QString &module :
         {QStringLiteral("Lmrs.datas"), QStringLiteral("LMRS.DATASBB"), QStringLiteral("lmrs.datasbb")}) {
        zq::ClientConnection client;
        QString error;
        // The module name travels in the first frame. On failure, the module name is printed next
        // to the error so the failing spelling can be identified.
        EXPECT_TRUE(client.open(QStringLiteral("127.0.0.1"), server->port(), module, kWaitMs, &error))
            << module.toStdString() << ": " << error.toStdString();
        // ConnectAct is served by both modules.
        const zq::CallResult bound =
            client.call(QStringLiteral("ConnectAct"), {QString(), QStringLiteral("001"), QString(), QString()});
        // Account set "001" is the one the fixture created, so binding to it is expected to
        // succeed and return 0 under every module spelling.
        ASSERT_TRUE(bound.ok) << module.toStdString() << ": " << bound.error.toStdString();
        EXPECT_EQ(bound.value.toLongLong(), 0);
    }
    zq::ClientConnection client;
    QString error;
    // A name outside the two modules must fail to open and must report why.
    EXPECT_FALSE(
        client.open(QStringLiteral("127.0.0.1"), server->port(), QStringLiteral("Lmrs.other"), kWaitMs, &error));
    EXPECT_FALSE(error.isEmpty());
    // The server's side has to close as well. The connection count is waited down to 0 first, and
    // only then is the shared state checked for leftover sessions.
    EXPECT_TRUE(server->waitForConnectionCount(0, kWaitMs));
    EXPECT_EQ(state->sessionCount(), 0);
}

TEST_F(SessionServer, RefusalsOfTheSessionAreRepliesAndItGoesOn)
{
    zq::ClientConnection client;
    QString error;
    ASSERT_TRUE(client.open(QStringLiteral("127.0.0.1"), server->port(), QStringLiteral("Lmrs.datas"), kWaitMs, &error))
        << error.toStdString();
    // Data of the account set before binding and login: refused, not a broken connection.
    const zq::FetchResult early = client.fetch(QStringLiteral("pCY_Room"));
    // Fetching before ConnectAct and Login must fail with a non-empty message, not with a dropped
    // socket.
    EXPECT_FALSE(early.ok);
    EXPECT_FALSE(early.error.isEmpty());
    EXPECT_FALSE(client.call(QStringLiteral("NoSuchMethod")).ok);
    // Still being open after both refusals shows they arrived as error replies.
    EXPECT_TRUE(client.isOpen());

    const zq::CallResult bound =
        client.call(QStringLiteral("ConnectAct"), {QString(), QStringLiteral("001"), QString(), QString()});
    ASSERT_TRUE(bound.ok) << bound.error.toStdString();
    EXPECT_EQ(bound.value.toLongLong(), 0);
    // SYS with an empty password is expected to log in on the freshly created folder; the reply is
    // a map whose "result" entry reads "ok".
    const zq::CallResult login = client.call(QStringLiteral("Login"), {QStringLiteral("SYS"), QString()});
    ASSERT_TRUE(login.ok) << login.error.toStdString();
    EXPECT_EQ(login.value.toMap().value(QStringLiteral("result")).toString(), QStringLiteral("ok"));
    const zq::FetchResult rooms =
        client.fetch(QStringLiteral("pTmp"), QStringLiteral("select count(*) as N from AppUser"));
    ASSERT_TRUE(rooms.ok) << rooms.error.toStdString();
    // count(*) without grouping always yields exactly one row, so a single row shows the query ran
    // against AppUser after login.
    ASSERT_EQ(rooms.packet.rows.size(), 1);

    // One open client maps to one session in the shared state. After close(), the wait for zero
    // connections comes before the check that the session is gone.
    EXPECT_EQ(state->sessionCount(), 1);
    client.close();
    EXPECT_TRUE(server->waitForConnectionCount(0, kWaitMs));
    EXPECT_EQ(state->sessionCount(), 0);
}

}  // namespace
