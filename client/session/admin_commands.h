#pragma once
// The main window's administration commands and the windows they open:
//   mnuUser            "用户管理"  TfrmSysUser
//   itmChangePassword  "更换密码"  TfrmSysPassword (the logged-in user's own password)
//   mnuSystemSet       "系统设置"  TSystemSetFrm (its local preference in the client's folder)
//   mnuAcount          "帐套管理"  TfrmZTManager
//   mnuPopedom         "权限设置"  TfrmPopedom ("权限分配")
// The menu rights decide who may choose them (TSystemFunctionRight::MenuCommandRight).
#include <QString>

class QWidget;

namespace zq::client {

struct UiContext;
class ClientFolder;

// Shows the command's window modally; false when `routine` is none of these commands. Failed
// requests are shown through the context's Messages.
bool runAdministrationCommand(const QString &routine, UiContext &context, const ClientFolder &folder,
                              QWidget *parent = nullptr);
bool isAdministrationCommand(const QString &routine);

}  // namespace zq::client
