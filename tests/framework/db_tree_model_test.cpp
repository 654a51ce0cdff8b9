// The tree's building and upkeep rules on hand-made rows, without a dataset or a widget.
#include "client/framework/db_tree_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zq::client;

// Readable texts in failure messages.
QT_BEGIN_NAMESPACE
static void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// One hand-made row. Brace lists fill the fields in order, so {u"2", u"1"} is row 2 under row 1,
// and a third and fourth entry add a caption and a sort text.
struct R {
    const char16_t *key;
    const char16_t *upKey;
    const char16_t *caption = nullptr;  // the key when not given
    // Empty unless a test gives one; only the sort test below sets it.
    const char16_t *sortText = u"";
};

// Builds the record the model takes from one R. The caption falls back to the key, so render()
// shows keys for rows that have no caption.
DbTreeRow row(const R &r)
{
    DbTreeRow out;
    out.rec.key = QString::fromUtf16(r.key);
    out.rec.upKey = QString::fromUtf16(r.upKey);
    out.rec.sortText = QString::fromUtf16(r.sortText);
    out.caption = r.caption ? QString::fromUtf16(r.caption) : out.rec.key;
    return out;
}

// Keeps the listed order, so a case can feed children before their parents and show that building
// does not depend on row order.
QVector<DbTreeRow> rows(std::initializer_list<R> list)
{
    QVector<DbTreeRow> out;
    for (const R &r : list)
        out.append(row(r));
    return out;
}

// The tree as text, captions with their children in brackets: "全部[1[2],3]".
QString render(const DbTreeNode *node)
{
    // Uses the caption, so the shown root appears under its caption "全部" and plain rows appear
    // under their keys.
    QString text = node->caption();
    // Only nodes with children get brackets, so "1[2]" means node 1 has exactly one child, 2, and
    // a bare "3" is a leaf.
    if (node->hasChildren()) {
        QStringList children;
        for (int i = 0; i < node->childCount(); ++i)
            children.append(render(node->child(i)));
        text += QLatin1Char('[') + children.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    return text;
}

// Top-level nodes are joined by spaces. With the root shown there is one top-level node, so the
// whole tree is a single word.
QString render(const DbTreeModel &model)
{
    QStringList top;
    for (int i = 0; i < model.topLevelCount(); ++i)
        top.append(render(model.topLevelNode(i)));
    return top.join(QLatin1Char(' '));
}

// Sorted so that the result does not depend on the order in which the model keeps its orphan list.
QString orphanKeys(const DbTreeModel &model)
{
    QStringList keys;
    for (const DbTreeNode *node : model.orphans())
        keys.append(node->key());
    keys.sort();
    return keys.join(QLatin1Char(','));
}

// Every structural change the model makes is checked by Qt's model tester; its complaints come
// as warnings, which this collects while a test runs.
class ModelWarnings {
public:
    // The list is static and shared by every instance, so it is cleared before the handler goes
    // in; otherwise warnings from an earlier test would show up here.
    ModelWarnings()
    {
        s_messages.clear();
        // Keeps the handler that was in place, so that the destructor can put it back when the
        // test ends.
        m_previous = qInstallMessageHandler(&ModelWarnings::handle);
    }
    ~ModelWarnings() { qInstallMessageHandler(m_previous); }
    QStringList messages() const { return s_messages; }

private:
    // Static because qInstallMessageHandler takes a plain function pointer, which is also why the
    // collected messages live in a static list.
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        // Debug and info output is not counted, so only messages above info level count as
        // complaints.
        if (type != QtDebugMsg && type != QtInfoMsg)
            s_messages.append(message);
    }
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

// One build scenario: the root option, the input rows, the expected rendering, the expected sorted
// orphan keys, and the cycle texts sent through invalidLink.
struct BuildCase {
    const char *name;
    bool rootShown;
    std::initializer_list<R> rows;
    const char16_t *tree;
    const char16_t *orphans;
    QStringList reports;  // with links checked
};

}  // namespace

