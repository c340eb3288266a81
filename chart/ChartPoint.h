#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// One plotted reading handed to the trend chart; the line that receives it owns it.
struct ChartPoint
{
    double value = 0;
    QDateTime time;
    QString text; // the reading as shown, with its unit
    QVariant tag; // what was measured; its text form appears in the readout
};
