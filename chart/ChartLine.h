#pragma once

#include "ChartPoint.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QVector>
#include <vector>

class DMMChart;

// One series of the trend chart: owns its points and keeps, per block of points, the
// extremes, so that the extremes of any run and the per-pixel-column outline of the
// polyline come out without visiting every point.
class ChartLine : public QObject
{
    Q_OBJECT
public:
    explicit ChartLine(DMMChart *chart);
    ~ChartLine() override;

    const QList<ChartPoint *> &points() const { return pointList; }
    int count() const { return pointList.size(); }
    // Takes ownership of the point.
    void append(ChartPoint *point);
    // Deletes every point.
    void clear();

    // Extremes of the points firstIndex..lastIndex (plot values), starting from 0 as the
    // chart's layout does. Nothing to do for an empty run.
    void extremes(int firstIndex, int lastIndex, double *minValue, double *maxValue) const;

    // Layout of the shown run: scales and one pixel per shown point, whose x offset from
    // the left of the plot area is pixelOffset(k, xStep).
    void setLayout(int firstIndex, int lastIndex, double xStep, double yScale);
    int pixelCount() const { return shownCount; }
    int pixelX(int k) const;

    // Vertices of the polyline of the shown run. With `decimate`, where several points fall
    // into one pixel column only the column's first, lowest, highest and last points are
    // kept, in their order; this covers exactly the pixels that every point would.
    QVector<QPoint> polyline(int left, int baseY, bool decimate = true) const;

    QColor color = QColor(250, 150, 0);
    double minValue = 0;
    double maxValue = 0;
    double xStep = 0;
    double yScale = 0;

    DMMChart *chart() const { return owner; }

private:
    struct Extremes
    {
        double minValue;
        double maxValue;
        qint32 minIndex;
        qint32 maxIndex;

        // Widens to cover `other`; on equal values the earlier holder is kept.
        void take(const Extremes &other);
    };
    static constexpr int blockSize = 16;

    double valueAt(int i) const;
    Extremes pointExtremes(int i) const;
    void extremesIndex(int a, int b, int *minIndex, int *maxIndex) const;

    QList<ChartPoint *> pointList;
    // blocks[0][j] covers points j*16 .. j*16+15, blocks[1][j] covers 256 points, ...
    std::vector<std::vector<Extremes>> blocks;
    int firstShown = 0;
    int shownCount = 0;
    DMMChart *owner;
};
