/*
 * Installs a KeyPreview on the window that consumes a plain Enter, with the keypad allowed. A
 * focused button is clicked, and any other widget hands focus to the next control in the focus
 * chain that Tab could reach in the same window. Enter inside an open drop-down list or popup is
 * left to that widget.
 */
#include "client/session/enter_moves_focus.h"

#include "client/framework/key_preview.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QWidget>

namespace zq::client {

namespace {

bool isEnter(const QKeyEvent &key)
{
    // The keypad modifier is masked so that the keypad Enter counts the same as Return.
    const auto modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

// An open drop-down list takes Enter itself: it picks the highlighted entry.
bool insideOpenPopup(const QWidget *target)
{
    for (const QWidget *w = target; w; w = w->parentWidget()) {
        if (const auto *combo = qobject_cast<const QComboBox *>(w); combo && combo->view()->isVisible())
            return true;
        if (w->isWindow() && (w->windowFlags() & Qt::Popup) == Qt::Popup)
            return true;
    }
    return false;
}

bool takesTabFocus(const QWidget *widget, const QWidget *window)
{
    // The same-window check keeps focus inside this window even though the focus chain may run
    // through other windows.
    return widget->window() == window && widget->isVisible() && widget->isEnabled()
        && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy();
}

}  // namespace

void enterMovesFocus(QWidget *window)
{
    new KeyPreview(window, [window](QKeyEvent &key, QWidget *target) {
        if (!isEnter(key) || insideOpenPopup(target))
            return false;
        // When the window has no focus widget, the event's target stands in.
        QWidget *focus = window->focusWidget() ? window->focusWidget() : target;
        if (auto *button = qobject_cast<QAbstractButton *>(focus)) {
            if (button->isEnabled())
                button->click();
            // Enter is consumed even on a disabled button, so it does nothing there.
            return true;
        }
        // The walk stops on coming back to the start. If nothing qualifies, focus stays put and
        // Enter is still consumed.
        for (QWidget *next = focus->nextInFocusChain(); next && next != focus; next = next->nextInFocusChain()) {
            if (takesTabFocus(next, window)) {
                next->setFocus(Qt::TabFocusReason);
                break;
            }
        }
        return true;
    });
}

}  // namespace zq::client
