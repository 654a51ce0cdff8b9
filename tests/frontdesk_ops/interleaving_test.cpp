// Two workstations writing at the same moment, ordered on purpose: the server holds one side's
// write inside its transaction (just before the commit, with the file's write turn) while the
// other side's write waits for its turn; then the first is let go. Whatever the order, a bill is
// settled with exactly the lines it sums, settled once, and never takes a line or a table it does
// not own. And a checkout whose reply is lost is settled, and its points booked, once.
#include "client/data/atomic_write.h"
#include "client/data/client_dataset.h"
#include "client/frontdesk/operations/change_table.h"
#include "client/frontdesk/operations/checkout.h"
#include "client/frontdesk/operations/consumption.h"
#include "client/frontdesk/operations/merge_bill.h"
#include "client/frontdesk/operations/open_table.h"
#include "client/frontdesk/operations/reservations.h"
#include "client/frontdesk/operations/split_bill.h"
#include "server/module/session.h"
#include "server/module/state_impl.h"
#include "tests/frontdesk_ops/workstation_support.h"

#include <gtest/gtest.h>

#include <QCborMap>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

using namespace zq::client;
using zq::test::DataStation;

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

using Line = zq::test::BillLine;

// Holds the first write that reaches the server's hook after arm(), until release().
class Hold {
public:
    // Installs a before-commit hook on the server state for the fixture's lifetime. While unarmed
    // the hook returns at once, so setup writes and later writes pass untouched. When armed, it
    // disarms itself so only the first write after arm() is caught. It then marks that write held,
    // wakes waitHeld(), and parks that server thread until release() sets m_released. The parked
    // write is still inside its transaction, so every other writer queues behind it.
    explicit Hold(zq::test::ServerFixture &fx) : m_fx(fx)
    {
        fx.state().setBeforeCommitHookForTesting([this](const QString &) {
            std::unique_lock lock(m_mutex);
            if (!m_armed)
                return;
            m_armed = false;
            m_held = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
        });
    }
    // Releases before removing the hook, so a server thread parked in the hook wakes and finishes.
    // Removing the hook afterwards means the lambda, which captures `this`, is never called on a
    // destroyed Hold.
    ~Hold()
    {
        release();
        m_fx.state().setBeforeCommitHookForTesting(nullptr);
    }

