/*
 * Builds message-box requests, and in MessageRecorder answers them without a user. information,
 * warning and error each send a one-button Ok box through show, while question passes on the
 * caller's buttons and default. The recorder keeps every request and counts beeps. It answers
 * boxes with more than one button from a queue of scripted answers, and when the queue is empty or
 * an answer is unusable it falls back to the effective default button and counts the miss.
 */
#include "client/data/messages.h"

#include <QStringList>

namespace zq::client {
namespace {

// Left to right as a Windows box lays them out (Ok Cancel, Abort Retry Ignore, Yes No Cancel,
// Retry Cancel), which makes the first one present the box's default.
constexpr MessageButton kButtonOrder[] = {
    MessageButton::Ok,  MessageButton::Abort, MessageButton::Retry,  MessageButton::Ignore,
    MessageButton::Yes, MessageButton::No,    MessageButton::Cancel,
};

int buttonCount(MessageButtons buttons)
{
    // Only the seven buttons in kButtonOrder are counted; NoButton never is.
    int n = 0;
    for (MessageButton b : kButtonOrder)
        if (buttons.testFlag(b))
            ++n;
    return n;
}

MessageRequest box(const QString &text, const QString &caption, MessageIcon icon)
{
    MessageRequest r;
    r.text = text;
    r.caption = caption;
    r.icon = icon;
    r.buttons = MessageButton::Ok;
    r.defaultButton = MessageButton::Ok;
    return r;
}

}  // namespace

MessageButton effectiveDefaultButton(const MessageRequest &request)
{
    // A default that is not among the box's buttons is ignored. For Yes|No|Cancel with default Ok,
    // the result is Yes, the first present in layout order. A box with no buttons yields Ok.
    if (request.defaultButton != MessageButton::NoButton && request.buttons.testFlag(request.defaultButton))
        return request.defaultButton;
    for (MessageButton b : kButtonOrder)
        if (request.buttons.testFlag(b))
            return b;
    return MessageButton::Ok;
}

void Messages::information(const QString &text, const QString &caption)
{
    show(box(text, caption, MessageIcon::Information));
}

void Messages::warning(const QString &text, const QString &caption) { show(box(text, caption, MessageIcon::Warning)); }

void Messages::error(const QString &text, const QString &caption) { show(box(text, caption, MessageIcon::Critical)); }

MessageButton Messages::question(const QString &text, const QString &caption, MessageButtons buttons,
                                 MessageButton defaultButton)
{
    MessageRequest r;
    r.text = text;
    r.caption = caption;
    r.icon = MessageIcon::Question;
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    return show(r);
}

MessageButton MessageRecorder::show(const MessageRequest &request)
{
    m_requests.append(request);
    if (request.beep)
        ++m_beeps;
    const MessageButton fallback = effectiveDefaultButton(request);
    // A box offering at most one choice consumes no scripted answer, so a script lists answers
    // only for real choices.
    if (buttonCount(request.buttons) <= 1)
        return fallback;
    if (m_script.empty()) {
        ++m_unscripted;
        return fallback;
    }
    const MessageButton answer = m_script.front();
    m_script.pop_front();
    // An answer that does not fit is still taken off the queue, so the next box gets the next
    // scripted answer, not this one.
    if (answer == MessageButton::NoButton || !request.buttons.testFlag(answer)) {
        ++m_wrongAnswers;
        return fallback;
    }
    return answer;
}

void MessageRecorder::beep() { ++m_beeps; }

void MessageRecorder::script(std::initializer_list<MessageButton> answers)
{
    for (MessageButton b : answers)
        m_script.push_back(b);
}

QStringList MessageRecorder::texts() const
{
    QStringList out;
    for (const MessageRequest &r : m_requests)
        out << r.text;
    return out;
}

void MessageRecorder::clear()
{
    // The queued answers are dropped too, so a new script starts fresh.
    m_requests.clear();
    m_script.clear();
    m_unscripted = m_wrongAnswers = m_beeps = 0;
}

}  // namespace zq::client
