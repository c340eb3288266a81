#pragma once

#include <QDateTime>
#include <QString>

class DisplayData;

// Running statistics of a run of readings: count, extremes, mean and spread, times. Each
// reading costs the same whatever came before, and the spread stays exact for readings far
// from zero with a small spread (Welford's update, not a sum of squares).
class SetStatistics
{
public:
    void add(double value, const QDateTime &time);
    // `ms` is the reading's time in milliseconds since the epoch.
    void add(double value, qint64 ms) { add(value, QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)); }
    void clear() { *this = SetStatistics(); }

    // The readings of `data` from `first` to `last` (inclusive, clamped to the set); overloads
    // carry no number and are only counted apart.
    static SetStatistics ofSpan(const DisplayData &data, int first, int last);

    qint64 count() const { return n; }
    // Readings left out because they carried no number (overload, open circuit).
    qint64 skipped() const { return skippedCount; }
    void skip() { ++skippedCount; }
    double minimum() const { return minValue; }
    double maximum() const { return maxValue; }
    double mean() const { return meanValue; }
    double peakToPeak() const { return n ? maxValue - minValue : 0; }
    // Sample standard deviation (n - 1); 0 below two readings.
    double deviation() const;
    // Readings per second between the first and the last; 0 below two readings or when they
    // share one time stamp.
    double rate() const;
    // Kept as the readings carry them: a conversion per reading would cost more than all
    // the rest.
    QDateTime firstTime() const { return n ? first : QDateTime(); }
    QDateTime lastTime() const { return n ? last : QDateTime(); }

private:
    qint64 n = 0;
    qint64 skippedCount = 0;
    double meanValue = 0;
    double m2 = 0;
    double minValue = 0;
    double maxValue = 0;
    QDateTime first;
    QDateTime last;
};
