// The member register when the server fails under it: a search past the members fetched so far
// tells the server's reason and the search window stays for another try; the grid tells a sort
// or a scroll past the fetched members that cannot be served, and the register stays.
#include "client/masterdata/frm_vip.h"

#include "client/data/client_dataset.h"
#include "client/data/messages.h"
#include "client/framework/data_grid.h"
#include "client/framework/find_public.h"
#include "tests/framework/list_test_support.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <functional>
#include <optional>

using namespace zq::client;
using zq::test::q;

namespace {

// Fills VIP with more members than one fetch brings, so the register's first fetch stops short of
// the end. A search, sort or scroll can then only reach the remaining members through the server,
// which each test disconnects.
class MemberRegisterFailureTest : public zq::test::ListTestBase {
protected:
    void SetUp() override
    {
        ListTestBase::SetUp();
        if (HasFatalFailure())
            return;
        // More members in use than one packet brings, so a search reaches past the rows fetched.
        packet = TData::packetRecordsFor(q("VIP"));
        // The later row-count checks compare against this value, so a packet of zero would leave
        // nothing to compare.
        ASSERT_GT(packet, 0);
        // Inserts ids 101 through 100 + packet + 10, ten members more than one fetch. For example,
        // packet 50 gives ids 101 to 160. Card and name carry the id, so id 120 has card V120.
        for (int id = 101; id <= 100 + packet + 10; ++id) {
            auto reply =
                data.cn().execute(q("pTmp"),
                                  q("insert into VIP (ID, VIPCardID, VIPName, IsClose) "
                                    "values (:id, :card, :name, 0)"),
                                  {{q("id"), id}, {q("card"), q("V%1").arg(id)}, {q("name"), q("m%1").arg(id)}});
            // Stops SetUp at the first failed insert, so no test runs on a partly filled table.
            ASSERT_TRUE(reply.ok) << reply.error.toStdString();
        }
    }

    // What a request over the lost connection answers, asked the way the windows ask.
    QString lostConnectionReason()
    {
        // Stays empty unless open() throws, so a request that unexpectedly succeeds is caught by
        // the EXPECT below.
        std::optional<QString> reason;
        ScratchLease lease = data.borrowScratch();
        ClientDataSet &rows = *lease;
        rows.setCommandText(q("select ID from VIP"));
        try {
            // Must run after data.disconnect(), so this open goes to the server and fails with the
            // same DataError the windows meet.
            rows.open();
        } catch (const DataError &error) {
            reason = error.message();
        }
        // Closes the scratch data set on both paths, before the lease gives it back.
        rows.close();
        EXPECT_TRUE(reason) << "a request over a closed connection must fail";
        // Returns an empty text when nothing threw, so the tests' comparisons with the shown
        // message fail as well.
        return reason.value_or(QString());
    }

