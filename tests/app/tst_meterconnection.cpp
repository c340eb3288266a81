/*
 * Drives the main window through connecting, losing the link, retrying and disconnecting, and
 * checks after each step the driver, the transport and which actions are enabled. Each test writes
 * its options file first and builds its WindowFixture afterwards, since the window takes its
 * settings, such as the port type, from that file. Triggering the connect action blocks in a modal
 * dialog, so the answers are armed beforehand, as zero timers or ModalWatcher objects that run
 * inside the dialog's event loop. The far end is a simulator process, a fake USB backend or a
 * socket that stays silent. Tests that need port 111 skip themselves unless main managed to enter
 * a private network namespace.
 */
#include "DMMModelAll.h"
#include "DlgDevChoose.h"
#include "FakeBackend.h"
#include "LinkReconnect.h"
#include "MeterConnection.h"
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
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A peer on 127.0.0.1 that takes connections on `port` and never says a word: the kernel
// completes the handshake, nobody reads or answers.
class SilentHost
{
public:
    explicit SilentHost(quint16 port)
    {
        // Close-on-exec keeps the listener out of programs started later; an inherited copy would
        // hold the port open after the destructor has run.
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // Port and address go in network byte order: 111 is stored as the bytes 0x00 0x6F whatever
        // the host's own order.
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Has to be set before bind: connections of an earlier listener that still linger on the
        // port would otherwise make the bind fail.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // The listen is tried only if the bind worked, and nothing is thrown, so a test must check
        // ok before relying on the host. The backlog of 16 leaves room for several unanswered
        // connections, which wait in the kernel's queue because accept is never called.
        ok = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fd, 16) == 0;
    }
    ~SilentHost() { ::close(fd); }
    bool ok = false;

private:
    int fd = -1;
};

// Connect through the dialog with `address` typed into the LAN page.
void connectLan(WindowFixture &win, const QString &address)
{
    // Queued before the trigger below, which does not return while the dialog is up; the timer
    // fires in the dialog's own event loop, when it is the active modal widget.
    QTimer::singleShot(0, [address] {
        QWidget *modal = QApplication::activeModalWidget();
        modal->findChild<QRadioButton *>(QStringLiteral("rbLAN"))->setChecked(true);
        modal->findChild<QLineEdit *>(QStringLiteral("edtIP"))->setText(address);
        modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    // When this returns, the attempt has ended either way, so callers check the driver straight
    // away without waiting.
    win.action("actionConnect")->trigger();
}
} // namespace

// The meter connection of the window: opening off the GUI thread with "Connecting…" and
// Cancel, host names and IPv6 addresses, the USB re-plug of the chosen instrument only, and
// Disconnect while the meter is silent.
class TstMeterConnection : public QObject
{
    Q_OBJECT
public:
    // Set by main before the tests run. While it is false, the tests that need port 111 skip;
    // ports below 1024 are normally closed to ordinary users.
    bool privateNetwork = false;

private slots:
    void init();
    void silentHostCanBeCancelled();
    void retryToSilentHostKeepsWindowAnswering();
    void hostNameAndIpv6Connect_data();
    void hostNameAndIpv6Connect();
    void unresolvableNameSaysSo();
    void usbReplugOpensOnlyTheChosenInstrument();
    void usbFailureGivesReason();
    void disconnectStaysUsableWhileSilent();
    void unknownPortTypeOpensOnUsb();

private:
    // Deleted together with the test object, and the options files with it.
    QTemporaryDir dir;
    QString options;
};

// Qt Test calls this before each test function and again before each data row. The rows of one
// function share a file name, so the removal keeps a row from starting with what the row before it
// left behind.
void TstMeterConnection::init()
{
    options = dir.filePath(QStringLiteral("options-%1.ini").arg(QTest::currentTestFunction()));
    QFile::remove(options);
}

// The connect call blocks until the attempt ends, so everything the test observes meanwhile is
// recorded by callbacks: the tick timer counts, and the watcher notes the label and the count,
// then presses Cancel.
void TstMeterConnection::silentHostCanBeCancelled()
{
    if (!privateNetwork)
        QSKIP("needs a private network namespace for port 111");
    SilentHost host(111);
    QVERIFY(host.ok);
    writeOptions(options, {{"PortType", 1}, {"IP", "127.0.0.1"}});
    WindowFixture win(options);
    // The window goes on answering: a timer of its event loop ticks while the link opens,
    // and the user finds "Connecting…" with Cancel.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(20);
    QString label;
    // Starts below zero so that the later check also fails if the progress dialog never appears.
    int ticksWhenShown = -1;
    ModalWatcher cancel([](QWidget *w) { return qobject_cast<QProgressDialog *>(w) != nullptr; },
                        [&](QWidget *w) {
                            auto *progress = static_cast<QProgressDialog *>(w);
                            label = progress->labelText();
                            ticksWhenShown = ticks;
                            // Cancel is held back for 300 ms so that the count can grow while the
                            // dialog is up: at one tick every 20 ms that is about 15 more. With
                            // the dialog as context, the timer is dropped if the dialog goes away
                            // first.
                            QTimer::singleShot(300, progress, [progress] {
                                progress->findChild<QPushButton *>()->click();
                            });
                        });
    QString message;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!win.connectThroughDialog(&message));
    QCOMPARE(label, QStringLiteral("Connecting to 127.0.0.1…"));
    // More than zero means that the event loop was already running before the dialog came up; the
    // next check covers the time while it was showing.
    QVERIFY(ticksWhenShown > 0);
    QVERIFY(ticks > ticksWhenShown);
    // Cancelled: no failure to report, the window as before.
    QCOMPARE(message, QString());
    QVERIFY(win.action("actionConnect")->isEnabled());
    QVERIFY(!win.action("actionDisconnect")->isEnabled());
    QCOMPARE(win.w.transport, nullptr);
}

