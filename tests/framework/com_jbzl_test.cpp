// The list window driven offscreen over the data module's datasets, served by the in-process
// server: a member register (master data, over VIP) and a member takings list (not master data,
// amounts under "JE") show the base's behaviour.
#include "client/framework/com_jbzl.h"

#include "client/data/client_dataset.h"
#include "client/framework/com_edit.h"
#include "client/framework/data_grid.h"
#include "client/framework/db_tree.h"
#include "client/framework/find_public.h"
#include "client/framework/king_filter.h"
#include "client/session/core/global.h"
#include "client/session/core/open_windows.h"
#include "client/session/core/session_records.h"
#include "tests/framework/list_test_support.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace zq::client;
using zq::test::q;

namespace {

// Drives the shared list window bases offscreen over the data module's datasets. VipList is a
// master-data register over VIP with a VipEdit edit form, and TakingsList is a non-master list
// reading VIP rows into the Tmpl dataset as MC, JE and SL. ListWindowTest seeds the members and
// points the UI context at the application and global objects; run scripts the first dialog the
// runner opens, the list itself, to play the user before exec returns. The subclasses count the
// hooks the base calls (opens, new records, edit modes, tree clicks), while messages, files and
// windows record or answer the prompts and dialogs.
GridColumn column(const char *field, const char *title)
{
    GridColumn c;
    c.fieldName = q(field);
    c.title = q(title);
    return c;
}

// The member's edit window: its card number and name.
class VipEdit : public TfrmComEdit {
public:
    explicit VipEdit(UiContext &context) : TfrmComEdit(context)
    {
        setObjectName(q("frmVipEdit"));
        setWindowTitle(q("会员"));
        setKeyField(q("卡号"), q("VIPCardID"));
        name = addField(q("姓名"), new QLineEdit, q("VIPName"));
    }
    void FormShow() override
    {
        setTableName(q("VIP"));
        TfrmComEdit::FormShow();
    }
    QLineEdit *name = nullptr;
};

// The member register as a master-data Part would write it.
class VipList : public TfrmComLbzl {
public:
    explicit VipList(const UiContext &ui, const char *caption = "会员资料") : TfrmComLbzl(ui)
    {
        setObjectName(q("frmVip"));
        setWindowTitle(q(caption));
        setTableName(q("VIP"));
        grid()->setColumns({column("VIPCardID", "卡号"), column("VIPName", "姓名"), column("VIPAdress", "地址"),
                            column("iCardMoney", "卡内金额"), column("IsClose", "停用")});
        // Binding the grid is what gives the window its DataSet(); with the grid unbound,
        // DataSet() is null and the window reports a missing dataset.
        grid()->setDataSet(&ui.data->VIP());
    }
    void OpenDataSet() override
    {
        // Counts each call, so tests see the open on show and each reopen from a status tab; the
        // query is set before the base opens the dataset.
        ++opened;
        DataSet()->setCommandText(q("select * from VIP order by ID"));
        TfrmComLbzl::OpenDataSet();
    }
    void LoadEditForm(const QString &mode) override
    {
        // Records the mode and installs a fresh VipEdit on each call before handing on to the
        // base, so open, add and insert each get their own form.
        modes.append(mode);
        setEditForm(std::make_unique<VipEdit>(context()));
        TfrmComLbzl::LoadEditForm(mode);
    }
    void dsOnNewRecord(ClientDataSet &dataSet) override
    {
        // Runs while the window holds the dataset's handlers, in place of the dataset's own
        // onNewRecord; new members start with 0 on the card.
        ++newRecords;
        dataSet.setValue(q("iCardMoney"), 0);
    }
    void GetSearchModalValue() override
    {
        // In select mode these become ResultID and ResultName, read from whichever row is current
        // when the user picks.
        setResultID(DataSet()->asString(q("ID")));
        setResultName(DataSet()->asString(q("VIPName")));
    }
    void TreeNodeSelected(bool all) override { treeClicks.append(all); }
    void SetTreeParam() override
    {
        // Without bindTree the tree stays unbound; with it, CY_House supplies ID, ParentCode and
        // MC under one root node and is opened here, and the window closes it again.
        if (!bindTree)
            return;
        tree()->setZncDataInfo({q("ID"), q("ParentCode"), q("MC"), QString()});
        tree()->setZncOptions(stRootNode);
        tree()->setDataSource(&context().data->CY_House());
        context().data->CY_House().open();
    }