    // Records in one fetch from VIP, set in SetUp and used as the expected row count.
    int packet = 0;
};

// Each case logs in again, because the previous case left the connection closed.
TEST_F(MemberRegisterFailureTest, ASearchPastTheFetchedMembersIsToldAndTheSearchWindowStays)
{
    struct Case {
        const char *name;
        std::function<void(TfrmFindPublic &)> search;
    };
    // The three ways the find dialog can start a search, each run against the same failure.
    const Case cases[] = {
        {"查找", [](TfrmFindPublic &find) { find.findButton()->click(); }},
        {"下一个", [](TfrmFindPublic &find) { find.nextButton()->click(); }},
        {"Enter in the text", [](TfrmFindPublic &find) { QTest::keyClick(find.textBox(), Qt::Key_Return); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_THROW(logIn(fx.port()));
        // Clears the messages so the counts below see only this case's messages.
        messages.clear();

        TfrmVip list(ui);
        bool searchWindowStayed = false;
        windows.script([&](QDialog &) {
            // Only one packet was fetched, so the search below for unknown text must go to the
            // server.
            ASSERT_EQ(list.DataSet()->recordCount(), packet);
            data.disconnect();
            // Taken after the disconnect, so it is the exact text the dialog is expected to show.
            const QString reason = lostConnectionReason();
            // Scripts the next dialog, which aSearch opens further down, by its title.
            windows.script(q("万能查找"), [&](QDialog &dialog) {
                auto &find = dynamic_cast<TfrmFindPublic &>(dialog);
                find.textBox()->setText(q("no such member"));
                c.search(find);
                // Exactly one message: the failed fetch is reported once, with no second report
                // from the dialog or the register.
                ASSERT_EQ(messages.requests().size(), 1) << messages.texts().join(q(" | ")).toStdString();
                EXPECT_EQ(messages.last().icon, MessageIcon::Critical);
                EXPECT_EQ(messages.last().text, reason);
                // The busy cursor set for the search must be restored even though the search
                // failed.
                EXPECT_EQ(QApplication::overrideCursor(), nullptr);
                EXPECT_TRUE(find.isVisible());
                searchWindowStayed = true;

                // The members already fetched are still found.
                find.textBox()->setText(q("V120"));
                // This card is among the fetched rows, so the search succeeds without the server
                // and the dialog closes.
                find.findButton()->click();
                EXPECT_FALSE(find.isVisible());
            });
            list.aSearch()->trigger();
            // The register's current record moved to the member found.
            EXPECT_EQ(list.DataSet()->asString(q("VIPCardID")), q("V120"));
            EXPECT_TRUE(list.isVisible());
        });
        windows.exec(list);
        EXPECT_TRUE(searchWindowStayed);
        EXPECT_EQ(messages.requests().size(), 1);
        // Every scripted step ran, so the find dialog really opened.
        EXPECT_EQ(windows.pendingSteps(), 0);
    }
}

TEST_F(MemberRegisterFailureTest, AGridThatCannotReadTheRestTellsOnceAndTheRegisterStays)
{
    struct Case {
        const char *name;
        std::function<void(TfrmVip &)> act;
    };
    const Case cases[] = {
        {"a title clicked to sort",
         [](TfrmVip &w) {
             // Builds a point 5 pixels into the second column's title at half the header's height,
             // then clicks it to sort.
             QHeaderView *titles = w.grid()->view()->horizontalHeader();
             const QPoint nameTitle(titles->sectionViewportPosition(1) + 5, titles->height() / 2);
             QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::NoModifier, nameTitle);
         }},
        {"scrolled to the last member", [](TfrmVip &w) { w.grid()->view()->scrollToBottom(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_THROW(logIn(fx.port()));
        messages.clear();

        TfrmVip list(ui);
        bool stepDone = false;
        windows.script([&](QDialog &) {
            // Starts from exactly one fetched packet, so sorting or scrolling needs rows the
            // server can no longer send.
            ASSERT_EQ(list.DataSet()->recordCount(), packet);
            data.disconnect();
            const QString reason = lostConnectionReason();
            c.act(list);
            // Told once the event is done, however often the grid met the failure meanwhile.
            for (int turn = 0; turn < 3; ++turn)
                QCoreApplication::processEvents();
            // Acting a second time after the first failure was reported must not add a second
            // message.
            c.act(list);
            QCoreApplication::processEvents();
            ASSERT_EQ(messages.requests().size(), 1) << messages.texts().join(q(" | ")).toStdString();
            EXPECT_EQ(messages.last().icon, MessageIcon::Critical);
            EXPECT_EQ(messages.last().text, reason);
            EXPECT_TRUE(list.isVisible());
            // Neither the data set nor the grid lost or gained rows through the failed reads.
            EXPECT_EQ(list.DataSet()->recordCount(), packet);
            EXPECT_EQ(list.grid()->rowCount(), packet);
            stepDone = true;
        });
        windows.exec(list);
        EXPECT_TRUE(stepDone);
    }
}

}  // namespace
