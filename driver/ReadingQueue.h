#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

class DmmData;

// Carries what the driver's worker decoded to the GUI thread, in the order of the replies:
// readings and the change signals between them. The worker pushes and never waits; the GUI
// thread takes what has gathered in one batch per frame, so a GUI thread that is busy for a
// while only makes the queue longer, and nothing is dropped or merged.
class ReadingQueue : public QObject
{
    Q_OBJECT
public:
    // Hands one reading to its receiver (who owns it from then on).
    using ReadingSink = std::function<void(DmmData *)>;

    // Lives on the GUI thread: batches are delivered there.
    explicit ReadingQueue(ReadingSink sink, QObject *parent = nullptr);
    ~ReadingQueue() override;

    // Any thread. The reading belongs to the queue until it is delivered.
    void pushReading(DmmData *reading);
    // Any thread: `deliver` runs on the GUI thread in its turn (it raises a change signal).
    void pushCall(std::function<void()> deliver);

    // GUI thread: delivers everything queued now, in order, at once (before the driver
    // announces that it closed, and where a caller on the GUI thread decodes by itself).
    void drainAll();
    // Deletes what was not delivered.
    void discard();

    // Entries waiting, and the most there ever were (for the benchmark's memory figure).
    std::size_t size() const;
    std::size_t peakSize() const;

    // At most one batch per this many milliseconds.
    static constexpr int frameMs = 16;

private:
    struct Entry
    {
        DmmData *reading = nullptr;
        std::function<void()> call;
    };

    void push(Entry entry);
    void wake();
    // Delivers at most `limit` entries; false when the queue ran empty.
    bool deliver(std::size_t limit);
    void batch();

    ReadingSink sink;
    mutable std::mutex mutex;
    std::deque<Entry> entries;
    std::size_t peak = 0;
    // A batch has been asked for and has not begun; the worker asks once per batch.
    std::atomic<bool> wakePosted{false};
    QElapsedTimer sinceBatch;
    QTimer frame;
};
