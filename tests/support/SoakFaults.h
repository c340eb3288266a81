#pragma once

#include <QStringList>
#include <QtTest>

// The faults the soak tests inject into zerlin-sim, one data row each: the simulator's fault
// options ("faultArgs") and whether a reading may go with each fault ("mayLose").
// Every seventh command meets the fault (an odd period, so that garbage strikes range queries
// and readings alike; a query that timed out is asked again, which keeps silence and late
// replies mostly on the range query); the drop fault counts per link.
inline void addSoakFaultRows()
{
    QTest::addColumn<QStringList>("faultArgs");
    QTest::addColumn<bool>("mayLose");
    QTest::addRow("silence") << QStringList{"--stop-after", "6", "--fault-every", "7"} << false;
    QTest::addRow("garbage") << QStringList{"--garbage-after", "6", "--fault-every", "7"}
                             << false;
    QTest::addRow("late beyond the time-out")
        << QStringList{"--late-after", "6", "--fault-every", "7", "--late-ms", "400"} << true;
    QTest::addRow("late within the time-out")
        << QStringList{"--late-after", "6", "--fault-every", "7", "--late-ms", "150"} << false;
    // Long enough a link for the start-up queries and some readings.
    QTest::addRow("dropped link") << QStringList{"--drop-after", "40"} << true;
}

// The simulator's arguments for a soak: VXI-11 only, every command logged, DC volts wandering
// about 1 V, and the fault.
inline QStringList soakSimArgs(const QStringList &faultArgs)
{
    return QStringList{"--no-raw", "-v", "--function", "VOLT:DC", "--signal",
                       "VOLT:DC=walk:level=1,amp=0.05,low=0.5,high=1.5"}
           + faultArgs;
}
