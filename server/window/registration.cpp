/*
 * Writes, installs and removes the systemd socket and service units that start the server on
 * demand. registerService() checks the service account, prepares the data folder when installing,
 * renders both units with unitFiles(), writes each one atomically, then reloads systemd and
 * enables the socket. unregisterService() disables first, deletes the files, and reloads
 * afterwards. installing() decides how far either goes: an empty unitDir means the system folder
 * plus systemctl calls, while a named unitDir means writing or deleting files only. unitWord() and
 * unitPath() escape values so that systemd's specifier and quoting rules leave paths intact.
 */
#include "server/window/registration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zq::serverapp {

namespace {

const QString kSystemUnitDir = QStringLiteral("/etc/systemd/system");
const QString kDefaultUser = QStringLiteral("zqserver");

// One word of an ExecStart= line: quoted when it needs to be, "%" doubled (a specifier otherwise).
QString unitWord(const QString &word)
{
    QString escaped = word;
    // Doubled before anything else, since systemd expands % specifiers whether or not a word is
    // quoted.
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // An empty word is never plain, so it is emitted as a quoted empty string.
    const bool plain = !escaped.isEmpty() && std::none_of(escaped.cbegin(), escaped.cend(), [](QChar c) {
        return c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('\\')
            || c == QLatin1Char(';') || c == QLatin1Char('$');
    });
    if (plain)
        return escaped;
    // Backslashes are escaped before quotes; otherwise the backslash added in front of each quote
    // would itself be doubled. Dollar signs become $$ so systemd does not expand them as
    // variables. For example, a"b $x becomes "a\"b $$x".
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    escaped.replace(QLatin1Char('$'), QStringLiteral("$$"));
    return QStringLiteral("\"%1\"").arg(escaped);
}

// A path in a setting that takes paths (ReadWritePaths=): specifiers doubled, spaces quoted.
QString unitPath(const QString &path)
{
    QString escaped = path;
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // Only a space triggers quoting here; the path otherwise passes through with % doubled.
    if (escaped.contains(QLatin1Char(' ')))
        return QStringLiteral("\"%1\"").arg(escaped);
    return escaped;
}

QString userName(const ServerConfig &config)
{
    // When no --service-user was given, the default account name is used.
    return config.serviceUser.isEmpty() ? kDefaultUser : config.serviceUser;
}

// An empty unitDir means a real installation into the system folder with systemctl calls; a named
// folder means writing files only.
bool installing(const ServerConfig &config) { return config.unitDir.isEmpty(); }

QString unitDir(const ServerConfig &config) { return installing(config) ? kSystemUnitDir : config.unitDir; }

// This directory exists only while systemd is the running init.
bool systemdRunning() { return QFileInfo(QStringLiteral("/run/systemd/system")).isDir(); }

bool systemctl(const QStringList &args, QStringList *report, QString *error)
{
    QProcess process;
    // The channels are merged so that a failure message includes whatever systemctl printed on
    // stderr.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("systemctl"), args);
    if (!process.waitForStarted(10000)) {
        *error = QStringLiteral("cannot run systemctl: %1").arg(process.errorString());
        return false;
    }
    process.waitForFinished(120000);
    const QString said = QString::fromLocal8Bit(process.readAll()).trimmed();
    // A crash or a non-zero exit counts as failure and is reported with the command and its
    // trimmed output; on success only the command line goes to the report.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("systemctl %1 failed: %2").arg(args.join(QLatin1Char(' ')), said);
        return false;
    }
    report->append(QStringLiteral("systemctl %1").arg(args.join(QLatin1Char(' '))));
    return true;
}

bool writeUnit(const QString &path, const QString &text, QString *error)
{
    // QSaveFile writes to a temporary file and renames it on commit(), so an existing unit is
    // either replaced whole or left untouched.
    QSaveFile file(path);
    // The mode is 0644: readable by everyone, writable only by the owner.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0
        || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)
        || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// The data folder must be the service user's: made for it when missing, refused when another's.
