#include "ReplyEvent.h"

#include <chrono>

void ReplyEvent::set()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        signalled = true;
    }
    cond.notify_all();
}

void ReplyEvent::reset()
{
    std::lock_guard<std::mutex> lock(mutex);
    signalled = false;
}

bool ReplyEvent::isSet() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return signalled;
}

bool ReplyEvent::wait(int ms)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (ms < 0) {
        cond.wait(lock, [this] { return signalled; });
        return true;
    }
    return cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return signalled; });
}
