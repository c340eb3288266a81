/*
 * Drives the real main window through Qt Test and checks the driver, the tables, the chart and the
 * options file against each other. A test points a Window at an options file of its own, connects
 * it to a simulator process or a fake USB backend, and compares what the views hold. Options and
 * simulator have to be in place before the window connects, and the flow of readings is stopped
 * before views are compared in detail. main() settles the network question first and hands the
 * answer to the test object, which skips two LAN tests when there is no private network.
 */
#include "AllRecord.h"
#include "ChartLine.h"
#include "ChartPoint.h"
#include "DMMChart.h"
#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayDataManager.h"
#include "DlgDevChoose.h"
#include "FakeBackend.h"
#include "OptionDialog.h"
#include "PrivateNetwork.h"
#include "SimProcess.h"
#include "TestSupport.h"
#include "VISAUSB.h"
#include "Widget.h"
#include "WindowFixture.h"
#include "Zerlin.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
// A window whose options come from a file of the test's own.
struct Window : WindowFixture
{
    using WindowFixture::WindowFixture;
    // Copies the points of the first chart line. A chart with no line yet gives an empty vector,
    // so size comparisons fail cleanly instead of first() being called on an empty list.
    QVector<ChartPoint> chartPoints() const
    {
        const auto &lines = w.chart->getLines();
        return lines.isEmpty() ? QVector<ChartPoint>() : lines.first()->points();
    }
};
} // namespace

// The window end to end: connecting through the dialog to the simulated meter over LAN and
// the serial line, the USB re-plug rule, readings reaching every view, the options file.
class TstWindow : public QObject
{
    Q_OBJECT
public:
    // Set by main() before the run starts. While false, the tests that need the simulated meter
    // over LAN skip themselves.
    bool privateNetwork = false;

private slots:
    void init();
    void lanReadingsReachEveryView();
    void rangeChangeOnTheMeterSwitchesTheActiveSet();
    void serialLinkOverThePseudoTerminal();
    void unreachableMeterFailsToConnect();
    void meterVanishingKeepsTheRecords();
    void usbReplugWithinTwoSecondsReconnects();
    void usbWithNoInstrumentFailsToConnect();
    void settingsRoundTrip();
    void firstStartWithoutFile();
    void hostileOptionValues_data();
    void hostileOptionValues();
    void laterShowsKeepUserChanges();
    void unwritableOptionsFileWarns();

private:
    // Lives as long as the test object, so the tests share one folder, and is removed with its
    // files at the end.
    QTemporaryDir dir;
    QString options;
};

// Qt Test calls this before each test function and again before each data row. The path comes from
// the function name, for example options-settingsRoundTrip.ini, so the rows of hostileOptionValues
// share one path. Removing the file keeps a row from seeing what the previous one left, and
// firstStartWithoutFile depends on its absence.
void TstWindow::init()
{
    options = dir.filePath(QStringLiteral("options-%1.ini").arg(QTest::currentTestFunction()));
    QFile::remove(options);
}