    // Resetting m_held and m_released here stops a release() from an earlier cycle from letting
    // the next caught write through at once. The lock keeps these flags consistent with a hook
    // running on a server thread.
    void arm()
    {
        std::lock_guard lock(m_mutex);
        m_armed = true;
        m_held = m_released = false;
    }
    // Gives up after 30 seconds and returns false, so a write that never reaches the hook fails
    // the ASSERT instead of hanging the test.
    bool waitHeld()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_held; });
    }
    // The hook waits with a predicate on m_released, so a release() that comes before the hook
    // starts waiting is not lost. Calling it with nothing held is harmless, and the destructor
    // relies on that.
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    // Waits until `writers` writers hold or wait for the account set's write turn.
    bool waitQueued(std::uint64_t writers)
    {
        // Polls the write queue for the account database path every 10 ms, for at most 3000 rounds
        // (about 30 s). With writers = 2, it returns true once the held writer and one more are
        // counted as holding or waiting.
        const auto queue = m_fx.state().impl().writeQueue(m_fx.accountDatabasePath(), {});
        for (int i = 0; i < 3000; ++i) {
            if (queue->queued() >= writers)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    zq::test::ServerFixture &m_fx;
    // One mutex guards all three flags. The one condition variable serves both directions: the
    // hook waits on it for release, and the test waits on it for held.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_held = false;
    bool m_released = false;
};

// A workstation on a thread of its own (its connection lives there): prepares, then waits for
// go() before its write. The outcome and what it was told are read after join().
class Side {
public:
    // The workstation is built, used and destroyed on m_thread, so its connection never crosses
    // threads. The constructor blocks on m_ready, so when it returns, prepare has run (or thrown).
    // Each Side must be given go() before it is destroyed, because the thread waits on m_go and
    // ~Side joins it. `name` is kept as a raw pointer, so callers pass literals.
    Side(zq::test::ServerFixture &fx, const char *name, std::function<void(DataStation &)> prepare,
         std::function<int(DataStation &)> write)
    {
        m_thread = std::thread([this, &fx, name, prepare = std::move(prepare), write = std::move(write)] {
            try {
                DataStation ws(fx.port(), q(name));
                // A failing ASSERT inside prepare only returns from that lambda and records the
                // failure; the side still reports ready and runs its write after go().
                prepare(ws);
                m_ready.set_value();
                m_go.get_future().wait();
                // m_outcome and m_told are written on this thread and read only after join(),
                // which orders these writes before the reads.
                m_outcome = write(ws);
                m_told = ws.messages.texts();
            } catch (const std::exception &e) {
                m_error = QString::fromLocal8Bit(e.what());
                try {
                    m_ready.set_value();
                } catch (...) {}
            }
        });
        m_ready.get_future().wait();
    }
    ~Side() { join(); }
    void go() { m_go.set_value(); }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    int outcome() const { return m_outcome; }
    QStringList told() const { return m_told; }
    QString error() const { return m_error; }

private:
    std::thread m_thread;
    std::promise<void> m_ready;
    std::promise<void> m_go;
    // Stays -1 when write never ran, so it never equals an outcome code from code().
    int m_outcome = -1;
    QStringList m_told;
    QString m_error;
};

// Turns each operation's scoped-enum outcome into an int. That lets one std::function<int> type
// carry results of checkouts, openings, merges and the rest, and lets EXPECT_EQ compare them.
template <typename E>
int code(E value)
{
    return static_cast<int>(value);
}

class InterleavingTest : public ::testing::Test {
protected:
    // fx, admin and hold are members, so they are already built when this runs. A server that
    // failed to start stops the test here and prints the fixture's error.
    void SetUp() override { ASSERT_TRUE(fx.ok()) << fx.error().toStdString(); }

    // Reads go through the admin workstation on the test thread. The tests call it after both
    // sides have joined, so it sees only committed results.
    QVector<zq::Row> select(const QString &statement, const QVariantMap &params = {})
    {
        return zq::test::select(admin.data, statement, params);
    }
    // Returns JE only for a header with this DJBH and exactly the status literal in the query.
    // Otherwise it returns -1, so EXPECT_LT(settled(...), 0) means no header of this bill carries
    // that status.
    double settled(const char *bill)
    {
        const auto rows =
            select(q("select JE from CY_KDZB where DJBH = :no and Status = '已结账单'"), {{q("no"), q(bill)}});
        return rows.isEmpty() ? -1 : rows.first().value(0).toDouble();
    }
    // Sums DJ*SL*NSL over every line of the bill; no rows or a NULL sum reads back as 0. In these
    // tests, a bill opened with the single line {A01, 100, 1} sums to 100.
    double lineSum(const char *bill)
    {
        return select(q("select sum(DJ*SL*NSL) from CY_KD where DJBH = :no"), {{q("no"), q(bill)}})
            .value(0)
            .value(0)
            .toDouble();
    }

    // A checkout of the bill on `bh` as the board starts it, tendering `tendered`.
    static std::function<void(DataStation &)> loadCheckout(std::unique_ptr<CheckoutOperation> &checkout, const char *bh,
                                                           const char *tendered, const char *card = nullptr)
    {
        // Captures the unique_ptr by reference, so the operation built here on the side's thread
        // is the one that checkOut() later uses; the pointer must outlive the Side. The request is
        // taken from the table row as this workstation reads it during prepare. So the tables and
        // total the checkout works from are fixed before go(), which is what lets another side's
        // commit change things under it.
        return [&checkout, bh, tendered, card](DataStation &ws) {
            checkout = std::make_unique<CheckoutOperation>(ws.desk);
            const auto request = CheckoutOperation::requestForTile(ws.desk, zq::test::tableOf(ws, q(bh)));
            ASSERT_TRUE(request);
            checkout->load(*request);
            if (card)
                checkout->chooseMember(*CheckoutOperation::findMemberByCard(ws.data, q(card)));
            checkout->setTenderedText(q(tendered));
        };
    }
    static std::function<int(DataStation &)> checkOut(std::unique_ptr<CheckoutOperation> &checkout)
    {
        // Runs after go(); this is the write that the hook holds or that queues behind the held
        // one.
        return [&checkout](DataStation &) { return code(checkout->checkOut()); };
    }

    // An opening of `bh` as the dialog shows it, and its "确定".
    static std::function<void(DataStation &)> beginOpening(std::unique_ptr<OpenTableOperation> &open, const char *bh)
    {
        // The table is read and the dialog begun during prepare; only confirm() writes. So a
        // second opener sees the table still free when it begins.
        return [&open, bh](DataStation &ws) {
            open = std::make_unique<OpenTableOperation>(ws.desk);
            ASSERT_TRUE(open->prepare(zq::test::tableOf(ws, q(bh))));
            open->begin(zq::test::tableOf(ws, q(bh)));
        };
    }
    static std::function<int(DataStation &)> confirmOpening(std::unique_ptr<OpenTableOperation> &open)
    {
        return [&open](DataStation &) { return code(open->confirm()); };
    }

    // A consumption dialog on `bh` with one new line of item "0001" (a dish of the demo menu).
    static std::function<void(DataStation &)> addLine(std::unique_ptr<ConsumptionSession> &session, const char *bh)
    {
        // The new line with the text "2" exists only in the session until save() writes it. A save
        // held or queued by Hold therefore races a checkout on the same bill.
        return [&session, bh](DataStation &ws) {
            const TableRow table = zq::test::tableOf(ws, q(bh));
            session = std::make_unique<ConsumptionSession>(ws.desk, table.bh, table.djbh);
            session->begin();
            session->search(q("0001"));
            ASSERT_TRUE(session->items().locate(q("BH"), q("0001")));
            ASSERT_TRUE(session->addItem(q("2")));
        };
    }

    // `first` writes and is held inside its transaction; `second` writes meanwhile and waits for
    // the write turn; then `first` is let go. Both have finished on return.
    void race(Side &first, Side &second)
    {
        // Arming just before first.go() means only first's write is caught, not setup writes
        // already committed. Waiting for held before second.go() fixes the order. waitQueued(2)
        // then proves second reached the write queue behind first. The ASSERTs here return only
        // from race, and the calling test goes on to its EXPECTs.
        hold.arm();
        first.go();
        ASSERT_TRUE(hold.waitHeld());
        second.go();
        ASSERT_TRUE(hold.waitQueued(2));
        hold.release();
        first.join();
        second.join();
        ASSERT_TRUE(first.error().isEmpty()) << first.error().toStdString();
        ASSERT_TRUE(second.error().isEmpty()) << second.error().toStdString();
    }

    // Declared first, so it is built before admin and hold use its port and state, and destroyed
    // after them. Keep this order.
    zq::test::ServerFixture fx{{.demoData = true}};
    DataStation admin{fx.port(), q("WS0")};
    // As the last member, Hold is destroyed first, so the hook is released and removed while the
    // server and admin connection still exist.
    Hold hold{fx};
};

// The checkout commits first. The waiter's save, queued meanwhile, then meets a settled bill and
// returns BillClosed with one message. Both the settled amount and the line sum stay at 100, so
// the line landed on neither.
TEST_F(InterleavingTest, ALineSavedWhileTheCheckoutCommitsIsRefused)
{
    zq::test::openBill(admin.data, "CY2026120001", {"A01"}, {{"A01", 100, 1}});
    std::unique_ptr<CheckoutOperation> checkout;
    std::unique_ptr<ConsumptionSession> session;
    Side cashier(fx, "WS1", loadCheckout(checkout, "A01", "1000"), checkOut(checkout));
    Side waiter(fx, "WS2", addLine(session, "A01"), [&](DataStation &) { return code(session->save()); });

    hold.arm();
    cashier.go();
    ASSERT_TRUE(hold.waitHeld());
    waiter.go();
    ASSERT_TRUE(hold.waitQueued(2));
    hold.release();
    cashier.join();
    waiter.join();

    // Here both sides' errors are checked in one assertion, unlike in race().
    ASSERT_TRUE(cashier.error().isEmpty() && waiter.error().isEmpty());
    EXPECT_EQ(cashier.outcome(), code(CheckoutResult::CheckedOut));
    EXPECT_EQ(waiter.outcome(), code(ConsumptionSession::SaveOutcome::BillClosed));
    EXPECT_EQ(waiter.told(), QStringList{q("该账单已结账，不能再增加消费！")});
    EXPECT_DOUBLE_EQ(settled("CY2026120001"), 100);
    EXPECT_DOUBLE_EQ(lineSum("CY2026120001"), 100);
}

// The cashier loaded the bill at a total of 100 before the waiter's line committed. It must settle
// the amount the lines sum to at its own commit, so settled equals lineSum and both are above 100.
TEST_F(InterleavingTest, ALineSavedBeforeTheCheckoutCommitsIsSettledWithTheBill)
{
    zq::test::openBill(admin.data, "CY2026120001", {"A01"}, {{"A01", 100, 1}});
    std::unique_ptr<CheckoutOperation> checkout;
    std::unique_ptr<ConsumptionSession> session;
    Side waiter(fx, "WS2", addLine(session, "A01"), [&](DataStation &) { return code(session->save()); });
    Side cashier(fx, "WS1", loadCheckout(checkout, "A01", "1000"), checkOut(checkout));

    hold.arm();
    waiter.go();
    ASSERT_TRUE(hold.waitHeld());
    // The cashier's write cannot start until the held save commits.
    cashier.go();  // it read 100 as the total; its write waits behind the line
    ASSERT_TRUE(hold.waitQueued(2));
    hold.release();
    waiter.join();
    cashier.join();

    EXPECT_EQ(waiter.outcome(), code(ConsumptionSession::SaveOutcome::Saved));
    EXPECT_EQ(cashier.outcome(), code(CheckoutResult::CheckedOut));
    EXPECT_TRUE(cashier.told().isEmpty()) << cashier.told().join(u'|').toStdString();
    const double total = lineSum("CY2026120001");
    EXPECT_GT(total, 100);
    EXPECT_DOUBLE_EQ(settled("CY2026120001"), total);
}

// Same order as above, but the tender of 100 covered only the total read before the line. After
// the line the sum is above 100, so the checkout returns TenderShort, stores no settled header and
// leaves A01 with the status openBill gave it.
TEST_F(InterleavingTest, ALineSavedMeanwhileThatTheTenderNoLongerCoversStopsTheCheckout)
{
    zq::test::openBill(admin.data, "CY2026120001", {"A01"}, {{"A01", 100, 1}});
    std::unique_ptr<CheckoutOperation> checkout;
    std::unique_ptr<ConsumptionSession> session;
    Side waiter(fx, "WS2", addLine(session, "A01"), [&](DataStation &) { return code(session->save()); });
    Side cashier(fx, "WS1", loadCheckout(checkout, "A01", "100"), checkOut(checkout));

    hold.arm();
    waiter.go();
    ASSERT_TRUE(hold.waitHeld());
    cashier.go();
    ASSERT_TRUE(hold.waitQueued(2));
    hold.release();
    waiter.join();
    cashier.join();

    EXPECT_EQ(cashier.outcome(), code(CheckoutResult::TenderShort));
    EXPECT_EQ(cashier.told(), QStringList{tenderShortMessage()});
    EXPECT_LT(settled("CY2026120001"), 0);  // still open
    EXPECT_EQ(select(q("select Status from CY_HouseTable where BH = 'A01'")).value(0).value(0).toString(), q("占用"));
}

// One bill spans A01 (60) and A02 (40), and both sides check it out with the same card from
// different tables. Only the first settles; the second sees its tables changed. The point total is
// compared with one fixed value, so a second booking would show as a different number.
TEST_F(InterleavingTest, TwoCheckoutsOfOneBillSettleItOnce)
{
    zq::test::openBill(admin.data, "CY2026120001", {"A01", "A02"}, {{"A01", 60, 1}, {"A02", 40, 1}});
    zq::test::addMember(admin.data, 10, "90000010", "赵六", 1, 5.0);
    std::unique_ptr<CheckoutOperation> first;
    std::unique_ptr<CheckoutOperation> second;
    Side one(fx, "WS1", loadCheckout(first, "A01", "100", "90000010"), checkOut(first));
    Side two(fx, "WS2", loadCheckout(second, "A02", "100", "90000010"), checkOut(second));

    hold.arm();
    one.go();
    ASSERT_TRUE(hold.waitHeld());
    two.go();
    ASSERT_TRUE(hold.waitQueued(2));
    hold.release();
    one.join();
    two.join();

    EXPECT_EQ(one.outcome(), code(CheckoutResult::CheckedOut));
    EXPECT_EQ(two.outcome(), code(CheckoutResult::ChangedElsewhere));
    EXPECT_EQ(two.told(), QStringList{tableChangedElsewhereMessage()});
    EXPECT_DOUBLE_EQ(settled("CY2026120001"), 100);
    // The points of one payment, booked once.
    EXPECT_DOUBLE_EQ(select(q("select iBPile from VIP where ID = 10")).value(0).value(0).toDouble(), 105);
}

// Setup puts the bill on credit from the admin workstation before any side starts, so both sides
// load an already credited bill.
TEST_F(InterleavingTest, TwoSettlementsOfOneCreditBillSettleItOnce)
{
    // A bill of 100 put on credit for 赵六 (ratio 0.9), its table free again.
    zq::test::openBill(admin.data, "CY2026120001", {"A01"}, {{"A01", 60, 1}, {"A01", 40, 1}});
    zq::test::addMember(admin.data, 10, "90000010", "赵六", 0.9, 5.0);
    {
        CheckoutOperation credit(admin.desk);
        credit.load(*CheckoutOperation::requestForTile(admin.desk, zq::test::tableOf(admin, q("A01"))));
        credit.chooseMember(*CheckoutOperation::findMemberByCard(admin.data, q("90000010")));
        ASSERT_TRUE(credit.setCredit(true));
        ASSERT_EQ(credit.checkOut(), CheckoutResult::CheckedOut);
    }
    // Read after the credit checkout, so whatever putting the bill on credit booked is excluded
    // and only the settlement's points are compared.
    const double pointsBefore = select(q("select iBPile from VIP where ID = 10")).value(0).value(0).toDouble();
    // Both credit windows settle it as their "结算" does.
    auto settle = [](std::unique_ptr<CheckoutOperation> &checkout) {
        return [&checkout](DataStation &ws) {
            checkout = std::make_unique<CheckoutOperation>(ws.desk);
            checkout->load(CheckoutOperation::requestForCreditBill(q("A01"), q("CY2026120001"), q("赵六"), 0.9));
            ASSERT_FALSE(checkout->creditEnabled());
            ASSERT_EQ(checkout->amountToCollectText(), q("90"));
        };
    };
    std::unique_ptr<CheckoutOperation> first;
    std::unique_ptr<CheckoutOperation> second;
    Side one(fx, "WS1", settle(first), checkOut(first));
    Side two(fx, "WS2", settle(second), checkOut(second));
    race(one, two);

    EXPECT_EQ(one.outcome(), code(CheckoutResult::CheckedOut));
    EXPECT_EQ(two.outcome(), code(CheckoutResult::ChangedElsewhere));
    EXPECT_EQ(two.told(), QStringList{tableChangedElsewhereMessage()});
    // YSJE must be 90, the collected amount, and S2 must be non-empty after the single settlement
    // that won.
    const auto header = select(q("select Status, YSJE, S2 from CY_KDZB where DJBH = 'CY2026120001'"));
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header.first().value(0).toString(), q("已结账单"));
    EXPECT_DOUBLE_EQ(header.first().value(1).toDouble(), 90);
    EXPECT_FALSE(header.first().value(2).toString().isEmpty());
    // The money of one settlement, and its points, booked once.
    EXPECT_DOUBLE_EQ(select(q("select iBPile from VIP where ID = 10")).value(0).value(0).toDouble(), pointsBefore + 90);
}

