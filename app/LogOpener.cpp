/*
 * Loads a reading log in place of the current record without blocking the window. open() starts a
 * worker that parses the file into `result`; parsed() then runs on the window's thread, clears the
 * old record and starts fillSlice(), which returns to the event loop between slices. The All table
 * is filled first, while the readings are sorted by data set into `pending`, and the sets are
 * filled from there. Once the worker has started, success, failure and cancelling all finish in
 * end(). The progress bar gives 400 of its 1000 steps to parsing and 300 to each filling phase.
 */
#include "LogOpener.h"

#include "AllRecord.h"
#include "DMMModelAll.h"
#include "DisplayData.h"
#include "DisplayDataManager.h"
#include "DmmData.h"
#include "Messages.h"
#include "MeterConnection.h"
#include "RecordingRule.h"
#include "SaveFileDialog.h"
#include "Zerlin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QThread>

namespace {
// Each slice of filling keeps the window answering.
constexpr qint64 sliceMs = 30;
} // namespace

LogOpener::LogOpener(QWidget *window, Zerlin &driver, MeterConnection &connection,
                     DisplayDataManager &manager, DMMModelAll &allModel)
    : QObject(window)
    , askFileName([](QWidget *parent) {
        QFileDialog dialog(parent, tr("Open a reading log"), SaveFileDialog::startFolder(),
                           tr("Reading log (*.csv);;All files (*)"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        SaveFileDialog::rememberFolder(dialog.selectedFiles().first());
        return dialog.selectedFiles().first();
    })
    , askReplace(Messages::confirmDiscard)
    , inform(Messages::information)
    , window(window)
    , driver(driver)
    , connection(connection)
    , manager(manager)
    , allModel(allModel)
{
    // The worker may not touch widgets, so it only counts bytes and this timer shows them. Half
    // the file read gives 200. Relaxed order is enough, as the count announces no other data.
    readingProgress.setInterval(100);
    connect(&readingProgress, &QTimer::timeout, this, [this] {
        const qint64 done = bytesDone.load(std::memory_order_relaxed);
        showProgress(fileSize > 0 ? int(400 * qMin(done, fileSize) / fileSize) : 0,
                     tr("Reading the log…"));
    });
}

LogOpener::~LogOpener()
{
    // The worker uses `reader`, `path` and `result` of this object, so it is told to stop and
    // waited for before they are destroyed.
    cancelRequested = true;
    if (worker) {
        worker->wait();
        delete worker;
    }
    dropPending();
    delete progress;
}

void LogOpener::openThroughDialog()
{
    // Refused before the user has looked for a file.
    if (isBusy() || refusedWhileConnected())
        return;
    const QString chosen = askFileName(window);
    if (!chosen.isEmpty())
        open(chosen);
}

bool LogOpener::open(const QString &file)
{
    if (isBusy())
        return false;
    // Checked here too, as open() can be called without the dialog and the link may have changed
    // while the user was choosing a file.
    if (refusedWhileConnected())
        return false;
    int sets = 0;
    int readingsNow = 0;
    for (const DisplayData *set : manager.displayDataList()) {
        ++sets;
        readingsNow += set->size();
    }
    // With no sets and an empty All table there is nothing to lose, so the log opens without a
    // question.
    if ((sets > 0 || allModel.rowCount() > 0)
        && !askReplace(window, tr("The log takes the place of the current record: %1 readings "
                                  "in %2 data sets and %3 rows of the All table. Export them "
                                  "first if you need them. Open the log?")
                                   .arg(readingsNow)
                                   .arg(sets)
                                   .arg(allModel.rowCount())))
        return false;

    path = file;
    // The phase and the worker's inputs are set before the dialog appears and the thread starts,
    // since showing progress can already handle events.
    phase = Phase::Reading;
    cancelRequested = false;
    bytesDone = 0;
    fileSize = QFileInfo(file).size();
    result = LogReader::Result();
    reader = std::make_unique<LogReader>(driver.functions());
    showProgress(0, tr("Reading the log…"));
    readingProgress.start();
    worker = QThread::create([this] { result = reader->read(path, cancelRequested, bytesDone); });
    connect(worker, &QThread::finished, this, &LogOpener::parsed);
    worker->start();
    return true;
}

bool LogOpener::refusedWhileConnected()
{
    // A connection being retried counts as open: it could come back in the middle of the filling.
    if (!driver.isOpen() && !connection.isRetrying())
        return false;
    inform(window, tr("Disconnect from the meter before opening a log: its readings would mix "
                      "with those of the log."));
    return true;
}

void LogOpener::cancel()
{
    // Only a request: the worker, parsed() or the next fillSlice() acts on it. The signal can
    // arrive inside setValue(), which handles events for a modal dialog, so nothing may be torn
    // down here.
    cancelRequested = true;
}

void LogOpener::showProgress(int permille, const QString &label)
{
    if (!progress) {
        progress = new QProgressDialog(label, tr("Cancel"), 0, 1000, window);
        progress->setWindowModality(Qt::WindowModal);
        // Reaching 1000 must not hide or reset the dialog; end() takes it down.
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        // Shown at once: the window must take no command (Connect) while the tables fill.
        progress->setMinimumDuration(0);
        connect(progress, &QProgressDialog::canceled, this, &LogOpener::cancel);
        progress->show();
    }
    progress->setLabelText(label);
    progress->setValue(permille);
}

void LogOpener::parsed()
{
    readingProgress.stop();
    worker->wait();
    worker->deleteLater();
    worker = nullptr;
    // The flag is tested as well as the result, because the user may cancel after the worker has
    // finished but before this runs. The current record is still untouched then, so no message is
    // needed.
    if (result.cancelled || cancelRequested) {
        end(false, QString());
        return;
    }
    const QString name = QDir::toNativeSeparators(path);
    if (!result.error.isEmpty()) {
        end(false, tr("The log %1 cannot be read: %2").arg(name, result.error));
        return;
    }
    if (result.entries.empty()) {
        QString text = result.lines == 0 ? tr("The log %1 is empty.").arg(name)
                                         : tr("The log %1 holds no readings.").arg(name);
        if (result.badLines > 0)
            text += QLatin1Char('\n') + badLinesText();
        end(false, text);
        return;
    }

    // The user agreed to give the current record up.
    clearRecord();
    phase = Phase::FillingAll;
    nextEntry = 0;
    readings = 0;
    filled = 0;
    fillSlice();
}

void LogOpener::fillSlice()
{
    if (phase == Phase::Idle)
        return;
    if (cancelRequested) {
        // Half a log would pass for the whole run: nothing of it stays.
        dropPending();
        clearRecord();
        end(false, tr("Opening the log was cancelled; the tables are empty."));
        return;
    }
    const bool done = phase == Phase::FillingAll ? fillAll() : fillSets();
    if (phase == Phase::FillingSets && done) {
        QString message;
        // Unreadable lines do not make the opening fail; the user is told of them along with the
        // success.
        if (result.badLines > 0)
            message = badLinesText();
        end(true, message);
        return;
    }
    if (done) {
        phase = Phase::FillingSets;
        // Every set exists, in the order of its first reading, before any is filled; each is
        // then filled while it is the active one and still empty, so that no set is ever
        // shown again reading by reading.
        for (const QString &name : setOrder)
            manager.getOrCreate(name);
        // The set of the log's last reading is filled last, so that it ends up as the active one.
        // Readings in sets A, B, A create A then B, but fill B then A.
        if (!lastSet.isEmpty()) {
            setOrder.removeOne(lastSet);
            setOrder.append(lastSet);
        }
        nextSet = 0;
        nextInSet = 0;
    }
    // With 250 of 1000 entries done the share is 0.25 and the bar stands at 475. The lower bound
    // of 1 prevents a division by zero when the log holds gaps but no readings.
    const double share = phase == Phase::FillingAll
                             ? double(nextEntry) / qMax<size_t>(1, result.entries.size())
                             : double(filled) / qMax<size_t>(1, readings);
    showProgress(phase == Phase::FillingAll ? 400 + int(300 * share) : 700 + int(300 * share),
                 tr("Filling the tables…"));
    // A zero timer queues the next slice, so that input and painting get their turn in between.
    QTimer::singleShot(0, this, &LogOpener::fillSlice);
}

bool LogOpener::fillAll()
{
    QElapsedTimer clock;
    clock.start();
    const size_t count = result.entries.size();
    while (nextEntry < count) {
        // The index moves on before the entry is used, so a later slice resumes at the next one.
        const LogEntry &entry = result.entries[nextEntry++];
        if (entry.kind == LogEntry::Gap) {
            allModel.append(LogReader::allRecord(entry, QString()));
        } else {
            DmmData *reading = LogReader::makeReading(entry);
            const QString name = RecordingRule::dataSetKey(*reading);
            allModel.append(LogReader::allRecord(entry, reading->text()));
            std::vector<DmmData *> &set = pending[name];
            if (set.empty() && !setOrder.contains(name))
                setOrder.append(name);
            // `pending` owns the reading from here until fillSets() or dropPending() deletes it.
            set.push_back(reading);
            lastSet = name;
            ++readings;
        }
        // The clock is read once in 256 entries to keep the loop cheap, so a slice can run
        // somewhat over its limit.
        if ((nextEntry & 255) == 0 && clock.elapsed() > sliceMs)
            return false;
    }
    // What is left is in the readings now.
    result.entries = std::vector<LogEntry>();
    return true;
}

bool LogOpener::fillSets()
{
    QElapsedTimer clock;
    clock.start();
    while (nextSet < setOrder.size()) {
        const QString &name = setOrder.at(nextSet);
        std::vector<DmmData *> &set = pending[name];
        // True only as a set's filling starts; a slice that resumes inside the set skips it.
        if (nextInSet == 0)
            manager.getOrCreate(name);
        while (nextInSet < set.size()) {
            DmmData *reading = set[nextInSet];
            // The slot is emptied before the reading is deleted, so that dropPending() after a
            // cancel does not delete it a second time.
            set[nextInSet++] = nullptr;
            // The set keeps a copy of the reading.
            manager.addReading(reading);
            delete reading;
            ++filled;
            if ((filled & 255) == 0 && clock.elapsed() > sliceMs)
                return false;
        }
        // This ends the life of `set`; `name` stays valid because it refers into `setOrder`. If
        // the slice ended right after the set's last reading, the next one skips the inner loop
        // and comes straight here.
        pending.remove(name);
        ++nextSet;
        nextInSet = 0;
    }
    return true;
}

void LogOpener::clearRecord()
{
    // The list is fetched anew in each round, as every removal changes it.
    while (!manager.displayDataList().isEmpty())
        manager.removeDisplayData(manager.displayDataList().first()->name());
    allModel.clearAll();
}

void LogOpener::dropPending()
{
    // Slots already emptied by fillSets() are null, which deleting ignores. A repeated call finds
    // nothing left.
    for (std::vector<DmmData *> &set : pending)
        qDeleteAll(set);
    pending.clear();
    setOrder.clear();
}

QString LogOpener::badLinesText() const
{
    return tr("Lines of the log that could not be read were left out: %1, the first of them "
              "line %2.")
        .arg(result.badLines)
        .arg(result.firstBadLine);
}

void LogOpener::end(bool opened, const QString &message)
{
    readingProgress.stop();
    // State and data are reset before the message and the signal, so that whoever reacts to them
    // finds the opener idle.
    phase = Phase::Idle;
    reader.reset();
    // Assigning a new vector gives the memory back, where clear() would keep the capacity.
    result.entries = std::vector<LogEntry>();
    dropPending();
    if (QProgressDialog *shown = progress.data()) {
        // A new opening must not find the old dialog on its way out.
        progress.clear();
        // Hidden rather than closed, since closing a progress dialog emits canceled().
        shown->hide();
        shown->deleteLater();
    }
    if (!message.isEmpty())
        inform(window, message);
    emit finished(opened, message);
}
