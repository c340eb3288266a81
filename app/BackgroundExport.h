#pragma once

#include "RowStream.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <functional>
#include <memory>

class QThread;
class QTimer;
namespace Spreadsheet {
class Application;
}

// One export of record tables to a file, without holding the GUI thread: the rows are read
// here in slices of a few milliseconds (the records belong to this thread) and handed to a
// worker thread that writes the workbook or the CSV file. The tables are written as they stood
// at start; the file is replaced only by a complete one.
class BackgroundExport : public QObject
{
    Q_OBJECT
public:
    enum class Format { Xlsx, Csv };
    enum class Layout {
        SheetPerTable, // every table on sheets of its own, named after it; no other sheets
        FirstSheet     // one table from the first sheet of a new workbook, which keeps its name
    };

    // One table: `rows` rows, read by `row` with its number from 1.
    struct Table
    {
        QString name;
        int rows = 0;
        std::function<QVariantList(int index, int number)> row;
    };

    BackgroundExport(Format format, Layout layout, const QString &fileName,
                     const QVector<Table> &tables, QObject *parent = nullptr);
    // Cancels a running export and waits for its worker.
    ~BackgroundExport() override;

    // Data rows on one sheet; a longer table goes on over further sheets.
    int rowsPerSheet;
    // Sheets in a new workbook.
    int sheetsInNewWorkbook;

    void start();
    // Stops reading and writing; the export then finishes as failed with "Cancelled.".
    void cancel();
    bool isRunning() const { return running; }
    bool wasCancelled() const { return cancelled; }
    qint64 total() const { return totalRows; }
    qint64 written() const { return stream.taken(); }

signals:
    void progress(qint64 written, qint64 total);
    void finished(bool ok, const QString &error);

private:
    void buildWorkbook();
    void pump();
    void workerDone();

    const Format format;
    const Layout layout;
    const QString fileName;
    QVector<Table> tables;
    qint64 totalRows = 0;
    RowStream stream;
    // Where the reading is: table, row.
    int table = 0;
    int row = 0;
    std::unique_ptr<Spreadsheet::Application> app;
    QTimer *pumpTimer;
    QTimer *progressTimer;
    QThread *worker = nullptr;
    bool running = false;
    bool cancelled = false;
    // Set by the worker before it ends; read after.
    bool ok = false;
    QString error;
};
