#pragma once

#include <QString>

class FunInfo;

// What the six soft keys under the LCD show and mean for each measurement function.
namespace FunctionKeys {

// What pressing a key does.
enum class KeyAction {
    None,
    ProbeSetting,    // key 1 on temperature: sensor and its parameters
    Beeper,          // key 1 on continuity
    Range,           // key 1 on the ranged functions
    Rate,            // key 2: integration rate
    Threshold,       // key 2 on continuity
    InputImpedance,  // key 3 on DC voltage
    Terminal,        // key 3 on current
    Relative,        // key 4: relative math on or off
    TemperatureUnit, // key 5 on temperature
};

// The action of key `key` (1 to 6) while the meter measures `fi`.
KeyAction keyAction(int key, const FunInfo *fi);

// Whether an accepted action leaves the controls off until the meter has answered.
bool disablesControls(KeyAction action);

// Labels ("setting\nvalue") set from the driver's reports.

// Key 1 after a change of function; `rangeAuto` is the driver's automatic-range state.
QString key1ForFunction(const FunInfo *fi, bool rangeAuto);
// Key 2 after a change of function.
QString key2ForFunction(const FunInfo *fi);
// Key 1 after a range report.
QString rangeLabel(const FunInfo *fi, bool autoOn);
QString beeperLabel(bool on);
// Key 2: rate 1 Slow, 2 Medium, 3 Fast; no value for any other number.
QString rateLabel(int rate);
QString inputImpedanceLabel(bool autoOn);
// Key 3: "Small" is the 200 mA terminal, anything else the 10 A one.
QString terminalLabel(const QString &terminal);
// Key 4 keeps its label on continuity and diode, which have no relative math.
bool showsRelative(const FunInfo *fi);
QString relativeLabel(bool on);
QString temperatureUnitLabel(const QString &tempUnit);

} // namespace FunctionKeys
