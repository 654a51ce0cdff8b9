/*
 * Tests how the front desk records consumption on an open bill, through a ConsumptionSession
 * driven against a test server that holds demo data. SetUp writes two open bills on tables A01 and
 * A02 straight into the database. Each test then runs the session through its steps: begin, search
 * and pick an item, addItem, then save, cancel, transferLine, giftLine or deleteLine. Results are
 * checked in the grid, in the stored CY_KD rows and in the messages the station recorded, where
 * scripted buttons stand in for the user's answers. A second station, WS2, changes the same server
 * while a session on WS1 still holds pending lines.
 */
#include "client/frontdesk/operations/consumption.h"

#include "client/data/client_dataset.h"
#include "tests/frontdesk_ops/workstation_support.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace zq::client;
using zq::test::DataStation;

namespace {

// Turns UTF-8 literals into QString, so the SQL and the expected Chinese texts read as written.
QString q(const char *text) { return QString::fromUtf8(text); }

// Bill numbers of the two bills SetUp opens, on A01 and A02 in that order.
const QString kBillA01 = QStringLiteral("CY2026120001");
const QString kBillA02 = QStringLiteral("CY2026120002");

// Each test gets a fresh server with demo data and two stations on it, so writes made in one test
// do not carry into the next.
class ConsumptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops SetUp when the server did not start, so no test runs its SQL against a missing
        // server.
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        openBill(kBillA01, "A01");
        openBill(kBillA02, "A02");
    }

    // A bill opened on a table, as the opening leaves it.
    void openBill(const QString &bill, const char *bh)
    {
        // Writes the bill header by plain SQL, with a fixed date, the table number and a JSR of
        // 'x'.
        zq::test::exec(one.data,
                       q("insert into CY_KDZB (DJBH, RQ, CTBH, JSR) values (:no, '2026-12-16 12:00:00', :bh, 'x')"),
                       {{q("no"), bill}, {q("bh"), q(bh)}});
        // Marks the table occupied under this bill and makes it its own master table. The table
        // number is bound under two names, one for each placeholder.
        zq::test::exec(one.data,
                       q("update CY_HouseTable set Status = '占用', DJBH = :no, MasterBH = :bh where BH = :bh2"),
                       {{q("no"), bill}, {q("bh"), q(bh)}, {q("bh2"), q(bh)}});
    }

    // What a checkout writes, done from `ws`: the header settled, its tables freed.
    void checkOut(DataStation &ws, const QString &bill, const char *bh)
    {
        // The settled total JE sums DJ*SL*NSL over stored lines only, so lines still pending on
        // another station add nothing. A gift line with NSL 0 adds 0.
        zq::test::exec(ws.data,
                       q("update CY_KDZB set Status = '已结账单', JE = (select sum(DJ*SL*NSL) from CY_KD "
                         "where DJBH = :lines) where DJBH = :no"),
                       {{q("lines"), bill}, {q("no"), bill}});
        // Frees the table through the checking-out station's own TableStates; the assert stops the
        // test if that state write was not made.
        ASSERT_EQ(TableStates(ws.desk).freeBill(tableOf(ws, q(bh)), bill), StateWriteResult::Written);
    }

    // Stored lines of a bill: CTBH, HPID, SL, DJ, NSL, S1, by ID.
    QVector<zq::Row> storedLines(const QString &bill)
    {
        // Columns come back in this fixed order, so the tests read row[0] as CTBH, row[1] as HPID,
        // row[2] as SL, row[3] as DJ, row[4] as NSL and row[5] as S1.
        return zq::test::select(one.data,
                                q("select CTBH, HPID, SL, DJ, NSL, S1 from CY_KD where DJBH = :no order by ID"),
                                {{q("no"), bill}});
    }

    // addItem adds the current item of the list, so pick narrows the list by number and then moves
    // onto that item. A failed locate stops the test before a wrong item is added.
    void pick(ConsumptionSession &session, const char *itemBh)
    {
        session.search(q(itemBh));
        ASSERT_TRUE(session.items().locate(q("BH"), q(itemBh))) << itemBh;
    }

    // Demo data provides the HP items that the tests pick by number, such as 0007.
    zq::test::ServerFixture fx{{.demoData = true}};
    // Both stations connect to the same server port.
    DataStation one{fx.port(), q("WS1")};
    DataStation two{fx.port(), q("WS2")};
};

