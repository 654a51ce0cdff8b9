/*
 * Tests the recorder of message-box requests. The information, warning, error and question helpers
 * each add one MessageRequest with its text, caption, icon and buttons. Questions take their
 * answers in order from a queue that script() fills. Counters note questions with no scripted
 * answer, answers that are not on the box, and answers left unused. The last test checks
 * effectiveDefaultButton, which picks the button a box answers with when no default is given.
 */
#include "client/data/messages.h"

#include <gtest/gtest.h>

using namespace zq::client;
using B = MessageButton;

TEST(MessageRecorder, RecordsEveryBoxInOrderWithWhatTheHelpersAsk)
{
    MessageRecorder rec;
    rec.information(QStringLiteral("保存成功！"), QStringLiteral("提示"));
    rec.warning(QStringLiteral("请选择餐台！"));
    rec.error(QStringLiteral("保存失败！"), QStringLiteral("错误"));
    // One answer is queued before the question, so the question returns it and unscriptedQuestions
    // stays at zero.
    rec.script(B::Yes);
    EXPECT_EQ(rec.question(QStringLiteral("确定要赠送吗？"), QStringLiteral("询问")), B::Yes);

    // Four requests, not five: script() queues an answer and adds no box.
    ASSERT_EQ(rec.requests().size(), 4);
    EXPECT_EQ(rec.texts(),
              (QStringList{QStringLiteral("保存成功！"), QStringLiteral("请选择餐台！"), QStringLiteral("保存失败！"),
                           QStringLiteral("确定要赠送吗？")}));

    struct Expected {
        const char16_t *caption;
        MessageIcon icon;
        MessageButtons buttons;
    };
    // Rows follow the four calls above in order. The caption that warning left out comes back as
    // an empty string, and only the question box has Yes|No while the other three have Ok alone.
    const Expected expected[] = {
        {u"提示", MessageIcon::Information, B::Ok},
        {u"", MessageIcon::Warning, B::Ok},
        {u"错误", MessageIcon::Critical, B::Ok},
        {u"询问", MessageIcon::Question, B::Yes | B::No},
    };
    for (int i = 0; i < 4; ++i) {
        const MessageRequest &r = rec.requests()[i];
        EXPECT_EQ(r.caption, QString::fromUtf16(expected[i].caption)) << i;
        EXPECT_EQ(r.icon, expected[i].icon) << i;
        EXPECT_EQ(r.buttons, expected[i].buttons) << i;
        // None of the helpers asks for a beep; the beep test below reaches the flag through show()
        // directly.
        EXPECT_FALSE(r.beep) << i;
    }
    EXPECT_EQ(rec.last().text, QStringLiteral("确定要赠送吗？"));
    EXPECT_EQ(rec.unscriptedQuestions(), 0);
    EXPECT_EQ(rec.wrongAnswers(), 0);
    // All three counters stay at zero: the single scripted Yes was used by a question whose box
    // holds Yes.
    EXPECT_EQ(rec.unusedAnswers(), 0);
}

TEST(MessageRecorder, AnswersQuestionsFromTheScriptInOrder)
{
    MessageRecorder rec;
    rec.script({B::No, B::Yes, B::Cancel});
    EXPECT_EQ(rec.question(QStringLiteral("a")), B::No);
    EXPECT_EQ(rec.question(QStringLiteral("b")), B::Yes);
    // The third box is Ok|Cancel, so the scripted Cancel is on it and is returned unchanged.
    EXPECT_EQ(rec.question(QStringLiteral("c"), {}, B::Ok | B::Cancel), B::Cancel);
    EXPECT_EQ(rec.unusedAnswers(), 0);
    EXPECT_EQ(rec.unscriptedQuestions(), 0);
}

TEST(MessageRecorder, OneButtonBoxesDoNotUseTheScript)
{
    MessageRecorder rec;
    // information and error have one button each, so the queued No is not used by them and still
    // counts as unused until the question below takes it.
    rec.script(B::No);
    rec.information(QStringLiteral("x"));
    rec.error(QStringLiteral("y"));
    EXPECT_EQ(rec.unusedAnswers(), 1);
    EXPECT_EQ(rec.question(QStringLiteral("z")), B::No);
    EXPECT_EQ(rec.unscriptedQuestions(), 0);
}

