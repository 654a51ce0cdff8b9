/*
 * The member register list and picker. The constructor builds a hidden in-use/not-in-use/all
 * choice, relabels the new and totals actions, and lays out the grid over the data module's VIP
 * dataset. OpenDataSet puts the statement for the current choice into the dataset before the base
 * opens it. LoadEditForm hands the base a fresh TfrmVipEdit, and the totals action opens the
 * points rule instead. GetSearchModalValue copies the selected row into the result fields that a
 * caller reads after a pick.
 */
#include "client/masterdata/frm_vip.h"

#include "client/data/client_dataset.h"
#include "client/data/conversions.h"
#include "client/data/data_module.h"
#include "client/framework/data_grid.h"
#include "client/masterdata/frm_vip_edit.h"
#include "client/masterdata/frm_vip_set_edit.h"
#include "client/masterdata/statements.h"

#include <QAction>
#include <QComboBox>
#include <QToolButton>

namespace zq::client {

namespace {

// Builds a visible grid column; the optional format is passed straight through, as "0.00" is for
// the discount ratio.
GridColumn column(const QString &field, const QString &title, int width, const QString &format = {})
{
    return GridColumn(field, title, width, format);
}

// The field stays among the grid's columns but is not shown; visibility is the only change from a
// default column.
GridColumn hiddenColumn(const QString &field, const QString &title)
{
    GridColumn c(field, title);
    c.visible = false;
    return c;
}

}  // namespace

TfrmVip::TfrmVip(const UiContext &ui, QWidget *parent) : TfrmComLbzl(ui, parent)
{
    setObjectName(QStringLiteral("frmVip"));
    setWindowTitle(QStringLiteral("会员管理(VIP)"));
    setTableName(QStringLiteral("VIP"));

    // Members in use, not in use, or all: the choice stays hidden on its first entry, so members
    // taken out of use never reach the checkout's picker.
    m_viewChoice = new QComboBox(this);
    m_viewChoice->setObjectName(QStringLiteral("viewChoice"));
    m_viewChoice->setAccessibleName(QStringLiteral("会员状态"));
    m_viewChoice->addItems({QStringLiteral("&1.使用中"), QStringLiteral("&2.非使用中"), QStringLiteral("&3.全部")});
    m_viewChoice->setCurrentIndex(0);
    m_viewChoice->hide();

    aNew()->setText(QStringLiteral("增加会员"));
    if (QToolButton *button = toolButton(aNew()))
        button->setText(QStringLiteral("增加会员"));
    aDel()->setVisible(true);
    aTotal()->setText(QStringLiteral("积分设置"));
    aTotal()->setVisible(true);
    if (QToolButton *button = toolButton(aTotal()))
        button->setText(QStringLiteral("积分设置"));

    grid()->setColumns({
        column(QStringLiteral("VIPCardID"), QStringLiteral("编号"), 79),
        column(QStringLiteral("VIPName"), QStringLiteral("名称"), 133),
        column(QStringLiteral("VIPTelphone"), QStringLiteral("电话"), 138),
        column(QStringLiteral("dBeginDate"), QStringLiteral("发卡日期"), 74),
        column(QStringLiteral("iBPile"), QStringLiteral("积分"), 61),
        column(QStringLiteral("cCardType"), QStringLiteral("卡片类型"), 60),
        column(QStringLiteral("iDiscount"), QStringLiteral("折扣"), 50, QStringLiteral("0.00")),
        column(QStringLiteral("nickname"), QStringLiteral("昵称"), 75),
        column(QStringLiteral("IsClose"), QStringLiteral("停用"), 40),
        hiddenColumn(QStringLiteral("Pile"), QStringLiteral("剩余积分")),
        hiddenColumn(QStringLiteral("iCardMoney"), QStringLiteral("面值")),
    });
    if (ui.data)
        grid()->setDataSet(&ui.data->VIP());
}

TfrmVip::~TfrmVip() = default;

// Index 0 gives "where not IsClose" and index 1 gives "where IsClose". Index 2, or any other
// index, leaves the condition empty, so kMemberList lists every member.
QString TfrmVip::listStatement() const
{
    QString condition;
    switch (m_viewChoice->currentIndex()) {
    case 0:
        condition = QStringLiteral("where not IsClose");
        break;
    case 1:
        condition = QStringLiteral("where IsClose");
        break;
    default:
        break;
    }
    return members::kMemberList.sql(condition);
}

// The command text is set before the base opens the dataset, so each open reads the members for
// the current choice. Without a dataset the base is still called.
void TfrmVip::OpenDataSet()
{
    if (DataSet())
        DataSet()->setCommandText(listStatement());
    TfrmComLbzl::OpenDataSet();
}

// A new edit form is built on every call and given to setEditForm before the base loads it in the
// requested mode.
void TfrmVip::LoadEditForm(const QString &mode)
{
    auto form = std::make_unique<TfrmVipEdit>(context());
    form->setTitle(QStringLiteral("会员资料"));
    setEditForm(std::move(form));
    TfrmComLbzl::LoadEditForm(mode);
}

// The dialog lives on the stack and is destroyed once the modal run returns.
void TfrmVip::aTotalExecute()
{
    TfrmVipSetEdit form(context());
    context().windows->exec(form);
}

// With no active, non-empty dataset nothing is copied, so the results keep their earlier values (0
// before any pick). For example, iDiscount 0.857 becomes 0.86; the points are copied unrounded.
void TfrmVip::GetSearchModalValue()
{
    ClientDataSet *ds = DataSet();
    if (!ds || !ds->isActive() || ds->isEmpty())
        return;
    setResultID(ds->asString(QStringLiteral("ID")));
    setResultName(ds->asString(QStringLiteral("VIPName")));
    m_resultDiscount = roundTo(ds->asFloat(QStringLiteral("iDiscount")), 2);
    m_resultPoints = ds->asFloat(QStringLiteral("iBPile"));
}

}  // namespace zq::client
