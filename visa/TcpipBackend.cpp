#include "FdIo.h"
#include "VisaBackend.h"

#include <vxi11.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <rpc/pmap_prot.h>
#include <unistd.h>
#include <fcntl.h>
#include <sys/time.h>

namespace zvisa {
namespace {

// How much longer an RPC call waits than the instrument's own I/O time-out, so that the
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

timeval toTimeval(ViUInt32 ms)
{
    timeval tv;
    tv.tv_sec = long(ms / 1000);
    tv.tv_usec = long(ms % 1000) * 1000;
    return tv;
}

// Milliseconds left until `deadline`, as VXI-11 wants them (no limit: the largest value).
ViUInt32 msLeft(Clock::time_point deadline)
{
    const int left = pollTimeout(deadline);
    return left < 0 ? 0x7FFFFFFFU : ViUInt32(left);
}

// tirpc writes with plain blocking write(): make the socket blocking, with a send time-out
// so that a stuck peer cannot hold a call for ever.
void makeBlocking(int fd, ViUInt32 sendTimeoutMs)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval tv = toTimeval(sendTimeoutMs);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

CLIENT *makeClient(int fd, const sockaddr_storage &addr, socklen_t len, unsigned short port,
                   rpcprog_t prog, rpcvers_t vers)
{
    sockaddr_storage target = addr;
    if (target.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in *>(&target)->sin_port = htons(port);
    else
        reinterpret_cast<sockaddr_in6 *>(&target)->sin6_port = htons(port);
    netbuf nb;
    nb.maxlen = len;
    nb.len = len;
    nb.buf = &target;
    return clnt_vc_create(fd, &nb, prog, vers, 0, 0);
}

ViStatus rpcFailure(clnt_stat stat)
{
    return stat == RPC_TIMEDOUT ? VI_ERROR_TMO : VI_ERROR_CONN_LOST;
}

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

// Asks the portmapper on `host`:111 for the TCP port of the VXI-11 core channel.
ViStatus lookUpCorePort(const sockaddr_storage &addr, socklen_t len, Clock::time_point deadline,
                        unsigned short *port)
{
    ViStatus status = VI_SUCCESS;
    const int fd = connectTcp(addr, len, portmapperPort, deadline, &status);
    if (fd < 0)
        return status == VI_ERROR_TMO ? VI_ERROR_TMO : VI_ERROR_RSRC_NFOUND;
    makeBlocking(fd, msLeft(deadline));
    CLIENT *clnt = makeClient(fd, addr, len, portmapperPort, PMAPPROG, PMAPVERS);
    if (!clnt) {
        ::close(fd);
        return VI_ERROR_RSRC_NFOUND;
    }
    pmap parms;
    parms.pm_prog = DEVICE_CORE;
    parms.pm_vers = DEVICE_CORE_VERSION;
    parms.pm_prot = IPPROTO_TCP;
    parms.pm_port = 0;
    u_long found = 0;
    const clnt_stat stat =
        clnt_call(clnt, PMAPPROC_GETPORT, reinterpret_cast<xdrproc_t>(xdr_pmap),
                  reinterpret_cast<char *>(&parms), reinterpret_cast<xdrproc_t>(xdr_u_long),
                  reinterpret_cast<char *>(&found), toTimeval(msLeft(deadline)));
    clnt_destroy(clnt);
    ::close(fd);
    if (stat != RPC_SUCCESS)
        return stat == RPC_TIMEDOUT ? VI_ERROR_TMO : VI_ERROR_RSRC_NFOUND;
    if (found == 0 || found > 65535)
        return VI_ERROR_RSRC_NFOUND;
    *port = static_cast<unsigned short>(found);
    return VI_SUCCESS;
}

// A VXI-11 link: one core-channel connection and one device link on it.
class Vxi11Instrument : public Instrument
{
public:
    Vxi11Instrument(int fd, CLIENT *clnt, Device_Link lid, ViUInt32 maxRecv)
        : fd(fd), clnt(clnt), lid(lid), maxRecv(maxRecv < 1024 ? 1024 : maxRecv)
    {}

    ~Vxi11Instrument() override
    {
        if (!broken) {
            Device_Link link = lid;
            Device_Error resp{};
            clnt_call(clnt, destroy_link, reinterpret_cast<xdrproc_t>(xdr_Device_Link),
                      reinterpret_cast<char *>(&link), reinterpret_cast<xdrproc_t>(xdr_Device_Error),
                      reinterpret_cast<char *>(&resp), toTimeval(1000));
        }
        clnt_destroy(clnt);
        ::close(fd);
    }

    ViStatus write(const ViByte *buf, ViUInt32 count, ViUInt32 *done, ViUInt32 timeoutMs) override
    {
        *done = 0;
        const Clock::time_point deadline = deadlineAfter(timeoutMs);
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
            const clnt_stat stat = clnt_call(
                clnt, device_write, reinterpret_cast<xdrproc_t>(xdr_Device_WriteParms),
                reinterpret_cast<char *>(&parms), reinterpret_cast<xdrproc_t>(xdr_Device_WriteResp),
                reinterpret_cast<char *>(&resp), toTimeval(addMargin(left)));
            if (stat != RPC_SUCCESS) {
                noteRpcFailure(stat);
                return rpcFailure(stat);
            }
            if (resp.error != VXI11_ERR_NONE)
                return vxiError(resp.error);
            sent += std::min<ViUInt32>(ViUInt32(resp.size), chunk);
            *done = sent;
            if (resp.size == 0 && chunk > 0)
                return VI_ERROR_IO;
        } while (sent < count);
        return VI_SUCCESS;
    }

    ViStatus read(ViByte *buf, ViUInt32 count, ViUInt32 *got, ViUInt32 timeoutMs) override
    {
        *got = 0;
        const Clock::time_point deadline = deadlineAfter(timeoutMs);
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
            Device_ReadResp resp{};
            const clnt_stat stat = clnt_call(
                clnt, device_read, reinterpret_cast<xdrproc_t>(xdr_Device_ReadParms),
                reinterpret_cast<char *>(&parms), reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp),
                reinterpret_cast<char *>(&resp), toTimeval(addMargin(left)));
            if (stat != RPC_SUCCESS) {
                noteRpcFailure(stat);
                return rpcFailure(stat);
            }
            // Never trust the peer with our buffer: keep at most what was asked for.
            const ViUInt32 n = std::min<ViUInt32>(resp.data.data_len, count - have);
            if (n)
                std::memcpy(buf + have, resp.data.data_val, n);
            have += n;
            *got = have;
            const long error = resp.error;
            const long reason = resp.reason;
            const bool overflow = resp.data.data_len > n;
            xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), reinterpret_cast<char *>(&resp));
            if (error != VXI11_ERR_NONE)
                return vxiError(error);
            if (overflow)
                return VI_SUCCESS_MAX_CNT;
            if (reason & VXI11_REASON_END)
                return VI_SUCCESS;
            if (reason & VXI11_REASON_CHR)
                return VI_SUCCESS_TERM_CHAR;
            if ((reason & VXI11_REASON_REQCNT) || have == count)
                return VI_SUCCESS_MAX_CNT;
            if (n == 0 && msLeft(deadline) == 0)
                return VI_ERROR_TMO;
        }
    }

    ViStatus setAttribute(ViAttr attr, ViAttrState value) override
    {
        switch (attr) {
        case VI_ATTR_TCPIP_NODELAY: {
            const int on = value ? 1 : 0;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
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
    static ViUInt32 addMargin(ViUInt32 ms)
    {
        return ms > 0x7FFFFFFFU - rpcMarginMs ? 0x7FFFFFFFU : ms + rpcMarginMs;
    }

    void noteRpcFailure(clnt_stat stat)
    {
        // After a lost connection there is no link left to destroy.
        if (stat != RPC_TIMEDOUT)
            broken = true;
    }

    int fd;
    CLIENT *clnt;
    Device_Link lid;
    ViUInt32 maxRecv;
    unsigned char termChar = '\n';
    bool termCharEnabled = false;
    bool broken = false;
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
    makeBlocking(fd, 5000);
    CLIENT *clnt = makeClient(fd, addr, len, port, DEVICE_CORE, DEVICE_CORE_VERSION);
    if (!clnt) {
        ::close(fd);
        return VI_ERROR_RSRC_NFOUND;
    }
    static std::atomic<long> nextClientId{1};
    Create_LinkParms parms{};
    parms.clientId = nextClientId++;
    parms.lockDevice = FALSE;
    parms.lock_timeout = 0;
    parms.device = const_cast<char *>(address.deviceName.c_str());
    Create_LinkResp resp{};
    const clnt_stat stat = clnt_call(
        clnt, create_link, reinterpret_cast<xdrproc_t>(xdr_Create_LinkParms),
        reinterpret_cast<char *>(&parms), reinterpret_cast<xdrproc_t>(xdr_Create_LinkResp),
        reinterpret_cast<char *>(&resp), toTimeval(msLeft(deadline)));
    if (stat != RPC_SUCCESS || resp.error != VXI11_ERR_NONE) {
        clnt_destroy(clnt);
        ::close(fd);
        if (stat == RPC_TIMEDOUT)
            return VI_ERROR_TMO;
        if (stat == RPC_SUCCESS && resp.error == VXI11_ERR_LOCKED)
            return VI_ERROR_RSRC_LOCKED;
        return VI_ERROR_RSRC_NFOUND;
    }
    out->reset(new Vxi11Instrument(fd, clnt, resp.lid, ViUInt32(resp.maxRecvSize)));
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