TEST_F(ConsumptionTest, TheBoardLetsOnlyAnOccupiedTableTakeConsumption)
{
    // A06 is made reserved, to show that a reserved table is refused just as a free one is.
    zq::test::exec(one.data, q("update CY_HouseTable set Status = '预订' where BH = 'A06'"));
    const struct {
        std::optional<TableRow> tile;
        const char *message;  // null: the dialog may show
    } cases[] = {
        {std::nullopt, "请选择餐桌！"},
        {tableOf(one, q("A05")), "餐桌：A05还未开单，不能消费！"},
        {tableOf(one, q("A06")), "餐桌：A06还未开单，不能消费！"},
        {tableOf(one, q("A01")), nullptr},
    };
    // Messages are cleared for each case so only that case's text is compared. mayAdd returns true
    // exactly in the case that shows no message.
    for (const auto &c : cases) {
        one.messages.clear();
        EXPECT_EQ(ConsumptionSession::mayAdd(one.desk, c.tile), c.message == nullptr);
        EXPECT_EQ(one.messages.texts(), c.message ? QStringList{q(c.message)} : QStringList{});
    }
}

TEST_F(ConsumptionTest, SearchMatchesTheStartOfTheNumberOrTheMnemonicCode)
{
    ConsumptionSession session(one.desk, q("A01"), kBillA01);
    session.begin();
    EXPECT_EQ(session.tableLabel(), q("餐桌号：A01"));
    EXPECT_EQ(session.saveButtonCaption(), q("保存"));
    // With no search text the list holds as many rows as the HP table.
    const int everything = session.items().recordCount();
    EXPECT_EQ(everything, zq::test::select(one.data, q("select count(*) from HP")).value(0).value(0).toInt());

    // Results are compared as sets of names, so the order of the rows does not matter.
    const struct {
        const char *text;
        QSet<QString> names;
    } cases[] = {
        {"001",
         {q("回锅肉"), q("水煮鱼"), q("糖醋排骨"), q("红烧肉"), q("清蒸鲈鱼"), q("干煸四季豆"), q("西红柿炒鸡蛋"),
          q("地三鲜"), q("北京烤鸭"), q("西湖牛肉羹")}},
        {"xh", {q("西红柿炒鸡蛋"), q("西湖牛肉羹")}},
        {"PDDF", {q("皮蛋豆腐")}},
        {"nothing", {}},
    };
    for (const auto &c : cases) {
        session.search(q(c.text));
        QSet<QString> found;
        for (int row = 0; row < session.items().recordCount(); ++row)
            found.insert(session.items().valueAt(row, session.items().fieldIndex(q("PM"))).toString());
        EXPECT_EQ(found, c.names) << c.text;
    }
    // An empty search text brings back the full list.
    session.search(QString());
    EXPECT_EQ(session.items().recordCount(), everything);

    // An item with neither number nor mnemonic code is still one of every item.
    zq::test::exec(one.data, q("insert into HP (ID, PM, JJJ) values (900, '时价海鲜', 0)"));
    session.search(q("x"));
    // A search that filters does not match an item whose number and mnemonic code are null.
    EXPECT_FALSE(session.items().locate(q("ID"), 900));
    session.search(QString());
    EXPECT_EQ(session.items().recordCount(), everything + 1);
    EXPECT_TRUE(session.items().locate(q("ID"), 900));
}

