#include "ChartLine.h"

#include "ChartMath.h"

#include <cmath>

ChartLine::ChartLine(DMMChart *chart)
    : owner(chart)
{
}

ChartLine::~ChartLine()
{
    clear();
}

double ChartLine::valueAt(int i) const
{
    return ChartMath::plotValue(pointList.at(i)->value);
}

void ChartLine::Extremes::take(const Extremes &other)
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

ChartLine::Extremes ChartLine::pointExtremes(int i) const
{
    const double v = valueAt(i);
    return {v, v, i, i};
}

void ChartLine::append(ChartPoint *point)
{
    if (!point)
        return;
    const qint32 index = pointList.size();
    pointList.append(point);
    const Extremes added = pointExtremes(index);
    qint64 node = index;
    for (auto &level : blocks) {
        node /= blockSize;
        if (node == qint64(level.size()))
            level.push_back(added);
        else
            level[size_t(node)].take(added);
    }
    // A new level once the top one holds more than one block.
    const size_t topSize = blocks.empty() ? size_t(pointList.size()) : blocks.back().size();
    if (topSize > 1) {
        const bool fromPoints = blocks.empty();
        std::vector<Extremes> next;
        for (size_t i = 0; i < topSize; ++i) {
            const Extremes below = fromPoints ? pointExtremes(int(i)) : blocks.back()[i];
            if (i % blockSize == 0)
                next.push_back(below);
            else
                next.back().take(below);
        }
        blocks.push_back(std::move(next));
    }
}

void ChartLine::clear()
{
    qDeleteAll(pointList);
    pointList.clear();
    blocks.clear();
    firstShown = 0;
    shownCount = 0;
}

void ChartLine::extremesIndex(int a, int b, int *minIndex, int *maxIndex) const
{
    Extremes acc = pointExtremes(a);
    // Walk up the levels: take the ragged ends at each level, whole blocks above.
    qint64 lo = a;
    qint64 hi = b;
    int level = 0; // 0 = points, n = blocks[n - 1]
    while (lo <= hi) {
        auto take = [&](qint64 i) {
            acc.take(level == 0 ? pointExtremes(int(i)) : blocks[size_t(level - 1)][size_t(i)]);
        };
        if (level == int(blocks.size()) || hi - lo + 1 < blockSize) {
            for (qint64 i = lo; i <= hi; ++i)
                take(i);
            break;
        }
        while (lo % blockSize != 0 && lo <= hi)
            take(lo++);
        while ((hi + 1) % blockSize != 0 && hi >= lo)
            take(hi--);
        if (lo > hi)
            break;
        lo /= blockSize;
        hi = (hi + 1) / blockSize - 1;
        ++level;
    }
    *minIndex = acc.minIndex;
    *maxIndex = acc.maxIndex;
}

void ChartLine::extremes(int firstIndex, int lastIndex, double *minValue, double *maxValue) const
{
    *minValue = 0;
    *maxValue = 0;
    firstIndex = std::max(firstIndex, 0);
    lastIndex = std::min(lastIndex, pointList.size() - 1);
    if (lastIndex < firstIndex)
        return;
    int mn = 0;
    int mx = 0;
    extremesIndex(firstIndex, lastIndex, &mn, &mx);
    *minValue = std::min(0.0, valueAt(mn));
    *maxValue = std::max(0.0, valueAt(mx));
}

void ChartLine::setLayout(int firstIndex, int lastIndex, double xStep, double yScale)
{
    this->xStep = xStep;
    this->yScale = yScale;
    firstShown = firstIndex;
    shownCount = lastIndex >= firstIndex ? lastIndex - firstIndex + 1 : 0;
}

int ChartLine::pixelX(int k) const
{
    return ChartMath::pixelOffset(k, xStep);
}

QVector<QPoint> ChartLine::polyline(int left, int baseY, bool decimate) const
{
    QVector<QPoint> out;
    const int first = firstShown;
    const int end = std::min(firstShown + shownCount, pointList.size()); // exclusive
    if (end <= first)
        return out;
    const int n = end - first;
    auto vertex = [&](int i) {
        return QPoint(ChartMath::lineX(i - first, xStep, left),
                      ChartMath::lineY(pointList.at(i)->value, baseY, yScale));
    };
    if (!decimate || xStep >= 1) {
        out.reserve(n);
        for (int i = first; i < end; ++i)
            out.append(vertex(i));
        return out;
    }
    out.reserve(int(std::min<qint64>(qint64(n), 4 * (qint64(n * xStep) + 2))));
    int c = 0;
    while (c < n) {
        const int x = ChartMath::lineX(c, xStep, left);
        // Last point of this pixel column: estimate, then settle on the exact boundary.
        int e = int(std::ceil((x + 1 - left) / xStep)) - 1;
        e = std::clamp(e, c, n - 1);
        while (e > c && ChartMath::lineX(e, xStep, left) > x)
            --e;
        while (e + 1 < n && ChartMath::lineX(e + 1, xStep, left) == x)
            ++e;
        int order[4] = {first + c, 0, 0, first + e};
        int mn = first + c;
        int mx = first + c;
        if (e > c)
            extremesIndex(first + c, first + e, &mn, &mx);
        order[1] = std::min(mn, mx);
        order[2] = std::max(mn, mx);
        int previous = -1;
        for (int i : order) {
            if (i == previous)
                continue;
            const QPoint v = vertex(i);
            if (out.isEmpty() || out.constLast() != v)
                out.append(v);
            previous = i;
        }
        c = e + 1;
    }
    return out;
}
