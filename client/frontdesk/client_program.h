#pragma once
// ZqClient's wiring, apart from main(): the program-wide records, the start-up sequence with its
// upgrade check, the update-error dialog as the data module's reconciler, the error box behind
// every event, and the main window made once the operator has logged in. main() gives it Qt's
// message boxes, windows, file dialogs and desktop; the start-up benchmark gives it scripted ones
// and so measures the program's own start-up, not a copy of it.
//
//   SafeApplication application(argc, argv);
//   QtMessages messages; QtWindowRunner windows; QtFileDialogs files; QtDesktopServices desktop;
//   ClientProgram program(application, {messages, windows, files, desktop});
//   if (program.start() != StartupResult::LoggedIn) return 0;
//   return QApplication::exec();
#include "client/framework/safe_application.h"
#include "client/framework/ui_context.h"
#include "client/framework/update_error_dialog.h"
#include "client/session/core/global.h"
#include "client/session/core/session_records.h"
#include "client/session/startup_sequence.h"
#include "client/session/upgrade.h"

#include <functional>
#include <memory>

namespace zq::client {

class DesktopServices;
class Messages;
class TfrmMain;

struct ClientProgramServices {
    // Each must outlive the program object.
    ClientProgramServices(Messages &messages, WindowRunner &windows, FileDialogs &files, DesktopServices &desktop)
        : messages(&messages), windows(&windows), files(&files), desktop(&desktop)
    {}

    Messages *messages;  // every box; also the error box behind every event
    WindowRunner *windows;
    FileDialogs *files;
    DesktopServices *desktop;
    // How long the splash stands alone; 0 in benchmarks.
    int splashWaitMs = StartupEnvironment().splashWaitMs;
    // Called once the main window is shown, while the start-up still runs; false ends it.
    std::function<bool(TfrmMain &)> mainWindowShown;
};

class ClientProgram {
public:
    // Sets the style and the task bar's name, and gives the application the message boxes for
    // its error box (taken back when the program object goes).
    ClientProgram(SafeApplication &application, ClientProgramServices services);
    ~ClientProgram();
    ClientProgram(const ClientProgram &) = delete;
    ClientProgram &operator=(const ClientProgram &) = delete;

    // Splash, server, account set (with the upgrade check), login and the main window. LoggedIn
    // with the main window on the screen; Ended when the user or a failure ended the start-up
    // (the reason has been shown).
    StartupResult start();
    StartupEnd endReason() const;

    // The main window once start() has made it; null before and when the start-up ended.
    TfrmMain *mainWindow() const { return m_mainWindow.get(); }
    // What the main window was given (empty until it is made).
    const UiContext &context() const { return m_context; }

private:
    bool createMainWindow();

    SafeApplication &m_application;
    ClientProgramServices m_services;
    TNetCardInfo m_app;
    TGlobal m_global;
    SessionUser m_user;
    std::unique_ptr<StartupSequence> m_startup;
    VerifiedUpgradeCheck m_upgrade;
    DialogReconciler m_reconciler;
    UiContext m_context;
    std::unique_ptr<TfrmMain> m_mainWindow;
};

}  // namespace zq::client
