/*
 * Builds a private, throwaway PostgreSQL cluster for tests and hands out databases in it. A
 * process-wide instance is started once on first use, and a failure is kept as text for callers to
 * report. Starting runs initdb in a temporary folder, then launches postgres on a free loopback
 * port and a socket in that folder, waiting until it answers a ping. An admin connection made at
 * start serves every later create and drop, one at a time under a mutex. Stopping closes that
 * connection, shuts the server down and deletes the folder.
 */
#include "tests/support/pg_cluster.h"

#include "server/pgsql/pg_connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QThread>

#include <libpq-fe.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zq::test {

namespace {

constexpr char kUser[] = "zq";

// An explicit ZQ_PG_BINDIR wins and yields nothing if it lacks either program, with no fallback.
// Otherwise the numerically highest complete version folder is taken, e.g. 16 over 15; non-numeric
// folder names are skipped.
QString findBinDir()
{
    const QString fromEnvironment = qEnvironmentVariable("ZQ_PG_BINDIR");
    auto complete = [](const QString &dir) {
        return QFileInfo(dir + QStringLiteral("/initdb")).isExecutable()
            && QFileInfo(dir + QStringLiteral("/postgres")).isExecutable();
    };
    if (!fromEnvironment.isEmpty())
        return complete(fromEnvironment) ? fromEnvironment : QString();
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    int best = -1;
    QString found;
    for (const QString &version : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int number = version.toInt(&ok);
        const QString dir = root.filePath(version) + QStringLiteral("/bin");
        if (ok && number > best && complete(dir)) {
            best = number;
            found = dir;
        }
    }
    return found;
}

const QString &binDir()
{
    // Searched once per process, so installed() and every spawn see the same folder.
    static const QString dir = findBinDir();
    return dir;
}

// A TCP port on 127.0.0.1 that nothing listens on right now.
quint16 freePort()
{
    // Binding to port 0 lets the kernel choose a free port, which is read back and released.
    // Another program may take it before postgres binds, which start() retries. Returns 0 on any
    // failure.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Who runs PostgreSQL's programs: ourselves, or the postgres user when we are root.
struct RunAs {
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Starts `program` with `args` as `who`, its output appended to `logPath`; the child gets
// `deathSignal` when this thread ends (0: none). Returns the child's pid, -1 on failure.
pid_t spawn(const QString &program, const QStringList &args, const RunAs &who, const QString &logPath, int deathSignal)
{
    // The argument bytes are kept alive in storage and argv is built before fork, so the child
    // needs no allocation to exec.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString &a : args)
        storage.push_back(a.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray log = QFile::encodeName(logPath);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    // Returns in the parent, and also when fork fails, since -1 is passed through as the failure
    // value.
    if (pid != 0)
        return pid;
    // The child: only async-signal-safe calls until exec.
    const int out = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::close(out);
    }
    const int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) {
        ::dup2(in, STDIN_FILENO);
        ::close(in);
    }
    if (who.switchUser) {
        // Groups are dropped before the gid and the gid before the uid, because after setuid the
        // process can no longer change them; failure exits with 126.
        if (::setgroups(0, nullptr) != 0 || ::setgid(who.gid) != 0 || ::setuid(who.uid) != 0)
            ::_exit(126);
    }
    // Set after the change of user, which clears it.
    if (deathSignal != 0) {
        ::prctl(PR_SET_PDEATHSIG, deathSignal);
        // If the parent already ended before prctl took effect, no death signal would come, so the
        // child exits with 125 instead; 127 means exec failed.
        if (::getppid() != parent)
            ::_exit(125);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

QString readLog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    // Only the last 4000 bytes are kept, enough for error messages without pasting whole logs.
    return QString::fromUtf8(text.right(4000)).trimmed();
}

bool chownPath(const QString &path, const RunAs &who)
{
    // Needed only when running as root; otherwise files are already ours.
    if (!who.switchUser)
        return true;
    return ::chown(QFile::encodeName(path).constData(), who.uid, who.gid) == 0;
}

}  // namespace

// postmaster is -1 when no server runs; admin is the one connection used for creating and dropping
// databases, guarded by mutex together with nextDatabase.
struct PgCluster::Impl {
    QString root;  // the temporary folder: data/, the socket, the logs
    RunAs runAs;
    quint16 port = 0;
    QString password;
    pid_t postmaster = -1;
    QMutex mutex;
    int nextDatabase = 0;
    std::unique_ptr<zq::pg::PgConnection> admin;
};

namespace {
QString &problemText()
{
    static QString text;
    return text;
}
}  // namespace

bool PgCluster::installed() { return !binDir().isEmpty(); }

QString PgCluster::notInstalledMessage()
{
    return QStringLiteral("PostgreSQL is not installed (no initdb and postgres under /usr/lib/postgresql/*/bin "
                          "or ZQ_PG_BINDIR): install the Debian package postgresql (scripts/deps.sh does)");
}

QString PgCluster::startProblem() { return problemText(); }

PgCluster *PgCluster::shared()
{
    static std::unique_ptr<PgCluster> cluster;
    static std::once_flag once;
    // Only the first caller tries to start the cluster. On failure cluster stays null and every
    // later call returns null, with startProblem() telling why.
    std::call_once(once, [] {
        if (!installed()) {
            problemText() = notInstalledMessage();
            return;
        }
        std::unique_ptr<PgCluster> fresh(new PgCluster);
        QString error;
        if (fresh->start(&error))
            cluster = std::move(fresh);
        else
            problemText() = QStringLiteral("the test PostgreSQL cluster did not start: ") + error;
    });
    return cluster.get();
}

PgCluster::PgCluster() : d(std::make_unique<Impl>()) {}

PgCluster::~PgCluster() { stop(); }

bool PgCluster::start(QString *error)
{
    // As root, PostgreSQL's programs are run as the postgres user, and the temporary folder is
    // handed to that user.
    if (::geteuid() == 0) {
        const passwd *pw = ::getpwnam("postgres");
        if (!pw) {
            *error = QStringLiteral("running as root, and there is no postgres user to run PostgreSQL as");
            return false;
        }
        d->runAs = {true, pw->pw_uid, pw->pw_gid};
    }
    const QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/zq-pg-XXXXXX"));
    QByteArray buffer = pattern;
    if (!::mkdtemp(buffer.data())) {
        *error = QStringLiteral("cannot make a temporary folder: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    d->root = QFile::decodeName(buffer);
    if (!chownPath(d->root, d->runAs)) {
        *error = QStringLiteral("cannot give %1 to the postgres user").arg(d->root);
        return false;
    }

    // A random 64-bit number in hex becomes the password. It is used over TCP for url(); the
    // socket path uses trust, so connectionString() needs none.
    d->password = QString::number(QRandomGenerator::system()->generate64(), 16);
    const QString passwordFile = d->root + QStringLiteral("/password");
    {
        QFile file(passwordFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(d->password.toUtf8() + '\n') < 0) {
            *error = QStringLiteral("cannot write %1").arg(passwordFile);
            return false;
        }
    }
    chownPath(passwordFile, d->runAs);

    const QString initdbLog = d->root + QStringLiteral("/initdb.log");
    // initdb gets no death signal and is waited for; any start failure, signal death or nonzero
    // exit fails start with the end of its log.
    const pid_t initdb = spawn(binDir() + QStringLiteral("/initdb"),
                               {QStringLiteral("-D"), d->root + QStringLiteral("/data"), QStringLiteral("-U"),
                                QString::fromLatin1(kUser), QStringLiteral("--pwfile=") + passwordFile,
                                QStringLiteral("--auth-local=trust"), QStringLiteral("--auth-host=scram-sha-256"),
                                QStringLiteral("--encoding=UTF8"), QStringLiteral("--locale=C"),
                                QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")},
                               d->runAs, initdbLog, 0);
    int status = 0;
    if (initdb < 0 || ::waitpid(initdb, &status, 0) != initdb || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = QStringLiteral("initdb failed: ") + readLog(initdbLog);
        return false;
    }
    // The password file is needed only by initdb.
    QFile::remove(passwordFile);

    const QString serverLog = d->root + QStringLiteral("/postgres.log");
    // Up to three ports are tried; only an exit whose log says it could not bind leads to another
    // attempt.
    for (int attempt = 0; attempt < 3; ++attempt) {
        d->port = freePort();
        d->postmaster = spawn(binDir() + QStringLiteral("/postgres"),
                              {QStringLiteral("-D"), d->root + QStringLiteral("/data"),
                               QStringLiteral("-k"), d->root,
                               QStringLiteral("-p"), QString::number(d->port),
                               QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                               QStringLiteral("-c"), QStringLiteral("fsync=off"),
                               QStringLiteral("-c"), QStringLiteral("synchronous_commit=off"),
                               QStringLiteral("-c"), QStringLiteral("full_page_writes=off"),
                               QStringLiteral("-c"), QStringLiteral("max_connections=200"),
                               QStringLiteral("-c"), QStringLiteral("shared_buffers=64MB"),
                               QStringLiteral("-c"), QStringLiteral("dynamic_shared_memory_type=mmap"),
                               QStringLiteral("-c"), QStringLiteral("max_parallel_workers_per_gather=0")},
                              d->runAs, serverLog, SIGINT);
        // SIGINT as death signal asks the server for a fast shutdown if this thread ends without
        // stop().
        if (d->postmaster < 0) {
            *error = QStringLiteral("cannot start postgres");
            return false;
        }
        const QByteArray info = connectionString(QStringLiteral("postgres")).toUtf8();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool exited = false;
        // Polled every 50 ms for up to 60 seconds, checking both for a ping answer and for the
        // server having exited.
        while (std::chrono::steady_clock::now() < deadline) {
            if (PQping(info.constData()) == PQPING_OK)
                break;
            if (::waitpid(d->postmaster, &status, WNOHANG) == d->postmaster) {
                exited = true;
                break;
            }
            QThread::msleep(50);
        }
        if (exited) {
            d->postmaster = -1;
            if (readLog(serverLog).contains(QLatin1String("could not bind")))
                continue;  // another program took the port meanwhile
            *error = QStringLiteral("postgres ended: ") + readLog(serverLog);
            return false;
        }
        QString problem;
        // Connecting over the socket confirms the server accepts sessions, and the connection is
        // kept for later database work.
        d->admin = zq::pg::PgConnection::open(connectionString(QStringLiteral("postgres")), &problem);
        if (!d->admin) {
            *error = QStringLiteral("cannot connect to the test cluster: %1\n%2").arg(problem, readLog(serverLog));
            return false;
        }
        return true;
    }
    *error = QStringLiteral("no free port for postgres: ") + readLog(serverLog);
    return false;
}

void PgCluster::stop()
{
    // The admin session is closed before the server is told to stop.
    d->admin.reset();
    if (d->postmaster > 0) {
        ::kill(d->postmaster, SIGINT);  // fast shutdown: sessions end, the cluster stops cleanly
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int status = 0;
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            ended = ::waitpid(d->postmaster, &status, WNOHANG) == d->postmaster;
            if (!ended)
                QThread::msleep(20);
        }
        // After 30 seconds without exit the server is killed and reaped, so no zombie is left.
        if (!ended) {
            ::kill(d->postmaster, SIGKILL);
            ::waitpid(d->postmaster, &status, 0);
        }
        d->postmaster = -1;
    }
    if (!d->root.isEmpty())
        QDir(d->root).removeRecursively();
    d->root.clear();
}

bool PgCluster::createDatabase(const QString &name, QString *error)
{
    QMutexLocker lock(&d->mutex);
    // Created from template0 with C collation and UTF8, so every test database starts identical
    // regardless of template1.
    const auto result = d->admin->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' "
                                                      "LC_COLLATE 'C' LC_CTYPE 'C'")
                                           .arg(zq::pg::quotedName(name)));
    if (!result.ok && error)
        *error = result.error;
    return result.ok;
}

QString PgCluster::freshDatabase(const QString &prefix, QString *error)
{
    int number = 0;
    {
        // The counter is taken in its own scope because createDatabase locks the same
        // non-recursive mutex; e.g. prefix t gives t_1, then t_2.
        QMutexLocker lock(&d->mutex);
        number = ++d->nextDatabase;
    }
    const QString name = QStringLiteral("%1_%2").arg(prefix).arg(number);
    return createDatabase(name, error) ? name : QString();
}

bool PgCluster::dropDatabase(const QString &name, QString *error)
{
    QMutexLocker lock(&d->mutex);
    // FORCE ends other sessions still connected to the database; a missing database is not an
    // error.
    const auto result =
        d->admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(zq::pg::quotedName(name)));
    if (!result.ok && error)
        *error = result.error;
    return result.ok;
}

QString PgCluster::connectionString(const QString &database) const
{
    // The host is the socket folder, so libpq connects over the Unix socket, where initdb set
    // trust.
    return QStringLiteral("host='%1' port=%2 user=%3 dbname='%4'")
        .arg(d->root)
        .arg(d->port)
        .arg(QString::fromLatin1(kUser), database);
}

QString PgCluster::url(const QString &database) const
{
    return QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/%4")
        .arg(QString::fromLatin1(kUser), d->password)
        .arg(d->port)
        .arg(database);
}

quint16 PgCluster::port() const { return d->port; }
QString PgCluster::user() const { return QString::fromLatin1(kUser); }
QString PgCluster::password() const { return d->password; }
QString PgCluster::socketDirectory() const { return d->root; }

}  // namespace zq::test
