#include "ChartFeed.h"

#include "ChartPoint.h"
#include "DmmData.h"
#include "FunInfo.h"

#include <cmath>

namespace ChartFeed {

double plottedValue(const DmmData &reading)
{
    if (reading.inputOverload())
        return reading.value();
    if (reading.overload())
        return reading.fun() ? reading.fun()->scaledRange : 0.0;
    bool ok = false;
    const double v = reading.text().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

int axisDecimals(const FunInfo *fun)
{
    if (!fun)
        return 5;
    if (fun->scpiName.compare(QLatin1String("FREQ"), Qt::CaseInsensitive) == 0
        || fun->scpiName.compare(QLatin1String("PER"), Qt::CaseInsensitive) == 0)
        return 2;
    const double range
        = fun->scaledRange < 1 || !std::isfinite(fun->scaledRange) ? 1.0 : fun->scaledRange;
    return 5 - int(std::log10(range));
}

ChartPoint *makePoint(const DmmData &reading, const QString &unitText)
{
    auto *point = new ChartPoint;
    point->value = plottedValue(reading);
    point->time = reading.time();
    point->text = reading.text() + unitText;
    if (reading.fun())
        point->tag = QVariant(reading.fun()->displayName);
    return point;
}

} // namespace ChartFeed
