#pragma once
// TFrmRptModal ("报表模板"), the window every business query is made from: a tool bar ("统计",
// the spare button "备用", "打印", "导出Excel", "退出"), a filter panel with the date range and the
// query's own filters, the result grid (with its group panel and, for some queries, a chart
// beside it) and a progress strip while rows arrive.
//
//   class TFrmRptXS_Day : public TFrmRptModal {
//   public:
//       explicit TFrmRptXS_Day(const UiContext &ui) : TFrmRptModal(ui) {
//           setWindowTitle(QStringLiteral("日营业统计"));
//           grid()->setColumns({...});
//       }
//       void Search() override { RunWithCondition(queries::kDaily); }
//   };
//
// The creation rules run when the window first shows (or first runs), after the subclass has set
// its caption, columns and filters: row grouping on with its panel, money columns formatted and
// summed with "合计" under the first column, the filters' drop-down lists and pickers wired, the
// window sized from the main window (height − height ÷ 8, width − width ÷ 4) and the dates set
// from the first of the month to today.
//
// "统计" runs the subclass's Search(). Run() reads the statement's rows through the general query
// provider "pQryPub" in packets of 10,000: the first packet is shown at once, the rest arrive
// while a progress strip counts them and offers "取消"; a statement the server refuses is told and
// the previous result stays. Failures of any step are told through the context's Messages.
#include "client/data/statement.h"
#include "client/framework/ui_context.h"
#include "client/queries/report_chart.h"
#include "client/queries/report_conditions.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QPrinter;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QTreeView;
class QVBoxLayout;

namespace zq::client {

class ClientDataSet;
class DataGrid;
class GroupPanel;
class GroupingProxyModel;
class TProcAllButtonObj;

class TFrmRptModal : public QDialog {
    Q_OBJECT
public:
    // Rows per packet of a result.
    static constexpr int kPacketRows = 10000;

    explicit TFrmRptModal(const UiContext &ui, QWidget *parent = nullptr);
    ~TFrmRptModal() override;

    // ---- what a query window uses

    // The statement Run() sends, with its bound values.
    QString statement() const { return m_statement; }
    QVariantMap statementParams() const { return m_params; }
    void setStatement(const QString &statement, const QVariantMap &params = {});
    // "统计": the query window builds its statement and runs it; the base runs what is set.
    virtual void Search();
    // Reads the rows of the statement. True when every row arrived; false when the server refused
    // (told, the previous result stays), the reading was cancelled or broke off (the rows read so
    // far stay).
    bool Run();
    // The condition of the filter panel's controls (reportCondition in report_conditions.h).
    ReportCondition BuildCondition(bool datesWanted);
    // What the query windows' "统计" does: the condition with dates goes into the statement as
    // its "%1" (and `order`, when given, as its "%2"), its values bound; then Run().
    bool RunWithCondition(const Statement &statement, const QString &order = {});

    // The day the window counts as today (the clock by default); tests fix it before showing.
    void setToday(const std::function<QDate()> &today) { m_today = today; }

    // ---- the result

    // The rows shown (null before the first run); they stay until the next run or the close.
    ClientDataSet *result() const { return m_result.get(); }
    // The chart shows `series` over `categories`, or nothing while no result is shown.
    void chartResult(const QString &title, const QStringList &categories, const QVector<ChartSeries> &series,
                     ReportChart::Bars bars);
    bool isReading() const { return m_reading; }
    // Stops a reading in progress after the packet it waits for; the rows read so far stay.
    void cancelReading();
    // Called after each packet while rows arrive (tests cancel from here).
    void setPacketObserver(std::function<void(int rowsSoFar)> observer) { m_packetObserver = std::move(observer); }
    // The status strip's text: "已读取 N 行" while reading, then "共 N 行" or "已取消，显示前 N 行".
    QString statusText() const;

    // ---- row grouping

    // On: the group panel shows and titles may be dragged onto it; off: hidden, nothing grouped.
    void setRowGrouping(bool on);
    bool rowGrouping() const { return m_rowGrouping; }
    void groupBy(int column);
    void ungroup(int column);
    void ungroupAll();
    QVector<int> groupedColumns() const;

