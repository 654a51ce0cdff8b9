// The rules sessions apply by what a request would do, and the stored password forms.
#include "server/module/access_rules.h"
#include "server/module/passwords.h"

#include <functional>
#include <gtest/gtest.h>
#include <sodium.h>

namespace {

using zq::db::StatementAccess;
using zq::db::TableAccess;
namespace rules = zq::module::rules;
namespace passwords = zq::module::passwords;

// Builds an analysis marked ok, as one of a prepared statement would be, so a case states only its
// read-only flag and its table accesses. The not-prepared case uses a default StatementAccess
// instead.
StatementAccess accessOf(bool readOnly, std::initializer_list<TableAccess> items)
{
    StatementAccess access;
    access.ok = true;
    access.readOnly = readOnly;
    access.accesses = QVector<TableAccess>(items);
    return access;
}

// A Read of one column. An empty column name stands for a read of the table with no column named,
// which is how the count(*) case is written.
TableAccess read(const char *table, const char *column)
{
    return {TableAccess::Read, QString::fromUtf8(table), QString::fromUtf8(column)};
}

// Before login, only reads of AppUser's ID, uCode and uName may pass, with table and column names
// in any letter case, or a read naming no column. Any other AppUser column, a second table, any
// write, or a default StatementAccess must be refused.
TEST(AccessRules, TheLoginBoxMayReadOnlyTheUserList)
{
    struct Case {
        const char *what;
        StatementAccess access;
        bool allowed;
    };
    // Each case carries a label that is streamed into the failure message, so a failing row of the
    // table names itself.
    const Case cases[] = {
        {"code and name", accessOf(true, {read("AppUser", "uCode"), read("AppUser", "uName")}), true},
        {"any letter case", accessOf(true, {read("appuser", "ID"), read("APPUSER", "UCODE")}), true},
        {"count(*)", accessOf(true, {read("AppUser", "")}), true},
        {"the groups", accessOf(true, {read("AppUser", "uCode"), read("AppUser", "gID")}), false},
        {"the password", accessOf(true, {read("AppUser", "uPassword")}), false},
        {"another table", accessOf(true, {read("AppUser", "uCode"), read("BM", "MC")}), false},
        {"a write", accessOf(false, {{TableAccess::Insert, QStringLiteral("AppUser"), {}}}), false},
        {"not prepared", StatementAccess{}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rules::readsOnlyUserList(c.access), c.allowed) << c.what;
}

// Without the account-set right, a registry write may only update Act_ZQSys.AccountName. Reads
// beside it, and statements that write nothing, pass writesOnlyAccountName.
TEST(AccessRules, RegistryWritesWithoutTheRight)
{
    const TableAccess rename{TableAccess::Update, QStringLiteral("Act_ZQSys"), QStringLiteral("AccountName")};
    const TableAccess renumber{TableAccess::Update, QStringLiteral("Act_ZQSys"), QStringLiteral("AccountNo")};
    const TableAccess insert{TableAccess::Insert, QStringLiteral("Act_ZQSys"), {}};
    const TableAccess remove{TableAccess::Delete, QStringLiteral("Act_ZQSys"), {}};
    EXPECT_TRUE(rules::writesOnlyAccountName(accessOf(false, {read("Act_ZQSys", "AccountNo"), rename})));
    EXPECT_TRUE(rules::writesOnlyAccountName(accessOf(true, {read("VersionInfor", "sName")})));
    // Updating AccountNo as well as AccountName is refused, as are inserts and deletes, which name
    // no column.
    EXPECT_FALSE(rules::writesOnlyAccountName(accessOf(false, {rename, renumber})));
    EXPECT_FALSE(rules::writesOnlyAccountName(accessOf(false, {insert})));
    EXPECT_FALSE(rules::writesOnlyAccountName(accessOf(false, {remove})));
    // readsOnly refuses a statement with any write, even the permitted rename, and passes a read
    // of another table.
    EXPECT_FALSE(rules::readsOnly(accessOf(false, {rename})));
    EXPECT_TRUE(rules::readsOnly(accessOf(true, {read("VersionInfor", "pict")})));
}

// The chooser's rename as a change packet over "select * from Act_ZQSys".
struct Rename {
    // The packet and the translation describe the same four columns in the same order. The cases
    // below show that a disagreement on either side makes the rename refused.
    zq::ChangePacket delta;
    zq::sql::Translation source;

    // Builds the one rename that must be allowed. It is a Modify row where only AccountName, index
    // 2, goes from "old" to "new" and is the only field marked assigned. Each column is traced to
    // the column of Act_ZQSys with its own name.
    Rename()
    {
        for (const char *name : {"CompanyCode", "AccountNo", "AccountName", "CompanyName"}) {
            zq::FieldDescription field;
            field.name = QString::fromUtf8(name);
            delta.fields.append(field);
            zq::sql::ResultColumn column;
            column.name = field.name;
            column.baseTable = QStringLiteral("Act_ZQSys");
            column.baseColumn = field.name;
            source.columns.append(column);
        }
        source.kind = zq::sql::StatementKind::Select;
        source.firstTable = QStringLiteral("Act_ZQSys");
        zq::ChangedRow row;
        row.kind = zq::ChangeKind::Modify;
        // Values are in field order: CompanyCode, AccountNo, AccountName, CompanyName. CompanyName
        // stays a null QVariant, so a case can check that a null turning into a value counts as a
        // change.
        row.original = {QStringLiteral("ZQ"), QStringLiteral("001"), QStringLiteral("old"), QVariant()};
        row.current = row.original;
        row.current[2] = QStringLiteral("new");
        // Parallel to the fields: true only for AccountName, the one field the client wrote.
        row.assigned = {false, false, true, false};
        delta.rows.append(row);
    }

    bool allowed() const { return rules::isAccountNameRename(delta, source, nullptr); }
};

// Each case alters one thing of the valid rename, and every one must be refused. The changes are:
// an AccountNo that is changed or merely marked, a value for the null CompanyName, another row
// kind, a current row one value short of the four fields, another first table, the name column
// traced to AccountNo, and the field no longer named AccountName.
TEST(AccessRules, ARenameChangesOnlyTheAccountName)
{
    EXPECT_TRUE(Rename().allowed());

    struct Case {
        const char *what;
        std::function<void(Rename &)> change;
    };
    const Case cases[] = {
        {"the code changes", [](Rename &r) { r.delta.rows[0].current[1] = QStringLiteral("002"); }},
        {"the code is marked changed", [](Rename &r) { r.delta.rows[0].assigned[1] = true; }},
        {"a null value gets one", [](Rename &r) { r.delta.rows[0].current[3] = QStringLiteral("x"); }},
        {"an insert", [](Rename &r) { r.delta.rows[0].kind = zq::ChangeKind::Insert; }},
        {"a delete", [](Rename &r) { r.delta.rows[0].kind = zq::ChangeKind::Delete; }},
        {"a short row", [](Rename &r) { r.delta.rows[0].current.removeLast(); }},
        {"another table", [](Rename &r) { r.source.firstTable = QStringLiteral("VersionInfor"); }},
        {"another column under the name",
         [](Rename &r) { r.source.columns[2].baseColumn = QStringLiteral("AccountNo"); }},
        {"no such field", [](Rename &r) { r.delta.fields[2].name = QStringLiteral("Other"); }},
    };
    // A fresh Rename per case, so each change is judged alone and not on top of the ones before.
    for (const Case &c : cases) {
        Rename rename;
        c.change(rename);
        EXPECT_FALSE(rename.allowed()) << c.what;
    }
}

// Group lists are written like "(1,3)". groupIds returns the numbers in the order written and
// ignores spaces around them; a null string gives an empty list.
TEST(AccessRules, GroupIdsOfTheUsersList)
{
    EXPECT_EQ(rules::groupIds(QStringLiteral("(1,3)")), (QList<qint64>{1, 3}));
    EXPECT_EQ(rules::groupIds(QStringLiteral("( 12 , 4 )")), (QList<qint64>{12, 4}));
    EXPECT_TRUE(rules::groupIds(QString()).isEmpty());
}

// hash must give an argon2id string that isHash recognises, with a fresh salt each call. matches
// then decides a typed password against either a plain or a hashed stored value.
TEST(Passwords, PlainAndHashedValues)
{
    // libsodium must be initialised before hashing. sodium_init returns 0, or 1 when already done,
    // and -1 on failure.
    ASSERT_GE(sodium_init(), 0);
    // The minimum operations limit and 64 KiB of memory keep the hash cheap.
    const auto hashed = passwords::hash(QStringLiteral("Secret"), crypto_pwhash_OPSLIMIT_MIN, 64 * 1024);
    ASSERT_TRUE(hashed.has_value());
    EXPECT_TRUE(hashed->startsWith(QLatin1String("$argon2id$")));
    EXPECT_TRUE(passwords::isHash(*hashed));
    // Salted: the same password hashes differently each time.
    EXPECT_NE(*hashed, *passwords::hash(QStringLiteral("Secret"), crypto_pwhash_OPSLIMIT_MIN, 64 * 1024));

    struct Case {
        QVariant stored;
        const char *typed;
        bool match;
    };
    // A null or empty stored value matches only an empty typed password. A plain value must match
    // exactly, letter case and trailing space included, and a hash matches only the password it
    // was made from.
    const Case cases[] = {
        {QVariant(), "", true},
        {QVariant(), "x", false},
        {QString(), "", true},
        {QStringLiteral("abc"), "abc", true},
        {QStringLiteral("abc"), "ABC", false},
        {QStringLiteral("abc"), "abc ", false},
        {*hashed, "Secret", true},
        {*hashed, "secret", false},
        {*hashed, "", false},
        // A plain value that merely looks like a hash's text is not taken for the password.
        {QStringLiteral("$argon2id$nonsense"), "$argon2id$nonsense", false},
    };
    // The failure message shows the stored value and the typed text side by side.
    for (const Case &c : cases)
        EXPECT_EQ(passwords::matches(c.stored, QString::fromUtf8(c.typed)), c.match)
            << c.stored.toString().toStdString() << " / " << c.typed;
}

}  // namespace
