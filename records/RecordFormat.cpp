/*
 * Makes the cell and header texts of the record tables from a function descriptor and the state a
 * reading was taken in. Units are chosen by a chain of special cases ending in prefix plus symbol.
 * Ranges start in rangeCell, which returns a number or a text, and rangeText branches on which it
 * got. Headers are translated here, while column names are returned in English for the caller to
 * translate.
 */
#include "RecordFormat.h"

#include "DmmData.h"
#include "FunInfo.h"
#include "TimeFormats.h"

#include <QCoreApplication>
#include <QLocale>
#include <iterator>

namespace RecordFormat {

namespace {
QString shortest(double v)
{
    // The fewest digits that read back as the same double: 0.1 stays "0.1", with no rounding tail.
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}
} // namespace

QString unitText(const FunInfo *fun, const QString &readingUnit, const QString &tempUnit,
                 bool scaleOn, const QString &scaleFunction, bool baseUnit)
{
    if (!fun)
        return QString();
    // The first case that fits wins, so the order matters: frequency, period and temperature never
    // reach the decibel or prefix rules, and decibel scaling overrides the base unit.
    if (isFreqOrPeriod(fun))
        return readingUnit;
    if (isTemperature(fun))
        return temperatureSymbol(tempUnit);
    if (scalesToDecibel(fun, scaleOn))
        return scaleUnit(scaleFunction);
    // With prefix "m" and symbol "V" this gives "mV", or "V" for a reading in the base unit.
    return baseUnit ? unitSymbol(fun, tempUnit) : fun->prefix + unitSymbol(fun, tempUnit);
}

QString unitText(const DmmData &reading)
{
    return unitText(reading.fun(), reading.unit(), reading.tempUnit, reading.mathOn,
                    reading.mathFunction, reading.baseUnit);
}

QString functionText(const FunInfo *fun, bool relative)
{
    if (!fun)
        return QString();
    return relative ? fun->displayName + QLatin1String(" REL") : fun->displayName;
}

QString prefixedRangeText(const FunInfo *fun)
{
    if (!fun)
        return QString();
    // Passing the three strings in one arg call replaces the markers together, so a percent sign
    // in an inserted text is not taken for a marker.
    return QStringLiteral("%1%2%3").arg(shortest(fun->scaledRange), fun->prefix,
                                        rangeUnitSymbol(fun));
}

QVariant rangeCell(const FunInfo *fun, bool baseUnit)
{
    if (!hasRange(fun))
        return QVariant();
    // The Unit cell then shows the reading's own unit or the base unit, which need not carry the
    // range's prefix, so the range has to name its own.
    if (isFreqOrPeriod(fun) || baseUnit)
        return prefixedRangeText(fun);
    return fun->scaledRange;
}

QString rangeText(const FunInfo *fun, bool baseUnit)
{
    const QVariant cell = rangeCell(fun, baseUnit);
    if (!cell.isValid())
        return QString();
    if (cell.type() == QVariant::String)
        return cell.toString();
    return shortest(cell.toDouble());
}

const char *columnName(int column)
{
    // The print translates them in the window's context.
    static const char *const names[columnCount]
        = {QT_TRANSLATE_NOOP("Widget", "No."),      QT_TRANSLATE_NOOP("Widget", "Time"),
           QT_TRANSLATE_NOOP("Widget", "Function"), QT_TRANSLATE_NOOP("Widget", "Value"),
           QT_TRANSLATE_NOOP("Widget", "Unit"),     QT_TRANSLATE_NOOP("Widget", "Range")};
    return column >= 0 && column < columnCount ? names[column] : nullptr;
}

QString timeFormat()
{
    return TimeFormats::table();
}

QVariant headerText(const char *context, int section, Qt::Orientation orientation, int role)
{
    // Looked up in the calling model's own context: the catalogue holds them for DMMModel
    // and for DMMModelAll (both marked here so that lupdate finds them).
    static const char *const texts[]
        = {QT_TRANSLATE_NOOP("DMMModel", "NO."),      QT_TRANSLATE_NOOP("DMMModel", "Time"),
           QT_TRANSLATE_NOOP("DMMModel", "Function"), QT_TRANSLATE_NOOP("DMMModel", "Value"),
           QT_TRANSLATE_NOOP("DMMModel", "Unit"),     QT_TRANSLATE_NOOP("DMMModel", "Range")};
    // Not read at run time: the lookup below uses the other array's texts with the caller's
    // context, so both arrays must keep the same wording.
    [[maybe_unused]] static const char *const allTexts[]
        = {QT_TRANSLATE_NOOP("DMMModelAll", "NO."),      QT_TRANSLATE_NOOP("DMMModelAll", "Time"),
           QT_TRANSLATE_NOOP("DMMModelAll", "Function"), QT_TRANSLATE_NOOP("DMMModelAll", "Value"),
           QT_TRANSLATE_NOOP("DMMModelAll", "Unit"),     QT_TRANSLATE_NOOP("DMMModelAll", "Range")};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= int(std::size(texts)))
        return QVariant();
    // Qt returns the English text itself when the context has no translation for it.
    return QCoreApplication::translate(context, texts[section]);
}

} // namespace RecordFormat
