// The lookup window over customers, driven offscreen against the in-process server.
#include "client/framework/com_help.h"
#include "tests/framework/kh_edit_form.h"

#include "client/data/client_dataset.h"
#include "client/data/messages.h"
#include "client/framework/data_grid.h"
#include "client/framework/ui_context.h"
#include "tests/support/server_fixture.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace zq::client;
using zq::client::test::KhEdit;
using zq::client::test::replaceText;
using zq::client::test::typeText;

namespace {

// Drives the customer lookup window offscreen against an in-process server seeded with one region
// and four customers, one of them closed. SetUp logs in, inserts the rows through execute and
// addCustomer on the pTmp provider, builds the lookup dataset and wires the message recorder and
// scripted window runner into the UI context. Each test then builds a TfrmComHelp over that
// dataset, scripts the user while the dialog is open and runs it with windows.exec. The tests
// check listing, search conditions, copying a row into a target, adding, changing and deleting
// through an edit form, and that the dataset's own handlers come back.
class ComHelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture starts the server with demo data; if it failed, SetUp stops here with the
        // server's error text, before a connection is tried.
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        connection = fx.connectLoggedIn();
        ASSERT_TRUE(connection);
        execute(QStringLiteral("insert into DQ (ID, ParentCode, MC, ZT) values (1, 0, '华东', 0)"));
        // Codes run out of ID order and customer 4 is closed, so a list by code reads 0001, 0002,
        // 0003 (IDs 2, 3, 1) and leaves ID 4 out.
        addCustomer(1, "0003", "东湖宾馆", 1, 500, 200, false);
        addCustomer(2, "0001", "东方酒楼", 1, 100, 0, false);
        addCustomer(3, "0002", "西湖饭店", 0, 0, 0, false);
        addCustomer(4, "0004", "东城停业", 1, 0, 0, true);
        help = std::make_unique<ClientDataSet>(QStringLiteral("KhHelp"), connection.get(), QStringLiteral("pKh"));
        context.messages = &messages;
        context.windows = &windows;
    }

    void execute(const QString &statement, const QVariantMap &params = {})
    {
        // A failed statement fails the test, but since execute returns void the ASSERT only leaves
        // this helper, so SetUp carries on with the next insert.
        auto reply = connection->execute(QStringLiteral("pTmp"), statement, params);
        ASSERT_TRUE(reply.ok) << reply.error.toStdString();
    }

    // Each value is bound as a named parameter; closed becomes ZT 1, and balance and paid go to
    // QMJE and YXJE, whose difference the lookup shows.
    void addCustomer(int id, const char *code, const char *name, int region, double balance, double paid, bool closed)
    {
        execute(QStringLiteral(
                    "insert into KH (ID, BH, MC, DQID, QMJE, YXJE, ZT) values (:id, :bh, :mc, :dq, :qm, :yx, :zt)"),
                {{QStringLiteral("id"), id},
                 {QStringLiteral("bh"), QString::fromUtf8(code)},
                 {QStringLiteral("mc"), QString::fromUtf8(name)},
                 {QStringLiteral("dq"), region},
                 {QStringLiteral("qm"), balance},
                 {QStringLiteral("yx"), paid},
                 {QStringLiteral("zt"), closed ? 1 : 0}});
    }

    static QStringList names(const ClientDataSet &ds)
    {
        QStringList result;
        // The column is found once by name, then MC is read for rows 0 to recordCount - 1, giving
        // the names in the dataset's current order.
        const int field = ds.fieldIndex(QStringLiteral("MC"));
        for (int row = 0; row < ds.recordCount(); ++row)
            result << ds.valueAt(row, field).toString();
        return result;
    }

    // Declared first, so it is destroyed last: the server outlives the connection, dataset and
    // helpers declared after it.
    zq::test::ServerFixture fx{zq::test::FixtureOptions{.demoData = true}};
    std::unique_ptr<zq::ClientConnection> connection;
    std::unique_ptr<ClientDataSet> help;
    MessageRecorder messages;
    ScriptedWindowRunner windows;
    UiContext context;
};

