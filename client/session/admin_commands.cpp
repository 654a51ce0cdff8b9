/*
 * Matches a main-window routine name against the administration commands and opens the matching
 * window modally, with failures reported through the context's messages.
 */
#include "client/session/admin_commands.h"

#include "client/data/client_dataset.h"
#include "client/data/messages.h"
#include "client/framework/frm_root.h"
#include "client/framework/safe_application.h"
#include "client/framework/ui_context.h"
#include "client/session/client_folder.h"
#include "client/session/frm_popedom.h"
#include "client/session/frm_sys_password.h"
#include "client/session/frm_sys_user.h"
#include "client/session/frm_system_set.h"
#include "client/session/frm_zt_manager.h"

namespace zq::client {

bool isAdministrationCommand(const QString &routine)
{
    // Names are compared exactly, with case.
    for (const char *name : {"mnuUser", "itmChangePassword", "mnuSystemSet", "mnuAcount", "mnuPopedom"}) {
        if (routine == QLatin1String(name))
            return true;
    }
    return false;
}

bool runAdministrationCommand(const QString &routine, UiContext &context, const ClientFolder &folder, QWidget *parent)
{
    // Other routines return false without opening anything.
    if (!isAdministrationCommand(routine))
        return false;
    // Once the routine is known, true is returned after runGuarded returns, whatever happened in
    // the window.
    runGuarded(context.messages, [&] {
        if (routine == QLatin1String("mnuUser"))
            showModalWindow<TfrmSysUser>(context, context, parent);
        else if (routine == QLatin1String("itmChangePassword"))
            showModalWindow<TfrmSysPassword>(context, context, parent);
        else if (routine == QLatin1String("mnuSystemSet"))
            showModalWindow<TSystemSetFrm>(context, context, folder, parent);
        else if (routine == QLatin1String("mnuAcount"))
            showModalWindow<TfrmZTManager>(context, context, parent);
        else if (routine == QLatin1String("mnuPopedom"))
            showModalWindow<TfrmPopedom>(context, context, parent);
    });
    return true;
}

}  // namespace zq::client
