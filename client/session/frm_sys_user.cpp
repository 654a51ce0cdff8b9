/*
 * Lists the account set's users in the shared list window and adds administrator rules on top of
 * it. onAdministratorRow guards opening and deleting the "SYS" row. aDelExecute wraps the base
 * delete to catch the server's refusal text. The extra "重设密码" action appears only for the
 * administrator, is enabled by SetButton when a row is current, and opens TfrmSysPassword in its
 * reset form for that row.
 */
#include "client/session/frm_sys_user.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/framework/data_grid.h"
#include "client/session/core/session_records.h"
#include "client/session/frm_sys_password.h"
#include "client/session/frm_sys_user_edit.h"
#include "common/codes.h"

#include <QAction>
#include <QLabel>
#include <QTabBar>
#include <QToolBar>

namespace zq::client {

namespace {

const QString kCaption = QStringLiteral("用户管理");

}  // namespace

TfrmSysUser::TfrmSysUser(const UiContext &ui, QWidget *parent) : TfrmComJbzl(ui, parent)
{
    setObjectName(QStringLiteral("frmSysUser"));
    setWindowTitle(kCaption);
    setTableName(QStringLiteral("AppUser"));
    aDel()->setVisible(true);

    m_aResetPassword = new QAction(QStringLiteral("重设密码"), this);
    m_aResetPassword->setObjectName(QStringLiteral("aResetPassword"));
    m_aResetPassword->setVisible(ui.user && ui.user->isAdministrator());
    // The action is placed just before the search action in the tool bar, and guarded reports a
    // failed request instead of letting it escape the slot.
    toolBar()->insertAction(aSearch(), m_aResetPassword);
    connect(m_aResetPassword, &QAction::triggered, this, [this] { guarded([this] { resetPassword(); }); });

    grid()->setColumns({GridColumn(QStringLiteral("uCode"), QStringLiteral("用户代码"), 90),
                        GridColumn(QStringLiteral("uName"), QStringLiteral("用户名称"), 140),
                        GridColumn(QStringLiteral("gName"), QStringLiteral("用户组"), 260)});
    if (ui.data)
        grid()->setDataSet(&ui.data->AppUser());
}

TfrmSysUser::~TfrmSysUser() = default;

void TfrmSysUser::FormShow()
{
    TfrmComJbzl::FormShow();
    statusTabs()->hide();
    banner()->hide();
}

bool TfrmSysUser::onAdministratorRow() const
{
    const ClientDataSet *ds = DataSet();
    // The code is trimmed before the test, so a stored "SYS " still counts as the administrator's
    // row.
    return ds && ds->isActive() && !ds->isEmpty()
        && zq::isAdministratorCode(ds->asString(QStringLiteral("uCode")).trimmed());
}

void TfrmSysUser::LoadEditForm(const QString &mode)
{
    auto form = std::make_unique<TfrmSysUserEdit>(context());
    setEditForm(std::move(form));
    TfrmComJbzl::LoadEditForm(mode);
}

void TfrmSysUser::aModifyExecute()
{
    if (onAdministratorRow()) {
        context().messages->warning(QString::fromUtf8(zq::code_messages::kSysNotChangeable), kCaption);
        return;
    }
    TfrmComJbzl::aModifyExecute();
}

void TfrmSysUser::aDelExecute()
{
    if (onAdministratorRow()) {
        context().messages->warning(QString::fromUtf8(zq::code_messages::kSysNotDeletable), kCaption);
        return;
    }
    ClientDataSet *ds = DataSet();
    if (!ds) {
        TfrmComJbzl::aDelExecute();
        return;
    }
    // A delete the server refuses comes back with its reason and the row on screen again.
    QString refusal;
    // The current events are copied and only onReconcileError is replaced. The saved set is
    // restored on both the normal and the exception path, so later reconcile errors go to the
    // handler the data set had before.
    const DataSetEvents saved = ds->events();
    DataSetEvents capturing = saved;
    capturing.onReconcileError = [&refusal](ClientDataSet &, ReconcileError &error) {
        refusal = error.message;
        // Cancel drops the failed change, which is why the row shows again.
        return ReconcileAction::Cancel;
    };
    ds->setEvents(capturing);
    try {
        TfrmComJbzl::aDelExecute();
    } catch (...) {
        ds->setEvents(saved);
        throw;
    }
    ds->setEvents(saved);
    // An empty refusal means no reconcile error reached the handler, and no message is shown.
    if (!refusal.isEmpty())
        context().messages->error(refusal, QStringLiteral("资料删除失败"));
}

void TfrmSysUser::SetButton()
{
    TfrmComJbzl::SetButton();
    if (m_aResetPassword)
        m_aResetPassword->setEnabled(DataSet() && DataSet()->isActive() && !DataSet()->isEmpty());
}

void TfrmSysUser::resetPassword()
{
    ClientDataSet *ds = DataSet();
    // The administrator check is repeated here because resetPassword is public and can be called
    // without the action.
    if (!ds || !ds->isActive() || ds->isEmpty() || !context().user || !context().user->isAdministrator())
        return;
    // The row's ID selects the reset form, and its code is only shown as a label.
    TfrmSysPassword dialog(context(), ds->asInteger(QStringLiteral("ID")), ds->asString(QStringLiteral("uCode")), this);
    context().windows->exec(dialog);
}

}  // namespace zq::client
