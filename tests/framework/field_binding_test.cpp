// Data-aware inputs over the demo members, served by the in-process server.
#include "client/framework/field_binding.h"

#include "client/data/client_dataset.h"
#include "client/data/formats.h"
#include "tests/support/server_fixture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zq::client;

namespace {

// What typing a text into a control amounts to (QTest::keyClicks knows only Latin-1 keys).
void typeText(QWidget *control, const QString &text)
{
    // Sending Qt::Key_unknown with the text attached lets the control take characters outside
    // Latin-1 as typed input rather than as a key code.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(control, &press);
}

// Each test gets a server with demo data and a logged-in connection. The VIP dataset is opened
// ordered by ID, so the current row starts at ID 1. Widgets are parented to window and tied to
// source.
class FieldBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        connection = fx.connectLoggedIn();
        ASSERT_TRUE(connection);
        vip = std::make_unique<ClientDataSet>(QStringLiteral("VIP"), connection.get(), QStringLiteral("pVIP"));
        vip->setCommandText(QStringLiteral("select * from VIP order by ID"));
        // The numeric display format lets the tests tell the shown text (with separators) apart
        // from the edit text a box holds.
        vip->setNumericDisplayFormat(QString::fromUtf16(kNumericDisplayFormat));
        vip->open();
        source = std::make_unique<DataSource>(vip.get());
    }

    // Reads the first column of the first row straight from the server, bypassing the dataset. A
    // failed fetch is reported as a non-fatal expectation, and both a failure and an empty result
    // give an empty QVariant.
    QVariant stored(const QString &statement)
    {
        auto reply = connection->fetch(QStringLiteral("pTmp"), statement);
        EXPECT_TRUE(reply.ok) << reply.error.toStdString();
        if (!reply.ok || reply.packet.rows.isEmpty())
            return {};
        return reply.packet.rows.first().first();
    }

    zq::test::ServerFixture fx{zq::test::FixtureOptions{.demoData = true}};
    std::unique_ptr<zq::ClientConnection> connection;
    std::unique_ptr<ClientDataSet> vip;
    std::unique_ptr<DataSource> source;  // goes before the dataset
    // Members are destroyed in reverse order, so window and its bound child widgets go first, then
    // source, then vip, then the connection and the fixture.
    QWidget window;
};

// The card numbers come from the demo rows in ID order. The binding also sets the box's maximum
// length (50 here) and makes it read-only while the dataset is closed.
TEST_F(FieldBindingTest, LineEditShowsTheCurrentRowAndFollowsScrolling)
{
    auto *card = new QLineEdit(&window);
    bindField(card, source.get(), QStringLiteral("VIPCardID"));
    EXPECT_EQ(card->text(), QStringLiteral("80010001"));
    vip->next();
    EXPECT_EQ(card->text(), QStringLiteral("80010002"));
    vip->last();
    EXPECT_EQ(card->text(), QStringLiteral("80010004"));
    EXPECT_FALSE(card->isReadOnly());
    EXPECT_EQ(card->maxLength(), 50);

    vip->close();
    EXPECT_EQ(card->text(), QString());
    EXPECT_TRUE(card->isReadOnly());
}

TEST_F(FieldBindingTest, TypingEditsTheRowAndTheChangeReachesTheServer)
{
    auto *name = new QLineEdit(&window);
    auto *other = new QLineEdit(&window);
    bindField(name, source.get(), QStringLiteral("VIPName"));
    // Two boxes on one field: the second shows the first one's edits without being typed into.
    bindField(other, source.get(), QStringLiteral("VIPName"));
    name->selectAll();
    // selectAll makes the first character replace the old name rather than join it.
    typeText(name, QStringLiteral("赵"));
    EXPECT_EQ(vip->state(), DataSetState::Edit);
    // The box keeps what was typed as the row goes into editing, so the next key adds to it.
    EXPECT_EQ(name->text(), QStringLiteral("赵"));
    typeText(name, QStringLiteral("六"));
    EXPECT_EQ(name->text(), QStringLiteral("赵六"));
    EXPECT_EQ(vip->asString(QStringLiteral("VIPName")), QStringLiteral("赵六"));
    EXPECT_EQ(name->text(), QStringLiteral("赵六")) << "the key that starts the edit stays in the box";
    EXPECT_EQ(other->text(), QStringLiteral("赵六"));  // the second box on the field follows
    typeText(name, QStringLiteral("一"));
    EXPECT_EQ(vip->asString(QStringLiteral("VIPName")), QStringLiteral("赵六一")) << "typing goes on after it";
    vip->post();
    // A result of 0 is required before the server is read back.
    ASSERT_EQ(vip->applyUpdates(0), 0);
    EXPECT_EQ(stored(QStringLiteral("select VIPName from VIP where ID = 1")).toString(), QStringLiteral("赵六一"));

    // An emptied box writes null, not an empty text.
    name->selectAll();
    // Delete on a fully selected box leaves it empty.
    QTest::keyClick(name, Qt::Key_Delete);
    EXPECT_TRUE(vip->isNull(QStringLiteral("VIPName")));
}

