/*
 * Prepares the server's desktop side: choosing the Qt platform and the kind of application object
 * before startup, then a notification-area icon whose context menu holds a single close command.
 * hasDesktop() and choosePlatform() must run before the application object is constructed, because
 * Qt reads QT_QPA_PLATFORM at that moment. ServerTray keeps the menu and the icon together in a
 * private Impl, so the menu stays valid while the icon points at it. show() displays the icon only
 * where a notification area exists.
 */
#include "server/tray/server_tray.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QSystemTrayIcon>

namespace zq::servertray {

namespace {

// The program's picture: a dark red tile with a white "K", drawn at the sizes a panel asks for.
QIcon serverIcon()
{
    QIcon icon;
    // One pixmap per common panel size; QIcon chooses among them by the size it is asked for.
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xB0, 0x24, 0x1C));
        // The corner radius scales with the tile: 16 px gives 3.2, 64 px gives 12.8.
        const qreal radius = size / 5.0;
        painter.drawRoundedRect(QRectF(0, 0, size, size), radius, radius);
        QFont font;
        font.setBold(true);
        // The letter is three quarters of the tile, never under 8 px: 16 gives 12, 64 gives 48.
        font.setPixelSize(qMax(8, size * 3 / 4));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("K"));
        // The painter must be finished before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

bool hasDesktop(const QProcessEnvironment &environment)
{
    // Either an X11 or a Wayland display name counts; a variable that is set but empty counts as
    // absent.
    return !environment.value(QStringLiteral("DISPLAY")).isEmpty()
        || !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
}

void choosePlatform()
{
    // A platform chosen by the user or the service environment wins.
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    // Qt tries the listed platforms in order, so Wayland goes first when it is present and
    // offscreen is the last resort when no display opens.
    qputenv("QT_QPA_PLATFORM",
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? QByteArrayLiteral("xcb;offscreen")
                                                           : QByteArrayLiteral("wayland;xcb;offscreen"));
}

std::unique_ptr<QCoreApplication> createApplication(int &argc, char **argv, bool desktop)
{
    if (!desktop)
        return std::make_unique<QCoreApplication>(argc, argv);
    choosePlatform();
    auto application = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationDisplayName(kApplicationTitle);
    QApplication::setQuitOnLastWindowClosed(false);
    return application;
}

struct ServerTray::Impl {
    QMenu menu;
    QSystemTrayIcon icon;
};

ServerTray::ServerTray(std::function<void()> onClose) : impl_(std::make_unique<Impl>())
{
    QAction *close =
        impl_->menu.addAction(QApplication::style()->standardIcon(QStyle::SP_DialogCloseButton), kCloseCommand);
    close->setObjectName(QStringLiteral("actCloseServer"));
    // The callback is moved into the lambda, and an empty std::function is tolerated: choosing the
    // command then does nothing.
    QObject::connect(close, &QAction::triggered, close, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    impl_->menu.setAccessibleName(kToolTip);
    impl_->icon.setIcon(serverIcon());
    impl_->icon.setToolTip(kToolTip);
    // The icon holds only a pointer to the menu; because the menu is declared first in Impl, the
    // icon is destroyed before it.
    impl_->icon.setContextMenu(&impl_->menu);
}

ServerTray::~ServerTray() = default;

bool ServerTray::show()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    impl_->icon.show();
    return true;
}

QSystemTrayIcon *ServerTray::icon() const { return &impl_->icon; }

QMenu *ServerTray::menu() const { return &impl_->menu; }

}  // namespace zq::servertray
