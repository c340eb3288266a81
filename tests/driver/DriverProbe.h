#pragma once

#include "Zerlin.h"

#include <QStringList>
#include <mutex>

// A Zerlin with its decoding steps and hand-shake state opened up for the tests.
class DriverProbe : public Zerlin
{
public:
    using Zerlin::formatReading;
    using Zerlin::parseConf;
    using Zerlin::parseRangeReply;
    using Zerlin::parseReading;

    // The descriptor with this display name and range (the lowest range when range is 0).
    FunInfo *find(const QString &display, double range = 0) const
    {
        for (FunInfo *fi : catalogue) {
            if (fi->displayName == display && (range == 0 || qFuzzyCompare(fi->range, range)))
                return fi;
        }
        return nullptr;
    }

    void setCurrent(FunInfo *fi) { current = fi; }
    void setPendingCommand(const QString &text) { queue.setPending(text); }
    void clearPending() { queue.clearPending(); }
    void setScaleStateCache(bool on)
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        state.scaleState = on;
    }
    void setScaleFunctionCache(const QString &f)
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        state.scaleFunction = f;
    }
    void setSampleDue(bool b) { sampleDue = b; }
    bool isSampleDue() const { return sampleDue; }
    void setSampleRateOnly(int ms) { sampleRateMs = ms; }
    bool isConfSynced() const { return confSynced; }
    void setConfSynced(bool b) { confSynced = b; }
    // The reply to the pending command was taken by a rule of the decoder.
    bool replyHandled() const { return queue.isHandled(); }
    void resetReplyHandled() { queue.takeHandled(); }
    void bindTransport(SerialDev *t) { transport = t; }
    void takeQueue(QList<CmdItem *> &out) { out = queue.takeAll(); }
};