TEST_F(ComHelpTest, ShowsTheOpenCustomersByCodeWithRegionAndBalance)
{
    // The joined columns come through a provider without a field list of its own.
    help = std::make_unique<ClientDataSet>(QStringLiteral("KhQuery"), connection.get(), QStringLiteral("pTmp"));
    TfrmComHelp lookup(context, help.get());
    windows.script([&](QDialog &) {
        ASSERT_TRUE(help->isActive());
        EXPECT_EQ(names(*help),
                  (QStringList{QStringLiteral("东方酒楼"), QStringLiteral("西湖饭店"), QStringLiteral("东湖宾馆")}));
        ASSERT_TRUE(help->locate(QStringLiteral("ID"), 1));
        EXPECT_EQ(help->asString(QStringLiteral("aDQMC")), QStringLiteral("华东"));
        // Customer 1 has 500 in QMJE and 200 in YXJE, so aSJJE is 500 - 200 = 300.
        EXPECT_EQ(help->asFloat(QStringLiteral("aSJJE")), 300.0);
        EXPECT_TRUE(lookup.okButton()->isEnabled());
        EXPECT_EQ(lookup.focusWidget(), lookup.codeBox());
        EXPECT_EQ(lookup.grid()->rowCount(), 3);
    });
    windows.exec(lookup);
    EXPECT_FALSE(help->isActive());  // closed with the window
}

TEST_F(ComHelpTest, FindAddsALikeConditionPerFilledSearchBox)
{
    struct Case {
        const char *code;
        const char *name;
        const char *filter;
        QStringList found;
    };
    // Each row gives the two box texts, the condition Filter should build and the names found in
    // code order; conditions are numbered in box order, code then name, so a lone name box still
    // binds lookup1.
    const Case cases[] = {
        {"", "", "", {QStringLiteral("东方酒楼"), QStringLiteral("西湖饭店"), QStringLiteral("东湖宾馆")}},
        {"", "湖", " and KH.MC like :lookup1", {QStringLiteral("西湖饭店"), QStringLiteral("东湖宾馆")}},
        {"0003", "", " and KH.BH like :lookup1", {QStringLiteral("东湖宾馆")}},
        {"000",
         "东",
         " and KH.BH like :lookup1 and KH.MC like :lookup2",
         {QStringLiteral("东方酒楼"), QStringLiteral("东湖宾馆")}},
        {"9", "", " and KH.BH like :lookup1", {}},
        {"", "'; drop table KH; --", " and KH.MC like :lookup1", {}},
    };
    TfrmComHelp lookup(context, help.get());
    windows.script([&](QDialog &) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.filter);
            lookup.codeBox()->setText(QString::fromUtf8(c.code));
            lookup.nameBox()->setText(QString::fromUtf8(c.name));
            QTest::keyClick(lookup.nameBox(), Qt::Key_Return);  // Enter in a search box finds
            EXPECT_EQ(lookup.Filter(), QString::fromUtf8(c.filter));
            EXPECT_EQ(names(*help), c.found);
            // OK follows the result: code 9 finds nothing, leaving no row to pick, so the button
            // is off; the window stays open after each find.
            EXPECT_EQ(lookup.okButton()->isEnabled(), !c.found.isEmpty());
            EXPECT_TRUE(lookup.isVisible());
        }
        // The last name text is bound as lookup1 wrapped in percent signs, so its quote and
        // semicolon reach the server as data and match no customer.
        EXPECT_EQ(lookup.FilterParams().value(QStringLiteral("lookup1")).toString(),
                  QStringLiteral("%'; drop table KH; --%"));
    });
    windows.exec(lookup);
    EXPECT_TRUE(messages.requests().isEmpty());
}

