#pragma once

#include "visa.h"

#include <memory>
#include <string>
#include <vector>

// The seam between the VISA functions and the links that carry the bytes. Each interface
// type (TCPIP, ASRL, USB) has one backend; tests may install their own, for example a USB
// backend that needs no hardware.
namespace zvisa {

// One open instrument connection. Read and write may run on a different thread from the one
// that opened it, but never two at once on the same object (the session serialises them).
class Instrument
{
public:
    virtual ~Instrument() = default;

    // Reads at most `count` bytes of one message. VI_SUCCESS when the message ended,
    // VI_SUCCESS_MAX_CNT when `count` bytes came first, VI_ERROR_TMO when nothing (or not
    // the whole message) came within `timeoutMs`; `*got` is the number of bytes stored.
    virtual ViStatus read(ViByte *buf, ViUInt32 count, ViUInt32 *got, ViUInt32 timeoutMs) = 0;

    // Sends `count` bytes as one message (with END where the link has one).
    virtual ViStatus write(const ViByte *buf, ViUInt32 count, ViUInt32 *done,
                           ViUInt32 timeoutMs) = 0;

    // Ends a read or write running on another thread at once (VI_ERROR_ABORT) and makes every
    // later one fail the same way: the link is given up. Safe to call from any thread, also
    // while a transfer runs. Links whose calls the system bounds by itself may ignore it.
    virtual void abort() {}

    // Device clear within `timeoutMs` (see viClear). Links with nothing to clear succeed.
    virtual ViStatus clear(ViUInt32 timeoutMs)
    {
        (void)timeoutMs;
        return VI_SUCCESS;
    }

    // Attributes other than the I/O time-out, which the session keeps itself.
    virtual ViStatus setAttribute(ViAttr attr, ViAttrState value)
    {
        (void)attr;
        (void)value;
        return VI_ERROR_NSUP_ATTR;
    }
};

enum class InterfaceType { Tcpip, Asrl, Usb };

class Backend
{
public:
    virtual ~Backend() = default;

    // Resource strings of the instruments this backend can see right now.
    virtual std::vector<std::string> list() = 0;

    // Opens `resource` (already known to be of this backend's interface type) within
    // `openTimeoutMs`.
    virtual ViStatus open(const std::string &resource, ViUInt32 openTimeoutMs,
                          std::unique_ptr<Instrument> *out) = 0;
};

// Replaces the backend of one interface type and returns the previous one; passing null
// restores the built-in backend.
std::shared_ptr<Backend> installBackend(InterfaceType type, std::shared_ptr<Backend> backend);

// VISA resource expression matching: '?' one character, '*' any run, "[...]" / "[^...]"
// a character class, '\' escapes the next character. Case-insensitive, like VISA.
bool matchExpression(const std::string &expr, const std::string &name);

// The parts of a resource string between its double colons ("A::B::C" gives A, B and C).
std::vector<std::string> splitResource(const std::string &resource);

// Which interface a resource string names, by its prefix; false when none.
bool interfaceOf(const std::string &resource, InterfaceType *type);

// A short text for a status, for tools and diagnostics ("VI_ERROR_TMO", ...).
std::string statusName(ViStatus status);

// How each built-in backend reads a resource string, for tools and the parser checks: the
// parts it takes (TCPIP: host, device or port, "INSTR" or "SOCKET"; ASRL: the device path;
// USB: vendor id, product id, serial, interface, all decimal), or an empty list when the
// backend refuses the string.
std::vector<std::string> readTcpipResource(const std::string &resource);
std::vector<std::string> readSerialResource(const std::string &resource);
std::vector<std::string> readUsbResource(const std::string &resource);

// Built-in backends.
std::shared_ptr<Backend> makeTcpipBackend();
std::shared_ptr<Backend> makeSerialBackend();
std::shared_ptr<Backend> makeUsbtmcBackend();

} // namespace zvisa
