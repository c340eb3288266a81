#pragma once

#include <QString>

class FunInfo;

// The texts of the LCD panel: the unit beside the reading and the function/range header.
namespace LcdText {

// The unit shown beside a reading of `fi` whose display text is `readingText`.
// `readingUnit` is the unit the driver stores with frequency and period readings;
// `scaleOn`, `scaleFunction` and `tempUnit` are the driver's math and temperature state.
QString unitText(const FunInfo *fi, const QString &readingText, const QString &readingUnit,
                 bool scaleOn, const QString &scaleFunction, const QString &tempUnit);

// The function's name in the header ("DCV", "Temp RTD"), in the window's language.
QString functionTitle(const FunInfo *fi);

// "Auto" or "Manual", translated.
QString autoOrManual(bool autoOn);

// A range as the panel names it: the whole part of the scaled range, the prefix and the
// range unit, such as "200mV", "2k" with the ohm sign or "750V" (frequency input range).
QString rangeValue(const FunInfo *fi);

// The range header after a change of function: empty for temperature, continuity and
// diode; "200 mV" (the input range) for frequency and period; otherwise Auto or Manual
// over the range.
QString functionHeader(const FunInfo *fi, bool rangeAuto);

// The range header after a range report: Auto or Manual over the range, whatever the
// function.
QString rangeHeader(const FunInfo *fi, bool autoOn);

} // namespace LcdText
