#pragma once
// Lets a window see the keys typed into any of its controls before the control does, as the
// edit and front-desk windows need for Enter-as-Tab and their shortcuts. The handler answers
// whether it consumed the key; a consumed key never reaches the control.
//
//   m_keys = new KeyPreview(this, [this](QKeyEvent &key, QWidget *target) { return onKey(key, target); });
//
// Only keys aimed at widgets of that window are shown: a dialog opened on top of it has its own.
#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;

namespace zq::client {

class KeyPreview final : public QObject {
public:
    using Handler = std::function<bool(QKeyEvent &key, QWidget *target)>;
    // Lives as a child of `window`.
    KeyPreview(QWidget *window, Handler handler);
    ~KeyPreview() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    Handler m_handler;
};

// The standard editing keys every text box keeps whatever the window does with Ctrl keys:
// copy, cut, paste, undo and select all.
bool isStandardEditingKey(const QKeyEvent &key);

}  // namespace zq::client
