// Records benchmark: the chart's full repaint time against the number of points, and the
// memory that one recorded reading costs in a data set and the Live and All tables.
//
// Run: QT_QPA_PLATFORM=offscreen <build>/bin/bench_records

#include "AllRecord.h"
#include "ChartLine.h"
#include "DMMChart.h"
#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayDataManager.h"
#include "DmmData.h"
#include "FunInfo.h"
#include "PolylineRaster.h"
#include "RecordingRule.h"
#include "Zerlin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {
size_t heapInUse()
{
    return mallinfo2().uordblks;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

ChartPoint *chartPoint(double value, const QDateTime &time, const QString &tag)
{
    auto *p = new ChartPoint;
    p->value = value;
    p->time = time;
    p->text = QString::number(value, 'f', 4) + QStringLiteral(" V");
    p->tag = tag;
    return p;
}

// Median time of a full repaint (scales, grid, labels and lines rebuilt) of an 800 x 400
// chart holding `count` points.
double repaintMs(int count, double *linesOnlyFullMs)
{
    DMMChart chart;
    chart.resize(800, 400);
    QRandomGenerator rng(1);
    const QDateTime t0 = QDateTime::currentDateTime();
    const QString tag = QStringLiteral("DCV");
    double v = 0;
    for (int i = 0; i < count; ++i) {
        v += rng.generateDouble() - 0.5;
        chart.addPoint(chartPoint(v, t0.addMSecs(i * 100), tag));
    }
    QImage target(chart.size(), QImage::Format_ARGB32_Premultiplied);
    chart.render(&target);
    std::vector<double> times;
    for (int r = 0; r < 15; ++r) {
        v += rng.generateDouble() - 0.5;
        chart.addPoint(chartPoint(v, t0.addMSecs((count + r) * 100), tag)); // full rebuild
        QElapsedTimer t;
        t.start();
        chart.render(&target);
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    if (linesOnlyFullMs) {
        // For comparison: the same line drawn from every point.
        const ChartLine *line = chart.getLines().first();
        QImage sheet(chart.size(), QImage::Format_ARGB32_Premultiplied);
        std::vector<double> full;
        for (int r = 0; r < 3; ++r) {
            QElapsedTimer t;
            t.start();
            sheet.fill(Qt::transparent);
            PolylineRaster::draw(sheet, line->polyline(60, chart.getBaseY(), false), 0xfffa9600);
            full.push_back(t.nsecsElapsed() / 1e6);
        }
        *linesOnlyFullMs = median(full);
    }
    return median(times);
}
} // namespace

int main(int argc, char **argv)
{
    // Without TZ, every local-time conversion re-reads the zone file; that would time the
    // C library rather than the chart and the tables.
    if (qgetenv("TZ").isEmpty())
        qputenv("TZ", ":/etc/localtime");
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QElapsedTimer phase;
    phase.start();

    // --- chart repaint -------------------------------------------------------------------
    double first = 0;
    double last = 0;
    double fullLines = 0;
    for (int count : {1000, 10000, 100000, 1000000}) {
        const double ms = repaintMs(count, count == 1000000 ? &fullLines : nullptr);
        std::printf("chart full repaint %d points: %.2f ms\n", count, ms);
        if (count == 1000)
            first = ms;
        last = ms;
    }
    std::printf("paint ratio 1e6/1e3: %.2f\n", last / first);
    std::printf("lines drawn from every point at 1e6 (for comparison): %.2f ms\n", fullLines);

    std::fprintf(stderr, "[chart phase %.1f s]\n", phase.restart() / 1000.0);
    // --- memory per recorded reading ------------------------------------------------------
    const int n = 1000000;
    Zerlin driver;
    const FunInfo *fun = nullptr;
    for (const FunInfo *f : driver.functions())
        if (f->scpiName == QLatin1String("VOLT") && f->scpiSub == QLatin1String("DC")
            && f->range == 2)
            fun = f;
    const QString key = RecordingRule::dataSetKey(DmmData(QByteArray(), fun));

    DisplayDataManager manager;
    DMMModel live(&driver);
    DMMModelAll all;
    QObject::connect(&manager, &DisplayDataManager::dmmDataAdd, &live, &DMMModel::grow);
    QObject::connect(&manager, &DisplayDataManager::activeDisplayDataChanged, &live,
                     &DMMModel::show);
    QRandomGenerator rng(2);
    const QDateTime t0 = QDateTime::currentDateTime();

    const size_t before = heapInUse();
    size_t afterSets = 0;
    size_t afterLive = 0;
    for (int i = 0; i < n; ++i) {
        // A reading as the driver builds it: raw reply, value, display text, time.
        const double value = rng.generateDouble() * 2 - 1;
        auto *d = new DmmData(QByteArray::number(value, 'E', 8) + '\n', fun);
        d->setValue(value);
        d->setText((value < 0 ? QString() : QStringLiteral("+")) + QString::number(value, 'f', 5));
        d->setTime(t0.addMSecs(qint64(i) * 100));
        manager.getOrCreate(key);
        manager.addReading(d);
        all.append(*d, driver);
        delete d; // the set and the All table keep copies
    }
    const size_t total = heapInUse() - before;
    std::fprintf(stderr, "[recording phase %.1f s]\n", phase.restart() / 1000.0);
    // Split the total: remove the All rows, then the Live rows.
    all.clearAll();
    afterLive = heapInUse() - before;
    live.clear();
    afterSets = heapInUse() - before;
    std::printf("readings recorded: %d\n", n);
    std::printf("data set (columns): %.1f bytes per reading\n", double(afterSets) / n);
    std::printf("Live table row: %.1f bytes per reading\n", double(afterLive - afterSets) / n);
    std::printf("All table row: %.1f bytes per reading\n", double(total - afterLive) / n);
    std::printf("bytes per reading: %.0f\n", double(total) / n);

    // The chart point that the main window adds for each reading of the active set.
    {
        DMMChart chart;
        const size_t b = heapInUse();
        const QString tag = fun->displayName;
        for (int i = 0; i < n; ++i)
            chart.addPoint(chartPoint(rng.generateDouble(), t0.addMSecs(qint64(i) * 100), tag));
        std::printf("chart bytes per point: %.0f\n", double(heapInUse() - b) / n);
    }
    manager.removeDisplayData(key);
    return 0;
}
