#include "tests/support/server_fixture.h"

#include "common/server_trust.h"
#include "schema/schema.h"
#include "server/module/session.h"
#include "server/net/server.h"
#include "server/net/tls.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <future>

#include <sodium.h>

namespace zq::test {

namespace {

// The listener runs on its own thread with an event loop: the test's thread blocks in
// synchronous requests and cannot serve accepts for it.
class ListenerThread : public QThread {
public:
    ListenerThread(zq::module::ServerState &state, zq::net::ListenOptions options)
        : state_(state), options_(std::move(options))
    {}

    // Blocks until the listener is bound or has failed.
    bool startListening(quint16 *port, QString *error)
    {
        std::future<QString> bound = ready_.get_future();
        start();
        const QString message = bound.get();
        if (!message.isEmpty()) {
            wait();
            *error = message;
            return false;
        }
        *port = port_;
        return true;
    }

protected:
    void run() override
    {
        {
            zq::net::Server server(state_);
            QString error;
            if (!server.listen(options_, &error)) {
                ready_.set_value(error.isEmpty() ? QStringLiteral("listen failed") : error);
                return;
            }
            port_ = server.port();
            ready_.set_value(QString());
            exec();
        }  // the server stops and joins its connections here, on the thread that made it
    }

private:
    zq::module::ServerState &state_;
    zq::net::ListenOptions options_;
    std::promise<QString> ready_;
    quint16 port_ = 0;
};

}  // namespace

struct ServerFixture::Impl {
    FixtureOptions options;
    QTemporaryDir temp;
    QString dataDir;
    std::unique_ptr<zq::module::ServerState> state;
    std::unique_ptr<ListenerThread> listener;
    std::shared_ptr<zq::net::TlsServerContext> tls;  // one identity for the fixture's life
    quint16 port = 0;
};

ServerFixture::ServerFixture(const FixtureOptions &options) : impl_(std::make_unique<Impl>())
{
    impl_->options = options;
    if (!impl_->temp.isValid()) {
        error_ = QStringLiteral("no temporary directory: ") + impl_->temp.errorString();
        return;
    }
    impl_->dataDir = impl_->temp.path() + QStringLiteral("/data");
    QString error;
    impl_->tls = zq::net::TlsServerContext::ephemeral(&error);
    if (!impl_->tls) {
        error_ = QStringLiteral("certificate: ") + error;
        return;
    }
    if (!zq::schema::createDataFolder(impl_->dataDir, QStringLiteral("001"), QStringLiteral("测试帐套"), &error)) {
        error_ = QStringLiteral("data folder: ") + error;
        return;
    }
    if (options.secondAccountSet
        && !zq::schema::createAccountSet(impl_->dataDir, QStringLiteral("002"), QStringLiteral("第二帐套"), &error)) {
        error_ = QStringLiteral("second account set: ") + error;
        return;
    }
    if (options.demoData) {
        const auto report = zq::schema::runJetScript(accountDatabasePath(), zq::schema::demoDataSql());
        if (report.failed != 0) {
            error_ = QStringLiteral("demo data: ") + report.errors.join(QLatin1Char('\n'));
            return;
        }
    }
    if (options.startServer)
        start();
}

ServerFixture::~ServerFixture() { stop(); }

QString ServerFixture::dataDir() const { return impl_->dataDir; }
QString ServerFixture::registryPath() const { return zq::schema::registryPath(impl_->dataDir); }
QString ServerFixture::accountDatabasePath(const QString &accountNo) const
{
    return zq::schema::accountDatabasePath(impl_->dataDir, accountNo);
}

zq::module::ServerSettings ServerFixture::settings() const
{
    zq::module::ServerSettings settings;
    settings.dataDir = impl_->dataDir;
    settings.argonOpsLimit = crypto_pwhash_OPSLIMIT_MIN;
    settings.argonMemLimit = crypto_pwhash_MEMLIMIT_MIN;
    settings.synchronous = impl_->options.synchronous;
    settings.openQueryIdleMs = impl_->options.openQueryIdleMs;
    return settings;
}

bool ServerFixture::start()
{
    if (impl_->listener)
        return true;
    impl_->state = std::make_unique<zq::module::ServerState>(settings());
    zq::net::ListenOptions options;
    options.address = QHostAddress::LocalHost;
    options.port = impl_->port;
    options.maxConnections = impl_->options.maxConnections;
    options.dropReplyForTesting = impl_->options.dropReply;
    options.tls = impl_->tls;
    options.allowPlain = impl_->options.allowPlain;
    impl_->listener = std::make_unique<ListenerThread>(*impl_->state, options);
    QString error;
    if (!impl_->listener->startListening(&impl_->port, &error)) {
        impl_->listener.reset();
        impl_->state.reset();
        error_ = QStringLiteral("server: ") + error;
        return false;
    }
    return true;
}

void ServerFixture::stop()
{
    if (impl_->listener) {
        impl_->listener->quit();
        impl_->listener->wait();
        impl_->listener.reset();
    }
    impl_->state.reset();
    impl_->port = 0;
}

bool ServerFixture::restart()
{
    const quint16 port = impl_->port;
    stop();
    impl_->port = port;
    return start();
}

QString ServerFixture::fingerprint() const { return impl_->tls ? impl_->tls->fingerprint() : QString(); }

bool ServerFixture::running() const { return impl_->listener != nullptr; }
quint16 ServerFixture::port() const { return impl_->port; }
zq::module::ServerState &ServerFixture::state() { return *impl_->state; }

std::unique_ptr<zq::ClientConnection> ServerFixture::connect(const QString &module, QString *error) const
{
    auto connection = std::make_unique<zq::ClientConnection>();
    connection->setPlain(impl_->options.plainClients);
    QString message;
    if (!connection->open(QStringLiteral("127.0.0.1"), impl_->port, module, 30000, &message)) {
        if (error)
            *error = message;
        return nullptr;
    }
    return connection;
}

std::unique_ptr<zq::ClientConnection> ServerFixture::connectLoggedIn(const QString &accountNo, const QString &user,
                                                                     const QString &password, QString *error) const
{
    auto connection = connect(kMainModule, error);
    if (!connection)
        return nullptr;
    if (!bindAndLogin(*connection, accountNo, user, password, error))
        return nullptr;
    return connection;
}

bool knowServer(const QString &knownServersFile, quint16 port, QString *error)
{
    zq::ClientConnection probe;
    QString message;
    if (!probe.open(QStringLiteral("127.0.0.1"), port, kMainModule, 30000, &message)) {
        if (error)
            *error = message;
        return false;
    }
    return zq::KnownServers(knownServersFile)
        .remember({QStringLiteral("127.0.0.1"), port, probe.serverFingerprint()}, error);
}

bool bindAndLogin(zq::ClientConnection &connection, const QString &accountNo, const QString &user,
                  const QString &password, QString *error)
{
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    const auto bound = connection.call(QStringLiteral("ConnectAct"), {QString(), accountNo, QString(), QString()});
    if (!bound.ok)
        return fail(QStringLiteral("ConnectAct: ") + bound.error);
    if (bound.value.toInt() != 0)
        return fail(QStringLiteral("ConnectAct refused %1").arg(accountNo));
    const auto login = connection.call(QStringLiteral("Login"), {user, password});
    if (!login.ok)
        return fail(QStringLiteral("Login: ") + login.error);
    const QString result = login.value.toMap().value(QStringLiteral("result")).toString();
    if (result != QLatin1String("ok"))
        return fail(QStringLiteral("Login: ") + result);
    return true;
}

QString serverExecutable()
{
#ifdef ZQ_SERVER_EXECUTABLE
    return QStringLiteral(ZQ_SERVER_EXECUTABLE);
#else
    return {};
#endif
}

QString cliExecutable()
{
#ifdef ZQ_CLI_EXECUTABLE
    return QStringLiteral(ZQ_CLI_EXECUTABLE);
#else
    return {};
#endif
}

ServerProcess::ServerProcess() = default;

ServerProcess::~ServerProcess()
{
    if (running())
        kill();
}

bool ServerProcess::start(const QString &dataDir, const QStringList &extraArgs, const QProcessEnvironment &env,
                          QString *error)
{
    auto fail = [&](const QString &message) {
        if (error)
            *error = message + QStringLiteral("\n--- server output ---\n") + output();
        return false;
    };
    const QString program = serverExecutable();
    if (program.isEmpty())
        return fail(QStringLiteral("this build has no ZqServer"));
    if (running())
        return fail(QStringLiteral("already running"));
    port_ = 0;
    outputDir_ = std::make_unique<QTemporaryDir>();
    if (!outputDir_->isValid())
        return fail(QStringLiteral("no folder for the server's output: %1").arg(outputDir_->errorString()));
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setStandardOutputFile(outputDir_->filePath(QStringLiteral("output.txt")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &key : env.keys())
        environment.insert(key, env.value(key));
    process_->setProcessEnvironment(environment);
    QStringList args{QStringLiteral("--data"),   dataDir,
                     QStringLiteral("--port"),   QStringLiteral("0"),
                     QStringLiteral("--bind"),   QStringLiteral("127.0.0.1"),
                     QStringLiteral("--no-tray")};
    args += extraArgs;
    process_->start(program, args);
    if (!process_->waitForStarted(30000))
        return fail(QStringLiteral("cannot start %1: %2").arg(program, process_->errorString()));

    static const QRegularExpression listening(QStringLiteral("listening on (\\S+):(\\d+)"));
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        const auto match = listening.match(output());
        if (match.hasMatch()) {
            port_ = match.captured(2).toUShort();
            return true;
        }
        if (process_->waitForFinished(20) || process_->state() == QProcess::NotRunning)
            return fail(QStringLiteral("ZqServer ended before listening"));
    }
    return fail(QStringLiteral("ZqServer printed no \"listening on\" line"));
}

qint64 ServerProcess::pid() const { return process_ ? process_->processId() : 0; }

QString ServerProcess::fingerprint() const
{
    static const QRegularExpression line(QStringLiteral("certificate (SHA256:[0-9A-F:]{95})"));
    return line.match(output()).captured(1);
}
bool ServerProcess::running() const { return process_ && process_->state() != QProcess::NotRunning; }

bool ServerProcess::terminate(int waitMs)
{
    if (!running())
        return true;
    process_->terminate();
    return process_->waitForFinished(waitMs);
}

void ServerProcess::kill()
{
    if (!running())
        return;
    process_->kill();
    process_->waitForFinished(30000);
}

bool ServerProcess::waitForExit(int waitMs)
{
    if (!running())
        return true;
    return process_->waitForFinished(waitMs);
}

int ServerProcess::exitCode() const { return process_ ? process_->exitCode() : -1; }
QProcess::ExitStatus ServerProcess::exitStatus() const
{
    return process_ ? process_->exitStatus() : QProcess::CrashExit;
}

QString ServerProcess::output() const
{
    if (!outputDir_)
        return QString();
    QFile file(outputDir_->filePath(QStringLiteral("output.txt")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace zq::test