// Assistive tools and test robots set texts through the accessibility interface; pasting and
// code change them without a key either. Every way reaches the server.
TEST_F(FieldBindingTest, AValueChangedAnyWayIsWrittenAndStored)
{
    auto *name = new QLineEdit(&window);
    auto *points = new QLineEdit(&window);
    auto *closed = new QCheckBox(&window);
    auto *type = new QComboBox(&window);
    type->addItems({QStringLiteral("折扣卡"), QStringLiteral("积分卡"), QStringLiteral("面值卡")});
    bindField(name, source.get(), QStringLiteral("VIPName"));
    bindField(points, source.get(), QStringLiteral("iBPile"));
    bindField(closed, source.get(), QStringLiteral("IsClose"));
    bindField(type, source.get(), QStringLiteral("cCardType"));
    window.show();

    // Returns null when the widget has no accessible interface or that interface cannot edit text;
    // the first case asserts on this before using it.
    const auto editable = [](QWidget *w) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        return a ? a->editableTextInterface() : nullptr;
    };
    // The cases run in order on the same row, each building on the last. The "accessible insert"
    // case appends "甲" to "读屏", and inserts "1" in front of "7" to give "17".
    const struct {
        const char *way;
        std::function<void()> change;
        const char *name;
        const char *points;
    } cases[] = {
        {"accessible editable text",
         [&] {
             ASSERT_NE(editable(name), nullptr);
             editable(name)->replaceText(0, int(name->text().size()), QStringLiteral("无障碍"));
             editable(points)->replaceText(0, int(points->text().size()), QStringLiteral("12.5"));
         },
         "无障碍", "12.5"},
        {"accessible value",
         [&] {
             QAccessible::queryAccessibleInterface(name)->setText(QAccessible::Value, QStringLiteral("读屏"));
             QAccessible::queryAccessibleInterface(points)->setText(QAccessible::Value, QStringLiteral("7"));
         },
         "读屏", "7"},
        {"accessible insert",
         [&] {
             editable(name)->insertText(int(name->text().size()), QStringLiteral("甲"));
             editable(points)->insertText(0, QStringLiteral("1"));
         },
         "读屏甲", "17"},
        {"pasted",
         [&] {
             QGuiApplication::clipboard()->setText(QStringLiteral("粘贴"));
             name->selectAll();
             name->paste();
             QGuiApplication::clipboard()->setText(QStringLiteral("30"));
             points->selectAll();
             points->paste();
         },
         "粘贴", "30"},
        {"code",
         [&] {
             name->setText(QStringLiteral("程序"));
             points->setText(QStringLiteral("0.25"));
         },
         "程序", "0.25"},
    };
    // The previous pass posted the row, so each change has to put the dataset back into Edit on
    // its own.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.way);
        c.change();
        EXPECT_EQ(vip->state(), DataSetState::Edit);
        vip->post();
        ASSERT_EQ(vip->applyUpdates(0), 0);
        EXPECT_EQ(stored(QStringLiteral("select VIPName from VIP where ID = 1")).toString(), QString::fromUtf8(c.name));
        // Points are compared as numbers via strtod, so "0.25" matches 0.25 however the server
        // spells it.
        EXPECT_EQ(stored(QStringLiteral("select iBPile from VIP where ID = 1")).toDouble(),
                  std::strtod(c.points, nullptr));
    }

    // A check box ticked through its accessible action, and a list entry chosen by code.
    QAccessibleInterface *tick = QAccessible::queryAccessibleInterface(closed);
    ASSERT_NE(tick->actionInterface(), nullptr);
    // The stored value is checked as true afterwards, so the toggle has to write through the
    // binding and not only tick the box.
    tick->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // Index 2 is "面值卡".
    type->setCurrentIndex(2);
    vip->post();
    ASSERT_EQ(vip->applyUpdates(0), 0);
    EXPECT_TRUE(stored(QStringLiteral("select IsClose from VIP where ID = 1")).toBool());
    EXPECT_EQ(stored(QStringLiteral("select cCardType from VIP where ID = 1")).toString(), QStringLiteral("面值卡"));

    // Refilling a list around its entry writes nothing; neither does a text set to what the row
    // already holds.
    type->clear();
    // After the refill, "面值卡" sits at index 1. "程序" is what the row already holds from the "code"
    // case, so neither step may start an edit.
    type->addItems({QStringLiteral("折扣卡"), QStringLiteral("面值卡")});
    name->setText(QStringLiteral("程序"));
    EXPECT_EQ(vip->state(), DataSetState::Browse);
    EXPECT_FALSE(vip->hasChanges());
}

