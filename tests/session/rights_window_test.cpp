// The rights window ("权限分配") offscreen against the in-process server: the check-box trees as
// the user clicks and types them, applied in one write and read by the rights object at the next
// login; the groups added, and deleted only while no user is in them.
#include "client/data/client_dataset.h"
#include "client/framework/data_grid.h"
#include "client/session/core/system_function_right.h"
#include "client/session/frm_popedom.h"
#include "client/session/frm_user_group_edit.h"
#include "tests/session/admin_test_support.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

using namespace zq::client;

namespace zq::test {
namespace {

// Adds group 2 beside the fixture's group 1, so the grid has two rows and switching groups can be
// tested.
class RightsWindowTest : public AdminWindowTest {
protected:
    void SetUp() override
    {
        AdminWindowTest::SetUp();
        run("insert into AppUserGroup (ID, gName, bmid) values (2, '服务组', 1)");
    }

    // Returns false for a null item, so a missing node reads as unchecked instead of crashing.
    static bool isChecked(QTreeWidgetItem *item) { return item && item->checkState(0) == Qt::Checked; }
    static void click(QTreeWidgetItem *item, bool check)
    {
        // The state is set directly, and the parent and child checks below rely on the window
        // reacting to it as it would to a click.
        item->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
    }

    QVector<QVariantList> grants() const
    {
        // Rows are ordered by group and then node, so they compare stably against literal row
        // lists.
        return rows("select UserGroupNo, FuncNodeNo, ObjectName, FuncItems from Sys_GroupFuncRight "
                    "order by UserGroupNo, FuncNodeNo");
    }
};

// Checking 0101 checks its parent 01. Selecting the unchecked 0201 shows no operations; Y then
// checks it and lists five ticked operations. Unticking Print and Delete leaves three of them.
TEST_F(RightsWindowTest, ChecksFollowTheTreeAndApplyingWritesTheGroupsRights)
{
    TfrmPopedom window(station.context);
    window.show();
    EXPECT_EQ(window.windowTitle(), q("权限分配"));
    EXPECT_EQ(window.banner()->text(), q("权限分配"));
    ASSERT_EQ(window.groupGrid()->rowCount(), 2);
    EXPECT_EQ(window.groupGrid()->cellText(0, 0), q("管理组"));
    EXPECT_EQ(window.groupGrid()->cellText(0, 1), q("总部"));
    EXPECT_EQ(window.currentGroup(), 1);
    // Apply stays disabled until something is changed.
    EXPECT_FALSE(window.applyButton()->isEnabled());

    // A child checks its parent; the node with operations shows them all ticked once selected.
    click(window.functionItem(QStringLiteral("0101")), true);
    EXPECT_TRUE(isChecked(window.functionItem(QStringLiteral("01"))));
    EXPECT_TRUE(window.applyButton()->isEnabled());
    window.functionTree()->setCurrentItem(window.functionItem(QStringLiteral("0201")));
    EXPECT_TRUE(window.functionItem(QStringLiteral("0201"))->font(0).underline()) << "the selected node stands out";
    EXPECT_EQ(window.operationTree()->topLevelItemCount(), 0) << "an unchecked node has no operations to show";
    // With focus on the tree, Y checks the current item and N unchecks it.
    QTest::keyClick(window.functionTree(), Qt::Key_Y);
    EXPECT_TRUE(isChecked(window.functionItem(QStringLiteral("0201"))));
    EXPECT_TRUE(isChecked(window.functionItem(QStringLiteral("02"))));
    ASSERT_EQ(window.operationTree()->topLevelItemCount(), 5);
    EXPECT_EQ(window.operationItem(QStringLiteral("Insert"))->text(0), q("新增: 新增单据"));
    for (const char *token : {"Insert", "Delete", "Auditing1", "UnAudit", "Print"})
        EXPECT_TRUE(isChecked(window.operationItem(QString::fromLatin1(token)))) << token;
    click(window.operationItem(QStringLiteral("Print")), false);
    click(window.operationItem(QStringLiteral("Delete")), false);

    // Unchecking the last checked child of 01 unchecks it too.
    window.functionTree()->setCurrentItem(window.functionItem(QStringLiteral("0102")));
    // 0102 is checked and then unchecked by key, and 01 stays checked because 0101 still is.
    QTest::keyClick(window.functionTree(), Qt::Key_Y);
    QTest::keyClick(window.functionTree(), Qt::Key_N);
    EXPECT_TRUE(isChecked(window.functionItem(QStringLiteral("01"))));
    click(window.functionItem(QStringLiteral("0101")), false);
    // Now no child of 01 is checked, so 01 is cleared too. 0101 is checked again so that it is
    // written on apply.
    EXPECT_FALSE(isChecked(window.functionItem(QStringLiteral("01"))));
    click(window.functionItem(QStringLiteral("0101")), true);

    window.applyButton()->click();
    EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|'));
    EXPECT_FALSE(window.applyButton()->isEnabled());
    // Parents 01 and 02 get no rows. Each written node has an empty FuncItems when it has no
    // operations; otherwise it holds the ticked tokens, comma-joined.
    EXPECT_EQ(grants(),
              (QVector<QVariantList>{{qint64(1), QStringLiteral("0101"), QStringLiteral("mnuUser"), QString()},
                                     {qint64(1), QStringLiteral("0201"), QStringLiteral("CGSHZB"),
                                      QStringLiteral("Insert,Auditing1,UnAudit")}}));
    window.reject();

    // The next login of a user of the group: 用户管理 and the document's operations.
    run("insert into AppUser (ID, uCode, uName, gID, gName) values (2, 'W1', '王', '(1)', '管理组')");
    Workstation user;
    ASSERT_NO_THROW(user.logIn(fx.port(), QStringLiteral("W1")));
    TSystemFunctionRight &rights = user.global.SystemFunctionRight();
    rights.LoadUserScope(user.user.CurrentUserCode, user.user.CurrentUserGroups, user.data);
    // mnuUser belongs to 0101, which was granted. mnuAcount (0103 above) was left unchecked, so it
    // reads false rather than no value.
    EXPECT_EQ(rights.MenuCommandRight(QStringLiteral("mnuUser")), std::optional<bool>(true));
    EXPECT_EQ(rights.MenuCommandRight(QStringLiteral("mnuAcount")), std::optional<bool>(false));
}

// Switching groups with unapplied checks asks the save question. Yes writes group 1's 0103 before
// group 2 loads. No drops the 0104 change, so going back shows only 0103.
TEST_F(RightsWindowTest, AnotherGroupWithRightsNotAppliedAsksFirst)
{
    TfrmPopedom window(station.context);
    window.show();
    click(window.functionItem(QStringLiteral("0103")), true);
    station.messages.script(MessageButton::Yes);
    // The scripted Yes answers the save question that this group switch raises.
    ASSERT_TRUE(window.groupGrid()->setCurrentRow(1));
    EXPECT_EQ(texts(), QStringList{q("是否保存对当前资料的修改?")});
    EXPECT_EQ(window.currentGroup(), 2);
    EXPECT_FALSE(isChecked(window.functionItem(QStringLiteral("0103")))) << "group 2's own rights";
    EXPECT_EQ(grants(),
              (QVector<QVariantList>{{qint64(1), QStringLiteral("0103"), QStringLiteral("mnuAcount"), QString()}}));

    // Answered No, the changes go.
    click(window.functionItem(QStringLiteral("0104")), true);
    station.messages.script(MessageButton::No);
    ASSERT_TRUE(window.groupGrid()->setCurrentRow(0));
    EXPECT_TRUE(isChecked(window.functionItem(QStringLiteral("0103"))));
    EXPECT_EQ(grants().size(), 1);
}

// W1 is in groups 1 and 2, so deleting group 2 is refused with a message. A newly added group has
// no users and is deleted after a confirmation whose default button is No.
TEST_F(RightsWindowTest, GroupsAreAddedAndDeletedOnlyWhileNoUserIsInThem)
{
    run("insert into AppUser (ID, uCode, uName, gID, gName) values (2, 'W1', '王', '(1,2)', '管理组,服务组')");
    TfrmPopedom window(station.context);
    window.show();
    ASSERT_TRUE(window.groupGrid()->setCurrentRow(1));
    window.aDeleteGroup()->trigger();
    EXPECT_EQ(texts(), QStringList{q("用户组被【用户管理】引用,不能删除！")});
    EXPECT_EQ(station.messages.last().caption, q("资料删除失败"));

    // The script is keyed on the add dialog's title and runs when aAddGroup opens it.
    station.windows.script(q("用户组别基础资料增加"), [](QDialog &dialog) {
        auto &form = static_cast<TfrmUserGroupEdit &>(dialog);
        typeInto(form.nameBox(), q("外卖组"));
        chooseItem(form.departmentBox(), 0);
        form.okButton()->click();
    });
    window.aAddGroup()->trigger();
    ASSERT_EQ(window.groupGrid()->rowCount(), 3);
    // After groups 1 and 2, the new group gets ID 3 and becomes the current row.
    EXPECT_EQ(window.currentGroup(), 3) << "the new group is current";
    EXPECT_EQ(rows("select ID, gName, bmid from AppUserGroup where ID = 3"),
              (QVector<QVariantList>{{qint64(3), q("外卖组"), qint64(1)}}));

    // Cleared so that texts() holds only the confirmation that follows.
    station.messages.clear();
    station.messages.script(MessageButton::Yes);
    window.aDeleteGroup()->trigger();
    EXPECT_EQ(texts(), QStringList{q("确定要删除此用户组别吗?")});
    EXPECT_EQ(station.messages.last().defaultButton, MessageButton::No);
    EXPECT_EQ(window.groupGrid()->rowCount(), 2);
    EXPECT_EQ(rows("select count(*) from AppUserGroup where ID = 3").value(0).value(0).toLongLong(), 0);
}

// A name without a department fails validation with one message, and no row is added to the grid.
TEST_F(RightsWindowTest, AGroupWithoutNameOrDepartmentIsNotSaved)
{
    TfrmPopedom window(station.context);
    window.show();
    station.windows.script(q("用户组别基础资料增加"), [](QDialog &dialog) {
        auto &form = static_cast<TfrmUserGroupEdit &>(dialog);
        typeInto(form.nameBox(), q("无部门"));
        form.okButton()->click();
        // OK leaves the dialog open when validation fails, so the script cancels it to let exec
        // return.
        if (form.isVisible())
            form.cancelButton()->click();
    });
    window.aAddGroup()->trigger();
    EXPECT_EQ(texts(), QStringList{q("'所属部门'未录入, 请继续录入!")});
    EXPECT_EQ(window.groupGrid()->rowCount(), 2);
}

}  // namespace
}  // namespace zq::test
