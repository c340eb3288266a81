#pragma once

#include "ChartMath.h"
#include "ChartPoint.h"
#include "ChartSeries.h"

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

class DMMChart;

// One series of the trend chart: its readings (kept in a ChartSeries, which the owner may
// share and hand back later) and the layout of the shown run, from which it makes the
// polyline without visiting every point.
class ChartLine : public QObject
{
    Q_OBJECT
public:
    explicit ChartLine(DMMChart *chart);
    ~ChartLine() override;

    int count() const { return data->count(); }
    ChartPoint point(int i) const { return data->point(i); }
    // Every point, rebuilt from the columns (for checks; a copy of all of them).
    QVector<ChartPoint> points() const;
    // Takes ownership of the point; its content is copied into the columns.
    void append(ChartPoint *point);
    void append(const ChartPoint &point) { data->append(point); }
    void append(const QVector<ChartPoint> &points) { data->append(points); }
    // Drops every point.
    void clear();

    // The readings, to be kept by an owner that wants to show them again without adding them
    // one by one; setSeries shows such a kept series (null: a new empty one).
    std::shared_ptr<ChartSeries> series() const { return data; }
    void setSeries(std::shared_ptr<ChartSeries> series);
    const ChartSeries &readings() const { return *data; }

    // Extremes of the points firstIndex..lastIndex (plot values), starting from 0 as the
    // chart's layout does. Nothing to do for an empty run.
    void extremes(int firstIndex, int lastIndex, double *minValue, double *maxValue) const;
    // Extremes of the plot values of the run, not widened to 0; false for an empty run.
    bool valueBounds(int firstIndex, int lastIndex, double *minValue, double *maxValue) const;

    // Layout of the shown run: scales and one pixel per shown point, whose x offset from
    // the left of the plot area is pixelOffset(k, xStep).
    void setLayout(int firstIndex, int lastIndex, double xStep, double yScale);
    int pixelCount() const { return shownCount; }
    int pixelX(int k) const;

    // Vertices of the polyline of the shown run. With `decimate`, where several points fall
    // into one pixel column only the column's first, lowest, highest and last points are
    // kept, in their order; this covers exactly the pixels that every point would.
    // `yOf` maps a value to its pixel row (the chart's value axis); by default the linear
    // axis through baseY.
    QVector<QPoint> polyline(int left, int baseY, bool decimate = true) const;
    template<typename YOf>
    QVector<QPoint> polyline(int left, YOf yOf, bool decimate) const;

    QColor color = QColor(250, 150, 0);
    double minValue = 0;
    double maxValue = 0;
    double xStep = 0;
    double yScale = 0;

    DMMChart *chart() const { return owner; }

private:
    // What one pixel column of the last decimated polyline held: its run of points and the
    // run's first, lowest, highest and last values. A dense repaint asks one extremes query
    // per column, and at millions of points each query walks pyramid levels far apart in
    // memory; the next repaint (a point appended, a pan, a new caption) mostly sees the same
    // runs or runs moved by a few points at their ends, which are settled from the columns
    // kept here. Readings are only appended, so what was learnt stays true while the series'
    // stamp is the same.
    struct Column
    {
        int first;
        int last;
        int lowest;
        int highest;
        double firstValue;
        double lastValue;
        double lowValue; // the readings' values, for the vertices
        double highValue;
        double lowPlot; // their plot values, for comparisons
        double highPlot;
    };
    Column column(int c, int first, int last) const;
    void takeRange(Column &k, int first, int last) const;
    void scanColumn(Column &k) const;

    std::shared_ptr<ChartSeries> data;
    int firstShown = 0;
    int shownCount = 0;
    DMMChart *owner;
    mutable std::vector<Column> columns;
    mutable std::vector<Column> nextColumns;
    mutable quint64 columnsStamp = 0;
};

template<typename YOf>
QVector<QPoint> ChartLine::polyline(int left, YOf yOf, bool decimate) const
{
    QVector<QPoint> out;
    const int first = firstShown;
    const int end = std::min(firstShown + shownCount, data->count()); // exclusive
    if (end <= first)
        return out;
    const int n = end - first;
    auto vertex
        = [&](int i, double v) { return QPoint(ChartMath::lineX(i - first, xStep, left), yOf(v)); };
    if (!decimate || xStep >= 1) {
        out.reserve(n);
        for (int i = first; i < end; ++i)
            out.append(vertex(i, data->value(i)));
        return out;
    }
    out.reserve(int(std::min<qint64>(qint64(n), 4 * (qint64(n * xStep) + 2))));
    if (columnsStamp != data->stamp())
        columns.clear();
    columnsStamp = data->stamp();
    nextColumns.clear();
    int c = 0;
    while (c < n) {
        const int x = ChartMath::lineX(c, xStep, left);
        // Last point of this pixel column: estimate, then settle on the exact boundary.
        int e = int(std::ceil((x + 1 - left) / xStep)) - 1;
        e = std::clamp(e, c, n - 1);
        while (e > c && ChartMath::lineX(e, xStep, left) > x)
            --e;
        while (e + 1 < n && ChartMath::lineX(e + 1, xStep, left) == x)
            ++e;
        const Column k = column(int(nextColumns.size()), first + c, first + e);
        nextColumns.push_back(k);
        const std::pair<int, double> order[4]
            = {{k.first, k.firstValue},
               {std::min(k.lowest, k.highest), k.lowest < k.highest ? k.lowValue : k.highValue},
               {std::max(k.lowest, k.highest), k.lowest < k.highest ? k.highValue : k.lowValue},
               {k.last, k.lastValue}};
        int previous = -1;
        for (const auto &[i, v] : order) {
            if (i == previous)
                continue;
            const QPoint p = vertex(i, v);
            if (out.isEmpty() || out.constLast() != p)
                out.append(p);
            previous = i;
        }
        c = e + 1;
    }
    columns.swap(nextColumns);
    return out;
}
