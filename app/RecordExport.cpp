/*
 * Turns recorded readings into a background export job and follows it to its end. saveDataSets()
 * and saveAll() ask for a file name, describe the rows as functions the job can call, note the
 * sizes being exported and watch for the records being deleted. Both then hand over to start(),
 * which creates the job and its progress dialog. The job answers through showProgress() and
 * finally done(), which clears the running state, reports the result and emits finished(). A
 * non-null job means an export is running, and the save functions then refuse to begin another.
 */
#include "RecordExport.h"

#include "DMMModelAll.h"
#include "DisplayData.h"
#include "DisplayDataManager.h"
#include "ExportRows.h"
#include "FileOpener.h"
#include "Messages.h"
#include "SaveFileDialog.h"
#include "Spreadsheet.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QWidget>

namespace {
// The wait cursor on the window for as long as it lives.
class WaitCursor
{
public:
    explicit WaitCursor(QWidget *window)
        : window(window)
    {
        if (window) {
            previous = window->cursor();
            window->setCursor(Qt::WaitCursor);
        }
    }
    ~WaitCursor()
    {
        if (window)
            window->setCursor(previous);
    }

private:
    QWidget *window;
    QCursor previous;
};

} // namespace

RecordExport::RecordExport(QWidget *window, const Zerlin *driver, const DisplayDataManager *manager,
                           const DMMModelAll *allModel)
    : askFileName([](QWidget *parent, const QString &caption) {
        return SaveFileDialog::ask(parent, caption, fileFilter(), QStringLiteral("xlsx"));
    })
    , inform(Messages::information)
    , sheetsInNewWorkbook(Spreadsheet::Application::defaultSheetsInNewWorkbook)
    , rowsPerSheet(CellAddress::maxRows - 1)
    , window(window)
    , driver(driver)
    , manager(manager)
    , allModel(allModel)
{
}

RecordExport::~RecordExport()
{
    // The worker reads nothing of the records itself; it is stopped and waited for here.
    delete job;
    // The window is the dialog's parent; if it went first, the QPointer is null and this does
    // nothing.
    delete dialog;
}

QString RecordExport::fileFilter()
{
    return QStringLiteral("Excel File(*.xlsx);;CSV File(*.csv)");
}

BackgroundExport::Format RecordExport::formatOf(const QString &fileName)
{
    // What follows the last dot decides, in upper or lower case: "log.CSV" gives Csv, while
    // "log.csv.xlsx" and a name without a dot give Xlsx.
    return QFileInfo(fileName).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0
               ? BackgroundExport::Format::Csv
               : BackgroundExport::Format::Xlsx;
}

QString RecordExport::busyText()
{
    return QCoreApplication::translate(
        "Widget", "The records are being exported. Wait until the export has finished, or cancel "
                  "it.");
}

void RecordExport::exportDataSets()
{
    if (manager->displayDataList().isEmpty()) {
        inform(window, Messages::dataIsEmpty());
        return;
    }
    saveDataSets();
}

void RecordExport::exportAll()
{
    if (allModel->rowCount() == 0) {
        inform(window, Messages::dataIsEmpty());
        return;
    }
    saveAll();
}

bool RecordExport::saveDataSets()
{
    if (isBusy()) {
        inform(window, busyText());
        return false;
    }
    QString name;
    {
        // Gone at the closing brace, before start() saves the window's cursor; otherwise the wait
        // cursor would be saved there and put back when the export ends.
        WaitCursor wait(window);
        name = askFileName(window,
                           QCoreApplication::translate("Widget", "Export the records to a file."));
    }
    if (name.isEmpty())
        return false;
    QVector<BackgroundExport::Table> tables;
    // Filled anew for this export; done() copies it to exportedSetSizes on success.
    startSetSizes.clear();
    for (const DisplayData *set : manager->displayDataList()) {
        // The sets as they are now; readings that arrive meanwhile are not part of this export.
        tables.append({set->name(), set->size(), [set](int index, int number) {
                           // The function keeps a pointer and looks the reading up when it is
                           // called, so the set must live as long as the job reads from it. That
                           // is why its destruction is watched below.
                           return ExportRows::setRow(set->at(index), number);
                       }});
        startSetSizes.insert(set->name(), set->size());
        watches << connect(set, &QObject::destroyed, this, &RecordExport::recordsDeleted);
    }
    // -1 marks an export of data sets; done() tells the two kinds apart by it.
    startAllRows = -1;
    return start(BackgroundExport::Layout::SheetPerTable, name, tables);
}

bool RecordExport::saveAll()
{
    if (isBusy()) {
        inform(window, busyText());
        return false;
    }
    QString name;
    {
        WaitCursor wait(window);
        name = askFileName(window,
                           QCoreApplication::translate("Widget", "Export the records to a file."));
    }
    if (name.isEmpty())
        return false;
    const DMMModelAll *model = allModel;
    startSetSizes.clear();
    // Fixed here, so rows added later stay outside this export.
    startAllRows = model->rowCount();
    // Both signals come before the model drops its rows, so the cancel is asked for while they are
    // still there.
    watches << connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
                       &RecordExport::recordsDeleted);
    watches << connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                       &RecordExport::recordsDeleted);
    return start(BackgroundExport::Layout::FirstSheet, name,
                 {{QStringLiteral("All"), startAllRows, [model](int index, int number) {
                       return ExportRows::allRow(model->record(index), number);
                   }}});
}

