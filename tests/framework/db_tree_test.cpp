// The data-aware tree over datasets served by the in-process server: building, options, upkeep
// after posts and deletes, following the dataset and the selection, dragging nodes.
#include "client/framework/db_tree.h"

#include "client/data/client_dataset.h"
#include "client/data/messages.h"
#include "tests/support/server_fixture.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

using namespace zq::client;

QT_BEGIN_NAMESPACE
static void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Turns UTF-8 literals into QString; the tests use it for SQL, field names and Chinese captions
// alike.
QString q(const char *text) { return QString::fromUtf8(text); }

// The tree as keys, children in brackets; the root shows as "全部": "全部[1,2[6]]".
QString render(const DbTreeNode *node)
{
    // Rows show their key. The root has no record, so it shows its caption, which makes expected
    // trees readable as key lists.
    QString text = node->hasRecord() ? node->key() : node->caption();
    if (node->hasChildren()) {
        QStringList children;
        for (int i = 0; i < node->childCount(); ++i)
            children.append(render(node->child(i)));
        text += QLatin1Char('[') + children.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    return text;
}

QString render(const TstDBTree &tree)
{
    QStringList top;
    for (int i = 0; i < tree.nodes().topLevelCount(); ++i)
        top.append(render(tree.nodes().topLevelNode(i)));
    return top.join(QLatin1Char(' '));
}

// Sorted, so that the result does not depend on the order in which the orphan list is kept.
QString orphanKeys(const TstDBTree &tree)
{
    QStringList keys;
    for (const DbTreeNode *node : tree.nodes().orphans())
        keys.append(node->key());
    keys.sort();
    return keys.join(QLatin1Char(','));
}

// Item types: the key in ItemType, the parent in ParentCode, the caption from TypeName. The fourth
// entry is left empty.
const TDataInfo kTypeInfo{q("ItemType"), q("ParentCode"), q("TypeName"), {}};

class DbTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp stops the test before any of its body runs.
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        connection = fx.connectLoggedIn();
        ASSERT_TRUE(connection);
    }

    // An item type beside the demo's five (1 凉菜, 2 热菜, 3 汤类, 4 主食, 5 酒水, all at the top).
    void addType(int key, std::optional<int> parent, const QString &name)
    {
        // Writes straight to the table through the connection, so datasets opened afterwards see
        // the row. A nullopt parent is stored as NULL.
        const auto reply = connection->execute(
            q("pTmp"),
            q("insert into Pub_ItemType (ItemType, ParentCode, TypeName, ZT) values (:key, :parent, :name, 0)"),
            {{q("key"), key}, {q("parent"), parent ? QVariant(*parent) : QVariant()}, {q("name"), name}});
        ASSERT_TRUE(reply.ok) << reply.error.toStdString();
    }

    // Each call opens a new dataset over the given statement on the shared connection, so cases
    // can start from a fresh copy.
    std::unique_ptr<ClientDataSet> open(const QString &statement)
    {
        auto dataSet = std::make_unique<ClientDataSet>(q("Tree"), connection.get(), q("pTmp"));
        dataSet->setCommandText(statement);
        dataSet->open();
        return dataSet;
    }

    std::unique_ptr<ClientDataSet> openTypes() { return open(q("select * from Pub_ItemType")); }

    // What a window does with the tree: the upkeep calls from the dataset's events.
    static void wire(ClientDataSet &dataSet, TstDBTree &tree)
    {
        dataSet.events().beforePost = [&tree](ClientDataSet &) { tree.BeforePost(); };
        dataSet.events().afterPost = [&tree](ClientDataSet &) { tree.AfterPost(); };
        dataSet.events().beforeDelete = [&tree](ClientDataSet &) { tree.BeforeDelete(); };
        dataSet.events().afterDelete = [&tree](ClientDataSet &) { tree.AfterDelete(); };
    }

    // Keys are looked up as their decimal text, because the tree holds string keys.
    static const DbTreeNode *node(const TstDBTree &tree, int key) { return tree.nodes().find(QString::number(key)); }

    // The parent code each of `keys` has in the dataset ("" for null, "gone" for no row).
    static QStringList parentCodes(ClientDataSet &dataSet, std::initializer_list<int> keys)
    {
        QStringList codes;
        for (int key : keys)
            codes.append(dataSet.locate(q("ItemType"), key) ? dataSet.asString(q("ParentCode")) : q("gone"));
        return codes;
    }

    // Starts an in-process server with the demo data, which holds the five item types named in
    // addType's comment.
    zq::test::ServerFixture fx{{.demoData = true}};
    std::unique_ptr<zq::ClientConnection> connection;
    MessageRecorder messages;
};

