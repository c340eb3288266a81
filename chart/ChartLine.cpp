/*
 * Holds the readings of one chart line and prepares them for drawing. Readings come in through
 * append(), or as a whole series through setSeries(). After that setLayout() picks the shown run
 * and the scales, which polyline() and pixelX() depend on. When decimating, polyline() asks
 * column() for each pixel column, and column() reuses what the previous drawing kept where it can.
 * Replacing or clearing the series drops the kept columns and the shown run.
 */
#include "ChartLine.h"

#include "ChartMath.h"

ChartLine::ChartLine(DMMChart *chart)
    : data(std::make_shared<ChartSeries>())
    , owner(chart)
{
}

ChartLine::~ChartLine() = default;

QVector<ChartPoint> ChartLine::points() const
{
    QVector<ChartPoint> out;
    out.reserve(data->count());
    for (int i = 0; i < data->count(); ++i)
        out.append(data->point(i));
    return out;
}

void ChartLine::append(ChartPoint *point)
{
    if (!point)
        return;
    data->append(*point);
    delete point;
}

void ChartLine::clear()
{
    columns.clear();
    // A series handed out stays with whoever keeps it; this line starts a new one.
    if (data.use_count() > 1)
        data = std::make_shared<ChartSeries>();
    else
        data->clear();
    // With no shown run polyline() returns nothing until setLayout() is called again.
    firstShown = 0;
    shownCount = 0;
}

void ChartLine::setSeries(std::shared_ptr<ChartSeries> series)
{
    columns.clear();
    data = series ? std::move(series) : std::make_shared<ChartSeries>();
    firstShown = 0;
    shownCount = 0;
}

bool ChartLine::valueBounds(int firstIndex, int lastIndex, double *minValue, double *maxValue) const
{
    // The run is cut to the readings that exist; if nothing remains, the two outputs are left
    // untouched.
    firstIndex = std::max(firstIndex, 0);
    lastIndex = std::min(lastIndex, data->count() - 1);
    if (lastIndex < firstIndex)
        return false;
    int mn = 0;
    int mx = 0;
    data->extremesIndex(firstIndex, lastIndex, &mn, &mx);
    *minValue = data->plotValueAt(mn);
    *maxValue = data->plotValueAt(mx);
    return true;
}

void ChartLine::extremes(int firstIndex, int lastIndex, double *minValue, double *maxValue) const
{
    double lo = 0;
    double hi = 0;
    *minValue = 0;
    *maxValue = 0;
    // An empty run leaves both at 0. Otherwise the range is widened to include 0, so values from 3
    // to 7 give 0 to 7.
    if (!valueBounds(firstIndex, lastIndex, &lo, &hi))
        return;
    *minValue = std::min(0.0, lo);
    *maxValue = std::max(0.0, hi);
}

void ChartLine::setLayout(int firstIndex, int lastIndex, double xStep, double yScale)
{
    this->xStep = xStep;
    this->yScale = yScale;
    // Both indices are inclusive, so 10 to 19 shows 10 points. The run is stored unchecked;
    // polyline() cuts its end to the readings present.
    firstShown = firstIndex;
    shownCount = lastIndex >= firstIndex ? lastIndex - firstIndex + 1 : 0;
}

int ChartLine::pixelX(int k) const
{
    return ChartMath::pixelOffset(k, xStep);
}

QVector<QPoint> ChartLine::polyline(int left, int baseY, bool decimate) const
{
    const double scale = yScale;
    return polyline(
        left, [baseY, scale](double v) { return ChartMath::lineY(v, baseY, scale); }, decimate);
}

// Works on a copy of the kept column c. If that held 100..199 with its extremes at 120 and 150, a
// request for 103..202 reads only 200..202 for new extremes. A request for 125..224 has lost the
// one at 120, so the whole run is scanned.
ChartLine::Column ChartLine::column(int c, int first, int last) const
{
    if (c < int(columns.size())) {
        Column k = columns[size_t(c)];
        // The kept run, moved by a few points at either end: points that left it matter only
        // when they held its lowest or highest value.
        const bool overlaps = first <= k.last && last >= k.first;
        const bool lostExtreme = (k.first < first && std::min(k.lowest, k.highest) < first)
                                 || (k.last > last && std::max(k.lowest, k.highest) > last);
        if (overlaps && !lostExtreme) {
            // The added points are taken in before the ends move, because k.first and k.last still
            // mark which points are already covered.
            if (first < k.first)
                takeRange(k, first, k.first - 1);
            if (last > k.last)
                takeRange(k, k.last + 1, last);
            if (k.first != first) {
                k.first = first;
                k.firstValue = data->value(first);
            }
            if (k.last != last) {
                k.last = last;
                k.lastValue = data->value(last);
            }
            return k;
        }
    }
    Column k;
    k.first = first;
    k.last = last;
    k.firstValue = data->value(first);
    k.lastValue = data->value(last);
    scanColumn(k);
    return k;
}

// Expects k.first and k.last to be set. A run of one point is its own lowest and highest and needs
// no query.
void ChartLine::scanColumn(Column &k) const
{
    int mn = k.first;
    int mx = k.first;
    if (k.last > k.first)
        data->extremesIndex(k.first, k.last, &mn, &mx);
    k.lowest = mn;
    k.highest = mx;
    k.lowValue = data->value(mn);
    k.highValue = data->value(mx);
    k.lowPlot = data->plotValueAt(mn);
    k.highPlot = data->plotValueAt(mx);
}

// Can only widen the extremes k already holds. The comparisons are strict, so on a tie the index
// held before stays.
void ChartLine::takeRange(Column &k, int first, int last) const
{
    auto take = [&](int i) {
        const double p = data->plotValueAt(i);
        if (p < k.lowPlot) {
            k.lowPlot = p;
            k.lowest = i;
            k.lowValue = data->value(i);
        }
        if (p > k.highPlot) {
            k.highPlot = p;
            k.highest = i;
            k.highValue = data->value(i);
        }
    };
    // A few points are read where they lie; more go through the pyramid.
    if (last - first < 32) {
        for (int i = first; i <= last; ++i)
            take(i);
        return;
    }
    // The two extremes of the range stand for all of its points, since no other point could move
    // the bounds further.
    int mn = first;
    int mx = first;
    data->extremesIndex(first, last, &mn, &mx);
    take(mn);
    take(mx);
}
