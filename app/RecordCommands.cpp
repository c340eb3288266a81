/*
 * Carries out the window's commands on recorded data: deleting, printing, exporting the chart,
 * pausing, and the questions before unexported readings are lost. What counts as unsaved is found
 * by comparing present sizes with those the exporter noted, so deletions must keep these notes in
 * step. Deleting is refused while a record export runs, and closing cancels that export after a
 * question. The chart picture takes a path of its own, through PictureExport, with its own busy
 * check and progress dialog.
 */
#include "RecordCommands.h"

#include "DMMChart.h"
#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayData.h"
#include "DisplayDataManager.h"
#include "FileOpener.h"
#include "Messages.h"
#include "RecordFormat.h"
#include "SaveFileDialog.h"
#include "TablePrinter.h"
#include "Zerlin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProgressDialog>

// Dialogs, printing and the log query are held as callables, set here to their defaults. The
// default log query answers false, so that exports alone decide what is unsaved.
RecordCommands::RecordCommands(QWidget *window, Zerlin *driver, DisplayDataManager *manager,
                               DMMModel *liveModel, DMMModelAll *allModel, DMMChart *chart)
    : exporter(window, driver, manager, allModel)
    , askPictureName([](QWidget *parent, const QString &caption) {
        return SaveFileDialog::ask(parent, caption, QStringLiteral("PNG File(*.png)"),
                                   QStringLiteral("png"));
    })
    , runPrinter([](TablePrinter &printer) { printer.print(); })
    , askDiscard(Messages::confirmDiscard)
    , logHoldsReadings([] { return false; })
    , window(window)
    , driver(driver)
    , manager(manager)
    , liveModel(liveModel)
    , allModel(allModel)
    , chart(chart)
{
}

int RecordCommands::unsavedReadings(const DisplayData *set) const
{
    if (!set || logHoldsReadings())
        return 0;
    // -1 stands for a set that was never exported, as no size equals it. A set exported at 100
    // readings that has grown to 120 counts with all 120, not with the 20 new ones.
    return set->size() == exporter.exportedSetSizes.value(set->name(), -1) ? 0 : set->size();
}

int RecordCommands::unsavedAllRows() const
{
    if (logHoldsReadings())
        return 0;
    const int rows = allModel->rowCount();
    // The same rule for the All table, with one noted row count. An empty table gives 0 either
    // way.
    return rows == exporter.exportedAllRows ? 0 : rows;
}

void RecordCommands::deleteDataSet()
{
    const DisplayData *active = manager->activeDisplayData();
    if (!active)
        return;
    // The export reads the records while it runs; they stay until it has finished.
    if (exporter.isBusy()) {
        exporter.inform(window, RecordExport::busyText());
        return;
    }
    const int unsaved = unsavedReadings(active);
    if (unsaved > 0
        && !askDiscard(window, QCoreApplication::translate(
                                   "Widget", "Delete the data set %1? Its %2 readings have not "
                                             "been exported and will be lost.")
                                   .arg(active->name())
                                   .arg(unsaved)))
        return;
    const QString name = active->name();
    // The noted size goes with the set. If it stayed at 100, a new set of the same name would pass
    // as exported on reaching 100 readings.
    exporter.exportedSetSizes.remove(name);
    manager->removeDisplayData(name);
}

void RecordCommands::deleteAll()
{
    if (exporter.isBusy()) {
        exporter.inform(window, RecordExport::busyText());
        return;
    }
    // Nothing is asked when every row has been exported or the log holds the readings.
    const int unsaved = unsavedAllRows();
    if (unsaved > 0
        && !askDiscard(window, QCoreApplication::translate(
                                   "Widget", "Delete all %1 rows of the All table? They have not "
                                             "been exported and will be lost.")
                                   .arg(unsaved)))
        return;
    allModel->clearAll();
    // Without this reset, a table exported at 50 rows and then cleared would seem exported again
    // after 50 new rows.
    exporter.exportedAllRows = 0;
}

bool RecordCommands::confirmClose()
{
    if (exporter.isBusy()) {
        if (!askDiscard(window, QCoreApplication::translate(
                                    "Widget", "The records are being exported. Close the "
                                              "program and cancel the export?")))
            return false;
        // The count of unsaved readings still follows, so a user who gives up the export may be
        // asked a second time.
        exporter.cancel();
    }
    int readings = 0;
    int sets = 0;
    for (const DisplayData *set : manager->displayDataList()) {
        // Only sets with something to lose are counted. With sets of 30 unexported, 120 exported
        // and 0 readings, the question names 30 readings in 1 set.
        if (const int n = unsavedReadings(set)) {
            readings += n;
            ++sets;
        }
    }
    const int rows = unsavedAllRows();
    if (readings == 0 && rows == 0)
        return true;
    return askDiscard(window, QCoreApplication::translate(
                                  "Widget", "Close the program? %1 readings in %2 data sets and "
                                            "%3 rows of the All table have not been exported "
                                            "and will be lost.")
                                  .arg(readings)
                                  .arg(sets)
                                  .arg(rows));
}

