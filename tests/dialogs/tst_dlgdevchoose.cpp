/*
 * Checks the connection dialog together with the address and port rules behind it. The rule tests
 * call ConnectionRules and ConnectionAddress directly with a table of texts, while the dialog
 * tests store settings in the shared driver, build a DlgDevChoose from them and read its widgets
 * or choice(). Device search goes through two static hooks of the dialog, which init() replaces
 * before every row, so the results do not depend on the machine. Two tests go further and use a
 * real pseudo-terminal to see how a stored port is recognised and that it is not opened.
 */
#include "ConnectionAddress.h"
#include "ConnectionChoice.h"
#include "DialogRunner.h"
#include "DlgDevChoose.h"
#include "Zerlin.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <sys/inotify.h>
#include <unistd.h>

// The connection dialog: address check, port list, selections from the driver's settings,
// pages and the USB probe per link kind.
class TstDlgDevChoose : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this before every test and every data row. The driver, the probe counter and
    // the static hooks outlive a single row, so whatever a row changes has to be put back here.
    void init();
    void ipAddress_data();
    void ipAddress();
    void serialPortChoices_data();
    void serialPortChoices();
    void terminalDevices();
    void storedSerialSettings_data();
    void storedSerialSettings();
    void pageAndProbePerPortType_data();
    void pageAndProbePerPortType();
    void reprobesEachTimeUsbIsChosen();
    void invalidAddressKeepsDialogOpen();
    void invalidAddressDoesNotBlockOtherLinks();
    void choiceReadsTheWidgets();
    void lanAddress_data();
    void lanAddress();
    void dialogAcceptsNamesAndIpv6_data();
    void dialogAcceptsNamesAndIpv6();
    void serialPortCanBeTyped();
    void storedPortIsLookedAtNotOpened();

private:
    Zerlin driver;
    // Calls of the USB hook since the last init(). Tests compare it with exact numbers, so one
    // search too many fails as well.
    int probes = 0;
};

void TstDlgDevChoose::init()
{
    probes = 0;
    // The hook is static but captures this, so it may be called only while the test object lives.
    // It returns two devices, the count that later tests expect in the list.
    DlgDevChoose::usbProbe = [this] {
        ++probes;
        return QStringList{QStringLiteral("USB0::0x0483::0x7540::A1::INSTR"),
                           QStringLiteral("USB0::0x0483::0x7540::B2::INSTR")};
    };
    // These two names are the base of the port counts below: a list of 3 means that the stored
    // port was added, and 2 that it was not.
    DlgDevChoose::systemSerialPorts = [] {
        return QStringList{QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")};
    };
    driver.setIp(QString());
    driver.serialSettings() = SerialSettings();
}

void TstDlgDevChoose::ipAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("normalised");
    QTest::addRow("plain") << "192.168.1.10" << true << "192.168.1.10";
    QTest::addRow("all 255") << "255.255.255.255" << true << "255.255.255.255";
    QTest::addRow("zeros") << "0.0.0.0" << true << "0.0.0.0";
    QTest::addRow("leading zeros") << "001.002.003.004" << true << "1.2.3.4";
    QTest::addRow("mixed zeros") << "192.168.001.010" << true << "192.168.1.10";
    QTest::addRow("zero triples") << "010.000.000.001" << true << "10.0.0.1";
    QTest::addRow("256") << "256.1.1.1" << false << "256.1.1.1";
    QTest::addRow("three parts") << "1.2.3" << false << "1.2.3";
    QTest::addRow("five parts") << "1.2.3.4.5" << false << "1.2.3.4.5";
    QTest::addRow("letter") << "1.2.3.x" << false << "1.2.3.x";
    QTest::addRow("empty") << "" << false << "";
    QTest::addRow("four digits") << "1.2.3.0004" << false << "1.2.3.0004";
    QTest::addRow("space") << " 1.2.3.4" << false << " 1.2.3.4";
    QTest::addRow("host name") << "meter.lab" << false << "meter.lab";
}