    // ---- printing and export (the tool bar's buttons)

    void aPrintExecute();
    void aExportExecute();
    // The printer the print preview paints on (a PDF printer in tests); null: this machine's.
    void setPreviewPrinter(QPrinter *printer) { m_previewPrinter = printer; }
    // The chart's picture that goes with the grid when printed or exported (empty: none).
    virtual QByteArray chartPicture() const;

    // ---- the window's parts

    DataGrid *grid() const { return m_grid; }
    QTreeView *groupedView() const { return m_groupedView; }
    GroupingProxyModel *groups() const { return m_groups; }
    GroupPanel *groupPanel() const { return m_groupPanel; }
    QWidget *filterPanel() const { return m_filterPanel; }
    // Where a query window adds its filters, after the dates.
    QHBoxLayout *filterLayout() const { return m_filterLayout; }
    QLabel *dateLabel() const { return m_dateLabel; }
    QDateEdit *fromDate() const { return m_fromDate; }
    QDateEdit *toDate() const { return m_toDate; }
    ReportChart *chart() const { return m_chart; }
    // Shows the chart beside the result.
    void showChartPane(bool on);
    // Below the result: where a query window adds a detail grid.
    QVBoxLayout *bodyLayout() const { return m_bodyLayout; }
    QToolBar *toolBar() const { return m_toolBar; }
    QAction *aSearch() const { return m_aSearch; }
    QAction *aSpare() const { return m_aSpare; }
    QAction *aPrint() const { return m_aPrint; }
    QAction *aExport() const { return m_aExport; }
    QAction *aExit() const { return m_aExit; }
    QProgressBar *progressBar() const { return m_progress; }
    QLabel *progressLabel() const { return m_progressLabel; }
    QPushButton *cancelButton() const { return m_cancel; }

    void done(int result) override;

protected:
    const UiContext &context() const { return m_ui; }
    UiContext &context() { return m_ui; }
    // The creation rules, once (see above); showing or running the window calls it.
    void ensureCreated();
    virtual void FormCreate();
    // After a run's rows are in (all, or those read before a cancel or failure): charts and
    // details follow the result here.
    virtual void ResultShown();
    // The spare button "备用" (hidden in the base; a query window may show and rename it).
    virtual void aSpareExecute();
    // Runs one step of the window: failures are told, an aborted step just stops.
    bool guarded(const std::function<void()> &step);

    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildLayout();
    void prepareFilterControls();
    void fillDropDown(QComboBox &box);
    void showGroups();
    void setReadingUi(bool reading);
    void updateProgress();
    void registerWindow();

    UiContext m_ui;
    std::unique_ptr<TProcAllButtonObj> m_buttons;
    std::function<QDate()> m_today;
    bool m_created = false;
    bool m_closed = false;
    QString m_registeredCaption;
    QString m_statement;
    QVariantMap m_params;
    std::unique_ptr<ClientDataSet> m_result;
    bool m_reading = false;
    bool m_cancelRequested = false;
    QString m_status;
    std::function<void(int)> m_packetObserver;
    bool m_rowGrouping = true;
    QPrinter *m_previewPrinter = nullptr;

    QToolBar *m_toolBar = nullptr;
    QAction *m_aSearch = nullptr;
    QAction *m_aSpare = nullptr;
    QAction *m_aPrint = nullptr;
    QAction *m_aExport = nullptr;
    QAction *m_aExit = nullptr;
    QWidget *m_filterPanel = nullptr;
    QHBoxLayout *m_filterLayout = nullptr;
    QLabel *m_dateLabel = nullptr;
    QDateEdit *m_fromDate = nullptr;
    QDateEdit *m_toDate = nullptr;
    GroupPanel *m_groupPanel = nullptr;
    QSplitter *m_splitter = nullptr;
    QStackedWidget *m_resultStack = nullptr;
    DataGrid *m_grid = nullptr;
    QTreeView *m_groupedView = nullptr;
    GroupingProxyModel *m_groups = nullptr;
    ReportChart *m_chart = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QWidget *m_progressStrip = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_progressLabel = nullptr;
    QPushButton *m_cancel = nullptr;
};

}  // namespace zq::client
