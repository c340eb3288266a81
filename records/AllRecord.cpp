/*
 * Turns a reading, or a pause between readings, into the finished texts of one table row, with
 * RecordFormat choosing the wording of function, range and unit.
 */
#include "AllRecord.h"

#include "DmmData.h"
#include "FunInfo.h"
#include "RecordFormat.h"
#include "Zerlin.h"

#include <QCoreApplication>

AllRecord AllRecord::fromReading(const DmmData &data, const QString &tempUnit, bool scaleState,
                                 const QString &scaleFunction)
{
    AllRecord r;
    const FunInfo *fun = data.fun();
    r.time = data.time();
    r.value = data.text(); // shares the reading's text
    // A reading without function information still gives a row with time and value; the other
    // three texts stay empty.
    if (fun) {
        r.function = RecordFormat::functionText(fun, data.relative);
        r.range = RecordFormat::rangeText(fun, data.baseUnit);
        r.unit = RecordFormat::unitText(fun, data.unit(), tempUnit, scaleState, scaleFunction,
                                        data.baseUnit);
    }
    return r;
}

AllRecord AllRecord::fromReading(const DmmData &data, const Zerlin &driver)
{
    return fromReading(data, data.tempUnit, driver.scaleState(), driver.scaleFunction());
}

AllRecord AllRecord::gap(const QDateTime &resumed, qint64 ms)
{
    AllRecord r;
    r.time = resumed;
    // Dividing by 1000.0 keeps the fraction: 500 ms gives "gap 0.5 s". Function, range and unit
    // stay empty.
    r.value = QCoreApplication::translate("AllRecord", "gap %1 s").arg(ms / 1000.0, 0, 'f', 1);
    return r;
}