void TstDlgDevChoose::ipAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, normalised);
    QCOMPARE(ConnectionRules::isValidIpAddress(text), valid);
    QCOMPARE(ConnectionRules::normalisedIpAddress(text), normalised);
}

// The stored port is added behind the system's ports only if it is a terminal and not listed yet.
// "selected" is its index in the resulting list, or -1 if nothing is to be selected.
void TstDlgDevChoose::serialPortChoices_data()
{
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("storedIsTerminal");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<int>("selected");
    const QStringList sys{"ttyS0", "ttyUSB0"};
    QTest::addRow("stored listed") << sys << "ttyUSB0" << true << sys << 1;
    // "/dev/ttyUSB0" and "ttyUSB0" count as the same port: nothing is added and index 1 is
    // selected.
    QTest::addRow("stored as path of a listed port") << sys << "/dev/ttyUSB0" << true << sys << 1;
    // Two system ports take indexes 0 and 1, so the added one gets 2.
    QTest::addRow("by-id link added")
        << sys << "/dev/serial/by-id/usb-meter" << true
        << QStringList{"ttyS0", "ttyUSB0", "/dev/serial/by-id/usb-meter"} << 2;
    QTest::addRow("pseudo-terminal added")
        << sys << "/dev/pts/7" << true << QStringList{"ttyS0", "ttyUSB0", "/dev/pts/7"} << 2;
    QTest::addRow("not a terminal") << sys << "/etc/passwd" << false << sys << -1;
    // The flag is true here on purpose of the check: an empty name is not offered even when the
    // terminal test would say yes.
    QTest::addRow("nothing stored") << sys << "" << true << sys << -1;
    QTest::addRow("no system ports")
        << QStringList() << "/dev/pts/3" << true << QStringList{"/dev/pts/3"} << 0;
}

void TstDlgDevChoose::serialPortChoices()
{
    QFETCH(QStringList, system);
    QFETCH(QString, stored);
    QFETCH(bool, storedIsTerminal);
    QFETCH(QStringList, offered);
    QFETCH(int, selected);
    // The terminal test is passed in as a function and here just returns the row's flag, so none
    // of the paths has to exist.
    const QStringList choices = ConnectionRules::serialPortChoices(
        system, stored, [&](const QString &) { return storedIsTerminal; });
    QCOMPARE(choices, offered);
    QCOMPARE(ConnectionRules::serialPortIndex(choices, stored), selected);
}

void TstDlgDevChoose::terminalDevices()
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    // openpty() writes the path of the slave side into name. Both ends stay open until the dialog
    // has been checked, because the path goes away once the master is closed.
    QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
    const QString pts = QString::fromLocal8Bit(name);
    QVERIFY(ConnectionRules::isTerminalDevice(pts));

    // Three ways not to be a terminal: a file that exists but is a regular one, a path that does
    // not exist, and an empty path.
    QTemporaryFile file;
    QVERIFY(file.open());
    QVERIFY(!ConnectionRules::isTerminalDevice(file.fileName()));
    QVERIFY(!ConnectionRules::isTerminalDevice(QStringLiteral("/nonexistent/tty")));
    QVERIFY(!ConnectionRules::isTerminalDevice(QString()));

    // The stored pseudo-terminal is offered and selected by the real dialog.
    driver.serialSettings().port = pts;
    DlgDevChoose dlg(&driver, DlgDevChoose::RS232);
    auto *ports = dlg.findChild<QComboBox *>(QStringLiteral("cbRS232No"));
    // Two ports from the hook and the pseudo-terminal.
    QCOMPARE(ports->count(), 3);
    QCOMPARE(ports->currentText(), pts);
    ::close(slave);
    ::close(master);
}