TEST_F(DbTreeTest, BuildsOrphansCyclesAndSelfParentsUnderTheChosenOptions)
{
    addType(6, 2, q("川菜"));
    addType(11, 6, q("麻辣"));
    addType(7, 99, q("孤儿"));  // names no type
    addType(8, 9, q("甲"));     // 8 and 9 name each other
    addType(9, 8, q("乙"));
    addType(10, 10, q("自己"));  // names itself

    struct Case {
        TTreeOptions options;
        const char16_t *tree;
        QStringList boxes;
    };
    // The same tree is expected with or without the root. The 8–9 cycle is cut at the smaller key
    // 8 and reported only when stAutoCheckValid is set. Top-level order 1,10,2 is text order of
    // the keys. Self-parent 10 stands at the top without being an orphan.
    const Case cases[] = {
        {stRootNode | stAutoCheckValid, u"全部[1,10,2[6[11]],3,4,5,7,8[9]]", {q("8 --> 9 --> 8")}},
        {stRootNode, u"全部[1,10,2[6[11]],3,4,5,7,8[9]]", {}},
        {stAutoCheckValid, u"1 10 2[6[11]] 3 4 5 7 8[9]", {q("8 --> 9 --> 8")}},
    };
    // One open dataset is shared by the cases, and each case builds a new tree from it.
    auto types = openTypes();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options.toInt());
        // A recorder per case, so that the message boxes from one option set do not add up with
        // the next.
        MessageRecorder boxes;
        TstDBTree tree(&boxes);
        tree.setZncDataInfo(kTypeInfo);
        tree.setZncOptions(c.options);
        tree.setDataSource(types.get());
        EXPECT_EQ(render(tree), QString::fromUtf16(c.tree));
        // 7 names the missing 99 and 8 was cut from its cycle, so both are orphans whatever the
        // options.
        EXPECT_EQ(orphanKeys(tree), q("7,8"));
        EXPECT_EQ(boxes.texts(), c.boxes);
        for (const MessageRequest &box : boxes.requests())
            EXPECT_EQ(box.icon, MessageIcon::Critical);
        // A root node exists only when stRootNode is set.
        EXPECT_EQ(tree.RootNode() != nullptr, c.options.testFlag(stRootNode));
        if (tree.RootNode()) {
            EXPECT_EQ(tree.RootNode()->caption(), q("全部"));
            // The root stands for no row, so it has no key value.
            EXPECT_EQ(tree.GetKeyValue(tree.RootNode()), QString());
        }
        EXPECT_EQ(node(tree, 6)->caption(), q("川菜"));
    }
}

TEST_F(DbTreeTest, CaptionsJoinTheDisplayFieldsAndDefaultToTheKey)
{
    addType(6, 2, q("川菜"));
    auto types = open(q("select ItemType, ParentCode, TypeName, TypeCode from Pub_ItemType"));
    struct Case {
        const char *displayFields;
        const char *caption;
    };
    // Display fields are joined with a space, and spaces after commas are trimmed. TypeCode was
    // not set for row 6, so "TypeCode,TypeName" gives a leading space before the name. With no
    // display field, the caption is the key.
    const Case cases[] = {
        {"TypeName", "川菜"}, {"TypeCode,TypeName", " 川菜"}, {"TypeName, ItemType", "川菜 6"}, {"", "6"}};
    for (const Case &c : cases) {
        TstDBTree tree(&messages);
        tree.setZncDataInfo({q("ItemType"), q("ParentCode"), q(c.displayFields), {}});
        tree.setDataSource(types.get());
        ASSERT_NE(node(tree, 6), nullptr) << c.displayFields;
        EXPECT_EQ(node(tree, 6)->caption(), q(c.caption)) << c.displayFields;
    }
    // A display field the rows do not have leaves the tree empty, as does a missing key field.
    for (const TDataInfo &info :
         {TDataInfo{q("ItemType"), q("ParentCode"), q("TypeName,Nope"), {}},
          TDataInfo{q("Nope"), q("ParentCode"), {}, {}}, TDataInfo{q("ItemType"), {}, {}, {}}}) {
        TstDBTree tree(&messages);
        tree.setZncOptions(stRootNode);
        tree.setZncDataInfo(info);
        tree.setDataSource(types.get());
        EXPECT_EQ(tree.nodes().topLevelCount(), 0) << info.DisplayFields.toStdString();
    }
    // None of these setups pops up a message; a bad field simply leaves the tree empty, without
    // even the root.
    EXPECT_TRUE(messages.requests().isEmpty());
}

