// Data folders on disk: the registry, the template, account sets copied from it, and the
// demo data run through the translator.
#include "schema/schema.h"
#include "server/db/connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using zq::db::Connection;
using zq::db::OpenOptions;
using zq::db::runJet;

std::unique_ptr<Connection> openOrFail(const QString &path)
{
    QString error;
    auto connection = Connection::open(path, OpenOptions{}, &error);
    EXPECT_TRUE(connection) << error.toStdString();
    return connection;
}

QVector<QVector<QVariant>> query(Connection &connection, const QString &jet)
{
    const auto result = runJet(connection, jet);
    EXPECT_TRUE(result.ok) << jet.toStdString() << ": " << result.error.toStdString();
    return result.rows;
}

// Reads with the engine alone, so these checks do not depend on the translator.
QVector<QStringList> nativeRows(const QString &path, const char *sql)
{
    // The file is opened read-only so the check cannot alter or create it. Each column is read as
    // text, with NULL shown as "<null>", so rows compare as string lists.
    QVector<QStringList> out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        // sqlite3_open_v2 can hand back a handle even when opening fails, and that handle must
        // still be closed.
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
                row << (text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
            }
            out.append(row);
        }
    } else {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    }
    // sqlite3_finalize accepts a null statement, so this also runs after a failed prepare.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return out;
}

mode_t permissionsOf(const QString &path)
{
    // Only the permission bits are returned, or 0 when stat fails, so a missing file never matches
    // 0600.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

class DataFolder : public ::testing::Test {
protected:
    // Each test gets a fresh folder inside its own temporary directory, created with account set
    // 001, so tests share no files.
    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        // The folder must not exist yet, since createDataFolder refuses an existing one.
        dir = temporary.filePath(QStringLiteral("data"));
        QString error;
        ASSERT_TRUE(zq::schema::createDataFolder(dir, QStringLiteral("001"), QStringLiteral("演示帐套"), &error))
            << error.toStdString();
    }
    QTemporaryDir temporary;
    QString dir;
};

TEST_F(DataFolder, LayoutRegistryTemplateAndOneAccountSet)
{
    const QString registry = dir + QStringLiteral("/ZqSys.db");
    const QString templateFile = dir + QStringLiteral("/ZqData.db");
    const QString account = dir + QStringLiteral("/001/ZqData.db");
    // The registry and template sit at the top of the folder, and each account set sits in a
    // subfolder named by its code.
    EXPECT_EQ(zq::schema::registryPath(dir), registry);
    EXPECT_EQ(zq::schema::templatePath(dir), templateFile);
    EXPECT_EQ(zq::schema::accountDatabasePath(dir, QStringLiteral("001")), account);

    // Each of the three files is readable and writable by its owner alone.
    for (const QString &file : {registry, templateFile, account}) {
        ASSERT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
        EXPECT_EQ(permissionsOf(file), mode_t(0600)) << file.toStdString();
        // closed cleanly: nothing of the database lives beside it
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal"))) << file.toStdString();
        // already in WAL: the first sessions do not collide switching it
        EXPECT_EQ(nativeRows(file, "PRAGMA journal_mode"), (QVector<QStringList>{{"wal"}})) << file.toStdString();
    }
    // The registry lists exactly the one set created, with its name and a company code of 36
    // characters.
    const auto sets = nativeRows(registry, "SELECT AccountNo, AccountName, length(CompanyCode) FROM Act_ZQSys");
    EXPECT_EQ(sets, (QVector<QStringList>{{"001", "演示帐套", "36"}}));
    // the account set starts as a copy of the template
    EXPECT_EQ(nativeRows(account, "SELECT uCode, uPassword FROM AppUser"), (QVector<QStringList>{{"SYS", ""}}));
    EXPECT_EQ(nativeRows(account, "SELECT count(*) FROM sqlite_master WHERE type='trigger'"),
              nativeRows(templateFile, "SELECT count(*) FROM sqlite_master WHERE type='trigger'"));
}

