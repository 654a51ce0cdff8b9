// The administration's writes against the in-process server: a group's rights replaced in one
// transaction, a group deleted only while no user's group list names it, the company settings
// saved together with the audit operations their level count needs, and account sets created and
// deleted by the server.
#include "client/data/client_dataset.h"
#include "client/session/admin/account_set_admin.h"
#include "client/session/admin/group_rights.h"
#include "client/session/admin/system_settings.h"
#include "client/session/admin/users.h"
#include "common/codes.h"
#include "schema/schema.h"
#include "server/module/session.h"
#include "tests/clientdata/data_module_support.h"
#include "tests/server/wire_test_helpers.h"
#include "tests/support/server_fixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace zq::test {
namespace {

using zq::client::AccountSetAdmin;
using zq::client::ClientDataSet;
using zq::client::Grant;
using zq::client::GroupRights;
using zq::client::SettingsSave;

// Turns a UTF-8 literal into a QString; used both for SQL statements and for the expected texts.
QString q(const char *text) { return QString::fromUtf8(text); }

// Two clients share one server fixture: the raw connection 'admin' runs setup statements, and
// 'data', logged in through logIn, is the client-side data module the admin classes work on.
class AdminWritesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the server did not start, SetUp stops here, so no test touches admin or data without
        // a server.
        ASSERT_TRUE(fx.ok()) << fx.error();
        admin = fx.connectLoggedIn();
        ASSERT_TRUE(admin);
        logIn(data, fx);
    }

    void run(const char *statement)
    {
        // Statements go through execute under the name "pTmp". A refused statement fails the test
        // with the statement and the server's error.
        const ExecuteResult reply = admin->execute(QStringLiteral("pTmp"), q(statement));
        ASSERT_TRUE(reply.ok) << statement << ": " << reply.error;
    }

    // Rows of the account set, read past the server.
    QVector<QVariantList> rows(const char *sql)
    {
        // The account database file is opened directly, so checks see what the server committed
        // and not what the client holds.
        DbFile file(fx.accountDatabasePath());
        return file.rows(q(sql));
    }

    // Members are destroyed in reverse order, so data and admin disconnect before fx stops the
    // server.
    ServerFixture fx;
    std::unique_ptr<ClientConnection> admin;
    zq::client::TData data;
};

// ---- rights

TEST_F(AdminWritesTest, TheFunctionTreeCarriesTheGroupsGrants)
{
    // Two grants for group 1: one under company code ZQ, one under XX. Only the ZQ row may show as
    // granted.
    run("insert into Sys_GroupFuncRight values ('ZQ', 1, '0201', 'CGSHZB', 'Insert,Print', '2026-01-01')");
    run("insert into Sys_GroupFuncRight values ('XX', 1, '0101', 'mnuUser', '', '2026-01-01')");
    // The tree lists every function node for group 1, each with a granted flag and its granted
    // items.
    const QVector<zq::client::FunctionRow> nodes = GroupRights(data).functionTree(1);
    QStringList keys, granted;
    for (const auto &node : nodes) {
        keys << node.nodeNo;
        if (node.granted)
            granted << node.nodeNo + QLatin1Char('=') + node.funcItems;
    }
    // The tree starts at node "01" and also holds "0104", which has no ZQ grant, so nodes without
    // a grant are listed too.
    EXPECT_EQ(keys.first(), QStringLiteral("01"));
    EXPECT_TRUE(keys.contains(QStringLiteral("0104")));
    EXPECT_EQ(granted, QStringList{QStringLiteral("0201=Insert,Print")}) << "another company code does not count";
}

