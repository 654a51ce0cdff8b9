/*
 * Enables or disables each QAction found under the window by the rights object's answer for its
 * object name; commands with no answer keep their state.
 */
#include "client/frontdesk/menu_rights.h"

#include "client/session/core/system_function_right.h"

#include <QAction>
#include <QWidget>

namespace zq::client {

void ApplyMenuRights(const TSystemFunctionRight &rights, QWidget &window)
{
    const QList<QAction *> commands = window.findChildren<QAction *>();
    for (QAction *command : commands) {
        const std::optional<bool> granted = rights.MenuCommandRight(command->objectName());
        if (granted)
            command->setEnabled(*granted);
    }
}

}  // namespace zq::client