// The waiter's transfer read A02 as carrying an open bill during prepare. The checkout of A02 then
// commits first, so the transfer finds no open bill there, returns TargetMissing, and both sums
// stay 30 and 50.
TEST_F(InterleavingTest, ALineMovedToABillBeingSettledStaysWhereItWas)
{
    zq::test::openBill(admin.data, "CY2026120001", {"A01"}, {{"A01", 30, 1}});
    zq::test::openBill(admin.data, "CY2026120002", {"A02"}, {{"A02", 50, 1}});
    std::unique_ptr<CheckoutOperation> checkout;
    std::unique_ptr<ConsumptionSession> session;
    Side cashier(fx, "WS1", loadCheckout(checkout, "A02", "50"), checkOut(checkout));
    Side waiter(
        fx, "WS2",
        [&](DataStation &ws) {
            session = std::make_unique<ConsumptionSession>(ws.desk, q("A01"), q("CY2026120001"));
            session->begin();
            ASSERT_EQ(session->lines().recordCount(), 1);
        },
        [&](DataStation &) { return code(session->transferLine(q("A02"))); });

    hold.arm();
    cashier.go();
    ASSERT_TRUE(hold.waitHeld());
    waiter.go();  // it found A02 occupied by CY2026120002; its move waits
    ASSERT_TRUE(hold.waitQueued(2));
    hold.release();
    cashier.join();
    waiter.join();

    EXPECT_EQ(cashier.outcome(), code(CheckoutResult::CheckedOut));
    EXPECT_EQ(waiter.outcome(), code(ConsumptionSession::TransferOutcome::TargetMissing));
    EXPECT_EQ(waiter.told(), QStringList{q("目标餐台不存在或未开单！")});
    EXPECT_DOUBLE_EQ(settled("CY2026120002"), 50);
    EXPECT_DOUBLE_EQ(lineSum("CY2026120001"), 30);
    EXPECT_DOUBLE_EQ(lineSum("CY2026120002"), 50);
}

