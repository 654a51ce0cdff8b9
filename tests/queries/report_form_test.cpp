// The report form every query is made from: its creation rules (dates, size, formats, footer),
// a run that the server refuses, rows arriving in packets with progress and cancel, the
// drop-down lists, grouping by a dragged title, and printing and exporting with the chart.
#include "client/data/formats.h"
#include "client/framework/field_binding.h"
#include "client/framework/grid_export.h"
#include "client/queries/group_panel.h"
#include "client/queries/grouping_model.h"
#include "client/queries/report_chart.h"
#include "client/session/core/global.h"
#include "client/session/core/open_windows.h"
#include "client/session/core/session_records.h"
#include "tests/framework/grid_test_support.h"
#include "tests/queries/queries_fixture.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

using namespace zq::client;
using zq::test::q;

namespace {

// Fixed "today" for forms: the first of a month, on which the from and to dates coincide.
const QDate kMarch1(2026, 3, 1);

// The tool bar's buttons as shown, in order.
QStringList visibleButtons(const QToolBar &bar)
{
    QStringList texts;
    // Hidden actions and separators are skipped, so the list matches what the user sees, in tool
    // bar order.
    for (QAction *action : bar.actions()) {
        if (action->isVisible() && !action->isSeparator())
            texts << action->text();
    }
    return texts;
}

// Tab strip of the open-window list, to see the window name itself there.
class RecordingStrip final : public WindowTabStrip {
public:
    // tabs is the whole state. addTab appends, removeTab drops every equal entry and selectTab
    // does nothing, so a test can read which windows the list is currently showing.
    QStringList tabTexts() const override { return tabs; }
    void addTab(const QString &text) override { tabs << text; }
    void selectTab(const QString &) override {}
    void removeTab(const QString &text) override { tabs.removeAll(text); }
    QStringList tabs;
};

class ReportFormTest : public zq::test::QueriesFixture {
protected:
    // Every dish with its number, 34 of them: n³ rows for a result of a given size.
    static QString cube() { return q("select a.ID as X, b.ID as Y, c.ID as Z from HP a, HP b, HP c"); }
};

TEST_F(ReportFormTest, CreatedOnTheFirstOfTheMonthItShowsThatDayTwiceAndIsSizedFromTheMainWindow)
{
    // The form sizes itself from these: width less a quarter and height less an eighth, here 900
    // by 700. It fixes that size by making the minimum and maximum equal.
    app.MainClientWidth = 1200;
    app.MainClientHeight = 800;
    // The attached strip lets the test see the form add its tab on show and remove it on exit.
    RecordingStrip strip;
    global.ShowMDIWindowObj().attachTabStrip(&strip);
    {
        TFrmRptModal form(context);
        // setToday replaces the clock. The from date is the first of today's month and the to date
        // is today, so on the first both show the same day.
        form.setToday([] { return kMarch1; });
        form.show();
        EXPECT_EQ(form.windowTitle(), q("报表模板"));
        EXPECT_EQ(form.fromDate()->date(), kMarch1);
        EXPECT_EQ(form.toDate()->date(), kMarch1);
        EXPECT_EQ(form.size(), QSize(1200 - 1200 / 4, 800 - 800 / 8));
        EXPECT_EQ(form.minimumSize(), form.maximumSize());
        EXPECT_EQ(form.filterPanel()->height(), 85);
        EXPECT_EQ(visibleButtons(*form.toolBar()), (QStringList{q("统计"), q("打印"), q("导出Excel"), q("退出")}));
        EXPECT_FALSE(form.aSpare()->isVisible());
        EXPECT_EQ(form.aSpare()->text(), q("备用"));
        EXPECT_TRUE(form.groupPanel()->isVisible());
        EXPECT_EQ(strip.tabs, QStringList{TShowMDIWindowObj::tabText(q("报表模板"))});
        // Every focusable, visible direct child of the filter panel must carry an accessible name.
        for (QWidget *input : form.filterPanel()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (input->focusPolicy() != Qt::NoFocus && input->isVisible()) {
                EXPECT_FALSE(input->accessibleName().isEmpty()) << input->objectName().toStdString();
            }
        }
        form.aExit()->trigger();
        EXPECT_TRUE(strip.tabs.isEmpty());
    }
    // Another month, another first.
    TFrmRptModal later(context);
    // A month's last day puts from on the first of that month and to on the day itself.
    later.setToday([] { return QDate(2026, 12, 31); });
    later.show();
    EXPECT_EQ(later.fromDate()->date(), QDate(2026, 12, 1));
    EXPECT_EQ(later.toDate()->date(), QDate(2026, 12, 31));
    // Detaching keeps the global window list from holding a pointer to the local strip after it is
    // destroyed.
    global.ShowMDIWindowObj().attachTabStrip(nullptr);
}

TEST_F(ReportFormTest, MoneyColumnsAreFormattedAndSummedAndQuantitiesKeepTheirDecimals)
{
    TFrmRptModal form(context);
    // Columns are declared before show because formats and footers are assigned at creation.
    // Column 3 gets the money format without a JE name, but only the JE column gets a sum, and the
    // quantity column gets neither.
    form.grid()->setColumns({{q("cName"), q("名称")},
                             {q("cYSJE"), q("实收金额")},
                             {q("cSL"), q("数量")},
                             {q("DJ"), q("单价")},
                             {q("cNote"), q("备注")}});
    form.show();
    // At creation: money by title or name as "0.00", sums of "JE" fields, "合计" first.
    EXPECT_EQ(form.grid()->column(1).displayFormat, q("0.00"));
    EXPECT_EQ(form.grid()->column(3).displayFormat, q("0.00"));
    EXPECT_EQ(form.grid()->column(1).footer, FooterKind::Sum);
    EXPECT_EQ(form.grid()->column(2).footer, FooterKind::None);
    EXPECT_TRUE(form.grid()->footerVisible());
    EXPECT_EQ(form.grid()->footerText(0), q("合计"));

    form.setStatement(q("select MC as cName, ID*1000.5 as cYSJE, ID*0.125 as cSL, ID*1000.25 as DJ, MC as cNote "
                        "from CY_House order by ID"));
    // CY_House yields IDs 1 to 3, so cYSJE reads 1,000.50, 2,001.00 and 3,001.50, and the footer
    // sums them to 6,003.00. cSL has no format and keeps its three decimals, as in 0.125.
    ASSERT_TRUE(form.Run());
    ASSERT_EQ(form.grid()->rowCount(), 3);
    EXPECT_EQ(zq::test::QueriesFixture::column(*form.grid(), 1),
              (QStringList{q("1,000.50"), q("2,001.00"), q("3,001.50")}));
    EXPECT_EQ(zq::test::QueriesFixture::column(*form.grid(), 2), (QStringList{q("0.125"), q("0.25"), q("0.375")}));
    EXPECT_EQ(form.grid()->cellText(0, 3), q("1,000.25"));
    EXPECT_EQ(form.grid()->footerText(1), q("6,003.00"));
    EXPECT_EQ(form.statusText(), q("共 3 行"));

    // No rows: an empty grid with a zero sum.
    form.setStatement(q("select MC as cName, ID*1.5 as cYSJE from CY_House where ID < 0"));
    ASSERT_TRUE(form.Run());
    EXPECT_EQ(form.grid()->rowCount(), 0);
    EXPECT_EQ(form.grid()->footerText(1), q("0.00"));
}

TEST_F(ReportFormTest, AStatementTheServerRefusesIsToldAndThePreviousResultStays)
{
    TFrmRptModal form(context);
    form.show();
    form.setStatement(q("select MC from CY_House"));
    form.aSearch()->trigger();
    // The result object is kept so the test can check that a refused run does not replace it.
    ClientDataSet *shown = form.result();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(form.grid()->rowCount(), 3);

    form.setStatement(q("select nothing from nowhere"));
    // The refusal yields exactly one message that carries the server's complaint naming the table.
    // The earlier data set and its three rows remain, and the form is not left reading.
    form.aSearch()->trigger();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().contains(q("nowhere"))) << messages.texts().first().toStdString();
    EXPECT_EQ(form.result(), shown);
    EXPECT_EQ(form.grid()->rowCount(), 3);
    EXPECT_FALSE(form.isReading());
}