// Maps stored codes to the texts shown. Parity 0, 1 and 2 give None, ODD and EVEN, and stop bits
// are stored times ten: 10, 15 and 20 give 1, 1.5 and 2. A value that is not in the list falls
// back to 9600, None or 1, as the zeros of the first row and the codes 4800, 7 and 1 do.
void TstDlgDevChoose::storedSerialSettings_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stop");
    QTest::addColumn<QString>("baudShown");
    QTest::addColumn<QString>("parityShown");
    QTest::addColumn<QString>("stopShown");
    QTest::addRow("defaults of an empty file") << 0 << 0 << 0 << "9600"
                                               << "None"
                                               << "1";
    QTest::addRow("115200 even two") << 115200 << 2 << 20 << "115200"
                                     << "EVEN"
                                     << "2";
    QTest::addRow("256000 odd one and a half") << 256000 << 1 << 15 << "256000"
                                               << "ODD"
                                               << "1.5";
    QTest::addRow("unlisted 4800, code 1") << 4800 << 7 << 1 << "9600"
                                           << "None"
                                           << "1";
    QTest::addRow("14400 none one") << 14400 << 0 << 10 << "14400"
                                    << "None"
                                    << "1";
}

void TstDlgDevChoose::storedSerialSettings()
{
    QFETCH(int, baud);
    QFETCH(int, parity);
    QFETCH(int, stop);
    QFETCH(QString, baudShown);
    QFETCH(QString, parityShown);
    QFETCH(QString, stopShown);
    // Set before the dialog is built, because its constructor fills the lists from the driver.
    driver.serialSettings() = SerialSettings{QStringLiteral("ttyUSB0"), baud, parity, stop};
    DlgDevChoose dlg(&driver, DlgDevChoose::RS232);
    QCOMPARE(dlg.findChild<QComboBox *>("cbRS232BaudRate")->currentText(), baudShown);
    QCOMPARE(dlg.findChild<QComboBox *>("cbRS232Parity")->currentText(), parityShown);
    QCOMPARE(dlg.findChild<QComboBox *>("cbRS232StopBit")->currentText(), stopShown);
    QCOMPARE(dlg.findChild<QComboBox *>("cbRS232No")->currentText(), QStringLiteral("ttyUSB0"));
}

// The three link kinds 0, 1 and 2 are also the indexes of their pages. Only a dialog that opens on
// USB searches for devices, and it does so once.
void TstDlgDevChoose::pageAndProbePerPortType_data()
{
    QTest::addColumn<int>("portType");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("expectedProbes");
    QTest::addColumn<int>("answered");
    QTest::addRow("USB") << 0 << "rbUSB" << 0 << 1 << 0;
    QTest::addRow("LAN") << 1 << "rbLAN" << 1 << 0 << 1;
    QTest::addRow("RS232") << 2 << "rbRS232" << 2 << 0 << 2;
    // A link kind that is none of the three opens on USB, so that OK has a link to connect.
    QTest::addRow("unknown 7") << 7 << "rbUSB" << 0 << 1 << 0;
    QTest::addRow("negative") << -1 << "rbUSB" << 0 << 1 << 0;
}

void TstDlgDevChoose::pageAndProbePerPortType()
{
    QFETCH(int, portType);
    QFETCH(QString, checked);
    QFETCH(int, page);
    QFETCH(int, expectedProbes);
    QFETCH(int, answered);
    DlgDevChoose dlg(&driver, portType);
    for (const char *name : {"rbUSB", "rbLAN", "rbRS232"})
        QCOMPARE(dlg.findChild<QRadioButton *>(name)->isChecked(), checked == QLatin1String(name));
    auto *tabs = dlg.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QCOMPARE(tabs->currentIndex(), page);
    QVERIFY(!tabs->tabBar()->isVisible());
    // The dialog has not been shown or clicked, so a search counted here was made by the
    // constructor.
    QCOMPARE(probes, expectedProbes);
    QCOMPARE(dlg.portType(), answered);
    // The device list holds the two names from the hook if there was a search and is empty
    // otherwise.
    QCOMPARE(dlg.findChild<QComboBox *>("cbbUSBDevices")->count(), expectedProbes ? 2 : 0);
}

