/*
 * Runs TSystemFunctionRight against a live server fixture whose template data is extended in SetUp
 * with a small department tree, groups and users. logIn repeats the login order: company settings
 * first, then the user, then the user's department scope, all read through the one shared query
 * dataset. The tests then read menu rights, per-object operation rights and audit levels,
 * department subtrees and name lists, and the SQL fragments that narrow warehouse, department and
 * employee lists when data rights are on. Several fragments are run back through column to prove
 * that they are valid statements and return the expected rows.
 */
#include "client/session/core/system_function_right.h"

#include "client/data/client_dataset.h"
#include "client/session/core/session_records.h"
#include "tests/support/server_fixture.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace zq::client;

namespace {

// Converts UTF-8 literals, which hold the Chinese names and codes, to QString.
QString q(const char *text) { return QString::fromUtf8(text); }

// Used where the rights come back in an order the tests do not fix, so only membership is
// compared.
QSet<QString> asSet(const QStringList &list) { return QSet<QString>(list.begin(), list.end()); }

// The four administration commands whose menu right every menu() call reports.
const QStringList kAdministrationCommands = {q("mnuUser"), q("mnuSystemSet"), q("mnuAcount"), q("mnuPopedom")};

// The template's department 1 总部 and group 1 管理组 (department 1), and beside them:
//
//   1 总部 ─┬─ 2 厨房 ── 4 冷菜间          5 酒吧, whose parent 99 was deleted
//           └─ 3 前厅 ── 6 O'Hara's 包间
//
//   groups: 2 厨师组 (2), 3 服务组 (3), 4 酒吧组 (5)
//   users:  001 in (2), 002 in (1,3), 003 in (4)
class RightsTest : public ::testing::Test {
protected:
    // An ASSERT here stops the test before any seed data is inserted, so a fixture that failed to
    // start or log in gives one clear failure.
    void SetUp() override
    {
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        connection = fx.connectLoggedIn();
        ASSERT_TRUE(connection);
        query = std::make_unique<ClientDataSet>(q("Tmp"), connection.get(), q("pTmp"));
        query->setPacketRecords(-1);

        run("insert into BM (ID, ParentCode, MC, ZT) values (2, 1, '厨房', 0)");
        run("insert into BM (ID, ParentCode, MC, ZT) values (3, 1, '前厅', 0)");
        run("insert into BM (ID, ParentCode, MC, ZT) values (4, 2, '冷菜间', 0)");
        // Department 5 names parent 99, which no row has, so it hangs under no other department.
        run("insert into BM (ID, ParentCode, MC, ZT) values (5, 99, '酒吧', 0)");
        // Doubled quotes in the SQL literal store a name containing two single quotes, which
        // DepartmentNames must double again when it builds its list.
        run("insert into BM (ID, ParentCode, MC, ZT) values (6, 3, 'O''Hara''s 包间', 0)");
        run("insert into AppUserGroup (ID, gName, bmid) values (2, '厨师组', 2)");
        run("insert into AppUserGroup (ID, gName, bmid) values (3, '服务组', 3)");
        run("insert into AppUserGroup (ID, gName, bmid) values (4, '酒吧组', 5)");
        run("insert into AppUser (ID, uCode, uName, gID, gName) values (2, '001', '厨师', '(2)', '厨师组')");
        // User 002 belongs to groups 1 and 3, so its scope and rights come from both.
        run("insert into AppUser (ID, uCode, uName, gID, gName) values (3, '002', '领班', '(1,3)', '管理组,服务组')");
        run("insert into AppUser (ID, uCode, uName, gID, gName) values (4, '003', '调酒师', '(4)', '酒吧组')");
    }

    // Runs one statement on the shared connection and reports the statement text with the server's
    // error when it fails.
    void run(const char *statement)
    {
        auto reply = connection->execute(q("pTmp"), q(statement));
        ASSERT_TRUE(reply.ok) << statement << ": " << reply.error.toStdString();
    }

    // Inserts one Sys_GroupFuncRight row with bound values; the node column is N followed by the
    // group number, and funcItems defaults to empty, granting the object without any operation
    // items.
    void grant(int group, const char *objectName, const char *funcItems = "")
    {
        auto reply = connection->execute(
            q("pTmp"), q("insert into Sys_GroupFuncRight values ('ZQ', :g, :node, :object, :items, '2026-12-16')"),
            {{q("g"), group},
             {q("node"), q("N%1").arg(group)},
             {q("object"), q(objectName)},
             {q("items"), q(funcItems)}});
        ASSERT_TRUE(reply.ok) << reply.error.toStdString();
    }

