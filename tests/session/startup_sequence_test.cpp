/*
 * Runs StartupSequence end to end against an in-process server holding demo data, with every
 * window played by a script that ScriptedWindowRunner picks by caption. The windows come in a
 * fixed order: the server address, then the account-set chooser captioned with the version's full
 * title, then the login. After the login, createMainWindow is called while the splash is still
 * shown. A cancel or failure ends run() with Ended and a matching endReason(). Recorded messages
 * and opened captions show what the user would have seen.
 */
#include "client/data/client_dataset.h"
#include "client/session/desktop_services.h"
#include "client/session/frm_login.h"
#include "client/session/frm_server_address.h"
#include "client/session/frm_start.h"
#include "client/session/frm_zt_login.h"
#include "client/session/startup_sequence.h"
#include "client/session/upgrade_check.h"
#include "tests/session/startup_test_support.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zq::client;
using zq::test::q;

namespace {

const QString kAddressCaption = QStringLiteral("服务器名称或IP地址");
const QString kLoginCaption = QStringLiteral("用户登录");

// Reports an installed upgrade whatever the parent widget, so the sequence's reaction to one can
// be tested without a published build.
class InstallingUpgradeCheck final : public UpgradeCheck {
public:
    UpgradeOutcome run(QWidget *) override { return UpgradeOutcome::Installed; }
};

// The program's part of a start-up: its records, its scripted services and a client folder in
// which no settings file exists yet.
class StartupSequenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        QDir().mkpath(client.folder.systemFolderPath());
        // A server met before: the box of trust on first use has tests of its own.
        ASSERT_TRUE(zq::test::knowServer(client.folder.knownServersPath(), fx.port()));
    }

    StartupEnvironment environment()
    {
        // Each sequence gets a fresh environment whose services all point at this fixture's
        // members. A zero splash wait keeps tests from sleeping, and a fixed workstation name lets
        // the remembered user code be looked up.
        StartupEnvironment env;
        env.folder = client.folder;
        env.splashWaitMs = 0;
        env.messages = &messages;
        env.windows = &runner;
        env.desktop = &desktop;
        env.app = &app;
        env.global = &global;
        env.user = &user;
        env.workstationName = [] { return q("CASHIER-1"); };
        return env;
    }

    // The host-and-port form that the address window accepts and that later ends up in
    // app.ServerAddress.
    QString serverAddress() const { return QStringLiteral("127.0.0.1:%1").arg(fx.port()); }

    void scriptAddress(const QString &address)
    {
        // The address is captured by value because the script runs later, when the sequence opens
        // the window.
        runner.script(kAddressCaption, [address](QDialog &dialog) {
            auto &window = static_cast<TFrmSeverAdress &>(dialog);
            window.addressBox()->setText(address);
            window.okButton()->click();
        });
    }
    void scriptChooserOk()
    {
        // OK on the chooser takes the account row it shows first, which is why AccountNo later
        // equals the first row of Act_ZQSys.
        runner.script(app.VersionInfo.FullTitle(),
                      [](QDialog &dialog) { static_cast<TfrmZTLogin &>(dialog).okButton()->click(); });
    }
    void scriptLogin(const QString &code, const QString &password)
    {
        // The code goes into the combo box's edit text, as if typed rather than picked from the
        // list.
        runner.script(kLoginCaption, [code, password](QDialog &dialog) {
            auto &login = static_cast<TfrmLogin &>(dialog);
            login.codeBox()->setEditText(code);
            login.passwordBox()->setText(password);
            login.okButton()->click();
        });
    }
    void scriptCancel(const QString &caption)
    {
        // Escape rejects a QDialog, so each cancel is taken the way a keyboard user would take it.
        runner.script(caption, [](QDialog &dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    }

    // Demo data supplies the SYS user with an empty password, the account set, and the CY_House
    // rows read when the main window is made.
    zq::test::ServerFixture fx{{.demoData = true}};
    zq::test::TempClientFolder client;
    MessageRecorder messages;
    ScriptedWindowRunner runner;
    RecordingDesktopServices desktop;
    TNetCardInfo app;
    TGlobal global;
    SessionUser user;
};

TEST_F(StartupSequenceTest, RunsThroughEveryWindowToALoggedInSession)
{
    StartupEnvironment env = environment();
    // Set just after construction so the main-window callback, which captures by reference, can
    // see the sequence as it is at that moment.
    StartupSequence *running = nullptr;
    bool splashUpForMainWindow = false, loggedInForMainWindow = false;
    QStringList roomsForMainWindow;
    env.createMainWindow = [&] {
        // Read inside the callback because the splash must still be up and a user logged in when
        // the main window is made. After run() the splash is gone.
        splashUpForMainWindow = running->splash() && running->splash()->isVisible();
        loggedInForMainWindow = !running->context().user->CurrentUserCode.isEmpty();
        ClientDataSet &houses = running->data()->CY_House();
        // Opening a dataset through the sequence's data module proves the session can fetch. The
        // names are compared with what a separate connection reads.
        houses.open();
        for (int row = 0; row < houses.recordCount(); ++row)
            roomsForMainWindow.append(houses.valueAt(row, houses.fieldIndex(QStringLiteral("MC"))).toString());
        return true;
    };
    StartupSequence startup(env);
    running = &startup;
    // Blanks around the address must be trimmed: both the stored server address and
    // app.ServerAddress come back without them.
    scriptAddress(QStringLiteral("  %1  ").arg(serverAddress()));
    scriptChooserOk();
    scriptLogin(q("SYS"), QString());

    EXPECT_EQ(startup.run(), StartupResult::LoggedIn);
    EXPECT_EQ(startup.endReason(), StartupEnd::None);
    EXPECT_EQ(runner.openedCaptions(), (QStringList{kAddressCaption, app.VersionInfo.FullTitle(), kLoginCaption}));
    // Every window that opened had a script for its caption, and none opened without one.
    EXPECT_EQ(runner.mismatched() + runner.unscripted(), 0);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();
    EXPECT_TRUE(splashUpForMainWindow);
    EXPECT_TRUE(loggedInForMainWindow);
    EXPECT_EQ(roomsForMainWindow, zq::test::columnValues(fx, q("pTmp"), q("select MC from CY_House"), q("MC")));
    EXPECT_EQ(startup.splash(), nullptr);
    ASSERT_NE(startup.data(), nullptr);
    EXPECT_TRUE(startup.data()->connected());
    EXPECT_EQ(app.ServerAddress, serverAddress());
    EXPECT_EQ(client.folder.serverAddress(), serverAddress());
    // The chooser's OK took the first account row, so that row's AccountNo becomes the session's.
    EXPECT_EQ(app.AccountNo,
              zq::test::columnValues(fx, q("dspAccounts"), q("select * from Act_ZQSys"), q("AccountNo")).value(0));
    EXPECT_EQ(user.CurrentUserCode, q("SYS"));
    EXPECT_EQ(user.WorkstationName, q("CASHIER-1"));
    EXPECT_EQ(client.folder.lastUserCode(q("CASHIER-1")), q("SYS"));
    EXPECT_EQ(startup.context().data, startup.data());
}

TEST_F(StartupSequenceTest, EveryCancelAndFailureEndsTheStartUpWithoutASession)
{
    struct Case {
        const char *name;
        std::function<void()> script;
        StartupEnd end;
        int windowsShown;
        QStringList messages;
    };
    // A port taken from the system and released, so nothing listens and connecting to it fails.
    const QString unreachable = QStringLiteral("127.0.0.1:%1").arg(zq::test::closedLoopbackPort());
    const QList<Case> cases = {
        {"address cancelled", [&] { scriptCancel(kAddressCaption); }, StartupEnd::ServerAddressCancelled, 1, {}},
        {"server unreachable",
         [&] { scriptAddress(unreachable); },
         StartupEnd::ServerNotConnected,
         1,
         {q("连接服务器错误！")}},
        {"address unusable",
         [&] { scriptAddress(q("server:0")); },
         StartupEnd::ServerNotConnected,
         1,
         {q("找不到服务器，请检查本软件包安装目录下面的SysConfig.ini配置文件！")}},
        {"chooser cancelled",
         [&] {
             scriptAddress(serverAddress());
             scriptCancel(app.VersionInfo.FullTitle());
         },
         StartupEnd::AccountSetCancelled,
         2,
         {}},
        {"login cancelled",
         [&] {
             scriptAddress(serverAddress());
             scriptChooserOk();
             scriptCancel(kLoginCaption);
         },
         StartupEnd::LoginClosed,
         3,
         {}},
        {"five unknown codes",
         [&] {
             scriptAddress(serverAddress());
             scriptChooserOk();
             // Five presses with an unknown code give five messages. After them, the login ends
             // the start-up as closed.
             runner.script(kLoginCaption, [](QDialog &dialog) {
                 auto &login = static_cast<TfrmLogin &>(dialog);
                 login.codeBox()->setEditText(q("NOBODY"));
                 for (int press = 0; press < 5; ++press)
                     login.okButton()->click();
             });
         },
         StartupEnd::LoginClosed, 3, QStringList(5, q("无效的用户代码,请重新输入!"))},
    };
    // Each case starts with no messages and a new runner. The user record is shared across cases,
    // so its empty code checks that no case filled it.
    for (const Case &c : cases) {
        messages.clear();
        // Assigned in place rather than rebuilt elsewhere, so the &runner that environment()
        // stores stays valid.
        runner = ScriptedWindowRunner();
        StartupSequence startup(environment());
        c.script();
        EXPECT_EQ(startup.run(), StartupResult::Ended) << c.name;
        EXPECT_EQ(startup.endReason(), c.end) << c.name;
        EXPECT_EQ(runner.openedCaptions().size(), c.windowsShown) << c.name;
        // No step is left over: each case ends exactly after its last scripted window.
        EXPECT_EQ(runner.pendingSteps() + runner.mismatched(), 0) << c.name;
        EXPECT_EQ(messages.texts(), c.messages) << c.name;
        EXPECT_EQ(startup.data(), nullptr) << c.name;
        EXPECT_EQ(startup.splash(), nullptr) << c.name;
        EXPECT_TRUE(user.CurrentUserCode.isEmpty()) << c.name;
    }
}

TEST_F(StartupSequenceTest, AnInstalledUpgradeEndsTheStartUpBeforeTheLogin)
{
    InstallingUpgradeCheck upgrade;
    StartupEnvironment env = environment();
    // The upgrade check runs after the chooser's OK. Reporting an install ends the start-up, so
    // the login window never opens.
    env.upgrade = &upgrade;
    StartupSequence startup(env);
    scriptAddress(serverAddress());
    scriptChooserOk();
    EXPECT_EQ(startup.run(), StartupResult::Ended);
    EXPECT_EQ(startup.endReason(), StartupEnd::UpgradeInstalled);
    EXPECT_EQ(runner.openedCaptions(), (QStringList{kAddressCaption, app.VersionInfo.FullTitle()}));
}

TEST_F(StartupSequenceTest, AMainWindowThatCannotBeMadeEndsTheStartUp)
{
    StartupEnvironment env = environment();
    int calls = 0;
    // Counts calls to show that a failed main window is not tried again. The data module is
    // released afterwards.
    env.createMainWindow = [&] {
        ++calls;
        return false;
    };
    StartupSequence startup(env);
    scriptAddress(serverAddress());
    scriptChooserOk();
    scriptLogin(q("SYS"), QString());
    EXPECT_EQ(startup.run(), StartupResult::Ended);
    EXPECT_EQ(startup.endReason(), StartupEnd::MainWindowFailed);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(startup.data(), nullptr);
}

TEST_F(StartupSequenceTest, AnAccountSetTheServerRefusesEndsTheStartUpWithoutTheLoginWindow)
{
    // The chosen row names a set the server will not bind (edited on this side only).
    StartupSequence startup(environment());
    scriptAddress(serverAddress());
    // The row is changed only in the chooser's local copy before OK, so the server refuses to bind
    // it. The start-up ends after two windows without any message box.
    runner.script(app.VersionInfo.FullTitle(), [](QDialog &dialog) {
        auto &chooser = static_cast<TfrmZTLogin &>(dialog);
        chooser.accounts().edit();
        chooser.accounts().setValue(QStringLiteral("AccountNo"), q("../001"));
        chooser.accounts().post();
        chooser.okButton()->click();
    });
    EXPECT_EQ(startup.run(), StartupResult::Ended);
    EXPECT_EQ(startup.endReason(), StartupEnd::AccountSetRefused);
    EXPECT_EQ(runner.openedCaptions().size(), 2);
    EXPECT_TRUE(messages.texts().isEmpty());
}

}  // namespace
