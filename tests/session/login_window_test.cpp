/*
 * Drives the login window (TfrmLogin) offscreen against an in-process server fixture. Each test
 * builds a connected workstation and scripts what happens while the dialog is shown. It then
 * checks the dialog result, the recorded messages, the session's user record and the
 * per-workstation login ini. SetUp adds user 2 with code 001 and password abc beside the demo
 * data, so tests can try a known code, an unknown one and a wrong password. station() must come
 * before makeLogin() in each case because the window takes that workstation's context and folder.
 * FirstRunTest reuses both with no System folder to cover the home page and the demo data load.
 */
#include "client/session/core/system_function_right.h"
#include "client/session/desktop_services.h"
#include "client/session/frm_login.h"
#include "client/session/server_connection.h"
#include "tests/session/startup_test_support.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zq::client;
using zq::test::q;

namespace {

// The name callback that makeLogin gives the window returns this value, and login ini sections are
// matched against it. The first test shows that a lower-case section [test-pc] also matches.
const QString kWorkstation = QStringLiteral("TEST-PC");
// These are the exact texts the window shows for an unknown user code and for a wrong password.
// The failure test builds its expected message list from these two constants.
const QString kUnknownCode = QStringLiteral("无效的用户代码,请重新输入!");
const QString kWrongPassword = QStringLiteral("无效的密码, 请重新输入!");

class LoginWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // fx is built with demo data, so a failed start stops here with the fixture's own error
        // instead of failing later on a dead connection.
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        auto admin = fx.connectLoggedIn();
        ASSERT_TRUE(admin);
        // Inserted as admin so the login list holds a second user, 001, in group (1). That group
        // text is later checked verbatim in CurrentUserGroups.
        const auto added = admin->execute(q("pTmp"),
                                          q("insert into AppUser (ID, uCode, uName, gID, gName) "
                                            "values (2, '001', '收银员', '(1)', '管理组')"));
        ASSERT_TRUE(added.ok) << added.error.toStdString();
        // The password goes through the server's SetPassword call rather than into the table
        // directly, so the window checks against whatever form the server stores. abc is the right
        // password in later tests.
        const auto password = admin->call(q("SetPassword"), {2, q("abc")});
        ASSERT_TRUE(password.ok) << password.error.toStdString();
    }

    // A workstation connected to the fixture's server, account set "001" chosen, "System" made
    // (so no first run) unless `firstRun`.
    std::unique_ptr<zq::test::StartupWorkstation> station(bool firstRun = false)
    {
        // Each call makes a fresh workstation, so cases run in a loop share no messages, window
        // scripts or folder state.
        auto ws = std::make_unique<zq::test::StartupWorkstation>(fx.port());
        // The workstation is connected but not logged in. The right-password test relies on the
        // window itself logging the session in.
        EXPECT_EQ(connectToServer(ws->data, zq::test::StartupWorkstation::address(fx.port()), kStartupConnectTimeoutMs),
                  ServerConnectResult::Connected);
        ws->app.AccountNo = q("001");
        if (!firstRun)
            QDir().mkpath(ws->folder().systemFolderPath());
        return ws;
    }

    std::unique_ptr<TfrmLogin> makeLogin(zq::test::StartupWorkstation &ws, DesktopServices *desktop = nullptr,
                                         QString workstation = kWorkstation)
    {
        // The lambda captures the name by value, so the window can call it after makeLogin
        // returns. An empty name ends the login, as WithoutTheComputersNameTheLoginEnds shows.
        return std::make_unique<TfrmLogin>(ws.context, ws.folder(), desktop, [workstation] { return workstation; });
    }

    // Shows the window and presses OK once per entry of `tries` (code, password); returns the
    // window's result and whether it was still open after the last press.
    static int tryLogins(zq::test::StartupWorkstation &ws, TfrmLogin &login,
                         const QList<QPair<QString, QString>> &tries, bool *openAfterwards)
    {
        // The script runs while the modal dialog is shown, so all presses happen inside exec.
        // Every entry of tries is pressed, whatever earlier presses did.
        ws.windows.script(q("用户登录"), [&](QDialog &) {
            for (const auto &[code, password] : tries) {
                login.codeBox()->setEditText(code);
                login.passwordBox()->setText(password);
                login.okButton()->click();
            }
            *openAfterwards = login.isVisible();
            // Cancel is pressed only when the window is still open, so a run that never closes it
            // still lets exec return with Rejected.
            if (login.isVisible())
                login.cancelButton()->click();
        });
        return ws.windows.exec(login);
    }

    zq::test::ServerFixture fx{{.demoData = true}};
};

