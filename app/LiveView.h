#pragma once

class DisplayData;
class DmmData;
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

private:
    void plot(const DmmData *data);

    DMMModel &liveModel;
    DMMChart &chart;
    TableFollower &follower;
};
