/*
 * Builds the texts around the reading: its unit, the name of the function and the range header.
 * Each text is computed from a descriptor and the state passed in, and nothing is stored.
 * functionHeader() chooses the form of the header and relies on rangeHeader() and rangeValue() for
 * the usual one. Translations are looked up in the "Widget" context, which the main window's texts
 * use as well.
 */
#include "LcdText.h"

#include "FunInfo.h"

#include <QCoreApplication>

namespace LcdText {

QString unitText(const FunInfo *fi, const QString &readingText, const QString &readingUnit,
                 bool scaleOn, const QString &scaleFunction, const QString &tempUnit)
{
    if (!fi)
        return QString();
    // These readings come with their own unit, so the one in the descriptor is not used.
    if (isFreqOrPeriod(fi))
        return readingUnit;
    // Has to stand before the voltage test: while decibel scaling is on, the number is no longer
    // in volts and needs the unit of the scale function.
    if (scalesToDecibel(fi, scaleOn))
        return scaleUnit(scaleFunction);
    // Prefix "m", unit "V" and sub-keyword "DC" give "mVDC".
    if (isFunction(fi, QLatin1String("VOLT")) || isFunction(fi, QLatin1String("CURR")))
        return fi->prefix + fi->unit + fi->scpiSub;
    if (isResistance(fi))
        return fi->prefix + ohmSymbol();
    if (isTemperature(fi))
        return temperatureSymbol(tempUnit);
    // "OPEN" is a word and not a number, so on continuity and diode it gets no unit beside it.
    const bool open = readingText == QLatin1String("OPEN");
    if (isFunction(fi, QLatin1String("CONT")))
        return open ? QString() : fi->prefix + ohmSymbol();
    if (isFunction(fi, QLatin1String("DIOD")))
        return open ? QString() : fi->prefix + fi->unit;
    return fi->prefix + fi->unit;
}

QString functionTitle(const FunInfo *fi)
{
    if (!fi)
        return QString();
    // The names the meter's own display uses; a translation gives the usual name of each.
    static const char *const names[] = {
        QT_TRANSLATE_NOOP("Widget", "DCV"),        QT_TRANSLATE_NOOP("Widget", "ACV"),
        QT_TRANSLATE_NOOP("Widget", "DCI"),        QT_TRANSLATE_NOOP("Widget", "ACI"),
        QT_TRANSLATE_NOOP("Widget", "O2W"),        QT_TRANSLATE_NOOP("Widget", "O4W"),
        QT_TRANSLATE_NOOP("Widget", "CAP"),        QT_TRANSLATE_NOOP("Widget", "Temp RTD"),
        QT_TRANSLATE_NOOP("Widget", "Temp FRTD"),  QT_TRANSLATE_NOOP("Widget", "Temp THER"),
        QT_TRANSLATE_NOOP("Widget", "Temp FTH"),   QT_TRANSLATE_NOOP("Widget", "Temp TC"),
        QT_TRANSLATE_NOOP("Widget", "Continuity"), QT_TRANSLATE_NOOP("Widget", "Diode"),
        QT_TRANSLATE_NOOP("Widget", "Freq"),       QT_TRANSLATE_NOOP("Widget", "Period"),
    };
    // The macro above only marks the names for lupdate; the lookup happens here at run time, so
    // the title follows the installed translation. A name missing from the list is shown
    // untranslated.
    for (const char *name : names)
        if (fi->displayName == QLatin1String(name))
            return QCoreApplication::translate("Widget", name);
    return fi->displayName;
}

QString autoOrManual(bool autoOn)
{
    return autoOn ? QCoreApplication::translate("Widget", "Auto")
                  : QCoreApplication::translate("Widget", "Manual");
}

QString rangeValue(const FunInfo *fi)
{
    // A scaled range of 200 with prefix "m" gives "200m" followed by the unit symbol.
    if (!fi)
        return QString();
    // The whole part, truncated toward zero: 750 stays 750.
    return QString::number(int(fi->scaledRange)) + fi->prefix + rangeUnitSymbol(fi);
}

QString functionHeader(const FunInfo *fi, bool rangeAuto)
{
    if (!hasRange(fi))
        return QString();
    // Frequency and period get a single line with a space after the number, and no word for
    // automatic or manual.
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
    // Two lines: with automatic ranging, "Auto" stands above the value of the range in use, so
    // both stay visible.
    return autoOrManual(autoOn) + QLatin1Char('\n') + rangeValue(fi);
}

} // namespace LcdText
