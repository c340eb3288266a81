#include "Widget.h"
#include "ui_Widget.h"

#include "AllRecord.h"
#include "ChartFeed.h"
#include "ContinuousLog.h"
#include "DMMChart.h"
#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayDataManager.h"
#include "DlgDevChoose.h"
#include "DmmData.h"
#include "FrameGate.h"
#include "FunInfo.h"
#include "FunctionKeyPanel.h"
#include "LcdLook.h"
#include "LcdText.h"
#include "LimitIndicator.h"
#include "LinkHealth.h"
#include "LinkReconnect.h"
#include "Messages.h"
#include "OptionDialog.h"
#include "OptionsFile.h"
#include "ReadingRecorder.h"
#include "RecordCommands.h"
#include "RecordTableLook.h"
#include "Startup.h"
#include "TableFollow.h"
#include "TransportFactory.h"
#include "VISAUSB.h"
#include "Zerlin.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QDesktopWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

namespace {
void setUpRecordTable(QTableView *view, QAbstractItemModel *model)
{
    view->setModel(model);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    view->horizontalHeader()->setSectionsClickable(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
}
} // namespace

WindowPlacement initialWindowPlacement(int desktopWidth, int desktopHeight)
{
    WindowPlacement placement;
    if (desktopWidth >= 1000 && desktopHeight >= 600) {
        const int w = 1000;
        const int h = 600;
        placement.geometry = QRect((desktopWidth - w) / 2, (desktopHeight - h) / 2, w, h);
    } else {
        placement.maximised = true;
    }
    return placement;
}

Widget::Widget(QWidget *parent)
    : QMainWindow(parent)
    , language(QStringLiteral("EN"))
    , optionsPath(Startup::optionsFilePath())
    , ui(new Ui::Widget)
{
    // The icons live in this static library; register them before the form uses them.
    Q_INIT_RESOURCE(image);
    ui->setupUi(this);
    initObj();
    initWidget();
    initSelf();
    initConnec();
}

Widget::~Widget()
{
    reconnect->userClosed();
    driver->close();
    // The Live table points into the data sets; let go of them first.
    liveModel->clear();
    delete recorder;
    delete recordCommands;
    dataManager->disconnect(this);
    delete dataManager;
    dataManager = nullptr;
    delete liveModel;
    delete allModel;
    delete usbReconnectTimer;
    delete driver;
    delete transport;
    delete ui;
}

void Widget::initObj()
{
    driver = new Zerlin;
    liveModel = new DMMModel(driver);
    allModel = new DMMModelAll;
    dataManager = new DisplayDataManager(this);
    usbReconnectTimer = new QTimer;
    usbReconnectTimer->setSingleShot(true);
    keys = new FunctionKeyPanel(driver, this, this);
    limits = new LimitIndicator(driver, ui->lblH5, this);
    recorder = new ReadingRecorder(*driver, *dataManager, *liveModel, *allModel);
    health = new LinkHealth(this);
    reconnect = new LinkReconnect([this] { return reopenLink(); }, this);
    readingLog = new ContinuousLog(this);
    scrollTimer = new QTimer(this);
    scrollTimer->setSingleShot(true);
    scrollTimer->setInterval(scrollDelayMs);
    scrollTimer->setObjectName(QStringLiteral("scrollTimer"));
    liveFollow = new TableFollow(ui->tv, this);
    allFollow = new TableFollow(ui->tvAll, this);
    connect(scrollTimer, &QTimer::timeout, this, [this] {
        if (scrollLive)
            liveFollow->scrollIfFollowing();
        if (scrollAll)
            allFollow->scrollIfFollowing();
        scrollLive = scrollAll = false;
    });
}

void Widget::scheduleScroll(bool live, bool all)
{
    scrollLive = scrollLive || live;
    scrollAll = scrollAll || all;
    if (!scrollTimer->isActive())
        scrollTimer->start();
}

void Widget::initWidget()
{
    displayFunctions = keys->displayFunctions();
    setUpRecordTable(ui->tv, liveModel);
    setUpRecordTable(ui->tvAll, allModel);
    // The record dock starts as wide as its columns (the user may narrow it); the LCD above
    // takes the same width.
    const int tableWidth = qMax(RecordTableLook::apply(ui->tv), RecordTableLook::apply(ui->tvAll));
    resizeDocks({ui->dwRecord}, {tableWidth + 16}, Qt::Horizontal);
    chart = ui->chart;
    chart->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    // At most about 30 repaints a second of what readings change, however fast they come.
    frameGate = new FrameGate(
        {ui->dockWidgetContents_2, ui->dockWidgetContents_3, ui->dockWidgetContents_4}, 33, this);
    recordCommands = new RecordCommands(this, driver, dataManager, liveModel, allModel, chart);

    ui->actionConnect->setEnabled(true);

    auto *fileMenu = new QMenu(tr("File"), this);
    fileMenu->addAction(ui->actionConnect);
    fileMenu->addAction(ui->actionDisconnect);
    fileMenu->addAction(ui->actionOption);
    fileMenu->addAction(ui->actionClose);

    auto *windowsMenu = new QMenu(tr("Windows"), this);
    windowsMenu->addAction(ui->actionLCD);
    windowsMenu->addAction(ui->actionRecord);
    windowsMenu->addAction(ui->actionChart);

    auto *helpMenu = new QMenu(tr("Help"), this);
    helpMenu->addAction(ui->actionDocumentation);

    ui->menuBar->addMenu(fileMenu);
    ui->menuBar->addMenu(windowsMenu);
    ui->menuBar->addMenu(helpMenu);
    connect(windowsMenu, &QMenu::aboutToShow, this, &Widget::slotWindowsMenuAboutToShow);

    ui->frameFooter->setEnabled(false);
    ui->tb2->setEnabled(false);
    ui->actionDisconnect->setEnabled(false);
    ui->edtLCD->setText(QStringLiteral("--------"));
    ui->actionPause->setEnabled(false);
    ui->lcdMathParam->hide();

    linkState = new QLabel(this);
    linkState->setObjectName(QStringLiteral("lblLinkState"));
    logState = new QLabel(this);
    logState->setObjectName(QStringLiteral("lblLogState"));
    ui->statusBar->addWidget(linkState, 1);
    ui->statusBar->addPermanentWidget(logState);
    LcdLook::apply(ui->dockWidgetContents_3);
}

void Widget::initSelf()
{
    setWindowTitle(QStringLiteral("%1 v%2").arg(QStringLiteral("Zerlin"), QStringLiteral("1.09")));
    setWindowIcon(QIcon(QStringLiteral(":/image/app2.ico")));

    const QDesktopWidget *desktop = QApplication::desktop();
    const WindowPlacement placement = initialWindowPlacement(desktop->width(), desktop->height());
    if (placement.maximised) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        resize(placement.geometry.size());
        move(placement.geometry.topLeft());
    }

