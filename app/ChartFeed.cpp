#include "ChartFeed.h"

#include "ChartPoint.h"
#include "DmmData.h"
#include "FunInfo.h"
#include "RecordFormat.h"

#include <algorithm>
#include <cmath>

namespace ChartFeed {

namespace {
// "OL" and "OPEN": the reading parser gives them the full-scale value, so that they have a
// number to plot, but the number is not what the meter showed.
bool isOverOrOpen(const DmmData &reading)
{
    return reading.overload() || reading.inputOverload() || reading.text() == QLatin1String("OPEN");
}
} // namespace

double plottedValue(const DmmData &reading)
{
    if (reading.inputOverload())
        return reading.value();
    // An open circuit is an overload of the resistance or diode range: drawn the same way,
    // far from a short at 0.
    if (isOverOrOpen(reading))
        return reading.fun()
                   ? (reading.baseUnit ? reading.fun()->range : reading.fun()->scaledRange)
                   : 0.0;
    bool ok = false;
    const double v = reading.text().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

int axisDecimals(const FunInfo *fun)
{
    if (!fun)
        return 5;
    if (isFreqOrPeriod(fun))
        return 2;
    const double range
        = fun->scaledRange < 1 || !std::isfinite(fun->scaledRange) ? 1.0 : fun->scaledRange;
    return 5 - int(std::log10(range));
}

int axisDecimals(const FunInfo *fun, bool baseUnit)
{
    if (!baseUnit || !fun || isFreqOrPeriod(fun) || !(fun->range > 0) || !std::isfinite(fun->range))
        return axisDecimals(fun);
    return std::max(0, 5 - int(std::floor(std::log10(fun->range))));
}

ChartPoint *makePoint(const DmmData &reading, const QString &unitText)
{
    auto *point = new ChartPoint;
    point->value = plottedValue(reading);
    point->time = reading.time();
    // The readout names an overload or an open circuit as such, never with the plotted
    // full-scale number's unit.
    point->text = isOverOrOpen(reading) ? reading.text() : reading.text() + unitText;
    if (reading.fun())
        point->tag = QVariant(RecordFormat::functionText(reading.fun(), reading.relative));
    return point;
}

} // namespace ChartFeed
