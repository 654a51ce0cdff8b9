// Sessions of the server on a real data folder: binding, the methods, login and passwords,
// what may run before login, the stored passwords never reaching a client, compaction and
// the per-file write queue.
#include "server/module/session.h"
#include "tests/module/session_fixture.h"

#include "schema/schema.h"
#include "server/db/connection.h"
#include "server/module/passwords.h"
#include "server/module/state_impl.h"
#include "server/sql/jet_values.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

using namespace zq::test;

// ---------------------------------------------------------------------------------------
// Modules and methods

TEST_F(SessionTest, ModulesByName)
{
    // Module names match without regard to letter case. Each Session made here is a temporary
    // destroyed at once, so the count below starts from zero again.
    for (const char *name : {"Lmrs.datas", "LMRS.DATAS", "Lmrs.DatasBb", "lmrs.datasbb"}) {
        QString error;
        EXPECT_TRUE(Session::create(*state, QString::fromUtf8(name), &error)) << name;
    }
    QString error;
    // An unknown module makes create fail, and the error names the module asked for.
    EXPECT_FALSE(Session::create(*state, QStringLiteral("Lmrs.other"), &error));
    EXPECT_TRUE(error.contains(QLatin1String("Lmrs.other"))) << error.toStdString();

    // sessionCount follows live Session objects. Opening two makes two, and destroying one through
    // reset brings it back to one.
    EXPECT_EQ(state->sessionCount(), 0);
    auto first = open();
    auto second = open("Lmrs.DatasBb");
    EXPECT_EQ(state->sessionCount(), 2);
    first.reset();
    EXPECT_EQ(state->sessionCount(), 1);
}

// After login, a method no module offers fails with an error that names it.
TEST_F(SessionTest, UnknownMethodsAreNamed)
{
    auto session = loggedIn();
    const CallOutcome outcome = call(*session, "DropEverything");
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.contains(QLatin1String("DropEverything"))) << outcome.error.toStdString();
    // Method names are matched without regard to case.
    EXPECT_TRUE(call(*session, "getserverdate").ok);
}

// The report module, Lmrs.DatasBb, answers ConnectAct, Login and SetFilter. Each of the other
// listed methods is unknown there, and the error names it.
TEST_F(SessionTest, TheReportModuleHasOnlySetFilterBesidesBindingAndLogin)
{
    auto session = loggedIn("001", "SYS", "", "Lmrs.DatasBb");
    for (const char *method : {"GetAccounts", "GetServerDate", "GetServerDateTime", "GetTableNames", "CompactDatabase",
                               "ChangePassword", "SetPassword"}) {
        const CallOutcome outcome = call(*session, method);
        EXPECT_FALSE(outcome.ok) << method;
        EXPECT_TRUE(outcome.error.contains(QString::fromUtf8(method))) << outcome.error.toStdString();
    }
    // Dataset BbPub with a null expression, which per the SetFilter test switches its filter off.
    EXPECT_TRUE(call(*session, "SetFilter", {QStringLiteral("BbPub"), QString()}).ok);
    // Its providers read the account set it bound.
    const auto fetched = session->fetch(QStringLiteral("pBbPub"), QStringLiteral("select uCode from AppUser"), {}, -1);
    ASSERT_TRUE(fetched.ok) << fetched.error.toStdString();
    ASSERT_EQ(fetched.packet.rows.size(), 1);
    // The template set holds one user, SYS, so this single row shows the bound set's file was
    // read.
    EXPECT_EQ(fetched.packet.rows.first().value(0).toString(), QStringLiteral("SYS"));
    // And no provider of the main module.
    const auto other = session->fetch(QStringLiteral("pTmp"), QStringLiteral("select 1"), {}, -1);
    EXPECT_FALSE(other.ok);
    // The same text an unknown provider gets from the main module.
    EXPECT_EQ(other.error, QStringLiteral("Provider not exported: pTmp"));
}

// ---------------------------------------------------------------------------------------
// Binding

TEST_F(SessionTest, ConnectActRefusesNamesThatAreNotAFolderCode)
{
    // Refused: empty and dot names, any path separator, a leading or trailing slash, a space, a
    // dot inside, non-ASCII letters and a trailing newline. Each name gets a fresh session, so no
    // earlier bind can hide a refusal.
    const char *refused[] = {"", ".", "..", "../x", "a/b", "a\\b", "/001", "001/", "0 1", "x.y", "帐套", "001\n"};
    for (const char *name : refused) {
        auto session = open();
        const CallOutcome outcome = call(*session, "ConnectAct", {QString(), text(name), QString(), QString()});
        // A refused name is a normal answer of -1 from ConnectAct, not a failed call.
        ASSERT_TRUE(outcome.ok) << name;
        EXPECT_EQ(outcome.value.toInt(), -1) << name;
        // Nothing is bound: a data request still has no account set.
        const CallOutcome login = call(*session, "Login", {QStringLiteral("SYS"), QString()});
        EXPECT_FALSE(login.ok) << name;
        // kNotBound shows that the refusal bound nothing, not even a set whose file is missing.
        EXPECT_EQ(login.error, text(messages::kNotBound)) << name;
    }
}

// A session may switch account sets until its file is first opened. After that, only the same set
// is accepted again.
TEST_F(SessionTest, BindingRules)
{
    // A row only set 002 has, so the fetch at the end can tell which file the session reads.
    exec("002", QStringLiteral("INSERT INTO CY_House (ID, MC) VALUES (1, 'only in 002')"));
    auto session = open();
    auto connect = [&](const char *name) {
        return call(*session, "ConnectAct",
                    {QStringLiteral("host"), text(name), QStringLiteral("u"), QStringLiteral("p")})
            .value.toInt();
    };
    EXPECT_EQ(connect("002"), 0);
    // Nothing is open yet: another set may still be chosen.
    EXPECT_EQ(connect("001"), 0);
    // Login is the first request here that opens the file; from now on the set is fixed.
    EXPECT_EQ(loginResult(*session, QStringLiteral("SYS"), QString()), QStringLiteral("ok"));
    EXPECT_EQ(connect("001"), 0);   // the same set again: nothing happens
    EXPECT_EQ(connect("002"), -1);  // another set while open
    // An empty result means the session still reads 001 after the refused switch to 002.
    const auto houses = session->fetch(QStringLiteral("pCY_House"), {}, {}, -1);
    ASSERT_TRUE(houses.ok) << houses.error.toStdString();
    EXPECT_TRUE(houses.packet.rows.isEmpty()) << "still bound to 001";
}

// ConnectAct does not look for the file: 999 has no folder and 998 a folder without its file, yet
// both bind with 0. The failure comes with the first request that needs the file and carries
// SQLite's own open error. No file is created along the way.
TEST_F(SessionTest, AMissingAccountSetIsTheErrorOfTheFirstRequest)
{
    ASSERT_TRUE(QDir(dataDir).mkdir(QStringLiteral("998")));  // a folder without its file
    for (const char *name : {"999", "998"}) {
        auto session = open();
        EXPECT_EQ(call(*session, "ConnectAct", {QString(), text(name), QString(), QString()}).value.toInt(), 0) << name;
        const CallOutcome login = call(*session, "Login", {QStringLiteral("SYS"), QString()});
        EXPECT_FALSE(login.ok) << name;
        EXPECT_TRUE(login.error.contains(QLatin1String("unable to open database file"))) << login.error.toStdString();
        const auto fetched =
            session->fetch(QStringLiteral("pTmp"), QStringLiteral("select uCode from AppUser"), {}, -1);
        EXPECT_FALSE(fetched.ok) << name;
        // Opening must not leave an empty database in place of the missing set.
        EXPECT_FALSE(QFileInfo::exists(accountPath(name))) << "never created by opening it";
    }
}

