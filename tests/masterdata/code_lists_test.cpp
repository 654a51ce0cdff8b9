// The code lists ("基本资料") on the tree form, driven offscreen against the in-process server over
// the template's lists: groups 通用资料 (1), 人事资料 (2), 客户资料 (3); 计量单位 (4) under 通用资料
// with the units 份 (31) to 杯 (38); 民族 (5), 学历 (6) ... under 人事资料.
#include "client/data/services.h"
#include "client/framework/data_grid.h"
#include "client/framework/field_binding.h"
#include "client/masterdata/operations/code_trees.h"
#include "client/masterdata/pub_project_frm.h"
#include "tests/framework/kh_edit_form.h"
#include "tests/masterdata/masterdata_fixture.h"

#include <QAction>
#include <QLineEdit>
#include <QTabWidget>

using namespace zq::client;
using zq::client::test::replaceText;
using zq::test::q;

namespace {

class CodeListsTest : public zq::test::MasterDataTest {
protected:
    // Scans the dataset for the row whose TypeName equals name and takes its ItemType as the
    // tree-node key. It then selects that node and checks that the dataset followed to the same
    // row. A name that is missing, or a node that does not take the selection, fails the test.
    static void select(TPub_ProjectFrm &w, const char *name)
    {
        const DbTreeNode *node = nullptr;
        for (int row = 0; row < w.DataSet()->recordCount(); ++row) {
            const QVariant value = w.DataSet()->valueAt(row, w.DataSet()->fieldIndex(q("TypeName")));
            if (value.toString() == q(name)) {
                // Tree nodes are keyed by ItemType as a string, the same key the tests later look
                // up, for example "39".
                node = w.tree()->nodes().find(
                    w.DataSet()->valueAt(row, w.DataSet()->fieldIndex(q("ItemType"))).toString());
                break;
            }
        }
        ASSERT_NE(node, nullptr) << name;
        w.tree()->selectNode(node);
        ASSERT_EQ(w.tree()->selectedNode(), node);
        EXPECT_EQ(w.DataSet()->asString(q("TypeName")), q(name));
    }