// Both sides begin opening A03 while it is free, and only the first confirm may store a bill.
// Comparing the whole CY_KDZB with one row shows that the refused opening left no header at all.
TEST_F(InterleavingTest, TwoOpeningsOfOneTableLeaveOneBill)
{
    std::unique_ptr<OpenTableOperation> first;
    std::unique_ptr<OpenTableOperation> second;
    auto begin = [](std::unique_ptr<OpenTableOperation> &open) {
        return [&open](DataStation &ws) {
            open = std::make_unique<OpenTableOperation>(ws.desk);
            const TableRow table = zq::test::tableOf(ws, q("A03"));
            ASSERT_TRUE(open->prepare(table));
            open->begin(table);
        };
    };
    auto confirm = [](std::unique_ptr<OpenTableOperation> &open) {
        return [&open](DataStation &) { return code(open->confirm()); };
    };
    Side one(fx, "WS1", begin(first), confirm(first));
    Side two(fx, "WS2", begin(second), confirm(second));

    hold.arm();
    one.go();
    ASSERT_TRUE(hold.waitHeld());
    two.go();
    ASSERT_TRUE(hold.waitQueued(2));
    hold.release();
    one.join();
    two.join();

    EXPECT_EQ(one.outcome(), code(OpenTableOperation::Outcome::Opened));
    EXPECT_EQ(two.outcome(), code(OpenTableOperation::Outcome::Refused));
    EXPECT_EQ(two.told(), QStringList{tableChangedElsewhereMessage()});
    const auto table = select(q("select DJBH from CY_HouseTable where BH = 'A03'"));
    ASSERT_EQ(table.size(), 1);
    EXPECT_EQ(table[0].value(0).toString(), first->billNumber());
    // The refused opening stored no header: no bill that no table carries.
    EXPECT_EQ(select(q("select DJBH from CY_KDZB")), (QVector<zq::Row>{{first->billNumber()}}));
}

