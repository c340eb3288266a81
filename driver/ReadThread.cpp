#include "ReadThread.h"

#include "CommandSet.h"

#include "SerialDev.h"
#include "VISASerial.h"
#include "Zerlin.h"

#include <QDebug>
#include <QElapsedTimer>

namespace {

const char equalsLine[] = "+==================================================";

// Time the meter needs after a command before it takes the next one.
int settleDelay(const QString &text, bool serialLink)
{
    const bool query = text.contains(QLatin1Char('?'));
    if (!query
        && (text.startsWith(QLatin1String("FUNC")) || text.contains(QLatin1String("RANG"))
            || text.contains(QLatin1String("UNIT"))))
        return 2000;
    if (!query
        && (text.startsWith(QLatin1String("TEMP:TRAN:TYPE"))
            || text.startsWith(QLatin1String("TEMP:TRAN:TC:TYPE"))
            || text.startsWith(QLatin1String("TEMP:TRAN:TC:RJUN:TYPE"))
            || text.startsWith(QLatin1String("TEMP:TRAN:TC:RJUN"))))
        return 1000;
    return serialLink ? 10 : 0;
}

} // namespace

ReadThread::ReadThread(Zerlin *dmm, QObject *parent)
    : QThread(parent)
    , dmm(dmm)
{
}

void ReadThread::run()
{
    // stopRequested is not cleared here: close() may already have asked before this
    // thread got to run, and each connection gets a fresh worker anyway.
    quit = false;
    Zerlin *z = dmm;
    CommandQueue &queue = z->commandQueue();
    SerialDev *link = z->serialDev();
    const bool serialLink = qobject_cast<VISASerial *>(link) != nullptr;

    bool pollEnabled = false;
    bool rangeKnown = false;
    int timeoutCount = 0;
    CmdItem readItem{QStringLiteral("READ?"), true};
    // Since the meter was last asked its function while polling.
    QElapsedTimer sincePanelCheck;

    // A reply counts as unanswered when the meter sent none within the link's time-out
    // (readData() fails) or sent one that no rule of the decoder takes; the decoding happens
    // inside readData(), on this thread, so there is nothing to wait for.
    auto answered = [&queue] { return queue.takeHandled(); };
    // A read that brought no reply (time-out, lost link), for the traffic console.
    auto readReply = [link, z] {
        const bool read = link->readData();
        if (!read)
            z->trafficTap().noReply();
        return read;
    };

    // Sleeps in short steps, so that a stop request (USB removal) ends the sleep.
    auto napUnlessStopped = [this](int ms) {
        for (; ms > 0 && !stopRequested; ms -= 10)
            msleep(ulong(qMin(ms, 10)));
    };
    // A link that refuses every write (a dropped connection) fails at once; without a pause
    // the retries would spin at full speed until the user disconnects.
    auto backOff = [&napUnlessStopped] { napUnlessStopped(50); };
    // A write or read that failed because the link is gone (not a time-out). With
    // closeOnLinkLoss a few in a row end the worker, and so the connection, which the
    // window may then bring back; otherwise the link is polled on as before.
    int lostInARow = 0;
    auto noteFailure = [&] {
        if (!link->connectionLost())
            lostInARow = 0;
        else if (++lostInARow >= 3 && z->closesOnLinkLoss())
            quit = true;
    };

    while (!quit) {
        if (CmdItem *item = queue.head()) {
            pollEnabled = false;
            const QString text = item->text;
            const bool needReply = item->needReply;
            const bool written = z->sendCmdDirect(item);
            if (!written && stopRequested) {
                // The link is gone (USB removal) and we are asked to stop: nothing queued
                // can be delivered any more.
                quit = true;
                break;
            }
            const int delay = settleDelay(text, serialLink);
            // The meter's settle time; a close does not wait it out.
            napUnlessStopped(delay);
            if (!written) {
                qDebug() << "failed to send cmdlist.";
                noteFailure();
                backOff();
                continue;
            }
            const bool replied = needReply && readReply();
            if (needReply && !replied)
                noteFailure();
            if (replied) {
                lostInARow = 0;
                if (!answered()) {
                    if (++timeoutCount >= 6) {
                        timeoutCount = 0;
                        quit = true;
                    }
                    continue;
                }
                timeoutCount = 0;
            }
            queue.finish(item);
            if (text.startsWith(QLatin1String("*UNREMOTE")))
                quit = true;
            continue;
        }

        // Nothing to send: a stop request is honoured at once, also when no "*UNREMOTE"
        // was queued (USB removal).
        if (stopRequested) {
            quit = true;
            break;
        }

        const FunInfo *cur = z->currentFunction();
        if (!cur) {
            napUnlessStopped(300);
            continue;
        }

        if (!pollEnabled) {
            if (queue.isEmpty()) {
                pollEnabled = true;
                sincePanelCheck.start();
                if (stopRequested)
                    quit = true;
            }
            continue;
        }

        // Now and then, between readings and only with nothing queued, ask the function and
        // whether the range is automatic: the meter's own panel may have changed them, and
        // nothing else would tell.
        const int watchMs = z->panelWatchInterval();
        if (watchMs > 0 && sincePanelCheck.hasExpired(watchMs)) {
            sincePanelCheck.start();
            auto check = [&](const QString &text) {
                const bool written = z->queryPanel(text);
                if (!written || !link->readData()) {
                    noteFailure();
                    if (!written)
                        backOff();
                    return false;
                }
                lostInARow = 0;
                if (!answered()) {
                    if (++timeoutCount >= 6) {
                        timeoutCount = 0;
                        quit = true;
                    }
                    return false;
                }
                timeoutCount = 0;
                return true;
            };
            // A change of function queued the new function's setting queries: they go first.
            if (check(QStringLiteral("CONF?\n")) && queue.isEmpty()) {
                const FunInfo *now = z->currentFunction();
                if (hasRange(now))
                    check(CommandSet::rangeAutoQuery(now));
            }
            rangeKnown = false;
            continue;
        }

        if (!CommandSet::isRanged(cur)) {
            rangeKnown = true;
        } else if (!rangeKnown) {
            const bool written = z->queryRange(cur);
            if (!written || !readReply()) {
                qDebug() << equalsLine;
                noteFailure();
                if (!written)
                    backOff();
                continue;
            }
            if (!answered()) {
                if (++timeoutCount >= 3) {
                    timeoutCount = 0;
                    quit = true;
                }
                continue;
            }
            timeoutCount = 0;
            rangeKnown = true;
        }

        if (!z->sendCmdDirect(&readItem)) {
            qDebug() << equalsLine;
            noteFailure();
            backOff();
            continue;
        }
        if (!readReply()) {
            noteFailure();
        } else {
            lostInARow = 0;
            if (!answered()) {
                if (++timeoutCount >= 6) {
                    timeoutCount = 0;
                    quit = true;
                }
            } else {
                timeoutCount = 0;
                rangeKnown = false;
            }
        }
    }
    qDebug() << "run end";
}
