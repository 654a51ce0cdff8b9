#pragma once
// TfrmSysUser ("用户管理"), the users of the account set: code, name and groups, with the delete
// button shown and neither status tabs nor title banner. The administrator's row ("SYS") is
// neither opened ("不能修改 'SYS - 管理员' 的资料!") nor deleted ("不能删除 'SYS - 管理员' 的
// 资料!"). Opening and adding show TfrmSysUserEdit. For "SYS" the list also offers "重设密码",
// which sets another user's password through the server (TfrmSysPassword in its reset form).
#include "client/framework/com_jbzl.h"

class QAction;

namespace zq::client {

class TfrmSysUser : public TfrmComJbzl {
    Q_OBJECT
public:
    explicit TfrmSysUser(const UiContext &ui, QWidget *parent = nullptr);
    ~TfrmSysUser() override;

    // "重设密码": visible to "SYS" only.
    QAction *aResetPassword() const { return m_aResetPassword; }
    void resetPassword();

    void FormShow() override;
    void LoadEditForm(const QString &mode) override;
    void aModifyExecute() override;
    void aDelExecute() override;
    void SetButton() override;

private:
    // The current row is the administrator's.
    bool onAdministratorRow() const;

    QAction *m_aResetPassword = nullptr;
};

}  // namespace zq::client
