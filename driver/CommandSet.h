#pragma once

#include <QString>
#include <QStringList>

class FunInfo;

// The texts of the meter's commands that are built from a function and range, and of the
// results the meter only reports (the settings that one header sets and asks are in
// MeterSettings). Each answers an empty text where the command does not apply to the function
// (or there is none): nothing is queued then.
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

// What the meter computes under math and only reports: its statistics of the readings since
// statistics were switched on or cleared, and the count of readings outside the limits.
enum class MathResult { Count, Average, Minimum, Maximum, Deviation, LimitFailures };
QString mathResultQuery(MathResult r);
// The five statistics queries, count first.
QStringList statisticsValueQueries();
// Sets `r` to the result that `pending` asks for; false when it asks for none of them.
bool asksMathResult(const QString &pending, MathResult &r);

} // namespace CommandSet