TEST_F(ComHelpTest, SelectCopiesTheChosenRowIntoTheTargetPairwise)
{
    ClientDataSet members(QStringLiteral("VIP"), connection.get(), QStringLiteral("pVIP"));
    members.setCommandText(QStringLiteral("select * from VIP order by ID"));
    members.open();
    TfrmComHelp lookup(context, help.get());
    lookup.setTargetDataSet(&members);
    // Target and source lists pair by position: CustomerID takes ID, VIPName takes MC, and S2
    // takes S2 because its source slot is empty; the lookup has no S2 value, so S2 stays null.
    lookup.setTargetFields(QStringLiteral("CustomerID;VIPName;S2"));
    lookup.setSourceFields(QStringLiteral("ID;MC;"));  // an empty source: the same name
    windows.script([&](QDialog &) {
        // Down in a search box moves the grid.
        lookup.nameBox()->setFocus();
        QTest::keyClick(lookup.nameBox(), Qt::Key_Down);
        // recNo counts from 0 here: in code order row 1 is customer 0002, ID 3, which the target
        // and the results receive below.
        EXPECT_EQ(help->recNo(), 1);
        EXPECT_EQ(lookup.focusWidget(), lookup.nameBox());
        lookup.okButton()->click();
    });
    EXPECT_EQ(windows.exec(lookup), QDialog::Accepted);
    // Selecting leaves the target in Edit with the copied values not yet posted.
    EXPECT_EQ(members.state(), DataSetState::Edit);
    EXPECT_EQ(members.asInteger(QStringLiteral("CustomerID")), 3);
    EXPECT_EQ(members.asString(QStringLiteral("VIPName")), QStringLiteral("西湖饭店"));
    EXPECT_TRUE(members.isNull(QStringLiteral("S2")));
    EXPECT_EQ(lookup.ResultID().toLongLong(), 3);
    EXPECT_EQ(lookup.ResultCode(), QStringLiteral("0002"));
    EXPECT_EQ(lookup.ResultName(), QStringLiteral("西湖饭店"));
}

TEST_F(ComHelpTest, SelectWithoutTargetFieldsCopiesEveryStoredFieldOfTheSameName)
{
    ClientDataSet copy(QStringLiteral("Kh"), connection.get(), QStringLiteral("pKh"));
    // The target row is the closed customer 4, so copying customer 1 over it also sets its ZT back
    // to 0.
    copy.setCommandText(QStringLiteral("select * from KH where ID = 4"));
    copy.open();
    TfrmComHelp lookup(context, help.get());
    lookup.setTargetDataSet(&copy);
    windows.script([&](QDialog &) {
        ASSERT_TRUE(help->locate(QStringLiteral("ID"), 1));
        emit lookup.grid()->rowActivated(help->recNo());  // a double click
    });
    EXPECT_EQ(windows.exec(lookup), QDialog::Accepted);
    EXPECT_EQ(copy.asString(QStringLiteral("BH")), QStringLiteral("0003"));
    EXPECT_EQ(copy.asString(QStringLiteral("MC")), QStringLiteral("东湖宾馆"));
    EXPECT_EQ(copy.asFloat(QStringLiteral("QMJE")), 500.0);
    EXPECT_EQ(copy.asInteger(QStringLiteral("ZT")), 0);
}

TEST_F(ComHelpTest, AddModifyAndDeleteWorkOnTheGridsRows)
{
    TfrmComHelp lookup(context, help.get());
    lookup.setEditForm([this] { return std::make_unique<KhEdit>(context); });
    windows.script([&](QDialog &) {
        lookup.newButton()->click();
        EXPECT_EQ(lookup.focusWidget(), lookup.codeBox());
        EXPECT_EQ(names(*help).last(), QStringLiteral("南山餐厅"));

        ASSERT_TRUE(help->locate(QStringLiteral("ID"), 3));
        lookup.modifyButton()->click();

        ASSERT_TRUE(help->locate(QStringLiteral("ID"), 2));
        messages.script(MessageButton::No);
        lookup.deleteButton()->click();
        // The new row made four; No is scripted first so the row stays, then Yes removes it.
        EXPECT_EQ(help->recordCount(), 4);
        messages.script(MessageButton::Yes);
        lookup.deleteButton()->click();
        EXPECT_EQ(help->recordCount(), 3);
    });
    // Captioned scripts match the add and modify forms by window title, while the uncaptioned one
    // above plays the lookup; mismatched and pendingSteps at the end check each ran where
    // expected.
    windows.script(QStringLiteral("客户基础资料增加"), [](QDialog &d) {
        auto &form = static_cast<KhEdit &>(d);
        EXPECT_EQ(form.keyBox()->text(), QStringLiteral("0005"));
        typeText(form.name, QStringLiteral("南山餐厅"));
        form.okButton()->click();
    });
    windows.script(QStringLiteral("客户基础资料修改"), [](QDialog &d) {
        auto &form = static_cast<KhEdit &>(d);
        replaceText(form.name, QStringLiteral("西湖饭店二店"));
        form.okButton()->click();
    });
    windows.exec(lookup);
    EXPECT_EQ(windows.mismatched(), 0);
    EXPECT_EQ(windows.pendingSteps(), 0);
    ASSERT_EQ(messages.requests().size(), 2);
    EXPECT_EQ(messages.last().text, QStringLiteral("确定要删除此项资料吗?"));
    EXPECT_EQ(messages.last().caption, QStringLiteral("资料删除"));
    EXPECT_EQ(messages.last().defaultButton, MessageButton::No);

    // Open customers by ID: 1 untouched, 3 renamed, 2 deleted, 4 still closed, and the added one
    // last.
    auto reply =
        connection->fetch(QStringLiteral("pTmp"), QStringLiteral("select MC from KH where not ZT order by ID"));
    ASSERT_TRUE(reply.ok);
    QStringList stored;
    for (const auto &row : reply.packet.rows)
        stored << row.first().toString();
    EXPECT_EQ(stored,
              (QStringList{QStringLiteral("东湖宾馆"), QStringLiteral("西湖饭店二店"), QStringLiteral("南山餐厅")}));
}

