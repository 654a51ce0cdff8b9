#pragma once
// The look and feel the whole client shares, set once on the application when the program starts:
// hints that appear at once (the cashiers point at a tool bar button to read what it does, and
// should not have to wait), and the menu bar reachable by pressing Alt alone, so every command
// of the main window is at hand from the keyboard.
#include <QProxyStyle>

namespace zq::client {

class ClientStyle final : public QProxyStyle {
public:
    // How long the mouse rests on a control before its hint shows.
    static constexpr int kToolTipDelayMs = 5;

    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};

// Puts a ClientStyle over the application's current style (the application takes it over).
void applyClientStyle();

}  // namespace zq::client