void TstWindow::lanReadingsReachEveryView()
{
    if (!privateNetwork)
        ZERLIN_SKIP_WITHOUT_NAMESPACE("needs a private network namespace for the portmapper");
    SimProcess sim;
    QVERIFY(sim.start({QStringLiteral("--no-raw")}));
    writeOptions(options, {{"PortType", 1}, {"IP", "127.000.000.001"}, {"Infinite", true}});
    Window win(options);
    // Created before connecting, so that an opened signal emitted while the dialog is being
    // handled is counted.
    QSignalSpy opened(win.w.driver, &Zerlin::opened);
    QVERIFY(win.connectThroughDialog());
    QCOMPARE(win.w.driver->ip(), QStringLiteral("127.0.0.1")); // normalised by the dialog
    QCOMPARE(opened.count(), 1);
    QVERIFY(!win.action("actionConnect")->isEnabled());
    QVERIFY(win.action("actionDisconnect")->isEnabled());
    QVERIFY(win.action("actionPause")->isEnabled());

    QTRY_VERIFY_WITH_TIMEOUT(win.w.allModel->rowCount() >= 5, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(win.keysEnabled(), 30000);
    // Stop the flow so that every view can be compared with the same readings.
    QSignalSpy closed(win.w.driver, &Zerlin::closed);
    win.action("actionDisconnect")->trigger();
    // There is no wait here: closed has to be emitted before trigger() returns.
    QCOMPARE(closed.count(), 1);

    const DisplayData *active = win.w.dataManager->activeDisplayData();
    QVERIFY(active);
    QCOMPARE(active->name(), QStringLiteral("DCV_V"));
    // With a single range in use, the active set, the Live table, the All table and the chart have
    // to agree on this count. A range change would break that, because the All table spans the
    // sets.
    const int rows = win.w.liveModel->rowCount();
    QCOMPARE(rows, active->size());
    QCOMPARE(win.w.allModel->rowCount(), rows);
    const QVector<ChartPoint> points = win.chartPoints();
    QCOMPARE(points.size(), rows);
    for (int i = 0; i < rows; ++i) {
        // Column 3 of the Live table holds the reading's text. The chart label adds the unit to
        // that text and the chart value is the same text parsed: 1.2345 would need the label
        // 1.2345V and the value 1.2345.
        const DmmData reading = active->at(i);
        QCOMPARE(win.w.liveModel->index(i, 3).data().toString(), reading.text());
        QCOMPARE(win.w.allModel->record(i).value, reading.text());
        QCOMPARE(win.w.allModel->record(i).function, QStringLiteral("DCV"));
        QCOMPARE(points.at(i).text, reading.text() + QStringLiteral("V"));
        QCOMPARE(points.at(i).value, reading.text().toDouble());
        QCOMPARE(points.at(i).tag.toString(), QStringLiteral("DCV"));
    }
    // Accepts 1.2245 to 1.2445, leaving room for noise. last() has a point to return, because at
    // least five rows were awaited and the chart was found to have as many points as rows.
    QVERIFY(qAbs(points.last().value - 1.2345) < 0.01); // the simulator's default signal
    QCOMPARE(win.w.chart->getDecimals(), 5);

    // Disconnected: controls as after construction, the records kept.
    QCOMPARE(win.lcd(), QStringLiteral("--------"));
    QVERIFY(win.action("actionConnect")->isEnabled());
    QVERIFY(!win.action("actionDisconnect")->isEnabled());
    QVERIFY(!win.action("actionPause")->isEnabled());
    QVERIFY(!win.action("actionPause")->isChecked());
    QVERIFY(!win.keysEnabled());
    QCOMPARE(win.w.allModel->rowCount(), rows);
}

// Steps the signal across a range boundary and checks that readings are sorted into one set per
// range, while the All table keeps the whole sequence.
void TstWindow::rangeChangeOnTheMeterSwitchesTheActiveSet()
{
    if (!privateNetwork)
        ZERLIN_SKIP_WITHOUT_NAMESPACE("needs a private network namespace for the portmapper");
    SimProcess sim;
    // 1.5 V, then 50 mV: the meter ranges down to 200 mV, then back up.
    QVERIFY(sim.start({QStringLiteral("--no-raw"), QStringLiteral("--signal"),
                       QStringLiteral("VOLT:DC=steps:levels=1.5/0.05,hold=8")}));
    writeOptions(options, {{"PortType", 1}, {"IP", "127.0.0.1"}, {"Infinite", true}});
    Window win(options);
    // Has to exist before connecting, or the change to the first set would be missed and the wait
    // for three changes would take longer.
    QSignalSpy activeChanged(win.w.dataManager, &DisplayDataManager::activeDisplayDataChanged);
    QVERIFY(win.connectThroughDialog());
    QTRY_VERIFY_WITH_TIMEOUT(activeChanged.count() >= 3, 60000);
    // Stops the readings at the driver, without the Disconnect action, so that the sets and views
    // are compared at rest.
    win.w.driver->close();

    QStringList names;
    for (const DisplayData *set : win.w.dataManager->displayDataList())
        names << set->name();
    // Going back to 1.5 V has to reuse the first set: V, mV and V again leave two names in order
    // of first appearance, not three.
    QCOMPARE(names, (QStringList{"DCV_V", "DCV_mV"}));
    // The Live table and chart show the active set, whichever it is now.
    const DisplayData *active = win.w.dataManager->activeDisplayData();
    QCOMPARE(win.w.liveModel->rowCount(), active->size());
    QCOMPARE(win.chartPoints().size(), active->size());
    for (int i = 0; i < active->size(); ++i) {
        QCOMPARE(win.w.liveModel->index(i, 3).data().toString(), active->text(i));
        // The unit follows the set's name, so the expected label depends on which range was active
        // when the driver closed.
        QCOMPARE(win.chartPoints().at(i).text,
                 active->text(i)
                     + (active->name() == QLatin1String("DCV_mV") ? QStringLiteral("mV")
                                                                  : QStringLiteral("V")));
    }
    int total = 0;
    for (const DisplayData *set : win.w.dataManager->displayDataList())
        total += set->size();
    // Rows from both ranges add up here: 20 readings in volts and 12 in millivolts would need 32
    // rows.
    QCOMPARE(win.w.allModel->rowCount(), total);
}

void TstWindow::serialLinkOverThePseudoTerminal()
{
    SimProcess sim;
    QVERIFY(sim.startWithPty({QStringLiteral("--no-vxi11")}));
    // Baud rate, parity and stop bits go in as unsigned numbers, and the driver has to hand the
    // baud rate back as the plain integer 115200.
    writeOptions(options, {{"PortType", 2},
                           {"RS232Port", sim.ptyLink},
                           {"RS232BaudRate", 115200u},
                           {"RS232Parity", 0u},
                           {"RS232StopBit", 10u},
                           {"Infinite", true}});
    Window win(options);
    QVERIFY(win.connectThroughDialog());
    QCOMPARE(win.w.driver->serialSettings().port, sim.ptyLink);
    QCOMPARE(win.w.driver->serialSettings().baudRate, 115200);
    QTRY_VERIFY_WITH_TIMEOUT(win.w.allModel->rowCount() >= 3, 30000);
    // The display shows dashes while disconnected, so a leading plus sign means that a reading has
    // reached it.
    QTRY_VERIFY_WITH_TIMEOUT(win.lcd().startsWith(QLatin1Char('+')), 30000);
    win.action("actionDisconnect")->trigger();
    QVERIFY(!win.w.driver->isOpen());
    QCOMPARE(win.chartPoints().size(), win.w.liveModel->rowCount());
}

void TstWindow::unreachableMeterFailsToConnect()
{
    // Nobody serves VXI-11 here: the link cannot open.
    writeOptions(options, {{"PortType", 1}, {"IP", "127.0.0.1"}});
    Window win(options);
    QString message;
    // On failure the helper returns false and leaves the text of the message in its argument.
    QVERIFY(!win.connectThroughDialog(&message));
    QCOMPARE(message, QStringLiteral("Failed to connect."));
    QVERIFY(win.action("actionConnect")->isEnabled());
    QVERIFY(!win.action("actionDisconnect")->isEnabled());
    QVERIFY(win.w.transport); // kept until the next attempt
    // A second attempt replaces it; the driver must not touch the old one.
    QVERIFY(!win.connectThroughDialog(&message));
    QCOMPARE(message, QStringLiteral("Failed to connect."));
}

void TstWindow::meterVanishingKeepsTheRecords()
{
    SimProcess sim;
    QVERIFY(sim.startWithPty({QStringLiteral("--no-vxi11")}));
    writeOptions(options, {{"PortType", 2},
                           {"RS232Port", sim.ptyLink},
                           {"RS232BaudRate", 115200u},
                           {"Infinite", true}});
    Window win(options);
    QVERIFY(win.connectThroughDialog());
    QTRY_VERIFY_WITH_TIMEOUT(win.w.allModel->rowCount() >= 3, 30000);
    sim.stop();
    // Whatever the vanished meter left behind, the window answers and Disconnect brings it
    // back to the disconnected state with every reading kept.
    QSignalSpy rows(win.w.allModel, &QAbstractItemModel::rowsInserted);
    // The result is ignored on purpose. The wait ends at the next inserted row or after 1.5
    // seconds, and either will do: it runs the event loop so that readings already under way can
    // arrive before the rows are counted.
    rows.wait(1500);
    const int kept = win.w.allModel->rowCount();
    QVERIFY(kept >= 3);
    win.action("actionDisconnect")->trigger();
    QVERIFY(!win.w.driver->isOpen());
    QCOMPARE(win.lcd(), QStringLiteral("--------"));
    QVERIFY(win.action("actionConnect")->isEnabled());
    QCOMPARE(win.w.liveModel->rowCount(), win.w.dataManager->activeDisplayData()->size());
    QCOMPARE(win.w.allModel->rowCount(), kept);
}

void TstWindow::usbReplugWithinTwoSecondsReconnects()
{
    auto fake = std::make_shared<FakeBackend>();
    // Declared before the window, so it is destroyed after it and the fake backend outlasts the
    // window's use of it.
    ScopedBackend scoped(zvisa::InterfaceType::Usb, fake);
    const QString meter = QStringLiteral("USB0::0x0483::0x7540::Z100::INSTR");
    fake->add(QStringLiteral("USB0::0x0483::0x7540::OTHER::INSTR"));
    fake->add(meter);
    writeOptions(options, {{"PortType", 0}});
    Window win(options);

    // The dialog lists both; the chosen one is opened, not the first.
    QTimer::singleShot(0, [&] {
        // Runs inside the dialog's own event loop. It has to be queued before trigger(), which
        // does not return until the dialog is closed.
        QWidget *modal = QApplication::activeModalWidget();
        auto *devices = modal->findChild<QComboBox *>(QStringLiteral("cbbUSBDevices"));
        // findText() gives -1 for a meter that is not listed. That clears the selection, so the
        // resource check below could not pass by accident.
        devices->setCurrentIndex(devices->findText(meter));
        modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    win.action("actionConnect")->trigger();
    QVERIFY(win.w.driver->isOpen());
    auto *usb = qobject_cast<VISAUSB *>(win.w.transport);
    QVERIFY(usb);
    QCOMPARE(usb->current()->resource, meter);

    // Created after the first connection, so it counts reconnections alone.
    QSignalSpy opened(win.w.driver, &Zerlin::opened);
    // A QPointer turns null when its object is deleted. A plain pointer could not show that the
    // replaced transport is gone.
    QPointer<SerialDev> old = win.w.transport;
    usb->slotUsbRemoved();
    QVERIFY(!win.w.driver->isOpen());
    // The running timer is the re-plug window: an arrival while it is active reconnects, one after
    // it has expired does not.
    QVERIFY(win.w.usbReconnectTimer->isActive());
    usb->slotUsbArrival();
    // Opened off the GUI thread, as every link is.
    QVERIFY(TestSupport::waitForCount(opened, 1, 20000));
    QVERIFY(win.w.driver->isOpen());
    QVERIFY(win.w.transport != old);
    QTRY_VERIFY_WITH_TIMEOUT(old.isNull(),
                             30000); // deleted once control returned to the event loop

    // After two seconds an arrival does nothing.
    auto *second = qobject_cast<VISAUSB *>(win.w.transport);
    second->slotUsbRemoved();
    QSignalSpy expired(win.w.usbReconnectTimer, &QTimer::timeout);
    // Waits for the timer itself rather than a fixed time, with a generous limit for slow
    // machines.
    QVERIFY(expired.wait(30000));
    second->slotUsbArrival();
    // Still 1 from the first re-plug. The unchanged transport pointer below says the same, since a
    // reconnection puts a new object in its place.
    QCOMPARE(opened.count(), 1);
    QVERIFY(!win.w.driver->isOpen());
    QCOMPARE(win.w.transport, second);
}

void TstWindow::usbWithNoInstrumentFailsToConnect()
{
    // The backend stays empty, so there is no device to choose, and the failure has to be reported
    // with the same message as on LAN.
    auto fake = std::make_shared<FakeBackend>();
    ScopedBackend scoped(zvisa::InterfaceType::Usb, fake);
    writeOptions(options, {{"PortType", 0}});
    Window win(options);
    QString message;
    QVERIFY(!win.connectThroughDialog(&message));
    QCOMPARE(message, QStringLiteral("Failed to connect."));
}

void TstWindow::settingsRoundTrip()
{
    {
        Window win(options);
        // The values differ from the defaults checked in firstStartWithoutFile, such as 250
        // against 10000 points and CN against EN. An option that was not saved or not loaded
        // therefore shows up in the second window.
        win.w.driver->setSamplePoints(250);
        win.w.driver->setInfinite(true);
        win.w.driver->setSampleRate(500);
        win.w.driver->setSkipRepeat(true);
        win.w.portType = 2;
        win.w.driver->setIp(QStringLiteral("10.0.0.7"));
        win.w.driver->serialSettings()
            = SerialSettings{QStringLiteral("/dev/ttyUSB3"), 57600, 2, 20};
        win.w.language = QStringLiteral("CN");
        // Closing writes the options, so this has to happen before the file is read below.
        win.w.close();
    }
    QSettings file(options, QSettings::IniFormat);
    QCOMPARE(file.childGroups(), QStringList{QStringLiteral("Options")});
    file.beginGroup(QStringLiteral("Options"));
    // Adding or dropping a stored option changes this count, here and in firstStartWithoutFile.
    QCOMPARE(file.childKeys().size(), 13);
    // Compared as text, because parity and stop bits have to be stored as plain digits.
    QCOMPARE(file.value("RS232Parity").toString(), QStringLiteral("2"));
    QCOMPARE(file.value("RS232StopBit").toString(), QStringLiteral("20"));

    Window win(options);
    QCOMPARE(win.w.driver->samplePoints(), 250);
    QVERIFY(win.w.driver->isInfinite());
    QCOMPARE(win.w.driver->sampleRate(), 500);
    QVERIFY(win.w.driver->isSkipRepeat());
    QCOMPARE(win.w.portType, 2);
    QCOMPARE(win.w.driver->ip(), QStringLiteral("10.0.0.7"));
    const SerialSettings &s = win.w.driver->serialSettings();
    QCOMPARE(s.port, QStringLiteral("/dev/ttyUSB3"));
    QCOMPARE(s.baudRate, 57600);
    QCOMPARE(s.parity, 2);
    QCOMPARE(s.stopBits, 20);
    QCOMPARE(win.w.language, QStringLiteral("CN"));
}

void TstWindow::firstStartWithoutFile()
{
    {
        Window win(options);
        // Building the window must not create the file; it appears when the window closes.
        QVERIFY(!QFile::exists(options));
        // Defaults under which readings fill the Live table and the chart.
        QCOMPARE(win.w.driver->samplePoints(), 10000);
        QVERIFY(!win.w.driver->isInfinite());
        QCOMPARE(win.w.driver->sampleRate(), 0);
        QCOMPARE(win.w.portType, 0);
        QCOMPARE(win.w.language, QStringLiteral("EN"));
        // Options, OK without a change: nothing changes, and no restart is asked for.
        QString message;
        // Both watchers are set up before trigger(), which blocks while the dialog is open. One
        // presses OK in the Options dialog, the other would catch a message box, so an unwanted
        // restart notice ends up in message and fails the comparison below.
        std::unique_ptr<ModalWatcher> box(readNextMessage(&message));
        std::unique_ptr<ModalWatcher> ok(new ModalWatcher(
            [](QWidget *w) { return qobject_cast<OptionDialog *>(w) != nullptr; },
            [](QWidget *w) { w->findChild<QPushButton *>(QStringLiteral("btnOk"))->click(); }));
        win.action("actionOption")->trigger();
        QCOMPARE(win.w.driver->samplePoints(), 10000);
        QCOMPARE(message, QString());
        win.w.close();
    }
    QSettings file(options, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Options"));
    QCOMPARE(file.childKeys().size(), 13);
    QCOMPARE(file.value("SamplePoints").toInt(), 10000);
    QCOMPARE(file.value("RS232BaudRate").toInt(), 9600);
    QCOMPARE(file.value("Language").toString(), QStringLiteral("EN"));
}

void TstWindow::hostileOptionValues_data()
{
    // Each row names one option and the exact text to put after its equals sign.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("raw");
    QTest::addRow("huge sample rate") << "SampleRate" << QByteArray("2147483647");
    QTest::addRow("negative sample rate") << "SampleRate" << QByteArray("-5");
    // Twenty digits do not fit even in 64 bits, so converting this to an integer fails outright.
    QTest::addRow("overflowing points") << "SamplePoints" << QByteArray("99999999999999999999");
    QTest::addRow("negative points") << "SamplePoints" << QByteArray("-1");
    QTest::addRow("letters") << "SamplePoints" << QByteArray("lots");
    // The backslashes are doubled for C++ so that the file receives QSettings' own escape
    // sequences, and @ByteArray makes it load the value as binary data.
    QTest::addRow("junk geometry")
        << "Geometry"
        << QByteArray("@ByteArray(\\x1\\xd9\\xd0\\xcb\\0\\x3\\xff\\xff\\xff\\xff\\x7f\\xff)");
    QTest::addRow("junk state")
        << "State" << QByteArray("@ByteArray(\\0\\0\\0\\xff\\0\\0\\0\\0\\xfd\\xff\\xff\\xff\\xff)");
    QTest::addRow("huge port type") << "PortType" << QByteArray("2147483647");
    QTest::addRow("negative baud") << "RS232BaudRate" << QByteArray("-9600");
    QTest::addRow("binary language") << "Language" << QByteArray("\\x1\\x2\\x3");
}

void TstWindow::hostileOptionValues()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, raw);
    // Written by hand because QSettings would escape the text. The second row, for instance, gives
    // an [Options] header followed by SampleRate=-5.
    QFile file(options);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Options]\n" + key.toLatin1() + "=" + raw + "\n");
    file.close();
    Window win(options);
    QTRY_VERIFY(win.w.isVisible());
    // -5 is the lowest rate in the table, so keeping it and replacing it with something larger
    // both pass.
    QVERIFY(win.w.driver->sampleRate() >= -5);
    // Still usable: the Options dialog opens and closes.
    QTimer::singleShot(0, [] {
        // The cast gives null when no dialog is open, and then nothing is done. Otherwise reject()
        // ends the dialog and lets trigger() return.
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            d->reject();
    });
    win.action("actionOption")->trigger();
    win.w.close();
}

// Options are applied at the first show only. Minimising and restoring shows the window again, and
// loading the file a second time would put 10 back in place of the user's 99.
void TstWindow::laterShowsKeepUserChanges()
{
    writeOptions(options, {{"SamplePoints", 10}});
    Window win(options);
    QCOMPARE(win.w.driver->samplePoints(), 10);
    win.w.driver->setSamplePoints(99);
    win.w.showMinimized();
    win.w.showNormal();
    QCOMPARE(win.w.driver->samplePoints(), 99);
}

void TstWindow::unwritableOptionsFileWarns()
{
    // A folder that is a file cannot be written, not even by root.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The path runs through a regular file as if it were a folder, so the options file can be
    // neither opened nor created.
    Window win(blocker + QStringLiteral("/options.ini"));
    // Has to be registered before close() emits the warning. Qt Test also fails the test if the
    // expected message never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("options could not be written"));
    win.w.close();
    // A failed save must not keep the window from closing, nor replace the blocking file with a
    // folder.
    QVERIFY(!win.w.isVisible());
    QVERIFY(QFileInfo(blocker).isFile());
}

int main(int argc, char *argv[])
{
    // Done before QApplication exists, so that threads and simulator processes started later
    // belong to the same network.
    const bool privateNetwork = enterPrivateNetwork();
    QApplication app(argc, argv);
    TstWindow test;
    // Has to be set before qExec(), which runs the tests and returns the number of failures as the
    // exit code.
    test.privateNetwork = privateNetwork;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window.moc"