TEST_F(DataFolder, RefusesToOverwriteAnExistingFolder)
{
    // Creating a folder where one already exists fails with an error. No new set folder is made
    // and the registry stays as it was.
    QString error;
    EXPECT_FALSE(zq::schema::createDataFolder(dir, QStringLiteral("002"), QStringLiteral("另一个"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/002")));
    EXPECT_EQ(nativeRows(zq::schema::registryPath(dir), "SELECT AccountNo FROM Act_ZQSys"),
              (QVector<QStringList>{{"001"}}));
}

TEST_F(DataFolder, AccountSetsAreIndependentCopies)
{
    QString error;
    // A write to set 001 appears in neither the second set nor the template, so each set is a
    // separate file. The registry keeps sets in insertion order, by rowid.
    ASSERT_TRUE(zq::schema::createAccountSet(dir, QStringLiteral("01A"), QStringLiteral("第二套"), &error))
        << error.toStdString();
    {
        auto first = openOrFail(zq::schema::accountDatabasePath(dir, QStringLiteral("001")));
        ASSERT_TRUE(first);
        ASSERT_TRUE(first->execScript(QStringLiteral("INSERT INTO CY_House (ID, MC) VALUES (1, 'x')"), &error));
    }
    EXPECT_EQ(nativeRows(zq::schema::accountDatabasePath(dir, QStringLiteral("01A")), "SELECT count(*) FROM CY_House"),
              (QVector<QStringList>{{"0"}}));
    EXPECT_EQ(nativeRows(zq::schema::templatePath(dir), "SELECT count(*) FROM CY_House"),
              (QVector<QStringList>{{"0"}}));
    EXPECT_EQ(nativeRows(zq::schema::registryPath(dir), "SELECT AccountNo FROM Act_ZQSys ORDER BY rowid"),
              (QVector<QStringList>{{"001"}, {"01A"}}));
    EXPECT_EQ(permissionsOf(zq::schema::accountDatabasePath(dir, QStringLiteral("01A"))), mode_t(0600));
}

TEST_F(DataFolder, AccountCodesThatAreNotAFolderNameAreRefused)
{
    // Codes that would climb out of the folder, hold a separator or a dot, be empty, or be a dot
    // name are all refused with an error. Nothing is created inside or outside, and the registry
    // still holds one set.
    for (const char *code : {"../x", "a/b", "", ".", "..", "a\\b", "a.b"}) {
        QString error;
        EXPECT_FALSE(zq::schema::createAccountSet(dir, QString::fromUtf8(code), QStringLiteral("名"), &error)) << code;
        EXPECT_FALSE(error.isEmpty()) << code;
    }
    EXPECT_FALSE(QFileInfo::exists(temporary.filePath(QStringLiteral("x"))));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/a")));
    EXPECT_EQ(nativeRows(zq::schema::registryPath(dir), "SELECT count(*) FROM Act_ZQSys"),
              (QVector<QStringList>{{"1"}}));
}

TEST_F(DataFolder, ARegisteredCodeIsNotRegisteredTwice)
{
    QString error;
    // A code already registered is refused with an error, and the registry keeps its single row.
    EXPECT_FALSE(zq::schema::createAccountSet(dir, QStringLiteral("001"), QStringLiteral("again"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(nativeRows(zq::schema::registryPath(dir), "SELECT count(*) FROM Act_ZQSys"),
              (QVector<QStringList>{{"1"}}));
}

TEST_F(DataFolder, AnExistingDatabaseInTheSetsFolderIsKept)
{
    // A database already in place for a code is registered, not replaced: its row survives
    // createAccountSet.
    const QString database = zq::schema::accountDatabasePath(dir, QStringLiteral("007"));
    QString error;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(database).absolutePath()));
    ASSERT_TRUE(zq::schema::createDatabase(
        database, {zq::schema::accountSql(), QStringLiteral("INSERT INTO CY_House (ID, MC) VALUES (9, 'kept');")},
        &error))
        << error.toStdString();
    ASSERT_TRUE(zq::schema::createAccountSet(dir, QStringLiteral("007"), QStringLiteral("旧"), &error))
        << error.toStdString();
    EXPECT_EQ(nativeRows(database, "SELECT MC FROM CY_House"), (QVector<QStringList>{{"kept"}}));
}

TEST(CreateDatabase, FailsWhenTheFileExists)
{
    QTemporaryDir temporary;
    const QString path = temporary.filePath(QStringLiteral("x.db"));
    QString error;
    // createDatabase never overwrites an existing file. The second call fails and the file keeps
    // only table t, and a new file gets mode 0600.
    ASSERT_TRUE(zq::schema::createDatabase(path, {QStringLiteral("CREATE TABLE t (a INTEGER);")}, &error))
        << error.toStdString();
    EXPECT_EQ(permissionsOf(path), mode_t(0600));
    EXPECT_FALSE(zq::schema::createDatabase(path, {QStringLiteral("CREATE TABLE u (a INTEGER);")}, &error));
    EXPECT_EQ(nativeRows(path, "SELECT name FROM sqlite_master"), (QVector<QStringList>{{"t"}}));
}

TEST(CreateDatabase, ABadScriptLeavesNoFile)
{
    QTemporaryDir temporary;
    const QString path = temporary.filePath(QStringLiteral("x.db"));
    QString error;
    // A script error partway through removes the partial file. Without that, the file would remain
    // and a retry would fail, since createDatabase refuses an existing path.
    EXPECT_FALSE(zq::schema::createDatabase(path, {QStringLiteral("CREATE TABLE t (a INTEGER); nonsense;")}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(DataFolder, DescribesTheFolder)
{
    QString report, error;
    // The report lists each set as code, two spaces and name, gives row counts per table and gives
    // the number of sets. A folder that does not exist makes it fail.
    ASSERT_TRUE(zq::schema::describeDataFolder(dir, &report, &error)) << error.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("001  演示帐套"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("AppUser 1"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("account sets: 1"))) << report.toStdString();
    EXPECT_FALSE(zq::schema::describeDataFolder(temporary.filePath(QStringLiteral("nowhere")), &report, &error));
}

// ---------------------------------------------------------------------------------------
// Demo data: Jet statements through the translator

class DemoData : public DataFolder {
protected:
    void SetUp() override
    {
        DataFolder::SetUp();
        // The demo script is run into set 001 through the translator before the connection opens.
        // The ScriptReport is kept so a test can inspect failures, because SetUp does not check
        // it.
        report = zq::schema::runJetScript(zq::schema::accountDatabasePath(dir, QStringLiteral("001")),
                                          zq::schema::demoDataSql());
        connection = openOrFail(zq::schema::accountDatabasePath(dir, QStringLiteral("001")));
        ASSERT_TRUE(connection);
    }
    zq::schema::ScriptReport report;
    std::unique_ptr<Connection> connection;
};

TEST_F(DemoData, RunsWithoutFailures)
{
    // Every statement from the split script ran and none failed. The bound of more than 60 guards
    // against a split that yields too few statements.
    EXPECT_EQ(report.failed, 0) << report.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(report.statements, zq::schema::splitJetScript(zq::schema::demoDataSql()).size());
    EXPECT_GT(report.statements, 60);
}

TEST_F(DemoData, FreeTablesInRooms)
{
    const auto tables =
        query(*connection,
              QStringLiteral(
                  "SELECT a.BH, a.Status, a.DJBH, a.MasterBH FROM CY_HouseTable a, CY_House b WHERE a.HouseID = b.ID"));
    // Every table in a room starts free, with no bill number and no master number, and a table A01
    // exists.
    EXPECT_GE(tables.size(), 20);
    QSet<QString> numbers;
    for (const auto &row : tables) {
        EXPECT_EQ(row[1].toString(), QStringLiteral("空闲"));
        EXPECT_TRUE(row[2].toString().isEmpty() && row[3].toString().isEmpty());
        numbers.insert(row[0].toString());
    }
    EXPECT_TRUE(numbers.contains(QStringLiteral("A01")));
}

TEST_F(DemoData, DishesWithUnitsTypesPricesAndMnemonicCodes)
{
    // Units are the children of the 计量单位 entry, and each dish's DW must be one of them.
    const auto units = query(*connection,
                             QStringLiteral("SELECT TypeName FROM Pub_Project WHERE ParentCode = (SELECT ItemType FROM "
                                            "Pub_Project WHERE TypeName = '计量单位')"));
    QSet<QString> unitNames;
    for (const auto &row : units)
        unitNames.insert(row[0].toString());

    const auto dishes = query(*connection,
                              QStringLiteral("SELECT H.BH, H.PM, H.DW, H.ZJM, H.JJJ, H.ZT, L.TypeName FROM HP H LEFT "
                                             "JOIN Pub_ItemType L ON H.HPLBID = L.ItemType"));
    EXPECT_GE(dishes.size(), 30);
    const QRegularExpression mnemonic(QStringLiteral("^[A-Z]{1,5}$"));
    for (const auto &row : dishes) {
        const QString name = row[1].toString();
        EXPECT_TRUE(unitNames.contains(row[2].toString())) << name.toStdString();
        EXPECT_TRUE(mnemonic.match(row[3].toString()).hasMatch()) << name.toStdString();
        // one letter per character, at most five
        EXPECT_EQ(row[3].toString().size(), qMin<qsizetype>(5, name.size())) << name.toStdString();
        EXPECT_GT(row[4].toDouble(), 0.0) << name.toStdString();
        EXPECT_EQ(row[5].toLongLong(), 1) << name.toStdString();
        // The left join gives a null TypeName when HPLBID matches no item type, so a valid value
        // shows the dish's type exists.
        EXPECT_TRUE(row[6].isValid()) << name.toStdString() << " has no item type";
        // the number is the key padded to four digits
        EXPECT_EQ(row[0].toString().size(), 4);
    }
    EXPECT_EQ(query(*connection, QStringLiteral("SELECT ZJM FROM HP WHERE PM = '宫保鸡丁'")),
              (QVector<QVector<QVariant>>{{QStringLiteral("GBJD")}}));
}

TEST_F(DemoData, MembersWithDiscountsAndStoredDates)
{
    const auto members =
        query(*connection, QStringLiteral("SELECT VIPCardID, VIPName, iDiscount, IsClose, dBeginDate FROM VIP"));
    // Every member has a card number and a discount in (0, 1], none is closed, and each begin date
    // is stored as text in yyyy-MM-dd HH:mm:ss form.
    EXPECT_GE(members.size(), 3);
    const QRegularExpression stored(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    for (const auto &row : members) {
        EXPECT_FALSE(row[0].toString().isEmpty());
        EXPECT_GT(row[2].toDouble(), 0.0);
        EXPECT_LE(row[2].toDouble(), 1.0);
        EXPECT_EQ(row[3].toLongLong(), 0);
        EXPECT_TRUE(stored.match(row[4].toString()).hasMatch()) << row[4].toString().toStdString();
    }
}

}  // namespace