    delete takeCentralWidget();
    setDockNestingEnabled(true);
}

void Widget::initConnec()
{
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

    connect(health, &LinkHealth::statusChanged, this, &Widget::showLinkState);
    // The stale mark: one call, which any LCD styling keeps.
    connect(health, &LinkHealth::silentChanged, ui->edtLCD,
            [this](bool silent) { ui->edtLCD->setEnabled(!silent); });
    connect(reconnect, &LinkReconnect::retryScheduled, this, &Widget::showLinkState);
    connect(reconnect, &LinkReconnect::retryStopped, this, &Widget::showLinkState);
    connect(readingLog, &ContinuousLog::failed, this, &Widget::showLogFailure);
}

void Widget::initAction() {}

void Widget::saveSettings()
{
    StoredOptions o;
    o.geometry = saveGeometry();
    o.state = saveState(0);
    o.samplePoints = driver->samplePoints();
    o.infinite = driver->isInfinite();
    o.sampleRate = driver->sampleRate();
    o.skipRepeat = driver->isSkipRepeat();
    o.portType = portType;
    o.ip = driver->ip();
    const SerialSettings &serial = driver->serialSettings();
    o.rs232Port = serial.port;
    o.rs232BaudRate = serial.baudRate;
    o.rs232Parity = serial.parity;
    o.rs232StopBit = serial.stopBits;
    o.language = language;
    o.reconnect = reconnect->isEnabled();
    o.logReadings = logReadings;
    o.logFile = logFile;
    OptionsFile::write(optionsPath, o);
}

