/*
 * Runs a small TCP server on loopback that answers VXI-11 calls and raw text lines, and spoils
 * chosen answers on demand. One thread accepts on three listeners and gives each connection a
 * worker, which reads a request, builds the proper reply and sends it either as it is or through
 * deliver, which distorts it. Tests choose faults and read counters from their own thread, so the
 * fault settings, counters, connection list and stop flag share one mutex. Blocking steps wake at
 * short intervals or on a signal to look at the stop flag, which lets the destructor join every
 * thread.
 */
#include "HostilePeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr uint32_t pmapProg = 100000;
constexpr uint32_t getPortProc = 3;
constexpr uint32_t createLinkProc = 10;
constexpr uint32_t writeProc = 11;
constexpr uint32_t readProc = 12;
constexpr uint32_t hugeLength = 0x7ff00000U;
// How much of an announced huge reply is actually sent: enough that a client which takes it
// in shows it in its resident memory, little enough to stay cheap when it does.
constexpr uint64_t floodLimit = 256ULL << 20;

// Returns the listening descriptor, or -1 with nothing left open. Port 0 lets the kernel choose,
// so the real number is read back with getsockname; `bound` is written only on success.
int listenOn(unsigned short port, unsigned short *bound)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(fd, 8) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *bound = ntohs(addr.sin_port);
    return fd;
}

void putWord(std::string *s, uint32_t w)
{
    const uint32_t n = htonl(w);
    s->append(reinterpret_cast<const char *>(&n), 4);
}

// A word past the end reads as 0, so a truncated call yields zeros instead of an out-of-range
// read. Word 3, for example, needs at least 16 bytes.
uint32_t wordAt(const std::string &s, size_t i)
{
    uint32_t n = 0;
    if (s.size() >= 4 * (i + 1))
        std::memcpy(&n, s.data() + 4 * i, 4);
    return ntohl(n);
}

// An accepted reply to `xid` with `results`, as one record with its mark.
std::string replyRecord(uint32_t xid, const std::string &results)
{
    std::string body;
    putWord(&body, xid);
    putWord(&body, 1); // REPLY
    putWord(&body, 0); // accepted
    putWord(&body, 0); // verifier: none
    putWord(&body, 0);
    putWord(&body, 0); // SUCCESS
    body += results;
    std::string record;
    // The top bit marks the last fragment and the other 31 bits give the length without the mark.
    // A portmapper answer has 24 header bytes and 4 of result, so its mark is 0x8000001C.
    putWord(&record, 0x80000000U | uint32_t(body.size()));
    return record + body;
}

} // namespace

// Gives -1 when the status file cannot be opened or has no such line.
long peakResidentKb()
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    }
    std::fclose(f);
    return kb;
}

HostilePeer::HostilePeer()
{
    unsigned short pm = 0;
    const int portmapper = listenOn(111, &pm);
    const int core = listenOn(0, &corePort);
    const int raw = listenOn(0, &rawListenPort);
    // The order matters: acceptLoop uses index 0 as portmapper, 1 as core channel and 2 as raw
    // socket. Failed listeners stay in as -1 and the destructor skips them.
    listeners = {portmapper, core, raw};
    ok = portmapper >= 0 && core >= 0 && raw >= 0 && ::pipe2(wake, O_CLOEXEC) == 0;
    if (ok)
        acceptor = std::thread([this] { acceptLoop(); });
}

HostilePeer::~HostilePeer()
{
    {
        // Setting the flag and walking the list under one lock leaves no gap: a connection is
        // either listed and shut down here, or acceptLoop sees the flag and closes it. The
        // descriptors are only shut down, because each worker closes its own.
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        for (int fd : connections)
            ::shutdown(fd, SHUT_RDWR);
    }
    stopped.notify_all();
    if (wake[1] >= 0)
        (void)!::write(wake[1], "x", 1);
    // The acceptor goes first because it alone adds to `workers`; after this join the vector no
    // longer changes. The mutex must not be held here, since the workers need it to finish.
    if (acceptor.joinable())
        acceptor.join();
    for (std::thread &t : workers)
        t.join();
    for (int fd : listeners)
        if (fd >= 0)
            ::close(fd);
    for (int fd : wake)
        if (fd >= 0)
            ::close(fd);
}

