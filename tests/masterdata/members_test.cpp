// The member register, the member form and the points rule, driven offscreen against the
// in-process server.
#include "client/masterdata/frm_vip.h"
#include "client/masterdata/frm_vip_edit.h"
#include "client/masterdata/frm_vip_set_edit.h"

#include "client/data/client_dataset.h"
#include "client/data/messages.h"
#include "client/framework/data_grid.h"
#include "client/session/core/global.h"
#include "client/session/core/session_records.h"
#include "tests/framework/kh_edit_form.h"
#include "tests/framework/list_test_support.h"
#include "tests/masterdata/masterdata_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

using namespace zq::client;
using zq::client::test::replaceText;
using zq::test::q;

namespace {

// One seeded member and the VIP column each field fills: card goes to VIPCardID, name to VIPName,
// discount to iDiscount, points to iBPile and closed to IsClose. A nonzero closed marks the member
// out of use.
struct Member {
    int id;
    const char *card;
    const char *name;
    double discount;
    double points;
    int closed;
};

// Card numbers out of their ID order; two members no longer in use.
const Member kMembers[] = {
    {1, "C003", "张三", 0.9, 120, 0}, {2, "C001", "李四", 0.855, 35.5, 0}, {3, "C005", "王五", 1, 0, 1},
    {4, "C002", "赵六", 0.845, 7, 0}, {5, "C004", "钱七", 0.8, 300, 1},
};

// Seeds VIP with the five kMembers rows after the shared master-data setup. Every test starts with
// IDs 1 to 5. Three members are in use, C001 (ID 2), C002 (ID 4) and C003 (ID 1), and two are
// closed, C004 (ID 5) and C005 (ID 3).
class MembersTest : public zq::test::MasterDataTest {
protected:
    void SetUp() override
    {
        MasterDataTest::SetUp();
        // Skips seeding when the base setup already failed fatally, because there is then no
        // logged-in workstation to insert through.
        if (HasFatalFailure())
            return;
        for (const Member &m : kMembers)
            addMember(m);
    }

    // Inserts one member straight over the connection, not through the member form, so the
    // register opens on known rows. Every member gets the same card type text. A failed insert
    // returns only from this helper and the other members are still inserted, but Google Test
    // skips the test body after a SetUp that had a fatal failure.
    void addMember(const Member &m)
    {
        auto reply =
            data.cn().execute(q("pTmp"),
                              q("insert into VIP (ID, VIPCardID, VIPName, iDiscount, iBPile, IsClose, cCardType) "
                                "values (:id, :card, :name, :discount, :points, :closed, :type)"),
                              {{q("id"), m.id},
                               {q("card"), q(m.card)},
                               {q("name"), q(m.name)},
                               {q("discount"), m.discount},
                               {q("points"), m.points},
                               {q("closed"), m.closed},
                               {q("type"), q("积分卡")}});
        ASSERT_TRUE(reply.ok) << reply.error.toStdString();
    }

    // Returns the first row of a query as a list of cells. When the query fails or finds no row it
    // returns an empty list. Callers read cells with value(i), which gives an invalid QVariant on
    // an empty list, so toInt() yields 0 instead of crashing.
    QVariantList storedRow(const QString &statement, const QVariantMap &params = {})
    {
        auto reply = data.cn().fetch(q("pTmp"), statement, params);
        EXPECT_TRUE(reply.ok) << reply.error.toStdString();
        // A failed query and an empty result give the same empty list. The EXPECT above is what
        // tells the two apart in the test output.
        if (!reply.ok || reply.packet.rows.isEmpty())
            return {};
        const auto &row = reply.packet.rows.first();
        return QVariantList(row.begin(), row.end());
    }

    // Queues a step for the next member form, matched by its caption. Call it before run(),
    // because run() moves queued steps into the runner and then clears the queue. Several calls
    // answer successive member forms in the order they were queued.
    void onMemberForm(std::function<void(TfrmVipEdit &)> step) { later<TfrmVipEdit>(q("会员资料"), step); }