    // One column of a statement's rows, as text.
    QStringList column(const QString &statement, const char *field)
    {
        ClientDataSet rows(q("rows"), connection.get(), q("pTmp"));
        rows.setPacketRecords(-1);
        rows.setCommandText(statement);
        rows.open();
        QStringList values;
        for (rows.first(); !rows.eof(); rows.next())
            values.append(rows.asString(q(field)));
        return values;
    }

    // The login and the main window's creation, for a user of the fixture.
    void logIn(TSystemFunctionRight &rights, const char *code, const char *groups)
    {
        rights.LoadCompanySettings(*query);
        rights.SetUser(q("0"), q(code), q(code), q(groups));
        rights.LoadUserScope(q(code), q(groups), *query);
    }

    // Maps each administration command to MenuCommandRight; nullopt means the command is not
    // restricted at all, while false means it is hidden.
    QMap<QString, std::optional<bool>> menu(const TSystemFunctionRight &rights)
    {
        QMap<QString, std::optional<bool>> answers;
        for (const QString &command : kAdministrationCommands)
            answers.insert(command, rights.MenuCommandRight(command));
        return answers;
    }

    zq::test::ServerFixture fx;
    std::unique_ptr<zq::ClientConnection> connection;
    std::unique_ptr<ClientDataSet> query;
};

// With no rights rows, user 001 gets false for each administration command and nullopt for a
// command outside that set; SYS, matched without case and in no group, gets nullopt for all of
// them even after group 1 is granted mnuUser, and keeps the unrestricted department subqueries.
TEST_F(RightsTest, WithoutRightsRowsTheAdministrationCommandsAreOffButSysKeepsThem)
{
    TSystemFunctionRight user;
    logIn(user, "001", "(2)");
    EXPECT_TRUE(user.GrantedObjects().isEmpty());
    for (const QString &command : kAdministrationCommands)
        EXPECT_EQ(user.MenuCommandRight(command), false) << command.toStdString();
    EXPECT_EQ(user.MenuCommandRight(q("actChangePassword")), std::nullopt);  // "更换密码" is for everyone

    grant(1, "mnuUser");  // SYS is in no group at all; rights rows change nothing for it either
    for (const char *code : {"SYS", "sys"}) {
        TSystemFunctionRight sys;
        logIn(sys, code, "");
        for (const QString &command : kAdministrationCommands)
            EXPECT_EQ(sys.MenuCommandRight(command), std::nullopt) << code << " " << command.toStdString();
        EXPECT_EQ(sys.DepartmentIDs(), q(" select id from bm "));
        EXPECT_EQ(sys.DepartmentNames(*query), q(" select mc from bm "));
    }
}

// Only the rows of the user's own group count, wherever they fall among other groups' rows, so
// user 001 in group 2 gets mnuUser alone in each of the three row orders.
TEST_F(RightsTest, AGroupGrantedOnlyMnuUserEnablesExactlyUserManagement)
{
    // The granted row alone; first of several (the others another group's); after another group's.
    struct Case {
        const char *name;
        std::vector<std::pair<int, const char *>> rows;
    };
    const Case cases[] = {
        {"only row", {{2, "mnuUser"}}},
        {"first row returned", {{2, "mnuUser"}, {3, "mnuSystemSet"}, {1, "mnuPopedom"}}},
        {"after other groups' rows", {{3, "mnuAcount"}, {2, "mnuUser"}}},
    };
    for (const Case &c : cases) {
        run("delete from Sys_GroupFuncRight");
        for (const auto &[group, object] : c.rows)
            grant(group, object);
        TSystemFunctionRight rights;
        logIn(rights, "001", "(2)");
        EXPECT_EQ(rights.GrantedObjects(), QStringList({q("mnuUser")})) << c.name;
        const QMap<QString, std::optional<bool>> expected = {
            {q("mnuUser"), true}, {q("mnuSystemSet"), false}, {q("mnuAcount"), false}, {q("mnuPopedom"), false}};
        EXPECT_EQ(menu(rights), expected) << c.name;
    }
}

// Granted objects are the union over every group in the list (1 and 3), and the row for group 2
// adds nothing.
TEST_F(RightsTest, AUserInGroupsOneAndThreeHasTheUnionOfTheirObjects)
{
    grant(1, "mnuUser");
    grant(1, "mnuAcount");
    grant(3, "mnuSystemSet");
    grant(2, "mnuPopedom");  // a group the user is not in
    TSystemFunctionRight rights;
    logIn(rights, "002", "(1,3)");
    EXPECT_EQ(asSet(rights.GrantedObjects()), QSet<QString>({q("mnuUser"), q("mnuAcount"), q("mnuSystemSet")}));
    const QMap<QString, std::optional<bool>> expected = {
        {q("mnuUser"), true}, {q("mnuSystemSet"), true}, {q("mnuAcount"), true}, {q("mnuPopedom"), false}};
    EXPECT_EQ(menu(rights), expected);
}

// The items text is split at commas: Insert sets CanInsert, and Auditing2 sets CanAudit with audit
// level 2, while group 3's Delete and Print stay off for a user asked about group 2.
TEST_F(RightsTest, InsertAndAuditing2GiveInsertAndAuditAtLevelTwoOnly)
{
    grant(2, "frmCGSH", "Insert,Auditing2");
    grant(3, "frmCGSH", "Delete,Print");  // another group's: not the user's
    TSystemFunctionRight rights;
    rights.LoadObjectRights(q("(2)"), q("001"), *query, q("frmCGSH"));
    EXPECT_TRUE(rights.CanInsert());
    EXPECT_FALSE(rights.CanDelete());
    EXPECT_TRUE(rights.CanAudit());
    EXPECT_FALSE(rights.CanUnAudit());
    EXPECT_FALSE(rights.CanPrint());
    EXPECT_EQ(rights.AuditLevels(), q("2"));

    // CheckAuditLevel answers whether the level is among the granted ones and stores that answer
    // in CanAudit, so asking level 1 turns CanAudit off and asking level 2 turns it back on.
    EXPECT_FALSE(rights.CheckAuditLevel(q("001"), 1));
    EXPECT_FALSE(rights.CanAudit());  // the answer becomes CanAudit
    EXPECT_TRUE(rights.CheckAuditLevel(q("001"), 2));
    EXPECT_TRUE(rights.CanAudit());
    EXPECT_FALSE(rights.CheckAuditLevel(q("001"), 3));

    // Another object asked next: its own rights, nothing left over from the last.
    rights.LoadObjectRights(q("(2)"), q("001"), *query, q("frmXSKD"));
    // Every call to LoadObjectRights starts from default OperationRights, so an object with no
    // rows leaves nothing from the previous object.
    EXPECT_EQ(rights.Operations(), OperationRights{});

    // Both groups of a user count.
    rights.LoadObjectRights(q("(2,3)"), q("001"), *query, q("frmCGSH"));
    // Groups 2 and 3 together give insert, delete, audit and print but no unaudit, with the level
    // list still 2.
    EXPECT_EQ(rights.Operations(), (OperationRights{true, true, true, false, true, q("2")}));

    // "SYS" may do everything, at every level, with or without rows.
    for (const char *object : {"frmCGSH", "frmXSKD"}) {
        // The code Sys with no groups gets every operation, and every level from 1 to 10 passes
        // CheckAuditLevel for SYS.
        rights.LoadObjectRights(QString(), q("Sys"), *query, q(object));
        EXPECT_TRUE(rights.CanInsert() && rights.CanDelete() && rights.CanAudit() && rights.CanUnAudit()
                    && rights.CanPrint())
            << object;
        for (int level = 1; level <= 10; ++level)
            EXPECT_TRUE(rights.CheckAuditLevel(q("SYS"), level)) << level;
    }
}

// The object name containing a quote matches its row exactly, and a name shaped like a condition
// matches no row, so it grants nothing.
TEST_F(RightsTest, ObjectNamesAreBoundNotSpliced)
{
    grant(2, "frm'X", "Insert");
    TSystemFunctionRight rights;
    rights.LoadObjectRights(q("(2)"), q("001"), *query, q("frm'X"));
    EXPECT_TRUE(rights.CanInsert());
    rights.LoadObjectRights(q("(2)"), q("001"), *query, q("x' or '1'='1"));
    EXPECT_FALSE(rights.CanInsert());
}

// DepartmentSubtree returns the department and all rows under it, joined by commas: 1 gives
// 1,2,3,4,6 without 5, whose parent 99 is missing; 99 itself gives an empty text; 5 gives only
// itself; the MC field yields quoted names instead of IDs.
TEST_F(RightsTest, ADepartmentUnderADeletedParentIsOutsideEverySubtree)
{
    TSystemFunctionRight rights;
    EXPECT_EQ(rights.DepartmentSubtree(q("1"), q("ID"), *query), q("1,2,3,4,6"));
    EXPECT_EQ(rights.DepartmentSubtree(q("2"), q("ID"), *query), q("2,4"));
    EXPECT_EQ(rights.DepartmentSubtree(q("99"), q("ID"), *query), QString());
    EXPECT_EQ(rights.DepartmentSubtree(q("5"), q("ID"), *query), q("5"));  // itself still
    EXPECT_EQ(rights.DepartmentSubtree(q("2"), q("MC"), *query), q("'厨房','冷菜间'"));

    // Its group's scope is that department alone.
    logIn(rights, "003", "(4)");
    // Group 4's department is 5, so the scope is that department alone and it is also the group
    // department.
    EXPECT_EQ(rights.DepartmentIDs(), q("5"));
    EXPECT_EQ(rights.GroupDepartment(), q("5"));
}

// The scope concatenates each stored group's subtree in order without removing repeats: group 1
// gives 1,2,3,4,6 and group 3 gives 3,6; GroupDepartment is the department of the last group, 3.
TEST_F(RightsTest, DepartmentScopeFollowsTheStoredGroupsInOrder)
{
    TSystemFunctionRight rights;
    logIn(rights, "002", "(1,3)");
    // Group 1 (总部: everything but 5), then group 3 (前厅); IDs may repeat.
    EXPECT_EQ(rights.DepartmentIDs(), q("1,2,3,4,6,3,6"));
    EXPECT_EQ(rights.GroupDepartment(), q("3"));
    // Without the data-rights setting the lists stay whole.
    EXPECT_EQ(column(q("select ID from ") + rights.WarehouseTable() + q(" order by ID"), "ID"), QStringList({q("1")}));
}

TEST_F(RightsTest, DepartmentNamesDoubleTheirQuotesAndWorkInAStatement)
{
    TSystemFunctionRight rights;
    logIn(rights, "002", "(1,3)");
    const QString names = rights.DepartmentNames(*query);
    // The names cover the group department's subtree (3 and 6), not the whole ID list, and every
    // quote inside a name is doubled.
    EXPECT_EQ(names, q("'前厅','O''Hara''s 包间'"));
    EXPECT_EQ(column(q("select ID from BM where MC in (") + names + q(") order by ID"), "ID"),
              QStringList({q("3"), q("6")}));

    // Computed once: a department added now shows at the next scope only.
    run("insert into BM (ID, ParentCode, MC, ZT) values (7, 3, '大堂', 0)");
    // DepartmentNames returns the list computed at the last LoadUserScope, so department 7 added
    // under 3 appears only after the scope is loaded again.
    EXPECT_EQ(rights.DepartmentNames(*query), names);
    rights.LoadUserScope(q("002"), q("(1,3)"), *query);
    EXPECT_EQ(rights.DepartmentNames(*query), q("'前厅','O''Hara''s 包间','大堂'"));
}

TEST_F(RightsTest, MalformedGroupListsGiveNoGroupsAndNoStatementTrouble)
{
    // fBoolean2 is the setting that turns data rights on, so the narrowed fragments are the ones
    // under test here.
    run("update CompanyInfo set fBoolean2 = 1");
    run("update AppUser set gID = '(1) or 1=1' where uCode = '001'");
    grant(1, "mnuUser");
    TSystemFunctionRight rights;
    // A group list that is not a plain parenthesised number list is read as no groups, so the
    // mnuUser row for group 1 is not found.
    logIn(rights, "001", "(1) or 1=1");
    EXPECT_TRUE(rights.GrantedObjects().isEmpty());
    EXPECT_EQ(rights.MenuCommandRight(q("mnuUser")), false);
    // The narrowed lists of a user without departments are empty, and still statements.
    EXPECT_EQ(rights.DepartmentIDs(), q("null"));
    EXPECT_EQ(rights.DepartmentNames(*query), q("null"));
    EXPECT_TRUE(column(q("select ID from ") + rights.WarehouseTable(), "ID").isEmpty());
    EXPECT_TRUE(column(rights.WarehouseQuery(), "ID").isEmpty());
    EXPECT_TRUE(column(q("select ID from ") + rights.DepartmentTable(), "ID").isEmpty());
    EXPECT_TRUE(column(rights.DepartmentQuery(), "ID").isEmpty());
    EXPECT_TRUE(column(rights.EmployeeQuery(), "XM").isEmpty());
    EXPECT_TRUE(column(q("select ID from BM where MC in (") + rights.DepartmentNames(*query) + q(")"), "ID").isEmpty());

    // A malformed group text passed straight to LoadObjectRights also leaves the default operation
    // rights.
    rights.LoadObjectRights(q("1) or (1=1"), q("001"), *query, q("mnuUser"));
    EXPECT_EQ(rights.Operations(), OperationRights{});
}

// Warehouses 2 (department 4) and 3 (department 3) and four employees over departments 2, 3 and 4
// are added; user 001's scope is departments 2 and 4.
TEST_F(RightsTest, DataRightsNarrowTheListFragmentsToTheUsersDepartments)
{
    run("insert into CK (ID, XH, MC, BMID) values (2, 2, '冷库', 4)");
    run("insert into CK (ID, XH, MC, BMID) values (3, 3, '前台仓', 3)");
    run("insert into YG (ID, BH, XM, bmid) values (1, '01', '张三', 2)");
    run("insert into YG (ID, BH, XM, bmid) values (2, '02', '李四', 3)");
    run("insert into YG (ID, BH, XM, bmid) values (3, '03', '王五', 4)");
    run("insert into YG (ID, BH, XM, bmid) values (4, '04', 'Alice', 4)");

    // Off: 001 (厨房 and below) still sees every row.
    {
        TSystemFunctionRight rights;
        logIn(rights, "001", "(2)");
        EXPECT_FALSE(rights.DataRights());
        EXPECT_EQ(rights.DepartmentIDs(), q("2,4"));
        EXPECT_EQ(column(q("select ID from ") + rights.WarehouseTable() + q(" order by ID"), "ID"),
                  QStringList({q("1"), q("2"), q("3")}));
        EXPECT_EQ(column(rights.EmployeeQuery(), "XM").size(), 4);
    }

    run("update CompanyInfo set fBoolean2 = 1");
    TSystemFunctionRight rights;
    logIn(rights, "001", "(2)");
    ASSERT_TRUE(rights.DataRights());
    // With data rights on, only warehouse 2 lies in departments 2 and 4; the department table
    // lists 2 and 4 with their parents' names, and the employees of department 3 drop out.
    EXPECT_EQ(column(q("select ID from ") + rights.WarehouseTable() + q(" order by ID"), "ID"), QStringList({q("2")}));
    EXPECT_EQ(column(rights.WarehouseQuery(), "bmmc"), QStringList({q("冷菜间")}));
    EXPECT_EQ(column(q("select ID, ParentName from ") + rights.DepartmentTable() + q(" order by ID"), "ParentName"),
              QStringList({q("总部"), q("厨房")}));
    EXPECT_EQ(column(rights.DepartmentQuery() + q(" order by B.ID"), "ID"), QStringList({q("2"), q("4")}));
    const QStringList employees = column(rights.EmployeeQuery(), "XM");
    EXPECT_EQ(asSet(employees), QSet<QString>({q("张三"), q("王五"), q("Alice")}));
    // Names are ordered as text, and the Latin name sorts before the Chinese ones.
    EXPECT_EQ(employees.first(), q("Alice"));  // ordered by name

    // SYS is never narrowed.
    TSystemFunctionRight sys;
    // SYS bypasses narrowing even with data rights on: 3 warehouses, 6 departments and 4
    // employees, and its ID list is a subquery that works inside in (...).
    logIn(sys, "SYS", "");
    EXPECT_EQ(column(q("select ID from ") + sys.WarehouseTable(), "ID").size(), 3);
    EXPECT_EQ(column(sys.WarehouseQuery(), "bmmc").size(), 3);
    EXPECT_EQ(column(q("select * from ") + sys.DepartmentTable(), "ID").size(), 6);
    EXPECT_EQ(column(sys.EmployeeQuery(), "XM").size(), 4);
    EXPECT_EQ(column(q("select ID from BM where ID in (") + sys.DepartmentIDs() + q(")"), "ID").size(), 6);
}

TEST_F(RightsTest, CompanySettingsAreReadAtLogin)
{
    // Sets every company field LoadCompanySettings reads; fBoolean2 stays 0 so data rights are off
    // while the other flags are on.
    run("update CompanyInfo set fCompanyName = '演示餐厅', fAuditNum = 3, fIsAutoAlarm = 1, fIsOrderKC = 0,"
        " fIsFSCK = 1, fBoolean1 = 1, fBoolean2 = 0, fBoolean3 = 1, fBoolean4 = 1,"
        " fExcelPageSetup = '2,2,1,1,0.5,0.5', HP_SX1 = '颜色', HP_SX3 = '产地'");
    TSystemFunctionRight rights;
    rights.LoadCompanySettings(*query);
    EXPECT_EQ(rights.CompanyName(), q("演示餐厅"));
    EXPECT_EQ(rights.AuditLevelCount(), 3);
    EXPECT_TRUE(rights.AutoAlarm());
    EXPECT_FALSE(rights.OrderAffectsStock());
    EXPECT_TRUE(rights.NoNegativeStock());
    EXPECT_TRUE(rights.StockAlarm());
    EXPECT_FALSE(rights.DataRights());
    EXPECT_TRUE(rights.ConsecutiveBillNo());
    EXPECT_TRUE(rights.Flag4());
    // fExcelPageSetup is six comma-separated numbers read in order into TExcelPageSetup.
    EXPECT_EQ(rights.PageSetup(), (TExcelPageSetup{2, 2, 1, 1, 0.5, 0.5}));
    // Only the item attribute columns given a label are kept: each code is its column name without
    // the HP_ prefix, with a comma in front of each one in the code list, and the map is keyed by
    // column name with the code and label.
    EXPECT_EQ(rights.ItemAttributeCodes(), q(",SX1,SX3"));
    EXPECT_EQ(rights.ItemAttributes().value(q("HP_SX3")), (ItemAttribute{q("SX3"), q("产地")}));
    EXPECT_EQ(rights.ItemAttributes().size(), 2);
}

// The stored discount is rounded to one decimal (0.88 gives 0.9, 0.75 gives 0.8), and zero or null
// means full price 1.0; a page setup with fewer than six numbers or null gives the default, and a
// seventh number is ignored.
TEST_F(RightsTest, DiscountAndMarginsAsStored)
{
    struct Case {
        const char *update;
        double discount;
        TExcelPageSetup setup;
    };
    const Case cases[] = {
        {"fZK = 0.88, fExcelPageSetup = '2,2,1,1,0.5'", 0.9, TExcelPageSetup{}},
        {"fZK = 0, fExcelPageSetup = '2,2,1,1,0.5,0.5'", 1.0, {2, 2, 1, 1, 0.5, 0.5}},
        {"fZK = null, fExcelPageSetup = null", 1.0, TExcelPageSetup{}},
        {"fZK = 0.75, fExcelPageSetup = '1,1,1,1,1,1,9'", 0.8, {1, 1, 1, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        // Each case updates the shared CompanyInfo row and reads it into a fresh object, so later
        // cases overwrite earlier ones.
        run((std::string("update CompanyInfo set ") + c.update).c_str());
        TSystemFunctionRight rights;
        rights.LoadCompanySettings(*query);
        EXPECT_DOUBLE_EQ(rights.UniformDiscount(), c.discount) << c.update;
        EXPECT_EQ(rights.PageSetup(), c.setup) << c.update;
    }
}

TEST_F(RightsTest, TheUsersGroupsAreReadByABoundUserCode)
{
    // A user code containing a quote, stored with the quote doubled in the literal.
    run("insert into AppUser (ID, uCode, uName, gID, gName) values (5, 'a''b', '引号', '(3)', '服务组')");
    TSystemFunctionRight rights;
    logIn(rights, "a'b", "(3)");
    // The code with a quote finds its AppUser row, whose group 3 gives department 3 and its child
    // 6.
    EXPECT_EQ(rights.DepartmentIDs(), q("3,6"));

    // An unknown code has no stored groups: no departments.
    TSystemFunctionRight unknown;
    // A code with no AppUser row and no groups has no departments, so both lists are null.
    logIn(unknown, "nobody", "");
    EXPECT_EQ(unknown.DepartmentIDs(), q("null"));
    EXPECT_EQ(unknown.DepartmentNames(*query), q("null"));
}

}  // namespace