// Status, DJBH, MasterBH of a table as stored.
QStringList stored(DataStation &ws, const char *bh)
{
    const auto rows = zq::test::select(ws.data, q("select Status, DJBH, MasterBH from CY_HouseTable where BH = :bh"),
                                       {{q("bh"), q(bh)}});
    if (rows.size() != 1)
        return {};
    return {rows[0][0].toString(), rows[0][1].toString(), rows[0][2].toString()};
}

// The mover prepared a change of A01's bill to A02 while A02 was free; the opening commits first.
// The mover is refused, and the checks show that neither A02, A01, the lines nor the header of
// A01's bill moved.
TEST_F(InterleavingTest, AChangeToATableAnotherOpensMeanwhileIsRefused)
{
    zq::test::openBill(admin.data, "CY2099010001", {"A01"}, {{"A01", 30, 1}});
    std::unique_ptr<OpenTableOperation> open;
    std::unique_ptr<ChangeTableOperation> change;
    Side opener(fx, "WS1", beginOpening(open, "A02"), confirmOpening(open));
    Side mover(
        fx, "WS2",
        [&](DataStation &ws) {
            change = std::make_unique<ChangeTableOperation>(ws.desk);
            ASSERT_TRUE(change->prepare(zq::test::tableOf(ws, q("A01"))));
        },
        [&](DataStation &) { return code(change->confirm(q("A02"))); });

    // The mover finds A02 free (the opening is not committed yet); its write waits.
    race(opener, mover);

    EXPECT_EQ(opener.outcome(), code(OpenTableOperation::Outcome::Opened));
    EXPECT_EQ(mover.outcome(), code(ChangeTableOperation::Outcome::Refused));
    EXPECT_EQ(mover.told(), QStringList{tableChangedElsewhereMessage()});
    EXPECT_EQ(stored(admin, "A02"), (QStringList{q("占用"), open->billNumber(), q("A02")}));
    EXPECT_EQ(stored(admin, "A01"), (QStringList{q("占用"), q("CY2099010001"), q("A01")}));
    EXPECT_EQ(select(q("select CTBH from CY_KD where DJBH = 'CY2099010001'")), (QVector<zq::Row>{{q("A01")}}));
    EXPECT_EQ(select(q("select CTBH from CY_KDZB where DJBH = 'CY2099010001'")), (QVector<zq::Row>{{q("A01")}}));
}

