/*
 * Tests IniFile and ClientFolder. IniFile reads a settings file line by line: sections and keys
 * match without regard to case, a key-only line is an entry with an empty value, and comments and
 * blank lines are skipped. Writing changes only the line it must, keeping line ends and a
 * byte-order mark; a new entry goes after its section's last entry and a new section at the end.
 * ClientFolder is the folder named by ZQCLIENT_HOME when that is set and not empty, otherwise the
 * program's folder, and it stores one user code per computer name in System/Login.ini.
 */
#include "client/session/ini_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zq::client;

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// A file that cannot be opened reads as empty bytes.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates, so the file holds exactly the given bytes.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A settings file as an installer and a user leave it: comments, blank lines, key-only receipt
// lines, names in mixed case and Windows line ends.
const QByteArray kReceiptSettings = "; receipt printer\r\n"
                                    "[hostname]\r\n"
                                    "hostname=10.0.0.5\r\n"
                                    "\r\n"
                                    "[pos_title]\r\n"
                                    "欢迎光临本店\r\n"
                                    "  电话: 12345678  \r\n"
                                    "; not printed\r\n"
                                    "地址=人民路1号\r\n"
                                    "\r\n"
                                    "[POS_ROOT]\r\n"
                                    "谢谢惠顾\r\n"
                                    "[port]\r\n"
                                    "Com = COM2\r\n";

// Each test gets a fresh temporary folder; path() defaults to SysConfig.ini inside it.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char *name = "SysConfig.ini") const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
};

TEST_F(IniFileTest, SectionEntriesAreTheNamesOfTheLinesInFileOrder)
{
    writeAll(path(), kReceiptSettings);
    const IniFile ini(path());
    EXPECT_TRUE(ini.existed());
    // Names are trimmed of outer spaces, comment lines are left out, and for key=value lines only
    // the key counts.
    EXPECT_EQ(ini.sectionEntryNames(q("pos_title")), (QStringList{q("欢迎光临本店"), q("电话: 12345678"), q("地址")}));
    EXPECT_EQ(ini.sectionEntryNames(q("pos_root")), QStringList{q("谢谢惠顾")});
    EXPECT_TRUE(ini.sectionEntryNames(q("missing")).isEmpty());
    EXPECT_FALSE(ini.hasSection(q("missing")));
}

TEST_F(IniFileTest, ValuesAreFoundByNameWithoutRegardToCase)
{
    writeAll(path(), kReceiptSettings);
    const IniFile ini(path());
    struct Case {
        const char *section, *key, *expected;
    } cases[] = {
        {"HOSTNAME", "HostName", "10.0.0.5"},
        {"pos_title", "地址", "人民路1号"},
        {"pos_title", "欢迎光临本店", ""},  // a key-only line has an empty value
        {"port", "COM", "COM2"},
        {"port", "hostname", "<none>"},  // another section's entry is not this one's
    };
    for (const Case &c : cases)
        EXPECT_EQ(ini.readString(q(c.section), q(c.key), q("<none>")), q(c.expected)) << c.section << "/" << c.key;
    // Searches every section; here only [port] has a matching key.
    EXPECT_EQ(ini.firstValueNamed(q("com")), q("COM2"));
    EXPECT_EQ(ini.firstValueNamed(q("nothing")), QString());
}

TEST_F(IniFileTest, WritingAValueKeepsEveryOtherLineAsItWas)
{
    writeAll(path(), kReceiptSettings);
    IniFile ini(path());
    // Section and key are given in another case; the line keeps the file's spelling and its CRLF
    // end.
    ini.writeString(q("HostName"), q("HOSTNAME"), q("192.168.1.9"));  // replaced in place
    ini.writeString(q("pos_title"), q("新行"), q("x"));               // added after the last entry
    ini.writeString(q("new"), q("k"), q("v"));                        // new section at the end
    ASSERT_TRUE(ini.save());
    // The expected bytes are the original with just these edits, so any other change to the file
    // fails the comparison.
    QByteArray expected = kReceiptSettings;
    expected.replace("hostname=10.0.0.5", "hostname=192.168.1.9");
    expected.replace("地址=人民路1号\r\n", "地址=人民路1号\r\n新行=x\r\n");
    expected.append("[new]\r\nk=v\r\n");
    EXPECT_EQ(readAll(path()), expected);
}