    // Returns the card numbers of all loaded rows in the dataset's current order. One comparison
    // then checks both which members are listed and how they are sorted.
    static QStringList cards(ClientDataSet &dataSet)
    {
        QStringList result;
        for (int row = 0; row < dataSet.recordCount(); ++row)
            result.append(dataSet.valueAt(row, dataSet.fieldIndex(q("VIPCardID"))).toString());
        return result;
    }
};

// --- the register ------------------------------------------------------------------------------

TEST_F(MembersTest, TheRegisterListsTheMembersInUseByCardNumber)
{
    TfrmVip list(ui);
    // The seeded IDs 2, 4 and 1 come out as C001, C002 and C003. This holds because the statement
    // drops the closed members and sorts by card number, not by ID.
    run<TfrmVip>(list, [&](TfrmVip &w) {
        EXPECT_EQ(w.windowTitle(), q("会员管理(VIP)"));
        EXPECT_EQ(w.TableName(), q("VIP"));
        EXPECT_EQ(w.DataSet(), &data.VIP());
        EXPECT_EQ(w.DataSet()->commandText(), q("select * from VIP where not IsClose order by VIPCardID"));
        EXPECT_EQ(cards(*w.DataSet()), (QStringList{q("C001"), q("C002"), q("C003")}));
        // The view choice exists but is hidden, and it starts on index 0, the in-use statement
        // checked above.
        EXPECT_FALSE(w.viewChoice()->isVisible());
        EXPECT_EQ(w.viewChoice()->currentIndex(), 0);
    });
    // Opening and showing the register asks no message box. The joined texts are printed only if
    // one was asked.
    EXPECT_TRUE(messages.requests().isEmpty()) << messages.texts().join(q(" | ")).toStdString();
}

TEST_F(MembersTest, TheHiddenViewChoiceSelectsInUseClosedOrAll)
{
    // Each case holds a view-choice index, the exact statement the register must build for it, and
    // the cards that statement must list.
    struct Case {
        int choice;
        const char *statement;
        QStringList cards;
    };
    // Index 1 lists only the two closed members. Index 2 drops the filter and leaves two spaces
    // before "order by", and the comparison expects that text exactly.
    const Case cases[] = {
        {0, "select * from VIP where not IsClose order by VIPCardID", {q("C001"), q("C002"), q("C003")}},
        {1, "select * from VIP where IsClose order by VIPCardID", {q("C004"), q("C005")}},
        {2, "select * from VIP  order by VIPCardID", {q("C001"), q("C002"), q("C003"), q("C004"), q("C005")}},
    };
    TfrmVip list(ui);
    run<TfrmVip>(list, [&](TfrmVip &w) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.choice);
            // OpenDataSet() is called after each change of choice so the dataset is reloaded with
            // the statement built for that index. The cases run in one window, one after another.
            w.viewChoice()->setCurrentIndex(c.choice);
            w.OpenDataSet();
            EXPECT_EQ(w.listStatement(), q(c.statement));
            EXPECT_EQ(cards(*w.DataSet()), c.cards);
        }
    });
}

