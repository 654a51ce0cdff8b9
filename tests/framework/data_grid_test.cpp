// The grid over a dataset served by the in-process server: title sorting with its arrows, footer
// sums and their rules, tick boxes, the current row, packets on demand, export and printing.
#include "client/framework/data_grid.h"

#include "client/data/client_dataset.h"
#include "client/data/formats.h"
#include "client/data/messages.h"
#include "client/data/table_model.h"
#include "client/framework/grid_actions.h"
#include "client/framework/grid_printer.h"
#include "client/framework/ui_context.h"
#include "tests/framework/grid_test_support.h"
#include "tests/support/server_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>

namespace zq::client {
namespace {

// Every literal in this file goes through this helper, so the Chinese captions, titles and
// messages are read as UTF-8 whatever the compiler's execution charset is.
QString q(const char *text) { return QString::fromUtf8(text); }

// One row of HP the tests write; the grid shows PM, JJ, QCJE (an amount: "JE") and ZT (yes/no).
struct Item {
    // Written to ID; makeItem gives item i the ID kFirstId + i, so ID 5001 is item 0.
    int id;
    QString name;
    double price;
    QVariant amount;  // null for some rows
    bool stopped;
};

// With kItemCount, this fixes the suite's rows at IDs 5001 through 5040, which is exactly the
// default where clause in openItems.
constexpr int kFirstId = 5001;
constexpr int kItemCount = 40;

// Mixed letter case and repeated prices, so that sorting shows its text comparison and its ties.
Item makeItem(int i)
{
    // Even i start from 'A' and odd i from 'a', shifted by 7*i mod 26. For example, i = 0 gives
    // 'A', i = 1 gives 'h' and i = 4 gives 'C'. The trailing number keeps every name unique even
    // when letters repeat.
    const QChar letter = QChar(char16_t((i % 2 ? u'a' : u'A') + (i * 7) % 26));
    // JJ is (37*i mod 11) / 4, so only eleven values from 0 to 2.5 occur among 40 rows. For
    // example, i = 1 gives 1.0 and i = 3 gives 0.25. QCJE is null for i = 3, 10, 17, 24, 31 and
    // 38, and otherwise 1.25*i + 0.1, which grows with i, so no two amounts match. ZT is set for
    // 14 rows, every third from i = 0.
    return {kFirstId + i, QString(letter) + QString::number(i) + q("号菜"), double((i * 37) % 11) / 4.0,
            i % 7 == 3 ? QVariant() : QVariant(i * 1.25 + 0.1), i % 3 == 0};
}

// Rebuilds the inserted rows in ID order, so index i of the result is the row with ID kFirstId +
// i.
QVector<Item> allItems()
{
    QVector<Item> all;
    for (int i = 0; i < kItemCount; ++i)
        all.append(makeItem(i));
    return all;
}

// One server and one logged-in connection serve every test of the suite, and the 40 rows are
// inserted once. Rows a test adds stay for the tests after it, so each query limits itself by ID.
class DataGridTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_fixture = new test::ServerFixture(test::FixtureOptions{});
        ASSERT_TRUE(s_fixture->ok()) << s_fixture->error().toStdString();
        // The fixture gives up ownership here; TearDownTestSuite deletes the connection itself.
        s_connection = s_fixture->connectLoggedIn().release();
        ASSERT_TRUE(s_connection);
        for (int i = 0; i < kItemCount; ++i)
            insertItem(makeItem(i));
    }
    static void TearDownTestSuite()
    {
        // The connection goes first, while the server it was opened on still exists.
        delete s_connection;
        s_connection = nullptr;
        delete s_fixture;
        s_fixture = nullptr;
    }

    static void insertItem(const Item &item)
    {
        // A null QVariant amount is bound as it is, so the rows with no amount hold a null in
        // QCJE. ZT is stored as 1 or 0.
        const auto reply = s_connection->execute(
            q("pTmp"), q("insert into HP (ID, PM, JJ, QCJE, ZT) values (:id, :pm, :jj, :je, :zt)"),
            {{q("id"), item.id},
             {q("pm"), item.name},
             {q("jj"), item.price},
             {q("je"), item.amount},
             {q("zt"), item.stopped ? 1 : 0}});
        ASSERT_TRUE(reply.ok) << reply.error.toStdString();
    }

