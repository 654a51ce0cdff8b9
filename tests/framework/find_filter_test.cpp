/*
 * Drives the find dialog and the filter dialog over a member dataset shown in a DataGrid, using
 * the scripted windows and message boxes of ListTestBase. Each test first queues a script with
 * windows.script, which runs when the modal dialog opens and works its controls. It then calls
 * TfrmFindPublic::execute or TKingFilterDialog::execute and checks the current row, the filtered
 * names, the remembered lines and the messages shown. findMatchingRow, filterFieldsOf and
 * filterValueSuggestions are also called directly, including on datasets whose rows arrive in
 * several packets.
 */
#include "client/framework/find_public.h"
#include "client/framework/king_filter.h"

#include "client/data/client_dataset.h"
#include "client/framework/data_grid.h"
#include "tests/framework/list_test_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace zq::client;
using zq::test::q;

namespace {

// Only field name and title are set; titles are what both dialogs list.
GridColumn column(const char *field, const char *title)
{
    GridColumn c;
    c.fieldName = q(field);
    c.title = q(title);
    return c;
}

class FindAndFilter : public zq::test::ListTestBase {
protected:
    void SetUp() override
    {
        ListTestBase::SetUp();
        // A fatal failure in the base setup leaves nothing to build on.
        if (HasFatalFailure())
            return;
        insertMembers();
        members().setCommandText(q("select * from VIP order by ID"));
        members().open();
        // Column order fixes the indices used below: 0 card number, 1 name, 2 address, 3 money, 4
        // closed.
        grid.setColumns({column("VIPCardID", "卡号"), column("VIPName", "姓名"), column("VIPAdress", "地址"),
                         column("iCardMoney", "卡内金额"), column("IsClose", "停用")});
        grid.setDataSet(&members());
    }
    // Runs before the base class TearDown, so the grid lets go of the dataset first.
    void TearDown() override { grid.setDataSet(nullptr); }

    ClientDataSet &members() { return data.VIP(); }

    // Name at the dataset's current row, which is where a successful find leaves the cursor.
    QString currentName() { return members().asString(q("VIPName")); }

    QStringList visibleNames()
    {
        QStringList names;
        const int field = members().fieldIndex(q("VIPName"));
        for (int row = 0; row < members().recordCount(); ++row)
            names.append(members().valueAt(row, field).toString());
        return names;
    }

