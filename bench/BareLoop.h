#pragma once

#include "SerialDev.h"

#include <QByteArray>
#include <QElapsedTimer>

// Readings counted over measured milliseconds.
struct Count
{
    qint64 readings = 0;
    double ms = 0;
    double rate() const { return ms > 0 ? readings * 1000.0 / ms : -1; }
};

// A bare VISA loop of "READ?" on an opened-and-closed link for `ms`; with `withRange`, a
// range query before each reading as the driver's poll cycle has. False when the link fails.
inline bool bareRound(SerialDev &link, int ms, Count &c, bool withRange = false)
{
    if (!link.open())
        return false;
    const QByteArray cmd("READ?\n");
    const QByteArray range("VOLT:DC:RANG?\n");
    int n = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (withRange && (link.write(range) < 0 || !link.readData()))
            return false;
        if (link.write(cmd) < 0 || !link.readData())
            return false;
        ++n;
    }
    c.ms += double(t.nsecsElapsed()) / 1e6;
    c.readings += n;
    link.close();
    return true;
}
