#pragma once

#include "ChartLabels.h"

#include <QVector>

// The chart's vertical axis when it does not simply include zero: fitted to the values shown
// or set by hand, linear or logarithmic. Gives the range in axis units (the value, or its
// decimal logarithm), the pixel row of a value and the labelled rows. Pure arithmetic.
class ValueAxis
{
public:
    enum class Mode {
        IncludeZero, // the classic axis: always holds -1 .. 1 and zero
        FitData,     // the shown values, with a little room above and below
        Manual,      // a range the user set or zoomed to
    };

    Mode mode = Mode::IncludeZero;
    bool logarithmic = false;
    double manualMin = 0;
    double manualMax = 1;

    // The classic axis is drawn by the chart's own rules, unchanged.
    bool isClassic() const { return mode == Mode::IncludeZero && !logarithmic; }

    // Axis unit of a value: the value itself, or its decimal logarithm (values at or below
    // zero, which a logarithmic axis never shows, land far below it).
    double toAxis(double v) const;
    double fromAxis(double t) const;

    // Lays the axis out over a plot area `top`, `height` for shown values lo..hi (hasValues
    // false: none). Afterwards tMin/tMax/scale and rows are set.
    void layout(int top, int height, bool hasValues, double lo, double hi);
    // Pixel row of a value; clamped far outside any widget.
    int rowOf(double v) const;
    // Value at a pixel row.
    double valueAt(double y) const;

    double tMin = 0;
    double tMax = 1;
    double scale = 0; // pixels per axis unit
    QVector<ChartLabels::Row> rows;

    // Grid step of a linear axis: 1, 2 or 5 times a power of ten, at least `minPixels` apart.
    static double niceStep(double scale, double minPixels = 30);
    // Label of a linear axis row: k and M above a thousand and a million, with the decimals
    // that tell rows `step` apart.
    static QString linearLabel(double v, double step);
    // Label of a logarithmic axis row (a decade or a 2 or 5 between).
    static QString logLabel(double v);

private:
    int top = 0;
};