TEST_F(DbTreeTest, SortsByKeyTextOrFieldAndNineComesBeforeTen)
{
    addType(9, std::nullopt, q("乙"));
    addType(10, std::nullopt, q("甲"));
    struct Case {
        TTreeSortType type;
        const char *sortField;
        const char16_t *order;
    };
    // Sorting by field compares the padded number sort texts, so 9 comes before 10. Sorting by key
    // compares key text, so 10 follows 1. A sort field the rows lack falls back to key order.
    const Case cases[] = {
        {TTreeSortType::tsSortByField, "ItemType", u"1 2 3 4 5 9 10"},
        {TTreeSortType::tsSortByKey, "ItemType", u"1 10 2 3 4 5 9"},
        // Names in the code-page order of the workstations: 甲 酒水 凉菜 热菜 汤类 乙 主食.
        {TTreeSortType::tsSortByText, "", u"10 5 1 2 3 9 4"},
        {TTreeSortType::tsSortByField, "Nope", u"1 10 2 3 4 5 9"},  // no such field: by key
    };
    auto types = openTypes();
    for (const Case &c : cases) {
        TstDBTree tree(&messages);
        tree.setZncSortType(c.type);
        TDataInfo info = kTypeInfo;
        info.SortField = q(c.sortField);
        tree.setZncDataInfo(info);
        tree.setDataSource(types.get());
        EXPECT_EQ(render(tree), QString::fromUtf16(c.order)) << c.sortField;
    }

    TstDBTree tree(&messages);
    TDataInfo info = kTypeInfo;
    info.SortField = q("ItemType");
    tree.setZncDataInfo(info);
    tree.setZncSortType(TTreeSortType::tsSortByText);
    // Choosing sort by text clears the sort field that was set in the data info just before.
    EXPECT_TRUE(tree.zncDataInfo().SortField.isEmpty());
}

TEST_F(DbTreeTest, TheDishTreeOfTheConsumptionDialogHasTypesAtTheTopAndDishesUnderThem)
{
    // Type rows have a name equal to their parent name, which makes them self-parents standing at
    // the top. Dish rows take the name of their type as their parent, so they hang under it.
    auto dishes = open(q(" select TypeName as Xiaoq_Name,TypeName as ParentName   from Pub_ItemType     union     "
                         "select PM as Xiaoq_Name,b.TypeName as ParentName   from HP a ,Pub_ItemType b where "
                         "a.HPLBID=b.ItemType "));
    TstDBTree tree(&messages);
    // Key, caption and sort field are the same name column, and the parent is the type name.
    tree.setZncDataInfo({q("Xiaoq_Name"), q("ParentName"), q("Xiaoq_Name"), q("Xiaoq_Name")});
    tree.setZncSortType(TTreeSortType::tsSortByField);
    tree.setZncOptions(stAutoCheckValid);
    tree.setDataSource(dishes.get());

    const auto types = connection->fetch(q("pTmp"), q("select TypeName from Pub_ItemType"));
    ASSERT_TRUE(types.ok) << types.error.toStdString();
    // Each type row becomes one top-level node.
    EXPECT_EQ(tree.nodes().topLevelCount(), types.packet.rows.size());
    const auto items = connection->fetch(
        q("pTmp"), q("select a.PM, b.TypeName from HP a, Pub_ItemType b where a.HPLBID = b.ItemType"));
    ASSERT_TRUE(items.ok) << items.error.toStdString();
    ASSERT_FALSE(items.packet.rows.isEmpty());
    for (const zq::Row &item : items.packet.rows) {
        const DbTreeNode *dish = tree.nodes().find(item.at(0).toString());
        ASSERT_NE(dish, nullptr) << item.at(0).toString().toStdString();
        ASSERT_NE(dish->parent(), nullptr);
        EXPECT_EQ(dish->parent()->caption(), item.at(1).toString());
        EXPECT_FALSE(dish->hasChildren());
    }
    // Self-parents are not orphans, and every dish found its type, so the list stays empty.
    EXPECT_TRUE(tree.nodes().orphans().isEmpty());
    EXPECT_TRUE(messages.requests().isEmpty()) << messages.texts().join('\n').toStdString();
}

TEST_F(DbTreeTest, TheCheckoutsTableListIsFlat)
{
    auto tables = open(q("select BH from CY_HouseTable order by BH"));
    TstDBTree tree(&messages);
    // The key and the parent are the same column, so every row is its own parent and the list is
    // flat.
    tree.setZncDataInfo({q("BH"), q("BH"), q("BH"), {}});
    tree.setZncOptions(stAutoCheckValid);
    tree.setDataSource(tables.get());
    ASSERT_GT(tables->recordCount(), 1);
    ASSERT_EQ(tree.nodes().topLevelCount(), tables->recordCount());
    for (int row = 0; row < tables->recordCount(); ++row) {
        // The test expects the tree order to match the statement's order by BH, row for row.
        EXPECT_EQ(tree.nodes().topLevelNode(row)->caption(), tables->valueAt(row, 0).toString());
        EXPECT_FALSE(tree.nodes().topLevelNode(row)->hasChildren());
    }
    EXPECT_TRUE(tree.nodes().orphans().isEmpty());
    EXPECT_TRUE(messages.requests().isEmpty());
}

