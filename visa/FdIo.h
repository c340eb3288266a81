#pragma once

#include "VisaBackend.h"
#include "visa.h"

#include <atomic>
#include <chrono>
#include <string>
#include <sys/socket.h>

// POSIX helpers shared by the socket and serial backends. Every call is bounded by the
// time-out it is given.
namespace zvisa {

using Clock = std::chrono::steady_clock;

// A flag that another thread raises to end the waits of a link at once: it also wakes a
// poll() that is already waiting (an eventfd polled next to the link's descriptor).
class AbortSignal
{
public:
    AbortSignal();
    ~AbortSignal();
    AbortSignal(const AbortSignal &) = delete;
    AbortSignal &operator=(const AbortSignal &) = delete;

    void raise();
    bool raised() const { return flag.load(); }
    int handle() const { return fd; }

private:
    int fd;
    std::atomic<bool> flag{false};
};

enum class WaitResult { Ready, TimedOut, Aborted, Failed };

// Waits until `fd` has one of `events` (or a hang-up or error, which the next read or write
// reports), the deadline passes or `abort` (may be null) is raised.
WaitResult waitFor(int fd, short events, Clock::time_point deadline, const AbortSignal *abort);

// A point in time `ms` from now; VI_TMO_INFINITE gives a point that never comes.
Clock::time_point deadlineAfter(ViUInt32 ms);

// Milliseconds left until `deadline` for poll(): 0 when past, -1 for no limit.
int pollTimeout(Clock::time_point deadline);

// Resolves `host` (a name or a numeric address) within the time left; false on failure.
bool resolveHost(const std::string &host, Clock::time_point deadline, sockaddr_storage *addr,
                 socklen_t *len);

// A connected TCP socket to `addr` with `port`, or -1 (connection refused, unreachable or
// not within the deadline). The socket is left non-blocking.
int connectTcp(const sockaddr_storage &addr, socklen_t len, unsigned short port,
               Clock::time_point deadline, ViStatus *status);

// Writes every byte before the deadline; the status says why it stopped.
ViStatus writeAll(int fd, const ViByte *buf, ViUInt32 count, ViUInt32 *done,
                  Clock::time_point deadline, const AbortSignal *abort = nullptr);

// A byte stream whose messages end at a line feed (serial lines and raw sockets).
class LineStream
{
public:
    explicit LineStream(int fd) : fd(fd) {}
    ~LineStream();
    LineStream(const LineStream &) = delete;
    LineStream &operator=(const LineStream &) = delete;

    int handle() const { return fd; }

    // VI_SUCCESS: a whole message up to and including the line feed (or the terminator set
    // with setTermChar); VI_SUCCESS_MAX_CNT: `count` bytes came first (the rest stays for
    // the next read); VI_ERROR_TMO: the message did not end in time (what came is returned);
    // VI_ERROR_CONN_LOST: the peer went away.
    ViStatus read(ViByte *buf, ViUInt32 count, ViUInt32 *got, ViUInt32 timeoutMs);
    ViStatus write(const ViByte *buf, ViUInt32 count, ViUInt32 *done, ViUInt32 timeoutMs);
    // Drops what has arrived and was not read yet: the buffered part and what the system
    // holds now. A reply still on its way is not waited for.
    ViStatus discardInput();

    // Ends a running read or write and every later one (VI_ERROR_ABORT); any thread.
    void abort() { aborted.raise(); }

    void setTermChar(unsigned char c) { termChar = c; }
    void setTermCharEnabled(bool on) { termCharEnabled = on; }

private:
    int fd;
    AbortSignal aborted;
    std::string pending;
    unsigned char termChar = '\n';
    bool termCharEnabled = true;
};

// An instrument whose messages are lines on a byte stream (raw sockets, serial lines); the
// links add their own attributes on top of the termination character ones.
class LineInstrument : public Instrument
{
public:
    explicit LineInstrument(int fd) : stream(fd) {}

    ViStatus read(ViByte *buf, ViUInt32 count, ViUInt32 *got, ViUInt32 timeoutMs) override
    {
        return stream.read(buf, count, got, timeoutMs);
    }
    ViStatus write(const ViByte *buf, ViUInt32 count, ViUInt32 *done, ViUInt32 timeoutMs) override
    {
        return stream.write(buf, count, done, timeoutMs);
    }
    void abort() override { stream.abort(); }
    ViStatus clear(ViUInt32) override { return stream.discardInput(); }
    ViStatus setAttribute(ViAttr attr, ViAttrState value) override
    {
        switch (attr) {
        case VI_ATTR_TERMCHAR:
            stream.setTermChar(static_cast<unsigned char>(value));
            return VI_SUCCESS;
        case VI_ATTR_TERMCHAR_EN:
            stream.setTermCharEnabled(value != 0);
            return VI_SUCCESS;
        default:
            return VI_ERROR_NSUP_ATTR;
        }
    }

protected:
    LineStream stream;
};

} // namespace zvisa
