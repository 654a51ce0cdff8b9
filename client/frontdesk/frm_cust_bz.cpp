/*
 * Builds the note dialog: an editable combo box that starts from the line's current note, with a
 * list of the usual notes to pick from, and OK and Cancel wired to accept and reject. note()
 * returns whatever text the box holds when the caller reads it.
 */
#include "client/frontdesk/frm_cust_bz.h"

#include "client/frontdesk/operations/consumption.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zq::client {

TFrmCustBZ::TFrmCustBZ(const QString &itemName, const QString &note, QWidget *parent) : TFrmRoot(parent)
{
    setWindowTitle(QStringLiteral("修改备注"));
    setObjectName(QStringLiteral("FrmCustBZ"));

    m_itemName = new QLabel(itemName, this);
    m_itemName->setObjectName(QStringLiteral("lblItemName"));
    m_itemName->setAccessibleName(QStringLiteral("商品名称"));

    m_note = new QComboBox(this);
    m_note->setObjectName(QStringLiteral("cbNote"));
    m_note->setEditable(true);
    // Any text may be typed: the list only offers the usual ones.
    m_note->setInsertPolicy(QComboBox::NoInsert);
    m_note->addItems(ConsumptionSession::noteChoices());
    // This clears the current entry that addItems set on the first item, so the box starts from
    // `note` alone and not from a selected usual note.
    m_note->setCurrentIndex(-1);
    m_note->setEditText(note);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("商品名称："), m_itemName);
    auto *noteLabel = new QLabel(QStringLiteral("备注："), this);
    noteLabel->setBuddy(m_note);
    m_note->setAccessibleName(QStringLiteral("备注"));
    form->addRow(noteLabel, m_note);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    m_note->setFocus();
}

// For an editable box, currentText is the edited text, so a note that is in no list entry comes
// back as typed.
QString TFrmCustBZ::note() const { return m_note->currentText(); }

}  // namespace zq::client