bool RecordExport::start(BackgroundExport::Layout layout, const QString &name,
                         const QVector<BackgroundExport::Table> &tables)
{
    fileName = name;
    deletedMeanwhile = false;
    job = new BackgroundExport(formatOf(name), layout, name, tables);
    job->rowsPerSheet = rowsPerSheet;
    job->sheetsInNewWorkbook = sheetsInNewWorkbook;
    connect(job, &BackgroundExport::progress, this, &RecordExport::showProgress);
    connect(job, &BackgroundExport::finished, this, &RecordExport::done);
    if (window) {
        previousCursor = window->cursor();
        // Busy, but the window stays in use: recording and the tables go on.
        window->setCursor(Qt::BusyCursor);
        dialog = new QProgressDialog(window);
        dialog->setWindowTitle(QCoreApplication::translate("Widget", "Export"));
        dialog->setLabelText(QCoreApplication::translate("Widget", "Exporting the records to %1…")
                                 .arg(QFileInfo(name).fileName()));
        dialog->setCancelButtonText(QCoreApplication::translate("Widget", "Cancel"));
        dialog->setWindowModality(Qt::NonModal);
        // Reaching the maximum means that the rows are taken, not that the file is done. Without
        // these two settings the dialog would reset and hide itself at that point.
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        dialog->setMinimumDuration(300);
        // The dialog counts in int, so a larger total is cut to INT_MAX; showProgress() holds the
        // value to the same maximum.
        dialog->setRange(0, int(std::min<qint64>(job->total(), INT_MAX)));
        dialog->setValue(0);
        connect(dialog, &QProgressDialog::canceled, this, &RecordExport::cancel);
    }
    // Started last, when the connections, the dialog and the cursor are in place.
    job->start();
    return true;
}

void RecordExport::showProgress(qint64 written, qint64 total)
{
    // Emitted before the test below, so listeners hear of progress even without a window and its
    // dialog.
    emit progress(written, total);
    if (!dialog || !job)
        return;
    dialog->setValue(int(std::min<qint64>(written, dialog->maximum())));
    if (written >= total)
        dialog->setLabelText(QCoreApplication::translate("Widget", "Saving %1…")
                                 .arg(QFileInfo(fileName).fileName()));
    else
        dialog->setLabelText(
            QCoreApplication::translate("Widget", "Exporting the records to %1: %2 of %3 rows…")
                .arg(QFileInfo(fileName).fileName())
                .arg(written)
                .arg(total));
}

void RecordExport::cancel()
{
    if (job)
        job->cancel();
}

// Deleting several sets calls this several times; the first call acts and the others return. The
// flag is set before the cancel, so that done() finds it however soon the job finishes.
void RecordExport::recordsDeleted()
{
    if (!job || deletedMeanwhile)
        return;
    deletedMeanwhile = true;
    job->cancel();
}

void RecordExport::done(bool ok, const QString &error)
{
    // Read while the job still exists. Deleted records cancel the job too, so the flag separates
    // that case from the user's own cancel.
    const bool cancelledByUser = job->wasCancelled() && !deletedMeanwhile;
    // This runs on a signal of the job, so the job is deleted later, from the event loop. The
    // pointer is cleared at once, which makes isBusy() false before the messages and finished().
    job->deleteLater();
    job = nullptr;
    for (const QMetaObject::Connection &c : watches)
        disconnect(c);
    watches.clear();
    if (dialog) {
        // Closed before the message, so that it does not stay over it.
        dialog->hide();
        dialog->deleteLater();
        dialog = nullptr;
    }
    if (window)
        window->setCursor(previousCursor);

    if (ok) {
        if (startAllRows >= 0) {
            exportedAllRows = startAllRows;
        } else {
            // Replaced as a whole, so sets that were not in this export drop out.
            exportedSetSizes = startSetSizes;
        }
        inform(window,
               QCoreApplication::translate("Widget", "The records is exported successfully."));
        FileOpener::open(fileName);
    } else if (deletedMeanwhile) {
        inform(window,
               QCoreApplication::translate(
                   "Widget", "The export was cancelled because the records were deleted while "
                             "they were being exported. %1 was not changed.")
                   .arg(QDir::toNativeSeparators(fileName)));
    } else if (!cancelledByUser) {
        // A cancel by the user passes by without a message; finished(false) is still emitted.
        qWarning().noquote() << "export failed:" << error;
        inform(window, SaveFileDialog::withReason(
                           QCoreApplication::translate("Widget", "The records is exported failed."),
                           SaveFileDialog::writeProblem(fileName, error)));
    }
    emit finished(ok);
}
