/*
 * Builds the main window and passes signals from the meter driver, the connection and the data
 * manager to the components that act on them. Construction runs in fixed steps, because each step
 * uses pointers that an earlier one set. A reading enters through slotDisplay, is shown on the
 * LCD, optionally converted to its base unit, noted for link health and the log, checked against
 * the alarms and handed to the recorder; the data manager's signals then bring stored readings
 * back to the Live view. Options are read from the file on the first show and written back when a
 * close is accepted.
 */
#include "Widget.h"
#include "ui_Widget.h"

#include "BaseUnit.h"
#include "ChartLimits.h"
#include "ContinuousLog.h"
#include "DMMChart.h"
#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayDataManager.h"
#include "DmmData.h"
#include "FrameGate.h"
#include "FunInfo.h"
#include "FunctionKeyPanel.h"
#include "LcdLook.h"
#include "LcdText.h"
#include "LimitAlarms.h"
#include "LimitIndicator.h"
#include "LiveView.h"
#include "LogOpener.h"
#include "Messages.h"
#include "MeterConnection.h"
#include "OptionDialog.h"
#include "OptionsBinding.h"
#include "OptionsFile.h"
#include "ReadingRecorder.h"
#include "RecordCommands.h"
#include "RecordTableLook.h"
#include "RecordingRule.h"
#include "Startup.h"
#include "StatisticsDock.h"
#include "TableFollower.h"
#include "TrafficConsole.h"
#include "UnattendedLogging.h"
#include "WindowFrame.h"
#include "Zerlin.h"

#include <QAction>
#include <QCloseEvent>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

// Members are initialised in the order the header declares them, not the order written here. The
// driver must be declared before the connection, which takes a reference to it, and the connection
// before `transport`, `portType` and `usbReconnectTimer`, which are bound to or copied from its
// members.
Widget::Widget(QWidget *parent)
    : QMainWindow(parent)
    , language(QStringLiteral("EN"))
    , optionsPath(Startup::optionsFilePath())
    , driver(new Zerlin)
    , connection(new MeterConnection(*driver, this))
    , transport(connection->transport)
    , portType(connection->portType)
    , usbReconnectTimer(connection->usbReconnectTimer)
    , ui(new Ui::Widget)
{
    // The icons live in this static library; register them before the form uses them.
    Q_INIT_RESOURCE(image);
    // The form must exist first, since initObj already hands one of its labels to a component.
    // initWidget then needs the models and keys from initObj, and initConnec needs all of them.
    // setupUi also connects the slots named on_<object>_<signal>, so those have no connect() call
    // in initConnec.
    ui->setupUi(this);
    initObj();
    initWidget();
    initSelf();
    initConnec();
}

// The order of deletion follows who points at whom: each object goes before the ones it was given
// references to. Moving a line can leave a component holding a dead model, data manager or driver.
Widget::~Widget()
{
    // Closes the driver and waits for an opening under way; the driver goes after it.
    delete connection;
    // The Live table points into the data sets; let go of them first.
    liveModel->clear();
    delete recorder;
    delete recordCommands;
    // While the data manager is being destroyed its signals must no longer reach this window,
    // whose slots would otherwise work on the Live view during the teardown.
    dataManager->disconnect(this);
    delete dataManager;
    dataManager = nullptr;
    delete liveView;
    delete liveModel;
    delete allModel;
    delete driver;
    delete ui;
}

// The recorder takes references, so the data manager and both models must be created before it.
// `reconnect` is only a copy of the connection's pointer and is not deleted here.
void Widget::initObj()
{
    // The driver and the connection come first, with the window: the connection's members
    // are the window's too.
    liveModel = new DMMModel(driver);
    allModel = new DMMModelAll;
    dataManager = new DisplayDataManager(this);
    keys = new FunctionKeyPanel(driver, this, this);
    limits = new LimitIndicator(driver, ui->lblH5, this);
    recorder = new ReadingRecorder(*driver, *dataManager, *liveModel, *allModel);
    reconnect = connection->reconnect;
}

// Each flag asks for one table to follow its newest row. slotDisplay asks only for the All table;
// the Live view was given the same follower.
void Widget::scheduleScroll(bool live, bool all)
{
    follower->follow(live, all);
}

