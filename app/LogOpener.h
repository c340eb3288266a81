#pragma once

#include "LogReader.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class DMMModelAll;
class DisplayDataManager;
class DmmData;
class MeterConnection;
class QProgressDialog;
class QThread;
class QWidget;
class Zerlin;

// File > Open log: reads a reading log back into data sets and the All table, so that a past
// run can be looked at, charted, printed and exported. The file is read on a thread of its
// own and the tables are filled in slices, under a progress dialog with Cancel. Opening
// replaces the current record after the user agreed, and is refused while a meter is
// connected, whose readings would mix with the log's.
class LogOpener : public QObject
{
    Q_OBJECT
public:
    LogOpener(QWidget *window, Zerlin &driver, MeterConnection &connection,
              DisplayDataManager &manager, DMMModelAll &allModel);
    ~LogOpener() override;

    // Asks for the file, then opens it.
    void openThroughDialog();
    // Starts opening `path`; finished() tells the outcome. False when it does not start: a
    // meter is connected, the user kept the current record, or an opening is under way.
    bool open(const QString &path);
    bool isBusy() const { return phase != Phase::Idle; }
    // As the progress dialog's Cancel.
    void cancel();

    // What the command asks and says; tests put their own functions here.
    std::function<QString(QWidget *parent)> askFileName;
    std::function<bool(QWidget *parent, const QString &text)> askReplace;
    std::function<void(QWidget *parent, const QString &text)> inform;

signals:
    // `opened`: the tables now hold the log. `message`: what the user was told (empty when
    // the log opened without trouble).
    void finished(bool opened, const QString &message);

private:
    enum class Phase { Idle, Reading, FillingAll, FillingSets };

    // Says so when a meter is connected (or being reconnected).
    bool refusedWhileConnected();
    void parsed();
    void fillSlice();
    bool fillAll();
    bool fillSets();
    void clearRecord();
    void dropPending();
    void end(bool opened, const QString &message);
    void showProgress(int permille, const QString &label);
    QString badLinesText() const;

    QWidget *window;
    Zerlin &driver;
    MeterConnection &connection;
    DisplayDataManager &manager;
    DMMModelAll &allModel;

    Phase phase = Phase::Idle;
    QString path;
    std::unique_ptr<LogReader> reader;
    LogReader::Result result;
    QThread *worker = nullptr;
    std::atomic<bool> cancelRequested{false};
    std::atomic<qint64> bytesDone{0};
    qint64 fileSize = 0;
    QTimer readingProgress;
    QPointer<QProgressDialog> progress;

    // The readings waiting for their data set, by set name, and the order the sets are made
    // in (that of their first reading); the set of the last reading is filled last, so that
    // it is the one shown, as after recording.
    QHash<QString, std::vector<DmmData *>> pending;
    QStringList setOrder;
    QString lastSet;
    size_t nextEntry = 0;
    int nextSet = 0;
    size_t nextInSet = 0;
    size_t readings = 0;
    size_t filled = 0;
};
