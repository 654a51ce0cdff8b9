/*
 * Tests how server settings are read and how the data folder is prepared. readServerConfig starts
 * from built-in defaults, then reads an INI file, then applies command-line options, which take
 * precedence. The INI file is ZqServer.ini beside the program, or the file named by --config
 * instead. Each read returns Run, Help or Error. On Error, the message names the bad key or option
 * and never includes the database password. The fixture uses a temporary directory as the program
 * folder and keeps one config and one error string across the reads in a test.
 */
#include "server/window/settings.h"

#include "schema/schema.h"
#include "server/net/server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zq::serverapp {
namespace {

// Truncate makes a second write to the same path replace the earlier text, so a test can rewrite
// ZqServer.ini between reads. A failed open ends only this helper and reports the path.
void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text);
}

// programDir is a new empty temporary directory for each test, so no ZqServer.ini exists beside
// the program unless the test writes one.
class ServerSettingsTest : public testing::Test {
protected:
    QTemporaryDir programDir;
    ServerConfig config;
    QString error;

    // The error string is cleared first so that a message left by an earlier read in the same test
    // cannot satisfy a later contains() check.
    ConfigResult read(const QStringList &args)
    {
        error.clear();
        return readServerConfig(args, programDir.path(), &config, &error);
    }
    // Expected paths are built with this helper because relative folders such as "data" and
    // "books" are resolved against the program or file directory.
    QString inProgramDir(const QString &name) const { return QDir(programDir.path()).absoluteFilePath(name); }
};

// When nothing is given, the data folder is "data" beside the program. maxFrameBytes is 64ll << 20
// = 67,108,864 bytes. An empty configFile shows that no file was read.
TEST_F(ServerSettingsTest, WithoutFileOrOptionsTheDefaultsHold)
{
    ASSERT_EQ(read({}), ConfigResult::Run) << error.toStdString();
    EXPECT_EQ(config.port, 211);
    EXPECT_EQ(config.bindAddress, QHostAddress(QHostAddress::Any));
    EXPECT_EQ(config.settings.dataDir, inProgramDir(QStringLiteral("data")));
    EXPECT_EQ(config.settings.databasePassword, QStringLiteral("qepworux"));
    EXPECT_EQ(config.settings.synchronous, QStringLiteral("FULL"));
    EXPECT_EQ(config.maxFrameBytes, 64ll << 20);
    EXPECT_TRUE(config.tray);
    EXPECT_TRUE(config.configFile.isEmpty());
    EXPECT_FALSE(config.logToFile);
    EXPECT_EQ(config.settings.slowStatementMs, 1000);
}

