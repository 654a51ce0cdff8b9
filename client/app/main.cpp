// ZqClient: the front desk. Starts the session (splash, server, account set, login), opens the
// main window and runs until it is closed.
#include "client/data/data_module.h"
#include "client/framework/qt_messages.h"
#include "client/framework/safe_application.h"
#include "client/framework/ui_context.h"
#include "client/framework/update_error_dialog.h"
#include "client/frontdesk/client_style.h"
#include "client/frontdesk/frm_main.h"
#include "client/session/core/global.h"
#include "client/session/core/session_records.h"
#include "client/session/qt_desktop_services.h"
#include "client/session/startup_sequence.h"
#include "client/session/upgrade.h"

#include <QApplication>
#include <QScopeGuard>
#include <memory>

using namespace zq::client;

int main(int argc, char **argv)
{
    // A failure no window caught is told and the program goes on, rather than ending with the
    // bill on the screen.
    SafeApplication application(argc, argv);
    applyClientStyle();

    // Program-wide from load to exit.
    TNetCardInfo app;
    TGlobal global;
    SessionUser user;
    QtMessages messages;
    application.setMessages(&messages);
    const auto releaseMessages = qScopeGuard([&] { application.setMessages(nullptr); });
    QtWindowRunner windows;
    QtFileDialogs files;
    QtDesktopServices desktop;
    // The task bar names the program without its version; the main window's caption has both.
    QApplication::setApplicationName(app.VersionInfo.Title);

    std::unique_ptr<StartupSequence> startup;
    VerifiedUpgradeCheck upgrade([&] { return startup ? startup->data() : nullptr; }, windows, app.VersionInfo);
    DialogReconciler reconciler(windows);
    UiContext context;
    std::unique_ptr<TfrmMain> mainWindow;

    StartupEnvironment environment;
    environment.folder = ClientFolder::locate();
    environment.messages = &messages;
    environment.windows = &windows;
    environment.files = &files;
    environment.desktop = &desktop;
    environment.upgrade = &upgrade;
    environment.app = &app;
    environment.global = &global;
    environment.user = &user;
    environment.createMainWindow = [&] {
        context = startup->context();
        context.data->setReconciler(&reconciler);
        try {
            mainWindow = std::make_unique<TfrmMain>(context, desktop);
        } catch (const DataError &error) {
            // The operator's rights could not be read: without them there is no board to show,
            // and the start-up ends with the reason rather than silently.
            messages.error(error.message());
            return false;
        }
        mainWindow->show();
        return true;
    };
    startup = std::make_unique<StartupSequence>(std::move(environment));
    if (startup->run() != StartupResult::LoggedIn)
        return 0;
    return QApplication::exec();
}
