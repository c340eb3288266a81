#pragma once

#include "ChunkedColumn.h"
#include "PackedTexts.h"
#include "ReadingKind.h"

#include <QObject>
#include <QString>
#include <QVector>

class DmmData;

// One data set: the recorded readings of one function and unit scale, in arrival order, kept
// in columns (value, time, text, kind) so that a reading costs a few dozen bytes however long
// the record grows. Readings go in and come out by value.
class DisplayData : public QObject
{
    Q_OBJECT
public:
    explicit DisplayData(const QString &name);
    ~DisplayData() override;

    QString name() const { return setName; }
    int size() const { return values.size(); }
    // Reading `i` rebuilt from the columns (without the meter's raw reply and arrival time,
    // which are not kept).
    DmmData at(int i) const;
    // The same into an existing reading, for loops over many. With `clockOnly` its time is
    // the clock time (see ReadingKind::clockTime), which is cheaper and enough for texts.
    void readInto(int i, DmmData &d, bool clockOnly = false) const;

    // What the tables and the chart read of reading `i`, without building it.
    double value(int i) const { return values.at(i); }
    QDateTime time(int i) const { return kind(i).time(stamps.at(i)); }
    // The Time cell of reading `i`.
    QString timeText(int i, const QString &format) const
    {
        return ReadingKind::clockTime(stamps.at(i)).toString(format);
    }
    QString text(int i) const { return texts.unpack(packedTexts.at(i)); }
    const ReadingKind &kind(int i) const { return kinds.at(kindIds.at(i)); }

    // Copies the reading's fields; the caller keeps the reading.
    void append(const DmmData &data);
    void clearReadings();

    // Memory the readings take, for the benchmarks.
    qint64 bytes() const;

private:
    int kindId(const DmmData &data);

    QString setName;
    ChunkedColumn<double> values;
    ChunkedColumn<qint64> stamps;
    ChunkedColumn<quint64> packedTexts;
    ChunkedColumn<quint16> kindIds;
    PackedTexts texts;
    // Few: a set holds one function and unit scale; the last one found is tried first.
    QVector<ReadingKind> kinds;
    int lastKind = -1;
};
