#include "client/framework/key_preview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

namespace zq::client {

KeyPreview::KeyPreview(QWidget *window, Handler handler)
    : QObject(window), m_window(window), m_handler(std::move(handler))
{
    // Keys go to the focused control directly; only an application-wide filter sees them first.
    qApp->installEventFilter(this);
}

KeyPreview::~KeyPreview() { qApp->removeEventFilter(this); }

bool KeyPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *target = static_cast<QWidget *>(watched);
    if (target->window() != m_window || !m_window->isVisible())
        return false;
    // A key its control did not take travels on to the control's parents; the window has seen
    // it already, on its way in.
    const QWidget *focus = m_window->focusWidget();
    if (focus && focus != target && target->isAncestorOf(focus))
        return false;
    return m_handler(*static_cast<QKeyEvent *>(event), target);
}

bool isStandardEditingKey(const QKeyEvent &key)
{
    return key.matches(QKeySequence::Copy) || key.matches(QKeySequence::Cut) || key.matches(QKeySequence::Paste)
        || key.matches(QKeySequence::Undo) || key.matches(QKeySequence::SelectAll);
}

}  // namespace zq::client
