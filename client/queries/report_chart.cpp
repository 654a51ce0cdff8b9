/*
 * A widget around a QChartView that shows one bar chart of named series over categories, either
 * standing or lying. showBars keeps its inputs in the members and builds a fresh QChart from them
 * through makeChart, replacing and deleting the previous chart. png builds another chart from the
 * same stored inputs and renders it offscreen, so the export matches the view without touching it.
 * summaryText writes the same data as lines of text, which showBars sets as the tooltip and the
 * accessible description.
 */
#include "client/queries/report_chart.h"

#include "client/data/formats.h"

#include <QBuffer>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>

namespace zq::client {

namespace {

// A chart of the bars; the caller owns it (or hands it to a view or scene).
QChart *makeChart(const QString &title, const QStringList &categories, const QVector<ChartSeries> &series,
                  ReportChart::Bars bars)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    // Without categories the chart has only its title: no series and no axes.
    if (categories.isEmpty())
        return chart;
    const bool lying = bars == ReportChart::Bars::Lying;
    // Lying bars are drawn from the bottom up; the first category belongs at the top.
    QStringList shownCategories = categories;
    // Days of one year are labelled without the year ("03-07"), so that a month's labels fit.
    static const QRegularExpression day(QStringLiteral("^(\\d{4})-\\d{2}-\\d{2}$"));
    // The year is taken from the first label; every label must match the "yyyy-MM-dd" shape and
    // start with that year, and then each label loses its first five characters, keeping "MM-dd".
    const QString year = categories.first().left(4);
    const bool oneYear = std::all_of(categories.begin(), categories.end(), [&](const QString &category) {
        return day.match(category).hasMatch() && category.startsWith(year);
    });
    if (oneYear) {
        for (QString &category : shownCategories)
            category = category.mid(5);
    }
    if (lying)
        std::reverse(shownCategories.begin(), shownCategories.end());
    QAbstractBarSeries *bars_ = lying ? static_cast<QAbstractBarSeries *>(new QHorizontalBarSeries)
                                      : static_cast<QAbstractBarSeries *>(new QBarSeries);
    // Both limits start at 0, so the value axis always includes zero.
    double top = 0;
    double bottom = 0;
    for (const ChartSeries &one : series) {
        auto *set = new QBarSet(one.name);
        // Values are padded with zeros or cut to the number of categories, so every bar set
        // matches the axis.
        QVector<double> values = one.values;
        values.resize(categories.size());
        if (lying)
            std::reverse(values.begin(), values.end());
        for (const double value : std::as_const(values)) {
            *set << value;
            top = std::max(top, value);
            bottom = std::min(bottom, value);
        }
        bars_->append(set);
    }
    chart->addSeries(bars_);
    auto *categoryAxis = new QBarCategoryAxis;
    categoryAxis->append(shownCategories);
    auto *valueAxis = new QValueAxis;
    // Adds 5% headroom above the tallest bar, e.g. a maximum of 200 gives 0 to 210 before
    // applyNiceNumbers rounds it. When nothing is above the bottom (all zero or negative) the
    // range becomes bottom to bottom + 1.
    valueAxis->setRange(bottom, top > bottom ? top * 1.05 : bottom + 1);
    valueAxis->applyNiceNumbers();
    valueAxis->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(categoryAxis, lying ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(valueAxis, lying ? Qt::AlignBottom : Qt::AlignLeft);
    bars_->attachAxis(categoryAxis);
    bars_->attachAxis(valueAxis);
    // The cutoff of 12 applies only to standing bars; lying bars have their labels along the left
    // axis instead.
    if (!lying && categories.size() > 12) {
        // Many days stand on end, in a smaller type, so that each keeps its label.
        categoryAxis->setLabelsAngle(-90);
        QFont small = categoryAxis->labelsFont();
        small.setPixelSize(9);
        categoryAxis->setLabelsFont(small);
        categoryAxis->setTruncateLabels(false);
    }
    return chart;
}

}  // namespace

// Holds the view, so the QtCharts types stay out of the header.
struct ReportChart::View {
    QChartView *view = nullptr;
};

ReportChart::ReportChart(QWidget *parent) : QWidget(parent), m_view(std::make_unique<View>())
{
    setObjectName(QStringLiteral("chtReport"));
    setAccessibleName(QStringLiteral("图表"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Starts with an empty standing chart, so chart() is never null when showBars swaps it.
    m_view->view = new QChartView(makeChart(QString(), {}, {}, Bars::Standing), this);
    m_view->view->setRenderHint(QPainter::Antialiasing);
    m_view->view->setAccessibleName(QStringLiteral("图表"));
    layout->addWidget(m_view->view);
}

ReportChart::~ReportChart() = default;

void ReportChart::showBars(const QString &title, const QStringList &categories, const QVector<ChartSeries> &series,
                           Bars bars)
{
    m_title = title;
    m_categories = categories;
    m_series = series;
    m_bars = bars;
    QChart *old = m_view->view->chart();
    m_view->view->setChart(makeChart(title, categories, series, bars));
    // QChartView::setChart does not delete the chart it replaces, so the old one is deleted here,
    // after the swap.
    delete old;
    const QString summary = summaryText();
    setAccessibleDescription(summary);
    m_view->view->setAccessibleDescription(summary);
    setToolTip(summary);
}

// Keeps the current orientation.
void ReportChart::clear() { showBars(QString(), {}, {}, m_bars); }

QByteArray ReportChart::png(QSize size) const
{
    // Empty bytes when isEmpty() holds or the size has no area.
    if (isEmpty() || size.isEmpty())
        return {};
    QGraphicsScene scene;
    QChart *chart = makeChart(m_title, m_categories, m_series, m_bars);
    // The scene takes ownership of the chart and deletes it when the scene goes out of scope.
    scene.addItem(chart);
    chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(size)));
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The painter is scoped so that it finishes before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString ReportChart::summaryText() const
{
    if (isEmpty())
        return m_title;
    QStringList lines{m_title};
    for (int c = 0; c < m_categories.size(); ++c) {
        QStringList values;
        for (const ChartSeries &one : m_series)
            values << one.name + QLatin1Char(' ') + formatFloat(one.values.value(c), one.format);
        // Each category makes one line, "category：value，value", under the title line.
        lines << m_categories.at(c) + QStringLiteral("：") + values.join(QStringLiteral("，"));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace zq::client
