/*
 * Writes record tables to an xlsx or CSV file with two threads that share one row stream. start()
 * builds the workbook if one is needed, then starts the worker, which takes rows from the stream
 * while it saves. pump() runs on a timer in this object's thread, reads the tables in order and
 * pushes their rows. Cancelling goes through the stream too, so both sides see it. workerDone()
 * runs after the worker has ended, cleans up and reports the result.
 */
#include "BackgroundExport.h"

#include "CellAddress.h"
#include "CsvFile.h"
#include "ExportRows.h"
#include "RecordFormat.h"
#include "Spreadsheet.h"
#include "TimeFormats.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

namespace {
// How long one slice of reading may hold the GUI thread.
constexpr qint64 sliceNs = 4 * 1000 * 1000;

QStringList header()
{
    QStringList h;
    for (int c = 0; c < RecordFormat::columnCount; ++c)
        h << QString::fromLatin1(RecordFormat::columnName(c));
    return h;
}

// Rows of one sheet taken from the stream in the order the workbook asks for its cells.
Spreadsheet::CellSource streamSource(RowStream *stream)
{
    // Held by shared pointer, so that copies of the returned function go on from the same row.
    struct Cursor
    {
        int at = -1;
        QVariantList current;
    };
    auto cursor = std::make_shared<Cursor>();
    return [stream, cursor](int row, int column) {
        // A change of row number takes exactly one row from the stream, whatever the number is.
        // The cells must therefore be asked for row by row; going back to an earlier row would use
        // up a further one. When no row comes, the cells are empty.
        if (row != cursor->at) {
            cursor->at = row;
            if (!stream->next(&cursor->current))
                cursor->current.clear();
        }
        return cursor->current.value(column);
    };
}

// Header row, time format and a block of `rows` rows from the stream.
void fillSheet(Spreadsheet::Sheet *sheet, int rows, RowStream *stream)
{
    // The header stays English whatever the interface language.
    for (int column = 1; column <= RecordFormat::columnCount; ++column)
        sheet->cells(1, column).setValue(QString::fromLatin1(RecordFormat::columnName(column - 1)));
    if (rows <= 0)
        return;
    // Data starts below the header: 10 rows give "B2:B11".
    sheet->range(QStringLiteral("B2:%1%2").arg(QLatin1Char('B')).arg(rows + 1))
        .setNumberFormat(QString::fromLatin1(TimeFormats::spreadsheet()));
    // 64 is the code before 'A', so 6 columns end at 'F'. One letter is enough for up to 26
    // columns.
    sheet->range(QStringLiteral("A2:%1%2").arg(QChar(64 + RecordFormat::columnCount)).arg(rows + 1))
        .setValue(streamSource(stream));
}
} // namespace

// One row of each sheet is set aside for the header. The two public sheet settings are read when
// start() builds the workbook, so changes must come before it.
BackgroundExport::BackgroundExport(Format format, Layout layout, const QString &fileName,
                                   const QVector<Table> &tables, QObject *parent)
    : QObject(parent)
    , rowsPerSheet(CellAddress::maxRows - 1)
    , sheetsInNewWorkbook(Spreadsheet::Application::defaultSheetsInNewWorkbook)
    , format(format)
    , layout(layout)
    , fileName(fileName)
    , tables(tables)
    , pumpTimer(new QTimer(this))
    , progressTimer(new QTimer(this))
{
    for (const Table &t : tables)
        totalRows += t.rows;
    pumpTimer->setSingleShot(true);
    connect(pumpTimer, &QTimer::timeout, this, &BackgroundExport::pump);
    progressTimer->setInterval(100);
    connect(progressTimer, &QTimer::timeout, this, [this] { emit progress(written(), totalRows); });
}

BackgroundExport::~BackgroundExport()
{
    // The worker may be waiting for rows that this thread can't supply while it blocks in wait(),
    // so the stream is cancelled first.
    stream.cancel();
    if (worker) {
        worker->wait();
        delete worker;
    }
}