TEST(DbTreeModel, BuildsNestingOrphansCyclesAndSelfParents)
{
    // In the cases, a parent key that no row has turns the row into an orphan that keeps its own
    // children. "0" is an ordinary key, so row 1 naming 0 is an orphan. In a cycle the smaller key
    // is cut loose, becomes an orphan at the top and is reported as a chain ending where it began.
    // Self-parents, including ones that differ only in letter case, stand at the top without being
    // orphans or being reported.
    const BuildCase cases[] = {
        {"nesting under the root",
         true,
         {{u"1", u""}, {u"2", u"1"}, {u"3", u"1"}, {u"4", u"2"}},
         u"全部[1[2[4],3]]",
         u"",
         {}},
        {"missing parent: orphan under the root",
         true,
         {{u"1", u""}, {u"2", u"9"}, {u"3", u"2"}},
         u"全部[1,2[3]]",
         u"2",
         {}},
        {"missing parent without root: orphan at the top", false, {{u"1", u""}, {u"2", u"9"}}, u"1 2", u"2", {}},
        {"a parent code of 0 names no row", false, {{u"1", u"0"}, {u"2", u"1"}}, u"1[2]", u"1", {}},
        {"two rows naming each other: the smaller key stands at the top",
         true,
         {{u"1", u"2"}, {u"2", u"1"}},
         u"全部[1[2]]",
         u"1",
         {QStringLiteral("1 --> 2 --> 1")}},
        {"a cycle of three",
         true,
         {{u"1", u"3"}, {u"2", u"1"}, {u"3", u"2"}},
         u"全部[1[2[3]]]",
         u"1",
         {QStringLiteral("1 --> 3 --> 2 --> 1")}},
        {"self-parents stand at the top, silently",
         false,
         {{u"热菜", u"热菜"}, {u"凉菜", u"凉菜"}, {u"鱼香肉丝", u"热菜"}, {u"拍黄瓜", u"凉菜"}},
         u"凉菜[拍黄瓜] 热菜[鱼香肉丝]",
         u"",
         {}},
        {"self-parent in another letter case", true, {{u"a", u"A"}, {u"b", u"a"}}, u"全部[a[b]]", u"", {}},
        {"parent keys found without regard to case",
         false,
         {{u"ab", u""}, {u"c", u"AB"}, {u"D", u"c"}},
         u"ab[c[D]]",
         u"",
         {}},
        {"rows in any order", false, {{u"5", u"3"}, {u"3", u"1"}, {u"1", u""}, {u"4", u"1"}}, u"1[3[5],4]", u"", {}},
    };
    for (const BuildCase &c : cases) {
        // Labels any failure with the case name, since all cases share one test.
        SCOPED_TRACE(c.name);
        DbTreeModel model;
        model.setRootNodeShown(c.rootShown);
        // Only with links checked does the model emit invalidLink for a cycle; the next test shows
        // the same build without it.
        model.setLinksChecked(true);
        // The spy is made before build, so reports sent during building are caught.
        QSignalSpy reports(&model, &DbTreeModel::invalidLink);
        model.build(rows(c.rows));
        EXPECT_EQ(render(model), QString::fromUtf16(c.tree));
        EXPECT_EQ(orphanKeys(model), QString::fromUtf16(c.orphans));
        QStringList reported;
        // The first signal argument is the chain text, for example "1 --> 2 --> 1".
        for (const QList<QVariant> &args : reports)
            reported.append(args.at(0).toString());
        EXPECT_EQ(reported, c.reports);
        // Each row becomes exactly one node, whether placed, orphaned or cut out of a cycle. The
        // shown root is not counted: the first case has four rows, a root, and a count of 4.
        EXPECT_EQ(model.nodeCount(), static_cast<int>(c.rows.size()));
    }
}

// The cycle is broken the same way as in the checked build: 1 is cut loose as an orphan and 2 goes
// under it. The only difference is that nothing is emitted.
TEST(DbTreeModel, CyclesAreNotReportedUnlessLinksAreChecked)
{
    DbTreeModel model;
    model.setRootNodeShown(true);
    QSignalSpy reports(&model, &DbTreeModel::invalidLink);
    model.build(rows({{u"1", u"2"}, {u"2", u"1"}}));
    EXPECT_EQ(render(model), QStringLiteral("全部[1[2]]"));
    EXPECT_EQ(orphanKeys(model), QStringLiteral("1"));
    EXPECT_EQ(reports.count(), 0);
}

TEST(DbTreeModel, FindsKeysWithoutRegardToCase)
{
    DbTreeModel model;
    // Row x names its parent as "aB" while the key is "Ab", so placing x already depends on a
    // case-insensitive lookup.
    model.build(rows({{u"Ab", u""}, {u"x", u"aB"}, {u"ZZ", u""}}));
    for (const char16_t *key : {u"ab", u"AB", u"Ab", u"aB"}) {
        const DbTreeNode *node = model.find(QString::fromUtf16(key));
        ASSERT_NE(node, nullptr) << QString::fromUtf16(key).toStdString();
        EXPECT_EQ(node->key(), QStringLiteral("Ab"));
    }
    EXPECT_EQ(model.find(QStringLiteral("zz"))->key(), QStringLiteral("ZZ"));
    // The link from x to its parent was made through that case-insensitive match.
    EXPECT_EQ(model.find(QStringLiteral("X"))->parent(), model.find(QStringLiteral("ab")));
    // A prefix of a key does not match; only the whole key does.
    EXPECT_EQ(model.find(QStringLiteral("a")), nullptr);
    // A null key finds nothing, even though rows with empty parent keys exist.
    EXPECT_EQ(model.find(QString()), nullptr);
}

