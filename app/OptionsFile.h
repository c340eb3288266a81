#pragma once

#include "AlarmBand.h"

#include <QByteArray>
#include <QString>

// The thirteen keys of the options file, as in force, and the unattended-logging options.
// The initial values are what a missing or unusable key gives: chosen so that a first start
// records into the Live table and the chart.
struct StoredOptions
{
    static constexpr int defaultSamplePoints = 10000;
    static constexpr int defaultBaudRate = 9600;
    static constexpr int defaultStopBits = 10; // one stop bit

    QByteArray geometry;
    QByteArray state;
    int samplePoints = defaultSamplePoints; // 1 ... INT_MAX, as the Options dialog allows
    bool infinite = false;
    int sampleRate = 0; // ms, 0 ... INT_MAX; 0 passes every reading on
    bool skipRepeat = false;
    int portType = 0; // 0 USB, 1 LAN, 2 RS232
    QString ip;       // an address or host name, or empty
    QString rs232Port;
    int rs232BaudRate = defaultBaudRate;     // 1 ... 4000000
    int rs232Parity = 0;                     // 0 none, 1 odd, 2 even
    int rs232StopBit = defaultStopBits;      // 10, 15 or 20
    QString language = QStringLiteral("EN"); // "EN" or "CN"

    // Kept only while they differ from these defaults, so that a file of a user who never
    // turned them on holds the thirteen keys alone.
    bool reconnect = false;   // "ReconnectAutomatically"
    bool logReadings = false; // "LogReadings"
    QString logFile;          // "LogFile"
    // "OneSetPerFunction": readings of all ranges of a function in one set, in its base unit.
    bool oneSetPerFunction = false;

    // The program's limit alarms, in group "Alarms", which exists only while one is set.
    AlarmBands alarms;
    bool alarmBeep = false;

    // The chart's value axis, in group "Chart", which exists only while the axis is not the
    // classic one (linear, including zero).
    enum class ValueAxis { IncludingZero, Fit, Manual };
    ValueAxis valueAxis = ValueAxis::IncludingZero;
    bool valueAxisLog = false;
    double valueAxisLowest = 0; // the range of ValueAxis::Manual, lowest < highest
    double valueAxisHighest = 1;
};

// Reads and writes the "Options" group of the options file.
namespace OptionsFile {

// Missing file, group or key, values that do not convert and values out of range give the
// defaults above, so that what is in force (and written back at the next close) is always
// something the program can use. Any "Language" but "CN" is English, "EN".
StoredOptions read(const QString &path);

// Writes every key. False, with a warning in the log, when the file could not be written.
bool write(const QString &path, const StoredOptions &options);

} // namespace OptionsFile
