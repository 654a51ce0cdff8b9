// The module's methods over TCP: binding an account set, the registry, the server's clock,
// table names, dataset filters and compaction.
#include "tests/server/wire_test_helpers.h"
#include "tests/support/server_fixture.h"

#include "server/module/session.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

namespace zq::test {
namespace {

CallResult connectAct(ClientConnection &c, const QString &accountNo)
{
    return c.call(QStringLiteral("ConnectAct"), {QString(), accountNo, QString(), QString()});
}

TEST(WireMethods, ConnectActRefusesNamesOutsideTheDataFolderAndStaysUnbound)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error();
    const QStringList refused{QString(),
                              QStringLiteral("."),
                              QStringLiteral(".."),
                              QStringLiteral("a/b"),
                              QStringLiteral("a\\b"),
                              QStringLiteral("../001"),
                              QStringLiteral("001/")};
    for (const QString &name : refused) {
        SCOPED_TRACE("ConnectAct(\"" + name.toStdString() + "\")");
        auto c = fx.connect();
        ASSERT_TRUE(c);
        const CallResult r = connectAct(*c, name);
        ASSERT_TRUE(r.ok) << r.error;  // a refusal is a Value, not a failed call
        EXPECT_EQ(r.value.toInt(), -1);
        // Nothing is bound: logging in has no users to read.
        EXPECT_FALSE(c->call(QStringLiteral("Login"), {QStringLiteral("SYS"), QString()}).ok);
        // and the refusal left the session free to bind a good name.
        QString error;
        EXPECT_TRUE(bindAndLogin(*c, QStringLiteral("001"), QStringLiteral("SYS"), QString(), &error)) << error;
    }
}

TEST(WireMethods, ConnectActAgainOnTheSameSetIsANoOpAnotherSetIsRefused)
{
    ServerFixture fx({.secondAccountSet = true});
    ASSERT_TRUE(fx.ok()) << fx.error();
    auto c = fx.connectLoggedIn(QStringLiteral("001"));
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->fetch(QStringLiteral("pTmp"), QStringLiteral("select * from CY_House")).ok);

    EXPECT_EQ(connectAct(*c, QStringLiteral("001")).value.toInt(), 0);
    EXPECT_EQ(connectAct(*c, QStringLiteral("002")).value.toInt(), -1);

    // Still on the first set: a row written now lands in 001's file only.
    const ExecuteResult written =
        c->execute(QStringLiteral("pTmp"), QStringLiteral("insert into CY_House (ID, MC) values (77, '留在一号')"));
    ASSERT_TRUE(written.ok) << written.error;
    DbFile first(fx.accountDatabasePath(QStringLiteral("001")));
    DbFile second(fx.accountDatabasePath(QStringLiteral("002")));
    EXPECT_EQ(first.scalar(QStringLiteral("select MC from CY_House where ID = 77")).toString(),
              QStringLiteral("留在一号"));
    EXPECT_EQ(second.scalar(QStringLiteral("select count(*) from CY_House where ID = 77")).toLongLong(), 0);
}

TEST(WireMethods, AMissingAccountSetBindsButTheFirstRequestFails)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error();
    // "003": a folder without a database file; "999": no folder at all.
    ASSERT_TRUE(QDir(fx.dataDir()).mkdir(QStringLiteral("003")));
    for (const QString &name : {QStringLiteral("999"), QStringLiteral("003")}) {
        SCOPED_TRACE(name.toStdString());
        auto c = fx.connect();
        ASSERT_TRUE(c);
        const CallResult bound = connectAct(*c, name);
        ASSERT_TRUE(bound.ok) << bound.error;
        EXPECT_EQ(bound.value.toInt(), 0);
        const CallResult login = c->call(QStringLiteral("Login"), {QStringLiteral("SYS"), QString()});
        EXPECT_FALSE(login.ok);
        EXPECT_FALSE(login.error.isEmpty());
    }
    // The server never makes the missing file.
    EXPECT_FALSE(QFileInfo::exists(fx.accountDatabasePath(QStringLiteral("999"))));
    EXPECT_FALSE(QFileInfo::exists(fx.accountDatabasePath(QStringLiteral("003"))));
}

