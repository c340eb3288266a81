/*
 * Builds the catalogue of measurement functions and ranges, finds the entry a meter reply names,
 * and answers what a function supports and how its unit is shown. Each range becomes one FunInfo,
 * whose constructor derives the prefix and exponent. findConfFunction() splits a reply into
 * keyword, sub-keyword and range, and findFunInfo() turns these into a pointer into the catalogue,
 * not a copy. That lookup can also change the exponent of the entry it finds, so everyone holding
 * the pointer sees the change. The tests built on isFunction() accept null and ignore case.
 */
#include "FunInfo.h"

#include "ReadingParser.h"

#include <QLoggingCategory>
#include <QStringList>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcDriver)

namespace {
// Each step is a factor of 1000; index 3, the empty prefix, is where the constructor starts.
const char *const prefixTable[] = {"n", "u", "m", "", "k", "M"};
}

FunInfo::FunInfo(const QString &scpiName, const QString &scpiSub, const QString &displayName,
                 double range, const QString &unit)
    : scpiName(scpiName)
    , scpiSub(scpiSub)
    , displayName(displayName)
    , range(range)
    , unit(unit)
{
    // The exponent is the power of ten that takes a value from the base unit to the prefixed one.
    // A range of 0.2 takes one step down: v becomes 200, exponent 3, prefix "m", scaledRange 200.
    // A range of 2e6 takes two steps up: v becomes 2, exponent -6, prefix "M", scaledRange 2.
    // Exactly 1000 takes no step, so the 1000 V range is not shown as 1 kV.
    int index = 3;
    double v = range;
    if (v < 1) {
        while (index > 0) {
            exponent += 3;
            --index;
            v *= 1000;
            if (v >= 1)
                break;
        }
    } else if (v > 1000) {
        while (index < 5) {
            v /= 1000;
            exponent -= 3;
            ++index;
            if (v <= 1000)
                break;
        }
    }
    prefix = QString::fromLatin1(prefixTable[index]);
    scaledRange = std::pow(10.0, exponent) * range;
}

QList<FunInfo *> buildFunctionCatalogue()
{
    struct Group
    {
        const char *name;
        const char *sub;
        const char *display;
        const char *unit;
        std::initializer_list<double> ranges;
    };
    // Ranges must ascend within a group, because findFunInfo() takes the first one that is large
    // enough: 15 finds 20 only because 20 stands before 200.
    const Group groups[] = {
        {"VOLT", "DC", "DCV", "V", {0.2, 2, 20, 200, 1000}},
        {"VOLT", "AC", "ACV", "V", {0.2, 2, 20, 200, 750}},
        {"CURR", "DC", "DCI", "A", {0.0002, 0.002, 0.02, 0.2, 2, 10}},
        {"CURR", "AC", "ACI", "A", {0.002, 0.02, 0.2, 2, 10}},
        {"RES", "", "O2W", "O", {200, 2000, 20000, 200000, 2e6, 1e7, 1e8}},
        {"FRES", "", "O4W", "O", {200, 2000, 20000, 200000, 2e6}},
        {"CAP", "", "CAP", "F", {2e-9, 2e-8, 2e-7, 2e-6, 2e-5, 2e-4, 2e-3}},
        {"TEMP", "RTD", "Temp RTD", "", {10}},
        {"TEMP", "FRTD", "Temp FRTD", "", {10}},
        {"TEMP", "THER", "Temp THER", "", {10}},
        {"TEMP", "FTH", "Temp FTH", "", {10}},
        {"TC", "", "Temp TC", "", {100}},
        {"CONT", "", "Continuity", "O", {2000}},
        {"DIOD", "", "Diode", "V", {2}},
        {"FREQ", "", "Freq", "Hz", {0.2, 2, 20, 200, 750}},
        {"PER", "", "Period", "s", {0.2, 2, 20, 200, 750}},
    };

    QList<FunInfo *> list;
    list.reserve(57);
    for (const Group &g : groups) {
        for (double r : g.ranges)
            list.append(new FunInfo(QString::fromLatin1(g.name), QString::fromLatin1(g.sub),
                                    QString::fromLatin1(g.display), r,
                                    QString::fromLatin1(g.unit)));
    }
    return list;
}

bool findFunInfo(const QList<FunInfo *> &functions, const QString &name, const QString &sub,
                 double value, FunInfo *&out, bool checkRange, bool scaleMathOn)
{
    // Sub-unit values keep one significant digit, so 0.19999 is the 0.2 range.
    if (value > 0 && value < 1) {
        int steps = 0;
        double v = value;
        while (v < 1) {
            v *= 10;
            ++steps;
        }
        // For 0.00019999 the loop takes 4 steps to reach 1.9999, which rounds to 2 and gives
        // 0.0002. Rounding also keeps a value slightly too high, such as 0.20001, from landing in
        // the next range up.
        value = std::floor(v + 0.5) / std::pow(10.0, steps);
    }

    FunInfo *found = nullptr;
    for (FunInfo *fi : functions) {
        if (fi->scpiName != name || fi->scpiSub != sub)
            continue;
        // The small tolerance absorbs floating-point error from the division above. Written as a
        // negation, the test also skips every range when value is NaN. A value above the largest
        // range finds nothing, and out stays unchanged.
        if (checkRange && !(fi->range >= value * (1 - 1e-12)))
            continue;
        found = fi;
        break;
    }
    if (!found)
        return false;
    out = found;

    // This writes to the shared catalogue entry and outlasts the call. With scale math off it puts
    // back 3, the exponent the constructor derives for 0.2.
    if (std::fabs(value - 0.2) < 1e-12)
        found->exponent = scaleMathOn ? 0 : 3;
    return true;
}

