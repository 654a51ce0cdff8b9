/*
 * Table-driven checks of the pure rules behind session rights, run without a server. They cover
 * splitting text, parsing a stored group list, quoting SQL text, rounding the uniform discount and
 * reading page margins. They also cover turning operation tokens into flags and audit levels,
 * deciding menu command rights, walking a department tree and collecting item attribute captions.
 * Each loop streams the case's input into the failure message, so a failing row names itself.
 */
#include "client/session/core/rights_rules.h"
#include "client/session/core/system_function_right.h"

#include <gtest/gtest.h>

using namespace zq::client;

namespace {

// `SplitText` keeps empty pieces made by a leading or doubled separator but drops the one after a
// trailing separator. An empty text or an empty separator gives no pieces, and a separator may be
// several characters long.
TEST(SplitText, PiecesBetweenSeparators)
{
    struct Case {
        const char *text;
        const char *separator;
        QStringList pieces;
    };
    const Case cases[] = {
        {"a,b", ",", {"a", "b"}}, {",a", ",", {"", "a"}}, {"a,b,", ",", {"a", "b"}}, {"a,,b", ",", {"a", "", "b"}},
        {"a", ",", {"a"}},        {"", ",", {}},          {"a,b", "", {}},           {"a--b--c", "--", {"a", "b", "c"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TSystemFunctionRight::SplitText(QString::fromUtf8(c.text), QString::fromUtf8(c.separator)), c.pieces)
            << c.text;
}

// `parseGroupIds` accepts one list of integers, optionally wrapped in one pair of parentheses with
// spaces around the parts, and keeps duplicates in order. Any flaw gives an empty list rather than
// a partial one. Flaws include an empty element, another separator, a lone parenthesis, trailing
// text, a sign, a decimal or a value past `qint32`.
TEST(GroupList, OnlyListsOfNumbersAreGroups)
{
    struct Case {
        const char *stored;
        QList<qint32> ids;
    };
    const Case cases[] = {
        {"(1,3)", {1, 3}},
        {"(1)", {1}},
        {" ( 1 , 3 ) ", {1, 3}},
        {"1,3", {1, 3}},
        {"(12,3,12)", {12, 3, 12}},
        {"", {}},
        {"()", {}},
        {"(1,)", {}},
        {"(1;3)", {}},
        {"(1,x)", {}},
        {"(1", {}},
        {"1)", {}},
        {"(1) or 1=1", {}},
        {"(1) union select uPassword from AppUser --", {}},
        {"(+1)", {}},
        {"(1.5)", {}},
        {"(99999999999)", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseGroupIds(QString::fromUtf8(c.stored)), c.ids) << c.stored;
    // `joinIds` joins with commas and adds no parentheses. An empty list gives an empty string.
    EXPECT_EQ(joinIds({1, 3, 12}), QStringLiteral("1,3,12"));
    EXPECT_EQ(joinIds({}), QString());
}

// The text is wrapped in single quotes, with each quote inside doubled. A lone "'" therefore
// becomes four quotes, and a null string becomes ''.
TEST(SqlTextLiteral, DoublesEverySingleQuote)
{
    EXPECT_EQ(sqlTextLiteral(QStringLiteral("总部")), QStringLiteral("'总部'"));
    EXPECT_EQ(sqlTextLiteral(QStringLiteral("O'Brien's")), QStringLiteral("'O''Brien''s'"));
    EXPECT_EQ(sqlTextLiteral(QStringLiteral("'")), QStringLiteral("''''"));
    EXPECT_EQ(sqlTextLiteral(QString()), QStringLiteral("''"));
}

// The stored value is rounded to one decimal: 0.88 becomes 0.9, 0.84 becomes 0.8 and 1.26 becomes
// 1.3. A result of zero means no discount and gives 1.0, whether it comes from 0.0, 0.04 or -0.04.
// A null value or text that is not a number also gives 1.0, while a numeric string such as "0.88"
// is converted.
TEST(UniformDiscount, OneDecimalAndZeroMeansNone)
{
    struct Case {
        QVariant stored;
        double discount;
    };
    const Case cases[] = {
        {0.88, 0.9},
        {0.8, 0.8},
        {0.84, 0.8},
        {1.0, 1.0},
        {0.0, 1.0},
        {0.04, 1.0},        // rounds to 0.0
        {-0.04, 1.0},       // "-0.0"
        {QVariant(), 1.0},  // null
        {QStringLiteral("abc"), 1.0},
        {QStringLiteral("0.88"), 0.9},
        {1.26, 1.3},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(uniformDiscountFrom(c.stored), c.discount) << c.stored.toString().toStdString();
}

TEST(PageSetup, SixOrMoreNumbersReplaceTheMargins)
{
    const TExcelPageSetup defaults;
    EXPECT_EQ(defaults.Top, 1.5);
    EXPECT_EQ(defaults.Bottom, 1.5);
    EXPECT_EQ(defaults.Left, 1.0);
    EXPECT_EQ(defaults.Right, 1.0);
    EXPECT_EQ(defaults.Header, 0.5);
    EXPECT_EQ(defaults.Footer, 0.5);

    struct Case {
        const char *stored;
        TExcelPageSetup setup;
    };
    // The first six comma-separated numbers replace all the margins, and a seventh is ignored. The
    // defaults stay if there are fewer than six parts, if a trailing comma leaves only five, or if
    // any part is empty, not a number, uses another separator, or is "inf".
    const Case cases[] = {
        {"2,2,1,1,0.5,0.5", {2, 2, 1, 1, 0.5, 0.5}},
        {"1,2,3,4,5,6,7", {1, 2, 3, 4, 5, 6}},
        {" 2 , 2.5,1,1,0.5,0.25", {2, 2.5, 1, 1, 0.5, 0.25}},
        {"2,2,1,1,0.5", defaults},   // five parts
        {"2,2,1,1,0.5,", defaults},  // a trailing separator is not a sixth part
        {"", defaults},
        {"2,2,1,x,0.5,0.5", defaults},
        {"2,2,1,,0.5,0.5", defaults},
        {"2;2;1;1;0.5;0.5", defaults},
        {"2,2,1,1,0.5,inf", defaults},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pageSetupFrom(QString::fromUtf8(c.stored)), c.setup) << c.stored;
}

TEST(OperationRights, TokensGiveFlagsAndAuditLevels)
{
    struct Case {
        const char *items;
        OperationRights rights;
    };
    // Each plain token sets its own flag. Any "Auditing" token sets the audit flag and appends its
    // digit to the level text in token order, so "Auditing3,Insert" gives level "3". An empty
    // string gives a default-constructed value.
    const Case cases[] = {
        {"Insert,Auditing2", {true, false, true, false, false, "2"}},
        {"Insert,Delete,Auditing1,Auditing2,UnAudit,Print", {true, true, true, true, true, "12"}},
        {"Delete,Print", {false, true, false, false, true, ""}},
        {"UnAudit", {false, false, false, true, false, ""}},
        {"", {}},
        {"Auditing3,Insert", {true, false, true, false, false, "3"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(operationRightsFrom(QString::fromUtf8(c.items)), c.rights) << c.items;

    const OperationRights all = allOperationRights();
    EXPECT_TRUE(all.CanInsert && all.CanDelete && all.CanAudit && all.CanUnAudit && all.CanPrint);
}

TEST(OperationRights, AuditLevelIsItsDigitInTheLevels)
{
    // A level is granted when its digit appears in the level text: "13" grants level 3 but not
    // level 2. Empty text grants no level.
    EXPECT_TRUE(auditLevelGranted(QStringLiteral("2"), 2));
    EXPECT_FALSE(auditLevelGranted(QStringLiteral("2"), 1));
    EXPECT_FALSE(auditLevelGranted(QStringLiteral("2"), 3));
    EXPECT_TRUE(auditLevelGranted(QStringLiteral("13"), 3));
    EXPECT_FALSE(auditLevelGranted(QString(), 1));
}

TEST(MenuRights, GrantedCommandsOnlyAndSysUnchanged)
{
    const QStringList granted = {QStringLiteral("mnuUser"), QStringLiteral("frmCGSH")};
    struct Case {
        const char *user;
        const char *command;
        std::optional<bool> right;
    };
    // The result is `nullopt` when the rule does not govern the command. That happens when the
    // name does not start with a lowercase "mnu" (so "MNUUSER" is not governed) and for the user
    // SYS in any case. Otherwise the result is true only for a granted command, so an ungranted
    // one such as mnuSystemSet gives false.
    const Case cases[] = {
        {"001", "mnuUser", true},
        {"001", "MNUUSER", std::nullopt},  // not a "mnu" name
        {"001", "mnuSystemSet", false},
        {"001", "mnuAcount", false},
        {"001", "mnuPopedom", false},
        {"001", "actChangePassword", std::nullopt},
        {"SYS", "mnuSystemSet", std::nullopt},
        {"sys", "mnuPopedom", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(menuCommandRight(QString::fromUtf8(c.user), granted, QString::fromUtf8(c.command)), c.right)
            << c.user << " " << c.command;
    // Granted names match the command without regard to case, and an empty grant list makes every
    // governed command false.
    EXPECT_EQ(menuCommandRight(QStringLiteral("001"), {QStringLiteral("MNUUSER")}, QStringLiteral("mnuUser")), true);
    EXPECT_EQ(menuCommandRight(QStringLiteral("001"), {}, QStringLiteral("mnuUser")), false);
}

TEST(DepartmentSubtree, WalksUpToTheRootAndStopsAtTopsGapsAndCircles)
{
    //  1 总部 ─┬─ 2 厨房 ── 4 冷菜间
    //          └─ 3 前厅
    //  5 under the deleted 99;  6 with an empty parent;  7 ⇄ 8 a circle;  9 under 7
    const QList<DepartmentLink> departments = {
        {"1", "0"}, {"2", "1"}, {"3", "1"}, {"4", "2"}, {"5", "99"},
        {"6", ""},  {"7", "8"}, {"8", "7"}, {"9", "7"}, {"A", "1"},
    };
    struct Case {
        const char *root;
        QList<int> members;
    };
    // The result holds indexes into `departments`, in ascending order, of the root and of every
    // department whose parent chain reaches it. The root must itself be listed, so "99" gives
    // nothing, and "0" gives nothing even though 1 hangs from it. For 7 the walk stops at the 7⇄8
    // circle and returns indexes 6, 7 and 8.
    const Case cases[] = {
        {"1", {0, 1, 2, 3, 9}},
        {"2", {1, 3}},
        {"4", {3}},
        {"99", {}},  // a deleted department has no subtree; 5 hangs from nothing
        {"5", {4}},
        {"6", {5}},
        {"7", {6, 7, 8}},
        {"a", {9}},  // compared as text without regard to case
        {"", {}},
        {"0", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(departmentSubtreeMembers(departments, QString::fromUtf8(c.root)), c.members) << c.root;
}

TEST(ItemAttributes, CaptionsThatAreSetOnly)
{
    // A caption at position i (0-based) becomes key "HP_SX" + (i+1), mapped to code "SX" + (i+1)
    // and the caption. Empty captions are skipped. The code string puts a comma before each code,
    // and all-empty captions give an empty string and an empty map.
    const QStringList captions = {QStringLiteral("颜色"), QString(), QStringLiteral("产地"), QString(), QString()};
    const QMap<QString, ItemAttribute> attributes = itemAttributesFrom(captions);
    ASSERT_EQ(attributes.size(), 2);
    EXPECT_EQ(attributes.value(QStringLiteral("HP_SX1")),
              (ItemAttribute{QStringLiteral("SX1"), QStringLiteral("颜色")}));
    EXPECT_EQ(attributes.value(QStringLiteral("HP_SX3")),
              (ItemAttribute{QStringLiteral("SX3"), QStringLiteral("产地")}));
    EXPECT_EQ(itemAttributeCodesFrom(captions), QStringLiteral(",SX1,SX3"));
    EXPECT_EQ(itemAttributeCodesFrom(QStringList(5, QString())), QString());
    EXPECT_TRUE(itemAttributesFrom(QStringList(5, QString())).isEmpty());
}

}  // namespace
