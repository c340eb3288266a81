/*
 * Drives VISAUSB through listing, opening, reading and hot-plug against an in-memory backend, and
 * checks return values, signals and what the backend logged. A test adds meters and queues replies
 * on the backend that init() installs for the USB interface type. Meters added before the VISAUSB
 * is made are listed without a refresh(); later ones are seen through refresh() or an event. The
 * hot-plug tests call the notification object directly and need no event from the system.
 */
#include "FakeBackend.h"
#include "USBNotification.h"
#include "VISAUSB.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString meterA = QStringLiteral("USB0::0x0483::0x7540::ZL0001::INSTR");
const QString meterB = QStringLiteral("USB0::0x0483::0x7540::ZL0002::INSTR");
// The Windows device name of the meter that meterA names: same vendor, product and serial number.
// The hot-plug tests pass it in place of a system event.
const QString meterName
    = QStringLiteral("\\\\?\\USB#VID_0483&PID_7540#ZL0001#{A5DCBF10-6530-11D2-901F-00C04FB951ED}");

// Records the hot-plug signals of a VISAUSB in the order they come.
struct SignalLog
{
    // The connections have no receiver object and last as long as the VISAUSB does, while the
    // lambdas write into this log. The log must therefore stay alive, and stay where it is, for as
    // long as signals can come.
    explicit SignalLog(VISAUSB *usb)
    {
        QObject::connect(usb, &VISAUSB::usbRefreshed,
                         [this](int n) { events << QStringLiteral("usbRefreshed(%1)").arg(n); });
        QObject::connect(usb, &VISAUSB::usbRemoved,
                         [this] { events << QStringLiteral("usbRemoved"); });
        QObject::connect(usb, &VISAUSB::usbArrival,
                         [this] { events << QStringLiteral("usbArrival"); });
    }
    QStringList events;
};

} // namespace

Q_DECLARE_METATYPE(FakeBackend::Reply)

// The USB transport without hardware: a scripted USB backend stands in for usbtmc behind
// the same VISA functions.
class TestUsbTransport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void noInstrument();
    void enumerateChooseOpen();
    void refreshWhileOpenKeepsList();
    void readsWholeRepliesOnly();
    void overdueReplyIsClearedBeforeNextCommand_data();
    void overdueReplyIsClearedBeforeNextCommand();
    void findUsbInstrumentsLeavesOutSilentOnes();
    void hotPlugSignalOrder();
    void udevArrivalFindsTheMeter();
    void removalWhileOpenReportsOldCount();
    void receiverMayDeferDeletion();

private:
    std::shared_ptr<FakeBackend> fake;
    std::unique_ptr<ScopedBackend> scoped;
};

// Qt Test calls this before each test function and each row of its data, so replies, sessions and
// logs of one case never reach the next.
void TestUsbTransport::init()
{
    fake = std::make_shared<FakeBackend>();
    scoped.reset(new ScopedBackend(zvisa::InterfaceType::Usb, fake));
}

// The scope ends first, while the backend it was given is still held here.
void TestUsbTransport::cleanup()
{
    scoped.reset();
    fake.reset();
}

void TestUsbTransport::noInstrument()
{
    VISAUSB usb;
    QVERIFY(!usb.refresh());
    QVERIFY(usb.devices().isEmpty());
    QCOMPARE(usb.current(), nullptr);
    QSignalSpy opened(&usb, &SerialDev::opened);
    QVERIFY(!usb.open());
    QCOMPARE(opened.count(), 0);
    QVERIFY(findUsbInstruments().isEmpty());
}

