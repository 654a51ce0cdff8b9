#pragma once
// The first step of every edit window's show: its inputs (plain, data-bound and button edits,
// date and spin boxes, memos, check boxes and combo boxes) are drawn flat with a one-pixel frame
// in the palette's shadow colour, and every data-bound DbComboBox is given the drop-down fill as
// its handler, so its list is filled from its code list as it opens. Two exceptions keep their
// lists alone: the item window "frmItemEdit" (its unit box is filled by the item window itself)
// and a box whose window has already given it a handler of its own.
#include <functional>

class QWidget;

namespace zq::client {

class DbComboBox;

using DropDownFill = std::function<void(DbComboBox &)>;

// `fill` may be empty: then only the drawing changes.
void styleEditControls(QWidget *window, const DropDownFill &fill);

// Whether styleEditControls drew the control flat.
bool isFlatStyled(const QWidget *control);

}  // namespace zq::client
