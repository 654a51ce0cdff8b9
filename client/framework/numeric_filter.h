#pragma once
// The key filter of numeric inputs: only digits, "-", "." and backspace reach the box; any other
// character is dropped with the system beep (through Messages, so tests hear it). Keys that type
// nothing (arrows, Tab, Enter, F-keys) and the Ctrl shortcuts pass untouched: they belong to the
// window, not to the number.
//
//   installNumericKeyFilter(ui.priceBox, *context.messages);
#include <QObject>

class QWidget;

namespace zq::client {

class Messages;

class NumericKeyFilter final : public QObject {
public:
    // Lives as a child of `input` and filters its keys; `messages` must outlive it.
    NumericKeyFilter(QWidget *input, Messages &messages);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Messages &m_messages;
};

NumericKeyFilter *installNumericKeyFilter(QWidget *input, Messages &messages);

}  // namespace zq::client
