#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class DmmData;
struct AllRecord;

// Appends every recorded reading to a CSV file as it arrives. Each line reaches the file
// with one write, so a reader (a spreadsheet program) never sees half a line and a killed
// program loses nothing already written; the file is synced to disk at least once a second,
// so a power cut loses at most the last second. Appending never rewrites what is there.
class ContinuousLog : public QObject
{
    Q_OBJECT
public:
    explicit ContinuousLog(QObject *parent = nullptr);
    ~ContinuousLog() override;

    // Opens `path` for appending (creating it, and writing the header line when it is empty).
    // False when it cannot be written: failed() tells why, and nothing is logged.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return fd >= 0; }
    QString path() const { return filePath; }

    // One reading as the All table records it: `record` holds its texts; `relative` is the
    // driver's relative math.
    void appendReading(const DmmData &reading, const AllRecord &record, bool relative);
    // Readings stopped for `ms` and came back at `resumed`.
    void appendGap(const QDateTime &resumed, qint64 ms);
    // The link was lost at `at` (kind "lost"), or is back ("reconnected"); a data set left its
    // band ("alarm", with the reading's value and the set as function) or came back ("clear").
    void appendEvent(const QDateTime &at, const QString &kind, const QString &value = QString(),
                     const QString &unit = QString(), const QString &function = QString());

    static QByteArray headerLine();
    static QByteArray readingLine(const DmmData &reading, const AllRecord &record, bool relative);
    static QByteArray eventLine(const QDateTime &at, const QString &kind,
                                const QString &value = QString(), const QString &unit = QString(),
                                const QString &function = QString());

signals:
    // The log cannot be written (any more); logging has stopped. Raised once per open.
    void failed(const QString &message);

private:
    void writeLine(const QByteArray &line);
    void fail(const QString &why);
    void syncLoop(int syncFd);

    int fd = -1;
    QString filePath;
    std::atomic<bool> dirty{false};
    std::mutex syncMutex;
    std::condition_variable syncWake;
    bool stopSync = false;
    std::thread syncThread;
};
