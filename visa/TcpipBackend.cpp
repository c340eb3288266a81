#include "FdIo.h"
#include "VisaBackend.h"

#include <vxi11.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <rpc/pmap_prot.h>
#include <unistd.h>
#include <vector>

namespace zvisa {
namespace {

// How much longer a VXI-11 call waits than the instrument's own I/O time-out, so that the
// instrument's time-out reply arrives before we give up on the call.
constexpr ViUInt32 rpcMarginMs = 1000;
constexpr unsigned short portmapperPort = 111;

struct TcpipAddress
{
    std::string host;
    std::string deviceName = "inst0"; // INSTR
    unsigned short port = 0;          // SOCKET
    bool socket = false;
};

bool equalsNoCase(const std::string &a, const char *b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return true;
}

// TCPIP[board]::host[::device]::INSTR and TCPIP[board]::host::port::SOCKET.
bool parseTcpip(const std::string &resource, TcpipAddress *out)
{
    const std::vector<std::string> parts = splitResource(resource);
    if (parts.size() < 3 || parts.size() > 4)
        return false;
    const std::string &head = parts[0];
    if (head.size() < 5 || !equalsNoCase(head.substr(0, 5), "TCPIP"))
        return false;
    for (size_t i = 5; i < head.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(head[i])))
            return false;
    out->host = parts[1];
    if (out->host.empty())
        return false;
    const std::string &kind = parts.back();
    if (equalsNoCase(kind, "INSTR")) {
        if (parts.size() == 4) {
            if (parts[2].empty())
                return false;
            out->deviceName = parts[2];
        }
        return true;
    }
    if (equalsNoCase(kind, "SOCKET") && parts.size() == 4) {
        const std::string &port = parts[2];
        if (port.empty() || port.size() > 5)
            return false;
        unsigned long value = 0;
        for (char c : port) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
            value = value * 10 + unsigned(c - '0');
        }
        if (value == 0 || value > 65535)
            return false;
        out->port = static_cast<unsigned short>(value);
        out->socket = true;
        return true;
    }
    return false;
}

// Milliseconds left until `deadline`, as VXI-11 wants them (no limit: the largest value).
ViUInt32 msLeft(Clock::time_point deadline)
{
    const int left = pollTimeout(deadline);
    return left < 0 ? 0x7FFFFFFFU : ViUInt32(left);
}

// `t` moved later by `ms`, without passing the point that never comes.
Clock::time_point later(Clock::time_point t, ViUInt32 ms)
{
    if (t == Clock::time_point::max() || t > Clock::time_point::max() - std::chrono::milliseconds(ms))
        return Clock::time_point::max();
    return t + std::chrono::milliseconds(ms);
}

// Largest reply record we take for a call without data: the reply header with the largest
// verifier ONC RPC allows (400 bytes) and a few words of results.
constexpr size_t replyOverhead = 512;

// Device_ReadResp decoded into the caller's buffer: the data may be at most `room` bytes,
// so that a peer cannot make us allocate or copy more than was asked for.
struct BoundedReadResp
{
    Device_ErrorCode error = 0;
    long reason = 0;
    char *data = nullptr;
    u_int length = 0;
    u_int room = 0;
};

bool xdrBoundedReadResp(XDR *xdrs, BoundedReadResp *r)
{
    return xdr_Device_ErrorCode(xdrs, &r->error) && xdr_long(xdrs, &r->reason)
           && xdr_bytes(xdrs, &r->data, &r->length, r->room);
}

// Encoders and decoders are called directly with their own types (never through the
// variadic xdrproc_t).
using XdrStep = std::function<bool(XDR *)>;

// A small ONC RPC client on one TCP connection (record marking, AUTH_NONE). Unlike a
// general RPC library it gives each call one deadline that no sending pattern of the peer
// can extend, takes no reply record larger than the call allows, skips replies to earlier
// calls, and can be aborted from another thread.
class RpcChannel
{
public:
    enum class Result { Ok, TimedOut, Lost, BadReply, Aborted };

