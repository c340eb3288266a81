#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class FunInfo;

// The lists the function, range and probe dialogs are filled from, built from the
// driver's catalogue.
namespace FunctionLists {

// One entry per function the user can choose: the first descriptor of each function
// and sub-keyword, with every temperature sensor and the thermocouple sharing one entry.
QList<const FunInfo *> displayFunctions(const QList<FunInfo *> &catalogue);

// Every range of the function of `fi` (same SCPI name and sub-keyword), in catalogue order.
QList<const FunInfo *> rangeFunctions(const QList<FunInfo *> &catalogue, const FunInfo *fi);

// The ranges of the current function that the current terminal serves: below 1 A for
// "Small", 1 A and up for "Big", none for any other terminal text.
QList<const FunInfo *> terminalRanges(const QList<FunInfo *> &catalogue, const FunInfo *fi,
                                      const QString &terminal);

// The sensor codes of the probe dialog in catalogue order: the sub-keyword of each
// temperature sensor, "TC" for the thermocouple.
QStringList sensorCodes(const QList<FunInfo *> &catalogue);
// The code of the sensor `fi` measures with.
QString sensorCode(const FunInfo *fi);
// The descriptor of a sensor code; null when no descriptor has it.
const FunInfo *sensorFunction(const QList<FunInfo *> &catalogue, const QString &code);

} // namespace FunctionLists
