/*
 * Records the traffic with the meter as time-stamped events for a listener that collects them in
 * batches. wrote() restarts the timer from which read() and noReply() take their round-trip time;
 * push() fills a bounded queue and take() empties it, both under the mutex. Nothing is recorded
 * while listening is off.
 */
#include "TrafficTap.h"

#include <QDateTime>

void TrafficTap::setListening(bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    listening.store(on, std::memory_order_relaxed);
    if (!on) {
        events.clear();
        droppedEvents = 0;
    }
}

void TrafficTap::wrote(const QByteArray &bytes, bool ok)
{
    if (!isListening())
        return;
    TrafficEvent e;
    e.kind = ok ? TrafficEvent::Sent : TrafficEvent::WriteFailed;
    e.bytes = bytes;
    {
        std::lock_guard<std::mutex> lock(mutex);
        lastWrite.start();
    }
    push(std::move(e));
}

void TrafficTap::read(const QByteArray &bytes, bool understood)
{
    if (!isListening())
        return;
    TrafficEvent e;
    e.kind = understood ? TrafficEvent::Received : TrafficEvent::NotUnderstood;
    e.bytes = bytes;
    e.roundTripMs = sinceWrite();
    push(std::move(e));
}

void TrafficTap::noReply()
{
    if (!isListening())
        return;
    TrafficEvent e;
    e.kind = TrafficEvent::NoReply;
    e.roundTripMs = sinceWrite();
    push(std::move(e));
}

// Gives -1 until a first write has been recorded; switching listening off does not reset the
// timer.
int TrafficTap::sinceWrite() const
{
    // Only the worker writes lastWrite, and it is the one asking.
    return lastWrite.isValid() ? int(lastWrite.elapsed()) : -1;
}

void TrafficTap::push(TrafficEvent &&event)
{
    event.atMs = QDateTime::currentMSecsSinceEpoch();
    std::lock_guard<std::mutex> lock(mutex);
    // Checked again under the lock: setListening(false) may have cleared the queue since the
    // caller looked, and a late event must not stay behind in it.
    if (!listening.load(std::memory_order_relaxed))
        return;
    if (events.size() >= capacity) {
        // When full, the oldest event makes room for the newest.
        events.pop_front();
        ++droppedEvents;
    }
    events.push_back(std::move(event));
}

std::vector<TrafficEvent> TrafficTap::take(quint64 *dropped)
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<TrafficEvent> out(std::make_move_iterator(events.begin()),
                                  std::make_move_iterator(events.end()));
    events.clear();
    if (dropped)
        *dropped = droppedEvents;
    // Starts over with each take(), even when the caller passed null.
    droppedEvents = 0;
    return out;
}
