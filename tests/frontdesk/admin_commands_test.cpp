// The main window's administration commands open their windows.
#include "client/frontdesk/frm_main.h"
#include "tests/frontdesk/main_window_fixture.h"

#include <QAction>
#include <QDialog>
#include <QTemporaryDir>

using namespace zq::client;

namespace {

// Builds a QString from a UTF-8 literal, because the window captions below are Chinese text and
// must compare equal to the captions the windows set.
QString q(const char *text) { return QString::fromUtf8(text); }

class AdminCommandsTest : public zq::test::MainWindowFixture {};

TEST_F(AdminCommandsTest, EachCommandOpensItsWindow)
{
    // The settings window keeps its local preference in the client's folder.
    QTemporaryDir home;
    // Points ZQCLIENT_HOME at a throwaway folder so the settings window writes its local
    // preference there. It is unset after the loop, before any assertion runs.
    qputenv("ZQCLIENT_HOME", home.path().toLocal8Bit());
    logIn();
    TfrmMain window(context, desktop);
    const struct {
        const char *command;
        const char *caption;
    } cases[] = {
        {"mnuUser", "用户管理"},   {"itmChangePassword", "更改密码"}, {"mnuSystemSet", "系统设置基础资料修改"},
        {"mnuAcount", "帐套管理"}, {"mnuPopedom", "权限分配"},
    };
    for (const auto &c : cases) {
        // The script must be registered before the trigger. It rejects each window as it opens, so
        // no command leaves its window open or saves anything.
        windows.script(q(c.caption), [](QDialog &dialog) { dialog.reject(); });
        window.command(QString::fromLatin1(c.command))->trigger();
    }
    qunsetenv("ZQCLIENT_HOME");
    QStringList expected;
    for (const auto &c : cases)
        expected << q(c.caption);
    // The opened captions must match the table in order, so each command opened its own window
    // exactly once.
    EXPECT_EQ(windows.openedCaptions(), expected);
    EXPECT_EQ(windows.mismatched(), 0);
    // No message box may appear. On failure, the streamed text lists every message shown, joined
    // by '|'.
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

}  // namespace
