/*
 * Splits a reading into what it shares with its neighbours and a time stamp of eight bytes. The
 * cell texts are made once from the shared fields, and matching compares those same fields, so the
 * texts need no comparison. A stamp holds clock digits only; the kind's time spec and offset put
 * them back on their clock.
 */
#include "ReadingKind.h"

#include "DmmData.h"
#include "RecordFormat.h"

namespace {
Qt::TimeSpec keptSpec(const QDateTime &time)
{
    // A time zone's clock time is kept as its offset: the tables show the clock time only.
    const Qt::TimeSpec spec = time.timeSpec();
    return spec == Qt::TimeZone ? Qt::OffsetFromUTC : spec;
}
} // namespace

ReadingKind ReadingKind::of(const DmmData &reading)
{
    ReadingKind k;
    k.fun = reading.fun();
    k.unit = reading.unit();
    k.tempUnit = reading.tempUnit;
    k.mathOn = reading.mathOn;
    k.mathFunction = reading.mathFunction;
    k.relative = reading.relative;
    k.baseUnit = reading.baseUnit;
    k.overload = reading.overload();
    k.inputOverload = reading.inputOverload();
    const QDateTime time = reading.time();
    k.timeSpec = keptSpec(time);
    // Local time keeps offset 0, so a daylight-saving change starts no new kind; matches ignores
    // its offset likewise.
    if (k.timeSpec == Qt::OffsetFromUTC)
        k.utcOffset = time.offsetFromUtc();
    k.functionText = RecordFormat::functionText(k.fun, k.relative);
    k.unitText = RecordFormat::unitText(reading);
    k.rangeCell = RecordFormat::rangeCell(k.fun, k.baseUnit);
    return k;
}

bool ReadingKind::matches(const DmmData &r) const
{
    // The cheap comparisons come first, the strings last, as this runs for each reading appended.
    if (fun != r.fun() || relative != r.relative || baseUnit != r.baseUnit
        || overload != r.overload() || inputOverload != r.inputOverload() || mathOn != r.mathOn)
        return false;
    const QDateTime t = r.time();
    const Qt::TimeSpec spec = keptSpec(t);
    if (spec != timeSpec || (spec == Qt::OffsetFromUTC && t.offsetFromUtc() != utcOffset))
        return false;
    return unit == r.unit() && tempUnit == r.tempUnit && mathFunction == r.mathFunction;
}

qint64 ReadingKind::stamp(const QDateTime &time)
{
    if (!time.isValid())
        return noTime;
    static const qint64 epochDay = QDate(1970, 1, 1).toJulianDay();
    // Whole days plus the time of day: 00:00:01 on 1970-01-02 gives 86401000, whatever the clock's
    // zone.
    return (time.date().toJulianDay() - epochDay) * 86400000 + time.time().msecsSinceStartOfDay();
}

QDateTime ReadingKind::clockTime(qint64 ms)
{
    return ms == noTime ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QDateTime ReadingKind::time(qint64 ms) const
{
    if (ms == noTime)
        return QDateTime();
    const QDateTime clock = clockTime(ms);
    // Qt ignores the offset unless the spec is OffsetFromUTC.
    return QDateTime(clock.date(), clock.time(), timeSpec, utcOffset);
}
