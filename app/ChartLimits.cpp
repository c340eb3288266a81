/*
 * Links the chart and the alarm bands in both directions. request() changes a copy of the band
 * list and hands the whole list to the alarms; it does not touch the chart. show() runs when the
 * bands, the active set or the list of sets change, and copies the active set's band to the chart.
 */
#include "ChartLimits.h"

#include "DisplayDataManager.h"
#include "LimitAlarms.h"

ChartLimits::ChartLimits(DMMChart *chart, LimitAlarms *alarms, DisplayDataManager *sets,
                         QObject *parent)
    : QObject(parent)
    , chart(chart)
    , alarms(alarms)
    , sets(sets)
{
    connect(chart, &DMMChart::limitRequested, this, &ChartLimits::request);
    connect(alarms, &LimitAlarms::bandsChanged, this, &ChartLimits::show);
    connect(sets, &DisplayDataManager::activeDisplayDataChanged, this, &ChartLimits::show);
    connect(sets, &DisplayDataManager::displayDataRemoved, this, &ChartLimits::show);
    show();
}

void ChartLimits::request(DMMChart::LimitRequest request, double value)
{
    const DisplayData *active = sets->activeDisplayData();
    if (!active)
        return;
    const QString set = active->name();
    AlarmBands bands = alarms->bands();
    AlarmBand band;
    band.set = set;
    // The set's present band is taken out of the list, so that appending it later replaces it and
    // its other limit is kept.
    for (int i = 0; i < bands.size(); ++i) {
        if (bands[i].set == set) {
            band = bands.takeAt(i);
            break;
        }
    }
    switch (request) {
    case DMMChart::LimitRequest::Upper:
        band.hasUpper = true;
        band.upper = value;
        // A lower limit above the new upper one would keep every reading in alarm: the newer
        // wish wins.
        if (band.hasLower && band.lower > value)
            band.hasLower = false;
        break;
    case DMMChart::LimitRequest::Lower:
        band.hasLower = true;
        band.lower = value;
        // A new lower limit of 5 drops an upper limit of 3; equal limits both stay.
        if (band.hasUpper && band.upper < value)
            band.hasUpper = false;
        break;
    case DMMChart::LimitRequest::Remove:
        band.hasLower = band.hasUpper = false;
        break;
    }
    // A band left with no limit is not put back, which is how Remove deletes it.
    if (band.isSet())
        bands.append(band);
    alarms->setBands(bands);
}

void ChartLimits::show()
{
    if (!chart)
        return;
    // Without an active set or a band for it, these defaults replace what the chart showed before.
    DMMChart::Limits limits;
    if (const DisplayData *active = sets->activeDisplayData()) {
        for (const AlarmBand &b : alarms->bands()) {
            if (b.set == active->name()) {
                limits = {b.hasLower, b.lower, b.hasUpper, b.upper, LimitAlarms::unitOfSet(b.set)};
                break;
            }
        }
    }
    chart->setLimits(limits);
}