// Brings up a working link, cuts it by stopping the simulator, puts a silent host in its place and
// then disconnects in the middle of a retry.
void TstMeterConnection::retryToSilentHostKeepsWindowAnswering()
{
    if (!privateNetwork)
        QSKIP("needs a private network namespace for port 111");
    SimProcess sim;
    QVERIFY(sim.start({QStringLiteral("--no-raw")}));
    writeOptions(options, {{"PortType", 1},
                           {"IP", "127.0.0.1"},
                           {"Infinite", true},
                           {"ReconnectAutomatically", true}});
    WindowFixture win(options);
    QVERIFY(win.connectThroughDialog());
    // Rows in the model show that readings really arrive, so what follows is the loss of a working
    // link and not a failed first connection.
    QTRY_VERIFY_WITH_TIMEOUT(win.w.allModel->rowCount() >= 3, 20000);
    LinkReconnect *reconnect = win.w.connection->reconnect;
    // The spy is in place before the simulator stops, so the first scheduled retry cannot be
    // missed.
    QSignalSpy retry(reconnect, &LinkReconnect::retryScheduled);
    sim.stop();
    QVERIFY(TestSupport::waitForCount(retry, 1, 20000));
    // The meter's address now leads to a host that never answers.
    SilentHost host(111);
    QVERIFY(host.ok);
    // Counting starts only once an attempt is running; ticks from the pause between two attempts
    // would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(reconnect->isAttempting(), 20000);
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(20);
    // Ticks come while the attempt is still under way: the attempt does not hold the GUI
    // thread.
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 5, 20000);
    // Checked after the ticks: five of them take about 100 ms, and they count only if the same
    // wait did not also see the attempt finish.
    QVERIFY(reconnect->isAttempting());
    QVERIFY(win.action("actionDisconnect")->isEnabled());
    // Disconnect ends the retrying at once, the attempt under way included.
    win.action("actionDisconnect")->trigger();
    // Neither check waits, so the disconnect has to stop the retrying before trigger returns.
    QVERIFY(!reconnect->isRetrying());
    QVERIFY(!reconnect->isAttempting());
    QVERIFY(win.action("actionConnect")->isEnabled());
    QCOMPARE(win.w.transport, nullptr);
}

// Each row gives the address the simulator listens on, the text typed into the dialog and the
// address the driver must hold afterwards. Surrounding blanks and brackets are to be dropped: "
// localhost " becomes "localhost", and "[::1]" becomes "::1".
void TstMeterConnection::hostNameAndIpv6Connect_data()
{
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addRow("host name") << "127.0.0.1"
                               << " localhost "
                               << "localhost";
    QTest::addRow("IPv6 loopback") << "::1"
                                   << "::1"
                                   << "::1";
    QTest::addRow("IPv6 in brackets") << "::1"
                                      << "[::1]"
                                      << "::1";
}

void TstMeterConnection::hostNameAndIpv6Connect()
{
    if (!privateNetwork)
        QSKIP("needs a private network namespace for port 111");
    QFETCH(QString, listen);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    SimProcess sim;
    QVERIFY(sim.start({QStringLiteral("--no-raw"), QStringLiteral("--listen"), listen}));
    writeOptions(options, {{"PortType", 1}, {"Infinite", true}});
    WindowFixture win(options);
    QString message;
    // Armed before connecting, because a failure message would otherwise stay open with nobody to
    // close it; its text then becomes the reason printed by the check below.
    std::unique_ptr<ModalWatcher> box(readNextMessage(&message));
    connectLan(win, typed);
    QVERIFY2(win.w.driver->isOpen(), qPrintable(message));
    QCOMPARE(win.w.driver->ip(), kept);
    QTRY_VERIFY_WITH_TIMEOUT(win.w.allModel->rowCount() >= 2, 20000);
    win.action("actionDisconnect")->trigger();
}

