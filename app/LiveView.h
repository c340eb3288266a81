#pragma once

#include <memory>
#include <unordered_map>

class DisplayData;
class DmmData;
class ChartSeries;
class DMMChart;
class DMMModel;
class TableFollower;

// Keeps the Live table and the chart showing the active data set: a reading added to it, a
// switch to another set, a set removed.
class LiveView
{
public:
    LiveView(DMMModel &liveModel, DMMChart &chart, TableFollower &follower);

    // A reading entered the active set.
    void append(const DmmData *data);
    // The active set changed (null: there is none).
    void show(const DisplayData *active);
    void clear();
    // The set is gone: its chart points kept for a switch back go too.
    void forget(const DisplayData *set);

private:
    void plot(const DmmData *data);

    DMMModel &liveModel;
    DMMChart &chart;
    TableFollower &follower;
    // The set the chart shows, and the chart points of the sets shown before, so that a
    // switch back shows them again instead of building every point anew.
    const DisplayData *shown = nullptr;
    std::unordered_map<const DisplayData *, std::shared_ptr<ChartSeries>> kept;
};