    int opened = 0;
    int newRecords = 0;
    QStringList modes;
    QList<bool> treeClicks;
    bool bindTree = false;
};

// Takings per member: not master data, so amounts are summed in the footer.
class TakingsList : public TfrmComJbzl {
public:
    explicit TakingsList(const UiContext &ui) : TfrmComJbzl(ui)
    {
        setWindowTitle(q("会员消费"));
        aTotal()->setVisible(true);
        grid()->setColumns({column("MC", "名称"), column("JE", "金额"), column("SL", "数量")});
        grid()->setDataSet(&ui.data->Tmpl());
    }
    void OpenDataSet() override
    {
        // The aliases put VIP rows into MC, JE and SL; SL is ID times 2, so six members with IDs 1
        // to 6 give 21 x 2 = 42, the total the tests expect.
        DataSet()->setCommandText(q("select ID, VIPName as MC, iCardMoney as JE, ID * 2 as SL from VIP order by ID"));
        TfrmComJbzl::OpenDataSet();
    }
};

class ListWindowTest : public zq::test::ListTestBase {
protected:
    void SetUp() override
    {
        ListTestBase::SetUp();
        // Seeding is skipped after a fatal failure in the base setup.
        if (HasFatalFailure())
            return;
        insertMembers();
        app.MainClientHeight = 900;
        app.MainClientWidth = 1200;
        ui.app = &app;
        ui.global = &global;
    }

    // Shows the list through the runner; `step` plays the user while it is open.
    template <class List>
    int run(List &list, std::function<void(List &)> step)
    {
        // The list is the first dialog exec shows, so this unnamed script plays it; step may queue
        // more scripts for the dialogs it opens.
        windows.script([&](QDialog &) { step(list); });
        return windows.exec(list);
    }

    static void press(QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(target, key, modifiers);
    }

    static QStringList names(ClientDataSet &dataSet)
    {
        QStringList result;
        for (int row = 0; row < dataSet.recordCount(); ++row)
            result.append(dataSet.valueAt(row, dataSet.fieldIndex(q("VIPName"))).toString());
        return result;
    }

    TNetCardInfo app;
    TGlobal global;
};

// --- creation and show --------------------------------------------------------------------------

TEST_F(ListWindowTest, MasterDataWindowHidesBannerAndTabsAndOffersDeleteAndSqlExport)
{
    VipList list(ui);
    run<VipList>(list, [&](VipList &w) {
        // With this main client size the master-data window opens at 800 by 600, without banner,
        // status tabs, footer or left panel.
        EXPECT_EQ(w.size(), QSize(800, 600));
        EXPECT_FALSE(w.banner()->isVisible());
        EXPECT_FALSE(w.statusTabs()->isVisible());
        EXPECT_TRUE(w.aDel()->isVisible());
        EXPECT_TRUE(w.aExportSql()->isVisible());
        EXPECT_EQ(w.toolButton(w.aModify())->text(), q("编辑"));
        EXPECT_FALSE(w.grid()->footerVisible());
        EXPECT_FALSE(w.leftPanel()->isVisible());
        EXPECT_EQ(w.DataSet(), &data.VIP());
        EXPECT_EQ(w.DataSet()->recordCount(), 6);
        EXPECT_TRUE(w.aModify()->isEnabled());
        EXPECT_TRUE(w.aDel()->isEnabled());
        EXPECT_EQ(w.opened, 1);
        // Registered with the open-window list while open.
        EXPECT_EQ(global.ShowMDIWindowObj().tabStrip(), nullptr);
    });
    EXPECT_TRUE(messages.requests().isEmpty());
    // Closing the window closes the shared VIP dataset.
    EXPECT_FALSE(data.VIP().isActive());
}

TEST_F(ListWindowTest, OtherWindowsShowBannerTabsAndFooterTotals)
{
    TakingsList list(ui);
    run<TakingsList>(list, [&](TakingsList &w) {
        EXPECT_TRUE(w.banner()->isVisible());
        EXPECT_EQ(w.banner()->text(), q("会员消费"));
        EXPECT_TRUE(w.statusTabs()->isVisible());
        EXPECT_EQ(w.statusTabs()->count(), 3);
        EXPECT_EQ(w.statusTabs()->tabText(1), q("草稿"));
        EXPECT_FALSE(w.aDel()->isVisible());
        EXPECT_FALSE(w.aExportSql()->isVisible());
        EXPECT_EQ(w.toolButton(w.aModify())->text(), q("打开"));
        ASSERT_TRUE(w.grid()->footerVisible());
        EXPECT_EQ(w.grid()->footerText(0), q("合计"));
        // The footer sums JE over the six members and shows it with a thousands separator.
        EXPECT_EQ(w.grid()->footerText(1), q("2,019"));
    });
}

TEST_F(ListWindowTest, LeftPanelForItemsAndStaffWindows)
{
    const struct {
        const char *name;
        const char *caption;
        const char *header;  // null: no panel
    } cases[] = {
        {"frmHp", "货品资料", " 货品类别"},
        {"frmYg", "员工资料", "  所有部门"},
        {"frmRs", "人事档案", "  所有部门"},
        {"frmVip", "会员资料", nullptr},
    };
    // Each case sets both caption and object name; the expected header texts keep their leading
    // spaces.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        VipList list(ui, c.caption);
        list.setObjectName(q(c.name));
        run<VipList>(list, [&](VipList &w) {
            EXPECT_EQ(w.leftPanel()->isVisible(), c.header != nullptr);
            if (c.header) {
                EXPECT_EQ(w.leftPanelHeader()->text(), q(c.header));
            }
        });
    }
}

