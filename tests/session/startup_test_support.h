#pragma once
// What the start-up tests share: a fresh client folder per test and small helpers to play the
// user in the scripted windows.
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/framework/ui_context.h"
#include "client/session/client_folder.h"
#include "client/session/core/global.h"
#include "client/session/core/session_records.h"
#include "client/session/ini_file.h"
#include "common/client_connection.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QInputMethodEvent>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>

#include "tests/support/server_fixture.h"
#include "tests/support/workstation.h"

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

// Types text as an input method commits it: how Chinese reaches a box, and unlike setText() it
// counts as the user's edit.
inline void typeText(QWidget *box, const QString &text)
{
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(box, &commit);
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

// Values of one column of a statement's rows, read on a connection of its own (logged in as
// "SYS"), so a test compares what a window shows with what the database holds.
inline QStringList columnValues(const ServerFixture &fx, const QString &provider, const QString &statement,
                                const QString &column)
{
    auto connection = provider == QStringLiteral("dspAccounts") ? fx.connect() : fx.connectLoggedIn();
    if (!connection)
        return {QStringLiteral("<no connection>")};
    const auto reply = connection->fetch(provider, statement);
    if (!reply.ok)
        return {reply.error};
    int field = -1;
    for (int i = 0; i < reply.packet.fields.size(); ++i)
        if (reply.packet.fields[i].name.compare(column, Qt::CaseInsensitive) == 0)
            field = i;
    QStringList values;
    for (const auto &row : reply.packet.rows)
        values.append(field < 0 ? QStringLiteral("<no column>") : row[field].toString());
    return values;
}

// One workstation at start-up: the shared bundle (tests/support/workstation.h), with a client
// folder of its own whose "SysConfig.ini" names the fixture's server (none for port 0) and whose
// "KnownServers.txt" knows its certificate.
struct StartupWorkstation : Workstation {
    explicit StartupWorkstation(quint16 port)
    {
        if (port) {
            zq::client::IniFile::writeValue(client.folder.sysConfigPath(), QStringLiteral("hostname"),
                                            QStringLiteral("hostname"), address(port));
            knowServer(client.folder.knownServersPath(), port);  // met before: no first-use box
        }
    }
    const zq::client::ClientFolder &folder() const { return client.folder; }

    TempClientFolder client;
};

}  // namespace zq::test