TEST_F(MembersTest, TheGridButtonsAndExportNameAreTheMembersOwn)
{
    // Each entry gives a grid column's field, title, width and visibility. A width of 0 means the
    // width is not checked.
    struct Col {
        const char *field;
        const char *title;
        int width;
        bool visible;
    };
    const Col expected[] = {
        {"VIPCardID", "编号", 79, true},      {"VIPName", "名称", 133, true},   {"VIPTelphone", "电话", 138, true},
        {"dBeginDate", "发卡日期", 74, true}, {"iBPile", "积分", 61, true},     {"cCardType", "卡片类型", 60, true},
        {"iDiscount", "折扣", 50, true},      {"nickname", "昵称", 75, true},   {"IsClose", "停用", 0, true},
        {"Pile", "剩余积分", 0, false},       {"iCardMoney", "面值", 0, false},
    };
    TfrmVip list(ui);
    run<TfrmVip>(list, [&](TfrmVip &w) {
        DataGrid *grid = w.grid();
        // The grid has exactly eleven columns in this order. The last two (Pile and iCardMoney)
        // are present but hidden.
        ASSERT_EQ(grid->columnCount(), int(std::size(expected)));
        for (int i = 0; i < grid->columnCount(); ++i) {
            const Col &c = expected[i];
            SCOPED_TRACE(c.field);
            EXPECT_EQ(grid->column(i).fieldName, q(c.field));
            EXPECT_EQ(grid->column(i).title, q(c.title));
            EXPECT_EQ(grid->column(i).visible, c.visible);
            // Columns given width 0 here skip the width check, whatever width the grid gives them.
            if (c.width > 0) {
                EXPECT_EQ(grid->column(i).width, c.width);
            }
        }
        // The ratio shows with two decimals; the stop flag as a tick box.
        ASSERT_TRUE(w.DataSet()->locate(q("VIPCardID"), q("C001")));
        // C001 is stored as 0.855 and its cell shows 0.86, so the displayed ratio is rounded, not
        // cut off after two digits.
        EXPECT_EQ(grid->cellText(grid->currentRow(), grid->columnOfField(q("iDiscount"))), q("0.86"));
        EXPECT_TRUE(grid->isTickColumn(grid->columnOfField(q("IsClose"))));

        // The toolbar uses the register's own captions for new, points setting and modify. The
        // delete and aTotal buttons are visible. aTotal is the button that opens the points rule
        // in PointsSettingOpensThePointsRuleOverVipSet.
        EXPECT_EQ(w.toolButton(w.aNew())->text(), q("增加会员"));
        EXPECT_TRUE(w.toolButton(w.aDel())->isVisible());
        EXPECT_TRUE(w.toolButton(w.aTotal())->isVisible());
        EXPECT_EQ(w.toolButton(w.aTotal())->text(), q("积分设置"));
        EXPECT_EQ(w.toolButton(w.aModify())->text(), q("编辑"));
    });
}

// --- select mode ---------------------------------------------------------------------------------

TEST_F(MembersTest, SelectModeGivesIdNameRatioRoundedToTwoDecimalsAndPoints)
{
    // Each case gives the card to pick and the ID (as text), name, ratio and points the picker
    // must hand back.
    struct Case {
        const char *card;
        const char *id;
        const char *name;
        double discount;
        double points;
    };
    const Case cases[] = {
        {"C001", "2", "李四", 0.86, 35.5},  // 0.855 rounds away from zero
        {"C002", "4", "赵六", 0.85, 7},     // 0.845 is a tie in its decimal text, not below it
        {"C003", "1", "张三", 0.9, 120},
    };
    // A new picker is built for each case, so no result carries over from the previous pick.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.card);
        TfrmVip picker(ui);
        // Select mode is set before run() so the window offers the select action and closes as
        // Accepted on a pick.
        picker.SetSelectMode(true);
        EXPECT_EQ(run<TfrmVip>(picker,
                               [&](TfrmVip &w) {
                                   EXPECT_EQ(w.toolButton(w.aSelect())->text(), q("选中退出"));
                                   ASSERT_TRUE(w.DataSet()->locate(q("VIPCardID"), q(c.card)));
                                   w.toolButton(w.aSelect())->click();
                               }),
                  QDialog::Accepted);
        // The results are read from the picker object after its window has closed. Points come
        // back as stored in iBPile, and only the ratio is rounded to two decimals.
        EXPECT_TRUE(picker.Selected());
        EXPECT_EQ(picker.ResultID(), q(c.id));
        EXPECT_EQ(picker.ResultName(), q(c.name));
        EXPECT_DOUBLE_EQ(picker.ResultDiscount(), c.discount);
        EXPECT_DOUBLE_EQ(picker.ResultPoints(), c.points);
    }
}

TEST_F(MembersTest, ADoubleClickPicksAndCancellingPicksNothing)
{
    TfrmVip byMouse(ui);
    byMouse.SetSelectMode(true);
    run<TfrmVip>(byMouse, [&](TfrmVip &w) {
        QTableView *view = w.grid()->view();
        // Row 2 of the in-use list is C003 (ID 1, ratio 0.9). In select mode a double-click on a
        // cell picks that row and closes the window, as the select button does.
        emit view->doubleClicked(view->model()->index(2, 1));  // C003, 张三
    });
    EXPECT_TRUE(byMouse.Selected());
    EXPECT_EQ(byMouse.ResultName(), q("张三"));
    EXPECT_DOUBLE_EQ(byMouse.ResultDiscount(), 0.9);

    TfrmVip cancelled(ui);
    cancelled.SetSelectMode(true);
    // Exit in select mode rejects the window. It leaves Selected() false, the ID empty and the
    // ratio at 0.
    EXPECT_EQ(run<TfrmVip>(cancelled, [&](TfrmVip &w) { w.aExit()->trigger(); }), QDialog::Rejected);
    EXPECT_FALSE(cancelled.Selected());
    EXPECT_TRUE(cancelled.ResultID().isEmpty());
    EXPECT_DOUBLE_EQ(cancelled.ResultDiscount(), 0);
}

