#pragma once
// The operator's rights applied to a window's menu commands. The rule for one command lives with
// the rights object (TSystemFunctionRight::MenuCommandRight); this walks a window's commands and
// enables or disables them by it. Disabled commands stay visible, so the operator sees what the
// administrator may grant.
class QWidget;

namespace zq::client {

class TSystemFunctionRight;

// Every command (QAction) of `window` whose object name begins with "mnu": for "SYS" left as it
// is, for anyone else enabled exactly when the name is among the granted objects. Run once, when
// the window is created, after the rights object's LoadUserScope.
void ApplyMenuRights(const TSystemFunctionRight &rights, QWidget &window);

}  // namespace zq::client
