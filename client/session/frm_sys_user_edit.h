#pragma once
// TfrmSysUserEdit ("用户管理"), one user: "用户代码" (the key box, at most 8 characters),
// "用户名称" and "用户组" (a button edit: the multiple choice of user groups writes the row's gID
// and gName; its preselection follows the row, and a new row starts with none). A new user gets
// the next ID and no password, so "初始密码为空" holds at its first login.
//
// Saving refuses a user without code or group (the required-field message), a code another user
// has without regard to letter case ("【用户代码】不能重复，请重新输入！") and the code "SYS" on any
// row but the administrator's; the administrator's own row cannot be changed here at all. Blanks
// around a code are dropped.
#include "client/framework/com_edit.h"

namespace zq::client {

class ButtonEdit;
class TProcAllButtonObj;

class TfrmSysUserEdit : public TfrmComEdit {
    Q_OBJECT
public:
    explicit TfrmSysUserEdit(UiContext &context, QWidget *parent = nullptr);
    ~TfrmSysUserEdit() override;

    QLineEdit *codeBox() const { return keyBox(); }
    QLineEdit *nameBox() const { return m_name; }
    ButtonEdit *groupBox() const { return m_groups; }

    void FormShow() override;
    void btnInsert_NewClick() override;
    void btnOk_NewClick() override;
    void dsOnNewRecord(ClientDataSet &dataSet) override;
    void dsBeforeEdit(ClientDataSet &dataSet) override;
    void dsBeforePost(ClientDataSet &dataSet) override;
    void dsAfterScroll(ClientDataSet &dataSet) override;
    void SetDuplicateValue() override;

private:
    // Tells the user and returns false when the current row's code may not be saved.
    bool codeAccepted();
    void pickGroups();
    void followRow();

    QLineEdit *m_name = nullptr;
    ButtonEdit *m_groups = nullptr;
    std::unique_ptr<TProcAllButtonObj> m_buttons;
};

}  // namespace zq::client