void TestUsbTransport::enumerateChooseOpen()
{
    fake->add(meterA);
    auto second = fake->add(meterB);
    VISAUSB usb;
    const QList<UsbDevice *> devices = usb.devices();
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices.at(0)->resource, meterA);
    QCOMPARE(devices.at(1)->resource, meterB);
    QCOMPARE(usb.current(), devices.at(0));

    // The first device is current by default. Choosing the second makes the checks below tell
    // whether open() follows the choice, since the command must turn up at the second meter.
    usb.setCurrentDevice(devices.at(1));
    QSignalSpy opened(&usb, &SerialDev::opened);
    QVERIFY(usb.open());
    QCOMPARE(opened.count(), 1);
    // Two different time-outs, in milliseconds: 5000 for opening the session and 8000, the one
    // attribute set, for the reads and writes on it.
    QCOMPARE(fake->lastOpenTimeout, 5000u);
    QCOMPARE(fake->attributeLog.size(), size_t(1));
    QCOMPARE(fake->attributeLog.at(0).first, ViAttr(VI_ATTR_TMO_VALUE));
    QCOMPARE(fake->attributeLog.at(0).second, ViAttrState(8000));
    QCOMPARE(usb.write("*IDN?\n"), 6);
    QCOMPARE(fake->written(second), QByteArray("*IDN?\n"));
    QCOMPARE(fake->liveSessions(second), 1);
    usb.close();
    QCOMPARE(fake->liveSessions(second), 0);
}

void TestUsbTransport::refreshWhileOpenKeepsList()
{
    fake->add(meterA);
    VISAUSB usb;
    UsbDevice *current = usb.current();
    QVERIFY(usb.open());
    fake->add(meterB);
    // The backend now lists two meters, but refresh() returns false and the list stays at one
    // until the session is closed.
    QVERIFY(!usb.refresh());
    QCOMPARE(usb.current(), current);
    QCOMPARE(usb.devices().size(), 1);
    usb.close();
    QVERIFY(usb.refresh());
    QCOMPARE(usb.devices().size(), 2);
}

void TestUsbTransport::readsWholeRepliesOnly()
{
    auto meter = fake->add(meterA);
    VISAUSB usb;
    QSignalSpy reads(&usb, &SerialDev::read);
    QVERIFY(!usb.readData()); // not open: no VISA call, no signal
    QVERIFY(usb.open());

    fake->queueReply(meter, VI_SUCCESS, "+9.9E+37\n");
    QVERIFY(usb.readData());
    QCOMPARE(reads.count(), 1);
    QCOMPARE(reads.at(0).at(0).toByteArray(), QByteArray("+9.9E+37\n"));

    // 255 bytes without the end of the message, then its tail: neither is delivered.
    fake->queueReply(meter, VI_SUCCESS_MAX_CNT, QByteArray(255, 'x'));
    fake->queueReply(meter, VI_SUCCESS, "tail\n");
    fake->queueReply(meter, VI_SUCCESS, "+1.0E+00\n");
    // This one call takes both the 255-byte piece and the tail off the queue and returns false. If
    // it left the tail there, the next call would deliver it as a reply of its own.
    QVERIFY(!usb.readData());
    QCOMPARE(reads.count(), 1);
    QVERIFY(usb.readData());
    QCOMPARE(reads.at(1).at(0).toByteArray(), QByteArray("+1.0E+00\n"));

    // A time-out, a termination-character warning and an empty message are all failures.
    QVERIFY(!usb.readData());
    fake->queueReply(meter, VI_SUCCESS_TERM_CHAR, "x\n");
    QVERIFY(!usb.readData());
    fake->queueReply(meter, VI_SUCCESS, QByteArray());
    QVERIFY(!usb.readData());
    QCOMPARE(reads.count(), 2);
}

