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

// The function and range a reply to "CONF?" names: a keyword, a colon and sub-keyword when
// there is one, a space and the range ("VOLT:DC 2"); a keyword and a sensor for "TEMP"; a
// bare keyword for the rest. False when the reply names none.
bool findConfFunction(const QList<FunInfo *> &functions, const QByteArray &reply, FunInfo *&out,
                      bool scaleMathOn);

// Whether `fi` measures the function `name` (an SCPI function name, compared ignoring case).
// A null descriptor measures nothing.
bool isFunction(const FunInfo *fi, QLatin1String name);
// The same, with the sub-keyword ("DC", "AC", a sensor kind) compared ignoring case too.
bool isFunction(const FunInfo *fi, QLatin1String name, QLatin1String sub);
// Frequency and period: their range is the input voltage range.
bool isFreqOrPeriod(const FunInfo *fi);
// A temperature sensor or the thermocouple.
bool isTemperature(const FunInfo *fi);
// Two-wire or four-wire resistance.
bool isResistance(const FunInfo *fi);

// The ohm sign Ω; the catalogue writes ohms as the letter "O".
QString ohmSymbol();
// ℃ for the meter's temperature unit "C", ℉ for "F", "K" for anything else.
QString temperatureSymbol(const QString &tempUnit);
// The unit a range of `fi` is given in: "V" for frequency and period, Ω for ohms,
// otherwise the descriptor's unit.
QString rangeUnitSymbol(const FunInfo *fi);