TEST_F(ListWindowTest, MissingTableNameAndMissingDataSetAreReported)
{
    VipList noTable(ui);
    // Without a table name the window reports that text export is impossible, once, and still
    // opens and closes.
    noTable.setTableName(QString());
    run<VipList>(noTable, [](VipList &) {});
    EXPECT_EQ(messages.texts(), QStringList{q("没有指定数据表的名称,数据不能导出为文本文件！")});

    messages.clear();
    VipList noData(ui);
    noData.grid()->setDataSet(nullptr);
    run<VipList>(noData, [](VipList &w) { EXPECT_EQ(w.DataSet(), nullptr); });
    ASSERT_EQ(messages.requests().size(), 1);
    EXPECT_EQ(messages.last().text, q("没有设置数据集！"));
    EXPECT_EQ(messages.last().caption, q("出错提示"));
    EXPECT_EQ(messages.last().icon, MessageIcon::Critical);
}

// --- buttons ----------------------------------------------------------------------------------------

TEST_F(ListWindowTest, OpenAndDeleteNeedRowsAndLockMarksKeepActionsOff)
{
    // An empty table leaves no row for modify or delete, while new stays on.
    ASSERT_TRUE(data.cn().execute(q("pTmp"), q("delete from VIP")).ok);
    VipList list(ui);
    run<VipList>(list, [&](VipList &w) {
        EXPECT_FALSE(w.aModify()->isEnabled());
        EXPECT_FALSE(w.aDel()->isEnabled());
        EXPECT_TRUE(w.aNew()->isEnabled());
        // A nonzero lock keeps an action off through SetButton; locking print also turns preview
        // off, and lock 0 hands the action back to the usual rule.
        w.setActionLock(w.aNew(), 1);
        w.setActionLock(w.aPrint(), 2);
        w.SetButton();
        EXPECT_FALSE(w.aNew()->isEnabled());
        EXPECT_FALSE(w.aPrint()->isEnabled());
        EXPECT_FALSE(w.aPreview()->isEnabled());
        w.setActionLock(w.aNew(), 0);
        w.SetButton();
        EXPECT_TRUE(w.aNew()->isEnabled());
    });
}

// --- delete ------------------------------------------------------------------------------------------

TEST_F(ListWindowTest, DeleteAsksWithNoAsDefaultAndAppliesOnYes)
{
    VipList list(ui);
    run<VipList>(list, [&](VipList &w) {
        ASSERT_TRUE(w.DataSet()->locate(q("VIPName"), q("赵四")));
        // Unanswered (Enter): the default button, No.
        w.aDel()->trigger();
        ASSERT_EQ(messages.requests().size(), 1);
        const MessageRequest asked = messages.last();
        EXPECT_EQ(asked.text, q("确定要删除此项资料吗?"));
        EXPECT_EQ(asked.caption, q("资料删除"));
        EXPECT_EQ(asked.buttons, MessageButton::Yes | MessageButton::No);
        EXPECT_EQ(effectiveDefaultButton(asked), MessageButton::No);
        EXPECT_EQ(w.DataSet()->recordCount(), 6);

        messages.script(MessageButton::Yes);
        // The Delete key on the grid runs the same action.
        press(w.grid()->view(), Qt::Key_Delete);
        EXPECT_EQ(w.DataSet()->recordCount(), 5);
        // changeCount 0 means the delete reached the server rather than staying pending; the
        // queries after the run confirm it.
        EXPECT_EQ(w.DataSet()->changeCount(), 0);
    });
    // Only the first question went unanswered by a script.
    EXPECT_EQ(messages.unscriptedQuestions(), 1);
    EXPECT_EQ(scalar(q("select count(*) from VIP where VIPName = :n"), {{q("n"), q("赵四")}}), 0);
    EXPECT_EQ(scalar(q("select count(*) from VIP")), 5);
}

