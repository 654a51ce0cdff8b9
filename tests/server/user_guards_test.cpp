// The users of an account set as every session's connection guards them, whichever way a
// client writes: "SYS" is neither given to another user nor taken from its own, every user has
// a code, and codes are unique without regard to letter case or blanks around them.
#include "tests/server/wire_test_helpers.h"
#include "tests/support/server_fixture.h"

#include "common/codes.h"
#include "server/module/session.h"
#include "server/module/user_guards.h"

namespace zq::test {
namespace {

// Both convert UTF-8 literals, which are needed for the Chinese names and the long s. q is used
// for statements and values, m for expected refusal messages.
QString q(const char *text) { return QString::fromUtf8(text); }
QString m(const char *message) { return QString::fromUtf8(message); }

namespace messages = zq::module::messages;

// SQL sent through pTmp is checked against the user rules whatever form the code takes: letter
// case, surrounding blanks, null, or a delete without a where clause.
TEST(UserGuards, StatementsCannotMakeAnotherSysNorTakeItAway)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error();
    auto admin = fx.connectLoggedIn();
    ASSERT_TRUE(admin);
    // A second user, ABC, gives the duplicate-code cases something to collide with.
    ASSERT_TRUE(admin
                    ->execute(QStringLiteral("pTmp"),
                              QStringLiteral("insert into AppUser (ID, uCode, uName) values (2, 'ABC', 'a')"))
                    .ok);

    struct Case {
        const char *statement;
        // When set, the reply must fail and its error must contain this message.
        const char *refusal;  // null: it goes through
    };
    // Cases run in order on one database, so later ones depend on earlier ones. User 2 becomes
    // 'abc' and then DEF, which frees ABC for the insert of user 3. Renaming user 3 to 'def' is
    // then refused because DEF is taken without regard to case, and user 3 is deleted last.
    const Case cases[] = {
        {"insert into AppUser (ID, uCode, uName) values (10, 'sys', 'x')", messages::kSysReserved},
        {"insert into AppUser (ID, uCode, uName) values (10, ' Sys ', 'x')", messages::kSysReserved},
        {"insert into AppUser (ID, uCode, uName) values (10, 'abc', 'x')", messages::kUserCodeTaken},
        {"insert into AppUser (ID, uCode, uName) values (10, ' ABC', 'x')", messages::kUserCodeTaken},
        {"insert into AppUser (ID, uCode, uName) values (10, '', 'x')", messages::kUserCodeRequired},
        {"insert into AppUser (ID, uCode, uName) values (10, '  ', 'x')", messages::kUserCodeRequired},
        {"insert into AppUser (ID, uName) values (10, 'x')", messages::kUserCodeRequired},
        {"update AppUser set uCode = 'X1' where ID = 1", messages::kSysNotChangeable},
        {"update AppUser set uCode = null where ID = 1", messages::kSysNotChangeable},
        {"update AppUser set uCode = 'SYS' where ID = 2", messages::kSysReserved},
        {"update AppUser set uCode = 'sYs ' where ID = 2", messages::kSysReserved},
        {"update AppUser set uCode = '' where ID = 2", messages::kUserCodeRequired},
        {"delete from AppUser where ID = 1", messages::kSysNotDeletable},
        {"delete from AppUser", messages::kSysNotDeletable},
        {"delete from AppUser where uCode = 'sys'", messages::kSysNotDeletable},
        // What stays allowed: SYS's name and letter case, other users' own codes.
        {"update AppUser set uName = '管理员', gID = '(1)' where ID = 1", nullptr},
        {"update AppUser set uCode = 'sys' where ID = 1", nullptr},
        {"update AppUser set uCode = 'SYS' where ID = 1", nullptr},
        {"update AppUser set uCode = 'abc' where ID = 2", nullptr},
        {"update AppUser set uCode = 'DEF' where ID = 2", nullptr},
        {"insert into AppUser (ID, uCode, uName) values (3, 'ABC', 'b')", nullptr},
        {"update AppUser set uCode = 'def' where ID = 3", messages::kUserCodeTaken},
        {"delete from AppUser where ID = 3", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        const ExecuteResult reply = admin->execute(QStringLiteral("pTmp"), q(c.statement));
        if (c.refusal) {
            EXPECT_FALSE(reply.ok);
            // The error is matched by containment, since the refusal text may be wrapped in more
            // text.
            EXPECT_TRUE(reply.error.contains(m(c.refusal))) << reply.error;
        } else {
            EXPECT_TRUE(reply.ok) << reply.error;
        }
    }
    DbFile file(fx.accountDatabasePath());
    const auto users = file.rows(QStringLiteral("select ID, uCode, uName from AppUser order by ID"));
    // The refused statements left no trace. SYS went to 'sys' and back to 'SYS' and keeps its new
    // name, and user 2 ends as DEF.
    ASSERT_EQ(users.size(), 2);
    EXPECT_EQ(users.at(0), (QVariantList{qint64(1), QStringLiteral("SYS"), q("管理员")}));
    EXPECT_EQ(users.at(1), (QVariantList{qint64(2), QStringLiteral("DEF"), QStringLiteral("a")}));
}

// The same rules hold when the change comes as an apply of the user list, not as SQL.
TEST(UserGuards, TheUserListsAppliesAreGuardedToo)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error();
    auto admin = fx.connectLoggedIn();
    ASSERT_TRUE(admin);
    const FetchResult users = admin->fetch(QStringLiteral("pAppUser"));
    ASSERT_TRUE(users.ok) << users.error;
    ASSERT_EQ(users.packet.rows.size(), 1);