void Widget::initWidget()
{
    displayFunctions = keys->displayFunctions();
    WindowFrame::setUpRecordTable(ui->tv, liveModel);
    WindowFrame::setUpRecordTable(ui->tvAll, allModel);
    follower = new TableFollower(ui->tv, ui->tvAll, this);
    // The record dock starts as wide as its columns (the user may narrow it); the LCD above
    // takes the same width.
    const int tableWidth = qMax(RecordTableLook::apply(ui->tv), RecordTableLook::apply(ui->tvAll));
    // The wider of the two tables decides: with widths of 400 and 380 the dock is asked to be 416
    // wide.
    resizeDocks({ui->dwRecord}, {tableWidth + 16}, Qt::Horizontal);
    chart = ui->chart;
    chart->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    liveView = new LiveView(*liveModel, *chart, *follower);
    // At most about 30 repaints a second of what readings change, however fast they come.
    frameGate = new FrameGate(
        {ui->dockWidgetContents_2, ui->dockWidgetContents_3, ui->dockWidgetContents_4}, 33, this);
    recordCommands = new RecordCommands(this, driver, dataManager, liveModel, allModel, chart);
    // The lambda reads `readingLog` when it is called, not now. The pointer is still null at this
    // point and is set further down, hence the null test before isOpen().
    recordCommands->logHoldsReadings = [this] { return readingLog && readingLog->isOpen(); };

    // The menus must be built before the statistics and traffic docks, because both are given the
    // Windows menu.
    QMenu *windowsMenu = WindowFrame::buildMenus(this, *ui);
    statistics = StatisticsDock::addTo(this, ui->dwChart, chart, dataManager, windowsMenu);
    connect(windowsMenu, &QMenu::aboutToShow, this, &Widget::slotWindowsMenuAboutToShow);
    traffic = TrafficConsole::addTo(this, driver, windowsMenu);
    WindowFrame::showDisconnected(*ui);
    ui->lcdMathParam->hide();

    // This must come before the alarms are made, as they take `readingLog`. `health` and
    // `readingLog` are copies of pointers held by `unattended`, so the window must not delete them
    // itself.
    unattended = new UnattendedLogging(*driver, *allModel, *connection, ui->statusBar, ui->edtLCD);
    health = unattended->health;
    readingLog = unattended->readingLog;
    logOpener = new LogOpener(this, *driver, *connection, *dataManager, *allModel);
    connect(ui->actionOpenLog, &QAction::triggered, logOpener, &LogOpener::openThroughDialog);
    limitState = new QLabel(this);
    limitState->setObjectName(QStringLiteral("lblLimitState"));
    ui->statusBar->addPermanentWidget(limitState);
    auto *alarmState = new QLabel(this);
    alarmState->setObjectName(QStringLiteral("lblAlarmState"));
    ui->statusBar->addPermanentWidget(alarmState);
    alarms = new LimitAlarms(readingLog, ui->edtLCD, alarmState, this);
    new ChartLimits(chart, alarms, dataManager, this);
    LcdLook::apply(ui->dockWidgetContents_3);
}

void Widget::initSelf()
{
    WindowFrame::placeOnDesktop(this);
}

