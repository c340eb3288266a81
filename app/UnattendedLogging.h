#pragma once

#include <QObject>
#include <QString>

class ContinuousLog;
class DMMModelAll;
class DmmData;
class LinkHealth;
class LinkReconnect;
class MeterConnection;
class QLabel;
class QStatusBar;
class QWidget;
class Zerlin;
struct StoredOptions;

// Recording unattended: the state of the link in the status bar, gap rows when readings
// stopped for a while, the continuous log of readings and link events, and the options that
// turn automatic reconnection and the log on.
class UnattendedLogging : public QObject
{
    Q_OBJECT
public:
    // `lcd` is greyed out while the meter is silent; the window holds it and the status bar.
    UnattendedLogging(Zerlin &driver, DMMModelAll &allModel, MeterConnection &connection,
                      QStatusBar *statusBar, QWidget *lcd);

    LinkHealth *const health;
    ContinuousLog *const readingLog;

    // The "Reconnect automatically", "LogReadings" and "LogFile" options and the poll period
    // taken from the sampling interval; the log is reopened only when its options changed.
    void apply(const StoredOptions &options);
    void store(StoredOptions *options) const;
    bool logsReadings() const { return logReadings; }
    QString logFile() const { return file; }

    // The link opened or closed.
    void linkOpened();
    void linkClosed();
    // The user chose a connection afresh: no gap against what came before.
    void forget();
    // The link was lost without the user asking.
    void linkLost();
    // A reading arrived, about to be recorded: link health, a gap row, its log line.
    void readingArrived(const DmmData &reading);

private:
    void showLinkState();
    void showLogFailure(const QString &message);

    Zerlin &driver;
    DMMModelAll &allModel;
    LinkReconnect &reconnect;
    QWidget *window;
    QLabel *linkState;
    QLabel *logState;
    bool logReadings = false;
    QString file;
};
