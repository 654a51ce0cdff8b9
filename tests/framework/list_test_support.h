#pragma once
// What the list, find and filter tests share: a workstation (tests/support/workstation.h: the
// fixture is that workstation) logged in to a real in-process server whose member table holds a handful of known rows, its message
// boxes, windows and file dialogs scripted.
#include "tests/framework/grid_test_support.h"
#include "tests/support/server_fixture.h"
#include "tests/support/workstation.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace zq::test {

inline QString q(const char *text) { return QString::fromUtf8(text); }

struct MemberRow {
    int id;
    double money;         // iCardMoney
    const char *name;     // VIPName
    const char *address;  // VIPAdress
    int closed;           // IsClose
};

// Six members: amounts that sort differently as text and as numbers, names with and without "X",
// two cities, some closed.
inline const MemberRow kMembers[] = {
    {1, 85, "王一", "北京", 0},   {2, 150, "王二", "上海", 0}, {3, 20, "李三X", "上海", 1},
    {4, 1234, "赵四", "上海", 0}, {5, 30, "钱五", "上海", 1},  {6, 500, "孙X六", "北京", 0},
};

class ListTestBase : public ::testing::Test, protected ServerFirst, protected Workstation {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        ASSERT_NO_THROW(logIn(fx.port()));
    }

    void insertMembers(const MemberRow *first, const MemberRow *last)
    {
        for (const MemberRow *r = first; r != last; ++r) {
            auto reply = data.cn().execute(q("pTmp"),
                                           q("insert into VIP (ID, VIPCardID, VIPName, VIPAdress, iCardMoney, IsClose) "
                                             "values (:id, :card, :name, :address, :money, :closed)"),
                                           {{q("id"), r->id},
                                            {q("card"), QStringLiteral("%1").arg(r->id, 4, 10, QLatin1Char('0'))},
                                            {q("name"), q(r->name)},
                                            {q("address"), q(r->address)},
                                            {q("money"), r->money},
                                            {q("closed"), r->closed}});
            ASSERT_TRUE(reply.ok) << reply.error.toStdString();
        }
    }
    void insertMembers() { insertMembers(std::begin(kMembers), std::end(kMembers)); }

    // `count` members numbered from `firstId`, named "m<id>", for tests that need many packets.
    void insertNumberedMembers(int firstId, int count)
    {
        for (int id = firstId; id < firstId + count; ++id) {
            auto reply =
                data.cn().execute(q("pTmp"), q("insert into VIP (ID, VIPName, iCardMoney) values (:id, :name, :money)"),
                                  {{q("id"), id}, {q("name"), q("m%1").arg(id)}, {q("money"), id}});
            ASSERT_TRUE(reply.ok) << reply.error.toStdString();
        }
    }

    qint64 scalar(const QString &statement, const QVariantMap &params = {})
    {
        auto reply = data.cn().fetch(q("pTmp"), statement, params);
        EXPECT_TRUE(reply.ok) << reply.error.toStdString();
        if (!reply.ok || reply.packet.rows.isEmpty())
            return -1;
        return reply.packet.rows.first().first().toLongLong();
    }

    // What the windows are given, under the name the tests use.
    zq::client::UiContext &ui = context;
};

}  // namespace zq::test
