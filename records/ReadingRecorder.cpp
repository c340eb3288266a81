#include "ReadingRecorder.h"

#include "AllRecord.h"
#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayDataManager.h"
#include "DmmData.h"
#include "RecordingRule.h"
#include "Zerlin.h"

#include <memory>

ReadingRecorder::ReadingRecorder(const Zerlin &driver, DisplayDataManager &manager,
                                 const DMMModel &live, DMMModelAll &all)
    : driver(driver)
    , manager(manager)
    , live(live)
    , all(all)
{
}

ReadingRecorder::Outcome ReadingRecorder::record(DmmData *reading)
{
    std::unique_ptr<DmmData> owned(reading);
    if (!reading || driver.isPaused())
        return Outcome::Paused;

    const QString text = reading->text();
    liveFull = !driver.isInfinite() && live.rowCount() >= driver.samplePoints();
    // The Live table's size before getOrCreate: while the set shown now is full, readings of
    // another function stay out of data sets too.
    const bool enters
        = RecordingRule::entersDataSet(driver.isInfinite(), live.rowCount(), driver.samplePoints(),
                                       driver.isSkipRepeat(), text, lastText);
    bool taken = false;
    if (enters) {
        lastText = text;
        manager.getOrCreate(RecordingRule::dataSetKey(*reading));
        taken = manager.addReading(reading);
    }
    // The set and the All table copy what they keep, so the reading goes on return.
    all.append(*reading, driver);
    return taken ? Outcome::DataSet : Outcome::AllOnly;
}