TEST_F(ListWindowTest, DeleteWithoutRowsTellsTheUserToPickOne)
{
    ASSERT_TRUE(data.cn().execute(q("pTmp"), q("delete from VIP")).ok);
    VipList list(ui);
    // Called directly, because with no rows the delete action is disabled.
    run<VipList>(list, [&](VipList &w) { w.aDelExecute(); });
    ASSERT_EQ(messages.requests().size(), 1);
    EXPECT_EQ(messages.last().text, q("请选择左边网格内一条记录！"));
    EXPECT_EQ(messages.last().caption, q("资料删除"));
    EXPECT_EQ(messages.last().icon, MessageIcon::Critical);
}

// --- totals -------------------------------------------------------------------------------------------

TEST_F(ListWindowTest, TotalsCountRowsAndSumTheChosenNumericColumns)
{
    const struct {
        const char *fields;
        const char *text;
    } cases[] = {
        {"EMPTY", "总记录数 : 6"},
        {"empty;", "总记录数 : 6"},
        {"JE;", "总记录数 : 6\n\n金额 : 2,019"},
        {"sl", "总记录数 : 6\n\n数量 : 42"},
        {"", "总记录数 : 6\n\n金额 : 2,019\n\n数量 : 42"},
    };
    // EMPTY and empty; total no columns, only counting rows; JE and sl pick their column whatever
    // the case; an empty list sums every numeric column, skipping the text column MC.
    TakingsList list(ui);
    run<TakingsList>(list, [&](TakingsList &w) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.fields);
            messages.clear();
            // Focus must be on the grid, since F6 reaches the totals only from there, as the check
            // after the loop shows.
            w.setTotalFields(q(c.fields));
            w.grid()->view()->setFocus();
            press(w.grid()->view(), Qt::Key_F6);
            ASSERT_EQ(messages.requests().size(), 1);
            EXPECT_EQ(messages.last().text, q(c.text));
            EXPECT_EQ(messages.last().caption, q("资料统计"));
            EXPECT_EQ(messages.last().buttons, MessageButton::Ok);
        }
        // Not from elsewhere than the grid.
        messages.clear();
        w.toolBar()->setFocus();
        w.aTotal()->trigger();
        EXPECT_TRUE(messages.requests().isEmpty());
    });
}

// --- find, filter, sort ----------------------------------------------------------------------------

