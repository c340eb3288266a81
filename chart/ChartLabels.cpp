#include "ChartLabels.h"

#include "TimeFormats.h"

#include <QCoreApplication>
#include <algorithm>

namespace ChartLabels {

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
    return QStringLiteral("[%1] %2 %3\r\n").arg(timeLabel(point), point.tag.toString(), point.text);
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
