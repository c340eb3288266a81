#include "RecordCommands.h"

#include "DMMChart.h"
#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayData.h"
#include "DisplayDataManager.h"
#include "FileOpener.h"
#include "SaveFileDialog.h"
#include "TablePrinter.h"
#include "Zerlin.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

RecordCommands::RecordCommands(QWidget *window, Zerlin *driver, DisplayDataManager *manager,
                               DMMModel *liveModel, DMMModelAll *allModel, DMMChart *chart)
    : exporter(window, driver, manager, allModel)
    , askPictureName([](QWidget *parent, const QString &caption) {
        return SaveFileDialog::ask(parent, caption, QStringLiteral("PNG File(*.png)"),
                                   QStringLiteral("png"));
    })
    , runPrinter([](TablePrinter &printer) { printer.print(); })
    , window(window)
    , driver(driver)
    , manager(manager)
    , liveModel(liveModel)
    , allModel(allModel)
    , chart(chart)
{
}

void RecordCommands::deleteDataSet()
{
    if (const DisplayData *active = manager->activeDisplayData())
        manager->removeDisplayData(active->name());
}

void RecordCommands::deleteAll()
{
    allModel->clearAll();
}

QList<PrintColumn> RecordCommands::printColumns()
{
    return {{QCoreApplication::translate("Widget", "No."), 1},
            {QCoreApplication::translate("Widget", "Time"), 3},
            {QCoreApplication::translate("Widget", "Function"), 2},
            {QCoreApplication::translate("Widget", "Value"), 2},
            {QCoreApplication::translate("Widget", "Unit"), 2},
            {QCoreApplication::translate("Widget", "Range"), 2}};
}

void RecordCommands::print(QAbstractItemModel *model)
{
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
    const QString path = askPictureName(
        window, QCoreApplication::translate("Widget", "Export the chart to a picture."));
    if (path.isEmpty())
        return;
    // A picture that could not be written is reported as such, not as exported.
    if (chart->saveImage(path))
        exporter.inform(
            window, QCoreApplication::translate("Widget", "The chart is exported successfully."));
    else
        exporter.inform(window,
                        QCoreApplication::translate("Widget", "The chart is exported failed."));
}

bool RecordCommands::togglePause()
{
    driver->setPaused(!driver->isPaused());
    return driver->isPaused();
}

void RecordCommands::openDocumentation()
{
    // Relative to the current folder, as the manual is looked up; a missing manual is not
    // handed to the desktop, which might complain in a window of its own.
    QFileInfo manual(manualFileName());
    const QFileInfo chinese(chineseManualFileName());
    if (QLocale().language() == QLocale::Chinese && chinese.exists())
        manual = chinese;
    if (manual.exists())
        FileOpener::open(manual.absoluteFilePath());
}
