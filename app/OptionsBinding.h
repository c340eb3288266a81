#pragma once

#include "OptionsFile.h"

class DMMChart;
class OptionDialog;
class QMainWindow;
class Zerlin;

// Moves the options between their record, the driver and the Options dialog, and says what
// a change means; no state of its own, so each mapping is tested as a table.
namespace OptionsBinding {

// The recording, LAN and serial settings into the driver: sample rate, infinite, skip
// repeat, sample points (in this order, so that the new sampling interval is in force at
// once), address, serial settings.
void toDriver(const StoredOptions &options, Zerlin &driver);
// The same settings out of the driver into `options`; the rest is left as it is.
void fromDriver(const Zerlin &driver, StoredOptions *options);

// The main window's geometry and the layout of its docks and toolbars (version 0); a value
// that does not decode leaves the window as it is.
void toWindow(const StoredOptions &options, QMainWindow &window);
void fromWindow(const QMainWindow &window, StoredOptions *options);

// The chart's value axis: fitted, set by hand or including zero, linear or logarithmic. A
// logarithmic axis the chart refuses (its set holds a reading at or below zero) stays linear.
void toChart(const StoredOptions &options, DMMChart &chart);
void fromChart(const DMMChart &chart, StoredOptions *options);

// Fills the Options dialog: language, recording and unattended-logging options.
void toDialog(const StoredOptions &options, OptionDialog &dialog);
// `options` with what the accepted dialog holds.
StoredOptions fromDialog(const OptionDialog &dialog, StoredOptions options);

// Whether going from `before` to `after` takes a restart to show: only the language does.
bool needsRestart(const StoredOptions &before, const StoredOptions &after);

} // namespace OptionsBinding