void Widget::initConnec()
{
    // All these actions share one slot, which tells them apart by sender(). A new action needs
    // both an entry in this list and a branch in slotAction; with only one of the two it does
    // nothing.
    for (QAction *action :
         {ui->actionConnect, ui->actionDisconnect, ui->actionOption, ui->actionClose, ui->actionLCD,
          ui->actionRecord, ui->actionChart, ui->actionDocumentation, ui->actionExportFile,
          ui->actionExportPic, ui->actionDelete, ui->actionPrint, ui->actionPause})
        connect(action, &QAction::triggered, this, &Widget::slotAction);
    connect(ui->actionFunction, &QAction::triggered, this, &Widget::slotAction2);
    connect(ui->actionMath, &QAction::triggered, this, &Widget::slotAction2);

    connect(ui->btnFun1, &QPushButton::released, this, &Widget::slotBtnFun1Released);
    connect(ui->btnFun2, &QPushButton::released, this, &Widget::slotBtnFun2Released);
    connect(ui->btnFun3, &QPushButton::released, this, &Widget::slotBtnFun3Released);
    connect(ui->btnFun4, &QPushButton::released, this, &Widget::slotBtnFun4Released);
    connect(ui->btnFun5, &QPushButton::released, this, &Widget::slotBtnFun5Released);
    connect(ui->btnFun6, &QPushButton::released, this, &Widget::slotBtnFun6Released);

    const QList<QPushButton *> buttons{ui->btnFun1, ui->btnFun2, ui->btnFun3,
                                       ui->btnFun4, ui->btnFun5, ui->btnFun6};
    // Keys are numbered from 1 and the list from 0, so key 3 changes buttons.at(2), which is
    // btnFun3. A key outside 1 to 6 would be out of range. The list is captured by value because
    // the local one is gone when this function returns.
    connect(keys, &FunctionKeyPanel::labelChanged, this,
            [buttons](int key, const QString &text) { buttons.at(key - 1)->setText(text); });
    connect(keys, &FunctionKeyPanel::controlsChanged, this, &Widget::changeWidgetStatue);

    connect(driver, &Zerlin::display, this, &Widget::slotDisplay);
    connect(driver, &Zerlin::funUpdated, this, &Widget::slotDmmFunUpdated);
    connect(driver, &Zerlin::opened, this, &Widget::slotDmmOpened);
    connect(driver, &Zerlin::closed, this, &Widget::slotDmmClosed);
    connect(driver, &Zerlin::nplcUpdated, this, &Widget::slotDmmNplcUpdated);
    connect(driver, &Zerlin::impUpdated, this, &Widget::slotDmmImpUpdated);
    connect(driver, &Zerlin::rangeAutoUpdate, this, &Widget::slotDmmRangeAutoUpdate);
    connect(driver, &Zerlin::rangeUpdated, this, &Widget::slotDmmRangeUpdated);
    connect(driver, &Zerlin::curTermUpdate, this, &Widget::slotDmmCurTermUpdate);
    connect(driver, &Zerlin::tempUnitUpdated, this, &Widget::slotDmmtempUnitUpdated);
    connect(driver, &Zerlin::contBeeperStateUpdate, this, &Widget::slotContBeeperStateUpdate);
    connect(driver, &Zerlin::relStateUpdate, this, &Widget::slotRelStateUpdate);
    connect(driver, &Zerlin::unitUpdate, this, &Widget::slotDmmUnitUpdate);
    connect(driver, &Zerlin::usbArrival, this, &Widget::slotUsbArrival);
    connect(driver, &Zerlin::usbRemoved, this, &Widget::slotUsbRemoved);

    connect(dataManager, &DisplayDataManager::dmmDataAdd, this,
            &Widget::displayDataManagerDmmDataAdd);
    connect(dataManager, &DisplayDataManager::displayDataCreated, this,
            &Widget::displayDataManagerDisplayDataCreated);
    connect(dataManager, &DisplayDataManager::displayDataRemoved, this,
            &Widget::displayDataManagerDisplayDataRemoved);
    connect(dataManager, &DisplayDataManager::activeDisplayDataChanged, this,
            &Widget::displayDataManagerActiveDisplayDataChanged);

    connect(connection, &MeterConnection::usbRefreshed, this, &Widget::slotUSBRefreshed);
    // Both the driver's closed signal and the connection's stopped signal run slotDmmClosed, so
    // the disconnected look is set in one place and linkClosed() is asked again each time.
    connect(connection, &MeterConnection::stopped, this, &Widget::slotDmmClosed);
}

void Widget::initAction() {}

void Widget::saveSettings()
{
    OptionsFile::write(optionsPath, currentOptions());
}

// This is the counterpart of currentOptions(): an option handled in only one of the two is either
// lost on saving or never applied.
void Widget::restoreSettings()
{
    const StoredOptions o = OptionsFile::read(optionsPath);
    OptionsBinding::toWindow(o, *this);
    OptionsBinding::toDriver(o, *driver);
    // `portType` is a reference, so this assignment sets the connection's own port type. The
    // language is only kept for the next save here; main() has already read it from the file to
    // load the translation.
    portType = o.portType;
    language = o.language;
    unattended->apply(o);
    alarms->setBands(o.alarms);
    alarms->setBeep(o.alarmBeep);
    oneSetPerFunction = o.oneSetPerFunction;
    OptionsBinding::toChart(o, *chart);
}

