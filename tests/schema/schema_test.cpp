// The schema scripts in a plain SQLite (no server code in between): tables, declared types,
// keys, the date triggers and the template rows.
#include "schema/schema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace {

// Deleter for the unique_ptr below, so each database handle is closed with sqlite3_close when its
// Db goes out of scope, including when an ASSERT ends a test early.
struct Closer {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, Closer>;

// Each call opens a new, private ":memory:" database, so no two tests or fixtures share any tables
// or rows. The return code of sqlite3_open is not looked at; the Db simply wraps whatever handle
// it stored in raw.
Db openMemory()
{
    sqlite3 *raw = nullptr;
    sqlite3_open(":memory:", &raw);
    return Db(raw);
}

// Runs script text exactly as the sqlite3 shell would; returns the engine's message or "".
std::string exec(sqlite3 *db, const QString &sql)
{
    // sqlite3_exec allocates the error text itself, so it has to be released with sqlite3_free
    // below; when there is no error it stays null, and freeing a null pointer does nothing.
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    // When the engine reports a failure but gives no message text, the generic text for the code
    // is used instead. This way a failure never comes back as "", and the tests treat "" as
    // meaning success.
    std::string text = rc == SQLITE_OK ? std::string() : std::string(message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    return text;
}

// All rows of a query as text (NULL as "<null>").
QVector<QStringList> rows(sqlite3 *db, const QString &sql)
{
    // Only the first statement of the text is prepared, because the tail pointer is null and -1
    // reads up to the terminating NUL. Callers pass one SELECT each.
    QVector<QStringList> out;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        // A query that cannot be prepared records a non-fatal test failure and returns no rows.
        // The test then carries on and fails again on the empty result rather than crashing.
        ADD_FAILURE() << "cannot prepare " << sql.toStdString() << ": " << sqlite3_errmsg(db);
        return out;
    }
    // Stepping stops on anything other than SQLITE_ROW, so an error in the middle only cuts the
    // result short. SQLITE_DONE ends it normally.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            // sqlite3_column_text converts numbers to text, so an integer 3 reads as "3" and a
            // REAL 1 reads as "1.0". A NULL comes back as a null pointer, which is turned into
            // "<null>" below.
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
            row << (text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
        }
        out.append(row);
    }
    sqlite3_finalize(statement);
    return out;
}

QString scalar(sqlite3 *db, const QString &sql)
{
    const auto result = rows(db, sql);
    return result.isEmpty() || result.first().isEmpty() ? QStringLiteral("<none>") : result.first().first();
}

struct ColumnInfo {
    QString name;
    QString type;
    bool notNull;
    int pk;
};

QVector<ColumnInfo> columnsOf(sqlite3 *db, const QString &table)
{
    QVector<ColumnInfo> columns;
    for (const auto &row :
         rows(db, QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info('%1')").arg(table)))
        columns.append({row[0], row[1], row[2] == QLatin1String("1"), row[3].toInt()});
    return columns;
}

// Linear search with an exact, case-sensitive name match. It returns nullopt when the column is
// absent, so callers can ASSERT before dereferencing.
std::optional<ColumnInfo> column(sqlite3 *db, const QString &table, const QString &name)
{
    for (const auto &c : columnsOf(db, table)) {
        if (c.name == name)
            return c;
    }
    return std::nullopt;
}

// Every test in this fixture starts from a fresh database holding only the account script. A
// failing script ends the test in SetUp, before its body runs.
class AccountSchema : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = openMemory();
        ASSERT_EQ(exec(db.get(), zq::schema::accountSql()), "");
    }
    Db db;
};

// Adds the template rows on top of the account schema. The base SetUp must run first, because the
// template inserts need the tables to exist.
class TemplateData : public AccountSchema {
protected:
    void SetUp() override
    {
        AccountSchema::SetUp();
        ASSERT_EQ(exec(db.get(), zq::schema::templateDataSql()), "");
    }
};

// The registry script runs in a database of its own, while the template rows go into the same
// database as the account script, after it.
TEST(SchemaScripts, LoadInPlainSqliteAsTheyStand)
{
    auto registry = openMemory();
    EXPECT_EQ(exec(registry.get(), zq::schema::registrySql()), "");
    auto account = openMemory();
    EXPECT_EQ(exec(account.get(), zq::schema::accountSql()), "");
    EXPECT_EQ(exec(account.get(), zq::schema::templateDataSql()), "");
}

