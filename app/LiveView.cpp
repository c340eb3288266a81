#include "LiveView.h"

#include "ChartFeed.h"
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
    // The table is a view over the set: one reset, however many readings it holds.
    liveModel.show(active);
    chart.clear();
    if (!active || active->size() == 0) {
        chart.setCaption(QString(), QString());
        return;
    }
    QList<ChartPoint *> points;
    points.reserve(active->size());
    DmmData reading(QByteArray(), nullptr);
    for (int i = 0; i < active->size(); ++i) {
        // The chart shows a point's time as a clock text only.
        active->readInto(i, reading, true);
        points.append(ChartFeed::makePoint(reading, active->kind(i).unitText));
    }
    // Axis and caption as the newest reading sets them, once rather than per point.
    chart.setDecimals(ChartFeed::axisDecimals(reading.fun()));
    chart.setCaption(LcdText::functionTitle(reading.fun()),
                     active->kind(active->size() - 1).unitText);
    chart.addPoints(points);
    follower.followLiveAgain();
    follower.follow(true, false);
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
    chart.setDecimals(ChartFeed::axisDecimals(data->fun()));
    // The caption names what the points mean; it changes only with the active set.
    chart.setCaption(LcdText::functionTitle(data->fun()), unit);
    chart.addPoint(ChartFeed::makePoint(*data, unit), 0);
}
