#pragma once

#include "FakeSerialDev.h"
#include "TestSupport.h"
#include "Zerlin.h"

#include <QSignalSpy>

// A meter that answers the way the simulated one does: `conf` to "CONF?", `range` to the
// range queries, a reading of 1 to "READ?", Celsius to the temperature unit and 0 to every
// other query; setters get no reply.
inline FakeSerialDev::Responder meter(const QByteArray &conf, const QByteArray &range = "2")
{
    return [conf, range](const QByteArray &cmd, QByteArray &reply, bool &) {
        if (cmd.startsWith("CONF?"))
            reply = conf + "\n";
        else if (cmd.contains("RANG?"))
            reply = range + "\n";
        else if (cmd.startsWith("READ?"))
            reply = "+1.00000E+00\n";
        else if (cmd.startsWith("UNIT:TEMP?"))
            reply = "C\n";
        else if (cmd.contains('?'))
            reply = "0\n";
        else
            return false;
        return true;
    };
}

// A driver opened on a scripted meter (answering as meter() does), past its connection
// queries: open() returns once the function has been announced. The transport is declared
// before the driver, so that a check that fails while the driver is open ends the test with
// the driver closing a live transport.
struct ConnectedDriver
{
    explicit ConnectedDriver(const QByteArray &conf = "VOLT:DC 2")
        : link(meter(conf))
    {
    }
    bool open()
    {
        QSignalSpy fun(&z, &Zerlin::funUpdated);
        return z.open(&link) && TestSupport::waitForCount(fun, 1);
    }

    FakeSerialDev link;
    Zerlin z;
};
