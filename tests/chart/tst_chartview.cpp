#include "ChartLine.h"
#include "DMMChart.h"
#include "PolylineRaster.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>

namespace {
const QColor lineColor(250, 150, 0);
const QDateTime t0(QDate(2026, 3, 1), QTime(10, 0, 0));

ChartPoint point(double value, qint64 ms, const QString &unit = " V")
{
    ChartPoint p;
    p.value = value;
    p.time = t0.addMSecs(ms);
    p.text = QString::number(value, 'f', 4) + unit;
    p.tag = QStringLiteral("DCV");
    return p;
}

void fill(DMMChart &chart, const QVector<double> &values, int msStep = 1000)
{
    QVector<ChartPoint> points;
    for (int i = 0; i < values.size(); ++i)
        points.append(point(values[i], qint64(i) * msStep));
    chart.addPoints(points);
}

QStringList textsOf(const QVector<DrawnText> &texts, DrawnText::Kind kind)
{
    QStringList out;
    for (const DrawnText &t : texts)
        if (t.kind == kind)
            out << t.text;
    return out;
}

// Value labels from the top of the chart down.
QStringList valueLabelsTopDown(const QVector<DrawnText> &texts)
{
    QVector<DrawnText> labels;
    for (const DrawnText &t : texts)
        if (t.kind == DrawnText::ValueLabel)
            labels << t;
    std::stable_sort(labels.begin(), labels.end(), [](const DrawnText &a, const DrawnText &b) {
        return a.rect.center().y() < b.rect.center().y();
    });
    QStringList out;
    for (const DrawnText &t : labels)
        out << t.text;
    return out;
}

// Rows of the plot area that hold the line's colour.
QPair<int, int> lineRows(DMMChart &chart)
{
    const QImage img = chart.picture().toImage();
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (QColor(img.pixel(x, y)) == lineColor) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return {top, bottom};
}

QAction *menuAction(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Every point's polyline and the decimated one, drawn as the chart draws them.
void compareWithEveryPoint(DMMChart &chart)
{
    chart.picture();
    const ChartLine *line = chart.getLines().first();
    const QRect plot = chart.getPlotRect();
    const ValueAxis &axis = chart.getValueAxis();
    auto yOf = [&](double v) {
        return axis.isClassic() ? ChartMath::lineY(v, chart.getBaseY(), chart.getYScale())
                                : axis.rowOf(v);
    };
    QImage full(chart.size(), QImage::Format_ARGB32);
    full.fill(Qt::white);
    QImage decimated = full;
    PolylineRaster::draw(full, line->polyline(plot.left(), yOf, false), lineColor.rgba(), plot);
    PolylineRaster::draw(decimated, line->polyline(plot.left(), yOf, true), lineColor.rgba(), plot);
    QVERIFY(line->polyline(plot.left(), yOf, true).size() <= 4 * (plot.width() + 1));
    QVERIFY(full == decimated);
    int lit = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            lit += full.pixel(x, y) == lineColor.rgba();
    QVERIFY(lit > 0);
}
} // namespace

// What the chart shows once the user changes the view: fitted, set and logarithmic value axes,
// pan, wheel zoom, following the newest reading, cursors and their readouts.
class TstChartView : public QObject
{
    Q_OBJECT
private slots:
    void fitShowsADriftAcrossThePlot();
    void manualRangeCutsTheLineAtThePlotArea();
    void logAxisLabelsDecades_data();
    void logAxisLabelsDecades();
    void logAxisRefusedForValuesAtOrBelowZero();
    void logAxisTurnsOffWhenAReadingAtZeroArrives();
    void decimatedDrawingStaysExact_data();
    void decimatedDrawingStaysExact();
};

void TstChartView::fitShowsADriftAcrossThePlot()
{
    // A 4.7 MΩ resistor drifting by 200 Ω.
    DMMChart chart;
    chart.resize(800, 400);
    QVector<double> values;
    for (int i = 0; i < 200; ++i)
        values << 4700000 + i;
    fill(chart, values);
    const auto classic = lineRows(chart);
    QVERIFY(classic.second - classic.first <= 1); // squeezed into a strip
    chart.fit();
    const QRect plot = chart.getPlotRect();
    const auto fitted = lineRows(chart);
    QVERIFY2(fitted.first <= plot.top() + plot.height() / 10,
             qPrintable(QString::number(fitted.first)));
    QVERIFY(fitted.second >= plot.bottom() - plot.height() / 10);
    QStringList labels = valueLabelsTopDown(chart.drawnTexts());
    QCOMPARE(labels.join(' '), QStringLiteral("4.70020M 4.70015M 4.70010M 4.70005M 4.70000M"));
    QCOMPARE(labels.removeDuplicates(), 0);
}

void TstChartView::manualRangeCutsTheLineAtThePlotArea()
{
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, {0, 2, 0, 2, 0.5});
    chart.setValueRange(0.25, 1.25);
    QCOMPARE(valueLabelsTopDown(chart.drawnTexts()).join(' '),
             QStringLiteral("1.2 1.1 1.0 0.9 0.8 0.7 0.6 0.5 0.4 0.3"));
    const QRect plot = chart.getPlotRect();
    const auto rows = lineRows(chart);
    QVERIFY(rows.first >= plot.top());
    QVERIFY(rows.second <= plot.bottom());
    QCOMPARE(rows.first, plot.top());
    QCOMPARE(rows.second, plot.bottom());
    // Fit goes back to the data.
    chart.fit();
    QCOMPARE(chart.getValueAxis().mode, ValueAxis::Mode::FitData);
    QCOMPARE(valueLabelsTopDown(chart.drawnTexts()).first(), QStringLiteral("2.0"));
}

