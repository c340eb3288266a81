#pragma once

#include <QString>
#include <QStringList>

class FunInfo;

// The texts of the meter's commands that are built from a function and range (the settings
// that one header sets and asks are in MeterSettings). Each answers an empty text where the
// command does not apply to the function (or there is none): nothing is queued then.
namespace CommandSet {

// Numbers as the meter takes them: six significant digits.
QString formatDouble(double v);
QString formatBool(bool b);

// The functions whose range the worker asks for before each reading.
bool isRanged(const FunInfo *fi);

QString function(const FunInfo *fi);
QString range(const FunInfo *fi);
QString rangeQuery(const FunInfo *fi);
QString rangeAuto(const FunInfo *fi, bool on);
QString rangeAutoQuery(const FunInfo *fi);
// `rate` 1 to 3 is slow, medium, fast; other rates send no word.
QString nplc(int rate, const FunInfo *fi);
QString nplcQuery(const FunInfo *fi);
QString terminal(const FunInfo *fi, const QString &term);
QString terminalQuery(const FunInfo *fi);
QString tempSensor(const FunInfo *fi);
QString rtdResistance(const FunInfo *fi, double ohms);
// The two resistance queries, RTD first.
QStringList rtdResistanceQueries();
// The queries of the settings that belong to the function of `fi`, in the order the
// window shows them: rate, impedance or terminal, the temperature settings, the beeper,
// automatic range, relative math.
QStringList functionSettingQueries(const FunInfo *fi);

} // namespace CommandSet
