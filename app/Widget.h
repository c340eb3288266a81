#pragma once

#include "WindowFrame.h"

#include <QList>
#include <QMainWindow>

class ContinuousLog;
class DMMChart;
class MeterConnection;
class UnattendedLogging;
struct StoredOptions;
class FrameGate;
class DMMModel;
class DMMModelAll;
class DisplayData;
class DisplayDataManager;
class DmmData;
class FunInfo;
class LimitAlarms;
class LimitIndicator;
class StatisticsDock;
class LinkHealth;
class LiveView;
class LogOpener;
class LinkReconnect;
class QLabel;
class FunctionKeyPanel;
class QDockWidget;
class QLabel;
class QTimer;
class ReadingRecorder;
class TableFollower;
class TrafficConsole;
class RecordCommands;
class SerialDev;
class Zerlin;

namespace Ui {
class Widget;
}

// The main window: builds the form, owns the components and wires them together.
class Widget : public QMainWindow
{
    Q_OBJECT
public:
    explicit Widget(QWidget *parent = nullptr);
    ~Widget() override;

    QString language;
    // The options file that restoreSettings and saveSettings use.
    QString optionsPath;

    // The components; the window owns them.
    Zerlin *driver;
    // The connection's life: the link chosen, its transport, reopening, the USB re-plug rule.
    // `transport`, `portType` and `usbReconnectTimer` below are the connection's own.
    MeterConnection *connection;
    SerialDev *&transport;
    DMMModel *liveModel = nullptr;
    DMMModelAll *allModel = nullptr;
    DisplayDataManager *dataManager = nullptr;
    DMMChart *chart = nullptr;
    int &portType;
    QList<const FunInfo *> displayFunctions;
    QList<const FunInfo *> rangeFunctions;
    QTimer *const usbReconnectTimer;
    // Delete, print, export, pause and the manual.
    RecordCommands *recordCommands = nullptr;

    // Unattended logging: the state of the link in the status bar, automatic reconnection
    // and the continuous log of readings. All off until the options turn them on, except
    // the link state, which only shows.
    UnattendedLogging *unattended = nullptr;
    LinkHealth *health = nullptr;
    LinkReconnect *reconnect = nullptr;
    ContinuousLog *readingLog = nullptr;
    // File > Open log: a past run's reading log back in the tables.
    LogOpener *logOpener = nullptr;
    // The conversation with the meter, in a dock of its own (Windows > Traffic).
    TrafficConsole *traffic = nullptr;

public slots:
    void initObj();
    void initWidget();
    void initSelf();
    void initConnec();
    void initAction();

    void saveSettings();
    void restoreSettings();

    void slotAction();
    void slotAction2();
    void on_actionDeleteAll_triggered();
    void on_actionPrintAll_triggered();
    void on_actionExportFileAll_triggered();
    void slotSaveToXls();
    void slotSaveToXlsAll();
    void slotWindowsMenuAboutToShow();

    void changeWidgetStatue(bool b);
    void slotDmmOpened();
    void slotDmmClosed();
    void slotUsbRemoved();
    void slotUsbArrival();
    void slotUSBRefreshed(int usbcnt);

    void slotDisplay(const DmmData *data);
    void displayDataManagerDmmDataAdd(const DmmData *data);
    void displayDataManagerDisplayDataCreated(const DisplayData *data);
    void displayDataManagerDisplayDataRemoved(const DisplayData *data);
    void displayDataManagerActiveDisplayDataChanged(DisplayData *data);

    void slotDmmFunUpdated(const FunInfo *fi);
    void slotDmmRangeUpdated(const FunInfo *fi);
    void slotDmmRangeAutoUpdate(const FunInfo *fi, bool on);
    void slotDmmNplcUpdated(int rate);
    void slotDmmImpUpdated(bool on);
    void slotDmmCurTermUpdate(QString term);
    void slotDmmtempUnitUpdated(QString unit);
    void slotContBeeperStateUpdate(bool on);
    void slotRelStateUpdate(bool on);
    void slotDmmUnitUpdate();

    void slotBtnFun1Released();
    void slotBtnFun2Released();
    void slotBtnFun3Released();
    void slotBtnFun4Released();
    void slotBtnFun5Released();
    void slotBtnFun6Released();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showOptions();
    // What is in force now, as the options file keeps it.
    StoredOptions currentOptions() const;
    void updateLcd(const DmmData *data);
    // One reading's Live row and chart point.
    // Link health, a gap row and the log line of a reading about to be recorded.
    void noteArrival(const DmmData &data);

    // Keeps the tables at their newest rows, at most every 50 ms.
    void scheduleScroll(bool live, bool all);

    ReadingRecorder *recorder = nullptr;
    TableFollower *follower = nullptr;
    LiveView *liveView = nullptr;
    FrameGate *frameGate = nullptr;
    // The soft keys and the Function and Math commands.
    FunctionKeyPanel *keys = nullptr;
    LimitIndicator *limits = nullptr;
    LimitAlarms *alarms = nullptr;
    StatisticsDock *statistics = nullptr;
    bool settingsRestored = false;
    // Readings of all ranges of a function go into one data set, in its base unit.
    bool oneSetPerFunction = false;
    QLabel *limitState = nullptr; // says when the Live table is full

    Ui::Widget *ui;
};
