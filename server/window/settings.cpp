/*
 * Turns command-line options and an INI settings file into a ServerConfig, and checks or creates
 * the data folder the server will serve. readServerConfig() collects the options first, then reads
 * the file named by --config or found beside the program, then applies the collected overrides
 * through the same applySetting() used for file keys. As a result, options override the file and
 * every value passes the same range checks. Paths from the file resolve against the file's own
 * folder; paths from options resolve against the current folder. checkDataFolder() only inspects,
 * while ensureDataFolder() runs that check and creates a new data folder with account set 001 when
 * none is present.
 */
#include "server/window/settings.h"

#include "schema/schema.h"
#include "server/window/logging.h"
#include "server/window/single_copy.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <limits>

namespace zq::serverapp {

// Defined here and declared in logging.h; main.cpp logs under this category.
Q_LOGGING_CATEGORY(lcServer, "zq.server")

namespace {

const QString kIniName = QStringLiteral("ZqServer.ini");

// The least cost libsodium accepts for Argon2id (crypto_pwhash_argon2id_*_MIN).
constexpr qint64 kArgonOpsMin = 1;
// The Argon2id memory limit is counted in bytes, so the minimum is 8 KiB.
constexpr qint64 kArgonMemMin = 8192;
constexpr qint64 kMinFrameBytes = 1024;
// A frame may be anywhere from 1 KiB up to the largest 32-bit unsigned value.
constexpr qint64 kMaxFrameBytes = std::numeric_limits<quint32>::max();

bool readInteger(const QString &name, const QString &text, qint64 min, qint64 max, qint64 *out, QString *error)
{
    bool ok = false;
    // Surrounding spaces are ignored, but anything else that is not a base-10 number fails: " 2110
    // " gives 2110, while "21x" and an empty value fail.
    const qint64 value = text.trimmed().toLongLong(&ok);
    // The error names the setting and the allowed range and quotes the untrimmed text, for
    // example: Port must be a whole number from 0 to 65535, not "70000".
    if (!ok || value < min || value > max) {
        *error =
            QStringLiteral("%1 must be a whole number from %2 to %3, not \"%4\"").arg(name).arg(min).arg(max).arg(text);
        return false;
    }
    *out = value;
    return true;
}

bool readSwitch(const QString &name, const QString &text, bool *out, QString *error)
{
    // Matched without regard to case: "YES", " True " and "1" all read as true. Any other word,
    // including an empty value, is an error.
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("true") || word == QLatin1String("yes") || word == QLatin1String("1")) {
        *out = true;
        return true;
    }
    if (word == QLatin1String("false") || word == QLatin1String("no") || word == QLatin1String("0")) {
        *out = false;
        return true;
    }
    *error = QStringLiteral("%1 must be true or false, not \"%2\"").arg(name, text);
    return false;
}

bool readAddress(const QString &text, QHostAddress *out, QString *error)
{
    const QString trimmed = text.trimmed();
    // "*" and "any" (in any case) mean every interface. Anything else must parse as a literal IPv4
    // or IPv6 address; host names are not resolved.
    if (trimmed == QLatin1String("*") || trimmed.compare(QLatin1String("any"), Qt::CaseInsensitive) == 0) {
        *out = QHostAddress(QHostAddress::Any);
        return true;
    }
    QHostAddress address;
    if (!address.setAddress(trimmed)) {
        *error = QStringLiteral("BindAddress must be an IP address or \"*\", not \"%1\"").arg(text);
        return false;
    }
    *out = address;
    return true;
}

// One setting by its name in the file, whichever way it came (file or option).
bool applySetting(const QString &key, const QString &value, const QString &baseDir, ServerConfig *config,
                  QString *error)
{
    qint64 number = 0;
    // Names are matched exactly, including case, so "port" is an unknown setting.
    if (key == QLatin1String("Port")) {
        // 0 is allowed and lets the system pick a free port.
        if (!readInteger(key, value, 0, 65535, &number, error))
            return false;
        config->port = quint16(number);
    } else if (key == QLatin1String("BindAddress")) {
        // The address and the two switches return at once, because their readers already set both
        // the field and the error.
        return readAddress(value, &config->bindAddress, error);
    } else if (key == QLatin1String("DataFolder")) {
        if (value.trimmed().isEmpty()) {
            *error = QStringLiteral("DataFolder must not be empty");
            return false;
        }
        // A relative folder resolves against baseDir and is then cleaned: with baseDir /srv/zq,
        // "../data/" gives /srv/data.
        config->settings.dataDir = QDir::cleanPath(QDir(baseDir).absoluteFilePath(value.trimmed()));
    } else if (key == QLatin1String("DatabasePassword")) {
        // Taken as it is, without trimming, so leading and trailing spaces are part of the
        // password.
        config->settings.databasePassword = value;
    } else if (key == QLatin1String("Synchronous")) {
        // Accepted in any case and stored in upper case: "normal" becomes NORMAL.
        const QString mode = value.trimmed().toUpper();
        if (mode != QLatin1String("FULL") && mode != QLatin1String("NORMAL") && mode != QLatin1String("OFF")) {
            *error = QStringLiteral("Synchronous must be FULL, NORMAL or OFF, not \"%1\"").arg(value);
            return false;
        }
        config->settings.synchronous = mode;
    } else if (key == QLatin1String("ArgonOpsLimit")) {
        // The upper bound is int's maximum, although the field is unsigned long long.
        if (!readInteger(key, value, kArgonOpsMin, std::numeric_limits<int>::max(), &number, error))
            return false;
        config->settings.argonOpsLimit = static_cast<unsigned long long>(number);
    } else if (key == QLatin1String("ArgonMemLimit")) {
        // From 8 KiB up to 2^40 bytes.
        if (!readInteger(key, value, kArgonMemMin, qint64(1) << 40, &number, error))
            return false;
        config->settings.argonMemLimit = static_cast<size_t>(number);
    } else if (key == QLatin1String("StatementTimeLimitMs")) {
        if (!readInteger(key, value, 0, std::numeric_limits<int>::max(), &number, error))
            return false;
        config->settings.statementTimeLimitMs = int(number);
    } else if (key == QLatin1String("MaxFrameBytes")) {
        if (!readInteger(key, value, kMinFrameBytes, kMaxFrameBytes, &number, error))
            return false;
        config->maxFrameBytes = number;
    } else if (key == QLatin1String("MaxConnections")) {
        if (!readInteger(key, value, 1, 100000, &number, error))
            return false;
        config->maxConnections = int(number);
    } else if (key == QLatin1String("SlowStatementMs")) {
        // -1 is accepted as well as zero and up; it is the only value below zero that passes.
        if (!readInteger(key, value, -1, std::numeric_limits<int>::max(), &number, error))
            return false;
        config->settings.slowStatementMs = int(number);
    } else if (key == QLatin1String("LogToFile")) {
        return readSwitch(key, value, &config->logToFile, error);
    } else if (key == QLatin1String("AllowPlain")) {
        return readSwitch(key, value, &config->allowPlain, error);
    } else {
        *error = QStringLiteral("unknown setting \"%1\"").arg(key);
        return false;
    }
    return true;
}

bool readIniFile(const QString &path, ServerConfig *config, QString *error)
{
    // The caller has already checked that the path is a file; status() reports access or format
    // errors.
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        *error = QStringLiteral("%1: cannot read this settings file").arg(path);
        return false;
    }
    // Relative DataFolder values in the file are taken from the file's own folder, not from where
    // the server runs.
    const QString baseDir = QFileInfo(path).absolutePath();
    // Keys before any [section] are in "General"; a [ZqServer] section is read the same way.
    for (const QString &group : {QString(), QStringLiteral("ZqServer")}) {
        if (!group.isEmpty())
            ini.beginGroup(group);
        for (const QString &key : ini.childKeys()) {
            QString why;
            // The first bad key stops reading, and the file's path is put in front of the reason.
            if (!applySetting(key, ini.value(key).toString(), baseDir, config, &why)) {
                *error = QStringLiteral("%1: %2").arg(path, why);
                return false;
            }
        }
        if (!group.isEmpty())
            ini.endGroup();
    }
    return true;
}

}  // namespace