    QStringList unitsOffered()
    {
        QStringList units;
        // Borrows a scratch dataset and fills the list the way a unit drop-down is filled, so the
        // result reflects what the server holds now.
        ScratchLease rows = data.borrowScratch();
        fillCodeList(units, q("计量单位"), *rows);
        return units;
    }
};

TEST_F(CodeListsTest, TheWindowShowsTheTreeUnderTheRootWithTheListAndTheDetails)
{
    TPub_ProjectFrm window(ui);
    // run drives the window offscreen and applies the lambda to it.
    run<TPub_ProjectFrm>(window, [&](TPub_ProjectFrm &w) {
        EXPECT_EQ(w.windowTitle(), q("基本资料"));
        // The window opens with the root selected.
        EXPECT_EQ(w.tree()->selectedNode(), w.tree()->RootNode());
        EXPECT_EQ(w.pages()->tabText(0), q("列表"));
        EXPECT_EQ(w.pages()->tabText(1), q("详细资料"));
        EXPECT_EQ(w.grid()->column(0).title, q("代码"));
        EXPECT_EQ(w.grid()->column(2).fieldName, q("ParentName"));
        select(w, "份");
        // A value sits at level 3, and its list one level higher at 2.
        EXPECT_EQ(w.levelOf(w.tree()->selectedNode()), 3);
        EXPECT_EQ(w.DataSet()->asString(q("ParentName")), q("计量单位"));
        select(w, "计量单位");
        EXPECT_EQ(w.levelOf(w.tree()->selectedNode()), 2);
        EXPECT_FALSE(w.aExportSql()->isVisible());
        w.aBack()->trigger();
    });
    EXPECT_TRUE(messages.requests().isEmpty()) << shown();
}

TEST_F(CodeListsTest, NewValuesGoOnlyUnderACodeList)
{
    TPub_ProjectFrm window(ui);
    run<TPub_ProjectFrm>(window, [&](TPub_ProjectFrm &w) {
        // Adding under a group or under a value is refused with the same message, and no edit
        // begins.
        for (const char *node : {"通用资料", "份"}) {
            select(w, node);
            w.aAdd()->trigger();
            EXPECT_EQ(messages.last().text, q("请先在左边选择基本信息类别！"));
            EXPECT_FALSE(w.isEditing());
        }
        w.tree()->selectNode(w.tree()->RootNode());
        w.aAdd()->trigger();
        // Three refusals so far: the group, the value and the root.
        EXPECT_EQ(messages.texts().count(q("请先在左边选择基本信息类别！")), 3);
        EXPECT_FALSE(w.isEditing());

        select(w, "计量单位");
        w.aAdd()->trigger();
        ASSERT_TRUE(w.isEditing());
        EXPECT_EQ(w.pages()->currentWidget(), w.detailPage());
        // The new value takes ItemType 39, and its list's code 4 as ParentCode.
        EXPECT_EQ(w.DataSet()->value(q("ItemType")).toInt(), 39);
        EXPECT_EQ(w.DataSet()->asString(q("ParentCode")), q("4"));
        EXPECT_EQ(w.parentBox()->text(), q("计量单位"));
        EXPECT_FALSE(w.aAdd()->isEnabled());
        EXPECT_TRUE(w.aSave()->isEnabled());
        replaceText(w.nameBox(), q("碗"));
        // aSaveExecute returns whether the save went through.
        EXPECT_TRUE(w.aSaveExecute());
        EXPECT_FALSE(w.isEditing());
        EXPECT_NE(w.tree()->nodes().find(q("39")), nullptr);
        w.aBack()->trigger();
    });
    // The new value is stored with ZT 0 under list 4.
    EXPECT_EQ(rows("select TypeName, ParentCode, ZT from Pub_Project where ItemType=39"), QStringList{q("碗|4|0")});
    // The next unit drop-down offers it.
    EXPECT_TRUE(unitsOffered().contains(q("碗")));
}

TEST_F(CodeListsTest, ANameIsRequiredAndUniqueOverTheWholeTableAndARefusedSaveKeepsWhatWasTyped)
{
    TPub_ProjectFrm window(ui);
    run<TPub_ProjectFrm>(window, [&](TPub_ProjectFrm &w) {
        select(w, "学历");
        w.aAdd()->trigger();
        // An empty name is refused, and the row stays in editing.
        EXPECT_FALSE(w.aSaveExecute());
        EXPECT_EQ(messages.last().text, q("字段 [名    称] 不能为空！"));
        EXPECT_TRUE(w.isEditing());

        replaceText(w.nameBox(), q("份"));  // a unit's name, under another list
        EXPECT_FALSE(w.aSaveExecute());
        // Names are unique across every list, not just within 学历.
        EXPECT_EQ(messages.last().text, q("已有同名，请重新设置名称"));
        EXPECT_TRUE(w.isEditing());
        // A refused save keeps the typed text and the row's ItemType 39.
        EXPECT_EQ(w.nameBox()->text(), q("份"));
        EXPECT_EQ(w.DataSet()->value(q("ItemType")).toInt(), 39);

        replaceText(w.nameBox(), q("本科"));
        EXPECT_TRUE(w.aSaveExecute());

        // Saving a value without changing its name is accepted.
        select(w, "盘");
        replaceText(w.nameBox(), q("盘"));
        EXPECT_TRUE(w.aSaveExecute());
        w.aBack()->trigger();
    });
    // The refused attempts and the accepted one are all the same row: a single ItemType 39, under
    // 学历.
    EXPECT_EQ(rows("select TypeName, ParentCode from Pub_Project where ItemType=39"), QStringList{q("本科|6")});
    // 份 still exists exactly once.
    EXPECT_EQ(count("select count(*) from Pub_Project where TypeName='份'"), 1);
}

TEST_F(CodeListsTest, GroupsAndListsAreNotChangedOrDeleted)
{
    TPub_ProjectFrm window(ui);
    run<TPub_ProjectFrm>(window, [&](TPub_ProjectFrm &w) {
        select(w, "学历");  // a list without values
        // On a list node the name box is disabled.
        EXPECT_FALSE(w.nameBox()->isEnabled());
        w.aDelete()->trigger();
        EXPECT_EQ(messages.last().text, kCodeListEntriesOnlyMessage);
        // Even when a box is written by other means, the row does not go into editing.
        EXPECT_FALSE(w.dataSource()->edit());
        EXPECT_FALSE(w.isEditing());

        select(w, "计量单位");  // a list with values: the tree's own refusal, no question
        w.aDelete()->trigger();
        EXPECT_EQ(messages.last().text, q("存在子节点，不能删除！"));
        EXPECT_EQ(messages.last().caption, q("删除出错"));
        // The refusal comes without a confirmation question first.
        EXPECT_EQ(messages.unscriptedQuestions(), 0);

        // A value may not be moved under a group.
        select(w, "斤");
        // Moving under a group code is refused with the lists-only message, and no edit starts.
        w.chooseParent(q("1"), q("通用资料"));
        EXPECT_EQ(messages.last().text, kCodeListEntriesOnlyMessage);
        EXPECT_FALSE(w.isEditing());
        // Moving to another list is accepted, so 斤 ends up with ParentCode 6.
        w.chooseParent(q("6"), q("学历"));
        EXPECT_TRUE(w.aSaveExecute());
        w.aBack()->trigger();
    });
    // Both lists survive the refused delete and the refused edit.
    EXPECT_EQ(count("select count(*) from Pub_Project where ItemType in (4, 6)"), 2);
    EXPECT_EQ(rows("select ParentCode from Pub_Project where TypeName='斤'"), QStringList{q("6")});
}

TEST_F(CodeListsTest, DeletingAValueAsksFirstAndLeavesItemsThatHoldItAlone)
{
    // An item whose unit column holds 打.
    exec("insert into HP (ID, BH, PM, DW) values (1, '0001', '米饭', '打')");
    TPub_ProjectFrm window(ui);
    run<TPub_ProjectFrm>(window, [&](TPub_ProjectFrm &w) {
        select(w, "打");
        // script sets the answer to the next question; No keeps node 37.
        messages.script(MessageButton::No);
        w.aDelete()->trigger();
        EXPECT_EQ(messages.last().text, q("确定要删除吗?"));
        EXPECT_EQ(messages.last().caption, q("资料删除"));
        // No is the default button, so a careless Enter does not delete.
        EXPECT_EQ(messages.last().defaultButton, MessageButton::No);
        EXPECT_NE(w.tree()->nodes().find(q("37")), nullptr);
        messages.script(MessageButton::Yes);
        w.aDelete()->trigger();
        EXPECT_EQ(w.tree()->nodes().find(q("37")), nullptr);
        w.aBack()->trigger();
    });
    EXPECT_EQ(count("select count(*) from Pub_Project where ItemType=37"), 0);
    // The item keeps the text 打, because deleting a value leaves items that store it alone.
    EXPECT_EQ(rows("select DW from HP where ID=1"), QStringList{q("打")});
    // The deleted value is no longer offered in the unit drop-down.
    EXPECT_FALSE(unitsOffered().contains(q("打")));
}

TEST_F(CodeListsTest, WhileARowIsEditedTheTreeStaysAndPriorDoesNothing)
{
    TPub_ProjectFrm window(ui);
    run<TPub_ProjectFrm>(window, [&](TPub_ProjectFrm &w) {
        select(w, "瓶");
        // Typing into the name box puts the row into editing.
        replaceText(w.nameBox(), q("樽"));
        ASSERT_TRUE(w.isEditing());
        EXPECT_EQ(w.nameBox()->text(), q("樽"));  // not the row's old value
        const DbTreeNode *before = w.tree()->selectedNode();
        // Selecting another node while editing is refused, and the selection stays.
        w.tree()->selectNode(w.tree()->nodes().find(q("31")));
        EXPECT_EQ(w.tree()->selectedNode(), before);
        EXPECT_EQ(messages.last().text, q("数据处于编辑状态，不能移动节点！"));
        messages.clear();
        w.aPrior()->trigger();  // nothing: no question, no move
        EXPECT_TRUE(messages.requests().isEmpty()) << shown();
        EXPECT_EQ(w.nameBox()->text(), q("樽"));
        // Leaving with the edit: asked; No stays, Yes saves and closes.
        messages.script(MessageButton::No);
        w.aBack()->trigger();
        EXPECT_EQ(messages.last().text, q("确定要退出吗?"));
        EXPECT_EQ(messages.last().caption, q("退出"));
        EXPECT_TRUE(w.isVisible());
        messages.script(MessageButton::Yes);
        w.aBack()->trigger();
    });
    // Answering Yes saved the edit, so ItemType 33 (瓶) is now 樽.
    EXPECT_EQ(rows("select TypeName from Pub_Project where ItemType=33"), QStringList{q("樽")});
}

TEST_F(CodeListsTest, CancelDiscardsTheAddedValue)
{
    TPub_ProjectFrm window(ui);
    run<TPub_ProjectFrm>(window, [&](TPub_ProjectFrm &w) {
        select(w, "计量单位");
        w.aAdd()->trigger();
        replaceText(w.nameBox(), q("碟"));
        // Cancel drops the added row, so the dataset has no changes left.
        w.aCancel()->trigger();
        EXPECT_FALSE(w.isEditing());
        EXPECT_FALSE(w.DataSet()->hasChanges());
        w.aBack()->trigger();
    });
    // Nothing of the cancelled value reached the server.
    EXPECT_EQ(count("select count(*) from Pub_Project where TypeName='碟'"), 0);
    EXPECT_TRUE(messages.requests().isEmpty()) << shown();
}

}  // namespace
