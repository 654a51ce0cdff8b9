/*
 * Implements TFrmRoot's Enter handling and centring, plus the shared OK/Cancel row. The
 * constructor hands FormKeyDown to a KeyPreview. FormKeyDown turns Enter outside item views into a
 * move of focus, and showEvent centres the dialog over its parent's window each time it is shown.
 */
#include "client/framework/frm_root.h"

#include "client/framework/key_preview.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

namespace zq::client {

TFrmRoot::TFrmRoot(QWidget *parent) : QDialog(parent)
{
    m_keys = new KeyPreview(this, [this](QKeyEvent &key, QWidget *target) { return FormKeyDown(key, target); });
}

TFrmRoot::~TFrmRoot() = default;

DialogButtons okCancelButtons(QDialog *dialog)
{
    DialogButtons buttons;
    buttons.ok = new QPushButton(QStringLiteral("确定"), dialog);
    buttons.ok->setObjectName(QStringLiteral("btnOK"));
    buttons.cancel = new QPushButton(QStringLiteral("取消"), dialog);
    buttons.cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons.ok->setAutoDefault(false);
    buttons.cancel->setAutoDefault(false);
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons.row = new QHBoxLayout;
    buttons.row->addStretch();
    buttons.row->addWidget(buttons.ok);
    buttons.row->addWidget(buttons.cancel);
    return buttons;
}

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
    // The base handler runs first. The frame is then moved so that its centre meets the owner
    // window's centre. A dialog without a parent is left where it is.
    QDialog::showEvent(event);
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr) {
        QRect frame = frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        move(frame.topLeft());
    }
}

bool showModal(WindowRunner &runner, QDialog &dialog) { return runner.exec(dialog) == QDialog::Accepted; }

}  // namespace zq::client
