/*
 * Turns readings and widget sizes into scales, grid steps and pixel positions, and turns pixels
 * back into point indices. No state is kept between calls: a caller takes a range, derives the
 * vertical scale and the horizontal step from it and the plot size, and passes these to the grid
 * and position functions. A result of 0 stands for "no scale" or "no step" and travels down the
 * chain, so that the grid stays all zero. The searches from pixel to point use the same rounded
 * offsets as the drawing, so both agree on where a point lies.
 */
#include "ChartMath.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace ChartMath {

namespace {
// Keeps pixel arithmetic inside int; far outside any widget.
constexpr double pixelLimit = 1e8;

int toPixel(double v)
{
    if (std::isnan(v))
        return 0;
    // Clamped before the cast, since converting a double outside the range of int is undefined;
    // infinities end at the limit too.
    return int(std::clamp(v, -pixelLimit, pixelLimit));
}

// A count of grid lines or rows: 0 for NaN and negative values, at most INT_MAX.
int toCount(double v)
{
    if (!(v > 0))
        return 0;
    return v >= double(INT_MAX) ? INT_MAX : int(v);
}
} // namespace

double plotValue(double v)
{
    if (std::isnan(v))
        return 0;
    return std::clamp(v, -1e300, 1e300);
}

Range valueRange(double minValue, double maxValue)
{
    // Extremes -0.2 and 5 give -1.1 and 5.5: the lower end is first moved out to -1, then each end
    // is padded.
    Range r;
    r.yMax = std::max(1.0, plotValue(maxValue));
    r.yMin = std::min(-1.0, plotValue(minValue));
    r.yMax += std::fabs(r.yMax) / 10;
    r.yMin -= std::fabs(r.yMin) / 10;
    return r;
}

double yScale(int plotHeight, const Range &range)
{
    // An empty, inverted or unbounded range has no scale.
    const double span = range.yMax - range.yMin;
    if (!(span > 0) || std::isinf(span))
        return 0;
    const double scale = plotHeight / span;
    return std::isfinite(scale) ? scale : 0;
}

double xStep(int plotWidth, int firstIndex, int lastIndex)
{
    if (lastIndex < firstIndex)
        return 0;
    return double(plotWidth) / (double(lastIndex) - firstIndex + 1);
}

int pixelOffset(int k, double xStep)
{
    // Adding a half before the cut rounds to the nearest pixel: k = 3 at a step of 2.5 gives 8,
    // not 7.
    return toPixel(k * xStep + 0.5);
}

int baseY(int top, double yScale, double yMax)
{
    return toPixel(top + yScale * yMax);
}

int lineX(int c, double xStep, int left)
{
    return toPixel(c * xStep + left);
}

int lineY(double value, int baseY, double yScale)
{
    return toPixel(baseY - yScale * plotValue(value));
}

int pointsPerTick(double xStep, double minSpacing)
{
    if (!(xStep > 0))
        return 0;
    for (int k : {1, 2, 3, 5, 10, 20, 30, 40}) {
        if (k * xStep >= minSpacing)
            return k;
    }
    // With a step of 0.3 px and 80 px wanted, 80 / 15 rounds up to 6, so 300 points; 250 would
    // cover only 75 px.
    const double multiples = std::ceil(minSpacing / (50 * xStep));
    if (multiples * 50 > INT_MAX)
        return 0;
    int k = int(multiples) * 50;
    if (k * xStep < minSpacing) // rounding of the division above
        k += 50;
    while (k > 50 && (k - 50) * xStep >= minSpacing)
        k -= 50;
    return k;
}

double valueStep(double yScale)
{
    if (!(yScale > 0) || std::isinf(yScale))
        return 0;
    for (double s : {1e-5, 1e-4, 0.001, 0.01, 0.1, 0.2, 0.3, 0.5, 0.8, 1.0, 2.0, 3.0, 5.0, 10.0,
                     20.0, 30.0, 40.0}) {
        if (s * yScale >= 30)
            return s;
    }
    double s = std::ceil(30 / (50 * yScale)) * 50;
    if (s * yScale < 30)
        s += 50;
    if (s > 50 && (s - 50) * yScale >= 30)
        s -= 50;
    return std::isfinite(s) ? s : 0; // a scale too small for any step
}

