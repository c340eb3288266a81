#pragma once

#include <QString>

// The date and time formats of everything the program shows or writes, in one place. Qt's
// formats use "HH" (the hour 0 to 23 whatever the locale's AM/PM habit); the spreadsheet's
// number format has its own syntax, in which "hh" is that hour and "mm" after it the minutes.
namespace TimeFormats {

// Time column of the record tables: to the millisecond, since a meter gives several
// readings a second.
inline QString table()
{
    return QStringLiteral("yy-MM-dd HH:mm:ss.zzz");
}

// Time labels and readout of the chart, the status line.
inline QString clock()
{
    return QStringLiteral("HH:mm:ss");
}

// Time stamps of diagnostics, to the millisecond.
inline QString clockMs()
{
    return QStringLiteral("HH:mm:ss.zzz");
}

// A full date and time as printed (the print header and printed time cells).
inline QString printed()
{
    return QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

// Number format of the spreadsheet's date-time cells, milliseconds included.
inline const char *spreadsheet()
{
    return "yyyy-mm-dd hh:mm:ss.000";
}

} // namespace TimeFormats
