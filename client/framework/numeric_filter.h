#pragma once
// The key filter of numeric inputs: only digits, "-", "." and backspace reach the box; any other
// character is dropped with the system beep (through Messages, so tests hear it). Keys that type
// nothing (arrows, Tab, Enter, F-keys), Delete and the Ctrl shortcuts pass untouched: they belong
// to the window or edit the number.
//
//   installNumericKeyFilter(ui.priceBox, *context.messages);
//   installTypedKeyFilter(ui.amountBox, [&](QChar c) { return rules.accepts(c); });   // own rule
#include <QObject>
#include <functional>

class QWidget;

namespace zq::client {

class Messages;

class NumericKeyFilter final : public QObject {
public:
    // Lives as a child of `input` and filters its keys: a typed character reaches the box only
    // when `accepts` takes it (and `accepts` beeps when it refuses).
    NumericKeyFilter(QWidget *input, std::function<bool(QChar)> accepts);
    // Digits, "-", "." and backspace; `messages` must outlive the filter.
    NumericKeyFilter(QWidget *input, Messages &messages);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<bool(QChar)> m_accepts;
};

NumericKeyFilter *installNumericKeyFilter(QWidget *input, Messages &messages);
NumericKeyFilter *installTypedKeyFilter(QWidget *input, std::function<bool(QChar)> accepts);

}  // namespace zq::client