void Widget::restoreSettings()
{
    const StoredOptions o = OptionsFile::read(optionsPath);
    restoreGeometry(o.geometry);
    restoreState(o.state, 0);
    driver->setSamplePoints(o.samplePoints);
    driver->setInfinite(o.infinite);
    driver->setSampleRate(o.sampleRate);
    driver->setSkipRepeat(o.skipRepeat);
    portType = o.portType;
    driver->setIp(o.ip);
    SerialSettings &serial = driver->serialSettings();
    serial.port = o.rs232Port;
    serial.baudRate = o.rs232BaudRate;
    serial.parity = o.rs232Parity;
    serial.stopBits = o.rs232StopBit;
    language = o.language;
    health->setPollPeriod(driver->sampleRate());
    applyUnattendedOptions(o.reconnect, o.logReadings, o.logFile);
}

void Widget::showOptions()
{
    OptionDialog dlg(this);
    dlg.cbLanguage->setCurrentIndex(language == QLatin1String("CN") ? 1 : 0);
    dlg.sbSamplePoints->setValue(driver->samplePoints());
    dlg.infinite->setChecked(driver->isInfinite());
    dlg.sbSampleRate->setValue(driver->sampleRate());
    dlg.cbSkipRepeat->setChecked(driver->isSkipRepeat());
    dlg.sbSamplePoints->setEnabled(!driver->isInfinite());
    dlg.cbReconnect->setChecked(reconnect->isEnabled());
    dlg.cbLogReadings->setChecked(logReadings);
    dlg.edtLogFile->setText(logFile);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QString previous = language;
    language = dlg.cbLanguage->currentData().toString();
    driver->setSampleRate(dlg.sbSampleRate->value());
    driver->setInfinite(dlg.infinite->isChecked());
    driver->setSkipRepeat(dlg.cbSkipRepeat->isChecked());
    driver->setSamplePoints(dlg.sbSamplePoints->value());
    health->setPollPeriod(driver->sampleRate());
    applyUnattendedOptions(dlg.cbReconnect->isChecked(), dlg.cbLogReadings->isChecked(),
                           dlg.edtLogFile->text().trimmed());
    if (previous != language)
        Messages::information(this, tr("Changes will take effect when you restart application."));
}