TEST_F(ConsumptionTest, AddedLinesArePendingUntilSavedAndNeverCombined)
{
    ConsumptionSession session(one.desk, q("A01"), kBillA01);
    session.begin();
    EXPECT_TRUE(session.lines().isEmpty());
    pick(session, "0007");  // 宫保鸡丁, 32
    // The same item added twice gives two lines, not one line with a summed quantity.
    ASSERT_TRUE(session.addItem(q("2")));
    ASSERT_TRUE(session.addItem(q("1.5")));
    ASSERT_EQ(session.lines().recordCount(), 2);
    // The current line is the last one added: cJE is 32 × 1.5 × 1 = 48.
    EXPECT_DOUBLE_EQ(session.lines().asFloat(q("DJ")), 32);
    EXPECT_DOUBLE_EQ(session.lines().asFloat(q("SL")), 1.5);
    EXPECT_DOUBLE_EQ(session.lines().asFloat(q("NSL")), 1);
    EXPECT_DOUBLE_EQ(session.lines().asFloat(q("cJE")), 48);
    EXPECT_EQ(session.lines().asString(q("aPM")), q("宫保鸡丁"));  // shown before it is saved
    EXPECT_EQ(session.lines().asString(q("aBH")), q("0007"));
    // The line's RQ begins with the server's date.
    EXPECT_TRUE(session.lines().asString(q("RQ")).startsWith(one.data.GetServerDate()));
    // Nothing reaches CY_KD before save.
    EXPECT_TRUE(storedLines(kBillA01).isEmpty());

    // The price is copied when the line is added: a later change of the item does not follow.
    zq::test::exec(one.data, q("update HP set JJJ = 99 where BH = '0007'"));
    // After the item's price becomes 99 the save still stores DJ 32, taken from the line.
    ASSERT_EQ(session.save(), ConsumptionSession::SaveOutcome::Saved);
    const auto stored = storedLines(kBillA01);
    ASSERT_EQ(stored.size(), 2);
    for (const zq::Row &row : stored) {
        EXPECT_EQ(row[0].toString(), q("A01"));
        EXPECT_EQ(row[1].toInt(), 7);
        EXPECT_DOUBLE_EQ(row[3].toDouble(), 32);
        EXPECT_DOUBLE_EQ(row[4].toDouble(), 1);
    }
    EXPECT_DOUBLE_EQ(stored[0][2].toDouble(), 2);
    EXPECT_DOUBLE_EQ(stored[1][2].toDouble(), 1.5);
    // A successful save leaves nothing pending and asks no question.
    EXPECT_FALSE(session.lines().hasChanges());
    EXPECT_TRUE(one.messages.requests().isEmpty());
}

TEST_F(ConsumptionTest, AQuantityMustBeANumberAboveZero)
{
    ConsumptionSession session(one.desk, q("A01"), kBillA01);
    session.begin();
    pick(session, "0001");
    // Every rejected input, whether zero, negative, text, empty, blank, a huge exponent, nan or a
    // number with a unit after it, gives the same single message and adds no line.
    for (const char *typed : {"0", "-1", "abc", "", " ", "1e999", "nan", "2份"}) {
        one.messages.clear();
        EXPECT_FALSE(session.addItem(q(typed))) << typed;
        EXPECT_EQ(one.messages.texts(), QStringList{q("消费数量必须是大于零的数字！")}) << typed;
    }
    EXPECT_TRUE(session.lines().isEmpty());
    // parseQuantity accepts surrounding spaces, fractions and exponent notation.
    for (const char *typed : {"1", " 3 ", "0.5", "1e1"})
        EXPECT_TRUE(ConsumptionSession::parseQuantity(q(typed)).has_value()) << typed;
}

