#pragma once

#include <QByteArray>
#include <QString>

// The thirteen keys of the options file, as stored, and the unattended-logging options.
struct StoredOptions
{
    QByteArray geometry;
    QByteArray state;
    int samplePoints = 0;
    bool infinite = false;
    int sampleRate = 0;
    bool skipRepeat = false;
    int portType = 0;
    QString ip;
    QString rs232Port;
    int rs232BaudRate = 0;
    int rs232Parity = 0;
    int rs232StopBit = 0;
    QString language;

    // Kept only while they differ from these defaults, so that a file of a user who never
    // turned them on holds the thirteen keys alone.
    bool reconnect = false;   // "ReconnectAutomatically"
    bool logReadings = false; // "LogReadings"
    QString logFile;          // "LogFile"
};

// Reads and writes the "Options" group of the options file.
namespace OptionsFile {

// Missing file, group or key, and values that do not convert, give the empty defaults.
StoredOptions read(const QString &path);

// Writes every key. False, with a warning in the log, when the file could not be written.
bool write(const QString &path, const StoredOptions &options);

} // namespace OptionsFile
