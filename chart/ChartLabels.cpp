/*
 * Builds the strings the trend chart draws, and the rows and margin they need, purely from the
 * values passed in, with no state kept between calls. Numbers on the value axis are formatted by
 * ChartMath and clock times by the patterns of TimeFormats. The cursor difference and the caption
 * are put together from translated patterns.
 */
#include "ChartLabels.h"

#include "TimeFormats.h"

#include <QCoreApplication>
#include <algorithm>

namespace ChartLabels {

// Rows are counted outwards from zero and the pixel row is truncated, not rounded: with baseY 200
// and a spacing of 25.5, k = 1 lies at 174 above and at 225 below.
QVector<Row> valueRows(int baseY, const ChartMath::Grid &grid, int decimals)
{
    QVector<Row> rows;
    rows.reserve(grid.rowsAbove + grid.rowsBelow + 1);
    for (int k = 0; k <= grid.rowsAbove; ++k)
        rows.append({int(baseY - k * grid.vSpacing),
                     ChartMath::valueLabel(k * grid.valueStep, decimals, false)});
    // k = 0 of the lower pass is the zero row again: drawing its label twice makes it bold.
    for (int k = 1; k <= grid.rowsBelow; ++k)
        rows.append({int(baseY + k * grid.vSpacing),
                     ChartMath::valueLabel(k * grid.valueStep, decimals, true)});
    return rows;
}

int leftMargin(int widestLabel, int minimum)
{
    return std::max(minimum, widestLabel + 5 + 2 + 2);
}

QString timeLabel(const ChartPoint &point)
{
    return point.time.toString(TimeFormats::clock());
}

QString readout(const ChartPoint &point)
{
    // The three-argument arg() fills its places in one pass, so a "%1" inside the tag or the text
    // stays as it is.
    return QStringLiteral("[%1] %2 %3\r\n").arg(timeLabel(point), point.tag.toString(), point.text);
}

QString cursorReadout(const QString &name, const ChartPoint &point)
{
    return QStringLiteral("%1  %2  %3")
        .arg(name, point.time.toString(TimeFormats::clockMs()), point.text);
}

QString cursorDifference(const ChartPoint &a, const ChartPoint &b, int decimals,
                         const QString &unit)
{
    const QString withUnit = unit.isEmpty() ? QString() : QStringLiteral(" ") + unit;
    const bool timed = a.time.isValid() && b.time.isValid();
    const double dt = timed ? a.time.msecsTo(b.time) / 1000.0 : 0;
    const double dv = ChartMath::plotValue(b.value) - ChartMath::plotValue(a.value);
    // Adding 0.0 turns a negative zero into a positive one, which then gets its plus sign below.
    QString dvText = QString::number(dv + 0.0, 'f', std::clamp(decimals, 0, 15));
    if (!dvText.startsWith(QLatin1Char('-')))
        dvText.prepend(QLatin1Char('+'));
    // A slope needs two valid times that differ, otherwise a dash stands in. A rise of 0.5 V over
    // 2 s reads "0.25 V/s".
    const QString slope = timed && dt != 0
                              ? QString::number(dv / dt, 'g', 4) + withUnit + QStringLiteral("/s")
                              : QStringLiteral("-");
    return QCoreApplication::translate("DMMChart", "Δt %1 s   Δ %2   slope %3")
        .arg(timed ? QString::number(dt, 'f', 3) : QStringLiteral("-"), dvText + withUnit, slope);
}

QString caption(const QString &function, const QString &unit, int fullAt)
{
    if (function.isEmpty())
        return QString();
    QString text = unit.isEmpty()
                       ? QCoreApplication::translate("DMMChart", "Function: %1").arg(function)
                       : QCoreApplication::translate("DMMChart", "Function: %1   Unit: %2")
                             .arg(function, unit);
    if (fullAt > 0)
        text += QCoreApplication::translate("DMMChart", "   Full at %1 points: no more are added")
                    .arg(fullAt);
    return text;
}

} // namespace ChartLabels