Grid grid(bool hasData, int plotWidth, int plotHeight, double xStep, double yScale,
          const Range &range, double minTickSpacing)
{
    Grid g;
    // Without size there is no step that reaches the pixel minimum: no grid at all.
    if (!hasData || plotWidth <= 0 || plotHeight <= 0)
        return g;
    const int ppt = pointsPerTick(xStep, minTickSpacing);
    const double vs = valueStep(yScale);
    if (ppt <= 0 || vs <= 0)
        return g;
    g.pointsPerTick = ppt;
    g.hSpacing = ppt * xStep;
    g.vLines = toCount(plotWidth / g.hSpacing);
    g.valueStep = vs;
    g.vSpacing = yScale * vs;
    // For a range of -1.1..5.5 on 330 px the scale is 50, the value step 0.8 and the row spacing
    // 40 px: 6 rows fit above zero and 1 below.
    g.rowsAbove = toCount(range.yMax * yScale / g.vSpacing);
    g.rowsBelow = toCount(-range.yMin * yScale / g.vSpacing);
    return g;
}

Grid timeGrid(bool hasData, int plotWidth, int plotHeight, double xStep, double minTickSpacing)
{
    Grid g;
    if (!hasData || plotWidth <= 0 || plotHeight <= 0)
        return g;
    const int ppt = pointsPerTick(xStep, minTickSpacing);
    if (ppt <= 0)
        return g;
    g.pointsPerTick = ppt;
    g.hSpacing = ppt * xStep;
    g.vLines = toCount(plotWidth / g.hSpacing);
    return g;
}

QString valueLabel(double v, int decimals, bool negative)
{
    QString suffix;
    double scaled = v;
    // The suffix is chosen from v itself, so a row below zero is passed as its magnitude with
    // `negative` set.
    if (v >= 1000000) {
        scaled = v / 1000000;
        suffix = QStringLiteral("M");
    } else if (v >= 1000) {
        scaled = v / 1000;
        suffix = QStringLiteral("k");
    }
    if (negative)
        scaled = -scaled;
    scaled += 0.0; // the zero row is labelled 0, not -0
    return QString::number(scaled, 'f', std::clamp(decimals, 0, 15)) + suffix;
}

namespace {
// First of `count` pixels whose offset is >= x, or count. The offsets grow with the index,
// so this is the same pixel a walk from the left would stop at.
int firstAtOrRight(int count, double xStep, int x)
{
    int lo = 0;
    int hi = count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (pixelOffset(mid, xStep) >= x)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}
} // namespace

int nearestIndex(int count, double xStep, int x)
{
    if (count <= 0)
        return -1;
    const int k = firstAtOrRight(count, xStep, x);
    if (k == count)
        return count - 1;
    const int pk = pixelOffset(k, xStep);
    if (pk == x || k == 0)
        return k;
    const int pPrev = pixelOffset(k - 1, xStep);
    // A tie goes to the left point: between offsets 10 and 20, x = 15 picks 10. The differences
    // are taken in 64 bits because x may be any int.
    return qint64(pk) - x < qint64(x) - pPrev ? k : k - 1;
}

bool zoomSelection(int count, double xStep, int startX, int endX, int *first, int *last)
{
    if (count < 2)
        return false;
    const int lastPixel = count - 1;
    int f = firstAtOrRight(count, xStep, startX);
    if (f == count)
        f = 0;
    const int e = firstAtOrRight(count, xStep, endX);
    int l;
    if (e == count) {
        l = lastPixel;
    } else {
        // The last point strictly left of endX. With five points 10 px apart, a band from 8 to 32
        // gives the run 1..3.
        l = std::max(e - 1, 1);
        if (l > lastPixel)
            l = lastPixel;
    }
    if (l - f <= 0)
        return false;
    *first = f;
    *last = l;
    return true;
}

} // namespace ChartMath
