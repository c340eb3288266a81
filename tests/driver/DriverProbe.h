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
    using Zerlin::tagReply;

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
    void setPendingCommand(const QString &text)
    {
        std::lock_guard<std::mutex> lock(cmdMutex);
        setPending(text);
    }
    void clearPending()
    {
        std::lock_guard<std::mutex> lock(cmdMutex);
        hasPending = false;
        pendingCmd.clear();
    }
    void setScaleStateCache(bool on) { state.scaleState = on; }
    void setScaleFunctionCache(const QString &f) { state.scaleFunction = f; }
    void setSampleDue(bool b) { sampleDue = b; }
    bool isSampleDue() const { return sampleDue; }
    void setSampleRateOnly(int ms) { sampleRateMs = ms; }
    bool isConfSynced() const { return confSynced; }
    void setConfSynced(bool b) { confSynced = b; }
    bool replyEventSet() const { return replyEvent.isSet(); }
    void resetReplyEvent() { replyEvent.reset(); }
    void bindTransport(SerialDev *t) { transport = t; }
    void takeQueue(QList<CmdItem *> &out)
    {
        std::lock_guard<std::mutex> lock(cmdMutex);
        out = commands;
        commands.clear();
    }
};
