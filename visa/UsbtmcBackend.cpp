/*
 * Finds USBTMC instruments, names them as VISA resource strings, and opens and drives the one a
 * string names. Listing and opening both enumerate the device nodes afresh, turning udev's
 * hexadecimal text into numbers; opening also parses the requested resource into the same struct
 * and compares field by field. A match yields an instrument that owns the file descriptor and maps
 * read, write and clear onto kernel calls, translating errno to VISA status. All system access
 * goes through one shared UsbtmcSystem, so the logic runs the same over libudev or a substitute.
 */
#include "FdIo.h"
#include "UsbtmcSystem.h"
#include "VisaBackend.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <libudev.h>
#include <linux/usb/tmc.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zvisa {
namespace {

// Holds both a node that was found and the resource a caller asked for, so ids compare as numbers
// whatever their spelling.
struct UsbtmcNode
{
    std::string devnode;
    unsigned vid = 0;
    unsigned pid = 0;
    std::string serial;
    unsigned iface = 0;
};

// Base 16 is fixed because sysfs ids carry no prefix: "0483" gives 1155. Empty text gives 0, so a
// node without an interface number counts as interface 0.
unsigned hexValue(const std::string &text)
{
    return text.empty() ? 0 : unsigned(std::strtoul(text.c_str(), nullptr, 16));
}

// The nodes with their ids read; nodes without a device node are left out.
std::vector<UsbtmcNode> enumerateUsbtmc(UsbtmcSystem &system)
{
    std::vector<UsbtmcNode> nodes;
    for (const UsbtmcNodeInfo &info : system.nodes()) {
        if (info.devnode.empty())
            continue;
        UsbtmcNode n;
        n.devnode = info.devnode;
        n.vid = hexValue(info.idVendor);
        n.pid = hexValue(info.idProduct);
        n.serial = info.serial;
        n.iface = hexValue(info.interfaceNumber);
        nodes.push_back(n);
    }
    return nodes;
}

// Turns a missing device or attribute into "", since a std::string must not be assigned from a
// null pointer. The text belongs to the udev device, so callers copy it before releasing that
// device.
const char *sysattr(udev_device *dev, const char *name)
{
    const char *text = dev ? udev_device_get_sysattr_value(dev, name) : nullptr;
    return text ? text : "";
}

// libudev and the kernel.
class SystemUsbtmc : public UsbtmcSystem
{
public:
    std::vector<UsbtmcNodeInfo> nodes() override
    {
        std::vector<UsbtmcNodeInfo> found;
        udev *u = udev_new();
        if (!u)
            return found;
        udev_enumerate *e = udev_enumerate_new(u);
        if (e) {
            udev_enumerate_add_match_subsystem(e, "usbmisc");
            udev_enumerate_add_match_sysname(e, "usbtmc*");
            udev_enumerate_scan_devices(e);
            udev_list_entry *entry;
            udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e))
            {
                udev_device *dev = udev_device_new_from_syspath(u, udev_list_entry_get_name(entry));
                if (!dev)
                    continue;
                const char *node = udev_device_get_devnode(dev);
                // Parents returned here are owned by dev and carry no reference of their own, so
                // only dev is released below, after the strings have been copied into info.
                udev_device *usbDev
                    = udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device");
                udev_device *usbIf
                    = udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_interface");
                if (node && usbDev) {
                    UsbtmcNodeInfo info;
                    info.devnode = node;
                    info.idVendor = sysattr(usbDev, "idVendor");
                    info.idProduct = sysattr(usbDev, "idProduct");
                    info.serial = sysattr(usbDev, "serial");
                    info.interfaceNumber = sysattr(usbIf, "bInterfaceNumber");
                    found.push_back(info);
                }
                udev_device_unref(dev);
            }
            udev_enumerate_unref(e);
        }
        udev_unref(u);
        return found;
    }
    int open(const char *path, int flags) override { return ::open(path, flags); }
    int close(int fd) override { return ::close(fd); }
    ssize_t read(int fd, void *buf, size_t count) override { return ::read(fd, buf, count); }
    ssize_t write(int fd, const void *buf, size_t count) override
    {
        return ::write(fd, buf, count);
    }
    int ioctl(int fd, unsigned long request, void *arg) override
    {
        return ::ioctl(fd, request, arg);
    }
};

