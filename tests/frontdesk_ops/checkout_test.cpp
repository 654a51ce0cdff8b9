/*
 * Drives CheckoutOperation against a demo-data server through two workstations connected to it,
 * where the second acts as another cashier. Each test opens a bill with helpers, builds a request
 * as the board does for a tile (or by hand, for a credit bill), calls load, then optionally
 * chooses a member, sets the tendered text or ticks free/credit, and finally calls checkOut. Texts
 * such as amountToCollectText are only meaningful after load, and checkOut is the only step that
 * writes. Afterwards the tests compare the returned CheckoutResult, the stored bill header, the
 * table rows and the member points. Results other than CheckedOut must leave every stored value
 * unchanged.
 */
#include "client/frontdesk/operations/checkout.h"

#include "client/data/client_dataset.h"
#include "client/data/services.h"
#include "tests/frontdesk_ops/workstation_support.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace zq::client;
using zq::test::DataStation;

namespace {

// Turns UTF-8 literals (statuses, captions, SQL) into QString for comparisons with the operation's
// texts.
QString q(const char *text) { return QString::fromUtf8(text); }

using Line = zq::test::BillLine;
using Header = zq::test::StoredHeader;

class CheckoutTest : public ::testing::Test {
protected:
    // A server that failed to start aborts each test at once, reporting its error.
    void SetUp() override { ASSERT_TRUE(fx.ok()) << fx.error().toStdString(); }

    // Bills are always opened through workstation one, whichever workstation later checks them
    // out.
    void openBill(const char *bill, std::initializer_list<const char *> tables, std::initializer_list<Line> lines)
    {
        zq::test::openBill(one.data, bill, tables, lines);
    }

    // A line saved by a workstation (item 1, whatever the price).
    static void addLine(DataStation &ws, const char *bill, const Line &line)
    {
        zq::test::addBillLine(ws.data, bill, line);
    }

    // points is a QVariant so a caller can store a value other than 0.0. closed adds a card no
    // longer in use, which findMemberByCard must not return.
    void addMember(int id, const char *card, const char *name, double discount, QVariant points = 0.0,
                   bool closed = false)
    {
        zq::test::addMember(one.data, id, card, name, discount, points, closed);
    }

    Header header(const char *bill) { return zq::test::storedHeader(one.data, bill); }

    // Status, DJBH and MasterBH of a table; a null column reads "<null>", so that a freed table
    // shows whether it holds empty texts.
    QStringList table(const char *bh)
    {
        // Read through workstation one's connection. Exactly one row is expected for each BH.
        const auto rows = zq::test::select(
            one.data, q("select Status, DJBH, MasterBH from CY_HouseTable where BH = :bh"), {{q("bh"), q(bh)}});
        EXPECT_EQ(rows.size(), 1) << bh;
        QStringList values;
        for (const QVariant &v : rows.value(0))
            values.append(v.isNull() ? q("<null>") : v.toString());
        return values;
    }

    double points(const char *card)
    {
        const auto rows =
            zq::test::select(one.data, q("select iBPile from VIP where VIPCardID = :card"), {{q("card"), q(card)}});
        EXPECT_EQ(rows.size(), 1) << card;
        return rows.value(0).value(0).toDouble();
    }

    // The checkout as the board starts it for a tile.
    static CheckoutRequest fromTile(DataStation &ws, const char *bh)
    {
        // requestForTile gives nothing for a tile without a bill. value_or hands back an empty
        // request so the test can go on after the EXPECT fails.
        const auto request = CheckoutOperation::requestForTile(ws.desk, tableOf(ws, q(bh)));
        EXPECT_TRUE(request.has_value()) << bh;
        return request.value_or(CheckoutRequest{});
    }

    // Same order as table(): status, bill, main table.
    const QStringList occupiedBy(const char *bill, const char *main) const { return {q("占用"), q(bill), q(main)}; }
    // A freed table keeps empty texts for its bill and main table.
    const QStringList freeRow = {q("空闲"), q(""), q("")};

