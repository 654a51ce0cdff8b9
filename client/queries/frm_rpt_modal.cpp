/*
 * Base report dialog: a toolbar, a date filter strip that reports can extend with their own
 * controls, and a result area that holds either the flat grid or a grouped tree, with an optional
 * chart beside it. FormCreate runs only once, through ensureCreated, on the first show or the
 * first action that needs the controls. A query is set with setStatement or RunWithCondition. Run
 * then opens it into a fresh data set, swaps that into the grid and reads the remaining packets
 * while pumping events, so Cancel and closing the dialog can stop the loop.
 */
#include "client/queries/frm_rpt_modal.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/formats.h"
#include "client/data/messages.h"
#include "client/data/money.h"
#include "client/data/services.h"
#include "client/data/table_model.h"
#include "client/framework/button_dispatch.h"
#include "client/framework/data_grid.h"
#include "client/framework/field_binding.h"
#include "client/framework/grid_actions.h"
#include "client/framework/safe_application.h"
#include "client/framework/wait_cursor.h"
#include "client/queries/group_panel.h"
#include "client/queries/grouping_model.h"
#include "client/queries/report_chart.h"
#include "client/session/core/global.h"
#include "client/session/core/open_windows.h"
#include "client/session/core/session_records.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace zq::client {

namespace {

// This is the fixed height of the strip that holds the dates and any filter controls a report
// adds.
constexpr int kFilterPanelHeight = 85;

QString rowsText(int rows) { return formatFloat(rows, u"#,0"); }

// The grouped view's table rows show their cells as the grid does (its column formats).
class GroupedRowsDelegate final : public QStyledItemDelegate {
public:
    // The delegate keeps references, so the proxy and the grid must outlive it; the tree view owns
    // it.
    GroupedRowsDelegate(const GroupingProxyModel &groups, const DataGrid &grid, QObject *parent)
        : QStyledItemDelegate(parent), m_groups(groups), m_grid(grid)
    {}

protected:
    // An index that maps to a source row shows the grid's formatted cell text. An index with no
    // source row, or a tick column, keeps what the proxy gives.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QModelIndex row = m_groups.mapToSource(index);
        if (row.isValid() && !m_grid.isTickColumn(row.column()))
            option->text = m_grid.cellText(row.row(), row.column());
    }

private:
    const GroupingProxyModel &m_groups;
    const DataGrid &m_grid;
};

}  // namespace

TFrmRptModal::TFrmRptModal(const UiContext &ui, QWidget *parent)
    : QDialog(parent), m_ui(ui), m_today([] { return QDate::currentDate(); })
{
    setModal(true);
    setObjectName(QStringLiteral("FrmRptModal"));
    setWindowTitle(QStringLiteral("报表模板"));
    m_buttons = std::make_unique<TProcAllButtonObj>(m_ui);
    buildLayout();
}

TFrmRptModal::~TFrmRptModal()
{
    // The proxy and the grid are detached before m_result, which owns the shown data set, is
    // destroyed.
    m_groups->setSourceModel(nullptr);
    m_grid->setDataSet(nullptr);
}

