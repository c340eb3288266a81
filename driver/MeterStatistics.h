#pragma once

// What the meter reports of its own statistics: the readings it counted since statistics were
// switched on or cleared, their mean, extremes and standard deviation, in base units.
struct MeterStatistics
{
    int count = 0;
    double average = 0;
    double minimum = 0;
    double maximum = 0;
    double deviation = 0;
};