// Collects the values from the components that hold them instead of keeping a second copy. A field
// that no line here fills would be written to the file with its default and overwrite what was
// stored.
StoredOptions Widget::currentOptions() const
{
    StoredOptions o;
    OptionsBinding::fromWindow(*this, &o);
    OptionsBinding::fromDriver(*driver, &o);
    o.portType = portType;
    o.language = language;
    unattended->store(&o);
    o.alarms = alarms->bands();
    o.alarmBeep = alarms->beeps();
    o.oneSetPerFunction = oneSetPerFunction;
    OptionsBinding::fromChart(*chart, &o);
    return o;
}

// `before` is used three times: it fills the dialog, it is the base that fromDialog builds the new
// options on, and it is compared with the result to decide on the restart message. A cancelled
// dialog returns before anything is applied.
void Widget::showOptions()
{
    const StoredOptions before = currentOptions();
    OptionDialog dlg(this);
    OptionsBinding::toDialog(before, dlg);
    // The dialog is given the names of the current data sets before exec(), since it blocks there
    // until the user closes it.
    for (const DisplayData *set : dataManager->displayDataList())
        dlg.knownSets << set->name();
    if (dlg.exec() != QDialog::Accepted)
        return;
    const StoredOptions after = OptionsBinding::fromDialog(dlg, before);
    language = after.language;
    OptionsBinding::toDriver(after, *driver);
    unattended->apply(after);
    alarms->setBands(after.alarms);
    alarms->setBeep(after.alarmBeep);
    oneSetPerFunction = after.oneSetPerFunction;
    if (OptionsBinding::needsRestart(before, after))
        Messages::information(this, tr("Changes will take effect when you restart application."));
}

// Turns the meter's keys on or off. Turning them off also blanks the LCD, so an old reading does
// not stand there as a current one; the next reading fills it again.
void Widget::changeWidgetStatue(bool b)
{
    ui->frameFooter->setEnabled(b);
    ui->tb2->setEnabled(b);
    // Disconnect stays usable while connected: a meter that goes silent after a change must
    // not leave the user without a way out.
    ui->actionDisconnect->setEnabled(driver->isOpen() || connection->isRetrying());
    if (!b)
        ui->edtLCD->setText(QStringLiteral("--------"));
}

// The keys stay disabled here; slotDisplay enables them once readings arrive. The pause mark is
// read after connection->linkOpened(), so it shows whatever pause state that call leaves in the
// driver.
void Widget::slotDmmOpened()
{
    WindowFrame::showConnected(*ui);
    connection->linkOpened();
    ui->actionPause->setChecked(driver->isPaused());
    unattended->linkOpened();
}

// showDisconnected() must run first because it disables Disconnect and the block below may enable
// it again. linkClosed() answers whether the connection goes on retrying.
void Widget::slotDmmClosed()
{
    WindowFrame::showDisconnected(*ui);
    ui->actionPause->setChecked(false);

    if (connection->linkClosed()) {
        // The user can stop the retrying, and sees the pause state it will come back with.
        ui->actionDisconnect->setEnabled(true);
        ui->actionPause->setChecked(connection->pausedAfterLoss());
    }
    unattended->linkClosed();
}

void Widget::slotUsbRemoved()
{
    connection->usbRemoved();
}

void Widget::slotUsbArrival()
{
    connection->usbArrival();
}

void Widget::slotUSBRefreshed(int) {}

