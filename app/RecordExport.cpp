#include "RecordExport.h"

#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayData.h"
#include "DisplayDataManager.h"
#include "FileOpener.h"
#include "Messages.h"
#include "RecordFormat.h"
#include "SaveFileDialog.h"
#include "Spreadsheet.h"
#include "TimeFormats.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QWidget>
#include <memory>
#include <vector>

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

// A data set as its Live table shows it, for the export. The table holds one run of the set's
// readings at a time: the export reads the rows in order, so a run is enough, and the memory
// an export takes does not grow with the size of the set.
class SetRows
{
public:
    SetRows(const Zerlin *driver, const DisplayData *set)
        : model(driver)
        , set(set)
    {
    }
    ~SetRows() { model.clear(); }
    int columnCount() const { return model.columnCount(); }
    QVariant cell(int row, int column)
    {
        if (row < first || row >= first + model.rowCount())
            load(row);
        const QVariant value = model.data(model.index(row - first, column), Qt::DisplayRole);
        // The table numbers its rows from 1; the run starts at row `first` of the set.
        return column == 0 ? QVariant(value.toInt() + first) : value;
    }

private:
    void load(int row)
    {
        // The table is a view over the whole set: no run to copy.
        Q_UNUSED(row);
        first = 0;
        model.show(set);
    }

    static constexpr int runLength = 4096;
    DMMModel model;
    const DisplayData *set;
    int first = 0;
};
} // namespace

RecordExport::RecordExport(QWidget *window, const Zerlin *driver, const DisplayDataManager *manager,
                           const DMMModelAll *allModel)
    : askFileName([](QWidget *parent, const QString &caption) {
        return SaveFileDialog::ask(parent, caption, fileFilter(), QStringLiteral("xlsx"));
    })
    , inform(Messages::information)
    , sheetsInNewWorkbook(Spreadsheet::Application::defaultSheetsInNewWorkbook)
    , window(window)
    , driver(driver)
    , manager(manager)
    , allModel(allModel)
{
}

void RecordExport::exportDataSets()
{
    if (manager->displayDataList().isEmpty()) {
        inform(window, Messages::dataIsEmpty());
        return;
    }
    WaitCursor wait(window);
    saveDataSets();
}

void RecordExport::exportAll()
{
    if (allModel->rowCount() == 0) {
        inform(window, Messages::dataIsEmpty());
        return;
    }
    WaitCursor wait(window);
    saveAll();
}

bool RecordExport::fillSheet(Spreadsheet::Sheet *sheet, int rows, int columns,
                             Spreadsheet::CellSource cells)
{
    // The header stays English whatever the interface language.
    for (int column = 1; column <= RecordFormat::columnCount; ++column)
        sheet->cells(1, column).setValue(QString::fromLatin1(RecordFormat::columnName(column - 1)));
    sheet->range(QStringLiteral("B2:%1%2").arg(QLatin1Char('B')).arg(rows + 1))
        .setNumberFormat(QString::fromLatin1(TimeFormats::spreadsheet()));
    Spreadsheet::Range block
        = sheet->range(QStringLiteral("A2:%1%2").arg(QChar(64 + columns)).arg(rows + 1));
    // The cells are read while the file is written, row by row, rather than copied into a
    // list of every row first.
    return block.setValue(std::move(cells));
}

bool RecordExport::saveDataSets()
{
    const QString fileName = askFileName(
        window, QCoreApplication::translate("Widget", "Export the records to a file."));
    if (fileName.isEmpty())
        return false;

    Spreadsheet::Application app(sheetsInNewWorkbook);
    app.setVisible(false);
    app.setDisplayAlerts(false);
    app.workbooks()->add();
    Spreadsheet::Workbook *book = app.activeWorkbook();
    Spreadsheet::Sheets *sheets = book->sheets();

    const int c = sheets->count();
    for (int i = 0; i < c - 1; ++i)
        sheets->item(1)->remove();
    const QList<DisplayData *> &sets = manager->displayDataList();
    for (int i = 0; i < sets.size() - 1; ++i)
        sheets->add();

    // The tables are read while the workbook is written, so they live until it is.
    std::vector<std::unique_ptr<SetRows>> tables;
    bool ok = true;
    QString reason;
    for (int i = 0; i < sets.size(); ++i) {
        const DisplayData *set = sets.at(i);
        Spreadsheet::Sheet *sheet = sheets->item(i + 1);
        sheet->setName(set->name());
        tables.push_back(std::make_unique<SetRows>(driver, set));
        SetRows *table = tables.back().get();
        if (!fillSheet(sheet, set->size(), table->columnCount(),
                       [table](int row, int column) { return table->cell(row, column); })) {
            ok = false;
            reason = QStringLiteral("%1 readings do not fit on one sheet.").arg(set->size());
        }
    }
    if (ok) {
        ok = book->saveAs(QDir::toNativeSeparators(fileName));
        reason = book->errorString();
    }
    book->close(false);
    app.quit();
    tables.clear();
    if (!finish(ok, fileName, reason))
        return false;
    exportedSetSizes.clear();
    for (const DisplayData *set : sets)
        exportedSetSizes.insert(set->name(), set->size());
    return true;
}

bool RecordExport::saveAll()
{
    const QString fileName = askFileName(
        window, QCoreApplication::translate("Widget", "Export the records to a file."));
    if (fileName.isEmpty())
        return false;

    Spreadsheet::Application app(sheetsInNewWorkbook);
    app.setVisible(false);
    app.setDisplayAlerts(false);
    app.workbooks()->add();
    Spreadsheet::Workbook *book = app.activeWorkbook();
    const DMMModelAll *model = allModel;
    bool ok = fillSheet(book->sheets()->item(1), model->rowCount(), model->columnCount(),
                        [model](int row, int column) {
                            return model->data(model->index(row, column), Qt::DisplayRole);
                        });
    QString reason = QStringLiteral("%1 rows do not fit on one sheet.").arg(allModel->rowCount());
    if (ok) {
        ok = book->saveAs(QDir::toNativeSeparators(fileName));
        reason = book->errorString();
    }
    book->close(false);
    app.quit();
    if (!finish(ok, fileName, reason))
        return false;
    exportedAllRows = allModel->rowCount();
    return true;
}

bool RecordExport::finish(bool ok, const QString &fileName, const QString &reason)
{
    if (!ok) {
        qWarning().noquote() << "export failed:" << reason;
        const QString why = SaveFileDialog::writeProblem(fileName, reason);
        inform(window,
               SaveFileDialog::withReason(
                   QCoreApplication::translate("Widget", "The records is exported failed."), why));
        return false;
    }
    inform(window, QCoreApplication::translate("Widget", "The records is exported successfully."));
    FileOpener::open(fileName);
    return true;
}
