/*
 * Edits one user-group row, with the group name as the key box and a department drop-down filled
 * from the departments query when the window is built. FormShow names the table and the required
 * fields before handing over to the base edit frame.
 */
#include "client/session/frm_user_group_edit.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/framework/field_binding.h"
#include "client/framework/ui_context.h"
#include "client/session/admin/statements.h"

#include <QComboBox>
#include <QLineEdit>

namespace zq::client {

TfrmUserGroupEdit::TfrmUserGroupEdit(UiContext &context, QWidget *parent) : TfrmComEdit(context, parent)
{
    setObjectName(QStringLiteral("frmUserGroupEdit"));
    setWindowTitle(QStringLiteral("用户组别"));
    setKeyField(QStringLiteral("用户组别"), QStringLiteral("gName"));
    keyBox()->setMaxLength(20);
    m_department = new QComboBox;
    m_department->setObjectName(QStringLiteral("cmbDepartment"));
    if (context.data) {
        ScratchLease departments = context.data->borrowScratch();
        departments->setCommandText(admin::kDepartments.sql());
        departments->open();
        // Each department row adds its MC as the shown text and its ID as the item data.
        for (departments->first(); !departments->eof(); departments->next())
            m_department->addItem(departments->asString(QStringLiteral("MC")),
                                  departments->value(QStringLiteral("ID")));
    }
    addField(QStringLiteral("所属部门"), m_department, QStringLiteral("bmid"));
    // The drop-down shows names and stores the chosen department's ID.
    bindLookupField(m_department, dataSource(), QStringLiteral("bmid"));
}

TfrmUserGroupEdit::~TfrmUserGroupEdit() = default;

void TfrmUserGroupEdit::FormShow()
{
    // Table and required fields are set before the base FormShow runs, so it runs with them.
    setTableName(QStringLiteral("AppUserGroup"));
    setRequiredFields(QStringLiteral("gName;bmid"));
    TfrmComEdit::FormShow();
}

}  // namespace zq::client
