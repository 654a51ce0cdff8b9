/*
 * Edits one user row in the shared edit window. The code box is the key, the name box a plain
 * field, and the group box a read-only button edit whose choice is made through TProcAllButtonObj.
 * followRow keeps the box's preselection (its hint, the row's gID) in step with the current row,
 * and dsOnNewRecord clears it. codeAccepted checks the typed code against userCodeRefusal from the
 * insert and OK buttons and again in dsBeforePost. dsBeforeEdit stops any edit of the
 * administrator's row, and SetDuplicateValue gives the duplicate query the normalized code and the
 * row's ID.
 */
#include "client/session/frm_sys_user_edit.h"

#include "client/data/client_dataset.h"
#include "client/data/messages.h"
#include "client/framework/button_dispatch.h"
#include "client/framework/ui_context.h"
#include "client/session/admin/statements.h"
#include "client/session/admin/users.h"
#include "client/session/core/session_records.h"
#include "common/codes.h"

#include <QLineEdit>

namespace zq::client {

namespace {

const QString kCode = QStringLiteral("uCode");
const QString kGroupIds = QStringLiteral("gID");

}  // namespace

TfrmSysUserEdit::TfrmSysUserEdit(UiContext &context, QWidget *parent)
    : TfrmComEdit(context, parent), m_buttons(std::make_unique<TProcAllButtonObj>(context))
{
    setObjectName(QStringLiteral("frmSysUserEdit"));
    setWindowTitle(QStringLiteral("用户管理"));
    setKeyField(QStringLiteral("用户代码"), kCode);
    keyBox()->setMaxLength(8);
    m_name = addField(QStringLiteral("用户名称"), new QLineEdit, QStringLiteral("uName"));
    m_name->setMaxLength(20);
    m_groups = new ButtonEdit;
    m_groups->setObjectName(QStringLiteral("RzDBButtonEdit_Group"));
    addField(QStringLiteral("用户组"), m_groups, QStringLiteral("gName"));
    // The groups come from the choice only (it writes gID and gName together); the box shows them.
    m_groups->setReadOnly(true);
    // Read-only is set again after every data or state change of the source, not only once here,
    // so the box can only be filled by the choice.
    connect(dataSource(), &DataSource::dataChange, m_groups, [this] { m_groups->setReadOnly(true); });
    connect(dataSource(), &DataSource::stateChange, m_groups, [this] { m_groups->setReadOnly(true); });
    connect(m_groups, &ButtonEdit::pickerRequested, this, [this] { guarded([this] { pickGroups(); }); });
}

TfrmSysUserEdit::~TfrmSysUserEdit() = default;

void TfrmSysUserEdit::FormShow()
{
    setTableName(QStringLiteral("AppUser"));
    setRequiredFields(QStringLiteral("uCode;gName"));
    // The table name and the required fields are set before the base FormShow runs. followRow then
    // gives the group box the hint of the row shown when the window opens.
    TfrmComEdit::FormShow();
    followRow();
}

void TfrmSysUserEdit::followRow()
{
    ClientDataSet *ds = DataSet();
    // A row counts while the data set has a record number of 0 or more, or while it is inserting.
    // Otherwise the hint is empty.
    const bool hasRow = ds && ds->isActive() && (ds->recNo() >= 0 || ds->state() == DataSetState::Insert);
    setControlHint(m_groups, hasRow ? ds->asString(kGroupIds) : QString());
    m_groups->setReadOnly(true);
}

void TfrmSysUserEdit::pickGroups()
{
    // The button object is pointed at the current data set before each choice, so it writes gID
    // and gName into that row.
    m_buttons->setTargetDataSet(DataSet());
    m_buttons->ButtonClick(m_groups);
}

void TfrmSysUserEdit::dsOnNewRecord(ClientDataSet &dataSet)
{
    TfrmComEdit::dsOnNewRecord(dataSet);
    setControlHint(m_groups, QString());
}

void TfrmSysUserEdit::dsAfterScroll(ClientDataSet &dataSet)
{
    TfrmComEdit::dsAfterScroll(dataSet);
    followRow();
}

void TfrmSysUserEdit::dsBeforeEdit(ClientDataSet &dataSet)
{
    TfrmComEdit::dsBeforeEdit(dataSet);
    // The administrator's row is not changed from here, whatever row the window moved to.
    if (dataSet.state() == DataSetState::Browse && isAdministratorCode(normalUserCode(dataSet.asString(kCode)))) {
        context().messages->warning(QString::fromUtf8(zq::code_messages::kSysNotChangeable),
                                    QStringLiteral("用户管理"));
        throw AbortOperation();
    }
}

bool TfrmSysUserEdit::codeAccepted()
{
    ClientDataSet *ds = DataSet();
    // In Browse there is nothing typed to check.
    if (!ds || !ds->isActive() || ds->state() == DataSetState::Browse)
        return true;
    const QString code = ds->asString(kCode);
    // An empty code is the required-field check's to tell.
    if (normalUserCode(code).isEmpty())
        return true;
    // A new row passes an empty stored code; an edited row passes the code it had before the edit,
    // so userCodeRefusal sees both the typed code and the stored one.
    const QString stored = ds->state() == DataSetState::Insert ? QString() : ds->oldValue(kCode).toString();
    const QString refusal = userCodeRefusal(code, stored);
    if (refusal.isEmpty())
        return true;
    context().messages->warning(refusal, QStringLiteral("用户管理"));
    // After the warning the focus goes back to the key box so the code can be corrected.
    keyBox()->setFocus(Qt::OtherFocusReason);
    return false;
}

void TfrmSysUserEdit::btnInsert_NewClick()
{
    bool accepted = false;
    // A failed request inside the check is reported by guarded and leaves accepted false, so the
    // base click does not run.
    guarded([this, &accepted] { accepted = codeAccepted(); });
    if (accepted)
        TfrmComEdit::btnInsert_NewClick();
}

void TfrmSysUserEdit::btnOk_NewClick()
{
    bool accepted = false;
    guarded([this, &accepted] { accepted = codeAccepted(); });
    if (accepted)
        TfrmComEdit::btnOk_NewClick();
}

void TfrmSysUserEdit::dsBeforePost(ClientDataSet &dataSet)
{
    const QString typed = dataSet.asString(kCode);
    // The code is written back only when normalization changes it, so an unchanged field is not
    // set again.
    if (normalUserCode(typed) != typed)
        dataSet.setValue(kCode, normalUserCode(typed));
    TfrmComEdit::dsBeforePost(dataSet);
    // Moving to another row posts too: the same rule holds there.
    if (!codeAccepted())
        throw AbortOperation();
}

void TfrmSysUserEdit::SetDuplicateValue()
{
    ClientDataSet *ds = DataSet();
    // The caption goes into the duplicate message, and the query gets the normalized code together
    // with the row's ID.
    setDuplicateCheck({QStringLiteral("【用户代码】"),
                       admin::kDuplicateUserCode.sql(),
                       {{QStringLiteral("uCode"), normalUserCode(ds->asString(kCode))},
                        {QStringLiteral("ID"), ds->value(QStringLiteral("ID"))}}});
}

}  // namespace zq::client
