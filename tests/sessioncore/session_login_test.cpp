/*
 * Runs the login path end to end against a server fixture. Setup seeds department 2, group 2 in
 * that department, user 001 in group "(2)", a group right on mnuUser and the company settings.
 * `logIn` points a workstation's data module at the fixture, binds it with `ConnectAct` and logs
 * in with an empty password. `completeLogin` then copies a successful result into the session user
 * and the rights object, after which `LoadUserScope` reads the granted objects and the department
 * scope. Each `Workstation` owns its own data module, user and rights, so two sessions can run
 * side by side in one process.
 */
#include "client/session/core/session_login.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/session/core/global.h"
#include "client/session/core/session_records.h"
#include "client/session/core/system_function_right.h"
#include "common/client_connection.h"
#include "tests/support/server_fixture.h"

#include <gtest/gtest.h>

using namespace zq::client;

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// One workstation: its data module, its session user, its program-wide objects.
struct Workstation {
    TData data;
    SessionUser user;
    TGlobal global;
};

class SessionLoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every seed statement must succeed, or the later expectations would fail for reasons
        // unrelated to the login.
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        auto admin = fx.connectLoggedIn();
        ASSERT_TRUE(admin);
        // The user's group field is stored as the text "(2)", which the rights object later turns
        // into group ids. The tests below expect the company's `fZK` value of 0.88 to become a
        // uniform discount of 0.9, and expect `DataRights` to be true.
        for (const char *statement : {
                 "insert into BM (ID, ParentCode, MC, ZT) values (2, 1, '厨房', 0)",
                 "insert into AppUserGroup (ID, gName, bmid) values (2, '厨师组', 2)",
                 "insert into AppUser (ID, uCode, uName, gID, gName) values (2, '001', '厨师', '(2)', '厨师组')",
                 "insert into Sys_GroupFuncRight values ('ZQ', 2, '0101', 'mnuUser', '', '2026-12-16')",
                 "update CompanyInfo set fZK = 0.88, fBoolean2 = 1, fCompanyName = '演示餐厅'",
             }) {
            const auto reply = admin->execute(q("pTmp"), q(statement));
            ASSERT_TRUE(reply.ok) << statement << ": " << reply.error.toStdString();
        }
    }

    // Connected, bound to "001" and logged in as `code` with the empty password.
    LoginResult logIn(Workstation &station, const char *code)
    {
        station.data.setHost(QStringLiteral("127.0.0.1:%1").arg(fx.port()));
        station.data.connect();
        // `ConnectAct` must return 0 before `Login` is attempted.
        EXPECT_EQ(station.data.ConnectAct(QString(), q("001")), 0);
        return station.data.Login(q(code), QString());
    }

    zq::test::ServerFixture fx;
};

TEST_F(SessionLoginTest, ALoginFillsTheSessionUserAndTheRightsObject)
{
    Workstation station;
    const LoginResult login = logIn(station, "001");
    ASSERT_TRUE(login.ok());
    TSystemFunctionRight &rights = station.global.SystemFunctionRight();
    // The user id appears as the number 2 on the session user but as the text "2" on the rights
    // object.
    completeLogin(station.data, login, station.user, rights);

    EXPECT_EQ(station.user.CurrentUserID, 2);
    EXPECT_EQ(station.user.CurrentUserCode, q("001"));
    EXPECT_EQ(station.user.CurrentUserName, q("厨师"));
    EXPECT_EQ(station.user.CurrentUserGroups, q("(2)"));
    EXPECT_EQ(rights.UserID(), q("2"));
    EXPECT_EQ(rights.UserCode(), q("001"));
    EXPECT_EQ(rights.UserName(), q("厨师"));
    EXPECT_EQ(rights.UserGroups(), q("(2)"));
    EXPECT_EQ(rights.CompanyName(), q("演示餐厅"));
    EXPECT_DOUBLE_EQ(rights.UniformDiscount(), 0.9);
    EXPECT_TRUE(rights.DataRights());

    // The main window's creation, on the module's scratch datasets.
    rights.LoadUserScope(station.user.CurrentUserCode, station.user.CurrentUserGroups, station.data);
    EXPECT_EQ(rights.GrantedObjects(), QStringList({q("mnuUser")}));
    EXPECT_EQ(rights.MenuCommandRight(q("mnuUser")), true);
    EXPECT_EQ(rights.MenuCommandRight(q("mnuPopedom")), false);
    EXPECT_EQ(rights.DepartmentIDs(), q("2"));
    EXPECT_EQ(rights.DepartmentNames(station.data), q("'厨房'"));
    EXPECT_TRUE(rights.EmployeeQuery().contains(q("in (2)")));

    // The scratch datasets went back to the pool closed.
    ASSERT_GE(station.data.scratchPoolSize(), 1);
    const int pool = station.data.scratchPoolSize();
    EXPECT_FALSE(station.data.borrowScratch()->isActive());
    EXPECT_EQ(station.data.scratchPoolSize(), pool);
}

TEST_F(SessionLoginTest, AFailedLoginRecordsNothing)
{
    Workstation station;
    // An unknown code fails. `completeLogin` must then leave the user and rights empty, and must
    // not read the company settings either.
    const LoginResult login = logIn(station, "nobody");
    ASSERT_FALSE(login.ok());
    completeLogin(station.data, login, station.user, station.global.SystemFunctionRight());
    EXPECT_EQ(station.user.CurrentUserCode, QString());
    EXPECT_EQ(station.user.CurrentUserID, 0);
    EXPECT_EQ(station.global.SystemFunctionRight().UserCode(), QString());
    EXPECT_EQ(station.global.SystemFunctionRight().CompanyName(), QString());  // settings not read
}

TEST_F(SessionLoginTest, TwoSessionsInOneProcessKeepTheirOwnUsersAndRights)
{
    Workstation administrator, cook;
    // Both logins finish before either `completeLogin` runs, so any state shared between the
    // workstations would show up as crossed results.
    const LoginResult sys = logIn(administrator, "SYS");
    const LoginResult user = logIn(cook, "001");
    ASSERT_TRUE(sys.ok());
    ASSERT_TRUE(user.ok());
    completeLogin(administrator.data, sys, administrator.user, administrator.global.SystemFunctionRight());
    completeLogin(cook.data, user, cook.user, cook.global.SystemFunctionRight());
    for (Workstation *station : {&administrator, &cook})
        station->global.SystemFunctionRight().LoadUserScope(station->user.CurrentUserCode,
                                                            station->user.CurrentUserGroups, station->data);

    EXPECT_TRUE(administrator.user.isAdministrator());
    EXPECT_FALSE(cook.user.isAdministrator());
    // For SYS the menu rule does not apply and the department scope is a subquery over every
    // department, while the cook stays limited to mnuUser and department 2.
    EXPECT_EQ(administrator.global.SystemFunctionRight().MenuCommandRight(q("mnuPopedom")), std::nullopt);
    EXPECT_EQ(cook.global.SystemFunctionRight().MenuCommandRight(q("mnuPopedom")), false);
    EXPECT_EQ(administrator.global.SystemFunctionRight().DepartmentIDs(), q(" select id from bm "));
    EXPECT_EQ(cook.global.SystemFunctionRight().DepartmentIDs(), q("2"));
}

}  // namespace
