#pragma once
// A real server for tests, in this process or as the ZqServer program.
//
//   zq::test::ServerFixture fx({.demoData = true});
//   ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
//   auto c = fx.connectLoggedIn();            // Lmrs.datas, ConnectAct("001"), Login("SYS", "")
//   auto rows = c->fetch("pTmp", "select * from CY_House");
//
// The fixture makes a fresh data folder in a temporary directory (registry, template, account set
// "001", optionally "002" and the demo data in "001"), then serves it with a ServerState and a
// zq::net::Server on 127.0.0.1 and an ephemeral port, on a thread of its own so that the test's
// thread may block on synchronous requests. Everything is removed when the fixture goes.
//
// ServerProcess runs the ZqServer executable on a data folder and reads the port from its
// "listening on ADDR:PORT" line, for tests that need a process to die or restart.
//
// Tests that use either need a QCoreApplication: link zq_test_main instead of GTest::gtest_main.
// Every connection is TLS; the test mains trust whatever certificate a test server shows
// (tests/support/trust_every_server.h), since each fixture makes its own.
#include "common/client_connection.h"

#include <QCborMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace zq::module {
class ServerState;
struct ServerSettings;
}  // namespace zq::module

class QTemporaryDir;

namespace zq::test {

inline const QString kMainModule = QStringLiteral("Lmrs.datas");
inline const QString kReportModule = QStringLiteral("Lmrs.DatasBb");

struct FixtureOptions {
    bool demoData = false;          // the demo rooms, tables, dishes and members in "001"
    bool secondAccountSet = false;  // account set "002" (template data only)
    bool startServer = true;        // false: only the data folder (start() later, or a subprocess)
    int maxConnections = 500;
    QString synchronous = QStringLiteral("FULL");  // the server's SQLite synchronous mode
    int openQueryIdleMs = 30'000;                  // how long a query read in packets may wait
    bool allowPlain = false;                       // the server also serves plain TCP to clients that ask
    bool plainClients = false;                     // connect() asks for plain TCP (needs allowPlain): what TLS costs
    // Fault injection: a request for which this answers true is handled, and then the connection
    // is closed instead of the reply being sent (a reply lost after the commit).
    std::function<bool(const QCborMap &request)> dropReply = {};
};

class ServerFixture {
public:
    explicit ServerFixture(const FixtureOptions &options = {});
    ~ServerFixture();
    ServerFixture(const ServerFixture &) = delete;
    ServerFixture &operator=(const ServerFixture &) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    QString dataDir() const;
    QString registryPath() const;
    QString accountDatabasePath(const QString &accountNo = QStringLiteral("001")) const;

    // Serves the data folder (done by the constructor unless startServer is false).
    bool start();
    void stop();
    // Stops and serves the same data folder again on the same port, with a new server state
    // (what a server restarted after a crash starts with).
    bool restart();
    bool running() const;
    quint16 port() const;
    // The fingerprint of the server's certificate (the same after restart()).
    QString fingerprint() const;
    zq::module::ServerState &state();

    // Settings the fixture's server uses: the data folder, and password hashing made cheap
    // so that tests which set passwords stay quick.
    zq::module::ServerSettings settings() const;

    // A connection with the module opened; null (and *error) on failure.
    std::unique_ptr<zq::ClientConnection> connect(const QString &module = kMainModule, QString *error = nullptr) const;
    // connect(), ConnectAct(accountNo) and Login(user, password).
    std::unique_ptr<zq::ClientConnection> connectLoggedIn(const QString &accountNo = QStringLiteral("001"),
                                                          const QString &user = QStringLiteral("SYS"),
                                                          const QString &password = QString(),
                                                          QString *error = nullptr) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    QString error_;
};

// Binds a connection and logs in; false with the reason. For connections made by hand.
bool bindAndLogin(zq::ClientConnection &connection, const QString &accountNo, const QString &user,
                  const QString &password, QString *error);

// Writes the certificate fingerprint of the server on 127.0.0.1:`port` into a known-servers file
// (ZqClient's "KnownServers.txt"), as a workstation that has met the server before has it, so
// that its start-up shows no first-use box. False with the reason.
bool knowServer(const QString &knownServersFile, quint16 port, QString *error = nullptr);

// Path of the ZqServer executable this build made (empty when the build has none).
QString serverExecutable();
// Path of the zqcli executable this build made (empty when the build has none).
QString cliExecutable();

class ServerProcess {
public:
    ServerProcess();
    ~ServerProcess();  // ends the process (SIGKILL) if still running
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Starts ZqServer --data DIR --port 0 --bind 127.0.0.1 --no-tray [extra...] with `env` added
    // to this process's environment; waits for its "listening on" line and reads the port.
    bool start(const QString &dataDir, const QStringList &extraArgs = {}, const QProcessEnvironment &env = {},
               QString *error = nullptr);
    quint16 port() const { return port_; }
    // The fingerprint of its certificate, as its log names it ("" before it said so).
    QString fingerprint() const;
    qint64 pid() const;
    bool running() const;

    bool terminate(int waitMs = 30000);  // SIGTERM, then waits for the end
    void kill();                         // SIGKILL
    bool waitForExit(int waitMs);
    int exitCode() const;
    QProcess::ExitStatus exitStatus() const;
    QString output() const;  // everything it printed so far (both streams)

private:
    std::unique_ptr<QProcess> process_;
    // Its output goes to a file, never to a pipe: a pipe nobody reads fills up, and a server
    // writing its log into a full pipe stops in the middle of a request.
    std::unique_ptr<QTemporaryDir> outputDir_;
    quint16 port_ = 0;
};

}  // namespace zq::test
