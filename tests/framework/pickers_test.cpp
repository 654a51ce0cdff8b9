// The multiple choice, the tree pickers, the button-edit dispatcher and the front-desk dialog
// base, over a data module connected to the in-process server.
#include "client/framework/button_dispatch.h"
#include "client/framework/data_grid.h"
#include "client/framework/db_tree.h"
#include "client/framework/field_binding.h"
#include "client/framework/frm_root.h"
#include "client/framework/item_attribute_columns.h"
#include "client/framework/multi_select.h"
#include "client/framework/search_modal.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/framework/ui_context.h"
#include "client/session/core/global.h"
#include "client/session/core/system_function_right.h"
#include "tests/support/server_fixture.h"
#include "tests/support/workstation.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace zq::client;

namespace {

// Each test gets its own server with demo data and a workstation logged in to it. SetUp asserts
// both steps, so a test stops before opening any picker if the server did not start or the login
// threw.
class PickersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        ASSERT_NO_THROW(station.logIn(fx.port()));
    }

    // Closes Tmp before setting the new command text, so every call starts from a closed dataset
    // whatever the previous statement left open.
    void run(const QString &statement)
    {
        auto &tmp = data.Tmp();
        tmp.close();
        tmp.setCommandText(statement);
        tmp.execute();
    }

    // The entries of a multiple choice as "text:checked".
    static QStringList entries(const TMultiSelectFrm &pick)
    {
        // Ticked items get a "+" suffix and unticked ones none, e.g. "王芳(2)+" and "张伟(1)". Tests
        // compare these strings directly or filter on "+" to keep only the ticked entries.
        QStringList result;
        for (int i = 0; i < pick.list()->count(); ++i) {
            const QListWidgetItem *item = pick.list()->item(i);
            result << item->text() + (item->checkState() == Qt::Checked ? QStringLiteral("+") : QString());
        }
        return result;
    }

    static void check(TMultiSelectFrm &pick, const QString &id, bool on = true)
    {
        // An unknown id records a fatal failure and returns from this helper only. The calling
        // test carries on, and its later expectations on the ticks fail too.
        QListWidgetItem *item = pick.entry(id);
        ASSERT_NE(item, nullptr) << id.toStdString();
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }

    // The node of the tree whose caption is `caption`, searched depth first.
    static const DbTreeNode *nodeNamed(const DbTreeNode *node, const QString &caption)
    {
        // A null start yields null, so the search may begin at a RootNode() that is missing. Each
        // node is tested before its children, so the first match in pre-order wins when captions
        // repeat.
        if (!node)
            return nullptr;
        if (node->caption() == caption)
            return node;
        for (int i = 0; i < node->childCount(); ++i) {
            if (const DbTreeNode *found = nodeNamed(node->child(i), caption))
                return found;
        }
        return nullptr;
    }

    // Members are built in declaration order, so the server exists before the workstation and is
    // destroyed after it.
    zq::test::ServerFixture fx{zq::test::FixtureOptions{.demoData = true}};
    zq::test::Workstation station;
    // The workstation's parts under the names the tests use.
    MessageRecorder &messages = station.messages;
    ScriptedWindowRunner &windows = station.windows;
    TData &data = station.data;
    UiContext &context = station.context;
};