// Only one stage is faulty at a time, so a second call replaces the first, and Stage::None turns
// the fault off. Open connections pick the change up at their next call; a delivery already
// running keeps its old fault.
void HostilePeer::setFault(Stage stage, Fault fault)
{
    std::lock_guard<std::mutex> lock(mutex);
    faultyStage = stage;
    stageFault = fault;
}

void HostilePeer::setRawFault(Fault fault)
{
    std::lock_guard<std::mutex> lock(mutex);
    rawFault = fault;
    rawFaulty = true;
}

int HostilePeer::callsSeen(Stage stage) const
{
    std::lock_guard<std::mutex> lock(mutex);
    // Slot 0 counts raw lines and also the RPC calls for which serveRpc sets no stage.
    return seen[int(stage)];
}

void HostilePeer::acceptLoop()
{
    for (;;) {
        pollfd p[4] = {{listeners[0], POLLIN, 0},
                       {listeners[1], POLLIN, 0},
                       {listeners[2], POLLIN, 0},
                       {wake[0], POLLIN, 0}};
        if (::poll(p, 4, -1) < 0 && errno != EINTR)
            return;
        // Looked at before the listeners, so that no waiting connection is accepted once the
        // destructor has written to the pipe.
        if (p[3].revents)
            return;
        for (int i = 0; i < 3; ++i) {
            if (!p[i].revents)
                continue;
            const int fd = ::accept4(listeners[i], nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) {
                ::close(fd);
                return;
            }
            connections.push_back(fd);
            workers.emplace_back([this, fd, i] {
                if (i == 2)
                    serveRaw(fd);
                else
                    serveRpc(fd, i == 0);
                // The slot is cleared and the descriptor closed under the same lock. Otherwise the
                // destructor could shut down a number the kernel had already given to something
                // else.
                std::lock_guard<std::mutex> lock(mutex);
                for (int &c : connections)
                    if (c == fd)
                        c = -1;
                ::close(fd);
            });
        }
    }
}

// True when the whole time passed, false as soon as the peer is stopping. The mutex is released
// during the wait.
bool HostilePeer::pause(int ms)
{
    std::unique_lock<std::mutex> lock(mutex);
    return !stopped.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
}

bool HostilePeer::sendAll(int fd, const char *data, size_t len)
{
    while (len > 0) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping)
                return false;
        }
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, 100);
        if (r < 0 && errno != EINTR)
            return false;
        if (r <= 0)
            continue;
        // Poll only promises room for some bytes, so a blocking send of a large block could hang
        // on a client that does not read, and the stop flag would go unseen. MSG_NOSIGNAL turns a
        // closed connection into an error instead of a SIGPIPE.
        const ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        data += n;
        len -= size_t(n);
    }
    return true;
}

bool HostilePeer::readExactly(int fd, size_t n, std::string *out)
{
    while (n > 0) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, 100);
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping)
                return false;
        }
        if (r <= 0)
            continue;
        char buf[4096];
        // Asks for no more than is still missing, so the bytes of the next fragment or call stay
        // in the socket.
        const ssize_t got = ::recv(fd, buf, std::min(sizeof buf, n), 0);
        if (got <= 0)
            return false;
        out->append(buf, size_t(got));
        n -= size_t(got);
    }
    return true;
}

bool HostilePeer::readRecord(int fd, std::string *record)
{
    record->clear();
    for (;;) {
        std::string head;
        if (!readExactly(fd, 4, &head))
            return false;
        const uint32_t mark = wordAt(head, 0);
        // The limit of 16 MiB holds for each fragment and is checked before any of it is read.
        // readExactly appends, which is how the fragments join up in `record`.
        if ((mark & 0x7FFFFFFFU) > (1U << 24) || !readExactly(fd, mark & 0x7FFFFFFFU, record))
            return false;
        if (mark & 0x80000000U)
            return true;
    }
}

