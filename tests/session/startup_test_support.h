#pragma once
// What the start-up tests share: a fresh client folder per test and small helpers to play the
// user in the scripted windows.
#include "client/session/client_folder.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>

namespace zq::test {

inline QString q(const char *text) { return QString::fromUtf8(text); }

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A loopback port nobody listens on: taken from the system, then given back.
inline quint16 closedLoopbackPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// A client folder in a temporary directory, removed with the object.
struct TempClientFolder {
    QTemporaryDir dir;
    zq::client::ClientFolder folder{dir.path()};

    void writeSysConfig(const QByteArray &bytes) const { writeFile(folder.sysConfigPath(), bytes); }
};

}  // namespace zq::test
