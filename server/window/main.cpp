// ZqServer: reads its settings, makes sure the data folder exists and is served by no other
// server, serves it until SIGTERM, SIGINT or "关闭服务器" on its tray icon (on a desktop). Everything it does for clients is in server/net and server/module.
#include "server/log/log.h"
#include "server/module/session.h"
#include "server/net/dispatcher.h"
#include "server/net/server.h"
#include "server/net/tls.h"
#include "server/tray/server_tray.h"
#include "server/window/logging.h"
#include "server/window/registration.h"
#include "server/window/settings.h"
#include "server/window/single_copy.h"
#include "server/window/socket_activation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTimer>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

// Ending signals are blocked in every thread and taken by one thread with sigwait(), which
// asks the main loop to quit: nothing runs inside a signal handler. SIGUSR1 only wakes that
// thread when the program ends by other means.
sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);
    return set;
}

// How long a server systemd started waits for its first session.
constexpr int kActivatedIdleMs = 30000;

void printLine(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

}  // namespace

int main(int argc, char **argv)
{
    // Before any thread exists, so that every thread inherits the mask.
    const sigset_t endingSet = endingSignals();
    pthread_sigmask(SIG_BLOCK, &endingSet, nullptr);

    // The settings come before the application object: they decide whether it has a desktop.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QString programDir =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();

    using namespace zq::serverapp;
    ServerConfig config;
    QString error;
    switch (readServerConfig(arguments, programDir, &config, &error)) {
    case ConfigResult::Help:
        printLine(stdout, usageText());
        return 0;
    case ConfigResult::Error:
        printLine(stderr, QStringLiteral("ZqServer: %1").arg(error));
        printLine(stderr, usageText());
        return 2;
    case ConfigResult::Run:
        break;
    }

    if (config.registration != ServerConfig::Registration::None) {
        QStringList report;
        const bool done = config.registration == ServerConfig::Registration::Register
            ? registerService(config,
                              config.unitProgram.isEmpty()
                                  ? QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()
                                  : config.unitProgram,
                              &report, &error)
            : unregisterService(config, &report, &error);
        for (const QString &line : report)
            printLine(stdout, line);
        if (!done) {
            printLine(stderr, QStringLiteral("ZqServer: %1").arg(error));
            return 1;
        }
        return 0;
    }

    // Started by systemd for a client: its socket instead of our own, and an end with the last session.
    const ActivatedSocket activated = activatedSocket();
    if (!activated.error.isEmpty()) {
        printLine(stderr, QStringLiteral("ZqServer: %1").arg(activated.error));
        return 1;
    }

    // The folder is checked before it is locked, so a wrong folder is left as it was found.
    const QString &dataDir = config.settings.dataDir;
    if (!checkDataFolder(dataDir, &error) || !QDir().mkpath(dataDir)) {
        printLine(stderr,
                  QStringLiteral("ZqServer: cannot serve the data folder %1: %2")
                      .arg(dataDir, error.isEmpty() ? QStringLiteral("it cannot be made") : error));
        return 1;
    }
    const std::unique_ptr<DataFolderLock> folderLock = DataFolderLock::acquire(dataDir, nullptr, &error);
    if (!folderLock) {
        printLine(stderr, QStringLiteral("ZqServer: %1").arg(error));
        return 1;
    }

    const bool desktop = zq::servertray::hasDesktop(QProcessEnvironment::systemEnvironment());
    const std::unique_ptr<QCoreApplication> app = zq::servertray::createApplication(argc, argv, config.tray && desktop);
    QCoreApplication::setApplicationName(QStringLiteral("ZqServer"));

    bool created = false;
    if (!ensureDataFolder(config.settings.dataDir, &created, &error)) {
        printLine(stderr,
                  QStringLiteral("ZqServer: cannot serve the data folder %1: %2").arg(config.settings.dataDir, error));
        return 1;
    }

    zq::log::SinkOptions logOptions;
    if (config.logToFile)
        logOptions.filePath = logFilePath(config.settings.dataDir);
    const std::unique_ptr<zq::log::Sink> log = zq::log::Sink::open(logOptions, &error);
    if (!log) {
        printLine(stderr, QStringLiteral("ZqServer: %1").arg(error));
        return 1;
    }
    qCInfo(lcServer).noquote() << QStringLiteral("ZqServer %1 starting (process %2): data folder %3, settings %4, "
                                                 "synchronous %5, slow statements from %6 ms%7")
                                      .arg(zq::net::serverVersion())
                                      .arg(QCoreApplication::applicationPid())
                                      .arg(config.settings.dataDir,
                                           config.configFile.isEmpty() ? QStringLiteral("(none)") : config.configFile,
                                           config.settings.synchronous)
                                      .arg(config.settings.slowStatementMs)
                                      .arg(logOptions.filePath.isEmpty()
                                               ? QString()
                                               : QStringLiteral(", log file %1").arg(logOptions.filePath));
    if (created)
        qCInfo(lcServer).noquote()
            << QStringLiteral("created the data folder %1 with account set 001").arg(config.settings.dataDir);

    bool madeCertificate = false;
    const std::shared_ptr<zq::net::TlsServerContext> tls =
        zq::net::TlsServerContext::fromFolder(config.settings.dataDir, &madeCertificate, &error);
    if (!tls) {
        qCCritical(lcServer).noquote() << QStringLiteral("cannot serve: %1").arg(error);
        return 1;
    }
    qCInfo(lcServer).noquote() << QStringLiteral("%1 certificate %2%3")
                                      .arg(madeCertificate ? QStringLiteral("made a new") : QStringLiteral("serving with the"),
                                           tls->fingerprint(),
                                           config.allowPlain ? QStringLiteral("; plain TCP allowed to clients that ask")
                                                             : QString());

    zq::module::ServerState state(config.settings);
    zq::net::Server server(state);
    zq::net::ListenOptions options;
    options.address = config.bindAddress;
    options.port = config.port;
    options.maxFrameBytes = config.maxFrameBytes;
    options.maxConnections = config.maxConnections;
    options.listeningFd = activated.fd;
    options.tls = tls;
    options.allowPlain = config.allowPlain;
    std::atomic<bool> endedIdle{false};
    // The last session may end just as a new one comes: the count is read again on the main thread.
    auto endWhenIdle = [&] {
        QMetaObject::invokeMethod(
            app.get(),
            [&] {
                if (server.connectionCount() == 0) {
                    endedIdle = true;
                    QCoreApplication::quit();
                }
            },
            Qt::QueuedConnection);
    };
    if (activated.fd >= 0)
        options.lastSessionEnded = endWhenIdle;
    if (!server.listen(options, &error)) {
        qCCritical(lcServer).noquote() << QStringLiteral("cannot serve: %1").arg(error);
        return 1;
    }

    std::atomic<bool> ending{false};
    std::atomic<int> endedBy{0};
    std::thread signalWaiter([&] {
        for (;;) {
            int signal = 0;
            if (sigwait(&endingSet, &signal) != 0)
                continue;
            if (signal == SIGUSR1 && !ending.load())
                continue;  // someone else's SIGUSR1: not ours to act on
            endedBy = signal;
            if (signal != SIGUSR1)
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
            return;
        }
    });

    std::atomic<bool> closedFromTray{false};
    std::unique_ptr<zq::servertray::ServerTray> tray;
    if (!config.tray) {
        qCInfo(lcServer) << "no tray icon (--no-tray)";
    } else if (!desktop) {
        qCInfo(lcServer) << "no tray icon: no desktop";
    } else {
        tray = std::make_unique<zq::servertray::ServerTray>([&closedFromTray] {
            closedFromTray = true;
            QCoreApplication::quit();
        });
        if (tray->show()) {
            qCInfo(lcServer) << "tray icon shown";
        } else {
            qCInfo(lcServer) << "no tray icon: the desktop has no notification area";
            tray.reset();
        }
    }

    const QString listening = zq::net::listeningText(server.address(), server.port());
    if (!folderLock->setAddress(listening, &error))
        qCWarning(lcServer).noquote() << error;
    printLine(stdout, QStringLiteral("listening on %1").arg(listening));
    if (activated.fd >= 0) {
        qCInfo(lcServer) << "started by systemd for a client: ends with its last session";
        // systemd starts the server for a connection; should that connection be gone before it is
        // accepted, no session would ever end: a server without any for a while ends as well.
        QTimer::singleShot(kActivatedIdleMs, app.get(), endWhenIdle);
    }
    app->exec();
    tray.reset();

    ending = true;
    pthread_kill(signalWaiter.native_handle(), SIGUSR1);
    signalWaiter.join();
    const int signal = endedBy.load();
    qCInfo(lcServer).noquote() << QStringLiteral("ending on %1")
                                      .arg(signal == SIGTERM           ? QStringLiteral("SIGTERM")
                                               : signal == SIGINT      ? QStringLiteral("SIGINT")
                                               : closedFromTray.load() ? zq::servertray::kCloseCommand
                                               : endedIdle.load()      ? QStringLiteral("the end of the last session")
                                                                       : QStringLiteral("request"));
    server.stop();
    qCInfo(lcServer) << "ended";
    return 0;
}