    // Members are built in declaration order, so fx must stay first: the server is up and
    // fx.port() is valid when one and two connect. The WS1/WS2 names tell the two workstations
    // apart.
    zq::test::ServerFixture fx{{.demoData = true}};
    DataStation one{fx.port(), q("WS1")};
    DataStation two{fx.port(), q("WS2")};
};

TEST_F(CheckoutTest, MemberRatioOnAHundredAndExactTender)
{
    // Receivable is 88.5 + 11.5 = 100.
    openBill("CY2026120001", {"A01"}, {{"A01", 88.5, 1}, {"A01", 11.5, 1}});
    addMember(10, "90000010", "赵六", 0.85);

    // With no member chosen, the ratio and points read '无', the guest is '普通宾客', and tendered
    // starts at the amount to collect.
    CheckoutOperation checkout(one.desk);
    checkout.load(fromTile(one, "A01"));
    EXPECT_EQ(checkout.billNumber(), q("CY2026120001"));
    EXPECT_EQ(checkout.tableNumber(), q("A01"));
    EXPECT_EQ(checkout.receivableText(), q("100"));
    EXPECT_EQ(checkout.amountToCollectText(), q("100"));
    EXPECT_EQ(checkout.tenderedText(), q("100"));
    EXPECT_EQ(checkout.discountAmountText(), q("0"));
    EXPECT_EQ(checkout.changeText(), q("0"));  // one form for every amount of the dialog
    EXPECT_EQ(checkout.ratioText(), q("无"));
    EXPECT_EQ(checkout.pointsText(), q("无"));
    EXPECT_EQ(checkout.memberName(), q("普通宾客"));
    EXPECT_EQ(checkout.tables(), QStringList{q("A01")});
    EXPECT_EQ(checkout.details().recordCount(), 2);

    const auto member = CheckoutOperation::findMemberByCard(one.data, q("90000010"));
    ASSERT_TRUE(member.has_value());
    // Ratio 0.85 on 100 gives 85 to collect and 15 discount, and the tendered text follows to 85.
    checkout.chooseMember(*member);
    EXPECT_EQ(checkout.memberName(), q("赵六"));
    EXPECT_EQ(checkout.ratioText(), q("0.85"));
    EXPECT_EQ(checkout.pointsText(), q("0"));
    EXPECT_EQ(checkout.amountToCollectText(), q("85"));
    EXPECT_EQ(checkout.discountAmountText(), q("15"));
    EXPECT_EQ(checkout.tenderedText(), q("85"));

    checkout.setTenderedText(q("85"));
    EXPECT_EQ(checkout.changeText(), q("0"));
    checkout.setNote(q("老顾客"));
    // The board's consumption list shows the table's lines until the checkout closes it.
    ASSERT_TRUE(reloadDataSet(one.data.CY_KD(),
                              q("select a.*, b.BH as aBH, b.PM as aPM, b.DW as aDW, b.GG as aGG, b.JJJ "
                                "from CY_KD a, HP b where a.HPID = b.ID and a.DJBH = :no and a.CTBH = :ct"),
                              true, {{q("no"), q("CY2026120001")}, {q("ct"), q("A01")}}));
    // CY_KD is loaded as the board's consumption list would be, so the check below can show that
    // checkOut closes it.
    ASSERT_EQ(one.data.CY_KD().recordCount(), 2);
    EXPECT_EQ(checkout.checkOut(), CheckoutResult::CheckedOut);

    EXPECT_TRUE(one.messages.requests().isEmpty()) << one.messages.texts().join(u'|').toStdString();
    // je keeps the full 100, ysje the 85 collected, zk the ratio. A01 is freed, and the member
    // gains the 85 tendered as points.
    const Header h = header("CY2026120001");
    EXPECT_DOUBLE_EQ(h.je, 100);
    EXPECT_DOUBLE_EQ(h.ysje, 85);
    EXPECT_DOUBLE_EQ(h.zk, 0.85);
    EXPECT_EQ(h.status, q("已结账单"));
    EXPECT_EQ(h.note, q("老顾客"));
    EXPECT_EQ(h.member, q("赵六"));
    EXPECT_EQ(table("A01"), freeRow);
    EXPECT_DOUBLE_EQ(points("90000010"), 85);
    EXPECT_FALSE(one.data.CY_KD().isActive());
    // The table list stays readable after the checkout.
    EXPECT_EQ(checkout.tables(), QStringList{q("A01")});
}

// Amounts binary floating point gets wrong, through the checkout to the stored header: the
// dialog's texts are the exact amounts, to the cent, and the header holds the same numbers.
TEST_F(CheckoutTest, AmountsAreExactToTheCent)
{
    addMember(10, "90000010", "八折", 0.8);
    addMember(11, "90000011", "八五折", 0.85);
    // Each row gives the texts expected after load, member choice and tender. For example, 128 ×
    // 0.8 = 102.4 to collect, 25.6 off, and 110 − 102.4 = 7.6 change; 19.99 × 3 − 0.97 = 59.
    const struct {
        const char *bill;
        const char *table;
        std::initializer_list<Line> lines;
        const char *card;  // nullptr: no member
        const char *tendered;
        const char *receivable;
        const char *collect;
        const char *discount;
        const char *change;
    } cases[] = {
        // The member checkout of 128 at 8折 with 110 tendered.
        {"CY2026120041", "C01", {{"C01", 128, 1}}, "90000010", "110", "128", "102.4", "25.6", "7.6"},
        {"CY2026120042", "C02", {{"C02", 0.1, 1}, {"C02", 0.2, 1}}, nullptr, "1", "0.3", "0.3", "0", "0.7"},
        {"CY2026120043", "C03", {{"C03", 33.33, 3}}, nullptr, "100", "99.99", "99.99", "0", "0.01"},
        // 88.5 at 八五折 is 75.225: to the cent, ties away from zero; the discount is the rest.
        {"CY2026120044", "C04", {{"C04", 88.5, 1}}, "90000011", "80", "88.5", "75.23", "13.27", "4.77"},
        {"CY2026120045", "C05", {{"C05", 19.99, 3}, {"C05", -0.97, 1}}, nullptr, "60", "59", "59", "0", "1"},
        // A line of a third of a kilo: the bill's sum is rounded once, to the cent.
        {"CY2026120046",
         "C06",
         {{"C06", 10, 1.0 / 3}, {"C06", 10, 1.0 / 3}},
         nullptr,
         "7",
         "6.67",
         "6.67",
         "0",
         "0.33"},
    };
    // Every case gets its own bill, table and CheckoutOperation, so no state carries over between
    // cases.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bill);
        openBill(c.bill, {c.table}, c.lines);
        CheckoutOperation checkout(one.desk);
        checkout.load(fromTile(one, c.table));
        // A null card means the case runs without a member.
        if (c.card)
            checkout.chooseMember(*CheckoutOperation::findMemberByCard(one.data, q(c.card)));
        checkout.setTenderedText(q(c.tendered));
        EXPECT_EQ(checkout.receivableText(), q(c.receivable));
        EXPECT_EQ(checkout.amountToCollectText(), q(c.collect));
        EXPECT_EQ(checkout.discountAmountText(), q(c.discount));
        EXPECT_EQ(checkout.changeText(), q(c.change));
        ASSERT_EQ(checkout.checkOut(), CheckoutResult::CheckedOut);
        const Header h = header(c.bill);
        // EXPECT_EQ, not EXPECT_DOUBLE_EQ: the stored double must equal exactly the number parsed
        // from the expected text.
        EXPECT_EQ(h.je, std::strtod(c.receivable, nullptr));
        EXPECT_EQ(h.ysje, std::strtod(c.collect, nullptr));
    }
    EXPECT_TRUE(one.messages.requests().isEmpty()) << one.messages.texts().join(u'|').toStdString();
}

