// Sessions over TCP: each connection its own account set, and the login rules.
#include "tests/server/wire_test_helpers.h"
#include "tests/support/server_fixture.h"

#include <QThread>

namespace zq::test {
namespace {

// The provider through which these tests send their own SQL; the main module serves it, while the
// report module refuses it as not exported.
const QString kTmp = QStringLiteral("pTmp");

// Two logged-in connections, bound to sets 001 and 002, write the same IDs in turn; each must read
// back only its own rows.
TEST(WireSessions, TwoSessionsOnDifferentAccountSetsWorkAtTheSameTime)
{
    // The fixture is asked for a second account set so that "002" can be bound next to "001".
    ServerFixture fx({.secondAccountSet = true});
    ASSERT_TRUE(fx.ok()) << fx.error();
    auto one = fx.connectLoggedIn(QStringLiteral("001"));
    auto two = fx.connectLoggedIn(QStringLiteral("002"));
    ASSERT_TRUE(one && two);

    // Interleaved writes of the same key: each lands in its own set.
    for (int i = 0; i < 5; ++i) {
        // Both sessions write IDs 100 to 104, and the prefix of MC tells which session wrote a
        // row. For example, with i = 2 the first session writes 102 '一号102' and the second writes
        // 102 '二号102'.
        ASSERT_TRUE(
            one->execute(kTmp, QStringLiteral("insert into CY_House (ID, MC) values (%1, '一号%1')").arg(100 + i)).ok);
        ASSERT_TRUE(
            two->execute(kTmp, QStringLiteral("insert into CY_House (ID, MC) values (%1, '二号%1')").arg(100 + i)).ok);
    }
    // Ordering by ID lines row i up with insert i, so the checks below can compare position by
    // position.
    const FetchResult seenByOne =
        one->fetch(kTmp, QStringLiteral("select MC from CY_House where ID >= 100 order by ID"));
    const FetchResult seenByTwo =
        two->fetch(kTmp, QStringLiteral("select MC from CY_House where ID >= 100 order by ID"));
    ASSERT_TRUE(seenByOne.ok && seenByTwo.ok);
    // Exactly five rows each: the other session's five writes of the same IDs are not visible
    // here.
    ASSERT_EQ(seenByOne.packet.rows.size(), 5);
    ASSERT_EQ(seenByTwo.packet.rows.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(seenByOne.packet.rows.at(i).value(0).toString(), QStringLiteral("一号%1").arg(100 + i));
        EXPECT_EQ(seenByTwo.packet.rows.at(i).value(0).toString(), QStringLiteral("二号%1").arg(100 + i));
    }
    // Set 002's file is read directly, without the server, so the check covers what is on disk and
    // not only what the session shows.
    EXPECT_EQ(DbFile(fx.accountDatabasePath(QStringLiteral("002")))
                  .scalar(QStringLiteral("select count(*) from CY_House where MC like '一号%'"))
                  .toLongLong(),
              0);
}

// Before Login, a connection may list account sets, bind one and read the login box's user list.
// Everything else stays refused until a Login succeeds.
TEST(WireSessions, BeforeLoginOnlyTheAccountListBindingAndTheUserListAreServed)
{
    // Demo data gives CY_House and HP rows, so a refused fetch cannot pass merely by finding
    // nothing, and the row count after the refusals means something.
    ServerFixture fx({.demoData = true});
    ASSERT_TRUE(fx.ok()) << fx.error();
    auto c = fx.connect();
    ASSERT_TRUE(c);

    // Allowed: the account list, binding, the login box's user list.
    EXPECT_EQ(c->call(QStringLiteral("GetAccounts")).value.toInt(), 0);
    EXPECT_TRUE(c->fetch(QStringLiteral("dspAccounts")).ok);
    // Only the second argument, the account set code, is filled in; a value of 0 is what counts as
    // a successful bind here.
    const CallResult bound =
        c->call(QStringLiteral("ConnectAct"), {QString(), QStringLiteral("001"), QString(), QString()});
    ASSERT_TRUE(bound.ok && bound.value.toInt() == 0) << bound.error;
    // The login box's own query names ID, uCode and uName and leaves the password column out.
    const FetchResult users = c->fetch(kTmp, QStringLiteral("select ID, uCode, uName from AppUser"));
    ASSERT_TRUE(users.ok) << users.error;
    // The fixture's set holds one user, SYS.
    ASSERT_EQ(users.packet.rows.size(), 1);
    EXPECT_EQ(cell(users.packet, 0, QStringLiteral("uCode")).toString(), QStringLiteral("SYS"));

    // Refused: any other data, any write, any other method.
    struct Refused {
        // Printed when the attempt was served although it should not have been.
        const char *what;
        // Returns true only when the server actually served the attempt.
        std::function<bool()> attempt;
    };
    // The same list is tried twice: before login each entry must fail, and after login all but
    // three must succeed.
    const Refused refused[] = {
        {"fetch through pTmp", [&] { return c->fetch(kTmp, QStringLiteral("select * from HP")).ok; }},
        {"fetch of a provider", [&] { return c->fetch(QStringLiteral("pCY_HouseTable")).ok; }},
        {"the password column",
         [&] { return c->fetch(kTmp, QStringLiteral("select uCode, uPassword from AppUser")).ok; }},
        {"execute", [&] { return c->execute(kTmp, QStringLiteral("delete from CY_House")).ok; }},
        {"apply",
         [&] {
             // The change packet reuses the fetched user list's fields, so the server can match
             // the row it is asked to rename.
             ChangePacket packet;
             packet.fields = users.packet.fields;
             packet.statement = QStringLiteral("select ID, uCode, uName from AppUser");
             // modifyPacket builds a one-row packet that changes uName of the first fetched user,
             // SYS. Only that row is taken.
             packet.rows << modifyPacket(users.packet, 0, {{"uName", QStringLiteral("改名")}}).rows.first();
             const ApplyReply r = c->apply(kTmp, packet, -1);
             // It counts as served only if the whole apply went through: no failed row and nothing
             // undone.
             return r.ok && r.result.failedCount == 0 && !r.result.undoneAll;
         }},
        {"GetTableNames", [&] { return c->call(QStringLiteral("GetTableNames")).ok; }},
        {"SetPassword",
         [&] {
             // The target is user ID 1, whose stored password is read directly in the next test.
             return c->call(QStringLiteral("SetPassword"), {1, QStringLiteral("x")}).ok;
         }},
    };
    for (const Refused &r : refused)
        EXPECT_FALSE(r.attempt()) << r.what << " was served before login";
    // The file is read directly to confirm that the refusals changed nothing. A served delete
    // would have left CY_House empty, and a served apply would have renamed user 1.
    DbFile db(fx.accountDatabasePath());
    EXPECT_GT(db.scalar(QStringLiteral("select count(*) from CY_House")).toLongLong(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("select uName from AppUser where ID = 1")).toString(),
              QStringLiteral("系统管理员"));

    // Failed logins leave the gate shut.
    const CallResult unknown = c->call(QStringLiteral("Login"), {QStringLiteral("NOBODY"), QString()});
    // A refused login is still a successful call: the reason comes back in the "result" entry of
    // the reply map.
    ASSERT_TRUE(unknown.ok) << unknown.error;
    EXPECT_EQ(unknown.value.toMap().value(QStringLiteral("result")).toString(), QStringLiteral("unknownCode"));
    const CallResult wrong = c->call(QStringLiteral("Login"), {QStringLiteral("SYS"), QStringLiteral("guess")});
    ASSERT_TRUE(wrong.ok) << wrong.error;
    EXPECT_EQ(wrong.value.toMap().value(QStringLiteral("result")).toString(), QStringLiteral("wrongPassword"));
    // After two failed logins, data is still refused.
    EXPECT_FALSE(c->fetch(kTmp, QStringLiteral("select * from HP")).ok);

    // The fixture's SYS has an empty password, so an empty string logs in.
    const CallResult login = c->call(QStringLiteral("Login"), {QStringLiteral("SYS"), QString()});
    ASSERT_TRUE(login.ok) << login.error;
    const QVariantMap who = login.value.toMap();
    EXPECT_EQ(who.value(QStringLiteral("result")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(who.value(QStringLiteral("ID")).toLongLong(), 1);
    EXPECT_EQ(who.value(QStringLiteral("uCode")).toString(), QStringLiteral("SYS"));
    EXPECT_EQ(who.value(QStringLiteral("uName")).toString(), QStringLiteral("系统管理员"));
    EXPECT_FALSE(who.contains(QStringLiteral("uPassword")));
    for (const Refused &r : refused) {
        const QString what = QString::fromLatin1(r.what);
        // These three stay refused even after login, so they are left out of the second round.
        if (what == QLatin1String("execute") || what == QLatin1String("SetPassword")
            || what == QLatin1String("the password column"))
            continue;  // destructive, or not for a client even after login
        EXPECT_TRUE(r.attempt()) << r.what << " refused after login";
    }
}

// SYS gets a password through SetPassword. No fetch, however the SQL reaches the password column,
// may then return the secret or any part of what is stored.
TEST(WireSessions, NoPacketEverCarriesAStoredPassword)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error();
    auto admin = fx.connectLoggedIn();
    ASSERT_TRUE(admin);
    const QString secret = QStringLiteral("Kw7-secret-pass");
    const CallResult set = admin->call(QStringLiteral("SetPassword"), {1, secret});
    ASSERT_TRUE(set.ok) << set.error;
    const QString stored = DbFile(fx.accountDatabasePath())
                               .scalar(QStringLiteral("select uPassword from AppUser where ID = 1"))
                               .toString();
    ASSERT_FALSE(stored.isEmpty());
    // Stored non-empty and different from the secret: the column holds something derived from it,
    // not the text itself.
    ASSERT_NE(stored, secret) << "stored in the clear";

    // The new password works and the old (empty) one no longer does.
    QString error;
    // The empty password that logged in before is now refused.
    EXPECT_FALSE(fx.connectLoggedIn(QStringLiteral("001"), QStringLiteral("SYS"), QString(), &error));
    auto c = fx.connectLoggedIn(QStringLiteral("001"), QStringLiteral("SYS"), secret, &error);
    ASSERT_TRUE(c) << error;

    // Each statement reaches uPassword a different way: by star, named column, table alias,
    // concatenation, function, where clause, subquery and union.
    const QStringList statements{
        QStringLiteral("select * from AppUser"),
        QStringLiteral("select uPassword from AppUser"),
        QStringLiteral("select a.* from AppUser a"),
        QStringLiteral("select uCode & uPassword as x from AppUser"),
        QStringLiteral("select Mid(uPassword, 2) as x from AppUser"),
        QStringLiteral("select uCode from AppUser where uPassword like '$%'"),
        QStringLiteral("select * from (select * from AppUser) t"),
        QStringLiteral("select uCode from AppUser union select uPassword from AppUser"),
    };
    // What a packet gives away: a value of the password column, or anything of the stored hash.
    const auto leaks = [&](const DataPacket &packet) {
        // Returns "field = value" for the first leak found, or an empty string when none is found.
        for (int f = 0; f < packet.fields.size(); ++f) {
            const bool passwordColumn =
                packet.fields.at(f).name.compare(QLatin1String("uPassword"), Qt::CaseInsensitive) == 0;
            for (const Row &row : packet.rows) {
                const QString text = row.value(f).toString();
                // A uPassword column passes only when null or empty, so blanking the column is
                // accepted. Any column counts as a leak if it contains characters 1 to 20 of the
                // stored value or the secret itself. For example, Mid(uPassword, 2) aliased as x
                // starts at the stored value's second character, which is exactly that slice.
                if ((passwordColumn && !row.value(f).isNull() && !text.isEmpty()) || text.contains(stored.mid(1, 20))
                    || text.contains(secret))
                    return packet.fields.at(f).name + QStringLiteral(" = ") + text;
            }
        }
        return QString();
    };
    for (const QString &statement : statements) {
        SCOPED_TRACE(statement.toStdString());
        const FetchResult r = c->fetch(kTmp, statement);
        // A refused statement is acceptable; only what is served is searched.
        if (r.ok) {
            EXPECT_EQ(leaks(r.packet), QString());
        }
        // Refusal messages must not echo the stored value either.
        EXPECT_FALSE(r.error.contains(stored.mid(1, 20)));
    }
    // The ready-made user list provider is checked the same way.
    const FetchResult users = c->fetch(QStringLiteral("pAppUser"));
    ASSERT_TRUE(users.ok) << users.error;
    EXPECT_EQ(leaks(users.packet), QString());
}

// The report module runs whatever statement the client sends through its own provider, on the
// connection's bound set.
TEST(WireSessions, TheReportModuleRunsTheClientsStatementOnItsOwnBinding)
{
    ServerFixture fx({.demoData = true});
    ASSERT_TRUE(fx.ok()) << fx.error();
    QString error;
    // An unknown module name fails to connect, and the failure comes with a message.
    EXPECT_FALSE(fx.connect(QStringLiteral("Lmrs.NoSuchModule"), &error));
    EXPECT_FALSE(error.isEmpty());

    auto reports = fx.connect(kReportModule, &error);
    ASSERT_TRUE(reports) << error;
    ASSERT_TRUE(bindAndLogin(*reports, QStringLiteral("001"), QStringLiteral("SYS"), QString(), &error)) << error;
    const FetchResult items = reports->fetch(QStringLiteral("pBbPub"), QStringLiteral("select count(*) as n from HP"));
    ASSERT_TRUE(items.ok) << items.error;
    // The count returned through pBbPub equals the count read straight from the file, so the
    // statement ran on the bound set.
    EXPECT_EQ(items.packet.rows.value(0).value(0).toLongLong(),
              DbFile(fx.accountDatabasePath()).scalar(QStringLiteral("select count(*) from HP")).toLongLong());
    // Its own statement is the incomplete "select * from ": every request must bring one.
    EXPECT_FALSE(reports->fetch(QStringLiteral("pBbPub")).ok);
    // It publishes the report providers only.
    EXPECT_EQ(reports->fetch(QStringLiteral("pTmp"), QStringLiteral("select * from HP")).error,
              QStringLiteral("Provider not exported: pTmp"));
}

}  // namespace
}  // namespace zq::test
