#pragma once

#include "PictureExport.h"
#include "PrintColumn.h"
#include "RecordExport.h"

#include <QList>
#include <QString>
#include <functional>

class DMMChart;
class DMMModel;
class DMMModelAll;
class DisplayData;
class DisplayDataManager;
class QAbstractItemModel;
class QWidget;
class TablePrinter;
class Zerlin;

// The commands on what has been recorded: delete a data set or the All table, print either
// table, export the records or the chart, pause recording, open the manual. None of them
// talks to the meter.
class RecordCommands
{
public:
    RecordCommands(QWidget *window, Zerlin *driver, DisplayDataManager *manager,
                   DMMModel *liveModel, DMMModelAll *allModel, DMMChart *chart);

    // Removes the active data set; the manager's signals then empty or refill the Live table
    // and the chart. Nothing without an active set. Asks first when it holds readings that no
    // export and no reading log holds.
    void deleteDataSet();
    // Empties the All table; the data sets stay. Asks first like deleteDataSet.
    void deleteAll();
    // Whether the window may close: asks when readings would be lost; true without asking
    // when there are none.
    bool confirmClose();
    void printLive();
    void printAll();
    // Saves the chart as a picture (PNG) in a file the user chooses, in the background; the
    // message follows when it is written.
    void exportChart();
    // Turns pausing over; returns whether recording is paused now.
    bool togglePause();
    // Opens "Software User Manual.pdf" from the current folder; says where it is when it is
    // missing or nothing can show it.
    void openDocumentation();

    // The spreadsheet exports; its `inform` also shows this class's messages.
    RecordExport exporter;
    // Writes the chart's picture.
    PictureExport picture;
    std::function<QString(QWidget *parent, const QString &caption)> askPictureName;
    // Shows the print preview of a prepared printer; tests paint into a file instead.
    std::function<void(TablePrinter &printer)> runPrinter;
    // Asks whether to throw records away (true: go on); tests answer here.
    std::function<bool(QWidget *parent, const QString &text)> askDiscard;
    // Whether the continuous reading log is writing every reading, so that nothing recorded
    // is lost with the tables.
    std::function<bool()> logHoldsReadings;

    static QList<PrintColumn> printColumns();
    static QString manualFileName() { return QStringLiteral("Software User Manual.pdf"); }
    // The Chinese manual, opened instead when the program speaks Chinese and it is there.
    static QString chineseManualFileName() { return QStringLiteral("Software User Manual CN.pdf"); }

private:
    void print(QAbstractItemModel *model);
    // Readings of `set` that no export holds (0 when the log holds them all).
    int unsavedReadings(const DisplayData *set) const;
    int unsavedAllRows() const;

    QWidget *window;
    Zerlin *driver;
    DisplayDataManager *manager;
    DMMModel *liveModel;
    DMMModelAll *allModel;
    DMMChart *chart;
};
