// The account-set manager's methods over TCP: CreateAccountSet copies the template into a new
// folder and registers it, all or nothing; DeleteAccountSet refuses a set any session has bound
// (opened or not) and otherwise removes the registry row and the folder with its files; both are
// for SYS and the holders of mnuAcount only.
#include "tests/server/wire_test_helpers.h"
#include "tests/support/server_fixture.h"

#include "schema/schema.h"
#include "server/module/session.h"
#include "server/module/state_impl.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace zq::test {
namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

QString resultOf(const CallResult &reply)
{
    if (!reply.ok)
        return QStringLiteral("<failed: %1>").arg(reply.error);
    return reply.value.toMap().value(QStringLiteral("result")).toString();
}

CallResult create(ClientConnection &c, const QString &no, const QString &name, const QString &company = {})
{
    return c.call(QStringLiteral("CreateAccountSet"), {no, name, company});
}

CallResult remove(ClientConnection &c, const QString &no) { return c.call(QStringLiteral("DeleteAccountSet"), {no}); }

// The registry's rows (AccountNo, AccountName, CompanyName, CompanyCode), read past the server.
QVector<QVariantList> registryRows(const ServerFixture &fx)
{
    DbFile registry(fx.registryPath());
    return registry.rows(
        QStringLiteral("select AccountNo, AccountName, CompanyName, CompanyCode from Act_ZQSys order by AccountNo"));
}

QStringList registeredCodes(const ServerFixture &fx)
{
    QStringList codes;
    for (const QVariantList &row : registryRows(fx))
        codes << row.value(0).toString();
    return codes;
}

// The data folder's entries (hidden ones too), without the registry and the template.
QStringList dataFolderEntries(const ServerFixture &fx)
{
    QStringList entries =
        QDir(fx.dataDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    entries.removeIf([](const QString &name) {
        return name.startsWith(QLatin1String("ZqSys.db")) || name.startsWith(QLatin1String("ZqData.db"));
    });
    return entries;
}

void waitForSessions(ServerFixture &fx, int count)
{
    // The server notices a closed connection on the connection's own thread.
    const QDeadlineTimer deadline(30000);
    while (fx.state().sessionCount() > count && !deadline.hasExpired())
        QThread::msleep(10);
    ASSERT_EQ(fx.state().sessionCount(), count);
}

TEST(AccountSets, ACreatedSetIsACopyOfTheTemplateRegisteredWithItsNames)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error();
    auto admin = fx.connectLoggedIn();
    ASSERT_TRUE(admin);

    ASSERT_EQ(resultOf(create(*admin, QStringLiteral("01A"), q(" 分店 "), q("老王饭庄分店"))), QStringLiteral("ok"));

    const auto rows = registryRows(fx);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(1).value(0).toString(), QStringLiteral("01A"));
    EXPECT_EQ(rows.at(1).value(1).toString(), q("分店")) << "blanks around the name are not kept";
    EXPECT_EQ(rows.at(1).value(2).toString(), q("老王饭庄分店"));
    EXPECT_EQ(rows.at(1).value(3).toString(), zq::schema::accountSetCompanyCode());
    EXPECT_TRUE(QFileInfo(fx.accountDatabasePath(QStringLiteral("01A"))).isFile());

    // A new set starts as the template does: its administrator logs in with an empty password.
    auto user = fx.connectLoggedIn(QStringLiteral("01A"));
    ASSERT_TRUE(user);
    const FetchResult users = user->fetch(QStringLiteral("pTmp"), QStringLiteral("select uCode from AppUser"));
    ASSERT_TRUE(users.ok) << users.error;
    ASSERT_EQ(users.packet.rows.size(), 1);
    EXPECT_EQ(users.packet.rows.first().value(0).toString(), QStringLiteral("SYS"));
}

TEST(AccountSets, RefusedCreationsChangeNothing)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error();
    auto admin = fx.connectLoggedIn();
    ASSERT_TRUE(admin);
    // Someone's folder that is not a registered set.
    ASSERT_TRUE(QDir(fx.dataDir()).mkdir(QStringLiteral("007")));
    QFile mine(QDir(fx.dataDir()).filePath(QStringLiteral("007/notes.txt")));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("kept");
    mine.close();

    struct Case {
        QString no, name, company, result;
    };
    const QString fiftyOne(51, QLatin1Char('x'));
    const Case cases[] = {
        {QString(), q("空"), QString(), QStringLiteral("invalidCode")},
        {QStringLiteral("a/b"), q("斜线"), QString(), QStringLiteral("invalidCode")},
        {QStringLiteral("a\\b"), q("反斜线"), QString(), QStringLiteral("invalidCode")},
        {QStringLiteral("01.A"), q("句点"), QString(), QStringLiteral("invalidCode")},
        {QStringLiteral(".."), q("上级"), QString(), QStringLiteral("invalidCode")},
        {q("分店"), q("汉字代码"), QString(), QStringLiteral("invalidCode")},
        {QStringLiteral("008"), QStringLiteral("   "), QString(), QStringLiteral("emptyName")},
        {QStringLiteral("008"), fiftyOne, QString(), QStringLiteral("tooLong")},
        {QStringLiteral("008"), q("店"), fiftyOne, QStringLiteral("tooLong")},
        {QStringLiteral("001"), q("重复"), QString(), QStringLiteral("codeInUse")},
        {QStringLiteral("007"), q("目录已在"), QString(), QStringLiteral("folderExists")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.no.toStdString() + " / " + c.name.toStdString());
        EXPECT_EQ(resultOf(create(*admin, c.no, c.name, c.company)), c.result);
    }
    EXPECT_EQ(registeredCodes(fx), QStringList{QStringLiteral("001")});
    EXPECT_EQ(dataFolderEntries(fx), (QStringList{QStringLiteral("001"), QStringLiteral("007")}));
    EXPECT_EQ(QDir(QDir(fx.dataDir()).filePath(QStringLiteral("007"))).entryList(QDir::Files),
              QStringList{QStringLiteral("notes.txt")})
        << "an existing folder is never written into";
}

