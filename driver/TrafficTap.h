#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QtGlobal>

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

// One step of the conversation with the meter, as the worker saw it.
struct TrafficEvent
{
    enum Kind : quint8 {
        Sent,          // a command went out
        WriteFailed,   // the link refused the command
        Received,      // a reply the decoder understood
        NotUnderstood, // a reply no rule of the decoder took (garbage, a stray answer)
        NoReply        // the read ended without a reply: time-out or lost link
    };

    qint64 atMs = 0; // wall clock, ms since the epoch
    Kind kind = Sent;
    QByteArray bytes;     // the command or the reply as it went over the link
    int roundTripMs = -1; // replies and time-outs: since the command was written
};

// Taps the driver's conversation for a traffic console. The worker reports each write and
// read; nothing is kept (and no clock is read) unless someone listens, so the closed console
// costs one relaxed atomic load per command and reply. Between two takes at most `capacity`
// events wait; older ones are dropped and counted.
class TrafficTap
{
public:
    static constexpr size_t capacity = 20000;

    bool isListening() const { return listening.load(std::memory_order_relaxed); }
    // Any thread. Turning it off drops what waits.
    void setListening(bool on);

    // Worker thread.
    void wrote(const QByteArray &bytes, bool ok);
    void read(const QByteArray &bytes, bool understood);
    void noReply();

    // The events since the last take, oldest first; `dropped` gets how many did not fit.
    std::vector<TrafficEvent> take(quint64 *dropped = nullptr);

private:
    void push(TrafficEvent &&event);
    int sinceWrite() const;

    std::atomic<bool> listening{false};
    std::mutex mutex;
    std::deque<TrafficEvent> events;
    quint64 droppedEvents = 0;
    QElapsedTimer lastWrite;
};
