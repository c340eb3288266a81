#pragma once

#include "CellAddress.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// The spreadsheet application that the record exports drive: an application with its
// workbooks, each workbook with its sheet collection, sheets with cells and ranges. It lives
// in memory and writes a workbook file (Office Open XML) on SaveAs. Positions count from 1.
namespace Spreadsheet {

class Sheet;
class Workbook;

// Gives the value of a block cell, row and column counted from 0 inside the block. Asked
// while the workbook is saved, row by row, so a block of any size costs no memory of its
// own; whatever the source reads must stay alive until the workbook is saved or closed.
using CellSource = std::function<QVariant(int row, int column)>;

// One cell of a sheet.
class Cell
{
public:
    Cell() = default;
    Cell(Sheet *sheet, int row, int column);

    bool isValid() const;
    // The value as handed over; the file holds it typed (see CellValue).
    void setValue(const QVariant &value);
    QVariant value() const;

private:
    Sheet *sheet = nullptr;
    int row = 0;
    int column = 0;
};

// A block of cells of a sheet. Invalid for an address that names no cells of the sheet;
// then setting its format or value does nothing and reports false.
class Range
{
public:
    Range() = default;
    Range(Sheet *sheet, const CellRect &rect);

    bool isValid() const;
    CellRect rect() const { return area; }
    bool setNumberFormat(const QString &format);
    // Fills the block from its top-left corner, one list per row; what the lists leave
    // uncovered stays as it was, what goes beyond the block is dropped.
    bool setValue(const QList<QVariantList> &rows);
    // Fills every cell of the block from the source, read when the workbook is saved.
    bool setValue(CellSource source);

private:
    Sheet *sheet = nullptr;
    CellRect area;
};

// One worksheet: its name, cells written one at a time, value blocks and number formats.
// A later write wins over an earlier one where they overlap.
class Sheet
{
public:
    QString name() const { return sheetName; }
    // Takes the name made valid and unique in its workbook (see SheetName); returns the name
    // it took.
    QString setName(const QString &name);
    Cell cells(int row, int column) { return Cell(this, row, column); }
    Range range(const QString &address);
    // Removes the sheet from its workbook; the later sheets move up one position. A
    // workbook keeps at least one sheet, so the last one is not removed (false).
    bool remove();
    bool isRemoved() const { return removed; }

    // What a cell holds (an invalid value for an empty cell) and its number format.
    QVariant value(int row, int column) const;
    QString numberFormat(int row, int column) const;
    // The block that holds every value written; invalid when the sheet is empty.
    CellRect usedRect() const;

private:
    friend class Cell;
    friend class Range;
    friend class Sheets;
    friend class Workbook;
    Sheet(Workbook *book, const QString &name);
    void clearContents();

    struct Stored
    {
        quint64 order;
        QVariant value;
    };
    struct Block
    {
        quint64 order;
        CellRect rect;
        CellSource source;
    };
    struct Format
    {
        quint64 order;
        CellRect rect;
        QString format;
    };

    void setCell(int row, int column, const QVariant &value);
    void addBlock(const CellRect &rect, CellSource source);
    void addFormat(const CellRect &rect, const QString &format);
    void grow(const CellRect &rect);

    Workbook *book;
    QString sheetName;
    bool removed = false;
    std::map<std::pair<int, int>, Stored> singles;
    std::vector<Block> blocks;
    std::vector<Format> formats;
    CellRect used;
};

// The sheets of a workbook, in order.
class Sheets
{
public:
    int count() const { return int(list.size()); }
    // The sheet at `position`, from 1; null outside 1..count.
    Sheet *item(int position) const;
    // Appends a sheet named "Sheet<n>".
    Sheet *add();

private:
    friend class Workbook;
    friend class Sheet;
    explicit Sheets(Workbook *book);
    bool remove(Sheet *sheet);
    QStringList namesExcept(const Sheet *sheet) const;

    Workbook *book;
    std::vector<std::unique_ptr<Sheet>> list;
    // Removed sheets stay allocated until the workbook goes, so a handle kept by the caller
    // never dangles.
    std::vector<std::unique_ptr<Sheet>> removedSheets;
    int created = 0;
};

// A workbook: its sheets; saved under a file name.
class Workbook
{
public:
    explicit Workbook(int sheetCount);
    ~Workbook();

    Sheets *sheets() { return &sheetList; }
    const Sheets *sheets() const { return &sheetList; }
    // Writes the workbook to `fileName` (a .xlsx file). The file is replaced only by a
    // complete workbook: a failed save leaves what was there and no partial file. The reason
    // of a failure is in errorString().
    bool saveAs(const QString &fileName);
    QString errorString() const { return error; }
    // Closes the workbook; with `saveChanges` it is saved once more under its last name
    // first. Returns false when that save fails.
    bool close(bool saveChanges);
    bool isClosed() const { return closed; }
    // Asked while the workbook is saved (from the thread that saves it); once it answers true
    // the save stops and fails as "Cancelled.", leaving the file as it was.
    void setCancelCheck(std::function<bool()> check) { cancelCheck = std::move(check); }
    bool isCancelRequested() const { return cancelCheck && cancelCheck(); }

private:
    friend class Sheet;
    quint64 nextOrder() { return ++order; }

    Sheets sheetList;
    QString lastFileName;
    QString error;
    quint64 order = 0;
    bool closed = false;
    std::function<bool()> cancelCheck;
};

class Application;

// The collection of open workbooks.
class Workbooks
{
public:
    int count() const { return int(list.size()); }
    Workbook *item(int position) const;
    // A new workbook, which becomes the application's active one.
    Workbook *add();

private:
    friend class Application;
    explicit Workbooks(Application *app);
    Application *app;
    std::vector<std::unique_ptr<Workbook>> list;
};

// The application: creates workbooks, the newest being the active one.
class Application
{
public:
    // A new workbook comes with `sheetsInNewWorkbook` sheets (at least one).
    explicit Application(int sheetsInNewWorkbook = defaultSheetsInNewWorkbook);
    ~Application();

    static constexpr int defaultSheetsInNewWorkbook = 3;

    // Nothing is ever shown or asked: the properties are kept for the caller only.
    void setVisible(bool visible) { shown = visible; }
    bool isVisible() const { return shown; }
    void setDisplayAlerts(bool on) { alerts = on; }
    bool displayAlerts() const { return alerts; }

    Workbooks *workbooks() { return &books; }
    Workbook *activeWorkbook() const { return active; }
    // Closes every workbook without saving.
    void quit();

private:
    friend class Workbooks;
    int newSheets;
    bool shown = true;
    bool alerts = true;
    Workbooks books;
    Workbook *active = nullptr;
};

} // namespace Spreadsheet
