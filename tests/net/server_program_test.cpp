// The ZqServer program as a process: it announces its port, serves real sessions, ends
// cleanly on SIGTERM and SIGINT, makes a data folder where none exists or the folder is empty, and
// refuses a folder of other files; one server per data folder.
#include "common/client_connection.h"
#include "schema/schema.h"
#include "tests/support/trust_every_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <signal.h>

namespace {

constexpr int kWaitMs = 60000;  // generous: only reached when something is wrong

// Runs the built server program as a child process and keeps everything it has written to stdout
// in stdout_. The destructor kills a program still running, so a failed assertion never leaves a
// server holding its port or data folder.
class RunningServer {
public:
    // An empty workingDir keeps the test's own working directory. started_ is false when the
    // program could not start within kWaitMs.
    explicit RunningServer(const QStringList &args, const QString &workingDir = QString(),
                           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        if (!workingDir.isEmpty())
            process_.setWorkingDirectory(workingDir);
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral(ZQ_SERVER_EXECUTABLE), args);
        started_ = process_.waitForStarted(kWaitMs);
    }
    ~RunningServer()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kWaitMs);
        }
    }

    // The port of the "listening on ADDR:PORT" line; 0 when the program ended without one.
    quint16 waitForPort()
    {
        static const QRegularExpression line(QStringLiteral("^listening on (\\S+):(\\d+)\\n"));
        const QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired()) {
            stdout_ += process_.readAllStandardOutput();
            const auto match = line.match(QString::fromLocal8Bit(stdout_));
            if (match.hasMatch()) {
                address_ = match.captured(1);
                return match.captured(2).toUShort();
            }
            // Checked after reading, so the output of a program that has just ended is still
            // searched once.
            if (process_.state() == QProcess::NotRunning)
                return 0;
            // At least 1 ms, because a negative wait means no timeout to Qt.
            process_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
        return 0;
    }

    // Sends `signal` and waits for the end; the exit code, or -1 for a crash or no end.
    int endWith(int signal)
    {
        ::kill(pid_t(process_.processId()), signal);
        // -1 when the program does not end within kWaitMs.
        if (!process_.waitForFinished(kWaitMs))
            return -1;
        // Reads what is left after the end, so standardOutput holds every line written before it.
        stdout_ += process_.readAllStandardOutput();
        // A death by signal is a crash exit and gives -1. A 0 therefore means the program handled
        // the signal and exited normally with code 0.
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

    // The same as endWith without a signal, for runs that must end on their own.
    int waitForExit()
    {
        if (!process_.waitForFinished(kWaitMs))
            return -1;
        stdout_ += process_.readAllStandardOutput();
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

    bool started() const { return started_; }
    qint64 pid() const { return process_.processId(); }
    QString address() const { return address_; }
    QByteArray standardOutput() const { return stdout_; }
    // Not buffered, unlike standardOutput: each call returns only what arrived since the previous
    // read.
    QByteArray standardError() { return process_.readAllStandardError(); }

private:
    QProcess process_;
    bool started_ = false;
    QByteArray stdout_;
    QString address_;
};

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    // True only when the file opened and every byte was written; an existing file is truncated.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Opens the main module on the program listening on `port`.
void openClient(zq::ClientConnection &client, quint16 port)
{
    QString error;
    // A failed ASSERT returns from this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test too.
    ASSERT_TRUE(client.open(QStringLiteral("127.0.0.1"), port, QStringLiteral("Lmrs.datas"), kWaitMs, &error))
        << error.toStdString();
}

QStringList serveArgs(const QString &dataDir)
{
    // Port 0 lets the system pick a free port, which waitForPort reads back. Binding to loopback
    // keeps the server off other interfaces.
    return {QStringLiteral("--data"),   dataDir,
            QStringLiteral("--port"),   QStringLiteral("0"),
            QStringLiteral("--bind"),   QStringLiteral("127.0.0.1"),
            QStringLiteral("--no-tray")};
}

// The parameter is the signal sent to end the program.
class ServerProgram : public testing::TestWithParam<int> {};

TEST_P(ServerProgram, ServesAFreshDataFolderAndEndsCleanlyOnTheSignal)
{
    QTemporaryDir root;
    // The data subfolder does not exist yet; the program must create it.
    const QString dataDir = root.filePath(QStringLiteral("data"));
    RunningServer server(serveArgs(dataDir));
    ASSERT_TRUE(server.started());
    const quint16 port = server.waitForPort();
    ASSERT_NE(port, 0) << server.standardError().toStdString();
    EXPECT_EQ(server.address(), QStringLiteral("127.0.0.1"));

    // The folder is there, with its registry, template and one account set.
    EXPECT_TRUE(QFile::exists(zq::schema::registryPath(dataDir)));
    EXPECT_TRUE(QFile::exists(zq::schema::templatePath(dataDir)));
    EXPECT_TRUE(QFile::exists(zq::schema::accountDatabasePath(dataDir, QStringLiteral("001"))));

    zq::ClientConnection client;
    ASSERT_NO_FATAL_FAILURE(openClient(client, port));
    const zq::CallResult accounts = client.call(QStringLiteral("GetAccounts"));
    ASSERT_TRUE(accounts.ok) << accounts.error.toStdString();
    EXPECT_EQ(accounts.value.toLongLong(), 0);  // the registry has its account set
    const zq::CallResult date = client.call(QStringLiteral("GetServerDate"));
    ASSERT_TRUE(date.ok) << date.error.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$")).match(date.value.toString()).hasMatch());

    // Ending with a client still connected.
    EXPECT_EQ(server.endWith(GetParam()), 0);
    // Exactly one line on stdout, the listening line, even after the signal.
    EXPECT_EQ(server.standardOutput().count('\n'), 1) << server.standardOutput().toStdString();
    // The client connected across the end must see its next call fail.
    EXPECT_FALSE(client.call(QStringLiteral("GetServerDate")).ok);
    // The log went to stderr only.
    const QByteArray log = server.standardError();
    EXPECT_TRUE(log.contains("zq.server    ZqServer ")) << log.toStdString();
    EXPECT_TRUE(log.contains(GetParam() == SIGTERM ? "ending on SIGTERM" : "ending on SIGINT")) << log.toStdString();
    // Without LogToFile no log file appears in the data folder.
    EXPECT_FALSE(QFile::exists(QDir(dataDir).filePath(QStringLiteral("ZqServer.log"))));
}

// Names the instances after the signal, so the test names read SIGTERM and SIGINT.
INSTANTIATE_TEST_SUITE_P(Signals, ServerProgram, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int> &info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

TEST(ServerProgramStart, AnEmptyFolderIsPreparedAndServed)
{
    QTemporaryDir dataDir;  // exists and is empty, as after mkdir data
    RunningServer server(serveArgs(dataDir.path()));
    const quint16 port = server.waitForPort();
    ASSERT_NE(port, 0) << server.standardError().toStdString();

    zq::ClientConnection client;
    ASSERT_NO_FATAL_FAILURE(openClient(client, port));
    const zq::CallResult accounts = client.call(QStringLiteral("GetAccounts"));
    ASSERT_TRUE(accounts.ok) << accounts.error.toStdString();
    EXPECT_EQ(accounts.value.toLongLong(), 0);  // the registry has its account set
    EXPECT_EQ(server.endWith(SIGTERM), 0);
    // The log tells the operator that the folder was made.
    EXPECT_TRUE(server.standardError().contains("created the data folder"));
}

TEST(ServerProgramStart, AFolderOfOtherFilesIsRefusedBeforeListening)
{
    QTemporaryDir dataDir;
    ASSERT_TRUE(writeFile(QDir(dataDir.path()).filePath(QStringLiteral("holiday.jpg")), "not a database"));
    RunningServer server(serveArgs(dataDir.path()));
    // Exit code 1, before any listening line.
    EXPECT_EQ(server.waitForExit(), 1);
    EXPECT_FALSE(server.standardOutput().contains("listening on"));
    const QByteArray error = server.standardError();
    EXPECT_TRUE(error.contains("no ZqSys.db")) << error.toStdString();
    EXPECT_TRUE(error.contains("zqdata create")) << error.toStdString();
    // The folder still holds only the one foreign file, so nothing was created in it.
    EXPECT_EQ(QDir(dataDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
}

TEST(ServerProgramStart, ReadsItsSettingsFile)
{
    QTemporaryDir root;
    const QString ini = root.filePath(QStringLiteral("site.ini"));
    ASSERT_TRUE(writeFile(ini, "Port=0\nBindAddress=127.0.0.1\nDataFolder=books\nDatabasePassword=not-to-be-seen\n"));

    // The relative DataFolder "books" must resolve against the settings file's folder, which the
    // registry under root/books checks.
    QTemporaryDir elsewhere;  // the working directory must not matter for the file's DataFolder
    RunningServer server({QStringLiteral("--config"), ini, QStringLiteral("--no-tray")}, elsewhere.path());
    ASSERT_NE(server.waitForPort(), 0) << server.standardError().toStdString();
    EXPECT_TRUE(QFile::exists(zq::schema::registryPath(root.filePath(QStringLiteral("books")))));
    EXPECT_EQ(server.endWith(SIGTERM), 0);
    const QByteArray said = server.standardOutput() + server.standardError();
    // The database password must appear on neither stdout nor stderr.
    EXPECT_FALSE(said.contains("not-to-be-seen")) << said.toStdString();
}

TEST(ServerProgramStart, LogsToAFileInTheDataFolderWhenTheSettingsSaySo)
{
    QTemporaryDir root;
    const QString ini = root.filePath(QStringLiteral("ZqServer.ini"));
    ASSERT_TRUE(writeFile(
        ini, "Port=0\nBindAddress=127.0.0.1\nDataFolder=data\nDatabasePassword=not-to-be-seen\nLogToFile=true\n"));
    RunningServer server({QStringLiteral("--config"), ini, QStringLiteral("--no-tray")});
    const quint16 port = server.waitForPort();
    ASSERT_NE(port, 0) << server.standardError().toStdString();
    {
        zq::ClientConnection client;
        ASSERT_NO_FATAL_FAILURE(openClient(client, port));
        ASSERT_TRUE(
            client.call(QStringLiteral("ConnectAct"), {QString(), QStringLiteral("001"), QString(), QString()}).ok);
        const zq::CallResult login = client.call(QStringLiteral("Login"), {QStringLiteral("SYS"), QString()});
        ASSERT_TRUE(login.ok) << login.error.toStdString();
    }
    EXPECT_EQ(server.endWith(SIGTERM), 0);

    QFile logFile(root.filePath(QStringLiteral("data/ZqServer.log")));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(logFile.readAll());
    for (const QString &part :
         {QStringLiteral("ZqServer %1").arg(QLatin1String(ZQ_VERSION_TEXT)),
          QStringLiteral("listening on 127.0.0.1:%1").arg(port), QStringLiteral("session opened from 127.0.0.1:"),
          QStringLiteral("SYS logged in to account set 001"), QStringLiteral("session closed: "),
          QStringLiteral("ending on SIGTERM"), QStringLiteral("zq.net       stopped"),
          QStringLiteral("zq.server    ended")})
        EXPECT_TRUE(log.contains(part)) << part.toStdString() << "\n" << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("not-to-be-seen"))) << log.toStdString();
    // The log file must carry no read permission for group or others.
    EXPECT_EQ(logFile.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

TEST(ServerProgramStart, AWrongOptionEndsWithUsageAndNoListening)
{
    QTemporaryDir root;
    RunningServer server({QStringLiteral("--data"), root.path(), QStringLiteral("--port"), QStringLiteral("many")});
    // Exit code 2 for a bad option, with a usage text that names the Port option.
    EXPECT_EQ(server.waitForExit(), 2);
    EXPECT_FALSE(server.standardOutput().contains("listening on"));
    const QByteArray error = server.standardError();
    EXPECT_TRUE(error.contains("Port")) << error.toStdString();
    EXPECT_TRUE(error.contains("usage")) << error.toStdString();
}

TEST(ServerProgramStart, APortInUseIsAnError)
{
    QTemporaryDir root;
    RunningServer first(serveArgs(root.filePath(QStringLiteral("a"))));
    const quint16 port = first.waitForPort();
    ASSERT_NE(port, 0);
    // A separate data folder rules out the single-copy refusal, so exit code 1 must come from the
    // port in use.
    RunningServer second({QStringLiteral("--data"), root.filePath(QStringLiteral("b")), QStringLiteral("--port"),
                          QString::number(port), QStringLiteral("--bind"), QStringLiteral("127.0.0.1")});
    EXPECT_EQ(second.waitForExit(), 1);
    EXPECT_FALSE(second.standardOutput().contains("listening on"));
    // The first server is undisturbed and still ends cleanly.
    EXPECT_EQ(first.endWith(SIGTERM), 0);
}

// Where the tray icon goes: nowhere without a desktop or with --no-tray; on a desktop without a
// notification area (a display that cannot be reached here) the server still serves, without one.
struct TrayCase {
    // Used as the instance name in the test output.
    const char *name;
    const char *display;  // DISPLAY, or null for none
    bool noTray;
    // Text expected in the program's stderr.
    const char *logged;
};

class ServerProgramTray : public testing::TestWithParam<TrayCase> {};

TEST_P(ServerProgramTray, ServesWithTheIconOnlyWhereADesktopHasRoomForIt)
{
    const TrayCase &c = GetParam();
    QTemporaryDir root;
    QStringList args = serveArgs(root.filePath(QStringLiteral("data")));
    // --no-tray is dropped unless the case asks for it.
    if (!c.noTray)
        args.removeAll(QStringLiteral("--no-tray"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Clears the display variables inherited from the test's environment, so only the case's own
    // DISPLAY reaches the program.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    if (c.display)
        environment.insert(QStringLiteral("DISPLAY"), QLatin1String(c.display));
    RunningServer server(args, QString(), environment);
    const quint16 port = server.waitForPort();
    ASSERT_NE(port, 0) << server.standardError().toStdString();
    zq::ClientConnection client;
    ASSERT_NO_FATAL_FAILURE(openClient(client, port));
    EXPECT_TRUE(client.call(QStringLiteral("GetServerDate")).ok);
    EXPECT_EQ(server.endWith(SIGTERM), 0);
    const QByteArray log = server.standardError();
    EXPECT_TRUE(log.contains(c.logged)) << log.toStdString();
    // No case may show the icon.
    EXPECT_FALSE(log.contains("tray icon shown")) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, ServerProgramTray,
                         testing::Values(TrayCase{"NoDesktop", nullptr, false, "no tray icon: no desktop"},
                                         TrayCase{"NoTrayOption", ":0", true, "no tray icon (--no-tray)"},
                                         TrayCase{"UnreachableDisplay", ":9731", false,
                                                  "the desktop has no notification area"}),
                         [](const testing::TestParamInfo<TrayCase> &info) { return std::string(info.param.name); });

TEST(ServerProgramSingleCopy, ASecondServerOnTheSameFolderIsRefusedNamingTheFirst)
{
    QTemporaryDir root;
    const QString dataDir = root.filePath(QStringLiteral("data"));
    RunningServer first(serveArgs(dataDir));
    const quint16 port = first.waitForPort();
    ASSERT_NE(port, 0) << first.standardError().toStdString();

    RunningServer second(serveArgs(dataDir));
    // The second server on the same folder exits 1 and names the first server's process and
    // listening address.
    EXPECT_EQ(second.waitForExit(), 1);
    EXPECT_FALSE(second.standardOutput().contains("listening on"));
    const QString refusal = QString::fromLocal8Bit(second.standardError());
    EXPECT_TRUE(refusal.contains(QStringLiteral("process %1").arg(first.pid()))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("listening on 127.0.0.1:%1").arg(port))) << refusal.toStdString();

    // The first goes on serving, its clients undisturbed.
    zq::ClientConnection client;
    ASSERT_NO_FATAL_FAILURE(openClient(client, port));
    EXPECT_TRUE(client.call(QStringLiteral("GetServerDate")).ok);
    EXPECT_EQ(first.endWith(SIGTERM), 0);

    // Once it ended the folder is free again.
    RunningServer third(serveArgs(dataDir));
    // A third server on the same folder starts once the first has ended.
    EXPECT_NE(third.waitForPort(), 0) << third.standardError().toStdString();
    EXPECT_EQ(third.endWith(SIGTERM), 0);
}

TEST(ServerProgramSingleCopy, AKilledServerLeavesTheFolderFree)
{
    QTemporaryDir root;
    const QString dataDir = root.filePath(QStringLiteral("data"));
    RunningServer first(serveArgs(dataDir));
    ASSERT_NE(first.waitForPort(), 0);
    // SIGKILL gives a crash exit, hence -1.
    EXPECT_EQ(first.endWith(SIGKILL), -1);
    RunningServer second(serveArgs(dataDir));
    // A second server can start on the same folder after the kill.
    EXPECT_NE(second.waitForPort(), 0) << second.standardError().toStdString();
    EXPECT_EQ(second.endWith(SIGTERM), 0);
}

TEST(ServerProgramSingleCopy, ServersOnTwoFoldersRunSideBySide)
{
    QTemporaryDir root;
    RunningServer a(serveArgs(root.filePath(QStringLiteral("a"))));
    RunningServer b(serveArgs(root.filePath(QStringLiteral("b"))));
    // Both servers are started before either port is read, so both run at once.
    const quint16 portA = a.waitForPort();
    const quint16 portB = b.waitForPort();
    ASSERT_NE(portA, 0) << a.standardError().toStdString();
    ASSERT_NE(portB, 0) << b.standardError().toStdString();
    for (const quint16 port : {portA, portB}) {
        zq::ClientConnection client;
        ASSERT_NO_FATAL_FAILURE(openClient(client, port));
        EXPECT_TRUE(client.call(QStringLiteral("GetAccounts")).ok);
    }
    EXPECT_EQ(a.endWith(SIGTERM), 0);
    EXPECT_EQ(b.endWith(SIGTERM), 0);
}

// A port nobody listens on now (a small race with other programs, as with any such choice).
quint16 freePort()
{
    QTcpServer probe;
    // Port 0 on loopback lets the system pick a port. The server closes when it goes out of scope,
    // leaving the port free to reuse; 0 means no port was found.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// systemd's stand-in for a socket unit: listens, and on the first connection starts the program
// with the listening socket, as systemd does for the units --regserver writes.
class SocketActivation {
public:
    // Runs systemd-socket-activate, listening on loopback at the port and starting the server with
    // serverArgs. No wait for the start here.
    SocketActivation(quint16 port, const QStringList &serverArgs)
    {
        process_.start(QStringLiteral("systemd-socket-activate"),
                       QStringList{QStringLiteral("-l"), QStringLiteral("127.0.0.1:%1").arg(port),
                                   QStringLiteral(ZQ_SERVER_EXECUTABLE)}
                           + serverArgs);
    }
    // Kills an activator still running so it cannot outlive a failed test.
    ~SocketActivation()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kWaitMs);
        }
    }
    // Waits for its "Listening on" line.
    bool waitUntilListening()
    {
        const QDeadlineTimer deadline(kWaitMs);
        // Also stops as soon as the activator has ended, so a tool that could not start or listen
        // returns false at once instead of after kWaitMs.
        while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
            stderr_ += process_.readAllStandardError();
            if (stderr_.contains("Listening on"))
                return true;
            // Polls stderr every 100 ms.
            process_.waitForReadyRead(100);
        }
        return false;
    }
    bool waitForExit(int ms) { return process_.waitForFinished(ms); }
    // -1 for a crash or signal death.
    int exitCode() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }
    QProcess::ProcessState state() const { return process_.state(); }
    QByteArray standardError()
    {
        stderr_ += process_.readAllStandardError();
        return stderr_;
    }

private:
    QProcess process_;
    QByteArray stderr_;
};

TEST(ServerProgramActivation, AServerStartedForAClientServesItAndEndsAfterTheLastSession)
{
    QTemporaryDir root;
    const QString dataDir = root.filePath(QStringLiteral("data"));
    const quint16 port = freePort();
    ASSERT_NE(port, 0);
    SocketActivation activation(port, {QStringLiteral("--data"), dataDir, QStringLiteral("--no-tray")});
    ASSERT_TRUE(activation.waitUntilListening()) << activation.standardError().toStdString();
    // No data folder until a client connects, so no server runs before that.
    EXPECT_FALSE(QFile::exists(dataDir));  // no server yet: nothing has asked for one

    zq::ClientConnection first;
    ASSERT_NO_FATAL_FAILURE(openClient(first, port));  // starts the server
    const zq::CallResult accounts = first.call(QStringLiteral("GetAccounts"));
    ASSERT_TRUE(accounts.ok) << accounts.error.toStdString();
    zq::ClientConnection second;
    ASSERT_NO_FATAL_FAILURE(openClient(second, port));

    // One session ending is not the last.
    first.close();
    // The second session is still served after the first has closed.
    const zq::CallResult date = second.call(QStringLiteral("GetServerDate"));
    EXPECT_TRUE(date.ok) << date.error.toStdString();
    EXPECT_EQ(activation.state(), QProcess::Running);

    second.close();
    // Closing the last session must end the process by itself, with exit code 0.
    ASSERT_TRUE(activation.waitForExit(kWaitMs)) << activation.standardError().toStdString();
    EXPECT_EQ(activation.exitCode(), 0);
    const QByteArray log = activation.standardError();
    EXPECT_TRUE(log.contains("started by systemd for a client")) << log.toStdString();
    EXPECT_TRUE(log.contains("ending on the end of the last session")) << log.toStdString();
    // The data folder was created by the server once it started.
    EXPECT_TRUE(QFile::exists(zq::schema::registryPath(dataDir)));
}

// Without socket activation, the end of every session leaves the server running, so a later client
// is still served.
TEST(ServerProgramActivation, AServerStartedByHandKeepsRunningWhenItsSessionsEnd)
{
    QTemporaryDir root;
    RunningServer server(serveArgs(root.filePath(QStringLiteral("data"))));
    const quint16 port = server.waitForPort();
    ASSERT_NE(port, 0);
    {
        zq::ClientConnection client;
        ASSERT_NO_FATAL_FAILURE(openClient(client, port));
        ASSERT_TRUE(client.call(QStringLiteral("GetAccounts")).ok);
    }
    zq::ClientConnection later;
    ASSERT_NO_FATAL_FAILURE(openClient(later, port));
    EXPECT_TRUE(later.call(QStringLiteral("GetAccounts")).ok);
    EXPECT_EQ(server.endWith(SIGTERM), 0);
}

TEST(ServerProgramRegistration, RegserverWritesTheUnitsAndUnregserverRemovesThem)
{
    QTemporaryDir root;
    const QString units = root.filePath(QStringLiteral("units"));
    ASSERT_TRUE(QDir().mkpath(units));
    const QString dataDir = root.filePath(QStringLiteral("data"));
    RunningServer registering({QStringLiteral("--regserver"), QStringLiteral("--unit-dir"), units,
                               QStringLiteral("--service-user"), QStringLiteral("nobody"), QStringLiteral("--data"),
                               dataDir, QStringLiteral("--port"), QStringLiteral("2110")});
    ASSERT_EQ(registering.waitForExit(), 0) << registering.standardError().toStdString();
    QFile service(QDir(units).filePath(QStringLiteral("zqserver.service")));
    ASSERT_TRUE(service.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(service.readAll());
    // The expected ExecStart resolves links in the program's path the same way as the path written
    // into the unit.
    const QString program = QFileInfo(QStringLiteral(ZQ_SERVER_EXECUTABLE)).canonicalFilePath();
    EXPECT_TRUE(text.contains(QStringLiteral("ExecStart=%1 --data %2 --no-tray").arg(program, dataDir)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("User=nobody"))) << text.toStdString();
    QFile socket(QDir(units).filePath(QStringLiteral("zqserver.socket")));
    ASSERT_TRUE(socket.open(QIODevice::ReadOnly));
    EXPECT_TRUE(socket.readAll().contains("ListenStream=2110\n"));
    // Registering must not create the data folder.
    EXPECT_FALSE(QFile::exists(dataDir));  // registering serves nothing

    RunningServer unregistering({QStringLiteral("--unregserver"), QStringLiteral("--unit-dir"), units});
    ASSERT_EQ(unregistering.waitForExit(), 0) << unregistering.standardError().toStdString();
    // Unregistering must leave the unit folder empty.
    EXPECT_TRUE(QDir(units).isEmpty());
}

}  // namespace

int main(int argc, char **argv)
{
    // The application object lives for the whole run, and trustEveryServer is called once before
    // any test starts.
    QCoreApplication app(argc, argv);
    zq::test::trustEveryServer();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
