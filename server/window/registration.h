#pragma once
// --regserver and --unregserver: the server registers itself with systemd as a socket unit and a
// service unit. systemd listens on the server's port (211 too, though the server itself runs
// without root rights as its own user) and starts the server on the first client; that server
// ends with its last session, and the next client starts it again.
//
// Units go to /etc/systemd/system unless --unit-dir names a folder; only then, and only while
// systemd runs, is systemctl told (daemon-reload, enable --now / disable --now). With --unit-dir
// the files are written or removed and nothing else happens (packages, tests).
#include "server/window/settings.h"

#include <QString>
#include <QStringList>

namespace zq::serverapp {

inline const QString kUnitName = QStringLiteral("zqserver");

struct UnitFiles {
    QString socket;   // zqserver.socket
    QString service;  // zqserver.service
};

// The text of both units for `config` run from `program` as `user`.
UnitFiles unitFiles(const ServerConfig &config, const QString &program, const QString &user);

// What ListenStream= says for an address and port: "211" for every address, "127.0.0.1:2110",
// "[::1]:2110".
QString listenStreamText(const QHostAddress &address, quint16 port);

// Writes the units (and enables the socket, see above); false with `error`. `report` gets one
// line per thing done.
bool registerService(const ServerConfig &config, const QString &program, QStringList *report, QString *error);
// Stops and removes them; removing units that are not there is no error.
bool unregisterService(const ServerConfig &config, QStringList *report, QString *error);

}  // namespace zq::serverapp