TEST(AccountSets, ACodeTheRegistryHoldsInAnotherCaseIsInUse)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error();
    auto admin = fx.connectLoggedIn();
    ASSERT_TRUE(admin);
    ASSERT_EQ(resultOf(create(*admin, QStringLiteral("abc"), q("一"))), QStringLiteral("ok"));
    EXPECT_EQ(resultOf(create(*admin, QStringLiteral("ABC"), q("二"))), QStringLiteral("codeInUse"));
    EXPECT_FALSE(QFileInfo::exists(QDir(fx.dataDir()).filePath(QStringLiteral("ABC"))));
}

TEST(AccountSets, WithoutATemplateNothingIsCreated)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error();
    auto admin = fx.connectLoggedIn();
    ASSERT_TRUE(admin);
    ASSERT_TRUE(QFile::rename(zq::schema::templatePath(fx.dataDir()),
                              QDir(fx.dataDir()).filePath(QStringLiteral("template.away"))));

    const CallResult reply = create(*admin, QStringLiteral("009"), q("无模板"));
    EXPECT_FALSE(reply.ok);
    EXPECT_FALSE(reply.error.isEmpty());
    EXPECT_EQ(registeredCodes(fx), QStringList{QStringLiteral("001")});
    EXPECT_FALSE(QFileInfo::exists(QDir(fx.dataDir()).filePath(QStringLiteral("009"))));
}

TEST(AccountSets, OnlySysAndHoldersOfTheAccountRightManageSets)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error();
    {
        auto admin = fx.connectLoggedIn();
        ASSERT_TRUE(admin);
        for (const char *statement :
             {"insert into AppUserGroup (ID, gName, bmid) values (2, '服务组', 1)",
              "insert into AppUserGroup (ID, gName, bmid) values (3, '经理组', 1)",
              "insert into AppUser (ID, uCode, uName, gID, gName) values (2, 'W1', '服务员', '(2)', '服务组')",
              "insert into AppUser (ID, uCode, uName, gID, gName) values (3, 'M1', '经理', '(2,3)', '服务组,经理组')",
              "insert into Sys_GroupFuncRight values ('ZQ', 3, '0103', 'mnuAcount', '', '2026-12-16')"}) {
            const ExecuteResult done = admin->execute(QStringLiteral("pTmp"), q(statement));
            ASSERT_TRUE(done.ok) << done.error;
        }
    }
    auto anonymous = fx.connect();
    ASSERT_TRUE(anonymous);
    ASSERT_TRUE(
        anonymous->call(QStringLiteral("ConnectAct"), {QString(), QStringLiteral("001"), QString(), QString()}).ok);
    const CallResult beforeLogin = create(*anonymous, QStringLiteral("010"), q("未登录"));
    EXPECT_FALSE(beforeLogin.ok);
    EXPECT_EQ(beforeLogin.error, QString::fromUtf8(zq::module::messages::kLoginRequired));

    auto waiter = fx.connectLoggedIn(QStringLiteral("001"), QStringLiteral("W1"));
    ASSERT_TRUE(waiter);
    for (const CallResult &refused :
         {create(*waiter, QStringLiteral("010"), q("服务员")), remove(*waiter, QStringLiteral("001"))}) {
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.error, QString::fromUtf8(zq::module::messages::kAccountRightRequired));
    }

    auto manager = fx.connectLoggedIn(QStringLiteral("001"), QStringLiteral("M1"));
    ASSERT_TRUE(manager);
    EXPECT_EQ(resultOf(create(*manager, QStringLiteral("010"), q("经理建的"))), QStringLiteral("ok"));
    EXPECT_EQ(resultOf(remove(*manager, QStringLiteral("010"))), QStringLiteral("ok"));
    EXPECT_EQ(registeredCodes(fx), QStringList{QStringLiteral("001")});
}