QString usageText()
{
    return QStringLiteral(
        "usage: ZqServer [--config FILE] [--data DIR] [--port N] [--bind ADDR] [--log-file] [--no-tray]\n"
        "       ZqServer --regserver | --unregserver [--config FILE] [--data DIR] [--port N] [--bind ADDR]\n"
        "                [--service-user NAME] [--unit-dir DIR [--program PATH]]\n"
        "\n"
        "Serves the data folder to ZqClient over TCP.\n"
        "\n"
        "  --config FILE  settings file (default: ZqServer.ini beside the program, if present)\n"
        "  --data DIR     data folder (default: DataFolder of the settings, or \"data\" beside the program);\n"
        "                 made with account set 001 when it does not exist or is empty\n"
        "  --port N       TCP port (default 211; 0 picks a free one)\n"
        "  --bind ADDR    address to listen on (default: every interface)\n"
        "  --log-file     log to ZqServer.log in the data folder as well as to stderr\n"
        "  --no-tray      no notification-area icon\n"
        "  --help         this text\n"
        "\n"
        "  --regserver    register with systemd: a socket unit listens on the port and starts the\n"
        "                 server on the first client; that server ends with its last session\n"
        "  --unregserver  stop and remove those units\n"
        "  --service-user NAME  the user the registered server runs as (default zqserver; never root)\n"
        "  --unit-dir DIR only write the unit files into DIR (packages); nothing is started\n"
        "  --program PATH with --unit-dir: the program the units start (default: this one)\n"
        "\n"
        "Settings file keys: Port, BindAddress, DataFolder, DatabasePassword, Synchronous,\n"
        "ArgonOpsLimit, ArgonMemLimit, StatementTimeLimitMs, MaxFrameBytes, MaxConnections,\n"
        "SlowStatementMs, LogToFile, AllowPlain.\n"
        "Connections are TLS with the certificate ZqServer.crt/ZqServer.key of the data folder, made on\n"
        "the first start; AllowPlain=true also serves clients that ask for plain TCP.\n"
        "Options win over the file. The server prints \"listening on ADDR:PORT\" once it serves\n"
        "and ends on SIGTERM or SIGINT, or with its last session when systemd started it.\n");
}