TEST(WireMethods, GetAccountsTellsWhetherTheRegistryHasRows)
{
    enum class Registry { WithRows, Empty, Missing };
    struct Case {
        const char *name;
        Registry registry;
        int value;
    };
    const Case cases[] = {
        {"registry with a row", Registry::WithRows, 0},
        {"registry without rows", Registry::Empty, -1},
        {"registry file missing", Registry::Missing, -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ServerFixture fx({.startServer = false});
        ASSERT_TRUE(fx.ok()) << fx.error();
        if (k.registry == Registry::Empty)
            DbFile(fx.registryPath()).exec(QStringLiteral("delete from Act_ZQSys"));
        if (k.registry == Registry::Missing) {
            ASSERT_TRUE(QFile::remove(fx.registryPath()));
        }
        ASSERT_TRUE(fx.start()) << fx.error();
        auto c = fx.connect();
        ASSERT_TRUE(c);
        const CallResult r = c->call(QStringLiteral("GetAccounts"));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.value.toInt(), k.value);

        const FetchResult accounts = c->fetch(QStringLiteral("dspAccounts"));
        if (k.registry == Registry::Missing) {
            EXPECT_FALSE(accounts.ok);
            EXPECT_FALSE(QFileInfo::exists(fx.registryPath())) << "the server made a registry";
        } else {
            ASSERT_TRUE(accounts.ok) << accounts.error;
            ASSERT_EQ(accounts.packet.rows.size(), k.registry == Registry::WithRows ? 1 : 0);
            if (k.registry == Registry::WithRows) {
                EXPECT_EQ(cell(accounts.packet, 0, QStringLiteral("AccountNo")).toString(), QStringLiteral("001"));
            }
        }
    }
}

TEST(WireMethods, ServerDateAndDateTimeAreTheServersClockInTheirFixedForms)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error();
    auto c = fx.connectLoggedIn();
    ASSERT_TRUE(c);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const CallResult date = c->call(QStringLiteral("GetServerDate"));
    const CallResult dateTime = c->call(QStringLiteral("GetServerDateTime"));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    ASSERT_TRUE(date.ok) << date.error;
    ASSERT_TRUE(dateTime.ok) << dateTime.error;

    const QString dateText = date.value.toString();
    const QString dateTimeText = dateTime.value.toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$")).match(dateText).hasMatch()) << dateText;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"))
                    .match(dateTimeText)
                    .hasMatch())
        << dateTimeText;
    // The server runs here, so its local clock is ours.
    const QDateTime served = QDateTime::fromString(dateTimeText, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(served.isValid());
    EXPECT_GE(served, before.addMSecs(-before.time().msec()));
    EXPECT_LE(served, after);
    EXPECT_TRUE(dateText == before.date().toString(QStringLiteral("yyyy-MM-dd"))
                || dateText == after.date().toString(QStringLiteral("yyyy-MM-dd")));
}

TEST(WireMethods, GetTableNamesListsEveryTableJoinedByBars)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error();
    // A database with one table: the users, so that the session can still log in.
    ASSERT_TRUE(QDir(fx.dataDir()).mkdir(QStringLiteral("one")));
    {
        QFile::copy(fx.accountDatabasePath(), fx.accountDatabasePath(QStringLiteral("one")));
        DbFile one(fx.accountDatabasePath(QStringLiteral("one")));
        for (const QVariantList &row :
             one.rows(QStringLiteral("select name from sqlite_master where type = 'table' and name <> 'AppUser' "
                                     "and name not like 'sqlite%'")))
            one.exec(QStringLiteral("drop table \"%1\"").arg(row.first().toString()));
        one.exec(QStringLiteral("delete from sqlite_sequence"));
        ASSERT_EQ(one.scalar(QStringLiteral("select count(*) from sqlite_master where type = 'table' "
                                            "and name not like 'sqlite%'"))
                      .toLongLong(),
                  1);
    }

    auto full = fx.connectLoggedIn();
    ASSERT_TRUE(full);
    const CallResult names = full->call(QStringLiteral("GetTableNames"));
    ASSERT_TRUE(names.ok) << names.error;
    const QStringList listed = names.value.toString().split(QLatin1Char('|'));
    QSet<QString> expected;
    for (const QVariantList &row :
         DbFile(fx.accountDatabasePath()).rows(QStringLiteral("select name from sqlite_master where type = 'table'")))
        expected.insert(row.first().toString());
    // The server's own bookkeeping is not the client's to see.
    for (const QString &hidden : {QStringLiteral("ZqWriteLog"), QStringLiteral("ZqResumeToken")}) {
        EXPECT_TRUE(expected.remove(hidden)) << "no " << hidden.toStdString();
        EXPECT_FALSE(listed.contains(hidden));
    }
    ASSERT_GT(expected.size(), 50);
    for (const QString &name : expected)
        EXPECT_TRUE(listed.contains(name)) << "missing " << name;
    for (const QString &name : listed)
        EXPECT_TRUE(expected.contains(name) || name.startsWith(QLatin1String("sqlite_"))) << "unknown " << name;
    EXPECT_EQ(listed.size(), QSet<QString>(listed.begin(), listed.end()).size()) << "a name listed twice";

    auto single = fx.connectLoggedIn(QStringLiteral("one"));
    ASSERT_TRUE(single);
    const CallResult one = single->call(QStringLiteral("GetTableNames"));
    ASSERT_TRUE(one.ok) << one.error;
    QStringList userTables;
    for (const QString &name : one.value.toString().split(QLatin1Char('|')))
        if (!name.startsWith(QLatin1String("sqlite_")))
            userTables << name;
    EXPECT_EQ(userTables, QStringList{QStringLiteral("AppUser")}) << one.value.toString();
    EXPECT_FALSE(one.value.toString().endsWith(QLatin1Char('|')));
}

