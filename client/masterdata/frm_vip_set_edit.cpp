/*
 * The points-rule dialog. In mode "M" it binds the key box to VipJF and rebuilds that form row so
 * the amount is followed by "元积一分". It adds a tick box that is bound to no field, hides
 * prior/next, and edits the data module's VipSet. FormShow sets the table before the base runs and
 * hides insert afterwards.
 */
#include "client/masterdata/frm_vip_set_edit.h"

#include "client/data/data_module.h"
#include "client/framework/ui_context.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zq::client {

TfrmVipSetEdit::TfrmVipSetEdit(UiContext &context, QWidget *parent) : TfrmComEdit(context, parent)
{
    setObjectName(QStringLiteral("frmVipSetEdit"));
    setWindowTitle(QStringLiteral("积分设置"));
    setTitle(QStringLiteral("积分设置"));
    setMode(QStringLiteral("M"));
    setKeyField(QStringLiteral("每消费"), QStringLiteral("VipJF"));

    // The amount reads as a sentence: "每消费 [amount] 元积一分".
    QFormLayout *layout = firstPageLayout();
    // takeRow removes the row without deleting its widgets. The key box moves into the new row
    // widget and the label widget is reinserted, after which only the two emptied layout items are
    // deleted.
    QFormLayout::TakeRowResult keyRow = layout->takeRow(keyBox());
    auto *amountRow = new QWidget(firstPage());
    auto *amountLayout = new QHBoxLayout(amountRow);
    amountLayout->setContentsMargins(0, 0, 0, 0);
    amountLayout->addWidget(keyBox());
    amountLayout->addWidget(new QLabel(QStringLiteral("元积一分"), amountRow));
    layout->insertRow(0, keyRow.labelItem ? keyRow.labelItem->widget() : nullptr, amountRow);
    delete keyRow.labelItem;
    delete keyRow.fieldItem;

    m_autoPoints = new QCheckBox(QStringLiteral("根据消费额自动增加会员积分"), firstPage());
    m_autoPoints->setAccessibleName(m_autoPoints->text());
    m_autoPoints->setChecked(true);
    layout->addRow(m_autoPoints);

    priorButton()->hide();
    nextButton()->hide();

    if (context.data)
        setDataSet(&context.data->VipSet());
}

TfrmVipSetEdit::~TfrmVipSetEdit() = default;

void TfrmVipSetEdit::FormShow()
{
    setTableName(QStringLiteral("VipSet"));
    TfrmComEdit::FormShow();
    // Hidden after the base's FormShow, so whatever state the base leaves the button in is
    // overridden.
    insertButton()->hide();
}

}  // namespace zq::client