// The file sets every key once. The second read keeps the same file and adds options, so it shows
// which fields the options override.
TEST_F(ServerSettingsTest, TheFileBesideTheProgramIsReadAndOptionsWinOverIt)
{
    writeFile(inProgramDir(QStringLiteral("ZqServer.ini")),
              "Port=2110\nBindAddress=127.0.0.1\nDataFolder=books\nDatabasePassword=s3cret\nSynchronous=normal\n"
              "ArgonOpsLimit=3\nArgonMemLimit=1048576\nStatementTimeLimitMs=5000\nMaxFrameBytes=100000\n"
              "MaxConnections=20\nSlowStatementMs=250\nLogToFile=yes\n");
    ASSERT_EQ(read({}), ConfigResult::Run) << error.toStdString();
    EXPECT_EQ(config.configFile, inProgramDir(QStringLiteral("ZqServer.ini")));
    EXPECT_EQ(config.port, 2110);
    EXPECT_EQ(config.bindAddress, QHostAddress(QHostAddress::LocalHost));
    // DataFolder=books is resolved against the file's own directory. Here that directory is the
    // program directory.
    EXPECT_EQ(config.settings.dataDir, inProgramDir(QStringLiteral("books")));  // beside the file
    EXPECT_EQ(config.settings.databasePassword, QStringLiteral("s3cret"));
    // "normal" is stored as "NORMAL", so the Synchronous value is upper-cased when read.
    EXPECT_EQ(config.settings.synchronous, QStringLiteral("NORMAL"));
    EXPECT_EQ(config.settings.argonOpsLimit, 3u);
    EXPECT_EQ(config.settings.argonMemLimit, size_t(1048576));
    EXPECT_EQ(config.settings.statementTimeLimitMs, 5000);
    EXPECT_EQ(config.maxFrameBytes, 100000);
    EXPECT_EQ(config.maxConnections, 20);
    EXPECT_EQ(config.settings.slowStatementMs, 250);
    EXPECT_TRUE(config.logToFile);

    // Both option forms are accepted: "--port 0" as two arguments and "--bind=::1" joined with
    // '='. Port 0 is allowed, unlike -1 in the refusal table.
    QTemporaryDir elsewhere;
    ASSERT_EQ(read({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--bind=::1"),
                    QStringLiteral("--data"), elsewhere.path(), QStringLiteral("--no-tray")}),
              ConfigResult::Run)
        << error.toStdString();
    EXPECT_EQ(config.port, 0);
    EXPECT_EQ(config.bindAddress, QHostAddress(QHostAddress::LocalHostIPv6));
    // The --data path is stored in cleaned form, not resolved against the program directory.
    EXPECT_EQ(config.settings.dataDir, QDir::cleanPath(elsewhere.path()));
    EXPECT_FALSE(config.tray);
    EXPECT_EQ(config.settings.databasePassword, QStringLiteral("s3cret"));  // untouched by the options
}

// A false LogToFile in the file is overridden by the bare --log-file flag. The log file name is
// ZqServer.log inside the data folder.
TEST_F(ServerSettingsTest, TheLogFileIsAskedForByOptionOrSetting)
{
    writeFile(inProgramDir(QStringLiteral("ZqServer.ini")), "LogToFile=false\n");
    ASSERT_EQ(read({}), ConfigResult::Run) << error.toStdString();
    EXPECT_FALSE(config.logToFile);
    ASSERT_EQ(read({QStringLiteral("--log-file")}), ConfigResult::Run) << error.toStdString();
    EXPECT_TRUE(config.logToFile);
    EXPECT_EQ(logFilePath(config.settings.dataDir), inProgramDir(QStringLiteral("data/ZqServer.log")));
}

// A file named by --config may put its keys under [General] and is read the same way.
// BindAddress=* means any address. DataFolder is resolved against that file's directory, so
// "../shared" becomes the cleaned sibling of the temporary directory.
TEST_F(ServerSettingsTest, ConfigNamesAnotherFile)
{
    QTemporaryDir other;
    const QString path = QDir(other.path()).absoluteFilePath(QStringLiteral("site.ini"));
    writeFile(path, "[General]\nPort=300\nDataFolder=../shared\nBindAddress=*\n");
    // Port 400 written here must not appear: once --config is given, the file beside the program
    // is ignored.
    writeFile(inProgramDir(QStringLiteral("ZqServer.ini")), "Port=400\n");  // not read: --config wins
    ASSERT_EQ(read({QStringLiteral("--config"), path}), ConfigResult::Run) << error.toStdString();
    EXPECT_EQ(config.port, 300);
    EXPECT_EQ(config.bindAddress, QHostAddress(QHostAddress::Any));
    EXPECT_EQ(config.settings.dataDir, QDir::cleanPath(other.path() + QStringLiteral("/../shared")));

    // A missing --config file is an Error, and the message names the missing path.
    EXPECT_EQ(read({QStringLiteral("--config"), path + QStringLiteral(".missing")}), ConfigResult::Error);
    EXPECT_TRUE(error.contains(QLatin1String("site.ini.missing"))) << error.toStdString();
}

// --help returns Help even after other options that are valid.
TEST_F(ServerSettingsTest, HelpIsAskedFor)
{
    EXPECT_EQ(read({QStringLiteral("--port"), QStringLiteral("5"), QStringLiteral("--help")}), ConfigResult::Help);
    EXPECT_TRUE(usageText().contains(QLatin1String("--config FILE")));
}

