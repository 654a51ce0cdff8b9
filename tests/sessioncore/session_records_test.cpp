/*
 * Checks the per-session records without a server: the version strings, the main client area and
 * the window sizes derived from it, which user code counts as administrator, and what TGlobal
 * holds. Each TGlobal keeps its own rights object and its own open-window list. That list passes
 * shown and closed windows on to whatever WindowTabStrip is attached. RecordingTabStrip keeps the
 * tab texts and the last selection so a test can read back what the list asked for. A strip is
 * attached by pointer and is detached again before it goes out of scope.
 */
#include "client/session/core/global.h"
#include "client/session/core/open_windows.h"
#include "client/session/core/session_records.h"
#include "client/session/core/system_function_right.h"

#include <gtest/gtest.h>

using namespace zq::client;

namespace {

TEST(VersionInfo, ProductIdentity)
{
    const TVersionInfo info;
    EXPECT_EQ(info.Title, QStringLiteral("Korvel餐饮管理系统"));
    EXPECT_EQ(info.Version, QStringLiteral("V1.6"));
    EXPECT_EQ(info.FullTitle(), QStringLiteral("Korvel餐饮管理系统V1.6"));
    EXPECT_EQ(info.ProductKey(), QStringLiteral("Software\\zezeV1.6"));
    EXPECT_EQ(info.ProductName(), QStringLiteral("zezeV1.6"));
    EXPECT_FALSE(info.HomePage.isEmpty());
}

// listWindowSize takes a third off each side with integer division, so the 1000 by 700 area gives
// 1000 - 333 = 667 by 700 - 233 = 467.
TEST(NetCardInfo, ListWindowIsTwoThirdsOfTheMainClientAreaWithIntegerDivision)
{
    TNetCardInfo app;
    app.MainClientHeight = 700;  // 700 div 3 = 233
    app.MainClientWidth = 1000;  // 1000 div 3 = 333
    EXPECT_EQ(app.listWindowSize(), QSize(667, 467));
    // The item list's ÷10 and ÷5, the report window's ÷8 and ÷4.
    EXPECT_EQ(app.windowSizeFromMainClient(10, 5), QSize(800, 630));
    // windowSizeFromMainClient(a, b) removes height / a and width / b, so (10, 5) gives 1000 - 200
    // = 800 by 700 - 70 = 630, and (8, 4) gives 1000 - 250 = 750 by 700 - 87 = 613.
    EXPECT_EQ(app.windowSizeFromMainClient(8, 4), QSize(750, 613));
}

// Each dimension that is zero or negative falls back on its own, so 0 by 900 keeps the width 900
// and takes the default height; the list window computed from the fallback area must still be
// positive both ways.
TEST(NetCardInfo, UnrecordedGeometryFallsBackToTheDefaultArea)
{
    struct Case {
        int height, width;
        QSize area;
    };
    const Case cases[] = {
        {0, 0, QSize(kDefaultMainClientWidth, kDefaultMainClientHeight)},
        {0, 900, QSize(900, kDefaultMainClientHeight)},
        {600, 0, QSize(kDefaultMainClientWidth, 600)},
        {-5, -1, QSize(kDefaultMainClientWidth, kDefaultMainClientHeight)},
    };
    // A fresh TNetCardInfo per case, so no geometry from an earlier case carries over.
    for (const Case &c : cases) {
        TNetCardInfo app;
        app.MainClientHeight = c.height;
        app.MainClientWidth = c.width;
        EXPECT_EQ(app.mainClientSize(), c.area) << c.height << "x" << c.width;
        const QSize list = app.listWindowSize();
        EXPECT_EQ(list, QSize(c.area.width() - c.area.width() / 3, c.area.height() - c.area.height() / 3));
        EXPECT_GT(list.width(), 0);
        EXPECT_GT(list.height(), 0);
    }
}

// isAdministrator matches the code SYS with ASCII case ignored; a trailing space, an extra letter
// or the empty code all make a different code.
TEST(SessionUser, OnlySysInAnyCaseIsTheAdministrator)
{
    struct Case {
        const char *code;
        bool administrator;
    };
    // Letters that only fold to s or y (the long s) or full-width ones make another code.
    const Case cases[] = {{"SYS", true}, {"sys", true},  {"Sys", true},  {"SYS ", false},  {"SYSA", false},
                          {"", false},   {"001", false}, {"ſys", false}, {"ＳＹＳ", false}};
    for (const Case &c : cases) {
        SessionUser user;
        user.CurrentUserCode = QString::fromUtf8(c.code);
        EXPECT_EQ(user.isAdministrator(), c.administrator) << c.code;
    }
}

// Each TGlobal owns its own TSystemFunctionRight, so setting a user on one leaves the other as it
// was; the numeric id 7 comes back from UserID as the text 7, and the group list text is returned
// as given.
TEST(SessionUser, SeveralSessionsKeepTheirOwnUsers)
{
    SessionUser first{1, QStringLiteral("SYS"), QStringLiteral("系统管理员"), QString(), QStringLiteral("pc1")};
    SessionUser second{7, QStringLiteral("007"), QStringLiteral("收银员"), QStringLiteral("(1,3)"),
                       QStringLiteral("pc2")};
    TGlobal firstGlobal, secondGlobal;
    firstGlobal.SystemFunctionRight().SetUser(first);
    secondGlobal.SystemFunctionRight().SetUser(second);
    EXPECT_EQ(firstGlobal.SystemFunctionRight().UserCode(), QStringLiteral("SYS"));
    EXPECT_TRUE(firstGlobal.SystemFunctionRight().IsAdministrator());
    EXPECT_EQ(secondGlobal.SystemFunctionRight().UserID(), QStringLiteral("7"));
    EXPECT_EQ(secondGlobal.SystemFunctionRight().UserName(), QStringLiteral("收银员"));
    EXPECT_EQ(secondGlobal.SystemFunctionRight().UserGroups(), QStringLiteral("(1,3)"));
    EXPECT_FALSE(secondGlobal.SystemFunctionRight().IsAdministrator());
}

// Records what the open-window list asks of a tab strip: tabs keeps the texts in the order added,
// removeTab drops every equal text, and selected holds only the latest selection.
class RecordingTabStrip final : public WindowTabStrip {
public:
    QStringList tabTexts() const override { return tabs; }
    void addTab(const QString &text) override { tabs.append(text); }
    void selectTab(const QString &text) override { selected = text; }
    void removeTab(const QString &text) override { tabs.removeAll(text); }
    QStringList tabs;
    QString selected;
};

// With no strip attached, showing and closing windows, including one that was never shown, must
// neither fail nor attach anything.
TEST(OpenWindowList, WithoutATabStripRegisteringDoesNothing)
{
    TGlobal global;
    TShowMDIWindowObj &windows = global.ShowMDIWindowObj();
    EXPECT_EQ(windows.tabStrip(), nullptr);
    windows.windowShown(QStringLiteral("用户管理"));
    windows.windowClosed(QStringLiteral("用户管理"));
    windows.windowClosed(QStringLiteral("从未打开"));
    EXPECT_EQ(windows.tabStrip(), nullptr);
}

TEST(OpenWindowList, WithoutATabStripRegisteringLeavesNothingBehind)
{
    TGlobal global;
    TShowMDIWindowObj &windows = global.ShowMDIWindowObj();
    EXPECT_EQ(windows.tabStrip(), nullptr);
    windows.windowShown(QStringLiteral("用户管理"));
    windows.windowClosed(QStringLiteral("从未打开"));

    // A strip attached later starts empty: the windows shown before it were not kept.
    RecordingTabStrip strip;
    windows.attachTabStrip(&strip);
    EXPECT_TRUE(strip.tabs.isEmpty());
    windows.windowShown(QStringLiteral("系统设置"));
    // Each window title becomes a tab text with three trailing spaces.
    EXPECT_EQ(strip.tabs, QStringList({QStringLiteral("系统设置   ")}));
    // The strip is declared after global and is destroyed first, so it is detached here and the
    // list never keeps a pointer to a destroyed strip.
    windows.attachTabStrip(nullptr);
}

TEST(OpenWindowList, AnAttachedStripGetsOneTabPerWindow)
{
    RecordingTabStrip strip;
    TShowMDIWindowObj windows;
    windows.attachTabStrip(&strip);
    windows.windowShown(QStringLiteral("用户管理"));
    windows.windowShown(QStringLiteral("系统设置"));
    windows.windowShown(QStringLiteral("用户管理"));  // activated again: no second tab
    EXPECT_EQ(strip.tabs, QStringList({QStringLiteral("用户管理   "), QStringLiteral("系统设置   ")}));
    // Showing an already listed window selects its existing tab instead of adding one.
    EXPECT_EQ(strip.selected, QStringLiteral("用户管理   "));
    windows.windowClosed(QStringLiteral("用户管理"));
    EXPECT_EQ(strip.tabs, QStringList({QStringLiteral("系统设置   ")}));
    windows.attachTabStrip(nullptr);
}

// A fresh session has no scope loaded: its department list is a subquery over every bm row, no
// objects are granted, the discount is the full price 1.0, the page setup is the default, insert
// is off, and the employee query has no where clause but is still ordered by name.
TEST(Global, ANewSessionIsUnrestrictedWithDefaultSettings)
{
    TGlobal global;
    const TSystemFunctionRight &rights = global.SystemFunctionRight();
    EXPECT_EQ(rights.DepartmentIDs(), QStringLiteral(" select id from bm "));
    EXPECT_TRUE(rights.GrantedObjects().isEmpty());
    EXPECT_EQ(rights.UniformDiscount(), 1.0);
    EXPECT_EQ(rights.PageSetup(), TExcelPageSetup{});
    EXPECT_FALSE(rights.CanInsert());
    EXPECT_TRUE(rights.EmployeeQuery().contains(QStringLiteral("order by XM")));
    EXPECT_FALSE(rights.EmployeeQuery().contains(QStringLiteral("where"), Qt::CaseInsensitive));
}

}  // namespace
