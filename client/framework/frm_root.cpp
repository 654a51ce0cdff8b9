#include "client/framework/frm_root.h"

#include "client/framework/key_preview.h"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace zq::client {

TFrmRoot::TFrmRoot(QWidget *parent) : QDialog(parent)
{
    m_keys = new KeyPreview(this, [this](QKeyEvent &key, QWidget *target) { return FormKeyDown(key, target); });
}

TFrmRoot::~TFrmRoot() = default;

bool TFrmRoot::FormKeyDown(QKeyEvent &key, QWidget *target)
{
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return false;
    // In a grid Enter keeps its meaning there (choosing the row); the grid's viewport and
    // editors count as the grid.
    for (QWidget *w = target; w && w != this; w = w->parentWidget()) {
        if (qobject_cast<QAbstractItemView *>(w))
            return false;
    }
    focusNextPrevChild(true);
    return true;
}

void TFrmRoot::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr) {
        QRect frame = frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        move(frame.topLeft());
    }
}

bool showModal(WindowRunner &runner, QDialog &dialog) { return runner.exec(dialog) == QDialog::Accepted; }

}  // namespace zq::client