void TstDlgDevChoose::reprobesEachTimeUsbIsChosen()
{
    // Starting on LAN leaves the counter at 0, so every search counted below comes from a change
    // of the radio buttons.
    DlgDevChoose dlg(&driver, DlgDevChoose::LAN);
    auto *usb = dlg.findChild<QRadioButton *>(QStringLiteral("rbUSB"));
    auto *lan = dlg.findChild<QRadioButton *>(QStringLiteral("rbLAN"));
    auto *devices = dlg.findChild<QComboBox *>(QStringLiteral("cbbUSBDevices"));
    usb->setChecked(true);
    QCOMPARE(probes, 1);
    QCOMPARE(dlg.portType(), int(DlgDevChoose::USB));
    // Checking one radio button unchecks the other, so the USB button changes state here too. The
    // counter shows that only switching it on starts a search.
    lan->setChecked(true);
    QCOMPARE(probes, 1);
    QCOMPARE(devices->count(), 2); // switching away keeps the list
    QCOMPARE(dlg.findChild<QTabWidget *>("tabWidget")->currentIndex(), 1);
    usb->setChecked(true);
    QCOMPARE(probes, 2);
    // Still 2 after the second search: the new result replaces the old list. Appending would give
    // 4.
    QCOMPARE(devices->count(), 2);
}

// Presses OK with a bad address, closes the message box, corrects the address and presses OK
// again. The message box blocks inside the first press, so the steps that follow it have to be
// queued as timers before that press.
void TstDlgDevChoose::invalidAddressKeepsDialogOpen()
{
    driver.setIp(QStringLiteral("256.1.1.1"));
    DlgDevChoose dlg(&driver, DlgDevChoose::LAN);
    auto *edit = dlg.findChild<QLineEdit *>(QStringLiteral("edtIP"));
    QString message;
    bool stillOpenAfterMessage = false;
    const int result = runModal(dlg, [&](QDialog *d) {
        // Runs in the event loop of the message box. The pointer d is captured by value because it
        // is a parameter of the outer lambda, while the other names belong to the test, which
        // waits in runModal().
        QTimer::singleShot(0, d, [&, d] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Without a message box the text stays empty and the comparison below fails. The next
            // timer is still started, so the dialog gets its second OK and the test does not hang.
            if (box) {
                message = box->text();
                box->button(QMessageBox::Ok)->click();
            }
            // A further timer lets the message box return first, so that visibility is read after
            // the dialog has dealt with the refusal.
            QTimer::singleShot(0, d, [&, d] {
                stillOpenAfterMessage = d->isVisible();
                edit->setText(QStringLiteral("010.000.000.001"));
                pressBox(d, QDialogButtonBox::Ok);
            });
        });
        pressBox(d, QDialogButtonBox::Ok);
    });
    QCOMPARE(message, QStringLiteral("The IP address is invalid."));
    QVERIFY(stillOpenAfterMessage);
    QCOMPARE(result, int(QDialog::Accepted));
    // The dialog writes the normalised address back into its edit field, and choice() gives the
    // same text.
    QCOMPARE(edit->text(), QStringLiteral("10.0.0.1"));
    QCOMPARE(dlg.choice().ip, QStringLiteral("10.0.0.1"));
    QCOMPARE(driver.ip(), QStringLiteral("256.1.1.1")); // the dialog never writes the driver
}