TEST_F(CheckoutTest, ShortTenderIsRefusedAndWritesNothing)
{
    // 28.5 × 3 = 85.5 to collect.
    openBill("CY2026120002", {"A02"}, {{"A02", 28.5, 3}});
    CheckoutOperation checkout(one.desk);
    checkout.load(fromTile(one, "A02"));
    ASSERT_EQ(checkout.amountToCollectText(), q("85.5"));

    // A tender of 50 shows change of 50 − 85.5 = −35.5. checkOut refuses it with one message that
    // has no icon and no caption.
    checkout.setTenderedText(q("50"));
    EXPECT_EQ(checkout.changeText(), q("-35.5"));
    EXPECT_EQ(checkout.checkOut(), CheckoutResult::TenderShort);
    ASSERT_EQ(one.messages.requests().size(), 1);
    EXPECT_EQ(one.messages.last().text, q("付款金额不足，不能付账！"));
    EXPECT_EQ(one.messages.last().icon, MessageIcon::None);
    EXPECT_TRUE(one.messages.last().caption.isEmpty());
    // Nothing is written: the header has no status, A02 stays occupied, and card 80010001 gains no
    // points.
    EXPECT_TRUE(header("CY2026120002").status.isEmpty());
    EXPECT_EQ(table("A02"), occupiedBy("CY2026120002", "A02"));
    EXPECT_DOUBLE_EQ(points("80010001"), 0);

    // The dialog stays open: the cashier types the full amount and the checkout goes through.
    checkout.setTenderedText(q("85.5"));
    // The same operation is reused; a full tender now gives 0 change and the checkout goes
    // through.
    EXPECT_EQ(checkout.changeText(), q("0"));
    EXPECT_EQ(checkout.checkOut(), CheckoutResult::CheckedOut);
    EXPECT_DOUBLE_EQ(header("CY2026120002").ysje, 85.5);
    EXPECT_EQ(table("A02"), freeRow);
}