TEST_F(MembersTest, PickingFromAnEmptyListGivesNoMember)
{
    // Marking every member closed makes the in-use list empty before the picker opens.
    ASSERT_TRUE(data.cn().execute(q("pTmp"), q("update VIP set IsClose = 1")).ok);
    TfrmVip picker(ui);
    picker.SetSelectMode(true);
    run<TfrmVip>(picker, [&](TfrmVip &w) {
        EXPECT_TRUE(w.DataSet()->isEmpty());
        // Select on an empty list still counts as a pick, with an empty ID and name. Selected()
        // alone therefore does not mean a member was chosen.
        w.toolButton(w.aSelect())->click();
    });
    EXPECT_TRUE(picker.Selected());
    EXPECT_TRUE(picker.ResultID().isEmpty());
    EXPECT_TRUE(picker.ResultName().isEmpty());
}

TEST_F(MembersTest, DeletingAMemberRemovesItsRow)
{
    // A scripted Yes answers the delete confirmation, which is the only box the deletion asks.
    messages.script(MessageButton::Yes);
    TfrmVip list(ui);
    run<TfrmVip>(list, [&](TfrmVip &w) {
        ASSERT_TRUE(w.DataSet()->locate(q("VIPCardID"), q("C002")));
        w.toolButton(w.aDel())->click();
        // C002 (ID 4) leaves the list at once, with no refresh needed.
        EXPECT_EQ(cards(*w.DataSet()), (QStringList{q("C001"), q("C003")}));
    });
    ASSERT_EQ(messages.requests().size(), 1);
    EXPECT_EQ(messages.last().text, q("确定要删除此项资料吗?"));
    // The row is gone from the database as well. ID 4 has no row, and four of the five seeded
    // members remain, closed ones included.
    EXPECT_EQ(storedRow(q("select count(*) from VIP where ID = 4")).value(0).toInt(), 0);
    EXPECT_EQ(storedRow(q("select count(*) from VIP")).value(0).toInt(), 4);
}

TEST_F(MembersTest, AMemberTakenOutOfUseLeavesTheListAndThePicker)
{
    TfrmVip list(ui);
    // The form step is queued before run() so it answers the member form that aModify opens from
    // inside the register. Ticking the closed box and pressing OK stores the member as out of use.
    onMemberForm([&](TfrmVipEdit &form) {
        EXPECT_EQ(form.nameBox()->text(), q("张三"));
        EXPECT_FALSE(form.closedBox()->isChecked());
        form.closedBox()->click();
        form.okButton()->click();
    });
    run<TfrmVip>(list, [&](TfrmVip &w) {
        ASSERT_TRUE(w.DataSet()->locate(q("VIPCardID"), q("C003")));
        w.aModify()->trigger();
        // The refresh reruns the in-use statement, so C003 (ID 1) drops out once its IsClose is
        // stored as 1.
        w.aRefresh()->trigger();
        EXPECT_EQ(cards(*w.DataSet()), (QStringList{q("C001"), q("C002")}));
    });
    // No queued step is left over, which shows the member form did open and took its step.
    EXPECT_EQ(windows.pendingSteps(), 0);
    EXPECT_EQ(storedRow(q("select IsClose from VIP where ID = 1")).value(0).toInt(), 1);

    TfrmVip picker(ui);
    picker.SetSelectMode(true);
    // The picker uses the same in-use filter, so the closed member cannot be found or picked
    // there.
    run<TfrmVip>(picker, [&](TfrmVip &w) { EXPECT_FALSE(w.DataSet()->locate(q("VIPName"), q("张三"))); });
}

// --- the member form ----------------------------------------------------------------------------

