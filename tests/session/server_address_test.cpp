/*
 * Tests how a workstation finds its server. The address window TFrmSeverAdress reads and writes
 * the hostname entry of the settings file. The connect functions read that file, trust a new
 * server by its certificate fingerprint and report each failure with one message. Window tests go
 * through runAddressWindow, which scripts the dialog by its title. Connection tests start a
 * ServerFixture, write a settings file into a temporary client folder and then call
 * connectToConfiguredServer or connectToServer. A raw socket test covers a peer that accepts a
 * connection and hangs up at once.
 */
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/framework/ui_context.h"
#include "client/session/core/session_records.h"
#include "client/session/frm_server_address.h"
#include "client/session/ini_file.h"
#include "client/session/server_connection.h"
#include "common/server_trust.h"
#include "tests/session/startup_test_support.h"
#include "tests/support/server_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zq::client;
using zq::test::q;

namespace {

// Shows the window through a scripted runner, lets `play` act in it and returns the result.
template <class Play>
int runAddressWindow(const ClientFolder &folder, TNetCardInfo &app, Play play)
{
    ScriptedWindowRunner runner;
    runner.script(q("服务器名称或IP地址"), [&](QDialog &dialog) { play(static_cast<TFrmSeverAdress &>(dialog)); });
    TFrmSeverAdress window(folder, app);
    const int result = runner.exec(window);
    // Checked after exec, so a script that never matched the window fails the test instead of
    // passing silently.
    EXPECT_EQ(runner.mismatched(), 0);
    return result;
}

TEST(ServerAddressWindow, WithoutSettingsFileItProposesLoopbackAndWritesTheFileOnShow)
{
    zq::test::TempClientFolder client;
    TNetCardInfo app;
    QString shown;
    bool fileExistedOnShow = false;
    const int result = runAddressWindow(client.folder, app, [&](TFrmSeverAdress &window) {
        shown = window.addressBox()->text();
        fileExistedOnShow = client.folder.hasSysConfig();
        window.cancelButton()->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(shown, q("127.0.0.1"));
    EXPECT_TRUE(fileExistedOnShow);
    EXPECT_EQ(client.folder.serverAddress(), q("127.0.0.1"));
    // The address is stored under section hostname, key hostname.
    EXPECT_EQ(IniFile(client.folder.sysConfigPath()).readString(q("hostname"), q("hostname")), q("127.0.0.1"));
    EXPECT_TRUE(app.ServerAddress.isEmpty());
}

// Leading spaces and the trailing tab are trimmed from the typed address. Only the hostname value
// changes; the comment, the other section and the bare line under it are kept byte for byte.
TEST(ServerAddressWindow, OkStoresTheTrimmedAddressInTheRecordAndTheFile)
{
    zq::test::TempClientFolder client;
    client.writeSysConfig("; the restaurant's server\n[hostname]\nhostname=10.0.0.1\n[pos_title]\n欢迎光临\n");
    TNetCardInfo app;
    const int result = runAddressWindow(client.folder, app, [](TFrmSeverAdress &window) {
        window.addressBox()->clear();
        QTest::keyClicks(window.addressBox(), q("  server-1:2110 \t"));
        // Return in the address box moves focus to OK, and Return on OK accepts.
        QTest::keyClick(window.addressBox(), Qt::Key_Return);  // on to OK
        QTest::keyClick(window.okButton(), Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(app.ServerAddress, q("server-1:2110"));
    EXPECT_EQ(zq::test::readFile(client.folder.sysConfigPath()),
              QByteArray("; the restaurant's server\n[hostname]\nhostname=server-1:2110\n[pos_title]\n")
                  + q("欢迎光临\n").toUtf8());
}

// The first line whose key is hostname, in any case, wins, whatever section it sits in and even
// before any section. Spaces around '=' are dropped, and commented lines and other keys are
// ignored. Showing the window leaves an existing file untouched, even an empty one.
TEST(ServerAddressWindow, TheStoredAddressIsTheFirstHostNameLineInAnyCaseAndAnySection)
{
    struct Case {
        const char *file, *expected;
    } cases[] = {
        {"[hostname]\nhostname=10.0.0.7\n", "10.0.0.7"},
        {"[Net]\nHOSTNAME = 10.0.0.8\nHostName=10.0.0.9\n", "10.0.0.8"},
        {"HostName=server-a\n[hostname]\nhostname=server-b\n", "server-a"},
        {"[hostname]\nhost=10.0.0.1\n; hostname=10.0.0.2\n", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        zq::test::TempClientFolder client;
        client.writeSysConfig(c.file);
        TNetCardInfo app;
        QString shown = q("<not shown>");
        runAddressWindow(client.folder, app, [&](TFrmSeverAdress &window) { shown = window.addressBox()->text(); });
        EXPECT_EQ(shown, q(c.expected)) << c.file;
        EXPECT_EQ(zq::test::readFile(client.folder.sysConfigPath()), QByteArray(c.file)) << "showing changed the file";
    }
}

class ServerConnectionTest : public ::testing::Test {
protected:
    // The fixture runs without demo data, and SetUp stops at once if it failed to start.
    void SetUp() override { ASSERT_TRUE(fx.ok()) << fx.error().toStdString(); }
    zq::test::ServerFixture fx;
};

// A closed port gives the unreachable message. An empty address, port 99999 (above 65535), an
// unclosed IPv6 bracket and a .invalid name each give the not-found message. The fixture's own
// address with surrounding spaces connects silently.
TEST_F(ServerConnectionTest, EachFailureGetsItsOwnMessageAndTheServerConnects)
{
    const QString refused = QStringLiteral("127.0.0.1:%1").arg(zq::test::closedLoopbackPort());
    const QString unreachable = q("连接服务器错误！");
    const QString notFound = q("找不到服务器，请检查本软件包安装目录下面的SysConfig.ini配置文件！");
    struct Case {
        QString address;
        QString message;
    } cases[] = {
        {refused, unreachable},
        {q(""), notFound},
        {q("127.0.0.1:99999"), notFound},
        {q("[::1"), notFound},
        {q("no-such-server.invalid"), notFound},
        {QStringLiteral(" 127.0.0.1:%1 ").arg(fx.port()), QString()},
    };
    for (const Case &c : cases) {
        zq::test::TempClientFolder client;
        client.writeSysConfig("[hostname]\nhostname=" + c.address.toUtf8() + "\n");
        // Trusting the fixture beforehand keeps the first-connection notice out of the expected
        // message list.
        ASSERT_TRUE(zq::test::knowServer(client.folder.knownServersPath(), fx.port()));
        TData data;
        MessageRecorder messages;
        const bool connected = connectToConfiguredServer(data, client.folder, messages, {}, kStartupConnectTimeoutMs);
        // An empty expected message means the case must connect, and the data module must agree.
        EXPECT_EQ(connected, c.message.isEmpty()) << c.address.toStdString();
        EXPECT_EQ(data.connected(), connected) << c.address.toStdString();
        EXPECT_EQ(messages.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message})
            << c.address.toStdString();
    }
}

TEST(ServerConnection, APeerThatClosesTheConnectionBeforeAnsweringCannotBeReached)
{
    // Something listens on the port but hangs up at once, as a server past its limits does.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // Binding with port 0 lets the system choose a free loopback port, and getsockname reads it
    // back into address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    // Accepts one connection and closes it at once, so connectToServer sees the link drop before
    // any answer and must report Unreachable.
    std::thread hangUp([listener] {
        const int peer = ::accept(listener, nullptr, nullptr);
        if (peer >= 0)
            ::close(peer);
    });
    TData data;
    EXPECT_EQ(
        connectToServer(data, QStringLiteral("127.0.0.1:%1").arg(ntohs(address.sin_port)), kStartupConnectTimeoutMs),
        ServerConnectResult::Unreachable);
    EXPECT_FALSE(data.connected());
    hangUp.join();
    ::close(listener);
}

// The first connection to an unknown server succeeds with one notice naming the address and
// fingerprint. It asks no question and stores the fingerprint, and the second connection is
// silent. A server whose stored fingerprint no longer matches is refused with one message, and the
// stored entry is kept.
TEST_F(ServerConnectionTest, ANewServerIsTrustedShowingItsFingerprintAndAChangedOneIsRefused)
{
    zq::test::TempClientFolder client;
    client.writeSysConfig(QStringLiteral("[hostname]\nhostname=127.0.0.1:%1\n").arg(fx.port()).toUtf8());
    const QString server = QStringLiteral("127.0.0.1:%1").arg(fx.port());
    {
        TData data;
        MessageRecorder messages;
        ASSERT_TRUE(connectToConfiguredServer(data, client.folder, messages, {}, kStartupConnectTimeoutMs));
        ASSERT_EQ(messages.requests().size(), 1);
        const QString shown = messages.requests().first().text;
        EXPECT_TRUE(shown.startsWith(q("首次连接服务器 ") + server)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(fx.fingerprint())) << shown.toStdString();
        EXPECT_EQ(messages.unscriptedQuestions(), 0);  // told, not asked
        EXPECT_EQ(zq::KnownServers(client.folder.knownServersPath()).fingerprintOf(q("127.0.0.1"), fx.port()),
                  fx.fingerprint());
    }
    {
        TData data;
        MessageRecorder messages;
        EXPECT_TRUE(connectToConfiguredServer(data, client.folder, messages, {}, kStartupConnectTimeoutMs));
        EXPECT_TRUE(messages.requests().isEmpty());  // known now
    }
    // Another server at the same address, with a certificate of its own.
    zq::test::ServerFixture impostor;
    ASSERT_TRUE(impostor.ok()) << impostor.error().toStdString();
    client.writeSysConfig(QStringLiteral("[hostname]\nhostname=127.0.0.1:%1\n").arg(impostor.port()).toUtf8());
    // Records fx's fingerprint for the impostor's port, so the impostor looks like a known server
    // whose certificate changed.
    ASSERT_TRUE(zq::KnownServers(client.folder.knownServersPath())
                    .remember({q("127.0.0.1"), impostor.port(), fx.fingerprint()}, nullptr));
    TData data;
    MessageRecorder messages;
    EXPECT_FALSE(connectToConfiguredServer(data, client.folder, messages, {}, kStartupConnectTimeoutMs));
    EXPECT_FALSE(data.connected());
    ASSERT_EQ(messages.requests().size(), 1);  // the refusal says why; no "连接服务器错误！" after it
    const QString refusal = messages.requests().first().text;
    EXPECT_TRUE(refusal.contains(q("的证书已改变，已拒绝连接！"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(impostor.fingerprint())) << refusal.toStdString();
    EXPECT_EQ(zq::KnownServers(client.folder.knownServersPath()).fingerprintOf(q("127.0.0.1"), impostor.port()),
              fx.fingerprint());
}

// PlainTcp=1 requests a connection without a certificate. The default fixture refuses it with the
// generic error. A fixture that allows plain connections accepts it, with an empty fingerprint and
// no trust notice.
TEST_F(ServerConnectionTest, PlainTcpIsAskedForInTheSettingsAndRefusedByAServerThatDoesNotAllowIt)
{
    zq::test::TempClientFolder client;
    client.writeSysConfig(QStringLiteral("[hostname]\nhostname=127.0.0.1:%1\nPlainTcp=1\n").arg(fx.port()).toUtf8());
    EXPECT_TRUE(client.folder.plainConnection());
    TData data;
    MessageRecorder messages;
    EXPECT_FALSE(connectToConfiguredServer(data, client.folder, messages, {}, kStartupConnectTimeoutMs));
    EXPECT_EQ(messages.texts(), QStringList{q("连接服务器错误！")});

    zq::test::ServerFixture lenient({.allowPlain = true});
    ASSERT_TRUE(lenient.ok()) << lenient.error().toStdString();
    client.writeSysConfig(
        QStringLiteral("[hostname]\nhostname=127.0.0.1:%1\nPlainTcp=1\n").arg(lenient.port()).toUtf8());
    MessageRecorder none;
    EXPECT_TRUE(connectToConfiguredServer(data, client.folder, none, {}, kStartupConnectTimeoutMs));
    EXPECT_TRUE(data.cn().serverFingerprint().isEmpty());
    EXPECT_TRUE(none.requests().isEmpty());  // no certificate, nothing to trust
}

// With no settings file, the name from the callback is written as the server address and then
// tried. The name does not resolve, so the not-found message follows.
TEST_F(ServerConnectionTest, WithoutSettingsFileTheComputersNameIsWrittenAndTried)
{
    zq::test::TempClientFolder client;
    TData data;
    MessageRecorder messages;
    const bool connected = connectToConfiguredServer(
        data, client.folder, messages, [] { return q("zq-workstation.invalid"); }, kStartupConnectTimeoutMs);
    EXPECT_FALSE(connected);
    EXPECT_EQ(client.folder.serverAddress(), q("zq-workstation.invalid"));
    EXPECT_EQ(messages.texts(), QStringList{q("找不到服务器，请检查本软件包安装目录下面的SysConfig.ini配置文件！")});
}

}  // namespace
