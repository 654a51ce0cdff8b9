/*
 * Checks how DataSetTableModel presents a ClientDataSet's rows to Qt views. It covers rows fetched
 * in packets on demand, the display, edit, check-state and alignment roles, header titles for
 * chosen columns, and the insert, remove, change and reset signals that follow the dataset's
 * edits, filters, sorts and refreshes. A server fixture with demo data is created once per suite
 * and filled with kRows TableColumns rows. Each test then gets its own logged-in connection and a
 * dataset that reads those rows ordered by XH. Several tests attach QAbstractItemModelTester in
 * warning mode and fail if LoggedWarnings has captured anything.
 */
#include "client/data/table_model.h"

#include "client/data/client_dataset.h"
#include "tests/support/server_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

using namespace zq::client;

namespace {

// With packets of 50 the rows arrive as 50, then 100, then a partial last packet of 30, so both a
// full and a short fetch are exercised.
constexpr int kRows = 130;  // more than two packets of 50

// Every message Qt logs while a test runs: the model tester reports what it finds as warnings.
class LoggedWarnings {
public:
    // Clearing the shared list first keeps messages from an earlier test out of this one; the
    // previous handler is saved so the destructor can put it back.
    LoggedWarnings()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler(&LoggedWarnings::handle);
    }
    // Copying is deleted so the previous handler is restored exactly once.
    ~LoggedWarnings() { qInstallMessageHandler(m_previous); }
    LoggedWarnings(const LoggedWarnings &) = delete;
    LoggedWarnings &operator=(const LoggedWarnings &) = delete;
    QStringList messages() const { return s_messages; }

private:
    // Must be a plain static function because qInstallMessageHandler takes a function pointer.
    // Everything above debug and info is kept, and nothing is forwarded to the previous handler,
    // so captured warnings are not printed while the object lives.
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            s_messages << message;
    }
    // Static because the handler has no object to write into; a second live LoggedWarnings would
    // clear the list the first one is still collecting.
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

