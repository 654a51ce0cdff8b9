// The condition a query window adds to its statement: which filters count, how the member keys
// are checked, what is bound, and the date range.
#include "client/data/client_dataset.h"
#include "client/queries/report_conditions.h"
#include "client/queries/statements.h"

#include <gtest/gtest.h>

using namespace zq::client;

namespace {

// Builds a QString from a UTF-8 literal, so the Chinese source text compares equal to the strings
// the code under test produces.
QString q(const char *text) { return QString::fromUtf8(text); }

// Filters covering one whole month with no dish, type or member chosen, so only the two date
// clauses appear unless a test sets more.
ReportFilters march()
{
    ReportFilters filters;
    filters.from = QDate(2005, 3, 1);
    filters.to = QDate(2005, 3, 31);
    return filters;
}

// Stands in for the type table. Only "热菜" maps to key 2 and every other name gives nullopt. When a
// counter is passed, each call increments it, so a test can check whether the lookup was asked and
// how often.
TypeKeyLookup types(int *asked = nullptr)
{
    return [asked](const QString &name) -> std::optional<qint64> {
        if (asked)
            ++*asked;
        if (name == QStringLiteral("热菜"))
            return 2;
        return std::nullopt;
    };
}

TEST(ReportConditions, DatesAloneOrWithTheFromDate)
{
    // The boolean decides whether the lower bound is written; with false only the upper bound
    // remains. Dates are inlined in the Jet #...# form rather than bound, which is why no
    // parameters appear.
    EXPECT_EQ(reportCondition(march(), true, types()).text, q(" and M.RQ >=#2005-03-01#  and M.RQ <=#2005-03-31# "));
    EXPECT_EQ(reportCondition(march(), false, types()).text, q(" and M.RQ <=#2005-03-31# "));
    EXPECT_TRUE(reportCondition(march(), true, types()).params.isEmpty());
}

TEST(ReportConditions, MemberKeysAreReadAsNumbersAndWrittenAgain)
{
    // Each case pairs the member names with the key hint. The expected member clause, when there
    // is one, comes before the date clauses in the text.
    struct Case {
        const char *names;
        const char *keys;
        const char *condition;  // null: no member condition
    };
    // Spaces and leading zeros are accepted and the keys rewritten as "(1,2)", and a bare "7" gets
    // its parentheses. When the names are "所有" or empty the clause is skipped and the key text is
    // never parsed, so even the malformed last hint raises nothing.
    const Case cases[] = {
        {"张三,李四", "(1,2)", " and M.VIPName in (select V.VIPName from VIP V where V.Id in (1,2))"},
        {"张三,李四", " ( 1 , 02 ) ", " and M.VIPName in (select V.VIPName from VIP V where V.Id in (1,2))"},
        {"张三", "7", " and M.VIPName in (select V.VIPName from VIP V where V.Id in (7))"},
        {"所有", "(0)", nullptr},
        {"", "(1)", nullptr},
        {"所有", "1) or 1=1 --", nullptr},  // "所有" never narrows, whatever the hint says
    };
    for (const Case &c : cases) {
        ReportFilters filters = march();
        filters.members = MemberChoiceText{q(c.names), q(c.keys)};
        const QString text = reportCondition(filters, true, types()).text;
        const QString dates = q(" and M.RQ >=#2005-03-01#  and M.RQ <=#2005-03-31# ");
        EXPECT_EQ(text, c.condition ? q(c.condition) + dates : dates) << c.keys;
    }
}

TEST(ReportConditions, MemberKeysThatAreNotNumbersAreRefused)
{
    // Each of these fails: unclosed or extra text, an empty item, a decimal, a sign, full-width
    // digits, and a value beyond qint64. reportCondition throws DataError with the one user
    // message, and memberKeys returns no value for the same text.
    for (const char *keys : {"(1) or 1=1", "(1,2", "1);delete from VIP;--", "(1,,2)", "()", "", "(1.5)", "(-1)", "(１)",
                             "(99999999999999999999999)"}) {
        ReportFilters filters = march();
        filters.members = MemberChoiceText{q("张三"), q(keys)};
        try {
            reportCondition(filters, true, types());
            ADD_FAILURE() << "accepted " << keys;
        } catch (const DataError &error) {
            EXPECT_EQ(error.message(), q("会员选择无效，请重新选择！")) << keys;
        }
        EXPECT_FALSE(memberKeys(q(keys)).has_value()) << keys;
    }
    // Keys keep the order they were written in; they are not sorted.
    EXPECT_EQ(memberKeys(q("(3,1,2)")), (QVector<qint64>{3, 1, 2}));
}

TEST(ReportConditions, DishAndTypeAreBound)
{
    ReportFilters filters = march();
    // The dish name carries quotes and is still passed whole, because it is bound as :PM rather
    // than written into the text.
    filters.dish = q("米饭' or '1'='1");
    filters.dishType = q("热菜");
    int asked = 0;
    // The type name is turned into its key through the lookup exactly once. :ItemType appears
    // twice in the text and matches either the line's type or its parent code.
    const ReportCondition condition = reportCondition(filters, true, types(&asked));
    EXPECT_EQ(condition.text,
              q(" and H.PM=:PM and (L.ItemType=:ItemType or L.ParentCode=:ItemType)"
                " and M.RQ >=#2005-03-01#  and M.RQ <=#2005-03-31# "));
    EXPECT_EQ(condition.params.value(q("PM")).toString(), filters.dish.value());
    EXPECT_EQ(condition.params.value(q("ItemType")).toLongLong(), 2);
    EXPECT_EQ(asked, 1);

    // A type no row names binds null (no line has it); "所有" and empty ask nothing.
    filters.dishType = q("海鲜");
    // An unknown type still binds ItemType, with a null value taken from the lookup's nullopt, so
    // the placeholder in the text has something to bind.
    EXPECT_TRUE(reportCondition(filters, true, types()).params.value(q("ItemType")).isNull());
    EXPECT_TRUE(reportCondition(filters, true, types()).params.contains(q("ItemType")));
    // With "所有" or an empty string for both dish and type, neither clause is written, nothing is
    // bound and the lookup is never called.
    for (const char *all : {"所有", ""}) {
        filters.dish = q(all);
        filters.dishType = q(all);
        asked = 0;
        const ReportCondition none = reportCondition(filters, true, types(&asked));
        EXPECT_TRUE(none.params.isEmpty()) << all;
        EXPECT_FALSE(none.text.contains(q("H.PM"))) << all;
        EXPECT_EQ(asked, 0);
    }
}

TEST(ReportConditions, DropDownStatementsByBoxName)
{
    // The statement is chosen by box name without regard to case, and an unknown name yields an
    // empty string. filterApplies is false both for "所有" and for a null string.
    EXPECT_EQ(dropDownStatement(q("CombItem")), queries::kDishNames.sql());
    EXPECT_EQ(dropDownStatement(q("combitemTYPE")), queries::kTypeNames.sql());
    EXPECT_TRUE(dropDownStatement(q("CombOther")).isEmpty());
    EXPECT_TRUE(filterApplies(q("米饭")));
    EXPECT_FALSE(filterApplies(q("所有")));
    EXPECT_FALSE(filterApplies(QString()));
}

}  // namespace
