/*
 * Gives a window's edit controls a flat one-pixel frame in the palette's shadow colour and hands
 * the drop-down fill to bound combo boxes lacking a handler. A property marks each styled control,
 * which isFlatStyled reads back.
 */
#include "client/framework/control_style.h"

#include "client/framework/field_binding.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace zq::client {

namespace {

const char *const kFlatProperty = "zqFlat";

bool isEditControl(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w)
        || qobject_cast<const QCheckBox *>(w) || qobject_cast<const QComboBox *>(w);
}

}  // namespace

void styleEditControls(QWidget *window, const DropDownFill &fill)
{
    const QString shadow = window->palette().color(QPalette::Shadow).name();
    const QString frame = QStringLiteral("border: 1px solid %1;").arg(shadow);
    // A fill that tests false, or the window named "frmItemEdit", means no combo box gets a
    // handler.
    const bool fillsLists = fill && window->objectName() != QLatin1String("frmItemEdit");
    const auto widgets = window->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (!isEditControl(w))
            continue;
        // A line edit inside a spin or combo box is drawn by its owner.
        if (qobject_cast<QLineEdit *>(w) && w->parentWidget() && isEditControl(w->parentWidget()))
            continue;
        // The mark keeps repeated calls from appending the frame twice, while the handler check
        // below still runs each time.
        if (!w->property(kFlatProperty).toBool()) {
            w->setProperty(kFlatProperty, true);
            // Spin, check and combo boxes are only marked; their style sheets stay unchanged.
            if (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w))
                w->setStyleSheet(w->styleSheet() + frame);
        }
        auto *box = qobject_cast<DbComboBox *>(w);
        // Only combo boxes with a field binding and no handler yet receive the fill.
        if (fillsLists && box && FieldBinding::of(box) && !box->hasDropDownHandler())
            box->setDropDownHandler(fill);
    }
}

bool isFlatStyled(const QWidget *control) { return control->property(kFlatProperty).toBool(); }

}  // namespace zq::client
