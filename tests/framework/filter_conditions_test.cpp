/*
 * Tests the filter-condition layer from the smallest piece up. conditionHolds judges one typed
 * condition against one operand, which is a type name, a raw value and a display text. The suite
 * also covers the operators offered per field type, the semicolon line format that stores
 * conditions and reads them back, and conditionsHold folding a list left to right through a
 * field-lookup callback. It then checks FilterMemory keeping lines per key, and filterPredicate
 * applied to a ClientDataSet opened through a server fixture. The parameterised cases pair each
 * operand with an operator, typed text and expected outcome.
 */
#include "client/framework/filter_conditions.h"

#include "client/data/formats.h"

#include "tests/support/server_fixture.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace zq::client;

namespace {

// Every literal in these tests goes through q, so Chinese text is read as UTF-8.
QString q(const char *text) { return QString::fromUtf8(text); }

// The field name is irrelevant to conditionHolds because the operand is handed over directly, so
// tests of a single condition rely on the defaults "F" and And.
FilterCondition cond(FilterOperator op, const char *value, FilterLink link = FilterLink::And, const char *field = "F")
{
    // Brace order is link, field, operator, value; the round-trip test compares whole conditions
    // with ==, so this order must match FilterCondition's members.
    return FilterCondition{link, q(field), op, q(value)};
}

// --- one condition against one value -------------------------------------------------------------

struct OperandCase {
    // Label streamed after a failed expectation, so a failing row in a Values list can be told
    // apart.
    const char *what;
    // Field type name; per the cases below, it decides whether the comparison is numeric, Boolean,
    // textual or by date.
    const char *type;
    // Raw stored value; an invalid QVariant stands for a null field.
    QVariant value;
    const char *text;  // display text
    FilterOperator op;
    // Text the user typed as the condition value, parsed according to the operand's type.
    const char *typed;
    // Expected result of conditionHolds.
    bool holds;
};

class ConditionCase : public ::testing::TestWithParam<OperandCase> {};

TEST_P(ConditionCase, Holds)
{
    const OperandCase &c = GetParam();
    const FilterOperand operand{q(c.type), c.value, q(c.text)};
    // The operand's display text is passed along too, because the text and coded cases compare
    // against it rather than the raw value.
    EXPECT_EQ(conditionHolds(cond(c.op, c.typed), operand), c.holds) << c.what;
}

using Op = FilterOperator;

// Worked example: 85 > 100 is false numerically, although "85" sorts after "100" as text. Typed
// "1,234" with a group separator reads as 1234, and a null numeric reads as 0. A typed value that
// is no number fails every operator, NotEqual included.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ConditionCase,
    ::testing::Values(
        // Numbers compare as numbers, never as their display text.
        OperandCase{"85 is not greater than 100", "Float", 85.0, "85", Op::Greater, "100", false},
        OperandCase{"85 is less than 100", "Float", 85.0, "85", Op::Less, "100", true},
        OperandCase{"integer 85 < 100", "Integer", qint64(85), "85", Op::Less, "100", true},
        OperandCase{"1234 equals typed 1,234", "Float", 1234.0, "1,234", Op::Equal, "1,234", true},
        OperandCase{"1234 >= typed 1,234", "Integer", qint64(1234), "1,234", Op::GreaterOrEqual, "1,234", true},
        OperandCase{"2.5 equals 2.50", "Decimal", 2.5, "2.5", Op::Equal, "2.50", true},
        OperandCase{"decimal held as text", "Decimal", QVariant(q("12.30")), "12.3", Op::Greater, "9.9", true},
        OperandCase{"null counts as 0", "Float", QVariant(), "", Op::Equal, "0", true},
        OperandCase{"null below 1", "AutoInc", QVariant(), "", Op::Less, "1", true},
        OperandCase{"not equal", "SmallInt", qint64(3), "3", Op::NotEqual, "4", true},
        OperandCase{"blanks around typed number", "Float", 7.0, "7", Op::LessOrEqual, " 7 ", true},
        OperandCase{"unreadable value: not equal fails too", "Float", 7.0, "7", Op::NotEqual, "abc", false},
        OperandCase{"unreadable value: equal fails", "Integer", qint64(7), "7", Op::Equal, "seven", false}));