// Four ini states are tried: no file, a section for another PC, this PC in other case, and an
// empty saved code. Only a non-empty uCode under this workstation's section replaces the default
// SYS.
TEST_F(LoginWindowTest, ListsTheUsersAndProposesSysOrTheCodeLastUsedHere)
{
    struct Case {
        const char *loginIni;
        const char *proposed;
    } cases[] = {
        {nullptr, "SYS"},
        {"[OTHER-PC]\nuCode=001\n", "SYS"},
        {"[test-pc]\nuCode=001\n", "001"},
        {"[TEST-PC]\nuCode=\n", "SYS"},
    };
    // The expected codes and names come straight from the server in uCode order. The combo box
    // must list every user in that order, with the name in column 1.
    const QString users = q("select uCode, uName from AppUser order by uCode");
    const QStringList codes = zq::test::columnValues(fx, q("pTmp"), users, q("uCode"));
    const QStringList names = zq::test::columnValues(fx, q("pTmp"), users, q("uName"));
    for (const Case &c : cases) {
        auto ws = station();
        if (c.loginIni)
            zq::test::writeFile(ws->folder().loginIniPath(), c.loginIni);
        auto login = makeLogin(*ws);
        ASSERT_TRUE(login->Ready());
        // OK is disabled before exec. The script then checks that it is enabled once the dialog is
        // shown with a code proposed.
        EXPECT_FALSE(login->okButton()->isEnabled());
        QString proposed;
        bool okEnabled = false, okWithoutCode = true;
        QString pickedCode;
        QStringList listedCodes, listedNames;
        ws->windows.script(q("用户登录"), [&](QDialog &) {
            proposed = login->codeBox()->currentText();
            okEnabled = login->okButton()->isEnabled();
            const auto *model = login->codeBox()->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                listedCodes.append(model->index(row, 0).data().toString());
                listedNames.append(model->index(row, 1).data().toString());
            }
            // Clearing the code must disable OK. Picking the last row must then put that row's
            // code into the edit text.
            login->codeBox()->setEditText(QString());
            okWithoutCode = login->okButton()->isEnabled();
            login->codeBox()->setCurrentIndex(model->rowCount() - 1);
            pickedCode = login->codeBox()->currentText();
        });
        ws->windows.exec(*login);
        EXPECT_EQ(proposed, q(c.proposed)) << (c.loginIni ? c.loginIni : "no Login.ini");
        EXPECT_TRUE(okEnabled);
        EXPECT_FALSE(okWithoutCode);
        EXPECT_EQ(listedCodes, codes);
        EXPECT_EQ(listedNames, names);
        EXPECT_EQ(pickedCode, codes.value(codes.size() - 1));
        // The callback's name lands in the user record in every case, whatever the ini holds.
        EXPECT_EQ(ws->user.WorkstationName, kWorkstation);
    }
}

// Unknown-code and wrong-password failures keep separate counts. Eight alternating failures (four
// of each) leave the window open, while five of one kind close it. Each failure shows one Critical
// message captioned 系统登录 and leaves CurrentUserCode empty.
TEST_F(LoginWindowTest, FailuresAreCountedApartAndTheFifthOfOneKindCloses)
{
    // This pair is an unknown code with an empty password. Comparing each attempt with it decides
    // which message that attempt expects.
    const QPair<QString, QString> unknown{q("NOBODY"), QString()};
    const QPair<QString, QString> wrong{q("001"), q("wrong")};
    struct Case {
        const char *name;
        QList<QPair<QString, QString>> tries;
        bool open;
    } cases[] = {
        {"four unknown codes", {unknown, unknown, unknown, unknown}, true},
        {"five unknown codes", {unknown, unknown, unknown, unknown, unknown}, false},
        {"five wrong passwords", {wrong, wrong, wrong, wrong, wrong}, false},
        {"four of each", {unknown, wrong, unknown, wrong, unknown, wrong, unknown, wrong}, true},
    };
    for (const Case &c : cases) {
        auto ws = station();
        auto login = makeLogin(*ws);
        bool open = false;
        // Every case ends Rejected. Open windows are cancelled by tryLogins, and closed ones end
        // on the fifth failure of one kind.
        EXPECT_EQ(tryLogins(*ws, *login, c.tries, &open), QDialog::Rejected) << c.name;
        EXPECT_EQ(open, c.open) << c.name;
        QStringList expected;
        for (const auto &attempt : c.tries)
            expected.append(attempt == unknown ? kUnknownCode : kWrongPassword);
        EXPECT_EQ(ws->messages.texts(), expected) << c.name;
        for (const MessageRequest &request : ws->messages.requests()) {
            EXPECT_EQ(request.caption, q("系统登录")) << c.name;
            EXPECT_EQ(request.icon, MessageIcon::Critical) << c.name;
        }
        EXPECT_TRUE(ws->user.CurrentUserCode.isEmpty()) << c.name;
    }
}

