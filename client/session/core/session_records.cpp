/*
 * Derived sizes of the session records and the tab bookkeeping of the open-window list. Tabs are
 * keyed by tabText, so show and close must pass the same caption; with no strip attached, both
 * calls return at once.
 */
#include "client/session/core/session_records.h"

#include "client/session/core/open_windows.h"
#include "common/codes.h"

namespace zq::client {

QSize TNetCardInfo::mainClientSize() const
{
    return {MainClientWidth > 0 ? MainClientWidth : kDefaultMainClientWidth,
            MainClientHeight > 0 ? MainClientHeight : kDefaultMainClientHeight};
}

QSize TNetCardInfo::windowSizeFromMainClient(int heightDivisor, int widthDivisor) const
{
    const QSize area = mainClientSize();
    // Example with the defaults and divisors 3: height 718 − 239 = 479, width 1004 − 334 = 670; a
    // divisor of 0 or less keeps that side whole.
    const int height = heightDivisor > 0 ? area.height() - area.height() / heightDivisor : area.height();
    const int width = widthDivisor > 0 ? area.width() - area.width() / widthDivisor : area.width();
    return {width, height};
}

bool isAdministratorCode(const QString &userCode) { return zq::isAdministratorCode(userCode); }

bool SessionUser::isAdministrator() const { return isAdministratorCode(CurrentUserCode); }

QString TShowMDIWindowObj::tabText(const QString &caption) { return caption + QStringLiteral("   "); }

void TShowMDIWindowObj::windowShown(const QString &caption)
{
    if (!m_strip)
        return;
    const QString text = tabText(caption);
    // Checking first keeps one tab per caption when a window is shown again or reactivated.
    if (!m_strip->tabTexts().contains(text))
        m_strip->addTab(text);
    m_strip->selectTab(text);
}

void TShowMDIWindowObj::windowClosed(const QString &caption)
{
    if (!m_strip)
        return;
    const QString text = tabText(caption);
    if (m_strip->tabTexts().contains(text))
        m_strip->removeTab(text);
}

}  // namespace zq::client
