// Pictures of the client's windows for the documentation: each window is built over the demo
// account set of an in-process server, shown on the display (Xvfb in scripts/screenshots.sh) and
// grabbed from the screen as the user would see it. The start-up windows are those of a real run
// of the start-up sequence, each pictured and then confirmed.
//
//   zq_screenshots OUTPUT_FOLDER
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/frontdesk/client_style.h"
#include "client/frontdesk/frm_main.h"
#include "client/session/core/global.h"
#include "client/session/core/session_login.h"
#include "client/session/core/session_records.h"
#include "client/session/client_folder.h"
#include "client/session/desktop_services.h"
#include "client/session/frm_start.h"
#include "client/session/startup_sequence.h"
#include "tests/support/server_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTextStream>
#include <QWindow>
#include <cstdio>
#include <memory>

using namespace zq::client;

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// One logged-in workstation and what its windows are given.
struct Workstation {
    TData data;
    MessageRecorder messages;
    ScriptedWindowRunner windows;
    ScriptedFileDialogs files;
    TNetCardInfo app;
    TGlobal global;
    SessionUser user;
    RecordingDesktopServices desktop;
    UiContext context;

    Workstation(quint16 port, const QString &userCode)
    {
        context = {&data, &messages, &windows, &files, &app, &global, &user};
        data.setMessages(&messages);
        data.setHost(QStringLiteral("127.0.0.1:%1").arg(port));
        data.connect();
        if (data.ConnectAct(QString(), QStringLiteral("001")) != 0)
            throw DataError(QStringLiteral("ConnectAct 001 refused"));
        app.AccountNo = QStringLiteral("001");
        app.AccountName = q("演示帐套");
        const LoginResult login = data.Login(userCode, QString());
        if (!login.ok())
            throw DataError(QStringLiteral("login as %1 refused").arg(userCode));
        completeLogin(data, login, user, global.SystemFunctionRight());
    }
};

// Waits until the window is on the screen and painted.
void settle(QWidget &window)
{
    if (!QTest::qWaitForWindowExposed(&window, 5000))
        throw std::runtime_error("window not exposed");
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
}

void save(const QPixmap &picture, const QString &path)
{
    if (picture.isNull() || !picture.save(path))
        throw std::runtime_error(("cannot write " + path).toStdString());
    QTextStream(stdout) << path << " " << picture.width() << "x" << picture.height() << "\n";
}

// The window as it is on the screen.
void shoot(QWidget &window, const QString &path)
{
    settle(window);
    save(window.screen()->grabWindow(window.winId()), path);
}

// The window with one of its menus open: the screen area both cover.
void shootWithMenu(QWidget &window, QMenu &menu, const QString &path)
{
    settle(window);
    const QRect title = window.findChild<QMenuBar *>()->actionGeometry(menu.menuAction());
    menu.popup(window.mapToGlobal(QPoint(title.left(), title.bottom() + 1)));
    settle(menu);
    const QRect area = window.frameGeometry().united(menu.geometry());
    save(window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()), path);
    menu.hide();
}

// Pictures each window it is asked to show (named by the window's object name), then plays the
// user: in the account-set chooser the rename dialog is opened (and pictured, and cancelled)
// before OK; the other windows are confirmed with OK, or closed when they have none.
class PicturingRunner final : public WindowRunner {
public:
    PicturingRunner(QDir output, QHash<QString, QString> files) : m_output(output), m_files(std::move(files)) {}

    int exec(QDialog &dialog) override
    {
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        const QString file = m_files.value(dialog.objectName());
        if (!file.isEmpty())
            shoot(dialog, m_output.filePath(file));
        else
            std::fprintf(stderr, "no picture named for window %s\n", qPrintable(dialog.objectName()));
        if (dialog.objectName() == QLatin1String("frmZTLogin")) {
            if (auto *rename = dialog.findChild<QAction *>(QStringLiteral("mnuRenameAccount")))
                rename->trigger();
        }
        auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("btnOk"));
        if (ok && ok->isEnabled() && dialog.objectName() != QLatin1String("EditZTFrm"))
            ok->click();
        if (dialog.isVisible())
            dialog.reject();
        return dialog.result();
    }

private:
    QDir m_output;
    QHash<QString, QString> m_files;
};

