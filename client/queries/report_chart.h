#pragma once
// A report's chart beside its grid: bars per category (a day, a dish) for one or more series
// (receivable and collected, sales), standing or lying. The report form hands it the values of
// its result after every run; the picture goes with the report when it is printed or exported.
// Qt Charts stays inside report_chart.cpp.
//
//   ReportChart chart;
//   chart.showBars(QStringLiteral("日营业统计"), {"2005-03-06", "2005-03-07"},
//                  {{QStringLiteral("应收金额"), {120, 140}}, {QStringLiteral("实收金额"), {120, 85}}},
//                  ReportChart::Bars::Standing);
//   QByteArray picture = chart.png();           // for the print preview and the export
#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <memory>

namespace zq::client {

struct ChartSeries {
    QString name;
    QVector<double> values;                     // one per category
    QString format = QStringLiteral("#,0.00");  // how a value is told (formatFloat)
};

class ReportChart : public QWidget {
    Q_OBJECT
public:
    enum class Bars { Standing, Lying };

    explicit ReportChart(QWidget *parent = nullptr);
    ~ReportChart() override;

    void showBars(const QString &title, const QStringList &categories, const QVector<ChartSeries> &series, Bars bars);
    void clear();

    bool isEmpty() const { return m_categories.isEmpty(); }
    QString title() const { return m_title; }
    QStringList categories() const { return m_categories; }
    QVector<ChartSeries> series() const { return m_series; }
    Bars bars() const { return m_bars; }

    // The chart drawn on a picture of `size` (the default: 800 × 500), as PNG; empty while the
    // chart shows nothing.
    QByteArray png(QSize size = QSize(800, 500)) const;
    // What the chart shows, in words (its accessible description): the title, then per category
    // its values, "2005-03-07：应收金额 140.00，实收金额 85.00".
    QString summaryText() const;

private:
    struct View;
    std::unique_ptr<View> m_view;
    QString m_title;
    QStringList m_categories;
    QVector<ChartSeries> m_series;
    Bars m_bars = Bars::Standing;
};

}  // namespace zq::client