bool isFunction(const FunInfo *fi, QLatin1String name)
{
    return fi && fi->scpiName.compare(name, Qt::CaseInsensitive) == 0;
}

bool isFunction(const FunInfo *fi, QLatin1String name, QLatin1String sub)
{
    return isFunction(fi, name) && fi->scpiSub.compare(sub, Qt::CaseInsensitive) == 0;
}

bool sameFunction(const FunInfo *a, const FunInfo *b)
{
    if (!a || !b)
        return a == b;
    return a->scpiName.compare(b->scpiName, Qt::CaseInsensitive) == 0
           && a->scpiSub.compare(b->scpiSub, Qt::CaseInsensitive) == 0;
}

bool isFreqOrPeriod(const FunInfo *fi)
{
    return isFunction(fi, QLatin1String("FREQ")) || isFunction(fi, QLatin1String("PER"));
}

bool isTemperature(const FunInfo *fi)
{
    return isFunction(fi, QLatin1String("TEMP")) || isFunction(fi, QLatin1String("TC"));
}

bool isResistance(const FunInfo *fi)
{
    return isFunction(fi, QLatin1String("RES")) || isFunction(fi, QLatin1String("FRES"));
}

bool isOhms(const FunInfo *fi)
{
    return isResistance(fi) || isFunction(fi, QLatin1String("CONT"));
}

bool hasRange(const QString &scpiName)
{
    for (const char *bare : {"TEMP", "TC", "CONT", "DIOD"}) {
        if (scpiName.compare(QLatin1String(bare), Qt::CaseInsensitive) == 0)
            return false;
    }
    // Any other non-empty name counts as ranged, even one the catalogue does not hold.
    return !scpiName.isEmpty();
}

bool hasRange(const FunInfo *fi)
{
    return fi && hasRange(fi->scpiName);
}

bool hasRateSetting(const FunInfo *fi)
{
    return isFunction(fi, QLatin1String("VOLT"), QLatin1String("DC"))
           || isFunction(fi, QLatin1String("CURR"), QLatin1String("DC")) || isResistance(fi);
}

namespace {
const char *const rateWords[] = {"Slow", "Medium", "Fast"};
}

QString rateWord(int code)
{
    if (code < 1 || code > 3)
        return QString();
    return QString::fromLatin1(rateWords[code - 1]);
}

int rateCode(const QString &word)
{
    for (int i = 0; i < 3; ++i) {
        // Trimmed, so that a line ending left on the reply does not hide the word.
        if (word.trimmed().compare(QLatin1String(rateWords[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

QString ohmSymbol()
{
    return QString(QChar(0x03A9));
}

QString temperatureSymbol(const QString &tempUnit)
{
    // The case must match: "c" or an empty text falls through to "K".
    if (tempUnit == QLatin1String("C"))
        return QString(QChar(0x2103));
    if (tempUnit == QLatin1String("F"))
        return QString(QChar(0x2109));
    return QStringLiteral("K");
}

QString rangeUnitSymbol(const FunInfo *fi)
{
    if (!fi)
        return QString();
    // The descriptor's own unit is that of the reading, Hz or s, so it cannot serve for the range.
    if (isFreqOrPeriod(fi))
        return QStringLiteral("V");
    if (fi->unit == QLatin1String("O"))
        return ohmSymbol();
    return fi->unit;
}

bool findConfFunction(const QList<FunInfo *> &functions, const QByteArray &reply, FunInfo *&out,
                      bool scaleMathOn)
{
    const QString text = QString::fromLatin1(reply);
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    // These replies may be a single word, so they must be handled before the check for two parts.
    // Passing 0 without a range check takes the function's only entry and leaves its exponent
    // alone.
    if (text.contains(QLatin1String("TC")) || text.contains(QLatin1String("CONT"))
        || text.contains(QLatin1String("DIOD")))
        return findFunInfo(functions, parts.first(), QString(), 0, out, false, scaleMathOn);
    if (parts.size() != 2)
        return false;
    // The second part is a sensor name here, so this has to come before the attempt to read it as
    // a number.
    if (text.contains(QLatin1String("TEMP")))
        return findFunInfo(functions, parts.at(0), parts.at(1), 0, out, false, scaleMathOn);
    // "VOLT:DC 2" gives VOLT, DC and 2; "RES 2000" has no colon, and its empty sub-keyword matches
    // the catalogue's.
    const QStringList pieces = parts.at(0).split(QLatin1Char(':'));
    const QString sub = pieces.size() > 1 ? pieces.at(1) : QString();
    // A range that is not a number would select the lowest range: ask again instead.
    double value = 0;
    if (!ReadingParser::readNumber(parts.at(1).toLatin1(), value)) {
        qCDebug(lcDriver) << "failed double value!!!!!!!!!!!!!!!!!!!!!";
        return false;
    }
    return findFunInfo(functions, pieces.at(0), sub, value, out, true, scaleMathOn);
}

QString unitSymbol(const FunInfo *fi, const QString &tempUnit)
{
    if (!fi)
        return QString();
    // Tested first because the catalogue leaves the unit of temperature functions empty.
    if (isTemperature(fi))
        return temperatureSymbol(tempUnit);
    if (fi->unit == QLatin1String("O"))
        return ohmSymbol();
    return fi->unit;
}

QString scaleUnit(const QString &scaleFunction)
{
    // An empty or unknown name also gives "dBm".
    return scaleFunction.compare(QLatin1String("DB"), Qt::CaseInsensitive) == 0
               ? QStringLiteral("dB")
               : QStringLiteral("dBm");
}

bool scalesToDecibel(const FunInfo *fi, bool scaleOn)
{
    // The sub-keyword is not compared, so both DC and AC voltage qualify.
    return scaleOn && isFunction(fi, QLatin1String("VOLT"));
}
