// The program's wiring as main() and the start-up benchmark use it (ClientProgram), under the
// program's own application object: the start-up against the in-process server reaches the main
// window with the update-error dialog as the data module's reconciler and the program's message
// boxes behind the last net under every event; once the program object is gone the net no longer
// uses them. Its own main(): the application object must be the program's SafeApplication.
#include "client/frontdesk/client_program.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/framework/safe_application.h"
#include "client/framework/ui_context.h"
#include "client/framework/update_error_dialog.h"
#include "client/frontdesk/frm_main.h"
#include "client/session/client_folder.h"
#include "client/session/core/session_records.h"
#include "client/session/desktop_services.h"
#include "client/session/frm_login.h"
#include "client/session/frm_server_address.h"
#include "client/session/frm_zt_login.h"
#include "tests/support/server_fixture.h"
#include "tests/support/widget_test_main.h"
#include "tests/support/workstation.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zq::client;

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

const QString kAddressCaption = QString::fromUtf8("服务器名称或IP地址");

// An object whose handler fails the way a lost connection makes one fail, with no window's own
// boundary around it.
class FailingReceiver final : public QObject {
public:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw RequestError(q("与服务器的连接已断开"));
        return QObject::event(event);
    }
};

bool deliverFailingEvent()
{
    FailingReceiver receiver;
    QEvent event(QEvent::User);
    return QCoreApplication::sendEvent(&receiver, &event);
}

class ClientProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        ASSERT_NE(application, nullptr) << "the tests run under the program's SafeApplication";
        // A workstation that has run before and knows its server: the address window only
        // confirms it.
        ASSERT_TRUE(home.isValid());
        const ClientFolder folder(home.path());
        ASSERT_TRUE(QDir().mkpath(folder.systemFolderPath()));
        ASSERT_TRUE(folder.writeServerAddress(zq::test::DataStation::address(fx.port())));
        ASSERT_TRUE(zq::test::knowServer(folder.knownServersPath(), fx.port()));
        qputenv("ZQCLIENT_HOME", home.path().toLocal8Bit());
    }
    void TearDown() override { qunsetenv("ZQCLIENT_HOME"); }

    ClientProgramServices services()
    {
        ClientProgramServices given(messages, windows, files, desktop);
        given.splashWaitMs = 0;
        return given;
    }

    void scriptAddress()
    {
        windows.script(kAddressCaption, [](QDialog &dialog) {
            auto &address = static_cast<TFrmSeverAdress &>(dialog);
            EXPECT_FALSE(address.addressBox()->text().isEmpty());
            address.okButton()->click();
        });
    }

    void scriptChooserAndLogin(const QString &accountSetCaption)
    {
        windows.script(accountSetCaption,
                       [](QDialog &dialog) { static_cast<TfrmZTLogin &>(dialog).okButton()->click(); });
        windows.script(q("用户登录"), [](QDialog &dialog) {
            auto &login = static_cast<TfrmLogin &>(dialog);
            login.codeBox()->setEditText(QStringLiteral("SYS"));
            login.passwordBox()->clear();
            login.okButton()->click();
        });
    }

    zq::test::ServerFixture fx{{.demoData = true}};
    SafeApplication *application = dynamic_cast<SafeApplication *>(QCoreApplication::instance());
    QTemporaryDir home;
    MessageRecorder messages;
    ScriptedWindowRunner windows;
    ScriptedFileDialogs files;
    RecordingDesktopServices desktop;
};

TEST_F(ClientProgramTest, StartsToTheMainWindowWithTheReconcilerAndTheErrorNetInPlace)
{
    bool shownOnScreen = false;
    {
        ClientProgramServices given = services();
        given.mainWindowShown = [&](TfrmMain &window) {
            shownOnScreen = window.isVisible();
            return true;
        };
        ClientProgram program(*application, std::move(given));
        scriptAddress();
        scriptChooserAndLogin(TNetCardInfo().VersionInfo.FullTitle());

        ASSERT_EQ(program.start(), StartupResult::LoggedIn) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(program.endReason(), StartupEnd::None);
        EXPECT_EQ(windows.openedCaptions(),
                  (QStringList{kAddressCaption, TNetCardInfo().VersionInfo.FullTitle(), q("用户登录")}));
        EXPECT_EQ(windows.mismatched() + windows.unscripted(), 0);
        ASSERT_NE(program.mainWindow(), nullptr);
        EXPECT_TRUE(program.mainWindow()->isVisible());
        EXPECT_TRUE(shownOnScreen);
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();

        // Rows an apply could not write go to the update-error dialog, shown by the program's
        // window runner.
        ASSERT_NE(program.context().data, nullptr);
        EXPECT_NE(dynamic_cast<DialogReconciler *>(program.context().data->reconciler()), nullptr);
        EXPECT_EQ(program.context().windows, &windows);
        EXPECT_EQ(program.context().user->CurrentUserCode, QStringLiteral("SYS"));

        // A failure no window caught is told in the program's boxes and the program goes on.
        EXPECT_FALSE(deliverFailingEvent());
        EXPECT_EQ(messages.texts(), QStringList{q("与服务器的连接已断开")});
        EXPECT_TRUE(program.mainWindow()->isVisible());
    }
    // The program's boxes went with it: the net tells the error output instead.
    messages.clear();
    EXPECT_FALSE(deliverFailingEvent());
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(ClientProgramTest, AStartUpEndedByTheUserLeavesNoMainWindow)
{
    ClientProgram program(*application, services());
    scriptAddress();
    windows.script(TNetCardInfo().VersionInfo.FullTitle(), [](QDialog &dialog) { dialog.reject(); });

    EXPECT_EQ(program.start(), StartupResult::Ended);
    EXPECT_EQ(program.endReason(), StartupEnd::AccountSetCancelled);
    EXPECT_EQ(program.mainWindow(), nullptr);
    EXPECT_EQ(windows.openedCaptions(), (QStringList{kAddressCaption, TNetCardInfo().VersionInfo.FullTitle()}));
}

}  // namespace

// The program's own application object, so that its last net is the one under test.
int main(int argc, char **argv) { return zq::test::runWidgetTests<SafeApplication>(argc, argv); }
