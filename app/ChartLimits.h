#pragma once

#include "DMMChart.h"

#include <QObject>
#include <QPointer>

class DisplayDataManager;
class LimitAlarms;

// Shows the active set's alarm band on the chart, and turns the chart's "limit here" requests
// into bands for that set, handed to the alarms as the Options dialog hands them.
class ChartLimits : public QObject
{
    Q_OBJECT
public:
    ChartLimits(DMMChart *chart, LimitAlarms *alarms, DisplayDataManager *sets,
                QObject *parent = nullptr);

    // Applies a request for the active set; nothing without one.
    void request(DMMChart::LimitRequest request, double value);

private:
    void show();

    QPointer<DMMChart> chart;
    LimitAlarms *alarms;
    DisplayDataManager *sets;
};
