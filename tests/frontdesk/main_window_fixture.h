#pragma once
// One workstation of the demo account set on a real in-process server, as the main window is
// made with it: the data module, the session records, the scripted windows and message boxes,
// and an administrator's own connection for arranging and checking what is stored.
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/framework/ui_context.h"
#include "client/session/core/global.h"
#include "client/session/core/session_login.h"
#include "client/session/core/session_records.h"
#include "client/session/desktop_services.h"
#include "common/client_connection.h"
#include "tests/support/server_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace zq::test {

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        admin = fx.connectLoggedIn();
        ASSERT_TRUE(admin);
        context.data = &data;
        context.messages = &messages;
        context.windows = &windows;
        context.files = &files;
        context.app = &app;
        context.global = &global;
        context.user = &user;
        data.setMessages(&messages);
        data.setHost(QStringLiteral("127.0.0.1:%1").arg(fx.port()));
    }

    // A statement run through the administrator's connection.
    void run(const QString &statement)
    {
        const auto reply = admin->execute(QStringLiteral("pTmp"), statement);
        ASSERT_TRUE(reply.ok) << statement.toStdString() << ": " << reply.error.toStdString();
    }
    void run(const char *statement) { run(QString::fromUtf8(statement)); }

    // Connects, binds the demo set and logs in as the start-up does.
    void logIn(const QString &code = QStringLiteral("SYS"))
    {
        data.connect();
        ASSERT_EQ(data.ConnectAct(QString(), QStringLiteral("001")), 0);
        app.AccountNo = QStringLiteral("001");
        app.AccountName = QString::fromUtf8("演示帐套");
        const zq::client::LoginResult login = data.Login(code, QString());
        ASSERT_TRUE(login.ok()) << code.toStdString();
        zq::client::completeLogin(data, login, user, global.SystemFunctionRight());
    }

    zq::test::ServerFixture fx{{.demoData = true}};
    std::unique_ptr<zq::ClientConnection> admin;
    zq::client::TData data;
    zq::client::MessageRecorder messages;
    zq::client::ScriptedWindowRunner windows;
    zq::client::ScriptedFileDialogs files;
    zq::client::TNetCardInfo app;
    zq::client::TGlobal global;
    zq::client::SessionUser user;
    zq::client::RecordingDesktopServices desktop;
    zq::client::UiContext context;
};

}  // namespace zq::test
