#pragma once

#include "SerialDev.h"

#include <QByteArrayList>

#include <algorithm>
#include <functional>
#include <mutex>

// A scripted transport. The responder sees the command written last and decides the reply:
// it answers false for "no reply" (the read times out), and may clear `deliver` for a reply
// that is read but never reaches the driver (as if the decoder had not handled it).
class FakeSerialDev : public SerialDev
{
public:
    using Responder = std::function<bool(const QByteArray &cmd, QByteArray &reply, bool &deliver)>;

    explicit FakeSerialDev(Responder r = Responder())
        : responder(std::move(r))
    {
    }

    bool open() override { return SerialDev::open(); }

    int write(QByteArray data) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        attempts.append(data);
        if (broken)
            return -1;
        written.append(data);
        last = data;
        return data.size();
    }

    bool readData() override
    {
        QByteArray cmd;
        Responder r;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (broken)
                return false;
            cmd = last;
            r = responder;
        }
        QByteArray reply;
        bool deliver = true;
        if (!r || !r(cmd, reply, deliver))
            return false;
        if (deliver) {
            readBuffer = reply;
            emit read(readBuffer);
        }
        return true;
    }

    // The device is gone: writes fail and nothing can be read.
    void setBroken(bool b)
    {
        std::lock_guard<std::mutex> lock(mutex);
        broken = b;
    }
    void setResponder(Responder r)
    {
        std::lock_guard<std::mutex> lock(mutex);
        responder = std::move(r);
    }
    QByteArrayList writes() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return written;
    }
    QByteArrayList attemptedWrites() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return attempts;
    }
    int count(const QByteArray &cmd) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(std::count(written.cbegin(), written.cend(), cmd));
    }

private:
    mutable std::mutex mutex;
    Responder responder;
    QByteArrayList written;
    QByteArrayList attempts;
    QByteArray last;
    bool broken = false;
};
