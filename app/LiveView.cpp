#include "LiveView.h"

#include "ChartFeed.h"
#include "DMMChart.h"
#include "DMMModel.h"
#include "DisplayData.h"
#include "DmmData.h"
#include "LcdText.h"
#include "TableFollower.h"

LiveView::LiveView(DMMModel &liveModel, DMMChart &chart, TableFollower &follower)
    : liveModel(liveModel), chart(chart), follower(follower)
{
}

void LiveView::append(const DmmData *data)
{
    liveModel.append(data);
    follower.follow(true, false);
    plot(data);
}

void LiveView::show(const DisplayData *active)
{
    liveModel.clear();
    chart.clear();
    if (!active) {
        chart.setCaption(QString(), QString());
        return;
    }
    liveModel.appendReadings(active->readings());
    for (const DmmData *reading : active->readings())
        plot(reading);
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