// One refusal case. name becomes the test-name suffix. ini is the file body. args are the options.
// errorNames must appear in the error text.
struct BadInput {
    const char *name;
    QByteArray ini;  // written beside the program when not empty
    QStringList args;
    const char *errorNames;
};

// With this PrintTo, gtest reports a failing case by its name instead of printing the whole
// struct.
void PrintTo(const BadInput &b, std::ostream *os) { *os << b.name; }

class ServerSettingsRefused : public ServerSettingsTest, public testing::WithParamInterface<BadInput> {};

// Every case writes the password on the first line. The fault sits elsewhere in the file or in the
// options, and the error must still omit the password.
TEST_P(ServerSettingsRefused, NameTheFaultAndNeverThePassword)
{
    const BadInput &c = GetParam();
    QByteArray ini = c.ini;
    ini.prepend("DatabasePassword=hush-hush\n");
    writeFile(inProgramDir(QStringLiteral("ZqServer.ini")), ini);
    EXPECT_EQ(read(c.args), ConfigResult::Error);
    EXPECT_TRUE(error.contains(QLatin1String(c.errorNames))) << error.toStdString();
    EXPECT_FALSE(error.contains(QLatin1String("hush-hush"))) << error.toStdString();
}

// Port 70000 is above 65535. A missing option value is named by its option, while a bad option
// value is named by its setting key ("Port"). --bind takes only a literal address, not a host
// name. The flags --no-tray and --log-file refuse an attached value. 8589934592 (2^33) does not
// fit a 4-byte frame length.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerSettingsRefused,
    testing::Values(BadInput{"port_text", "Port=http\n", {}, "Port"},
                    BadInput{"port_too_big", "Port=70000\n", {}, "Port"},
                    BadInput{"option_port_negative", "", {QStringLiteral("--port"), QStringLiteral("-1")}, "Port"},
                    BadInput{"option_port_missing_value", "", {QStringLiteral("--port")}, "--port"},
                    BadInput{
                        "bind_name", "", {QStringLiteral("--bind"), QStringLiteral("server.local")}, "BindAddress"},
                    BadInput{"synchronous_extra", "Synchronous=sometimes\n", {}, "Synchronous"},
                    BadInput{"argon_ops_zero", "ArgonOpsLimit=0\n", {}, "ArgonOpsLimit"},
                    BadInput{"argon_mem_tiny", "ArgonMemLimit=100\n", {}, "ArgonMemLimit"},
                    BadInput{"time_limit_negative", "StatementTimeLimitMs=-5\n", {}, "StatementTimeLimitMs"},
                    BadInput{"frame_limit_tiny", "MaxFrameBytes=10\n", {}, "MaxFrameBytes"},
                    BadInput{"frame_limit_beyond_header", "MaxFrameBytes=8589934592\n", {}, "MaxFrameBytes"},
                    BadInput{"unknown_key", "Prot=211\n", {}, "Prot"},
                    BadInput{"empty_data_folder", "DataFolder=\n", {}, "DataFolder"},
                    BadInput{"unknown_option", "", {QStringLiteral("--verbose")}, "--verbose"},
                    BadInput{"no_tray_with_value", "", {QStringLiteral("--no-tray=1")}, "--no-tray"},
                    BadInput{"log_to_file_word", "LogToFile=sometimes\n", {}, "LogToFile"},
                    BadInput{"log_file_with_value", "", {QStringLiteral("--log-file=x.log")}, "--log-file"},
                    BadInput{"slow_statements_below_off", "SlowStatementMs=-2\n", {}, "SlowStatementMs"}),
    [](const testing::TestParamInfo<BadInput> &info) { return std::string(info.param.name); });

// IPv4 is shown as address:port, the any-address as "*", and IPv6 in brackets.
TEST(ListeningText, NamesAddressAndPort)
{
    EXPECT_EQ(zq::net::listeningText(QHostAddress(QHostAddress::LocalHost), 211), QStringLiteral("127.0.0.1:211"));
    EXPECT_EQ(zq::net::listeningText(QHostAddress(QHostAddress::Any), 2110), QStringLiteral("*:2110"));
    EXPECT_EQ(zq::net::listeningText(QHostAddress(QHostAddress::LocalHostIPv6), 5), QStringLiteral("[::1]:5"));
}