ConfigResult readServerConfig(const QStringList &args, const QString &programDir, ServerConfig *config, QString *error)
{
    *config = ServerConfig();
    // Defaults come first, including a "data" folder beside the program, so the file and the
    // options change only what differs.
    config->settings.dataDir = QDir::cleanPath(QDir(programDir).absoluteFilePath(QStringLiteral("data")));

    // Options first into a list, so that the file (named by one of them) is read before they apply.
    QString configFile;
    // Options that match file keys wait here and are applied after the file; this ordering is what
    // makes options win.
    QList<QPair<QString, QString>> overrides;  // setting name, value
    for (int i = 0; i < args.size(); ++i) {
        QString arg = args.at(i);
        QString value;
        bool hasValue = false;
        // Only the "--name=value" form is split: --port=2110 becomes --port with the value 2110. A
        // short option such as -h stays whole.
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        if (arg.startsWith(QLatin1String("--")) && eq > 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
            hasValue = true;
        }
        // Uses the inline value when there is one, and otherwise consumes the next argument, so
        // --port 2110 and --port=2110 behave the same. It fails when the option is the last
        // argument.
        auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("%1 needs a value").arg(arg);
                return false;
            }
            value = args.at(++i);
            return true;
        };
        // Help is returned at once, and later arguments are not checked; an error in an earlier
        // argument still returns first.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            return ConfigResult::Help;
        } else if (arg == QLatin1String("--no-tray")) {
            if (hasValue) {
                *error = QStringLiteral("--no-tray takes no value");
                return ConfigResult::Error;
            }
            config->tray = false;
        } else if (arg == QLatin1String("--regserver") || arg == QLatin1String("--unregserver")) {
            if (hasValue) {
                *error = QStringLiteral("%1 takes no value").arg(arg);
                return ConfigResult::Error;
            }
            // Repeating the same option is allowed; giving both is an error.
            const auto wanted = arg == QLatin1String("--regserver") ? ServerConfig::Registration::Register
                                                                    : ServerConfig::Registration::Unregister;
            if (config->registration != ServerConfig::Registration::None && config->registration != wanted) {
                *error = QStringLiteral("--regserver and --unregserver exclude each other");
                return ConfigResult::Error;
            }
            config->registration = wanted;
        } else if (arg == QLatin1String("--unit-dir")) {
            if (!takeValue())
                return ConfigResult::Error;
            // Resolved against the current folder at the time of parsing.
            config->unitDir = QDir::current().absoluteFilePath(value);
        } else if (arg == QLatin1String("--program")) {
            if (!takeValue())
                return ConfigResult::Error;
            // The path goes into ExecStart= of the written units, where a path relative to the
            // caller's folder would not hold.
            if (!QDir::isAbsolutePath(value)) {
                *error = QStringLiteral("--program needs an absolute path");
                return ConfigResult::Error;
            }
            config->unitProgram = value;
        } else if (arg == QLatin1String("--service-user")) {
            if (!takeValue())
                return ConfigResult::Error;
            if (value.isEmpty()) {
                *error = QStringLiteral("--service-user needs a user name");
                return ConfigResult::Error;
            }
            config->serviceUser = value;
        } else if (arg == QLatin1String("--log-file")) {
            if (hasValue) {
                *error = QStringLiteral("--log-file takes no value");
                return ConfigResult::Error;
            }
            // The flag becomes LogToFile=true, applied after the file, so it overrides
            // LogToFile=false there.
            overrides.append({QStringLiteral("LogToFile"), QStringLiteral("true")});
        } else if (arg == QLatin1String("--config")) {
            if (!takeValue())
                return ConfigResult::Error;
            // Only remembered here: the file is read after all options are parsed, so its place
            // among the options does not matter. A repeated --config keeps the last one.
            configFile = value;
        } else if (arg == QLatin1String("--data")) {
            if (!takeValue())
                return ConfigResult::Error;
            // A folder given on the command line is relative to where the command runs.
            overrides.append({QStringLiteral("DataFolder"), QDir::current().absoluteFilePath(value)});
        } else if (arg == QLatin1String("--port")) {
            if (!takeValue())
                return ConfigResult::Error;
            overrides.append({QStringLiteral("Port"), value});
        } else if (arg == QLatin1String("--bind")) {
            if (!takeValue())
                return ConfigResult::Error;
            overrides.append({QStringLiteral("BindAddress"), value});
        } else {
            *error = QStringLiteral("unknown option \"%1\"").arg(args.at(i));
            return ConfigResult::Error;
        }
    }

    if (!config->unitProgram.isEmpty() && config->unitDir.isEmpty()) {
        // The units installed for this system start this program; another is for packages only.
        *error = QStringLiteral("--program goes with --unit-dir");
        return ConfigResult::Error;
    }

    // A file named explicitly must exist. The default file beside the program is used only when it
    // is present, and its absence is no error.
    if (!configFile.isEmpty()) {
        const QFileInfo info(configFile);
        if (!info.isFile()) {
            *error = QStringLiteral("%1: no such settings file").arg(configFile);
            return ConfigResult::Error;
        }
        // Stored as an absolute path, so the same file is named when unitFiles() passes it to the
        // service as --config.
        config->configFile = info.absoluteFilePath();
    } else {
        const QFileInfo beside(QDir(programDir).absoluteFilePath(kIniName));
        if (beside.isFile())
            config->configFile = beside.absoluteFilePath();
    }
    // File values overwrite the defaults; the overrides below then overwrite the file values.
    if (!config->configFile.isEmpty() && !readIniFile(config->configFile, config, error))
        return ConfigResult::Error;

    for (const auto &[key, value] : overrides) {
        QString why;
        // Option values pass the same checks as file keys. The error gets no file path in front,
        // because the value came from an option.
        if (!applySetting(key, value, QDir::currentPath(), config, &why)) {
            *error = why;
            return ConfigResult::Error;
        }
    }
    return ConfigResult::Run;
}

