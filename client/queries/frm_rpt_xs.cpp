/*
 * Builds four query windows on the report template: daily business totals with a standing-bar
 * chart, settled bills with a member picker and a lower grid of the clicked bill's lines, credit
 * bills (the settled-bills window whose spare button settles the current bill through the given
 * settler), and a dish ranking ordered by sales or by quantity with a lying-bar chart. Each
 * constructor sets caption, filters and columns before the base's creation rules run; each
 * Search() hands its statement to RunWithCondition, and ResultShown() then redraws from the rows
 * in result(). The settled-bills window shows its lines in the data module's shared Tmpf data set,
 * attached in FormCreate and detached in done() and the destructor.
 */
#include "client/queries/frm_rpt_xs.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/formats.h"
#include "client/framework/data_grid.h"
#include "client/framework/field_binding.h"
#include "client/framework/wait_cursor.h"
#include "client/queries/report_chart.h"
#include "client/queries/statements.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zq::client {

namespace {

QLabel *filterLabel(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // With a buddy, the label's shortcut moves keyboard focus to the control it names.
    label->setBuddy(buddy);
    return label;
}

// The values of a numeric field over every row of a result, in order.
QVector<double> columnValues(const ClientDataSet &rows, const QString &fieldName, int limit = -1)
{
    QVector<double> values;
    // A missing field gives index below zero, so the loop stops at once and the list is empty; a
    // negative limit reads every row, otherwise at most limit rows, e.g. limit 20 over 8 rows
    // reads 8.
    const int field = rows.fieldIndex(fieldName);
    const int count = limit < 0 ? rows.recordCount() : std::min(limit, rows.recordCount());
    for (int row = 0; field >= 0 && row < count; ++row)
        values.append(rows.valueAt(row, field).toDouble());
    return values;
}

// Same row and limit rules as columnValues, but collects the grid's display texts, so chart
// categories read as the grid shows them.
QStringList columnTexts(const ClientDataSet &rows, const QString &fieldName, int limit = -1)
{
    QStringList texts;
    const int field = rows.fieldIndex(fieldName);
    const int count = limit < 0 ? rows.recordCount() : std::min(limit, rows.recordCount());
    for (int row = 0; field >= 0 && row < count; ++row)
        texts.append(rows.displayText(row, field));
    return texts;
}

// The bills of the settled-bills window (member after the table) and of the credit window (the
// member first, a wider bill number).
QVector<GridColumn> billColumns(bool memberFirst)
{
    const GridColumn member(QStringLiteral("VIPName"), QStringLiteral("会员名称"));
    const GridColumn number(QStringLiteral("DH"), QStringLiteral("账单编号"), memberFirst ? 130 : 86);
    const GridColumn table(QStringLiteral("CTBH"), QStringLiteral("餐台号"), 105);
    // Only the first three columns change order between the two windows; the money, date, status
    // and note columns follow in the same order for both.
    QVector<GridColumn> columns =
        memberFirst ? QVector<GridColumn>{member, number, table} : QVector<GridColumn>{number, table, member};
    columns += {{QStringLiteral("cJE"), QStringLiteral("应收金额"), 109},
                {QStringLiteral("ZK"), QStringLiteral("折扣"), 41},
                {QStringLiteral("cYSJE"), QStringLiteral("实收金额"), 123},
                {QStringLiteral("RQ"), QStringLiteral("日期"), 128},
                {QStringLiteral("Status"), QStringLiteral("结算状态"), 108},
                {QStringLiteral("BZ"), QStringLiteral("结账备注"), 199}};
    return columns;
}

}  // namespace

// ---- daily business

TFrmRptXS_Day::TFrmRptXS_Day(const UiContext &ui, QWidget *parent) : TFrmRptModal(ui, parent)
{
    setObjectName(QStringLiteral("FrmRptXS_Day"));
    setWindowTitle(QStringLiteral("日营业统计"));
    dateLabel()->setText(QStringLiteral("日   期："));
    // Tells which date each sum is counted by; stretch 1 lets it take the panel's spare width and
    // wrap.
    m_note = new QLabel(
        QStringLiteral("应收金额按开单日期统计；实收金额按收款日期统计，挂账单的款项计入结算当日（其中挂账结算）。"),
        filterPanel());
    m_note->setObjectName(QStringLiteral("lblNote"));
    m_note->setWordWrap(true);
    filterLayout()->addWidget(m_note, 1);
    grid()->setColumns({{QStringLiteral("cRQ"), QStringLiteral("日期"), 165},
                        {QStringLiteral("cJE"), QStringLiteral("应收金额"), 204},
                        {QStringLiteral("cYSJE"), QStringLiteral("实收金额"), 194},
                        {QStringLiteral("cGZJE"), QStringLiteral("其中挂账结算"), 120}});
    // Screen readers get the same explanation on the grid itself.
    grid()->setAccessibleDescription(m_note->text());
    showChartPane(true);
}

