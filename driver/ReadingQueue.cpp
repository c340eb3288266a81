#include "ReadingQueue.h"

#include "DmmData.h"

#include <algorithm>

ReadingQueue::ReadingQueue(ReadingSink s, QObject *parent)
    : QObject(parent)
    , sink(std::move(s))
{
    frame.setSingleShot(true);
    connect(&frame, &QTimer::timeout, this, &ReadingQueue::batch);
}

ReadingQueue::~ReadingQueue()
{
    discard();
}

void ReadingQueue::pushReading(DmmData *reading)
{
    if (reading)
        push(Entry{reading, {}});
}

void ReadingQueue::pushCall(std::function<void()> deliverCall)
{
    push(Entry{nullptr, std::move(deliverCall)});
}

void ReadingQueue::push(Entry entry)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back(std::move(entry));
        peak = std::max(peak, entries.size());
    }
    wake();
}

void ReadingQueue::wake()
{
    if (wakePosted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A GUI thread coming back after a long job takes the backlog at once; a busy
            // stream is taken once per frame.
            const qint64 since = sinceBatch.isValid() ? sinceBatch.elapsed() : frameMs;
            if (since >= frameMs)
                batch();
            else if (!frame.isActive())
                frame.start(int(frameMs - since));
        },
        Qt::QueuedConnection);
}

void ReadingQueue::batch()
{
    sinceBatch.start();
    // Cleared before the batch is taken: whatever arrives from now on asks for the next.
    wakePosted = false;
    std::size_t waiting;
    {
        std::lock_guard<std::mutex> lock(mutex);
        waiting = entries.size();
    }
    // Only what had arrived when the batch began: a worker faster than the window must
    // not keep the GUI thread in here for ever.
    if (deliver(waiting))
        wake();
}

bool ReadingQueue::deliver(std::size_t limit)
{
    // One entry at a time, taken from the front under the lock: a receiver may open a
    // nested event loop or close the driver, and the entries it delivers from there come
    // after this one and before the rest, as they arrived.
    for (std::size_t n = 0; n < limit; ++n) {
        Entry entry;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (entries.empty())
                return false;
            entry = std::move(entries.front());
            entries.pop_front();
        }
        if (entry.reading) {
            if (sink)
                sink(entry.reading);
            else
                delete entry.reading;
        } else if (entry.call) {
            entry.call();
        }
    }
    std::lock_guard<std::mutex> lock(mutex);
    return !entries.empty();
}

void ReadingQueue::drainAll()
{
    while (deliver(std::size_t(-1))) {
    }
}

void ReadingQueue::discard()
{
    std::deque<Entry> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex);
        dropped.swap(entries);
    }
    for (Entry &e : dropped)
        delete e.reading;
}

std::size_t ReadingQueue::size() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return entries.size();
}

std::size_t ReadingQueue::peakSize() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return peak;
}