class TableModelTest : public ::testing::Test {
protected:
    // The rows are inserted once for the whole suite through a separate connection, which is
    // dropped when this function returns; ASSERT here only returns from this function.
    static void SetUpTestSuite()
    {
        s_server = new zq::test::ServerFixture({.demoData = true});
        ASSERT_TRUE(s_server->ok()) << s_server->error().toStdString();
        auto c = s_server->connectLoggedIn();
        ASSERT_TRUE(c);
        // Row 1 carries the figures the display format is checked with; IsShow cycles through
        // yes, no and null.
        for (int xh = 1; xh <= kRows; ++xh) {
            // Worked values: XH 1 gets Width 1234, F1 2.5, F2 3.0; XH 4 gets F2 = -4 * 1000.5 =
            // -4002; FieldName is zero-padded, e.g. F001. IsShow is 0 for XH 1, null for XH 2, 1
            // for XH 3.
            QVariantMap values{{QStringLiteral("XH"), xh},
                               {QStringLiteral("FieldName"), QStringLiteral("F%1").arg(xh, 3, 10, QLatin1Char('0'))},
                               {QStringLiteral("Width"), xh == 1 ? 1234 : xh * 10},
                               {QStringLiteral("F1"), xh == 1 ? 2.5 : xh / 4.0},
                               {QStringLiteral("F2"), xh == 1 ? 3.0 : -xh * 1000.5},
                               {QStringLiteral("IsShow"), xh % 3 == 2 ? QVariant() : QVariant(xh % 3 == 0 ? 1 : 0)}};
            const zq::ExecuteResult r =
                c->execute(QStringLiteral("pTmp"),
                           QStringLiteral("insert into TableColumns (XH, TableName, FieldName, Width, F1, F2, IsShow) "
                                          "values (:XH, 'TM', :FieldName, :Width, :F1, :F2, :IsShow)"),
                           values);
            ASSERT_TRUE(r.ok) << r.error.toStdString();
        }
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    // A fresh connection and dataset per test keep filters, indexes and event handlers from
    // carrying over. The dataset is not opened here, so a test can install handlers before calling
    // open().
    void SetUp() override
    {
        m_connection = s_server->connectLoggedIn();
        ASSERT_TRUE(m_connection);
        m_dataSet = std::make_unique<ClientDataSet>(QStringLiteral("TableColumns"), m_connection.get(),
                                                    QStringLiteral("pTableColumns"));
        m_dataSet->setCommandText(QStringLiteral("select * from TableColumns order by XH"));
        // Group separators and at most two decimals: 1234 shows as "1,234", 2.5 as "2.5", 3.0 as
        // "3", and -4002 as "-4,002".
        m_dataSet->setNumericDisplayFormat(QStringLiteral("#,0.##"));
    }

    ClientDataSet &ds() { return *m_dataSet; }

    // The model shows exactly the dataset's visible rows, in its order.
    static void expectSameRows(const DataSetTableModel &model, const ClientDataSet &dataSet)
    {
        // Compared through the ID field, so the model under test must have an ID column; a model
        // built from a column list without ID cannot use this check.
        ASSERT_EQ(model.rowCount(), dataSet.recordCount());
        const int column = model.columnOfField(QStringLiteral("ID"));
        ASSERT_GE(column, 0);
        const int field = dataSet.fieldIndex(QStringLiteral("ID"));
        for (int row = 0; row < model.rowCount(); ++row)
            ASSERT_EQ(model.index(row, column).data(DataSetTableModel::RawValueRole), dataSet.valueAt(row, field))
                << "row " << row;
    }

    // Looks the column up by field name on every call; the role decides whether formatted text,
    // edit text, raw value, check state or alignment comes back.
    static QVariant cell(const DataSetTableModel &model, int row, const char *fieldName, int role)
    {
        return model.index(row, model.columnOfField(QString::fromLatin1(fieldName))).data(role);
    }

    // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite.
    static inline zq::test::ServerFixture *s_server = nullptr;
    std::unique_ptr<zq::ClientConnection> m_connection;
    // Declared after m_connection so it is destroyed first; the dataset holds m_connection.get()
    // as a raw pointer.
    std::unique_ptr<ClientDataSet> m_dataSet;
};

TEST_F(TableModelTest, PacketsArriveAsTheViewAsksForMore)
{
    ds().open();
    DataSetTableModel model(&ds());
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    EXPECT_EQ(model.columnCount(), ds().fieldCount());
    // Opening reads only the first packet, and the model starts with exactly those rows.
    int expectedRows = ds().packetRecords();
    ASSERT_EQ(model.rowCount(), expectedRows);
    // Each fetchMore must add one packet and emit one rowsInserted covering just the new rows.
    // With packets of 50: (50, 99), then (100, 129), after which expectedRows is capped at kRows.
    while (expectedRows < kRows) {
        ASSERT_TRUE(model.canFetchMore({}));
        model.fetchMore({});
        const int first = expectedRows;
        expectedRows = std::min(kRows, expectedRows + ds().packetRecords());
        ASSERT_EQ(model.rowCount(), expectedRows);
        ASSERT_EQ(inserted.size(), 1);
        const QList<QVariant> args = inserted.takeFirst();
        // rowsInserted carries (parent, first, last), so arguments 1 and 2 are the first and last
        // new row.
        EXPECT_EQ(args.at(1).toInt(), first);
        EXPECT_EQ(args.at(2).toInt(), expectedRows - 1);
    }
    EXPECT_FALSE(model.canFetchMore({}));
    for (int row = 0; row < kRows; ++row)
        ASSERT_EQ(cell(model, row, "XH", DataSetTableModel::RawValueRole).toInt(), row + 1);
    expectSameRows(model, ds());
}

TEST_F(TableModelTest, TheModelTesterFetchesEveryPacketWithoutComplaint)
{
    LoggedWarnings warnings;
    ds().open();
    DataSetTableModel model(&ds());
    ASSERT_EQ(model.rowCount(), ds().packetRecords());
    // The tester asks for more rows after every change it sees, so it reads to the end.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(model.rowCount(), kRows);
    // endOfData confirms the dataset itself has read everything, not just the model.
    EXPECT_TRUE(ds().endOfData());
    expectSameRows(model, ds());
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join(QLatin1Char('\n')).toStdString();
}

TEST_F(TableModelTest, MovingPastTheFetchedRowsInTheDataSetAddsThemToTheModel)
{
    LoggedWarnings warnings;
    ds().open();
    DataSetTableModel model(&ds());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // Moving the dataset to its last record makes it fetch the remaining packets itself; the model
    // must pick up those rows without a fetchMore call of its own.
    ds().last();
    EXPECT_EQ(model.rowCount(), kRows);
    EXPECT_FALSE(model.canFetchMore({}));
    expectSameRows(model, ds());
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join(QLatin1Char('\n')).toStdString();
}

TEST_F(TableModelTest, CellsShowTheDataModulesFormatsTickBoxesAndAlignment)
{
    ds().open();
    DataSetTableModel model(&ds());
    const auto right = Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter);
    const auto left = Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
    struct Case {
        int row;
        const char *field;
        QVariant display;
        QVariant edit;
        Qt::Alignment alignment;
    };
    // Numbers are right-aligned and grouped for display but ungrouped for editing; text is
    // left-aligned; a null text field gives a null string in both roles. None of these fields
    // answers the check-state role.
    const Case cases[] = {
        {0, "Width", QStringLiteral("1,234"), QStringLiteral("1234"), right},
        {0, "F1", QStringLiteral("2.5"), QStringLiteral("2.5"), right},
        {0, "F2", QStringLiteral("3"), QStringLiteral("3"), right},
        {0, "XH", QStringLiteral("1"), QStringLiteral("1"), right},
        {3, "F2", QStringLiteral("-4,002"), QStringLiteral("-4002"), right},
        {0, "FieldName", QStringLiteral("F001"), QStringLiteral("F001"), left},
        {0, "TableName", QStringLiteral("TM"), QStringLiteral("TM"), left},
        {0, "S1", QString(), QString(), left},  // null text
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(cell(model, c.row, c.field, Qt::DisplayRole), c.display);
        EXPECT_EQ(cell(model, c.row, c.field, Qt::EditRole), c.edit);
        EXPECT_EQ(qvariant_cast<Qt::Alignment>(cell(model, c.row, c.field, Qt::TextAlignmentRole)), c.alignment);
        EXPECT_FALSE(cell(model, c.row, c.field, Qt::CheckStateRole).isValid());
    }
    // The raw role keeps the stored number, not the formatted "1,234".
    EXPECT_EQ(cell(model, 0, "Width", DataSetTableModel::RawValueRole).toLongLong(), 1234);

