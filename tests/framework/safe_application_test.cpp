// The program's last net: an event whose handler fails is told as an error box with its reason
// and the program goes on.
#include "client/framework/safe_application.h"
#include "client/framework/wait_cursor.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "tests/support/server_fixture.h"

#include <QApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace zq::client {
namespace {

// A receiver whose handling of user events is given by the test.
class Receiver : public QObject {
public:
    std::function<void()> handle;
    int handled = 0;

    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        handle();
        ++handled;
        return true;
    }
};

// Delivers a user event to the receiver as SafeApplication::notify does.
bool deliver(MessageRecorder &messages, Receiver &receiver)
{
    QEvent event(QEvent::User);
    return deliverGuarded(&messages, [&] { return qApp->QApplication::notify(&receiver, &event); });
}

// A data module whose connection is gone: its next request fails as when the server stops.
class DisconnectedModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        data.setHost(QStringLiteral("127.0.0.1:%1").arg(fx.port()));
        data.connect();
        ASSERT_EQ(data.ConnectAct(QString(), QStringLiteral("001")), 0);
        data.disconnect();
    }

    void readRooms()
    {
        ScratchLease lease = data.borrowScratch();
        ClientDataSet &rows = *lease;
        rows.setCommandText(QStringLiteral("select * from CY_House"));
        rows.open();
    }

    zq::test::ServerFixture fx;
    TData data;
};

TEST_F(DisconnectedModuleTest, AFailedRequestInAHandlerIsToldAndTheNextEventIsDelivered)
{
    std::optional<QString> reason;
    try {
        readRooms();
    } catch (const DataError &error) {
        reason = error.message();
    }
    ASSERT_TRUE(reason) << "a request over a closed connection must fail";
    ASSERT_FALSE(reason->isEmpty());

    MessageRecorder messages;
    Receiver receiver;
    receiver.handle = [this] { readRooms(); };
    EXPECT_FALSE(deliver(messages, receiver));
    ASSERT_EQ(messages.requests().size(), 1);
    EXPECT_EQ(messages.last().icon, MessageIcon::Critical);
    EXPECT_EQ(messages.last().text, *reason);

    receiver.handle = [] {};
    EXPECT_TRUE(deliver(messages, receiver));
    EXPECT_EQ(receiver.handled, 1);
    EXPECT_EQ(messages.requests().size(), 1);
}

TEST(SafeApplicationTest, WhatAHandlerThrowsDecidesTheBox)
{
    struct Case {
        const char *name;
        std::function<void()> handler;
        bool answer;
        QStringList texts;  // error boxes shown, in order
    };
    const Case cases[] = {
        {"nothing thrown", [] {}, true, {}},
        {"server's refusal",
         [] { throw DataError(QStringLiteral("表 CY_House 不存在")); },
         false,
         {QStringLiteral("表 CY_House 不存在")}},
        {"other failure",
         [] { throw std::runtime_error("bad_alloc in a handler"); },
         false,
         {QStringLiteral("bad_alloc in a handler")}},
        {"aborted after telling", [] { throw AbortOperation(); }, false, {}},
    };
    // The last net under every event and a window's own boundary around one action keep the
    // same rules.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder messages;
        Receiver receiver;
        receiver.handle = c.handler;
        EXPECT_EQ(deliver(messages, receiver), c.answer);
        EXPECT_EQ(messages.texts(), c.texts);
        for (const MessageRequest &request : messages.requests())
            EXPECT_EQ(request.icon, MessageIcon::Critical);

        MessageRecorder windowMessages;
        EXPECT_EQ(runGuarded(&windowMessages, c.handler), c.answer) << "window boundary";
        EXPECT_EQ(windowMessages.texts(), c.texts) << "window boundary";
        for (const MessageRequest &request : windowMessages.requests())
            EXPECT_EQ(request.icon, MessageIcon::Critical);
    }
    // Without a Messages object the reason goes to the error output; nothing breaks.
    EXPECT_FALSE(runGuarded(nullptr, [] { throw DataError(QStringLiteral("连接已断开")); }));
}

// A window's failed step unwinds its own hourglass and leaves the one its caller set.
TEST(SafeApplicationTest, AWindowsFailedStepLeavesTheCallersWaitCursor)
{
    MessageRecorder messages;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    EXPECT_FALSE(runGuarded(&messages, [] {
        WaitCursor wait;
        throw DataError(QStringLiteral("连接已断开"));
    }));
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("连接已断开")});
}

TEST(SafeApplicationTest, AWaitCursorLeftByTheFailedHandlerIsTakenDown)
{
    MessageRecorder messages;
    Receiver receiver;
    receiver.handle = [] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        throw DataError(QStringLiteral("连接已断开"));
    };
    EXPECT_FALSE(deliver(messages, receiver));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("连接已断开")});
}

}  // namespace
}  // namespace zq::client
