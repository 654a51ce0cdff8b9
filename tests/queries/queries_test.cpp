// The four business queries against the in-process server: what each shows for bills of every
// outcome, their filters (members by key, dish, dish type one level down), the settled bill's
// lines, the charts, and settling a bill on credit through the checkout dialog.
#include "client/framework/field_binding.h"
#include "client/framework/multi_select.h"
#include "client/frontdesk/frm_cust_jz.h"
#include "client/frontdesk/operations/checkout.h"
#include "client/queries/group_panel.h"
#include "client/queries/report_chart.h"
#include "server/sql/jet_values.h"
#include "tests/queries/queries_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

using namespace zq::client;
using zq::test::q;

namespace {

// The day each window treats as today and the usual search range; later days are derived from it
// with addDays.
const QDate kMarch5(2026, 3, 5);

class QueriesTest : public zq::test::QueriesFixture {
protected:
    // Every test ends by passing a null QDateTime to setClockForTesting, clearing the fixed times
    // the credit tests set.
    void TearDown() override { zq::sql::jet::setClockForTesting(QDateTime()); }

    // The member picker answers with these member keys ticked.
    void pickMembers(QStringList keys)
    {
        // Registers a handler for the next dialog with this caption, so it must be called before
        // the picker is opened. It unticks every entry, then ticks the given keys; a key the
        // picker does not offer fails the test before OK is pressed.
        windows.script(q("请选择会员"), [keys](QDialog &dialog) {
            auto &pick = static_cast<TMultiSelectFrm &>(dialog);
            for (int i = 0; i < pick.list()->count(); ++i)
                pick.list()->item(i)->setCheckState(Qt::Unchecked);
            for (const QString &key : keys) {
                ASSERT_NE(pick.entry(key), nullptr) << key.toStdString();
                pick.entry(key)->setCheckState(Qt::Checked);
            }
            pick.okButton()->click();
        });
    }