void TFrmRptModal::buildLayout()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto action = [this](const char *name, const QString &text) {
        auto *a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    m_aSearch = action("aTJ", QStringLiteral("统计"));
    m_aSpare = action("aSpare", QStringLiteral("备用"));
    m_aPrint = action("aPrint", QStringLiteral("打印"));
    m_aExport = action("aExport", QStringLiteral("导出Excel"));
    m_aExit = action("aExit", QStringLiteral("退出"));
    for (QAction *a : {m_aSearch, m_aSpare, m_aPrint, m_aExport})
        m_toolBar->addAction(a);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_aExit);
    // The spare action stays hidden, and aSpareExecute does nothing here.
    m_aSpare->setVisible(false);
    for (QAction *a : {m_aSearch, m_aSpare, m_aPrint, m_aExport, m_aExit}) {
        if (QWidget *button = m_toolBar->widgetForAction(a)) {
            // Each button is named after its action without the leading letter: aTJ gives btnTJ,
            // aPrint gives btnPrint.
            button->setObjectName(QStringLiteral("btn") + a->objectName().mid(1));
            button->setAccessibleName(a->text());
        }
    }
    connect(m_aSearch, &QAction::triggered, this, [this] {
        guarded([this] {
            ensureCreated();
            Search();
        });
    });
    connect(m_aSpare, &QAction::triggered, this, [this] { guarded([this] { aSpareExecute(); }); });
    connect(m_aPrint, &QAction::triggered, this, [this] { guarded([this] { aPrintExecute(); }); });
    connect(m_aExport, &QAction::triggered, this, [this] { guarded([this] { aExportExecute(); }); });
    // Exit rejects the dialog, which goes through done and so unregisters the window.
    connect(m_aExit, &QAction::triggered, this, [this] { reject(); });
    layout->addWidget(m_toolBar);

    m_filterPanel = new QWidget(this);
    m_filterPanel->setObjectName(QStringLiteral("pnlFilter"));
    m_filterPanel->setFixedHeight(kFilterPanelHeight);
    m_filterLayout = new QHBoxLayout(m_filterPanel);
    m_filterLayout->setContentsMargins(12, 6, 12, 6);
    m_dateLabel = new QLabel(QStringLiteral("日期："), m_filterPanel);
    m_dateLabel->setObjectName(QStringLiteral("lblDate"));
    m_fromDate = new QDateEdit(m_filterPanel);
    m_fromDate->setObjectName(QStringLiteral("dtpFrom"));
    m_fromDate->setAccessibleName(QStringLiteral("开始日期"));
    m_toDate = new QDateEdit(m_filterPanel);
    m_toDate->setObjectName(QStringLiteral("dtpTo"));
    m_toDate->setAccessibleName(QStringLiteral("结束日期"));
    for (QDateEdit *date : {m_fromDate, m_toDate}) {
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        date->setCalendarPopup(true);
    }
    m_dateLabel->setBuddy(m_fromDate);
    auto *to = new QLabel(QStringLiteral("至"), m_filterPanel);
    to->setObjectName(QStringLiteral("lblTo"));
    to->setBuddy(m_toDate);
    m_filterLayout->addWidget(m_dateLabel);
    m_filterLayout->addWidget(m_fromDate);
    m_filterLayout->addWidget(to);
    m_filterLayout->addWidget(m_toDate);
    m_filterLayout->addSpacing(16);
    layout->addWidget(m_filterPanel);

    m_groupPanel = new GroupPanel(this);
    layout->addWidget(m_groupPanel);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splResult"));
    m_splitter->setChildrenCollapsible(false);
    m_resultStack = new QStackedWidget(m_splitter);
    m_grid = new DataGrid(m_resultStack);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setAccessibleName(QStringLiteral("统计结果"));
    // Grid errors are routed to the messages service only when the context has one.
    if (m_ui.messages)
        tellGridErrors(*m_grid, *m_ui.messages);
    m_groupedView = new QTreeView(m_resultStack);
    m_groupedView->setObjectName(QStringLiteral("tvGroups"));
    m_groupedView->setAccessibleName(QStringLiteral("分组统计结果"));
    m_groupedView->setUniformRowHeights(true);
    m_groupedView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_groupedView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_groupedView->header()->setDefaultAlignment(Qt::AlignCenter);
    m_groups = new GroupingProxyModel(this);
    // Grouping and group sums are built from RawValueRole values, not from the displayed text.
    m_groups->setValueRole(DataSetTableModel::RawValueRole);
    m_groups->setTotalLabel(QStringLiteral("合计"));
    m_groups->setSourceModel(m_grid->model());
    m_groupedView->setModel(m_groups);
    m_groupedView->setItemDelegate(new GroupedRowsDelegate(*m_groups, *m_grid, m_groupedView));
    // After each reset the tree is expanded down to the last group level. For example, two group
    // columns expand to depth 1, which shows the rows under each second-level group.
    connect(m_groups, &QAbstractItemModel::modelReset, m_groupedView, [this] {
        if (!m_groups->groupColumns().isEmpty())
            m_groupedView->expandToDepth(int(m_groups->groupColumns().size()) - 1);
    });
    m_resultStack->addWidget(m_grid);
    m_resultStack->addWidget(m_groupedView);
    m_chart = new ReportChart(m_splitter);
    m_chart->hide();
    m_splitter->addWidget(m_resultStack);
    m_splitter->addWidget(m_chart);
    // When the chart is shown, the result and the chart share the width 3 to 2.
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 2);

    auto *body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    m_bodyLayout->addWidget(m_splitter, 1);
    layout->addWidget(body, 1);

    // The group panel watches the grid's header; its requests come back as groupBy, ungroup and
    // ungroupAll.
    m_groupPanel->watchHeader(m_grid->view()->horizontalHeader());
    connect(m_groupPanel, &GroupPanel::groupRequested, this, [this](int column) { groupBy(column); });
    connect(m_groupPanel, &GroupPanel::ungroupRequested, this, [this](int column) { ungroup(column); });
    connect(m_groupPanel, &GroupPanel::ungroupAllRequested, this, [this] { ungroupAll(); });

    m_progressStrip = new QWidget(this);
    m_progressStrip->setObjectName(QStringLiteral("pnlProgress"));
    auto *strip = new QHBoxLayout(m_progressStrip);
    strip->setContentsMargins(8, 2, 8, 2);
    m_progressLabel = new QLabel(m_progressStrip);
    m_progressLabel->setObjectName(QStringLiteral("lblProgress"));
    m_progress = new QProgressBar(m_progressStrip);
    m_progress->setObjectName(QStringLiteral("pbRows"));
    m_progress->setAccessibleName(QStringLiteral("读取进度"));
    // A range of 0 to 0 makes the bar a busy indicator, because the total row count is not known
    // while reading.
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(200);
    m_cancel = new QPushButton(QStringLiteral("取消"), m_progressStrip);
    m_cancel->setObjectName(QStringLiteral("btnCancelReading"));
    m_cancel->setAccessibleName(QStringLiteral("取消读取"));
    connect(m_cancel, &QPushButton::clicked, this, &TFrmRptModal::cancelReading);
    strip->addWidget(m_progressLabel, 1);
    strip->addWidget(m_progress);
    strip->addWidget(m_cancel);
    layout->addWidget(m_progressStrip);
    // The strip starts hidden: no read is running and there is no status yet.
    setReadingUi(false);
}

