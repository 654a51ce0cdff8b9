#pragma once
// One workstation without windows, put together as the program puts it: the data module with a
// message recorder, the session's records and the front desk's context, logged in to a test
// server as the start-up leaves a cashier. Headless tests and benchmarks use it as it is;
// tests/support/workstation.h adds the services of the windows. Several in one process play
// several cashiers on the same tables.
//
//   zq::test::DataStation one(fx.port(), QStringLiteral("WS1"));
//   OpenTableOperation opening(one.desk);
#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/frontdesk/operations/front_desk_context.h"
#include "client/session/core/global.h"
#include "client/session/core/session_login.h"
#include "client/session/core/session_records.h"

#include <QString>

namespace zq::test {

struct DataStation {
    DataStation()
    {
        data.setMessages(&messages);
        desk.data = &data;
        desk.messages = &messages;
    }
    // Logged in as `code` to the server on `port`, on the computer named `workstation`.
    explicit DataStation(quint16 port, const QString &workstation = QStringLiteral("WS1"),
                         const QString &code = QStringLiteral("SYS"))
        : DataStation()
    {
        user.WorkstationName = workstation;
        logIn(port, code);
    }
    DataStation(const DataStation &) = delete;
    DataStation &operator=(const DataStation &) = delete;

    static QString address(quint16 port) { return QStringLiteral("127.0.0.1:%1").arg(port); }

    bool plain = false;  // logIn() asks for plain TCP (the server must allow it)

    // Connects to the server on `port`, binds the demo account set "001" and logs in as `code`
    // with `password` (empty unless given), as the start-up does: the session's user, the rights and the
    // front desk's operator are then this user's. Throws a DataError when anything is refused.
    void logIn(quint16 port, const QString &code = QStringLiteral("SYS"), const QString &password = QString())
    {
        data.setHost(address(port));
        data.setPlainConnection(plain);
        data.connect();
        if (data.ConnectAct(QString(), QStringLiteral("001")) != 0)
            throw zq::client::RequestError(QStringLiteral("ConnectAct 001 refused"));
        app.AccountNo = QStringLiteral("001");
        app.AccountName = QString::fromUtf8("演示帐套");
        const zq::client::LoginResult login = data.Login(code, password);
        if (!login.ok())
            throw zq::client::RequestError(QStringLiteral("login as %1 refused").arg(code));
        zq::client::completeLogin(data, login, user, global.SystemFunctionRight());
        desk.operatorName = user.CurrentUserName;
        desk.workstation = user.WorkstationName;
    }

    zq::client::TData data;
    zq::client::MessageRecorder messages;
    zq::client::TNetCardInfo app;
    zq::client::TGlobal global;
    zq::client::SessionUser user;
    // What the front desk's operations are given on this workstation (the board makes the same
    // of the session's records); tests may set its clock.
    zq::client::FrontDeskContext desk;
};

}  // namespace zq::test