TEST_F(MembersTest, ANewMemberStartsAtRatioOneIssuedTodayAndInUse)
{
    // The server's date, not the local clock, is what a new member's issue date must match. The
    // stored value is compared by prefix because it may hold more than the date.
    const QString today = data.GetServerDate();
    TfrmVip list(ui);
    onMemberForm([&](TfrmVipEdit &form) {
        EXPECT_EQ(form.DataSet()->state(), DataSetState::Insert);
        // The new member's ID is 6, one above the highest seeded ID, 5.
        EXPECT_EQ(form.DataSet()->value(q("ID")).toInt(), 6);
        EXPECT_DOUBLE_EQ(form.DataSet()->asFloat(q("iDiscount")), 1);
        EXPECT_EQ(form.discountBox()->text(), q("1"));
        EXPECT_TRUE(form.DataSet()->asString(q("dBeginDate")).startsWith(today));
        EXPECT_EQ(form.issueDateBox()->date(), QDate::fromString(today, Qt::ISODate));
        EXPECT_FALSE(form.closedBox()->isChecked());
        // The points box is disabled when adding, so a new member's points cannot be typed in.
        EXPECT_FALSE(form.pointsBox()->isEnabled());
        // Adding shows "新增" besides previous, next, OK and cancel.
        EXPECT_TRUE(form.insertButton()->isVisible());
        EXPECT_EQ(form.insertButton()->text(), q("新增(&A)"));
        EXPECT_TRUE(form.priorButton()->isVisible());
        EXPECT_TRUE(form.okButton()->isVisible());
        EXPECT_EQ(form.focusWidget(), form.cardBox());

        replaceText(form.cardBox(), q("C006"));
        replaceText(form.nameBox(), q("孙八"));
        QComboBox *cardType = form.cardTypeBox();
        // The card type list offers three entries but is editable. The text typed into its line
        // edit is what gets stored, and it may differ from all three entries.
        ASSERT_EQ(cardType->count(), 3);
        EXPECT_EQ(cardType->itemText(0), q("面值卡"));
        EXPECT_EQ(cardType->itemText(1), q("积分卡"));
        EXPECT_EQ(cardType->itemText(2), q("折扣卡"));
        EXPECT_TRUE(cardType->isEditable());
        replaceText(cardType->lineEdit(), q("折扣卡"));
        form.okButton()->click();
    });
    // The register was not in select mode, so it ends Rejected even though a member was saved from
    // it.
    EXPECT_EQ(run<TfrmVip>(list, [&](TfrmVip &w) { w.toolButton(w.aNew())->click(); }), QDialog::Rejected);
    EXPECT_TRUE(messages.requests().isEmpty()) << messages.texts().join(q(" | ")).toStdString();

    // Read back by card number, the row holds the typed name, the default ratio 1, IsClose 0,
    // today's issue date and the typed card type.
    const QVariantList row =
        storedRow(q("select VIPName, iDiscount, IsClose, dBeginDate, cCardType from VIP where VIPCardID = 'C006'"));
    ASSERT_EQ(row.size(), 5);
    EXPECT_EQ(row[0].toString(), q("孙八"));
    EXPECT_DOUBLE_EQ(row[1].toDouble(), 1);
    EXPECT_EQ(row[2].toInt(), 0);
    EXPECT_TRUE(row[3].toString().startsWith(today));
    EXPECT_EQ(row[4].toString(), q("折扣卡"));
}

