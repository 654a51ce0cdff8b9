// ZqClient: the front desk. Starts the session (splash, server, account set, login), opens the
// main window and runs until it is closed. The wiring is ClientProgram's
// (client/frontdesk/client_program.h); main() gives it Qt's boxes, windows, file dialogs and
// desktop.
#include "client/framework/qt_messages.h"
#include "client/framework/safe_application.h"
#include "client/framework/ui_context.h"
#include "client/frontdesk/client_program.h"
#include "client/session/qt_desktop_services.h"

#include <QApplication>

using namespace zq::client;

int main(int argc, char **argv)
{
    SafeApplication application(argc, argv);
    QtMessages messages;
    QtWindowRunner windows;
    QtFileDialogs files;
    QtDesktopServices desktop;
    ClientProgram program(application, {messages, windows, files, desktop});
    if (program.start() != StartupResult::LoggedIn)
        return 0;
    return QApplication::exec();
}
