#pragma once

#include "VisaBackend.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zvisa {

// One usbtmc device node as udev describes it: the node and the sysfs attributes of the USB
// device and interface behind it, as the kernel writes them (ids in hexadecimal).
struct UsbtmcNodeInfo
{
    std::string devnode;         // "/dev/usbtmc0"
    std::string idVendor;        // "0483"
    std::string idProduct;       // "7540"
    std::string serial;          // empty when the device has none
    std::string interfaceNumber; // bInterfaceNumber, "00"
};

// What the usbtmc backend asks of the system: the usbtmc nodes there are, and the file calls
// on one (failing as the system calls do, with -1 and errno). The built-in one asks libudev
// and the kernel; tests put a recorded device tree and a scripted kernel driver here.
class UsbtmcSystem
{
public:
    virtual ~UsbtmcSystem() = default;

    virtual std::vector<UsbtmcNodeInfo> nodes() = 0;
    virtual int open(const char *path, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual ssize_t read(int fd, void *buf, size_t count) = 0;
    virtual ssize_t write(int fd, const void *buf, size_t count) = 0;
    virtual int ioctl(int fd, unsigned long request, void *arg) = 0;
};

// The usbtmc backend over `system`.
std::shared_ptr<Backend> makeUsbtmcBackend(std::shared_ptr<UsbtmcSystem> system);

} // namespace zvisa
