// The boxes QtMessages builds for a request: caption, icon, buttons with the captions of a
// Chinese Windows, default and escape buttons.
#include "client/framework/qt_messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace zq::client {
namespace {

struct BoxCase {
    const char *name;
    // The request is built in field order: text, caption, icon, buttons, default button, then a
    // flag.
    MessageRequest request;
    QMessageBox::Icon icon;
    QStringList buttonTexts;  // in the order a Windows box shows them
    QString defaultText;
    QString escapeText;  // empty: Esc does not close the box
};

QStringList sortedTexts(const QMessageBox &box)
{
    QStringList texts;
    for (QAbstractButton *b : box.buttons())
        texts << b->text();
    texts.sort();
    return texts;
}

TEST(QtMessagesTest, BuildsTheBoxTheRequestDescribes)
{
    using B = MessageButton;
    // A default of NoButton, or one that is not among the buttons, falls to the leftmost button.
    // Esc is bound to Cancel when present, to Ok in a lone-Ok box, and to nothing otherwise.
    const BoxCase cases[] = {
        {"error box",
         {QStringLiteral("没有设置数据集！"), QStringLiteral("出错提示"), MessageIcon::Critical, B::Ok, B::NoButton,
          false},
         QMessageBox::Critical,
         {QStringLiteral("确定")},
         QStringLiteral("确定"),
         QStringLiteral("确定")},
        {"delete question, No default",
         {QStringLiteral("确定要删除此项资料吗?"), QStringLiteral("资料删除"), MessageIcon::Question, B::Yes | B::No,
          B::No, false},
         QMessageBox::Question,
         {QStringLiteral("是(&Y)"), QStringLiteral("否(&N)")},
         QStringLiteral("否(&N)"),
         QString()},
        {"yes no cancel, leftmost default",
         {QStringLiteral("保存吗?"), QStringLiteral("提示"), MessageIcon::Warning, B::Yes | B::No | B::Cancel,
          B::NoButton, false},
         QMessageBox::Warning,
         {QStringLiteral("是(&Y)"), QStringLiteral("否(&N)"), QStringLiteral("取消")},
         QStringLiteral("是(&Y)"),
         QStringLiteral("取消")},
        {"abort retry ignore",
         {QStringLiteral("打印机没有响应"), QStringLiteral("打印"), MessageIcon::Information,
          B::Abort | B::Retry | B::Ignore, B::Retry, true},
         QMessageBox::Information,
         {QStringLiteral("中止(&A)"), QStringLiteral("重试(&R)"), QStringLiteral("忽略(&I)")},
         QStringLiteral("重试(&R)"),
         QString()},
        {"default not among the buttons",
         {QStringLiteral("继续?"), QStringLiteral("提示"), MessageIcon::None, B::Ok | B::Cancel, B::Yes, false},
         QMessageBox::NoIcon,
         {QStringLiteral("确定"), QStringLiteral("取消")},
         QStringLiteral("确定"),
         QStringLiteral("取消")},
    };
    for (const BoxCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QMessageBox> box = QtMessages::buildBox(c.request);
        EXPECT_EQ(box->windowTitle(), c.request.caption);
        EXPECT_EQ(box->text(), c.request.text);
        EXPECT_EQ(box->icon(), c.icon);
        QStringList expected = c.buttonTexts;
        expected.sort();
        EXPECT_EQ(sortedTexts(*box), expected);
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->defaultButton()->text(), c.defaultText);
        // A missing escape button is compared as an empty string.
        EXPECT_EQ(box->escapeButton() ? box->escapeButton()->text() : QString(), c.escapeText);
        // Every button maps back to the request's button with its caption.
        for (QAbstractButton *b : box->buttons()) {
            // buttonOf must give back a flag the request asked for, and buttonText must reproduce
            // that button's caption.
            const MessageButton mapped = QtMessages::buttonOf(*box, b);
            EXPECT_TRUE(c.request.buttons.testFlag(mapped)) << b->text().toStdString();
            EXPECT_EQ(QtMessages::buttonText(mapped), b->text());
        }
    }
}

TEST(QtMessagesTest, CaptionlessBoxTakesTheProgramsName)
{
    // The display name is saved and restored, so later tests see it unchanged.
    const QString previous = QApplication::applicationDisplayName();
    QApplication::setApplicationDisplayName(QStringLiteral("餐饮管理系统"));
    MessageRequest request;
    request.text = QStringLiteral("没有数据,不能导出！");
    const std::unique_ptr<QMessageBox> box = QtMessages::buildBox(request);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("餐饮管理系统"));
    QApplication::setApplicationDisplayName(previous);
}

TEST(QtMessagesTest, MessageTextIsNeverRichText)
{
    MessageRequest request;
    request.text = QStringLiteral("<b>品名</b> 不能为空");
    const std::unique_ptr<QMessageBox> box = QtMessages::buildBox(request);
    // Plain text means the tags are shown literally rather than rendered.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
}

TEST(QtMessagesTest, RequestWithoutButtonsStillHasOk)
{
    MessageRequest request;
    request.text = QStringLiteral("完成");
    // An empty button set still produces a single Ok button.
    request.buttons = MessageButtons();
    const std::unique_ptr<QMessageBox> box = QtMessages::buildBox(request);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(QtMessages::buttonOf(*box, box->buttons().constFirst()), MessageButton::Ok);
}

}  // namespace
}  // namespace zq::client
