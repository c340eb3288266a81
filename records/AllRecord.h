#pragma once

#include <QDateTime>
#include <QString>

class DmmData;
class Zerlin;

// The All table's record of one reading: ready-made texts, so that the table does not
// depend on the reading staying alive.
struct AllRecord
{
    QDateTime time;
    QString function;
    QString range;
    QString value;
    QString unit;

    // Built from the reading with the given temperature unit letter and decibel scaling.
    static AllRecord fromReading(const DmmData &data, const QString &tempUnit, bool scaleState,
                                 const QString &scaleFunction);
    // Built as the reading arrives: the temperature unit it was taken in, the driver's decibel
    // scaling in force now.
    static AllRecord fromReading(const DmmData &data, const Zerlin &driver);
    // The row that marks readings missing for `ms` until `resumed`; its value says
    // "gap 12.3 s".
    static AllRecord gap(const QDateTime &resumed, qint64 ms);
};