    RpcChannel(int fd, u_int prog, u_int vers) : fd(fd), prog(prog), vers(vers)
    {
        static std::atomic<u_int> seed{u_int(Clock::now().time_since_epoch().count())};
        xid = seed.fetch_add(0x10000);
    }
    ~RpcChannel() { ::close(fd); }
    RpcChannel(const RpcChannel &) = delete;
    RpcChannel &operator=(const RpcChannel &) = delete;

    int handle() const { return fd; }
    // False once the connection is lost, out of step or aborted: no call can succeed.
    bool usable() const { return !broken && !aborted.raised(); }

    void abort()
    {
        aborted.raise();
        ::shutdown(fd, SHUT_RDWR);
    }

    // Calls `proc` with the arguments `encode` writes and hands the result to `decode`, from
    // a reply record of at most `maxRecord` bytes, all before `deadline`. `argBytes` is a
    // guess of the encoded size of the arguments.
    Result call(u_int proc, size_t argBytes, const XdrStep &encode, const XdrStep &decode,
                size_t maxRecord, Clock::time_point deadline)
    {
        if (aborted.raised())
            return Result::Aborted;
        if (broken)
            return Result::Lost;
        const u_int id = ++xid;
        if (!send(id, proc, argBytes, encode, deadline))
            return failure;
        largestRecord = std::max(largestRecord, maxRecord);
        for (;;) {
            std::vector<char> record;
            if (!receiveRecord(deadline, &record))
                return failure;
            XDR x;
            xdrmem_create(&x, record.data(), u_int(record.size()), XDR_DECODE);
            u_int replyXid = 0;
            u_int type = 0;
            if (!xdr_u_int(&x, &replyXid) || !xdr_u_int(&x, &type) || type != 1 /* REPLY */)
                return Result::BadReply;
            if (replyXid != id)
                continue; // the late answer to a call given up on earlier
            u_int replyStat = 0;
            u_int verfFlavor = 0;
            u_int verfLength = 0;
            u_int acceptStat = 0;
            if (!xdr_u_int(&x, &replyStat) || replyStat != 0 /* MSG_ACCEPTED */
                || !xdr_u_int(&x, &verfFlavor) || !xdr_u_int(&x, &verfLength)
                || verfLength > 400 || !skipOpaque(&x, verfLength) || !xdr_u_int(&x, &acceptStat)
                || acceptStat != 0 /* SUCCESS */)
                return Result::BadReply;
            if (!decode(&x))
                return Result::BadReply;
            return Result::Ok;
        }
    }

private:
    static bool skipOpaque(XDR *x, u_int length)
    {
        char scrap[400];
        return length == 0 || xdr_opaque(x, scrap, length);
    }

    bool send(u_int id, u_int proc, size_t argBytes, const XdrStep &encode,
              Clock::time_point deadline)
    {
        std::vector<char> buf;
        u_int length = 0;
        for (size_t size = 4 + 40 + 64 + argBytes;; size *= 2) {
            if (size > (size_t(1) << 24)) {
                failure = Result::BadReply;
                return false;
            }
            buf.assign(size, 0);
            XDR x;
            xdrmem_create(&x, buf.data() + 4, u_int(buf.size() - 4), XDR_ENCODE);
            u_int header[10] = {id, 0 /* CALL */, 2 /* RPC version */, prog, vers, proc, 0, 0, 0, 0};
            bool ok = true;
            for (u_int &word : header)
                ok = ok && xdr_u_int(&x, &word);
            if (ok && encode(&x)) {
                length = xdr_getpos(&x);
                break;
            }
        }
        const uint32_t mark = htonl(0x80000000U | length);
        std::memcpy(buf.data(), &mark, 4);
        ViUInt32 done = 0;
        const ViStatus status = writeAll(fd, reinterpret_cast<const ViByte *>(buf.data()),
                                         ViUInt32(length + 4), &done, deadline, &aborted);
        if (status == VI_SUCCESS)
            return true;
        if (status == VI_ERROR_ABORT)
            failure = Result::Aborted;
        else if (status == VI_ERROR_TMO && done == 0)
            failure = Result::TimedOut;
        else {
            // Half a request on the wire: the stream is out of step for good.
            broken = true;
            failure = status == VI_ERROR_TMO ? Result::TimedOut : Result::Lost;
        }
        return false;
    }