    // The items as a dataset in small packets, so that anything needing every row must fetch them.
    std::unique_ptr<ClientDataSet> openItems(int packet = 7, const QString &where = q("ID between 5001 and 5040"))
    {
        auto ds = std::make_unique<ClientDataSet>(q("HP"), s_connection, q("pTmp"));
        // Without a sort, the order by ID makes dataset row r the row of makeItem(r). The tests
        // that index rows by number depend on this.
        ds->setCommandText(q("select ID, PM, JJ, QCJE, ZT from HP where ") + where + q(" order by ID"));
        // The default packet of 7 is much smaller than 40 rows, so endOfData tells whether an
        // operation fetched the rest.
        ds->setPacketRecords(packet);
        // The footer expectations format with this same format, so the dataset and the tests agree
        // on the text of a sum.
        ds->setNumericDisplayFormat(QString::fromUtf16(kNumericDisplayFormat));
        ds->open();
        return ds;
    }

    static QVector<GridColumn> itemColumns()
    {
        // The entries are field, title and width. The 120 and 80 widths are checked after sorts,
        // and column 3 (ZT) is the one expected to be a tick box.
        return {{q("PM"), q("品名"), 120},
                {q("JJ"), q("进价"), 60},
                {q("QCJE"), q("期初金额"), 80},
                {q("ZT"), q("停用"), 40}};
    }

    static inline test::ServerFixture *s_fixture = nullptr;
    static inline ClientConnection *s_connection = nullptr;
};

// The grid's column of a field, row by row, as the dataset's raw values.
QVariantList columnValues(const ClientDataSet &ds, const QString &field)
{
    // Reads the records the dataset holds, in its current order, so an applied sort or index shows
    // in the list.
    QVariantList values;
    const int f = ds.fieldIndex(field);
    for (int r = 0; r < ds.recordCount(); ++r)
        values << ds.valueAt(r, f);
    return values;
}

// What a field's values are in ascending order: nulls first, text without regard to case.
QVariantList sortedValues(const QString &field, bool descending)
{
    QVariantList values;
    // Any field other than PM or JJ gives QCJE, the only other field that is sorted.
    for (const Item &item : allItems())
        values << (field == q("PM") ? QVariant(item.name) : field == q("JJ") ? QVariant(item.price) : item.amount);
    auto less = [&](const QVariant &a, const QVariant &b) {
        // Nulls are less than any value and equal to each other. When reversed for descending,
        // they therefore come last.
        if (a.isNull() || b.isNull())
            return a.isNull() && !b.isNull();
        if (field == q("PM"))
            return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive) < 0;
        return a.toDouble() < b.toDouble();
    };
    // Ties only occur between equal values: JJ prices repeat, and PM names never differ only in
    // case. The order within a tie therefore never changes the compared list.
    std::stable_sort(values.begin(), values.end(), less);
    if (descending)
        std::reverse(values.begin(), values.end());
    return values;
}

// Converts every value to null, QString or double, so the comparison with sortedValues does not
// depend on the types the dataset returns.
QVariantList normalised(const QVariantList &values, const QString &field)
{
    QVariantList out;
    for (const QVariant &v : values)
        out << (v.isNull() ? QVariant() : field == q("PM") ? QVariant(v.toString()) : QVariant(v.toDouble()));
    return out;
}

struct SortCase {
    const char *name;
    QVector<int> clicks;      // columns clicked, in order
    QVector<SortMark> marks;  // the mark each click gives its title
};