// ---------------------------------------------------------------------------------------
// Methods

TEST_F(SessionTest, GetAccountsTellsWhetherTheRegistryListsAnySet)
{
    // GetAccounts works before binding. It answers 0 while the registry's Act_ZQSys lists any set,
    // and -1 once the table is empty.
    auto session = open();
    EXPECT_EQ(call(*session, "GetAccounts").value.toInt(), 0);

    auto registry = direct(zq::schema::registryPath(dataDir));
    QString error;
    ASSERT_TRUE(registry->execScript(QStringLiteral("DELETE FROM Act_ZQSys"), &error));
    // The direct connection is closed before asking again, as the fixture does for every direct
    // access.
    registry.reset();
    EXPECT_EQ(call(*session, "GetAccounts").value.toInt(), -1);
}

// With the registry file gone, GetAccounts still answers normally with -1, and a dspAccounts fetch
// fails with SQLite's open error. Neither call creates the file again.
TEST_F(SessionTest, WithoutTheRegistryFileGetAccountsFailsAndNothingIsCreated)
{
    const QString registry = zq::schema::registryPath(dataDir);
    ASSERT_TRUE(QFile::remove(registry));
    auto session = open();
    const CallOutcome outcome = call(*session, "GetAccounts");
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.value.toInt(), -1);
    const auto fetched = session->fetch(QStringLiteral("dspAccounts"), {}, {}, -1);
    EXPECT_FALSE(fetched.ok);
    EXPECT_TRUE(fetched.error.contains(QLatin1String("unable to open database file"))) << fetched.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(registry));
}