void TestUsbTransport::overdueReplyIsClearedBeforeNextCommand_data()
{
    QTest::addColumn<QList<FakeBackend::Reply>>("answer");
    QTest::addColumn<bool>("clears");
    using R = FakeBackend::Reply;
    // The rows that clear are those whose read timed out with the end of the message outstanding.
    // A reply read to its end needs no clear, even when it was too long to deliver, and a lost
    // link is not a time-out.
    QTest::addRow("nothing within the time-out") << QList<R>{} << true;
    QTest::addRow("part of the reply, then the time-out")
        << QList<R>{{VI_ERROR_TMO, "+1.0"}} << true;
    QTest::addRow("oversized reply whose tail never came")
        << QList<R>{{VI_SUCCESS_MAX_CNT, QByteArray(255, 'x')}} << true;
    QTest::addRow("answered") << QList<R>{{VI_SUCCESS, "+1.0E+00\n"}} << false;
    QTest::addRow("oversized reply dropped whole")
        << QList<R>{{VI_SUCCESS_MAX_CNT, QByteArray(255, 'x')}, {VI_SUCCESS, "tail\n"}} << false;
    QTest::addRow("link lost") << QList<R>{{VI_ERROR_CONN_LOST, {}}} << false;
}

void TestUsbTransport::overdueReplyIsClearedBeforeNextCommand()
{
    // A reply that comes after its read gave up would otherwise be read as the answer to the
    // next command: the meter is cleared first, so it never sends it.
    QFETCH(QList<FakeBackend::Reply>, answer);
    QFETCH(bool, clears);
    auto meter = fake->add(meterA);
    VISAUSB usb;
    QSignalSpy reads(&usb, &SerialDev::read);
    QVERIFY(usb.open());
    QCOMPARE(usb.write("READ?\n"), 6);
    for (const FakeBackend::Reply &r : answer)
        fake->queueReply(meter, r.status, r.bytes);
    usb.readData();
    const int readsBefore = reads.count();
    fake->queueReply(meter, VI_SUCCESS, "+2.0E+00\n"); // the overdue reply, late
    QCOMPARE(usb.write("CONF?\n"), 6);
    fake->queueReply(meter, VI_SUCCESS, "\"VOLT +2.0E+00\"\n");
    QVERIFY(usb.readData());
    QCOMPARE(usb.write("READ?\n"), 6);
    // The backend logs a clear in line with the commands. It comes once, before CONF?; the second
    // READ? has none because the reply to CONF? was read whole.
    const QByteArray expected = clears ? "READ?\n<clear>CONF?\nREAD?\n" : "READ?\nCONF?\nREAD?\n";
    QCOMPARE(fake->written(meter), expected);
    // Without a clear the extra reply is still first in the queue and is what readData() gets, so
    // the text is checked for the clearing rows alone.
    if (clears)
        QCOMPARE(reads.last().at(0).toByteArray(), QByteArray("\"VOLT +2.0E+00\"\n"));
    QCOMPARE(reads.count(), readsBefore + 1);
}

void TestUsbTransport::findUsbInstrumentsLeavesOutSilentOnes()
{
    fake->add(meterA, false);
    fake->add(meterB);
    fake->add(QStringLiteral("USB0::0x0483::0x7540::ZL0003::INSTR"));
    QCOMPARE(findUsbInstruments(),
             (QStringList{meterB, QStringLiteral("USB0::0x0483::0x7540::ZL0003::INSTR")}));
    // The search opens with 2000 ms, less than the 5000 ms of VISAUSB::open().
    QCOMPARE(fake->lastOpenTimeout, 2000u);
}

void TestUsbTransport::hotPlugSignalOrder()
{
    VISAUSB usb;
    SignalLog log(&usb);
    fake->add(meterA);
    QVERIFY(usb.notification()->deviceEvent(true, meterName));
    QCOMPARE(log.events, (QStringList{"usbArrival", "usbRefreshed(1)"}));
    QCOMPARE(usb.devices().size(), 1);

    log.events.clear();
    // The backend has to be empty before the removal event, because the refresh counts the devices
    // during that event.
    fake->clear();
    QVERIFY(usb.notification()->deviceEvent(false, meterName));
    QCOMPARE(log.events, (QStringList{"usbRemoved", "usbRefreshed(0)"}));
    QVERIFY(usb.devices().isEmpty());

    // Somebody else's device: nothing.
    log.events.clear();
    QVERIFY(
        !usb.notification()->deviceEvent(true, QStringLiteral("\\\\?\\USB#VID_0781&PID_5567#1#x")));
    QVERIFY(log.events.isEmpty());
}

