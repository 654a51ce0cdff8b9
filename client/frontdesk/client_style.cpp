#include "client/frontdesk/client_style.h"

#include <QApplication>

namespace zq::client {

int ClientStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                           QStyleHintReturn *returnData) const
{
    switch (hint) {
    case SH_ToolTip_WakeUpDelay:
        return kToolTipDelayMs;
    case SH_MenuBar_AltKeyNavigation:
        return 1;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

void applyClientStyle()
{
    // The proxy wraps the style the platform chose; QApplication owns and frees it.
    QApplication::setStyle(new ClientStyle(QApplication::style()->name()));
}

}  // namespace zq::client