// A wrong password followed by abc: only the first press shows a message, and the second press
// accepts.
TEST_F(LoginWindowTest, TheRightPasswordLogsInAndRecordsTheUser)
{
    auto ws = station();
    auto login = makeLogin(*ws);
    bool open = true;
    const int result = tryLogins(*ws, *login, {{q("001"), q("wrong")}, {q("001"), q("abc")}}, &open);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(ws->messages.texts(), QStringList{kWrongPassword});
    EXPECT_EQ(ws->user.CurrentUserID, 2);
    EXPECT_EQ(ws->user.CurrentUserCode, q("001"));
    EXPECT_EQ(ws->user.CurrentUserName, q("收银员"));
    EXPECT_EQ(ws->user.CurrentUserGroups, q("(1)"));
    // The rights object now carries the logged-in user's code as well.
    EXPECT_EQ(ws->global.SystemFunctionRight().UserCode(), q("001"));
    // The password box is emptied after a successful login.
    EXPECT_TRUE(login->passwordBox()->text().isEmpty());
    // The code is saved under this workstation's section, so the next window would propose 001
    // (see the first test).
    EXPECT_EQ(ws->folder().lastUserCode(kWorkstation), q("001"));
    // The session is logged in: statements other than the login list now go through.
    EXPECT_NO_THROW(ws->data.GetTableNames());
}

// Typing a code and pressing Return moves focus to the password box, and Escape then cancels. The
// typed code is still appended as a new section, while the comment line and the other PC's section
// stay unchanged.
TEST_F(LoginWindowTest, TheCodeIsStoredEvenWhenTheLoginIsCancelled)
{
    auto ws = station();
    zq::test::writeFile(ws->folder().loginIniPath(), "; kept\n[OTHER-PC]\nuCode=SYS\n");
    auto login = makeLogin(*ws);
    ws->windows.script([&](QDialog &) {
        login->codeBox()->setFocus();
        login->codeBox()->setEditText(QString());
        // typeText sends keystrokes into the combo's line edit. Codes may contain non-ASCII
        // characters.
        zq::test::typeText(login->codeBox()->lineEdit(), q("收银01"));
        QTest::keyClick(login->codeBox(), Qt::Key_Return);
        EXPECT_EQ(login->focusWidget(), login->passwordBox());
        QTest::keyClick(login->passwordBox(), Qt::Key_Escape);
    });
    EXPECT_EQ(ws->windows.exec(*login), QDialog::Rejected);
    // The expected bytes are UTF-8, with the new section appended after the existing content.
    EXPECT_EQ(zq::test::readFile(ws->folder().loginIniPath()),
              q("; kept\n[OTHER-PC]\nuCode=SYS\n[TEST-PC]\nuCode=收银01\n").toUtf8());
}

// Three account numbers the server will not bind: a path-like one, an empty one and 999. Each
// leaves Ready() false and the code, password and OK controls disabled.
TEST_F(LoginWindowTest, AnAccountSetTheServerWillNotBindLeavesTheWindowNotReady)
{
    for (const char *accountNo : {"../001", "", "999"}) {
        auto ws = station();
        ws->app.AccountNo = q(accountNo);
        auto login = makeLogin(*ws);
        EXPECT_FALSE(login->Ready()) << accountNo;
        EXPECT_FALSE(login->codeBox()->isEnabled()) << accountNo;
        EXPECT_FALSE(login->passwordBox()->isEnabled()) << accountNo;
        EXPECT_FALSE(login->okButton()->isEnabled()) << accountNo;
    }
}