TEST_F(ReportFormTest, RowsArriveInPacketsWithProgressAndEveryRowIsSummed)
{
    TFrmRptModal form(context);
    form.grid()->setColumns({{q("X")}, {q("Y")}, {q("cJE"), q("金额")}});
    form.show();
    // A three-way self join of HP's 34 rows gives 34³ = 39,304 rows. The observer fires after rows
    // 10,000, 20,000 and 30,000; the final partial packet of 9,304 rows is not reported to it.
    form.setStatement(q("select a.ID as X, b.ID as Y, c.ID as cJE from HP a, HP b, HP c"));
    QVector<int> seen;
    QStringList statuses;
    bool disabledMeanwhile = true;
    bool cancelShown = true;
    // The observer runs in the middle of the read. It checks that search, export and print are
    // disabled and that the cancel button shows, and it records the running status text.
    form.setPacketObserver([&](int rows) {
        seen << rows;
        statuses << form.statusText();
        disabledMeanwhile = disabledMeanwhile && !form.aSearch()->isEnabled() && !form.aExport()->isEnabled()
            && !form.aPrint()->isEnabled();
        cancelShown = cancelShown && form.cancelButton()->isVisibleTo(&form) && form.isReading();
    });
    ASSERT_TRUE(form.Run());
    const int total = 34 * 34 * 34;
    EXPECT_EQ(seen, (QVector<int>{10000, 20000, 30000}));
    EXPECT_EQ(statuses.first(), q("已读取 10,000 行"));
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(cancelShown);
    EXPECT_EQ(form.result()->recordCount(), total);
    EXPECT_EQ(form.statusText(), q("共 39,304 行"));
    EXPECT_TRUE(form.aSearch()->isEnabled());
    EXPECT_FALSE(form.cancelButton()->isVisibleTo(&form));
    // Each ID 1..34 stands 34² times in the third column.
    EXPECT_EQ(form.grid()->footerText(2), formatFloat(34.0 * 35 / 2 * 34 * 34, kMoneyFormat));
}

