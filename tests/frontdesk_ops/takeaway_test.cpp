// Takeaway sales against the in-process server: the number drawn at once, the header stored with
// the lines, the checkout without a table, and a sale whose checkout is not confirmed removed
// whole, never once it was settled.
#include "client/frontdesk/operations/takeaway.h"

#include "client/data/client_dataset.h"
#include "client/frontdesk/operations/consumption.h"
#include "tests/frontdesk_ops/workstation_support.h"

#include <gtest/gtest.h>

using namespace zq::client;
using zq::test::DataStation;

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

class TakeawayTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fx.ok()) << fx.error().toStdString(); }

    QVector<zq::Row> select(const char *statement, const QString &bill)
    {
        return zq::test::select(ws.data, q(statement), {{q("no"), bill}});
    }
    // Builds the expected number from the server date: "CY", the date's first four characters, the
    // two characters after the separator, and the serial padded to four digits. Serial 1 therefore
    // ends in 0001.
    QString numberOfThisMonth(int serial)
    {
        const QString date = ws.data.GetServerDate();
        return q("CY") + date.left(4) + date.mid(5, 2) + QString::number(serial).rightJustified(4, QLatin1Char('0'));
    }
    // The sale's lines entered and saved as the consumption dialog does ("结账" in takeaway mode).
    void enterLines(const TakeawayOperation &takeaway,
                    std::initializer_list<std::pair<const char *, const char *>> items)
    {
        // The session opens on takeaway's table number and on the bill drawn by begin, so the
        // lines land on that bill.
        ConsumptionSession session(ws.desk, TakeawayOperation::tableNumber(), takeaway.billNumber());
        ASSERT_TRUE(session.takeaway());
        session.begin();
        for (const auto &[item, quantity] : items) {
            session.search(q(item));
            // locate moves the item list to the searched code, so addItem adds that item.
            ASSERT_TRUE(session.items().locate(q("BH"), q(item))) << item;
            ASSERT_TRUE(session.addItem(q(quantity)));
        }
        ASSERT_EQ(session.save(), ConsumptionSession::SaveOutcome::Saved);
        // Closes the session after the save; the checks below show that the saved lines remain.
        session.cancel();
    }
    QStringList tableStates()
    {
        QStringList states;
        // Ordered by ID, so two snapshots can be compared position by position.
        for (const auto &row : zq::test::select(ws.data, q("select Status from CY_HouseTable order by ID")))
            states << row[0].toString();
        return states;
    }

    zq::test::ServerFixture fx{{.demoData = true}};
    DataStation ws{fx.port(), q("WS1")};
};

TEST_F(TakeawayTest, ASaleIsEnteredAndSettledWithoutATable)
{
    // Snapshot of every table's state, compared after checkout to show that the sale changed no
    // table.
    const QStringList before = tableStates();
    TakeawayOperation takeaway(ws.desk);
    takeaway.begin();
    // begin draws the number at once; the first sale of the month ends in 0001.
    EXPECT_EQ(takeaway.billNumber(), numberOfThisMonth(1));
    enterLines(takeaway, {{"0001", "2"}, {"0002", "1"}});

    const auto header = select("select CTBH, RQ, JSR, Status from CY_KDZB where DJBH = :no", takeaway.billNumber());
    ASSERT_EQ(header.size(), 1);
    // The header stores 外卖 as its table number, and Status stays empty until checkout.
    EXPECT_EQ(header[0][0].toString(), q("外卖"));
    EXPECT_TRUE(header[0][1].toString().startsWith(ws.data.GetServerDate()));
    EXPECT_TRUE(header[0][3].toString().isEmpty());
    // One stored line per item entered.
    EXPECT_EQ(select("select CTBH from CY_KD where DJBH = :no", takeaway.billNumber()).size(), 2);

    CheckoutOperation checkout(ws.desk);
    // checkoutRequest carries the bill and no tables, so the checkout has no table to free.
    checkout.load(takeaway.checkoutRequest());
    EXPECT_EQ(checkout.tableNumber(), q("外卖"));
    EXPECT_TRUE(checkout.tables().isEmpty());
    const QString amount = checkout.amountToCollectText();
    // Tenders exactly the amount to collect.
    checkout.setTenderedText(amount);
    ASSERT_EQ(checkout.checkOut(), CheckoutResult::CheckedOut);
    const auto settled = select("select Status, JE from CY_KDZB where DJBH = :no", takeaway.billNumber());
    ASSERT_EQ(settled.size(), 1);
    EXPECT_EQ(settled[0][0].toString(), billSettled());
    // Every table's state is still as before the sale.
    EXPECT_EQ(tableStates(), before);
    EXPECT_TRUE(ws.messages.requests().isEmpty()) << ws.messages.texts().join(u'|').toStdString();
}

TEST_F(TakeawayTest, ACancelledCheckoutRemovesHeaderAndLinesAndTheNumberIsNotReused)
{
    TakeawayOperation takeaway(ws.desk);
    takeaway.begin();
    enterLines(takeaway, {{"0001", "1"}, {"0003", "2"}});

    // abandon removes the unsettled sale, header and lines alike, without any message.
    EXPECT_EQ(takeaway.abandon(), TakeawayOperation::AbandonOutcome::Removed);
    EXPECT_TRUE(select("select DJBH from CY_KDZB where DJBH = :no", takeaway.billNumber()).isEmpty());
    EXPECT_TRUE(select("select ID from CY_KD where DJBH = :no", takeaway.billNumber()).isEmpty());
    EXPECT_TRUE(ws.messages.requests().isEmpty());

    TakeawayOperation next(ws.desk);
    next.begin();
    // The next sale draws serial 2, so the removed number is not handed out again.
    EXPECT_EQ(next.billNumber(), numberOfThisMonth(2));
}

TEST_F(TakeawayTest, LinesLeftWithoutTheirHeaderGoToo)
{
    // Lines of the sale stored by an older client whose header had failed.
    TakeawayOperation takeaway(ws.desk);
    takeaway.begin();
    // A line with no header behind it; abandon must remove it all the same.
    zq::test::addBillLine(ws.data, takeaway.billNumber().toUtf8().constData(), {"外卖", 12, 1});
    EXPECT_EQ(takeaway.abandon(), TakeawayOperation::AbandonOutcome::Removed);
    EXPECT_TRUE(select("select ID from CY_KD where DJBH = :no", takeaway.billNumber()).isEmpty());
}

TEST_F(TakeawayTest, ASaleSettledAfterAllIsNotRemoved)
{
    TakeawayOperation takeaway(ws.desk);
    takeaway.begin();
    enterLines(takeaway, {{"0001", "1"}});
    // Settled, though the cashier's dialog did not hear it (a reply lost for good).
    DataStation other(fx.port(), q("WS2"));
    CheckoutOperation checkout(other.desk);
    checkout.load(takeaway.checkoutRequest());
    ASSERT_EQ(checkout.checkOut(), CheckoutResult::CheckedOut);

    // abandon finds the sale settled, keeps its header and line, and tells the cashier with a
    // message that names the bill.
    EXPECT_EQ(takeaway.abandon(), TakeawayOperation::AbandonOutcome::Settled);
    EXPECT_EQ(ws.messages.texts(), QStringList{q("外卖单") + takeaway.billNumber() + q("已结账，未删除。")});
    EXPECT_EQ(select("select Status from CY_KDZB where DJBH = :no", takeaway.billNumber()).value(0).value(0).toString(),
              billSettled());
    EXPECT_EQ(select("select ID from CY_KD where DJBH = :no", takeaway.billNumber()).size(), 1);
}

}  // namespace
