#pragma once
// A data module logged in to a test server, as the login window leaves it: cn connected,
// ConnectAct("001") made, SYS logged in.
#include "client/data/data_module.h"
#include "common/client_connection.h"
#include "tests/support/server_fixture.h"

#include <gtest/gtest.h>

#include <QVariantMap>

namespace zq::test {

inline QString serverAddress(const ServerFixture &fx) { return QStringLiteral("127.0.0.1:%1").arg(fx.port()); }

// Connects and logs in; failures raise DataError (from the module) or fail the test.
inline void logIn(zq::client::TData &data, const ServerFixture &fx, const QString &accountNo = QStringLiteral("001"))
{
    data.setHost(serverAddress(fx));
    data.connect();
    ASSERT_EQ(data.ConnectAct(QString(), accountNo), 0);
    ASSERT_TRUE(data.Login(QStringLiteral("SYS"), QString()).ok());
}

// Statements the tests prepare their rows with, past the services under test.
inline void run(zq::ClientConnection &connection, const QString &statement, const QVariantMap &params = {})
{
    const auto reply = connection.execute(QStringLiteral("pTmp"), statement, params);
    ASSERT_TRUE(reply.ok) << statement.toStdString() << ": " << reply.error.toStdString();
}

inline QVector<zq::Row> rows(zq::ClientConnection &connection, const QString &statement, const QVariantMap &params = {})
{
    const auto reply = connection.fetch(QStringLiteral("pTmp"), statement, params);
    EXPECT_TRUE(reply.ok) << statement.toStdString() << ": " << reply.error.toStdString();
    return reply.packet.rows;
}

}  // namespace zq::test