TEST_F(MembersTest, AddAgainSavesTheMemberAndStartsTheNextWithItsDefaults)
{
    const QString today = data.GetServerDate();
    TfrmVip list(ui);
    onMemberForm([&](TfrmVipEdit &form) {
        replaceText(form.cardBox(), q("C006"));
        replaceText(form.nameBox(), q("孙八"));
        replaceText(form.discountBox(), q("0.8"));
        // The add-again button saves this member and starts a new insert in the same form. The new
        // row has ID 7, because 6 was just taken, and the defaults are back: empty card number,
        // ratio 1, today's date, in use.
        form.insertButton()->click();
        EXPECT_TRUE(messages.requests().isEmpty()) << messages.texts().join(q(" | ")).toStdString();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.DataSet()->state(), DataSetState::Insert);
        EXPECT_EQ(form.DataSet()->value(q("ID")).toInt(), 7);
        EXPECT_TRUE(form.cardBox()->text().isEmpty());
        EXPECT_EQ(form.discountBox()->text(), q("1"));
        EXPECT_EQ(form.issueDateBox()->date(), QDate::fromString(today, Qt::ISODate));
        EXPECT_FALSE(form.closedBox()->isChecked());

        // The next member's ratio is checked as on OK, before its empty card number.
        replaceText(form.discountBox(), q("0"));
        // The add-again button validates like OK. Ratio 0 is refused with one box before the empty
        // card number is even checked. Cancel then drops this second new member.
        form.insertButton()->click();
        ASSERT_EQ(messages.requests().size(), 1);
        EXPECT_EQ(messages.last().text, q("折扣不能为零！"));
        form.cancelButton()->click();
    });
    run<TfrmVip>(list, [&](TfrmVip &w) { w.aNew()->trigger(); });
    // Six rows means the five seeded members plus C006. The refused second member was never
    // written.
    EXPECT_EQ(storedRow(q("select count(*) from VIP")).value(0).toInt(), 6);
    const QVariantList saved = storedRow(q("select VIPName, iDiscount from VIP where VIPCardID = 'C006'"));
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].toString(), q("孙八"));
    EXPECT_DOUBLE_EQ(saved[1].toDouble(), 0.8);
}

TEST_F(MembersTest, ChangingAMemberOffersNoAddAgain)
{
    TfrmVip list(ui);
    onMemberForm([&](TfrmVipEdit &form) {
        // Opening an existing member leaves its dataset in Browse state, and the add-again button
        // is hidden.
        EXPECT_EQ(form.DataSet()->state(), DataSetState::Browse);
        EXPECT_FALSE(form.insertButton()->isVisible());
        form.cancelButton()->click();
    });
    run<TfrmVip>(list, [&](TfrmVip &w) {
        ASSERT_TRUE(w.DataSet()->locate(q("VIPCardID"), q("C001")));
        w.aModify()->trigger();
    });
    // The queued form step was used, so the assertions inside it really ran.
    EXPECT_EQ(windows.pendingSteps(), 0);
}

TEST_F(MembersTest, AZeroOrEmptyRatioIsRefusedBeforeTheRequiredFields)
{
    // A typed 0 and an empty ratio box are both refused as a zero ratio.
    const char *zeroes[] = {"0", ""};
    for (const char *typed : zeroes) {
        SCOPED_TRACE(typed);
        // Message requests are cleared each round because the fixture keeps them across loop
        // iterations. The size checks below count only this round's boxes.
        messages.clear();
        TfrmVip list(ui);
        onMemberForm([&](TfrmVipEdit &form) {
            // Card number and name are still empty.
            replaceText(form.discountBox(), q(typed));
            form.okButton()->click();
            ASSERT_EQ(messages.requests().size(), 1);
            EXPECT_EQ(messages.last().text, q("折扣不能为零！"));
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(form.DataSet()->state(), DataSetState::Insert);

            // A usable ratio lets the required-field check speak.
            messages.clear();
            replaceText(form.discountBox(), q("0.9"));
            form.okButton()->click();
            ASSERT_EQ(messages.requests().size(), 1);
            // Once the ratio passes, the first missing required field reported is the card number,
            // and focus moves to its box.
            EXPECT_EQ(messages.last().text, q("'卡号编码'未录入, 请继续录入!"));
            EXPECT_EQ(form.focusWidget(), form.cardBox());
            form.cancelButton()->click();
        });
        run<TfrmVip>(list, [&](TfrmVip &w) { w.aNew()->trigger(); });
    }
    // Neither round saved a row, so only the five seeded members remain.
    EXPECT_EQ(storedRow(q("select count(*) from VIP")).value(0).toInt(), 5);
}