TEST(DbTreeModel, SortsEveryLevelOrdinallyByTheChosenText)
{
    struct SortCase {
        TTreeSortType type;
        const char16_t *tree;
    };
    // Keys, captions and sort texts disagree on purpose, so each order shows which one was used.
    const auto input = rows({
        {u"10", u"", u"b", u"         3"},
        {u"9", u"", u"B", u"         1"},
        {u"2", u"", u"a", u"         2"},
        {u"31", u"2", u"y", u"         5"},
        {u"30", u"2", u"z", u"         4"},
    });
    // By key, the order is ordinal text, so "10" < "2" < "9". By text, the captions compare by
    // code unit, so "B" comes before "a" and "b". By field, the padded sort texts give 9 (1), 2
    // (2), 10 (3), and for the children 30 (4) before 31 (5), that is z before y.
    const SortCase cases[] = {
        {TTreeSortType::tsSortByKey, u"10 2[30,31] 9"},
        {TTreeSortType::tsSortByText, u"B a[y,z] b"},
        {TTreeSortType::tsSortByField, u"B a[z,y] b"},
    };
    for (const SortCase &c : cases) {
        DbTreeModel model;
        model.setSortType(c.type);
        model.build(input);
        QStringList shown;
        for (int i = 0; i < model.topLevelCount(); ++i) {
            const DbTreeNode *node = model.topLevelNode(i);
            // In key order the keys are printed, and in the other orders the captions are, so that
            // each expected string is readable in the order it checks.
            QString text = c.type == TTreeSortType::tsSortByKey ? node->key() : node->caption();
            if (node->hasChildren()) {
                QStringList children;
                for (int k = 0; k < node->childCount(); ++k)
                    children.append(c.type == TTreeSortType::tsSortByKey ? node->child(k)->key()
                                                                         : node->child(k)->caption());
                text += QLatin1Char('[') + children.join(QLatin1Char(',')) + QLatin1Char(']');
            }
            shown.append(text);
        }
        // The enum class has no printer, so its number is streamed to say which case failed.
        EXPECT_EQ(shown.join(QLatin1Char(' ')), QString::fromUtf16(c.tree)) << static_cast<int>(c.type);
    }
}

TEST(DbTreeModel, ChineseCaptionsSortInTheWorkstationCodePageOrder)
{
    DbTreeModel model;
    model.setSortType(TTreeSortType::tsSortByText);
    model.build(rows({{u"1", u"", u"主食"},
                      {u"2", u"", u"凉菜"},
                      {u"3", u"", u"汤类"},
                      {u"4", u"", u"热菜"},
                      {u"5", u"", u"酒水"}}));
    // This is not UTF-16 order, in which 主食 would come first. The test expects the order of the
    // workstation code page its name refers to.
    EXPECT_EQ(render(model), QStringLiteral("酒水 凉菜 热菜 汤类 主食"));
}