QList<PrintColumn> RecordCommands::printColumns()
{
    // The time is the widest cell.
    QList<PrintColumn> columns;
    // The number beside each name is the column's share of the width: 1 for the running number, 3
    // for the time and 2 for the others.
    for (int c = 0; c < RecordFormat::columnCount; ++c)
        columns.append({QCoreApplication::translate("Widget", RecordFormat::columnName(c)),
                        c == RecordFormat::NumberColumn ? 1
                        : c == RecordFormat::TimeColumn ? 3
                                                        : 2});
    return columns;
}

void RecordCommands::print(QAbstractItemModel *model)
{
    // The printer lives only for this call, so runPrinter has to be done with it when it returns.
    TablePrinter printer(model);
    printer.setTitle(QCoreApplication::translate("Widget", "Test Data"));
    printer.setColumns(printColumns());
    runPrinter(printer);
}

void RecordCommands::printLive()
{
    print(liveModel);
}

void RecordCommands::printAll()
{
    print(allModel);
}

void RecordCommands::exportChart()
{
    // One picture at a time. The answer of start() is not looked at below, so this check is what
    // tells the user about a save still running, before a file name is asked for.
    if (picture.isBusy()) {
        exporter.inform(window, QCoreApplication::translate(
                                    "Widget", "The chart is being exported. Wait until it has "
                                              "been written."));
        return;
    }
    const QString path = askPictureName(
        window, QCoreApplication::translate("Widget", "Export the chart to a picture."));
    // No name was chosen; the command ends without a message.
    if (path.isEmpty())
        return;
    // The picture is taken now; encoding and writing it go on without holding the window.
    const QImage image = chart->picture().toImage();
    QProgressDialog *progress = nullptr;
    if (window) {
        // The range 0 to 0 shows a busy bar without a percentage, as save() reports no progress.
        progress = new QProgressDialog(
            QCoreApplication::translate("Widget", "Exporting the chart to %1…")
                .arg(QFileInfo(path).fileName()),
            QCoreApplication::translate("Widget", "Cancel"), 0, 0, window);
        progress->setWindowModality(Qt::NonModal);
        // In milliseconds: a save that ends sooner does not make the dialog flash up.
        progress->setMinimumDuration(300);
        // Cancel only sets a flag. The handler below still runs when the worker ends, and it is
        // what deletes the dialog.
        QObject::connect(progress, &QProgressDialog::canceled, &picture, &PictureExport::cancel);
    }
    // Context for this export's handler alone. Deleting it ends the connection; otherwise the next
    // export would call the old handler too, with a progress dialog that is already deleted. As a
    // child of `picture` it also goes when no finish arrives.
    auto *once = new QObject(&picture);
    QObject::connect(
        &picture, &PictureExport::finished, once,
        [this, path, progress, once](bool ok, bool cancelled, const QString &error) {
            delete once;
            // Null when there is no window, which delete accepts.
            delete progress;
            // A picture that could not be written is reported as such, not as
            // exported.
            if (ok)
                exporter.inform(window, QCoreApplication::translate(
                                            "Widget", "The chart is exported successfully."));
            else if (!cancelled)
                exporter.inform(window, SaveFileDialog::withReason(
                                            QCoreApplication::translate(
                                                "Widget", "The chart is exported failed."),
                                            SaveFileDialog::writeProblem(path, error)));
        });
    // The worker gets its own copies of the image and the path, so the local ones may go out of
    // scope.
    picture.start(image, path);
}

bool RecordCommands::togglePause()
{
    driver->setPaused(!driver->isPaused());
    // Asks the driver again, so that the caller shows the state in force and not the one
    // requested.
    return driver->isPaused();
}

void RecordCommands::openDocumentation()
{
    // Relative to the current folder, as the manual is looked up; a missing manual is not
    // handed to the desktop, which might complain in a window of its own. Either way the user
    // learns where the manual is (or should be).
    QFileInfo manual(manualFileName());
    const QFileInfo chinese(chineseManualFileName());
    // Both conditions are needed: a Chinese user without the Chinese manual still gets the default
    // one.
    if (QLocale().language() == QLocale::Chinese && chinese.exists())
        manual = chinese;
    // Native separators are for the messages only; the opener gets Qt's own form of the path.
    const QString where = QDir::toNativeSeparators(manual.absoluteFilePath());
    if (!manual.exists())
        exporter.inform(
            window,
            QCoreApplication::translate("Widget", "The manual %1 was not found.").arg(where));
    else if (!FileOpener::open(manual.absoluteFilePath()))
        exporter.inform(window, QCoreApplication::translate(
                                    "Widget", "No program to show PDF files was found. The "
                                              "manual is %1.")
                                    .arg(where));
}