    // Yes/no fields: a tick box instead of "True"/"False"; null is not ticked.
    const struct {
        int row;  // XH = row + 1: IsShow is yes when XH % 3 == 0, null when XH % 3 == 2
        Qt::CheckState state;
    } ticks[] = {{0, Qt::Unchecked}, {1, Qt::Unchecked}, {2, Qt::Checked}, {5, Qt::Checked}};
    for (const auto &t : ticks) {
        SCOPED_TRACE(t.row);
        EXPECT_EQ(cell(model, t.row, "IsShow", Qt::CheckStateRole).toInt(), int(t.state));
        // No display text, so a view draws only the tick box, centred.
        EXPECT_FALSE(cell(model, t.row, "IsShow", Qt::DisplayRole).isValid());
        EXPECT_EQ(qvariant_cast<Qt::Alignment>(cell(model, t.row, "IsShow", Qt::TextAlignmentRole)),
                  Qt::Alignment(Qt::AlignCenter));
    }
    // The raw role still tells null apart from false, although both show unchecked.
    EXPECT_TRUE(cell(model, 1, "IsShow", DataSetTableModel::RawValueRole).isNull());

    // A grid never edits in place.
    for (int column = 0; column < model.columnCount(); ++column) {
        const Qt::ItemFlags flags = model.flags(model.index(0, column));
        EXPECT_TRUE(flags & Qt::ItemIsSelectable);
        EXPECT_TRUE(flags & Qt::ItemIsEnabled);
        EXPECT_FALSE(flags & Qt::ItemIsEditable) << column;
        EXPECT_FALSE(flags & Qt::ItemIsUserCheckable) << column;
    }
}