// True means the caller may go on to the next call on this connection, which happens only after a
// completed Drip. The other faults end in false, and the worker then closes the connection.
bool HostilePeer::deliver(int fd, const std::string &reply, Fault fault, bool rpc)
{
    static const std::string zeros(65536, '\0');
    switch (fault) {
    case Fault::HugeLength:
    case Fault::HugeRecord: {
        std::string head;
        if (!rpc) {
            head = reply;
        } else if (fault == Fault::HugeRecord) {
            // The mark announces a record of nearly 2 GB; what follows starts a proper reply.
            putWord(&head, 0x80000000U | hugeLength);
            head += reply.substr(4);
        } else {
            // The proper read reply up to its data, whose length says nearly 2 GB.
            const std::string body = reply.substr(4, 6 * 4 + 2 * 4);
            // `body` is 32 bytes: six header words, the error and the end reason. The mark thus
            // announces 32 + 4 + 0x7ff00000 = 0x7ff00024 bytes, which still leaves the top bit
            // free for the last-fragment flag.
            putWord(&head, 0x80000000U | uint32_t(body.size() + 4 + hugeLength));
            head += body;
            putWord(&head, hugeLength);
        }
        if (!sendAll(fd, head.data(), head.size()))
            return false;
        // Takes 4096 rounds of 64 KiB, unless the client hangs up or the peer stops first.
        for (uint64_t sent = 0; sent < floodLimit; sent += zeros.size()) {
            if (!sendAll(fd, zeros.data(), zeros.size()))
                return false;
            flooded += zeros.size();
        }
        // Holds the connection open and silent, so that the client meets a stall and not an end of
        // file.
        while (pause(100)) {
        }
        return false;
    }
    case Fault::Drip:
    case Fault::DripForever: {
        std::string bytes = reply;
        std::string more = "0"; // what keeps a reply dripping for ever coming
        if (fault == Fault::DripForever && rpc) {
            // The reply as a fragment that is not the last, followed by more such fragments.
            bytes = std::string();
            // Without the top bit this mark promises another fragment. Each later one is 20 bytes,
            // a mark of 16 and 16 zeros, so the client keeps getting valid fragments but never a
            // whole record.
            putWord(&bytes, uint32_t(reply.size() - 4));
            bytes += reply.substr(4);
            more = std::string();
            putWord(&more, 16);
            more.append(16, '\0');
        } else if (fault == Fault::DripForever) {
            // No newline ever follows; each round adds another "0", so the number just grows
            // longer.
            bytes = "+1.000000000";
        }
        for (size_t i = 0;; ++i) {
            if (i >= bytes.size()) {
                if (fault == Fault::Drip)
                    return true;
                bytes += more;
            }
            // The pause follows every byte, the last one too: the 39 bytes of the raw reading take
            // about 11.7 seconds.
            if (!sendAll(fd, bytes.data() + i, 1) || !pause(300))
                return false;
        }
    }
    case Fault::Endless: {
        std::string start;
        if (rpc) {
            // The first fragment holds the proper reply padded with zeros to 4096 bytes, so its
            // header parses well before the endless blocks follow.
            putWord(&start, 4096);
            start += reply.substr(4);
            start.resize(4 + 4096, '\0');
        }
        std::string block;
        if (rpc)
            putWord(&block, uint32_t(zeros.size() - 4)); // never the last fragment
        block.resize(zeros.size(), 'x');
        if (!sendAll(fd, start.data(), start.size()))
            return false;
        while (sendAll(fd, block.data(), block.size()))
            flooded += block.size();
        return false;
    }
    case Fault::Garbage: {
        // The fixed seed gives the same 64 bytes on every run, so a failure can be repeated.
        std::mt19937 random(12345);
        std::string noise(64, '\0');
        for (char &c : noise)
            c = char(random() & 0xFF);
        if (!sendAll(fd, noise.data(), noise.size()))
            return false;
        while (pause(100)) {
        }
        return false;
    }
    case Fault::CloseMidReply:
        sendAll(fd, reply.data(), reply.size() / 2);
        return false;
    case Fault::WrongXid: {
        // Raw replies carry no transaction id to falsify, so an endless reply stands in.
        if (!rpc)
            return deliver(fd, reply, Fault::Endless, false);
        std::string other = reply;
        for (uint32_t n = 1;; ++n) {
            // Word 0 of the record is the mark and word 1 the id, hence byte offset 4 below. A
            // call with id 7 gets replies for 8, 9, 10 and so on.
            const uint32_t xid = htonl(wordAt(reply, 1) + n);
            std::memcpy(&other[4], &xid, 4);
            if (!sendAll(fd, other.data(), other.size()) || !pause(20))
                return false;
            flooded += other.size();
        }
    }
    }
    return false;
}