// Null reads as false, and the typed word is matched without regard to case. "0" reads as false,
// while any other text that is not a false word, such as a Chinese character, counts as true.
INSTANTIATE_TEST_SUITE_P(
    Booleans, ConditionCase,
    ::testing::Values(OperandCase{"false equals False", "Boolean", qint64(0), "False", Op::Equal, "False", true},
                      OperandCase{"true is not False", "Boolean", qint64(1), "True", Op::Equal, "False", false},
                      OperandCase{"null is false", "Boolean", QVariant(), "", Op::Equal, "False", true},
                      OperandCase{"case of the value ignored", "Boolean", qint64(1), "True", Op::Equal, "true", true},
                      OperandCase{"text that is no Boolean counts as true", "Boolean", qint64(1), "True", Op::Equal,
                                  "是", true},
                      OperandCase{"0 reads as false", "Boolean", qint64(0), "False", Op::Equal, "0", true},
                      OperandCase{"not equal", "Boolean", qint64(0), "False", Op::NotEqual, "True", true}));

// Equality and BeginsWith are case-sensitive. A Text field holding digits still compares as text,
// so "85" > "100". The display text is trimmed before comparing. The "Unknown" case passes raw
// value 2 but matches on its display text, so fields of unlisted type use what the grid shows.
INSTANTIATE_TEST_SUITE_P(
    Texts, ConditionCase,
    ::testing::Values(
        // One fixed collation: alphabetical with lower case first, Chinese by pinyin.
        OperandCase{"a before B", "Text", QVariant(q("a")), "a", Op::Less, "B", true},
        OperandCase{"lower case before upper", "Text", QVariant(q("a")), "a", Op::Less, "A", true},
        OperandCase{"case-sensitive equality", "Text", QVariant(q("abc")), "abc", Op::Equal, "ABC", false},
        OperandCase{"li before zhang", "Text", QVariant(q("李四")), "李四", Op::Less, "张三", true},
        OperandCase{"text of digits compares as text", "Text", QVariant(q("85")), "85", Op::Greater, "100", true},
        OperandCase{"display text trimmed", "Text", QVariant(q(" x ")), " x ", Op::Equal, "x", true},
        OperandCase{"begins with", "Text", QVariant(q("张三丰")), "张三丰", Op::BeginsWith, "张三", true},
        OperandCase{"begins with is case-sensitive", "Text", QVariant(q("Abc")), "Abc", Op::BeginsWith, "ab", false},
        OperandCase{"does not begin with", "Text", QVariant(q("张三丰")), "张三丰", Op::NotBeginsWith, "三", true},
        OperandCase{"ends with", "Text", QVariant(q("A01")), "A01", Op::EndsWith, "01", true},
        OperandCase{"value longer than the text", "Text", QVariant(q("A1")), "A1", Op::EndsWith, "xA1", false},
        OperandCase{"does not end with", "Text", QVariant(q("A01")), "A01", Op::NotEndsWith, "02", true},
        OperandCase{"contains", "Memo", QVariant(q("靠窗的桌子")), "靠窗的桌子", Op::Contains, "窗", true},
        OperandCase{"does not contain", "Text", QVariant(q("abc")), "abc", Op::NotContains, "B", true},
        OperandCase{"display text of a coded field", "Unknown", QVariant(2), "服务/劳务", Op::Contains, "劳务", true}));

// A typed date without a time means midnight of that day. "2005-9-30" is parsed as a date, so
// October 1 is greater even though "2005-10" sorts before "2005-9" as text. Null comes before any
// date, and an unparseable typed date fails even NotEqual.
INSTANTIATE_TEST_SUITE_P(
    Dates, ConditionCase,
    ::testing::Values(OperandCase{"same day at midnight", "DateTime", QVariant(q("2005-03-07 00:00:00")), "2005-03-07",
                                  Op::Equal, "2005-03-07", true},
                      OperandCase{"later in the day is greater", "DateTime", QVariant(q("2005-03-07 12:30:00")),
                                  "2005-03-07 12:30:00", Op::Greater, "2005-03-07", true},
                      OperandCase{"date order, not text order", "DateTime", QVariant(q("2005-10-01 00:00:00")),
                                  "2005-10-01", Op::Greater, "2005-9-30", true},
                      OperandCase{"null before every date", "DateTime", QVariant(), "", Op::Less, "1900-01-01", true},
                      OperandCase{"unreadable date", "DateTime", QVariant(q("2005-03-07 00:00:00")), "2005-03-07",
                                  Op::NotEqual, "yesterday", false}));

