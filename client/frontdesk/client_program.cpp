#include "client/frontdesk/client_program.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/frontdesk/client_style.h"
#include "client/frontdesk/frm_main.h"
#include "client/session/client_folder.h"

#include <QApplication>

namespace zq::client {

ClientProgram::ClientProgram(SafeApplication &application, ClientProgramServices services)
    : m_application(application), m_services(std::move(services)),
      m_upgrade([this] { return m_startup ? m_startup->data() : nullptr; }, *m_services.windows, m_app.VersionInfo),
      m_reconciler(*m_services.windows)
{
    applyClientStyle();
    // A failure no window caught is told and the program goes on, rather than ending with the
    // bill on the screen.
    m_application.setMessages(m_services.messages);
    // The task bar names the program without its version; the main window's caption has both.
    QApplication::setApplicationName(m_app.VersionInfo.Title);
}

ClientProgram::~ClientProgram()
{
    m_mainWindow.reset();
    m_application.setMessages(nullptr);
}

StartupResult ClientProgram::start()
{
    StartupEnvironment environment;
    environment.folder = ClientFolder::locate();
    environment.splashWaitMs = m_services.splashWaitMs;
    environment.messages = m_services.messages;
    environment.windows = m_services.windows;
    environment.files = m_services.files;
    environment.desktop = m_services.desktop;
    environment.upgrade = &m_upgrade;
    environment.app = &m_app;
    environment.global = &m_global;
    environment.user = &m_user;
    environment.createMainWindow = [this] { return createMainWindow(); };
    m_startup = std::make_unique<StartupSequence>(std::move(environment));
    return m_startup->run();
}

StartupEnd ClientProgram::endReason() const { return m_startup ? m_startup->endReason() : StartupEnd::None; }

bool ClientProgram::createMainWindow()
{
    m_context = m_startup->context();
    m_context.data->setReconciler(&m_reconciler);
    try {
        m_mainWindow = std::make_unique<TfrmMain>(m_context, *m_services.desktop);
    } catch (const DataError &error) {
        // The operator's rights could not be read: without them there is no board to show, and
        // the start-up ends with the reason rather than silently.
        m_services.messages->error(error.message());
        return false;
    }
    m_mainWindow->show();
    return !m_services.mainWindowShown || m_services.mainWindowShown(*m_mainWindow);
}

}  // namespace zq::client
