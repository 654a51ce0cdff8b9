// The systemd units --regserver writes: where the socket listens, what the service runs and as
// whom, and words that systemd would otherwise read as several or as specifiers.
#include "server/window/registration.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zq::serverapp {
namespace {

// The value of `key=` in a unit's text; empty when missing.
QString unitValue(const QString &unit, const QString &key)
{
    // The first line beginning with "key=" wins, and the rest after '=' is returned. A key that
    // only prefixes another, like "Wanted" against "WantedBy=", never matches.
    for (const QString &line : unit.split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return {};
}

// An unspecified address gives the bare port; a specific one gives address:port, with an IPv6
// address in brackets.
TEST(Registration, ListenStreamNamesTheAddressOnlyWhenTheServerIsBoundToOne)
{
    struct Case {
        QHostAddress address;
        quint16 port;
        const char *text;
    };
    const Case cases[] = {
        {QHostAddress(QHostAddress::Any), 211, "211"},
        {QHostAddress(QStringLiteral("127.0.0.1")), 2110, "127.0.0.1:2110"},
        {QHostAddress(QStringLiteral("::1")), 2110, "[::1]:2110"},
        {QHostAddress(QStringLiteral("192.168.1.20")), 211, "192.168.1.20:211"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(listenStreamText(c.address, c.port), QLatin1String(c.text)) << c.text;
}

// The service runs the program on the data folder and settings file with --no-tray, as the given
// user, and needs the socket unit.
TEST(Registration, TheServiceRunsTheProgramOnTheFolderAsItsUserStartedByTheSocket)
{
    ServerConfig config;
    config.settings.dataDir = QStringLiteral("/var/lib/zqserver");
    config.configFile = QStringLiteral("/etc/zqserver/ZqServer.ini");
    config.bindAddress = QHostAddress(QHostAddress::Any);
    config.port = 211;
    const UnitFiles units = unitFiles(config, QStringLiteral("/usr/bin/ZqServer"), QStringLiteral("zqserver"));

    EXPECT_EQ(unitValue(units.socket, QStringLiteral("ListenStream")), QStringLiteral("211"));
    EXPECT_EQ(unitValue(units.socket, QStringLiteral("Accept")), QStringLiteral("no"));
    EXPECT_EQ(unitValue(units.socket, QStringLiteral("WantedBy")), QStringLiteral("sockets.target"));
    EXPECT_EQ(unitValue(units.service, QStringLiteral("ExecStart")),
              QStringLiteral("/usr/bin/ZqServer --data /var/lib/zqserver --config /etc/zqserver/ZqServer.ini "
                             "--no-tray"));
    EXPECT_EQ(unitValue(units.service, QStringLiteral("User")), QStringLiteral("zqserver"));
    EXPECT_EQ(unitValue(units.service, QStringLiteral("Requires")), QStringLiteral("zqserver.socket"));
    EXPECT_EQ(unitValue(units.service, QStringLiteral("UMask")), QStringLiteral("0077"));
    EXPECT_EQ(unitValue(units.service, QStringLiteral("ReadWritePaths")), QStringLiteral("/var/lib/zqserver"));
    // Only the socket is installed to start anything; the service comes with it.
    EXPECT_EQ(unitValue(units.service, QStringLiteral("WantedBy")), QString());
    EXPECT_EQ(unitValue(units.service, QStringLiteral("Also")), QStringLiteral("zqserver.socket"));
}

TEST(Registration, PathsWithBlanksQuotesAndPercentSignsStayOneWordAsWritten)
{
    ServerConfig config;
    config.settings.dataDir = QStringLiteral("/srv/my data/100%");
    const UnitFiles units = unitFiles(config, QStringLiteral("/opt/Zq \"x\"/ZqServer"), QStringLiteral("zq"));
    EXPECT_EQ(unitValue(units.service, QStringLiteral("ExecStart")),
              QStringLiteral("\"/opt/Zq \\\"x\\\"/ZqServer\" --data \"/srv/my data/100%%\" --no-tray"));
    EXPECT_EQ(unitValue(units.service, QStringLiteral("ReadWritePaths")), QStringLiteral("\"/srv/my data/100%%\""));
}

TEST(Registration, UnitsGoIntoAndLeaveTheFolderNamed)
{
    QTemporaryDir dir;
    ServerConfig config;
    config.settings.dataDir = QStringLiteral("/var/lib/zqserver");
    // Units go to a temporary folder, which is removed with the test, instead of the system's unit
    // folder.
    config.unitDir = dir.path();
    config.serviceUser = QStringLiteral("zqserver");
    QStringList report;
    QString error;
    ASSERT_TRUE(registerService(config, QStringLiteral("/usr/bin/ZqServer"), &report, &error)) << error.toStdString();
    const QString socketPath = QDir(dir.path()).filePath(QStringLiteral("zqserver.socket"));
    const QString servicePath = QDir(dir.path()).filePath(QStringLiteral("zqserver.service"));
    QFile service(servicePath);
    ASSERT_TRUE(service.open(QIODevice::ReadOnly));
    // The file written must equal unitFiles' text exactly, with the service user taken from
    // config.serviceUser.
    EXPECT_EQ(QString::fromUtf8(service.readAll()),
              unitFiles(config, QStringLiteral("/usr/bin/ZqServer"), QStringLiteral("zqserver")).service);
    EXPECT_TRUE(QFile::exists(socketPath));
    // The report names each unit file it wrote.
    EXPECT_TRUE(report.join(QLatin1Char('\n')).contains(socketPath));

    report.clear();
    ASSERT_TRUE(unregisterService(config, &report, &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(socketPath));
    EXPECT_FALSE(QFile::exists(servicePath));
    report.clear();
    EXPECT_TRUE(unregisterService(config, &report, &error));  // nothing left to remove is no error
    // The second unregister reports "no units" instead of failing.
    EXPECT_TRUE(report.join(QLatin1Char('\n')).contains(QLatin1String("no units"))) << report.join('\n').toStdString();
}

// Registering as root fails, names the --service-user option in its error, and writes nothing.
TEST(Registration, RootIsRefusedAsTheServiceUser)
{
    QTemporaryDir dir;
    ServerConfig config;
    config.unitDir = dir.path();
    config.serviceUser = QStringLiteral("root");
    QStringList report;
    QString error;
    EXPECT_FALSE(registerService(config, QStringLiteral("/usr/bin/ZqServer"), &report, &error));
    EXPECT_TRUE(error.contains(QLatin1String("--service-user"))) << error.toStdString();
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

}  // namespace
}  // namespace zq::serverapp