// --- operators by field type ---------------------------------------------------------------------

TEST(FilterOperators, OfferedByFieldType)
{
    // Field type name and the number of operators expected for it.
    const struct {
        const char *type;
        int count;
    } cases[] = {
        {"Integer", 6},  {"SmallInt", 6}, {"AutoInc", 6}, {"Float", 6}, {"Decimal", 6},  {"Currency", 6},
        {"DateTime", 6}, {"Date", 6},     {"Time", 6},    {"Bytes", 6}, {"Boolean", 2},  {"Graphic", 0},
        {"Guid", 0},     {"Text", 12},    {"Memo", 12},   {"Blob", 12}, {"Unknown", 12},
    };
    // Boolean gets only two operators, and Graphic and Guid get none. The text-like types, Unknown
    // included, get all twelve.
    for (const auto &c : cases) {
        const QVector<FilterOperator> ops = filterOperatorsForType(q(c.type));
        ASSERT_EQ(ops.size(), c.count) << c.type;
        // Operators are returned in code order 0..count-1. Each type's list is therefore a prefix
        // of the full enum, and the enum's integer values are the codes written into stored lines.
        for (int code = 0; code < c.count; ++code)
            EXPECT_EQ(static_cast<int>(ops.at(code)), code) << c.type;
    }
    // Captions are the Chinese labels shown in the filter window and reused in its line texts.
    EXPECT_EQ(filterOperatorCaption(FilterOperator::GreaterOrEqual), q("大于或等于"));
    EXPECT_EQ(filterOperatorCaption(FilterOperator::NotBeginsWith), q("并非起始于"));
    EXPECT_EQ(filterOperatorCaption(FilterOperator::NotContains), q("不包含"));
}

// --- stored lines ---------------------------------------------------------------------------------

TEST(FilterLines, RoundTripKeepsEveryPartAndSemicolonsInTheValue)
{
    // The second value contains a semicolon and the third is empty, the two awkward cases for the
    // line format.
    const QVector<FilterCondition> conditions = {
        {FilterLink::And, q("iCardMoney"), FilterOperator::Greater, q("100")},
        {FilterLink::Or, q("VIPName"), FilterOperator::Contains, q("a;b")},
        {FilterLink::And, q("VIPAdress"), FilterOperator::Equal, q("")},
    };
    // Each line is link;field;operator code;value; with link 0 for And and 1 for Or. The operator
    // code is the enum's integer, for example Greater 2 and Contains 10.
    const QStringList lines = filterLines(conditions);
    EXPECT_EQ(lines.at(0), q("0;iCardMoney;2;100;"));
    // The value "a;b" is written unescaped. Reading it back must take everything between the third
    // semicolon and the final one, which is why the round trip at the end still compares equal.
    EXPECT_EQ(lines.at(1), q("1;VIPName;10;a;b;"));
    // An empty value still ends with its own semicolon, giving two in a row.
    EXPECT_EQ(lines.at(2), q("0;VIPAdress;0;;"));
    EXPECT_EQ(filterConditions(lines), conditions);
}

TEST(FilterLines, LinesThatAreNoConditionsAreLeftOut)
{
    // Rejected in turn: empty text, no value part, link 2, operator 12, empty field, non-numeric
    // link, and a line that ends right after the operator. Compare the last with
    // "0;VIPAdress;0;;", which is accepted.
    for (const char *bad : {"", "0;MC;0", "2;MC;0;x;", "0;MC;12;x;", "0;;0;x;", "x;MC;0;x;", "0;MC;0;"})
        EXPECT_FALSE(FilterCondition::fromLine(q(bad))) << bad;
    // filterConditions drops unreadable lines and keeps the readable ones.
    EXPECT_EQ(filterConditions({q("junk"), q("1;MC;6;A;")}).size(), 1);
}

// --- left to right ----------------------------------------------------------------------------------