TEST(DbTreeModel, SortTextsFollowTheFieldType)
{
    struct TextCase {
        const char *type;
        QVariant value;
        const char *text;
    };
    // Integers are right-aligned in ten characters, so a space sorts before a digit and 9 stays
    // ahead of 10. A null integer becomes a padded 0. Float and Decimal values get eight
    // characters and two decimals, so 1234.567 rounds to " 1234.57". Dates become yyyyMMdd,
    // whether they come from text or from a QDate. Null dates and null texts give an empty string,
    // and text passes through unchanged.
    const TextCase cases[] = {
        {"Integer", qint64(9), "         9"},
        {"Integer", qint64(10), "        10"},
        {"AutoInc", qint64(-3), "        -3"},
        {"SmallInt", QVariant(), "         0"},
        {"Float", 3.5, "    3.50"},
        {"Decimal", 1234.567, " 1234.57"},
        {"DateTime", QStringLiteral("2024-03-05 10:20:00"), "20240305"},
        {"DateTime", QDate(2023, 12, 1), "20231201"},
        {"DateTime", QVariant(), ""},
        {"Text", QStringLiteral("凉菜"), "凉菜"},
        {"Text", QVariant(), ""},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(treeSortText(QString::fromLatin1(c.type), c.value), QString::fromUtf8(c.text))
            << c.type << " " << c.value.toString().toStdString();
    // The reason for the padding: compared as plain text, "9" would sort after "10".
    EXPECT_LT(treeSortText(QStringLiteral("Integer"), 9), treeSortText(QStringLiteral("Integer"), 10));
}

TEST(DbTreeModel, ANewParentAdoptsItsOrphans)
{
    // Declared before the model and the tester, so it is destroyed last and the message handler is
    // still installed for as long as the tester can complain.
    ModelWarnings warnings;
    DbTreeModel model;
    // Warning mode makes the tester report through the message handler instead of failing hard, so
    // ModelWarnings can collect what it says.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setRootNodeShown(true);
    // Rows 5 and 6 name 3, which does not exist yet, so both are orphans under the root. Row 7
    // finds 5 and sits under it.
    model.build(rows({{u"1", u""}, {u"5", u"3"}, {u"6", u"3"}, {u"7", u"5"}}));
    EXPECT_EQ(render(model), QStringLiteral("全部[1,5[7],6]"));
    // 7 is not an orphan; only rows whose own parent is missing are.
    EXPECT_EQ(orphanKeys(model), QStringLiteral("5,6"));

    // addNode places the new node under its parent 1 but leaves the waiting orphans where they
    // are; adopting them is the separate call that follows.
    const DbTreeNode *parent = model.addNode(row({u"3", u"1"}));
    EXPECT_EQ(parent->parent(), model.find(QStringLiteral("1")));
    // Moves every orphan whose parent key names this node under it, each with its subtree, so 7
    // comes along with 5.
    model.adoptOrphans(parent);
    // Child order is fixed by sorting after the structural calls and before rendering.
    model.sort();
    EXPECT_EQ(render(model), QStringLiteral("全部[1[3[5[7],6]]]"));
    EXPECT_EQ(orphanKeys(model), QString());
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

TEST(DbTreeModel, AdoptingAnOrphanThatWouldCloseACycleIsRefused)
{
    ModelWarnings warnings;
    DbTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setRootNodeShown(true);
    model.setLinksChecked(true);
    // The cycle build leaves 1 as an orphan at the top of the root, with 2 under it.
    model.build(rows({{u"1", u"2"}, {u"2", u"1"}}));
    ASSERT_EQ(orphanKeys(model), QStringLiteral("1"));
    // The spy is made after build, so only the report from the adoption is counted.
    QSignalSpy reports(&model, &DbTreeModel::invalidLink);
    // Orphan 1 names 2, but 2 already sits under 1. Moving 1 under 2 would close the cycle again,
    // so the move is refused and reported once more.
    model.adoptOrphans(model.find(QStringLiteral("2")));
    EXPECT_EQ(render(model), QStringLiteral("全部[1[2]]"));
    EXPECT_EQ(orphanKeys(model), QStringLiteral("1"));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.at(0).at(0).toString(), QStringLiteral("1 --> 2 --> 1"));
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

TEST(DbTreeModel, UpkeepMovesRenamesOrphansAndRemovesNodes)
{
    ModelWarnings warnings;
    DbTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setRootNodeShown(true);
    model.build(rows({{u"1", u""}, {u"2", u""}, {u"3", u"1"}, {u"4", u"3"}, {u"5", u"1"}}));
    ASSERT_EQ(render(model), QStringLiteral("全部[1[3[4],5],2]"));

    // A new parent key moves the node with its subtree; an orphan leaves the list when placed.
    model.setUpKey(model.find(QStringLiteral("3")), QStringLiteral("2"));
    // Structural changes are followed by sort before rendering, as in the adoption test.
    model.sort();
    EXPECT_EQ(render(model), QStringLiteral("全部[1[5],2[3[4]]]"));
    // Key 8 names no row, so node 5 leaves 1 and joins the orphan list.
    model.setUpKey(model.find(QStringLiteral("5")), QStringLiteral("8"));
    EXPECT_EQ(orphanKeys(model), QStringLiteral("5"));
    // Giving the orphan an existing parent places it and takes it off the orphan list.
    model.setUpKey(model.find(QStringLiteral("5")), QStringLiteral("4"));
    model.sort();
    EXPECT_EQ(render(model), QStringLiteral("全部[1,2[3[4[5]]]]"));
    EXPECT_EQ(orphanKeys(model), QString());

    // A new key keeps the index in order for lookups; children left behind become orphans.
    const DbTreeNode *three = model.find(QStringLiteral("3"));
    // The same node object now carries the new key, so pointers held elsewhere stay valid.
    model.setKey(three, QStringLiteral("30"));
    EXPECT_EQ(model.find(QStringLiteral("30")), three);
    EXPECT_EQ(model.find(QStringLiteral("3")), nullptr);
    // Children 4 and 5 still name the old key "3". Node 4 goes to the top as an orphan and takes 5
    // with it, so only 4 is on the orphan list.
    model.orphanChildren(three);
    model.sort();
    // The renamed node still shows "3", because setKey changes the key and not the caption.
    EXPECT_EQ(render(model), QStringLiteral("全部[1,2[3],4[5]]"));
    EXPECT_EQ(orphanKeys(model), QStringLiteral("4"));

    // Changes the caption and the attached data in one call; the second argument is passed empty.
    model.updateNode(three, QStringLiteral("三十"), QString(), QVariant(42));
    EXPECT_EQ(three->caption(), QStringLiteral("三十"));
    EXPECT_EQ(three->data().toInt(), 42);

    // Removing takes the subtree out of the tree, the index and the orphan list.
    model.removeNode(model.find(QStringLiteral("4")));
    EXPECT_EQ(render(model), QStringLiteral("全部[1,2[三十]]"));
    // Removing 4 took its child 5 with it, so 5 cannot be found either.
    EXPECT_EQ(model.find(QStringLiteral("5")), nullptr);
    EXPECT_EQ(orphanKeys(model), QString());
    // The remaining nodes are 1, 2 and 30; the shown root is not counted.
    EXPECT_EQ(model.nodeCount(), 3);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

TEST(DbTreeModel, TheViewSeesTheNodesThroughTheModelIndexes)
{
    DbTreeModel model;
    model.setRootNodeShown(true);
    model.build(rows({{u"1", u"", u"凉菜"}, {u"2", u"1", u"拍黄瓜"}}));
    // With the root shown, the invisible top of the model has exactly one row: the root.
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex root = model.index(0, 0);
    EXPECT_EQ(root.data().toString(), QStringLiteral("全部"));
    // nodeAt turns an index back into its node; here it gives the shown root.
    EXPECT_EQ(model.nodeAt(root), model.rootNode());
    // The root stands for no dataset row.
    EXPECT_FALSE(model.rootNode()->hasRecord());
    const QModelIndex cold = model.index(0, 0, root);
    EXPECT_EQ(cold.data().toString(), QStringLiteral("凉菜"));
    // KeyRole gives the record key, while the display role gives the caption.
    EXPECT_EQ(cold.data(DbTreeModel::KeyRole).toString(), QStringLiteral("1"));
    // indexOf goes the other way, from a node to its model index, so the parent check below
    // compares indexes.
    const QModelIndex cucumber = model.indexOf(model.find(QStringLiteral("2")));
    EXPECT_EQ(cucumber.parent(), cold);
    EXPECT_EQ(model.rowCount(cold), 1);
}

TEST(DbTreeModel, PicturesFollowChildrenExpansionAndSelection)
{
    DbTreeModel model;
    model.build(rows({{u"1", u""}, {u"2", u"1"}}));
    const DbTreeNode *parent = model.find(QStringLiteral("1"));
    const DbTreeNode *leaf = model.find(QStringLiteral("2"));
    auto picture = [&](const DbTreeNode *node) { return model.indexOf(node).data(Qt::DecorationRole); };
    EXPECT_FALSE(picture(parent).isValid());  // two pictures or fewer: none at all

    // Four pictures are given, enough for the states below to tell them apart.
    model.setImages({0, 1, 2, 3});
    struct State {
        bool expanded;
        const DbTreeNode *selected;
        int parentPicture;
        int leafPicture;
    };
    // From the table: the parent shows picture 0 when it is expanded or selected and picture 1
    // otherwise. The leaf shows 2, or 3 when it is the selected node.
    const State states[] = {
        {false, nullptr, 1, 2},
        {true, nullptr, 0, 2},
        {false, parent, 0, 2},
        {true, leaf, 0, 3},
    };
    for (const State &s : states) {
        // Each state sets expansion, then selection, and then reads both pictures through the
        // decoration role.
        model.setExpanded(parent, s.expanded);
        model.setSelectedNode(s.selected);
        EXPECT_EQ(picture(parent).toInt(), s.parentPicture);
        EXPECT_EQ(picture(leaf).toInt(), s.leafPicture);
    }
}