void Widget::connectMeter()
{
    DlgDevChoose dlg(driver, portType, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The user chose a link: whatever was being brought back is not wanted any more.
    stopReconnecting();
    // A USB meter re-plugged while the dialog was open may have reconnected meanwhile.
    if (driver->isOpen())
        driver->close();
    delete transport;
    transport = nullptr;
    const ConnectionChoice choice = dlg.choice();
    portType = choice.portType;
    lastChoice = choice;
    health->forget();
    transport = TransportFactory::create(choice, *driver);
    if (auto *usb = qobject_cast<VISAUSB *>(transport))
        connect(usb, &VISAUSB::usbRefreshed, this, &Widget::slotUSBRefreshed);
    // No link for an unknown port type: the driver is never handed a missing transport.
    if (!transport || !driver->open(transport))
        Messages::critical(this, tr("Failed to connect."),
                           transport ? transport->errorString() : QString());
    else
        reconnect->userOpened();
}

bool Widget::reopenLink()
{
    // Within two seconds of a USB removal the re-plug rule has the first say; its arrival
    // comes through the transport held now, which must stay.
    if (usbReconnectTimer->isActive())
        return false;
    if (driver->isOpen())
        return true;
    if (transport)
        transport->deleteLater();
    transport = TransportFactory::create(lastChoice, *driver);
    if (auto *usb = qobject_cast<VISAUSB *>(transport)) {
        connect(usb, &VISAUSB::usbRefreshed, this, &Widget::slotUSBRefreshed);
        // A meter plugged in while we wait is tried at once.
        connect(usb, &VISAUSB::usbArrival, reconnect, &LinkReconnect::tryNow);
    }
    return transport && driver->open(transport);
}

void Widget::stopReconnecting()
{
    const bool wasRetrying = reconnect->isRetrying();
    reconnect->userClosed();
    // Retrying kept Disconnect on; with the link down the window goes back to disconnected.
    if (wasRetrying && !driver->isOpen())
        slotDmmClosed();
}

void Widget::applyUnattendedOptions(bool reconnectOn, bool logOn, const QString &file)
{
    reconnect->setEnabled(reconnectOn);
    driver->setCloseOnLinkLoss(reconnectOn);
    const bool reopenLog
        = logOn != logReadings || file != logFile || (logOn && !readingLog->isOpen());
    logReadings = logOn;
    logFile = file;
    if (reopenLog) {
        readingLog->close();
        if (logOn && readingLog->open(file))
            logState->setText(tr("Logging to %1").arg(file));
        else if (!logOn)
            logState->clear();
    }
}

void Widget::showLinkState()
{
    linkState->setText(reconnect->isRetrying() ? reconnect->statusText() : health->statusText());
}

void Widget::showLogFailure(const QString &message)
{
    logState->setText(tr("Log not written"));
    logState->setToolTip(message);
    Messages::warningLater(this, message);
}

void Widget::changeWidgetStatue(bool b)
{
    ui->frameFooter->setEnabled(b);
    ui->tb2->setEnabled(b);
    ui->actionDisconnect->setEnabled(b && driver->isOpen());
    if (!b)
        ui->edtLCD->setText(QStringLiteral("--------"));
}

void Widget::slotDmmOpened()
{
    ui->actionConnect->setEnabled(false);
    ui->actionDisconnect->setEnabled(true);
    ui->actionPause->setEnabled(true);

    if (reconnect->isRetrying()) {
        // Back after a loss: recording goes on as it was left, paused or not.
        reconnect->linkOpened();
        driver->setPaused(pausedBeforeLoss);
        ui->actionPause->setChecked(pausedBeforeLoss);
        readingLog->appendEvent(QDateTime::currentDateTime(), QStringLiteral("reconnected"));
    }
    health->linkOpened();
    showLinkState();
}

void Widget::slotDmmClosed()
{
    ui->actionConnect->setEnabled(true);
    ui->actionDisconnect->setEnabled(false);
    ui->frameFooter->setEnabled(false);
    ui->tb2->setEnabled(false);
    ui->edtLCD->setText(QStringLiteral("--------"));
    ui->actionPause->setEnabled(false);
    ui->actionPause->setChecked(false);

    health->linkClosed();
    // The driver forgets its pause state only after this signal.
    const bool paused = driver->isPaused();
    const bool wasRetrying = reconnect->isRetrying();
    if (reconnect->linkClosed()) {
        if (!wasRetrying) {
            pausedBeforeLoss = paused;
            readingLog->appendEvent(QDateTime::currentDateTime(), QStringLiteral("lost"));
        }
        // The user can stop the retrying, and sees the pause state it will come back with.
        ui->actionDisconnect->setEnabled(true);
        ui->actionPause->setChecked(pausedBeforeLoss);
    }
    showLinkState();
}

void Widget::slotUsbRemoved()
{
    if (driver->isOpen() && portType == DlgDevChoose::USB)
        usbReconnectTimer->start(2000);
}

void Widget::slotUsbArrival()
{
    if (!usbReconnectTimer->isActive())
        return;
    usbReconnectTimer->stop();
    // The arrival comes from inside this transport's own notification handling.
    if (transport)
        transport->deleteLater();
    auto *usb = new VISAUSB;
    connect(usb, &VISAUSB::usbRefreshed, this, &Widget::slotUSBRefreshed);
    transport = usb;
    if (!driver->open(transport))
        Messages::critical(this, tr("Failed to connect."),
                           transport ? transport->errorString() : QString());
}

void Widget::slotUSBRefreshed(int) {}

void Widget::slotDisplay(const DmmData *data)
{
    if (driver->cmdList().isEmpty())
        changeWidgetStatue(true);
    frameGate->pulse();
    updateLcd(data);
    noteArrival(*data);
    // The window owns the reading from here on; the recorder files or deletes it.
    if (recorder->record(const_cast<DmmData *>(data)) != ReadingRecorder::Outcome::Paused)
        scheduleScroll(false, true);
}

void Widget::noteArrival(const DmmData &data)
{
    reconnect->readingArrived();
    const qint64 gap = health->readingArrived(data.time());
    // A gap is about the link, so it is marked also while recording is paused.
    if (gap > 0) {
        allModel->append(AllRecord::gap(data.time(), gap));
        readingLog->appendGap(data.time(), gap);
    }
    // Only what reaches the All table is logged; a paused reading reaches nothing.
    if (readingLog->isOpen() && !driver->isPaused())
        readingLog->appendReading(data, AllRecord::fromReading(data, *driver), driver->relState());
}

void Widget::updateLcd(const DmmData *data)
{
    ui->edtLCD->setText(data->text());
    ui->lblUnit->setText(LcdText::unitText(data->fun(), data->text(), data->unit(),
                                           driver->scaleState(), driver->scaleFunction(),
                                           driver->tempUnit()));
    limits->showReading(*data);
}

void Widget::addToLiveAndChart(const DmmData *data)
{
    const QString unit = liveModel->unitText(data);
    chart->setDecimals(ChartFeed::axisDecimals(data->fun()));
    // The caption names what the points mean; it changes only with the active set.
    chart->setCaption(LcdText::functionTitle(data->fun()), unit);
    chart->addPoint(ChartFeed::makePoint(*data, unit), 0);
}

void Widget::displayDataManagerDmmDataAdd(const DmmData *data)
{
    liveModel->append(data);
    scheduleScroll(true, false);
    addToLiveAndChart(data);
}

void Widget::displayDataManagerActiveDisplayDataChanged(DisplayData *data)
{
    qDebug() << "Widget::displayDataManagerActiveDisplayDataChanged"
             << (data ? data->name() : QString());
    liveModel->clear();
    chart->clear();
    const DisplayData *active = dataManager->activeDisplayData();
    if (!active) {
        chart->setCaption(QString(), QString());
        return;
    }
    liveModel->appendReadings(active->readings());
    for (const DmmData *reading : active->readings())
        addToLiveAndChart(reading);
    liveFollow->follow();
    scheduleScroll(true, false);
}

void Widget::displayDataManagerDisplayDataRemoved(const DisplayData *data)
{
    qDebug() << "Widget::displayDataManagerDisplayDataRemoved" << (data ? data->name() : QString());
    liveModel->clear();
    chart->clear();
    chart->setCaption(QString(), QString());
}

void Widget::displayDataManagerDisplayDataCreated(const DisplayData *data)
{
    qDebug() << "Widget::displayDataManagerDisplayDataCreated" << (data ? data->name() : QString());
}

void Widget::slotDmmFunUpdated(const FunInfo *fi)
{
    if (!fi)
        return;
    ui->lblH1->setText(LcdText::functionTitle(fi));
    ui->lblH2->setText(LcdText::functionHeader(fi, driver->rangeAuto()));
    keys->functionUpdated(fi);
    rangeFunctions = keys->rangeFunctions();
}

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

void Widget::slotAction()
{
    QObject *s = sender();
    if (s == ui->actionConnect)
        connectMeter();
    else if (s == ui->actionDisconnect) {
        stopReconnecting();
        driver->close();
    } else if (s == ui->actionOption)
        showOptions();
    else if (s == ui->actionClose)
        close();
    else if (s == ui->actionLCD)
        toggleDock(ui->dwLCD);
    else if (s == ui->actionRecord)
        toggleDock(ui->dwRecord);
    else if (s == ui->actionChart)
        toggleDock(ui->dwChart);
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

void Widget::slotWindowsMenuAboutToShow()
{
    ui->actionLCD->setChecked(!ui->dwLCD->isHidden());
    ui->actionRecord->setChecked(!ui->dwRecord->isHidden());
    ui->actionChart->setChecked(!ui->dwChart->isHidden());
}

void Widget::toggleDock(QDockWidget *dock)
{
    dock->setHidden(!dock->isHidden());
}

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
        settingsRestored = true;
        restoreSettings();
    }
}

void Widget::closeEvent(QCloseEvent *event)
{
    saveSettings();
    event->accept();
}
