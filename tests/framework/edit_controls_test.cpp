// The numeric key filter and the styling of edit windows' inputs.
#include "client/framework/control_style.h"
#include "client/framework/field_binding.h"
#include "client/framework/numeric_filter.h"

#include "client/data/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace zq::client;

namespace {

// Each case gets a fresh box and recorder, so text and beeps never carry over between cases. For
// "1a2", the 1 and 2 go in and the "a" is refused with one beep, leaving "12". For "x,y 7", x,
// comma, y and space are refused, which gives four beeps and leaves "7".
TEST(NumericKeyFilter, LetsDigitsSignPointAndBackspaceThroughAndBeepsOnTheRest)
{
    struct Case {
        const char *typed;
        const char *shown;
        int beeps;
    };
    const Case cases[] = {
        {"12.5", "12.5", 0},
        {"-3", "-3", 0},
        {"1a2", "12", 1},
        {"x,y 7", "7", 4},  // the thousands separator is refused too
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        MessageRecorder messages;
        QLineEdit box;
        installNumericKeyFilter(&box, messages);
        QTest::keyClicks(&box, QString::fromLatin1(c.typed));
        EXPECT_EQ(box.text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(messages.beeps(), c.beeps);
        // Refused keys are answered only with a beep and must never raise a message request.
        EXPECT_TRUE(messages.requests().isEmpty());
    }
}

TEST(NumericKeyFilter, KeysThatTypeNothingPassSilently)
{
    MessageRecorder messages;
    QLineEdit box;
    installNumericKeyFilter(&box, messages);
    QTest::keyClicks(&box, QStringLiteral("123"));
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Left);
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClick(&box, Qt::Key_Tab);
    // Backspace takes the 3 and leaves "12". Left, Return and Tab move the cursor or do nothing,
    // and Ctrl+A selects everything, so the selection equals the whole text. None of these keys
    // may beep.
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(box.text(), QStringLiteral("12"));
    EXPECT_EQ(box.selectedText(), QStringLiteral("12"));
    // Delete as X11 sends it, with the DEL character as its text: the digit after the cursor goes.
    QTest::keyClick(&box, Qt::Key_Home);
    // The event is built by hand because its text is a control character. The filter has to let it
    // through as an editing key rather than refuse it as a typed character.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"));
    QApplication::sendEvent(&box, &press);
    EXPECT_EQ(box.text(), QStringLiteral("2"));
    EXPECT_EQ(messages.beeps(), 0);
}

TEST(ControlStyle, EditControlsAreDrawnFlatAndBoundComboBoxesGetTheDropDownFill)
{
    for (const char *windowName : {"frmKhEdit", "frmItemEdit"}) {
        SCOPED_TRACE(windowName);
        // Only frmItemEdit skips the drop-down fill; frmKhEdit gets it.
        const bool fills = QByteArray(windowName) != "frmItemEdit";
        QDialog window;
        window.setObjectName(QString::fromLatin1(windowName));
        DataSource source;
        auto *edit = new QLineEdit(&window);
        auto *memo = new QPlainTextEdit(&window);
        auto *check = new QCheckBox(&window);
        auto *unit = new DbComboBox(&window);
        unit->setObjectName(QStringLiteral("DW"));
        bindField(unit, &source, QStringLiteral("DW"));
        auto *unbound = new DbComboBox(&window);
        auto *own = new DbComboBox(&window);
        bindField(own, &source, QStringLiteral("HouseID"));
        int ownCalls = 0;
        // This combo box already has its own drop-down handler. The style call must leave it in
        // place, so ownCalls reaches 1 and "HouseID" never shows up in filled.
        own->setDropDownHandler([&ownCalls](DbComboBox &) { ++ownCalls; });
        auto *button = new QWidget(&window);  // not an input

        QStringList filled;
        // The callback records the name of each combo box whose drop-down it fills, so filled
        // shows which boxes got the fill and how often.
        styleEditControls(&window, [&filled](DbComboBox &box) { filled << box.objectName(); });
        for (QWidget *w : {static_cast<QWidget *>(edit), static_cast<QWidget *>(memo), static_cast<QWidget *>(check),
                           static_cast<QWidget *>(unit), static_cast<QWidget *>(unbound)})
            EXPECT_TRUE(isFlatStyled(w)) << w->metaObject()->className();
        EXPECT_FALSE(isFlatStyled(button));

        // Only the bound box on a filling window gets a handler; the unbound box never gets one on
        // either window.
        EXPECT_EQ(unit->hasDropDownHandler(), fills);
        EXPECT_FALSE(unbound->hasDropDownHandler());
        // Opening the popup runs the handler, so "DW" is recorded once per filling window and
        // never for frmItemEdit.
        unit->showPopup();
        unit->hidePopup();
        own->showPopup();
        own->hidePopup();
        EXPECT_EQ(filled, fills ? QStringList{QStringLiteral("DW")} : QStringList{});
        EXPECT_EQ(ownCalls, 1);
    }
}

}  // namespace