TEST_F(ConsumptionTest, GiftNoteAndDelete)
{
    ConsumptionSession session(one.desk, q("A01"), kBillA01);
    session.begin();

    // With no lines the buttons ask nothing.
    session.giftLine();
    session.deleteLine();
    session.setNote(q("微辣"));
    EXPECT_TRUE(one.messages.requests().isEmpty());

    pick(session, "0011");  // 水煮鱼, 58
    ASSERT_TRUE(session.addItem(q("2")));

    // Answering No leaves the line unchanged: 58 × 2 × 1 = 116.
    one.messages.script(MessageButton::No);
    session.giftLine();
    EXPECT_DOUBLE_EQ(session.lines().asFloat(q("cJE")), 116);
    // Answering Yes sets NSL to 0, so cJE becomes 58 × 2 × 0 = 0 while DJ and SL are kept and S1
    // is marked 赠品.
    one.messages.script(MessageButton::Yes);
    session.giftLine();
    const MessageRequest &gift = one.messages.last();
    EXPECT_EQ(gift.text, q("确定要赠送吗？"));
    EXPECT_EQ(gift.caption, q("询问"));
    EXPECT_EQ(gift.icon, MessageIcon::Question);
    EXPECT_DOUBLE_EQ(session.lines().asFloat(q("NSL")), 0);
    EXPECT_DOUBLE_EQ(session.lines().asFloat(q("cJE")), 0);
    EXPECT_DOUBLE_EQ(session.lines().asFloat(q("DJ")), 58);
    EXPECT_DOUBLE_EQ(session.lines().asFloat(q("SL")), 2);
    EXPECT_EQ(session.lines().asString(q("S1")), q("赠品"));

    // A note replaces the gift's note; the discount stays.
    EXPECT_EQ(ConsumptionSession::noteChoices(), (QStringList{q("微辣"), q("少辣"), q("多辣")}));
    // setNote overwrites S1, and NSL stays 0.
    session.setNote(q("少辣"));
    EXPECT_EQ(session.lines().asString(q("S1")), q("少辣"));
    EXPECT_DOUBLE_EQ(session.lines().asFloat(q("NSL")), 0);

    pick(session, "0023");  // 米饭
    ASSERT_TRUE(session.addItem(q("3")));
    ASSERT_EQ(session.save(), ConsumptionSession::SaveOutcome::Saved);
    auto stored = storedLines(kBillA01);
    ASSERT_EQ(stored.size(), 2);
    // stored[0] is the gift line, since storedLines orders by ID.
    EXPECT_DOUBLE_EQ(stored[0][4].toDouble(), 0);
    EXPECT_EQ(stored[0][5].toString(), q("少辣"));

    // Delete asks with No as the default; Yes deletes the current line once saved.
    ASSERT_TRUE(session.lines().locate(q("HPID"), 23));
    one.messages.clear();
    session.deleteLine();  // unscripted: the box's default, No
    EXPECT_EQ(one.messages.unscriptedQuestions(), 1);
    const MessageRequest &question = one.messages.last();
    EXPECT_EQ(question.text, q("确定要删除吗?"));
    EXPECT_EQ(question.caption, q("资料删除"));
    EXPECT_EQ(question.defaultButton, MessageButton::No);
    EXPECT_EQ(session.lines().recordCount(), 2);
    one.messages.script(MessageButton::Yes);
    session.deleteLine();
    // The delete is pending: the grid loses the row, but CY_KD keeps both rows until the next
    // save.
    EXPECT_EQ(session.lines().recordCount(), 1);
    EXPECT_EQ(storedLines(kBillA01).size(), 2);
    ASSERT_EQ(session.save(), ConsumptionSession::SaveOutcome::Saved);
    stored = storedLines(kBillA01);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][1].toInt(), 11);
}