// With an empty workstation name, the script still runs (okPressed shows the dialog was reached).
// Even so, exec returns Rejected and no login ini is written.
TEST_F(LoginWindowTest, WithoutTheComputersNameTheLoginEnds)
{
    auto ws = station();
    auto login = makeLogin(*ws, nullptr, QString());
    bool okPressed = false;
    ws->windows.script([&](QDialog &) { okPressed = true; });
    EXPECT_EQ(ws->windows.exec(*login), QDialog::Rejected);
    QCoreApplication::processEvents();
    EXPECT_TRUE(okPressed);
    EXPECT_FALSE(QFileInfo::exists(ws->folder().loginIniPath()));
}

class FirstRunTest : public LoginWindowTest {
protected:
    // The demo file has CRLF lines, plus a blank line and a non-SQL line between two inserts. The
    // first-run test expects both rooms and no message, so those extra lines must not fail the
    // load.
    static constexpr const char *kDemoData = "insert into CY_House (ID, MC) values (901, '演示包间')\r\n"
                                             "\r\n"
                                             "this is not a statement\r\n"
                                             "insert into CY_House (ID, MC) values (902, '演示大厅')\r\n";

    // The demo file adds IDs 901 and 902, and this query reads back only IDs above 900. An empty
    // list means the demo data was not loaded.
    QStringList demoRooms() const
    {
        return zq::test::columnValues(fx, q("pTmp"), q("select MC from CY_House where ID > 900 order by ID"), q("MC"));
    }
};

// On a first run, showing the window creates the System folder and opens the home page. The demo
// file waits until after OK; then both rooms exist, the file is deleted and no message appears.
TEST_F(FirstRunTest, OpensTheHomePageOnShowAndLoadsTheDemoDataAfterTheLogin)
{
    auto ws = station(true);
    zq::test::writeFile(ws->folder().demoDataPath(), kDemoData);
    RecordingDesktopServices desktop;
    auto login = makeLogin(*ws, &desktop);
    bool systemMadeOnShow = false, demoWaitsForLogin = false;
    QStringList openedOnShow;
    ws->windows.script([&](QDialog &) {
        systemMadeOnShow = QFileInfo(ws->folder().systemFolderPath()).isDir();
        openedOnShow = desktop.opened();
        demoWaitsForLogin = QFileInfo::exists(ws->folder().demoDataPath()) && demoRooms().isEmpty();
        // OK is pressed with the proposed code and an empty password, and the test expects the
        // login to be accepted.
        login->okButton()->click();
    });
    EXPECT_EQ(ws->windows.exec(*login), QDialog::Accepted);
    EXPECT_TRUE(systemMadeOnShow);
    EXPECT_EQ(openedOnShow, QStringList{ws->app.VersionInfo.HomePage});
    EXPECT_TRUE(demoWaitsForLogin);
    EXPECT_EQ(demoRooms(), (QStringList{q("演示包间"), q("演示大厅")}));
    EXPECT_FALSE(QFileInfo::exists(ws->folder().demoDataPath()));
    EXPECT_TRUE(ws->messages.texts().isEmpty());
}

// The System folder exists, so nothing is opened and the demo file is neither loaded nor removed.
TEST_F(FirstRunTest, OnLaterRunsNothingIsOpenedAndTheDemoFileIsLeftAlone)
{
    auto ws = station(false);
    zq::test::writeFile(ws->folder().demoDataPath(), kDemoData);
    RecordingDesktopServices desktop;
    auto login = makeLogin(*ws, &desktop);
    ws->windows.script([&](QDialog &) { login->okButton()->click(); });
    EXPECT_EQ(ws->windows.exec(*login), QDialog::Accepted);
    EXPECT_TRUE(desktop.opened().isEmpty());
    EXPECT_TRUE(demoRooms().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(ws->folder().demoDataPath()));
}

// A demo file that cannot be read rejects the login with one message. It inserts no rooms and
// keeps the file.
TEST_F(FirstRunTest, ADemoFileThatCannotBeReadEndsTheLogin)
{
    auto ws = station(true);
    zq::test::writeFile(ws->folder().demoDataPath(), "insert into CY_House (ID, MC) values (901, '\xff\xfe')\n");
    auto login = makeLogin(*ws);
    ws->windows.script([&](QDialog &) { login->okButton()->click(); });
    EXPECT_EQ(ws->windows.exec(*login), QDialog::Rejected);
    EXPECT_EQ(ws->messages.texts(), QStringList{q("加载演示数据失败！")});
    EXPECT_TRUE(demoRooms().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(ws->folder().demoDataPath()));
}

}  // namespace
