#pragma once

#include <QString>

class DMMModel;
class DMMModelAll;
class DisplayDataManager;
class DmmData;
class Zerlin;

// Applies the recording rule to each reading the driver passes on: the data set of its
// function and range scale, the All table, and who owns the reading afterwards.
class ReadingRecorder
{
public:
    enum class Outcome {
        Paused,  // recording is paused: the reading was deleted, nothing recorded
        AllOnly, // an All row only (the Live table is full, or a skipped repeat)
        DataSet  // the reading entered its data set and got an All row
    };

    ReadingRecorder(const Zerlin &driver, DisplayDataManager &manager, const DMMModel &live,
                    DMMModelAll &all);

    // Takes the reading over: its data set and the All table copy what they keep, and it is
    // deleted before this returns.
    Outcome record(DmmData *reading);

    // The text of the last reading that entered a data set; never reset.
    QString lastRecordedText() const { return lastText; }
    // The last reading found the Live table at the sample-point limit (infinite recording
    // off): the Live table and the chart stand still while the All table goes on.
    bool isLiveFull() const { return liveFull; }

private:
    const Zerlin &driver;
    DisplayDataManager &manager;
    const DMMModel &live;
    DMMModelAll &all;
    QString lastText;
    bool liveFull = false;
};