TEST_F(PickersTest, MultipleChoiceListsTheKindsRowsUnderItsCaption)
{
    // A closed card still shows: reports filter past bills by member.
    run(QStringLiteral("insert into VIP (ID, VIPCardID, VIPName, IsClose) values (5, '80010005', '退卡', 1)"));
    // first holds the leading entries in list order; count is the total number of entries, the
    // "所有(0)" entry included.
    struct Case {
        const char *kind;
        const char *caption;
        QStringList first;
        int count;
    };
    const Case cases[] = {
        {"VIP", "请选择会员", {QStringLiteral("所有(0)"), QStringLiteral("张伟(1)"), QStringLiteral("王芳(2)")}, 6},
        {"item", "请选择货品", {QStringLiteral("所有(0)")}, 35},
        {"STOCK", "请选择仓库", {QStringLiteral("所有(0)"), QStringLiteral("总仓(1)")}, 2},
        {"GROUP", "请选择用户组", {QStringLiteral("所有(0)"), QStringLiteral("管理组(1)")}, 2},
        {"CUST", "请选择客户", {QStringLiteral("所有(0)")}, 1},
        {"GYS", "请选择供应商", {QStringLiteral("所有(0)")}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        TMultiSelectFrm pick(context);
        // Before Load the title is the generic "多选"; Load replaces it with the caption of the
        // kind.
        EXPECT_EQ(pick.windowTitle(), QStringLiteral("多选"));
        pick.Load(QString::fromLatin1(c.kind));
        EXPECT_EQ(pick.windowTitle(), QString::fromUtf8(c.caption));
        const QStringList shown = entries(pick);
        // Only a prefix is compared, so the demo rows beyond the listed ones can change without
        // breaking this check.
        EXPECT_EQ(shown.mid(0, c.first.size()), c.first);
        EXPECT_EQ(shown.size(), c.count);
    }
    // A fresh picker checks that the card inserted with IsClose = 1 is listed, and that it comes
    // last.
    TMultiSelectFrm vip(context);
    vip.Load(QStringLiteral("VIP"));
    EXPECT_EQ(entries(vip).last(), QStringLiteral("退卡(5)"));
}

TEST_F(PickersTest, MultipleChoiceReturnsTheTickedIdsAndNames)
{
    TMultiSelectFrm pick(context);
    // Ids are given before Load in the same "(a,b)" form SelectedIDs returns, and Load ticks the
    // matching entries.
    pick.setSelectedIDs(QStringLiteral("(2,4)"));
    pick.Load(QStringLiteral("VIP"));
    EXPECT_EQ(entries(pick).mid(0, 5),
              (QStringList{QStringLiteral("所有(0)"), QStringLiteral("张伟(1)"), QStringLiteral("王芳(2)+"),
                           QStringLiteral("李娜(3)"), QStringLiteral("刘洋(4)+")}));

    // "All" and single entries exclude each other.
    check(pick, QStringLiteral("0"));
    EXPECT_EQ(entries(pick).filter(QStringLiteral("+")), QStringList{QStringLiteral("所有(0)+")});
    check(pick, QStringLiteral("3"));
    EXPECT_EQ(entries(pick).filter(QStringLiteral("+")), QStringList{QStringLiteral("李娜(3)+")});
    check(pick, QStringLiteral("1"));

    // The scripted step runs when windows.exec shows the dialog and clicks OK inside it.
    windows.script([](QDialog &d) { static_cast<TMultiSelectFrm &>(d).okButton()->click(); });
    EXPECT_EQ(windows.exec(pick), QDialog::Accepted);
    EXPECT_TRUE(pick.Confirmed());
    // Ids come back in list order in parentheses, and names are joined by commas with no spaces.
    EXPECT_EQ(pick.SelectedIDs(), QStringLiteral("(1,3)"));
    EXPECT_EQ(pick.SelectedNames(), QStringLiteral("张伟,李娜"));
}

TEST_F(PickersTest, MultipleChoiceRefusesNothingAndAGroupOfAll)
{
    TMultiSelectFrm none(context);
    none.Load(QStringLiteral("STOCK"));
    // With nothing ticked, OK leaves the dialog open and asks for one message; Exit then rejects
    // it.
    windows.script([](QDialog &d) {
        auto &pick = static_cast<TMultiSelectFrm &>(d);
        pick.okButton()->click();
        EXPECT_TRUE(pick.isVisible());
        pick.exitButton()->click();
    });
    EXPECT_EQ(windows.exec(none), QDialog::Rejected);
    EXPECT_FALSE(none.Confirmed());
    ASSERT_EQ(messages.requests().size(), 1);
    EXPECT_EQ(messages.last().text, QStringLiteral("请选择仓库"));
    EXPECT_EQ(messages.last().caption, QStringLiteral("信息"));

    messages.clear();
    TMultiSelectFrm groups(context);
    groups.Load(QStringLiteral("GROUP"));
    check(groups, QStringLiteral("0"));
    // The dialog is shown directly, not through windows.exec, so btnOkClick can be called and
    // visibility checked afterwards.
    groups.show();
    groups.btnOkClick();
    EXPECT_TRUE(groups.isVisible());
    EXPECT_FALSE(groups.Confirmed());
    // For GROUP a lone "all" is refused, and the message caption is the caption of the kind.
    EXPECT_EQ(messages.last().text, QStringLiteral("不能选择【所有(0)】"));
    EXPECT_EQ(messages.last().caption, QStringLiteral("请选择用户组"));

    // For any other kind "all" is a choice like the others.
    TMultiSelectFrm stock(context);
    stock.Load(QStringLiteral("STOCK"));
    check(stock, QStringLiteral("0"));
    // The picker is never shown here, yet btnOkClick still produces the selection.
    stock.btnOkClick();
    EXPECT_EQ(stock.SelectedIDs(), QStringLiteral("(0)"));
    EXPECT_EQ(stock.SelectedNames(), QStringLiteral("所有"));
}

TEST_F(PickersTest, TreePickerShowsEachKindUnderItsCaption)
{
    struct Case {
        const char *kind;
        const char *caption;
        const char *someNode;
    };
    // An empty kind skips ConfigureFor, giving the default item-type caption. "dq" has no node to
    // look for, so its node check is skipped.
    const Case cases[] = {
        {"", "选择货品类别", "热菜"},       {"ItemType", "选择上级货品类别", "热菜"},
        {"DEPART", "选择上级部门", "总部"}, {"pub_project", "选择上级名称", "计量单位"},
        {"dq", "选择上级地区", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        TSearchItemTypeFrm pick(context);
        if (*c.kind)
            pick.ConfigureFor(QString::fromLatin1(c.kind));
        // The step checks the state while the dialog is open: dataset active, root selected, focus
        // in the tree.
        windows.script([&](QDialog &) {
            EXPECT_TRUE(pick.dataSet()->isActive());
            ASSERT_NE(pick.tree()->RootNode(), nullptr);
            EXPECT_EQ(pick.tree()->selectedNode(), pick.tree()->RootNode());
            EXPECT_EQ(pick.focusWidget(), pick.tree());
            if (c.someNode) {
                EXPECT_NE(nodeNamed(pick.tree()->RootNode(), QString::fromUtf8(c.someNode)), nullptr);
            }
        });
        windows.exec(pick);
        EXPECT_EQ(windows.openedCaptions().last(), QString::fromUtf8(c.caption));
        EXPECT_FALSE(pick.dataSet()->isActive());  // closed with the window
    }
}

TEST_F(PickersTest, TreePickerReturnsTheChosenNode)
{
    // Type 21 is placed under parent 1, which the next lines expect to be captioned "凉菜" in the
    // demo data.
    run(QStringLiteral("insert into Pub_ItemType (ItemType, TypeName, ParentCode, ZT) values (21, '冷拼', 1, 0)"));
    TSearchItemTypeFrm pick(context);
    pick.ConfigureFor(QStringLiteral("itemtype"));
    windows.script([&](QDialog &) {
        const DbTreeNode *node = nodeNamed(pick.tree()->RootNode(), QStringLiteral("冷拼"));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->parent()->caption(), QStringLiteral("凉菜"));
        EXPECT_TRUE(pick.tree()->isExpanded(pick.tree()->indexOfNode(node->parent())));  // all expanded
        pick.tree()->selectNode(node);
        pick.okButton()->click();
    });
    EXPECT_EQ(windows.exec(pick), QDialog::Accepted);
    // The key comes back as the node's id in text form, and the text is its caption.
    EXPECT_EQ(pick.ResultKey(), QStringLiteral("21"));
    EXPECT_EQ(pick.ResultText(), QStringLiteral("冷拼"));

    TSearchItemTypeFrm cancelled(context);
    windows.script([&](QDialog &) { cancelled.cancelButton()->click(); });
    EXPECT_EQ(windows.exec(cancelled), QDialog::Rejected);
    // A cancelled picker leaves the key empty.
    EXPECT_EQ(cancelled.ResultKey(), QString());
}

TEST_F(PickersTest, DepartmentButtonPutsTheChoiceAndItsSubtreeInPlace)
{
    // Department 2 has child 3, and 4 is a sibling of 2. Choosing 2 must therefore cover ids 2 and
    // 3 but not 4.
    run(QStringLiteral("insert into BM (ID, ParentCode, MC, ZT) values (2, 1, '前厅', 0)"));
    run(QStringLiteral("insert into BM (ID, ParentCode, MC, ZT) values (3, 2, '吧台', 0)"));
    run(QStringLiteral("insert into BM (ID, ParentCode, MC, ZT) values (4, 1, '厨房', 0)"));
    TProcAllButtonObj buttons(context);
    QWidget window;
    auto *edit = new ButtonEdit(&window);
    edit->setObjectName(QStringLiteral("rzbuttonedit_dept"));  // names compare in any case
    // This step runs only for a dialog titled "选择部门". Any other dialog counts as a mismatch, which
    // is checked on the next line.
    windows.script(QStringLiteral("选择部门"), [](QDialog &d) {
        auto &pick = static_cast<TSearchItemTypeFrm &>(d);
        pick.tree()->selectNode(nodeNamed(pick.tree()->RootNode(), QStringLiteral("前厅")));
        pick.okButton()->click();
    });
    buttons.ButtonClick(edit);
    EXPECT_EQ(windows.mismatched(), 0);
    EXPECT_EQ(edit->text(), QStringLiteral("前厅"));
    // The edit shows the caption, while the hint holds the chosen id.
    EXPECT_EQ(controlHint(edit), QStringLiteral("2"));
    EXPECT_EQ(buttons.DepartmentCondition(), QStringLiteral(" and C.ID in (2,3)"));

    // Choosing "全部" clears the condition.
    windows.script([](QDialog &d) {
        auto &pick = static_cast<TSearchItemTypeFrm &>(d);
        pick.tree()->selectNode(pick.tree()->RootNode());
        pick.okButton()->click();
    });
    buttons.ButtonClick(edit);
    EXPECT_EQ(edit->text(), QStringLiteral("全部"));
    EXPECT_EQ(buttons.DepartmentCondition(), QString());
    EXPECT_EQ(messages.requests().size(), 0);
}

TEST_F(PickersTest, MultipleChoiceButtonsFillTextHintAndTheGroupTarget)
{
    TProcAllButtonObj buttons(context);
    QWidget window;
    auto *vip = new ButtonEdit(&window);
    vip->setObjectName(QStringLiteral("RzButtonEdit_VIP"));
    // The hint preset to "(2)" makes the picker open with entry 2 already ticked.
    setControlHint(vip, QStringLiteral("(2)"));
    windows.script(QStringLiteral("请选择会员"), [](QDialog &d) {
        auto &pick = static_cast<TMultiSelectFrm &>(d);
        EXPECT_EQ(pick.entry(QStringLiteral("2"))->checkState(), Qt::Checked);
        pick.entry(QStringLiteral("4"))->setCheckState(Qt::Checked);
        pick.okButton()->click();
    });
    buttons.ButtonClick(vip);
    EXPECT_EQ(vip->text(), QStringLiteral("王芳,刘洋"));
    // The text receives the names and the hint receives the ids, in the same "(a,b)" form.
    EXPECT_EQ(controlHint(vip), QStringLiteral("(2,4)"));

    // A user's groups go into the user's row as well.
    run(QStringLiteral("insert into AppUserGroup (ID, gName, bmid) values (2, '收银组', 1)"));
    ClientDataSet &users = data.AppUser();
    users.open();
    ASSERT_TRUE(users.locate(QStringLiteral("uCode"), QStringLiteral("SYS")));
    // With a target dataset, the group button also writes gID and gName into the current row and
    // leaves that row in Edit state.
    buttons.setTargetDataSet(&users);
    auto *group = new ButtonEdit(&window);
    group->setObjectName(QStringLiteral("RzDBButtonEdit_Group"));
    windows.script(QStringLiteral("请选择用户组"), [](QDialog &d) {
        auto &pick = static_cast<TMultiSelectFrm &>(d);
        pick.entry(QStringLiteral("1"))->setCheckState(Qt::Checked);
        pick.entry(QStringLiteral("2"))->setCheckState(Qt::Checked);
        pick.okButton()->click();
    });
    buttons.ButtonClick(group);
    EXPECT_EQ(group->text(), QStringLiteral("管理组,收银组"));
    EXPECT_EQ(users.state(), DataSetState::Edit);
    EXPECT_EQ(users.asString(QStringLiteral("gID")), QStringLiteral("(1,2)"));
    EXPECT_EQ(users.asString(QStringLiteral("gName")), QStringLiteral("管理组,收银组"));

    // Cancelling changes nothing; an edit of another name opens nothing.
    windows.script([](QDialog &d) { static_cast<TMultiSelectFrm &>(d).exitButton()->click(); });
    // Exit rejects the picker, and the hint keeps the ids from the earlier choice.
    buttons.ButtonClick(vip);
    EXPECT_EQ(controlHint(vip), QStringLiteral("(2,4)"));
    auto *other = new ButtonEdit(&window);
    other->setObjectName(QStringLiteral("RzButtonEdit_Other"));
    buttons.ButtonClick(other);
    // Three dialogs were opened (VIP, group, cancelled VIP). The edit named "Other" opened none,
    // and every dialog that did open had a scripted step.
    EXPECT_EQ(windows.openedCaptions().size(), 3);
    EXPECT_EQ(windows.unscripted(), 0);
}

TEST_F(PickersTest, DropDownsAreFilledFromCodeListsAndEmployees)
{
    run(QStringLiteral("insert into YG (ID, BH, XM, bmid) values (1, '001', '王五', 1)"));
    run(QStringLiteral("insert into YG (ID, BH, XM, bmid) values (2, '002', '李四', 1)"));
    TProcAllButtonObj buttons(context);
    QWidget window;
    auto *unit = new DbComboBox(&window);
    unit->setObjectName(QStringLiteral("DW"));
    auto *employees = new DbComboBox(&window);
    employees->setObjectName(QStringLiteral("EMPLOYEE"));
    auto *fixed = new DbComboBox(&window);
    fixed->setObjectName(QStringLiteral("MZ"));
    fixed->addItems({QStringLiteral("汉"), QStringLiteral("回")});

    // Before setListDataSet is called, FillDropDown leaves the box empty.
    buttons.FillDropDown(*unit);  // no list dataset: nothing
    EXPECT_EQ(unit->count(), 0);

    buttons.setListDataSet(&data.Tmpf());
    for (DbComboBox *box : {unit, employees, fixed})
        buttons.FillDropDown(*box);
    QStringList units;
    for (int i = 0; i < unit->count(); ++i)
        units << unit->itemText(i);
    // The unit names come from the code list in this exact order.
    EXPECT_EQ(units,
              (QStringList{QStringLiteral("份"), QStringLiteral("个"), QStringLiteral("瓶"), QStringLiteral("盘"),
                           QStringLiteral("斤"), QStringLiteral("例"), QStringLiteral("打"), QStringLiteral("杯")}));
    ASSERT_EQ(employees->count(), 2);
    EXPECT_EQ(employees->itemText(0), QStringLiteral("李四"));  // by name
    EXPECT_EQ(fixed->count(), 2);                               // two entries: left alone

    // The "..." of an employee box fills it the same way.
    auto *picked = new DbComboBox(&window);
    // The name differs in case from "EMPLOYEE" above. The "..." click fills this box with the same
    // two employees.
    picked->setObjectName(QStringLiteral("Employee"));
    buttons.ButtonClick(picked);
    EXPECT_EQ(picked->count(), 2);
}

class EnterDialog : public TFrmRoot {
public:
    // Children are created in the intended focus order (first, grid, second, third, OK). OK is the
    // default button and accepts the dialog.
    EnterDialog()
    {
        first = new QLineEdit(this);
        grid = new QTableView(this);
        second = new QLineEdit(this);
        third = new QLineEdit(this);
        ok = new QPushButton(QStringLiteral("确定"), this);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
    QLineEdit *first;
    QTableView *grid;
    QLineEdit *second;
    QLineEdit *third;
    QPushButton *ok;
};

TEST_F(PickersTest, FrontDeskDialogsMoveOnWithEnterExceptInAGrid)
{
    EnterDialog dialog;
    dialog.show();
    dialog.first->setFocus();
    // Return in a line edit moves focus to the next widget, here the grid, instead of reaching the
    // default button.
    QTest::keyClick(dialog.first, Qt::Key_Return);
    EXPECT_EQ(dialog.focusWidget(), dialog.grid);
    EXPECT_TRUE(dialog.isVisible());  // swallowed: the default button did not fire
    dialog.second->setFocus();
    // Keypad Enter is treated the same way as Return, moving focus from second to third.
    QTest::keyClick(dialog.second, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(dialog.focusWidget(), dialog.third);
    EXPECT_TRUE(dialog.isVisible());

    // In a grid Enter is not the window's: it goes its usual way, here to the default button.
    dialog.grid->setFocus();
    // Return inside the grid is left to its normal handling, so the default button accepts the
    // dialog while focus stays in the grid.
    QTest::keyClick(dialog.grid, Qt::Key_Return);
    EXPECT_EQ(dialog.focusWidget(), dialog.grid);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(PickersTest, ShowModalWindowIsTrueOnlyForOk)
{
    // The steps are consumed in order: the first opening is accepted, the second rejected.
    windows.script([](QDialog &d) { d.accept(); });
    windows.script([](QDialog &d) { d.reject(); });
    EXPECT_TRUE(showModalWindow<TMultiSelectFrm>(context, context));
    EXPECT_FALSE(showModalWindow<TMultiSelectFrm>(context, context));
}

TEST_F(PickersTest, ItemAttributeColumnsFollowTheCompanysCaptions)
{
    DataGrid grid;
    grid.setColumns({GridColumn(QStringLiteral("PM"), QStringLiteral("品名"), 160)});
    TSystemFunctionRight unset;
    // With no attribute captions set, nothing is added to the grid.
    unset.LoadCompanySettings(data);
    addItemAttributeColumns(grid, unset);
    EXPECT_EQ(grid.columnCount(), 1);

    // SX1 and SX4 get captions and SX5 is set to empty. Only the two named attributes become
    // columns, after the existing PM column.
    run(QStringLiteral("update CompanyInfo set HP_SX1 = '产地', HP_SX4 = '辣度', HP_SX5 = ''"));
    TSystemFunctionRight rights;
    rights.LoadCompanySettings(data);
    addItemAttributeColumns(grid, rights);
    ASSERT_EQ(grid.columnCount(), 3);
    struct Expected {
        const char *field;
        const char *title;
        int width;
    };
    const Expected expected[] = {{"PM", "品名", 160}, {"SX1", "产地", 130}, {"SX4", "辣度", 40}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(grid.column(i).fieldName, QString::fromLatin1(expected[i].field));
        EXPECT_EQ(grid.column(i).title, QString::fromUtf8(expected[i].title));
        EXPECT_EQ(grid.column(i).width, expected[i].width);
    }
}

}  // namespace
