/*
 * Maps values to pixel rows and back, on a linear or logarithmic axis, and chooses the labelled
 * rows. layout() turns the value range into axis coordinates (log10 of the value when
 * logarithmic), stores the range, top and scale, and fills the rows. rowOf() and valueAt() work
 * from that stored state, so layout() must run again after a change of range, mode or size.
 */
#include "ValueAxis.h"

#include "ChartMath.h"

#include <algorithm>
#include <cmath>

namespace {
// Bounds rowOf() so that its result fits an int however far a value lies off the axis.
constexpr double pixelLimit = 1e8;
// Ends the label loops even if a range would give far more rows.
constexpr int maxRows = 200;

// Below the least positive double's logarithm: where non-positive values are drawn.
constexpr double logFloor = -400;
} // namespace

double ValueAxis::toAxis(double v) const
{
    v = ChartMath::plotValue(v);
    if (!logarithmic)
        return v;
    return v > 0 ? std::log10(v) : logFloor;
}

double ValueAxis::fromAxis(double t) const
{
    return logarithmic ? std::pow(10.0, t) : t;
}

// Smallest step of 1, 2 or 5 times a power of ten that spans at least minPixels; 0 means none. At
// 100 pixels per unit and a minimum of 30, 0.1 and 0.2 are too narrow, so 0.5 is taken. The small
// tolerance keeps rounding from rejecting an exact fit.
double ValueAxis::niceStep(double scale, double minPixels)
{
    if (!(scale > 0) || !std::isfinite(scale))
        return 0;
    const double least = minPixels / scale;
    double p = std::pow(10.0, std::floor(std::log10(least)));
    for (int i = 0; i < 4; ++i, p *= 10) {
        for (double m : {1.0, 2.0, 5.0}) {
            if (m * p * scale >= minPixels * (1 - 1e-9))
                return m * p;
        }
    }
    return 0;
}

QString ValueAxis::linearLabel(double v, double step)
{
    const double mag = std::fabs(v);
    double divisor = 1;
    QString suffix;
    if (mag >= 1e6) {
        divisor = 1e6;
        suffix = QStringLiteral("M");
    } else if (mag >= 1e3) {
        divisor = 1e3;
        suffix = QStringLiteral("k");
    }
    const double s = step / divisor;
    // Just enough digits to tell neighbouring rows apart: 1500 with step 500 is scaled to 1.5 with
    // step 0.5, needs one digit and reads "1.5k".
    const int decimals = s >= 1 ? 0 : std::clamp(int(std::ceil(-std::log10(s) - 1e-9)), 0, 12);
    double scaled = v / divisor;
    // Rows are multiples of the step: what is left of the division is rounding.
    if (std::fabs(scaled) < s / 2)
        scaled = 0;
    scaled += 0.0; // 0, not -0
    return QString::number(scaled, 'f', decimals) + suffix;
}

QString ValueAxis::logLabel(double v)
{
    double divisor = 1;
    QString suffix;
    if (v >= 1e6) {
        divisor = 1e6;
        suffix = QStringLiteral("M");
    } else if (v >= 1e3) {
        divisor = 1e3;
        suffix = QStringLiteral("k");
    }
    return QString::number(v / divisor, 'g', 6) + suffix;
}