// Vendor 0x0483, product 0x7540, serial ABC gives "USB0::0x0483::0x7540::ABC::INSTR"; interface 1
// adds "::1" before "::INSTR". Interface 0 is left out, which parseUsb reads back as 0. The masks
// keep each id to four digits, so the prefix is 22 characters and fits the buffer.
std::string resourceOf(const UsbtmcNode &n)
{
    char ids[40];
    std::snprintf(ids, sizeof ids, "USB0::0x%04X::0x%04X::", n.vid & 0xFFFF, n.pid & 0xFFFF);
    std::string r = ids + n.serial;
    if (n.iface != 0)
        r += "::" + std::to_string(n.iface);
    return r + "::INSTR";
}

// Base 0 lets the prefix choose the radix: "0x0483" and "1155" are both 1155, while "010" is octal
// 8. Trailing characters or a value above 0xFFFF are refused, and *value is then left untouched.
bool parseNumber(const std::string &text, unsigned *value)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (*end != '\0' || v > 0xFFFF)
        return false;
    *value = unsigned(v);
    return true;
}

// USB[board]::vid::pid::serial[::interface]::INSTR
bool parseUsb(const std::string &resource, UsbtmcNode *out)
{
    const std::vector<std::string> parts = splitResource(resource);
    // Five parts mean no interface was given, six that parts[4] is one. An empty serial still
    // takes up a part, so the names resourceOf builds for devices without a serial split into five
    // as well.
    if (parts.size() < 5 || parts.size() > 6)
        return false;
    std::string kind = parts.back();
    for (char &c : kind)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (kind != "INSTR")
        return false;
    if (!parseNumber(parts[1], &out->vid) || !parseNumber(parts[2], &out->pid))
        return false;
    out->serial = parts[3];
    out->iface = 0;
    if (parts.size() == 6 && !parseNumber(parts[4], &out->iface))
        return false;
    return true;
}

ViStatus errnoStatus(int err)
{
    switch (err) {
    case ETIMEDOUT:
        return VI_ERROR_TMO;
    case ENODEV:
    case ESHUTDOWN:
    case EPIPE:
        return VI_ERROR_CONN_LOST;
    default:
        return VI_ERROR_IO;
    }
}

// The kernel driver refuses a time-out below this many milliseconds.
constexpr ViUInt32 minimumKernelTimeoutMs = 100;

// One usbtmc device node. The kernel driver does the USBTMC framing; each write() is one
// message with EOM, and the message-attribute ioctl tells whether a read ended the message.
class UsbtmcInstrument : public Instrument
{
public:
    // Takes over fd, which the destructor closes. The shared pointer keeps the system object alive
    // until then, even if the backend has gone.
    UsbtmcInstrument(std::shared_ptr<UsbtmcSystem> system, int fd)
        : system(std::move(system))
        , fd(fd)
    {
    }
    ~UsbtmcInstrument() override { system->close(fd); }

    // Gathers transfers until the message ends, the buffer is full or an error occurs. *got
    // follows each transfer, so bytes received before a time-out or error are still reported. A
    // count of 0 returns VI_SUCCESS_MAX_CNT without touching the device.
    ViStatus read(ViByte *buf, ViUInt32 count, ViUInt32 *got, ViUInt32 timeoutMs) override
    {
        *got = 0;
        // One time-out for the whole call: a device that sends its reply in many small
        // transfers gets no more time than one that sends nothing.
        const Clock::time_point deadline = deadlineAfter(timeoutMs);
        ViUInt32 have = 0;
        while (have < count) {
            if (have > 0) {
                const int left = pollTimeout(deadline);
                if (left == 0)
                    return VI_ERROR_TMO;
                applyTimeout(left < 0 ? VI_TMO_INFINITE : ViUInt32(left));
            } else {
                applyTimeout(timeoutMs);
            }
            const ViUInt32 asked = count - have;
            const ssize_t n = system->read(fd, buf + have, asked);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errnoStatus(errno);
            }
            // Nothing came. The message attribute still describes the transfer before this
            // one, so it says nothing about this read: no message ended here.
            if (n == 0)
                return VI_ERROR_TMO;
            have += ViUInt32(n);
            *got = have;
            __u8 attr = 0;
            // Checked before the loop tests for a full buffer, so a reply that exactly fills it
            // returns VI_SUCCESS, not VI_SUCCESS_MAX_CNT.
            if (system->ioctl(fd, USBTMC_IOCTL_MSG_IN_ATTR, &attr) == 0) {
                if (attr & 1)
                    return VI_SUCCESS;
            } else if (errno == ENODEV) {
                // If the ioctl fails otherwise and the read was full, have now equals count and
                // the loop ends with VI_SUCCESS_MAX_CNT.
                return VI_ERROR_CONN_LOST;
            } else if (ViUInt32(n) < asked) {
                return VI_SUCCESS; // older kernels: a short read ended the message
            }
        }
        return VI_SUCCESS_MAX_CNT;
    }

    ViStatus write(const ViByte *buf, ViUInt32 count, ViUInt32 *done, ViUInt32 timeoutMs) override
    {
        *done = 0;
        applyTimeout(timeoutMs);
        const ssize_t n = system->write(fd, buf, count);
        if (n < 0)
            return errnoStatus(errno);
        *done = ViUInt32(n);
        // A short count is not continued with a second write(), because the rest would go out as a
        // separate message. The caller gets an error and the count in *done.
        return ViUInt32(n) == count ? VI_SUCCESS : VI_ERROR_IO;
    }

    ViStatus clear(ViUInt32 timeoutMs) override
    {
        // The kernel driver runs the USBTMC clear sequence (INITIATE_CLEAR, CHECK_CLEAR_STATUS,
        // clearing the bulk-out halt) under the time-out set for transfers.
        applyTimeout(timeoutMs);
        if (system->ioctl(fd, USBTMC_IOCTL_CLEAR, nullptr) != 0)
            return errnoStatus(errno);
        return VI_SUCCESS;
    }