    // Assembles the next whole record. A record cut off by the deadline is continued by the
    // next call (and then skipped by its transaction id), so the stream stays in step.
    bool receiveRecord(Clock::time_point deadline, std::vector<char> *out)
    {
        for (;;) {
            if (!inFragment) {
                if (!fill(4, deadline))
                    return false;
                uint32_t mark = 0;
                std::memcpy(&mark, in.data() + inStart, 4);
                inStart += 4;
                mark = ntohl(mark);
                lastFragment = (mark & 0x80000000U) != 0;
                fragmentLeft = mark & 0x7FFFFFFFU;
                inFragment = true;
                if (fragmentLeft > largestRecord || record.size() > largestRecord - fragmentLeft) {
                    // Larger than any reply we asked for: refuse it before taking it in.
                    broken = true;
                    ::shutdown(fd, SHUT_RDWR);
                    failure = Result::BadReply;
                    return false;
                }
            }
            const size_t take = std::min<size_t>(fragmentLeft, in.size() - inStart);
            record.insert(record.end(), in.begin() + long(inStart), in.begin() + long(inStart + take));
            inStart += take;
            fragmentLeft -= uint32_t(take);
            if (fragmentLeft > 0) {
                if (!fill(1, deadline))
                    return false;
                continue;
            }
            inFragment = false;
            if (lastFragment) {
                out->swap(record);
                record.clear();
                return true;
            }
        }
    }

    // Makes at least `want` unread bytes available before the deadline.
    bool fill(size_t want, Clock::time_point deadline)
    {
        if (inStart > 0 && inStart == in.size()) {
            in.clear();
            inStart = 0;
        }
        while (in.size() - inStart < want) {
            if (inStart > 0) {
                in.erase(in.begin(), in.begin() + long(inStart));
                inStart = 0;
            }
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                in.insert(in.end(), chunk, chunk + n);
                continue;
            }
            if (aborted.raised()) {
                failure = Result::Aborted;
                return false;
            }
            if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
                broken = true;
                failure = Result::Lost;
                return false;
            }
            if (errno == EINTR)
                continue;
            const WaitResult r = waitFor(fd, POLLIN, deadline, &aborted);
            if (r == WaitResult::Ready)
                continue;
            failure = r == WaitResult::Aborted  ? Result::Aborted
                      : r == WaitResult::TimedOut ? Result::TimedOut
                                                  : Result::Lost;
            if (r == WaitResult::Failed)
                broken = true;
            return false;
        }
        return true;
    }

    int fd;
    u_int prog;
    u_int vers;
    u_int xid = 0;
    AbortSignal aborted;
    std::atomic<bool> broken{false};
    Result failure = Result::Lost;
    size_t largestRecord = replyOverhead;

    // Receive state, kept across calls.
    std::vector<char> in;
    size_t inStart = 0;
    std::vector<char> record;
    bool inFragment = false;
    bool lastFragment = false;
    uint32_t fragmentLeft = 0;
};

ViStatus vxiError(long error)
{
    switch (error) {
    case VXI11_ERR_NONE:
        return VI_SUCCESS;
    case VXI11_ERR_IO_TIMEOUT:
        return VI_ERROR_TMO;
    case VXI11_ERR_LOCKED:
        return VI_ERROR_RSRC_LOCKED;
    case VXI11_ERR_INVALID_LINK:
        return VI_ERROR_CONN_LOST;
    default:
        return VI_ERROR_IO;
    }
}

ViStatus callFailure(RpcChannel::Result r)
{
    switch (r) {
    case RpcChannel::Result::Ok:
        return VI_SUCCESS;
    case RpcChannel::Result::TimedOut:
        return VI_ERROR_TMO;
    case RpcChannel::Result::Aborted:
        return VI_ERROR_ABORT;
    case RpcChannel::Result::BadReply:
        return VI_ERROR_IO;
    case RpcChannel::Result::Lost:
        break;
    }
    return VI_ERROR_CONN_LOST;
}

