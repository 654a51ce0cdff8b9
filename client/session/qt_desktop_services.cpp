/*
 * Opens a URL string with the desktop's default handler after strict parsing, returning Qt's
 * success flag.
 */
#include "client/session/qt_desktop_services.h"

#include <QDesktopServices>
#include <QUrl>

namespace zq::client {

bool QtDesktopServices::openUrl(const QString &url) { return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode)); }

}  // namespace zq::client
