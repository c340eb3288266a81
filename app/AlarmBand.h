#pragma once

#include <QList>
#include <QString>

// The band a data set's readings should stay in: an upper and/or a lower limit, in the set's
// own unit. A band with neither limit watches nothing.
struct AlarmBand
{
    QString set;
    bool hasLower = false;
    double lower = 0;
    bool hasUpper = false;
    double upper = 0;

    bool isSet() const { return !set.isEmpty() && (hasLower || hasUpper); }
    bool above(double v) const { return hasUpper && v > upper; }
    bool below(double v) const { return hasLower && v < lower; }
    bool operator==(const AlarmBand &o) const
    {
        return set == o.set && hasLower == o.hasLower && (!hasLower || lower == o.lower)
               && hasUpper == o.hasUpper && (!hasUpper || upper == o.upper);
    }
    bool operator!=(const AlarmBand &o) const { return !(*this == o); }
};

using AlarmBands = QList<AlarmBand>;
