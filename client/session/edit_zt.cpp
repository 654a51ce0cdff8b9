/*
 * Renames an account set: a dialog whose name box is bound to the AccountName field of the
 * dataset's current row, so typing changes the row directly. renameAccountSet runs the steps in
 * order. It puts the row in edit mode before the dialog exists, runs the dialog through the
 * runner, then posts and applies the change on OK. On cancel or failure it undoes both the pending
 * edit and the unapplied update.
 */
#include "client/session/edit_zt.h"

#include "client/data/client_dataset.h"
#include "client/data/messages.h"
#include "client/framework/field_binding.h"
#include "client/framework/ui_context.h"
#include "client/session/enter_moves_focus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zq::client {

namespace {

const QString kAccountName = QStringLiteral("AccountName");

}  // namespace

TEditZTFrm::TEditZTFrm(ClientDataSet &accounts, Messages &messages, QWidget *parent)
    : QDialog(parent), m_messages(messages), m_source(new DataSource(&accounts, this))
{
    setObjectName(QStringLiteral("EditZTFrm"));
    setWindowTitle(QStringLiteral("修改帐套"));

    auto *label = new QLabel(QStringLiteral("帐套名称"), this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edtAccountName"));
    m_name->setMinimumWidth(220);
    label->setBuddy(m_name);
    m_name->setAccessibleName(label->text());
    // Because of this binding the row must already be in edit mode when the dialog opens, which
    // renameAccountSet ensures by calling edit first.
    bindField(m_name, m_source, kAccountName);

    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_name, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &TEditZTFrm::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // With the OK button focused, Enter clicks it and so goes through confirm.
    enterMovesFocus(this);
}

TEditZTFrm::~TEditZTFrm() = default;

void TEditZTFrm::confirm()
{
    // A name of blanks only would show as an empty row in every list of account sets.
    if (m_name->text().trimmed().isEmpty()) {
        m_messages.warning(QStringLiteral("帐套名称不能为空"));
        m_name->setFocus(Qt::OtherFocusReason);
        return;
    }
    accept();
}

bool renameAccountSet(ClientDataSet &accounts, Messages &messages, WindowRunner &runner, QWidget *parent)
{
    // An inactive or empty dataset has no row to rename, so no dialog is shown.
    if (!accounts.isActive() || accounts.isEmpty())
        return false;
    accounts.edit();
    TEditZTFrm dialog(accounts, messages, parent);
    if (runner.exec(dialog) != QDialog::Accepted) {
        // Cancel discards whatever the user typed into the bound row.
        accounts.cancel();
        return false;
    }
    try {
        // The post runs only while the row is still being edited. An applyUpdates result of 0 is
        // taken as success.
        if (accounts.state() == DataSetState::Edit)
            accounts.post();
        if (accounts.applyUpdates(-1) == 0)
            return true;
    } catch (const DataError &error) {
        messages.error(error.message());
    }
    // What the registry did not take must not stay on screen as if it had.
    if (accounts.state() != DataSetState::Browse)
        accounts.cancel();
    accounts.cancelUpdates();
    return false;
}

}  // namespace zq::client
