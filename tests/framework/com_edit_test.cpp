// The record edit window over customers (KH: ID, BH, MC, QMJE), driven offscreen against the
// in-process server.
#include "client/framework/com_edit.h"
#include "client/framework/control_style.h"
#include "tests/framework/kh_edit_form.h"

#include "client/data/client_dataset.h"
#include "client/data/messages.h"
#include "client/framework/ui_context.h"
#include "tests/support/server_fixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace zq::client;
using zq::client::test::KhEdit;
using zq::client::test::replaceText;
using zq::client::test::typeText;

namespace {

class ComEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        connection = fx.connectLoggedIn();
        ASSERT_TRUE(connection);
        // The dataset is left closed here; each test either opens it itself or lets the window
        // open it, as AClosedDatasetIsOpenedForTheWindow checks.
        kh = std::make_unique<ClientDataSet>(QStringLiteral("Kh"), connection.get(), QStringLiteral("pKh"));
        kh->setCommandText(QStringLiteral("select * from KH order by ID"));
        // The context keeps only pointers to the recorders; they are fixture fields, so they
        // outlive every window built from the context within a test.
        context.messages = &messages;
        context.windows = &windows;
    }

    // Writes straight to the server on the separate "pTmp" channel, bypassing kh and any window.
    // ZT is always stored as 0. ASSERT_TRUE in a void helper returns only from the helper, and the
    // calling test goes on.
    void addCustomer(qint64 id, const QString &code, const QString &name)
    {
        auto reply = connection->execute(
            QStringLiteral("pTmp"), QStringLiteral("insert into KH (ID, BH, MC, ZT) values (:id, :bh, :mc, 0)"),
            {{QStringLiteral("id"), id}, {QStringLiteral("bh"), code}, {QStringLiteral("mc"), name}});
        ASSERT_TRUE(reply.ok) << reply.error.toStdString();
    }

    // Reads the table directly so a test can check what was really stored. It uses EXPECT rather
    // than ASSERT because gtest's ASSERT needs a void function; a failed fetch gives an empty
    // list.
    QList<QVariantList> storedRows(const QString &statement)
    {
        auto reply = connection->fetch(QStringLiteral("pTmp"), statement);
        EXPECT_TRUE(reply.ok) << reply.error.toStdString();
        QList<QVariantList> rows;
        // Each packet row is copied into a QVariantList, so callers index columns by their
        // position in the select list.
        for (const auto &row : reply.packet.rows)
            rows.append(QVariantList(row.begin(), row.end()));
        return rows;
    }

    // Shows the window in `mode` through the scripted runner; `step` plays the user.
    int run(KhEdit &form, const QString &mode, std::function<void(KhEdit &)> step)
    {
        // The dataset and mode are set before exec. The scripted step runs inside exec while the
        // dialog is up, and exec returns the dialog result that tests compare with
        // QDialog::Accepted or Rejected.
        form.setDataSet(kh.get());
        form.setMode(mode);
        // The lambda holds form by reference. This holds only because run blocks in exec until the
        // step is over.
        windows.script([&form, step](QDialog &) { step(form); });
        return windows.exec(form);
    }

    // Members are destroyed in reverse order. So kh, which was given the raw connection.get(),
    // goes before connection, and connection goes before the server fixture.
    zq::test::ServerFixture fx{zq::test::FixtureOptions{.demoData = true}};
    std::unique_ptr<zq::ClientConnection> connection;
    std::unique_ptr<ClientDataSet> kh;
    MessageRecorder messages;
    ScriptedWindowRunner windows;
    UiContext context;
};

// The cases share one table and add rows cumulatively. The first runs on no rows and gets ID 1,
// code "0001". Then 41 is added, giving 42, "0042". Then 12344 is added beside 41; the highest is
// 12344, giving 12345, whose five digits exceed the four-digit padding and stay whole.
TEST_F(ComEditTest, ANewRowTakesTheNextIdAndItsFourDigitCode)
{
    struct Case {
        qint64 highestId;
        qint64 id;
        const char *code;
    };
    const Case cases[] = {{0, 1, "0001"}, {41, 42, "0042"}, {12344, 12345, "12345"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.highestId);
        if (c.highestId > 0)
            addCustomer(c.highestId, QStringLiteral("X%1").arg(c.highestId), QStringLiteral("已有"));
        KhEdit form(context);
        run(form, QStringLiteral("A"), [&](KhEdit &f) {
            EXPECT_EQ(f.DataSet()->state(), DataSetState::Insert);
            EXPECT_EQ(f.DataSet()->value(QStringLiteral("ID")).toLongLong(), c.id);
            EXPECT_EQ(f.keyBox()->text(), QString::fromUtf8(c.code));
            EXPECT_EQ(f.focusWidget(), f.keyBox());
            EXPECT_TRUE(f.insertButton()->isVisibleTo(&f));
        });
        // The dataset is closed between cases, so the next window starts from a closed dataset
        // again.
        kh->close();
    }
}