TEST_F(ListWindowTest, FindAndFilterOpenOnTheGridFromTheirKeys)
{
    FilterMemory memory;
    VipList list(ui);
    list.setFilterMemory(&memory);
    run<VipList>(list, [&](VipList &w) {
        windows.script(q("万能查找"), [&](QDialog &dialog) {
            auto &find = dynamic_cast<TfrmFindPublic &>(dialog);
            // The find dialog starts on column 0; column 1 is VIPName.
            EXPECT_EQ(find.columnIndex(), 0);
            find.setColumnIndex(1);
            find.textBox()->setText(q("赵"));
            find.findButton()->click();
        });
        press(w.grid()->view(), Qt::Key_F, Qt::ControlModifier);
        EXPECT_EQ(w.DataSet()->asString(q("VIPName")), q("赵四"));

        windows.script(q("万能过滤"), [&](QDialog &dialog) {
            auto &filter = dynamic_cast<TKingFilter &>(dialog);
            // Field 3 is card money; at least 150 leaves three members, in the grid's order.
            filter.chooseField(3);
            filter.setOperator(FilterOperator::GreaterOrEqual);
            filter.setValueText(q("150"));
            filter.addCondition();
            filter.okButton()->click();
        });
        press(w.grid()->view(), Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(names(*w.DataSet()), (QStringList{q("王二"), q("赵四"), q("孙X六")}));
    });
    EXPECT_EQ(windows.mismatched(), 0);
    EXPECT_EQ(windows.unscripted(), 0);
}

TEST_F(ListWindowTest, TitleClicksAlternateAscendingAndDescending)
{
    VipList list(ui);
    run<VipList>(list, [&](VipList &w) {
        ClientDataSet &members = *w.DataSet();
        const int money = w.grid()->columnOfField(q("iCardMoney"));
        const int name = w.grid()->columnOfField(q("VIPCardID"));
        // A first click on a title sorts ascending by it; clicking the same title again flips the
        // direction.
        EXPECT_EQ(w.grid()->clickTitle(money), SortMark::Ascending);
        EXPECT_EQ(names(members), (QStringList{q("李三X"), q("钱五"), q("王一"), q("王二"), q("孙X六"), q("赵四")}));
        // Another title next: descending by that one.
        EXPECT_EQ(w.grid()->clickTitle(name), SortMark::Descending);
        EXPECT_EQ(names(members), (QStringList{q("孙X六"), q("钱五"), q("赵四"), q("李三X"), q("王二"), q("王一")}));
        EXPECT_EQ(w.grid()->clickTitle(name), SortMark::Ascending);
        EXPECT_EQ(names(members).first(), q("王一"));
    });
}

// --- select mode --------------------------------------------------------------------------------

TEST_F(ListWindowTest, SelectModeReturnsThePickedRecord)
{
    VipList list(ui);
    list.SetSelectMode(true);
    EXPECT_EQ(run<VipList>(list,
                           [&](VipList &w) {
                               EXPECT_TRUE(w.aSelect()->isVisible());
                               EXPECT_EQ(w.toolButton(w.aSelect())->text(), q("选中退出"));
                               EXPECT_EQ(w.toolButton(w.aExit())->text(), q("取消退出"));
                               ASSERT_TRUE(w.DataSet()->locate(q("VIPName"), q("钱五")));
                               w.toolButton(w.aSelect())->click();
                           }),
              QDialog::Accepted);
    EXPECT_TRUE(list.Selected());
    // The picked member's ID comes back as text, set by GetSearchModalValue from the current row.
    EXPECT_EQ(list.ResultID(), q("5"));
    EXPECT_EQ(list.ResultName(), q("钱五"));

    // A double click picks too; Esc cancels.
    VipList byMouse(ui);
    byMouse.SetSelectMode(true);
    run<VipList>(byMouse, [&](VipList &w) {
        QTableView *view = w.grid()->view();
        const QModelIndex cell = view->model()->index(1, 1);
        // The double click makes row 1, the second member, current before selecting it.
        emit view->doubleClicked(cell);
    });
    EXPECT_TRUE(byMouse.Selected());
    EXPECT_EQ(byMouse.ResultName(), q("王二"));

    VipList cancelled(ui);
    cancelled.SetSelectMode(true);
    // Esc rejects the dialog and leaves the results empty.
    EXPECT_EQ(run<VipList>(cancelled, [&](VipList &w) { press(w.grid()->view(), Qt::Key_Escape); }), QDialog::Rejected);
    EXPECT_FALSE(cancelled.Selected());
    EXPECT_TRUE(cancelled.ResultID().isEmpty());
}

// --- open and add ---------------------------------------------------------------------------------

TEST_F(ListWindowTest, EnterOpensTheCurrentRowAndInsertAddsOne)
{
    VipList list(ui);
    run<VipList>(list, [&](VipList &w) {
        ASSERT_TRUE(w.DataSet()->locate(q("VIPName"), q("王二")));
        windows.script([&](QDialog &dialog) {
            auto &edit = dynamic_cast<VipEdit &>(dialog);
            EXPECT_EQ(edit.Mode(), q("M"));
            EXPECT_EQ(edit.name->text(), q("王二"));
            edit.DataSet()->edit();
            edit.DataSet()->setValue(q("VIPName"), q("王贰"));
            edit.okButton()->click();
        });
        press(w.grid()->view(), Qt::Key_Return);
        // The edit form is released once it closes.
        EXPECT_EQ(w.EditForm(), nullptr);

        windows.script([&](QDialog &dialog) {
            auto &edit = dynamic_cast<VipEdit &>(dialog);
            EXPECT_EQ(edit.Mode(), q("I"));
            // The row is started on the list's own dataset before the form shows, so the form is
            // already in Insert.
            EXPECT_EQ(edit.DataSet()->state(), DataSetState::Insert);
            edit.DataSet()->setValue(q("VIPCardID"), q("0007"));
            edit.DataSet()->setValue(q("VIPName"), q("周七"));
            edit.okButton()->click();
        });
        press(w.grid()->view(), Qt::Key_Insert);
        EXPECT_EQ(w.modes, (QStringList{q("M"), q("I")}));
        // The edit window starts its row before it takes the handlers over: the list's
        // defaults apply to it, then the edit window's own.
        EXPECT_EQ(w.newRecords, 1);
        EXPECT_EQ(w.DataSet()->recordCount(), 7);
    });
    EXPECT_EQ(scalar(q("select count(*) from VIP where VIPName = :n"), {{q("n"), q("王贰")}}), 1);
    // The new member gets ID 7, after the six seeded.
    EXPECT_EQ(scalar(q("select ID from VIP where VIPName = :n"), {{q("n"), q("周七")}}), 7);
}

TEST_F(ListWindowTest, AddModeFollowsTheHintAndADoubleClickOpens)
{
    VipList list(ui);
    // The add button's hint becomes the edit mode, here A instead of I.
    list.aNew()->setToolTip(q("A"));
    list.setToolTip(q("会员资料一览"));
    run<VipList>(list, [&](VipList &w) {
        // The hint becomes the caption once the list is open; the banner kept the design caption.
        EXPECT_EQ(w.windowTitle(), q("会员资料一览"));
        windows.script([](QDialog &dialog) {
            EXPECT_EQ(dynamic_cast<VipEdit &>(dialog).Mode(), q("A"));
            dynamic_cast<VipEdit &>(dialog).cancelButton()->click();
        });
        w.toolButton(w.aNew())->click();
        windows.script([](QDialog &dialog) { dynamic_cast<VipEdit &>(dialog).cancelButton()->click(); });
        emit w.grid()->view()->doubleClicked(w.grid()->view()->model()->index(2, 0));
        // The double click moves to its row, 2, before opening it in M; both forms were cancelled,
        // so six rows remain.
        EXPECT_EQ(w.DataSet()->recNo(), 2);
        EXPECT_EQ(w.modes, (QStringList{q("A"), q("M")}));
        EXPECT_EQ(w.DataSet()->recordCount(), 6);
    });
    EXPECT_EQ(windows.unscripted(), 0);
}

TEST_F(ListWindowTest, LeftAndRightOnTheGridScrollByAColumn)
{
    VipList list(ui);
    run<VipList>(list, [&](VipList &w) {
        // Every column at 120 pixels in a 160-wide window overflows, so each arrow scrolls by one
        // whole column; processEvents lets the layout settle before the first visible column is
        // read.
        w.resize(160, 300);
        QTableView *view = w.grid()->view();
        for (int c = 0; c < view->model()->columnCount(); ++c)
            view->setColumnWidth(c, 120);
        QCoreApplication::processEvents();
        const int row = w.DataSet()->recNo();
        ASSERT_EQ(view->horizontalHeader()->visualIndexAt(0), 0);
        press(view, Qt::Key_Right);
        press(view, Qt::Key_Right);
        EXPECT_EQ(view->horizontalHeader()->visualIndexAt(0), 2);
        press(view, Qt::Key_Left);
        EXPECT_EQ(view->horizontalHeader()->visualIndexAt(0), 1);
        // The arrows only scroll; the current row is unchanged.
        EXPECT_EQ(w.DataSet()->recNo(), row);
    });
}

// --- shared dataset hand-over ----------------------------------------------------------------------

TEST_F(ListWindowTest, TheDataSetsOwnHandlersWorkAgainAfterTheWindowCloses)
{
    ClientDataSet &members = data.VIP();
    int ownNewRecords = 0;
    int ownScrolls = 0;
    members.events().onNewRecord = [&](ClientDataSet &dataSet) {
        ++ownNewRecords;
        dataSet.setValue(q("VIPName"), q("新会员"));
    };
    members.events().afterScroll = [&](ClientDataSet &) { ++ownScrolls; };
    members.events().beforeDelete = [](ClientDataSet &) {};
    // Kept so the reconcile handler can be checked as returned unchanged, whether or not one was
    // set.
    const bool hadReconcile = bool(members.events().onReconcileError);

    VipList list(ui);
    run<VipList>(list, [&](VipList &w) {
        // While shown, the list's handlers run in place of these: its new-record hook counts and
        // leaves VIPName empty, and scrolling doesn't reach ownScrolls.
        const int scrollsBefore = ownScrolls;
        w.DataSet()->next();
        w.DataSet()->append();
        EXPECT_EQ(w.newRecords, 1);
        EXPECT_TRUE(w.DataSet()->asString(q("VIPName")).isEmpty());
        w.DataSet()->cancel();
        EXPECT_EQ(ownNewRecords, 0);
        EXPECT_EQ(ownScrolls, scrollsBefore);
        // Everything else the dataset had is still there while the window is shown.
        EXPECT_TRUE(bool(w.DataSet()->events().beforeDelete));
        EXPECT_TRUE(bool(w.SavedEvents().onNewRecord));
    });
    // Closing the window closes the dataset and gives back its saved handlers.
    EXPECT_FALSE(members.isActive());

    members.setCommandText(q("select * from VIP order by ID"));
    members.open();
    const int scrolls = ownScrolls;
    members.next();
    EXPECT_EQ(ownScrolls, scrolls + 1);
    members.append();
    EXPECT_EQ(ownNewRecords, 1);
    EXPECT_EQ(members.asString(q("VIPName")), q("新会员"));
    members.cancel();
    // The list's hook stays at one call: it no longer reacts to this dataset.
    EXPECT_EQ(list.newRecords, 1);
    EXPECT_TRUE(bool(members.events().beforeDelete));
    EXPECT_EQ(bool(members.events().onReconcileError), hadReconcile);
    members.close();
}

// --- exports --------------------------------------------------------------------------------------

TEST_F(ListWindowTest, SqlExportOnlyForMasterDataAndAlwaysAppendsTxt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    TakingsList takings(ui);
    // Takings is not master data, so the export stops with a message before any file dialog.
    run<TakingsList>(takings, [&](TakingsList &w) { w.exportToSqlText(); });
    EXPECT_EQ(messages.texts(), QStringList{q("只有基础资料才能导出为文本文件！")});
    EXPECT_TRUE(files.requests().isEmpty());

    messages.clear();
    // The answered path already ends in .txt, yet the file is written to a.txt.txt: the extension
    // is appended regardless.
    files.answer({dir.filePath(q("a.txt")), q("文本文件(*.txt)")});
    VipList list(ui);
    run<VipList>(list, [&](VipList &w) { w.aExportSql()->trigger(); });
    EXPECT_TRUE(messages.requests().isEmpty());
    ASSERT_EQ(files.requests().size(), 1);
    // The suggested file name is the window caption.
    EXPECT_EQ(files.requests().first().fileName, q("会员资料"));
    EXPECT_EQ(files.requests().first().filters, QStringList{q("文本文件(*.txt)")});
    QFile script(dir.filePath(q("a.txt.txt")));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(script.readAll());
    // The script clears the table with a CRLF-ended delete, then inserts each of the six rows.
    EXPECT_TRUE(text.startsWith(q("delete from VIP\r\n"))) << text.left(80).toStdString();
    EXPECT_EQ(text.count(q("insert into VIP(")), 6);
    EXPECT_TRUE(text.contains(q("'孙X六'")));
}

TEST_F(ListWindowTest, ExportsWithoutRowsWriteNothing)
{
    ASSERT_TRUE(data.cn().execute(q("pTmp"), q("delete from VIP")).ok);
    VipList list(ui);
    run<VipList>(list, [&](VipList &w) {
        w.aExportExcel()->trigger();
        w.aExportSql()->trigger();
    });
    // Each export stops at the empty check with the same message and asks for no file.
    EXPECT_EQ(messages.texts(), (QStringList{q("没有数据,不能导出！"), q("没有数据,不能导出！")}));
    EXPECT_TRUE(files.requests().isEmpty());
}

TEST_F(ListWindowTest, SpreadsheetExportWritesTheGridInTheChosenType)
{
    QTemporaryDir dir;
    // Answered without an extension, the csv filter chosen adds .csv to the name.
    files.answer({dir.filePath(q("members")), q("Comma separated values (*.csv)")});
    VipList list(ui);
    run<VipList>(list, [&](VipList &w) { w.aExportExcel()->trigger(); });
    QFile csv(dir.filePath(q("members.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // A leading byte order mark is removed before parsing; row 0 holds the grid titles, so row 4
    // is the fourth data row.
    const QVector<QStringList> rows = zq::test::parseCsv(QString::fromUtf8(csv.readAll()).remove(QChar(0xFEFF)));
    ASSERT_GE(rows.size(), 7);
    EXPECT_EQ(rows.first(), (QStringList{q("卡号"), q("姓名"), q("地址"), q("卡内金额"), q("停用")}));
    EXPECT_EQ(rows.at(4).at(1), q("赵四"));
}

// --- print, refresh, tabs, tree, exit ----------------------------------------------------------------

TEST_F(ListWindowTest, PrintOpensThePreviewOfTheGrid)
{
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(q("list.pdf")));
    VipList list(ui);
    // The preview prints through this PDF printer writing into the temporary folder.
    list.setPreviewPrinter(&printer);
    run<VipList>(list, [&](VipList &w) {
        windows.script([](QDialog &) {});
        press(w.grid()->view(), Qt::Key_P, Qt::ControlModifier);
    });
    // The empty script closes the preview, the second dialog after the list.
    ASSERT_EQ(windows.openedCaptions().size(), 2);
    EXPECT_EQ(windows.unscripted(), 0);
}

TEST_F(ListWindowTest, RefreshAndStatusTabsReadTheListAgain)
{
    VipList list(ui);
    run<VipList>(list, [&](VipList &w) {
        EXPECT_EQ(w.opened, 1);
        // Changing status tab reopens the list: opened goes from 1 to 2.
        w.statusTabs()->setCurrentIndex(2);
        EXPECT_EQ(w.opened, 2);
        ASSERT_TRUE(data.cn().execute(q("pTmp"), q("delete from VIP where ID = 1")).ok);
        // F5 reads the server again and picks up the delete made outside the window: 6 - 1 = 5.
        press(w.grid()->view(), Qt::Key_F5);
        EXPECT_EQ(w.DataSet()->recordCount(), 5);
    });
}

TEST_F(ListWindowTest, TreeClicksSelectAllAtTheRootAndACategoryElsewhere)
{
    for (const char *statement :
         {"insert into CY_House (ID, MC) values (1, '大厅')", "insert into CY_House (ID, MC) values (2, '包间')"})
        ASSERT_TRUE(data.cn().execute(q("pTmp"), q(statement)).ok);
    VipList list(ui, "员工资料");
    list.bindTree = true;
    run<VipList>(list, [&](VipList &w) {
        const DbTreeModel &nodes = w.tree()->nodes();
        // The root option gives one top-level node holding the CY_House rows.
        ASSERT_EQ(nodes.topLevelCount(), 1);
        const DbTreeNode *root = nodes.topLevelNode(0);
        ASSERT_GT(root->childCount(), 0);
        emit w.tree()->clicked(w.tree()->indexOfNode(root));
        emit w.tree()->clicked(w.tree()->indexOfNode(root->child(0)));
        // TreeNodeSelected gets true for the root, meaning all, and false for a category.
        EXPECT_EQ(w.treeClicks, (QList<bool>{true, false}));
    });
    EXPECT_FALSE(data.CY_House().isActive());
}

TEST_F(ListWindowTest, EscClosesAndTheCaptionLeavesTheOpenWindowList)
{
    // A fake strip recording the tabs the open-window list adds and removes.
    struct Strip : WindowTabStrip {
        QStringList tabs;
        QStringList tabTexts() const override { return tabs; }
        void addTab(const QString &text) override { tabs.append(text); }
        void selectTab(const QString &) override {}
        void removeTab(const QString &text) override { tabs.removeAll(text); }
    } strip;
    global.ShowMDIWindowObj().attachTabStrip(&strip);
    VipList list(ui);
    run<VipList>(list, [&](VipList &w) {
        // The caption is registered with three trailing spaces.
        EXPECT_EQ(strip.tabs, QStringList{q("会员资料   ")});
        press(w.grid()->view(), Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
    });
    // Closing removed the tab; detaching the strip afterwards stops later tests from reaching this
    // local object.
    EXPECT_TRUE(strip.tabs.isEmpty());
    global.ShowMDIWindowObj().attachTabStrip(nullptr);
}

}  // namespace
