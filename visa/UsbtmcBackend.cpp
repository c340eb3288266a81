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

struct UsbtmcNode
{
    std::string devnode;
    unsigned vid = 0;
    unsigned pid = 0;
    std::string serial;
    unsigned iface = 0;
};

unsigned hexAttr(udev_device *dev, const char *name)
{
    const char *text = udev_device_get_sysattr_value(dev, name);
    return text ? unsigned(std::strtoul(text, nullptr, 16)) : 0;
}

// The usbtmc device nodes the kernel made, with the ids of the USB device behind each.
std::vector<UsbtmcNode> enumerateUsbtmc()
{
    std::vector<UsbtmcNode> nodes;
    udev *u = udev_new();
    if (!u)
        return nodes;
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
            udev_device *usbDev = udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device");
            udev_device *usbIf =
                udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_interface");
            if (node && usbDev) {
                UsbtmcNode n;
                n.devnode = node;
                n.vid = hexAttr(usbDev, "idVendor");
                n.pid = hexAttr(usbDev, "idProduct");
                const char *serial = udev_device_get_sysattr_value(usbDev, "serial");
                n.serial = serial ? serial : "";
                n.iface = usbIf ? hexAttr(usbIf, "bInterfaceNumber") : 0;
                nodes.push_back(n);
            }
            udev_device_unref(dev);
        }
        udev_enumerate_unref(e);
    }
    udev_unref(u);
    return nodes;
}

std::string resourceOf(const UsbtmcNode &n)
{
    char ids[40];
    std::snprintf(ids, sizeof ids, "USB0::0x%04X::0x%04X::", n.vid & 0xFFFF, n.pid & 0xFFFF);
    std::string r = ids + n.serial;
    if (n.iface != 0)
        r += "::" + std::to_string(n.iface);
    return r + "::INSTR";
}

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

// One usbtmc device node. The kernel driver does the USBTMC framing; each write() is one
// message with EOM, and the message-attribute ioctl tells whether a read ended the message.
class UsbtmcInstrument : public Instrument
{
public:
    explicit UsbtmcInstrument(int fd) : fd(fd) {}
    ~UsbtmcInstrument() override { ::close(fd); }

    ViStatus read(ViByte *buf, ViUInt32 count, ViUInt32 *got, ViUInt32 timeoutMs) override
    {
        *got = 0;
        applyTimeout(timeoutMs);
        ViUInt32 have = 0;
        while (have < count) {
            const ViUInt32 asked = count - have;
            const ssize_t n = ::read(fd, buf + have, asked);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errnoStatus(errno);
            }
            have += ViUInt32(n);
            *got = have;
            __u8 attr = 0;
            if (::ioctl(fd, USBTMC_IOCTL_MSG_IN_ATTR, &attr) == 0) {
                if (attr & 1)
                    return VI_SUCCESS;
            } else if (ViUInt32(n) < asked) {
                return VI_SUCCESS; // older kernels: a short read ended the message
            }
            if (n == 0)
                return VI_ERROR_TMO;
        }
        return VI_SUCCESS_MAX_CNT;
    }

    ViStatus write(const ViByte *buf, ViUInt32 count, ViUInt32 *done, ViUInt32 timeoutMs) override
    {
        *done = 0;
        applyTimeout(timeoutMs);
        const ssize_t n = ::write(fd, buf, count);
        if (n < 0)
            return errnoStatus(errno);
        *done = ViUInt32(n);
        return ViUInt32(n) == count ? VI_SUCCESS : VI_ERROR_IO;
    }

private:
    void applyTimeout(ViUInt32 ms)
    {
        if (ms == appliedTimeout)
            return;
        // The driver refuses less than 100 ms.
        __u32 value = ms < 100 ? 100 : ms;
        if (::ioctl(fd, USBTMC_IOCTL_SET_TIMEOUT, &value) == 0)
            appliedTimeout = ms;
    }

    int fd;
    ViUInt32 appliedTimeout = 0;
};

class UsbtmcBackend : public Backend
{
public:
    std::vector<std::string> list() override
    {
        std::vector<std::string> names;
        for (const UsbtmcNode &n : enumerateUsbtmc())
            names.push_back(resourceOf(n));
        return names;
    }

    ViStatus open(const std::string &resource, ViUInt32, std::unique_ptr<Instrument> *out) override
    {
        UsbtmcNode wanted;
        if (!parseUsb(resource, &wanted))
            return VI_ERROR_INV_RSRC_NAME;
        for (const UsbtmcNode &n : enumerateUsbtmc()) {
            if (n.vid != wanted.vid || n.pid != wanted.pid || n.serial != wanted.serial
                || n.iface != wanted.iface)
                continue;
            const int fd = ::open(n.devnode.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0)
                return errno == EBUSY ? VI_ERROR_RSRC_BUSY : VI_ERROR_RSRC_NFOUND;
            out->reset(new UsbtmcInstrument(fd));
            return VI_SUCCESS;
        }
        return VI_ERROR_RSRC_NFOUND;
    }
};

} // namespace

std::vector<std::string> readUsbResource(const std::string &resource)
{
    UsbtmcNode n;
    if (!parseUsb(resource, &n))
        return {};
    return {std::to_string(n.vid), std::to_string(n.pid), n.serial, std::to_string(n.iface)};
}

std::shared_ptr<Backend> makeUsbtmcBackend()
{
    return std::make_shared<UsbtmcBackend>();
}

} // namespace zvisa
