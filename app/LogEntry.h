#pragma once

#include <QString>
#include <QtGlobal>

class FunInfo;

// One line of a reading log that the tables show again: a reading, or a gap in the readings.
// Small on purpose: a log of a week holds millions of them until they reach the tables.
struct LogEntry
{
    enum Kind : quint8 { Reading, Gap };

    // When the reading was taken (gap: when readings came back), ms since the epoch.
    qint64 msecs = 0;
    // Reading: the value in its unit, as the log holds it. Gap: its length in ms.
    double value = 0;
    const FunInfo *fun = nullptr;
    // The Unit column as logged (shared between entries).
    QString unit;
    // The scale math function in force, empty when none or unnamed (shared).
    QString mathFunction;
    // The line's number in the file, from 1.
    qint64 line = 0;
    Kind kind = Reading;
    bool overload = false;
    bool inputOverload = false;
    bool relative = false;
    // Value and unit in the function's base unit (one data set per function).
    bool baseUnit = false;
    bool mathOn = false;
    // Temperature readings: "C", "F" or "K"; otherwise empty.
    char tempUnit = 0;
};