// The address is checked only when LAN is the chosen link. "1.2.3" would be refused there, but
// after the switch to RS232 the dialog closes with OK.
void TstDlgDevChoose::invalidAddressDoesNotBlockOtherLinks()
{
    driver.setIp(QStringLiteral("1.2.3"));
    DlgDevChoose dlg(&driver, DlgDevChoose::LAN);
    const int result = runModal(dlg, [](QDialog *d) {
        d->findChild<QRadioButton *>(QStringLiteral("rbRS232"))->setChecked(true);
        pressBox(d, QDialogButtonBox::Ok);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(dlg.portType(), int(DlgDevChoose::RS232));
}

// The choice carries the serial values even though USB is selected, so a caller has to look at
// portType first. Parity and stop bits come back as the stored codes 1 and 20, not as the texts
// shown.
void TstDlgDevChoose::choiceReadsTheWidgets()
{
    driver.serialSettings() = SerialSettings{QStringLiteral("ttyS0"), 57600, 1, 20};
    DlgDevChoose dlg(&driver, DlgDevChoose::USB);
    // The second entry is picked, so an answer that took the first device would not pass.
    dlg.findChild<QComboBox *>("cbbUSBDevices")->setCurrentIndex(1);
    const ConnectionChoice c = dlg.choice();
    QCOMPARE(c.portType, 0);
    QCOMPARE(c.usbResource, QStringLiteral("USB0::0x0483::0x7540::B2::INSTR"));
    QCOMPARE(c.serial.port, QStringLiteral("ttyS0"));
    QCOMPARE(c.serial.baudRate, 57600);
    QCOMPARE(c.serial.parity, 1);
    QCOMPARE(c.serial.stopBits, 20);
}

// What the LAN page takes: dotted IPv4 (as before), IPv6 and host names, and how each goes
// into the VISA resource.
void TstDlgDevChoose::lanAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("normalised");
    // The form used inside a resource text. An IPv6 address is put in brackets, since its colons
    // would otherwise mix with the "::" that separates the fields. Brackets already there are not
    // doubled.
    QTest::addColumn<QString>("resourceHost");
    // resourceHost() does not normalise: the zeros are still in the last column, though
    // normalised() drops them.
    QTest::addRow("IPv4 with zeros") << "192.168.001.010" << true << "192.168.1.10"
                                     << "192.168.001.010";
    QTest::addRow("IPv6 loopback") << "::1" << true << "::1"
                                   << "[::1]";
    QTest::addRow("IPv6 bracketed") << "[fe80::1]" << true << "fe80::1"
                                    << "[fe80::1]";
    QTest::addRow("IPv6 with zone") << "fe80::1%eth0" << true << "fe80::1%eth0"
                                    << "[fe80::1%eth0]";
    QTest::addRow("IPv6 full") << "2001:db8:0:0:0:0:2:1" << true << "2001:db8:0:0:0:0:2:1"
                               << "[2001:db8:0:0:0:0:2:1]";
    QTest::addRow("host name") << "meter-3.lab.example" << true << "meter-3.lab.example"
                               << "meter-3.lab.example";
    QTest::addRow("single label") << "localhost" << true << "localhost"
                                  << "localhost";
    // A name's last label may be letters: the name service decides whether it exists.
    QTest::addRow("letter last") << "1.2.3.x" << true << "1.2.3.x"
                                 << "1.2.3.x";
    // Digits alone in the last part do not make a host name, so a wrong IPv4 address such as this
    // is refused instead of being sent to the name service. The row above passes because its last
    // part is a letter.
    QTest::addRow("256") << "256.1.1.1" << false << "256.1.1.1"
                         << "256.1.1.1";
    QTest::addRow("three parts") << "1.2.3" << false << "1.2.3"
                                 << "1.2.3";
    QTest::addRow("underscore") << "meter_3" << false << "meter_3"
                                << "meter_3";
    QTest::addRow("leading hyphen") << "-meter" << false << "-meter"
                                    << "-meter";
    QTest::addRow("space inside") << "meter 3" << false << "meter 3"
                                  << "meter 3";
    QTest::addRow("resource separator") << "a::INSTR::b" << false << "a::INSTR::b"
                                        << "a::INSTR::b";
    // One more than the 63 characters that a label of a host name may have.
    QTest::addRow("label of 64") << QString(64, QLatin1Char('a')) << false
                                 << QString(64, QLatin1Char('a')) << QString(64, QLatin1Char('a'));
    QTest::addRow("empty") << "" << false << ""
                           << "";
}

void TstDlgDevChoose::lanAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, normalised);
    QFETCH(QString, resourceHost);
    // The wider rule of the LAN page. "1.2.3.x" is accepted here as a name, while
    // ConnectionRules::isValidIpAddress() refuses it in the table further up.
    QCOMPARE(ConnectionAddress::isValid(text), valid);
    QCOMPARE(ConnectionAddress::normalised(text), normalised);
    QCOMPARE(ConnectionAddress::resourceHost(text), resourceHost);
}