// Needs no private network, since no port is bound. The .invalid domain is reserved and never
// resolves, so the result does not depend on the machine's name server.
void TstMeterConnection::unresolvableNameSaysSo()
{
    writeOptions(options, {{"PortType", 1}});
    WindowFixture win(options);
    QString text;
    QString detail;
    ModalWatcher box([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                     [&](QWidget *w) {
                         auto *b = static_cast<QMessageBox *>(w);
                         text = b->text();
                         detail = b->informativeText();
                         b->button(QMessageBox::Ok)->click();
                     });
    connectLan(win, QStringLiteral("no-such-meter.invalid"));
    QVERIFY(!win.w.driver->isOpen());
    QCOMPARE(text, QStringLiteral("Failed to connect."));
    QCOMPARE(detail, QStringLiteral("The host name no-such-meter.invalid does not resolve."));
}

void TstMeterConnection::usbReplugOpensOnlyTheChosenInstrument()
{
    auto fake = std::make_shared<FakeBackend>();
    // Declared before the window, so it is destroyed after it and outlives the window's link.
    ScopedBackend scoped(zvisa::InterfaceType::Usb, fake);
    const QString meter = QStringLiteral("USB0::0x0483::0x7540::Z100::INSTR");
    const QString other = QStringLiteral("USB0::0x1AB1::0x0E11::PSU7::INSTR");
    auto otherDevice = fake->add(other);
    auto meterDevice = fake->add(meter);
    writeOptions(options, {{"PortType", 0}});
    WindowFixture win(options);
    // Capturing by reference is sound here because trigger below returns only after the dialog has
    // closed, while the locals still exist.
    QTimer::singleShot(0, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *devices = modal->findChild<QComboBox *>(QStringLiteral("cbbUSBDevices"));
        // The instrument is picked by its text and not by its position, as two are present. If it
        // were not listed, findText would give -1 and the selection would be cleared.
        devices->setCurrentIndex(devices->findText(meter));
        modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    win.action("actionConnect")->trigger();
    QVERIFY(win.w.driver->isOpen());
    QCOMPARE(win.w.connection->openedUsbResource(), meter);

    // The meter is unplugged; within two seconds only the other instrument comes back.
    auto *usb = qobject_cast<VISAUSB *>(win.w.transport);
    QVERIFY(usb);
    // The device list is emptied before the slot is called by hand, so the driver finds the meter
    // gone when it handles the removal.
    fake->clear();
    usb->slotUsbRemoved();
    QVERIFY(!win.w.driver->isOpen());
    QVERIFY(win.w.usbReconnectTimer->isActive());
    // Added afresh after the clear, so the counts checked at the end belong to this new entry and
    // not to the one from before the unplugging.
    otherDevice = fake->add(other);
    QString text;
    QString detail;
    ModalWatcher box([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                     [&](QWidget *w) {
                         auto *b = static_cast<QMessageBox *>(w);
                         text = b->text();
                         detail = b->informativeText();
                         b->button(QMessageBox::Ok)->click();
                     });
    usb->slotUsbArrival();
    // The wait runs the event loop, which lets the reconnect timer work; the text stays empty
    // until the watcher has read a message box.
    QTRY_COMPARE_WITH_TIMEOUT(text, QStringLiteral("Failed to connect."), 20000);
    QCOMPARE(detail, QStringLiteral("The USB instrument %1 is not connected.").arg(meter));
    QVERIFY(!win.w.driver->isOpen());
    QCOMPARE(fake->liveSessions(otherDevice), 0);
    // No live session would also hold if the instrument had been opened and closed again; the open
    // count rules that out.
    QCOMPARE(otherDevice->openCount, 0);
}

// Covers two failures that share a headline but differ in the detail: no instrument present at
// all, and one that is present but refuses to open.
void TstMeterConnection::usbFailureGivesReason()
{
    auto fake = std::make_shared<FakeBackend>();
    ScopedBackend scoped(zvisa::InterfaceType::Usb, fake);
    writeOptions(options, {{"PortType", 0}});
    {
        // The inner scope destroys this window and its watchers before the device is added and the
        // second window is built.
        WindowFixture win(options);
        QString text;
        QString detail;
        ModalWatcher box([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                         [&](QWidget *w) {
                             auto *b = static_cast<QMessageBox *>(w);
                             text = b->text();
                             detail = b->informativeText();
                             b->button(QMessageBox::Ok)->click();
                         });
        // Two watchers are needed for one trigger: this one accepts the connection dialog, and the
        // one above answers the message box that follows.
        std::unique_ptr<ModalWatcher> dialog(acceptNextDialog());
        win.action("actionConnect")->trigger();
        QCOMPARE(text, QStringLiteral("Failed to connect."));
        QCOMPARE(detail, QStringLiteral("No USB instrument was found."));
    }
    // Listed, but VISA cannot open it: VISA's status says why.
    const QString meter = QStringLiteral("USB0::0x0483::0x7540::Z100::INSTR");
    fake->add(meter, false);
    WindowFixture win(options);
    QString detail;
    ModalWatcher box([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                     [&](QWidget *w) {
                         auto *b = static_cast<QMessageBox *>(w);
                         detail = b->informativeText();
                         b->button(QMessageBox::Ok)->click();
                     });
    // The dialog's probe does not list what does not open; the link is still tried.
    std::unique_ptr<ModalWatcher> dialog(acceptNextDialog());
    win.action("actionConnect")->trigger();
    // Only the beginning is compared, up to the opening bracket, because the status text after it
    // comes from VISA; on a mismatch the whole detail is printed.
    QVERIFY2(detail.startsWith(QStringLiteral("Cannot open %1 (").arg(meter)), qPrintable(detail));
}

void TstMeterConnection::disconnectStaysUsableWhileSilent()
{
    SimProcess sim;
    QVERIFY(sim.startWithPty({QStringLiteral("--no-vxi11")}));
    writeOptions(options, {{"PortType", 2},
                           {"RS232Port", sim.ptyLink},
                           {"RS232BaudRate", 115200u},
                           {"Infinite", true}});
    WindowFixture win(options);
    QVERIFY(win.connectThroughDialog());
    // The keys must have been on first, or finding them off further down would say nothing about
    // the switch.
    QTRY_VERIFY_WITH_TIMEOUT(win.keysEnabled(), 20000);
    // The user accepts a change (the keys go off until the meter answers), and the meter
    // falls silent: Disconnect is the way out.
    sim.stop();
    // Called directly in place of a change made through a dialog. The simulator is already
    // stopped, so no answer can come to turn the keys on again.
    win.w.changeWidgetStatue(false);
    QVERIFY(!win.keysEnabled());
    QVERIFY(win.action("actionDisconnect")->isEnabled());
    win.action("actionDisconnect")->trigger();
    QVERIFY(!win.w.driver->isOpen());
    QVERIFY(win.action("actionConnect")->isEnabled());
    QVERIFY(!win.action("actionDisconnect")->isEnabled());
    // Disconnected, the keys' switch leaves Disconnect off.
    win.w.changeWidgetStatue(true);
    QVERIFY(!win.action("actionDisconnect")->isEnabled());
}

// Tests the unknown kind at two levels: 7 in the options file falls back to 0, which the dialog
// shows as USB, while 7 passed straight to the connection is refused.
void TstMeterConnection::unknownPortTypeOpensOnUsb()
{
    auto fake = std::make_shared<FakeBackend>();
    ScopedBackend scoped(zvisa::InterfaceType::Usb, fake);
    const QString meter = QStringLiteral("USB0::0x0483::0x7540::Z100::INSTR");
    fake->add(meter);
    writeOptions(options, {{"PortType", 7}});
    WindowFixture win(options);
    QCOMPARE(win.w.portType, 0);
    // Starts false, so the check fails as well if the timer's lambda never ran.
    bool usbChecked = false;
    QTimer::singleShot(0, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        usbChecked = modal->findChild<QRadioButton *>(QStringLiteral("rbUSB"))->isChecked();
        modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    win.action("actionConnect")->trigger();
    QVERIFY(usbChecked);
    QVERIFY(win.w.driver->isOpen());

    // A link kind that is none of the three, handed over anyway, builds no link and says so.
    QString message;
    std::unique_ptr<ModalWatcher> box(readNextMessage(&message));
    ConnectionChoice unknown;
    unknown.portType = 7;
    // The USB link opened above is still up at this point; the checks below show that the refused
    // choice leaves no transport behind and that connecting is possible again.
    QVERIFY(!win.w.connection->open(unknown));
    QCOMPARE(message, QStringLiteral("Failed to connect."));
    QCOMPARE(win.w.transport, nullptr);
    QVERIFY(win.action("actionConnect")->isEnabled());
}

int main(int argc, char *argv[])
{
    // Entered before QApplication exists: on Linux a thread changes network namespace for itself,
    // and threads and processes started later inherit it, the simulators among them. Failure is
    // not fatal, as the result only decides which tests skip.
    const bool privateNetwork = enterPrivateNetwork();
    QApplication app(argc, argv);
    TstMeterConnection test;
    test.privateNetwork = privateNetwork;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_meterconnection.moc"
