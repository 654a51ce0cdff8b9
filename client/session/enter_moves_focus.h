#pragma once
// The start-up windows are filled from the keyboard: Enter in an input or a list goes on to the
// next control, as Tab does, and on a focused button presses it.
class QWidget;

namespace zq::client {

// Installs the behaviour on `window` (it lives as a child of the window).
void enterMovesFocus(QWidget *window);

}  // namespace zq::client