TEST_F(ReportFormTest, ACancelledReadingKeepsTheRowsReadAndStops)
{
    TFrmRptModal form(context);
    form.show();
    form.setStatement(q("select a.ID as X, b.ID as Y, c.ID as cJE from HP a, HP b, HP c"));
    int packets = 0;
    // Clicking cancel inside the first packet's callback stops the read after exactly one packet.
    form.setPacketObserver([&](int) {
        ++packets;
        form.cancelButton()->click();
    });
    // A cancelled Run returns false without a message. The one packet already read stays as the
    // result and is marked at end of data, so fetchMore brings nothing more, and both status and
    // progress label say how many rows are shown.
    EXPECT_FALSE(form.Run());
    EXPECT_EQ(packets, 1);
    EXPECT_EQ(form.result()->recordCount(), TFrmRptModal::kPacketRows);
    EXPECT_TRUE(form.result()->endOfData());
    EXPECT_FALSE(form.result()->fetchMore());
    EXPECT_EQ(form.statusText(), q("已取消，显示前 10,000 行"));
    EXPECT_EQ(form.progressLabel()->text(), form.statusText());
    EXPECT_EQ(form.grid()->rowCount(), TFrmRptModal::kPacketRows);
    EXPECT_TRUE(messages.texts().isEmpty());

    // The next run reads everything again.
    form.setPacketObserver({});
    // With the observer cleared, the next run reads the whole result: a cancel does not carry
    // over.
    EXPECT_TRUE(form.Run());
    EXPECT_EQ(form.result()->recordCount(), 34 * 34 * 34);
}

