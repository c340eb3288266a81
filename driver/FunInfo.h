#pragma once

#include <QList>
#include <QString>

// One measurement function at one range; the driver's catalogue holds them and
// pointer identity stands for "the same range".
class FunInfo
{
public:
    FunInfo(const QString &scpiName, const QString &scpiSub, const QString &displayName,
            double range, const QString &unit);

    QString scpiName;
    QString scpiSub;
    QString displayName;
    double range = 0;
    double scaledRange = 0;
    QString unit;
    int exponent = 0;
    QString prefix;
};

// Builds the 57 descriptors of the meter in catalogue order; the caller owns them.
QList<FunInfo *> buildFunctionCatalogue();

// Catalogue lookup of what the meter reports. `scaleMathOn` is the meter's dB/dBm
// state, which decides the exponent of a 0.2 range that is found.
bool findFunInfo(const QList<FunInfo *> &functions, const QString &name, const QString &sub,
                 double value, FunInfo *&out, bool checkRange, bool scaleMathOn);
