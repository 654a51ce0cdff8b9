#pragma once
// One client workstation for the tests of windows, put together as the program puts it: the
// headless part (tests/support/data_station.h: data module, message recorder, session records,
// front desk context) with scripted windows and file dialogs, the recording desktop, and the
// UiContext that hands them to every window. The tests of the main window, the board, the
// front-desk dialogs, the lists, the start-up and the screenshots all use this one.
//
//   zq::test::Workstation station;
//   station.logIn(fx.port());                   // as the start-up leaves a cashier: logged in
//   TfrmMain window(station.context, station.desktop);
#include "client/framework/ui_context.h"
#include "client/session/desktop_services.h"
#include "tests/support/data_station.h"
#include "tests/support/server_fixture.h"

namespace zq::test {

struct Workstation : DataStation {
    Workstation() { context = {&data, &messages, &windows, &files, &app, &global, &user}; }
    // Logged in as `code` to the server on `port`, on the computer named `workstation`.
    explicit Workstation(quint16 port, const QString &workstation = QStringLiteral("WS1"),
                         const QString &code = QStringLiteral("SYS"))
        : Workstation()
    {
        user.WorkstationName = workstation;
        logIn(port, code);
    }

    zq::client::ScriptedWindowRunner windows;
    zq::client::ScriptedFileDialogs files;
    zq::client::RecordingDesktopServices desktop;
    zq::client::UiContext context;
};

// The server of a fixture that is itself a workstation, as a base named before the workstation:
// bases are made in order and go in reverse, so the server is there for as long as the
// workstation's data module is.
//
//   class BoardTest : public ::testing::Test, protected ServerFirst, protected Workstation {
//       BoardTest() : ServerFirst({.demoData = true}) {}
//   };
struct ServerFirst {
    explicit ServerFirst(const FixtureOptions &options = {}) : fx(options) {}
    ServerFixture fx;
};

}  // namespace zq::test