// The merge of A01's bill into the bill on A02 (its only candidate) queues behind the checkout of
// A02. Once that bill is settled the merge is refused: the settled bill keeps 50, and A01 keeps
// its own bill and header.
TEST_F(InterleavingTest, AMergeIntoABillSettledMeanwhileIsRefused)
{
    zq::test::openBill(admin.data, "CY2099010001", {"A01"}, {{"A01", 30, 1}});
    zq::test::openBill(admin.data, "CY2099010002", {"A02"}, {{"A02", 50, 1}});
    std::unique_ptr<CheckoutOperation> checkout;
    std::unique_ptr<MergeBillOperation> merge;
    Side cashier(fx, "WS1", loadCheckout(checkout, "A02", "50"), checkOut(checkout));
    Side waiter(
        fx, "WS2",
        [&](DataStation &ws) {
            merge = std::make_unique<MergeBillOperation>(ws.desk);
            ASSERT_TRUE(merge->prepare(zq::test::tableOf(ws, q("A01"))));
            ASSERT_TRUE(merge->begin());
            ASSERT_EQ(merge->candidates().size(), 1);
            merge->setTicked(0, true);
        },
        [&](DataStation &) { return code(merge->confirm()); });

    race(cashier, waiter);

    EXPECT_EQ(cashier.outcome(), code(CheckoutResult::CheckedOut));
    EXPECT_EQ(waiter.outcome(), code(MergeBillOperation::Outcome::Refused));
    EXPECT_EQ(waiter.told(), QStringList{tableChangedElsewhereMessage()});
    // The settled bill holds its own lines only; the merged table's bill is untouched.
    EXPECT_DOUBLE_EQ(settled("CY2099010002"), 50);
    EXPECT_DOUBLE_EQ(lineSum("CY2099010002"), 50);
    EXPECT_DOUBLE_EQ(lineSum("CY2099010001"), 30);
    EXPECT_EQ(stored(admin, "A01"), (QStringList{q("占用"), q("CY2099010001"), q("A01")}));
    EXPECT_EQ(select(q("select count(*) from CY_KDZB where DJBH = 'CY2099010001'")).value(0).value(0).toInt(), 1);
}

