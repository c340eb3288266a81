#pragma once

#include "LogEntry.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <vector>

class DmmData;
class FunInfo;
struct AllRecord;

// Reads a reading log (the continuous log's CSV) back into the readings and gaps it holds,
// counting the lines it cannot read instead of guessing at them. Runs on any thread: it only
// reads the catalogue's fixed fields.
class LogReader
{
public:
    // A line longer than this is no line of ours; it is counted as unreadable without being
    // held in memory whole.
    static constexpr int maxLineBytes = 4096;

    enum class Line {
        Entry,   // a reading or a gap
        Skipped, // the header, or an event the tables do not show (lost, reconnected, ...)
        Bad      // not a line of a reading log
    };

    struct Result
    {
        std::vector<LogEntry> entries;
        qint64 lines = 0;
        qint64 badLines = 0;
        qint64 firstBadLine = 0;
        bool cancelled = false;
        // Why the file could not be read at all; empty when it was.
        QString error;
    };

    // `catalogue`: the driver's function descriptors; entries point into it.
    explicit LogReader(const QList<FunInfo *> &catalogue);

    // One line without its line feed (a carriage return before it is allowed).
    Line parseLine(const QByteArray &line, LogEntry *entry);

    // Reads the whole file. `cancel` is looked at between blocks; `bytesDone` follows the
    // reading for a progress display.
    Result read(const QString &path, const std::atomic<bool> &cancel,
                std::atomic<qint64> &bytesDone);

    // The reading a log entry stands for, with the texts the driver gave it; the caller owns it.
    static DmmData *makeReading(const LogEntry &entry);
    // The All table's row of an entry, with the texts the log holds.
    static AllRecord allRecord(const LogEntry &entry, const QString &valueText);
    // The value text the meter's reply had become: fixed width, OL, OPEN.
    static QString readingText(const LogEntry &entry);

private:
    bool parseReading(const QList<QByteArray> &fields, LogEntry *entry);
    const QString &shared(const QString &text);

    // Descriptors by display name and range text.
    QHash<QString, QList<const FunInfo *>> byNameAndRange;
    // Descriptors by display name and prefixed range text ("200mV"), as lines in the base
    // unit name their range.
    QHash<QString, const FunInfo *> byNameAndPrefixedRange;
    QSet<QString> sharedTexts;
};
