#pragma once

#include <QString>

// A block of cells, rows and columns counted from 1 as a spreadsheet counts them.
struct CellRect
{
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;

    bool isValid() const { return top >= 1 && left >= 1 && bottom >= top && right >= left; }
    int rowCount() const { return bottom - top + 1; }
    int columnCount() const { return right - left + 1; }
    bool contains(int row, int column) const
    {
        return row >= top && row <= bottom && column >= left && column <= right;
    }
};

// Cell addresses in the A1 form ("B2", "A2:F11") and the size of a sheet.
namespace CellAddress {
constexpr int maxRows = 1048576;
constexpr int maxColumns = 16384; // XFD

bool isInSheet(int row, int column);
// "A" = 1, "Z" = 26, "AA" = 27; 0 for anything else.
int columnNumber(const QString &letters);
QString columnLetters(int column);
// "B2" or "A2:F11" (either corner first, letters in either case); an invalid rect for
// anything else or for a cell outside the sheet.
CellRect parse(const QString &address);
QString format(const CellRect &rect);
} // namespace CellAddress