TEST_F(DbTreeTest, MutexExpandCollapsesSiblingsButNotOtherTopLevelNodes)
{
    addType(6, 1, q("冷盘"));
    addType(7, 1, q("拌菜"));
    addType(12, 6, q("卤味"));
    addType(13, 7, q("凉拌"));
    addType(14, 2, q("川菜"));
    auto types = openTypes();

    struct Case {
        TTreeOptions options;
        std::vector<int> expandInOrder;  // 0: the root
        std::vector<int> expanded;
        std::vector<int> collapsed;
    };
    // Mutex expansion closes only siblings under the same parent. Top-level nodes without a root
    // have no common parent, so they stay open. Under the shown root they are siblings.
    const Case cases[] = {
        {stMutexExpand, {1, 2}, {1, 2}, {}},                   // top-level nodes stay open
        {stMutexExpand, {1, 6, 7}, {1, 7}, {6}},               // second level: siblings close
        {stMutexExpand | stRootNode, {0, 1, 2}, {0, 2}, {1}},  // under the root they are siblings
        {stRootNode, {0, 1, 2, 6, 7}, {0, 1, 2, 6, 7}, {}},    // without the option nothing closes
    };
    for (const Case &c : cases) {
        TstDBTree tree(&messages);
        tree.setZncDataInfo(kTypeInfo);
        tree.setZncOptions(c.options);
        tree.setDataSource(types.get());
        // Key 0 stands for the shown root, because no item type has it.
        auto nodeOf = [&](int key) { return key == 0 ? tree.RootNode() : node(tree, key); };
        for (int key : c.expandInOrder)
            tree.expandNode(nodeOf(key));
        for (int key : c.expanded)
            EXPECT_TRUE(tree.isExpanded(tree.indexOfNode(nodeOf(key)))) << c.options.toInt() << " " << key;
        for (int key : c.collapsed)
            EXPECT_FALSE(tree.isExpanded(tree.indexOfNode(nodeOf(key)))) << c.options.toInt() << " " << key;
    }
}

TEST_F(DbTreeTest, KeysAreLookedUpWithoutRegardToLetterCase)
{
    for (const auto &[id, key, parent] :
         {std::tuple{101, "Ab", ""}, std::tuple{102, "x", "aB"}, std::tuple{103, "y", "X"}}) {
        // The key text fills both MC and S1, so captions equal keys. x names "aB" and y names "X",
        // both in letters that differ from the keys they mean.
        const auto reply = connection->execute(
            q("pTmp"), q("insert into BM (ID, MC, S1, S2, ZT) values (:id, :key, :key, :parent, 0)"),
            {{q("id"), id}, {q("key"), q(key)}, {q("parent"), q(parent)}});
        ASSERT_TRUE(reply.ok) << reply.error.toStdString();
    }
    auto departments = open(q("select ID, S1, S2, MC from BM where ID > 100"));
    TstDBTree tree(&messages);
    tree.setZncDataInfo({q("S1"), q("S2"), q("MC"), {}});
    tree.setZncOptions(stRootNode);
    // The events are wired before the data source is set, so the append further down reaches the
    // tree.
    wire(*departments, tree);
    tree.setDataSource(departments.get());
    EXPECT_EQ(render(tree), q("全部[Ab[x[y]]]"));

    ASSERT_TRUE(departments->locate(q("ID"), 101));
    // The node follows the dataset's current row, which locate just moved to row 101.
    const DbTreeNode *ab = tree.NodeOfCurrentRow();
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(tree.GetKeyValue(ab), q("Ab"));
    for (const char *spelling : {"ab", "AB", "aB", "Ab"})
        EXPECT_EQ(tree.nodes().find(q(spelling)), ab) << spelling;
    EXPECT_EQ(tree.nodes().find(q("X"))->parent(), ab);

    // A new row naming its parent in other letters still goes under it.
    departments->append();
    departments->setValue(q("ID"), 104);
    departments->setValue(q("S1"), q("z"));
    departments->setValue(q("S2"), q("AB"));
    departments->setValue(q("MC"), q("z"));
    // Through the wired BeforePost and AfterPost, the new row gets a node. Its parent "AB" matches
    // key "Ab" regardless of case.
    departments->post();
    EXPECT_EQ(render(tree), q("全部[Ab[x[y],z]]"));
}