bool prepareDataFolder(const QString &dataDir, const passwd &user, QStringList *report, QString *error)
{
    const QByteArray native = QFile::encodeName(dataDir);
    struct stat info {};
    // When stat fails, the folder is treated as missing: it is made, restricted to 0700, and
    // handed to the service user and that user's primary group. Any step failing stops
    // registration.
    if (::stat(native.constData(), &info) != 0) {
        if (!QDir().mkpath(dataDir) || ::chmod(native.constData(), 0700) != 0
            || ::chown(native.constData(), user.pw_uid, user.pw_gid) != 0) {
            *error = QStringLiteral("cannot make the data folder %1 for %2")
                         .arg(dataDir, QString::fromLocal8Bit(user.pw_name));
            return false;
        }
        report->append(
            QStringLiteral("made the data folder %1 for %2").arg(dataDir, QString::fromLocal8Bit(user.pw_name)));
        return true;
    }
    // An existing folder is accepted only if the service user owns it; its mode and its contents
    // are neither checked nor changed.
    if (info.st_uid != user.pw_uid) {
        *error = QStringLiteral("the data folder %1 does not belong to %2, who could not write it; give it to %2 "
                                "(chown -R %2: %1) or name another folder with --data")
                     .arg(dataDir, QString::fromLocal8Bit(user.pw_name));
        return false;
    }
    return true;
}

}  // namespace

QString listenStreamText(const QHostAddress &address, quint16 port)
{
    // Any becomes the bare port, for example "211", which systemd binds on every address. IPv6
    // addresses need brackets so that the colon before the port is not read as part of the
    // address.
    if (address == QHostAddress::Any)
        return QString::number(port);
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return QStringLiteral("[%1]:%2").arg(address.toString()).arg(port);
    return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}

UnitFiles unitFiles(const ServerConfig &config, const QString &program, const QString &user)
{
    // The program and the data folder are escaped as single ExecStart words. --no-tray is always
    // appended, so a registered server never tries to show an icon.
    QStringList command = {unitWord(program), QStringLiteral("--data"), unitWord(config.settings.dataDir)};
    // Port and address are not passed as options: the service takes its listening socket from the
    // socket unit. The settings file is named only when one was found, stored as an absolute path.
    if (!config.configFile.isEmpty())
        command << QStringLiteral("--config") << unitWord(config.configFile);
    command << QStringLiteral("--no-tray");

    UnitFiles units;
    // Accept=no hands the one listening socket to a single service instance instead of starting
    // one per connection. BindIPv6Only=both is added only in the every-address case, so that one
    // socket takes both IPv4 and IPv6.
    units.socket =
        QStringLiteral("[Unit]\n"
                       "Description=Korvel进销存服务器 (ZqServer): the port clients connect to\n"
                       "\n"
                       "[Socket]\n"
                       "ListenStream=%1\n"
                       "Accept=no\n"
                       "NoDelay=true\n"
                       "%2"
                       "\n"
                       "[Install]\n"
                       "WantedBy=sockets.target\n")
            .arg(listenStreamText(config.bindAddress, config.port),
                 config.bindAddress == QHostAddress::Any ? QStringLiteral("BindIPv6Only=both\n") : QString());
    // The service requires and follows the socket unit, and Also= makes enabling or disabling the
    // service act on the socket too. ProtectSystem=strict leaves the filesystem read-only for the
    // server except for the data folder in ReadWritePaths=, which is escaped as a path rather than
    // as a command word.
    units.service = QStringLiteral("[Unit]\n"
                                   "Description=Korvel进销存服务器 (ZqServer) on %1\n"
                                   "Requires=%2.socket\n"
                                   "After=network.target %2.socket\n"
                                   "\n"
                                   "[Service]\n"
                                   "Type=exec\n"
                                   "ExecStart=%3\n"
                                   "User=%4\n"
                                   "UMask=0077\n"
                                   "NoNewPrivileges=yes\n"
                                   "PrivateTmp=yes\n"
                                   "ProtectSystem=strict\n"
                                   "ReadWritePaths=%5\n"
                                   "TimeoutStopSec=60\n"
                                   "\n"
                                   "[Install]\n"
                                   "Also=%2.socket\n")
                        .arg(config.settings.dataDir, kUnitName, command.join(QLatin1Char(' ')), user,
                             unitPath(config.settings.dataDir));
    return units;
}