void TstChartView::logAxisLabelsDecades_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<QStringList>("labels");
    QTest::addRow("six decades") << QVector<double>{1, 10, 100, 1000, 1e4, 1e5}
                                 << QStringList{"100k", "10k", "1k", "100", "10", "1"};
    QTest::addRow("one decade, 2 and 5 between")
        << QVector<double>{2e-3, 3e-3, 0.015} << QStringList{"0.01", "0.005", "0.002"};
    QTest::addRow("megaohms") << QVector<double>{1.5e6, 3e6, 8e6, 2e7}
                              << QStringList{"20M", "10M", "5M", "2M"};
}

void TstChartView::logAxisLabelsDecades()
{
    QFETCH(QVector<double>, values);
    QFETCH(QStringList, labels);
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, values);
    QVERIFY(chart.setLogarithmic(true));
    chart.fit();
    QCOMPARE(valueLabelsTopDown(chart.drawnTexts()).join(' '), labels.join(' '));
    // Equal ratios lie equal distances apart.
    const ValueAxis &axis = chart.getValueAxis();
    QVERIFY(std::abs((axis.rowOf(1) - axis.rowOf(10)) - (axis.rowOf(10) - axis.rowOf(100))) <= 1);
    compareWithEveryPoint(chart);
}

void TstChartView::logAxisRefusedForValuesAtOrBelowZero()
{
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, {1, 2, 0, 3});
    QVERIFY(!chart.setLogarithmic(true));
    QVERIFY(!chart.isLogarithmic());
    // Through the menu, the refusal is said in a message box.
    QString said;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box) {
            said = box->text();
            box->accept();
        }
    });
    std::unique_ptr<QMenu> menu(chart.createContextMenu(QPoint(100, 100)));
    QAction *log = menuAction(menu.get(), "Logarithmic value axis");
    QVERIFY(log);
    log->trigger();
    QCOMPARE(said, QStringLiteral("The logarithmic value axis needs readings above zero: this "
                                  "data set holds a reading of zero or below."));
    QVERIFY(!log->isChecked());
    QVERIFY(!chart.isLogarithmic());
}

void TstChartView::logAxisTurnsOffWhenAReadingAtZeroArrives()
{
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, {1, 10, 100});
    QVERIFY(chart.setLogarithmic(true));
    chart.addPoint(new ChartPoint(point(-0.5, 4000)));
    QVERIFY(!chart.isLogarithmic());
    QCOMPARE(textsOf(chart.drawnTexts(), DrawnText::Notice),
             QStringList{"Logarithmic value axis off: a reading of zero or below arrived."});
}

void TstChartView::decimatedDrawingStaysExact_data()
{
    QTest::addColumn<QString>("view");
    QTest::addRow("fitted") << "fit";
    QTest::addRow("manual range cutting peaks") << "manual";
    QTest::addRow("logarithmic") << "log";
}

void TstChartView::decimatedDrawingStaysExact()
{
    QFETCH(QString, view);
    DMMChart chart;
    chart.resize(640, 360);
    QRandomGenerator rng(11);
    QVector<double> values;
    double v = 50;
    for (int i = 0; i < 120000; ++i) {
        v = std::max(0.01, v + rng.generateDouble() - 0.5);
        values << (rng.bounded(900) == 0 ? v * 3 : v);
    }
    fill(chart, values, 10);
    if (view == "fit")
        chart.fit();
    else if (view == "manual")
        chart.setValueRange(40, 60);
    else
        QVERIFY(chart.setLogarithmic(true));
    compareWithEveryPoint(chart);
}

QTEST_MAIN(TstChartView)
#include "tst_chartview.moc"