bool TFrmRptModal::guarded(const std::function<void()> &step) { return runGuarded(m_ui.messages, step); }

// ---- creating and showing

void TFrmRptModal::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FormCreate runs on the first show, through guarded like the toolbar actions, and then the
    // caption is registered.
    guarded([this] { ensureCreated(); });
    registerWindow();
}

void TFrmRptModal::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Each activation after creation registers the current title again; once done has run, it
    // never does.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_created && !m_closed)
        registerWindow();
}

void TFrmRptModal::registerWindow()
{
    if (!m_ui.global || m_closed)
        return;
    // The caption is stored so that done unregisters exactly the text that was registered, even if
    // the title changes later.
    m_registeredCaption = windowTitle();
    m_ui.global->ShowMDIWindowObj().windowShown(m_registeredCaption);
}

void TFrmRptModal::ensureCreated()
{
    // m_created is set before FormCreate, so a nested ensureCreated during creation returns at
    // once.
    if (m_created)
        return;
    m_created = true;
    FormCreate();
}

void TFrmRptModal::FormCreate()
{
    // Applies the grouping flag as it stands before creation, which shows or hides the group
    // panel.
    setRowGrouping(m_rowGrouping);
    m_grid->setFooterVisible(false);
    applyReportCreationRule(*m_grid);
    m_grid->view()->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    prepareFilterControls();
    // The size comes from the main window's client area, through TNetCardInfo when there is no app
    // object. A chart shown before creation then gets two fifths: a width of 1000 gives 600 to the
    // result and 400 to the chart.
    const QSize size =
        m_ui.app ? m_ui.app->windowSizeFromMainClient(8, 4) : TNetCardInfo().windowSizeFromMainClient(8, 4);
    setFixedSize(size);
    // A chart beside the result takes two fifths of the width.
    if (!m_chart->isHidden())
        m_splitter->setSizes({size.width() * 3 / 5, size.width() * 2 / 5});
    const QDate today = m_today();
    // The default range runs from the first of the current month to today; on the 17th, that is
    // the 1st to the 17th.
    m_fromDate->setDate(QDate(today.year(), today.month(), 1));
    m_toDate->setDate(today);
}