TEST_F(DataGridTest, TitleClicksAlternateAscendingAndDescending)
{
    // The direction alternates with every click, whichever title is clicked. Clicking title 0 and
    // then title 1 sorts the second one descending, not ascending from scratch.
    const SortCase cases[] = {
        {"same title twice", {0, 0}, {SortMark::Ascending, SortMark::Descending}},
        {"title A then title B", {0, 1}, {SortMark::Ascending, SortMark::Descending}},
        {"ascending again after descending",
         {2, 2, 1},
         {SortMark::Ascending, SortMark::Descending, SortMark::Ascending}},
    };
    for (const SortCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto ds = openItems();
        DataGrid grid;
        grid.setColumns(itemColumns());
        grid.setDataSet(ds.get());
        // A title keeps the mark its last click gave it. After clicks on 0 and then 1, column 0
        // still expects Ascending and column 1 Descending. Columns never clicked expect None.
        QHash<int, SortMark> shown;
        for (int i = 0; i < c.clicks.size(); ++i) {
            const int column = c.clicks.at(i);
            const QString field = grid.column(column).fieldName;
            SCOPED_TRACE(field.toStdString());
            // A click as the user makes it, on the header.
            grid.view()->horizontalHeader()->sectionClicked(column);
            shown[column] = c.marks.at(i);
            for (int col = 0; col < grid.columnCount(); ++col)
                EXPECT_EQ(grid.sortMark(col), shown.value(col, SortMark::None)) << "column " << col;
            // Every row was fetched and sorted, not just the first packet.
            EXPECT_TRUE(ds->endOfData());
            // With packets of 7, all 40 rows can only be present if the sort fetched the remaining
            // packets first.
            EXPECT_EQ(grid.rowCount(), kItemCount);
            // Sorting reset the view's header; the columns keep their widths.
            EXPECT_EQ(grid.view()->columnWidth(0), 120);
            EXPECT_EQ(grid.view()->columnWidth(2), 80);
            const bool descending = c.marks.at(i) == SortMark::Descending;
            EXPECT_EQ(normalised(columnValues(*ds, field), field), sortedValues(field, descending));
            // A descending sort goes through a named index, "i" followed by the field name (for
            // example, iPM). An ascending sort goes through indexFieldNames.
            if (descending) {
                EXPECT_TRUE(ds->hasIndex(q("i") + field));
                EXPECT_EQ(ds->indexName(), q("i") + field);
            } else {
                EXPECT_EQ(ds->indexFieldNames(), field);
            }
        }
    }
}

TEST_F(DataGridTest, WidthDraggedByTheUserSurvivesASort)
{
    auto ds = openItems();
    DataGrid grid;
    grid.setColumns(itemColumns());
    grid.setDataSet(ds.get());
    // resizeSection emits the same sectionResized signal a mouse drag does.
    grid.view()->horizontalHeader()->resizeSection(1, 150);  // as a drag does
    grid.clickTitle(0);
    EXPECT_EQ(grid.view()->columnWidth(1), 150);
    // The new width is kept in the grid's column settings, not only in the view, which is why a
    // sort that resets the header does not lose it.
    EXPECT_EQ(grid.column(1).width, 150);
    // Hidden and shown again, a column comes back at its width.
    GridColumn price = grid.column(1);
    price.visible = false;
    grid.setColumn(1, price);
    EXPECT_TRUE(grid.view()->isColumnHidden(1));
    price.visible = true;
    grid.setColumn(1, price);
    // The restored width is the dragged 150, not the 60 from itemColumns.
    EXPECT_EQ(grid.view()->columnWidth(1), 150);
}

TEST_F(DataGridTest, TitleSortCanBeSwitchedOff)
{
    auto ds = openItems();
    DataGrid grid;
    grid.setColumns(itemColumns());
    grid.setDataSet(ds.get());
    grid.setTitleSortEnabled(false);
    // The signal is emitted as in the test above, but with sorting off it must change nothing.
    grid.view()->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(grid.sortMark(0), SortMark::None);
    EXPECT_TRUE(ds->indexFieldNames().isEmpty());
    // No packets beyond the first were fetched, because no sort ran.
    EXPECT_FALSE(ds->endOfData());
}

// The expected footer sum: the nulls of the six rows with no amount are skipped, not counted as
// zero.
double amountSum()
{
    double sum = 0;
    for (const Item &item : allItems())
        if (!item.amount.isNull())
            sum += item.amount.toDouble();
    return sum;
}

TEST_F(DataGridTest, ListFooterSumsAmountColumnsUnlessMasterData)
{
    struct Case {
        const char *caption;
        bool footer;
    };
    // Only the first caption gets a footer. The rule picks by caption, so the same data and
    // columns give either result.
    for (const Case &c : {Case{"会员消费明细", true}, Case{"货品资料", false}}) {
        SCOPED_TRACE(c.caption);
        auto ds = openItems();
        DataGrid grid;
        grid.setColumns(itemColumns());
        grid.setDataSet(ds.get());
        applyListFooterRule(grid, q(c.caption));
        EXPECT_EQ(grid.footerVisible(), c.footer);
        if (!c.footer) {
            for (int col = 0; col < grid.columnCount(); ++col)
                EXPECT_EQ(grid.footerText(col), QString());
            EXPECT_TRUE(grid.visibleFooterTexts().isEmpty());
            // Without a footer, nothing forces the remaining packets to be fetched.
            EXPECT_FALSE(ds->endOfData());
            continue;
        }
        EXPECT_EQ(grid.footerText(0), q("合计"));
        // JJ holds numbers but gets no sum; only the QCJE column is summed.
        EXPECT_EQ(grid.footerText(1), QString());  // JJ is no amount
        EXPECT_EQ(grid.footerText(2), formatFloat(amountSum(), QString::fromUtf16(kNumericDisplayFormat)));
        // The sum covers all 40 rows, so computing it fetched every packet.
        EXPECT_TRUE(ds->endOfData());
        EXPECT_EQ(grid.footerColor(), QColor(0xE7, 0xEF, 0xEF));  // Windows 15724519 is blue-green-red
        EXPECT_EQ(grid.visibleFooterTexts(), (QStringList{q("合计"), QString(), grid.footerText(2), QString()}));
    }
}