void HostilePeer::serveRpc(int fd, bool portmapper)
{
    std::string call;
    while (readRecord(fd, &call)) {
        const uint32_t xid = wordAt(call, 0);
        const uint32_t prog = wordAt(call, 3);
        const uint32_t proc = wordAt(call, 5);
        // Arguments follow the call header and the two empty authentication fields.
        const size_t args = 10;
        std::string results;
        Stage stage = Stage::None;
        if (portmapper || prog == pmapProg) {
            stage = Stage::Portmapper;
            // The core port is given whichever program was asked for; other portmapper procedures
            // get 0.
            putWord(&results, proc == getPortProc ? corePort : 0);
        } else if (proc == createLinkProc) {
            stage = Stage::CreateLink;
            putWord(&results, 0);    // error
            putWord(&results, 1);    // link id
            putWord(&results, 0);    // abort port
            putWord(&results, 4096); // largest write
        } else if (proc == writeProc) {
            stage = Stage::Write;
            putWord(&results, 0);
            // Four words (link, two time-outs, flags) come before the data, so this is the data's
            // length.
            putWord(&results, wordAt(call, args + 4)); // all the data was taken
        } else if (proc == readProc) {
            stage = Stage::Read;
            static const char reading[] = "+1.00000E+00\n";
            const uint32_t n = sizeof reading - 1;
            putWord(&results, 0); // error
            putWord(&results, 4); // END
            putWord(&results, n);
            results.append(reading, n);
            // XDR pads to whole words: the 13 bytes of the reading get 3 zeros. The outer
            // remainder keeps a length already divisible by 4 from gaining 4 more.
            results.append((4 - n % 4) % 4, '\0');
        } else {
            putWord(&results, 0); // destroy_link and the rest: no error
        }
        Fault fault;
        bool faulty;
        {
            // The settings are copied out so that the reply goes out without the lock; sendAll and
            // pause take the same mutex and would deadlock.
            std::lock_guard<std::mutex> lock(mutex);
            ++seen[int(stage)];
            faulty = stage != Stage::None && stage == faultyStage;
            fault = stageFault;
        }
        const std::string reply = replyRecord(xid, results);
        if (!faulty) {
            if (!sendAll(fd, reply.data(), reply.size()))
                return;
        } else if (!deliver(fd, reply, fault, true)) {
            return;
        }
    }
}

void HostilePeer::serveRaw(int fd)
{
    std::string line;
    for (;;) {
        char c;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, 100);
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping)
                return;
        }
        if (r <= 0)
            continue;
        if (::recv(fd, &c, 1, 0) != 1)
            return;
        // Only the newline counts. What the line says is ignored, so even an empty one gets a
        // reading.
        if (c != '\n')
            continue;
        Fault fault;
        bool faulty;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++seen[int(Stage::None)];
            faulty = rawFaulty;
            fault = rawFault;
        }
        // Long enough that dripping it takes many times any time-out used against it.
        static const std::string reading = "+1.00000E+00,+1.00000E+00,+1.00000E+00\n";
        if (!faulty) {
            if (!sendAll(fd, reading.data(), reading.size()))
                return;
        } else if (!deliver(fd, reading, fault, false)) {
            return;
        }
    }
}
