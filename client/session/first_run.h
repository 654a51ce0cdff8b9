#pragma once
// The first run of the client on a workstation: the folder "System" does not exist yet. That run
// opens the product's home page, makes the folder, and loads "demo.txt" when the installation
// brought one: one statement per line, run on the server once the user has logged in (the server
// runs statements only for a logged-in session). The file goes only after it was read and run,
// so an interrupted first run loads it the next time a first run happens.
#include <QString>

namespace zq::client {

class ClientFolder;
class DesktopServices;
class TData;

class FirstRunPreparation {
public:
    FirstRunPreparation(const ClientFolder &folder, DesktopServices *desktop, const QString &homePage);

    // When the login window shows: on a first run opens the home page (through the desktop
    // service; none given, none opened) and makes "System". True on a first run.
    bool prepare();
    bool isFirstRun() const { return m_firstRun; }

    enum class DemoData { NotNeeded, Loaded, Unreadable };
    // After a successful login on a first run: each non-empty line of "demo.txt", in order, as
    // one statement (a statement the server refuses is passed over), then the file is deleted.
    // NotNeeded when this is not a first run or there is no file; Unreadable when it could not
    // be read (it is then left in place).
    DemoData loadDemoData(TData &data);

private:
    const ClientFolder &m_folder;
    DesktopServices *m_desktop;
    QString m_homePage;
    bool m_firstRun = false;
};

}  // namespace zq::client
