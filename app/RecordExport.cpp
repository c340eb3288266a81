#include "RecordExport.h"

#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayData.h"
#include "DisplayDataManager.h"
#include "FileOpener.h"
#include "Messages.h"
#include "SaveFileDialog.h"
#include "Spreadsheet.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QWidget>
#include <memory>
#include <vector>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("Widget", text);
}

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

const char *const dateTimeFormat = "yyyy-mm-dd hh:mm:ss";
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
        inform(window, tr("Data is empty."));
        return;
    }
    WaitCursor wait(window);
    saveDataSets();
}

void RecordExport::exportAll()
{
    if (allModel->rowCount() == 0) {
        inform(window, tr("Data is empty."));
        return;
    }
    WaitCursor wait(window);
    saveAll();
}

bool RecordExport::fillSheet(Spreadsheet::Sheet *sheet, const QAbstractItemModel *model)
{
    // The header stays English whatever the interface language.
    const char *const header[] = {"No.", "Time", "Function", "Value", "Unit", "Range"};
    for (int column = 1; column <= 6; ++column)
        sheet->cells(1, column).setValue(QString::fromLatin1(header[column - 1]));
    const int rows = model->rowCount();
    const int columns = model->columnCount();
    sheet->range(QStringLiteral("B2:%1%2").arg(QLatin1Char('B')).arg(rows + 1))
        .setNumberFormat(QString::fromLatin1(dateTimeFormat));
    Spreadsheet::Range block
        = sheet->range(QStringLiteral("A2:%1%2").arg(QChar(64 + columns)).arg(rows + 1));
    // The cells are read from the model while the file is written, row by row, rather than
    // copied into a list of every row first.
    return block.setValue([model](int row, int column) {
        return model->data(model->index(row, column), Qt::DisplayRole);
    });
}

bool RecordExport::saveDataSets()
{
    const QString fileName = askFileName(window, tr("Export the records to a file."));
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

    // The models are read again while the workbook is written, so they live until it is.
    std::vector<std::unique_ptr<DMMModel>> models;
    bool ok = true;
    QString reason;
    for (int i = 0; i < sets.size(); ++i) {
        const DisplayData *set = sets.at(i);
        Spreadsheet::Sheet *sheet = sheets->item(i + 1);
        sheet->setName(set->name());
        auto model = std::make_unique<DMMModel>(driver);
        model->appendReadings(set->readings());
        if (!fillSheet(sheet, model.get())) {
            ok = false;
            reason = QStringLiteral("%1 readings do not fit on one sheet.").arg(set->size());
        }
        models.push_back(std::move(model));
    }
    if (ok) {
        ok = book->saveAs(QDir::toNativeSeparators(fileName));
        reason = book->errorString();
    }
    book->close(false);
    app.quit();
    for (const auto &model : models)
        model->clear();
    models.clear();
    return finish(ok, fileName, reason);
}

bool RecordExport::saveAll()
{
    const QString fileName = askFileName(window, tr("Export the records to a file."));
    if (fileName.isEmpty())
        return false;

    Spreadsheet::Application app(sheetsInNewWorkbook);
    app.setVisible(false);
    app.setDisplayAlerts(false);
    app.workbooks()->add();
    Spreadsheet::Workbook *book = app.activeWorkbook();
    bool ok = fillSheet(book->sheets()->item(1), allModel);
    QString reason = QStringLiteral("%1 rows do not fit on one sheet.").arg(allModel->rowCount());
    if (ok) {
        ok = book->saveAs(QDir::toNativeSeparators(fileName));
        reason = book->errorString();
    }
    book->close(false);
    app.quit();
    return finish(ok, fileName, reason);
}

bool RecordExport::finish(bool ok, const QString &fileName, const QString &reason)
{
    if (!ok) {
        qWarning().noquote() << "export failed:" << reason;
        inform(window, tr("The records is exported failed."));
        return false;
    }
    inform(window, tr("The records is exported successfully."));
    FileOpener::open(fileName);
    return true;
}