    DataGrid grid;
};

// --- find -----------------------------------------------------------------------------------------

TEST_F(FindAndFilter, FindOffersTheGridsColumnsAndMovesToTheFirstMatch)
{
    // One find attempt: the search text, column index, direction, starting row and the two match
    // options.
    struct Case {
        const char *text;
        int column;
        TfrmFindPublic::Direction direction;
        int startRow;
        bool matchCase;
        bool whole;
        const char *expected;  // name of the row found; null: none
    };
    // AllData searches from the top, whatever the start row, so starting at row 4 still finds row
    // 2. DownFromCurrent starting at row 2 skips that row and finds row 5. Whole-value matching
    // rejects "上" against "上海". "1234" matches although the grid shows 1,234.
    const Case cases[] = {
        {"X", 1, TfrmFindPublic::AllData, 4, false, false, "李三X"},          // from the top
        {"x", 1, TfrmFindPublic::AllData, 0, false, false, "李三X"},          // case ignored
        {"x", 1, TfrmFindPublic::AllData, 0, true, false, nullptr},           // case matters
        {"X", 1, TfrmFindPublic::DownFromCurrent, 2, false, false, "孙X六"},  // after the current row
        {"上海", 2, TfrmFindPublic::AllData, 0, false, true, "王二"},         // whole value
        {"上", 2, TfrmFindPublic::AllData, 0, false, true, nullptr},          // whole value only
        {"1234", 3, TfrmFindPublic::AllData, 0, false, true, "赵四"},         // shown as 1,234
        {"0005", 0, TfrmFindPublic::AllData, 0, false, false, "钱五"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Messages are cleared per case, so each case sees only its own not-found message.
        messages.clear();
        members().moveTo(c.startRow);
        const QString before = currentName();
        // The script names the dialog it expects; windows.mismatched at the end counts scripts
        // that met a different one.
        windows.script(q("万能查找"), [&](QDialog &dialog) {
            auto &find = dynamic_cast<TfrmFindPublic &>(dialog);
            EXPECT_EQ(find.columnTitles(), (QStringList{q("卡号"), q("姓名"), q("地址"), q("卡内金额"), q("停用")}));
            EXPECT_EQ(find.columnIndex(), 0);
            EXPECT_TRUE(find.searchText().isEmpty());
            find.textBox()->setText(q(c.text));
            find.setColumnIndex(c.column);
            find.setDirection(c.direction);
            find.setMatchCase(c.matchCase);
            find.setWholeValue(c.whole);
            find.findButton()->click();
            // Found: the dialog closed. Not found: it stays until cancelled.
            EXPECT_EQ(dialog.isVisible(), c.expected == nullptr);
            if (dialog.isVisible())
                find.cancelButton()->click();
        });
        QString text;
        int column = 0;
        // execute reports whether a row was found. It hands back the text and column last used, so
        // a caller can offer them again.
        const bool found = TfrmFindPublic::execute(ui, grid, members(), text, column);
        EXPECT_EQ(found, c.expected != nullptr);
        EXPECT_EQ(text, q(c.text));
        EXPECT_EQ(column, c.column);
        if (c.expected) {
            EXPECT_EQ(currentName(), q(c.expected));
            // A successful find shows no message.
            EXPECT_TRUE(messages.requests().isEmpty());
        } else {
            // A failed find leaves the cursor where it was.
            EXPECT_EQ(currentName(), before);
            EXPECT_EQ(messages.texts(), QStringList{q("数据没找到，请重新输入条件!")});
        }
    }
    EXPECT_EQ(windows.mismatched(), 0);
}

TEST_F(FindAndFilter, DownFromTheLastRowFindsNothingAndStaysThere)
{
    // There is no row below the last one, so searching down must fail.
    members().last();
    windows.script([&](QDialog &dialog) {
        auto &find = dynamic_cast<TfrmFindPublic &>(dialog);
        find.textBox()->setText(q("王"));
        find.setDirection(TfrmFindPublic::DownFromCurrent);
        // find() can be called directly; it returns false and leaves the dialog open.
        EXPECT_FALSE(find.find());
        EXPECT_TRUE(dialog.isVisible());
    });
    QString text;
    int column = 1;
    EXPECT_FALSE(TfrmFindPublic::execute(ui, grid, members(), text, column));
    // The cursor is still on the last row.
    EXPECT_EQ(members().recNo(), members().recordCount() - 1);
    EXPECT_EQ(messages.texts(), QStringList{q("数据没找到，请重新输入条件!")});
}

TEST_F(FindAndFilter, NextWalksThroughTheMatchesAndEnterFinds)
{
    windows.script([&](QDialog &dialog) {
        auto &find = dynamic_cast<TfrmFindPublic &>(dialog);
        find.setColumnIndex(2);
        find.textBox()->setText(q("上海"));
        QStringList seen;
        // Each findNext moves to the next match after the current row and returns false past the
        // last. Column 2 holds 上海 on rows 1 to 4.
        while (find.findNext())
            seen.append(currentName());
        EXPECT_EQ(seen, (QStringList{q("王二"), q("李三X"), q("赵四"), q("钱五")}));
        EXPECT_TRUE(dialog.isVisible());
        // Enter in the text box finds from the top and closes.
        QTest::keyClick(find.textBox(), Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
    });
    QString text;
    int column = 0;
    EXPECT_TRUE(TfrmFindPublic::execute(ui, grid, members(), text, column));
    EXPECT_EQ(currentName(), q("王二"));
}

TEST_F(FindAndFilter, FindReadsFurtherPacketsAsItGoes)
{
    // Adds enough rows that reopening does not fetch them all at once; endOfData is still false.
    insertNumberedMembers(100, 120);
    members().close();
    members().open();
    ASSERT_FALSE(members().endOfData());
    FindOptions options;
    options.text = q("m219");
    options.fieldName = q("VIPName");
    options.wholeValue = true;
    // Searching from row 0 must fetch further packets to reach this added name. The returned row
    // index is absolute, and the cursor stays at 0.
    const int row = findMatchingRow(members(), options, 0);
    ASSERT_GE(row, 0);
    EXPECT_EQ(members().valueAt(row, members().fieldIndex(q("VIPName"))).toString(), q("m219"));
    EXPECT_EQ(members().recNo(), 0);
}

// --- filter -------------------------------------------------------------------------------------

TEST_F(FindAndFilter, ThreeConditionsBuiltInTheWindowFilterLeftToRightAndAreRemembered)
{
    FilterMemory memory;
    windows.script(q("万能过滤"), [&](QDialog &dialog) {
        auto &filter = dynamic_cast<TKingFilter &>(dialog);
        // The dialog starts on the first field with an empty list when the memory has nothing for
        // this dataset.
        EXPECT_EQ(filter.fieldIndex(), 0);
        EXPECT_TRUE(filter.conditions().isEmpty());
        filter.chooseField(3);  // 卡内金额
        // Money is a Float-type field here, so six operators are offered; the name field offers
        // twelve.
        EXPECT_EQ(filter.offeredOperators().size(), 6);
        ASSERT_TRUE(filter.setOperator(FilterOperator::Greater));
        filter.setValueText(q("100"));
        filter.addCondition();
        // The link chosen before adding applies to the next condition.
        filter.setLink(FilterLink::Or);
        filter.chooseField(1);  // 姓名
        EXPECT_EQ(filter.offeredOperators().size(), 12);
        ASSERT_TRUE(filter.setOperator(FilterOperator::Contains));
        filter.setValueText(q("X"));
        filter.addCondition();
        filter.setLink(FilterLink::And);
        filter.chooseField(2);  // 地址
        // Suggestions are the distinct values of the address column in the order met.
        EXPECT_EQ(filter.valueSuggestions(), (QStringList{q("北京"), q("上海")}));
        filter.valueBox()->setCurrentIndex(1);
        filter.addCondition();
        // The newest condition becomes the selected line.
        EXPECT_EQ(filter.selectedCondition(), 2);
        // The first line omits its link, matching the rule that the first link is ignored.
        EXPECT_EQ(filter.lineTexts(),
                  (QStringList{q("卡内金额 大于 100 ;"), q("或者 姓名 包含 X ;"), q("并且 地址 等于 上海 ;")}));
        filter.okButton()->click();
    });
    // The wrapper needs DataSet, DBGridEH and Memory set before execute.
    TKingFilterDialog filter(ui);
    filter.DataSet = &members();
    filter.DBGridEH = &grid;
    filter.Memory = &memory;
    EXPECT_TRUE(filter.execute());
    EXPECT_EQ(visibleNames(), (QStringList{q("王二"), q("李三X"), q("赵四")}));
    // Memory is keyed "Data.VIP", and the lines use the stored format, link;field;code;value;.
    EXPECT_EQ(memory.lines(q("Data.VIP")),
              (QStringList{q("0;iCardMoney;2;100;"), q("1;VIPName;10;X;"), q("0;VIPAdress;0;上海;")}));

    // The next time, the list comes back from the memory.
    windows.script([&](QDialog &dialog) {
        auto &filter = dynamic_cast<TKingFilter &>(dialog);
        EXPECT_EQ(filter.conditions().size(), 3);
        EXPECT_EQ(filter.conditionList()->count(), 3);
        filter.cancelButton()->click();
    });
    // Cancelling returns false and leaves the remembered lines as they were.
    EXPECT_FALSE(filter.execute());
    EXPECT_EQ(memory.lines(q("Data.VIP")).size(), 3);
    EXPECT_EQ(windows.mismatched(), 0);
}

TEST_F(FindAndFilter, BooleanFieldOffersEqualityAndFiltersOnFalse)
{
    FilterMemory memory;
    windows.script([&](QDialog &dialog) {
        auto &filter = dynamic_cast<TKingFilter &>(dialog);
        filter.chooseField(4);  // 停用
        // Equal and NotEqual are the only operators for the closed flag.
        EXPECT_EQ(filter.offeredOperators(),
                  (QVector<FilterOperator>{FilterOperator::Equal, FilterOperator::NotEqual}));
        EXPECT_EQ(filter.valueSuggestions(), (QStringList{q("True"), q("False")}));
        filter.setValueText(q("False"));
        filter.addCondition();
        // confirm applies the list just as the OK button does.
        filter.confirm();
    });
    TKingFilterDialog filter(ui);
    filter.DataSet = &members();
    filter.DBGridEH = &grid;
    filter.Memory = &memory;
    EXPECT_TRUE(filter.execute());
    EXPECT_EQ(visibleNames(), (QStringList{q("王一"), q("王二"), q("赵四"), q("孙X六")}));
}

TEST_F(FindAndFilter, NumericConditionComparesNumbersNotTheirText)
{
    FilterMemory memory;
    // The memory already holds the condition, so the dialog opens with it listed and confirm
    // applies it unchanged.
    memory.store(q("Data.VIP"), {q("0;iCardMoney;2;100;")});
    windows.script([&](QDialog &dialog) { dynamic_cast<TKingFilter &>(dialog).confirm(); });
    TKingFilterDialog filter(ui);
    filter.DataSet = &members();
    filter.DBGridEH = &grid;
    filter.Memory = &memory;
    EXPECT_TRUE(filter.execute());
    // 85 is not above 100 although "85" sorts after "100"; 1,234 is.
    EXPECT_EQ(visibleNames(), (QStringList{q("王二"), q("赵四"), q("孙X六")}));
}

TEST_F(FindAndFilter, ConfirmingAnEmptyListAsksAndShowsEveryRowWhenDeclined)
{
    FilterMemory memory;
    // Starts from a filter that hides every row, so the later count of 6 proves the filter was
    // removed.
    members().setFilter([](const RecordView &) { return false; });
    ASSERT_EQ(members().recordCount(), 0);
    memory.store(q("Data.VIP"), {q("0;VIPName;6;王;")});
    // The question asked on confirming an empty list is answered No.
    messages.script(MessageButton::No);
    windows.script([&](QDialog &dialog) {
        auto &filter = dynamic_cast<TKingFilter &>(dialog);
        // With an empty list and No for an answer, the filter is cleared, the memory entry is
        // dropped and all six rows show.
        filter.clearConditions();
        filter.confirm();
    });
    TKingFilterDialog filter(ui);
    filter.DataSet = &members();
    filter.DBGridEH = &grid;
    filter.Memory = &memory;
    EXPECT_TRUE(filter.execute());
    EXPECT_EQ(members().recordCount(), 6);
    EXPECT_FALSE(members().isFiltered());
    EXPECT_FALSE(memory.contains(q("Data.VIP")));
    ASSERT_EQ(messages.requests().size(), 1);
    EXPECT_EQ(messages.last().text, q("是否将定义的条件添加至列表？"));
    EXPECT_EQ(messages.unscriptedQuestions(), 0);

    // Yes adds the condition in the boxes.
    messages.script(MessageButton::Yes);
    windows.script([&](QDialog &dialog) {
        auto &filter = dynamic_cast<TKingFilter &>(dialog);
        filter.chooseField(1);
        filter.setOperator(FilterOperator::BeginsWith);
        filter.setValueText(q("王"));
        filter.confirm();
    });
    EXPECT_TRUE(filter.execute());
    EXPECT_EQ(visibleNames(), (QStringList{q("王一"), q("王二")}));
    EXPECT_EQ(memory.lines(q("Data.VIP")), QStringList{q("0;VIPName;6;王;")});
}

TEST_F(FindAndFilter, ListEditingDeletesReplacesInPlaceAndLoadsALineBack)
{
    FilterMemory memory;
    memory.store(q("Data.VIP"), {q("0;VIPName;6;王;"), q("1;iCardMoney;4;50;"), q("0;VIPAdress;0;北京;")});
    windows.script([&](QDialog &dialog) {
        auto &filter = dynamic_cast<TKingFilter &>(dialog);
        // A double click loads a line into the boxes.
        filter.loadCondition(1);
        EXPECT_EQ(filter.editedCondition(),
                  (FilterCondition{FilterLink::Or, q("iCardMoney"), FilterOperator::Less, q("50")}));
        filter.setValueText(q("40"));
        filter.selectCondition(1);
        // Replacing overwrites the selected line in place, keeping its position and its Or link.
        filter.replaceCondition();
        EXPECT_EQ(filter.lineTexts().at(1), q("或者 卡内金额 小于 40 ;"));
        filter.selectCondition(2);
        filter.deleteCondition();
        EXPECT_EQ(filter.conditions().size(), 2);
        filter.okButton()->click();
    });
    TKingFilterDialog filter(ui);
    filter.DataSet = &members();
    filter.DBGridEH = &grid;
    filter.Memory = &memory;
    EXPECT_TRUE(filter.execute());
    // (name begins with 王) or (money < 40)
    EXPECT_EQ(visibleNames(), (QStringList{q("王一"), q("王二"), q("李三X"), q("钱五")}));
}

TEST_F(FindAndFilter, FilterFieldsLimitTheOfferAndNoDataSetIsAnError)
{
    // The semicolon list limits the offered fields to those named. Titles come from the grid
    // columns and types from the dataset.
    const QVector<FilterField> fields = filterFieldsOf(members(), &grid, q("VIPName;iCardMoney"));
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields.at(0).title, q("姓名"));
    EXPECT_EQ(fields.at(1).type, members().fieldByName(q("iCardMoney")).type);

    TKingFilterDialog filter(ui);
    // Without a DataSet, execute throws DataError instead of opening the dialog.
    try {
        filter.execute();
        ADD_FAILURE() << "no error";
    } catch (const DataError &error) {
        EXPECT_EQ(error.message(), q("未设置数据集!"));
    }
}

TEST_F(FindAndFilter, SuggestionsStopWhenTheTimeIsUpAndReadPastTheFirstPacket)
{
    insertNumberedMembers(100, 120);
    members().close();
    members().open();
    const int field = members().fieldIndex(q("VIPName"));
    // A clock that runs out after a given number of rows read.
    for (const int budget : {3, 80}) {
        int reads = 0;
        const QStringList texts = filterValueSuggestions(members(), field, [&] { return reads++ >= budget; });
        EXPECT_EQ(texts.size(), budget);
    }
    int reads = 0;
    // With a budget that is never reached, all 126 distinct names come back. The data is read to
    // its end, and the cursor stays at row 0.
    const QStringList all = filterValueSuggestions(members(), field, [&] { return ++reads > 100000; });
    EXPECT_EQ(all.size(), 126);
    EXPECT_TRUE(members().endOfData());
    EXPECT_EQ(members().recNo(), 0);
}

}  // namespace
