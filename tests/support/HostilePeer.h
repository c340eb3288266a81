#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A peer of our own on 127.0.0.1 that speaks VXI-11 (with a portmapper on port 111) and raw
// SCPI, and answers one chosen call wrongly on purpose: a length that announces gigabytes,
// a reply that drips, one that never ends, garbage, a connection closed mid-reply, replies
// with the wrong transaction id. Every other call is answered properly. Port 111 needs a
// network namespace of our own (enterPrivateNetwork) or root.
class HostilePeer
{
public:
    // Which VXI-11 call misbehaves.
    enum class Stage { None, Portmapper, CreateLink, Write, Read };
    enum class Fault {
        HugeLength,    // read data announced as 0x7ff00000 bytes, then a flood of them
        HugeRecord,    // an RPC record announced as 0x7ff00000 bytes, then a flood
        Drip,          // the proper reply, one byte every 300 ms
        DripForever,   // the start of a reply that never ends, one byte every 300 ms
        Endless,       // a reply that never ends, as fast as the link takes it
        Garbage,       // random bytes instead of the reply, then silence
        CloseMidReply, // half the reply, then the connection is closed
        WrongXid,      // well-formed replies to other calls, as fast as the link takes them
    };

    HostilePeer();
    ~HostilePeer();
    HostilePeer(const HostilePeer &) = delete;
    HostilePeer &operator=(const HostilePeer &) = delete;

    // Both listeners (portmapper and core channel) and the raw socket are up.
    bool listening() const { return ok; }
    void setFault(Stage stage, Fault fault);
    // The raw SCPI socket answers every line with `fault`.
    void setRawFault(Fault fault);
    unsigned short rawPort() const { return rawListenPort; }

    // Calls of `stage` received so far (raw lines for Stage::None).
    int callsSeen(Stage stage) const;
    // Bytes of hostile replies handed to the system so far.
    uint64_t bytesFlooded() const { return flooded; }

private:
    void acceptLoop();
    void serveRpc(int fd, bool portmapper);
    void serveRaw(int fd);
    // Sends `reply` (a whole record, mark included, or raw bytes) as `fault` says; false when
    // the connection is done with.
    bool deliver(int fd, const std::string &reply, Fault fault, bool rpc);
    bool sendAll(int fd, const char *data, size_t len);
    bool pause(int ms);
    bool readExactly(int fd, size_t n, std::string *out);
    bool readRecord(int fd, std::string *record);

    std::vector<int> listeners;
    unsigned short corePort = 0;
    unsigned short rawListenPort = 0;
    bool ok = false;
    int wake[2] = {-1, -1};

    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::vector<int> connections;
    std::vector<std::thread> workers;
    std::thread acceptor;

    Stage faultyStage = Stage::None;
    Fault stageFault = Fault::Drip;
    Fault rawFault = Fault::Drip;
    bool rawFaulty = false;
    int seen[5] = {0, 0, 0, 0, 0};
    std::atomic<uint64_t> flooded{0};
};

// Peak resident memory of this process so far (VmHWM), in kilobytes.
long peakResidentKb();
