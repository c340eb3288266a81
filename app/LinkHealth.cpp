#include "LinkHealth.h"

#include "TimeFormats.h"

LinkHealth::LinkHealth(QObject *parent)
    : QObject(parent)
{
    tick.setInterval(250);
    connect(&tick, &QTimer::timeout, this, &LinkHealth::check);
}

void LinkHealth::setPollPeriod(int ms)
{
    periodMs = qMax(0, ms);
}

int LinkHealth::silenceLimitMs() const
{
    const qint64 periods = qint64(periodMs) * periodsBeforeSilent;
    return int(qBound(qint64(minimumSilenceMs), periods, qint64(24) * 3600 * 1000));
}

void LinkHealth::linkOpened()
{
    watching = true;
    quiet.start();
    tick.start();
    check();
}

void LinkHealth::linkClosed()
{
    watching = false;
    tick.stop();
    if (silent) {
        silent = false;
        emit silentChanged(false);
    }
    check();
}

void LinkHealth::forget()
{
    last = QDateTime();
    lastArrivalMs = -1;
}

qint64 LinkHealth::readingArrived(const QDateTime &at, qint64 arrivalMs)
{
    // Measured between the readings' own time stamps, taken as their replies arrived: a window
    // that was busy for a while and takes the readings late has no gap in them.
    qint64 gap = 0;
    if (last.isValid() && at.isValid()) {
        // The monotonic stamps when both have one: cheaper than local-time arithmetic, and
        // immune to clock changes.
        const qint64 ms = arrivalMs >= 0 && lastArrivalMs >= 0 ? arrivalMs - lastArrivalMs
                                                               : last.msecsTo(at);
        if (ms > silenceLimitMs())
            gap = ms;
    }
    lastArrivalMs = arrivalMs;
    quiet.start();
    last = at;
    if (silent) {
        silent = false;
        emit silentChanged(false);
        check();
    }
    return gap;
}

QString LinkHealth::statusText() const
{
    if (!watching)
        return QString();
    if (silent) {
        if (!last.isValid())
            return tr("Meter not answering");
        return tr("Meter not answering since %1").arg(last.toString(TimeFormats::clock()));
    }
    if (!last.isValid())
        return tr("Waiting for the first reading");
    return tr("Last reading at %1").arg(last.toString(TimeFormats::clock()));
}

void LinkHealth::check()
{
    if (watching && !silent && quiet.isValid() && quiet.elapsed() > silenceLimitMs()) {
        silent = true;
        emit silentChanged(true);
    }
    const QString text = statusText();
    if (text != shown) {
        shown = text;
        emit statusChanged(text);
    }
}