TEST_F(FieldBindingTest, NumbersShowInTheEditFormatAndHalfTypedNumbersAreHeld)
{
    auto *discount = new QLineEdit(&window);
    bindField(discount, source.get(), QStringLiteral("iDiscount"));
    // 0.9 is the demo value of row ID 1.
    EXPECT_EQ(discount->text(), QStringLiteral("0.9"));
    vip->edit();
    vip->setValue(QStringLiteral("iDiscount"), 1234.5);
    EXPECT_EQ(discount->text(), QStringLiteral("1234.5"));  // no thousands separator to edit
    // displayText applies the numeric display format, while the box shows the plain edit text.
    EXPECT_EQ(vip->displayText(vip->recNo(), vip->fieldIndex(QStringLiteral("iDiscount"))), QStringLiteral("1,234.5"));

    discount->selectAll();
    QTest::keyClicks(discount, QStringLiteral("-"));
    // A lone "-" does not parse, so the row keeps its previous value until digits follow.
    EXPECT_EQ(vip->value(QStringLiteral("iDiscount")).toDouble(), 1234.5);  // "-" is not a number yet
    QTest::keyClicks(discount, QStringLiteral("2.50"));
    EXPECT_EQ(vip->value(QStringLiteral("iDiscount")).toDouble(), -2.5);
    EXPECT_EQ(discount->text(), QStringLiteral("-2.50"));  // the box keeps what is typed ...
    // Emitted directly, as losing focus would; the box is then rewritten from the stored value,
    // which drops the trailing zero.
    emit discount->editingFinished();
    EXPECT_EQ(discount->text(), QStringLiteral("-2.5"));  // ... until the user leaves it
}

TEST_F(FieldBindingTest, CheckBoxDateMemoAndComboBoxesShowAndWrite)
{
    auto *closed = new QCheckBox(&window);
    auto *begin = new QDateEdit(&window);
    auto *memo = new QPlainTextEdit(&window);
    auto *type = new QComboBox(&window);
    type->addItems({QStringLiteral("折扣卡"), QStringLiteral("积分卡"), QStringLiteral("面值卡")});
    auto *lookup = new QComboBox(&window);
    lookup->addItem(QStringLiteral("张伟"), 1);
    lookup->addItem(QStringLiteral("王芳"), 2);
    bindField(closed, source.get(), QStringLiteral("IsClose"));
    bindField(begin, source.get(), QStringLiteral("dBeginDate"));
    bindField(memo, source.get(), QStringLiteral("MemoText"));
    bindField(type, source.get(), QStringLiteral("cCardType"));
    // The items carry 1 and 2 as data. VIPID is expected to be 2 after index 1 is chosen, so the
    // item data is written, not its text.
    bindLookupField(lookup, source.get(), QStringLiteral("VIPID"));

    ASSERT_TRUE(vip->locate(QStringLiteral("ID"), 3));
    EXPECT_FALSE(closed->isChecked());
    EXPECT_EQ(begin->date(), QDate(2024, 1, 15));
    EXPECT_EQ(type->currentText(), QStringLiteral("积分卡"));
    EXPECT_EQ(lookup->currentIndex(), -1);  // VIPID is empty
    EXPECT_EQ(memo->toPlainText(), QString());

    closed->click();
    EXPECT_EQ(vip->state(), DataSetState::Edit);
    // The box shows what was chosen, also on the change that started the edit.
    EXPECT_TRUE(closed->isChecked());
    begin->setDate(QDate(2024, 2, 29));
    memo->setPlainText(QStringLiteral("常客"));
    type->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, so the test emits it the way a user choice would.
    emit type->activated(2);
    lookup->setCurrentIndex(1);
    emit lookup->activated(1);
    vip->post();
    ASSERT_EQ(vip->applyUpdates(0), 0);

    auto reply = connection->fetch(
        QStringLiteral("pTmp"),
        QStringLiteral("select IsClose, dBeginDate, MemoText, cCardType, VIPID from VIP where ID = 3"));
    ASSERT_TRUE(reply.ok) << reply.error.toStdString();
    const auto row = reply.packet.rows.first();
    EXPECT_TRUE(row.at(0).toBool());
    // Compared by prefix because the server's text for the value may carry a time part.
    EXPECT_TRUE(row.at(1).toString().startsWith(QStringLiteral("2024-02-29")));
    EXPECT_EQ(row.at(2).toString(), QStringLiteral("常客"));
    EXPECT_EQ(row.at(3).toString(), QStringLiteral("面值卡"));
    EXPECT_EQ(row.at(4).toInt(), 2);

    // A date box shows a null date as its blank minimum; choosing the blank writes null.
    vip->edit();
    // The minimum date is the box's blank entry. Choosing it must write null, and the box then
    // shows nothing but spaces at most.
    begin->setDate(begin->minimumDate());
    EXPECT_TRUE(vip->isNull(QStringLiteral("dBeginDate")));
    EXPECT_EQ(begin->text().trimmed(), QString());
}