void TFrmRptModal::prepareFilterControls()
{
    // Only DbComboBox boxes get the fill on opening; plain combo boxes are left as they are.
    for (QComboBox *box : m_filterPanel->findChildren<QComboBox *>()) {
        if (auto *data = qobject_cast<DbComboBox *>(box))
            data->setDropDownHandler([this](DbComboBox &opened) { guarded([&] { fillDropDown(opened); }); });
    }
    // Each button edit in the filter panel hands its picker to the shared button handler.
    for (ButtonEdit *edit : m_filterPanel->findChildren<ButtonEdit *>())
        connect(edit, &ButtonEdit::pickerRequested, this, [this, edit] { m_buttons->ButtonClick(edit); });
}

void TFrmRptModal::fillDropDown(QComboBox &box)
{
    // A box is filled only once. A box that already has items is not queried again.
    if (box.count() > 0)
        return;
    const QString statement = dropDownStatement(box.objectName());
    // A box with no statement for its object name stays as it is.
    if (statement.isEmpty())
        return;
    const QString shown = box.currentText();
    QStringList entries;
    {
        WaitCursor wait;
        // The borrowed scratch data set is held only for the fill; the lease and the wait cursor
        // end with this block.
        ScratchLease rows = m_ui.data->borrowScratch();
        fillList(entries, statement, *rows);
    }
    // The "all" entry always comes first, ahead of the fetched names.
    entries.prepend(allEntriesText());
    box.addItems(entries);
    // The text the box showed stays (it was "所有" or a name the user typed).
    const int shownIndex = box.findText(shown);
    if (shownIndex >= 0)
        box.setCurrentIndex(shownIndex);
    else if (box.isEditable())
        box.setEditText(shown);
}

void TFrmRptModal::done(int result)
{
    // This runs only once. Setting m_cancelRequested also stops a read loop that is still running
    // in Run.
    if (!m_closed) {
        m_closed = true;
        m_cancelRequested = true;
        // A null caption means registerWindow never ran, so there is nothing to unregister.
        if (m_ui.global && !m_registeredCaption.isNull())
            m_ui.global->ShowMDIWindowObj().windowClosed(m_registeredCaption);
        m_registeredCaption = QString();
    }
    QDialog::done(result);
}

// ---- running

void TFrmRptModal::setStatement(const QString &statement, const QVariantMap &params)
{
    m_statement = statement;
    m_params = params;
}

// Search runs the statement as it was set; RunWithCondition is the path that builds it from the
// filters.
void TFrmRptModal::Search() { Run(); }

ReportCondition TFrmRptModal::BuildCondition(bool datesWanted)
{
    ensureCreated();
    ReportFilters filters;
    filters.from = m_fromDate->date();
    filters.to = m_toDate->date();
    // Filter controls are found by object name, case-insensitively. A report without them leaves
    // those filters empty.
    for (QWidget *control : m_filterPanel->findChildren<QWidget *>()) {
        const QString name = control->objectName();
        if (name.compare(QLatin1String("RzButtonEdit_VIP"), Qt::CaseInsensitive) == 0) {
            if (const auto *edit = qobject_cast<QLineEdit *>(control))
                filters.members = MemberChoiceText{edit->text(), controlHint(edit)};
        } else if (name.compare(QLatin1String("CombItem"), Qt::CaseInsensitive) == 0) {
            if (const auto *box = qobject_cast<QComboBox *>(control))
                filters.dish = box->currentText();
        } else if (name.compare(QLatin1String("CombItemType"), Qt::CaseInsensitive) == 0) {
            if (const auto *box = qobject_cast<QComboBox *>(control))
                filters.dishType = box->currentText();
        }
    }
    TData *data = m_ui.data;
    // The chosen type name is turned into its key. A name whose key is not a number gives nullopt
    // to reportCondition.
    return reportCondition(filters, datesWanted, [data](const QString &typeName) -> std::optional<qint64> {
        bool ok = false;
        const qint64 key = itemTypeKeyByName(*data, typeName).toLongLong(&ok);
        return ok ? std::optional<qint64>(key) : std::nullopt;
    });
}

bool TFrmRptModal::RunWithCondition(const Statement &statement, const QString &order)
{
    const ReportCondition condition = BuildCondition(true);
    // Without an order, the statement is filled with the condition text alone.
    setStatement(order.isEmpty() ? statement.sql(condition.text) : statement.sql(condition.text, order),
                 condition.params);
    return Run();
}

