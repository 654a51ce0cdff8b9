/*
 * Shows a Messages request as a QMessageBox. kButtons maps each MessageButton to Qt's standard
 * button and also fixes the order in which buttons are added. buildBox assembles the box with
 * Chinese labels and with default and escape buttons. show runs the box modally and maps the
 * clicked button back through buttonOf; when no button was clicked it falls back to the escape
 * button, then to the request's default.
 */
#include "client/framework/qt_messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace zq::client {
namespace {

struct ButtonMapping {
    MessageButton button;
    QMessageBox::StandardButton standard;
};

// In the order a Windows box lays its buttons out, so that a box made here lists them the same way.
constexpr ButtonMapping kButtons[] = {
    {MessageButton::Ok, QMessageBox::Ok},         {MessageButton::Abort, QMessageBox::Abort},
    {MessageButton::Retry, QMessageBox::Retry},   {MessageButton::Ignore, QMessageBox::Ignore},
    {MessageButton::Yes, QMessageBox::Yes},       {MessageButton::No, QMessageBox::No},
    {MessageButton::Cancel, QMessageBox::Cancel},
};

// A value outside the enum falls through to no icon.
QMessageBox::Icon iconOf(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::None:
        return QMessageBox::NoIcon;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Linear search of kButtons. A button not in the table, such as NoButton, gives
// QMessageBox::NoButton; box->button then finds nothing, and buildBox sets no default.
QMessageBox::StandardButton standardOf(MessageButton button)
{
    for (const ButtonMapping &m : kButtons)
        if (m.button == button)
            return m.standard;
    return QMessageBox::NoButton;
}

}  // namespace

// Ok and Cancel are the only labels without a "&" mnemonic. NoButton gives an empty string.
QString QtMessages::buttonText(MessageButton button)
{
    switch (button) {
    case MessageButton::Ok:
        return QStringLiteral("确定");
    case MessageButton::Cancel:
        return QStringLiteral("取消");
    case MessageButton::Yes:
        return QStringLiteral("是(&Y)");
    case MessageButton::No:
        return QStringLiteral("否(&N)");
    case MessageButton::Retry:
        return QStringLiteral("重试(&R)");
    case MessageButton::Ignore:
        return QStringLiteral("忽略(&I)");
    case MessageButton::Abort:
        return QStringLiteral("中止(&A)");
    case MessageButton::NoButton:
        break;
    }
    return {};
}

std::unique_ptr<QMessageBox> QtMessages::buildBox(const MessageRequest &request, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(request.caption.isEmpty() ? QApplication::applicationDisplayName() : request.caption);
    box->setIcon(iconOf(request.icon));
    box->setText(request.text);
    // Message texts are plain; a "<" in a name must not turn the box into rich text.
    box->setTextFormat(Qt::PlainText);
    // A request without buttons still needs a way to close its box, as a Windows box has.
    const MessageButtons buttons =
        request.buttons == MessageButtons() ? MessageButtons(MessageButton::Ok) : request.buttons;
    for (const ButtonMapping &m : kButtons) {
        if (!buttons.testFlag(m.button))
            continue;
        // Adding a standard button lets box.standardButton map the clicked button back to its
        // MessageButton later. Only the visible text is replaced.
        QAbstractButton *added = box->addButton(m.standard);
        added->setText(buttonText(m.button));
    }
    // effectiveDefaultButton is asked with the buttons the box really has, including the Ok added
    // for a request that named none.
    MessageRequest effective = request;
    effective.buttons = buttons;
    // A default that is not among the box's buttons finds nothing here, and the box keeps no
    // default.
    if (QAbstractButton *def = box->button(standardOf(effectiveDefaultButton(effective))))
        box->setDefaultButton(qobject_cast<QPushButton *>(def));
    // Esc closes a Windows box only through its Cancel button, or when it has just one button.
    if (QAbstractButton *cancel = box->button(QMessageBox::Cancel))
        box->setEscapeButton(cancel);
    else if (box->buttons().size() == 1)
        box->setEscapeButton(box->buttons().constFirst());
    box->setAccessibleName(box->windowTitle());
    return box;
}

MessageButton QtMessages::buttonOf(const QMessageBox &box, const QAbstractButton *button)
{
    if (!button)
        return MessageButton::NoButton;
    const QMessageBox::StandardButton standard = box.standardButton(const_cast<QAbstractButton *>(button));
    for (const ButtonMapping &m : kButtons)
        if (m.standard == standard)
            return m.button;
    return MessageButton::NoButton;
}

MessageButton QtMessages::show(const MessageRequest &request)
{
    if (request.beep)
        QApplication::beep();
    std::unique_ptr<QMessageBox> box = buildBox(request, QApplication::activeWindow());
    box->exec();
    // clickedButton is null when the box closed without a click. The escape button answers next,
    // and the request's default last.
    MessageButton chosen = buttonOf(*box, box->clickedButton());
    if (chosen == MessageButton::NoButton)
        chosen = buttonOf(*box, box->escapeButton());
    if (chosen == MessageButton::NoButton)
        chosen = effectiveDefaultButton(request);
    return chosen;
}

void QtMessages::beep() { QApplication::beep(); }

}  // namespace zq::client
