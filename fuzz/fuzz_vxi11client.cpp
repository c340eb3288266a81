// The VXI-11 client's reply decoding, through the real VISA calls against a fake peer that
// answers each call with bytes from the input. The process moves into a network namespace of
// its own, where the peer serves both the portmapper port and the core channel on loopback.
//
// The calls: portmapper look-up, create_link, a write, two reads, a device clear,
// destroy_link. Input: replies of three parts each: a mode byte, a 16-bit length, that many body bytes.
// Mode bits 0-1: 0 a well-formed accepted reply around the body, 1 the same but with the
// record mark taken from the body's first four bytes, 2 the body as raw bytes, 3 a
// well-formed reply with another transaction id. Bit 2: hang up after sending it.
// A portmapper answer whose port is 0 is replaced with the core channel's port.
#include "FuzzCheck.h"
#include "PrivateNetwork.h"

#include "visa.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int pmListen = -1;
int coreListen = -1;
unsigned short corePort = 0;

struct Chunk
{
    unsigned mode;
    std::string body;
};

int listenOn(unsigned short port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
        std::perror("fuzz_vxi11client: listen");
        std::exit(1);
    }
    return fd;
}

void putU32(std::string &out, uint32_t v)
{
    const uint32_t be = htonl(v);
    out.append(reinterpret_cast<const char *>(&be), 4);
}

// Reads whole bytes within `ms`; false on end of stream, an error or the time running out.
bool readFully(int fd, char *buf, size_t n, int ms)
{
    size_t have = 0;
    while (have < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return false;
        const ssize_t r = ::read(fd, buf + have, n - have);
        if (r <= 0)
            return false;
        have += size_t(r);
    }
    return true;
}

enum class CallRead { Call, Quiet, Gone };

// One record-marked call from the client; its transaction id in `xid`.
CallRead readCall(int fd, uint32_t *xid)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0)
        return CallRead::Quiet;
    std::string record;
    for (;;) {
        uint32_t mark = 0;
        if (!readFully(fd, reinterpret_cast<char *>(&mark), 4, 500))
            return CallRead::Gone;
        mark = ntohl(mark);
        const uint32_t len = mark & 0x7fffffffu;
        if (len > 65536 || record.size() + len > 65536)
            return CallRead::Gone;
        std::string frag(len, '\0');
        if (len && !readFully(fd, &frag[0], len, 500))
            return CallRead::Gone;
        record += frag;
        if (mark & 0x80000000u)
            break;
    }
    if (record.size() < 4)
        return CallRead::Gone;
    uint32_t be;
    std::memcpy(&be, record.data(), 4);
    *xid = ntohl(be);
    return CallRead::Call;
}

void sendAll(int fd, const std::string &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t w = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (w <= 0)
            return;
        sent += size_t(w);
    }
}

std::string replyFor(const Chunk &c, uint32_t xid, bool portmapper)
{
    std::string body = c.body;
    const unsigned kind = c.mode & 3;
    if (kind == 2)
        return body;
    if (portmapper && kind == 0 && body.size() >= 4
        && body.compare(0, 4, std::string(4, '\0')) == 0) {
        std::string port;
        putU32(port, corePort);
        body.replace(0, 4, port);
    }
    std::string msg;
    putU32(msg, kind == 3 ? xid + 1 : xid);
    putU32(msg, 1); // reply
    putU32(msg, 0); // accepted
    putU32(msg, 0); // verifier AUTH_NONE
    putU32(msg, 0);
    putU32(msg, 0); // success
    std::string out;
    if (kind == 1) {
        std::string mark = body.substr(0, 4);
        mark.resize(4, '\0');
        out = mark + msg + (body.size() > 4 ? body.substr(4) : std::string());
    } else {
        msg += body;
        putU32(out, 0x80000000u | uint32_t(msg.size()));
        out += msg;
    }
    return out;
}

// Serves one connection until the client hangs up or the replies run out.
void serve(int fd, bool portmapper, const std::vector<Chunk> &chunks, size_t *next)
{
    uint32_t xid = 0;
    for (;;) {
        const CallRead r = readCall(fd, &xid);
        if (r == CallRead::Gone || *next >= chunks.size())
            break;
        // Quiet: the client waits for more of the last answer; give it the next one.
        const Chunk &c = chunks[(*next)++];
        sendAll(fd, replyFor(c, xid, portmapper));
        if (c.mode & 4)
            break;
    }
    ::close(fd);
}

void peer(const std::vector<Chunk> &chunks, int stopFd)
{
    size_t next = 0;
    for (;;) {
        pollfd p[3] = {{pmListen, POLLIN, 0}, {coreListen, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(p, 3, 5000) <= 0 || (p[2].revents & POLLIN))
            return;
        for (int i = 0; i < 2; ++i) {
            if (p[i].revents & POLLIN) {
                const int fd
                    = ::accept4(i == 0 ? pmListen : coreListen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0)
                    serve(fd, i == 0, chunks, &next);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!enterPrivateNetwork()) {
        std::fprintf(stderr, "fuzz_vxi11client: no private network namespace allowed here\n");
        std::exit(1);
    }
    std::signal(SIGPIPE, SIG_IGN);
    pmListen = listenOn(111);
    coreListen = listenOn(0);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(coreListen, reinterpret_cast<sockaddr *>(&a), &len);
    corePort = ntohs(a.sin_port);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    std::vector<Chunk> chunks;
    while (!in.atEnd()) {
        Chunk c;
        c.mode = in.byte();
        size_t n = 0;
        const char *p = in.take(in.u16(), &n);
        c.body.assign(p, n);
        chunks.push_back(std::move(c));
    }
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0)
        return 0;
    std::thread server(peer, std::cref(chunks), stop[0]);

    ViSession rm = 0;
    ViSession vi = 0;
    FUZZ_CHECK(viOpenDefaultRM(&rm) == VI_SUCCESS);
    if (viOpen(rm, "TCPIP0::127.0.0.1::INSTR", 0, 1000, &vi) >= VI_SUCCESS) {
        viSetAttribute(vi, VI_ATTR_TMO_VALUE, 300);
        ViUInt32 done = 0;
        const ViStatus w = viWrite(vi, reinterpret_cast<ViConstBuf>("READ?\n"), 6, &done);
        FUZZ_CHECK(done <= 6);
        if (w >= VI_SUCCESS)
            FUZZ_CHECK(done == 6);
        for (int i = 0; i < 2; ++i) {
            // A guard after the buffer shows a write past what was asked for.
            unsigned char buf[64 + 8];
            std::memset(buf, 0xA5, sizeof buf);
            ViUInt32 got = 12345;
            viRead(vi, buf, 64, &got);
            FUZZ_CHECK(got <= 64);
            for (size_t k = 64; k < sizeof buf; ++k)
                FUZZ_CHECK(buf[k] == 0xA5);
        }
        viClear(vi);
        viClose(vi);
    }
    viClose(rm);

    const char c = 1;
    (void)!::write(stop[1], &c, 1);
    server.join();
    ::close(stop[0]);
    ::close(stop[1]);
    return 0;
}
