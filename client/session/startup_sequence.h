#pragma once
// The client's start-up: splash, data module, server address, account-set choice, login, and the
// main window. main() runs it and acts on the result; nothing in here ends the process.
//
//   StartupEnvironment env;
//   env.folder = ClientFolder::locate();
//   env.messages = &messages; env.windows = &runner; env.desktop = &desktop; env.upgrade = &upgrade;
//   env.app = &app; env.global = &global; env.user = &user;
//   std::unique_ptr<StartupSequence> startup;
//   std::unique_ptr<TMainWindow> main;
//   env.createMainWindow = [&] { main = std::make_unique<TMainWindow>(startup->context()); ...; return true; };
//   startup = std::make_unique<StartupSequence>(std::move(env));
//   if (startup->run() != StartupResult::LoggedIn) return 0;
//   return app.exec();
//
// Every cancel and every failure ends the start-up with no session: the data module is freed and
// run() answers Ended (endReason() says where). On success the data module stays connected,
// bound to the chosen account set and logged in, and belongs to the sequence (data(), context())
// until the program ends.
#include "client/framework/ui_context.h"
#include "client/session/client_folder.h"
#include "client/session/server_connection.h"

#include <QString>
#include <functional>
#include <memory>

namespace zq::client {

class DesktopServices;
class TData;
class TfrmStart;
class UpgradeCheck;

struct StartupEnvironment {
    ClientFolder folder{QString()};
    // How long the splash stands alone before the data module is made; 0 in tests and benchmarks.
    int splashWaitMs = 2500;
    int connectTimeoutMs = kStartupConnectTimeoutMs;

    Messages *messages = nullptr;        // required
    WindowRunner *windows = nullptr;     // required
    FileDialogs *files = nullptr;        // handed on in context()
    DesktopServices *desktop = nullptr;  // null: the first run opens no home page
    UpgradeCheck *upgrade = nullptr;     // null: no upgrade check

    // The program-wide records, made when the program loads. Null: the sequence keeps its own.
    TNetCardInfo *app = nullptr;
    TGlobal *global = nullptr;
    SessionUser *user = nullptr;

    // This computer's network name; null: the host name the system reports.
    std::function<QString()> workstationName;
    // Called after the login while the splash is still up; false ends the start-up. Null: there
    // is no main window to make (tools, tests).
    std::function<bool()> createMainWindow;
};

enum class StartupResult { LoggedIn, Ended };

enum class StartupEnd {
    None,  // logged in
    ServerAddressCancelled,
    ServerNotConnected,  // the chooser could not connect (its message has been shown)
    AccountSetCancelled,
    UpgradeInstalled,   // a new program was installed: it starts in place of this one
    AccountSetRefused,  // the server would not bind the chosen account set
    LoginClosed,        // cancelled, five failures, demo data unreadable, no computer name
    MainWindowFailed,
    Failed,  // an error nobody handled
};

class StartupSequence {
public:
    explicit StartupSequence(StartupEnvironment environment);
    ~StartupSequence();
    StartupSequence(const StartupSequence &) = delete;
    StartupSequence &operator=(const StartupSequence &) = delete;

    StartupResult run();
    StartupEnd endReason() const { return m_end; }

    // The data module while the sequence runs and after a successful one; null otherwise.
    TData *data() const { return m_data.get(); }
    // The windows' context: data module, messages, runner, file dialogs, records.
    UiContext context() const;
    // The splash while the start-up runs (the main-window hook may paint over it); null after.
    TfrmStart *splash() const { return m_splash.get(); }

    const StartupEnvironment &environment() const { return m_env; }

private:
    StartupEnd runSteps();
    QString workstationName() const;

    StartupEnvironment m_env;
    std::unique_ptr<TNetCardInfo> m_ownApp;
    std::unique_ptr<TGlobal> m_ownGlobal;
    std::unique_ptr<SessionUser> m_ownUser;
    std::unique_ptr<TfrmStart> m_splash;
    std::unique_ptr<TData> m_data;
    StartupEnd m_end = StartupEnd::None;
};

}  // namespace zq::client
