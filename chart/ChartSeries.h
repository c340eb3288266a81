#pragma once

#include "ChartPoint.h"

#include <QHash>
#include <QTimeZone>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// The readings of one chart line in compact columns: value and time per reading, the texts of
// the readout kept once per run of readings that share their form, and a pyramid of extremes
// so that the extremes of any run of readings cost O(log n). Readings are only ever appended.
class ChartSeries
{
public:
    ChartSeries();
    ~ChartSeries();
    ChartSeries(const ChartSeries &) = delete;
    ChartSeries &operator=(const ChartSeries &) = delete;

    int count() const { return size; }
    // Differs between any two series, and changes when this one is cleared: what was learnt
    // about readings 0..count()-1 under one stamp holds as long as the stamp is the same,
    // since readings are only ever appended.
    quint64 stamp() const { return currentStamp; }
    double value(int i) const { return chunks[size_t(i) >> chunkBits]->value[i & chunkMask]; }
    // Milliseconds since the epoch; noTime for a point without a valid time.
    qint64 msecs(int i) const { return chunks[size_t(i) >> chunkBits]->msecs[i & chunkMask]; }
    QDateTime time(int i) const;
    QString text(int i) const;
    QVariant tag(int i) const;
    // The point as it was appended.
    ChartPoint point(int i) const;

    void append(const ChartPoint &point);
    void append(const QVector<ChartPoint> &points);
    void clear();

    // Indices of a lowest and a highest plot value among a..b (a <= b, both in range).
    void extremesIndex(int a, int b, int *minIndex, int *maxIndex) const;
    // Plot value (NaN drawn as 0, huge values clamped) of reading i.
    double plotValueAt(int i) const
    {
        const double v = value(i);
        return std::isnan(v) ? 0.0 : std::clamp(v, -1e300, 1e300);
    }

    // Heap bytes held, for the benchmark.
    size_t memoryBytes() const;

    static constexpr qint64 noTime = std::numeric_limits<qint64>::min();

private:
    static constexpr int chunkBits = 14;
    static constexpr int chunkSize = 1 << chunkBits;
    static constexpr int chunkMask = chunkSize - 1;
    // Fixed-size blocks rather than one growing array: an append never copies what is there,
    // which at ten million readings would stall the window for a visible moment.
    struct Chunk
    {
        double value[chunkSize];
        qint64 msecs[chunkSize];
    };

    // How the texts and the time of a run of readings are made from their value: a number
    // written the way the reading's own text was, or one literal text.
    struct Form
    {
        bool literal = false;
        bool plusSign = false;
        int intDigits = 0; // zero-padded to at least this many integer digits
        int decimals = 0;
        QString text; // the unit after the number, or the whole literal text
        QVariant tag;
        Qt::TimeSpec timeSpec = Qt::LocalTime;
        int offset = 0;
        QTimeZone zone;

        QString format(double v) const;
        QString key() const;
    };
    struct Run
    {
        qint32 first;
        qint32 form;
    };
    struct Extremes
    {
        double minValue;
        double maxValue;
        qint32 minIndex;
        qint32 maxIndex;

        // Widens to cover `other`; on equal values the holder is kept.
        void take(const Extremes &other)
        {
            if (other.minValue < minValue) {
                minValue = other.minValue;
                minIndex = other.minIndex;
            }
            if (other.maxValue > maxValue) {
                maxValue = other.maxValue;
                maxIndex = other.maxIndex;
            }
        }
        void take(double v, qint32 i)
        {
            if (v < minValue) {
                minValue = v;
                minIndex = i;
            }
            if (v > maxValue) {
                maxValue = v;
                maxIndex = i;
            }
        }
    };
    static constexpr int blockSize = 16;

    static Form formOf(const ChartPoint &point);
    const Form &formAt(int i) const;
    bool fits(const Form &form, const ChartPoint &point) const;
    Extremes pointExtremes(int i) const
    {
        const double v = plotValueAt(i);
        return {v, v, i, i};
    }
    void addToPyramid(int index);

    static quint64 nextStamp();

    std::vector<std::unique_ptr<Chunk>> chunks;
    int size = 0;
    quint64 currentStamp = nextStamp();
    std::vector<Form> forms;
    QHash<QString, int> formIndex;
    std::vector<Run> runs;
    // blocks[0][j] covers points j*16 .. j*16+15, blocks[1][j] covers 256 points, ...
    std::vector<std::vector<Extremes>> blocks;
};
