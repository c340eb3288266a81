#pragma once

#include "ChartMath.h"
#include "ChartPoint.h"

#include <QString>
#include <QVector>

// The texts the trend chart draws: value labels with their rows, time labels, the hover
// readout and the caption. Kept free of painting so that what the chart says can be checked
// without reading pixels.
namespace ChartLabels {

struct Row
{
    int y = 0; // pixel row of the grid line the label belongs to
    QString text;
};

// Labels of the vertical axis: the rows at and above zero (upwards from baseY), then the rows
// below zero (downwards, negative texts). The zero row is labelled once.
QVector<Row> valueRows(int baseY, const ChartMath::Grid &grid, int decimals);

// Left margin of the plot area that leaves room for a label `widestLabel` pixels wide beside
// its tick (5 px tick, 2 px gap, 2 px to the widget's edge); never below `minimum`.
int leftMargin(int widestLabel, int minimum);

// Time label under a vertical grid line.
QString timeLabel(const ChartPoint &point);

// Hover readout of one point: "[time] tag text".
QString readout(const ChartPoint &point);

// Readout of a chart cursor: its name, the point's time to the millisecond and its text.
QString cursorReadout(const QString &name, const ChartPoint &point);
// The difference from cursor A's point to cursor B's: time, value (with `decimals` digits and
// `unit`) and slope per second; translated in the DMMChart context.
QString cursorDifference(const ChartPoint &a, const ChartPoint &b, int decimals,
                         const QString &unit);

// Caption naming what the chart shows, translated in the DMMChart context; empty without a
// function.
// `fullAt` above 0: the set has reached that many points and takes no more, which the caption
// says.
QString caption(const QString &function, const QString &unit, int fullAt = 0);

} // namespace ChartLabels