TEST_F(ReportFormTest, TheDishListFillsOnceWithAllFirst)
{
    TFrmRptXS_CPPH ranking(context);
    ranking.show();
    DbComboBox *dishes = ranking.dishBox();
    // The dish box starts empty with "所有" showing, and it is filled only when its popup first
    // opens.
    EXPECT_EQ(dishes->count(), 0);
    EXPECT_EQ(dishes->currentText(), q("所有"));
    dishes->showPopup();
    dishes->hidePopup();
    // Expected: "所有" first, then every PM of HP in PM order, which makes 35 entries for 34 dishes.
    QStringList expected{q("所有")};
    for (const zq::Row &row : rows(q("select PM from HP order by PM")))
        expected << row.value(0).toString();
    QStringList listed;
    for (int i = 0; i < dishes->count(); ++i)
        listed << dishes->itemText(i);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(listed.size(), 35);
    EXPECT_EQ(dishes->currentText(), q("所有"));

    // Not read again: a dish added meanwhile does not appear.
    run(q("insert into HP (ID, BH, PM, DW, HPLBID, JJJ, ZT) values (35, '0035', '阿斗饭', '份', 4, 5, 1)"));
    dishes->showPopup();
    dishes->hidePopup();
    EXPECT_EQ(dishes->count(), 35);

    // The type box fills the same way, giving "所有" plus five types.
    ranking.typeBox()->showPopup();
    ranking.typeBox()->hidePopup();
    EXPECT_EQ(ranking.typeBox()->itemText(0), q("所有"));
    EXPECT_EQ(ranking.typeBox()->count(), 6);
}