void TestUsbTransport::udevArrivalFindsTheMeter()
{
    // Through udev: the device comes first, its usbtmc node (which VISA lists and a user may
    // open) a little later. The arrival and its refresh wait for the node, so the refresh
    // finds the meter and the main window's reconnection can open it.
    VISAUSB usb;
    SignalLog log(&usb);
    const QString device = QStringLiteral("/devices/pci0000:00/0000:00:14.0/usb1/1-3");
    // PRODUCT gives vendor and product in hex without leading zeros: 483/7540 is the 0x0483 and
    // 0x7540 of meterA.
    QMap<QString, QString> deviceAdd{{"ACTION", "add"},           {"SUBSYSTEM", "usb"},
                                     {"DEVTYPE", "usb_device"},   {"DEVPATH", device},
                                     {"PRODUCT", "483/7540/200"}, {"ID_SERIAL_SHORT", "ZL0001"}};
    QVERIFY(usb.notification()->udevEvent(deviceAdd));
    QVERIFY(log.events.isEmpty());

    fake->add(meterA);
    // This event has no vendor, product or serial number; what it shares with the first is its
    // DEVPATH, which begins with the path of the device.
    QMap<QString, QString> nodeAdd{{"ACTION", "add"},
                                   {"SUBSYSTEM", "usbmisc"},
                                   {"DEVPATH", device + "/1-3:1.0/usbmisc/usbtmc0"},
                                   {"DEVNAME", "/dev/usbtmc0"}};
    QVERIFY(usb.notification()->udevEvent(nodeAdd));
    QCOMPARE(log.events, (QStringList{"usbArrival", "usbRefreshed(1)"}));
    QVERIFY(usb.open());
}

void TestUsbTransport::removalWhileOpenReportsOldCount()
{
    fake->add(meterA);
    fake->add(meterB);
    VISAUSB usb;
    QVERIFY(usb.open());
    // Attached after open(). The open session blocks a new listing, so the refresh reports the two
    // devices of the old list although the backend has none.
    SignalLog log(&usb);
    fake->clear();
    usb.notification()->deviceEvent(false, meterName);
    QCOMPARE(log.events, (QStringList{"usbRemoved", "usbRefreshed(2)"}));
}

void TestUsbTransport::receiverMayDeferDeletion()
{
    fake->add(meterA);
    QPointer<VISAUSB> usb = new VISAUSB;
    SignalLog log(usb);
    QSignalSpy destroyed(usb.data(), &QObject::destroyed);
    // As the main window does on a re-plug: replace the transport, delete the old one later.
    connect(usb.data(), &VISAUSB::usbArrival, usb.data(), [&] { usb->deleteLater(); });
    usb->notification()->deviceEvent(true, meterName);
    QCOMPARE(log.events, (QStringList{"usbArrival", "usbRefreshed(1)"}));
    QVERIFY(usb);
    // deleteLater() acts once an event loop runs, and wait() runs one. Until then the object must
    // live, as usbRefreshed is still to be emitted after the slot for usbArrival returns.
    QVERIFY(destroyed.wait(2000));
    QVERIFY(!usb);

    // A receiver that breaks the rule and deletes at once must not bring us down.
    QPointer<VISAUSB> rude = new VISAUSB;
    connect(rude.data(), &VISAUSB::usbRemoved, rude.data(), [&] { delete rude.data(); });
    // usbRemoved is the first signal of a removal, so the object is deleted while this call is
    // still at work, with the refresh yet to come.
    rude->notification()->deviceEvent(false, meterName);
    QVERIFY(!rude);
}

QTEST_MAIN(TestUsbTransport)
#include "tst_usbtransport.moc"
