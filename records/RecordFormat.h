#pragma once

#include <QString>
#include <QVariant>

class DmmData;
class FunInfo;

// Texts of the record tables: the headers, and the Unit and Range columns from the reading's
// function descriptor; shared by the Live and All tables and by the chart readout.
namespace RecordFormat {

// `readingUnit`: the reading's own unit (frequency and period); `tempUnit`: the driver's
// temperature unit letter; `scaleOn`/`scaleFunction`: decibel scaling in force; `baseUnit`:
// the reading is written in the function's base unit (no prefix).
QString unitText(const FunInfo *fun, const QString &readingUnit, const QString &tempUnit,
                 bool scaleOn, const QString &scaleFunction, bool baseUnit = false);

// Unit text of a reading from what it carries: its function, its own unit, and the
// temperature unit and decibel scaling in force when it was taken.
QString unitText(const DmmData &reading);

// Function column: the function's display name, followed by " REL" for a reading taken
// under relative math (its value is an offset, not what the input measured).
QString functionText(const FunInfo *fun, bool relative);

// Range cell of the Live table: invalid for functions without a range, "200mV"-style text for
// frequency and period, else the scaled range as a number. A reading in the base unit names
// its range with prefix and unit ("200mV", "2kΩ"): a bare 200 beside the unit V would read
// as the 200 V range.
QVariant rangeCell(const FunInfo *fun, bool baseUnit = false);

// Range text of an All-table record.
QString rangeText(const FunInfo *fun, bool baseUnit = false);

// The range with its prefix and unit: "200mV", "2kΩ", "1000V".
QString prefixedRangeText(const FunInfo *fun);

// Horizontal header of the record tables ("NO.", "Time", ...), translated in `context`, the
// model's class name; invalid for any other section, orientation or role.
QVariant headerText(const char *context, int section, Qt::Orientation orientation, int role);

// The record columns, in the order of the tables, the export and the print.
enum Column { NumberColumn, TimeColumn, FunctionColumn, ValueColumn, UnitColumn, RangeColumn };
constexpr int columnCount = 6;

// The English name of a column as the export writes it and the print translates it ("No.",
// "Time", ...); null outside the six.
const char *columnName(int column);

// Table time format.
QString timeFormat();

} // namespace RecordFormat
