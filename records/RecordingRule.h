#pragma once

#include <QString>

class DmmData;

// The decisions of the recording rule that the main window applies to each reading.
namespace RecordingRule {

// Whether a reading with value text `text` enters a data set: not when the Live table
// (`liveRows`, the active set as it is before the reading) is full and infinite recording is
// off, nor when skip-repeat is on and the text equals the last recorded one.
bool entersDataSet(bool infinite, int liveRows, int samplePoints, bool skipRepeat,
                   const QString &text, const QString &lastRecordedText);

// Name of the data set of a reading: its function and the unit its value is in, so that a
// set never mixes scales: "DCV_mV", "O2W_kO", "Freq_kHz" (frequency and period by the
// reading's own unit), "DCV_dBm" (under scale math), "DCV_V" and "O2W_Ω" for readings of
// any range written in the base unit; "_REL" marks relative readings.
QString dataSetKey(const DmmData &reading);

} // namespace RecordingRule