// GetServerDate answers in yyyy-MM-dd and GetServerDateTime in yyyy-MM-dd HH:mm:ss. A fixed clock
// makes the exact text checkable.
TEST_F(SessionTest, ServerDatesInTheirTextForms)
{
    zq::sql::jet::setClockForTesting(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    auto session = open();  // before login too
    const CallOutcome date = call(*session, "GetServerDate");
    const CallOutcome dateTime = call(*session, "GetServerDateTime");
    // An invalid QDateTime restores the real clock before any check, so the fixed time cannot
    // reach the last call here or any later test.
    zq::sql::jet::setClockForTesting(QDateTime());
    EXPECT_EQ(date.value.toString(), QStringLiteral("2024-03-05"));
    EXPECT_EQ(dateTime.value.toString(), QStringLiteral("2024-03-05 07:08:09"));
    // The real clock, in the same form.
    const QString now = call(*session, "GetServerDateTime").value.toString();
    // The real clock can only be checked by its form: the text must parse back with the same
    // pattern.
    EXPECT_TRUE(QDateTime::fromString(now, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()) << now.toStdString();
}

TEST_F(SessionTest, TableNamesOfASmallAccountSet)
{
    // A set with one table, then two more: the names in the order the engine lists them.
    const QString path = accountPath("777");
    // Set 777 is made by hand: one AppUser table with a SYS row and an empty password, enough to
    // log in.
    ASSERT_TRUE(QDir(dataDir).mkdir(QStringLiteral("777")));
    QString error;
    ASSERT_TRUE(zq::schema::createDatabase(
        path,
        {QStringLiteral(
            "CREATE TABLE AppUser (ID INTEGER PRIMARY KEY, uCode TEXT, uName TEXT, uPassword TEXT, gID TEXT);"
            "INSERT INTO AppUser VALUES (1, 'SYS', 'admin', '', '');")},
        &error))
        << error.toStdString();
    {
        // The inner block ends this session before a direct connection changes the file's schema.
        auto session = loggedIn("777");
        const CallOutcome one = call(*session, "GetTableNames");
        ASSERT_TRUE(one.ok) << one.error.toStdString();
        EXPECT_EQ(one.value.toString(), QStringLiteral("AppUser"));
    }
    auto connection = direct(path);
    // AUTOINCREMENT makes SQLite create its own sqlite_sequence table, which GetTableNames lists
    // beside the tables made here.
    ASSERT_TRUE(connection->execScript(
        QStringLiteral("CREATE TABLE Log (ID INTEGER PRIMARY KEY AUTOINCREMENT, T TEXT); CREATE TABLE Zed (A TEXT);"),
        &error));
    connection.reset();
    auto session = loggedIn("777");
    // The names come as one string joined by '|', with no separator at either end.
    EXPECT_EQ(call(*session, "GetTableNames").value.toString(), QStringLiteral("AppUser|Log|sqlite_sequence|Zed"));
}

TEST_F(SessionTest, TableNamesOfTheTemplate)
{
    // The template's list must have AppUser first and include sqlite_sequence and CY_KDZB. It must
    // hold no empty name from a stray separator.
    auto session = loggedIn();
    const QStringList names = call(*session, "GetTableNames").value.toString().split(QLatin1Char('|'));
    EXPECT_EQ(names.value(0), QStringLiteral("AppUser")) << "the first table of the schema";
    EXPECT_TRUE(names.contains(QStringLiteral("sqlite_sequence")));
    EXPECT_TRUE(names.contains(QStringLiteral("CY_KDZB")));
    EXPECT_FALSE(names.contains(QString()));
    // One name per CREATE TABLE in the schema script, plus one for sqlite_sequence: N statements
    // give N + 1 names.
    EXPECT_EQ(names.size(), zq::schema::accountSql().count(QLatin1String("CREATE TABLE")) + 1);
}

TEST_F(SessionTest, SetFilter)
{
    // Two houses, so a filter's effect shows as one row instead of two.
    exec("001",
         QStringLiteral("INSERT INTO CY_House (ID, MC) VALUES (1, 'Hall'); "
                        "INSERT INTO CY_House (ID, MC) VALUES (2, 'Garden');"));
    auto session = loggedIn();
    // The filter names the dataset, not the provider; both argument forms are taken.
    const CallOutcome set =
        call(*session, "SetFilter", {QVariant(QVariantList{QStringLiteral("CY_House"), QStringLiteral("ID = 2")})});
    ASSERT_TRUE(set.ok) << set.error.toStdString();
    auto houses = session->fetch(QStringLiteral("pCY_House"), {}, {}, -1);
    ASSERT_TRUE(houses.ok) << houses.error.toStdString();
    ASSERT_EQ(houses.packet.rows.size(), 1);
    // The filter set on dataset CY_House applies to fetches through provider pCY_House, so only
    // the row with ID 2, "Garden", remains.
    EXPECT_EQ(houses.packet.rows.first().value(fieldIndex(houses.packet, "MC")).toString(), QStringLiteral("Garden"));

    // The dataset name matches in any letter case, and a null expression clears the filter.
    ASSERT_TRUE(call(*session, "SetFilter", {QStringLiteral("cy_house"), QString()}).ok);
    houses = session->fetch(QStringLiteral("pCY_House"), {}, {}, -1);
    EXPECT_EQ(houses.packet.rows.size(), 2) << "an empty expression switches the filter off";

    // An unknown dataset fails, and the error names it.
    const CallOutcome unknown = call(*session, "SetFilter", {QStringLiteral("NoSuchSet"), QStringLiteral("ID = 1")});
    EXPECT_FALSE(unknown.ok);
    EXPECT_TRUE(unknown.error.contains(QLatin1String("NoSuchSet"))) << unknown.error.toStdString();
    const CallOutcome byProvider = call(*session, "SetFilter", {QStringLiteral("pCY_House"), QStringLiteral("ID = 1")});
    EXPECT_FALSE(byProvider.ok) << "a provider's name is not its dataset's";
}

// fetch and execute report an unknown provider with the same exact text.
TEST_F(SessionTest, UnknownProvidersAreNamed)
{
    auto session = loggedIn();
    const auto fetched = session->fetch(QStringLiteral("pNothing"), {}, {}, -1);
    EXPECT_FALSE(fetched.ok);
    EXPECT_EQ(fetched.error, QStringLiteral("Provider not exported: pNothing"));
    EXPECT_EQ(session->execute(QStringLiteral("pNothing"), QStringLiteral("delete from BM"), {}).error,
              QStringLiteral("Provider not exported: pNothing"));
}

// Two sessions bound to different sets write the same ID into CY_House without conflict. Each
// reads back its own value, and a direct count of each file finds exactly one row.
TEST_F(SessionTest, TwoSessionsOnDifferentAccountSets)
{
    auto first = loggedIn("001");
    auto second = loggedIn("002");
    // :id and :mc are named parameters, bound from the map passed with each call.
    const QString insert = QStringLiteral("insert into CY_House (ID, MC) values (:id, :mc)");
    ASSERT_TRUE(first
                    ->execute(QStringLiteral("pTmp"), insert,
                              {{{QStringLiteral("id"), 1}, {QStringLiteral("mc"), QStringLiteral("one")}}, {}})
                    .ok);
    ASSERT_TRUE(second
                    ->execute(QStringLiteral("pTmp"), insert,
                              {{{QStringLiteral("id"), 1}, {QStringLiteral("mc"), QStringLiteral("two")}}, {}})
                    .ok);
    const QString read = QStringLiteral("select MC from CY_House");
    const auto seenByFirst = first->fetch(QStringLiteral("pTmp"), read, {}, -1);
    const auto seenBySecond = second->fetch(QStringLiteral("pTmp"), read, {}, -1);
    ASSERT_EQ(seenByFirst.packet.rows.size(), 1);
    ASSERT_EQ(seenBySecond.packet.rows.size(), 1);
    EXPECT_EQ(seenByFirst.packet.rows.first().value(0).toString(), QStringLiteral("one"));
    EXPECT_EQ(seenBySecond.packet.rows.first().value(0).toString(), QStringLiteral("two"));
    EXPECT_EQ(scalar("001", QStringLiteral("select count(*) from CY_House")).toInt(), 1);
    EXPECT_EQ(scalar("002", QStringLiteral("select count(*) from CY_House")).toInt(), 1);
}

// A fetch with a row limit leaves a cursor open, and fetchMore continues it. At the end it reports
// endOfData with cursor 0, after which the old cursor id is gone. closeCursor ends a cursor early.
TEST_F(SessionTest, CursorsContinueAndClose)
{
    // With the row the template already has, these make four. A limit of 2 therefore leaves two
    // rows for fetchMore, the last being ID 4.
    exec("001", QStringLiteral("INSERT INTO BM (ID, ParentCode, MC) VALUES (2, 1, 'a'), (3, 1, 'b'), (4, 1, 'c');"));
    auto session = loggedIn();
    auto first = session->fetch(QStringLiteral("pTmp"), QStringLiteral("select ID from BM order by ID"), {}, 2);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    ASSERT_EQ(first.packet.rows.size(), 2);
    ASSERT_FALSE(first.packet.endOfData);
    ASSERT_NE(first.packet.cursor, 0);
    // -1 asks for all remaining rows at once.
    const auto rest = session->fetchMore(first.packet.cursor, -1);
    ASSERT_TRUE(rest.ok) << rest.error.toStdString();
    ASSERT_EQ(rest.packet.rows.size(), 2);
    EXPECT_EQ(rest.packet.rows.last().value(0).toInt(), 4);
    EXPECT_TRUE(rest.packet.endOfData);
    EXPECT_EQ(rest.packet.cursor, 0);
    EXPECT_FALSE(session->fetchMore(first.packet.cursor, 1).ok) << "an ended query is gone";

    auto second = session->fetch(QStringLiteral("pTmp"), QStringLiteral("select ID from BM order by ID"), {}, 1);
    ASSERT_NE(second.packet.cursor, 0);
    // Closing a cursor that still had rows makes its id unknown to fetchMore.
    session->closeCursor(second.packet.cursor);
    EXPECT_FALSE(session->fetchMore(second.packet.cursor, 1).ok);
}

// ---------------------------------------------------------------------------------------
// Login and passwords

class LoginTest : public SessionTest {
protected:
    // Adds three users to set 001 beside the template's SYS, ID 1. W1 has a NULL password and
    // group (1); Cash has the plain password Abc and groups (1,3); Hash has an argon2id hash of pw
    // and no groups. Later tests count these four users.
    void SetUp() override
    {
        SessionTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it must be checked
        // here before going on.
        ASSERT_FALSE(HasFatalFailure());
        // The cheapest limits, the same the fixture's settings use.
        const auto hashed = zq::module::passwords::hash(QStringLiteral("pw"), 1, 64 * 1024);
        ASSERT_TRUE(hashed);
        exec("001",
             QStringLiteral("INSERT INTO AppUser (ID, uCode, uName, uPassword, gID) VALUES "
                            "(2, 'W1', 'waiter', NULL, '(1)'), "
                            "(3, 'Cash', 'cashier', 'Abc', '(1,3)'), "
                            "(4, 'Hash', 'hashed', '%1', '');")
                 .arg(*hashed));
    }
};

// Codes match without regard to letter case but are not trimmed. An unknown or empty code gives
// unknownCode; a known code with the wrong password gives wrongPassword.
TEST_F(LoginTest, CodesAndPasswords)
{
    struct Case {
        const char *code;
        const char *password;
        const char *result;
    };
    const Case cases[] = {
        {"SYS", "", "ok"},
        {"sys", "", "ok"},  // codes ignore letter case
        {"SYS", "x", "wrongPassword"},
        {"SYS ", "", "unknownCode"},
        {"nobody", "", "unknownCode"},
        {"", "", "unknownCode"},
        {"W1", "", "ok"},  // a NULL password is the empty one
        {"w1", "x", "wrongPassword"},
        {"Cash", "Abc", "ok"},  // a plain stored value matches exactly
        {"CASH", "Abc", "ok"},
        {"Cash", "abc", "wrongPassword"},
        {"Cash", "Abc ", "wrongPassword"},
        {"Hash", "pw", "ok"},
        {"Hash", "PW", "wrongPassword"},
        {"Hash", "", "wrongPassword"},
    };
    // One bound session serves every case, so each Login must be judged on its own, whatever the
    // one before returned.
    auto session = bound();
    for (const Case &c : cases)
        EXPECT_EQ(loginResult(*session, text(c.code), text(c.password)), text(c.result)) << c.code << "/" << c.password;
}

// The user map gives ID, uCode as stored rather than as typed, uName and gID, but not uPassword.
TEST_F(LoginTest, ASuccessfulLoginNamesTheUser)
{
    auto session = bound();
    const CallOutcome outcome = call(*session, "Login", {QStringLiteral("cash"), QStringLiteral("Abc")});
    ASSERT_TRUE(outcome.ok);
    const QVariantMap user = outcome.value.toMap();
    EXPECT_EQ(user.value(QStringLiteral("result")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(user.value(QStringLiteral("ID")).toLongLong(), 3);
    EXPECT_EQ(user.value(QStringLiteral("uCode")).toString(), QStringLiteral("Cash")) << "as stored";
    EXPECT_EQ(user.value(QStringLiteral("uName")).toString(), QStringLiteral("cashier"));
    EXPECT_EQ(user.value(QStringLiteral("gID")).toString(), QStringLiteral("(1,3)"));
    EXPECT_FALSE(user.contains(QStringLiteral("uPassword")));
}

// A failed Login ends the earlier one. A method that needs login is refused afterwards with
// kLoginRequired.
TEST_F(LoginTest, AFailedLoginEndsTheEarlierOne)
{
    auto session = bound();
    ASSERT_EQ(loginResult(*session, QStringLiteral("SYS"), QString()), QStringLiteral("ok"));
    ASSERT_TRUE(call(*session, "GetTableNames").ok);
    ASSERT_EQ(loginResult(*session, QStringLiteral("SYS"), QStringLiteral("guess")), QStringLiteral("wrongPassword"));
    EXPECT_EQ(call(*session, "GetTableNames").error, text(messages::kLoginRequired));
}

// SYS sets another user's password by ID. The stored value is an argon2id hash that does not
// contain the new text; the old plain password stops working and the new one logs in.
TEST_F(LoginTest, SysSetsPasswordsAsHashes)
{
    auto admin = loggedIn("001", "SYS");
    const CallOutcome set = call(*admin, "SetPassword", {3, QStringLiteral("New1")});
    ASSERT_TRUE(set.ok) << set.error.toStdString();
    EXPECT_EQ(set.value.toMap().value(QStringLiteral("result")).toString(), QStringLiteral("ok"));
    const QString stored = storedPassword("001", 3).toString();
    EXPECT_TRUE(stored.startsWith(QLatin1String("$argon2id$"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QLatin1String("New1")));

    // A second session logs in against what is now stored.
    auto session = bound();
    EXPECT_EQ(loginResult(*session, QStringLiteral("Cash"), QStringLiteral("Abc")), QStringLiteral("wrongPassword"));
    EXPECT_EQ(loginResult(*session, QStringLiteral("Cash"), QStringLiteral("New1")), QStringLiteral("ok"));

    // SYS may set its own password too, and an empty one is a password like any other.
    ASSERT_TRUE(call(*admin, "SetPassword", {1, QString()}).ok);
    // Even the empty password is stored as a hash, and empty text still logs in.
    EXPECT_TRUE(storedPassword("001", 1).toString().startsWith(QLatin1String("$argon2id$")));
    EXPECT_EQ(loginResult(*session, QStringLiteral("SYS"), QString()), QStringLiteral("ok"));

    // An ID with no user makes the call fail instead of answering ok.
    const CallOutcome unknown = call(*admin, "SetPassword", {99, QStringLiteral("x")});
    EXPECT_FALSE(unknown.ok);
}

// A user other than SYS gets kSysOnly, and the target's NULL password stays NULL.
TEST_F(LoginTest, OnlySysSetsPasswords)
{
    auto cashier = loggedIn("001", "Cash", "Abc");
    const CallOutcome outcome = call(*cashier, "SetPassword", {2, QStringLiteral("mine")});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, text(messages::kSysOnly));
    EXPECT_FALSE(storedPassword("001", 2).isValid()) << "unchanged";
    // "SYS" in any letter case is the administrator.
    exec("001", QStringLiteral("UPDATE AppUser SET uCode = 'sys' WHERE ID = 1"));
    auto admin = loggedIn("001", "SYS");
    EXPECT_TRUE(call(*admin, "SetPassword", {2, QStringLiteral("mine")}).ok);
}

// ChangePassword takes the old and the new password. A wrong old one is a normal answer of
// wrongPassword and changes nothing.
TEST_F(LoginTest, ChangePasswordChecksTheOldOne)
{
    auto cashier = loggedIn("001", "Cash", "Abc");
    const CallOutcome wrong = call(*cashier, "ChangePassword", {QStringLiteral("abc"), QStringLiteral("n2")});
    ASSERT_TRUE(wrong.ok) << wrong.error.toStdString();
    EXPECT_EQ(wrong.value.toMap().value(QStringLiteral("result")).toString(), QStringLiteral("wrongPassword"));
    // The plain stored value is untouched after the refused change.
    EXPECT_EQ(storedPassword("001", 3).toString(), QStringLiteral("Abc"));

    const CallOutcome changed = call(*cashier, "ChangePassword", {QStringLiteral("Abc"), QStringLiteral("n2")});
    ASSERT_TRUE(changed.ok) << changed.error.toStdString();
    EXPECT_EQ(changed.value.toMap().value(QStringLiteral("result")).toString(), QStringLiteral("ok"));
    // The new password is stored hashed, even though the old one was plain.
    EXPECT_TRUE(storedPassword("001", 3).toString().startsWith(QLatin1String("$argon2id$")));
    // Only the user's own row changed.
    EXPECT_EQ(storedPassword("001", 1).toString(), QString());
    EXPECT_FALSE(storedPassword("001", 2).isValid());

    // Against the hash from now on.
    EXPECT_EQ(call(*cashier, "ChangePassword", {QStringLiteral("Abc"), QStringLiteral("n3")})
                  .value.toMap()
                  .value(QStringLiteral("result"))
                  .toString(),
              QStringLiteral("wrongPassword"));
    EXPECT_EQ(call(*cashier, "ChangePassword", {QStringLiteral("n2"), QStringLiteral("n3")})
                  .value.toMap()
                  .value(QStringLiteral("result"))
                  .toString(),
              QStringLiteral("ok"));
    auto session = bound();
    // A fresh session logs in with the last password set.
    EXPECT_EQ(loginResult(*session, QStringLiteral("Cash"), QStringLiteral("n3")), QStringLiteral("ok"));
}

// ---------------------------------------------------------------------------------------
// Before login

TEST_F(LoginTest, WhatMayRunBeforeLogin)
{
    // Before login, the listed methods are refused with kLoginRequired, while GetAccounts and the
    // server dates answer. Fetches and executes are judged by what the statement would read or
    // write, not by the provider alone.
    auto session = bound();
    const QString refused = text(messages::kLoginRequired);

    for (const char *method : {"GetTableNames", "CompactDatabase", "SetFilter", "ChangePassword", "SetPassword"}) {
        // Arguments are passed so that each method is refused for lacking a login, not for missing
        // arguments.
        const CallOutcome outcome = call(*session, method, {QStringLiteral("CY_House"), QStringLiteral("x")});
        EXPECT_FALSE(outcome.ok) << method;
        EXPECT_EQ(outcome.error, refused) << method;
    }
    for (const char *method : {"GetAccounts", "GetServerDate", "GetServerDateTime"})
        EXPECT_TRUE(call(*session, method).ok) << method;

    struct Case {
        const char *provider;
        const char *statement;
        bool allowed;
    };
    // Allowed: the registry list, the version read, and reads of AppUser limited to ID, uCode and
    // uName or a count. Refused: any other AppUser column, even uPassword in a condition, and any
    // other table, even inside a subquery. Also refused: an empty statement on pTmp, and the table
    // providers whatever their statement.
    const Case fetches[] = {
        {"dspAccounts", "", true},
        {"dspAccounts", "select AccountNo, AccountName from Act_ZQSys", true},
        {"pAccountTemp", "select sName from VersionInfor where sName = 'zezeV1.6' and sVersion > 'V1.6'", true},
        {"pTmp", "select uCode, uName from AppUser", true},
        {"pTmp", "select ID,uCode,uName from appuser order by uCode", true},
        {"pTmp", "select count(*) from AppUser", true},
        {"pTmp", "select * from AppUser", false},
        {"pTmp", "select uCode, gID from AppUser", false},
        {"pTmp", "select uCode from AppUser where uPassword = ''", false},
        {"pTmp", "select MC from BM", false},
        {"pTmp", "select uCode from AppUser where ID in (select UserGroupNo from Sys_GroupFuncRight)", false},
        {"pTmp", "", false},
        {"pAppUser", "", false},
        {"pAppUser", "select uCode, uName from AppUser", false},
        {"pCY_House", "", false},
        {"pVersionInfor", "", false},
    };
    for (const Case &c : fetches) {
        const auto outcome = session->fetch(text(c.provider), text(c.statement), {}, -1);
        EXPECT_EQ(outcome.ok, c.allowed) << c.provider << ": " << c.statement << " -> " << outcome.error.toStdString();
        // Every refused fetch gives exactly kLoginRequired.
        if (!c.allowed) {
            EXPECT_EQ(outcome.error, refused) << c.provider << ": " << c.statement;
        }
    }
    // Only reads run before login; every write is refused. That includes the AccountName update of
    // Act_ZQSys through execute, which after login needs no right.
    const Case executes[] = {
        {"pAccountTemp", "select count(*) from VersionInfor", true},
        {"pTmp", "select uCode from AppUser", true},
        {"pAccountTemp", "delete from VersionInfor", false},
        {"pAccountTemp", "insert into Act_ZQSys (AccountNo, AccountName) values ('X1', 'x')", false},
        {"pAccountTemp", "update Act_ZQSys set AccountName = 'x'", false},
        {"dspAccounts", "delete from Act_ZQSys", false},
        {"pTmp", "delete from AppUser", false},
        {"pTmp", "update AppUser set uName = 'x'", false},
        {"pTmp", "insert into BM (ID, MC) values (9, 'x')", false},
    };
    for (const Case &c : executes) {
        const auto outcome = session->execute(text(c.provider), text(c.statement), {});
        EXPECT_EQ(outcome.ok, c.allowed) << c.provider << ": " << c.statement << " -> " << outcome.error.toStdString();
    }
    // The refused writes changed nothing: four users and two registry rows remain.
    EXPECT_EQ(scalar("001", QStringLiteral("select count(*) from AppUser")).toInt(), 4);
    EXPECT_EQ(rows(zq::schema::registryPath(dataDir), QStringLiteral("select count(*) from Act_ZQSys"))
                  .value(0)
                  .value(0)
                  .toInt(),
              2);

    // The user list is all the login box gets.
    const auto users = session->fetch(QStringLiteral("pTmp"),
                                      QStringLiteral("select ID, uCode, uName from AppUser order by ID"), {}, -1);
    ASSERT_TRUE(users.ok);
    // Ordered by ID, index 2 is the user with ID 3, Cash.
    ASSERT_EQ(users.packet.rows.size(), 4);
    EXPECT_EQ(users.packet.rows.at(2).value(1).toString(), QStringLiteral("Cash"));
}

// Before login, the only registry change allowed is the renaming of a set through dspAccounts: a
// Modify row that changes AccountName alone.
TEST_F(LoginTest, BeforeLoginTheRegistryMayOnlyBeRenamed)
{
    auto session = bound();
    const QString registry = zq::schema::registryPath(dataDir);
    auto accounts = session->fetch(QStringLiteral("dspAccounts"), {}, {}, -1);
    ASSERT_TRUE(accounts.ok) << accounts.error.toStdString();
    ASSERT_EQ(accounts.packet.rows.size(), 2);
    const int noField = fieldIndex(accounts.packet, "AccountNo");
    // The registry's row order is not assumed; the row of set 001 is looked up.
    const int row = accounts.packet.rows.at(0).value(noField).toString() == QLatin1String("001") ? 0 : 1;

    const auto renamed =
        session->apply(QStringLiteral("dspAccounts"), modify(accounts.packet, row, "AccountName", text("总店")), 0);
    ASSERT_TRUE(renamed.ok) << renamed.error.toStdString();
    EXPECT_EQ(renamed.result.failedCount, 0);
    EXPECT_EQ(rows(registry, QStringLiteral("select AccountName from Act_ZQSys where AccountNo = '001'"))
                  .value(0)
                  .value(0)
                  .toString(),
              text("总店"));

    // Fetched again, so the original rows carry the new name.
    accounts = session->fetch(QStringLiteral("dspAccounts"), {}, {}, -1);
    const QString refused = text(messages::kLoginRequired);
    struct Case {
        const char *what;
        ChangePacket delta;
    };
    // A changed AccountNo, a changed CompanyName, a new row and a deletion are each refused with
    // kLoginRequired.
    const Case cases[] = {
        {"a new code", modify(accounts.packet, row, "AccountNo", QStringLiteral("003"))},
        {"a new company", modify(accounts.packet, row, "CompanyName", QStringLiteral("x"))},
        {"a new set",
         insert(accounts.packet,
                {{QStringLiteral("AccountNo"), QStringLiteral("009")},
                 {QStringLiteral("AccountName"), QStringLiteral("x")}})},
        {"a deletion", remove(accounts.packet, row)},
    };
    for (const Case &c : cases) {
        const auto outcome = session->apply(QStringLiteral("dspAccounts"), c.delta, -1);
        EXPECT_FALSE(outcome.ok) << c.what;
        EXPECT_EQ(outcome.error, refused) << c.what;
    }
    // The rename through another statement's rows is no rename of the registry.
    ChangePacket disguised = modify(accounts.packet, row, "AccountName", QStringLiteral("y"));
    // This statement shows VersionInfor's sVersion under the name AccountName, so the column
    // called AccountName no longer comes from Act_ZQSys.AccountName.
    disguised.statement = QStringLiteral(
        "select CompanyCode, AccountNo, sVersion as AccountName, CompanyName from VersionInfor, Act_ZQSys");
    EXPECT_FALSE(session->apply(QStringLiteral("dspAccounts"), disguised, -1).ok);
    const ChangePacket viaTemp = modify(accounts.packet, row, "AccountName", QStringLiteral("z"));
    // The same rename sent through pAccountTemp instead of dspAccounts is refused too.
    EXPECT_FALSE(session->apply(QStringLiteral("pAccountTemp"), viaTemp, -1).ok);

    // Still two sets, and 001 keeps the name from the one allowed rename.
    EXPECT_EQ(rows(registry, QStringLiteral("select count(*) from Act_ZQSys")).value(0).value(0).toInt(), 2);
    EXPECT_EQ(rows(registry, QStringLiteral("select AccountName from Act_ZQSys where AccountNo = '001'"))
                  .value(0)
                  .value(0)
                  .toString(),
              text("总店"));
    // Account-set data is not written before login at all.
    EXPECT_FALSE(session->apply(QStringLiteral("pTmp"), ChangePacket{}, -1).ok);
}

// After login, inserting into or deleting from the registry needs the account-set right, while
// renaming through execute does not. SYS has the right. Another user has it through a group with a
// Sys_GroupFuncRight row for mnuAcount, or, matched by group name, an AppGroupMenu row for
// mnuAcount.
TEST_F(LoginTest, RegistryWritesAfterLoginNeedTheRight)
{
    // Group 3 holds the account-set command as the rights window grants it; group 5 through
    // the older menu table.
    exec("001",
         QStringLiteral(
             "INSERT INTO AppUserGroup (ID, gName, bmid) VALUES (3, 'managers', 1), (5, 'owners', 1);"
             "INSERT INTO Sys_GroupFuncRight (CompanyCode, UserGroupNo, FuncNodeNo, ObjectName, FuncItems)"
             "  VALUES ('ZQ', 3, '0103', 'mnuAcount', '');"
             "INSERT INTO Sys_GroupFuncRight (CompanyCode, UserGroupNo, FuncNodeNo, ObjectName, FuncItems)"
             "  VALUES ('ZQ', 1, '0101', 'mnuUser', '');"
             "INSERT INTO AppGroupMenu (gName, mName) VALUES ('owners', 'mnuAcount');"
             "INSERT INTO AppUser (ID, uCode, uName, uPassword, gID) VALUES (6, 'Own', 'owner', '', '(5)');"));
    const QString registry = zq::schema::registryPath(dataDir);
    struct Case {
        const char *code;
        const char *password;
        bool right;
    };
    // W1's group 1 holds only mnuUser and Hash has no group, so both are refused.
    const Case cases[] = {
        {"SYS", "", true},     {"Cash", "Abc", true},  // groups (1,3)
        {"Own", "", true},                             // group 5 by name
        {"W1", "", false},                             // group 1: other rights only
        {"Hash", "pw", false},                         // no groups
    };
    // Counts the successful inserts and moves only after one. Codes N10, N11 and N12 thus go to
    // the three allowed users, and the final count is 2 + added.
    int added = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        auto session = loggedIn("001", c.code, c.password);
        const auto accounts = session->fetch(QStringLiteral("dspAccounts"), {}, {}, -1);
        ASSERT_TRUE(accounts.ok) << accounts.error.toStdString();
        const QString code = QStringLiteral("N%1").arg(added + 10);
        const auto inserted = session->apply(
            QStringLiteral("dspAccounts"),
            insert(accounts.packet, {{QStringLiteral("AccountNo"), code}, {QStringLiteral("AccountName"), code}}), 0);
        // The delete matches no row, yet it still needs the right: the refusal follows from what
        // the statement would do.
        const auto executed = session->execute(QStringLiteral("pAccountTemp"),
                                               QStringLiteral("delete from VersionInfor where sName = 'none'"), {});
        const auto renamed = session->execute(
            QStringLiteral("pAccountTemp"),
            QStringLiteral("update Act_ZQSys set AccountName = AccountName where AccountNo = '002'"), {});
        EXPECT_TRUE(renamed.ok) << "renaming needs no right: " << renamed.error.toStdString();
        if (c.right) {
            EXPECT_TRUE(inserted.ok && inserted.result.failedCount == 0) << inserted.error.toStdString();
            EXPECT_TRUE(executed.ok) << executed.error.toStdString();
            ++added;
        } else {
            EXPECT_FALSE(inserted.ok);
            EXPECT_EQ(inserted.error, text(messages::kAccountRightRequired));
            EXPECT_FALSE(executed.ok);
            EXPECT_EQ(executed.error, text(messages::kAccountRightRequired));
        }
    }
    // Every allowed insert landed and no refused one did.
    EXPECT_EQ(rows(registry, QStringLiteral("select count(*) from Act_ZQSys")).value(0).value(0).toInt(), 2 + added);
}

// ---------------------------------------------------------------------------------------
// The stored password never reaches a client

TEST_F(LoginTest, NoFetchedRowCarriesAPassword)
{
    // Logged in as SYS, no fetch may return a password. uPassword reads as null inside queries as
    // well: every row still comes back, but any condition on the column, also in a subquery,
    // matches no row.
    auto session = loggedIn();
    struct Case {
        const char *provider;
        const char *statement;
        int expectedRows;
    };
    const Case cases[] = {
        {"pTmp", "select * from AppUser", 4},
        {"pAppUser", "", 4},
        {"pTmp", "select uPassword, (select max(uPassword) from AppUser) as m from AppUser", 4},
        {"pTmp", "select uCode from AppUser where uPassword = 'Abc'", 0},
        {"pTmp", "select uCode from AppUser where uPassword is not null", 0},
        {"pTmp", "select uCode from AppUser where uPassword like '$argon2%'", 0},
        {"pTmp", "select u.uCode from AppUser u where exists (select 1 from AppUser v where v.uPassword = 'Abc')", 0},
    };
    for (const Case &c : cases) {
        const auto outcome = session->fetch(text(c.provider), text(c.statement), {}, -1);
        ASSERT_TRUE(outcome.ok) << c.statement << ": " << outcome.error.toStdString();
        EXPECT_EQ(outcome.packet.rows.size(), c.expectedRows) << c.statement;
        for (const auto &row : outcome.packet.rows) {
            for (const QVariant &v : row) {
                const QString value = v.toString();
                // Neither the plain Abc nor any argon2 hash text may appear in any column of any
                // row.
                EXPECT_FALSE(value == QLatin1String("Abc") || value.startsWith(QLatin1String("$argon2")))
                    << c.statement << " gave " << value.toStdString();
            }
        }
    }
    // Reading user 3's uPassword as a blob succeeds but yields no value.
    const auto blob = session->fetchBlob(QStringLiteral("pAppUser"), QStringLiteral("AppUser"),
                                         {{QStringLiteral("ID"), 3}}, QStringLiteral("uPassword"), 0, -1);
    EXPECT_TRUE(blob.ok);
    EXPECT_FALSE(blob.value.isValid());
}

// Clients cannot write uPassword. execute refuses both the update and the insert, and apply must
// fail as a whole or count the row as failed.
TEST_F(LoginTest, NoClientWritesAPassword)
{
    auto session = loggedIn();
    for (const char *statement : {"update AppUser set uPassword = 'x' where ID = 2",
                                  "insert into AppUser (ID, uCode, uPassword) values (20, 'N', 'x')"}) {
        EXPECT_FALSE(session->execute(QStringLiteral("pTmp"), text(statement), {}).ok) << statement;
    }
    const auto users = session->fetch(QStringLiteral("pAppUser"), {}, {}, -1);
    ASSERT_TRUE(users.ok);
    int w1 = -1;
    for (int i = 0; i < users.packet.rows.size(); ++i) {
        if (users.packet.rows.at(i).value(fieldIndex(users.packet, "uCode")).toString() == QLatin1String("W1"))
            w1 = i;
    }
    ASSERT_GE(w1, 0);
    const auto modified =
        session->apply(QStringLiteral("pAppUser"), modify(users.packet, w1, "uPassword", QStringLiteral("x")), -1);
    // Either failure form is accepted, as long as the row is not written.
    EXPECT_TRUE(!modified.ok || modified.result.failedCount == 1) << "the row must fail";
    const auto added = session->apply(QStringLiteral("pAppUser"),
                                      insert(users.packet,
                                             {{QStringLiteral("ID"), 21},
                                              {QStringLiteral("uCode"), QStringLiteral("N2")},
                                              {QStringLiteral("uPassword"), QStringLiteral("x")}}),
                                      -1);
    EXPECT_TRUE(!added.ok || added.result.failedCount == 1) << "the row must fail";
    // W1's password is still NULL, and users 20 and 21 were never made, which scalar reports as
    // <no row>.
    EXPECT_FALSE(storedPassword("001", 2).isValid());
    EXPECT_EQ(storedPassword("001", 20).toString(), QStringLiteral("<no row>"));
    EXPECT_EQ(storedPassword("001", 21).toString(), QStringLiteral("<no row>"));

    // A new user without a password is how users are made.
    const auto plainUser = session->apply(QStringLiteral("pAppUser"),
                                          insert(users.packet,
                                                 {{QStringLiteral("ID"), 22},
                                                  {QStringLiteral("uCode"), QStringLiteral("N3")},
                                                  {QStringLiteral("uName"), QStringLiteral("new")}}),
                                          0);
    // The insert leaves uPassword unset, and the new user then logs in with the empty password
    // from a fresh session.
    ASSERT_TRUE(plainUser.ok) << plainUser.error.toStdString();
    EXPECT_EQ(plainUser.result.failedCount, 0);
    auto fresh = bound();
    EXPECT_EQ(loginResult(*fresh, QStringLiteral("N3"), QString()), QStringLiteral("ok"));
}

TEST_F(LoginTest, UsersWithPasswordsAreStillEdited)
{
    // The rows read with an empty password must still be found when written back: by key
    // (pAppUser) and by every column as read (a free-command provider).
    auto session = loggedIn();
    // pAppUser finds the row to update by key. pTmp with select * matches every column as it was
    // read, uPassword included.
    struct Case {
        const char *provider;
        const char *statement;
        const char *code;
        const char *newName;
    };
    const Case cases[] = {
        {"pAppUser", "", "Cash", "head cashier"},
        {"pTmp", "select * from AppUser", "Hash", "renamed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.provider);
        const auto users = session->fetch(text(c.provider), text(c.statement), {}, -1);
        ASSERT_TRUE(users.ok) << users.error.toStdString();
        int row = -1;
        for (int i = 0; i < users.packet.rows.size(); ++i) {
            if (users.packet.rows.at(i).value(fieldIndex(users.packet, "uCode")).toString() == text(c.code))
                row = i;
        }
        ASSERT_GE(row, 0);
        // The fetch statement goes with the packet; it is empty for pAppUser.
        ChangePacket delta = modify(users.packet, row, "uName", text(c.newName));
        delta.statement = text(c.statement);
        const auto applied = session->apply(text(c.provider), delta, 0);
        ASSERT_TRUE(applied.ok) << applied.error.toStdString();
        EXPECT_EQ(applied.result.failedCount, 0);
        EXPECT_EQ(scalar("001", QStringLiteral("select uName from AppUser where uCode = :c"),
                         {{{QStringLiteral("c"), text(c.code)}}, {}})
                      .toString(),
                  text(c.newName));
    }
    // Both passwords are as they were: the value read out for uPassword was not written back.
    EXPECT_EQ(storedPassword("001", 3).toString(), QStringLiteral("Abc"));
    EXPECT_TRUE(storedPassword("001", 4).toString().startsWith(QLatin1String("$argon2id$")));
}

// ---------------------------------------------------------------------------------------
// Compaction

QByteArray fileDigest(const QString &path)
{
    // SHA-256 of the whole file, or an empty array when it cannot be opened. A refused compaction
    // must leave the digest unchanged.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// CompactDatabase fails with kFileInUse while another session has the same set open. The file
// stays byte for byte as it was, and neither db1.db nor ZqData.$$$ appears in its folder.
TEST_F(LoginTest, CompactionIsRefusedWhileAnotherSessionHoldsTheFile)
{
    auto session = loggedIn();
    ASSERT_TRUE(session
                    ->execute(QStringLiteral("pTmp"),
                              QStringLiteral("insert into BM (ID, ParentCode, MC) values (7, 1, 'kept')"), {})
                    .ok);
    // Logging in reads AppUser, so this second session has 001 open.
    auto other = loggedIn();  // holds 001 open
    const QString path = accountPath("001");
    const QByteArray before = fileDigest(path);

    const CallOutcome outcome = call(*session, "CompactDatabase", {QStringLiteral("x"), QStringLiteral("y")});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, text(messages::kFileInUse));
    EXPECT_EQ(fileDigest(path), before);
    const QDir folder = QFileInfo(path).dir();
    EXPECT_FALSE(folder.exists(QStringLiteral("db1.db")));
    EXPECT_FALSE(folder.exists(QStringLiteral("ZqData.$$$")));
    // Both sessions go on.
    for (Session *s : {session.get(), other.get()}) {
        const auto kept = s->fetch(QStringLiteral("pTmp"), QStringLiteral("select MC from BM where ID = 7"), {}, -1);
        ASSERT_TRUE(kept.ok) << kept.error.toStdString();
        EXPECT_EQ(kept.packet.rows.value(0).value(0).toString(), QStringLiteral("kept"));
    }
    // A session of another set does not hold this one.
    other.reset();
    auto elsewhere = loggedIn("002");
    // Only sessions of the same set count: with a session on 002 and none other on 001, the
    // compaction succeeds.
    EXPECT_TRUE(call(*session, "CompactDatabase", {QString(), QString()}).ok);
}

// Readers a session keeps after reading a query to its end must not block a compaction. Both
// sessions read BM through, the second then ends, and the first compacts. None of the four side
// files is left, including the -wal and -shm files SQLite keeps beside a database in WAL mode.
TEST_F(LoginTest, ReadersKeptForEverySessionLetGoOfTheFileForACompaction)
{
    auto session = loggedIn();
    {
        // Queries read in packets to their end: their readers wait, shared, for the next query.
        auto other = loggedIn();
        for (Session *s : {session.get(), other.get()}) {
            const auto read =
                s->fetch(QStringLiteral("pTmp"), QStringLiteral("select ID from BM order by ID"), {}, 1000);
            ASSERT_TRUE(read.ok) << read.error.toStdString();
            // Cursor 0: the whole result fit the 1000-row packet, so no query stays open.
            EXPECT_EQ(read.packet.cursor, 0);
        }
    }
    const CallOutcome outcome = call(*session, "CompactDatabase", {QString(), QString()});
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    const QDir folder = QFileInfo(accountPath("001")).dir();
    for (const char *leftover : {"db1.db", "ZqData.$$$", "ZqData.db-wal", "ZqData.db-shm"})
        EXPECT_FALSE(folder.exists(QString::fromUtf8(leftover))) << leftover;
    // The session reads again after compacting.
    const auto after = session->fetch(QStringLiteral("pTmp"), QStringLiteral("select count(*) from BM"), {}, 10);
    ASSERT_TRUE(after.ok) << after.error.toStdString();
}

// Compaction copies every row, hashes included, and leaves no side file behind. It ends the
// session's open cursors but keeps its filters. The session reopens the file on its next request,
// and other sessions can open it too.
TEST_F(LoginTest, CompactionKeepsEveryRowAndLeavesNoBackup)
{
    auto session = loggedIn();
    // IDs 100 to 299 with MC "dept 0" to "dept 199". Deleting ID 200 and above leaves 100 rows,
    // and ID 150 is i = 50, so its MC is "dept 50".
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(
            session
                ->execute(
                    QStringLiteral("pTmp"), QStringLiteral("insert into BM (ID, ParentCode, MC) values (:id, 1, :mc)"),
                    {{{QStringLiteral("id"), 100 + i}, {QStringLiteral("mc"), QStringLiteral("dept %1").arg(i)}}, {}})
                .ok);
    }
    ASSERT_TRUE(session->execute(QStringLiteral("pTmp"), QStringLiteral("delete from BM where ID >= 200"), {}).ok);
    const QString hashBefore = storedPassword("001", 4).toString();
    // A filter set before the compaction, to show it survives the reconnection.
    ASSERT_TRUE(call(*session, "SetFilter", {QStringLiteral("Bm"), QStringLiteral("ID = 150")}).ok);
    // An open query of the session ends with the compaction.
    const auto open = session->fetch(QStringLiteral("pTmp"), QStringLiteral("select ID from BM order by ID"), {}, 1);
    ASSERT_NE(open.packet.cursor, 0);

    const CallOutcome outcome = call(*session, "CompactDatabase", {QStringLiteral("ignored"), QString()});
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    // A successful compaction answers 1.
    EXPECT_EQ(outcome.value.toInt(), 1);

    const QString path = accountPath("001");
    const QDir folder = QFileInfo(path).dir();
    EXPECT_TRUE(QFileInfo::exists(path));
    for (const char *leftover : {"db1.db", "ZqData.$$$", "ZqData.db-wal", "ZqData.db-shm", "db1.db-wal"})
        EXPECT_FALSE(folder.exists(QString::fromUtf8(leftover))) << leftover;
    EXPECT_EQ(scalar("001", QStringLiteral("select count(*) from BM where ID >= 100")).toInt(), 100);
    EXPECT_EQ(scalar("001", QStringLiteral("select MC from BM where ID = 150")).toString(), QStringLiteral("dept 50"));
    EXPECT_EQ(storedPassword("001", 4).toString(), hashBefore) << "hashes are copied like any value";
    EXPECT_EQ(rows(path, QStringLiteral("select count(*) from AppUser")).value(0).value(0).toInt(), 4);

    // The session reopens the compacted file on its next request and goes on.
    EXPECT_FALSE(session->fetchMore(open.packet.cursor, 1).ok);
    // The cursor opened before is gone; a new row, ID 1000, is written after the reopen.
    ASSERT_TRUE(session
                    ->execute(QStringLiteral("pTmp"),
                              QStringLiteral("insert into BM (ID, ParentCode, MC) values (1000, 1, 'after')"), {})
                    .ok);
    const auto after =
        session->fetch(QStringLiteral("pTmp"), QStringLiteral("select count(*) from BM where ID >= 100"), {}, -1);
    ASSERT_TRUE(after.ok) << after.error.toStdString();
    // The 100 kept rows plus ID 1000.
    EXPECT_EQ(after.packet.rows.value(0).value(0).toInt(), 101);
    EXPECT_EQ(call(*session, "GetTableNames").ok, true);
    const auto filtered = session->fetch(QStringLiteral("pBm"), {}, {}, -1);
    ASSERT_TRUE(filtered.ok) << filtered.error.toStdString();
    ASSERT_EQ(filtered.packet.rows.size(), 1) << "the filter outlives the connection";
    EXPECT_EQ(filtered.packet.rows.first().value(fieldIndex(filtered.packet, "MC")).toString(),
              QStringLiteral("dept 50"));
    // Another session opens it too.
    auto other = loggedIn("001", "Hash", "pw");
    // A second session logs in with the hash that was copied, and it reads the row written after
    // the compaction.
    EXPECT_EQ(other->fetch(QStringLiteral("pTmp"), QStringLiteral("select MC from BM where ID = 1000"), {}, -1)
                  .packet.rows.value(0)
                  .value(0)
                  .toString(),
              QStringLiteral("after"));
}

// The compacted file opens on its own once the session has ended, and it passes SQLite's integrity
// check.
TEST_F(LoginTest, TheCompactedFileIsWhole)
{
    auto session = loggedIn();
    ASSERT_TRUE(call(*session, "CompactDatabase", {QString(), QString()}).ok);
    session.reset();
    EXPECT_EQ(rows(accountPath("001"), QStringLiteral("select 1")).size(), 1);
    auto connection = direct(accountPath("001"));
    ASSERT_TRUE(connection);
    // integrity_check raises nothing through execScript: read its one row.
    sqlite3_stmt *statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(connection->handle(), "PRAGMA integrity_check", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)), "ok");
    // The statement is finalized before the connection is destroyed at the end of the scope.
    sqlite3_finalize(statement);
}

// ---------------------------------------------------------------------------------------
// Writers of one file take turns

TEST(FairLock, WaitersAreServedInTheOrderTheyCame)
{
    // FairLock must hand itself to waiters in the order they arrived. The main thread holds it
    // while five threads line up one by one, then lets go.
    zq::module::FairLock lock;
    std::vector<int> order;
    lock.lock();
    std::vector<std::thread> threads;
    // queued counts the holder and its waiters. Once thread i waits it reads i + 2: 2 for thread
    // 0, 6 for thread 4.
    for (int i = 0; i < 5; ++i) {
        threads.emplace_back([&, i] {
            lock.lock();
            // order is only touched while the lock is held, so it needs no other guard.
            order.push_back(i);
            lock.unlock();
        });
        // The next thread starts only once this one waits in line.
        while (lock.queued() != std::uint64_t(i + 2))
            std::this_thread::yield();
    }
    // Releasing the lock starts the handoffs; each thread unlocks for the next in line.
    lock.unlock();
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    // With every thread done, nobody holds or waits.
    EXPECT_EQ(lock.queued(), 0u);
}

// HashSlot limits how many password hashes run at once to concurrentHashes. Six threads hashing
// three times each must never have more than two inside.
TEST(HashSlots, NoMoreThanTheSettingRunAtOnce)
{
    ServerSettings settings;
    settings.concurrentHashes = 2;
    ServerState state(settings);
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 3; ++i) {
                // The slot is held for one pass of the loop, around the count and the hash.
                ServerState::Impl::HashSlot slot(state.impl());
                const int now = ++inside;
                int seen = most.load();
                // Raises most to now unless a larger value is already stored. On failure,
                // compare_exchange_weak reloads seen and the loop tries again.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {}
                // The hash itself runs while the slot is held.
                zq::module::passwords::hash(QStringLiteral("x"), 1, 256 * 1024);
                --inside;
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    // The peak inside any slot stayed within the setting, and every slot was released.
    EXPECT_LE(most.load(), 2);
    EXPECT_EQ(inside.load(), 0);
}

// Twenty sessions on set 001 each insert 25 rows from their own thread at the same time. The
// per-file write queue must let every insert through with one row affected.
TEST_F(SessionTest, ConcurrentWritersLoseNoRows)
{
    constexpr int kWriters = 20;
    constexpr int kRowsEach = 25;
    std::vector<std::unique_ptr<Session>> sessions;
    for (int i = 0; i < kWriters; ++i)
        sessions.push_back(loggedIn());
    // Each thread counts its failures in its own element, so no counter is shared between threads.
    std::vector<int> failures(kWriters, 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            for (int r = 0; r < kRowsEach; ++r) {
                const auto outcome = sessions[w]->execute(
                    QStringLiteral("pTmp"), QStringLiteral("insert into AppGroupMenu (gName, mName) values (:g, :m)"),
                    {{{QStringLiteral("g"), QStringLiteral("w%1").arg(w)},
                      {QStringLiteral("m"), QStringLiteral("r%1").arg(r)}},
                     {}});
                if (!outcome.ok || outcome.rowsAffected != 1)
                    ++failures[w];
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(failures[w], 0) << "writer " << w;
    // 20 × 25 = 500 rows and 500 distinct (gName, mName) pairs, so no row was lost or written
    // twice.
    EXPECT_EQ(scalar("001", QStringLiteral("select count(*) from AppGroupMenu")).toInt(), kWriters * kRowsEach);
    EXPECT_EQ(
        scalar("001", QStringLiteral("select count(*) from (select distinct gName, mName from AppGroupMenu)")).toInt(),
        kWriters * kRowsEach);
}

}  // namespace