TEST(SchemaScripts, RegistryTables)
{
    auto db = openMemory();
    ASSERT_EQ(exec(db.get(), zq::schema::registrySql()), "");
    struct Case {
        const char *table;
        const char *column;
        const char *type;
    };
    const Case cases[] = {
        {"Act_ZQSys", "CompanyCode", "VARCHAR(50)"}, {"Act_ZQSys", "AccountNo", "VARCHAR(50)"},
        {"Act_ZQSys", "AccountName", "VARCHAR(50)"}, {"Act_ZQSys", "CompanyName", "VARCHAR(50)"},
        {"VersionInfor", "sName", "VARCHAR(50)"},    {"VersionInfor", "sFileName", "VARCHAR(50)"},
        {"VersionInfor", "sVersion", "VARCHAR(50)"}, {"VersionInfor", "pict", "BLOB"},
        {"VersionInfor", "S1", "CHAR(50)"},          {"VersionInfor", "F2", "REAL"},
    };
    // ASSERT_TRUE stops at the first missing column, so info is never dereferenced when it is
    // empty.
    for (const auto &c : cases) {
        const auto info = column(db.get(), QString::fromLatin1(c.table), QString::fromLatin1(c.column));
        ASSERT_TRUE(info) << c.table << "." << c.column;
        EXPECT_EQ(info->type.toStdString(), c.type) << c.table << "." << c.column;
    }
    // AccountNo names a folder: two account sets never share one, whatever the case.
    EXPECT_EQ(exec(db.get(), "INSERT INTO Act_ZQSys (AccountNo) VALUES ('A01')"), "");
    // 'a01' differs from 'A01' only in letter case. A non-empty message means the engine refused
    // the row, so the key comparison ignores case.
    EXPECT_NE(exec(db.get(), "INSERT INTO Act_ZQSys (AccountNo) VALUES ('a01')"), "");
}

