#pragma once
// The board's watch: a second connection to the server, bound to the same account set and
// logged in with the login's token, on which the server sends which tables another workstation
// changed (docs/protocol.md, "Board events"). It never sends a request once watching, so it
// never waits on the data connection's turn and a long request there delays nothing here.
//
//   auto watch = data.watchBoard(&error);       // after login
//   connect(watch.get(), &BoardWatch::tablesChanged, board, [&](const QList<qint64> &ids) {...});
//   connect(watch.get(), &BoardWatch::everythingChanged, board, &Board::refresh);
//
// A lost connection is made again every second; once it is back the watcher says
// everythingChanged, since what changed meanwhile was not told.
#include "common/client_connection.h"

#include <QIODevice>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>

#include <optional>

namespace zq::client {

class BoardWatch : public QObject {
    Q_OBJECT

public:
    // Where and as whom the watch connects: the data connection's server, its ConnectAct
    // arguments and its login's token.
    struct Login {
        QString host;
        quint16 port = 211;
        std::optional<QVariantList> connectAct;
        QString token;
        bool plain = false;
        QString fingerprint;  // the data connection's server: the watch talks to that one only
    };

    explicit BoardWatch(Login login, QObject *parent = nullptr);
    ~BoardWatch() override;

    // Connects and asks for the board's events; false with the reason when it cannot (the
    // watch then tries again every second).
    bool start(QString *error = nullptr);
    bool isWatching() const { return m_connection.isOpen(); }
    // Reconnections so far (tests).
    int reconnectCount() const { return m_reconnects; }

signals:
    // Tables (CY_HouseTable.ID) whose state, bill or main table another workstation changed.
    void tablesChanged(const QList<qint64> &ids);
    // Read the whole board again: too much changed at once, or the watch was away.
    void everythingChanged();

private:
    bool connectAndWatch(QString *error);
    void readArrived();
    void lost();
    void retry();
    void handle(const QCborMap &event);
    void forgetDevice();

    Login m_login;
    zq::ClientConnection m_connection;
    QPointer<QIODevice> m_device;  // the connection's socket while watching
    QTimer m_retry;
    int m_reconnects = 0;
};

}  // namespace zq::client
