#pragma once
// Workstations for the front-desk operation tests: each one a data module logged in to the test
// server with its own message recorder and context, so that one test can play two cashiers
// acting on the same tables.
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/frontdesk/operations/front_desk_context.h"
#include "client/frontdesk/operations/table_states.h"
#include "common/client_connection.h"
#include "tests/support/server_fixture.h"

#include <gtest/gtest.h>

#include <QVariantMap>
#include <memory>
#include <stdexcept>

namespace zq::test {

struct Workstation {
    zq::client::TData data;
    zq::client::MessageRecorder messages;
    zq::client::FrontDeskContext context;

    Workstation(const ServerFixture &fx, const QString &name)
    {
        data.setHost(QStringLiteral("127.0.0.1:%1").arg(fx.port()));
        data.connect();
        if (data.ConnectAct(QString(), QStringLiteral("001")) != 0 || !data.Login(QStringLiteral("SYS"), QString()).ok())
            throw std::runtime_error("the test workstation could not log in");
        data.setMessages(&messages);
        context.data = &data;
        context.messages = &messages;
        context.operatorName = QStringLiteral("系统管理员");
        context.workstation = name;
    }

    // The table as this workstation's board would show it now.
    zq::client::TableRow table(const QString &bh)
    {
        const auto rows = zq::client::TableStates(context).findByBh(bh);
        EXPECT_EQ(rows.size(), 1) << bh.toStdString();
        return rows.value(0);
    }
};

// Statements the tests prepare or inspect rows with, past the code under test.
inline void exec(zq::client::TData &data, const QString &statement, const QVariantMap &params = {})
{
    const auto reply = data.cn().execute(QStringLiteral("pTmp"), statement, params);
    ASSERT_TRUE(reply.ok) << statement.toStdString() << ": " << reply.error.toStdString();
}

inline QVector<zq::Row> select(zq::client::TData &data, const QString &statement, const QVariantMap &params = {})
{
    const auto reply = data.cn().fetch(QStringLiteral("pTmp"), statement, params);
    EXPECT_TRUE(reply.ok) << statement.toStdString() << ": " << reply.error.toStdString();
    return reply.packet.rows;
}

}  // namespace zq::test
