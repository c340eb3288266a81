/*
 * Picks descriptors out of the driver's catalogue to fill the dialogs, keeping catalogue order.
 * The lists hold the catalogue's own pointers, so they own nothing and are valid only as long as
 * those descriptors live. The probe dialog works with codes instead: sensorCodes() and
 * sensorCode() turn descriptors into codes, and sensorFunction() turns the chosen code back.
 */
#include "FunctionLists.h"

#include "FunInfo.h"

#include <QSet>

namespace FunctionLists {

QList<const FunInfo *> displayFunctions(const QList<FunInfo *> &catalogue)
{
    QList<const FunInfo *> list;
    QSet<QString> seen;
    for (const FunInfo *fi : catalogue) {
        // VOLT with sub-keyword DC gives "VOLT:DC", so its further ranges are skipped as already
        // seen, while "VOLT:AC" gets an entry of its own.
        QString key;
        if (isTemperature(fi))
            key = QStringLiteral("TEMP");
        else if (!fi->scpiSub.isEmpty())
            key = QStringLiteral("%1%2").arg(fi->scpiName, QStringLiteral(":%1").arg(fi->scpiSub));
        else
            key = fi->scpiName;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        list.append(fi);
    }
    return list;
}

QList<const FunInfo *> rangeFunctions(const QList<FunInfo *> &catalogue, const FunInfo *fi)
{
    QList<const FunInfo *> list;
    if (!fi)
        return list;
    for (const FunInfo *f : catalogue) {
        if (sameFunction(f, fi))
            list.append(f);
    }
    return list;
}

QList<const FunInfo *> terminalRanges(const QList<FunInfo *> &catalogue, const FunInfo *fi,
                                      const QString &terminal)
{
    QList<const FunInfo *> list;
    const bool small = terminal == QLatin1String("Small");
    // Unknown texts must be turned away here, because the test below would treat anything but
    // "Small" as the big terminal.
    if (!fi || (!small && terminal != QLatin1String("Big")))
        return list;
    for (const FunInfo *f : rangeFunctions(catalogue, fi)) {
        // With "Small", a 0.2 A range gives true == true and is kept; with "Big", a 3 A range
        // gives false == false and is kept too. Exactly 1 A belongs to "Big".
        if ((f->range < 1.0) == small)
            list.append(f);
    }
    return list;
}

QStringList sensorCodes(const QList<FunInfo *> &catalogue)
{
    QStringList codes;
    for (const FunInfo *fi : catalogue) {
        if (isTemperature(fi))
            codes.append(sensorCode(fi));
    }
    return codes;
}

QString sensorCode(const FunInfo *fi)
{
    if (!fi)
        return QString();
    // The thermocouple is a function of its own, so its code is the name; the other sensors share
    // the name TEMP and differ in the sub-keyword.
    return isFunction(fi, QLatin1String("TEMP")) ? fi->scpiSub : fi->scpiName;
}

const FunInfo *sensorFunction(const QList<FunInfo *> &catalogue, const QString &code)
{
    for (const FunInfo *fi : catalogue) {
        if (code == QLatin1String("TC")
                ? isFunction(fi, QLatin1String("TC"))
                : isFunction(fi, QLatin1String("TEMP"))
                      && fi->scpiSub.compare(code, Qt::CaseInsensitive) == 0)
            return fi;
    }
    return nullptr;
}

} // namespace FunctionLists
