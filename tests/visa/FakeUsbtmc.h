#pragma once

#include "UsbtmcSystem.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <linux/usb/tmc.h>
#include <map>
#include <mutex>
#include <sys/ioctl.h>
#include <thread>
#include <vector>

// A usbtmc kernel driver for tests, answering the file calls the way the kernel's documents
// them: read() hands out at most the bytes asked for of the message the device sends, and
// the message-attribute ioctl then reports the last transfer's attributes (bit 0: end of
// message); write() sends one message; the time-out ioctl refuses less than 100 ms; a node
// whose device was unplugged fails every call with ENODEV.
class FakeUsbtmc : public zvisa::UsbtmcSystem
{
public:
    // What the device does when the next read comes: send bytes (ending the message or
    // not), send an empty transfer, or fail with an errno.
    struct Transfer
    {
        QByteArray bytes;
        bool endsMessage = true;
        int error = 0;      // ETIMEDOUT (nothing within the time-out), ENODEV (unplugged)
        bool empty = false; // read() returns 0, the attributes stay as they were
        int delayMs = 0;    // the device takes this long
    };

    std::vector<zvisa::UsbtmcNodeInfo> tree;
    std::deque<Transfer> transfers;
    bool hasMessageAttribute = true; // kernels before 4.20 have no such ioctl

    // What the driver saw.
    QList<QByteArray> writes;
    std::vector<unsigned> timeouts; // accepted by the time-out ioctl
    int refusedTimeouts = 0;
    QString openedPath;
    int openCount = 0;
    int closeCount = 0;
    int reads = 0;
    int clears = 0;

    std::vector<zvisa::UsbtmcNodeInfo> nodes() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return tree;
    }

    int open(const char *path, int) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto &n : tree) {
            if (n.devnode == path) {
                openedPath = QString::fromLatin1(path);
                ++openCount;
                return fdNumber;
            }
        }
        errno = ENOENT;
        return -1;
    }

    int close(int fd) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (fd != fdNumber) {
            errno = EBADF;
            return -1;
        }
        ++closeCount;
        return 0;
    }

    ssize_t read(int fd, void *buf, size_t count) override
    {
        Transfer t;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (fd != fdNumber)
                return fail(EBADF);
            if (gone)
                return fail(ENODEV);
            ++reads;
            if (transfers.empty())
                return fail(ETIMEDOUT);
            t = transfers.front();
        }
        if (t.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(t.delayMs));
        std::lock_guard<std::mutex> lock(mutex);
        Transfer &front = transfers.front();
        if (front.error) {
            const int error = front.error;
            if (error == ENODEV)
                gone = true;
            transfers.pop_front();
            return fail(error);
        }
        if (front.empty) {
            transfers.pop_front();
            return 0;
        }
        // The driver asks the device for at most `count` bytes; a longer message comes
        // without its end, and the rest waits for the next read.
        const size_t n = std::min(count, size_t(front.bytes.size()));
        std::memcpy(buf, front.bytes.constData(), n);
        front.bytes.remove(0, int(n));
        lastAttributes = front.bytes.isEmpty() && front.endsMessage ? 1 : 0;
        if (front.bytes.isEmpty())
            transfers.pop_front();
        return ssize_t(n);
    }

    ssize_t write(int fd, const void *buf, size_t count) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (fd != fdNumber)
            return fail(EBADF);
        if (gone)
            return fail(ENODEV);
        writes.append(QByteArray(static_cast<const char *>(buf), int(count)));
        return ssize_t(count);
    }

    int ioctl(int fd, unsigned long request, void *arg) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (fd != fdNumber)
            return fail(EBADF);
        if (gone)
            return fail(ENODEV);
        if (request == USBTMC_IOCTL_SET_TIMEOUT) {
            const __u32 ms = *static_cast<__u32 *>(arg);
            if (ms < 100) {
                ++refusedTimeouts;
                return fail(EINVAL);
            }
            timeouts.push_back(ms);
            return 0;
        }
        if (request == USBTMC_IOCTL_CLEAR) {
            // The device forgets its input and the replies it has not sent.
            ++clears;
            transfers.clear();
            return 0;
        }
        if (request == USBTMC_IOCTL_MSG_IN_ATTR && hasMessageAttribute) {
            *static_cast<__u8 *>(arg) = lastAttributes;
            return 0;
        }
        return fail(ENOTTY);
    }

    // The device trees of a file in the form `udevadm info --attribute-walk` prints: each
    // walk starts at a usbtmc node and climbs to its interface and its USB device.
    static std::vector<zvisa::UsbtmcNodeInfo> readTrees(const QString &path)
    {
        std::vector<zvisa::UsbtmcNodeInfo> nodes;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return nodes;
        const QRegularExpression attr(QStringLiteral("^\\s*ATTRS\\{(\\w+)\\}==\"(.*)\"$"));
        const QRegularExpression kernel(QStringLiteral("^\\s*KERNEL==\"(usbtmc\\d+)\"$"));
        bool haveIface = false;
        bool haveDevice = false;
        bool inParent = false;
        QString iface;
        QMap<QString, QString> parent;
        auto finishParent = [&] {
            if (nodes.empty() || !inParent)
                return;
            if (!haveIface && parent.contains(QStringLiteral("bInterfaceNumber"))) {
                nodes.back().interfaceNumber = parent.value("bInterfaceNumber").toStdString();
                haveIface = true;
            } else if (!haveDevice && parent.contains(QStringLiteral("idVendor"))) {
                nodes.back().idVendor = parent.value("idVendor").toStdString();
                nodes.back().idProduct = parent.value("idProduct").toStdString();
                nodes.back().serial = parent.value("serial").toStdString();
                haveDevice = true;
            }
            parent.clear();
        };
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith('#'))
                continue;
            if (line.startsWith(QLatin1String("looking at device"))) {
                finishParent();
                nodes.emplace_back();
                haveIface = haveDevice = inParent = false;
            } else if (line.startsWith(QLatin1String("looking at parent device"))) {
                finishParent();
                inParent = true;
            } else if (const auto m = kernel.match(line); m.hasMatch() && !inParent) {
                nodes.back().devnode = "/dev/" + m.captured(1).toStdString();
            } else if (const auto m = attr.match(line); m.hasMatch() && inParent) {
                parent.insert(m.captured(1), m.captured(2));
            }
        }
        finishParent();
        return nodes;
    }

private:
    static constexpr int fdNumber = 42;

    ssize_t fail(int error)
    {
        errno = error;
        return -1;
    }

    std::mutex mutex;
    bool gone = false;
    __u8 lastAttributes = 0;
};
