#pragma once
// ZqServer's settings: the file "ZqServer.ini" beside the program (or --config FILE), then the
// command-line options, which win over the file.
//
//   Port=211                 0: any free port (the "listening on" line tells which)
//   BindAddress=0.0.0.0      an IPv4 or IPv6 address, or "*" / "Any" for every interface
//   DataFolder=data          relative to the folder of the settings file
//   DatabasePassword=...     never printed
//   Synchronous=FULL         FULL, NORMAL or OFF
//   ArgonOpsLimit=2          password hashing cost: passes
//   ArgonMemLimit=67108864   password hashing cost: bytes of memory
//   StatementTimeLimitMs=30000
//   MaxFrameBytes=67108864
//   MaxConnections=500
//   SlowStatementMs=1000     statements this slow or slower are logged; -1: none
//   LogToFile=false          true: the log goes to ZqServer.log in the data folder as well as stderr
//   AllowPlain=false         true: clients that ask for it are served without TLS
#include "server/module/session.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace zq::serverapp {

struct ServerConfig {
    zq::module::ServerSettings settings;  // dataDir is absolute once read
    QHostAddress bindAddress = QHostAddress::Any;
    quint16 port = 211;
    qint64 maxFrameBytes = 64ll << 20;
    int maxConnections = 500;
    bool tray = true;  // --no-tray: no icon in the notification area, even on a desktop
    bool logToFile = false;
    bool allowPlain = false;
    QString configFile;  // the settings file read, empty when there was none
    // --regserver / --unregserver (server/window/registration.h): write or remove the systemd
    // units and end.
    enum class Registration { None, Register, Unregister } registration = Registration::None;
    QString unitDir;      // --unit-dir: only write the units there; empty: the system's, with systemctl
    QString serviceUser;  // --service-user: the user the service runs as; empty: zqserver
    QString unitProgram;  // --program (with --unit-dir): the program the units start; empty: this one
};

enum class ConfigResult { Run, Help, Error };

// `args` without the program name. `programDir` holds the default "ZqServer.ini" and "data".
// Error: `error` says what is wrong (never with the password in it).
ConfigResult readServerConfig(const QStringList &args, const QString &programDir, ServerConfig *config, QString *error);

QString usageText();

// The log file of a data folder: <dataDir>/ZqServer.log.
QString logFilePath(const QString &dataDir);

// Whether `dataDir` may be served: it does not exist, is empty (its lock file aside) or holds a
// registry. Otherwise `error` says why not and how to make a data folder.
bool checkDataFolder(const QString &dataDir, QString *error);

// The data folder the server serves: when it does not exist or is empty, it is made with the
// registry, the template and one account set ("001", "默认帐套"). A folder with a registry
// (ZqSys.db) is left as it is; one that holds other files but no registry is refused, with an
// error that says how to make one.
bool ensureDataFolder(const QString &dataDir, bool *created, QString *error);

}  // namespace zq::serverapp
