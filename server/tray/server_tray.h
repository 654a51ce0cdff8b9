#pragma once
// The server's presence on a desktop: an icon in the notification area with the tool-tip
// "Korvel服务器" whose menu holds one command, "关闭服务器", which ends the server. The server
// has no window; without a desktop (or with --no-tray) it runs without an icon.
#include <QProcessEnvironment>
#include <QString>
#include <functional>
#include <memory>

class QCoreApplication;
class QMenu;
class QSystemTrayIcon;

namespace zq::servertray {

inline const QString kApplicationTitle = QStringLiteral("Korvel进销存服务器");
inline const QString kToolTip = QStringLiteral("Korvel服务器");
inline const QString kCloseCommand = QStringLiteral("关闭服务器");

// A desktop to show an icon on: a display (X11 or Wayland) named in the environment.
bool hasDesktop(const QProcessEnvironment &environment);

// Before the application object exists: the platforms to try on a desktop, ending with one that
// needs no display, so a display that cannot be reached gives a server without an icon instead
// of a failed start. Leaves a platform the environment names alone.
void choosePlatform();

// The program's application object: with `desktop`, a GUI application titled kApplicationTitle
// that does not end when a window closes (after choosePlatform()); otherwise a plain one.
std::unique_ptr<QCoreApplication> createApplication(int &argc, char **argv, bool desktop);

// Call with a QApplication. `onClose` runs when "关闭服务器" is chosen.
class ServerTray {
public:
    explicit ServerTray(std::function<void()> onClose);
    ~ServerTray();
    ServerTray(const ServerTray &) = delete;
    ServerTray &operator=(const ServerTray &) = delete;

    // Shows the icon; false when the desktop has no notification area (nothing is shown).
    bool show();
    QSystemTrayIcon *icon() const;
    QMenu *menu() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zq::servertray
