#pragma once
// Every message box and question of the client goes through a Messages object; no window calls
// QMessageBox itself. The program gives its windows an implementation that shows real boxes;
// tests give them a MessageRecorder, which records what would have been shown and answers
// questions from a script, so no test ever waits on a modal box.
//
// There is deliberately no process-wide current instance: several data modules (and so several
// sessions with their own recorders) may live in one process, e.g. in tests. Whoever shows
// messages is handed the Messages object to use (the data module holds one and passes it on).
#include <QFlags>
#include <QString>
#include <QStringList>
#include <QVector>
#include <deque>
#include <initializer_list>

namespace zq::client {

enum class MessageIcon { None, Information, Warning, Critical, Question };

enum class MessageButton : unsigned {
    NoButton = 0,
    Ok = 0x01,
    Cancel = 0x02,
    Yes = 0x04,
    No = 0x08,
    Retry = 0x10,
    Ignore = 0x20,
    Abort = 0x40,
};
Q_DECLARE_FLAGS(MessageButtons, MessageButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(MessageButtons)

struct MessageRequest {
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButton::Ok;
    MessageButton defaultButton = MessageButton::NoButton;  // NoButton: the first of `buttons`
    bool beep = false;
};

// The button a box gives when the user just presses Enter: the request's default button when it
// is one of its buttons, else the leftmost of its buttons as a Windows box places them (order
// Ok, Abort, Retry, Ignore, Yes, No, Cancel), else Ok.
MessageButton effectiveDefaultButton(const MessageRequest &request);

class Messages {
public:
    virtual ~Messages() = default;

    // Shows the box modally and returns the button that closed it.
    virtual MessageButton show(const MessageRequest &request) = 0;
    // The system's default beep without a box (dropped keys in numeric inputs).
    virtual void beep() = 0;

    // An "i" box with Ok.
    void information(const QString &text, const QString &caption = {});
    // A "!" box with Ok.
    void warning(const QString &text, const QString &caption = {});
    // A stop-sign box with Ok.
    void error(const QString &text, const QString &caption = {});
    // A "?" box; returns the button chosen. Without a default button the leftmost one is.
    MessageButton question(const QString &text, const QString &caption = {},
                           MessageButtons buttons = MessageButton::Yes | MessageButton::No,
                           MessageButton defaultButton = MessageButton::NoButton);
};

// Records every request in order and answers from a script. A request whose box has more than
// one button is a question: it takes the next scripted answer. When the script is empty, the box
// is answered with its effective default button, and the recorder notes an unscripted question,
// which a test asserts was not the case (or was, when it relies on the default). A scripted
// answer that is not among the box's buttons is also noted (as a wrong answer) and the default
// button is returned instead, so a broken script never silently drives the code down a path a
// real box could not. Single-button boxes are answered with their button and use no script.
class MessageRecorder final : public Messages {
public:
    MessageButton show(const MessageRequest &request) override;
    void beep() override;

    void script(MessageButton answer) { m_script.push_back(answer); }
    void script(std::initializer_list<MessageButton> answers);

    const QVector<MessageRequest> &requests() const { return m_requests; }
    QStringList texts() const;
    const MessageRequest &last() const { return m_requests.constLast(); }

    int unscriptedQuestions() const { return m_unscripted; }
    int wrongAnswers() const { return m_wrongAnswers; }
    qsizetype unusedAnswers() const { return static_cast<qsizetype>(m_script.size()); }
    // Beeps heard: standalone beeps plus boxes shown with a beep.
    int beeps() const { return m_beeps; }

    void clear();

private:
    QVector<MessageRequest> m_requests;
    std::deque<MessageButton> m_script;
    int m_unscripted = 0;
    int m_wrongAnswers = 0;
    int m_beeps = 0;
};

}  // namespace zq::client