TEST_F(TableModelTest, TheDataSetsTextHandlerDecidesTheDisplayText)
{
    // Only XH gets custom text; returning nullopt falls back to the numeric format, so Width 20 on
    // row 1 shows "20". The field name is matched case-insensitively.
    ds().events().onGetText = [](const ClientDataSet &, const QString &fieldName,
                                 const QVariant &value) -> std::optional<QString> {
        if (fieldName.compare(QLatin1String("XH"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("第%1列").arg(value.toInt());
        return std::nullopt;
    };
    ds().open();
    DataSetTableModel model(&ds());
    EXPECT_EQ(cell(model, 1, "XH", Qt::DisplayRole), QStringLiteral("第2列"));
    EXPECT_EQ(cell(model, 1, "Width", Qt::DisplayRole), QStringLiteral("20"));
}

TEST_F(TableModelTest, GivenColumnsHaveTheirTitlesAndFieldNames)
{
    ds().open();
    // Each pair is field name then title. An empty title falls back to the field name (XH). A
    // field the dataset lacks ("Missing") still gets a column, whose cells are empty. Lookup
    // ignores case, yet fieldName returns the spelling given here ("width").
    DataSetTableModel model(&ds(),
                            {{QStringLiteral("FieldName"), QStringLiteral("字段")},
                             {QStringLiteral("width"), QStringLiteral("宽度")},
                             {QStringLiteral("Missing"), QStringLiteral("无此列")},
                             {QStringLiteral("XH"), {}}});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(model.columnCount(), 4);
    const QStringList titles{QStringLiteral("字段"), QStringLiteral("宽度"), QStringLiteral("无此列"),
                             QStringLiteral("XH")};
    const QStringList fields{QStringLiteral("FieldName"), QStringLiteral("width"), QStringLiteral("Missing"),
                             QStringLiteral("XH")};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), titles[column]);
        EXPECT_EQ(model.headerData(column, Qt::Horizontal, DataSetTableModel::FieldNameRole).toString(),
                  fields[column]);
        EXPECT_EQ(qvariant_cast<Qt::Alignment>(model.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole)),
                  Qt::Alignment(Qt::AlignCenter));
        EXPECT_EQ(model.fieldName(column), fields[column]);
    }
    EXPECT_EQ(model.columnOfField(QStringLiteral("WIDTH")), 1);
    // ID exists in the dataset but not in the column list, so the model has no column for it.
    EXPECT_EQ(model.columnOfField(QStringLiteral("ID")), -1);
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("1,234"));
    EXPECT_FALSE(model.index(0, 2).data().isValid());  // no such field: an empty column

    // Without columns: every field, titled with its name; a closed dataset has none.
    DataSetTableModel all(&ds());
    ASSERT_EQ(all.columnCount(), ds().fieldCount());
    for (int column = 0; column < all.columnCount(); ++column)
        EXPECT_EQ(all.headerData(column, Qt::Horizontal).toString(), ds().field(column).name);
    // After close, the all-fields model follows the dataset down to zero columns, while the listed
    // model keeps its four columns with no rows.
    ds().close();
    EXPECT_EQ(all.rowCount(), 0);
    EXPECT_EQ(all.columnCount(), 0);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_FALSE(model.canFetchMore({}));
}