TEST_F(DbTreeTest, ASavedRowTakesItsPlaceAndAdoptsTheOrphansWaitingForIt)
{
    addType(7, 20, q("孤儿"));
    addType(8, 20, q("也是孤儿"));
    auto types = openTypes();
    TstDBTree tree(&messages);
    tree.setZncDataInfo(kTypeInfo);
    // stTraceDataChange is set, so the selection follows the dataset's current row, which is why
    // the newly posted row ends up selected.
    tree.setZncOptions(stRootNode | stTraceDataChange | stAutoCheckValid);
    wire(*types, tree);
    tree.setDataSource(types.get());
    ASSERT_EQ(render(tree), q("全部[1,2,3,4,5,7,8]"));
    ASSERT_EQ(orphanKeys(tree), q("7,8"));

    types->append();
    types->setValue(q("ItemType"), 20);
    types->setValue(q("ParentCode"), 3);
    types->setValue(q("TypeName"), q("新类"));
    // Row 20 goes under 3 and adopts the orphans 7 and 8 that name it.
    types->post();
    EXPECT_EQ(render(tree), q("全部[1,2,3[20[7,8]],4,5]"));
    EXPECT_EQ(orphanKeys(tree), QString());
    EXPECT_EQ(tree.selectedNode(), node(tree, 20));
    EXPECT_EQ(node(tree, 20)->caption(), q("新类"));

    // An edit refreshes the caption and, with a new parent, moves the node with its subtree.
    ASSERT_TRUE(types->locate(q("ItemType"), 20));
    types->edit();
    types->setValue(q("TypeName"), q("改名"));
    types->setValue(q("ParentCode"), 1);
    types->post();
    // Changing the parent code moves 20 from 3 to 1, with 7 and 8 still under it, and the name
    // change refreshes the caption.
    EXPECT_EQ(render(tree), q("全部[1[20[7,8]],2,3,4,5]"));
    EXPECT_EQ(node(tree, 20)->caption(), q("改名"));

    // A parent that names no row makes an orphan again.
    ASSERT_TRUE(types->locate(q("ItemType"), 7));
    types->edit();
    types->setValue(q("ParentCode"), 77);
    types->post();
    // 7 leaves 20 for the top of the root as an orphan, while 8 stays under 20.
    EXPECT_EQ(render(tree), q("全部[1[20[8]],2,3,4,5,7]"));
    EXPECT_EQ(orphanKeys(tree), q("7"));
    EXPECT_TRUE(messages.requests().isEmpty());

    // A parent below the row itself would close a cycle: reported, and the row waits at the top.
    ASSERT_TRUE(types->locate(q("ItemType"), 20));
    types->edit();
    types->setValue(q("ParentCode"), 8);
    // 8 sits under 20, so making 8 the parent of 20 would close a cycle. 20 goes to the top with 8
    // still under it, becomes an orphan, and the cycle is shown in a box.
    types->post();
    EXPECT_EQ(render(tree), q("全部[1,2,20[8],3,4,5,7]"));
    EXPECT_EQ(orphanKeys(tree), q("20,7"));
    EXPECT_EQ(messages.texts(), QStringList{q("20 --> 8 --> 20")});
}

