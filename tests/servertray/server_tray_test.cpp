// The server's tray icon: its tool-tip, its menu of exactly one command and what that command
// does; and when a desktop is there to show it on.
#include "server/tray/server_tray.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace zq::servertray {
namespace {

TEST(ServerTray, ItsMenuHoldsOnlyTheCloseCommandWhichEndsTheServer)
{
    int closes = 0;
    ServerTray tray([&closes] { ++closes; });
    EXPECT_EQ(tray.icon()->toolTip(), QStringLiteral("Korvel服务器"));
    EXPECT_FALSE(tray.icon()->icon().isNull());
    ASSERT_EQ(tray.icon()->contextMenu(), tray.menu());

    const QList<QAction *> actions = tray.menu()->actions();
    ASSERT_EQ(actions.size(), 1);  // no separator, no second entry
    QAction *close = actions.first();
    EXPECT_EQ(close->text(), QStringLiteral("关闭服务器"));
    EXPECT_FALSE(close->icon().isNull());  // the small picture beside it
    EXPECT_TRUE(close->isEnabled());
    EXPECT_EQ(closes, 0);
    close->trigger();
    EXPECT_EQ(closes, 1);
}

TEST(ServerTray, OffscreenThereIsNoNotificationAreaSoNothingIsShown)
{
    ServerTray tray([] {});
    EXPECT_FALSE(tray.show());
    EXPECT_FALSE(tray.icon()->isVisible());
}

TEST(ServerTray, ADesktopIsADisplayNamedInTheEnvironment)
{
    struct Case {
        const char *name;
        const char *value;
        bool desktop;
    };
    const Case cases[] = {
        {"DISPLAY", ":0", true},        {"WAYLAND_DISPLAY", "wayland-0", true}, {"DISPLAY", "", false},
        {"WAYLAND_DISPLAY", "", false}, {"XDG_SESSION_TYPE", "tty", false},
    };
    for (const Case &c : cases) {
        QProcessEnvironment environment;
        environment.insert(QString::fromLatin1(c.name), QString::fromLatin1(c.value));
        EXPECT_EQ(hasDesktop(environment), c.desktop) << c.name << "=" << c.value;
    }
    EXPECT_FALSE(hasDesktop(QProcessEnvironment()));
}

}  // namespace
}  // namespace zq::servertray