TEST_F(TableModelTest, EditsInsertsAndDeletesInTheDataSetShowInTheModel)
{
    LoggedWarnings warnings;
    ds().open();
    DataSetTableModel model(&ds());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    // Edit: the row's cells change, nothing else.
    ds().moveTo(3);
    ds().edit();
    ds().setValue(QStringLiteral("FieldName"), QStringLiteral("改过"));
    ds().setValue(QStringLiteral("Width"), 98765);
    // The grid shows the edit buffer while the row is being edited, as it will be posted.
    EXPECT_EQ(cell(model, 3, "Width", Qt::DisplayRole), QStringLiteral("98,765"));
    ds().post();
    // Only the last dataChanged is checked: it must cover row 3 alone.
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), 3);
    EXPECT_EQ(changed.last().at(1).toModelIndex().row(), 3);
    EXPECT_EQ(cell(model, 3, "FieldName", Qt::DisplayRole), QStringLiteral("改过"));
    EXPECT_EQ(cell(model, 3, "Width", Qt::DisplayRole), QStringLiteral("98,765"));

    // Insert before the current row, then drop it again.
    const int rows = model.rowCount();
    // insert() places the new row at the current position (3), so rowsInserted starts there;
    // cancel() removes that same row again.
    ds().insert();
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.last().at(1).toInt(), 3);
    EXPECT_EQ(model.rowCount(), rows + 1);
    ds().cancel();
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.last().at(1).toInt(), 3);
    EXPECT_EQ(model.rowCount(), rows);
    expectSameRows(model, ds());

    // Delete: the next row moves up.
    const QVariant nextId = cell(model, 4, "ID", DataSetTableModel::RawValueRole);
    ds().moveTo(3);
    ds().remove();
    ASSERT_EQ(removed.size(), 2);
    EXPECT_EQ(model.rowCount(), rows - 1);
    EXPECT_EQ(cell(model, 3, "ID", DataSetTableModel::RawValueRole), nextId);

    // Append: every packet is fetched first, the new row is the last.
    ds().append();
    ds().setValue(QStringLiteral("XH"), 999);
    ds().post();
    EXPECT_EQ(model.rowCount(), kRows);  // 130 - 1 deleted + 1 appended
    EXPECT_EQ(cell(model, kRows - 1, "XH", Qt::DisplayRole), QStringLiteral("999"));
    EXPECT_FALSE(model.canFetchMore({}));
    expectSameRows(model, ds());

    // Undoing the whole change log brings the rows back as read.
    ds().cancelUpdates();
    ASSERT_EQ(model.rowCount(), kRows);
    for (int row = 0; row < kRows; ++row)
        ASSERT_EQ(cell(model, row, "XH", DataSetTableModel::RawValueRole).toInt(), row + 1);
    EXPECT_EQ(cell(model, 3, "Width", Qt::DisplayRole), QStringLiteral("40"));
    expectSameRows(model, ds());
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join(QLatin1Char('\n')).toStdString();
}

TEST_F(TableModelTest, FiltersAndSortsResetTheModel)
{
    LoggedWarnings warnings;
    ds().open();
    // All rows are read before the model exists, so the filter and the sorts below see the whole
    // table.
    ds().fetchAll();
    DataSetTableModel model(&ds());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // Null and 0 both convert to false, so only XH divisible by 3 stay: 43 rows, which is kRows /
    // 3 in integer division.
    ds().setFilter([](const RecordView &row) { return row.value(QStringLiteral("IsShow")).toBool(); });
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(model.rowCount(), kRows / 3);
    for (int row = 0; row < model.rowCount(); ++row)
        ASSERT_EQ(cell(model, row, "IsShow", Qt::CheckStateRole).toInt(), int(Qt::Checked)) << row;
    expectSameRows(model, ds());

    ds().clearFilter();
    EXPECT_EQ(reset.size(), 2);
    EXPECT_EQ(model.rowCount(), kRows);

    // F2 falls as XH grows (row 1 aside): ascending F2 puts the last row first.
    ds().setIndexFieldNames(QStringLiteral("F2"));
    EXPECT_EQ(reset.size(), 3);
    EXPECT_EQ(cell(model, 0, "XH", DataSetTableModel::RawValueRole).toInt(), kRows);
    EXPECT_EQ(cell(model, kRows - 1, "XH", DataSetTableModel::RawValueRole).toInt(), 1);
    expectSameRows(model, ds());

    // With the third argument true, this index puts XH 1 (the largest F2) first, the reverse of
    // the previous order.
    ds().addIndex(QStringLiteral("iF2"), QStringLiteral("F2"), true);
    ds().setIndexName(QStringLiteral("iF2"));
    EXPECT_EQ(reset.size(), 4);
    EXPECT_EQ(cell(model, 0, "XH", DataSetTableModel::RawValueRole).toInt(), 1);
    expectSameRows(model, ds());

    ds().refresh();
    // Only at least one more reset is required; a refresh may reset the model more than once.
    EXPECT_GE(reset.size(), 5);
    expectSameRows(model, ds());
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join(QLatin1Char('\n')).toStdString();
}

