#include "RecordFormat.h"

#include "DmmData.h"
#include "FunInfo.h"

#include <QCoreApplication>
#include <QLocale>
#include <iterator>

namespace RecordFormat {

namespace {
QString shortest(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}
bool isFreqOrPeriod(const QString &name)
{
    return name == QLatin1String("FREQ") || name == QLatin1String("PER");
}
} // namespace

QString unitText(const FunInfo *fun, const QString &readingUnit, const QString &tempUnit,
                 bool scaleOn, const QString &scaleFunction)
{
    if (!fun)
        return QString();
    const QString &name = fun->scpiName;
    if (isFreqOrPeriod(name))
        return readingUnit;
    if (name == QLatin1String("TEMP") || name == QLatin1String("TC")) {
        if (tempUnit == QLatin1String("C"))
            return QString(QChar(0x2103));
        if (tempUnit == QLatin1String("F"))
            return QString(QChar(0x2109));
        return QStringLiteral("K");
    }
    if (name == QLatin1String("RES") || name == QLatin1String("FRES")
        || name == QLatin1String("CONT"))
        return fun->prefix + QChar(0x03A9);
    if (name == QLatin1String("VOLT") && scaleOn)
        return scaleFunction.compare(QLatin1String("DB"), Qt::CaseInsensitive) == 0
                   ? QStringLiteral("dB")
                   : QStringLiteral("dBm");
    return fun->prefix + fun->unit;
}

QString unitText(const DmmData &reading)
{
    return unitText(reading.fun(), reading.unit(), reading.tempUnit, reading.mathOn,
                    reading.mathFunction);
}

QVariant rangeCell(const FunInfo *fun)
{
    if (!fun)
        return QVariant();
    const QString &name = fun->scpiName;
    if (name == QLatin1String("TEMP") || name == QLatin1String("TC")
        || name == QLatin1String("CONT") || name == QLatin1String("DIOD"))
        return QVariant();
    if (isFreqOrPeriod(name))
        return QStringLiteral("%1%2V").arg(shortest(fun->scaledRange), fun->prefix);
    return fun->scaledRange;
}

QString rangeText(const FunInfo *fun)
{
    const QVariant cell = rangeCell(fun);
    if (!cell.isValid())
        return QString();
    if (cell.type() == QVariant::String)
        return cell.toString();
    return shortest(cell.toDouble());
}

QVariant headerText(const char *context, int section, Qt::Orientation orientation, int role)
{
    // Looked up in the calling model's own context: the catalogue holds them for DMMModel
    // and for DMMModelAll (both marked here so that lupdate finds them).
    static const char *const texts[]
        = {QT_TRANSLATE_NOOP("DMMModel", "NO."),      QT_TRANSLATE_NOOP("DMMModel", "Time"),
           QT_TRANSLATE_NOOP("DMMModel", "Function"), QT_TRANSLATE_NOOP("DMMModel", "Value"),
           QT_TRANSLATE_NOOP("DMMModel", "Unit"),     QT_TRANSLATE_NOOP("DMMModel", "Range")};
    [[maybe_unused]] static const char *const allTexts[]
        = {QT_TRANSLATE_NOOP("DMMModelAll", "NO."),      QT_TRANSLATE_NOOP("DMMModelAll", "Time"),
           QT_TRANSLATE_NOOP("DMMModelAll", "Function"), QT_TRANSLATE_NOOP("DMMModelAll", "Value"),
           QT_TRANSLATE_NOOP("DMMModelAll", "Unit"),     QT_TRANSLATE_NOOP("DMMModelAll", "Range")};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= int(std::size(texts)))
        return QVariant();
    return QCoreApplication::translate(context, texts[section]);
}

} // namespace RecordFormat
