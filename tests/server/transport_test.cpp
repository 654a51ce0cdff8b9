// The transport: every connection encrypted, the server known by its certificate's fingerprint
// (trusted on first use, refused when it changes, pinned when told), plain TCP only where the
// server allows it and the client asks, and a password never readable on the wire.
#include "common/client_connection.h"
#include "common/server_trust.h"
#include "server/net/tls.h"
#include "tests/support/server_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace zq::test {
namespace {

constexpr int kWaitMs = 30000;
const QString kPassword = QStringLiteral("Tr0ub4dor&3-收银");

// A relay between clients and a server on loopback that keeps every byte it carries, both ways:
// what anyone listening on the restaurant's network would see.
class WireTap {
public:
    explicit WireTap(quint16 upstream) : upstream_(upstream)
    {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listenFd_, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(listenFd_, 8) != 0
            || ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        if (::pipe(stop_) != 0)
            return;
        thread_ = std::thread([this] { run(); });
    }
    ~WireTap()
    {
        if (thread_.joinable()) {
            const char byte = 1;
            if (::write(stop_[1], &byte, 1) != 1) {}
            thread_.join();
        }
        ::close(listenFd_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    quint16 port() const { return port_; }
    QByteArray captured() const
    {
        std::lock_guard lock(mutex_);
        return captured_;
    }

private:
    // One client at a time, relayed until either side closes.
    void run()
    {
        for (;;) {
            pollfd wait[2] = {{listenFd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(wait, 2, -1) < 0 || (wait[1].revents & POLLIN))
                return;
            const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(upstream_);
            if (::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && !relay(client, server))
                return;
            ::close(server);
            ::close(client);
        }
    }
    // False when told to stop.
    bool relay(int client, int server)
    {
        char buffer[16384];
        for (;;) {
            pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0 || (fds[2].revents & POLLIN))
                return false;
            for (int side = 0; side < 2; ++side) {
                if (!(fds[side].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::recv(fds[side].fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    return true;
                {
                    std::lock_guard lock(mutex_);
                    captured_.append(buffer, n);
                }
                if (::send(fds[1 - side].fd, buffer, size_t(n), MSG_NOSIGNAL) != n)
                    return true;
            }
        }
    }

    quint16 upstream_;
    int listenFd_ = -1;
    int stop_[2] = {-1, -1};
    quint16 port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    QByteArray captured_;
};

// Sets SYS's password to kPassword (over a connection of its own), then logs in with it through
// `port`, asking for plain TCP or not.
void logInWithPassword(ServerFixture &fx, quint16 port, bool plain)
{
    {
        auto admin = fx.connectLoggedIn();
        ASSERT_TRUE(admin);
        const CallResult changed = admin->call(QStringLiteral("ChangePassword"), {QString(), kPassword});
        ASSERT_TRUE(changed.ok) << changed.error.toStdString();
    }
    ClientConnection client;
    client.setPlain(plain);
    QString error;
    ASSERT_TRUE(client.open(QStringLiteral("127.0.0.1"), port, kMainModule, kWaitMs, &error)) << error.toStdString();
    ASSERT_TRUE(bindAndLogin(client, QStringLiteral("001"), QStringLiteral("SYS"), kPassword, &error))
        << error.toStdString();
    const FetchResult bills = client.fetch(QStringLiteral("pTmp"), QStringLiteral("select count(*) as n from CY_KDZB"));
    EXPECT_TRUE(bills.ok) << bills.error.toStdString();
}

TEST(Transport, APasswordIsNeverReadableOnTheWire)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
    WireTap tap(fx.port());
    ASSERT_NE(tap.port(), 0);
    ASSERT_NO_FATAL_FAILURE(logInWithPassword(fx, tap.port(), false));
    const QByteArray wire = tap.captured();
    ASSERT_GT(wire.size(), 1000);  // the handshake, the login and a query went through the tap
    EXPECT_EQ(quint8(wire.at(0)), zq::net::kTlsHandshakeByte);
    EXPECT_FALSE(wire.contains(kPassword.toUtf8()));
    EXPECT_FALSE(wire.contains(QByteArray::fromRawData(reinterpret_cast<const char *>(kPassword.utf16()),
                                                       kPassword.size() * 2)));
    EXPECT_FALSE(wire.contains("Tr0ub4dor"));
    EXPECT_FALSE(wire.contains("Login"));  // nor any other word of the protocol
    EXPECT_FALSE(wire.contains("CY_KDZB"));
}

TEST(Transport, TheTapSeesThePasswordOfAPlainConnection)
{
    // The same tap on a server that allows plain TCP and a client that asks for it: what the
    // test above would have caught.
    ServerFixture fx({.allowPlain = true});
    ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
    WireTap tap(fx.port());
    ASSERT_NO_FATAL_FAILURE(logInWithPassword(fx, tap.port(), true));
    EXPECT_TRUE(tap.captured().contains(kPassword.toUtf8()));
}

TEST(Transport, PlainTcpIsRefusedUnlessTheServerAllowsIt)
{
    ServerFixture strict;
    ASSERT_TRUE(strict.ok()) << strict.error().toStdString();
    ClientConnection client;
    client.setPlain(true);
    QString error;
    EXPECT_FALSE(client.open(QStringLiteral("127.0.0.1"), strict.port(), kMainModule, kWaitMs, &error));
    EXPECT_TRUE(error.contains(QLatin1String("TLS"))) << error.toStdString();

    ServerFixture lenient({.allowPlain = true});
    ASSERT_TRUE(lenient.ok()) << lenient.error().toStdString();
    ASSERT_TRUE(client.open(QStringLiteral("127.0.0.1"), lenient.port(), kMainModule, kWaitMs, &error))
        << error.toStdString();
    EXPECT_TRUE(client.serverFingerprint().isEmpty());
    EXPECT_TRUE(client.call(QStringLiteral("GetServerDate")).ok);

    // Allowing plain TCP does not make it the default: a client that does not ask gets TLS.
    ClientConnection encrypted;
    ASSERT_TRUE(encrypted.open(QStringLiteral("127.0.0.1"), lenient.port(), kMainModule, kWaitMs, &error))
        << error.toStdString();
    EXPECT_EQ(encrypted.serverFingerprint(), lenient.fingerprint());
}

class TrustOnFirstUse : public testing::Test {
protected:
    QTemporaryDir config;
    QString file() const { return QDir(config.path()).filePath(QStringLiteral("zq/known_servers")); }
    QStringList notices;

    // Opens a connection to `port` with the tools' check; the error when refused.
    QString openWith(quint16 port, const QString &pinned = {})
    {
        ClientConnection client;
        client.setTrust(trustOnFirstUse(file(), pinned, [this](const QString &line) { notices << line; }));
        QString error;
        if (client.open(QStringLiteral("127.0.0.1"), port, kMainModule, kWaitMs, &error)
            && client.call(QStringLiteral("GetServerDate")).ok)
            return {};
        return error.isEmpty() ? QStringLiteral("failed") : error;
    }
};

TEST_F(TrustOnFirstUse, ANewServerIsTrustedAndKeptThenAChangedCertificateIsRefused)
{
    ServerFixture first;
    ASSERT_TRUE(first.ok()) << first.error().toStdString();
    const quint16 port = first.port();
    EXPECT_EQ(openWith(port), QString());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().contains(first.fingerprint())) << notices.first().toStdString();
    EXPECT_EQ(KnownServers(file()).fingerprintOf(QStringLiteral("127.0.0.1"), port), first.fingerprint());
    EXPECT_EQ(QFile(file()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    EXPECT_EQ(openWith(port), QString());  // known: nothing to say
    EXPECT_EQ(notices.size(), 1);

    // Another server (another certificate) answering at an address known for the first.
    ServerFixture second;
    ASSERT_TRUE(second.ok()) << second.error().toStdString();
    ASSERT_NE(second.fingerprint(), first.fingerprint());
    KnownServers known(file());
    ASSERT_TRUE(known.remember({QStringLiteral("127.0.0.1"), second.port(), first.fingerprint()}, nullptr));
    const QString refusal = openWith(second.port());
    EXPECT_TRUE(refusal.contains(QLatin1String("other than the one known"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(second.fingerprint())) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(first.fingerprint())) << refusal.toStdString();
    // The known fingerprint stays: a refusal never teaches the impostor's.
    EXPECT_EQ(known.fingerprintOf(QStringLiteral("127.0.0.1"), second.port()), first.fingerprint());
}

TEST_F(TrustOnFirstUse, APinnedFingerprintAcceptsThatCertificateOnly)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
    ServerFixture other;
    ASSERT_TRUE(other.ok()) << other.error().toStdString();
    EXPECT_EQ(openWith(fx.port(), fx.fingerprint()), QString());
    EXPECT_TRUE(notices.isEmpty());  // pinned: nothing was taken on trust
    const QString refusal = openWith(fx.port(), other.fingerprint());
    EXPECT_TRUE(refusal.contains(QLatin1String("not the pinned"))) << refusal.toStdString();
}

TEST(Transport, WithoutAnyCheckEveryServerIsRefused)
{
    ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
    ClientConnection::setDefaultTrust({});
    ClientConnection client;
    QString error;
    const bool opened = client.open(QStringLiteral("127.0.0.1"), fx.port(), kMainModule, kWaitMs, &error);
    ClientConnection::setDefaultTrust([](const ServerIdentity &, QString *) { return true; });
    EXPECT_FALSE(opened);
    EXPECT_TRUE(error.contains(QLatin1String("certificate"))) << error.toStdString();
}

TEST(Fingerprints, AreReadAsPeopleWriteThem)
{
    const QString canonical = QStringLiteral("SHA256:") + QStringLiteral("AB:").repeated(31) + QStringLiteral("AB");
    for (const QString &text : {canonical, canonical.toLower(), QStringLiteral("ab").repeated(32),
                                QStringLiteral("  sha256:") + QStringLiteral("Ab").repeated(32) + QStringLiteral(" ")})
        EXPECT_EQ(normalizedFingerprint(text).value_or(QString()), canonical) << text.toStdString();
    for (const QString &text : {QString(), QStringLiteral("ab").repeated(31), QStringLiteral("zz").repeated(32),
                                QStringLiteral("SHA1:") + QStringLiteral("ab").repeated(32)})
        EXPECT_FALSE(normalizedFingerprint(text)) << text.toStdString();
}

TEST(ServerCertificate, IsMadeOnceInTheFolderWithAPrivateKeyAndKeptAfterwards)
{
    QTemporaryDir folder;
    bool made = false;
    QString error;
    const auto first = zq::net::TlsServerContext::fromFolder(folder.path(), &made, &error);
    ASSERT_TRUE(first) << error.toStdString();
    EXPECT_TRUE(made);
    const QFile key(QDir(folder.path()).filePath(QStringLiteral("ZqServer.key")));
    ASSERT_TRUE(key.exists());
    EXPECT_EQ(key.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    const auto again = zq::net::TlsServerContext::fromFolder(folder.path(), &made, &error);
    ASSERT_TRUE(again) << error.toStdString();
    EXPECT_FALSE(made);
    EXPECT_EQ(again->fingerprint(), first->fingerprint());

    // A certificate without its key is never replaced behind the clients' backs.
    ASSERT_TRUE(QFile::remove(key.fileName()));
    EXPECT_FALSE(zq::net::TlsServerContext::fromFolder(folder.path(), &made, &error));
    EXPECT_TRUE(error.contains(QLatin1String("ZqServer.key"))) << error.toStdString();
    EXPECT_FALSE(key.exists());
}

}  // namespace
}  // namespace zq::test
