#pragma once

#include <QByteArray>
#include <QString>

class FunInfo;

// Turns the meter's reply to "READ?" into the texts and numbers of a reading: the LCD's
// fixed-width text, the value in the range's prefixed unit, the over-range and open cases and
// the unit steps of frequency and period. Pure: the caller keeps the unit steps between
// readings.
namespace ReadingParser {

// What one reply says, for the function and range `fun`.
struct Reading
{
    double value = 0;
    QString text;
    // Empty, or the unit the reading carries itself (frequency, period, input overload).
    QString unit;
    bool overload = false;
    bool inputOverload = false;
};

// The unit steps of the last frequency and period readings (kHz is -1, us is 2).
struct UnitSteps
{
    int freqExponent = 0;
    int perExponent = 0;
};

// Decodes `reply` (trailing blanks and line ends removed) for `fun`, which must not be null.
// `steps` is read and moved on as the reading says.
Reading parse(const QByteArray &reply, const FunInfo *fun, UnitSteps &steps);

// The fixed-width signed text of the number `text`, scaled to the prefixed unit of `fun`
// (unscaled without one), with `digits` digits.
QString formatReading(const QByteArray &text, int digits, const FunInfo *fun);

// Number of digits of the reading text for the function of `fi`.
int readingDigits(const FunInfo *fi);

// `bytes` without the line feeds, carriage returns and blanks at their end.
QByteArray trimEnd(const QByteArray &bytes);

// The bytes as a C-locale number, finite values only; false (and 0) when they are not one.
bool readNumber(const QByteArray &bytes, double &out);
// As readNumber, with a debug line when the bytes are not a number.
double toDoubleLogged(const QByteArray &bytes);

} // namespace ReadingParser
