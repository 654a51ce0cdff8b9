/*
 * Checks that ClientStyle, built over a named base style, answers the tooltip wake-up delay with
 * its own constant, below the plain style's delay, and turns on Alt navigation of the menu bar.
 * Every other hint checked matches a plain instance of the same base.
 */
#include "client/frontdesk/client_style.h"

#include <gtest/gtest.h>

#include <QStyleFactory>

using namespace zq::client;

TEST(ClientStyleTest, HintsComeAtOnceAndAltReachesTheMenuBar)
{
    const QString base = QStringLiteral("Fusion");
    // The test needs Fusion from the style factory; without it there is no plain style to compare
    // with.
    ASSERT_TRUE(QStyleFactory::keys().contains(base, Qt::CaseInsensitive));
    ClientStyle style(base);
    std::unique_ptr<QStyle> plain(QStyleFactory::create(base));
    ASSERT_TRUE(plain);

    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay), ClientStyle::kToolTipDelayMs);
    EXPECT_LT(ClientStyle::kToolTipDelayMs, plain->styleHint(QStyle::SH_ToolTip_WakeUpDelay));
    EXPECT_EQ(style.styleHint(QStyle::SH_MenuBar_AltKeyNavigation), 1);
    // Everything else is the base style's.
    for (const QStyle::StyleHint hint : {QStyle::SH_ToolTip_FallAsleepDelay, QStyle::SH_Menu_SubMenuPopupDelay,
                                         QStyle::SH_TabBar_Alignment, QStyle::SH_ItemView_ActivateItemOnSingleClick})
        EXPECT_EQ(style.styleHint(hint), plain->styleHint(hint)) << hint;
}
