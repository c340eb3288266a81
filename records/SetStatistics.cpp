/*
 * Updates count, extremes, mean and squared spread one reading at a time, so no values are stored.
 */
#include "SetStatistics.h"

#include "DisplayData.h"
#include "DmmData.h"

#include <QtGlobal>

#include <cmath>

void SetStatistics::add(double value, const QDateTime &time)
{
    // A single NaN or infinity would spoil the mean and spread for good.
    if (!std::isfinite(value)) {
        ++skippedCount;
        return;
    }
    ++n;
    if (n == 1) {
        minValue = maxValue = value;
        first = time;
    } else {
        minValue = qMin(minValue, value);
        maxValue = qMax(maxValue, value);
    }
    last = time;
    const double delta = value - meanValue;
    meanValue += delta / double(n);
    // Uses the old mean in delta and the new one here: 2 then 4 gives mean 3 and m2 2.
    m2 += delta * (value - meanValue);
}

double SetStatistics::deviation() const
{
    return n > 1 ? std::sqrt(qMax(0.0, m2) / double(n - 1)) : 0;
}

double SetStatistics::rate() const
{
    const qint64 ms = n < 2 ? 0 : first.msecsTo(last);
    // Counts intervals: 11 readings over 5000 ms give 2 per second.
    return ms > 0 ? double(n - 1) * 1000.0 / double(ms) : 0;
}

SetStatistics SetStatistics::ofSpan(const DisplayData &data, int first, int last)
{
    SetStatistics s;
    // Ends given in reverse are swapped; an empty set makes the upper end -1 and the loop never
    // runs.
    const int from = qMax(0, qMin(first, last));
    const int to = qMin(data.size() - 1, qMax(first, last));
    for (int i = from; i <= to; ++i) {
        const DmmData r = data.at(i);
        if (r.overload() || r.inputOverload())
            s.skip();
        else
            s.add(r.value(), r.time());
    }
    return s;
}