void ValueAxis::layout(int top, int height, bool hasValues, double lo, double hi)
{
    this->top = top;
    rows.clear();
    double a;
    double b;
    if (mode == Mode::Manual) {
        a = toAxis(std::min(manualMin, manualMax));
        b = toAxis(std::max(manualMin, manualMax));
    } else if (hasValues) {
        a = toAxis(lo);
        b = toAxis(hi);
        // A little room so that the extremes do not sit on the frame; a flat run gets a band
        // around it.
        const double span = b - a;
        // A twentieth of the span on each side: 0 .. 10 becomes -0.5 .. 10.5. A flat run at 5 gets
        // 4.75 .. 5.25, and one at 0 gets -1 .. 1.
        const double pad = span > 0      ? span / 20
                           : logarithmic ? 0.5
                                         : (a != 0 ? std::fabs(a) / 20 : 1.0);
        a -= pad;
        b += pad;
    } else {
        a = logarithmic ? 0 : -1;
        b = 1;
    }
    if (!(b > a) || !std::isfinite(b - a)) {
        // A range that cannot be drawn: a unit around its middle.
        const double mid = std::isfinite(a) ? a : 0;
        a = mid - 1;
        b = mid + 1;
    }
    tMin = a;
    tMax = b;
    scale = height > 0 ? height / (b - a) : 0;
    if (!(scale > 0) || !std::isfinite(scale))
        return;

    // Goes through rowOf(), so a label lands on the same pixel row as a reading of that value.
    auto addRow = [&](double t, const QString &text) { rows.append({rowOf(fromAxis(t)), text}); };
    if (logarithmic) {
        // Decades; 2 and 5 between them, or every digit, when too few decades are shown.
        const double lowDecade = std::floor(tMin);
        const double highDecade = std::ceil(tMax);
        // Many decades: every n-th one.
        const double every = std::max(1.0, std::ceil(14 / scale));
        const QVector<QVector<double>> sets{{1}, {1, 2, 5}, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
        QVector<double> chosen;
        // Tries sparse sets first and stops at three labels. For 1 .. 10 the decades give two, so
        // 2 and 5 are added if they fit.
        for (const QVector<double> &mantissas : sets) {
            if (every > 1 && mantissas.size() > 1)
                break;
            QVector<double> ts;
            for (double d = std::floor(lowDecade / every) * every;
                 d <= highDecade && ts.size() <= maxRows; d += every)
                for (double m : mantissas) {
                    const double t = d + std::log10(m);
                    if (t >= tMin && t <= tMax)
                        ts.append(t);
                }
            bool crowded = false;
            for (int i = 1; i < ts.size(); ++i)
                crowded = crowded || (ts[i] - ts[i - 1]) * scale < 14;
            if (crowded && !chosen.isEmpty())
                break; // keep the sparser set
            chosen = ts;
            if (ts.size() >= 3 || crowded)
                break;
        }
        for (double t : chosen)
            addRow(t, logLabel(std::pow(10.0, t)));
        if (rows.size() >= 2)
            return;
        // Less than a factor of ten shown: evenly spaced values, placed on the log scale.
        rows.clear();
        const double vLo = fromAxis(tMin);
        const double vHi = fromAxis(tMax);
        // For 3.2 .. 4.6 even the full digit set yields only 4, so plain steps take over.
        const double step = niceStep((height > 0 ? height : 1) / (vHi - vLo));
        if (!(step > 0))
            return;
        for (double k = std::ceil(vLo / step); k * step <= vHi && rows.size() < maxRows; ++k)
            if (k * step > 0)
                addRow(std::log10(k * step), linearLabel(k * step, step));
        return;
    }
    const double step = niceStep(scale);
    if (!(step > 0))
        return;
    // Multiplying k by the step, rather than adding repeatedly, avoids accumulated rounding. From
    // -1.1 with step 0.5, k starts at -2, giving -1.
    for (double k = std::ceil(tMin / step); k * step <= tMax && rows.size() < maxRows; ++k)
        addRow(k * step, linearLabel(k * step, step));
}

// Rows grow downwards from tMax at `top`: with top 40, scale 100 and tMax 2, the value 0 falls on
// row 240.
int ValueAxis::rowOf(double v) const
{
    const double y = top + scale * (tMax - toAxis(v));
    if (std::isnan(y))
        return top;
    return int(std::clamp(y, -pixelLimit, pixelLimit));
}

// Inverse of rowOf(), apart from its truncation and clamping; without a usable scale it gives the
// value at the top.
double ValueAxis::valueAt(double y) const
{
    if (!(scale > 0))
        return fromAxis(tMax);
    return fromAxis(tMax - (y - top) / scale);
}