TEST_F(DbTreeTest, ANewKeyCarriesOverToTheChildRowsOnlyWithAStrongLink)
{
    addType(6, 2, q("川菜"));
    addType(11, 6, q("麻辣"));
    addType(12, 6, q("红油"));
    addType(13, 11, q("特辣"));
    struct Case {
        TTreeOptions options;
        const char16_t *tree;
        const char16_t *orphans;
        QStringList childParents;  // ParentCode of 11, 12, 13 afterwards
    };
    // Without a strong link, renaming 6 to 60 leaves 11 and 12 still naming 6. They become orphans
    // at the top, with 13 still under 11, and their rows are unchanged. With stStrongLink, their
    // ParentCode is rewritten to 60 and they stay under it. 13 names 11 and keeps it in both
    // cases.
    const Case cases[] = {
        {stRootNode, u"全部[1,11[13],12,2[60],3,4,5]", u"11,12", {q("6"), q("6"), q("11")}},
        {stRootNode | stStrongLink, u"全部[1,2[60[11[13],12]],3,4,5]", u"", {q("60"), q("60"), q("11")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options.toInt());
        // Each case opens its own dataset, and the test expects both cases to start from the same
        // tree.
        auto types = openTypes();
        TstDBTree tree(&messages);
        tree.setZncDataInfo(kTypeInfo);
        tree.setZncOptions(c.options);
        wire(*types, tree);
        tree.setDataSource(types.get());
        ASSERT_EQ(render(tree), q("全部[1,2[6[11[13],12]],3,4,5]"));

        ASSERT_TRUE(types->locate(q("ItemType"), 6));
        types->edit();
        types->setValue(q("ItemType"), 60);
        types->post();
        EXPECT_EQ(types->asInteger(q("ItemType")), 60);  // back on the row itself
        EXPECT_EQ(render(tree), QString::fromUtf16(c.tree));
        EXPECT_EQ(orphanKeys(tree), QString::fromUtf16(c.orphans));
        EXPECT_EQ(parentCodes(*types, {11, 12, 13}), c.childParents);
    }
    EXPECT_TRUE(messages.requests().isEmpty());
}

TEST_F(DbTreeTest, DeletingARowWithChildrenOrphansThemOrDeletesTheirRows)
{
    addType(6, 2, q("川菜"));
    addType(11, 6, q("麻辣"));
    addType(12, 6, q("红油"));
    addType(13, 11, q("特辣"));
    struct Case {
        TTreeOptions options;
        const char16_t *tree;
        const char16_t *orphans;
        QStringList rows;  // ParentCode of 11, 12, 13 afterwards
    };
    // Without a strong link, the children of 6 become orphans and keep their rows. With
    // stStrongLink, the rows of the whole subtree are deleted too: 11, 12 and 13.
    const Case cases[] = {
        {stRootNode, u"全部[1,11[13],12,2,3,4,5]", u"11,12", {q("6"), q("6"), q("11")}},
        {stRootNode | stStrongLink, u"全部[1,2,3,4,5]", u"", {q("gone"), q("gone"), q("gone")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options.toInt());
        auto types = openTypes();
        TstDBTree tree(&messages);
        tree.setZncDataInfo(kTypeInfo);
        tree.setZncOptions(c.options);
        wire(*types, tree);
        tree.setDataSource(types.get());
        const int before = types->recordCount();

        ASSERT_TRUE(types->locate(q("ItemType"), 6));
        types->remove();
        EXPECT_EQ(render(tree), QString::fromUtf16(c.tree));
        EXPECT_EQ(orphanKeys(tree), QString::fromUtf16(c.orphans));
        EXPECT_EQ(tree.nodes().find(q("6")), nullptr);
        EXPECT_EQ(parentCodes(*types, {11, 12, 13}), c.rows);
        // One row goes in every case; with a strong link, the three rows below it go as well.
        EXPECT_EQ(types->recordCount(), before - 1 - (c.options.testFlag(stStrongLink) ? 3 : 0));
    }
}

TEST_F(DbTreeTest, DroppingANodeGivesItsRowTheTargetAsParent)
{
    addType(6, 2, q("川菜"));
    addType(11, 6, q("麻辣"));
    struct Case {
        const char *name;
        int source;
        std::optional<int> target;  // nullopt: empty space; 0: the root
        bool accepted;
        const char16_t *tree;
        const char16_t *sourceParent;
    };
    // A drop writes the target's key into the source row's parent code; empty space or the root
    // writes an empty code. A drop that would change nothing is refused: onto itself, onto its
    // present parent, or onto the root it already stands under. So is a drop onto its own
    // descendant, which would close a cycle.
    const Case cases[] = {
        {"onto another node", 6, 3, true, u"全部[1,2,3[6[11]],4,5]", u"3"},
        {"onto empty space", 11, std::nullopt, true, u"全部[1,11,2[6],3,4,5]", u""},
        {"onto its own parent", 11, 6, false, u"全部[1,2[6[11]],3,4,5]", u"6"},
        {"onto its descendant", 2, 11, false, u"全部[1,2[6[11]],3,4,5]", u""},
        {"onto itself", 6, 6, false, u"全部[1,2[6[11]],3,4,5]", u"2"},
        {"onto the root it stands under", 1, 0, false, u"全部[1,2[6[11]],3,4,5]", u""},
        {"onto the root from below", 6, 0, true, u"全部[1,2,3,4,5,6[11]]", u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto types = openTypes();
        TstDBTree tree(&messages);
        tree.setZncDataInfo(kTypeInfo);
        tree.setZncOptions(stRootNode | stAllowDrag);
        wire(*types, tree);
        tree.setDataSource(types.get());
        const DbTreeNode *source = node(tree, c.source);
        // nullopt means no target at all, 0 means the shown root, and any other number is that
        // node.
        const DbTreeNode *target = !c.target ? nullptr : *c.target == 0 ? tree.RootNode() : node(tree, *c.target);
        // canDropNode must agree with dropNode before the drop is made.
        EXPECT_EQ(tree.canDropNode(source, target), c.accepted);
        EXPECT_EQ(tree.dropNode(source, target), c.accepted);
        EXPECT_EQ(render(tree), QString::fromUtf16(c.tree));
        ASSERT_TRUE(types->locate(q("ItemType"), c.source));
        EXPECT_EQ(types->asString(q("ParentCode")), QString::fromUtf16(c.sourceParent));
        // Whether accepted or refused, the dataset is left out of edit mode.
        EXPECT_EQ(types->state(), DataSetState::Browse);
    }
}

TEST_F(DbTreeTest, DropsAreRefusedWhileEditingOrWithoutTheOptionAndAFailedPostIsCancelled)
{
    addType(6, 2, q("川菜"));
    auto types = openTypes();
    TstDBTree tree(&messages);
    tree.setZncDataInfo(kTypeInfo);
    tree.setZncOptions(stRootNode);
    wire(*types, tree);
    tree.setDataSource(types.get());
    // Without stAllowDrag, drops are refused and the view offers no drag and drop.
    EXPECT_FALSE(tree.dropNode(node(tree, 6), node(tree, 3)));
    EXPECT_EQ(tree.dragDropMode(), QAbstractItemView::NoDragDrop);

    tree.setZncOptions(stRootNode | stAllowDrag);
    EXPECT_EQ(tree.dragDropMode(), QAbstractItemView::DragDrop);
    ASSERT_TRUE(types->locate(q("ItemType"), 1));
    types->edit();
    // While the dataset is being edited, a drop is refused instead of taking over the pending
    // edit.
    EXPECT_FALSE(tree.dropNode(node(tree, 6), node(tree, 3)));
    types->cancel();

    // A before-post check that refuses: the row goes back, the tree stays.
    types->events().beforePost = [](ClientDataSet &) { throw AbortOperation(); };
    // The AbortOperation from the before-post handler makes the drop fail. The edit is cancelled,
    // so the parent code stays 2 and nothing is left pending.
    EXPECT_FALSE(tree.dropNode(node(tree, 6), node(tree, 3)));
    EXPECT_EQ(types->state(), DataSetState::Browse);
    ASSERT_TRUE(types->locate(q("ItemType"), 6));
    EXPECT_EQ(types->asString(q("ParentCode")), q("2"));
    EXPECT_FALSE(types->hasChanges());
    EXPECT_EQ(render(tree), q("全部[1,2[6],3,4,5]"));
}

TEST_F(DbTreeTest, ADropKeepsTheTreeCurrentEvenWhenTheOwnerDoesNotCallTheUpkeep)
{
    addType(6, 2, q("川菜"));
    auto types = openTypes();
    TstDBTree tree(&messages);
    tree.setZncDataInfo(kTypeInfo);
    tree.setZncOptions(stAllowDrag);
    tree.setDataSource(types.get());
    // The events are not wired here, yet dropNode itself brings the tree up to date.
    ASSERT_TRUE(tree.dropNode(node(tree, 6), node(tree, 5)));
    EXPECT_EQ(render(tree), q("1 2 3 4 5[6]"));
    ASSERT_TRUE(types->locate(q("ItemType"), 6));
    EXPECT_EQ(types->asInteger(q("ParentCode")), 5);
}

TEST_F(DbTreeTest, SelectionAndCurrentRowFollowEachOther)
{
    addType(6, 2, q("川菜"));
    auto types = openTypes();
    TstDBTree tree(&messages);
    tree.setZncDataInfo(kTypeInfo);
    // Data tracing moves the selection with the dataset, and node tracing moves the dataset with
    // the selection.
    tree.setZncOptions(stRootNode | stTraceDataChange | stTraceNodeChange);
    tree.setDataSource(types.get());

    ASSERT_TRUE(types->locate(q("ItemType"), 6));
    EXPECT_EQ(tree.selectedNode(), node(tree, 6));

    tree.selectNode(node(tree, 4));
    EXPECT_EQ(types->asInteger(q("ItemType")), 4);
    // The root has no row, so selecting it leaves the dataset on row 4.
    tree.selectNode(tree.RootNode());  // no row: the dataset stays
    EXPECT_EQ(types->asInteger(q("ItemType")), 4);

    // While the row is edited another node cannot be chosen.
    tree.selectNode(node(tree, 4));
    types->edit();
    types->setValue(q("TypeName"), q("面点"));
    // The spy is made after the edit starts, so it counts only the refusals during editing.
    QSignalSpy refused(&tree, &TstDBTree::nodeChangeRefused);
    tree.selectNode(node(tree, 1));
    // The key press is a second way of trying to change the node. Either attempt may be the one
    // that is refused, so the count below is a lower bound.
    QTest::keyClick(&tree, Qt::Key_Up);
    EXPECT_GE(refused.count(), 1);
    EXPECT_EQ(tree.selectedNode(), node(tree, 4));
    EXPECT_EQ(types->state(), DataSetState::Edit);
    // Once the edit is posted, choosing another node moves the dataset again.
    types->post();
    tree.selectNode(node(tree, 1));
    EXPECT_EQ(types->asInteger(q("ItemType")), 1);

    // The owner's own say: here, the second level is out of reach.
    refused.clear();
    // The lambda returns false when the target's parent has a parent. For 6, under 2 under the
    // root, that is true, so the change is refused. Nodes directly under the root, and the root
    // itself, pass.
    tree.setOnChanging(
        [](const DbTreeNode *target) { return !target || !target->parent() || !target->parent()->parent(); });
    tree.selectNode(node(tree, 6));
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(tree.selectedNode(), node(tree, 1));
    tree.selectNode(node(tree, 2));
    EXPECT_EQ(tree.selectedNode(), node(tree, 2));
    EXPECT_EQ(types->asInteger(q("ItemType")), 2);
    ASSERT_TRUE(types->locate(q("ItemType"), 6));  // following the dataset does not ask
    EXPECT_EQ(tree.selectedNode(), node(tree, 6));
}

TEST_F(DbTreeTest, TheTreeFollowsTheDataLinkAndHandsNodesTheirOwnData)
{
    addType(6, 2, q("川菜"));
    auto types = openTypes();
    // The dataset is closed before it is attached, to show that the tree waits for it to open.
    types->close();
    TstDBTree tree(&messages);
    tree.setZncDataInfo(kTypeInfo);
    tree.setZncOptions(stRootNode);
    QStringList seen;
    // Called while the dataset sits on each row being added. Whatever it stores in data becomes
    // that node's data.
    tree.setOnAddData([&seen, &types](TstDBTree &, QVariant &data) {
        seen.append(types->asString(q("ItemType")));
        data = types->asString(q("TypeName")) + q("!");
    });
    wire(*types, tree);
    tree.setDataSource(types.get());
    EXPECT_EQ(tree.nodes().topLevelCount(), 0);

    types->open();
    EXPECT_EQ(render(tree), q("全部[1,2[6],3,4,5]"));
    seen.sort();
    // Each of the six rows passed through the callback once. The list is sorted because the order
    // of the build is not checked.
    EXPECT_EQ(seen, (QStringList{q("1"), q("2"), q("3"), q("4"), q("5"), q("6")}));
    EXPECT_EQ(node(tree, 6)->data().toString(), q("川菜!"));
    EXPECT_EQ(types->recNo(), 0);  // the build went back to the row it started from

    ASSERT_TRUE(types->locate(q("ItemType"), 6));
    types->edit();
    types->setValue(q("TypeName"), q("湘菜"));
    types->post();
    // The wired post refreshes the node's data through the callback, as well as its caption.
    EXPECT_EQ(node(tree, 6)->data().toString(), q("湘菜!"));

    // A refresh of the open dataset keeps the tree; closing empties it; opening builds it again.
    const DbTreeNode *kept = node(tree, 6);
    // Changing the index order refreshes the open dataset. The test expects the same node object
    // afterwards, so the tree was not rebuilt.
    types->setIndexFieldNames(q("TypeName"));
    EXPECT_EQ(node(tree, 6), kept);
    types->close();
    EXPECT_EQ(tree.nodes().topLevelCount(), 0);
    EXPECT_EQ(tree.NodeOfCurrentRow(), nullptr);
    types->open();
    EXPECT_EQ(render(tree), q("全部[1,2[6],3,4,5]"));
    // Detaching the data source also empties the tree.
    tree.setDataSource(nullptr);
    EXPECT_EQ(tree.nodes().topLevelCount(), 0);
}

TEST_F(DbTreeTest, ClickedNodeIsTheNodeUnderTheLastMousePress)
{
    addType(6, 2, q("川菜"));
    auto types = openTypes();
    TstDBTree tree(&messages);
    tree.setZncDataInfo(kTypeInfo);
    tree.setZncOptions(stRootNode);
    tree.setDataSource(types.get());
    // The widget has to be shown and sized before visualRect gives a real rectangle to click.
    tree.resize(240, 320);
    tree.show();
    // 6 sits under 2, so it is visible only once its ancestors are expanded.
    tree.expandAll();
    EXPECT_EQ(tree.ClickedNode(), nullptr);
    const QRect row = tree.visualRect(tree.indexOfNode(node(tree, 6)));
    ASSERT_TRUE(row.isValid());
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(tree.ClickedNode(), node(tree, 6));
    EXPECT_EQ(tree.GetKeyValue(tree.ClickedNode()), q("6"));
    // A press near the bottom of the viewport, where the test expects no row; ClickedNode then
    // goes back to null.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(5, tree.viewport()->height() - 2));
    EXPECT_EQ(tree.ClickedNode(), nullptr);
    EXPECT_FALSE(tree.accessibleName().isEmpty());
    // Captions come from the dataset, so the view never offers to edit them.
    EXPECT_EQ(tree.editTriggers(), QAbstractItemView::NoEditTriggers);
}

}  // namespace