TEST(MessageRecorder, UnscriptedQuestionsGetTheDefaultButtonAndAreNoted)
{
    struct Case {
        MessageButtons buttons;
        MessageButton defaultButton;
        MessageButton expected;
    };
    // With no default, or with a default that is not on the box, the answer is the first button in
    // the box's order: Yes before No, Ok before Cancel, Abort before Retry, Retry before Cancel.
    const Case cases[] = {
        {B::Yes | B::No, B::NoButton, B::Yes},
        {B::Yes | B::No, B::No, B::No},
        {B::Ok | B::Cancel, B::NoButton, B::Ok},
        {B::Ok | B::Cancel, B::Cancel, B::Cancel},
        {B::Yes | B::No, B::Retry, B::Yes},  // a default not on the box does not count
        {B::Abort | B::Retry | B::Ignore, B::NoButton, B::Abort},
        {B::Retry | B::Cancel, B::NoButton, B::Retry},
        {B::Yes | B::No | B::Cancel, B::Cancel, B::Cancel},
    };
    MessageRecorder rec;
    int n = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(rec.question(QStringLiteral("q"), {}, c.buttons, c.defaultButton), c.expected) << n;
        // Every case is unscripted, so the count grows by one with each question; after the third
        // case it reads 3.
        EXPECT_EQ(rec.unscriptedQuestions(), ++n);
    }
}

TEST(MessageRecorder, AnAnswerNotOnTheBoxIsNotedAndTheDefaultGiven)
{
    MessageRecorder rec;
    rec.script({B::Retry, B::No});
    // Retry is not on a Yes|No box, so the recorder gives the default No and counts one wrong
    // answer.
    EXPECT_EQ(rec.question(QStringLiteral("a"), {}, B::Yes | B::No, B::No), B::No);
    EXPECT_EQ(rec.wrongAnswers(), 1);
    // The wrong answer was used up; the next question takes the next one.
    EXPECT_EQ(rec.question(QStringLiteral("b")), B::No);
    // The second question uses the plain Yes|No box, so the queued No is valid and the wrong count
    // stays at one.
    EXPECT_EQ(rec.wrongAnswers(), 1);
    EXPECT_EQ(rec.unscriptedQuestions(), 0);
}

TEST(MessageRecorder, CountsBeepsOfBoxesAndStandaloneBeeps)
{
    MessageRecorder rec;
    rec.beep();
    MessageRequest loud;
    loud.text = QStringLiteral("单号格式错误！");
    loud.icon = MessageIcon::Warning;
    loud.beep = true;
    // loud leaves its buttons at their default, which counts as a plain Ok box, so show() returns
    // Ok; its beep flag adds one beep.
    EXPECT_EQ(rec.show(loud), B::Ok);
    rec.information(QStringLiteral("quiet"));
    rec.beep();
    // Three beeps come from the two standalone calls and the loud box, while the quiet box adds
    // none. Only the two boxes count as requests.
    EXPECT_EQ(rec.beeps(), 3);
    EXPECT_EQ(rec.requests().size(), 2);

    // clear() resets the beep count along with the requests.
    rec.clear();
    EXPECT_EQ(rec.beeps(), 0);
    EXPECT_TRUE(rec.requests().isEmpty());
}

TEST(Messages, EffectiveDefaultButtonFollowsTheOrderOnTheBox)
{
    MessageRequest r;
    r.buttons = B::No | B::Cancel;
    // With no default set, the first button in the box's order wins, and No comes before Cancel.
    EXPECT_EQ(effectiveDefaultButton(r), B::No);  // Cancel is always rightmost
    r.defaultButton = B::Cancel;
    EXPECT_EQ(effectiveDefaultButton(r), B::Cancel);
    // An empty button set counts as a plain Ok box, so the effective default is Ok.
    r.buttons = {};
    r.defaultButton = B::NoButton;
    EXPECT_EQ(effectiveDefaultButton(r), B::Ok);
}