TEST_F(ReportFormTest, ATitleDroppedOnTheGroupPanelGroupsTheRows)
{
    bill("CY2026030001", "2026-03-05 12:00:00", "已结账单", 0, 0);
    // Two lines for one dish and one line for another give three grid rows before any grouping.
    line("CY2026030001", 23, 30, 2);
    line("CY2026030001", 23, 5, 3);
    line("CY2026030001", 18, 1, 128);
    TFrmRptXS_CPPH ranking(context);
    search(ranking, QDate(2026, 3, 5), QDate(2026, 3, 5));
    ASSERT_EQ(ranking.grid()->rowCount(), 3);
    EXPECT_FALSE(ranking.groupedView()->isVisible());
    EXPECT_EQ(ranking.groupPanel()->promptText(), q("拖动列标题到此处，按该列分组"));

    // What the header gives a drag, dropped on the panel.
    std::unique_ptr<QMimeData> mime(GroupPanel::columnMimeData(0));
    const QPoint at = ranking.groupPanel()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ranking.groupPanel(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ranking.groupPanel(), &drop);
    // Dropping column 0 groups by it, and the grouped tree takes the place of the flat grid.
    EXPECT_EQ(ranking.groupedColumns(), QVector<int>{0});
    EXPECT_TRUE(ranking.groupedView()->isVisible());
    EXPECT_FALSE(ranking.grid()->isVisible());

    GroupingProxyModel *groups = ranking.groups();
    // Each group row reads "title: value (line count)" and sums its columns. The two-line dish has
    // quantity 30+5 = 35 and amount 30×2+5×3 = 75.00, and adding the other dish's 1×128 makes the
    // total row 203.00.
    ASSERT_EQ(groups->rowCount(), 3);  // two dishes and the total
    EXPECT_EQ(groups->data(groups->index(0, 0)).toString(), q("商品名称: 北京烤鸭 (1)"));
    EXPECT_EQ(groups->data(groups->index(1, 0)).toString(), q("商品名称: 米饭 (2)"));
    EXPECT_EQ(groups->data(groups->index(1, 2)).toString(), q("35"));
    EXPECT_EQ(groups->data(groups->index(1, 3)).toString(), q("75.00"));
    EXPECT_EQ(groups->data(groups->index(2, 0)).toString(), q("合计"));
    EXPECT_EQ(groups->data(groups->index(2, 3)).toString(), q("203.00"));
    EXPECT_TRUE(ranking.groupedView()->isExpanded(groups->index(1, 0)));

    // Anything else dropped is refused; the grouped column's button takes it out again.
    QMimeData text;
    // Plain text is refused at drag enter, even when it is a column's title.
    text.setText(q("商品名称"));
    QDragEnterEvent other(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ranking.groupPanel(), &other);
    EXPECT_FALSE(other.isAccepted());
    // Each grouped column gets a button named after its index. Clicking it ungroups the rows and
    // brings the flat grid back.
    auto *button = ranking.groupPanel()->findChild<QToolButton *>(q("btnGroup0"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->accessibleName().isEmpty());
    button->click();
    EXPECT_TRUE(ranking.groupedColumns().isEmpty());
    EXPECT_TRUE(ranking.grid()->isVisible());
}

TEST_F(ReportFormTest, PrintAndExportCarryTheChart)
{
    // Two settled bills on different days give two daily rows. The chart is rendered as an 800 by
    // 500 PNG.
    bill("CY2026030001", "2026-03-05 12:00:00", "已结账单", 100, 85, 0.85);
    bill("CY2026030002", "2026-03-06 12:00:00", "已结账单", 60, 60);
    TFrmRptXS_Day daily(context);
    search(daily, QDate(2026, 3, 1), QDate(2026, 3, 31));
    ASSERT_EQ(daily.grid()->rowCount(), 2);
    const QByteArray picture = daily.chartPicture();
    const QImage chart = QImage::fromData(picture, "PNG");
    ASSERT_FALSE(chart.isNull());
    EXPECT_EQ(chart.size(), QSize(800, 500));

    QTemporaryDir dir;
    // The scripted file dialog answers with a path without an extension, plus the HTML filter. The
    // export appends .htm and embeds the chart inline as a base64 PNG data URI alongside the rows.
    files.answer({dir.filePath(q("日报")), q("HTML file (*.htm)")});
    daily.aExportExecute();
    ASSERT_FALSE(files.requests().isEmpty());
    // The file name offered by default is the report's own name.
    EXPECT_EQ(files.requests().last().fileName, q("日营业统计"));
    QFile html(dir.filePath(q("日报.htm")));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QByteArray page = html.readAll();
    EXPECT_TRUE(page.contains("data:image/png;base64," + picture.toBase64()));
    EXPECT_TRUE(page.contains(q("2026-03-06").toUtf8()));

    // A CSV file cannot hold a picture, so the chart is written beside it as a PNG with the same
    // base name, byte for byte equal to chartPicture.
    files.answer({dir.filePath(q("日报")), q("Comma separated values (*.csv)")});
    daily.aExportExecute();
    QFile beside(dir.filePath(q("日报.png")));
    ASSERT_TRUE(beside.open(QIODevice::ReadOnly));
    EXPECT_EQ(beside.readAll(), picture);

    // The preview prints the rows and the chart's colours below them.
    const QString pdf = dir.filePath(q("preview.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // Printing goes to a PDF printer. The script drives the preview dialog to render, print and
    // accept, and unscripted counts any dialog the script did not handle.
    daily.setPreviewPrinter(&printer);
    windows.script(q("打印预览"), [](QDialog &dialog) {
        auto *preview = dialog.findChild<QPrintPreviewWidget *>();
        ASSERT_NE(preview, nullptr);
        preview->updatePreview();
        preview->print();
        dialog.accept();
    });
    daily.aPrint()->trigger();
    EXPECT_EQ(windows.unscripted(), 0);
    ASSERT_EQ(zq::test::pdfPageCount(pdf), 1);
    // (The CJK font's text layer names 日 by its radical; the rest of the caption reads as is.)
    const QString printedText = zq::test::pdfText(pdf);
    EXPECT_TRUE(printedText.contains(q("营业统计")) && printedText.contains(q("2026-03-06")))
        << printedText.toStdString();
    const QImage printed = zq::test::pdfPageImage(pdf, 1, 50);
    // Text and grid lines are grey, so more than 200 strongly saturated pixels show that the
    // coloured bars reached the printed page.
    int coloured = 0;
    for (int y = 0; y < printed.height(); ++y)
        for (int x = 0; x < printed.width(); ++x)
            coloured += printed.pixelColor(x, y).hsvSaturation() > 120 ? 1 : 0;
    EXPECT_GT(coloured, 200) << "the chart's bars";

    // Nothing to export without rows.
    search(daily, QDate(2020, 1, 1), QDate(2020, 1, 1));
    const int asked = int(files.requests().size());
    daily.aExportExecute();
    EXPECT_EQ(messages.texts().last(), q("没有数据,不能导出！"));
    EXPECT_EQ(files.requests().size(), asked);
}

}  // namespace