    struct Case {
        const char *what;
        ChangePacket delta;
        const char *refusal;
    };
    ChangePacket added;
    added.fields = users.packet.fields;
    // Only ID and a mixed-case code are assigned; the other fields of the inserted row stay
    // unassigned.
    added.rows << insertRow(users.packet,
                            {{QStringLiteral("ID"), 5}, {QStringLiteral("uCode"), QStringLiteral("sYs")}});
    ChangePacket removed;
    removed.fields = users.packet.fields;
    removed.rows << deleteRow(users.packet, 0);
    // One case each for renaming SYS, adding a second SYS and deleting SYS, each built from the
    // single fetched row.
    const Case cases[] = {
        {"rename SYS", modifyPacket(users.packet, 0, {{QStringLiteral("uCode"), QStringLiteral("ROOT")}}),
         messages::kSysNotChangeable},
        {"add sYs", added, messages::kSysReserved},
        {"delete SYS", removed, messages::kSysNotDeletable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ApplyReply reply = admin->apply(QStringLiteral("pAppUser"), c.delta, -1);
        // The call itself succeeds: a refusal is reported as one failed row with its message, not
        // as a failed apply.
        ASSERT_TRUE(reply.ok) << reply.error;
        ASSERT_EQ(reply.result.failedCount, 1);
        EXPECT_TRUE(reply.result.errors.value(0).message.contains(m(c.refusal)))
            << reply.result.errors.value(0).message;
    }
    DbFile file(fx.accountDatabasePath());
    // After the three refused deltas, the file still holds only SYS.
    EXPECT_EQ(file.rows(QStringLiteral("select ID, uCode from AppUser")),
              (QVector<QVariantList>{{qint64(1), QStringLiteral("SYS")}}));
}

TEST(UserGuards, OnlyTheAsciiCodeSysIsTheAdministrator)
{
    // Letters that merely fold to s, y or s under Unicode case folding (the long s, ſ) make
    // another code: the database stores it as any other, and the server grants it nothing.
    EXPECT_TRUE(zq::isAdministratorCode(QStringLiteral("SYS")));
    EXPECT_TRUE(zq::isAdministratorCode(QStringLiteral("sYs")));
    // The full-width form, padded forms, near misses and the empty string are all refused. Blanks
    // are not trimmed here, unlike the code-uniqueness guard, which treats ' Sys ' as reserved.
    for (const QString &other : {q("ſys"), q("ＳＹＳ"), QStringLiteral(" SYS"), QStringLiteral("SYS "),
                                 QStringLiteral("SY"), QStringLiteral("SYSS"), QString()})
        EXPECT_FALSE(zq::isAdministratorCode(other)) << other;

    ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error();
    auto admin = fx.connectLoggedIn();
    ASSERT_TRUE(admin);
    // The long-s code is accepted as an ordinary user, because the reserved-code guard does not
    // treat it as SYS.
    ASSERT_TRUE(
        admin->execute(QStringLiteral("pTmp"), q("insert into AppUser (ID, uCode, uName) values (2, 'ſys', 'x')")).ok);
    auto lookalike = fx.connectLoggedIn(QStringLiteral("001"), q("ſys"));
    ASSERT_TRUE(lookalike);
    // Logged in under the lookalike code, methods kept for SYS are refused with the SYS-only
    // message.
    const CallResult reset = lookalike->call(QStringLiteral("SetPassword"), {1, QStringLiteral("taken")});
    EXPECT_FALSE(reset.ok);
    EXPECT_EQ(reset.error, m(messages::kSysOnly));
    EXPECT_FALSE(lookalike->call(QStringLiteral("CreateAccountSet"), {QStringLiteral("004"), q("四")}).ok);
}

}  // namespace
}  // namespace zq::test
