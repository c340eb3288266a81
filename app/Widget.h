#pragma once

#include "ConnectionChoice.h"

#include <QList>
#include <QMainWindow>
#include <QRect>

class ContinuousLog;
class DMMChart;
class FrameGate;
class DMMModel;
class DMMModelAll;
class DisplayData;
class DisplayDataManager;
class DmmData;
class FunInfo;
class LimitIndicator;
class LinkHealth;
class LinkReconnect;
class QLabel;
class FunctionKeyPanel;
class QDockWidget;
class QTimer;
class ReadingRecorder;
class TableFollow;
class RecordCommands;
class SerialDev;
class Zerlin;

namespace Ui {
class Widget;
}

// Where the main window first appears: 1000 x 600 centred on a desktop that can
// hold it, otherwise maximised.
struct WindowPlacement
{
    bool maximised = false;
    QRect geometry;
};
WindowPlacement initialWindowPlacement(int desktopWidth, int desktopHeight);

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
    Zerlin *driver = nullptr;
    SerialDev *transport = nullptr;
    DMMModel *liveModel = nullptr;
    DMMModelAll *allModel = nullptr;
    DisplayDataManager *dataManager = nullptr;
    DMMChart *chart = nullptr;
    int portType = 0;
    QList<const FunInfo *> displayFunctions;
    QList<const FunInfo *> rangeFunctions;
    QTimer *usbReconnectTimer = nullptr;
    // Delete, print, export, pause and the manual.
    RecordCommands *recordCommands = nullptr;

    // Unattended logging: the state of the link in the status bar, automatic reconnection
    // and the continuous log of readings. All off until the options turn them on, except
    // the link state, which only shows.
    LinkHealth *health = nullptr;
    LinkReconnect *reconnect = nullptr;
    ContinuousLog *readingLog = nullptr;
    bool logReadings = false;
    QString logFile;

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
    void toggleDock(QDockWidget *dock);
    void connectMeter();
    void showOptions();
    void updateLcd(const DmmData *data);
    // One reading's Live row and chart point.
    void addToLiveAndChart(const DmmData *data);
    // Link health, a gap row and the log line of a reading about to be recorded.
    void noteArrival(const DmmData &data);
    // Opens the link of the last accepted connection dialog again; true when it opened.
    bool reopenLink();
    void stopReconnecting();
    void applyUnattendedOptions(bool reconnectOn, bool logOn, const QString &file);
    void showLinkState();
    void showLogFailure(const QString &message);

    // Scrolling a table to its end lays the whole view out again; at hundreds of readings a
    // second that would dominate, so both tables follow at most every scrollDelayMs.
    void scheduleScroll(bool live, bool all);
    static constexpr int scrollDelayMs = 50;

    ReadingRecorder *recorder = nullptr;
    QTimer *scrollTimer = nullptr;
    FrameGate *frameGate = nullptr;
    bool scrollLive = false;
    bool scrollAll = false;
    TableFollow *liveFollow = nullptr;
    TableFollow *allFollow = nullptr;
    // The soft keys and the Function and Math commands.
    FunctionKeyPanel *keys = nullptr;
    LimitIndicator *limits = nullptr;
    bool settingsRestored = false;
    ConnectionChoice lastChoice;
    bool pausedBeforeLoss = false;
    QLabel *linkState = nullptr;
    QLabel *logState = nullptr;

    Ui::Widget *ui;
};
