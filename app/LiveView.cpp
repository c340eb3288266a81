#include "LiveView.h"

#include "ChartFeed.h"
#include "ChartPoint.h"
#include "ChartSeries.h"
#include "DMMChart.h"
#include "DMMModel.h"
#include "DisplayData.h"
#include "DmmData.h"
#include "LcdText.h"
#include "TableFollower.h"

LiveView::LiveView(DMMModel &liveModel, DMMChart &chart, TableFollower &follower)
    : liveModel(liveModel)
    , chart(chart)
    , follower(follower)
{
}

void LiveView::append(const DmmData *data)
{
    liveModel.grow();
    follower.follow(true, false);
    plot(data);
}

void LiveView::show(const DisplayData *active)
{
    if (shown)
        kept[shown] = chart.series(0);
    shown = active;
    // The table is a view over the set: one reset, however many readings it holds.
    liveModel.show(active);
    if (!active || active->size() == 0) {
        chart.clear();
        chart.setCaption(QString(), QString());
        return;
    }
    DmmData reading(QByteArray(), nullptr);
    const int last = active->size() - 1;
    const auto found = kept.find(active);
    if (found != kept.end() && found->second && found->second->count() == active->size()) {
        chart.setSeries(found->second);
        active->readInto(last, reading, true);
    } else {
        chart.clear();
        QVector<ChartPoint> points;
        points.reserve(active->size());
        for (int i = 0; i <= last; ++i) {
            // The chart shows a point's time as a clock text only.
            active->readInto(i, reading, true);
            const std::unique_ptr<ChartPoint> point(
                ChartFeed::makePoint(reading, active->kind(i).unitText));
            points.append(*point);
        }
        chart.addPoints(points);
    }
    kept.erase(active);
    // Axis and caption as the newest reading sets them, once rather than per point.
    chart.setDecimals(ChartFeed::axisDecimals(reading.fun(), reading.baseUnit));
    chart.setCaption(LcdText::functionTitle(reading.fun()), active->kind(last).unitText);
    follower.followLiveAgain();
    follower.follow(true, false);
}

void LiveView::forget(const DisplayData *set)
{
    kept.erase(set);
    if (set == shown)
        shown = nullptr;
}

void LiveView::clear()
{
    liveModel.clear();
    chart.clear();
    chart.setCaption(QString(), QString());
}

void LiveView::plot(const DmmData *data)
{
    const QString unit = liveModel.unitText(data);
    chart.setDecimals(ChartFeed::axisDecimals(data->fun(), data->baseUnit));
    // The caption names what the points mean; it changes only with the active set.
    chart.setCaption(LcdText::functionTitle(data->fun()), unit);
    chart.addPoint(ChartFeed::makePoint(*data, unit), 0);
}
