/*
 * Gives file descriptors time-outs and cancellation: a wait runs in poll against an absolute
 * deadline and can be cut short by an AbortSignal raised from another thread. Host look-up, TCP
 * connection, complete writes and message reads are built on the same deadlines, so retries and
 * partial progress do not lengthen a call. The address that resolveHost fills in has the form
 * connectTcp expects, which then puts in the port. LineStream keeps bytes that were received but
 * not yet delivered in pending, so message ends need not match the chunks the system returns.
 */
#include "FdIo.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <fcntl.h>
#include <sys/eventfd.h>

namespace zvisa {

// The event descriptor exists to wake a poll that is already asleep. If it cannot be created, fd
// is negative and waitFor leaves it out, noticing an abort only when it checks the flag around
// poll.
AbortSignal::AbortSignal() : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

AbortSignal::~AbortSignal()
{
    if (fd >= 0)
        ::close(fd);
}

void AbortSignal::raise()
{
    // The flag is set before the write, so a thread woken by the descriptor finds it set when it
    // checks.
    flag = true;
    if (fd >= 0) {
        const uint64_t one = 1;
        (void)!::write(fd, &one, sizeof one);
    }
}

// An abort wins over both readiness and time-out, as it is checked before and after poll. Ready
// covers error and hang-up events as well as the requested ones; the caller learns which it was
// from its next read or write. With a deadline already past, poll still runs once with 0, so data
// that is waiting is found.
WaitResult waitFor(int fd, short events, Clock::time_point deadline, const AbortSignal *abort)
{
    for (;;) {
        if (abort && abort->raised())
            return WaitResult::Aborted;
        pollfd p[2] = {{fd, events, 0}, {abort ? abort->handle() : -1, POLLIN, 0}};
        const int n = ::poll(p, abort && abort->handle() >= 0 ? 2 : 1, pollTimeout(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return WaitResult::Failed;
        if (abort && abort->raised())
            return WaitResult::Aborted;
        if (n == 0)
            return WaitResult::TimedOut;
        if (p[0].revents)
            return WaitResult::Ready;
    }
}

// An infinite time-out becomes time_point::max(), the mark that pollTimeout and resolveHost
// recognise as waiting without end.
Clock::time_point deadlineAfter(ViUInt32 ms)
{
    if (ms == VI_TMO_INFINITE)
        return Clock::time_point::max();
    return Clock::now() + std::chrono::milliseconds(ms);
}

// Converts the time left for poll, where -1 means no limit. Fractions are cut off, so 1.9 ms gives
// 1 and 0.4 ms gives 0. The cap keeps a long wait from turning into a negative int, which poll
// would take as endless.
int pollTimeout(Clock::time_point deadline)
{
    if (deadline == Clock::time_point::max())
        return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return 0;
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : int(left);
}

namespace {
// Name look-up runs on a helper thread so that a slow resolver cannot hold the caller
// past its time-out; a late answer is simply dropped.
struct Lookup
{
    std::mutex mutex;
    std::condition_variable done;
    // Set under the mutex once the helper has its answer, good or bad. The wait tests it, so a
    // spurious wake-up is not mistaken for a result, and after a time-out it is still false.
    bool finished = false;
    bool ok = false;
    sockaddr_storage addr{};
    socklen_t len = 0;
};
} // namespace

// Returns false for an empty name, a failed look-up and one that is too late; addr and len are
// written only on success.
bool resolveHost(const std::string &host, Clock::time_point deadline, sockaddr_storage *addr,
                 socklen_t *len)
{
    std::string name = host;
    // Takes the brackets off an IPv6 literal, so "[::1]" is looked up as "::1".
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (name.empty())
        return false;

    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    // This flag rules out a name query, so the attempt cannot block and runs on the caller's
    // thread. No family is set, so IPv6 literals pass here although names below resolve to IPv4
    // only.
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo *res = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &res) == 0 && res) {
        std::memcpy(addr, res->ai_addr, res->ai_addrlen);
        *len = res->ai_addrlen;
        freeaddrinfo(res);
        return true;
    }

    auto lookup = std::make_shared<Lookup>();
    // The thread may outlive this call, so it holds its own copy of the name and a share of the
    // Lookup. Capturing references would leave it writing to a dead stack frame after a time-out.
    std::thread([lookup, name]() {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_family = AF_INET; // VXI-11 and the portmapper here speak IPv4
        addrinfo *res = nullptr;
        const bool ok = getaddrinfo(name.c_str(), nullptr, &hints, &res) == 0 && res;
        // Locked only after getaddrinfo has returned. Held during the look-up, the mutex would
        // keep the caller from coming back at its deadline, since a timed wait must lock it again
        // first.
        std::lock_guard<std::mutex> lock(lookup->mutex);
        if (ok) {
            std::memcpy(&lookup->addr, res->ai_addr, res->ai_addrlen);
            lookup->len = res->ai_addrlen;
        }
        if (res)
            freeaddrinfo(res);
        lookup->ok = ok;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();

    std::unique_lock<std::mutex> lock(lookup->mutex);
    // The endless deadline gets a plain wait, which keeps its extreme value out of the clock
    // arithmetic of wait_until.
    if (deadline == Clock::time_point::max())
        lookup->done.wait(lock, [&] { return lookup->finished; });
    else
        lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; });
    if (!lookup->finished || !lookup->ok)
        return false;
    *addr = lookup->addr;
    *len = lookup->len;
    return true;
}

// Returns a connected, non-blocking descriptor that the caller must close, or -1 with the reason
// in status. The wait takes no abort signal; only the deadline ends it early.
int connectTcp(const sockaddr_storage &addr, socklen_t len, unsigned short port,
               Clock::time_point deadline, ViStatus *status)
{
    sockaddr_storage target = addr;
    if (target.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in *>(&target)->sin_port = htons(port);
    else if (target.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6 *>(&target)->sin6_port = htons(port);
    else {
        *status = VI_ERROR_INV_RSRC_NAME;
        return -1;
    }
    // Non-blocking from the start, so connect returns at once with EINPROGRESS and the deadline
    // governs the wait.
    const int fd = ::socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *status = VI_ERROR_SYSTEM_ERROR;
        return -1;
    }
    if (::connect(fd, reinterpret_cast<sockaddr *>(&target), len) == 0) {
        *status = VI_SUCCESS;
        return fd;
    }
    if (errno != EINPROGRESS) {
        ::close(fd);
        *status = VI_ERROR_RSRC_NFOUND;
        return -1;
    }
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        const int n = ::poll(&p, 1, pollTimeout(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            *status = n == 0 ? VI_ERROR_TMO : VI_ERROR_SYSTEM_ERROR;
            return -1;
        }
        break;
    }
    // Writable means only that the attempt is over. A refused connection wakes poll as well, and
    // SO_ERROR tells the two apart.
    int err = 0;
    socklen_t errLen = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) != 0 || err != 0) {
        ::close(fd);
        *status = VI_ERROR_RSRC_NFOUND;
        return -1;
    }
    *status = VI_SUCCESS;
    return fd;
}

