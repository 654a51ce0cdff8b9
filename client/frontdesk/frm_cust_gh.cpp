/*
 * Shows the current table's number and a box for the target's number. confirm hands the typed text
 * to the operation and turns its outcome into one of three things: accept, a cancel that asks for
 * a reread, or staying open with the number selected. runChangeTableDialog prepares the operation
 * first, so no dialog opens when prepare refuses, and it turns how the dialog closed into a
 * BoardChange.
 */
#include "client/frontdesk/frm_cust_gh.h"

#include "client/framework/safe_application.h"
#include "client/frontdesk/operations/change_table.h"
#include "client/frontdesk/operations/front_desk_messages.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zq::client {

TFrmCustGH::TFrmCustGH(const FrontDeskContext &context, ChangeTableOperation &operation, QWidget *parent)
    : TFrmRoot(parent), m_context(context), m_operation(operation)
{
    setWindowTitle(QStringLiteral("更换餐台"));
    setObjectName(QStringLiteral("FrmCustGH"));

    m_source = new QLabel(m_operation.source().bh, this);
    m_source->setObjectName(QStringLiteral("lblSource"));
    m_source->setAccessibleName(QStringLiteral("原餐台"));
    m_target = new QLineEdit(this);
    m_target->setObjectName(QStringLiteral("edtTarget"));
    m_target->setAccessibleName(QStringLiteral("调整为"));
    auto *targetLabel = new QLabel(QStringLiteral("调整为："), this);
    targetLabel->setBuddy(m_target);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("原餐台："), m_source);
    form->addRow(targetLabel, m_target);

    const DialogButtons buttons = okCancelButtons(this);
    m_ok = buttons.ok;
    connect(m_ok, &QPushButton::clicked, this, &TFrmCustGH::confirm);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons.row);
    m_target->setFocus();
}

void TFrmCustGH::confirm()
{
    ChangeTableOperation::Outcome outcome = ChangeTableOperation::Outcome::Failed;
    // The server could not be asked: told, nothing was written, the dialog stays.
    if (!runGuarded(&messagesOf(m_context), [&] { outcome = m_operation.confirm(m_target->text()); }))
        return;
    switch (outcome) {
    case ChangeTableOperation::Outcome::Changed:
        accept();
        return;
    case ChangeTableOperation::Outcome::Refused:
    case ChangeTableOperation::Outcome::Unknown:
        // The board may no longer match the server, so the dialog closes as cancelled and
        // needsReread tells the caller to read the tables again.
        m_reread = true;
        reject();
        return;
    case ChangeTableOperation::Outcome::TargetNotFree:
    case ChangeTableOperation::Outcome::Failed:
        // Told; another number, or another try.
        m_target->setFocus(Qt::OtherFocusReason);
        // Selecting the text lets the next number replace the refused one at once.
        m_target->selectAll();
        return;
    }
}

BoardChange runChangeTableDialog(const UiContext &ui, const FrontDeskContext &context,
                                 const std::optional<TableRow> &selected, QWidget *parent)
{
    // The change is returned as constructed when prepare refuses or the dialog is cancelled
    // without a reread.
    BoardChange change;
    ChangeTableOperation operation(context);
    if (!operation.prepare(selected))
        return change;
    TFrmCustGH dialog(context, operation, parent);
    if (showModal(*ui.windows, dialog)) {
        change.outcome = BoardChange::Outcome::Written;
        change.tables = operation.changedTables();
        // selectId is the target's id, so after the move the selected tile is the one now holding
        // the bill.
        change.selectId = operation.target().id;
    } else if (dialog.needsReread()) {
        change.outcome = BoardChange::Outcome::Reread;
    }
    return change;
}

}  // namespace zq::client
