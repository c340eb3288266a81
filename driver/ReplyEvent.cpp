#include "ReplyEvent.h"

#include <chrono>
#include <thread>

namespace {
// The decoder usually answers within a few tens of microseconds; looking for that
// briefly, giving the processor away meanwhile, saves the waiter a sleep and a wake-up
// on every reply of the poll cycle.
constexpr std::chrono::microseconds spinTime(50);
} // namespace

void ReplyEvent::set()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        signalled = true;
        quickFlag.store(true, std::memory_order_release);
    }
    cond.notify_all();
}

void ReplyEvent::reset()
{
    std::lock_guard<std::mutex> lock(mutex);
    signalled = false;
    quickFlag.store(false, std::memory_order_release);
}

bool ReplyEvent::isSet() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return signalled;
}

bool ReplyEvent::wait(int ms)
{
    const auto spinFor
        = ms < 0 ? spinTime
                 : std::min<std::chrono::microseconds>(spinTime, std::chrono::milliseconds(ms));
    const auto spinUntil = std::chrono::steady_clock::now() + spinFor;
    while (std::chrono::steady_clock::now() < spinUntil) {
        if (quickFlag.load(std::memory_order_acquire))
            return true;
        std::this_thread::yield();
    }
    std::unique_lock<std::mutex> lock(mutex);
    if (ms < 0) {
        cond.wait(lock, [this] { return signalled; });
        return true;
    }
    return cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return signalled; });
}