    // Scripts the picker to copy every entry's text and close with its exit button instead of OK.
    QStringList memberEntries()
    {
        QStringList names;
        windows.script(q("请选择会员"), [&names](QDialog &dialog) {
            auto &pick = static_cast<TMultiSelectFrm &>(dialog);
            for (int i = 0; i < pick.list()->count(); ++i)
                names << pick.list()->item(i)->text();
            pick.exitButton()->click();
        });
        return names;
    }
};

// ---- daily business

TEST_F(QueriesTest, ADayAddsUpEveryCheckedOutBillAndNothingOfAnOpenOne)
{
    // Four bills: settled 100 with 85 collected, free 40 with nothing collected, one still open
    // whose line of 2 × 32 must not count, and one on the next day.
    bill("CY2026030001", "2026-03-05 12:00:00", "已结账单", 100, 85, 0.85);
    bill("CY2026030002", "2026-03-05 19:00:00", "免费账单", 40, 0);
    bill("CY2026030003", "2026-03-05 20:00:00", "", QVariant(), QVariant());
    line("CY2026030003", 7, 2, 32);
    bill("CY2026030004", "2026-03-06 12:00:00", "已结账单", 50, 50);

    TFrmRptXS_Day daily(context);
    daily.setToday([] { return kMarch5; });
    search(daily, kMarch5, kMarch5);
    ASSERT_EQ(daily.grid()->rowCount(), 1);
    // March 5: receivable 100 + 40 = 140, collected 85; the open bill adds nothing and no credit
    // was settled, so the last column is 0.00.
    EXPECT_EQ(row(*daily.grid(), 0), (QStringList{q("2026-03-05"), q("140.00"), q("85.00"), q("0.00")}));
    EXPECT_EQ(daily.grid()->footerText(0), q("合计"));
    EXPECT_EQ(daily.grid()->footerText(1), q("140.00"));
    EXPECT_EQ(daily.grid()->footerText(2), q("85.00"));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(q("\n")).toStdString();

    // Both days, in order; the chart shows them as the grid does.
    search(daily, kMarch5, kMarch5.addDays(1));
    // The second search widens the range to March 6; the days come in date order.
    EXPECT_EQ(column(*daily.grid(), 0), (QStringList{q("2026-03-05"), q("2026-03-06")}));
    // Receivable over both days: 140 + 50 = 190.
    EXPECT_EQ(daily.grid()->footerText(1), q("190.00"));
    EXPECT_EQ(daily.chart()->categories(), (QStringList{q("2026-03-05"), q("2026-03-06")}));
    ASSERT_EQ(daily.chart()->series().size(), 2);
    EXPECT_EQ(daily.chart()->series().at(0).name, q("应收金额"));
    // The first series holds the receivable per day and the second the collected money, in the
    // grid's day order.
    EXPECT_EQ(daily.chart()->series().at(0).values, (QVector<double>{140, 50}));
    EXPECT_EQ(daily.chart()->series().at(1).values, (QVector<double>{85, 50}));
    EXPECT_TRUE(daily.chart()->summaryText().contains(q("2026-03-05：应收金额 140.00，实收金额 85.00")));
    EXPECT_EQ(daily.chart()->accessibleDescription(), daily.chart()->summaryText());
}

TEST_F(QueriesTest, ABillOnCreditCountsItsMoneyOnTheDayItIsSettled)
{
    run(q("update VIP set iBPile = 0 where ID = 1"));
    // One bill at A01 with lines of 60 and 40, so a receivable of 100.
    zq::test::openBill(data, "CY2026030001", {"A01"}, {{"A01", 60, 1}, {"A01", 40, 1}});
    // Put on credit on 5 March.
    zq::sql::jet::setClockForTesting(QDateTime(kMarch5, QTime(20, 0)));
    // The fixed clock stamps the credit checkout on March 5, and the bill's RQ is moved onto the
    // same day so its receivable lands there.
    run(q("update CY_KDZB set RQ = '2026-03-05 19:00:00' where DJBH = 'CY2026030001'"));
    {
        CheckoutOperation credit(desk);
        credit.load(*CheckoutOperation::requestForTile(desk, zq::test::tableOf(*this, q("A01"))));
        ASSERT_TRUE(credit.setCredit(true));
        ASSERT_EQ(credit.checkOut(), CheckoutResult::CheckedOut);
    }
    TFrmRptXS_Day daily(context);
    daily.setToday([] { return kMarch5; });
    search(daily, kMarch5, kMarch5.addDays(2));
    ASSERT_EQ(daily.grid()->rowCount(), 1);
    // On credit nothing is collected yet: receivable 100, collected 0.
    EXPECT_EQ(row(*daily.grid(), 0), (QStringList{q("2026-03-05"), q("100.00"), q("0.00"), q("0.00")}));

    // Settled on 7 March with the member's ratio 0.9.
    zq::sql::jet::setClockForTesting(QDateTime(kMarch5.addDays(2), QTime(11, 30)));
    {
        CheckoutOperation settle(desk);
        // Settling applies the member's ratio: 100 × 0.9 = 90 to collect, and the credit choice is
        // no longer offered.
        settle.load(CheckoutOperation::requestForCreditBill(q("A01"), q("CY2026030001"), q("张伟"), 0.9));
        EXPECT_FALSE(settle.creditEnabled());
        EXPECT_EQ(settle.amountToCollectText(), q("90"));
        ASSERT_EQ(settle.checkOut(), CheckoutResult::CheckedOut);
    }
    // S2 records the settlement at the fixed clock's time, March 7 11:30.
    EXPECT_EQ(rows(q("select S2 from CY_KDZB where DJBH = 'CY2026030001'")).value(0).value(0).toString(),
              q("2026-03-07 11:30:00"));

    search(daily, kMarch5, kMarch5.addDays(2));
    ASSERT_EQ(daily.grid()->rowCount(), 2);
    // The receivable stays on the day the bill was opened; the money on the day it came.
    EXPECT_EQ(row(*daily.grid(), 0), (QStringList{q("2026-03-05"), q("100.00"), q("0.00"), q("0.00")}));
    // March 6 has no row, as nothing happened on it; March 7 has no receivable, the 90 collected,
    // and the same 90 again in the credit-settled column.
    EXPECT_EQ(row(*daily.grid(), 1), (QStringList{q("2026-03-07"), q("0.00"), q("90.00"), q("90.00")}));
    EXPECT_EQ(daily.grid()->footerText(2), q("90.00"));
    // A range that ends before the settlement shows the day as it was.
    search(daily, kMarch5, kMarch5.addDays(1));
    // Ending on March 6 leaves the settlement out, so March 5 still shows 0 collected and no March
    // 7 row appears.
    EXPECT_EQ(row(*daily.grid(), 0), (QStringList{q("2026-03-05"), q("100.00"), q("0.00"), q("0.00")}));
    EXPECT_EQ(daily.grid()->rowCount(), 1);
    // The columns say what they count.
    EXPECT_TRUE(daily.noteLabel()->text().contains(q("实收金额按收款日期统计")));
    EXPECT_EQ(daily.grid()->column(3).title, q("其中挂账结算"));
}

// ---- settled bills

TEST_F(QueriesTest, SettledBillsListEachCheckedOutBillOnceWhateverMembersShareItsName)
{
    // A second member named 王芳: a join by name would list her bill twice and double the sums.
    zq::test::addMember(data, 5, "80010005", "王芳", 1);
    // Settled at ratio 0.8 for 王芳; 002 is free, 003 on credit for 张伟 at B01, and 004 is still open
    // and stays out of the list.
    bill("CY2026030001", "2026-03-05 12:00:00", "已结账单", 100, 80, 0.8, "王芳");
    bill("CY2026030002", "2026-03-05 13:00:00", "免费账单", 40, 0);
    bill("CY2026030003", "2026-03-05 14:00:00", "挂账账单", 60, 0, 0.857, "张伟", "B01");
    bill("CY2026030004", "2026-03-05 15:00:00", "", QVariant(), QVariant());

    TFrmRptXS_JZD bills(context);
    bills.setToday([] { return kMarch5; });
    // Before any search the group panel is hidden, rows are not grouped and the member box reads
    // 所有.
    bills.show();
    EXPECT_FALSE(bills.groupPanel()->isVisible());
    EXPECT_FALSE(bills.rowGrouping());
    EXPECT_EQ(bills.memberBox()->text(), q("所有"));
    search(bills, kMarch5, kMarch5);
    EXPECT_EQ(column(*bills.grid(), 0), (QStringList{q("CY2026030001"), q("CY2026030002"), q("CY2026030003")}));
    // Columns: number, table, member, receivable, ratio, collected, date, status and an empty last
    // cell; the stored ratio 0.857 shows as 0.86.
    EXPECT_EQ(row(*bills.grid(), 2),
              (QStringList{q("CY2026030003"), q("B01"), q("张伟"), q("60.00"), q("0.86"), q("0.00"), q("2026-03-05"),
                           q("挂账账单"), QString()}));
    // Receivable of the three listed bills: 100 + 40 + 60 = 200.
    EXPECT_EQ(bills.grid()->footerText(3), q("200.00"));

    // Keys 2 and 5 both belong to a member named 王芳; the box shows both names and keeps the keys
    // as its hint, (2,5).
    pickMembers({q("2"), q("5")});
    bills.memberBox()->triggerPicker();
    EXPECT_EQ(bills.memberBox()->text(), q("王芳,王芳"));
    EXPECT_EQ(controlHint(bills.memberBox()), q("(2,5)"));
    bills.aSearch()->trigger();
    // Bill 001 appears once although two chosen members share its name, so the sums stay 100 and
    // 80.
    EXPECT_EQ(column(*bills.grid(), 0), QStringList{q("CY2026030001")});
    EXPECT_EQ(bills.grid()->footerText(3), q("100.00"));
    EXPECT_EQ(bills.grid()->footerText(5), q("80.00"));

    // Bills of ordinary guests have no member: choosing members leaves them out.
    pickMembers({q("1")});
    bills.memberBox()->triggerPicker();
    bills.aSearch()->trigger();
    // Key 1 finds only 张伟's credit bill; the free bill written under 普通宾客 is not found by any
    // member choice.
    EXPECT_EQ(column(*bills.grid(), 0), QStringList{q("CY2026030003")});
}

TEST_F(QueriesTest, ABillWhoseMemberWasDeletedIsListedButNoMemberChoiceFindsIt)
{
    bill("CY2026030001", "2026-03-05 12:00:00", "已结账单", 100, 95, 0.95, "刘洋");
    // Deletes member 4 after the bill was written, so only the bill still carries the name 刘洋.
    run(q("delete from VIP where ID = 4"));
    TFrmRptXS_JZD bills(context);
    bills.setToday([] { return kMarch5; });
    search(bills, kMarch5, kMarch5);
    EXPECT_EQ(column(*bills.grid(), 2), QStringList{q("刘洋")});
    const QStringList offered = memberEntries();
    bills.memberBox()->triggerPicker();
    EXPECT_FALSE(offered.isEmpty());
    for (const QString &entry : offered)
        EXPECT_FALSE(entry.contains(q("刘洋"))) << entry.toStdString();
    // A name that comes back under a new card is another member: the old bill does not follow.
    zq::test::addMember(data, 9, "80010009", "刘洋", 1);
    pickMembers({q("9")});
    bills.memberBox()->triggerPicker();
    bills.aSearch()->trigger();
    EXPECT_EQ(bills.grid()->rowCount(), 1) << "bills keep the name, not the member's key";
}

TEST_F(QueriesTest, MemberKeysThatAreNotNumbersRunNothing)
{
    bill("CY2026030001", "2026-03-05 12:00:00", "已结账单", 100, 100);
    TFrmRptXS_JZD bills(context);
    bills.setToday([] { return kMarch5; });
    search(bills, kMarch5, kMarch5);
    ASSERT_EQ(bills.grid()->rowCount(), 1);
    // Keeps the current result set so the check below can tell that no new query replaced it.
    ClientDataSet *before = bills.result();
    bills.memberBox()->setText(q("张伟"));
    // The box text is only a name; the hint, which carries the member keys, is set to text that is
    // not a parenthesised list of numbers.
    setControlHint(bills.memberBox(), q("(1) or 1=1"));
    bills.aSearch()->trigger();
    // The search stops with this message, keeping the previous result set and its single row.
    EXPECT_EQ(messages.texts(), QStringList{q("会员选择无效，请重新选择！")});
    EXPECT_EQ(bills.result(), before);
    EXPECT_EQ(bills.grid()->rowCount(), 1);
}

TEST_F(QueriesTest, AClickOnABillShowsItsLinesBelow)
{
    // Bill 001 has two lines, 2 × 32 = 64 at A01 and 10 × 2 = 20 at A02; bill 002 has one line of
    // 12.
    bill("CY2026030001", "2026-03-05 12:00:00", "已结账单", 84, 84);
    line("CY2026030001", 7, 2, 32);
    line("CY2026030001", 23, 10, 2, 1, "A02");
    bill("CY2026030002", "2026-03-05 13:00:00", "已结账单", 12, 12);
    line("CY2026030002", 1, 1, 12);
    TFrmRptXS_JZD bills(context);
    bills.setToday([] { return kMarch5; });
    bills.show();
    EXPECT_EQ(bills.detailBar()->text(), q("消费明细"));
    EXPECT_EQ(bills.detailGrid()->rowCount(), 0);
    search(bills, kMarch5, kMarch5);
    ASSERT_EQ(bills.grid()->rowCount(), 2);
    EXPECT_EQ(bills.detailGrid()->rowCount(), 0) << "nothing before a bill is clicked";

    QTableView *view = bills.grid()->view();
    // Clicks the centre of row 0, column 1 in the grid's viewport, as a mouse would.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 1)).center());
    ASSERT_EQ(bills.detailGrid()->rowCount(), 2);
    EXPECT_EQ(column(*bills.detailGrid(), 2), (QStringList{q("宫保鸡丁"), q("米饭")}));
    // Column 7 holds each line's amount and column 0 its table, in the order the lines were
    // written.
    EXPECT_EQ(column(*bills.detailGrid(), 7), (QStringList{q("64.00"), q("20.00")}));
    EXPECT_EQ(column(*bills.detailGrid(), 0), (QStringList{q("A01"), q("A02")}));

    // A click on a different column of row 1 also switches the lines, now to bill 002.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 4)).center());
    EXPECT_EQ(column(*bills.detailGrid(), 2), QStringList{q("拍黄瓜")});
    EXPECT_TRUE(messages.texts().isEmpty());
}

// ---- dish ranking

TEST_F(QueriesTest, ADishTypeTakesItsDirectSubtypesButNotDeeperOnes)
{
    // Type 6 hangs under type 2, 热菜, and type 7 under type 6, so 麻辣 is two levels below 热菜.
    run(q("insert into Pub_ItemType (ItemType, TypeName, ParentCode, TypeCode, ZT) values (6, '川菜', 2, '0201', 0)"));
    run(q(
        "insert into Pub_ItemType (ItemType, TypeName, ParentCode, TypeCode, ZT) values (7, '麻辣', 6, '020101', 0)"));
    // Dish 35 is of type 6, dish 36 of type 7.
    run(q("insert into HP (ID, BH, PM, DW, HPLBID, JJJ, ZT) values (35, '0035', '水煮肉片', '份', 6, 48, 1)"));
    run(q("insert into HP (ID, BH, PM, DW, HPLBID, JJJ, ZT) values (36, '0036', '麻辣香锅', '份', 7, 68, 1)"));
    bill("CY2026030001", "2026-03-05 12:00:00", "", QVariant(), QVariant());  // open bills count too
    line("CY2026030001", 7, 1, 32);                                           // 热菜
    line("CY2026030001", 35, 2, 48);                                          // 川菜, under 热菜
    line("CY2026030001", 36, 1, 68);                                          // 麻辣, two levels under
    line("CY2026030001", 1, 3, 12);                                           // 凉菜

    TFrmRptXS_CPPH ranking(context);
    ranking.setToday([] { return kMarch5; });
    search(ranking, kMarch5, kMarch5);
    // Unfiltered, the dishes rank by amount: 2 × 48 = 96, then 68, 3 × 12 = 36 and 32.
    EXPECT_EQ(column(*ranking.grid(), 0), (QStringList{q("水煮肉片"), q("麻辣香锅"), q("拍黄瓜"), q("宫保鸡丁")}));

    ranking.typeBox()->setEditText(q("热菜"));
    ranking.aSearch()->trigger();
    // 热菜 takes its own dish and the direct subtype 川菜 but not 麻辣: 96 + 32 = 128.
    EXPECT_EQ(column(*ranking.grid(), 0), (QStringList{q("水煮肉片"), q("宫保鸡丁")}));
    EXPECT_EQ(ranking.grid()->footerText(3), q("128.00"));

    ranking.typeBox()->setEditText(q("没有这类"));
    ranking.aSearch()->trigger();
    // An unknown type name gives an empty list and a zero footer.
    EXPECT_EQ(ranking.grid()->rowCount(), 0);
    EXPECT_EQ(ranking.grid()->footerText(3), q("0.00"));
}

TEST_F(QueriesTest, DishesRankBySalesOrQuantityAndTheTopOnesAreCharted)
{
    bill("CY2026030001", "2026-03-05 12:00:00", "已结账单", 0, 0);
    line("CY2026030001", 23, 30, 2);     // 米饭 60
    line("CY2026030001", 23, 5, 3);      // 米饭 at another price, 15
    line("CY2026030001", 18, 1, 128);    // 北京烤鸭 128
    line("CY2026030001", 28, 12, 8, 0);  // 青岛啤酒 given away: quantity counts, amount 0
    for (int item = 1; item <= 10; ++item)
        line("CY2026030001", item, 1, 1 + item / 10.0);

    TFrmRptXS_CPPH ranking(context);
    ranking.setToday([] { return kMarch5; });
    ranking.show();
    EXPECT_TRUE(ranking.bySalesButton()->isChecked());
    EXPECT_EQ(ranking.typeBox()->currentText(), q("所有"));
    EXPECT_EQ(ranking.dishBox()->currentText(), q("所有"));
    search(ranking, kMarch5, kMarch5);
    // Each dish at each price is its own row: 米饭 at two prices, 北京烤鸭, 青岛啤酒 and the ten one-off
    // dishes at 1.1 up to 2.0 make 14.
    ASSERT_EQ(ranking.grid()->rowCount(), 14);
    // Columns: dish, price, quantity, amount; the largest amount comes first.
    EXPECT_EQ(row(*ranking.grid(), 0), (QStringList{q("北京烤鸭"), q("128.00"), q("1"), q("128.00")}));
    EXPECT_EQ(row(*ranking.grid(), 1), (QStringList{q("米饭"), q("2.00"), q("30"), q("60.00")}));
    EXPECT_EQ(ranking.chart()->bars(), ReportChart::Bars::Lying);
    EXPECT_EQ(ranking.chart()->categories().size(), TFrmRptXS_CPPH::kChartDishes);
    // The two 米饭 rows are told apart in the chart by their prices, while 北京烤鸭 keeps its bare name;
    // the third bar is 米饭's 15, above every one-off dish.
    EXPECT_EQ(ranking.chart()->categories().mid(0, 3),
              (QStringList{q("北京烤鸭"), q("米饭 (2.00)"), q("米饭 (3.00)")}));
    EXPECT_EQ(ranking.chart()->series().value(0).values.mid(0, 3), (QVector<double>{128, 60, 15}));

    ranking.byQuantityButton()->setChecked(true);
    ranking.aSearch()->trigger();
    // By quantity: 米饭 at 2.00 with 30, the given-away 青岛啤酒 with 12, then 米饭 at 3.00 with 5.
    EXPECT_EQ(column(*ranking.grid(), 0).mid(0, 3), (QStringList{q("米饭"), q("青岛啤酒"), q("米饭")}));
    EXPECT_EQ(column(*ranking.grid(), 2).mid(0, 3), (QStringList{q("30"), q("12"), q("5")}));
    EXPECT_EQ(ranking.chart()->series().value(0).name, q("数量"));
    EXPECT_EQ(ranking.chart()->series().value(0).values.mid(0, 2), (QVector<double>{30, 12}));
    EXPECT_TRUE(ranking.chart()->title().contains(q("按销量")));

    // One dish by its name (bound as typed): both prices.
    ranking.dishBox()->setEditText(q("米饭"));
    ranking.aSearch()->trigger();
    EXPECT_EQ(column(*ranking.grid(), 1), (QStringList{q("2.00"), q("3.00")}));
    // Quotes in the typed name stay part of the name, so it matches no dish.
    ranking.dishBox()->setEditText(q("米饭' or '1'='1"));
    ranking.aSearch()->trigger();
    EXPECT_EQ(ranking.grid()->rowCount(), 0);
}

// ---- credit settlement

class CreditSettlementTest : public QueriesTest {
protected:
    void SetUp() override
    {
        QueriesTest::SetUp();
        // Stops when the base SetUp hit a fatal failure, so no bills are written without a
        // logged-in workstation.
        if (HasFatalFailure())
            return;
        // A bill of 100 put on credit with the ratio 0.9 of 张伟, its table long free again.
        bill("CY2026030001", "2026-03-05 12:00:00", "挂账账单", 100, 0, 0.9, "张伟", "A03");
        // Lines of 2 × 32 = 64 and 36 make up the 100 of bill 001.
        line("CY2026030001", 7, 2, 32, 1, "A03");
        line("CY2026030001", 18, 1, 36, 1, "A03");
        bill("CY2026030002", "2026-03-05 13:00:00", "挂账账单", 12, 0, 1, "普通宾客", "A04");
        line("CY2026030002", 1, 1, 12, 1, "A04");
        // Neither a settled nor an open bill is on credit.
        bill("CY2026030003", "2026-03-05 14:00:00", "已结账单", 20, 20);
        bill("CY2026030004", "2026-03-05 15:00:00", "", QVariant(), QVariant());
        // Member 1's iBPile starts at 0, so the settled 90 can be read back from it afterwards.
        run(q("update VIP set iBPile = 0 where ID = 1"));
    }