TEST_F(DataGridTest, FooterSumFollowsChangesAndShowsZeroWithoutRows)
{
    auto ds = openItems();
    auto none = openItems(7, q("ID < 0"));  // both outlive the grid
    DataGrid grid;
    grid.setColumns(itemColumns());
    grid.setDataSet(ds.get());
    applyListFooterRule(grid, q("期初金额"));
    const QString format = QString::fromUtf16(kNumericDisplayFormat);
    ASSERT_EQ(grid.footerText(2), formatFloat(amountSum(), format));
    // Row 0 is item 0, whose amount is 0.1. It is posted as 1000.1, so the whole sum must rise by
    // exactly 1000.
    ds->first();
    const double before = ds->asFloat(q("QCJE"));
    ds->edit();
    ds->setValue(q("QCJE"), before + 1000);
    ds->post();
    EXPECT_EQ(grid.footerText(2), formatFloat(amountSum() + 1000, format));

    // Switching to a dataset with no rows shows a zero sum, formatted as usual, and keeps the
    // label in column 0.
    grid.setDataSet(none.get());
    EXPECT_EQ(grid.footerText(2), formatFloat(0, format));
    EXPECT_EQ(grid.footerText(0), q("合计"));
}

TEST_F(DataGridTest, ReportRulesFormatMoneyAndSumInTwoDecimals)
{
    auto ds = std::make_unique<ClientDataSet>(q("rpt"), s_connection, q("pTmp"));
    // The aliases give the report fields other names: cYSJE is QCJE and cSL is JJ. The rules below
    // see only these names and the titles.
    ds->setCommandText(q("select PM, JJ, QCJE as cYSJE, JJ as cSL from HP where ID between 5001 and 5040 order by ID"));
    ds->setPacketRecords(7);
    ds->open();
    DataGrid grid;
    grid.setColumns({{q("PM"), q("品名")}, {q("JJ"), q("单价")}, {q("cYSJE"), q("应收")}, {q("cSL"), q("数量")}});
    grid.setDataSet(ds.get());
    // The rule formats JJ through its title and cYSJE through its field name, while cSL matches
    // neither. The footer sum uses "#,0.00" even though the column format is "0.00".
    applyReportCreationRule(grid);
    EXPECT_EQ(grid.column(1).displayFormat, q("0.00"));  // titled with 价
    EXPECT_EQ(grid.column(2).displayFormat, q("0.00"));  // field with JE, case ignored
    EXPECT_EQ(grid.column(3).displayFormat, QString());
    EXPECT_TRUE(grid.footerVisible());
    EXPECT_EQ(grid.footerColor(), QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(grid.footerText(0), q("合计"));
    EXPECT_EQ(grid.footerText(2), formatFloat(amountSum(), u"#,0.00"));

    // This widens the amount column to a thousands format and gives the quantity column up to
    // three decimals. Column 1 keeps "0.00".
    applyReportResultFormats(grid);
    EXPECT_EQ(grid.column(2).displayFormat, q("#,0.00"));
    EXPECT_EQ(grid.column(3).displayFormat, q("#,0.###"));
    for (int r = 0; r < grid.rowCount(); ++r) {
        const Item item = makeItem(r);
        EXPECT_EQ(grid.cellText(r, 1), formatFloat(item.price, u"0.00"));
        EXPECT_EQ(grid.cellText(r, 3), formatFloat(item.price, u"#,0.###"));
        // A null amount shows as empty text, not as a formatted zero.
        EXPECT_EQ(grid.cellText(r, 2),
                  item.amount.isNull() ? QString() : formatFloat(item.amount.toDouble(), u"#,0.00"));
    }
}

TEST_F(DataGridTest, ColumnsMadeFromTheFieldsKeepTheirSettings)
{
    ClientDataSet ds(q("rpt"), s_connection, q("pTmp"));
    ds.setCommandText(q("select PM, QCJE as cJE from HP where ID between 5001 and 5040 order by ID"));
    ds.open();
    DataGrid grid;
    // With no setColumns call, the columns are built from the dataset's fields, each titled with
    // its field name.
    grid.setDataSet(&ds);
    ASSERT_EQ(grid.columnCount(), 2);
    EXPECT_EQ(grid.column(0).title, q("PM"));
    EXPECT_EQ(grid.column(1).fieldName, q("cJE"));
    applyReportResultFormats(grid);
    EXPECT_EQ(grid.column(1).displayFormat, q("#,0.00"));
    grid.clickTitle(1);
    // A format given to a column survives sorting by that column.
    EXPECT_EQ(grid.column(1).displayFormat, q("#,0.00"));

    // Another statement brings other fields; a field seen before keeps what it was given.
    ds.close();
    // After the sort by cJE, the nulls would come first, so without clearing the index, row 0
    // would be a row with no amount instead of ID 5001.
    ds.setIndexFieldNames(QString());  // rows in the statement's order again
    ds.setCommandText(q("select ID, QCJE as cJE, PM from HP where ID between 5001 and 5040 order by ID"));
    ds.open();
    // Reopening with other fields rebuilds the columns in the new field order. cJE, matched by its
    // field name, keeps the "#,0.00" given before, while PM has no format.
    ASSERT_EQ(grid.columnCount(), 3);
    EXPECT_EQ(grid.column(0).fieldName, q("ID"));
    EXPECT_EQ(grid.column(1).displayFormat, q("#,0.00"));
    EXPECT_EQ(grid.column(2).displayFormat, QString());
    const Item first = makeItem(0);
    EXPECT_EQ(grid.cellText(0, 1), formatFloat(first.amount.toDouble(), u"#,0.00"));
    EXPECT_EQ(grid.cellText(0, 2), first.name);
}

TEST_F(DataGridTest, YesNoFieldsAreTickBoxes)
{
    auto ds = openItems(-1);
    DataGrid grid;
    grid.setColumns(itemColumns());
    grid.setDataSet(ds.get());
    // Only ZT becomes a tick box; the text and number columns stay as they are.
    EXPECT_TRUE(grid.isTickColumn(3));
    for (int col : {0, 1, 2})
        EXPECT_FALSE(grid.isTickColumn(col));
    // In ID order, item 0 is the first ticked row and item 1 the first clear one.
    int firstTicked = -1, firstClear = -1;
    for (int r = 0; r < kItemCount; ++r) {
        const bool stopped = makeItem(r).stopped;
        EXPECT_EQ(grid.tickState(r, 3), stopped ? Qt::Checked : Qt::Unchecked) << r;
        int &first = stopped ? firstTicked : firstClear;
        if (first < 0)
            first = r;
    }
    ASSERT_GE(firstTicked, 0);
    ASSERT_GE(firstClear, 0);
    // Drawn, a ticked cell differs from a clear one, and no text stands in the cell.
    grid.resize(400, 600);
    grid.show();
    QApplication::processEvents();
    ds->moveTo(20);  // the selection away from the cells compared, in view
    QApplication::processEvents();
    QTableView *view = grid.view();
    const QImage shot = view->viewport()->grab().toImage();
    auto cellImage = [&](int row) {
        // The one-pixel inset drops the grid lines, so only the cell's contents are compared.
        return shot.copy(view->visualRect(view->model()->index(row, 3)).adjusted(1, 1, -1, -1));
    };
    EXPECT_NE(cellImage(firstTicked), cellImage(firstClear));
    // A tick cell offers no display text, so nothing is drawn beside the box.
    EXPECT_TRUE(view->model()->index(firstTicked, 3).data(Qt::DisplayRole).toString().isEmpty());
    // Rows 0 to 11 are compared. Only the ticked ones (rows 0, 3, 6 and 9) must be drawn exactly
    // like row 0.
    for (int r = 0; r < 12; ++r) {
        if (makeItem(r).stopped == makeItem(firstTicked).stopped) {
            EXPECT_EQ(cellImage(r), cellImage(firstTicked)) << r;
        }
    }
}

TEST_F(DataGridTest, CurrentRowIsTheDataSets)
{
    auto ds = openItems(-1);
    DataGrid grid;
    grid.setColumns(itemColumns());
    grid.setDataSet(ds.get());
    int told = -1;
    // The grid reports the move made on the dataset through this signal, not only through its own
    // state.
    QObject::connect(&grid, &DataGrid::currentRowChanged, [&](int row) { told = row; });
    ds->moveTo(5);
    EXPECT_EQ(grid.currentRow(), 5);
    EXPECT_EQ(told, 5);
    EXPECT_EQ(grid.view()->selectionModel()->currentIndex().row(), 5);
    EXPECT_TRUE(grid.view()->selectionModel()->isRowSelected(5, {}));
    // Choosing a row in the grid moves the dataset.
    grid.view()->selectionModel()->setCurrentIndex(grid.model()->index(9, 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(ds->recNo(), 9);
    EXPECT_EQ(ds->asInteger(q("ID")), makeItem(9).id);
    EXPECT_TRUE(grid.setCurrentRow(2));
    EXPECT_EQ(ds->recNo(), 2);
    EXPECT_EQ(grid.view()->selectionModel()->currentIndex().row(), 2);
    // After a sort the selection is on the same record, wherever it went.
    const qint64 id = ds->asInteger(q("ID"));
    grid.clickTitle(0);
    EXPECT_EQ(ds->asInteger(q("ID")), id);
    EXPECT_EQ(grid.view()->selectionModel()->currentIndex().row(), ds->recNo());
}

TEST_F(DataGridTest, TabLeavesTheGridForTheNextInput)
{
    auto ds = openItems(-1);
    QWidget window;
    window.setWindowTitle(q("网格"));
    auto *before = new QLineEdit(&window);
    auto *grid = new DataGrid(&window);
    auto *after = new QLineEdit(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(before);
    layout->addWidget(grid);
    layout->addWidget(after);
    grid->setColumns(itemColumns());
    grid->setDataSet(ds.get());
    window.show();
    window.activateWindow();
    // Keyboard focus, and so the Tab checks, only work in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    grid->view()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), grid->view());
    // Tab leaves the grid for the next widget instead of moving between cells, and Backtab goes
    // the other way in the same chain.
    QTest::keyClick(grid->view(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), grid->view());
    QTest::keyClick(grid->view(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), before);
}

TEST_F(DataGridTest, ViewingFetchesPacketsAsTheGridScrolls)
{
    auto ds = openItems(10);
    DataGrid grid;
    grid.setColumns(itemColumns());
    grid.setDataSet(ds.get());
    // At 150 pixels high, the first packet of 10 fills the view, so only scrolling can ask for
    // more rows.
    grid.resize(400, 150);
    grid.show();
    QApplication::processEvents();
    EXPECT_FALSE(ds->endOfData());
    const int shownFirst = grid.rowCount();
    EXPECT_LT(shownFirst, kItemCount);
    // 40 rows in packets of 10 need three more fetches. The bound of 10 scrolls makes a grid that
    // never fetches fail instead of looping forever.
    for (int i = 0; i < 10 && !ds->endOfData(); ++i) {
        grid.view()->scrollToBottom();
        QApplication::processEvents();
    }
    EXPECT_TRUE(ds->endOfData());
    EXPECT_EQ(grid.rowCount(), kItemCount);
}

class GridActionsTest : public DataGridTest {
protected:
    MessageRecorder m_messages;
    ScriptedFileDialogs m_files;
    ScriptedWindowRunner m_windows;
    UiContext m_ui;
    QTemporaryDir m_dir;
    void SetUp() override
    {
        m_ui.messages = &m_messages;
        m_ui.files = &m_files;
        m_ui.windows = &m_windows;
    }
};

TEST_F(GridActionsTest, ExportWithoutRowsSaysSoAndAsksNothing)
{
    auto ds = openItems(7, q("ID < 0"));
    DataGrid grid;
    grid.setColumns(itemColumns());
    grid.setDataSet(ds.get());
    // An empty result means nothing was written. The message comes before any file dialog is
    // opened.
    EXPECT_TRUE(exportGridWithDialog(grid, q("货品列表"), m_ui).isEmpty());
    EXPECT_EQ(m_messages.texts(), QStringList{q("没有数据,不能导出！")});
    EXPECT_TRUE(m_files.requests().isEmpty());
}

TEST_F(GridActionsTest, ExportWritesEveryRowOfTheVisibleColumns)
{
    auto ds = openItems();
    DataGrid grid;
    QVector<GridColumn> columns = itemColumns();
    columns[1].visible = false;  // JJ is not exported
    columns[2].displayFormat = q("#,0.00");
    grid.setColumns(columns);
    grid.setDataSet(ds.get());
    // The answer names a file without an extension and picks the CSV filter; the export is
    // expected to add ".csv".
    m_files.answer({m_dir.filePath(q("货品")), q("Comma separated values (*.csv)")});
    const QString written = exportGridWithDialog(grid, q("货品列表"), m_ui);
    EXPECT_EQ(written, m_dir.filePath(q("货品.csv")));
    ASSERT_EQ(m_files.requests().size(), 1);
    EXPECT_EQ(m_files.requests().constFirst().fileName, q("货品列表"));
    EXPECT_EQ(m_files.requests().constFirst().filters, exportFileFilters());
    EXPECT_TRUE(m_messages.requests().isEmpty());

    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QVector<QStringList> rows = test::parseCsv(QString::fromUtf8(file.readAll().mid(3)));
    // The header plus all 40 rows, although the dataset was opened with packets of 7.
    ASSERT_EQ(rows.size(), kItemCount + 1);
    EXPECT_EQ(rows.at(0), (QStringList{q("品名"), q("期初金额"), q("停用")}));
    for (int r = 0; r < kItemCount; ++r) {
        const Item item = makeItem(r);
        const QStringList expected = {item.name,
                                      item.amount.isNull() ? QString() : formatFloat(item.amount.toDouble(), u"#,0.00"),
                                      item.stopped ? q("True") : q("False")};
        EXPECT_EQ(rows.at(r + 1), expected) << r;
    }
}

TEST_F(GridActionsTest, WorkbookEntryWritesXlsxAndKeepsAnExtensionInAnyCase)
{
    auto ds = openItems();
    DataGrid grid;
    grid.setColumns(itemColumns());
    grid.setDataSet(ds.get());
    // The upper-case ".XLSX" counts as the extension, so the name is kept as it is and nothing is
    // appended.
    m_files.answer({m_dir.filePath(q("list.XLSX")), q("Microsoft Excel Workbook (*.xlsx)")});
    const QString written = exportGridWithDialog(grid, q("货品列表"), m_ui);
    ASSERT_EQ(written, m_dir.filePath(q("list.XLSX")));
    const QMap<QString, test::SheetCell> cells =
        test::worksheetCells(test::unzipMember(written, q("xl/worksheets/sheet1.xml")));
    EXPECT_EQ(cells.value(q("A1")).text, q("品名"));
    // Row 1 holds the titles, so the last of the 40 items is in row 41.
    EXPECT_EQ(cells.value(q("A%1").arg(kItemCount + 1)).text, makeItem(kItemCount - 1).name);
    EXPECT_DOUBLE_EQ(cells.value(q("B2")).text.toDouble(), makeItem(0).price);
    // JJ is visible in this test and lands in column B as a number; ZT in column D is a boolean
    // cell.
    EXPECT_EQ(cells.value(q("D2")).type, q("b"));
}

TEST_F(GridActionsTest, ExportThatCannotWriteSaysSo)
{
    auto ds = openItems();
    DataGrid grid;
    grid.setColumns(itemColumns());
    grid.setDataSet(ds.get());
    // The folder does not exist, so writing the HTML file must fail.
    m_files.answer({m_dir.filePath(q("no/such/folder/list")), q("HTML file (*.htm)")});
    EXPECT_TRUE(exportGridWithDialog(grid, q("货品列表"), m_ui).isEmpty());
    EXPECT_EQ(m_messages.texts(), QStringList{q("生成文件时发生错误，请确保文件路径正确且没被锁定!")});
}

TEST_F(GridActionsTest, PrintPreviewPagesMatchThePdfAndItsPageFooters)
{
    constexpr int kPrintFirst = 20001, kPrintRows = 200;
    // These 200 extra rows, with IDs 20001 to 20200, stay in the shared server; the other tests'
    // ID ranges leave them out.
    for (int i = 0; i < kPrintRows; ++i) {
        Item item = makeItem(i);
        item.id = kPrintFirst + i;
        insertItem(item);
    }
    auto ds = openItems(25, q("ID between 20001 and 20200"));
    DataGrid grid;
    grid.setColumns(itemColumns());
    grid.setDataSet(ds.get());
    applyListFooterRule(grid, q("货品清单"));

    const QString pdf = m_dir.filePath(q("preview.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    // The printer is prepared as the grid printer would do it, then pointed at a PDF file, so the
    // preview's print goes to disk.
    GridPrinter::preparePrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    int previewPages = -1;
    // The script runs when previewGrid opens the window with this title. updatePreview lays the
    // pages out, so pageCount is final before print is called.
    m_windows.script(q("打印预览"), [&](QDialog &dialog) {
        auto *preview = dialog.findChild<QPrintPreviewWidget *>();
        ASSERT_NE(preview, nullptr);
        preview->updatePreview();
        previewPages = preview->pageCount();
        preview->print();  // what the preview's print button does with this printer
        dialog.accept();
    });
    previewGrid(grid, q("货品清单"), m_ui, nullptr, &printer);
    // Every window opened was matched by a script, and every script matched what it expected.
    EXPECT_EQ(m_windows.unscripted(), 0);
    EXPECT_EQ(m_windows.mismatched(), 0);
    EXPECT_TRUE(ds->endOfData());

    const int pages = test::pdfPageCount(pdf);
    ASSERT_GT(pages, 1);
    EXPECT_EQ(previewPages, pages);
    // The text pieces split on form feeds, one per page. Only the first `pages` pieces are
    // checked, so extra pieces are allowed.
    const QStringList pageTexts = test::pdfText(pdf).split(QLatin1Char('\f'));
    ASSERT_GE(pageTexts.size(), pages);
    for (int p = 0; p < pages; ++p) {
        SCOPED_TRACE(p + 1);
        const QString text = pageTexts.at(p);
        EXPECT_TRUE(text.contains(q("货品清单")));
        EXPECT_TRUE(text.contains(q("品名")));  // titles on every page
        // For page 1 of 3, the expected text is "第1页，共3页".
        EXPECT_TRUE(text.contains(q("第%1页，共%2页").arg(p + 1).arg(pages))) << text.right(200).toStdString();
    }
    EXPECT_TRUE(pageTexts.at(pages - 1).contains(q("合计")));
    // Every row is printed once: each amount (they are all different) stands once in the text.
    const QString all = pageTexts.join(QString());
    for (int i = 0; i < kPrintRows; ++i) {
        const Item item = makeItem(i);
        if (item.amount.isNull())
            continue;
        const QString amount = formatFloat(item.amount.toDouble(), QString::fromUtf16(kNumericDisplayFormat));
        // The amount must stand alone between whitespace or the ends of the text. Otherwise item
        // 1's "1.35" would also count inside item 9's "11.35".
        const QRegularExpression token(q("(^|\\s)") + QRegularExpression::escape(amount) + q("(\\s|$)"));
        EXPECT_EQ(all.count(token), 1) << amount.toStdString();
    }

    // Fitted to the page width: the table's outer borders sit on the 10 mm margins of A4.
    constexpr int kDpi = 144;
    const QImage first = test::pdfPageImage(pdf, 1, kDpi);
    ASSERT_FALSE(first.isNull());
    int leftmost = first.width(), rightmost = -1;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            if (qGray(first.pixel(x, y)) < 160) {
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
    // At 144 dpi, a millimetre is about 5.67 pixels, so the left border is expected near pixel 57
    // and the right one near pixel 1134. That is A4's 210 mm less the 10 mm margin.
    const double pxPerMm = kDpi / 25.4;
    EXPECT_NEAR(leftmost / pxPerMm, 10.0, 1.0);
    EXPECT_NEAR((rightmost + 1) / pxPerMm, 200.0, 1.0);

    // 宋体, or the CJK face standing in for it, regular for the body and bold for the caption.
    QString family = GridPrinter::chineseFontFamily();
    // The family is compared with its spaces removed, against the font names listed from the PDF.
    family.remove(QLatin1Char(' '));
    const QStringList fonts = test::pdfFontNames(pdf);
    EXPECT_TRUE(std::any_of(fonts.begin(), fonts.end(), [&](const QString &f) {
        return f.contains(family, Qt::CaseInsensitive) && f.contains(q("Bold"));
    })) << fonts.join(q(", ")).toStdString();
    EXPECT_TRUE(std::any_of(fonts.begin(), fonts.end(), [&](const QString &f) {
        return f.contains(family, Qt::CaseInsensitive) && !f.contains(q("Bold"));
    })) << fonts.join(q(", ")).toStdString();

    // Straight to a file: the same pages.
    const QString direct = m_dir.filePath(q("direct.pdf"));
    // Printing without the preview must give the same number of pages as the preview produced.
    EXPECT_TRUE(GridPrinter(gridPrintJob(grid, q("货品清单"))).printToPdf(direct));
    EXPECT_EQ(test::pdfPageCount(direct), pages);
}

}  // namespace
}  // namespace zq::client
