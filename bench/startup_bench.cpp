// Start-up time of the client: the program's own start-up, wired by ClientProgram as main() wires
// it (splash, data module, server address, account-set chooser with its upgrade check, login, the
// main window with the operator's rights) against a ZqServer on loopback, each window answered
// with its OK button as soon as it shows, the splash's fixed wait left out. It prints the
// wall-clock times (CLOCK_REALTIME, nanoseconds) at which main() began and at which the main
// window was on the screen, so that the caller, who knows when it launched the process, sees the
// whole time including loading the program:
//
//   ZQCLIENT_HOME=FOLDER zq_startup_bench        (FOLDER/SysConfig.ini names the server)
//   main_entered_ns=...  main_window_shown_ns=...  in_process_ms=...
//
// bench/startup.sh starts the server, prepares the folder, runs this repeatedly and reports.
#include "client/data/messages.h"
#include "client/framework/safe_application.h"
#include "client/framework/ui_context.h"
#include "client/frontdesk/client_program.h"
#include "client/frontdesk/frm_main.h"
#include "client/session/desktop_services.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <memory>

using namespace zq::client;

namespace {

qint64 wallClockNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Plays a user who confirms each start-up window as soon as it is there: the window is shown as
// exec() would show it, painted, and its OK button clicked.
class ConfirmingRunner final : public WindowRunner {
public:
    int exec(QDialog &dialog) override
    {
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        QCoreApplication::processEvents();
        if (auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("btnOk")); ok && ok->isEnabled())
            ok->click();
        else
            ++m_unanswered;
        if (dialog.isVisible())
            dialog.reject();
        return dialog.result();
    }
    int unanswered() const { return m_unanswered; }

private:
    int m_unanswered = 0;
};

// Messages are not expected on a good start-up; any that comes is printed and answered with its
// default button, and the run counts as failed.
class PrintingMessages final : public Messages {
public:
    MessageButton show(const MessageRequest &request) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(request.text));
        ++m_shown;
        return effectiveDefaultButton(request);
    }
    void beep() override {}
    int shown() const { return m_shown; }

private:
    int m_shown = 0;
};

// Returns when the window is exposed on the screen (at most `timeoutMs`).
bool waitUntilExposed(QWidget &window, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed())) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QCoreApplication::processEvents();
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    const qint64 entered = wallClockNs();
    QElapsedTimer inProcess;
    inProcess.start();

    // The program's own wiring (its error net and the update-error dialog included), given
    // scripted windows instead of Qt's.
    SafeApplication application(argc, argv);
    PrintingMessages messages;
    ConfirmingRunner windows;
    ScriptedFileDialogs files;
    RecordingDesktopServices desktop;
    qint64 shown = 0;
    qint64 inProcessMs = 0;

    ClientProgramServices services(messages, windows, files, desktop);
    services.splashWaitMs = 0;
    services.mainWindowShown = [&](TfrmMain &mainWindow) {
        if (!waitUntilExposed(mainWindow, 10000))
            return false;
        shown = wallClockNs();
        inProcessMs = inProcess.elapsed();
        return true;
    };
    ClientProgram program(application, std::move(services));
    const StartupResult result = program.start();
    if (result != StartupResult::LoggedIn || shown == 0 || messages.shown() > 0 || windows.unanswered() > 0) {
        std::fprintf(stderr, "start-up did not reach the main window (end reason %d)\n",
                     static_cast<int>(program.endReason()));
        return 1;
    }
    std::printf("main_entered_ns=%lld main_window_shown_ns=%lld in_process_ms=%lld\n", static_cast<long long>(entered),
                static_cast<long long>(shown), static_cast<long long>(inProcessMs));
    return 0;
}