// This time the merge commits first: A02's bill now holds 30 + 50 = 80, and A01 points to it with
// master A02. The cashier's tables were read before the merge, so its checkout must not settle.
TEST_F(InterleavingTest, AMergeCommittedFirstIsSettledWithTheBill)
{
    zq::test::openBill(admin.data, "CY2099010001", {"A01"}, {{"A01", 30, 1}});
    zq::test::openBill(admin.data, "CY2099010002", {"A02"}, {{"A02", 50, 1}});
    std::unique_ptr<CheckoutOperation> checkout;
    std::unique_ptr<MergeBillOperation> merge;
    Side waiter(
        fx, "WS2",
        [&](DataStation &ws) {
            merge = std::make_unique<MergeBillOperation>(ws.desk);
            ASSERT_TRUE(merge->prepare(zq::test::tableOf(ws, q("A01"))));
            ASSERT_TRUE(merge->begin());
            merge->setTicked(0, true);
        },
        [&](DataStation &) { return code(merge->confirm()); });
    Side cashier(fx, "WS1", loadCheckout(checkout, "A02", "1000"), checkOut(checkout));

    // The cashier reads the bill as 50 on A02 alone; its write waits.
    race(waiter, cashier);

    EXPECT_EQ(waiter.outcome(), code(MergeBillOperation::Outcome::Merged));
    // The cashier's tables were read before the merge: A01 now carries the bill too, so the
    // checkout does not settle it with A01 left occupied.
    EXPECT_EQ(cashier.outcome(), code(CheckoutResult::ChangedElsewhere));
    EXPECT_LT(settled("CY2099010002"), 0);
    EXPECT_DOUBLE_EQ(lineSum("CY2099010002"), 80);
    EXPECT_EQ(stored(admin, "A01"), (QStringList{q("占用"), q("CY2099010002"), q("A02")}));
}

// The bill spans A01 (30) and A02 (20), and the waiter splits A02 off. The scripted Yes answers
// the question prepare asks. Clearing messages afterwards leaves told() with only what split()
// shows.
TEST_F(InterleavingTest, ASplitWhileTheBillIsBeingSettledIsRefused)
{
    zq::test::openBill(admin.data, "CY2099010001", {"A01", "A02"}, {{"A01", 30, 1}, {"A02", 20, 1}});
    std::unique_ptr<CheckoutOperation> checkout;
    std::unique_ptr<SplitBillOperation> split;
    Side cashier(fx, "WS1", loadCheckout(checkout, "A01", "50"), checkOut(checkout));
    Side waiter(
        fx, "WS2",
        [&](DataStation &ws) {
            split = std::make_unique<SplitBillOperation>(ws.desk);
            ws.messages.script(MessageButton::Yes);
            ASSERT_TRUE(split->prepare(zq::test::tableOf(ws, q("A02"))));
            ws.messages.clear();
        },
        [&](DataStation &) { return code(split->split()); });

    // The split's bill number and its write wait behind the checkout.
    race(cashier, waiter);

    EXPECT_EQ(cashier.outcome(), code(CheckoutResult::CheckedOut));
    EXPECT_EQ(waiter.outcome(), code(SplitBillOperation::Outcome::Refused));
    EXPECT_EQ(waiter.told(), QStringList{tableChangedElsewhereMessage()});
    // The whole bill settles at 30 + 20 = 50. A02 ends free with empty DJBH and MasterBH, because
    // the checkout freed it and the split wrote nothing.
    EXPECT_DOUBLE_EQ(settled("CY2099010001"), 50);
    EXPECT_DOUBLE_EQ(lineSum("CY2099010001"), 50);
    EXPECT_EQ(stored(admin, "A02"), (QStringList{q("空闲"), QString(), QString()}));
    // The split's header was not stored: no open bill that no table carries.
    EXPECT_EQ(select(q("select count(*) from CY_KDZB where DJBH <> 'CY2099010001'")).value(0).value(0).toInt(), 0);
}

// The split commits first: the old bill keeps 30 on A01, and the new bill takes A02's 20. The
// cashier, who loaded the whole bill for 50, is stopped and nothing is settled.
TEST_F(InterleavingTest, ASplitCommittedFirstStopsTheCheckoutOfTheWholeBill)
{
    zq::test::openBill(admin.data, "CY2099010001", {"A01", "A02"}, {{"A01", 30, 1}, {"A02", 20, 1}});
    std::unique_ptr<CheckoutOperation> checkout;
    std::unique_ptr<SplitBillOperation> split;
    Side waiter(
        fx, "WS2",
        [&](DataStation &ws) {
            split = std::make_unique<SplitBillOperation>(ws.desk);
            ws.messages.script(MessageButton::Yes);
            ASSERT_TRUE(split->prepare(zq::test::tableOf(ws, q("A02"))));
            ws.messages.clear();
        },
        [&](DataStation &) { return code(split->split()); });
    Side cashier(fx, "WS1", loadCheckout(checkout, "A01", "50"), checkOut(checkout));

    race(waiter, cashier);

    EXPECT_EQ(waiter.outcome(), code(SplitBillOperation::Outcome::Split));
    EXPECT_EQ(cashier.outcome(), code(CheckoutResult::ChangedElsewhere));
    EXPECT_EQ(cashier.told(), QStringList{tableChangedElsewhereMessage()});
    EXPECT_LT(settled("CY2099010001"), 0);
    EXPECT_DOUBLE_EQ(lineSum("CY2099010001"), 30);
    EXPECT_DOUBLE_EQ(lineSum(split->newBillNumber().toUtf8().constData()), 20);
    EXPECT_EQ(stored(admin, "A01"), (QStringList{q("占用"), q("CY2099010001"), q("A01")}));
}

