#pragma once

#include "Spreadsheet.h"

#include <QHash>
#include <QString>
#include <functional>

class DisplayDataManager;
class DMMModelAll;
class QWidget;
class Zerlin;

// The two spreadsheet exports of the recorded readings: every data set on a sheet of its
// own, or the All table on one sheet; written through the spreadsheet layer, then opened
// with the desktop's application for it.
class RecordExport
{
public:
    RecordExport(QWidget *window, const Zerlin *driver, const DisplayDataManager *manager,
                 const DMMModelAll *allModel);

    // The commands: "Data is empty." when there is nothing to write, otherwise the export
    // under the wait cursor, which comes back however the export ends.
    void exportDataSets();
    void exportAll();

    // The exports themselves: ask for the file, write, report. True when a file was written.
    bool saveDataSets();
    bool saveAll();

    // What the exports ask and say; tests put their own functions here.
    std::function<QString(QWidget *parent, const QString &caption)> askFileName;
    std::function<void(QWidget *parent, const QString &text)> inform;
    // Sheets in a new workbook of the spreadsheet layer.
    int sheetsInNewWorkbook;

    // What the last successful exports wrote: the size of each data set, the All table's rows.
    // Sets only grow, so a set whose size differs has readings no file holds.
    QHash<QString, int> exportedSetSizes;
    int exportedAllRows = 0;

    static QString fileFilter() { return QStringLiteral("Excel File(*.xlsx)"); }

private:
    // Header row, time format and `rows` rows of the table as one block; false when the sheet
    // cannot hold the rows.
    static bool fillSheet(Spreadsheet::Sheet *sheet, int rows, int columns,
                          Spreadsheet::CellSource cells);
    bool finish(bool ok, const QString &fileName, const QString &reason);

    QWidget *window;
    const Zerlin *driver;
    const DisplayDataManager *manager;
    const DMMModelAll *allModel;
};