TEST_F(ComHelpTest, TheDatasetsOwnHandlersComeBackWhenTheWindowCloses)
{
    int listOpens = 0;
    help->events().afterOpen = [&listOpens](ClientDataSet &) { ++listOpens; };
    {
        TfrmComHelp lookup(context, help.get());
        windows.script([&](QDialog &) { lookup.findButton()->click(); });
        windows.exec(lookup);
    }
    // The find opened the dataset while the window was up, yet this handler never ran: the window
    // swaps in its own handlers and gives this one back when destroyed at the end of the block.
    EXPECT_EQ(listOpens, 0);
    help->setCommandText(QStringLiteral("select * from KH"));
    help->open();
    EXPECT_EQ(listOpens, 1);
}

// A lookup of the customers of one region: its fixed condition always applies.
class RegionLookup : public TfrmComHelp {
public:
    using TfrmComHelp::TfrmComHelp;
    // Filter starts from this fixed text, so empty boxes give only the region condition and filled
    // boxes append their like conditions after it.
    QString GetFilter() override { return QStringLiteral(" and KH.DQID = 1"); }
};

TEST_F(ComHelpTest, EmptySearchBoxesListEverythingTheFixedConditionAllows)
{
    RegionLookup lookup(context, help.get());
    windows.script([&](QDialog &) {
        lookup.findButton()->click();
        EXPECT_EQ(lookup.Filter(), QStringLiteral(" and KH.DQID = 1"));
        // Region 1 open customers in code order: 0001 and 0003; 0002 is in region 0 and 0004 is
        // closed.
        EXPECT_EQ(names(*help), (QStringList{QStringLiteral("东方酒楼"), QStringLiteral("东湖宾馆")}));
        lookup.nameBox()->setText(QStringLiteral("方"));
        lookup.findButton()->click();
        EXPECT_EQ(names(*help), QStringList{QStringLiteral("东方酒楼")});
    });
    windows.exec(lookup);
}

TEST_F(ComHelpTest, CtrlLeftAndRightScrollTheGridAndKeepTheFocus)
{
    TfrmComHelp lookup(context, help.get());
    windows.script([&](QDialog &) {
        // Narrow enough that the grid's columns overflow and the horizontal bar has a range to
        // move in.
        lookup.resize(200, 300);
        QScrollBar *bar = lookup.grid()->view()->horizontalScrollBar();
        ASSERT_GT(bar->maximum(), 0);
        const int start = bar->value();
        QTest::keyClick(lookup.codeBox(), Qt::Key_Right, Qt::ControlModifier);
        EXPECT_GT(bar->value(), start);
        QTest::keyClick(lookup.codeBox(), Qt::Key_Left, Qt::ControlModifier);
        EXPECT_EQ(bar->value(), start);
        EXPECT_EQ(lookup.focusWidget(), lookup.codeBox());
    });
    windows.exec(lookup);
}

}  // namespace