TEST(WireMethods, SetFilterStaysOnItsDatasetAndRefusesUnknownNamesAndBadExpressions)
{
    ServerFixture fx({.demoData = true});
    ASSERT_TRUE(fx.ok()) << fx.error();
    auto c = fx.connectLoggedIn();
    ASSERT_TRUE(c);
    const auto setFilter = [&](const QString &dataset, const QString &expression) {
        return c->call(QStringLiteral("SetFilter"), {QVariantList{dataset, expression}});
    };
    const qsizetype allTables = c->fetch(QStringLiteral("pCY_HouseTable")).packet.rows.size();
    ASSERT_GT(allTables, 1);

    const CallResult unknown = setFilter(QStringLiteral("NoSuchDataset"), QStringLiteral("BH='A01'"));
    EXPECT_FALSE(unknown.ok);
    EXPECT_FALSE(unknown.error.isEmpty());

    const CallResult bad = setFilter(QStringLiteral("CY_HouseTable"), QStringLiteral("BH = = 'A01'"));
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.error.isEmpty());
    EXPECT_EQ(c->fetch(QStringLiteral("pCY_HouseTable")).packet.rows.size(), allTables) << "a refused filter applies";

    ASSERT_TRUE(setFilter(QStringLiteral("CY_HouseTable"), QStringLiteral("BH='A01'")).ok);
    for (int request = 0; request < 2; ++request) {  // it stays for later requests
        const FetchResult filtered = c->fetch(QStringLiteral("pCY_HouseTable"));
        ASSERT_TRUE(filtered.ok) << filtered.error;
        ASSERT_EQ(filtered.packet.rows.size(), 1);
        EXPECT_EQ(cell(filtered.packet, 0, QStringLiteral("BH")).toString(), QStringLiteral("A01"));
    }
    // Only on that dataset's provider.
    EXPECT_EQ(c->fetch(QStringLiteral("pTmp"), QStringLiteral("select * from CY_HouseTable")).packet.rows.size(),
              allTables);

    ASSERT_TRUE(setFilter(QStringLiteral("CY_HouseTable"), QString()).ok);
    EXPECT_EQ(c->fetch(QStringLiteral("pCY_HouseTable")).packet.rows.size(), allTables);
}

TEST(WireMethods, CompactDatabaseFailsWhileAnotherSessionHoldsTheFileAndSucceedsAlone)
{
    ServerFixture fx({.demoData = true});
    ASSERT_TRUE(fx.ok()) << fx.error();
    const QString file = fx.accountDatabasePath();
    const QString folder = QFileInfo(file).absolutePath();
    const QString countSql = QStringLiteral("select (select count(*) from HP), (select count(*) from CY_HouseTable), "
                                            "(select sum(JJJ) from HP)");
    const QVariantList before = DbFile(file).rows(countSql).value(0);

    auto compacting = fx.connectLoggedIn();
    auto holder = fx.connectLoggedIn();
    ASSERT_TRUE(compacting && holder);
    ASSERT_TRUE(holder->fetch(QStringLiteral("pTmp"), QStringLiteral("select * from HP")).ok);
    ASSERT_TRUE(compacting->fetch(QStringLiteral("pTmp"), QStringLiteral("select * from HP")).ok);

    const CallResult refused = compacting->call(QStringLiteral("CompactDatabase"), {QString(), QString()});
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/db1.db"))) << "partial copy left behind";
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/ZqData.$$$")));
    // Both sessions go on with the file as it was.
    ASSERT_TRUE(holder->fetch(QStringLiteral("pTmp"), QStringLiteral("select * from HP")).ok);
    EXPECT_EQ(DbFile(file).rows(countSql).value(0), before);

    holder->close();
    holder.reset();
    // The server notices the closed connection on its own thread.
    const QDeadlineTimer deadline(30000);
    while (fx.state().sessionCount() > 1 && !deadline.hasExpired())
        QThread::msleep(10);
    ASSERT_EQ(fx.state().sessionCount(), 1);

    const CallResult compacted = compacting->call(QStringLiteral("CompactDatabase"), {QString(), QString()});
    ASSERT_TRUE(compacted.ok) << compacted.error;
    EXPECT_EQ(compacted.value.toInt(), 1);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/db1.db")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/ZqData.$$$")));
    // The next request reopens the compacted file, with every row.
    const FetchResult after = compacting->fetch(QStringLiteral("pTmp"), countSql);
    ASSERT_TRUE(after.ok) << after.error;
    ASSERT_EQ(after.packet.rows.size(), 1);
    EXPECT_EQ(after.packet.rows.first().value(0).toLongLong(), before.value(0).toLongLong());
    EXPECT_EQ(after.packet.rows.first().value(1).toLongLong(), before.value(1).toLongLong());
    EXPECT_DOUBLE_EQ(after.packet.rows.first().value(2).toDouble(), before.value(2).toDouble());
    EXPECT_EQ(DbFile(file).scalar(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
}

}  // namespace
}  // namespace zq::test
