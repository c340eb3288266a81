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
    // A series handed out stays with whoever keeps it; this line starts a new one.
    if (data.use_count() > 1)
        data = std::make_shared<ChartSeries>();
    else
        data->clear();
    firstShown = 0;
    shownCount = 0;
}

void ChartLine::setSeries(std::shared_ptr<ChartSeries> series)
{
    data = series ? std::move(series) : std::make_shared<ChartSeries>();
    firstShown = 0;
    shownCount = 0;
}

bool ChartLine::valueBounds(int firstIndex, int lastIndex, double *minValue, double *maxValue) const
{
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
    if (!valueBounds(firstIndex, lastIndex, &lo, &hi))
        return;
    *minValue = std::min(0.0, lo);
    *maxValue = std::max(0.0, hi);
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
    const double scale = yScale;
    return polyline(
        left, [baseY, scale](double v) { return ChartMath::lineY(v, baseY, scale); }, decimate);
}
