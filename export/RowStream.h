#pragma once

#include <QVariantList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

// Rows handed from the thread that reads the records to the thread that writes the file, in
// order. Bounded, so that the reader stays a little ahead of the writer and the rows in flight
// take little memory whatever the size of the export.
class RowStream
{
public:
    explicit RowStream(int capacity = 8192);

    // Reader side: how many rows fit now, and the rows themselves (false once cancelled).
    int room() const;
    bool push(QVariantList row);
    // No more rows will come; the writer sees the end after the last one.
    void close();

    // Writer side: the next row, waiting for it; false at the end or once cancelled.
    bool next(QVariantList *row);

    // Either side: stops the stream; a writer waiting for a row wakes up.
    void cancel();
    bool isCancelled() const { return cancelled.load(); }
    // Rows the writer has taken so far.
    qint64 taken() const { return takenRows.load(); }

private:
    const int capacity;
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::deque<QVariantList> rows;
    bool closed = false;
    std::atomic<bool> cancelled{false};
    std::atomic<qint64> takenRows{0};
};
