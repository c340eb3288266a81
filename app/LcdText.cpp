#include "LcdText.h"

#include "FunInfo.h"

#include <QCoreApplication>

namespace LcdText {

QString unitText(const FunInfo *fi, const QString &readingText, const QString &readingUnit,
                 bool scaleOn, const QString &scaleFunction, const QString &tempUnit)
{
    if (!fi)
        return QString();
    if (isFreqOrPeriod(fi))
        return readingUnit;
    if (scalesToDecibel(fi, scaleOn))
        return scaleUnit(scaleFunction);
    if (isFunction(fi, QLatin1String("VOLT")) || isFunction(fi, QLatin1String("CURR")))
        return fi->prefix + fi->unit + fi->scpiSub;
    if (isResistance(fi))
        return fi->prefix + ohmSymbol();
    if (isTemperature(fi))
        return temperatureSymbol(tempUnit);
    const bool open = readingText == QLatin1String("OPEN");
    if (isFunction(fi, QLatin1String("CONT")))
        return open ? QString() : fi->prefix + ohmSymbol();
    if (isFunction(fi, QLatin1String("DIOD")))
        return open ? QString() : fi->prefix + fi->unit;
    return fi->prefix + fi->unit;
}

QString autoOrManual(bool autoOn)
{
    return autoOn ? QCoreApplication::translate("Widget", "Auto")
                  : QCoreApplication::translate("Widget", "Manual");
}

QString rangeValue(const FunInfo *fi)
{
    if (!fi)
        return QString();
    // The whole part, truncated toward zero: 750 stays 750.
    return QString::number(int(fi->scaledRange)) + fi->prefix + rangeUnitSymbol(fi);
}

QString functionHeader(const FunInfo *fi, bool rangeAuto)
{
    if (!hasRange(fi))
        return QString();
    if (isFreqOrPeriod(fi))
        return QStringLiteral("%1 %2%3")
            .arg(int(fi->scaledRange))
            .arg(fi->prefix, rangeUnitSymbol(fi));
    return rangeHeader(fi, rangeAuto);
}

QString rangeHeader(const FunInfo *fi, bool autoOn)
{
    if (!fi)
        return QString();
    return autoOrManual(autoOn) + QLatin1Char('\n') + rangeValue(fi);
}

} // namespace LcdText