TEST_F(AdminWritesTest, ApplyingReplacesTheGroupsRowsAllOrNothing)
{
    // ZQ starts with node 0101 and XX with 0104. apply replaces only ZQ's group-1 rows with the
    // two it is given, and XX's row stays.
    run("insert into Sys_GroupFuncRight values ('ZQ', 1, '0101', 'mnuUser', '', '2026-01-01')");
    run("insert into Sys_GroupFuncRight values ('XX', 1, '0104', 'mnuPopedom', '', '2026-01-01')");
    GroupRights rights(data);
    const GroupRights::Result applied =
        rights.apply(1,
                     {{QStringLiteral("0102"), QStringLiteral("mnuSystemSet"), QString()},
                      {QStringLiteral("0201"), QStringLiteral("CGSHZB"), QStringLiteral("Insert,Print")}},
                     QStringLiteral("2026-12-16"));
    // The grant date given to apply is stored with a zero time part, as the expected rows show.
    ASSERT_TRUE(applied.done()) << applied.error;
    const char *grants = "select CompanyCode, UserGroupNo, FuncNodeNo, ObjectName, FuncItems, GrantDate from "
                         "Sys_GroupFuncRight order by CompanyCode, FuncNodeNo";
    const QVector<QVariantList> written = {
        {QStringLiteral("XX"), qint64(1), QStringLiteral("0104"), QStringLiteral("mnuPopedom"), QString(),
         QStringLiteral("2026-01-01 00:00:00")},
        {QStringLiteral("ZQ"), qint64(1), QStringLiteral("0102"), QStringLiteral("mnuSystemSet"), QString(),
         QStringLiteral("2026-12-16 00:00:00")},
        {QStringLiteral("ZQ"), qint64(1), QStringLiteral("0201"), QStringLiteral("CGSHZB"),
         QStringLiteral("Insert,Print"), QStringLiteral("2026-12-16 00:00:00")},
    };
    EXPECT_EQ(rows(grants), written);

    // A row the database refuses half-way: the group keeps every right it had.
    {
        DbFile file(fx.accountDatabasePath());
        // The trigger aborts the insert of node 0203, the second of two rows, after 0101 was
        // already inserted. The unchanged rows below show that the delete and both inserts roll
        // back together.
        file.exec(QStringLiteral("create trigger refuse_0203 before insert on Sys_GroupFuncRight "
                                 "when NEW.FuncNodeNo = '0203' begin select raise(abort, 'refused'); end"));
    }
    const GroupRights::Result refused = rights.apply(1,
                                                     {{QStringLiteral("0101"), QStringLiteral("mnuUser"), QString()},
                                                      {QStringLiteral("0203"), QStringLiteral("KCPDZB"), QString()}},
                                                     QStringLiteral("2026-12-17"));
    // The abort comes back as status Failed, not as an exception.
    EXPECT_EQ(refused.status, GroupRights::Result::Status::Failed);
    EXPECT_EQ(rows(grants), written);

    // Nothing checked: the group is left without rights (the other company's row stays).
    {
        DbFile file(fx.accountDatabasePath());
        file.exec(QStringLiteral("drop trigger refuse_0203"));
    }
    // An empty list deletes ZQ's group-1 rows and inserts none.
    ASSERT_TRUE(rights.apply(1, {}, QStringLiteral("2026-12-18")).done());
    // Only the XX row is left.
    EXPECT_EQ(rows(grants), QVector<QVariantList>{written.first()});
}

TEST_F(AdminWritesTest, AGroupNamedInAnyUsersListIsNotDeleted)
{
    run("insert into AppUserGroup (ID, gName, bmid) values (3, '夜班组', 1)");
    // Two groups: the user's gName is not the group's name, yet the user is in the group.
    run("insert into AppUser (ID, uCode, uName, gID, gName) values (2, 'W1', '王', '(1,3)', '管理组,夜班组')");
    run("insert into Sys_GroupFuncRight values ('ZQ', 1, '0101', 'mnuUser', '', '2026-01-01')");
    GroupRights rights(data);
    EXPECT_TRUE(rights.groupInUse(1));
    EXPECT_TRUE(rights.groupInUse(3));
    // Asked straight away (as when a user is put into it after the window looked): refused in the write.
    EXPECT_EQ(rights.deleteGroup(3).status, GroupRights::Result::Status::InUse);
    EXPECT_EQ(rights.deleteGroup(1).status, GroupRights::Result::Status::InUse);
    EXPECT_EQ(rows("select count(*) from AppUserGroup").value(0).value(0).toLongLong(), 2);
    EXPECT_EQ(rows("select count(*) from Sys_GroupFuncRight").value(0).value(0).toLongLong(), 1);

    // With W1 moved to group 3 only, group 1 is free. Deleting it also deletes its grant rows.
    run("update AppUser set gID = '(3)', gName = '夜班组' where ID = 2");
    EXPECT_FALSE(rights.groupInUse(1));
    const GroupRights::Result deleted = rights.deleteGroup(1);
    ASSERT_TRUE(deleted.done()) << deleted.error;
    EXPECT_EQ(rows("select ID from AppUserGroup"), QVector<QVariantList>{{qint64(3)}});
    EXPECT_EQ(rows("select count(*) from Sys_GroupFuncRight").value(0).value(0).toLongLong(), 0)
        << "its rights go with it";
}

