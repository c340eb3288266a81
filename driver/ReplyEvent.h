#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

// Manual-reset event: once set it stays set, releasing every wait, until reset.
// The hand-shake between the reply decoder (sets it) and the driver's worker (waits on it).
class ReplyEvent
{
public:
    void set();
    void reset();
    bool isSet() const;
    // Waits until the event is set or `ms` milliseconds have passed; true when set.
    bool wait(int ms);

private:
    mutable std::mutex mutex;
    std::condition_variable cond;
    bool signalled = false;
    // Mirror of signalled for the lock-free look before blocking.
    std::atomic<bool> quickFlag{false};
};