// The text reaches the edit field through the driver's stored address. On OK the dialog removes
// the spaces around it and the brackets of an IPv6 address, so "[::1]" is kept as "::1".
void TstDlgDevChoose::dialogAcceptsNamesAndIpv6_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addRow("host name, spaces around") << "  meter.lab "
                                              << "meter.lab";
    QTest::addRow("IPv6") << "fe80::2"
                          << "fe80::2";
    QTest::addRow("IPv6 bracketed") << "[::1]"
                                    << "::1";
}

void TstDlgDevChoose::dialogAcceptsNamesAndIpv6()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    driver.setIp(typed);
    DlgDevChoose dlg(&driver, DlgDevChoose::LAN);
    const int result = runModal(dlg, [](QDialog *d) { pressBox(d, QDialogButtonBox::Ok); });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(dlg.choice().ip, kept);
}

void TstDlgDevChoose::serialPortCanBeTyped()
{
    // A port the system does not list, and that is no device here: shown as stored, and a
    // typed one is what the dialog answers.
    driver.serialSettings().port = QStringLiteral("/dev/serial/by-id/usb-meter-if00");
    DlgDevChoose dlg(&driver, DlgDevChoose::RS232);
    auto *ports = dlg.findChild<QComboBox *>(QStringLiteral("cbRS232No"));
    QVERIFY(ports->isEditable());
    QCOMPARE(dlg.choice().serial.port, QStringLiteral("/dev/serial/by-id/usb-meter-if00"));
    // choice() takes the text of the edit field, not the selected entry, and removes the spaces
    // around it.
    ports->setEditText(QStringLiteral(" /dev/ttyACM3 "));
    QCOMPARE(dlg.choice().serial.port, QStringLiteral("/dev/ttyACM3"));
    // Typing does not add to the system's list.
    QCOMPARE(ports->count(), 2);
}

// Opening a serial port raises DTR, which resets some devices: the stored port is looked at
// without being opened.
void TstDlgDevChoose::storedPortIsLookedAtNotOpened()
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
    const QString pts = QString::fromLocal8Bit(name);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    // The watch is added after openpty(), which opens the device itself and would otherwise leave
    // an event behind.
    QVERIFY(::inotify_add_watch(watch, name, IN_OPEN) >= 0);
    QVERIFY(ConnectionRules::isTerminalDevice(pts));
    driver.serialSettings().port = pts;
    {
        // The inner block ends the dialog's life before the events are read, so an open during its
        // construction or destruction would be seen.
        DlgDevChoose dlg(&driver, DlgDevChoose::RS232);
        QCOMPARE(dlg.findChild<QComboBox *>(QStringLiteral("cbRS232No"))->currentText(), pts);
    }
    // Room for many events. With a buffer too small for one event read() would fail with -1 as
    // well, and the check below could not tell that from an empty queue.
    char events[4096];
    // The descriptor is non-blocking, so read() returns -1 at once when no event is waiting. A
    // blocking one would hang the test in the good case.
    const ssize_t got = ::read(watch, events, sizeof events);
    QCOMPARE(got, ssize_t(-1)); // nothing to read: nobody opened the port
    // The watch itself sees an open.
    const int fd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    ::close(fd);
    // Without this counter-check, a watch that reports nothing at all would also pass the test
    // above.
    QVERIFY(::read(watch, events, sizeof events) > 0);
    ::close(watch);
    ::close(slave);
    ::close(master);
}

QTEST_MAIN(TstDlgDevChoose)
#include "tst_dlgdevchoose.moc"