TEST_F(IniFileTest, ANewFileIsMadeWithItsSectionAndAByteOrderMarkIsKept)
{
    // A new file gets LF line ends and its section header.
    EXPECT_TRUE(IniFile::writeValue(path("new.ini"), q("hostname"), q("hostname"), q("127.0.0.1")));
    EXPECT_EQ(readAll(path("new.ini")), QByteArray("[hostname]\nhostname=127.0.0.1\n"));

    writeAll(path("bom.ini"), "\xEF\xBB\xBF[a]\nx=1\n");
    EXPECT_EQ(IniFile(path("bom.ini")).readString(q("a"), q("x")), q("1"));
    EXPECT_TRUE(IniFile::writeValue(path("bom.ini"), q("a"), q("x"), q("2")));
    EXPECT_EQ(readAll(path("bom.ini")), QByteArray("\xEF\xBB\xBF[a]\nx=2\n"));
}

TEST_F(IniFileTest, ANewEntryGoesBeforeTheBlankLinesThatEndItsSection)
{
    // The blank line closes [a], so z=3 goes in before it, not after.
    writeAll(path(), "[a]\nx=1\n\n[b]\ny=2\n");
    EXPECT_TRUE(IniFile::writeValue(path(), q("a"), q("z"), q("3")));
    EXPECT_EQ(readAll(path()), QByteArray("[a]\nx=1\nz=3\n\n[b]\ny=2\n"));
}

TEST_F(IniFileTest, AFileInAFolderThatDoesNotExistIsNotWritten)
{
    // The System folder is not made, so nothing is written and false is returned.
    EXPECT_FALSE(IniFile::writeValue(dir.filePath(q("System/Login.ini")), q("ws"), q("uCode"), q("SYS")));
    EXPECT_FALSE(QFile::exists(dir.filePath(q("System/Login.ini"))));
}

}  // namespace

#include "client/session/client_folder.h"

#include <QCoreApplication>
#include <QDir>

namespace {

TEST(ClientFolder, IsTheProgramsFolderUnlessZqClientHomeNamesAnother)
{
    // The variable is restored at the end; a null value means it was unset and stays so.
    const QByteArray saved = qgetenv("ZQCLIENT_HOME");
    QTemporaryDir home;
    qputenv("ZQCLIENT_HOME", QFile::encodeName(home.path()));
    const QString named = ClientFolder::locate().path();
    // Set but empty counts as unset, giving the program's folder.
    qputenv("ZQCLIENT_HOME", "");
    const QString emptyNamed = ClientFolder::locate().path();
    qunsetenv("ZQCLIENT_HOME");
    const QString unset = ClientFolder::locate().path();
    if (!saved.isNull())
        qputenv("ZQCLIENT_HOME", saved);

    EXPECT_EQ(named, QDir::cleanPath(home.path()));
    EXPECT_EQ(emptyNamed, QDir::cleanPath(QCoreApplication::applicationDirPath()));
    EXPECT_EQ(unset, QDir::cleanPath(QCoreApplication::applicationDirPath()));
    const ClientFolder folder(home.path());
    EXPECT_EQ(folder.sysConfigPath(), home.filePath(q("SysConfig.ini")));
    EXPECT_EQ(folder.loginIniPath(), home.filePath(q("System/Login.ini")));
    EXPECT_EQ(folder.demoDataPath(), home.filePath(q("demo.txt")));
}

TEST(ClientFolder, RemembersOneUserCodePerWorkstation)
{
    QTemporaryDir home;
    const ClientFolder folder(home.path());
    // The System folder is made first, since writing does not create it.
    ASSERT_TRUE(QDir().mkpath(folder.systemFolderPath()));
    EXPECT_TRUE(folder.storeUserCode(q("PC-1"), q("001")));
    EXPECT_TRUE(folder.storeUserCode(q("PC-2"), q("SYS")));
    // Matches the PC-1 section and replaces its value; no new section is added.
    EXPECT_TRUE(folder.storeUserCode(q("pc-1"), q("002")));  // computer names ignore case
    EXPECT_EQ(folder.lastUserCode(q("PC-1")), q("002"));
    EXPECT_EQ(folder.lastUserCode(q("PC-2")), q("SYS"));
    EXPECT_EQ(folder.lastUserCode(q("PC-3")), QString());
    // One section per computer, in first-written order, with the first spelling of the name kept.
    EXPECT_EQ(readAll(folder.loginIniPath()), QByteArray("[PC-1]\nuCode=002\n[PC-2]\nuCode=SYS\n"));
}

}  // namespace