TEST_F(AccountSchema, EveryTableTheSystemReadsExists)
{
    const QStringList tables = {
        "AppUser",
        "AppUserGroup",
        "AppGroupMenu",
        "AppAction",
        "AppGroupAction",
        "Sys_FuncTree_erp",
        "Sys_FuncItem",
        "Sys_GroupFuncRight",
        "Sys_UserUnFuncRight",
        "CompanyInfo",
        "MaxBillNo",
        "TableColumns",
        "pub_PrintModal",
        "AppMenu",
        "AppLog",
        "AppSelect",
        "AppGroupDesktopClass",
        "CY_House",
        "CY_HouseTable",
        "CY_KDZB",
        "CY_KD",
        "CY_YD",
        "VIP",
        "VipSet",
        "VipD",
        "CYJSDW",
        "HP",
        "Pub_ItemType",
        "hp_pict",
        "HPHSFF",
        "HPHSFS",
        "Pub_Project",
        "BM",
        "CK",
        "DQ",
        "Inv_ItemList",
        "CGSHZB",
        "CGTHZB",
        "XSKDZB",
        "XSTHZB",
        "LLZB",
        "KCPDZB",
        "CKDBZB",
        "QTKCBDZB",
        "CGSH",
        "XSKD",
        "KCPD",
        "YG",
        "KH",
        "GYS",
        "QTKCBDLX",
    };
    for (const QString &table : tables) {
        // Names keep the case the data model writes them in.
        EXPECT_EQ(scalar(db.get(),
                         QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name='%1'").arg(table)),
                  table)
            << table.toStdString();
    }
}

// A representative spot check of the data model: each kind of column type, widths, and the
// columns other tables and services refer to.
TEST_F(AccountSchema, DeclaredTypesFollowTheDataModel)
{
    struct Case {
        const char *table;
        const char *column;
        const char *type;
    };
    // The declared type is compared as exact text, so the width, precision and spelling (for
    // example "DECIMAL(18,2)") must match what the script declares, not just the type affinity.
    const Case cases[] = {
        {"AppUser", "ID", "INTEGER"},
        {"AppUser", "uCode", "VARCHAR(8)"},
        {"AppUser", "uName", "VARCHAR(20)"},
        {"AppUser", "gID", "VARCHAR(255)"},
        {"AppUserGroup", "gMemo", "VARCHAR(200)"},
        {"AppUserGroup", "bmid", "INTEGER"},
        {"AppUserGroup", "F3", "INTEGER"},
        {"CompanyInfo", "fAccountID", "INTEGER"},
        {"CompanyInfo", "fBeginDate", "DATETIME"},
        {"CompanyInfo", "fIsAutoAlarm", "BIT"},
        {"CompanyInfo", "fEnglishName", "VARCHAR(100)"},
        {"CompanyInfo", "fHomePage", "VARCHAR(200)"},
        {"CompanyInfo", "fTaxRate", "DECIMAL(18,2)"},
        {"CompanyInfo", "fTaxAddRate", "DECIMAL(18,2)"},
        {"CompanyInfo", "fExcelPageSetup", "VARCHAR(255)"},
        {"CompanyInfo", "fZK", "REAL"},
        {"CompanyInfo", "fBoolean10", "BIT"},
        {"CompanyInfo", "fS5", "VARCHAR(50)"},
        {"CompanyInfo", "fFloat5", "REAL"},
        {"CompanyInfo", "HP_SX5", "VARCHAR(20)"},
        {"MaxBillNo", "MaxNo", "INTEGER"},
        {"TableColumns", "IsShow", "BIT"},
        {"TableColumns", "Zt2", "VARCHAR(255)"},
        {"pub_PrintModal", "FileStream", "BLOB"},
        {"pub_PrintModal", "RooterRowBegin", "INTEGER"},
        {"AppLog", "RQ", "DATETIME"},
        {"AppLog", "SJ", "VARCHAR(5)"},
        {"AppSelect", "DATASELECT", "MEMO"},
        {"AppSelect", "AUTOUPDATE", "BIT"},
        {"AppMenu", "mName", "VARCHAR(30)"},
        {"AppMenu", "mIsParent", "BIT"},
        {"CY_House", "MC", "VARCHAR(50)"},
        {"CY_House", "ParentCode", "INTEGER"},
        {"CY_HouseTable", "LowAmount", "REAL"},
        {"CY_HouseTable", "SL", "INTEGER"},
        {"CY_HouseTable", "MasterBH", "VARCHAR(50)"},
        {"CY_KDZB", "DJBH", "VARCHAR(50)"},
        {"CY_KDZB", "RQ", "DATETIME"},
        {"CY_KDZB", "BKSL", "INTEGER"},
        {"CY_KDZB", "YSJE", "REAL"},
        {"CY_KDZB", "VIPName", "VARCHAR(50)"},
        {"CY_KD", "ID", "INTEGER"},
        {"CY_KD", "HH", "INTEGER"},
        {"CY_KD", "RQ", "DATETIME"},
        {"CY_KD", "NSL", "REAL"},
        {"CY_KD", "refSL", "INTEGER"},
        {"CY_KD", "SRCNO", "CHAR(20)"},
        {"CY_YD", "F_YDTime", "DATETIME"},
        {"CY_YD", "F_DDDate", "DATETIME"},
        {"CY_YD", "F_BZ", "MEMO"},
        {"CY_YD", "F_JE", "REAL"},
        {"VIP", "S1", "VARCHAR(255)"},
        {"VIP", "VIPAdress", "VARCHAR(150)"},
        {"VIP", "dBirthDay", "DATETIME"},
        {"VIP", "IsClose", "BIT"},
        {"VIP", "iPileMoney", "REAL"},
        {"VIP", "VIPPile", "INTEGER"},
        {"VIP", "VIPIdCard", "VARCHAR(18)"},
        {"VIP", "Sex", "VARCHAR(10)"},
        {"VIP", "MemoText", "VARCHAR(200)"},
        {"VIP", "S3", "VARCHAR(255)"},
        {"VipD", "CreateDate", "DATETIME"},
        {"VipD", "cMemo", "VARCHAR(200)"},
        {"CYJSDW", "MC", "VARCHAR(8)"},
        {"HP", "BH", "VARCHAR(20)"},
        {"HP", "PM", "VARCHAR(40)"},
        {"HP", "DW", "VARCHAR(4)"},
        {"HP", "ZJM", "VARCHAR(20)"},
        {"HP", "JJJ", "REAL"},
        {"HP", "ZT", "BIT"},
        {"HP", "HPHSFSID", "SMALLINT"},
        {"HP", "HPSXID", "INTEGER"},
        {"HP", "BZ", "VARCHAR(255)"},
        {"HP", "SX4", "REAL"},
        {"HP", "XZBZ", "BIT"},
        {"HP", "ITMP", "INTEGER"},
        {"HP", "YS3", "REAL"},
        {"Pub_ItemType", "ItemType", "INTEGER"},
        {"Pub_ItemType", "ZT", "BIT"},
        {"hp_pict", "pict", "BLOB"},
        {"hp_pict", "V1", "VARCHAR(40)"},
        {"HPHSFF", "MC", "VARCHAR(20)"},
        {"HPHSFF", "LB", "INTEGER"},
        {"HPHSFS", "S1", "CHAR(50)"},
        {"Pub_Project", "TypeName", "VARCHAR(50)"},
        {"Pub_Project", "ParentCode", "INTEGER"},
        {"BM", "MC", "VARCHAR(50)"},
        {"CK", "MC", "VARCHAR(16)"},
        {"CK", "WZ", "VARCHAR(40)"},
        {"CK", "BMID", "INTEGER"},
        {"CK", "S2", "CHAR(50)"},
        {"DQ", "MC", "VARCHAR(12)"},
        {"Inv_ItemList", "RQ", "DATETIME"},
        {"Inv_ItemList", "Flag", "INTEGER"},
        {"Inv_ItemList", "CustVendID", "INTEGER"},
        {"Inv_ItemList", "F1", "INTEGER"},
        {"YG", "XM", "VARCHAR(20)"},
        {"YG", "bmid", "INTEGER"},
        {"KH", "DQID", "INTEGER"},
        {"KH", "QMJE", "REAL"},
        {"KH", "ZT", "BIT"},
        {"GYS", "MC", "VARCHAR(50)"},
        {"CKDBZB", "DCCID", "INTEGER"},
        {"CKDBZB", "DRCID", "INTEGER"},
        {"QTKCBDZB", "QTKCBDLXID", "INTEGER"},
        {"QTKCBDLX", "MC", "VARCHAR(50)"},
        {"CGSHZB", "gysid", "INTEGER"},
        {"CGTHZB", "gysid", "INTEGER"},
        {"XSKDZB", "khid", "INTEGER"},
        {"XSTHZB", "khid", "INTEGER"},
        {"LLZB", "ckid", "INTEGER"},
        {"KCPDZB", "ckid", "INTEGER"},
        {"CGSH", "hpid", "INTEGER"},
        {"XSKD", "hpid", "INTEGER"},
        {"KCPD", "hpid", "INTEGER"},
    };
    for (const auto &c : cases) {
        const auto info = column(db.get(), QString::fromLatin1(c.table), QString::fromLatin1(c.column));
        ASSERT_TRUE(info) << c.table << "." << c.column << " is missing";
        EXPECT_EQ(info->type.toStdString(), c.type) << c.table << "." << c.column;
    }
}

TEST_F(AccountSchema, AutonumberColumnsAreAssignedByTheDatabase)
{
    for (const char *table : {"CY_KD", "TableColumns"}) {
        // Reads back the CREATE TABLE text. simplified() collapses line breaks and runs of spaces,
        // so only the words and their order have to match.
        const QString sql =
            scalar(db.get(), QStringLiteral("SELECT sql FROM sqlite_master WHERE name='%1'").arg(QLatin1String(table)));
        EXPECT_TRUE(sql.simplified().contains(QLatin1String("ID INTEGER PRIMARY KEY AUTOINCREMENT"))) << table;
    }
    // Two rows with the same DJBH are accepted because CY_KD is keyed on ID. On the empty table
    // AUTOINCREMENT then hands out 1 and 2, which the next line checks.
    ASSERT_EQ(
        exec(db.get(),
             "INSERT INTO CY_KD (DJBH) VALUES ('CY2005030001'); INSERT INTO CY_KD (DJBH) VALUES ('CY2005030001')"),
        "");
    EXPECT_EQ(rows(db.get(), "SELECT ID FROM CY_KD ORDER BY ID"), (QVector<QStringList>{{"1"}, {"2"}}));
}

// Rows of these two tables are inserted by position, so their column order is the contract.
TEST_F(AccountSchema, RightsTablesKeepTheirPositionalColumnOrder)
{
    const auto group = columnsOf(db.get(), "Sys_GroupFuncRight");
    // Only the first five names are pinned down. The sixth column is filled by position in the
    // insert further down, where it receives the date value.
    ASSERT_EQ(group.size(), 6);
    const char *groupNames[] = {"CompanyCode", "UserGroupNo", "FuncNodeNo", "ObjectName", "FuncItems"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(group[i].name.toStdString(), groupNames[i]) << "position " << i;
    EXPECT_EQ(group[1].type, "INTEGER");

    const auto user = columnsOf(db.get(), "Sys_UserUnFuncRight");
    ASSERT_EQ(user.size(), 7);
    const char *userNames[] = {"CompanyCode", "UserNo", "FuncNodeNo", "ObjectName", "OuterItems"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(user[i].name.toStdString(), userNames[i]) << "position " << i;
    EXPECT_EQ(user[1].type, "INTEGER");
    // In the seven-column table, position 5 (the sixth column) takes the 1 between 'Delete' and
    // the date in the insert below.
    EXPECT_EQ(user[5].type, "INTEGER");  // the flag

    // An INSERT with no column list must supply exactly one value per column, so these inserts
    // also confirm the six and seven columns counted above.
    ASSERT_EQ(exec(db.get(),
                   "INSERT INTO Sys_GroupFuncRight VALUES ('ZQ', 3, '0101', 'mnuUser', 'Insert,Print', '2005-03-07');"
                   "INSERT INTO Sys_UserUnFuncRight VALUES ('ZQ', 7, '0201', 'CGSHZB', 'Delete', 1, '2005-03-07')"),
              "");
    // Reading the values back by column name shows that each positional value landed in the column
    // the rights code expects.
    EXPECT_EQ(rows(db.get(), "SELECT UserGroupNo, ObjectName, FuncItems FROM Sys_GroupFuncRight"),
              (QVector<QStringList>{{"3", "mnuUser", "Insert,Print"}}));
    EXPECT_EQ(rows(db.get(), "SELECT UserNo, OuterItems FROM Sys_UserUnFuncRight"),
              (QVector<QStringList>{{"7", "Delete"}}));
}

TEST_F(AccountSchema, KeysAreThePrimaryKeys)
{
    struct Case {
        const char *table;
        QStringList key;
    };
    const Case cases[] = {
        {"AppUser", {"ID"}},
        {"CY_KDZB", {"DJBH"}},
        {"CY_KD", {"ID"}},
        {"CY_HouseTable", {"ID"}},
        {"Pub_ItemType", {"ItemType"}},
        {"Pub_Project", {"ItemType"}},
        {"CompanyInfo", {"fAccountID"}},
        {"AppSelect", {"DATASET", "FIELDNAME"}},
        {"CYJSDW", {"MC"}},
        {"HP", {"ID"}},
        {"VIP", {"ID"}},
        {"Sys_FuncTree_erp", {"FuncNodeNo"}},
        {"BM", {"ID"}},
        {"TableColumns", {"ID"}},
    };
    for (const auto &c : cases) {
        // Starts with as many empty strings as the expected key has parts. A slot that stays empty
        // makes the comparison fail.
        QStringList key(c.key.size());
        for (const auto &info : columnsOf(db.get(), QString::fromLatin1(c.table))) {
            // Each key column is placed at pk-1, which rebuilds the key in declared order;
            // AppSelect gives DATASET first and FIELDNAME second. A pk beyond the expected size is
            // simply not placed.
            if (info.pk > 0 && info.pk <= key.size())
                key[info.pk - 1] = info.name;
        }
        EXPECT_EQ(key, c.key) << c.table;
    }
}

TEST_F(AccountSchema, ASecondRowWithAnExistingKeyFails)
{
    struct Case {
        const char *first;
        const char *second;
    };
    const Case cases[] = {
        {"INSERT INTO HP (ID, BH) VALUES (5, '0005')", "INSERT INTO HP (ID, BH) VALUES (5, '0006')"},
        // text keys compare without regard to case
        {"INSERT INTO CY_KDZB (DJBH) VALUES ('CY2005030001')", "INSERT INTO CY_KDZB (DJBH) VALUES ('cy2005030001')"},
        {"INSERT INTO Pub_Project (ItemType, TypeName) VALUES (1, 'a')",
         "INSERT INTO Pub_Project (ItemType, TypeName) VALUES (1, 'b')"},
        {"INSERT INTO AppSelect (DATASET, FIELDNAME) VALUES ('HP', 'DW')",
         "INSERT INTO AppSelect (DATASET, FIELDNAME) VALUES ('hp', 'dw')"},
        {"INSERT INTO CYJSDW (MC) VALUES ('x')", "INSERT INTO CYJSDW (MC) VALUES ('X')"},
    };
    // The first insert of each pair must succeed and the second must be refused. The pairs cover
    // an integer key and text keys that differ only in letter case.
    for (const auto &c : cases) {
        EXPECT_EQ(exec(db.get(), QString::fromUtf8(c.first)), "") << c.first;
        EXPECT_NE(exec(db.get(), QString::fromUtf8(c.second)), "") << c.second;
    }
}

TEST_F(AccountSchema, NoUniquenessBeyondTheKeys)
{
    // Table numbers and card numbers are checked by the windows, not by the database.
    EXPECT_EQ(exec(db.get(),
                   "INSERT INTO CY_HouseTable (ID, BH) VALUES (1, 'A01'); INSERT INTO CY_HouseTable (ID, BH) VALUES "
                   "(2, 'A01')"),
              "");
    // Two VIP rows share card number 8001 and are both accepted, because the key is ID.
    EXPECT_EQ(
        exec(db.get(),
             "INSERT INTO VIP (ID, VIPCardID) VALUES (1, '8001'); INSERT INTO VIP (ID, VIPCardID) VALUES (2, '8001')"),
        "");
}

TEST_F(AccountSchema, ACounterRowCollidesWhateverTheCase)
{
    ASSERT_EQ(exec(db.get(), "INSERT INTO MaxBillNo (TableName, MaxNo) VALUES ('CYKD200503', 2)"), "");
    // Refused even though the name is in lower case, so TableName alone acts as the key and
    // compares without regard to case.
    EXPECT_NE(exec(db.get(), "INSERT INTO MaxBillNo (TableName, MaxNo) VALUES ('cykd200503', 1)"), "");
    EXPECT_NE(exec(db.get(), "INSERT INTO MaxBillNo (TableName, MaxNo) VALUES ('CYKD200503', 1)"), "");
    // another month is another counter
    EXPECT_EQ(exec(db.get(), "INSERT INTO MaxBillNo (TableName, MaxNo) VALUES ('CYKD200504', 1)"), "");
    // Looking the counter up in lower case still finds MaxNo 2, so neither refused insert
    // overwrote the row.
    EXPECT_EQ(scalar(db.get(), "SELECT MaxNo FROM MaxBillNo WHERE TableName = 'cykd200503'"), "2");
}

TEST_F(AccountSchema, TextComparesWithoutRegardToCase)
{
    ASSERT_EQ(exec(db.get(),
                   "INSERT INTO HP (ID, BH, PM, ZJM) VALUES (1, 'abc1', 'Cola', 'kl');"
                   "INSERT INTO CY_YD (ID, F_BZ) VALUES (1, 'Window seat')"),
              "");
    // Plain = compares using each column's declared collation, which is how 'ABC1' matches 'abc1'
    // here.
    EXPECT_EQ(scalar(db.get(), "SELECT ID FROM HP WHERE BH = 'ABC1' AND PM = 'COLA'"), "1");
    // LIKE ignores case for ASCII letters by default, so this line checks that the prefix search
    // on ZJM finds the row.
    EXPECT_EQ(scalar(db.get(), "SELECT ID FROM HP WHERE ZJM LIKE 'K%'"), "1");
    EXPECT_EQ(scalar(db.get(), "SELECT ID FROM CY_YD WHERE F_BZ = 'WINDOW SEAT'"), "1");
    // every text column of every table, not just these
    for (const auto &table :
         rows(db.get(), "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%'")) {
        for (const auto &info : columnsOf(db.get(), table.first())) {
            // Upper-casing the type means a declaration written in lower case is still recognised
            // as text. Types other than VARCHAR, CHAR and MEMO are skipped.
            const QString type = info.type.toUpper();
            if (!type.startsWith(QLatin1String("VARCHAR")) && !type.startsWith(QLatin1String("CHAR"))
                && type != QLatin1String("MEMO"))
                continue;
            const char *collation = nullptr;
            // Reports the collation declared for the column. A text column without a COLLATE
            // clause comes back as BINARY and fails the check below.
            ASSERT_EQ(sqlite3_table_column_metadata(db.get(), "main", table.first().toUtf8().constData(),
                                                    info.name.toUtf8().constData(), nullptr, &collation, nullptr,
                                                    nullptr, nullptr),
                      SQLITE_OK);
            EXPECT_STREQ(collation, "NOCASE") << table.first().toStdString() << "." << info.name.toStdString();
        }
    }
}

// Values a writer may send for a date and what the column then holds.
struct DateCase {
    const char *written;
    const char *stored;
};
// Every recognised form ends up as "YYYY-MM-DD HH:MM:SS": a missing time becomes 00:00:00, missing
// seconds become :00, and the .250 fraction is dropped. Text that is not read as a date, including
// "now" and the empty string, passes through unchanged.
const DateCase kDateCases[] = {
    {"2005-03-07", "2005-03-07 00:00:00"},           // GetServerDate
    {"2005-03-07 13:45:00", "2005-03-07 13:45:00"},  // GetServerDateTime
    {"2005/03/07", "2005-03-07 00:00:00"},
    {"2005/03/07 08:05:09", "2005-03-07 08:05:09"},
    {"2005-03-07T13:45:00", "2005-03-07 13:45:00"},
    {"2005-03-07 13:45", "2005-03-07 13:45:00"},
    {"2005-03-07T13:45:00.250", "2005-03-07 13:45:00"},
    {"not a date", "not a date"},  // kept as written
    {"now", "now"},
    {"", ""},
};

TEST_F(AccountSchema, DatesAreStoredInOneFormOnInsertAndUpdate)
{
    // Each case gets its own ID, so every row can be read back on its own.
    int id = 0;
    for (const auto &c : kDateCases) {
        ++id;
        const QString written = QString::fromUtf8(c.written);
        // The insert exercises F_YDDate with the case value. F_DDTime gets a plain date so the
        // same insert also shows a second date column of the row being normalised.
        ASSERT_EQ(exec(db.get(),
                       QStringLiteral("INSERT INTO CY_YD (ID, F_YDDate, F_DDTime) VALUES (%1, '%2', '2001-01-01')")
                           .arg(id)
                           .arg(written)),
                  "");
        EXPECT_EQ(rows(db.get(), QStringLiteral("SELECT F_YDDate, F_DDTime FROM CY_YD WHERE ID=%1").arg(id)),
                  (QVector<QStringList>{{QString::fromUtf8(c.stored), "2001-01-01 00:00:00"}}))
            << "insert " << c.written;

        // The update then sends the same value to F_DDTime, which exercises the update trigger on
        // the other column. The values are pasted between single quotes, and none of the cases
        // contains a quote.
        ASSERT_EQ(exec(db.get(), QStringLiteral("UPDATE CY_YD SET F_DDTime = '%1' WHERE ID=%2").arg(written).arg(id)),
                  "");
        EXPECT_EQ(scalar(db.get(), QStringLiteral("SELECT F_DDTime FROM CY_YD WHERE ID=%1").arg(id)).toStdString(),
                  c.stored)
            << "update " << c.written;
    }
    ASSERT_EQ(exec(db.get(), "INSERT INTO CY_YD (ID, F_YDDate) VALUES (100, NULL)"), "");
    // typeof reports "null", so a NULL date stays NULL and is not turned into text by the
    // triggers.
    EXPECT_EQ(scalar(db.get(), "SELECT typeof(F_YDDate) FROM CY_YD WHERE ID=100"), "null");
}

TEST_F(AccountSchema, AValueAlreadyInStoredFormIsNotRewritten)
{
    // total_changes counts the triggers' own updates: one change for a stored-form value,
    // two when the trigger has to rewrite the row.
    const int before = sqlite3_total_changes(db.get());
    ASSERT_EQ(exec(db.get(), "INSERT INTO CY_KDZB (DJBH, RQ) VALUES ('a', '2005-03-07 13:45:00')"), "");
    EXPECT_EQ(sqlite3_total_changes(db.get()) - before, 1);
    ASSERT_EQ(exec(db.get(), "INSERT INTO CY_KDZB (DJBH, RQ) VALUES ('b', '2005-03-07')"), "");
    // The count is cumulative: 1 for row 'a' plus 2 for row 'b', whose date-only value had to be
    // rewritten by the trigger.
    EXPECT_EQ(sqlite3_total_changes(db.get()) - before, 3);
}

// Every date column of every table, so a table added later without its triggers fails here.
TEST_F(AccountSchema, EveryDateColumnIsNormalised)
{
    // Counts the date columns exercised. It also supplies distinct key values, because every round
    // inserts a new row.
    int checked = 0;
    for (const auto &table :
         rows(db.get(), "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%'")) {
        const QString name = table.first();
        const auto columns = columnsOf(db.get(), name);
        for (const auto &date : columns) {
            // Only columns declared exactly as "DATETIME" are covered; the comparison is
            // case-sensitive.
            if (date.type != QLatin1String("DATETIME"))
                continue;
            // A row with the required columns filled and this date in a foreign form.
            QStringList names{date.name};
            QStringList values{QStringLiteral("'2005/03/07'")};
            for (const auto &other : columns) {
                // Only columns that are both NOT NULL and part of the key are filled in, with
                // integers for INTEGER types and 'k'-prefixed text otherwise. A key column not
                // declared NOT NULL is left out for the engine to fill.
                if (other.name != date.name && other.notNull && other.pk > 0) {
                    names << other.name;
                    values << (other.type.startsWith(QLatin1String("INTEGER"))
                                   ? QStringLiteral("%1").arg(checked + 1)
                                   : QStringLiteral("'k%1'").arg(checked + 1));
                }
            }
            // The DELETE leaves the new row as the only one in the table. That lets the
            // unqualified SELECT and UPDATE below touch just this row, even when a table with two
            // date columns goes through this loop twice.
            ASSERT_EQ(exec(db.get(),
                           QStringLiteral("DELETE FROM %1; INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(name, names.join(','), values.join(','))),
                      "")
                << name.toStdString();
            // The slash form written on insert must come back as 2005-03-07 00:00:00.
            EXPECT_EQ(scalar(db.get(), QStringLiteral("SELECT %1 FROM %2").arg(date.name, name)), "2005-03-07 00:00:00")
                << "insert into " << name.toStdString() << "." << date.name.toStdString();
            // The update writes a T-separated value, so it must come back with a space in place of
            // the T.
            ASSERT_EQ(exec(db.get(), QStringLiteral("UPDATE %1 SET %2 = '2006-01-02T03:04:05'").arg(name, date.name)),
                      "");
            EXPECT_EQ(scalar(db.get(), QStringLiteral("SELECT %1 FROM %2").arg(date.name, name)), "2006-01-02 03:04:05")
                << "update of " << name.toStdString() << "." << date.name.toStdString();
            ++checked;
        }
    }
    // A lower bound, so the test cannot pass by finding no date columns at all, for example if the
    // declared type text stopped matching.
    EXPECT_GE(checked, 18);  // the date columns of the data model and the back-office headers
}

// ---------------------------------------------------------------------------------------
// Template rows

TEST_F(TemplateData, TheAdministratorWithAnEmptyPassword)
{
    // rows prints NULL as "<null>", so "" here means the password is stored as empty text, not as
    // NULL. The list also requires exactly one user row.
    EXPECT_EQ(rows(db.get(), "SELECT ID, uCode, uPassword FROM AppUser"), (QVector<QStringList>{{"1", "SYS", ""}}));
    // The administrator row must carry a non-empty display name.
    EXPECT_NE(scalar(db.get(), "SELECT uName FROM AppUser WHERE ID=1"), "");
}

TEST_F(TemplateData, OneRowOfCompanySettingsAndOfPointSettings)
{
    // fZK reads as "1.0" because a REAL value is rendered with a decimal point by
    // sqlite3_column_text.
    EXPECT_EQ(rows(db.get(), "SELECT fAccountID, fAuditNum, fZK FROM CompanyInfo"),
              (QVector<QStringList>{{"1", "1", "1.0"}}));
    // The five HP_SX columns are concatenated with NULLs treated as empty. A count of 0 means all
    // five are empty or NULL in every row.
    EXPECT_EQ(
        scalar(db.get(),
               "SELECT count(*) FROM CompanyInfo WHERE coalesce(HP_SX1,'')||coalesce(HP_SX2,'')||coalesce(HP_SX3,'')"
               "||coalesce(HP_SX4,'')||coalesce(HP_SX5,'') <> ''"),
        "0");
    // The point settings table holds exactly one template row.
    EXPECT_EQ(scalar(db.get(), "SELECT count(*) FROM VipSet"), "1");
}

TEST_F(TemplateData, InventoryTypesAndCostMethods)
{
    // The rows are ordered by LB, so the list pins both the codes 1 to 5 and the name paired with
    // each.
    EXPECT_EQ(rows(db.get(), "SELECT LB, MC FROM HPHSFF ORDER BY LB"),
              (QVector<QStringList>{
                  {"1", "库存商品"}, {"2", "服务/劳务"}, {"3", "其它收入"}, {"4", "其它支出"}, {"5", "折扣"}}));
    // The cost method with ID 1 must carry exactly this name.
    EXPECT_EQ(scalar(db.get(), "SELECT MC FROM HPHSFS WHERE ID = 1"), "移动加权平均");
}

TEST_F(TemplateData, EveryCatalogueCodeListByItsExactName)
{
    const QStringList lists = {
        "计量单位", "民族",     "学历",     "职务",     "技术职称", "聘用形式", "录用来源", "专业",     "学历类别",
        "政治面貌", "客户分类", "客户等级", "客户来源", "客户状态", "信用等级", "回访结果", "客户阶段", "机会阶段",
        "预期机率", "奖惩项目", "奖惩类型", "合同类型", "合同状态", "培训项目", "获得证书", "考评类型", "考评等级",
    };
    // A count of exactly 1 means one row by this name whose parent row has a NULL ParentCode. A
    // list at the top level, or under a nested group, gives 0.
    for (const QString &list : lists) {
        // a list sits under a group, and a group has no parent
        EXPECT_EQ(
            scalar(db.get(),
                   QStringLiteral("SELECT count(*) FROM Pub_Project L JOIN Pub_Project G ON L.ParentCode = G.ItemType"
                                  " WHERE L.TypeName = '%1' AND G.ParentCode IS NULL")
                       .arg(list)),
            "1")
            << list.toStdString();
    }
    // the code-list window refuses a second row with a name already present anywhere
    EXPECT_EQ(scalar(db.get(),
                     "SELECT count(*) FROM (SELECT TypeName FROM Pub_Project GROUP BY TypeName HAVING count(*) > 1)"),
              "0");
}

TEST_F(TemplateData, UnitsOfMeasureUnderTheirList)
{
    // the values of a list as the code-list service reads them
    QSet<QString> units;
    // Reads the children of the units list. Collecting them in a set means row order does not
    // matter and a duplicated unit would not show.
    for (const auto &row : rows(db.get(),
                                "SELECT TypeName FROM Pub_Project WHERE ParentCode ="
                                " (SELECT ItemType FROM Pub_Project WHERE TypeName = '计量单位')"))
        units.insert(row.first());
    // Eight units are expected, no more and no fewer.
    const QSet<QString> expected = {"份", "个", "瓶", "盘", "斤", "例", "打", "杯"};
    EXPECT_EQ(units, expected);
}

TEST_F(TemplateData, ARootDepartmentAndTheRightsTree)
{
    // Both a NULL and a 0 ParentCode count as root, and exactly one department may be at the root.
    EXPECT_EQ(scalar(db.get(), "SELECT count(*) FROM BM WHERE coalesce(ParentCode, 0) = 0"), "1");
    for (const char *command : {"mnuUser", "mnuSystemSet", "mnuAcount", "mnuPopedom"}) {
        // The self-join requires each command node to occur once and to have a parent node that
        // actually exists via PrevNodeNo.
        EXPECT_EQ(scalar(db.get(),
                         QStringLiteral("SELECT count(*) FROM Sys_FuncTree_erp N JOIN Sys_FuncTree_erp P"
                                        " ON N.PrevNodeNo = P.FuncNodeNo WHERE N.ObjectName = '%1'")
                             .arg(QLatin1String(command))),
                  "1")
            << command;
    }
    QSet<QString> operations;
    for (const auto &row : rows(db.get(), "SELECT FuncItemNo FROM Sys_FuncItem"))
        operations.insert(row.first());
    // Only presence is checked here; further operation tokens are allowed.
    for (const char *token : {"Insert", "Delete", "Auditing1", "UnAudit", "Print"})
        EXPECT_TRUE(operations.contains(QLatin1String(token))) << token;
    // the settings window deletes and regenerates "04..." (the further audit levels) itself
    EXPECT_EQ(scalar(db.get(), "SELECT count(*) FROM Sys_FuncItem WHERE IndexNo LIKE '04%'"), "0");
}

// ---------------------------------------------------------------------------------------
// Splitting a Jet script

TEST(JetScript, SplitsAtSemicolonsEndingALine)
{
    // The script covers comment lines, blank lines, a comment inside a statement, a semicolon
    // inside a quoted value, trailing spaces and \r after the semicolon, and a last statement with
    // no semicolon.
    const QString script = QStringLiteral("-- a comment\n"
                                          "INSERT INTO A VALUES (1);\n"
                                          "\n"
                                          "INSERT INTO B (X)\n"
                                          "  -- inside a statement\n"
                                          "VALUES ('a;b');\n"
                                          "UPDATE C SET X = 1;  \r\n"
                                          "SELECT 1");
    // The expected result shows that the semicolon is dropped, the inner comment line is removed,
    // the remaining lines are joined with "\n", and the ';' in 'a;b' does not split because it
    // does not end a line.
    EXPECT_EQ(zq::schema::splitJetScript(script),
              (QStringList{"INSERT INTO A VALUES (1)", "INSERT INTO B (X)\nVALUES ('a;b')", "UPDATE C SET X = 1",
                           "SELECT 1"}));
    // A script made only of comments and blank lines yields no statements.
    EXPECT_TRUE(zq::schema::splitJetScript("-- only\n\n").isEmpty());
}

TEST(AccountNumbers, LettersAndDigitsOnly)
{
    for (const char *good : {"001", "01A", "abc", "Z9"})
        EXPECT_TRUE(zq::schema::isValidAccountNo(QString::fromUtf8(good))) << good;
    // Refused inputs include the empty string, dots, path separators, a space, non-ASCII letters
    // and a minus sign.
    for (const char *bad : {"", ".", "..", "../x", "a/b", "a\\b", "a.b", "a b", "帐套", "-1"})
        EXPECT_FALSE(zq::schema::isValidAccountNo(QString::fromUtf8(bad))) << bad;
    // 51 characters are refused, one more than the VARCHAR(50) width declared for AccountNo in the
    // registry test.
    EXPECT_FALSE(zq::schema::isValidAccountNo(QString(51, QLatin1Char('1'))));
}

}  // namespace