// A real start-up against the server, up to the main window: every window on the way pictured.
void pictureStartup(quint16 port, const QDir &output)
{
    QTemporaryDir home;
    const ClientFolder folder(home.path());
    folder.writeServerAddress(QStringLiteral("127.0.0.1:%1").arg(port));
    QDir(home.path()).mkpath(QStringLiteral("System"));     // a workstation that has run before

    TNetCardInfo app;
    TGlobal global;
    SessionUser user;
    MessageRecorder messages;
    ScriptedFileDialogs files;
    RecordingDesktopServices desktop;
    PicturingRunner windows(output, {{QStringLiteral("FrmSeverAdress"), QStringLiteral("startup_server_address.png")},
                                     {QStringLiteral("frmZTLogin"), QStringLiteral("startup_account_sets.png")},
                                     {QStringLiteral("EditZTFrm"), QStringLiteral("startup_rename_account_set.png")},
                                     {QStringLiteral("frmLogin"), QStringLiteral("startup_login.png")},
                                     {QStringLiteral("frmStart"), QStringLiteral("about.png")}});
    std::unique_ptr<StartupSequence> startup;
    UiContext context;
    StartupEnvironment environment;
    environment.folder = folder;
    environment.splashWaitMs = 0;
    environment.messages = &messages;
    environment.windows = &windows;
    environment.files = &files;
    environment.desktop = &desktop;
    environment.app = &app;
    environment.global = &global;
    environment.user = &user;
    environment.workstationName = [] { return QStringLiteral("CASHIER-1"); };
    environment.createMainWindow = [&] {
        shoot(*startup->splash(), output.filePath(QStringLiteral("startup_splash.png")));
        context = startup->context();
        TfrmMain window(context, desktop);
        window.show();
        settle(window);
        window.command(QStringLiteral("itmAbout"))->trigger();
        return true;
    };
    startup = std::make_unique<StartupSequence>(std::move(environment));
    if (startup->run() != StartupResult::LoggedIn)
        throw std::runtime_error("the start-up did not log in");
    if (!messages.requests().isEmpty())
        throw std::runtime_error(("unexpected message: " + messages.last().text).toStdString());
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    applyClientStyle();
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: zq_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir output(arguments.at(1));
    if (!QDir().mkpath(output.path())) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(output.path()));
        return 1;
    }

    zq::test::ServerFixture server({.demoData = true});
    if (!server.ok()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.error()));
        return 1;
    }
    try {
        // A waiter whose group has no rights rows, beside the administrator.
        auto admin = server.connectLoggedIn();
        for (const char *statement :
             {"insert into AppUserGroup (ID, gName, bmid) values (2, '服务组', 1)",
              "insert into AppUser (ID, uCode, uName, gID, gName) values (2, '001', '服务员', '(2)', '服务组')"}) {
            const auto reply = admin->execute(QStringLiteral("pTmp"), q(statement));
            if (!reply.ok)
                throw DataError(reply.error);
        }

        pictureStartup(server.port(), output);

        // Each picture on a window of its own, so that one menu's closing does not disturb the next.
        Workstation sys(server.port(), QStringLiteral("SYS"));
        Workstation waiter(server.port(), QStringLiteral("001"));
        {
            TfrmMain window(sys.context, sys.desktop);
            window.show();
            shoot(window, output.filePath(QStringLiteral("main_window.png")));
        }
        struct MenuShot { Workstation *station; QMenu *(TfrmMain::*menu)() const; const char *file; };
        const MenuShot menuShots[] = {
            {&sys, &TfrmMain::fileMenu, "main_window_file_menu_sys.png"},
            {&waiter, &TfrmMain::fileMenu, "main_window_file_menu_no_rights.png"},
            {&sys, &TfrmMain::guestMenu, "main_window_guest_menu.png"},
            {&sys, &TfrmMain::queryMenu, "main_window_query_menu.png"},
            {&sys, &TfrmMain::helpMenu, "main_window_help_menu.png"},
        };
        for (const MenuShot &shot : menuShots) {
            TfrmMain window(shot.station->context, shot.station->desktop);
            window.show();
            shootWithMenu(window, *(window.*shot.menu)(), output.filePath(QString::fromLatin1(shot.file)));
        }
    } catch (const DataError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
