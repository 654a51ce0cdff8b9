#pragma once
// TfrmUserGroupEdit ("用户组别"), one user group: "用户组别" (gName, the key box) and "所属部门"
// (a drop-down of the departments by name that stores the department's ID in bmid). Both are
// required. The rights window opens it to add (Insert) and to modify (double click) a group.
#include "client/framework/com_edit.h"

class QComboBox;

namespace zq::client {

class TfrmUserGroupEdit : public TfrmComEdit {
    Q_OBJECT
public:
    // Reads the departments for the drop-down (RequestError when the server refuses).
    explicit TfrmUserGroupEdit(UiContext &context, QWidget *parent = nullptr);
    ~TfrmUserGroupEdit() override;

    QLineEdit *nameBox() const { return keyBox(); }
    QComboBox *departmentBox() const { return m_department; }

    void FormShow() override;

private:
    QComboBox *m_department = nullptr;
};

}  // namespace zq::client
