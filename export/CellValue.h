#pragma once

#include <QString>
#include <QVariant>

// A value as a spreadsheet cell holds it. Values handed to a cell are typed the way a
// spreadsheet program types what is entered: a text that reads as a number becomes that
// number, a date-and-time text becomes a date-time, an empty text leaves the cell empty,
// everything else stays text.
struct CellValue
{
    enum class Kind { Empty, Number, DateTime, Boolean, Text };

    Kind kind = Kind::Empty;
    double number = 0; // Number; Boolean as 0 or 1
    QString text;      // Text
    // DateTime, in local time as written
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    double second = 0;

    static CellValue fromVariant(const QVariant &value);
    static CellValue fromText(const QString &text);
};

namespace CellText {
// A decimal number: optional sign, digits with an optional point, optional exponent
// ("+012.345", "1", "-0.00012", "1.5E-03"). Sets *value when it reads as a finite number.
bool readNumber(const QString &text, double *value);
// A date, a blank and a time of day to the second: a two-digit year (in the 2000s) or a
// four-digit one, dashes and colons as the tables write them, with
// optional fractions of a second after a point; a date or time that does not exist is no
// date-time, nor is one before 1900, where spreadsheet dates begin.
bool readDateTime(const QString &text, CellValue *out);
} // namespace CellText
