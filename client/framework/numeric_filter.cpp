/*
 * Installs a key filter on an input box that eats any key press whose typed text a predicate
 * refuses. The Messages constructor plugs in acceptNumericKey, and both install functions hand
 * back the filter, which lives as the input's child.
 */
#include "client/framework/numeric_filter.h"

#include "client/data/conversions.h"

#include <QKeyEvent>
#include <QWidget>

namespace zq::client {

NumericKeyFilter::NumericKeyFilter(QWidget *input, std::function<bool(QChar)> accepts)
    : QObject(input), m_accepts(std::move(accepts))
{
    input->installEventFilter(this);
}

NumericKeyFilter::NumericKeyFilter(QWidget *input, Messages &messages)
    : NumericKeyFilter(input, [&messages](QChar key) { return acceptNumericKey(key, messages); })
{}

bool NumericKeyFilter::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Keys with Ctrl, Alt or Meta pass untouched, so the box's shortcuts still work.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    // Control characters (Enter, Tab, Esc) are the window's; backspace and delete (X11 gives
    // Delete the DEL character as its text) are the number's own editing keys.
    if ((c.unicode() < 0x20 && c != u'\b') || c.unicode() == 0x7f)
        return false;
    // Every character of the text must be accepted. The first refused one drops the whole key
    // press, because returning true consumes the event.
    for (const QChar ch : text) {
        if (!m_accepts(ch))
            return true;
    }
    return false;
}

NumericKeyFilter *installNumericKeyFilter(QWidget *input, Messages &messages)
{
    return new NumericKeyFilter(input, messages);
}

NumericKeyFilter *installTypedKeyFilter(QWidget *input, std::function<bool(QChar)> accepts)
{
    return new NumericKeyFilter(input, std::move(accepts));
}

}  // namespace zq::client