// No order is passed, so only the condition fills the statement.
void TFrmRptXS_Day::Search() { RunWithCondition(queries::kDaily); }

void TFrmRptXS_Day::ResultShown()
{
    const ClientDataSet *rows = result();
    // Without a result all lists are empty and the chart shows nothing; otherwise category i and
    // both values i come from the same row, so each date's bars line up.
    chartResult(windowTitle(), rows ? columnTexts(*rows, QStringLiteral("cRQ")) : QStringList(),
                {{QStringLiteral("应收金额"), rows ? columnValues(*rows, QStringLiteral("cJE")) : QVector<double>()},
                 {QStringLiteral("实收金额"), rows ? columnValues(*rows, QStringLiteral("cYSJE")) : QVector<double>()}},
                ReportChart::Bars::Standing);
}

// ---- settled bills

TFrmRptXS_JZD::TFrmRptXS_JZD(const UiContext &ui, QWidget *parent) : TFrmRptModal(ui, parent)
{
    setObjectName(QStringLiteral("FrmRptXS_JZD"));
    setWindowTitle(QStringLiteral("结账单查询"));
    dateLabel()->setText(QStringLiteral("日   期："));
    m_members = new ButtonEdit(filterPanel());
    m_members->setObjectName(QStringLiteral("RzButtonEdit_VIP"));
    m_members->setAccessibleName(QStringLiteral("会员"));
    m_members->setText(allEntriesText());
    // Members are chosen in the picker only: its keys go with the names.
    m_members->setReadOnly(true);
    m_members->setMinimumWidth(160);
    // Stretch after the filters keeps them packed to the left of the panel.
    filterLayout()->addWidget(filterLabel(QStringLiteral("会  员："), m_members, filterPanel()));
    filterLayout()->addWidget(m_members);
    filterLayout()->addStretch();

    grid()->setColumns(billColumns(false));

    m_detailBar = new QLabel(QStringLiteral("消费明细"), this);
    m_detailBar->setObjectName(QStringLiteral("lblDetails"));
    m_detailBar->setFrameShape(QFrame::StyledPanel);
    m_details = new DataGrid(this);
    m_details->setObjectName(QStringLiteral("DBGrid2"));
    m_details->setAccessibleName(QStringLiteral("消费明细"));
    // Grid errors are reported only when the context carries a Messages.
    if (context().messages)
        tellGridErrors(*m_details, *context().messages);
    m_details->setColumns({{QStringLiteral("CTBH"), QStringLiteral("餐台号"), 65},
                           {QStringLiteral("aBH"), QStringLiteral("商品编号"), 66},
                           {QStringLiteral("aPM"), QStringLiteral("商品名称"), 163},
                           {QStringLiteral("aDW"), QStringLiteral("单位"), 42},
                           {QStringLiteral("DJ"), QStringLiteral("单价"), 0, QString::fromUtf16(kMoneyFormat)},
                           {QStringLiteral("NSL"), QStringLiteral("折扣"), 33},
                           {QStringLiteral("SL"), QStringLiteral("数量"), 50, QString::fromUtf16(kQuantityFormat)},
                           {QStringLiteral("cJE"), QStringLiteral("金额"), 125, QString::fromUtf16(kMoneyFormat)},
                           {QStringLiteral("RQ"), QStringLiteral("消费时间"), 147},
                           {QStringLiteral("S1"), QStringLiteral("备注"), 152}});
    // The detail bar and grid sit below the result; stretch 1 gives the lower grid the remaining
    // height.
    bodyLayout()->addWidget(m_detailBar);
    bodyLayout()->addWidget(m_details, 1);

    // A click and an activation both load the bill's lines; invalid indexes are ignored, and
    // guarded() reports a failing query instead of letting it escape the slot.
    connect(grid()->view(), &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            guarded([this, row = index.row()] { showBillLines(row); });
    });
    connect(grid(), &DataGrid::rowActivated, this, [this](int row) { guarded([this, row] { showBillLines(row); }); });
}

