// The rules of the rights window's two check-box trees, on a small tree without a server:
//   01 系统管理            (no kind)
//     0101 用户管理        Menu  mnuUser
//     0102 帐套管理        Menu  mnuAcount
//   02 库存单据            (no kind)
//     0201 采购收货        Bill  CGSHZB
//     0202 销售开单        Bill  XSKDZB
// Bill operations: Insert, Audit (with Auditing1 and Auditing2 below it), Print.
#include "client/session/admin/rights_editor.h"

#include <gtest/gtest.h>

using namespace zq::client;

namespace {

// Builds the six sample rows, each parent before its children. `granted` names the nodes that
// start checked, and `items` holds their stored tokens at the same index. For example,
// `tree({"0201"}, {"Insert,Print"})` checks only 0201 and gives it "Insert,Print". Every other
// node starts unchecked with no tokens.
QVector<FunctionRow> tree(const QStringList &granted = {}, const QStringList &items = {})
{
    const struct {
        const char *no, *name, *parent, *kind, *object;
    } rows[] = {
        {"01", "系统管理", "", "", ""},
        {"0101", "用户管理", "01", "Menu", "mnuUser"},
        {"0102", "帐套管理", "01", "Menu", "mnuAcount"},
        {"02", "库存单据", "", "", ""},
        {"0201", "采购收货", "02", "Bill", "CGSHZB"},
        {"0202", "销售开单", "02", "Bill", "XSKDZB"},
    };
    QVector<FunctionRow> result;
    for (const auto &r : rows) {
        FunctionRow row{QString::fromUtf8(r.no),
                        QString::fromUtf8(r.name),
                        QString::fromUtf8(r.parent),
                        QString::fromUtf8(r.kind),
                        QString::fromUtf8(r.object),
                        false,
                        QString()};
        // `indexOf` gives -1 for a node that is not granted. `items.value` gives an empty string
        // when `items` is shorter than `granted`, so a missing entry means no tokens rather than a
        // failure.
        const int at = int(granted.indexOf(row.nodeNo));
        row.granted = at >= 0;
        row.funcItems = at >= 0 ? items.value(at) : QString();
        result.append(row);
    }
    return result;
}

QVector<OperationRow> operations(const QString &kind)
{
    if (kind != QLatin1String("Bill"))
        return {};
    return {{QStringLiteral("Insert"), QStringLiteral("新增"), QString(), QStringLiteral("增加单据")},
            {QStringLiteral("Audit"), QStringLiteral("审核"), QString(), QStringLiteral("审核单据")},
            {QStringLiteral("Auditing1"), QStringLiteral("一审"), QStringLiteral("Audit"), QStringLiteral("一级")},
            {QStringLiteral("Auditing2"), QStringLiteral("二审"), QStringLiteral("Audit"), QStringLiteral("二级")},
            {QStringLiteral("Print"), QStringLiteral("打印"), QString(), QStringLiteral("打印单据")}};
}

// The editor is built with a reader that counts every call in `reads`. This lets a test check how
// often operations are read, across all kinds together.
class RightsEditorTest : public ::testing::Test {
protected:
    RightsEditor editor{[this](const QString &kind) {
        ++reads;
        return operations(kind);
    }};
    int reads = 0;