// Asks the portmapper on `host`:111 for the TCP port of the VXI-11 core channel.
ViStatus lookUpCorePort(const sockaddr_storage &addr, socklen_t len, Clock::time_point deadline,
                        unsigned short *port)
{
    ViStatus status = VI_SUCCESS;
    const int fd = connectTcp(addr, len, portmapperPort, deadline, &status);
    if (fd < 0)
        return status == VI_ERROR_TMO ? VI_ERROR_TMO : VI_ERROR_RSRC_NFOUND;
    RpcChannel portmapper(fd, PMAPPROG, PMAPVERS);
    pmap parms;
    parms.pm_prog = DEVICE_CORE;
    parms.pm_vers = DEVICE_CORE_VERSION;
    parms.pm_prot = IPPROTO_TCP;
    parms.pm_port = 0;
    u_long found = 0;
    const RpcChannel::Result r = portmapper.call(
        PMAPPROC_GETPORT, 16, [&](XDR *x) { return xdr_pmap(x, &parms) != 0; },
        [&](XDR *x) { return xdr_u_long(x, &found) != 0; }, replyOverhead, deadline);
    if (r != RpcChannel::Result::Ok)
        return r == RpcChannel::Result::TimedOut ? VI_ERROR_TMO : VI_ERROR_RSRC_NFOUND;
    if (found == 0 || found > 65535)
        return VI_ERROR_RSRC_NFOUND;
    *port = static_cast<unsigned short>(found);
    return VI_SUCCESS;
}

// A VXI-11 link: one core-channel connection and one device link on it.
class Vxi11Instrument : public Instrument
{
public:
    Vxi11Instrument(std::unique_ptr<RpcChannel> channel, Device_Link lid, ViUInt32 maxRecv)
        : channel(std::move(channel)), lid(lid), maxRecv(std::clamp<ViUInt32>(maxRecv, 1024, 1 << 20))
    {}

    ~Vxi11Instrument() override
    {
        if (channel->usable()) {
            Device_Link link = lid;
            Device_Error resp{};
            channel->call(
                destroy_link, 4, [&](XDR *x) { return xdr_Device_Link(x, &link) != 0; },
                [&](XDR *x) { return xdr_Device_Error(x, &resp) != 0; }, replyOverhead,
                deadlineAfter(destroyTimeoutMs));
        }
    }

    void abort() override { channel->abort(); }

    ViStatus write(const ViByte *buf, ViUInt32 count, ViUInt32 *done, ViUInt32 timeoutMs) override
    {
        *done = 0;
        // The instrument gets the I/O time-out; the whole write, however the peer answers,
        // ends a margin after it.
        const Clock::time_point deadline = deadlineAfter(timeoutMs);
        const Clock::time_point callDeadline = later(deadline, rpcMarginMs);
        ViUInt32 sent = 0;
        do {
            const ViUInt32 left = msLeft(deadline);
            if (left == 0 && sent < count)
                return VI_ERROR_TMO;
            const ViUInt32 chunk = std::min(count - sent, maxRecv);
            const bool last = sent + chunk == count;
            Device_WriteParms parms{};
            parms.lid = lid;
            parms.io_timeout = left;
            parms.lock_timeout = left;
            parms.flags = last ? VXI11_FLAG_END : 0;
            parms.data.data_len = chunk;
            parms.data.data_val = reinterpret_cast<char *>(const_cast<ViByte *>(buf + sent));
            Device_WriteResp resp{};
            const RpcChannel::Result r = channel->call(
                device_write, chunk, [&](XDR *x) { return xdr_Device_WriteParms(x, &parms) != 0; },
                [&](XDR *x) { return xdr_Device_WriteResp(x, &resp) != 0; }, replyOverhead,
                callDeadline);
            if (r != RpcChannel::Result::Ok)
                return callFailure(r);
            if (resp.error != VXI11_ERR_NONE)
                return vxiError(resp.error);
            sent += std::min<ViUInt32>(ViUInt32(resp.size), chunk);
            *done = sent;
            if (resp.size == 0 && chunk > 0)
                return VI_ERROR_IO;
        } while (sent < count);
        return VI_SUCCESS;
    }

