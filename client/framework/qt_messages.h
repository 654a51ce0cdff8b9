#pragma once
// The message boxes the program shows: the Messages service on QMessageBox. This is the only
// place in the client that touches QMessageBox; windows ask their UiContext's Messages instead.
#include "client/data/messages.h"

#include <memory>

class QAbstractButton;
class QMessageBox;
class QWidget;

namespace zq::client {

class QtMessages final : public Messages {
public:
    // Shows the box over the active window, modally, and returns the button that closed it.
    // Closing without a button (Esc where the box allows it) gives the box's escape button.
    MessageButton show(const MessageRequest &request) override;
    void beep() override;

    // The box a request shows, not yet shown: caption (the program's name when the request has
    // none), icon, buttons labelled as a Chinese Windows labels them, and the default button.
    // Tests inspect it without running it.
    static std::unique_ptr<QMessageBox> buildBox(const MessageRequest &request, QWidget *parent = nullptr);
    // Which of the request's buttons a box button stands for (NoButton when none).
    static MessageButton buttonOf(const QMessageBox &box, const QAbstractButton *button);
    // The caption a Chinese Windows gives a standard button.
    static QString buttonText(MessageButton button);
};

}  // namespace zq::client