    // These helpers turn a node or operation number into its index and then index the editor's
    // lists directly, so they expect the number to exist in the loaded tree or in the current
    // operation tree.
    int node(const char *no) const { return editor.findNode(QString::fromLatin1(no)); }
    bool checked(const char *no) const { return editor.nodes().at(node(no)).checked; }
    QString items(const char *no) const { return editor.nodes().at(node(no)).funcItems; }
    int operation(const char *no) const { return editor.findOperation(QString::fromLatin1(no)); }
    bool ticked(const char *no) const { return editor.operations().at(operation(no)).checked; }
    // The checked nodes, in key order.
    QStringList checkedNodes() const
    {
        QStringList result;
        for (const FunctionNode &n : editor.nodes())
            if (n.checked)
                result << n.row.nodeNo;
        return result;
    }
};

// Loading with only 0201 granted leaves its parent 02 unchecked, so `load` takes the check states
// as given and does not carry them up the tree. It also sets no change and selects nothing
// (`selected` is -1), so the operation tree stays empty.
TEST_F(RightsEditorTest, LoadingNestsTheNodesAndChecksTheGrantedOnesWithoutAChange)
{
    editor.load(tree({QStringLiteral("0201")}, {QStringLiteral("Insert,Print")}));
    EXPECT_EQ(editor.roots(), (QVector<int>{node("01"), node("02")}));
    EXPECT_EQ(editor.nodes().at(node("02")).children, (QVector<int>{node("0201"), node("0202")}));
    EXPECT_EQ(checkedNodes(), QStringList{QStringLiteral("0201")});
    EXPECT_EQ(items("0201"), QStringLiteral("Insert,Print"));
    EXPECT_FALSE(editor.changed());
    EXPECT_EQ(editor.selected(), -1);
    EXPECT_TRUE(editor.operations().isEmpty());
}

TEST_F(RightsEditorTest, CheckingANodeGoesDownToEveryChildAndUpToTheTop)
{
    // Each case reloads the tree, so no case inherits checks from the one before it. `after` is
    // compared in the editor's node order.
    struct Case {
        const char *toggled;
        bool check;
        QStringList granted;  // before
        QStringList after;
    };
    const Case cases[] = {
        // A child checks its ancestors.
        {"0201", true, {}, {"02", "0201"}},
        // A parent passes its state to every node below it.
        {"02", true, {}, {"02", "0201", "0202"}},
        {"02", false, {"02", "0201", "0202"}, {}},
        // Unchecking the last checked child unchecks the parent.
        {"0201", false, {"02", "0201"}, {}},
        // ... but not while another child is still checked.
        {"0201", false, {"02", "0201", "0202"}, {"02", "0202"}},
        // The other branch stays as it was.
        {"0101", false, {"01", "0101", "02", "0201"}, {"02", "0201"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.toggled) + (c.check ? " checked" : " unchecked"));
        // The empty-items list has the same size as `granted`, so every pre-checked node starts
        // with no tokens.
        editor.load(tree(c.granted, QStringList(c.granted.size(), QString())));
        editor.setFunctionChecked(node(c.toggled), c.check);
        EXPECT_EQ(checkedNodes(), c.after);
        // Any toggle marks a change, an uncheck as much as a check.
        EXPECT_TRUE(editor.changed());
    }
}

// Checking 02 checks both Bill children, and each gets every Bill token joined by commas in the
// reader's order. `reads` stays at 1 across the kindless node 02 and both Bill nodes, so the
// second Bill node reuses the first read.
TEST_F(RightsEditorTest, ACheckedNodeGrantsEveryOperationOfItsKindAndAnUncheckedOneNone)
{
    editor.load(tree());
    editor.setFunctionChecked(node("02"), true);
    EXPECT_EQ(items("0201"), QStringLiteral("Insert,Audit,Auditing1,Auditing2,Print"));
    EXPECT_EQ(items("0202"), items("0201"));
    EXPECT_EQ(items("02"), QString()) << "a node without a kind grants no operation";
    editor.setFunctionChecked(node("0201"), false);
    EXPECT_EQ(items("0201"), QString());
    EXPECT_EQ(reads, 1) << "a kind's operations are read once";
}

TEST_F(RightsEditorTest, TheOperationTreeShowsTheSelectedCheckedNodesTokens)
{
    // 02 is granted with no tokens and 0201 with "Insert,Auditing2". When 0201 is selected, the
    // tree ticks exactly those tokens: Auditing2 shows ticked while its parent Audit does not, so
    // nothing is carried upward when the tree is built.
    editor.load(tree({QStringLiteral("02"), QStringLiteral("0201")}, {QString(), QStringLiteral("Insert,Auditing2")}));
    editor.select(node("0201"));
    ASSERT_EQ(editor.operations().size(), 5);
    EXPECT_TRUE(ticked("Insert"));
    EXPECT_TRUE(ticked("Auditing2"));
    EXPECT_FALSE(ticked("Auditing1"));
    EXPECT_FALSE(ticked("Audit"));
    // The roots and Audit's children come out in the order the reader returned the operations.
    EXPECT_EQ(editor.operationRoots(), (QVector<int>{operation("Insert"), operation("Audit"), operation("Print")}));
    EXPECT_EQ(editor.operations().at(operation("Audit")).children,
              (QVector<int>{operation("Auditing1"), operation("Auditing2")}));
    // The caption is the operation's name, then ": ", then its description.
    EXPECT_EQ(editor.operations().at(operation("Insert")).caption(), QStringLiteral("新增: 增加单据"));

    // An unchecked node and a node without a kind show nothing.
    editor.select(node("0202"));
    EXPECT_TRUE(editor.operations().isEmpty());
    editor.select(node("02"));
    EXPECT_TRUE(editor.operations().isEmpty());
    // Selecting changes only what is shown, so `changed` stays false after three selections.
    EXPECT_FALSE(editor.changed()) << "looking is not a change";

    // Checking the selected node shows all its operations ticked; unchecking empties the tree.
    editor.select(node("0202"));
    // Checking the node that is currently selected rebuilds its operation tree at once, all
    // ticked, and unchecking it clears the tree.
    editor.setFunctionChecked(node("0202"), true);
    ASSERT_EQ(editor.operations().size(), 5);
    for (const OperationItem &item : editor.operations())
        EXPECT_TRUE(item.checked) << item.row.itemNo.toStdString();
    editor.setFunctionChecked(node("0202"), false);
    EXPECT_TRUE(editor.operations().isEmpty());
}

TEST_F(RightsEditorTest, TicksGoDownWhenTakenAndUpWhenGivenAndIntoTheNodeAtOnce)
{
    editor.load(tree({QStringLiteral("02"), QStringLiteral("0201")}, {QString(), QStringLiteral("Insert")}));
    editor.select(node("0201"));
    // Ticking Auditing2 also ticks its parent Audit. The node's tokens are rewritten immediately
    // in operation order, "Insert,Audit,Auditing2", not in the order the ticks were made.
    editor.setOperationChecked(operation("Auditing2"), true);
    EXPECT_TRUE(ticked("Audit")) << "ticking a child ticks its parent";
    EXPECT_FALSE(ticked("Auditing1"));
    EXPECT_EQ(items("0201"), QStringLiteral("Insert,Audit,Auditing2"));
    EXPECT_TRUE(editor.changed());

    // Auditing1 is ticked first so that unticking Audit is seen to take down both children. The
    // tokens fall back to "Insert".
    editor.setOperationChecked(operation("Auditing1"), true);
    editor.setOperationChecked(operation("Audit"), false);
    EXPECT_FALSE(ticked("Auditing1"));
    EXPECT_FALSE(ticked("Auditing2"));
    EXPECT_EQ(items("0201"), QStringLiteral("Insert"));

    // Selected again later, the node shows what was ticked.
    editor.setOperationChecked(operation("Print"), true);
    // Moving to 0101 and back rebuilds the tree from 0201's stored tokens, now "Insert,Print",
    // which shows that each tick was written into the node.
    editor.select(node("0101"));
    editor.select(node("0201"));
    EXPECT_TRUE(ticked("Print"));
    EXPECT_TRUE(ticked("Insert"));
    EXPECT_FALSE(ticked("Audit"));
}

TEST_F(RightsEditorTest, ExpandingANodeNamesItsSiblingsToClose)
{
    editor.load(tree());
    // `expand` returns the nodes to collapse, meaning the expanded node's siblings without the
    // node itself. For a root node such as 02 these are the other roots.
    EXPECT_EQ(editor.expand(node("02")), QVector<int>{node("01")});
    EXPECT_EQ(editor.expand(node("0201")), QVector<int>{node("0202")});
}

TEST_F(RightsEditorTest, TheGrantsAreTheCheckedNodesThatNameAnObject)
{
    // With nothing checked, `grants` is empty.
    editor.load(tree());
    EXPECT_TRUE(editor.grants().isEmpty()) << "applying with no checked node leaves the group without rights";
    // Checking 0101 and 0201 also checks their parents 01 and 02. Those parents name no object, so
    // they are left out of the grants. 0101 is a Menu node and grants with no tokens. Unticking
    // Audit, which takes its two children with it, and Print leaves 0201 with only "Insert".
    editor.setFunctionChecked(node("0101"), true);
    editor.setFunctionChecked(node("0201"), true);
    editor.select(node("0201"));
    editor.setOperationChecked(operation("Audit"), false);
    editor.setOperationChecked(operation("Print"), false);
    EXPECT_EQ(editor.grants(),
              (QVector<Grant>{{QStringLiteral("0101"), QStringLiteral("mnuUser"), QString()},
                              {QStringLiteral("0201"), QStringLiteral("CGSHZB"), QStringLiteral("Insert")}}));
    // `markApplied` clears the change flag without touching the checks.
    editor.markApplied();
    EXPECT_FALSE(editor.changed());
}

TEST_F(RightsEditorTest, TokensAreMatchedWholeNotAsPartsOfOthers)
{
    // Tokens are compared whole, split at commas, so "Auditing1" does not match inside
    // "Auditing10", and an empty string grants nothing.
    EXPECT_TRUE(RightsEditor::grantsToken(QStringLiteral("Insert,Auditing10"), QStringLiteral("Auditing10")));
    EXPECT_FALSE(RightsEditor::grantsToken(QStringLiteral("Insert,Auditing10"), QStringLiteral("Auditing1")));
    EXPECT_FALSE(RightsEditor::grantsToken(QString(), QStringLiteral("Insert")));
}

TEST_F(RightsEditorTest, AParentKeyThatNamesNoNodeOrACircleLeavesTheNodeAtTheTop)
{
    // `rows[1]` is 0101. Its parent "99" matches no row, so it must load as a root. A and B name
    // each other as parent, so the load has to break the circle, leaving at least one of them at
    // the top. Checking A walks up its ancestors, and that walk must end.
    QVector<FunctionRow> rows = tree();
    rows[1].parentNo = QStringLiteral("99");  // 0101, under a node that is gone
    rows.append({QStringLiteral("A"), QStringLiteral("甲"), QStringLiteral("B"), QString(), QString(), false, {}});
    rows.append({QStringLiteral("B"), QStringLiteral("乙"), QStringLiteral("A"), QString(), QString(), false, {}});
    editor.load(rows);
    const QVector<int> roots = editor.roots();
    EXPECT_TRUE(roots.contains(node("0101")));
    EXPECT_TRUE(roots.contains(node("A")) || roots.contains(node("B"))) << "a circle is broken somewhere";
    editor.setFunctionChecked(node("A"), true);  // must end
    EXPECT_TRUE(checked("A"));
}

}  // namespace