// Sets done on failure too, so the caller knows how much went out: if 6000 of 10000 bytes are
// accepted before the deadline, it gets 6000 with VI_ERROR_TMO. Writing is tried first, and
// waitFor is entered only when the descriptor takes nothing.
ViStatus writeAll(int fd, const ViByte *buf, ViUInt32 count, ViUInt32 *done,
                  Clock::time_point deadline, const AbortSignal *abort)
{
    ViUInt32 sent = 0;
    ViStatus status = VI_SUCCESS;
    while (sent < count) {
        // Checked before each write, because a descriptor that keeps accepting data would not
        // reach the check inside waitFor.
        if (abort && abort->raised()) {
            status = VI_ERROR_ABORT;
            break;
        }
        const ssize_t n = ::write(fd, buf + sent, count - sent);
        if (n > 0) {
            sent += ViUInt32(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            status = (errno == EPIPE || errno == ECONNRESET || errno == EIO) ? VI_ERROR_CONN_LOST
                                                                             : VI_ERROR_IO;
            break;
        }
        const WaitResult r = waitFor(fd, POLLOUT, deadline, abort);
        if (r == WaitResult::TimedOut) {
            status = VI_ERROR_TMO;
            break;
        }
        if (r == WaitResult::Aborted) {
            status = VI_ERROR_ABORT;
            break;
        }
        if (r == WaitResult::Failed) {
            status = VI_ERROR_IO;
            break;
        }
    }
    *done = sent;
    return status;
}

LineStream::~LineStream()
{
    if (fd >= 0)
        ::close(fd);
}

ViStatus LineStream::write(const ViByte *buf, ViUInt32 count, ViUInt32 *done,
                           ViUInt32 timeoutMs)
{
    return writeAll(fd, buf, count, done, deadlineAfter(timeoutMs), &aborted);
}

// Ends with VI_SUCCESS at the termination character, with VI_SUCCESS_MAX_CNT at count bytes, or
// with an error and whatever had arrived. When the termination character is disabled, a short
// message does not end the read: asking for 100 bytes when 20 come waits for the deadline and
// returns 20 with VI_ERROR_TMO.
ViStatus LineStream::read(ViByte *buf, ViUInt32 count, ViUInt32 *got, ViUInt32 timeoutMs)
{
    *got = 0;
    const Clock::time_point deadline = deadlineAfter(timeoutMs);
    for (;;) {
        // Deliver from what has arrived: a whole message, or `count` bytes of one.
        if (termCharEnabled) {
            const size_t end = pending.find(char(termChar));
            // The terminator is delivered and must fit. At index 4 it completes a read of 5 bytes;
            // a read of 4 takes the bytes before it and leaves the terminator for the next call.
            if (end != std::string::npos && end < count) {
                std::memcpy(buf, pending.data(), end + 1);
                *got = ViUInt32(end + 1);
                pending.erase(0, end + 1);
                return VI_SUCCESS;
            }
        }
        if (count > 0 && pending.size() >= count) {
            std::memcpy(buf, pending.data(), count);
            *got = count;
            pending.erase(0, count);
            return VI_SUCCESS_MAX_CNT;
        }
        if (count == 0)
            return VI_SUCCESS_MAX_CNT;

        // One deadline for the whole read: bytes that trickle in do not extend it.
        const WaitResult r = waitFor(fd, POLLIN, deadline, &aborted);
        ViStatus failure = VI_SUCCESS;
        if (r == WaitResult::TimedOut)
            failure = VI_ERROR_TMO;
        else if (r == WaitResult::Aborted)
            failure = VI_ERROR_ABORT;
        else if (r == WaitResult::Failed)
            failure = VI_ERROR_IO;
        else {
            char chunk[4096];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) {
                // A chunk can hold more than was asked for or several messages. The surplus stays
                // in pending, and the next read looks there before it waits.
                pending.append(chunk, size_t(n));
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            // End of stream, or a hang-up (a pseudo-terminal whose other side closed).
            failure = VI_ERROR_CONN_LOST;
        }
        // Hand over what came of an unfinished message, as VISA does on a time-out.
        const size_t n = std::min<size_t>(pending.size(), count);
        std::memcpy(buf, pending.data(), n);
        *got = ViUInt32(n);
        // Bytes handed over with an error are removed as well, so the next read does not deliver
        // them twice.
        pending.erase(0, n);
        return failure;
    }
}

// Empties pending first and then what the system has buffered. Polling with 0 means it does not
// wait, so bytes still on their way can turn up in a later read.
ViStatus LineStream::discardInput()
{
    pending.clear();
    // A peer that keeps sending cannot hold the clear: it takes at most this much.
    constexpr size_t limit = 1 << 20;
    size_t dropped = 0;
    while (dropped < limit) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || !(p.revents & POLLIN))
            return VI_SUCCESS; // nothing more, or a hang-up the next transfer will report
        char chunk[4096];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return VI_SUCCESS;
        dropped += size_t(n);
    }
    return VI_SUCCESS;
}

} // namespace zvisa
