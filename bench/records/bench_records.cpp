// Records benchmark: the chart's full repaint time against the number of points (all shown and
// zoomed), and the memory that one recorded reading costs in a data set and the Live and All
// tables.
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
#include <QMouseEvent>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <tuple>
#include <vector>

namespace {
size_t heapInUse()
{
    // Large blocks come straight from mmap and are not in uordblks.
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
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

// Least time of a full repaint (scales, grid, labels and lines rebuilt) of an 800 x 400
// chart holding `count` points, showing all of them or, with `zoomed`, a band over the middle
// half of them.
double repaintMs(int count, bool zoomed, double *linesOnlyFullMs)
{
    DMMChart chart;
    chart.resize(800, 400);
    QRandomGenerator rng(1);
    const QDateTime t0 = QDateTime::currentDateTime();
    const QString tag = QStringLiteral("DCV");
    double v = 0;
    QVector<ChartPoint> batch;
    for (int i = 0; i < count; ++i) {
        v += rng.generateDouble() - 0.5;
        ChartPoint p;
        p.value = v;
        p.time = t0.addMSecs(qint64(i) * 100);
        p.text = QString::number(v, 'f', 4) + QStringLiteral(" V");
        p.tag = tag;
        batch.append(p);
        if (batch.size() == 65536 || i == count - 1) {
            chart.addPoints(batch);
            batch.clear();
        }
    }
    QImage target(chart.size(), QImage::Format_ARGB32_Premultiplied);
    chart.render(&target);
    if (zoomed) {
        const QRect plot = chart.getPlotRect();
        const QPoint from(plot.left() + plot.width() / 4, plot.top() + 10);
        const QPoint to(plot.left() + plot.width() * 3 / 4, plot.bottom() - 10);
        for (auto [type, pos, button] :
             {std::tuple(QEvent::MouseButtonPress, from, Qt::LeftButton),
              std::tuple(QEvent::MouseMove, to, Qt::NoButton),
              std::tuple(QEvent::MouseButtonRelease, to, Qt::LeftButton)}) {
            QMouseEvent e(type, pos, chart.mapToGlobal(pos), button,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
            QApplication::sendEvent(&chart, &e);
        }
        chart.render(&target);
        if (!chart.isZoomed())
            std::fprintf(stderr, "zoom band did not zoom\n");
    }
    std::vector<double> times;
    for (int r = 0; r < 31; ++r) {
        // A point added: the whole picture is rebuilt from the scales up.
        v += rng.generateDouble() - 0.5;
        ChartPoint *p = chartPoint(v, t0.addMSecs((count + r) * 100), tag);
        chart.addPoint(p);
        // A hidden widget's resize waits for its show; a new caption rebuilds the background
        // at once, zoomed or not.
        chart.setCaption(QStringLiteral("DCV"), r % 2 ? QStringLiteral("V") : QStringLiteral("mV"));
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
    // The least time: on a shared machine the others are this plus waiting for a core.
    return *std::min_element(times.begin(), times.end());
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
    double fullLines = 0;
    for (bool zoomed : {false, true}) {
        double first = 0;
        double last = 0;
        for (int count : {1000, 10000, 100000, 1000000, 10000000}) {
            const double ms
                = repaintMs(count, zoomed, count == 1000000 && !zoomed ? &fullLines : nullptr);
            std::printf("chart full repaint %d points%s: %.2f ms\n", count,
                        zoomed ? " (zoomed to the middle half)" : "", ms);
            if (count == 1000)
                first = ms;
            last = ms;
        }
        std::printf("paint ratio 1e7/1e3%s: %.2f\n", zoomed ? " zoomed" : "", last / first);
    }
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
        std::printf("chart bytes per point: %.1f (columns and extremes: %.1f)\n",
                    double(heapInUse() - b) / n,
                    double(chart.getLines().first()->readings().memoryBytes()) / n);
    }
    manager.removeDisplayData(key);
    return 0;
}
