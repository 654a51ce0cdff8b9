// The grouping model over a plain table model: groups in value order, rows in table order inside
// them, counts and sums per group and in the total row, nested levels, and following the table.
#include "client/queries/grouping_model.h"

#include <gtest/gtest.h>

#include <QStandardItemModel>

using zq::client::GroupingProxyModel;

namespace {

// Builds QStrings from UTF-8 literals, since the headers and captions compared below hold Chinese
// text.
QString q(const char *text) { return QString::fromUtf8(text); }

// Stored values go under this role and the formatted texts under the display role; SetUp hands
// this role to the proxy with setValueRole.
constexpr int kValueRole = Qt::UserRole + 1;

struct Sale {
    const char *day;
    const char *dish;
    double amount;  // < 0: no value
};

// Columns: day, dish, amount; the value role holds the stored values, the display the texts.
void fill(QStandardItemModel &model, std::initializer_list<Sale> sales)
{
    // Clearing first drops both the rows and the header labels, so a second fill does not append
    // to the previous table.
    model.clear();
    model.setHorizontalHeaderLabels({q("日期"), q("菜品"), q("金额")});
    for (const Sale &sale : sales) {
        QList<QStandardItem *> row;
        for (const char *text : {sale.day, sale.dish}) {
            auto *item = new QStandardItem(q(text));
            item->setData(q(text), kValueRole);
            row << item;
        }
        // A negative amount gives an empty text and an invalid value, so the cell has no value
        // rather than zero; 76 becomes the text "76.00" and the double 76.
        auto *amount = new QStandardItem(sale.amount < 0 ? QString() : QString::number(sale.amount, 'f', 2));
        amount->setData(sale.amount < 0 ? QVariant() : QVariant(sale.amount), kValueRole);
        row << amount;
        model.appendRow(row);
    }
}

// A group row's caption and its rows' dishes.
QString caption(const GroupingProxyModel &groups, const QModelIndex &group) { return groups.data(group).toString(); }

// Reads column 1 of every child row under the given group, in the proxy's order.
QStringList dishesUnder(const GroupingProxyModel &groups, const QModelIndex &group)
{
    QStringList dishes;
    for (int r = 0; r < groups.rowCount(group); ++r)
        dishes << groups.data(groups.index(r, 1, group)).toString();
    return dishes;
}

// Each test starts from five sales over two days, the last one without an amount, with column 2
// summed; no column is grouped until a test adds one.
class GroupingModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fill(m_table,
             {{"2005-03-08", "米饭", 2},
              {"2005-03-07", "红烧肉", 76},
              {"2005-03-08", "可乐", 10},
              {"2005-03-07", "米饭", 16},
              {"2005-03-07", "红烧肉", -1}});
        m_groups.setSourceModel(&m_table);
        m_groups.setValueRole(kValueRole);
        m_groups.setSumColumns({2});
    }

    QStandardItemModel m_table;
    GroupingProxyModel m_groups;
};

// Without group columns the proxy maps each table row to the same row and column, in both
// directions.
TEST_F(GroupingModelTest, WithoutGroupsEveryRowIsTopLevelInTableOrder)
{
    ASSERT_EQ(m_groups.rowCount(), 5);
    EXPECT_EQ(m_groups.columnCount(), 3);
    for (int r = 0; r < 5; ++r) {
        const QModelIndex row = m_groups.index(r, 1);
        EXPECT_FALSE(m_groups.isGroup(row));
        EXPECT_EQ(m_groups.mapToSource(row), m_table.index(r, 1));
        EXPECT_EQ(m_groups.mapFromSource(m_table.index(r, 1)), row);
        // An ungrouped row has no children, so the proxy stays flat.
        EXPECT_EQ(m_groups.rowCount(m_groups.index(r, 0)), 0);
    }
    EXPECT_EQ(m_groups.headerData(2, Qt::Horizontal).toString(), q("金额"));
}

TEST_F(GroupingModelTest, GroupsComeInValueOrderWithCountsAndSums)
{
    // Grouping by day puts table rows 1, 3 and 4 under 2005-03-07 and rows 0 and 2 under
    // 2005-03-08.
    m_groups.addGroupColumn(0);
    ASSERT_EQ(m_groups.rowCount(), 2);
    const QModelIndex first = m_groups.index(0, 0);
    const QModelIndex second = m_groups.index(1, 0);
    ASSERT_TRUE(m_groups.isGroup(first));
    EXPECT_EQ(caption(m_groups, first), q("日期: 2005-03-07 (3)"));
    EXPECT_EQ(caption(m_groups, second), q("日期: 2005-03-08 (2)"));
    EXPECT_EQ(m_groups.rowsUnder(first), 3);
    // Rows keep the table's order inside their group; an empty amount adds nothing.
    EXPECT_EQ(dishesUnder(m_groups, first), (QStringList{q("红烧肉"), q("米饭"), q("红烧肉")}));
    // Group sums come from the value role: 76 + 16 + nothing = 92 and 2 + 10 = 12; with no sum
    // formatter set here they read "92" and "12".
    EXPECT_EQ(m_groups.data(m_groups.index(0, 2)).toString(), q("92"));
    EXPECT_EQ(m_groups.data(m_groups.index(1, 2)).toString(), q("12"));
    // A group row has no data in a column that is not summed, and no table row to map to.
    EXPECT_FALSE(m_groups.data(m_groups.index(0, 1)).isValid());
    EXPECT_FALSE(m_groups.mapToSource(first).isValid());
    // A table row under its group maps back to the table's row.
    const QModelIndex rice = m_groups.index(1, 1, first);
    // Index 1 under the first group is the second of table rows 1, 3 and 4, that is table row 3.
    EXPECT_EQ(m_groups.mapToSource(rice), m_table.index(3, 1));
    EXPECT_EQ(m_groups.parent(rice), first);
    EXPECT_EQ(m_groups.mapFromSource(m_table.index(3, 1)), rice);
}