TEST_F(CheckoutTest, AnEmptyBillChecksOutWithNothingTendered)
{
    // A bill with no lines: receivable and amount to collect are 0, and details() is empty.
    openBill("CY2026120003", {"A03"}, {});
    CheckoutOperation checkout(one.desk);
    checkout.load(fromTile(one, "A03"));
    EXPECT_EQ(checkout.receivableText(), q("0"));
    EXPECT_EQ(checkout.amountToCollectText(), q("0"));
    EXPECT_TRUE(checkout.details().isEmpty());

    // An empty tendered text is taken as 0, which then reads back as "0" after the checkout.
    checkout.setTenderedText(QString());
    EXPECT_EQ(checkout.checkOut(), CheckoutResult::CheckedOut);
    EXPECT_EQ(checkout.tenderedText(), q("0"));
    const Header h = header("CY2026120003");
    EXPECT_DOUBLE_EQ(h.je, 0);
    EXPECT_DOUBLE_EQ(h.ysje, 0);
    // With no member, zk is stored as 1.
    EXPECT_DOUBLE_EQ(h.zk, 1);
    EXPECT_EQ(h.status, q("已结账单"));
    EXPECT_EQ(h.member, q("普通宾客"));
    EXPECT_EQ(table("A03"), freeRow);
}

TEST_F(CheckoutTest, FreeAndCreditBills)
{
    const struct {
        const char *bill;
        const char *table;
        bool free;
        const char *card;  // nullptr: no member
        double zk;
        const char *status;
    } cases[] = {
        {"CY2026120011", "A04", true, nullptr, 1, "免费账单"},
        {"CY2026120012", "A05", true, "80010001", 0.9, "免费账单"},
        {"CY2026120013", "A06", false, nullptr, 1, "挂账账单"},
        {"CY2026120014", "A07", false, "80010002", 0.8, "挂账账单"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bill);
        // 88.5 + 11.5 = 100; a member with ratio 0.9 or 0.8 would otherwise collect 90 or 80.
        openBill(c.bill, {c.table}, {{c.table, 88.5, 1}, {c.table, 11.5, 1}});
        CheckoutOperation checkout(one.desk);
        checkout.load(fromTile(one, c.table));
        if (c.card)
            checkout.chooseMember(*CheckoutOperation::findMemberByCard(one.data, q(c.card)));

        // Ticks or unticks the box this case tests and returns whether the operation accepted it.
        auto tick = [&](bool on) { return c.free ? checkout.setFree(on) : checkout.setCredit(on); };
        ASSERT_TRUE(tick(true));
        EXPECT_EQ(checkout.amountToCollectText(), q("0"));
        EXPECT_EQ(checkout.tenderedText(), q("0"));
        // The other box is disabled while one is ticked.
        EXPECT_EQ(checkout.creditEnabled(), !c.free);
        EXPECT_EQ(checkout.freeEnabled(), c.free);
        // While one box is ticked, the other refuses to be ticked.
        EXPECT_FALSE(c.free ? checkout.setCredit(true) : checkout.setFree(true));
        // Unticking gives back the receivable without the member's discount.
        ASSERT_TRUE(tick(false));
        // Unticking restores 100, not the member's discounted amount.
        EXPECT_EQ(checkout.amountToCollectText(), q("100"));
        EXPECT_EQ(checkout.tenderedText(), q("100"));
        EXPECT_TRUE(checkout.freeEnabled());
        EXPECT_TRUE(checkout.creditEnabled());
        ASSERT_TRUE(tick(true));

        EXPECT_EQ(checkout.checkOut(), CheckoutResult::CheckedOut);
        const Header h = header(c.bill);
        EXPECT_DOUBLE_EQ(h.je, 100);
        EXPECT_DOUBLE_EQ(h.ysje, 0);
        // zk keeps the member's ratio, or 1 without a member, even though nothing is collected.
        EXPECT_DOUBLE_EQ(h.zk, c.zk);
        EXPECT_EQ(h.status, q(c.status));
        EXPECT_EQ(table(c.table), freeRow);
        if (c.card) {
            EXPECT_DOUBLE_EQ(points(c.card), 0);  // tendered 0 earns nothing
        }
    }
    EXPECT_TRUE(one.messages.requests().isEmpty());
}