// Row 3 holds 2024-01-15 with no time, so the time box starts at midnight.
TEST_F(FieldBindingTest, ATimeBoxChangesTheTimeOfADateAndTimeAndKeepsItsDate)
{
    auto *time = new QTimeEdit(&window);
    bindField(time, source.get(), QStringLiteral("dBeginDate"));
    ASSERT_TRUE(vip->locate(QStringLiteral("ID"), 3));
    EXPECT_EQ(time->time(), QTime(0, 0));

    time->setTime(QTime(18, 30, 5));
    EXPECT_EQ(vip->state(), DataSetState::Edit);
    // The date part stays and only the time is replaced: 2024-01-15 joined with 18:30:05.
    EXPECT_EQ(vip->asString(QStringLiteral("dBeginDate")), QStringLiteral("2024-01-15 18:30:05"));
    // What was written shows again as written.
    EXPECT_EQ(time->time(), QTime(18, 30, 5));
    vip->post();
    ASSERT_EQ(vip->applyUpdates(0), 0);
    EXPECT_EQ(stored(QStringLiteral("select dBeginDate from VIP where ID = 3")).toString(),
              QStringLiteral("2024-01-15 18:30:05"));

    // Without a date stored, the time goes on today's.
    vip->edit();
    vip->setValue(QStringLiteral("dBeginDate"), QVariant());
    // The field was just set to null, so the binding has to use the current date.
    time->setTime(QTime(9, 0));
    EXPECT_EQ(vip->asString(QStringLiteral("dBeginDate")),
              QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 09:00:00"));
    // Cancelling throws the edit away, so the dated-today value never reaches the server.
    vip->cancel();
}

TEST_F(FieldBindingTest, BindingsKnowTheirLabelAndTheirOrder)
{
    auto *first = new QLineEdit(&window);
    auto *second = new QLineEdit(&window);
    auto *label = new QLabel(QStringLiteral("会员卡号(&K)："), &window);
    label->setBuddy(second);
    bindField(second, source.get(), QStringLiteral("VIPCardID"));
    bindField(first, source.get(), QStringLiteral("VIPName"));
    // Bindings come back in the order they were made, not the order the widgets were created.
    // second was bound first, so it is at index 0.
    const auto bindings = FieldBinding::bindingsIn(&window);
    ASSERT_EQ(bindings.size(), 2);
    EXPECT_EQ(bindings.at(0)->widget(), second);
    // The buddy label's text "会员卡号(&K)：" loses its "&" and its trailing full-width colon. What is
    // left is used as the label and also set as the widget's accessible name.
    EXPECT_EQ(bindings.at(0)->label(), QStringLiteral("会员卡号(K)"));
    EXPECT_EQ(second->accessibleName(), QStringLiteral("会员卡号(K)"));
    EXPECT_EQ(bindings.at(1)->label(), QStringLiteral("VIPName"));  // no label: the field's name
    // of() returns the same binding object that the list holds for that widget.
    EXPECT_EQ(FieldBinding::of(first), bindings.at(1));
}

TEST_F(FieldBindingTest, ButtonEditOpensItsPickerByButtonAndDoubleClick)
{
    ButtonEdit edit(&window);
    EXPECT_FALSE(edit.hasPicker());
    // The spy's connection to pickerRequested is what makes hasPicker turn true.
    QSignalSpy picked(&edit, &ButtonEdit::pickerRequested);
    EXPECT_TRUE(edit.hasPicker());
    auto *button = edit.findChild<QToolButton *>();
    ASSERT_NE(button, nullptr);
    button->click();
    QTest::mouseDClick(&edit, Qt::LeftButton);
    // The tool button and a double-click on the box each request the picker once.
    EXPECT_EQ(picked.count(), 2);
}

}  // namespace