TEST(GroupLists, AGroupIsNamedByItsIdInTheList)
{
    struct Case {
        const char *list;
        qint64 group;
        bool named;
    };
    // The ID must be a whole element of the parenthesised list. A space after the comma is
    // allowed; "13" and "31" do not name 3; a semicolon does not separate elements; an empty list
    // names no group.
    const Case cases[] = {
        {"(1,3)", 3, true},   {"(1, 3)", 3, true}, {"(13)", 3, false},  {"(3)", 3, true},
        {"(31,4)", 3, false}, {"", 3, false},      {"(1;3)", 3, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GroupRights::listsGroup(q(c.list), c.group), c.named) << c.list;
}

// ---- users

TEST(UserCodes, TheAdministratorsCodeBelongsToItsOwnRowOnly)
{
    const QString required = QString::fromUtf8(zq::code_messages::kUserCodeRequired);
    const QString reserved = QString::fromUtf8(zq::code_messages::kSysReserved);
    const QString fixed = QString::fromUtf8(zq::code_messages::kSysNotChangeable);
    struct Case {
        const char *code, *stored;
        QString refusal;
    };
    // The first argument is the code typed, the second the row's stored code. Blank or all-space
    // codes need a code. SYS in any case, with spaces, is reserved unless the row already is SYS.
    // A SYS row cannot take another code. Example: "" with stored "sys" gives the fixed message,
    // not the required one, so that check comes first. A long s is not read as the reserved code.
    const Case cases[] = {
        {"W1", "", QString()},     {" W1 ", "W2", QString()}, {"", "", required},     {"  ", "W1", required},
        {"sys", "", reserved},     {" SYS", "W1", reserved},  {"ſys", "", QString()}, {"SYS", "SYS", QString()},
        {"sys", "SYS", QString()}, {"ROOT", "SYS", fixed},    {"", "sys", fixed},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zq::client::userCodeRefusal(q(c.code), q(c.stored)), c.refusal) << c.code << " / " << c.stored;
    // Normalising trims the spaces and keeps the case.
    EXPECT_EQ(zq::client::normalUserCode(QStringLiteral(" W1 ")), QStringLiteral("W1"));
}

// ---- settings

TEST(SettingsRules, AuditOperationsAndMarginsInTheirStoredForms)
{
    // A level count n gives n-1 operations: IndexNo 041 onward, internal names Auditing2 to
    // Auditing<n>, and a display name from the numeral. Example: 4 gives 041, 042 and 043.
    EXPECT_TRUE(zq::client::auditOperations(1).isEmpty());
    EXPECT_EQ(zq::client::auditOperations(4),
              (QVector<zq::client::AuditOperation>{{QStringLiteral("041"), QStringLiteral("Auditing2"), q("二审")},
                                                   {QStringLiteral("042"), QStringLiteral("Auditing3"), q("三审")},
                                                   {QStringLiteral("043"), QStringLiteral("Auditing4"), q("四审")}}));
    const auto ten = zq::client::auditOperations(10);
    ASSERT_EQ(ten.size(), 9);
    EXPECT_EQ(ten.last(), (zq::client::AuditOperation{QStringLiteral("049"), QStringLiteral("Auditing10"), q("十审")}));
    EXPECT_EQ(zq::client::chineseNumeral(9), q("九"));
    // The numeral stops at ten; 11 gives an empty string.
    EXPECT_EQ(zq::client::chineseNumeral(11), QString());

    zq::client::TExcelPageSetup margins;
    // Six numbers joined by commas, without trailing zeros. Changing Top and Bottom to 2 changes
    // the first two values, and pageSetupFrom reads the text back into equal margins.
    EXPECT_EQ(zq::client::marginsText(margins), QStringLiteral("1.5,1.5,1,1,0.5,0.5"));
    margins.Top = 2;
    margins.Bottom = 2;
    EXPECT_EQ(zq::client::marginsText(margins), QStringLiteral("2,2,1,1,0.5,0.5"));
    EXPECT_EQ(zq::client::pageSetupFrom(zq::client::marginsText(margins)), margins) << "read back as written";
}

class SettingsSaveTest : public AdminWritesTest {
protected:
    // The CompanyInfo row is opened on first use and reused afterward, so edits stay pending
    // between calls.
    ClientDataSet &settings()
    {
        ClientDataSet &row = data.CompanyInfo();
        if (!row.isActive())
            row.open();
        return row;
    }

    // Puts the new level count, and a company name if one is given, into the local row. The save
    // gets the new count only when it differs from 'from', so an unchanged count does not rebuild
    // the operations.
    SettingsSave::Result saveLevels(int from, int to, const QString &company = QString())
    {
        ClientDataSet &row = settings();
        row.edit();
        row.setValue(QStringLiteral("fAuditNum"), to);
        if (!company.isEmpty())
            row.setValue(QStringLiteral("fCompanyName"), company);
        row.post();
        return SettingsSave::save(data, row, from != to ? std::optional<int>(to) : std::nullopt);
    }

    QVector<QVariantList> generated()
    {
        // Only rows whose IndexNo starts with 04 are the generated audit operations.
        return rows("select IndexNo, FuncItemNo, FuncItemName from Sys_FuncItem where IndexNo like '04%' "
                    "order by IndexNo");
    }
};

TEST_F(SettingsSaveTest, ANewLevelCountRebuildsTheAuditOperationsWithTheRow)
{
    // Going from 1 to 4 levels writes three operations and the row in one save.
    ASSERT_EQ(saveLevels(1, 4, q("老王饭庄")).status, SettingsSave::Result::Status::Saved);
    EXPECT_EQ(generated(),
              (QVector<QVariantList>{{QStringLiteral("041"), QStringLiteral("Auditing2"), q("二审")},
                                     {QStringLiteral("042"), QStringLiteral("Auditing3"), q("三审")},
                                     {QStringLiteral("043"), QStringLiteral("Auditing4"), q("四审")}}));
    EXPECT_EQ(rows("select fAuditNum, fCompanyName from CompanyInfo"),
              (QVector<QVariantList>{{qint64(4), q("老王饭庄")}}));
    // After saving, the local row holds no pending changes; it matches what the server wrote.
    EXPECT_FALSE(settings().hasChanges()) << "the row holds what the server wrote";

    ASSERT_EQ(saveLevels(4, 10).status, SettingsSave::Result::Status::Saved);
    ASSERT_EQ(generated().size(), 9);
    EXPECT_EQ(generated().last(), (QVariantList{QStringLiteral("049"), QStringLiteral("Auditing10"), q("十审")}));

    // Going from 10 to 1 removes all nine generated operations. The count of 5 shows the other
    // Sys_FuncItem rows were kept.
    ASSERT_EQ(saveLevels(10, 1).status, SettingsSave::Result::Status::Saved);
    EXPECT_TRUE(generated().isEmpty()) << "one level: the generated operations go, none come";
    EXPECT_EQ(rows("select count(*) from Sys_FuncItem").value(0).value(0).toLongLong(), 5)
        << "the operations that were not generated stay";
}

TEST_F(SettingsSaveTest, AStockLedgerRowRefusesANewLevelCountAndTheWholeSave)
{
    // One row in Inv_ItemList makes the ledger non-empty. A changed level count is then refused,
    // and so is the company name saved with it.
    run("insert into Inv_ItemList (RQ, BillType, Flag, DJBH, HPID, HH, SL, DJ, JE, CKID) "
        "values ('2026-12-01', 'CS', 1, 'CS2026120001', 1, 1, 1, 1, 1, 1)");
    const SettingsSave::Result refused = saveLevels(1, 3, q("新名字"));
    EXPECT_EQ(refused.status, SettingsSave::Result::Status::LedgerNotEmpty);
    EXPECT_TRUE(generated().isEmpty());
    EXPECT_EQ(rows("select fAuditNum, fCompanyName from CompanyInfo"), (QVector<QVariantList>{{qint64(1), QString()}}))
        << "nothing of the row either";
    // The client row keeps its pending edits, so the window does not lose what was typed.
    EXPECT_TRUE(settings().hasChanges()) << "the window keeps what was typed";

    // The same level count saves, ledger or not.
    settings().cancelUpdates();
    EXPECT_EQ(saveLevels(1, 1, q("新名字")).status, SettingsSave::Result::Status::Saved);
    EXPECT_EQ(rows("select fCompanyName from CompanyInfo"), QVector<QVariantList>{{q("新名字")}});
}

// ---- account sets

TEST_F(AdminWritesTest, ASetIsCreatedBoundElsewhereRefusedReleasedAndDeleted)
{
    AccountSetAdmin sets(data);
    // Creating a set makes a folder under the data directory named by its code, holding the set's
    // database file. The same code again gives CodeInUse.
    const AccountSetAdmin::Result made = sets.create(QStringLiteral("003"), q("三号店"), q("老王饭庄三号店"));
    ASSERT_EQ(made.outcome, AccountSetAdmin::Outcome::Done) << made.error;
    const QString folder = QDir(fx.dataDir()).filePath(QStringLiteral("003"));
    EXPECT_TRUE(QFileInfo(fx.accountDatabasePath(QStringLiteral("003"))).isFile());
    EXPECT_EQ(sets.create(QStringLiteral("003"), q("又一个"), QString()).outcome, AccountSetAdmin::Outcome::CodeInUse);

    {
        // A second client is bound to set 003. While it stays bound, removal is refused with InUse
        // and the folder stays.
        zq::client::TData other;
        other.setHost(serverAddress(fx));
        other.connect();
        ASSERT_EQ(other.ConnectAct(QString(), QStringLiteral("003")), 0);
        EXPECT_EQ(sets.remove(QStringLiteral("003")).outcome, AccountSetAdmin::Outcome::InUse);
        EXPECT_TRUE(QFileInfo(folder).isDir());
        other.disconnect();
    }
    // The server ends the second session only after the disconnect, so the test polls for up to 30
    // seconds until just the fixture's two sessions are left.
    const QDeadlineTimer deadline(30000);
    while (fx.state().sessionCount() > 2 && !deadline.hasExpired())
        QThread::msleep(10);
    ASSERT_EQ(fx.state().sessionCount(), 2);

    const AccountSetAdmin::Result removed = sets.remove(QStringLiteral("003"));
    ASSERT_EQ(removed.outcome, AccountSetAdmin::Outcome::Done) << removed.error;
    EXPECT_FALSE(QFileInfo::exists(folder));
    // A set already removed is Unknown. Set 001 is refused because this session itself is bound to
    // it.
    EXPECT_EQ(sets.remove(QStringLiteral("003")).outcome, AccountSetAdmin::Outcome::Unknown);
    EXPECT_EQ(sets.remove(QStringLiteral("001")).outcome, AccountSetAdmin::Outcome::InUse) << "this session's own set";
}

TEST(AccountCodes, LettersAndDigitsOnly)
{
    // Only letters and digits pass. Empty codes, dots, slashes, backslashes, spaces and Chinese
    // characters are refused.
    for (const char *good : {"01A", "a", "Z9"})
        EXPECT_TRUE(AccountSetAdmin::isValidCode(q(good))) << good;
    for (const char *bad : {"", "01.A", "a\\b", "a/b", "..", "分店", "0 1"})
        EXPECT_FALSE(AccountSetAdmin::isValidCode(q(bad))) << bad;
    // A 51-character code is refused even though it holds only letters.
    EXPECT_FALSE(AccountSetAdmin::isValidCode(QString(51, QLatin1Char('a'))));
}

}  // namespace
}  // namespace zq::test