TEST_F(CheckoutTest, AJointBillOfThreeIsFreedFromAnyOfItsTables)
{
    // Lines: B03 10 × 1 = 10, B01 20 × 2 = 40, and the B02 line counts 0, so receivable is 50. The
    // bill is loaded from B02, which is not its first table.
    openBill("CY2026120021", {"B01", "B02", "B03"}, {{"B03", 10, 1}, {"B01", 20, 2}, {"B02", 5, 4, 0}});
    CheckoutOperation checkout(one.desk);
    checkout.load(fromTile(one, "B02"));
    EXPECT_EQ(checkout.tables(), (QStringList{q("B01"), q("B02"), q("B03")}));
    EXPECT_EQ(checkout.receivableText(), q("50"));  // the gift line counts nothing

    // Every line of the bill, whichever table ordered it, by table number.
    ClientDataSet &details = checkout.details();
    ASSERT_EQ(details.recordCount(), 3);
    QStringList order;
    // Walks every record with first/eof/next. The records come sorted by table number, not in the
    // order the lines were added.
    for (details.first(); !details.eof(); details.next())
        order.append(details.asString(q("CTBH")) + u':' + details.asString(q("cJE")));
    EXPECT_EQ(order, (QStringList{q("B01:40"), q("B02:0"), q("B03:10")}));
    EXPECT_EQ(details.asString(q("aPM")), q("拍黄瓜"));

    EXPECT_EQ(checkout.checkOut(), CheckoutResult::CheckedOut);
    for (const char *bh : {"B01", "B02", "B03"})
        EXPECT_EQ(table(bh), freeRow) << bh;
    // B04 is not part of the bill and is also free afterwards.
    EXPECT_EQ(table("B04"), freeRow);
    EXPECT_EQ(checkout.tables(), (QStringList{q("B01"), q("B02"), q("B03")}));
}

TEST_F(CheckoutTest, PointsAreTheTenderedAmountRounded)
{
    // 张伟 has ratio 0.9; 李娜 has no points stored yet and shares her name with another card.
    zq::test::exec(one.data, q("update VIP set iBPile = null where VIPCardID = '80010003'"));
    // The card added here shares its holder's name with 80010003 and starts at 7.5 points.
    addMember(11, "90000011", "李娜", 1, 7.5);
    const struct {
        const char *bill;
        const char *table;
        const char *card;
        const char *tendered;
        const char *change;
        double before;
        double after;
    } cases[] = {
        {"CY2026120031", "C01", "80010001", "100", "10", 0, 100},              // points = tendered, not collected
        {"CY2026120032", "C02", "80010001", "100.555", "10.56", 100, 200.56},  // money to the cent
        {"CY2026120033", "C03", "80010003", "100", "0", 0, 100},               // a null balance counts as 0
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bill);
        openBill(c.bill, {c.table}, {{c.table, 88.5, 1}, {c.table, 11.5, 1}});
        ASSERT_DOUBLE_EQ(points(c.card), c.before);
        CheckoutOperation checkout(one.desk);
        checkout.load(fromTile(one, c.table));
        checkout.chooseMember(*CheckoutOperation::findMemberByCard(one.data, q(c.card)));
        checkout.setTenderedText(q(c.tendered));
        EXPECT_EQ(checkout.changeText(), q(c.change));
        EXPECT_EQ(checkout.checkOut(), CheckoutResult::CheckedOut);
        EXPECT_DOUBLE_EQ(points(c.card), c.after);
    }
    // Both cards named 李娜 received the points of the bill that named her.
    EXPECT_DOUBLE_EQ(points("90000011"), 107.5);

    // The points rate divides the tendered amount; 0 counts as 1.
    openBill("CY2026120034", {"C04"}, {{"C04", 100, 1}});
    CheckoutOperation rated(one.desk);
    rated.load(fromTile(one, "C04"));
    rated.chooseMember(*CheckoutOperation::findMemberByCard(one.data, q("80010004")));
    // With rate 10, the tender of 95 earns 95 / 10 = 9.5 points.
    rated.setPointsRate(10);
    rated.setTenderedText(q("95"));
    EXPECT_EQ(rated.checkOut(), CheckoutResult::CheckedOut);
    EXPECT_DOUBLE_EQ(points("80010004"), 9.5);
}