bool registerService(const ServerConfig &config, const QString &program, QStringList *report, QString *error)
{
    const QString user = userName(config);
    const QByteArray userNative = user.toLocal8Bit();
    // The account is looked up before anything else, so a uid-0 account is refused even when only
    // files are written; a missing account is fatal only when installing.
    const passwd *account = ::getpwnam(userNative.constData());
    if (account && account->pw_uid == 0) {
        *error = QStringLiteral("the server does not run as %1: name a user of its own with --service-user").arg(user);
        return false;
    }
    if (installing(config)) {
        // Writing into the system unit folder needs an effective uid of 0, and this is checked
        // before anything is made.
        if (::geteuid() != 0) {
            *error = QStringLiteral("registering the server with systemd writes %1 and needs root rights")
                         .arg(kSystemUnitDir);
            return false;
        }
        if (!account) {
            *error = QStringLiteral("there is no user %1: make one (adduser --system --group --home %2 %1) or name "
                                    "another with --service-user")
                         .arg(user, config.settings.dataDir);
            return false;
        }
        // The folder is prepared before any unit is written, so units are never installed for a
        // folder the service user cannot write.
        if (!prepareDataFolder(config.settings.dataDir, *account, report, error))
            return false;
    }
    const QString dir = unitDir(config);
    // This also catches a --unit-dir that does not exist; the folder is not created.
    if (!QFileInfo(dir).isDir()) {
        *error = QStringLiteral("%1 is not a folder").arg(dir);
        return false;
    }
    const UnitFiles units = unitFiles(config, program, user);
    const QString socketPath = QDir(dir).filePath(kUnitName + QStringLiteral(".socket"));
    const QString servicePath = QDir(dir).filePath(kUnitName + QStringLiteral(".service"));
    // Stops at the first write that fails, with the error set by writeUnit().
    if (!writeUnit(servicePath, units.service, error) || !writeUnit(socketPath, units.socket, error))
        return false;
    report->append(QStringLiteral("wrote %1").arg(servicePath));
    report->append(QStringLiteral("wrote %1").arg(socketPath));
    // With --unit-dir, writing the files is the whole job.
    if (!installing(config))
        return true;
    // Without a running systemd the files stay in place, and the report says how to enable them
    // later.
    if (!systemdRunning()) {
        report->append(QStringLiteral("systemd is not running here: the units take effect once it runs "
                                      "(systemctl enable --now %1.socket)")
                           .arg(kUnitName));
        return true;
    }
    // daemon-reload makes systemd read the new or changed files before enable --now links the
    // socket into sockets.target and starts listening.
    return systemctl({QStringLiteral("daemon-reload")}, report, error)
        && systemctl({QStringLiteral("enable"), QStringLiteral("--now"), kUnitName + QStringLiteral(".socket")}, report,
                     error);
}

bool unregisterService(const ServerConfig &config, QStringList *report, QString *error)
{
    // Root is needed only for the system folder; with --unit-dir the caller's own rights decide.
    if (installing(config) && ::geteuid() != 0) {
        *error = QStringLiteral("removing the server's systemd units from %1 needs root rights").arg(kSystemUnitDir);
        return false;
    }
    // Computed once, so the closing daemon-reload happens exactly when a disable was attempted.
    const bool tellSystemd = installing(config) && systemdRunning();
    if (tellSystemd) {
        QString ignored;
        // Units that are not loaded cannot be disabled; that is what we want anyway.
        systemctl({QStringLiteral("disable"), QStringLiteral("--now"), kUnitName + QStringLiteral(".socket"),
                   kUnitName + QStringLiteral(".service")},
                  report, &ignored);
    }
    const QString dir = unitDir(config);
    bool removed = false;
    // The socket file is removed before the service file. A missing file is skipped, but a file
    // that exists and cannot be removed ends the call at once.
    for (const QString &suffix : {QStringLiteral(".socket"), QStringLiteral(".service")}) {
        const QString path = QDir(dir).filePath(kUnitName + suffix);
        if (!QFileInfo::exists(path))
            continue;
        if (!QFile::remove(path)) {
            *error = QStringLiteral("cannot remove %1").arg(path);
            return false;
        }
        report->append(QStringLiteral("removed %1").arg(path));
        removed = true;
    }
    // Finding nothing to remove is still success; the report says so.
    if (!removed)
        report->append(QStringLiteral("no units of the server in %1").arg(dir));
    // The reload comes after the files are gone, so systemd drops the removed units.
    if (tellSystemd)
        return systemctl({QStringLiteral("daemon-reload")}, report, error);
    return true;
}

}  // namespace zq::serverapp