TEST_F(ConsumptionTest, CancelDropsEveryPendingChange)
{
    {
        // A first session saves one line and then cancels; a cancel after a save keeps what was
        // saved.
        ConsumptionSession first(one.desk, q("A01"), kBillA01);
        first.begin();
        pick(first, "0005");
        ASSERT_TRUE(first.addItem(q("1")));
        ASSERT_EQ(first.save(), ConsumptionSession::SaveOutcome::Saved);
        first.cancel();
    }
    ConsumptionSession session(one.desk, q("A01"), kBillA01);
    session.begin();
    ASSERT_EQ(session.lines().recordCount(), 1);
    for (const char *item : {"0001", "0002", "0003"}) {
        pick(session, item);
        ASSERT_TRUE(session.addItem(q("1")));
    }
    // Moves to the saved line, so the gift changes a stored row and not a pending one.
    session.lines().first();
    one.messages.script(MessageButton::Yes);
    session.giftLine();
    EXPECT_EQ(session.lines().recordCount(), 4);
    // Cancel drops the three added lines and the gift on the saved line.
    session.cancel();

    EXPECT_FALSE(session.lines().hasChanges());
    ASSERT_EQ(session.lines().recordCount(), 1);
    EXPECT_DOUBLE_EQ(session.lines().asFloat(q("NSL")), 1);
    const auto stored = storedLines(kBillA01);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][1].toInt(), 5);
    EXPECT_DOUBLE_EQ(stored[0][4].toDouble(), 1);
}

TEST_F(ConsumptionTest, ADishOfTheTypeTreeIsAddedOnlyWhenTheListHoldsIt)
{
    ConsumptionSession session(one.desk, q("A01"), kBillA01);
    session.begin();
    session.search(q("xh"));
    EXPECT_FALSE(session.addItemNamed(q("米饭"), q("1")));
    EXPECT_TRUE(session.lines().isEmpty());
    EXPECT_TRUE(session.addItemNamed(q("西湖牛肉羹"), q("1")));
    EXPECT_EQ(session.lines().asInteger(q("HPID")), 19);

    // The name is compared as written: dishes that differ only in letter case are not mixed up.
    zq::test::exec(one.data, q("insert into HP (ID, BH, PM, JJJ) values (901, '0901', 'Cola', 5)"));
    zq::test::exec(one.data, q("insert into HP (ID, BH, PM, JJJ) values (902, '0902', 'COLA', 6)"));
    session.search(QString());
    EXPECT_TRUE(session.addItemNamed(q("COLA"), q("1")));
    EXPECT_EQ(session.lines().asInteger(q("HPID")), 902);
    EXPECT_FALSE(session.addItemNamed(q("cola"), q("1")));
    EXPECT_EQ(session.lines().recordCount(), 2);
}

TEST_F(ConsumptionTest, ASaveTheServerCannotTakeKeepsTheLinesPending)
{
    ConsumptionSession session(one.desk, q("A01"), kBillA01);
    session.begin();
    pick(session, "0009");
    ASSERT_TRUE(session.addItem(q("1")));
    one.data.disconnect();
    EXPECT_EQ(session.save(), ConsumptionSession::SaveOutcome::Failed);
    EXPECT_EQ(one.messages.texts(), QStringList{q("保存失败！")});
    EXPECT_TRUE(session.lines().hasChanges());
    EXPECT_TRUE(zq::test::select(two.data, q("select ID from CY_KD")).isEmpty());
}

