/*
 * Simulates instruments in memory and swaps that simulation in for the installed backend of an
 * interface type. Tests register devices and queue replies through the backend; opening a resource
 * yields a session that shares its device's state, so traffic through the session can be checked
 * from the test's own handle. One mutex in the backend guards the device table, the queues and the
 * recorded calls, and sessions lock it too. The backend must therefore outlive its sessions.
 */
#pragma once

#include "VisaBackend.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// A scripted VISA backend for tests: a fixed list of resources, each either opening or
// refusing, and a queue of replies per resource (status + bytes) that reads hand out. A
// device clear empties the queue and is written down as "<clear>" among the bytes sent.
class FakeBackend : public zvisa::Backend
{
public:
    struct Reply
    {
        ViStatus status;
        QByteArray bytes;
    };

    struct Device
    {
        bool opens = true;
        QList<Reply> replies;
        QByteArray written;
        // Counts successful opens and does not fall when a session closes, unlike liveSessions, so
        // a reopen shows as 2 here with 1 live.
        int openCount = 0;
        int liveSessions = 0;
    };

    // Names come back in the order they were added, not in the map's sorted order.
    std::vector<std::string> list() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> names;
        for (const std::string &name : order)
            names.push_back(name);
        return names;
    }

    ViStatus open(const std::string &resource, ViUInt32 openTimeoutMs,
                  std::unique_ptr<zvisa::Instrument> *out) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        lastOpenTimeout = openTimeoutMs;
        auto it = devices.find(resource);
        // An unknown name and a device that refuses give different errors, so a test can tell
        // absent from unresponsive.
        if (it == devices.end())
            return VI_ERROR_RSRC_NFOUND;
        if (!it->second->opens)
            return VI_ERROR_TMO;
        ++it->second->openCount;
        // The mutex is held here and is not recursive, so `out` must not already own a session of
        // this backend: reset would destroy it, and its destructor takes the same lock.
        out->reset(new Instrument(this, it->second));
        return VI_SUCCESS;
    }

    std::shared_ptr<Device> add(const QString &resource, bool opens = true)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto device = std::make_shared<Device>();
        device->opens = opens;
        devices[resource.toStdString()] = device;
        order.push_back(resource.toStdString());
        return device;
    }

    // Sessions already open keep their device through the shared pointer and go on working; only
    // later opens and listings find nothing.
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        devices.clear();
        order.clear();
    }

    void queueReply(const std::shared_ptr<Device> &device, ViStatus status, const QByteArray &bytes)
    {
        std::lock_guard<std::mutex> lock(mutex);
        device->replies.append({status, bytes});
    }

    QByteArray written(const std::shared_ptr<Device> &device)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return device->written;
    }

    int liveSessions(const std::shared_ptr<Device> &device)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return device->liveSessions;
    }

    ViUInt32 lastOpenTimeout = 0;
    // Holds the latest value per attribute, while attributeLog keeps each call in order, repeats
    // included.
    std::map<ViAttr, ViAttrState> lastAttributes;
    std::vector<std::pair<ViAttr, ViAttrState>> attributeLog;
    ViUInt32 lastIoTimeout = 0;

private:
    class Instrument : public zvisa::Instrument
    {
    public:
        Instrument(FakeBackend *owner, std::shared_ptr<Device> device)
            : owner(owner)
            , device(std::move(device))
        {
            // Takes no lock because open() already holds it; locking again here would deadlock.
            ++this->device->liveSessions;
        }
        ~Instrument() override
        {
            std::lock_guard<std::mutex> lock(owner->mutex);
            --device->liveSessions;
        }

        ViStatus read(ViByte *buf, ViUInt32 count, ViUInt32 *got, ViUInt32 timeoutMs) override
        {
            std::lock_guard<std::mutex> lock(owner->mutex);
            owner->lastIoTimeout = timeoutMs;
            *got = 0;
            // An empty queue answers at once with a timeout status, without waiting out timeoutMs.
            if (device->replies.isEmpty())
                return VI_ERROR_TMO;
            const Reply reply = device->replies.takeFirst();
            // One read uses up one reply whole: with count 4 and a 10-byte reply, 4 bytes are
            // copied, the other 6 are dropped and the queued status is returned unchanged.
            const ViUInt32 n = std::min<ViUInt32>(count, ViUInt32(reply.bytes.size()));
            std::memcpy(buf, reply.bytes.constData(), n);
            *got = n;
            return reply.status;
        }

        ViStatus write(const ViByte *buf, ViUInt32 count, ViUInt32 *done,
                       ViUInt32 timeoutMs) override
        {
            std::lock_guard<std::mutex> lock(owner->mutex);
            owner->lastIoTimeout = timeoutMs;
            device->written.append(reinterpret_cast<const char *>(buf), int(count));
            *done = count;
            return VI_SUCCESS;
        }

        // The device forgets the replies it owes; the clear shows in what it was sent.
        ViStatus clear(ViUInt32 timeoutMs) override
        {
            std::lock_guard<std::mutex> lock(owner->mutex);
            owner->lastIoTimeout = timeoutMs;
            device->replies.clear();
            device->written.append("<clear>");
            return VI_SUCCESS;
        }

        ViStatus setAttribute(ViAttr attr, ViAttrState value) override
        {
            std::lock_guard<std::mutex> lock(owner->mutex);
            owner->lastAttributes[attr] = value;
            owner->attributeLog.push_back({attr, value});
            return VI_SUCCESS;
        }

    private:
        FakeBackend *owner;
        std::shared_ptr<Device> device;
    };

    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Device>> devices;
    std::vector<std::string> order;
};

// Installs a backend for one interface type for the life of the object.
class ScopedBackend
{
public:
    ScopedBackend(zvisa::InterfaceType type, std::shared_ptr<zvisa::Backend> backend)
        : type(type)
        , previous(zvisa::installBackend(type, std::move(backend)))
    {
    }
    // Puts back what was installed before, so nested scopes for one type must end in reverse
    // order.
    ~ScopedBackend() { zvisa::installBackend(type, previous); }

private:
    zvisa::InterfaceType type;
    std::shared_ptr<zvisa::Backend> previous;
};
