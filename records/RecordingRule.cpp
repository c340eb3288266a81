/*
 * Decides whether a reading joins a data set and under which name, from the arguments alone,
 * keeping no state between calls.
 */
#include "RecordingRule.h"

#include "DmmData.h"
#include "FunInfo.h"

namespace RecordingRule {

bool entersDataSet(bool infinite, int liveRows, int samplePoints, bool skipRepeat,
                   const QString &text, const QString &lastRecordedText)
{
    // With 100 sample points, a reading that finds 99 rows enters and one that finds 100 does not.
    if (!infinite && liveRows >= samplePoints)
        return false;
    if (skipRepeat && text == lastRecordedText)
        return false;
    return true;
}

QString dataSetKey(const DmmData &reading)
{
    const FunInfo *fun = reading.fun();
    if (!fun)
        return QString();
    QString key;
    // The first case that fits wins, so decibel scaling comes before the base unit.
    if (isFreqOrPeriod(fun))
        key = QStringLiteral("%1_%2").arg(fun->displayName, reading.unit());
    else if (scalesToDecibel(fun, reading.mathOn))
        key = QStringLiteral("%1_%2").arg(fun->displayName, scaleUnit(reading.mathFunction));
    else if (reading.baseUnit)
        key = QStringLiteral("%1_%2").arg(fun->displayName, unitSymbol(fun, reading.tempUnit));
    else
        key = QStringLiteral("%1_%2%3").arg(fun->displayName, fun->prefix, fun->unit);
    // Added after any of the cases, as in "Freq_kHz_REL".
    if (reading.relative)
        key += QLatin1String("_REL");
    return key;
}

} // namespace RecordingRule