TEST_F(CheckoutTest, AnOrdinaryGuestGivesPointsOnlyToAMemberOfThatName)
{
    // This card's holder is named like the default guest, so the guest's checkout of 30 raises it
    // from 1 to 31, while 80010001 gets nothing.
    addMember(12, "90000012", "普通宾客", 1, 1.0);
    openBill("CY2026120035", {"C05"}, {{"C05", 30, 1}});
    CheckoutOperation checkout(one.desk);
    checkout.load(fromTile(one, "C05"));
    EXPECT_EQ(checkout.checkOut(), CheckoutResult::CheckedOut);
    EXPECT_DOUBLE_EQ(points("90000012"), 31);
    EXPECT_DOUBLE_EQ(points("80010001"), 0);
}

TEST_F(CheckoutTest, MembersAreFoundByCardAmongTheCardsInUse)
{
    addMember(20, "90000020", "钱七", 0.855);
    addMember(21, "90000021", "孙八", 0.9, 12.0, true);
    const auto member = CheckoutOperation::findMemberByCard(one.data, q("90000020"));
    ASSERT_TRUE(member.has_value());
    EXPECT_EQ(member->id, q("20"));
    EXPECT_EQ(member->name, q("钱七"));
    // The stored ratio 0.855 comes back as 0.86, rounded to two decimals.
    EXPECT_DOUBLE_EQ(member->discount, 0.86);
    // Not found: a closed card, an unknown number, and a number containing quotes, which matches
    // no row.
    EXPECT_FALSE(CheckoutOperation::findMemberByCard(one.data, q("90000021")).has_value());
    EXPECT_FALSE(CheckoutOperation::findMemberByCard(one.data, q("99999999")).has_value());
    EXPECT_FALSE(CheckoutOperation::findMemberByCard(one.data, q("' or '1'='1")).has_value());

    // A choice without id (the picker closed without picking) changes nothing.
    openBill("CY2026120036", {"C06"}, {{"C06", 40, 1}});
    CheckoutOperation checkout(one.desk);
    checkout.load(fromTile(one, "C06"));
    // A default MemberChoice has no id; name, ratio and the 40 to collect stay as they were.
    checkout.chooseMember(MemberChoice{});
    EXPECT_EQ(checkout.memberName(), q("普通宾客"));
    EXPECT_EQ(checkout.amountToCollectText(), q("40"));
    EXPECT_EQ(checkout.ratioText(), q("无"));
}

TEST_F(CheckoutTest, CreditSettlementPassesTheStoredRatioAndTheMember)
{
    openBill("CY2026120041", {"A08"}, {{"A08", 88.5, 1}, {"A08", 11.5, 1}});
    CheckoutOperation first(one.desk);
    first.load(fromTile(one, "A08"));
    first.chooseMember(*CheckoutOperation::findMemberByCard(one.data, q("80010002")));
    ASSERT_TRUE(first.setCredit(true));
    ASSERT_EQ(first.checkOut(), CheckoutResult::CheckedOut);
    ASSERT_EQ(header("CY2026120041").status, q("挂账账单"));

    // Settled later: no table any more, the bill's ratio and member given by the caller.
    CheckoutOperation later(one.desk);
    // The caller supplies the ratio and member name. seenTable is empty and creditAllowed is
    // false, so no table list is read and the credit box is disabled.
    later.load({.tableNumber = q("A08"),
                .billNumber = q("CY2026120041"),
                .discountRatio = 0.8,
                .memberName = q("王芳"),
                .creditAllowed = false,
                .seenTable = std::nullopt});
    EXPECT_TRUE(later.tables().isEmpty());
    EXPECT_EQ(later.ratioText(), q("0.8"));
    EXPECT_EQ(later.memberName(), q("王芳"));
    // 100 × 0.8 = 80 to collect and 20 off. The points go to 80010002, the card whose holder has
    // the member name given.
    EXPECT_EQ(later.amountToCollectText(), q("80"));
    EXPECT_EQ(later.discountAmountText(), q("20"));
    EXPECT_FALSE(later.creditEnabled());
    EXPECT_FALSE(later.setCredit(true));
    EXPECT_EQ(later.checkOut(), CheckoutResult::CheckedOut);
    const Header h = header("CY2026120041");
    EXPECT_EQ(h.status, q("已结账单"));
    EXPECT_DOUBLE_EQ(h.ysje, 80);
    EXPECT_DOUBLE_EQ(h.zk, 0.8);
    EXPECT_DOUBLE_EQ(points("80010002"), 80);
}