// As the cases show, a non-empty title replaces the caption outright. Otherwise the design caption
// is followed by the add text for "A" and "I" or the modify text for "M", and "frmKhEdit" adds
// nothing. The add-again button is hidden only in "M".
TEST_F(ComEditTest, TheCaptionFollowsModeTitleAndDesignCaption)
{
    struct Case {
        const char *design;
        const char *title;
        const char *mode;
        const char *caption;
    };
    const Case cases[] = {
        {"客户", "", "A", "客户基础资料增加"},
        {"客户", "", "I", "客户基础资料增加"},
        {"客户", "", "M", "客户基础资料修改"},
        {"frmKhEdit", "", "A", "基础资料增加"},  // the caption is still the window's name
        {"frmKhEdit", "", "M", "基础资料修改"},
        {"客户", "新客户", "A", "新客户"},
    };
    // One existing row gives the "M" cases a current row to edit.
    addCustomer(1, QStringLiteral("0001"), QStringLiteral("甲"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        KhEdit form(context);
        form.setWindowTitle(QString::fromUtf8(c.design));
        form.setTitle(QString::fromUtf8(c.title));
        run(form, QString::fromUtf8(c.mode), [&](KhEdit &f) {
            EXPECT_EQ(f.windowTitle(), QString::fromUtf8(c.caption));
            EXPECT_EQ(f.insertButton()->isVisibleTo(&f), QByteArray(c.mode) != "M");
        });
    }
}

// A new row starts with its code filled in and its name empty. So the first OK names the name's
// label, moves focus there and leaves the dialog and the Insert row as they were. Once the code is
// also empty, the code box is named because it was created first. Nothing is ever saved, so the
// run ends Rejected.
TEST_F(ComEditTest, AnEmptyRequiredFieldStopsThePostWithItsLabelAndTheFocus)
{
    KhEdit form(context);
    const int result = run(form, QStringLiteral("A"), [&](KhEdit &f) {
        f.okButton()->click();
        // A failed ASSERT here returns from the lambda only, skipping the rest of the step, not
        // the test.
        ASSERT_EQ(messages.requests().size(), 1);
        EXPECT_EQ(messages.last().text, QStringLiteral("'名称'未录入, 请继续录入!"));
        EXPECT_EQ(messages.last().caption, QStringLiteral("录入错误"));
        EXPECT_EQ(messages.last().icon, MessageIcon::Warning);
        EXPECT_EQ(f.focusWidget(), f.name);
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.DataSet()->state(), DataSetState::Insert);  // the row stays on screen

        // The code emptied too: the first box in creation order is named.
        messages.clear();
        replaceText(f.keyBox(), QString());
        f.okButton()->click();
        EXPECT_EQ(messages.last().text, QStringLiteral("'编号'未录入, 请继续录入!"));
        EXPECT_EQ(f.focusWidget(), f.keyBox());
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(storedRows(QStringLiteral("select ID from KH")).isEmpty());
}

// Only the name is typed; ID 1 and code "0001" come from the new-row defaults. The empty money
// fields QMJE and YXJE are stored as 0. Applied, afterApply and the Result accessors still report
// the saved row after the dialog has closed.
TEST_F(ComEditTest, SavingFillsEmptyNumbersWithZeroAndRecordsTheResults)
{
    KhEdit form(context);
    const int result = run(form, QStringLiteral("A"), [&](KhEdit &f) {
        typeText(f.name, QStringLiteral("东方酒楼"));
        f.okButton()->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(form.Applied());
    EXPECT_EQ(form.afterApply, 1);
    EXPECT_EQ(form.ResultID().toLongLong(), 1);
    EXPECT_EQ(form.ResultCode(), QStringLiteral("0001"));
    EXPECT_EQ(form.ResultName(), QStringLiteral("东方酒楼"));
    const auto rows = storedRows(QStringLiteral("select ID, BH, MC, QMJE, YXJE from KH"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("0001"));
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("东方酒楼"));
    EXPECT_FALSE(rows[0][3].isNull());
    EXPECT_EQ(rows[0][3].toDouble(), 0.0);
    EXPECT_EQ(rows[0][4].toDouble(), 0.0);
}

TEST_F(ComEditTest, ACodeUsedByAnotherRowIsRefused)
{
    addCustomer(7, QStringLiteral("0007"), QStringLiteral("老客户"));
    KhEdit form(context);
    run(form, QStringLiteral("A"), [&](KhEdit &f) {
        replaceText(f.keyBox(), QStringLiteral("0007"));
        typeText(f.name, QStringLiteral("新客户"));
        f.okButton()->click();
        // Comparing the whole list proves the duplicate warning was the only message shown.
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("编号不能重复，请重新输入！")});
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.DataSet()->state(), DataSetState::Insert);

        // Another code goes through; the row's own code is no duplicate when it is modified.
        replaceText(f.keyBox(), QStringLiteral("0008"));
        f.okButton()->click();
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_EQ(storedRows(QStringLiteral("select BH from KH order by ID")).size(), 2);

    KhEdit modify(context);
    // Positions kh on the existing row for mode "M". Keeping its own code "0007" must not count as
    // a duplicate, so no message at all may appear.
    ASSERT_TRUE(kh->locate(QStringLiteral("BH"), QStringLiteral("0007")));
    messages.clear();
    const int result = run(modify, QStringLiteral("M"), [&](KhEdit &f) {
        replaceText(f.name, QStringLiteral("老客户二"));
        f.okButton()->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(messages.requests().isEmpty());
    EXPECT_EQ(storedRows(QStringLiteral("select MC from KH where ID = 7"))[0][0].toString(),
              QStringLiteral("老客户二"));
}

TEST_F(ComEditTest, AddAgainSavesAndStartsAFreshRowWithoutClosing)
{
    KhEdit form(context);
    run(form, QStringLiteral("A"), [&](KhEdit &f) {
        typeText(f.name, QStringLiteral("甲"));
        f.insertButton()->click();
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.DataSet()->state(), DataSetState::Insert);
        EXPECT_EQ(f.DataSet()->value(QStringLiteral("ID")).toLongLong(), 2);
        EXPECT_EQ(f.keyBox()->text(), QStringLiteral("0002"));
        EXPECT_EQ(f.name->text(), QString());
        EXPECT_EQ(f.focusWidget(), f.keyBox());
        EXPECT_EQ(f.pageControl()->currentIndex(), 0);
        typeText(f.name, QStringLiteral("乙"));
        f.okButton()->click();
    });
    const auto rows = storedRows(QStringLiteral("select ID, BH, MC from KH order by ID"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1][1].toString(), QStringLiteral("0002"));
    EXPECT_EQ(rows[1][2].toString(), QStringLiteral("乙"));
}

// The window has already given its new row ID 1. addCustomer then stores another row with ID 1, so
// the server refuses the window's post. Applied stays false, and the typed name and the pending
// change remain.
TEST_F(ComEditTest, ASaveTheServerRefusesKeepsTheRowOnScreen)
{
    KhEdit form(context);
    run(form, QStringLiteral("A"), [&](KhEdit &f) {
        typeText(f.name, QStringLiteral("甲"));
        // Another workstation saves a row with the same new ID first.
        addCustomer(1, QStringLiteral("0001"), QStringLiteral("别处"));
        f.okButton()->click();
        EXPECT_TRUE(f.isVisible());
        EXPECT_FALSE(f.Applied());
        EXPECT_TRUE(f.DataSet()->hasChanges());
        EXPECT_EQ(f.name->text(), QStringLiteral("甲"));
    });
    // Closing without saving throws the row away.
    EXPECT_FALSE(kh->hasChanges());
    EXPECT_EQ(storedRows(QStringLiteral("select MC from KH"))[0][0].toString(), QStringLiteral("别处"));
}

// With Cancel, the cursor stays on row 0 with the change pending, and the later OK saves it. With
// No, the change is dropped and the cursor moves to row 1. With Yes, it is saved once (afterApply
// 1) before moving. So ID 1 ends as "改" for Cancel and Yes and as "甲" for No.
TEST_F(ComEditTest, LeavingAChangedRowAsksWhetherToSave)
{
    struct Case {
        MessageButton answer;
        int row;
        const char *stored;
        bool pending;
    };
    const Case cases[] = {
        {MessageButton::Cancel, 0, "甲", true},
        {MessageButton::No, 1, "甲", false},
        {MessageButton::Yes, 1, "改", false},
    };
    addCustomer(1, QStringLiteral("0001"), QStringLiteral("甲"));
    addCustomer(2, QStringLiteral("0002"), QStringLiteral("乙"));
    addCustomer(3, QStringLiteral("0003"), QStringLiteral("丙"));
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        // Reopening puts every case back on row 0 with the server's current rows, after the
        // previous case restored the name.
        kh->close();
        kh->open();
        messages.clear();
        // One answer is scripted per case. unscriptedQuestions being 0 afterwards shows the final
        // OK never asked a second question.
        messages.script(c.answer);
        KhEdit form(context);
        run(form, QStringLiteral("M"), [&](KhEdit &f) {
            replaceText(f.name, QStringLiteral("改"));
            f.nextButton()->click();
            EXPECT_EQ(messages.last().text, QStringLiteral("是否保存对当前资料的修改?"));
            EXPECT_EQ(messages.last().caption, QStringLiteral("资料保存"));
            EXPECT_EQ(messages.last().buttons, MessageButton::Yes | MessageButton::No | MessageButton::Cancel);
            EXPECT_EQ(f.DataSet()->recNo(), c.row);
            EXPECT_EQ(f.DataSet()->hasChanges(), c.pending);
            EXPECT_EQ(f.afterApply, c.answer == MessageButton::Yes ? 1 : 0);
            f.okButton()->click();  // "确定" with a pending change saves it
        });
        EXPECT_EQ(messages.unscriptedQuestions(), 0);
        const auto stored = storedRows(QStringLiteral("select MC from KH where ID = 1"));
        EXPECT_EQ(stored[0][0].toString(), c.answer == MessageButton::No ? QStringLiteral("甲") : QStringLiteral("改"));
        // Put the name back for the next case.
        connection->execute(QStringLiteral("pTmp"), QStringLiteral("update KH set MC = '甲' where ID = 1"));
        (void)c.stored;
    }
}

// Two rows: after moving onto the last row, next is disabled and prior enabled; back on the first
// row, prior is disabled. Reaching an end shows no message.
TEST_F(ComEditTest, PreviousAndNextStopAtTheEnds)
{
    addCustomer(1, QStringLiteral("0001"), QStringLiteral("甲"));
    addCustomer(2, QStringLiteral("0002"), QStringLiteral("乙"));
    kh->open();
    KhEdit form(context);
    run(form, QStringLiteral("M"), [&](KhEdit &f) {
        f.nextButton()->click();
        EXPECT_EQ(f.name->text(), QStringLiteral("乙"));
        f.nextButton()->click();  // on the last row
        EXPECT_FALSE(f.nextButton()->isEnabled());
        EXPECT_TRUE(f.priorButton()->isEnabled());
        f.priorButton()->click();
        EXPECT_EQ(f.name->text(), QStringLiteral("甲"));
        EXPECT_TRUE(f.nextButton()->isEnabled());
        f.priorButton()->click();
        EXPECT_FALSE(f.priorButton()->isEnabled());
        EXPECT_TRUE(messages.requests().isEmpty());
    });
}

// Return moves focus forward in creation order, and Shift+Return moves it back. Ctrl+PageDown and
// Ctrl+PageUp change the current row. Nothing was edited before the moves, so no save question
// blocks them.
TEST_F(ComEditTest, KeysMoveBetweenBoxesAndRowsAndCtrlKeysAreSwallowed)
{
    addCustomer(1, QStringLiteral("0001"), QStringLiteral("甲"));
    addCustomer(2, QStringLiteral("0002"), QStringLiteral("乙"));
    kh->open();
    KhEdit form(context);
    run(form, QStringLiteral("M"), [&](KhEdit &f) {
        ASSERT_EQ(f.focusWidget(), f.keyBox());
        QTest::keyClick(f.keyBox(), Qt::Key_Return);
        EXPECT_EQ(f.focusWidget(), f.name);
        QTest::keyClick(f.name, Qt::Key_Return);
        EXPECT_EQ(f.focusWidget(), f.balance);
        QTest::keyClick(f.balance, Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_EQ(f.focusWidget(), f.name);

        // Ctrl+K would cut the rest of the line in a line edit; the window swallows it.
        f.name->setCursorPosition(0);
        QTest::keyClick(f.name, Qt::Key_K, Qt::ControlModifier);
        EXPECT_EQ(f.name->text(), QStringLiteral("甲"));
        // Select all and copy still work as in every text box.
        QTest::keyClick(f.name, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(f.name->selectedText(), QStringLiteral("甲"));

        QTest::keyClick(f.name, Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(f.DataSet()->recNo(), 1);
        EXPECT_EQ(f.name->text(), QStringLiteral("乙"));
        QTest::keyClick(f.name, Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(f.DataSet()->recNo(), 0);
    });
}

// listPosts counts the list's own afterPost handler. While the window is up, its own handler
// replaces it, so a post inside the window leaves the count at 0. Escape rejects and drops even
// the posted change, and afterwards a plain edit and post reach the list's handler again.
TEST_F(ComEditTest, CancelDiscardsEverythingAndGivesTheListItsHandlersBack)
{
    addCustomer(1, QStringLiteral("0001"), QStringLiteral("甲"));
    kh->open();
    int listPosts = 0;
    kh->events().afterPost = [&listPosts](ClientDataSet &) { ++listPosts; };
    KhEdit form(context);
    const int result = run(form, QStringLiteral("M"), [&](KhEdit &f) {
        replaceText(f.name, QStringLiteral("改"));
        f.DataSet()->post();  // the window's handler, not the list's
        EXPECT_EQ(listPosts, 0);
        QTest::keyClick(f.name, Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(kh->hasChanges());
    EXPECT_EQ(kh->asString(QStringLiteral("MC")), QStringLiteral("甲"));
    kh->edit();
    kh->post();
    EXPECT_EQ(listPosts, 1);
}

TEST_F(ComEditTest, OldValuesAreTheRowAsEditingBegan)
{
    addCustomer(1, QStringLiteral("0001"), QStringLiteral("甲"));
    kh->open();
    KhEdit form(context);
    run(form, QStringLiteral("M"), [&](KhEdit &f) {
        replaceText(f.name, QStringLiteral("改"));
        // replaceText already writes into the dataset field, so OldValue must come from the row as
        // it was when editing began.
        EXPECT_EQ(f.OldValue(QStringLiteral("MC")).toString(), QStringLiteral("甲"));
        EXPECT_EQ(f.DataSet()->asString(QStringLiteral("MC")), QStringLiteral("改"));
    });
}

TEST_F(ComEditTest, AClosedDatasetIsOpenedForTheWindow)
{
    addCustomer(1, QStringLiteral("0001"), QStringLiteral("甲"));
    ASSERT_FALSE(kh->isActive());
    KhEdit form(context);
    run(form, QStringLiteral("M"), [&](KhEdit &f) {
        // WasOpen reports the dataset's state from before the window opened it to show the row.
        EXPECT_FALSE(f.WasOpen());
        EXPECT_TRUE(f.DataSet()->isActive());
        EXPECT_EQ(f.name->text(), QStringLiteral("甲"));
    });
}

// A window with a picker box (a button edit) and a lookup combo box.
class PickerEdit : public KhEdit {
public:
    // Two boxes are added after KhEdit's own, so they come last in creation order. picks counts
    // each pickerRequested signal.
    explicit PickerEdit(UiContext &context) : KhEdit(context)
    {
        picker = addField(QStringLiteral("备注"), new ButtonEdit, QStringLiteral("S1"));
        connect(picker, &ButtonEdit::pickerRequested, this, [this] { ++picks; });
        region = new DbComboBox;
        region->addItem(QStringLiteral("华东"), 1);
        addField(QStringLiteral("地区"), region, QStringLiteral("DQID"));
    }
    ButtonEdit *picker;
    DbComboBox *region;
    int picks = 0;
};

// run is not used because the step needs PickerEdit's members. F4 and Alt+Down each request the
// picker once, giving 2. F4 on a plain line edit adds nothing, and F4 on the combo box opens its
// list.
TEST_F(ComEditTest, F4OpensThePickerOfAButtonEditAndDropsAComboBoxDown)
{
    addCustomer(1, QStringLiteral("0001"), QStringLiteral("甲"));
    kh->open();
    PickerEdit form(context);
    form.setDataSet(kh.get());
    form.setMode(QStringLiteral("M"));
    windows.script([&](QDialog &) {
        QTest::keyClick(form.picker, Qt::Key_F4);
        QTest::keyClick(form.picker, Qt::Key_Down, Qt::AltModifier);
        EXPECT_EQ(form.picks, 2);
        QTest::keyClick(form.name, Qt::Key_F4);  // a box without a picker: nothing
        EXPECT_EQ(form.picks, 2);
        QTest::keyClick(form.region, Qt::Key_F4);
        EXPECT_TRUE(form.region->view()->isVisible());
        // Closes the popup before the step ends and the dialog closes.
        form.region->hidePopup();
        // The added picker box also gets the flat control style.
        EXPECT_TRUE(isFlatStyled(form.picker));
    });
    windows.exec(form);
}

}  // namespace
