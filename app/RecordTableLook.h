#pragma once

#include <QStringList>

class QTableView;

// The record tables' columns: each wide enough for its heading and for the widest text it
// holds in use (row numbers into the millions, a whole time stamp, the longest function
// name), so that nothing is cut on a first start.
namespace RecordTableLook {

// The widest texts of the six columns, in column order.
QStringList widestTexts();

// Sets the column widths of `view` (its model set); returns the width the view needs to
// show them all without a horizontal scroll bar.
int apply(QTableView *view);

} // namespace RecordTableLook
