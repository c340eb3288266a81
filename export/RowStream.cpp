/*
 * Passes rows from one thread to another through a deque guarded by a mutex, with a condition
 * variable to wake the waiting taker.
 */
#include "RowStream.h"

RowStream::RowStream(int capacity)
    : capacity(capacity > 0 ? capacity : 1)
{
}

int RowStream::room() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return cancelled ? 0 : capacity - int(rows.size());
}

// Does not wait or check the capacity: the bound holds if the caller asks room() first.
bool RowStream::push(QVariantList row)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (cancelled || closed)
            return false;
        rows.push_back(std::move(row));
    }
    arrived.notify_one();
    return true;
}

void RowStream::close()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
    }
    arrived.notify_all();
}

bool RowStream::next(QVariantList *row)
{
    std::unique_lock<std::mutex> lock(mutex);
    arrived.wait(lock, [this] { return cancelled || closed || !rows.empty(); });
    // After close() the rows still queued are handed out first; after cancel() they are dropped.
    if (cancelled || rows.empty())
        return false;
    *row = std::move(rows.front());
    rows.pop_front();
    ++takenRows;
    return true;
}

void RowStream::cancel()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the lock, so next() cannot miss it between testing its condition and falling
        // asleep.
        cancelled = true;
        rows.clear();
    }
    arrived.notify_all();
}