// The log lives inside the data folder, so it follows --data and DataFolder.
QString logFilePath(const QString &dataDir) { return QDir(dataDir).filePath(QStringLiteral("ZqServer.log")); }

bool checkDataFolder(const QString &dataDir, QString *error)
{
    // Only inspects and never creates or changes anything; it decides whether dataDir can be
    // served or made into a new data folder.
    const QFileInfo info(dataDir);
    // A missing folder passes, because the caller may create it.
    if (!info.exists())
        return true;
    if (!info.isDir()) {
        *error = QStringLiteral("%1 is not a folder").arg(dataDir);
        return false;
    }
    // A folder that already holds the registry file counts as a data folder, whatever else it
    // contains.
    if (QFileInfo::exists(zq::schema::registryPath(dataDir)))
        return true;
    // Hidden and system entries count too, so a folder that holds only a dot-file is still
    // refused.
    QStringList entries =
        QDir(dataDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    entries.removeAll(lockFileName());  // a server that took the folder and ended before making it
    if (!entries.isEmpty()) {
        *error = QStringLiteral("%1 holds files but no ZqSys.db, so it is not a data folder. Name an empty or "
                                "missing folder to have a new one made there, or make one in this folder with: "
                                "zqdata create %1 --account 001 --name NAME")
                     .arg(dataDir);
        return false;
    }
    return true;
}

bool ensureDataFolder(const QString &dataDir, bool *created, QString *error)
{
    // Reset first, so a failure never leaves a stale true.
    if (created)
        *created = false;
    // Runs the same check itself, so a new data folder is never created inside a folder that holds
    // other files.
    if (!checkDataFolder(dataDir, error))
        return false;
    // An existing data folder is served as it is, and created stays false.
    if (QFileInfo::exists(zq::schema::registryPath(dataDir)))
        return true;
    // A missing folder, or an empty one (made with mkdir for the server, or holding only its lock).
    if (!zq::schema::createDataFolder(dataDir, QStringLiteral("001"), QStringLiteral("默认帐套"), error))
        return false;
    // Set only after creation succeeded; main uses it to log that the folder was made.
    if (created)
        *created = true;
    return true;
}

}  // namespace zq::serverapp