void TFrmRptModal::chartResult(const QString &title, const QStringList &categories, const QVector<ChartSeries> &series,
                               ReportChart::Bars bars)
{
    // With no open result the chart is cleared rather than drawn.
    if (!m_result || !m_result->isActive())
        m_chart->clear();
    else
        m_chart->showBars(title, categories, series, bars);
}

bool TFrmRptModal::Run()
{
    ensureCreated();
    // A Run reached while another is still reading (through processEvents) does nothing and
    // answers false.
    if (m_reading)
        return false;
    auto rows =
        std::make_unique<ClientDataSet>(QStringLiteral("cdsQryPub"), &m_ui.data->cn(), QStringLiteral("pQryPub"));
    // A fresh data set is made for each run and read kPacketRows rows at a time.
    rows->setPacketRecords(kPacketRows);
    rows->setCommandText(m_statement);
    for (auto it = m_params.constBegin(); it != m_params.constEnd(); ++it)
        rows->setParam(it.key(), it.value());
    {
        // A statement the server refuses leaves the previous result on the screen.
        WaitCursor wait;
        rows->open();
    }
    // The proxy is detached before the grid switches data sets and attached again after, so it is
    // rebuilt on the new rows. Replacing m_result frees the previous data set.
    m_groups->setSourceModel(nullptr);
    m_grid->setDataSet(rows.get());
    m_result = std::move(rows);
    applyReportResultFormats(*m_grid);
    m_groups->setSourceModel(m_grid->model());

    // The rest arrives packet by packet while the window stays usable; the footer's sums wait
    // for the last row (they would otherwise fetch every row at once).
    m_cancelRequested = false;
    // complete stays true when the first packet already held every row.
    bool complete = true;
    if (!m_result->endOfData()) {
        setReadingUi(true);
        try {
            while (!m_result->endOfData()) {
                updateProgress();
                if (m_packetObserver)
                    m_packetObserver(m_result->recordCount());
                // Events are pumped between packets. This lets Cancel, or done through
                // m_cancelRequested, stop the loop before the next fetch.
                QApplication::processEvents(QEventLoop::AllEvents);
                if (m_cancelRequested) {
                    complete = false;
                    break;
                }
                m_result->fetchMore();
            }
        } catch (const DataError &error) {
            complete = false;
            setReadingUi(false);
            if (m_result)
                m_result->stopFetching();
            m_status = QStringLiteral("读取中断，显示前 %1 行").arg(rowsText(m_result ? m_result->recordCount() : 0));
            m_progressLabel->setText(m_status);
            if (m_ui.messages)
                m_ui.messages->error(error.message());
        }
        // Fetching is stopped whenever the loop left before the end, whether by cancel or by
        // error.
        if (m_result && !m_result->endOfData())
            m_result->stopFetching();
    }
    if (m_reading)
        setReadingUi(false);
    const int count = m_result ? m_result->recordCount() : 0;
    // A cancelled read reports how many rows were kept; after an error, the status from the catch
    // stays.
    if (complete)
        m_status = QStringLiteral("共 %1 行").arg(rowsText(count));
    else if (m_cancelRequested)
        m_status = QStringLiteral("已取消，显示前 %1 行").arg(rowsText(count));
    m_progressLabel->setText(m_status);
    m_progressLabel->setAccessibleName(m_status);
    // ResultShown is called after every run, complete or not; here it does nothing.
    ResultShown();
    return complete;
}

void TFrmRptModal::cancelReading()
{
    // Cancel counts only during a read; the loop checks the flag after each round of events.
    if (m_reading)
        m_cancelRequested = true;
}

QString TFrmRptModal::statusText() const { return m_status; }

void TFrmRptModal::updateProgress()
{
    const int count = m_result ? m_result->recordCount() : 0;
    m_status = QStringLiteral("已读取 %1 行").arg(rowsText(count));
    m_progressLabel->setText(m_status);
    m_progressLabel->setAccessibleName(m_status);
}