    ViStatus clear(ViUInt32 timeoutMs) override
    {
        const Clock::time_point deadline = deadlineAfter(timeoutMs);
        Device_GenericParms parms{};
        parms.lid = lid;
        parms.io_timeout = msLeft(deadline);
        parms.lock_timeout = parms.io_timeout;
        Device_Error resp{};
        const RpcChannel::Result r = channel->call(
            device_clear, 16, [&](XDR *x) { return xdr_Device_GenericParms(x, &parms) != 0; },
            [&](XDR *x) { return xdr_Device_Error(x, &resp) != 0; }, replyOverhead,
            later(deadline, rpcMarginMs));
        if (r != RpcChannel::Result::Ok)
            return callFailure(r);
        return resp.error == VXI11_ERR_NONE ? VI_SUCCESS : vxiError(resp.error);
    }

    ViStatus read(ViByte *buf, ViUInt32 count, ViUInt32 *got, ViUInt32 timeoutMs) override
    {
        *got = 0;
        const Clock::time_point deadline = deadlineAfter(timeoutMs);
        const Clock::time_point callDeadline = later(deadline, rpcMarginMs);
        ViUInt32 have = 0;
        for (;;) {
            if (have == count)
                return VI_SUCCESS_MAX_CNT;
            const ViUInt32 left = msLeft(deadline);
            if (left == 0 && have > 0)
                return VI_ERROR_TMO;
            Device_ReadParms parms{};
            parms.lid = lid;
            parms.requestSize = count - have;
            parms.io_timeout = left;
            parms.lock_timeout = left;
            parms.flags = termCharEnabled ? VXI11_FLAG_TERMCHRSET : 0;
            parms.termChar = char(termChar);
            // The data goes straight into the caller's buffer and may not be larger than
            // what is left of it: a longer reply is refused, not allocated.
            BoundedReadResp resp;
            resp.data = reinterpret_cast<char *>(buf + have);
            resp.room = count - have;
            const RpcChannel::Result r = channel->call(
                device_read, 32, [&](XDR *x) { return xdr_Device_ReadParms(x, &parms) != 0; },
                [&](XDR *x) { return xdrBoundedReadResp(x, &resp); },
                replyOverhead + size_t(count - have), callDeadline);
            if (r != RpcChannel::Result::Ok)
                return callFailure(r);
            have += resp.length;
            *got = have;
            if (resp.error != VXI11_ERR_NONE)
                return vxiError(resp.error);
            if (resp.reason & VXI11_REASON_END)
                return VI_SUCCESS;
            if (resp.reason & VXI11_REASON_CHR)
                return VI_SUCCESS_TERM_CHAR;
            if ((resp.reason & VXI11_REASON_REQCNT) || have == count)
                return VI_SUCCESS_MAX_CNT;
            if (resp.length == 0 && msLeft(deadline) == 0)
                return VI_ERROR_TMO;
        }
    }

