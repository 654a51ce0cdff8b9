/*
 * Runs the client's start-up: splash, server-address dialog, account-set chooser, login, then an
 * optional main window, in that order. App, global and user objects missing from the environment
 * are created and owned here. runSteps returns the StartupEnd of the first step that stops, and
 * None when every step passes; on any other end the data module is freed.
 */
#include "client/session/startup_sequence.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/session/core/global.h"
#include "client/session/core/session_records.h"
#include "client/session/frm_login.h"
#include "client/session/frm_server_address.h"
#include "client/session/frm_start.h"
#include "client/session/frm_zt_login.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSysInfo>
#include <QTimer>

namespace zq::client {

// Only null pointers are replaced; objects passed in stay the caller's.
StartupSequence::StartupSequence(StartupEnvironment environment) : m_env(std::move(environment))
{
    if (!m_env.app) {
        m_ownApp = std::make_unique<TNetCardInfo>();
        m_env.app = m_ownApp.get();
    }
    if (!m_env.global) {
        m_ownGlobal = std::make_unique<TGlobal>();
        m_env.global = m_ownGlobal.get();
    }
    if (!m_env.user) {
        m_ownUser = std::make_unique<SessionUser>();
        m_env.user = m_ownUser.get();
    }
}

StartupSequence::~StartupSequence() = default;

// The context points at m_data, so a context taken before run has no data module.
UiContext StartupSequence::context() const
{
    UiContext context;
    context.data = m_data.get();
    context.messages = m_env.messages;
    context.windows = m_env.windows;
    context.files = m_env.files;
    context.app = m_env.app;
    context.global = m_env.global;
    context.user = m_env.user;
    return context;
}

QString StartupSequence::workstationName() const
{
    return m_env.workstationName ? m_env.workstationName() : QSysInfo::machineHostName();
}

StartupResult StartupSequence::run()
{
    m_splash = std::make_unique<TfrmStart>(m_env.app->VersionInfo);
    m_splash->show();
    m_splash->repaint();
    // User input is excluded so the splash can paint without the user acting on it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (m_env.splashWaitMs > 0) {
        QEventLoop wait;
        QTimer::singleShot(m_env.splashWaitMs, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }

    try {
        m_end = runSteps();
    } catch (...) {
        // Whatever went wrong has no window left to report it to: the start-up just ends.
        m_end = StartupEnd::Failed;
    }
    // The data module is kept only after a successful start-up; every other end frees it.
    if (m_end != StartupEnd::None)
        m_data.reset();
    m_splash.reset();
    return m_end == StartupEnd::None ? StartupResult::LoggedIn : StartupResult::Ended;
}

StartupEnd StartupSequence::runSteps()
{
    m_data = std::make_unique<TData>();
    m_data->setMessages(m_env.messages);
    UiContext windowContext = context();
    WindowRunner &runner = *m_env.windows;
    const std::function<QString()> workstation = [this] { return workstationName(); };

    {
        TFrmSeverAdress address(m_env.folder, *m_env.app);
        if (runner.exec(address) != QDialog::Accepted)
            return StartupEnd::ServerAddressCancelled;
    }
    {
        TfrmZTLogin chooser(windowContext, m_env.folder, m_env.upgrade, workstation, m_env.connectTimeoutMs);
        // Ready is false when the chooser could not connect while it was being built, and it is
        // then never shown.
        if (!chooser.Ready())
            return StartupEnd::ServerNotConnected;
        if (runner.exec(chooser) != QDialog::Accepted)
            return StartupEnd::AccountSetCancelled;
        if (chooser.upgradeInstalled())
            return StartupEnd::UpgradeInstalled;
    }
    {
        TfrmLogin login(windowContext, m_env.folder, m_env.desktop, workstation);
        if (!login.Ready())
            return StartupEnd::AccountSetRefused;
        if (runner.exec(login) != QDialog::Accepted)
            return StartupEnd::LoginClosed;
    }
    m_splash->repaint();
    // Without createMainWindow the sequence counts a completed login as success.
    if (m_env.createMainWindow && !m_env.createMainWindow())
        return StartupEnd::MainWindowFailed;
    return StartupEnd::None;
}

}  // namespace zq::client