TEST(AccountSets, ASetBoundByAnotherSessionIsNotDeletedUntilThatSessionEnds)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error();
    auto admin = fx.connectLoggedIn();
    ASSERT_TRUE(admin);
    ASSERT_EQ(resultOf(create(*admin, QStringLiteral("003"), q("三号店"))), QStringLiteral("ok"));
    const QString folder = QDir(fx.dataDir()).filePath(QStringLiteral("003"));

    // Bound only: no request has opened the file yet.
    auto chooser = fx.connect();
    ASSERT_TRUE(chooser);
    const CallResult bound =
        chooser->call(QStringLiteral("ConnectAct"), {QString(), QStringLiteral("003"), QString(), QString()});
    ASSERT_TRUE(bound.ok) << bound.error;
    ASSERT_EQ(bound.value.toInt(), 0);
    EXPECT_EQ(fx.state().impl().holderCount(fx.accountDatabasePath(QStringLiteral("003"))), 0);

    EXPECT_EQ(resultOf(remove(*admin, QStringLiteral("003"))), QStringLiteral("inUse"));
    EXPECT_TRUE(registeredCodes(fx).contains(QStringLiteral("003")));
    EXPECT_TRUE(QFileInfo(fx.accountDatabasePath(QStringLiteral("003"))).isFile());

    // Opened and logged in: still in use.
    ASSERT_TRUE(chooser->call(QStringLiteral("Login"), {QStringLiteral("SYS"), QString()}).ok);
    ASSERT_TRUE(chooser->fetch(QStringLiteral("pTmp"), QStringLiteral("select * from CompanyInfo")).ok);
    EXPECT_EQ(resultOf(remove(*admin, QStringLiteral("003"))), QStringLiteral("inUse"));

    chooser->close();
    chooser.reset();
    waitForSessions(fx, 1);

    EXPECT_EQ(resultOf(remove(*admin, QStringLiteral("003"))), QStringLiteral("ok"));
    EXPECT_EQ(registeredCodes(fx), QStringList{QStringLiteral("001")});
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the folder with the database and its journal files";
    EXPECT_EQ(dataFolderEntries(fx), QStringList{QStringLiteral("001")}) << "nothing left aside";

    // Gone for good: the code is free again, and a session bound to it finds no database.
    auto late = fx.connect();
    ASSERT_TRUE(late);
    ASSERT_TRUE(late->call(QStringLiteral("ConnectAct"), {QString(), QStringLiteral("003"), QString(), QString()}).ok);
    EXPECT_FALSE(late->call(QStringLiteral("Login"), {QStringLiteral("SYS"), QString()}).ok);
    EXPECT_FALSE(QFileInfo::exists(folder)) << "a bound session never creates the file";
}

TEST(AccountSets, TheSessionsOwnSetAndUnknownCodesAreNotDeleted)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error();
    auto admin = fx.connectLoggedIn();
    ASSERT_TRUE(admin);
    EXPECT_EQ(resultOf(remove(*admin, QStringLiteral("001"))), QStringLiteral("inUse"));
    EXPECT_EQ(resultOf(remove(*admin, QStringLiteral("999"))), QStringLiteral("unknown"));
    EXPECT_EQ(resultOf(remove(*admin, QStringLiteral("../001"))), QStringLiteral("unknown"));
    EXPECT_EQ(registeredCodes(fx), QStringList{QStringLiteral("001")});
    EXPECT_TRUE(QFileInfo(fx.accountDatabasePath()).isFile());
}

TEST(AccountSets, ASetWhoseFolderWasRemovedByHandLeavesTheRegistry)
{
    ServerFixture fx({.secondAccountSet = true});
    ASSERT_TRUE(fx.ok()) << fx.error();
    auto admin = fx.connectLoggedIn();
    ASSERT_TRUE(admin);
    ASSERT_TRUE(QDir(QDir(fx.dataDir()).filePath(QStringLiteral("002"))).removeRecursively());
    EXPECT_EQ(resultOf(remove(*admin, QStringLiteral("002"))), QStringLiteral("ok"));
    EXPECT_EQ(registeredCodes(fx), QStringList{QStringLiteral("001")});
}

TEST(AccountSets, NoSessionBindsASetWhileItIsBeingDeleted)
{
    ServerFixture fx({.secondAccountSet = true});
    ASSERT_TRUE(fx.ok()) << fx.error();
    auto &shared = fx.state().impl();
    const QString path = fx.accountDatabasePath(QStringLiteral("002"));
    ASSERT_TRUE(shared.beginDeletion(path));
    auto c = fx.connect();
    ASSERT_TRUE(c);
    const CallResult refused =
        c->call(QStringLiteral("ConnectAct"), {QString(), QStringLiteral("002"), QString(), QString()});
    ASSERT_TRUE(refused.ok) << refused.error;
    EXPECT_EQ(refused.value.toInt(), -1);
    shared.endDeletion(path);
    const CallResult bound =
        c->call(QStringLiteral("ConnectAct"), {QString(), QStringLiteral("002"), QString(), QString()});
    EXPECT_EQ(bound.value.toInt(), 0);
    // and a bound set cannot begin its deletion.
    EXPECT_FALSE(shared.beginDeletion(path));
}

}  // namespace
}  // namespace zq::test
