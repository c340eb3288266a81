#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <limits>

class DmmData;
class FunInfo;

// What a data set's readings have in common, held once per distinct combination: the
// function and range, the units and math in force, the overload flags and the clock of the
// time stamp, with the Live table's texts made from them.
struct ReadingKind
{
    const FunInfo *fun = nullptr;
    QString unit; // the reading's own unit (frequency, period)
    QString tempUnit;
    bool mathOn = false;
    QString mathFunction;
    bool relative = false;
    bool baseUnit = false; // written in the function's base unit
    bool overload = false;
    bool inputOverload = false;
    Qt::TimeSpec timeSpec = Qt::LocalTime;
    int utcOffset = 0; // seconds, for a time stamp with a fixed offset

    // The Function, Unit and Range cells of its rows.
    QString functionText;
    QString unitText;
    QVariant rangeCell;

    static ReadingKind of(const DmmData &reading);
    // Whether the reading is of this kind.
    bool matches(const DmmData &reading) const;

    // Time stamps are kept as the clock time they show, in milliseconds from 1970-01-01
    // 00:00 on that clock; an invalid one as `noTime`. Taking the clock time apart and
    // formatting it needs no time-zone lookup, which costs a system call per conversion
    // where no TZ is set: the record's texts never convert between clocks.
    static constexpr qint64 noTime = std::numeric_limits<qint64>::min();
    static qint64 stamp(const QDateTime &time);
    // The time stamp again, on the clock it was taken on.
    QDateTime time(qint64 stamp) const;
    // The clock time of the stamp, in UTC: its date and time (and any text formatted from
    // them without a zone) are those of the reading's own clock.
    static QDateTime clockTime(qint64 stamp);
};