// A view that asks for more rows as soon as it hears of a reset: with a sort active every packet
// resets the model again, which must not happen inside the announcement of the previous reset.
TEST_F(TableModelTest, MoreRowsAskedForDuringAResetComeAfterIt)
{
    // The sort is set before the model exists, so every packet that arrives resets the model.
    ds().open();
    ds().setIndexFieldNames(QStringLiteral("F2"));
    DataSetTableModel model(&ds());
    int depth = 0;
    bool nested = false;
    // depth counts resets in progress; nested records whether a new reset was announced before the
    // previous modelReset handler returned.
    QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, [&] {
        nested = nested || depth > 0;
        ++depth;
    });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] {
        // Asking for more rows from inside modelReset must not start a nested reset. The rows
        // arrive later, so right after refresh only one packet is present.
        model.fetchMore({});
        --depth;
    });
    ds().refresh();
    EXPECT_FALSE(nested);
    EXPECT_EQ(model.rowCount(), ds().packetRecords());
    // The remaining packets come in through the event loop; ten turns give room well beyond the
    // three packets needed.
    for (int turn = 0; turn < 10 && !ds().endOfData(); ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(nested);
    EXPECT_EQ(depth, 0);
    ASSERT_EQ(model.rowCount(), kRows);
    EXPECT_EQ(cell(model, 0, "XH", DataSetTableModel::RawValueRole).toInt(), kRows);  // lowest F2
    expectSameRows(model, ds());
}

TEST_F(TableModelTest, TheCurrentRowIsSharedWithTheView)
{
    ds().open();
    DataSetTableModel model(&ds());
    QSignalSpy current(&model, &DataSetTableModel::currentRowChanged);
    // The dataset is on its first record after open, so the model reports row 0.
    EXPECT_EQ(model.currentRow(), 0);

    ds().moveTo(5);
    ASSERT_FALSE(current.isEmpty());
    EXPECT_EQ(current.last().at(0).toInt(), 5);
    EXPECT_EQ(model.currentRow(), 5);

    EXPECT_TRUE(model.setCurrentRow(7));
    EXPECT_EQ(ds().recNo(), 7);
    EXPECT_EQ(current.last().at(0).toInt(), 7);

    QString error;
    // A row past the end is refused with an error message, and the dataset stays on 7.
    EXPECT_FALSE(model.setCurrentRow(model.rowCount(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ds().recNo(), 7);

    // A handler that refuses to let the row go keeps it current.
    ds().events().beforeScroll = [](ClientDataSet &) { throw AbortOperation(); };
    EXPECT_FALSE(model.setCurrentRow(2, &error));
    EXPECT_EQ(ds().recNo(), 7);
}

TEST_F(TableModelTest, ADetachedModelNoLongerHearsTheDataSet)
{
    ds().open();
    auto model = std::make_unique<DataSetTableModel>(&ds());
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy current(model.get(), &DataSetTableModel::currentRowChanged);
    // Detaching resets the model once and leaves it with no rows and no columns; later moves and
    // filters in the dataset must not reach it.
    model->setDataSet(nullptr);
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->columnCount(), 0);
    ds().moveTo(3);
    ds().setFilter([](const RecordView &) { return false; });
    EXPECT_EQ(reset.size(), 1);
    EXPECT_TRUE(current.isEmpty());

    // Destroyed models leave the dataset too: a later change reaches only the live model.
    ds().clearFilter();
    {
        // Destroyed at the end of this block; the dataset must no longer signal it, so the filter
        // below resets only the live model.
        DataSetTableModel gone(&ds());
    }
    DataSetTableModel live(&ds());
    QSignalSpy liveReset(&live, &QAbstractItemModel::modelReset);
    ds().setFilter([](const RecordView &) { return true; });
    EXPECT_EQ(liveReset.size(), 1);
    EXPECT_EQ(live.rowCount(), ds().recordCount());
}

TEST_F(TableModelTest, AFailedFetchIsReportedAndNotRepeated)
{
    ds().open();
    DataSetTableModel model(&ds());
    QSignalSpy failed(&model, &DataSetTableModel::fetchFailed);
    ASSERT_TRUE(model.canFetchMore({}));
    // With the connection closed, the next packet read fails.
    m_connection->close();
    model.fetchMore({});
    ASSERT_EQ(failed.size(), 1);
    EXPECT_FALSE(failed.last().at(0).toString().isEmpty());
    // After a failure canFetchMore turns false, so a view does not retry, and the rows already
    // read stay.
    EXPECT_FALSE(model.canFetchMore({}));
    EXPECT_EQ(model.rowCount(), ds().packetRecords());
}

}  // namespace