void BackgroundExport::buildWorkbook()
{
    app = std::make_unique<Spreadsheet::Application>(sheetsInNewWorkbook);
    app->setVisible(false);
    app->setDisplayAlerts(false);
    app->workbooks()->add();
    Spreadsheet::Workbook *book = app->activeWorkbook();
    Spreadsheet::Sheets *sheets = book->sheets();
    if (layout == Layout::SheetPerTable) {
        const int c = sheets->count();
        // Leaves one sheet, which the first table takes over: of 3 sheets, 2 are removed.
        for (int i = 0; i < c - 1; ++i)
            sheets->item(1)->remove();
    }
    int position = 1;
    for (const Table &t : tables) {
        for (const ExportRows::SheetPiece &piece :
             ExportRows::sheetPieces(t.name, t.rows, rowsPerSheet)) {
            Spreadsheet::Sheet *sheet
                = position <= sheets->count() ? sheets->item(position) : sheets->add();
            if (layout == Layout::SheetPerTable || position > 1)
                sheet->setName(piece.name);
            // Every sheet draws on the same stream, so the sheets have to be filled in the order
            // in which pump() reads the tables.
            fillSheet(sheet, piece.count, &stream);
            ++position;
        }
    }
    book->setCancelCheck([this] { return stream.isCancelled(); });
}

void BackgroundExport::start()
{
    if (running || worker)
        return;
    running = true;
    if (format == Format::Xlsx)
        buildWorkbook();
    Spreadsheet::Workbook *book = app ? app->activeWorkbook() : nullptr;
    const QString nativeName = QDir::toNativeSeparators(fileName);
    // The workbook is complete before the worker starts and is not touched here again until
    // workerDone(), so it needs no lock.
    worker = QThread::create([this, book, nativeName] {
        QString why;
        const bool done
            = book ? book->saveAs(nativeName) : CsvFile::save(fileName, header(), stream, &why);
        if (book)
            why = book->errorString();
        // A writer that stopped early takes no more rows; the reader must not wait for it.
        if (!done)
            stream.cancel();
        // Plain members are enough here: workerDone() reads them only after wait() has returned.
        ok = done;
        error = why;
    });
    // The signal comes from the worker thread, but this object lives in another, so the slot is
    // queued and runs there.
    connect(worker, &QThread::finished, this, &BackgroundExport::workerDone);
    worker->start();
    progressTimer->start();
    pumpTimer->start(0);
}

void BackgroundExport::pump()
{
    if (stream.isCancelled())
        return;
    QElapsedTimer slice;
    slice.start();
    int room = stream.room();
    while (table < tables.size() && room > 0) {
        const Table &t = tables.at(table);
        if (row >= t.rows) {
            ++table;
            row = 0;
            continue;
        }
        // The index counts from 0, the number shown in the row from 1.
        QVariantList cells = t.row(row, row + 1);
        if (format == Format::Csv)
            cells = ExportRows::texts(cells);
        // A refused row ends the reading for good, as the single-shot timer is not started again.
        if (!stream.push(std::move(cells)))
            return;
        ++row;
        --room;
        // The clock is read only after every 64th row of a table, which keeps its cost low.
        if ((row & 63) == 0 && slice.nsecsElapsed() > sliceNs)
            break;
    }
    if (table >= tables.size()) {
        stream.close();
        return;
    }
    // A gap between slices, so that the window's own timers and repaints come first; longer
    // while the stream is full and the writer has rows enough.
    pumpTimer->start(room > 0 ? 2 : 8);
}

void BackgroundExport::cancel()
{
    if (!running)
        return;
    // The export still counts as running until the worker has ended; workerDone() then sends the
    // final signals.
    cancelled = true;
    stream.cancel();
}

void BackgroundExport::workerDone()
{
    // finished() is emitted just before the thread ends, so it must be waited for before it is
    // deleted.
    worker->wait();
    delete worker;
    worker = nullptr;
    pumpTimer->stop();
    progressTimer->stop();
    if (app)
        app->activeWorkbook()->close(false);
    if (app)
        app->quit();
    app.reset();
    running = false;
    // A cancel overrides the worker's own result, even a success.
    if (cancelled) {
        ok = false;
        error = QStringLiteral("Cancelled.");
    }
    // The timer may have missed the last rows, so the final count is sent once more.
    emit progress(written(), totalRows);
    emit finished(ok, error);
}
