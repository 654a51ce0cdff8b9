#pragma once
// TFrmRoot, the base of the front-desk dialogs (opening a table, adding consumption, checkout,
// reservations ...): Enter pressed anywhere but in a grid moves to the next input and goes no
// further, so cashiers fill a dialog from the keyboard; the dialog opens centred on the main
// window (its parent's window).
//
// showModalWindow() is how code opens such a window by itself: made under the hourglass, shown
// through the context's window runner, freed; true when it closed with OK.
//
//   if (showModalWindow<TFrmOpenTable>(context, tile)) board.refresh(tile);
#include "client/framework/ui_context.h"
#include "client/framework/wait_cursor.h"

#include <QDialog>
#include <memory>
#include <utility>

class QHBoxLayout;
class QKeyEvent;
class QPushButton;

namespace zq::client {

class KeyPreview;

class TFrmRoot : public QDialog {
    Q_OBJECT
public:
    explicit TFrmRoot(QWidget *parent = nullptr);
    ~TFrmRoot() override;

protected:
    // Sees every key of the window first; true when it consumed the key. The base handles Enter.
    virtual bool FormKeyDown(QKeyEvent &key, QWidget *target);
    void showEvent(QShowEvent *event) override;

private:
    KeyPreview *m_keys;
};

// The "确定" and "取消" buttons of a front-desk dialog, right-aligned in a row of their own (object
// names btnOK and btnCancel). Enter moves between the inputs, so neither is a default button: a
// click or Space presses them. "取消" rejects the dialog; "确定" is the dialog's to connect.
struct DialogButtons {
    QHBoxLayout *row = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
};
DialogButtons okCancelButtons(QDialog *dialog);

// Shows `dialog` modally through the runner; true when it closed with OK.
bool showModal(WindowRunner &runner, QDialog &dialog);

// Makes a window (under the hourglass, as making one may read data), shows it modally and frees it.
template <class Window, class... Args>
bool showModalWindow(UiContext &context, Args &&...args)
{
    std::unique_ptr<Window> window;
    {
        WaitCursor wait;
        window = std::make_unique<Window>(std::forward<Args>(args)...);
    }
    return showModal(*context.windows, *window);
}

}  // namespace zq::client
