#pragma once
// The last net under every event of the program. Qt ends the program when an exception leaves an
// event handler or a slot, and a cashier would lose the bill on the screen with it. Handlers
// catch the failures they expect themselves; whatever still comes out of one (the server failed
// where nobody thought it could) is shown here as an error box with its reason, and the program
// goes on with the event counted as not handled.
//
//   SafeApplication application(argc, argv);
//   QtMessages messages;
//   application.setMessages(&messages);
#include <QApplication>
#include <functional>

namespace zq::client {

class Messages;

// The error boundary of one action of a window (a button, a menu command, a key, a window's
// showing): runs `step` and answers true when it ended normally. A DataError or any other
// std::exception that comes out of it is shown through `messages` as an error box with its
// reason (the program's error output without `messages`) and the answer is false; an
// AbortOperation ends the step silently, as whoever raised it has told the user. Every window
// wraps its actions in this one; the last net below keeps the same rules.
bool runGuarded(Messages *messages, const std::function<void()> &step);

// Runs `deliver` (one event's delivery) and answers what it answers. A DataError or any other
// std::exception that comes out of it is shown through `messages` as an error box with its
// reason, every wait cursor still set is taken down (the handler that set it has ended), and
// the answer is false. An AbortOperation ends the delivery silently: whoever raised it has told
// the user already. Without `messages` the reason goes to the program's error output.
bool deliverGuarded(Messages *messages, const std::function<bool()> &deliver);

class SafeApplication : public QApplication {
public:
    SafeApplication(int &argc, char **argv);

    // The boxes the net shows; null shows none (the reason is written to the error output). The
    // object must outlive its use here: set null again before it goes.
    void setMessages(Messages *messages) { m_messages = messages; }

    bool notify(QObject *receiver, QEvent *event) override;

private:
    Messages *m_messages = nullptr;
};

}  // namespace zq::client
