#pragma once

#include "BackgroundExport.h"

#include <QCursor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <functional>

class DisplayDataManager;
class DMMModelAll;
class QProgressDialog;
class QWidget;
class Zerlin;

// The two record exports: every data set on a sheet of its own, or the All table; to a
// workbook or a CSV file as the file's type says. They run in the background with a progress
// dialog and Cancel while recording goes on, write the records as they stood at start, and
// open the file with the desktop's application for it when it is written.
class RecordExport : public QObject
{
    Q_OBJECT
public:
    RecordExport(QWidget *window, const Zerlin *driver, const DisplayDataManager *manager,
                 const DMMModelAll *allModel);
    ~RecordExport() override;

    // The commands: "Data is empty." when there is nothing to write, a word when an export is
    // already running, otherwise the export.
    void exportDataSets();
    void exportAll();

    // The exports themselves: ask for the file and start writing it. True when an export
    // started; finished() follows, after the message that says how it ended.
    bool saveDataSets();
    bool saveAll();

    bool isBusy() const { return job != nullptr; }
    // Stops a running export; the file is left as it was.
    void cancel();
    // The running export's progress dialog (null when none runs or there is no window).
    QProgressDialog *progressDialog() const { return dialog; }

    // What the exports ask and say; tests put their own functions here.
    std::function<QString(QWidget *parent, const QString &caption)> askFileName;
    std::function<void(QWidget *parent, const QString &text)> inform;
    // Sheets in a new workbook of the spreadsheet layer.
    int sheetsInNewWorkbook;
    // Data rows on one sheet; longer tables go on over further sheets.
    int rowsPerSheet;

    // What the last successful exports wrote: the size of each data set, the All table's rows.
    // Sets only grow, so a set whose size differs has readings no file holds.
    QHash<QString, int> exportedSetSizes;
    int exportedAllRows = 0;

    static QString fileFilter();
    // The format a file name stands for: CSV for ".csv", else a workbook.
    static BackgroundExport::Format formatOf(const QString &fileName);
    // Why a command cannot run now.
    static QString busyText();

signals:
    // Rows the writer has taken so far, about ten times a second.
    void progress(qint64 written, qint64 total);
    void finished(bool ok);

private:
    bool start(BackgroundExport::Layout layout, const QString &fileName,
               const QVector<BackgroundExport::Table> &tables);
    void showProgress(qint64 written, qint64 total);
    void done(bool ok, const QString &error);
    void recordsDeleted();

    QWidget *window;
    const Zerlin *driver;
    const DisplayDataManager *manager;
    const DMMModelAll *allModel;
    BackgroundExport *job = nullptr;
    QPointer<QProgressDialog> dialog;
    QString fileName;
    bool deletedMeanwhile = false;
    QCursor previousCursor;
    // What the running export holds, recorded as successful when it ends well.
    QHash<QString, int> startSetSizes;
    int startAllRows = -1;
    QList<QMetaObject::Connection> watches;
};