TEST(FilterEvaluation, ReadsConditionsLeftToRightWithoutPrecedence)
{
    // Three conditions whose values are given directly: field "A", "B", "C" hold when the row's
    // value for them is "1".
    const auto run = [](const char *links, const char *truths) {
        // Builds conditions A, B and C from the link characters; any character but '|' means And.
        QVector<FilterCondition> conditions;
        for (int i = 0; i < 3; ++i) {
            const FilterLink link = links[i] == '|' ? FilterLink::Or : FilterLink::And;
            conditions.append({link, QString(QChar('A' + i)), FilterOperator::Equal, q("1")});
        }
        // The lookup turns the field letter into an index into truths and returns Integer 0 or 1.
        // Equal "1" therefore holds exactly when that truth character is '1'.
        return conditionsHold(conditions, [&](const QString &field) -> std::optional<FilterOperand> {
            const int at = field.at(0).unicode() - 'A';
            return FilterOperand{q("Integer"), qint64(truths[at] == '1'), {}};
        });
    };
    // A or B and C is ((A or B) and C): A true with C false fails, which precedence would pass.
    EXPECT_FALSE(run(" |&", "100"));
    // (1 or 0) and 1 is true.
    EXPECT_TRUE(run(" |&", "101"));
    EXPECT_TRUE(run(" |&", "011"));
    // (0 or 0) and 1 is false.
    EXPECT_FALSE(run(" |&", "001"));
    // A and B or C is ((A and B) or C).
    EXPECT_TRUE(run(" &|", "001"));
    // (1 and 0) or 0 is false.
    EXPECT_FALSE(run(" &|", "100"));
    // The link of the first condition is ignored.
    EXPECT_TRUE(run("|&&", "111"));
    // 0 and 1 and 1 is false: the leading '|' has no effect.
    EXPECT_FALSE(run("|&&", "011"));
}

TEST(FilterEvaluation, NoConditionsPassAndAnUnknownFieldFails)
{
    // An empty list passes without consulting the lookup.
    EXPECT_TRUE(conditionsHold({}, [](const QString &) { return std::optional<FilterOperand>(); }));
    // A lookup that returns no operand makes the condition fail, even with NotEqual.
    EXPECT_FALSE(conditionsHold({cond(FilterOperator::NotEqual, "x")},
                                [](const QString &) { return std::optional<FilterOperand>(); }));
}

TEST(FilterEvaluation, StopsAtTheFirstDecidingLink)
{
    // Counts lookups, so the test can see which conditions were evaluated.
    int asked = 0;
    const auto count = [&](const QString &) -> std::optional<FilterOperand> {
        ++asked;
        return FilterOperand{q("Integer"), qint64(1), {}};
    };
    // true, then "or": decided without looking at the second.
    EXPECT_TRUE(
        conditionsHold({cond(FilterOperator::Equal, "1"), cond(FilterOperator::Equal, "2", FilterLink::Or)}, count));
    // The first condition holds (1 = 1) and the next link is Or, so the result is fixed and the
    // second field is never looked up.
    EXPECT_EQ(asked, 1);
}

// --- memory -----------------------------------------------------------------------------------------

TEST(FilterMemoryTest, KeepsLinesPerDataSetAndForgetsAnEmptyList)
{
    FilterMemory memory;
    // The key joins the two names with a dot.
    const QString key = FilterMemory::keyFor(q("Data"), q("VIP"));
    EXPECT_EQ(key, q("Data.VIP"));
    memory.store(key, {q("0;VIPName;10;张;")});
    memory.store(FilterMemory::keyFor(q("Data"), q("Hp")), {q("0;PM;6;红;")});
    EXPECT_EQ(memory.conditions(key).size(), 1);
    EXPECT_EQ(memory.conditions(key).first().value, q("张"));
    // Storing an empty list removes the key rather than keeping an empty entry, while the other
    // key stays.
    memory.store(key, {});
    EXPECT_FALSE(memory.contains(key));
    EXPECT_TRUE(memory.contains(q("Data.Hp")));
}

// --- over a dataset served by the server -------------------------------------------------------------

class FilterOverDataSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server must have started before any connection is tried.
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        connection = fx.connectLoggedIn();
        ASSERT_TRUE(connection);
        // Members: card money, name, address, closed flag.
        const struct {
            int id;
            double money;
            const char *name;
            const char *address;
            int closed;
        } rows[] = {
            {1, 85, "王一", "北京", 0},   {2, 150, "王二", "上海", 0}, {3, 20, "李三X", "上海", 1},
            {4, 1234, "赵四", "上海", 0}, {5, 30, "钱五", "上海", 1},  {6, 500, "孙X六", "北京", 0},
        };
        for (const auto &r : rows) {
            // Inserts through named parameters bound from the row.
            auto reply =
                connection->execute(q("pTmp"),
                                    q("insert into VIP (ID, VIPCardID, VIPName, VIPAdress, iCardMoney, IsClose) "
                                      "values (:id, :card, :name, :address, :money, :closed)"),
                                    {{q("id"), r.id},
                                     {q("card"), QString::number(r.id)},
                                     {q("name"), q(r.name)},
                                     {q("address"), q(r.address)},
                                     {q("money"), r.money},
                                     {q("closed"), r.closed}});
            ASSERT_TRUE(reply.ok) << reply.error.toStdString();
        }
        // The dataset is named "VIP", which later tests use as the second part of memory keys.
        members = std::make_unique<ClientDataSet>(q("VIP"), connection.get(), q("pVIP"));
        // This numeric format makes 1234 display as "1,234", which the amounts test asserts before
        // filtering.
        members->setNumericDisplayFormat(QString::fromUtf16(kNumericDisplayFormat));
        // Ordering by ID keeps visibleNames in insertion order, so lists can be compared directly.
        members->setCommandText(q("select * from VIP order by ID"));
        members->open();
    }

    // recordCount and valueAt see only rows that pass the current filter, as the last test shows
    // with a count of 0.
    QStringList visibleNames()
    {
        QStringList names;
        for (int row = 0; row < members->recordCount(); ++row)
            names.append(members->valueAt(row, members->fieldIndex(q("VIPName"))).toString());
        return names;
    }

    zq::test::ServerFixture fx;
    std::unique_ptr<zq::ClientConnection> connection;
    std::unique_ptr<ClientDataSet> members;
};

TEST_F(FilterOverDataSet, ThreeConditionsAreReadLeftToRight)
{
    // ((money > 100) or (name contains X)) and (address = 上海)
    members->setFilter(filterPredicate(*members,
                                       {{FilterLink::And, q("iCardMoney"), FilterOperator::Greater, q("100")},
                                        {FilterLink::Or, q("VIPName"), FilterOperator::Contains, q("X")},
                                        {FilterLink::And, q("VIPAdress"), FilterOperator::Equal, q("上海")}}));
    // Trace: 王二 (150, 上海) and 李三X (X, 上海) pass, as does 赵四 (1234, 上海). 孙X六 is in 北京, while 钱五 (30)
    // has no X and 王一 (85) is in 北京.
    EXPECT_EQ(visibleNames(), (QStringList{q("王二"), q("李三X"), q("赵四")}));
}

TEST_F(FilterOverDataSet, AmountsCompareAsNumbersWhateverTheirDisplayText)
{
    ASSERT_EQ(members->displayText(3, members->fieldIndex(q("iCardMoney"))), q("1,234"));
    members->setFilter(filterPredicate(*members, {{FilterLink::And, q("iCardMoney"), FilterOperator::Less, q("100")}}));
    // Below 100 are 85, 20 and 30.
    EXPECT_EQ(visibleNames(), (QStringList{q("王一"), q("李三X"), q("钱五")}));
    members->setFilter(
        filterPredicate(*members, {{FilterLink::And, q("iCardMoney"), FilterOperator::Equal, q("1,234")}}));
    // The typed "1,234" equals the stored 1234, whatever the display text.
    EXPECT_EQ(visibleNames(), QStringList{q("赵四")});
}

TEST_F(FilterOverDataSet, BooleanConditionPassesExactlyTheMatchingRows)
{
    members->setFilter(filterPredicate(*members, {{FilterLink::And, q("IsClose"), FilterOperator::Equal, q("False")}}));
    // Rows whose IsClose is 0.
    EXPECT_EQ(visibleNames(), (QStringList{q("王一"), q("王二"), q("赵四"), q("孙X六")}));
    members->setFilter(filterPredicate(*members, {{FilterLink::And, q("IsClose"), FilterOperator::Equal, q("True")}}));
    EXPECT_EQ(visibleNames(), (QStringList{q("李三X"), q("钱五")}));
}

TEST_F(FilterOverDataSet, ConditionOnAFieldTheDataSetLacksPassesNoRow)
{
    members->setFilter(
        filterPredicate(*members, {{FilterLink::And, q("NoSuchField"), FilterOperator::NotEqual, q("x")}}));
    // A field the dataset lacks yields no operand, so every row fails.
    EXPECT_EQ(members->recordCount(), 0);
}

}  // namespace