// Tmpf belongs to the data module, so the grid is detached from it before the grid goes away.
TFrmRptXS_JZD::~TFrmRptXS_JZD() { m_details->setDataSet(nullptr); }

void TFrmRptXS_JZD::FormCreate()
{
    // This window shows bills ungrouped; grouping is switched off before the base's creation rules
    // run.
    setRowGrouping(false);
    TFrmRptModal::FormCreate();
    // The lower grid starts empty.
    ClientDataSet &lines = context().data->Tmpf();
    // Closing drops rows left in the shared data set by an earlier use, so the lower grid starts
    // with nothing.
    lines.close();
    m_details->setDataSet(&lines);
}

void TFrmRptXS_JZD::done(int result)
{
    // Detaches and closes the shared data set so no bill lines remain in it after the window
    // closes, then lets the base finish closing.
    m_details->setDataSet(nullptr);
    context().data->Tmpf().close();
    TFrmRptModal::done(result);
}

void TFrmRptXS_JZD::Search() { RunWithCondition(queries::kSettledBills); }

// No chart here; a new run does not clear the lower grid, which keeps the last clicked bill's
// lines until another row is picked.
void TFrmRptXS_JZD::ResultShown() {}

void TFrmRptXS_JZD::showBillLines(int row)
{
    ClientDataSet *bills = result();
    // Without an open result, or with a row outside 0..recordCount−1, the lower grid keeps what it
    // shows.
    if (!bills || !bills->isActive() || row < 0 || row >= bills->recordCount())
        return;
    // The bill number is read from the given row by position, not from the data set's current
    // record.
    const QString bill = bills->valueAt(row, bills->fieldIndex(QStringLiteral("DH"))).toString();
    ClientDataSet &lines = context().data->Tmpf();
    WaitCursor wait;
    // The shared data set is closed and its parameters cleared before the new command, so no value
    // bound for an earlier command stays bound; DH is then bound and the lines opened.
    lines.close();
    lines.clearParams();
    lines.setCommandText(queries::kBillLines.sql());
    lines.setParam(QStringLiteral("DH"), bill);
    lines.open();
    m_details->setDataSet(&lines);
}

// ---- credit bills

TFrmRptXS_GZJS::TFrmRptXS_GZJS(const UiContext &ui, CreditSettler settler, QWidget *parent)
    : TFrmRptXS_JZD(ui, parent), m_settler(std::move(settler))
{
    // Keeps the settled-bills member filter and lower grid; only caption, columns and the spare
    // button change.
    setObjectName(QStringLiteral("FrmRptXS_GZJS"));
    setWindowTitle(QStringLiteral("挂账结算"));
    aSpare()->setText(QStringLiteral("结算"));
    aSpare()->setVisible(true);
    // The action may have no button on the tool bar, so the accessible name is set only when one
    // exists.
    if (QWidget *button = toolBar()->widgetForAction(aSpare()))
        button->setAccessibleName(aSpare()->text());
    // Member-first columns with the wider bill number replace those the settled-bills constructor
    // set.
    grid()->setColumns(billColumns(true));
}

void TFrmRptXS_GZJS::Search() { RunWithCondition(queries::kCreditBills); }

void TFrmRptXS_GZJS::aSpareExecute()
{
    ClientDataSet *bills = result();
    // Does nothing without an open, non-empty result, a current record, or a settler.
    if (!bills || !bills->isActive() || bills->isEmpty() || bills->recNo() < 0 || !m_settler)
        return;
    // The request is built from the current record's table, bill number, member and discount.
    const CheckoutRequest request = CheckoutOperation::requestForCreditBill(
        bills->asString(QStringLiteral("CTBH")), bills->asString(QStringLiteral("DH")),
        bills->asString(QStringLiteral("VIPName")), bills->asFloat(QStringLiteral("ZK")));
    // When the settler reports failure the row stays in the list.
    if (!m_settler(request))
        return;
    // Only the window's list loses the row: the checkout has rewritten the header.
    bills->remove();
    // The removal is merged into the data set's own rows rather than kept as a pending change.
    bills->mergeChangeLog();
}

// ---- dish ranking