    ViStatus setAttribute(ViAttr attr, ViAttrState value) override
    {
        switch (attr) {
        case VI_ATTR_TCPIP_NODELAY: {
            const int on = value ? 1 : 0;
            ::setsockopt(channel->handle(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return VI_SUCCESS;
        }
        case VI_ATTR_TERMCHAR:
            termChar = static_cast<unsigned char>(value);
            return VI_SUCCESS;
        case VI_ATTR_TERMCHAR_EN:
            termCharEnabled = value != 0;
            return VI_SUCCESS;
        default:
            return VI_ERROR_NSUP_ATTR;
        }
    }

private:
    // Closing waits this long at most for the instrument to take down the link.
    static constexpr ViUInt32 destroyTimeoutMs = 500;

    std::unique_ptr<RpcChannel> channel;
    Device_Link lid;
    ViUInt32 maxRecv;
    unsigned char termChar = '\n';
    bool termCharEnabled = false;
};

ViStatus openVxi11(const TcpipAddress &address, const sockaddr_storage &addr, socklen_t len,
                   Clock::time_point deadline, std::unique_ptr<Instrument> *out)
{
    unsigned short port = 0;
    ViStatus status = lookUpCorePort(addr, len, deadline, &port);
    if (status < VI_SUCCESS)
        return status;
    const int fd = connectTcp(addr, len, port, deadline, &status);
    if (fd < 0)
        return status == VI_ERROR_TMO ? VI_ERROR_TMO : VI_ERROR_RSRC_NFOUND;
    auto channel = std::make_unique<RpcChannel>(fd, DEVICE_CORE, DEVICE_CORE_VERSION);
    static std::atomic<long> nextClientId{1};
    Create_LinkParms parms{};
    parms.clientId = nextClientId++;
    parms.lockDevice = FALSE;
    parms.lock_timeout = 0;
    parms.device = const_cast<char *>(address.deviceName.c_str());
    Create_LinkResp resp{};
    const RpcChannel::Result r = channel->call(
        create_link, address.deviceName.size(),
        [&](XDR *x) { return xdr_Create_LinkParms(x, &parms) != 0; },
        [&](XDR *x) { return xdr_Create_LinkResp(x, &resp) != 0; }, replyOverhead, deadline);
    if (r != RpcChannel::Result::Ok || resp.error != VXI11_ERR_NONE) {
        if (r == RpcChannel::Result::TimedOut)
            return VI_ERROR_TMO;
        if (r == RpcChannel::Result::Ok && resp.error == VXI11_ERR_LOCKED)
            return VI_ERROR_RSRC_LOCKED;
        return VI_ERROR_RSRC_NFOUND;
    }
    out->reset(new Vxi11Instrument(std::move(channel), resp.lid, ViUInt32(resp.maxRecvSize)));
    return VI_SUCCESS;
}

// A raw SCPI socket: line-feed terminated messages in both directions.
class SocketInstrument : public LineInstrument
{
public:
    explicit SocketInstrument(int fd) : LineInstrument(fd) {}

    ViStatus setAttribute(ViAttr attr, ViAttrState value) override
    {
        if (attr != VI_ATTR_TCPIP_NODELAY)
            return LineInstrument::setAttribute(attr, value);
        const int on = value ? 1 : 0;
        ::setsockopt(stream.handle(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return VI_SUCCESS;
    }
};

class TcpipBackend : public Backend
{
public:
    // LAN instruments are not discovered; they are named by address.
    std::vector<std::string> list() override { return {}; }

    ViStatus open(const std::string &resource, ViUInt32 openTimeoutMs,
                  std::unique_ptr<Instrument> *out) override
    {
        TcpipAddress address;
        if (!parseTcpip(resource, &address))
            return VI_ERROR_INV_RSRC_NAME;
        const Clock::time_point deadline = deadlineAfter(openTimeoutMs);
        sockaddr_storage addr{};
        socklen_t len = 0;
        if (!resolveHost(address.host, deadline, &addr, &len))
            return VI_ERROR_RSRC_NFOUND;
        if (!address.socket)
            return openVxi11(address, addr, len, deadline, out);
        ViStatus status = VI_SUCCESS;
        const int fd = connectTcp(addr, len, address.port, deadline, &status);
        if (fd < 0)
            return status == VI_ERROR_TMO ? VI_ERROR_TMO : VI_ERROR_RSRC_NFOUND;
        out->reset(new SocketInstrument(fd));
        return VI_SUCCESS;
    }
};

} // namespace

std::vector<std::string> readTcpipResource(const std::string &resource)
{
    TcpipAddress a;
    if (!parseTcpip(resource, &a))
        return {};
    if (a.socket)
        return {a.host, std::to_string(a.port), "SOCKET"};
    return {a.host, a.deviceName, "INSTR"};
}

std::shared_ptr<Backend> makeTcpipBackend()
{
    return std::make_shared<TcpipBackend>();
}

} // namespace zvisa