void Widget::slotDisplay(const DmmData *data)
{
    // The keys come back only when the driver's command list is empty. While commands are still
    // listed, a reading updates the LCD but leaves the keys as they are.
    if (driver->cmdList().isEmpty())
        changeWidgetStatue(true);
    frameGate->pulse();
    updateLcd(data);
    // The LCD shows what the meter shows; from here on the reading is what is recorded.
    if (oneSetPerFunction)
        BaseUnit::convert(*const_cast<DmmData *>(data));
    // A gap row has to go in ahead of the reading that ends the gap, so this must run before the
    // recorder files the reading.
    noteArrival(*data);
    // The data set key is taken after any conversion above, so it belongs to the reading as it
    // will be recorded. The check must also come before record(), which may delete the reading;
    // nothing below that call may use `data`.
    alarms->check(*data, RecordingRule::dataSetKey(*data));
    // The window owns the reading from here on; the recorder files or deletes it.
    if (recorder->record(const_cast<DmmData *>(data)) != ReadingRecorder::Outcome::Paused)
        scheduleScroll(false, true);
    // Zero stands for "not full" in both calls below. With 1000 sample points and a full table,
    // the chart gets 1000 and the label shows the message; otherwise the chart gets 0 and an empty
    // text clears the label.
    const int fullAt = recorder->isLiveFull() ? driver->samplePoints() : 0;
    chart->setFull(fullAt);
    limitState->setText(fullAt ? Messages::liveTableFull(fullAt) : QString());
}

void Widget::noteArrival(const DmmData &data)
{
    unattended->readingArrived(data);
}

// The scale state and temperature unit are asked of the driver at this moment, so the unit label
// combines the reading's own unit with the driver's current settings.
void Widget::updateLcd(const DmmData *data)
{
    ui->edtLCD->setText(data->text());
    ui->lblUnit->setText(LcdText::unitText(data->fun(), data->text(), data->unit(),
                                           driver->scaleState(), driver->scaleFunction(),
                                           driver->tempUnit()));
    limits->showReading(*data);
}

// Rows and chart points are added on the data manager's signal, not in slotDisplay, so the Live
// view shows only readings that the data manager reports as added.
void Widget::displayDataManagerDmmDataAdd(const DmmData *data)
{
    liveView->append(data);
}

// The set shown is asked of the data manager; the argument, which may be null, is used only for
// the debug line.
void Widget::displayDataManagerActiveDisplayDataChanged(DisplayData *data)
{
    qDebug() << "Widget::displayDataManagerActiveDisplayDataChanged"
             << (data ? data->name() : QString());
    liveView->show(dataManager->activeDisplayData());
}

// The view must let go of the removed set because the Live table points into its readings. It is
// then emptied whichever set was removed.
void Widget::displayDataManagerDisplayDataRemoved(const DisplayData *data)
{
    qDebug() << "Widget::displayDataManagerDisplayDataRemoved" << (data ? data->name() : QString());
    liveView->forget(data);
    liveView->clear();
}

// A new set changes nothing on the screen by itself; it is shown once it becomes the active one.
void Widget::displayDataManagerDisplayDataCreated(const DisplayData *data)
{
    qDebug() << "Widget::displayDataManagerDisplayDataCreated" << (data ? data->name() : QString());
}

// A null function is ignored and leaves the titles and keys as they were. `rangeFunctions` is a
// copy, so it must be fetched again after the keys have taken in the new function.
void Widget::slotDmmFunUpdated(const FunInfo *fi)
{
    if (!fi)
        return;
    ui->lblH1->setText(LcdText::functionTitle(fi));
    ui->lblH2->setText(LcdText::functionHeader(fi, driver->rangeAuto()));
    keys->functionUpdated(fi);
    rangeFunctions = keys->rangeFunctions();
}

// Uses the driver's current autorange state, so a new range and a switch of autorange update the
// header and keys by the same path, including the null check.
void Widget::slotDmmRangeUpdated(const FunInfo *fi)
{
    slotDmmRangeAutoUpdate(fi, driver->rangeAuto());
}

void Widget::slotDmmRangeAutoUpdate(const FunInfo *fi, bool on)
{
    if (!fi)
        return;
    ui->lblH2->setText(LcdText::rangeHeader(fi, on));
    keys->rangeAutoUpdated(fi, on);
}

void Widget::slotDmmNplcUpdated(int rate)
{
    keys->nplcUpdated(rate);
}

void Widget::slotDmmImpUpdated(bool on)
{
    keys->impedanceUpdated(on);
}