    // Hands each settlement request to runCheckoutDialog with the fixture's context and desk, so
    // the tests answer it by scripting the dialog captioned 收银结账.
    CreditSettler settler()
    {
        return [this](const CheckoutRequest &request) { return runCheckoutDialog(context, desk, request); };
    }
};

TEST_F(CreditSettlementTest, SettlingShowsTheRatioAppliedAndTheBillLeavesTheList)
{
    TFrmRptXS_GZJS credit(context, settler());
    credit.setToday([] { return kMarch5; });
    credit.show();
    EXPECT_TRUE(credit.aSpare()->isVisible());
    EXPECT_EQ(credit.aSpare()->text(), q("结算"));
    EXPECT_FALSE(credit.groupPanel()->isVisible());
    search(credit, kMarch5, kMarch5);
    // Only the two bills on credit are listed; the member name fills column 0 and the bill number
    // column 1.
    ASSERT_EQ(column(*credit.grid(), 1), (QStringList{q("CY2026030001"), q("CY2026030002")}));
    EXPECT_EQ(credit.grid()->column(0).title, q("会员名称"));

    // The dialog opens for bill 001 with the member's ratio applied: 100 × 0.9 = 90 to collect,
    // and credit cannot be chosen again.
    windows.script(q("收银结账"), [](QDialog &dialog) {
        auto &checkout = static_cast<TFrmCustJZ &>(dialog);
        EXPECT_EQ(checkout.billNumberLabel()->text(), q("CY2026030001"));
        EXPECT_EQ(checkout.tableNumberLabel()->text(), q("A03"));
        EXPECT_EQ(checkout.memberBox()->text(), q("张伟"));
        EXPECT_EQ(checkout.receivableBox()->text(), q("100"));
        EXPECT_EQ(checkout.amountToCollectBox()->text(), q("90"));
        EXPECT_FALSE(checkout.creditBox()->isEnabled());
        checkout.checkOutButton()->click();
    });
    credit.aSpare()->trigger();
    EXPECT_EQ(windows.unscripted(), 0);
    EXPECT_EQ(windows.mismatched(), 0);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(q("\n")).toStdString();
    // The settled bill leaves the list at once, and the receivable footer drops to the remaining
    // 12.
    EXPECT_EQ(column(*credit.grid(), 1), QStringList{q("CY2026030002")});
    EXPECT_EQ(credit.grid()->footerText(3), q("12.00"));

    const zq::test::StoredHeader stored = zq::test::storedHeader(data, "CY2026030001");
    EXPECT_EQ(stored.status, q("已结账单"));
    // The bill keeps its receivable of 100 and records 90 collected; S2 gets a time and member 1's
    // iBPile goes from 0 to 90.
    EXPECT_DOUBLE_EQ(stored.ysje, 90);
    EXPECT_DOUBLE_EQ(stored.je, 100);
    EXPECT_FALSE(rows(q("select S2 from CY_KDZB where DJBH = 'CY2026030001'")).value(0).value(0).toString().isEmpty());
    EXPECT_DOUBLE_EQ(rows(q("select iBPile from VIP where ID = 1")).value(0).value(0).toDouble(), 90);

    // A fresh search still lists only bill 002.
    credit.aSearch()->trigger();
    EXPECT_EQ(column(*credit.grid(), 1), QStringList{q("CY2026030002")});
}

TEST_F(CreditSettlementTest, ACancelledCheckoutKeepsTheBillAndAnEmptyListOpensNothing)
{
    TFrmRptXS_GZJS credit(context, settler());
    credit.setToday([] { return kMarch5; });
    credit.show();
    // With no bill loaded, the settle action opens no dialog.
    credit.aSpare()->trigger();  // nothing loaded yet
    EXPECT_TRUE(windows.openedCaptions().isEmpty());

    search(credit, kMarch5, kMarch5);
    // Cancelling the checkout leaves both rows listed and the bill's status on credit.
    windows.script(q("收银结账"), [](QDialog &dialog) { static_cast<TFrmCustJZ &>(dialog).cancelButton()->click(); });
    credit.aSpare()->trigger();
    EXPECT_EQ(credit.grid()->rowCount(), 2);
    EXPECT_EQ(zq::test::storedHeader(data, "CY2026030001").status, q("挂账账单"));

    // March 6 holds no credit bills; the settle action on the empty list adds no dialog to the one
    // cancelled above.
    search(credit, kMarch5.addDays(1), kMarch5.addDays(1));
    ASSERT_EQ(credit.grid()->rowCount(), 0);
    credit.aSpare()->trigger();
    EXPECT_EQ(windows.openedCaptions(), QStringList{q("收银结账")});
}

}  // namespace
