#pragma once
// A fixture: zq::net::Server with the real sessions of zq::module in this process, on a fresh data
// folder (account set "001") and an ephemeral loopback port. Password hashing is made cheap.
// A test class adjusts the settings in configure() before the server starts.
#include "schema/schema.h"
#include "server/module/session.h"
#include "server/net/server.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace zq::net::test {

class SessionServer : public testing::Test {
protected:
    virtual void configure(zq::module::ServerSettings &) {}

    void SetUp() override
    {
        QString error;
        dataDir = root.filePath(QStringLiteral("data"));
        ASSERT_TRUE(zq::schema::createDataFolder(dataDir, QStringLiteral("001"), QStringLiteral("默认帐套"), &error))
            << error.toStdString();
        zq::module::ServerSettings settings;
        settings.dataDir = dataDir;
        settings.argonMemLimit = 8192;  // hashing made cheap: these tests are not about it
        settings.argonOpsLimit = 1;
        configure(settings);
        state = std::make_unique<zq::module::ServerState>(settings);
        server = std::make_unique<zq::net::Server>(*state);
        zq::net::ListenOptions options;
        options.address = QHostAddress::LocalHost;
        options.port = 0;
        ASSERT_TRUE(server->listen(options, &error)) << error.toStdString();
    }
    void TearDown() override
    {
        server.reset();  // every session ends before the state they share
        state.reset();
    }

    QTemporaryDir root;
    QString dataDir;
    std::unique_ptr<zq::module::ServerState> state;
    std::unique_ptr<zq::net::Server> server;
};

}  // namespace zq::net::test
