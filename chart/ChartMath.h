#pragma once

#include <QString>

// The trend chart's arithmetic: ranges, scales, grid steps, label texts and pixel
// positions. Kept free of painting so that it can be checked on its own.
namespace ChartMath {

struct Range
{
    double yMin = -1;
    double yMax = 1;
};

struct Grid
{
    int pointsPerTick = 0;
    double hSpacing = 0; // pixels between vertical grid lines
    int vLines = 0;      // number of vertical grid lines
    double valueStep = 0;
    double vSpacing = 0; // pixels between grid rows
    int rowsAbove = 0;
    int rowsBelow = 0;
};

// Value used for plotting: NaN is drawn as 0 and huge values are clamped so that pixel
// arithmetic never overflows.
double plotValue(double v);

// Vertical range for shown extremes `minValue` <= 0 <= `maxValue`: always contains -1..1,
// padded by a tenth of each end's magnitude.
Range valueRange(double minValue, double maxValue);

double yScale(int plotHeight, const Range &range);
// Pixels per point when the run firstIndex..lastIndex is spread over plotWidth; 0 when empty.
double xStep(int plotWidth, int firstIndex, int lastIndex);
// x offset of the k-th shown point from the left edge of the plot area.
int pixelOffset(int k, double xStep);
// Pixel row of the value 0.
int baseY(int top, double yScale, double yMax);
// Polyline vertex of the c-th shown point.
int lineX(int c, double xStep, int left);
int lineY(double value, int baseY, double yScale);

// Points between time labels: first of 1,2,3,5,10,20,30,40 reaching `minSpacing` px (80, or
// more when a time label is wider), else a multiple of 50; 0 when xStep is not positive.
int pointsPerTick(double xStep, double minSpacing = 80);
// Value between grid rows: first list entry reaching 30 px, else a multiple of 50;
// 0 when yScale is not positive (no grid).
double valueStep(double yScale);
// The whole grid; all zero without data or when the plot area has no size.
Grid grid(bool hasData, int plotWidth, int plotHeight, double xStep, double yScale,
          const Range &range, double minTickSpacing = 80);

// The time part of the grid alone (points per tick, spacing, vertical lines), for value axes
// that lay out their own rows.
Grid timeGrid(bool hasData, int plotWidth, int plotHeight, double xStep,
              double minTickSpacing = 80);

// Vertical-axis label of k * valueStep, with k and M suffixes and `decimals` digits.
QString valueLabel(double v, int decimals, bool negative = false);

// Index of the shown point nearest to x among `count` pixels spaced by xStep; -1 if none.
int nearestIndex(int count, double xStep, int x);
// Run of shown points covered by a band from startX to endX (relative to the plot area).
// Returns false when the band covers fewer than two points.
bool zoomSelection(int count, double xStep, int startX, int endX, int *first, int *last);

} // namespace ChartMath