TEST_F(CheckoutTest, TheBoardRefusesATileWithoutBill)
{
    // Three refusals, each with its own message and no icon or caption: no tile at all, A09
    // without a bill, and A10 reserved.
    EXPECT_FALSE(CheckoutOperation::requestForTile(one.desk, std::nullopt).has_value());
    EXPECT_FALSE(CheckoutOperation::requestForTile(one.desk, tableOf(one, q("A09"))).has_value());
    zq::test::exec(one.data, q("update CY_HouseTable set Status = '预订' where BH = 'A10'"));
    EXPECT_FALSE(CheckoutOperation::requestForTile(one.desk, tableOf(one, q("A10"))).has_value());
    EXPECT_EQ(one.messages.texts(),
              (QStringList{q("请选择餐桌！"), q("餐桌：A09还未开单，不能结账！"), q("餐桌：A10还未开单，不能结账！")}));
    for (const MessageRequest &request : one.messages.requests()) {
        EXPECT_EQ(request.icon, MessageIcon::None);
        EXPECT_TRUE(request.caption.isEmpty());
    }
}

TEST_F(CheckoutTest, TheTenderedBoxTakesDigitsPointAndBackspaceOnly)
{
    CheckoutOperation checkout(one.desk);
    // Digits, the point and backspace are accepted without a beep.
    for (QChar key : {QChar(u'0'), QChar(u'5'), QChar(u'9'), QChar(u'.'), QChar(u'\b')})
        EXPECT_TRUE(checkout.acceptTenderKey(key)) << int(key.unicode());
    EXPECT_EQ(one.messages.beeps(), 0);
    // Each refused key beeps once, six keys giving six beeps, and no message box. A non-ASCII
    // digit (U+0665) is refused too.
    for (QChar key : {QChar(u'a'), QChar(u'-'), QChar(u','), QChar(u' '), QChar(u'+'), QChar(0x0665)})
        EXPECT_FALSE(checkout.acceptTenderKey(key)) << int(key.unicode());
    EXPECT_EQ(one.messages.beeps(), 6);
    EXPECT_TRUE(one.messages.requests().isEmpty());
}

TEST_F(CheckoutTest, AnUnreadableTenderIsToldAndWritesNothing)
{
    openBill("CY2026120051", {"A11"}, {{"A11", 12, 1}});
    CheckoutOperation checkout(one.desk);
    checkout.load(fromTile(one, "A11"));
    checkout.setTenderedText(q("1"));
    // "1." still reads as 1, while "1.." is unreadable. The change stays 1 − 12 = −11 from the
    // last readable text.
    checkout.setTenderedText(q("1."));
    checkout.setTenderedText(q("1.."));
    EXPECT_EQ(checkout.changeText(), q("-11"));  // kept from the last readable text
    // An unreadable tender is refused with one critical message, and the bill and table stay as
    // they were.
    EXPECT_EQ(checkout.checkOut(), CheckoutResult::InvalidNumber);
    ASSERT_EQ(one.messages.requests().size(), 1);
    EXPECT_EQ(one.messages.last().icon, MessageIcon::Critical);
    EXPECT_TRUE(header("CY2026120051").status.isEmpty());
    EXPECT_EQ(table("A11"), occupiedBy("CY2026120051", "A11"));
}

// ---- several workstations

TEST_F(CheckoutTest, TheSecondOfTwoCashiersOnOneBillWritesNothing)
{
    // Both workstations load the same bill, each from one of its two tables.
    openBill("CY2026120061", {"B05", "B06"}, {{"B05", 100, 1}});
    CheckoutOperation first(one.desk);
    CheckoutOperation second(two.desk);
    first.load(fromTile(one, "B05"));
    second.load(fromTile(two, "B06"));
    second.chooseMember(*CheckoutOperation::findMemberByCard(two.data, q("80010001")));

    first.setNote(q("一号台"));
    // The first checkout frees both tables, so the second finds the bill changed and writes
    // nothing.
    ASSERT_EQ(first.checkOut(), CheckoutResult::CheckedOut);
    EXPECT_EQ(second.checkOut(), CheckoutResult::ChangedElsewhere);
    EXPECT_EQ(two.messages.texts(), QStringList{q("餐台状态已被其他工作站更改，请刷新后重试！")});

    const Header h = header("CY2026120061");
    EXPECT_EQ(h.note, q("一号台"));
    // The header keeps the first cashier's note and no member, and the second cashier's chosen
    // card earns no points.
    EXPECT_EQ(h.member, q("普通宾客"));
    EXPECT_DOUBLE_EQ(h.ysje, 100);
    EXPECT_DOUBLE_EQ(points("80010001"), 0);
    EXPECT_EQ(table("B05"), freeRow);
    EXPECT_EQ(table("B06"), freeRow);
}

