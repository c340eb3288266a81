#pragma once

#include <QString>

class DmmData;

// Readings of every range of a function written in the function's base unit (V, A, Ω, F),
// so that one data set can hold them all: a signal that crosses a range boundary stays one
// line instead of moving between "DCV_mV" and "DCV_V".
namespace BaseUnit {

// Whether the reading's unit depends on its range: functions with ranges, but not frequency
// and period (their unit follows the value; their range is the input's voltage) nor readings
// under decibel scaling (one unit on every range). A converted reading needs nothing more.
bool applies(const DmmData &reading);

// Writes the reading in its function's base unit: value, text and the `baseUnit` mark. A
// reading `applies` refuses is left as it is.
void convert(DmmData &reading);

// A number text in a prefixed unit (prefixed value = base value × 10^exponent) in the base
// unit, by moving the decimal point: the meter's digits are kept, zeros are the only digits
// added ("+012.345" mV is "+0.012345" V, "+1.23456" MΩ is "+1234560" Ω). A text that is no
// plain decimal number ("OL", "OPEN") comes back unchanged.
QString text(const QString &prefixed, int exponent);

} // namespace BaseUnit