TEST_F(MembersTest, ARatioMustLieAboveZeroAndAtMostOne)
{
    struct Case {
        const char *typed;
        bool saved;
    };
    // Accepted ratios lie above 0 and at most 1. The values 1 and 0.01 pass at the two ends, while
    // 1.01, -0.5, 8.5 and 85 are all refused with the same box.
    const Case cases[] = {
        {"8.5", false}, {"-0.5", false}, {"1.01", false}, {"85", false}, {"1", true}, {"0.85", true}, {"0.01", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        TfrmVip list(ui);
        onMemberForm([&](TfrmVipEdit &form) {
            replaceText(form.discountBox(), q(c.typed));
            form.okButton()->click();
            // A saved case closes the form without a box. A refused case keeps the form open with
            // focus on the ratio box, and is then cancelled.
            if (c.saved) {
                EXPECT_TRUE(messages.requests().isEmpty()) << messages.texts().join(q(" | ")).toStdString();
                EXPECT_FALSE(form.isVisible());
            } else {
                ASSERT_EQ(messages.requests().size(), 1);
                EXPECT_EQ(messages.last().text, q("折扣必须大于0且不大于1！"));
                EXPECT_EQ(form.focusWidget(), form.discountBox());
                form.cancelButton()->click();
            }
        });
        // Each round edits C003, which is ID 1 with the seeded ratio 0.9.
        run<TfrmVip>(list, [&](TfrmVip &w) {
            ASSERT_TRUE(w.DataSet()->locate(q("VIPCardID"), q("C003")));
            w.aModify()->trigger();
        });
        // The stored ratio is the typed value when saved, so "0.85" gives 0.85. Otherwise it stays
        // at the seeded 0.9, which proves the refused value was not written.
        const double expected = c.saved ? QString::fromUtf8(c.typed).toDouble() : 0.9;
        EXPECT_DOUBLE_EQ(storedRow(q("select iDiscount from VIP where ID = 1")).value(0).toDouble(), expected);
        // Back to the fixture's ratio for the next case.
        ASSERT_TRUE(data.cn().execute(q("pTmp"), q("update VIP set iDiscount = 0.9 where ID = 1")).ok);
    }
}

TEST_F(MembersTest, MovingToAnotherMemberDoesNotSaveAnUnusableRatio)
{
    TfrmVip list(ui);
    onMemberForm([&](TfrmVipEdit &form) {
        replaceText(form.discountBox(), q("8.5"));
        // Moving to the next member first validates the edited row. The ratio 8.5 is refused, the
        // dataset stays in Edit, and the form stays on C001.
        form.nextButton()->click();
        ASSERT_EQ(messages.requests().size(), 1);
        EXPECT_EQ(messages.last().text, q("折扣必须大于0且不大于1！"));
        EXPECT_EQ(form.DataSet()->state(), DataSetState::Edit);
        EXPECT_EQ(form.cardBox()->text(), q("C001"));
        form.cancelButton()->click();
    });
    run<TfrmVip>(list, [&](TfrmVip &w) {
        ASSERT_TRUE(w.DataSet()->locate(q("VIPCardID"), q("C001")));
        w.aModify()->trigger();
    });
    // Cancel throws the change away, so C001 (ID 2) still holds 0.855.
    EXPECT_DOUBLE_EQ(storedRow(q("select iDiscount from VIP where ID = 2")).value(0).toDouble(), 0.855);
}

TEST_F(MembersTest, ACardNumberOfAnotherMemberIsRefused)
{
    TfrmVip list(ui);
    onMemberForm([&](TfrmVipEdit &form) {
        replaceText(form.cardBox(), q("c002"));  // card numbers compare without letter case
        replaceText(form.nameBox(), q("周九"));
        // The duplicate check runs on OK. It keeps the form open for correction and writes
        // nothing.
        form.okButton()->click();
        ASSERT_EQ(messages.requests().size(), 1);
        EXPECT_EQ(messages.last().text, q("【卡号编码】不能重复，请重新输入！"));
        EXPECT_TRUE(form.isVisible());
        form.cancelButton()->click();
    });
    // A member keeps its own card number when it is changed.
    onMemberForm([&](TfrmVipEdit &form) {
        replaceText(form.nameBox(), q("赵六六"));
        form.okButton()->click();
        EXPECT_FALSE(form.isVisible());
    });
    // The two queued steps answer the two forms in order. The first answers the new member. The
    // second answers the edit of C002 (ID 4), whose own card number must not count as a duplicate.
    run<TfrmVip>(list, [&](TfrmVip &w) {
        w.aNew()->trigger();
        ASSERT_TRUE(w.DataSet()->locate(q("VIPCardID"), q("C002")));
        w.aModify()->trigger();
    });
    // Across both forms the only box shown was the duplicate refusal.
    EXPECT_EQ(messages.requests().size(), 1);
    EXPECT_EQ(storedRow(q("select count(*) from VIP")).value(0).toInt(), 5);
    // The second form's save went through for ID 4.
    EXPECT_EQ(storedRow(q("select VIPName from VIP where ID = 4")).value(0).toString(), q("赵六六"));
}

// --- the points rule ------------------------------------------------------------------------------

TEST_F(MembersTest, PointsSettingOpensThePointsRuleOverVipSet)
{
    // VipSet is not open when the register starts. The form's step checks that invoking the points
    // setting opened it.
    ASSERT_FALSE(data.VipSet().isActive());
    TfrmVip list(ui);
    later<TfrmVipSetEdit>(q("积分设置"), [&](TfrmVipSetEdit &setForm) {
        TfrmVipSetEdit *form = &setForm;
        EXPECT_TRUE(data.VipSet().isActive());
        EXPECT_EQ(form->DataSet(), &data.VipSet());
        // The rule form shows the stored amount, 10, the value that CancellingThePointsRuleKeepsIt
        // also finds in VipSet row 1.
        EXPECT_EQ(form->amountPerPointBox()->text(), q("10"));
        // The caption is looked up for the box's parent widget, because the form layout holds that
        // container as the field, not the box itself.
        auto *label =
            qobject_cast<QLabel *>(form->firstPageLayout()->labelForField(form->amountPerPointBox()->parentWidget()));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), q("每消费"));
        EXPECT_EQ(form->amountPerPointBox()->accessibleName(), q("每消费"));
        EXPECT_FALSE(form->findChildren<QLabel *>().isEmpty());
        // A label on the form somewhere carries the text shown after the amount. The check does
        // not depend on where that label sits.
        bool perPointText = false;
        for (QLabel *l : form->findChildren<QLabel *>())
            perPointText = perPointText || l->text() == q("元积一分");
        EXPECT_TRUE(perPointText);
        EXPECT_EQ(form->autoPointsBox()->text(), q("根据消费额自动增加会员积分"));
        EXPECT_TRUE(form->autoPointsBox()->isChecked());
        // The rule form edits a single record. Previous, next and add-again are hidden, and only
        // OK and cancel are shown.
        EXPECT_FALSE(form->priorButton()->isVisible());
        EXPECT_FALSE(form->nextButton()->isVisible());
        EXPECT_FALSE(form->insertButton()->isVisible());
        EXPECT_TRUE(form->okButton()->isVisible());
        EXPECT_TRUE(form->cancelButton()->isVisible());

        replaceText(form->amountPerPointBox(), q("20"));
        form->okButton()->click();
        EXPECT_FALSE(form->isVisible());
    });
    // Clicking aTotal's button opens the rule form under its caption. The two zero counts below
    // show that the queued step was used and that no opened window failed to match it.
    run<TfrmVip>(list, [&](TfrmVip &w) { w.toolButton(w.aTotal())->click(); });
    EXPECT_EQ(windows.pendingSteps(), 0);
    EXPECT_EQ(windows.mismatched(), 0);
    EXPECT_TRUE(messages.requests().isEmpty()) << messages.texts().join(q(" | ")).toStdString();
    EXPECT_DOUBLE_EQ(storedRow(q("select VipJF from VipSet where ID = 1")).value(0).toDouble(), 20);
    // Saving updates row 1 in place, and VipSet still holds a single row.
    EXPECT_EQ(storedRow(q("select count(*) from VipSet")).value(0).toInt(), 1);
}

TEST_F(MembersTest, CancellingThePointsRuleKeepsIt)
{
    // The rule form is run on its own here, without opening the register first.
    TfrmVipSetEdit form(ui);
    run<TfrmVipSetEdit>(form, [&](TfrmVipSetEdit &f) {
        EXPECT_EQ(f.windowTitle(), q("积分设置"));
        replaceText(f.amountPerPointBox(), q("5"));
        f.cancelButton()->click();
    });
    // Cancel leaves the stored amount at 10 even though 5 was typed.
    EXPECT_DOUBLE_EQ(storedRow(q("select VipJF from VipSet where ID = 1")).value(0).toDouble(), 10);
}

}  // namespace