TEST_F(CheckoutTest, TwoSettlementsOfOneCreditBillBookItOnce)
{
    openBill("CY2026120062", {"C06"}, {{"C06", 50, 1}});
    CheckoutOperation credit(one.desk);
    credit.load(fromTile(one, "C06"));
    credit.chooseMember(*CheckoutOperation::findMemberByCard(one.data, q("80010003")));
    ASSERT_TRUE(credit.setCredit(true));
    ASSERT_EQ(credit.checkOut(), CheckoutResult::CheckedOut);

    // Both workstations settle the same credit bill from one hand-built request.
    const CheckoutRequest settle{.tableNumber = q("C06"),
                                 .billNumber = q("CY2026120062"),
                                 .discountRatio = 1,
                                 .memberName = q("李娜"),
                                 .creditAllowed = false,
                                 .seenTable = std::nullopt};
    CheckoutOperation first(one.desk);
    CheckoutOperation second(two.desk);
    first.load(settle);
    second.load(settle);
    ASSERT_EQ(first.checkOut(), CheckoutResult::CheckedOut);
    EXPECT_EQ(second.checkOut(), CheckoutResult::ChangedElsewhere);
    EXPECT_EQ(two.messages.texts(), QStringList{q("餐台状态已被其他工作站更改，请刷新后重试！")});
    // Only the first settlement counts: 50 points are added once, not twice.
    EXPECT_DOUBLE_EQ(points("80010003"), 50);
    EXPECT_EQ(header("CY2026120062").status, q("已结账单"));
}

TEST_F(CheckoutTest, LinesSavedWhileTheDialogIsOpenAreCounted)
{
    openBill("CY2026120063", {"A12"}, {{"A12", 88.5, 1}, {"A12", 11.5, 1}});
    CheckoutOperation checkout(one.desk);
    checkout.load(fromTile(one, "A12"));
    ASSERT_EQ(checkout.amountToCollectText(), q("100"));

    // Workstation two saves a line of 20 while this dialog is open.
    addLine(two, "CY2026120063", {"A12", 20, 1});
    // checkOut reads the bill again, giving 100 + 20 = 120 to collect. The tendered 100 left from
    // load is now short, so nothing is written.
    EXPECT_EQ(checkout.checkOut(), CheckoutResult::TenderShort);
    EXPECT_EQ(checkout.receivableText(), q("120"));
    EXPECT_EQ(checkout.amountToCollectText(), q("120"));
    EXPECT_TRUE(header("CY2026120063").status.isEmpty());

    checkout.setTenderedText(q("150"));
    // A tender of 150 gives 150 − 120 = 30 change, and the header stores 120 for both je and ysje.
    EXPECT_EQ(checkout.changeText(), q("30"));
    EXPECT_EQ(checkout.checkOut(), CheckoutResult::CheckedOut);
    EXPECT_DOUBLE_EQ(header("CY2026120063").je, 120);
    EXPECT_DOUBLE_EQ(header("CY2026120063").ysje, 120);
}

TEST_F(CheckoutTest, ABillMovedToAnotherTableMeanwhileIsNotCheckedOut)
{
    openBill("CY2026120064", {"A01"}, {{"A01", 30, 1}});
    CheckoutOperation checkout(one.desk);
    checkout.load(fromTile(one, "A01"));

    // Another workstation moves the bill to A02.
    zq::test::exec(two.data, q("update CY_HouseTable set Status = '空闲', DJBH = '', MasterBH = '' where BH = 'A01'"));
    zq::test::exec(
        two.data,
        q("update CY_HouseTable set Status = '占用', DJBH = 'CY2026120064', MasterBH = 'A02' where BH = 'A02'"));

    // The checkout notices A01 no longer holds the bill, refuses with a message, and leaves the
    // header and A02 untouched.
    EXPECT_EQ(checkout.checkOut(), CheckoutResult::ChangedElsewhere);
    EXPECT_EQ(one.messages.texts(), QStringList{q("餐台状态已被其他工作站更改，请刷新后重试！")});
    EXPECT_TRUE(header("CY2026120064").status.isEmpty());
    EXPECT_EQ(table("A02"), occupiedBy("CY2026120064", "A02"));
}

}  // namespace