TEST_F(ConsumptionTest, ATransferWritesAtOnceAndKeepsTheOrderingTable)
{
    // A joint bill: a line ordered at another table of the same bill shows after the transfer.
    zq::test::exec(one.data,
                   q("update CY_HouseTable set Status = '占用', DJBH = :no, MasterBH = 'A01' where BH = 'A04'"),
                   {{q("no"), kBillA01}});
    // This line is stored under bill A01 with CTBH A04.
    ConsumptionSession atA04(one.desk, q("A04"), kBillA01);
    atA04.begin();
    pick(atA04, "0028");
    ASSERT_TRUE(atA04.addItem(q("6")));
    ASSERT_EQ(atA04.save(), ConsumptionSession::SaveOutcome::Saved);
    atA04.cancel();

    ConsumptionSession session(one.desk, q("A01"), kBillA01);
    session.begin();
    for (const char *item : {"0010", "0012"}) {
        pick(session, item);
        ASSERT_TRUE(session.addItem(q("1")));
    }
    ASSERT_EQ(session.save(), ConsumptionSession::SaveOutcome::Saved);
    ASSERT_TRUE(session.lines().locate(q("HPID"), 12));
    const qint64 moved = session.lines().asInteger(q("ID"));

    // The transfer moves the line to A02's bill (DJBH) but keeps A01 as the table that ordered it
    // (CTBH).
    EXPECT_EQ(session.transferLine(q("A02")), ConsumptionSession::TransferOutcome::Moved);
    const auto target =
        zq::test::select(one.data, q("select DJBH, CTBH from CY_KD where ID = :id"), {{q("id"), moved}});
    ASSERT_EQ(target.size(), 1);
    EXPECT_EQ(target[0][0].toString(), kBillA02);
    EXPECT_EQ(target[0][1].toString(), q("A01"));
    // The grid now holds every saved line of this bill, whatever table ordered it.
    QSet<int> shown;
    for (int row = 0; row < session.lines().recordCount(); ++row)
        shown.insert(session.lines().valueAt(row, session.lines().fieldIndex(q("HPID"))).toInt());
    // After the reload, item 10 from A01 and item 28 from A04 are shown; item 12 has left this
    // bill.
    EXPECT_EQ(shown, (QSet<int>{10, 28}));

    // Cancelling afterwards does not bring the line back.
    session.cancel();
    // The transfer is already written, so the cancel leaves one line on A02's bill and two on
    // A01's.
    EXPECT_EQ(storedLines(kBillA02).size(), 1);
    EXPECT_EQ(storedLines(kBillA01).size(), 2);
    EXPECT_TRUE(one.messages.requests().isEmpty());
}

TEST_F(ConsumptionTest, ATransferToATableWithoutAnOpenBillIsRefused)
{
    ConsumptionSession session(one.desk, q("A01"), kBillA01);
    session.begin();
    pick(session, "0010");
    ASSERT_TRUE(session.addItem(q("1")));
    ASSERT_EQ(session.save(), ConsumptionSession::SaveOutcome::Saved);
    // A table that is not open (A03), one that does not exist (Z99) and an empty number each give
    // the same message and move nothing.
    for (const char *target : {"A03", "Z99", ""}) {
        one.messages.clear();
        EXPECT_EQ(session.transferLine(q(target)), ConsumptionSession::TransferOutcome::TargetMissing) << target;
        EXPECT_EQ(one.messages.texts(), QStringList{q("目标餐台不存在或未开单！")});
    }
    EXPECT_EQ(storedLines(kBillA01).size(), 1);
}

TEST_F(ConsumptionTest, TransferringAnUnsavedLineMovesNothing)
{
    ConsumptionSession session(one.desk, q("A01"), kBillA01);
    session.begin();
    pick(session, "0010");
    ASSERT_TRUE(session.addItem(q("1")));
    // The outcome is Moved even though no line is stored on either bill.
    EXPECT_EQ(session.transferLine(q("A02")), ConsumptionSession::TransferOutcome::Moved);
    EXPECT_TRUE(storedLines(kBillA01).isEmpty());
    EXPECT_TRUE(storedLines(kBillA02).isEmpty());
    // The reload after the transfer drops what was pending.
    EXPECT_TRUE(session.lines().isEmpty());
    EXPECT_FALSE(session.lines().hasChanges());
}