// The list of ranges is fetched again here because the keys may offer other ranges after a change
// of terminal.
void Widget::slotDmmCurTermUpdate(QString term)
{
    keys->terminalUpdated(term);
    rangeFunctions = keys->rangeFunctions();
}

void Widget::slotDmmtempUnitUpdated(QString unit)
{
    keys->tempUnitUpdated(unit);
}

void Widget::slotContBeeperStateUpdate(bool on)
{
    keys->beeperUpdated(on);
}

void Widget::slotRelStateUpdate(bool on)
{
    keys->relativeUpdated(on);
}

void Widget::slotDmmUnitUpdate() {}

// sender() is set only while a signal is being delivered, so calling this slot directly does
// nothing. For Pause the check mark is set from togglePause()'s answer and not left to the click.
// Close goes through closeEvent, which can still refuse.
void Widget::slotAction()
{
    QObject *s = sender();
    if (s == ui->actionConnect)
        connection->connectThroughDialog();
    else if (s == ui->actionDisconnect)
        connection->disconnectMeter();
    else if (s == ui->actionOption)
        showOptions();
    else if (s == ui->actionClose)
        close();
    else if (s == ui->actionLCD)
        WindowFrame::toggleDock(ui->dwLCD);
    else if (s == ui->actionRecord)
        WindowFrame::toggleDock(ui->dwRecord);
    else if (s == ui->actionChart)
        WindowFrame::toggleDock(ui->dwChart);
    else if (s == ui->actionDelete)
        recordCommands->deleteDataSet();
    else if (s == ui->actionPrint)
        recordCommands->printLive();
    else if (s == ui->actionExportFile)
        recordCommands->exporter.exportDataSets();
    else if (s == ui->actionExportPic)
        recordCommands->exportChart();
    else if (s == ui->actionPause)
        ui->actionPause->setChecked(recordCommands->togglePause());
    else if (s == ui->actionDocumentation)
        recordCommands->openDocumentation();
}

// Connected by its name in setupUi. Renaming the slot or the form's action breaks the link without
// a compile error.
void Widget::on_actionDeleteAll_triggered()
{
    recordCommands->deleteAll();
}

void Widget::on_actionPrintAll_triggered()
{
    recordCommands->printAll();
}

void Widget::on_actionExportFileAll_triggered()
{
    recordCommands->exporter.exportAll();
}

void Widget::slotSaveToXls()
{
    recordCommands->exporter.saveDataSets();
}

void Widget::slotSaveToXlsAll()
{
    recordCommands->exporter.saveAll();
}

void Widget::slotAction2()
{
    if (sender() == ui->actionFunction)
        keys->chooseFunction();
    else if (sender() == ui->actionMath)
        keys->openMath();
}

// A dock can also be hidden by other means than this menu, such as its own close button, so the
// check marks are worked out anew just before the menu opens.
void Widget::slotWindowsMenuAboutToShow()
{
    WindowFrame::markShownDocks(*ui);
}

// The number passed is the same 1-based key number that labelChanged uses, so a button's text and
// its action belong to the same key.
void Widget::slotBtnFun1Released()
{
    keys->pressKey(1);
}

void Widget::slotBtnFun2Released()
{
    keys->pressKey(2);
}

void Widget::slotBtnFun3Released()
{
    keys->pressKey(3);
}

void Widget::slotBtnFun4Released()
{
    keys->pressKey(4);
}

void Widget::slotBtnFun5Released()
{
    keys->pressKey(5);
}

// The sixth key has no meaning on this meter.
void Widget::slotBtnFun6Released() {}

void Widget::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only the first show applies the file: a later one (after a minimise, say) would throw
    // away what the user changed since start-up.
    if (!settingsRestored) {
        // Set before restoring, so that a further show event raised while the options are applied
        // does not start a second restore.
        settingsRestored = true;
        restoreSettings();
    }
}

// If the user does not confirm, the window stays open and nothing is saved. The options are
// collected here while the components still exist; main() deletes the window only after the event
// loop ends.
void Widget::closeEvent(QCloseEvent *event)
{
    if (!recordCommands->confirmClose()) {
        event->ignore();
        return;
    }
    saveSettings();
    event->accept();
}
