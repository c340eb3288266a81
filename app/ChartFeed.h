#pragma once

#include <QString>

class DmmData;
class FunInfo;
struct ChartPoint;

// What the trend chart gets for a reading.
namespace ChartFeed {

// The reading's value for an input overload, full scale for an overload or an open circuit
// ("OPEN"), else its text as a number (0 when it is none).
double plottedValue(const DmmData &reading);

// Decimals of the vertical axis: 2 for frequency and period, else 5 minus the integer part of
// log10 of the scaled range (a range below 1 counts as 1).
int axisDecimals(const FunInfo *fun);
// The same for a reading written in the base unit (`baseUnit`): the decimals its text has on
// that range, 5 minus the whole power of ten of the range in the base unit (0.2 V gives 6,
// 2 V gives 5, 2 kΩ gives 2), never below 0.
int axisDecimals(const FunInfo *fun, bool baseUnit);

// A new point for the reading; `unitText` is what the Live table's Unit column shows for it.
ChartPoint *makePoint(const DmmData &reading, const QString &unitText);

} // namespace ChartFeed