TEST_F(ConsumptionTest, LinesSavedBeforeACheckoutCountAndLaterOnesAreRefused)
{
    ConsumptionSession session(one.desk, q("A01"), kBillA01);
    session.begin();
    pick(session, "0018");  // 北京烤鸭, 128
    ASSERT_TRUE(session.addItem(q("1")));
    ASSERT_EQ(session.save(), ConsumptionSession::SaveOutcome::Saved);
    pick(session, "0028");  // 青岛啤酒, 8
    ASSERT_TRUE(session.addItem(q("2")));

    // The other workstation checks the bill out while these lines are still pending.
    checkOut(two, kBillA01, "A01");
    const auto settled =
        zq::test::select(one.data, q("select JE from CY_KDZB where DJBH = :no"), {{q("no"), kBillA01}});
    // JE is 128 × 1 × 1 = 128. The pending beer line (8 × 2) is not counted, as checkOut sums
    // stored lines only.
    EXPECT_DOUBLE_EQ(settled.value(0).value(0).toDouble(), 128);

    // The save is refused as BillClosed; both lines stay in the grid as pending, and only the duck
    // line is stored.
    EXPECT_EQ(session.save(), ConsumptionSession::SaveOutcome::BillClosed);
    EXPECT_EQ(one.messages.texts(), QStringList{q("该账单已结账，不能再增加消费！")});
    EXPECT_TRUE(session.lines().hasChanges());
    EXPECT_EQ(session.lines().recordCount(), 2);
    EXPECT_EQ(storedLines(kBillA01).size(), 1);
}

TEST_F(ConsumptionTest, ATransferToATableCheckedOutMeanwhileIsRefused)
{
    ConsumptionSession session(one.desk, q("A01"), kBillA01);
    session.begin();
    pick(session, "0011");
    ASSERT_TRUE(session.addItem(q("1")));
    ASSERT_EQ(session.save(), ConsumptionSession::SaveOutcome::Saved);

    // WS2 settles A02's bill and frees its table, so the transfer target no longer has an open
    // bill.
    checkOut(two, kBillA02, "A02");
    EXPECT_EQ(session.transferLine(q("A02")), ConsumptionSession::TransferOutcome::TargetMissing);
    EXPECT_EQ(one.messages.texts(), QStringList{q("目标餐台不存在或未开单！")});
    EXPECT_EQ(storedLines(kBillA01).size(), 1);
    EXPECT_TRUE(storedLines(kBillA02).isEmpty());
}

TEST_F(ConsumptionTest, TakeawaySavesTheHeaderWithTheLines)
{
    const QString bill = q("CY2026120050");
    // The table label 外卖 makes the session a takeaway, whose save button reads 结账.
    ConsumptionSession session(one.desk, q("外卖"), bill);
    EXPECT_TRUE(session.takeaway());
    EXPECT_EQ(session.saveButtonCaption(), q("结账"));
    session.begin();
    pick(session, "0024");
    ASSERT_TRUE(session.addItem(q("2")));
    // A takeaway save writes the header, with CTBH 外卖 and an empty JSR, together with the line.
    ASSERT_EQ(session.save(), ConsumptionSession::SaveOutcome::Saved);
    const auto header =
        zq::test::select(one.data, q("select CTBH, JSR from CY_KDZB where DJBH = :no"), {{q("no"), bill}});
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header[0][0].toString(), q("外卖"));
    EXPECT_TRUE(header[0][1].toString().isEmpty());
    ASSERT_EQ(storedLines(bill).size(), 1);
    EXPECT_EQ(storedLines(bill)[0][0].toString(), q("外卖"));

    // A header the server refuses: nothing is stored, neither the header nor the lines, which stay
    // pending; the dialog stays open.
    const QString taken = q("CY2026120051");
    // A header with this bill number is already stored, so the session's header write is refused.
    zq::test::exec(one.data, q("insert into CY_KDZB (DJBH, CTBH) values (:no, '外卖')"), {{q("no"), taken}});
    ConsumptionSession refused(one.desk, q("外卖"), taken);
    refused.begin();
    pick(refused, "0023");
    ASSERT_TRUE(refused.addItem(q("1")));
    EXPECT_EQ(refused.save(), ConsumptionSession::SaveOutcome::Failed);
    EXPECT_EQ(one.messages.texts(), QStringList{q("外卖：主表保存失败！")});
    // Since the header failed, no line of that bill is stored either.
    EXPECT_TRUE(storedLines(taken).isEmpty());
    EXPECT_TRUE(refused.lines().hasChanges());
}

}  // namespace