// Missing parent folders are created as well ("nested/data"). The folder receives a registry, a
// template and the account database for "001". created reports that this happened.
TEST(DataFolder, AnAbsentFolderIsCreatedWithOneAccountSet)
{
    QTemporaryDir root;
    const QString dir = root.filePath(QStringLiteral("nested/data"));
    bool created = false;
    QString error;
    ASSERT_TRUE(ensureDataFolder(dir, &created, &error)) << error.toStdString();
    EXPECT_TRUE(created);
    EXPECT_TRUE(QFile::exists(zq::schema::registryPath(dir)));
    EXPECT_TRUE(QFile::exists(zq::schema::templatePath(dir)));
    EXPECT_TRUE(QFile::exists(zq::schema::accountDatabasePath(dir, QStringLiteral("001"))));
    QString report;
    ASSERT_TRUE(zq::schema::describeDataFolder(dir, &report, &error)) << error.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("默认帐套"))) << report.toStdString();
}

// An existing but empty directory is prepared as if it were absent, and created is true.
TEST(DataFolder, AnEmptyFolderIsPreparedAsAMissingOne)
{
    QTemporaryDir root;  // made by hand, as with mkdir data
    bool created = false;
    QString error;
    ASSERT_TRUE(ensureDataFolder(root.path(), &created, &error)) << error.toStdString();
    EXPECT_TRUE(created);
    EXPECT_TRUE(QFile::exists(zq::schema::registryPath(root.path())));
    EXPECT_TRUE(QFile::exists(zq::schema::accountDatabasePath(root.path(), QStringLiteral("001"))));
}

// created starts as true here, so the false afterwards shows that ensureDataFolder sets it on this
// path. The folder made for "007" gets no "001" database added.
TEST(DataFolder, AFolderWithARegistryIsNeverRecreated)
{
    QTemporaryDir root;
    QString error;
    ASSERT_TRUE(zq::schema::createDataFolder(root.path(), QStringLiteral("007"), QStringLiteral("自己的"), &error))
        << error.toStdString();
    bool created = true;
    ASSERT_TRUE(ensureDataFolder(root.path(), &created, &error)) << error.toStdString();
    EXPECT_FALSE(created);
    EXPECT_FALSE(QFile::exists(zq::schema::accountDatabasePath(root.path(), QStringLiteral("001"))));
}

// The loop shows that one hidden file is enough to refuse the folder. The error names ZqSys.db and
// gives the zqdata create command with that path. The entry count of 1 shows that nothing was
// written into the folder.
TEST(DataFolder, OtherFilesWithoutARegistryAreRefusedWithTheWayToMakeOne)
{
    QTemporaryDir root;
    bool created = true;
    QString error;
    // Anything at all, a hidden file included, makes the folder not empty.
    for (const char *name : {"notes.txt", ".keep"}) {
        const QString dir = root.filePath(QStringLiteral("with-%1").arg(QLatin1String(name)));
        ASSERT_TRUE(QDir().mkpath(dir));
        writeFile(QDir(dir).filePath(QLatin1String(name)), "x");
        EXPECT_FALSE(ensureDataFolder(dir, &created, &error)) << name;
        EXPECT_FALSE(created);
        EXPECT_TRUE(error.contains(QLatin1String("ZqSys.db"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("zqdata create %1").arg(dir))) << error.toStdString();
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
    }

    // A file where the folder should be is an error, not a folder made elsewhere.
    const QString file = root.filePath(QStringLiteral("plain"));
    // A regular file given as the data folder is refused, and the message names that file.
    writeFile(file, "x");
    EXPECT_FALSE(ensureDataFolder(file, &created, &error));
    EXPECT_FALSE(created);
    EXPECT_TRUE(error.contains(QLatin1String("plain"))) << error.toStdString();
}

}  // namespace
}  // namespace zq::serverapp
