#pragma once

#include "AllRecord.h"
#include "ChunkedColumn.h"
#include "PackedTexts.h"

#include <QAbstractTableModel>
#include <QVector>

class DmmData;
class FunInfo;
class Zerlin;

// The All table: every recorded reading in arrival order, whatever became of it. Keeps its
// own columns (time, value text, kind), so it lives on after the data sets go; the Function,
// Range and Unit texts are held once per kind, and a row's texts are made when asked.
class DMMModelAll : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DMMModelAll(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // A row for the reading as it arrives: the temperature unit it was taken in, the driver's
    // decibel scaling in force now (as AllRecord::fromReading).
    void append(const DmmData &reading, const Zerlin &driver);
    // Deletes the record once copied.
    void append(AllRecord *record);
    void append(const AllRecord &record);
    void clearAll();
    // The row's texts, made from the columns.
    AllRecord record(int row) const;

    // Memory the rows take, for the benchmarks.
    qint64 bytes() const;

private:
    // The texts of rows alike, and what they were made from when they came from a reading.
    struct Kind
    {
        QString function;
        QString range;
        QString unit;
        Qt::TimeSpec timeSpec = Qt::LocalTime;
        int utcOffset = 0;
        bool fromReading = false;
        const FunInfo *fun = nullptr;
        bool relative = false;
        bool baseUnit = false;
        QString readingUnit;
        QString tempUnit;
        bool scaleOn = false;
        QString scaleFunction;
    };
    int kindOf(const DmmData &reading, const Zerlin &driver);
    int kindOf(const AllRecord &record);
    int addKind(Kind kind);
    QDateTime timeAt(int row) const;
    void appendRow(int kind, const QDateTime &time, const QString &value);

    ChunkedColumn<qint64> stamps;
    ChunkedColumn<quint64> values;
    ChunkedColumn<quint16> kindIds;
    PackedTexts texts;
    QVector<Kind> kinds;
    int lastKind = -1;
};