TEST_F(GroupingModelTest, ASecondColumnGroupsWithinTheFirstAndTheTotalSumsEverything)
{
    m_groups.setTotalLabel(q("合计"));
    // The formatter turns each sum into text with two decimals, so 76 shows as "76.00".
    m_groups.setSumFormatter([](int, const zq::client::Decimal &sum) { return sum.text(2); });
    m_groups.setGroupColumns({0, 1, 0});  // a column given twice groups once
    EXPECT_EQ(m_groups.groupColumns(), (QVector<int>{0, 1}));
    // Two day groups, then the total row labelled by setTotalLabel.
    ASSERT_EQ(m_groups.rowCount(), 3);  // two days and the total
    const QModelIndex day = m_groups.index(0, 0);
    ASSERT_EQ(m_groups.rowCount(day), 2);
    // Within 2005-03-07 the dishes come in value order, 米饭 before 红烧肉; 红烧肉 counts its row without
    // an amount, so it holds 2 rows but sums to 76.
    EXPECT_EQ(caption(m_groups, m_groups.index(0, 0, day)), q("菜品: 米饭 (1)"));
    EXPECT_EQ(caption(m_groups, m_groups.index(1, 0, day)), q("菜品: 红烧肉 (2)"));
    EXPECT_EQ(m_groups.data(m_groups.index(1, 2, day)).toString(), q("76.00"));
    EXPECT_EQ(m_groups.rowsUnder(m_groups.index(1, 0, day)), 2);

    const QModelIndex total = m_groups.index(2, 0);
    EXPECT_TRUE(m_groups.isTotal(total));
    EXPECT_FALSE(m_groups.isGroup(total));
    EXPECT_EQ(m_groups.data(total).toString(), q("合计"));
    // The total adds every amount: 2 + 76 + 10 + 16 = 104.
    EXPECT_EQ(m_groups.data(m_groups.index(2, 2)).toString(), q("104.00"));

    m_groups.removeGroupColumn(0);
    // With only the dish column left, the three dishes become top-level groups, 可乐 first in value
    // order.
    ASSERT_EQ(m_groups.rowCount(), 4);  // three dishes and the total
    EXPECT_EQ(caption(m_groups, m_groups.index(0, 0)), q("菜品: 可乐 (1)"));
}

TEST_F(GroupingModelTest, NumbersGroupByValueAndNullsComeFirst)
{
    // Grouping on the amount compares the stored doubles, so 10.00 follows 2.00 instead of
    // preceding it as text would; the row without an amount forms the first group with an empty
    // value in its caption.
    m_groups.addGroupColumn(2);
    ASSERT_EQ(m_groups.rowCount(), 5);
    QStringList order;
    for (int r = 0; r < m_groups.rowCount(); ++r)
        order << caption(m_groups, m_groups.index(r, 0));
    EXPECT_EQ(order,
              (QStringList{q("金额:  (1)"), q("金额: 2.00 (1)"), q("金额: 10.00 (1)"), q("金额: 16.00 (1)"),
                           q("金额: 76.00 (1)")}));
}

TEST_F(GroupingModelTest, ChangesToTheTableRegroup)
{
    m_groups.addGroupColumn(0);
    int resets = 0;
    // Connected after grouping, so only resets caused by the table changes below are counted.
    QObject::connect(&m_groups, &QAbstractItemModel::modelReset, [&] { ++resets; });
    // The value role is set only after appendRow; the checks below expect the proxy to have taken
    // in those later changes too, with 2005-03-06 now the first group and its sum 5.
    m_table.appendRow({new QStandardItem(q("2005-03-06")), new QStandardItem(q("茶")), new QStandardItem(q("5"))});
    m_table.item(5, 0)->setData(q("2005-03-06"), kValueRole);
    m_table.item(5, 2)->setData(5.0, kValueRole);
    EXPECT_GT(resets, 0);
    ASSERT_EQ(m_groups.rowCount(), 3);
    EXPECT_EQ(caption(m_groups, m_groups.index(0, 0)), q("日期: 2005-03-06 (1)"));
    EXPECT_EQ(m_groups.data(m_groups.index(0, 2)).toString(), q("5"));

    // Removing every table row leaves no groups; detaching the source then leaves neither rows nor
    // columns.
    m_table.removeRows(0, m_table.rowCount());
    EXPECT_EQ(m_groups.rowCount(), 0);
    m_groups.setSourceModel(nullptr);
    EXPECT_EQ(m_groups.rowCount(), 0);
    EXPECT_EQ(m_groups.columnCount(), 0);
}

}  // namespace