TFrmRptXS_CPPH::TFrmRptXS_CPPH(const UiContext &ui, QWidget *parent) : TFrmRptModal(ui, parent)
{
    setObjectName(QStringLiteral("FrmRptXS_CPPH"));
    setWindowTitle(QStringLiteral("菜品消费排行"));
    dateLabel()->setText(QStringLiteral("日   期："));
    // Each box is editable with NoInsert, so typed text filters without becoming a new entry, and
    // starts with the all-entries text.
    auto makeBox = [this](const char *name, const QString &accessibleName) {
        auto *box = new DbComboBox(filterPanel());
        box->setObjectName(QString::fromLatin1(name));
        box->setAccessibleName(accessibleName);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setEditText(allEntriesText());
        box->setMinimumWidth(120);
        return box;
    };
    m_types = makeBox("CombItemType", QStringLiteral("酒菜类别"));
    m_dishes = makeBox("CombItem", QStringLiteral("酒菜"));
    m_bySales = new QRadioButton(QStringLiteral("按销售额"), filterPanel());
    m_bySales->setObjectName(QStringLiteral("rbBySales"));
    m_byQuantity = new QRadioButton(QStringLiteral("按销量"), filterPanel());
    m_byQuantity->setObjectName(QStringLiteral("rbByQuantity"));
    // Sales ordering is the default; the button group makes the two choices exclusive.
    m_bySales->setChecked(true);
    auto *order = new QButtonGroup(this);
    order->addButton(m_bySales);
    order->addButton(m_byQuantity);
    filterLayout()->addWidget(filterLabel(QStringLiteral("酒菜类别："), m_types, filterPanel()));
    filterLayout()->addWidget(m_types);
    filterLayout()->addWidget(filterLabel(QStringLiteral("酒   菜："), m_dishes, filterPanel()));
    filterLayout()->addWidget(m_dishes);
    filterLayout()->addWidget(m_bySales);
    filterLayout()->addWidget(m_byQuantity);
    filterLayout()->addStretch();

    grid()->setColumns({{QStringLiteral("aPM"), QStringLiteral("商品名称"), 165},
                        {QStringLiteral("DJ"), QStringLiteral("单价"), 81},
                        {QStringLiteral("cSL"), QStringLiteral("数量"), 123},
                        {QStringLiteral("cJE"), QStringLiteral("金额"), 128}});
    showChartPane(true);
}

void TFrmRptXS_CPPH::Search()
{
    // The order goes into the statement as its "%2": sum(SL) ranks by quantity, sum(JE) by sales.
    RunWithCondition(queries::kRanking,
                     m_byQuantity->isChecked() ? QStringLiteral("sum(SL)") : QStringLiteral("sum(JE)"));
}

void TFrmRptXS_CPPH::ResultShown()
{
    const ClientDataSet *rows = result();
    // Without a result the chart is cleared.
    if (!rows) {
        chart()->clear();
        return;
    }
    // The radio button decides both the series drawn and the title suffix.
    const bool byQuantity = m_byQuantity->isChecked();
    // A dish sold at two prices is two rows; the price tells them apart.
    const QStringList names = columnTexts(*rows, QStringLiteral("aPM"), kChartDishes);
    // Names, prices and values all stop at kChartDishes rows, so index i refers to the same row in
    // each.
    const QVector<double> prices = columnValues(*rows, QStringLiteral("DJ"), kChartDishes);
    QStringList dishes = names;
    // Only names that occur more than once get their price appended in the money format; unique
    // names stay bare, and a missing price field makes prices.value(i) give 0.
    for (int i = 0; i < names.size(); ++i) {
        if (names.count(names.at(i)) > 1)
            dishes[i] = QStringLiteral("%1 (%2)").arg(names.at(i), formatFloat(prices.value(i), kMoneyFormat));
    }
    // Series name, values and number format all follow the chosen ordering: quantities with the
    // quantity format, amounts with the money format.
    ChartSeries series{byQuantity ? QStringLiteral("数量") : QStringLiteral("金额"),
                       columnValues(*rows, byQuantity ? QStringLiteral("cSL") : QStringLiteral("cJE"), kChartDishes),
                       QString::fromUtf16(byQuantity ? kQuantityFormat : kMoneyFormat)};
    chartResult(windowTitle() + (byQuantity ? QStringLiteral("（按销量）") : QStringLiteral("（按销售额）")), dishes,
                {series}, ReportChart::Bars::Lying);
}

}  // namespace zq::client