// The desk fills a new reservation row for C02 during prepare, while C02 is free. Its save then
// queues behind the opening, is refused, and leaves CY_YD empty.
TEST_F(InterleavingTest, AReservationOfATableAnotherOpensMeanwhileStoresNothing)
{
    std::unique_ptr<OpenTableOperation> open;
    std::unique_ptr<Reservations> book;
    Side opener(fx, "WS1", beginOpening(open, "C02"), confirmOpening(open));
    Side desk(
        fx, "WS2",
        [&](DataStation &ws) {
            book = std::make_unique<Reservations>(ws.desk);
            ClientDataSet &yd = ws.data.CY_YD();
            yd.setCommandText(Reservations::listStatement());
            yd.open();
            yd.append();
            book->fillNew(yd);
            yd.setValue(q("F_Name"), q("周"));
            yd.setValue(q("F_HouseName"), q("雅座"));
            yd.setValue(q("F_HouseTableName"), q("C02"));
        },
        [&](DataStation &ws) { return code(book->save(ws.data.CY_YD())); });

    // The desk finds C02 free (the opening is not committed yet); its write waits.
    race(opener, desk);

    EXPECT_EQ(opener.outcome(), code(OpenTableOperation::Outcome::Opened));
    EXPECT_EQ(desk.outcome(), code(Reservations::SaveOutcome::ChangedElsewhere));
    EXPECT_EQ(desk.told(), QStringList{tableChangedElsewhereMessage()});
    EXPECT_EQ(stored(admin, "C02").value(0), q("占用"));
    EXPECT_EQ(select(q("select count(*) from CY_YD")).value(0).value(0).toInt(), 0);
}

// Runs its own fixture with no Hold and no hook; here the server drops one reply instead.
TEST(LostReplyTest, ACheckoutWhoseReplyIsLostIsSettledAndBookedOnce)
{
    std::atomic<int> units{0};
    zq::test::FixtureOptions options;
    options.demoData = true;
    // Called from a server thread, hence the atomic counter. It counts every "unit" request and
    // drops only the first reply. On the first request, units goes 0 → 1 and the check 0 == 0
    // drops it; on the second, 1 == 0 lets the reply through, and units ends at 2.
    options.dropReply = [&](const QCborMap &request) {
        return request.value(QStringLiteral("op")).toString() == QLatin1String("unit") && units++ == 0;
    };
    zq::test::ServerFixture fx(options);
    ASSERT_TRUE(fx.ok());
    DataStation ws(fx.port(), q("WS1"));
    zq::test::openBill(ws.data, "CY2026120001", {"A01"}, {{"A01", 80, 1}});
    zq::test::addMember(ws.data, 10, "90000010", "赵六", 1, 0.0);

    CheckoutOperation checkout(ws.desk);
    checkout.load(*CheckoutOperation::requestForTile(ws.desk, zq::test::tableOf(ws, q("A01"))));
    checkout.chooseMember(*CheckoutOperation::findMemberByCard(ws.data, q("90000010")));
    checkout.setTenderedText(q("100"));
    // The checkout must report success without showing any message, even though its first reply
    // never arrived.
    EXPECT_EQ(checkout.checkOut(), CheckoutResult::CheckedOut);
    EXPECT_TRUE(ws.messages.texts().isEmpty()) << ws.messages.texts().join(u'|').toStdString();
    EXPECT_EQ(units.load(), 2);  // the write and its repeat, answered from the kept outcome
    // One reconnect is expected for the one dropped reply.
    EXPECT_EQ(ws.data.cn().reconnectCount(), 1);
    const auto points = zq::test::select(ws.data, q("select iBPile from VIP where ID = 10"));
    // With the payment counted once, the member's points read 100 and the single header's JE reads
    // 80; a repeat booked twice would change these.
    EXPECT_DOUBLE_EQ(points.value(0).value(0).toDouble(), 100);
    const auto header = zq::test::select(ws.data, q("select JE, Status from CY_KDZB"));
    ASSERT_EQ(header.size(), 1);
    EXPECT_DOUBLE_EQ(header[0].value(0).toDouble(), 80);
}

}  // namespace