private:
    // Skips the ioctl when the requested value is already in force. A failed ioctl leaves the
    // cache unchanged, so the next call tries again.
    void applyTimeout(ViUInt32 ms)
    {
        if (timeoutApplied && ms == appliedTimeout)
            return;
        __u32 value = ms < minimumKernelTimeoutMs ? minimumKernelTimeoutMs : ms;
        if (system->ioctl(fd, USBTMC_IOCTL_SET_TIMEOUT, &value) == 0) {
            appliedTimeout = ms;
            timeoutApplied = true;
        }
    }

    std::shared_ptr<UsbtmcSystem> system;
    int fd;
    // The value asked for, not the raised one: after a request for 30 ms the kernel holds 100 and
    // this holds 30, so a repeated 30 is recognised. Neither field has a lock; transfer() in
    // Visa.cpp holds the session's I/O mutex around read, write and clear.
    ViUInt32 appliedTimeout = 0;
    bool timeoutApplied = false; // until then the kernel's own default holds
};

class UsbtmcBackend : public Backend
{
public:
    explicit UsbtmcBackend(std::shared_ptr<UsbtmcSystem> system)
        : system(std::move(system))
    {
    }

    std::vector<std::string> list() override
    {
        std::vector<std::string> names;
        for (const UsbtmcNode &n : enumerateUsbtmc(*system))
            names.push_back(resourceOf(n));
        return names;
    }

    // The first node matching in all four fields decides the result; if opening it fails, no
    // further node is tried. The serial is compared case-sensitively, and the time-out argument is
    // not used.
    ViStatus open(const std::string &resource, ViUInt32, std::unique_ptr<Instrument> *out) override
    {
        UsbtmcNode wanted;
        if (!parseUsb(resource, &wanted))
            return VI_ERROR_INV_RSRC_NAME;
        for (const UsbtmcNode &n : enumerateUsbtmc(*system)) {
            if (n.vid != wanted.vid || n.pid != wanted.pid || n.serial != wanted.serial
                || n.iface != wanted.iface)
                continue;
            const int fd = system->open(n.devnode.c_str(), O_RDWR | O_CLOEXEC);
            // EBUSY alone is reported as busy; other failures, such as denied permission, come
            // back as not found.
            if (fd < 0)
                return errno == EBUSY ? VI_ERROR_RSRC_BUSY : VI_ERROR_RSRC_NFOUND;
            out->reset(new UsbtmcInstrument(system, fd));
            return VI_SUCCESS;
        }
        return VI_ERROR_RSRC_NFOUND;
    }

private:
    std::shared_ptr<UsbtmcSystem> system;
};

} // namespace

std::shared_ptr<Backend> makeUsbtmcBackend(std::shared_ptr<UsbtmcSystem> system)
{
    return std::make_shared<UsbtmcBackend>(std::move(system));
}

// Gives vendor, product, serial and interface as text, with numbers in decimal:
// "USB0::0x0483::0x7540::ABC::INSTR" becomes "1155", "30016", "ABC", "0". A string that does not
// parse gives an empty vector.
std::vector<std::string> readUsbResource(const std::string &resource)
{
    UsbtmcNode n;
    if (!parseUsb(resource, &n))
        return {};
    return {std::to_string(n.vid), std::to_string(n.pid), n.serial, std::to_string(n.iface)};
}

// Used by makeBuiltIn in Visa.cpp, whose registry keeps the result, so sessions opened through it
// share one SystemUsbtmc.
std::shared_ptr<Backend> makeUsbtmcBackend()
{
    return makeUsbtmcBackend(std::make_shared<SystemUsbtmc>());
}

} // namespace zvisa