void TFrmRptModal::setReadingUi(bool reading)
{
    m_reading = reading;
    m_progress->setVisible(reading);
    m_cancel->setVisible(reading);
    // The strip stays visible after a read so that the final status remains shown.
    m_progressStrip->setVisible(reading || !m_status.isEmpty());
    // The toolbar actions except Exit are disabled while reading, so no second search or print
    // starts in the middle of a read.
    for (QAction *a : {m_aSearch, m_aSpare, m_aPrint, m_aExport})
        a->setEnabled(!reading);
    // The footer's sums read every row; they are shown once the rows are in.
    if (reading) {
        m_grid->setFooterVisible(false);
    } else {
        bool sums = false;
        // The footer is shown only when at least one column has a Sum footer.
        for (int c = 0; c < m_grid->columnCount(); ++c)
            sums = sums || m_grid->column(c).footer == FooterKind::Sum;
        m_grid->setFooterVisible(sums);
    }
}

void TFrmRptModal::ResultShown() {}

void TFrmRptModal::aSpareExecute() {}

// ---- grouping

void TFrmRptModal::setRowGrouping(bool on)
{
    m_rowGrouping = on;
    // Turning grouping off also drops the grouped columns, which brings back the flat grid.
    if (!on)
        m_groups->setGroupColumns({});
    m_groupPanel->setVisible(on);
    showGroups();
}

void TFrmRptModal::groupBy(int column)
{
    // The request is ignored unless grouping is on and the column is inside the grid's range.
    if (!m_rowGrouping || column < 0 || column >= m_grid->columnCount())
        return;
    QVector<int> sums;
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        const GridColumn gridColumn = m_grid->column(c);
        // Sums are taken for Sum-footer columns and for any column whose field name contains "SL"
        // in any case, for example a field named "sl_total".
        if (gridColumn.footer == FooterKind::Sum
            || gridColumn.fieldName.contains(QLatin1String("SL"), Qt::CaseInsensitive))
            sums.append(c);
    }
    m_groups->setSumColumns(sums);
    const DataGrid *grid = m_grid;
    // Group sums use the column's footer format, else its display format, else the decimal's own
    // text.
    m_groups->setSumFormatter([grid](int c, const Decimal &sum) {
        const GridColumn gridColumn = grid->column(c);
        const QString format = !gridColumn.footerFormat.isEmpty() ? gridColumn.footerFormat : gridColumn.displayFormat;
        return format.isEmpty() ? sum.text() : formatDecimal(sum, format);
    });
    m_groups->addGroupColumn(column);
    showGroups();
}

void TFrmRptModal::ungroup(int column)
{
    m_groups->removeGroupColumn(column);
    showGroups();
}

void TFrmRptModal::ungroupAll()
{
    m_groups->setGroupColumns({});
    showGroups();
}

QVector<int> TFrmRptModal::groupedColumns() const { return m_groups->groupColumns(); }

void TFrmRptModal::showGroups()
{
    const QVector<int> columns = m_groups->groupColumns();
    QStringList titles;
    for (const int c : columns) {
        const GridColumn gridColumn = m_grid->column(c);
        titles << (gridColumn.title.isEmpty() ? gridColumn.fieldName : gridColumn.title);
    }
    m_groupPanel->showColumns(columns, titles);
    const bool grouped = !columns.isEmpty();
    // The stack shows the tree while any column is grouped, and the flat grid otherwise.
    m_resultStack->setCurrentWidget(grouped ? static_cast<QWidget *>(m_groupedView) : m_grid);
    if (grouped) {
        for (int c = 0; c < m_grid->columnCount(); ++c) {
            // The tree copies the grid's column widths and hidden columns so that both views line
            // up.
            m_groupedView->setColumnWidth(c, m_grid->view()->columnWidth(c));
            m_groupedView->setColumnHidden(c, !m_grid->column(c).visible);
        }
        m_groupedView->expandToDepth(int(columns.size()) - 1);
    }
}

// ---- printing and export

void TFrmRptModal::showChartPane(bool on) { m_chart->setVisible(on); }

// The chart's PNG goes with the grid into both the print preview and the Excel export.
QByteArray TFrmRptModal::chartPicture() const { return m_chart->png(); }

void TFrmRptModal::aPrintExecute()
{
    previewGrid(*m_grid, windowTitle(), m_ui, this, m_previewPrinter, chartPicture());
}

void TFrmRptModal::aExportExecute() { exportGridWithDialog(*m_grid, windowTitle(), m_ui, this, chartPicture()); }

}  // namespace zq::client
