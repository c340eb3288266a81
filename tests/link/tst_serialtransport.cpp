#include "LineSettings.h"
#include "VISASerial.h"
#include "visa.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The meter's side of a pseudo-terminal pair; the transport opens the other side.
class PtyMeter
{
public:
    PtyMeter()
    {
        char name[128];
        int slave = -1;
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            termios tio;
            ::tcgetattr(master, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(master, TCSANOW, &tio);
            path = QString::fromLocal8Bit(name);
            // Keep the slave open so the terminal does not hang up between opens.
            keepSlave = slave;
        }
    }
    ~PtyMeter()
    {
        if (keepSlave >= 0)
            ::close(keepSlave);
        if (master >= 0)
            ::close(master);
    }
    void send(const QByteArray &bytes)
    {
        QCOMPARE(::write(master, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    }
    // Sends and waits until the kernel has passed the bytes on to the transport's side.
    void sendAndWaitArrived(const QByteArray &bytes)
    {
        send(bytes);
        int queued = 0;
        for (int i = 0; i < 100000 && queued < bytes.size(); ++i) {
            ::ioctl(keepSlave, FIONREAD, &queued);
            if (queued < bytes.size())
                std::this_thread::yield();
        }
        QCOMPARE(queued, bytes.size());
    }
    QByteArray receiveLine()
    {
        QByteArray got;
        while (!got.endsWith('\n')) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 5000) != 1)
                break;
            char c;
            if (::read(master, &c, 1) != 1)
                break;
            got.append(c);
        }
        return got;
    }

    int master = -1;
    int keepSlave = -1;
    QString path;
};

SerialSettings settingsFor(const QString &port)
{
    SerialSettings s;
    s.port = port;
    s.baudRate = 9600;
    s.parity = 0;
    s.stopBits = 10;
    return s;
}

} // namespace

// The RS232 transport over a real pseudo-terminal: resource names, states and signals,
// replies, oversized replies and reopening.
class TestSerialTransport : public QObject
{
    Q_OBJECT

private slots:
    void resourceName_data();
    void resourceName();
    void openWriteReadClose();
    void oversizedReplyIsDroppedWhole();
    void droppingAnEndlessReplyStaysWithinOneTimeout();
    void readWithoutSessionFails();
    void reopenAfterFailedOpen();
    void lineSettingsReachTheTerminal_data();
    void lineSettingsReachTheTerminal();
    void refusedSettingFailsTheOpen_data();
    void refusedSettingFailsTheOpen();
    void drippingPeerCannotStretchARead();
    void lateReplyCostsAtMostOneAnswer();
};

void TestSerialTransport::resourceName_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("resource");
    QTest::addRow("COM1") << "COM1"
                          << "ASRL1::INSTR";
    QTest::addRow("COM10") << "COM10"
                           << "ASRL10::INSTR";
    QTest::addRow("port name") << "ttyUSB0"
                               << "ASRL/dev/ttyUSB0::INSTR";
    QTest::addRow("system location") << "/dev/ttyACM1"
                                     << "ASRL/dev/ttyACM1::INSTR";
    QTest::addRow("pseudo-terminal") << "/dev/pts/7"
                                     << "ASRL/dev/pts/7::INSTR";
}

void TestSerialTransport::resourceName()
{
    QFETCH(QString, port);
    QFETCH(QString, resource);
    QCOMPARE(VISASerial::resourceName(port), resource);
}

void TestSerialTransport::openWriteReadClose()
{
    PtyMeter meter;
    QVERIFY(!meter.path.isEmpty());
    QStringList events; // outlives the transport, whose destruction may still signal
    VISASerial serial(settingsFor(meter.path));
    connect(&serial, &SerialDev::opened, [&] { events << "opened"; });
    connect(&serial, &SerialDev::closed, [&] { events << "closed"; });
    QSignalSpy reads(&serial, &SerialDev::read);

    QVERIFY(serial.open());
    QVERIFY(serial.isOpen());
    QCOMPARE(events, QStringList{"opened"});
    QVERIFY(!serial.open()); // already open: nothing happens
    QCOMPARE(events, QStringList{"opened"});

    QCOMPARE(serial.write("CONF?\n"), 6);
    QCOMPARE(meter.receiveLine(), QByteArray("CONF?\n"));
    meter.send("\"VOLT +1.000000E+01,+1.000000E-06\"\n");
    QVERIFY(serial.readData());
    QCOMPARE(reads.count(), 1);
    // The bytes exactly as they came, terminator included.
    QCOMPARE(reads.at(0).at(0).toByteArray(), QByteArray("\"VOLT +1.000000E+01,+1.000000E-06\"\n"));

    // Invoked by name, as the meta-object offers it.
    int written = 0;
    QVERIFY(QMetaObject::invokeMethod(&serial, "write", Qt::DirectConnection,
                                      Q_RETURN_ARG(int, written), Q_ARG(QByteArray, "READ?\n")));
    QCOMPARE(written, 6);
    QCOMPARE(meter.receiveLine(), QByteArray("READ?\n"));

    serial.close();
    QVERIFY(!serial.isOpen());
    QCOMPARE(events, (QStringList{"opened", "closed"}));
    serial.close();
    QCOMPARE(events, (QStringList{"opened", "closed"}));
    QCOMPARE(serial.write("READ?\n"), -1);

    // And again after closing.
    QVERIFY(serial.open());
    QCOMPARE(events, (QStringList{"opened", "closed", "opened"}));
}

void TestSerialTransport::oversizedReplyIsDroppedWhole()
{
    PtyMeter meter;
    VISASerial serial(settingsFor(meter.path));
    QSignalSpy reads(&serial, &SerialDev::read);
    QVERIFY(serial.open());
    meter.send(QByteArray(300, '7') + "\n+1.5E+00\n");
    QVERIFY(!serial.readData());
    QCOMPARE(reads.count(), 0);
    // The next read brings the next reply, not the tail of the dropped one.
    QVERIFY(serial.readData());
    QCOMPARE(reads.count(), 1);
    QCOMPARE(reads.at(0).at(0).toByteArray(), QByteArray("+1.5E+00\n"));

    // Exactly 255 bytes with the line feed as the last one is a whole reply.
    const QByteArray full = QByteArray(254, '1') + "\n";
    meter.send(full);
    QVERIFY(serial.readData());
    QCOMPARE(reads.at(1).at(0).toByteArray(), full);
}

void TestSerialTransport::droppingAnEndlessReplyStaysWithinOneTimeout()
{
    // A slow meter fills the 255 bytes only after three seconds and never ends the reply.
    // Dropping the rest shares the 8000 ms I/O time-out with that first read: readData does
    // not wait another whole time-out on top of it.
    PtyMeter meter;
    VISASerial serial(settingsFor(meter.path));
    QSignalSpy reads(&serial, &SerialDev::read);
    QVERIFY(serial.open());
    const int master = meter.master;
    std::thread slowMeter([master] {
        const QByteArray first(200, '7');
        const QByteArray second(100, '8');
        ssize_t n = ::write(master, first.constData(), size_t(first.size()));
        std::this_thread::sleep_for(std::chrono::seconds(3));
        n = ::write(master, second.constData(), size_t(second.size()));
        (void)n;
    });
    QElapsedTimer clock;
    clock.start();
    const bool delivered = serial.readData();
    const qint64 waited = clock.elapsed();
    slowMeter.join();
    QVERIFY(!delivered);
    QCOMPARE(reads.count(), 0);
    QVERIFY2(waited >= 7500 && waited < 9500, qPrintable(QString::number(waited)));
}

void TestSerialTransport::readWithoutSessionFails()
{
    VISASerial serial(settingsFor(QStringLiteral("COM1")));
    QSignalSpy reads(&serial, &SerialDev::read);
    QVERIFY(!serial.readData());
    QCOMPARE(serial.write("X\n"), -1);
    QCOMPARE(reads.count(), 0);
}

void TestSerialTransport::reopenAfterFailedOpen()
{
    PtyMeter meter;
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("meter"));
    VISASerial serial(settingsFor(link));
    QSignalSpy opened(&serial, &SerialDev::opened);
    QSignalSpy closed(&serial, &SerialDev::closed);
    QVERIFY(!serial.open()); // nothing there yet
    QVERIFY(!serial.isOpen());
    QCOMPARE(opened.count(), 0);
    QCOMPARE(closed.count(), 0);
    QVERIFY(QFile::link(meter.path, link));
    QVERIFY(serial.open());
    QCOMPARE(opened.count(), 1);
}

void TestSerialTransport::lineSettingsReachTheTerminal_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");

    // Every rate the connection dialog offers, with every parity and stop-bits code.
    const int rates[] = {9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
    for (int baud : rates)
        for (int parity : {0, 1, 2})
            for (int stopBits : {10, 15, 20})
                QTest::addRow("%d baud, parity %d, stop bits %d", baud, parity, stopBits)
                    << baud << parity << stopBits;
}

void TestSerialTransport::lineSettingsReachTheTerminal()
{
    QFETCH(int, baud);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    PtyMeter meter;
    QVERIFY(!meter.path.isEmpty());
    SerialSettings settings = settingsFor(meter.path);
    settings.baudRate = baud;
    settings.parity = parity;
    settings.stopBits = stopBits;
    VISASerial serial(settings);
    QVERIFY2(serial.open(), qPrintable(serial.errorString()));
    QVERIFY(serial.errorString().isEmpty());

    // What the terminal holds, read from the meter's side.
    LineSettings line;
    QVERIFY(readLineSettings(meter.master, &line));
    QCOMPARE(line.outSpeed, unsigned(baud));
    QCOMPARE(line.inSpeed, unsigned(baud));
    QCOMPARE(line.dataBits, 8);
    QCOMPARE(line.parityOdd, parity == 1);
    if (ptyKeepsParity())
        QCOMPARE(line.parityOn, parity != 0);
    // The line discipline knows one or two stop bits; one and a half goes out as two.
    QCOMPARE(line.twoStopBits, stopBits != 10);
}

void TestSerialTransport::refusedSettingFailsTheOpen_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<QString>("reason");
    QTest::addRow("no speed") << 0 << 0 << 10 << "0 baud";
    QTest::addRow("negative speed") << -9600 << 0 << 10 << "-9600 baud";
    QTest::addRow("unknown parity") << 9600 << 7 << 10 << "parity code 7";
    QTest::addRow("unknown stop bits") << 9600 << 0 << 12 << "stop bits code 12";
}

void TestSerialTransport::refusedSettingFailsTheOpen()
{
    QFETCH(int, baud);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    QFETCH(QString, reason);
    PtyMeter meter;
    SerialSettings settings = settingsFor(meter.path);
    settings.baudRate = baud;
    settings.parity = parity;
    settings.stopBits = stopBits;
    VISASerial serial(settings);
    QSignalSpy opened(&serial, &SerialDev::opened);
    QVERIFY(!serial.open());
    QVERIFY(!serial.isOpen());
    QCOMPARE(opened.count(), 0);
    QCOMPARE(serial.write("READ?\n"), -1); // no session left behind
    QVERIFY2(serial.errorString().contains(meter.path) && serial.errorString().contains(reason),
             qPrintable(serial.errorString()));
}

void TestSerialTransport::lateReplyCostsAtMostOneAnswer()
{
    // The meter answers a query after the read gave up. Whatever has come by the next command
    // is dropped; a reply later still is read as the next answer (a serial line cannot tell),
    // but the real answer to that command is dropped before the one after it: the
    // conversation is back in step instead of one reply behind for good.
    PtyMeter meter;
    VISASerial serial(settingsFor(meter.path));
    QSignalSpy reads(&serial, &SerialDev::read);
    serial.setIoTimeout(200);
    QVERIFY(serial.open());
    auto ask = [&](const QByteArray &command) {
        QCOMPARE(serial.write(command), command.size());
        QCOMPARE(meter.receiveLine(), command);
    };
    auto lastReply = [&] { return reads.isEmpty() ? QByteArray() : reads.last().at(0).toByteArray(); };

    ask("CONF?\n");
    QVERIFY(!serial.readData());
    meter.sendAndWaitArrived("\"VOLT +1.0E+00\"\n"); // late, before the next command
    ask("READ?\n");
    meter.send("+1.0E+00\n");
    QVERIFY(serial.readData());
    QCOMPARE(lastReply(), QByteArray("+1.0E+00\n"));

    ask("CONF?\n");
    QVERIFY(!serial.readData());
    ask("READ?\n");
    meter.send("\"VOLT +1.0E+00\"\n"); // late, after the next command
    QVERIFY(serial.readData());
    QCOMPARE(lastReply(), QByteArray("\"VOLT +1.0E+00\"\n"));
    meter.sendAndWaitArrived("+2.0E+00\n"); // the answer to that READ?
    ask("READ?\n");
    meter.send("+3.0E+00\n");
    QVERIFY(serial.readData());
    QCOMPARE(lastReply(), QByteArray("+3.0E+00\n"));
}

void TestSerialTransport::drippingPeerCannotStretchARead()
{
    // A peer that sends a byte every 20 ms and never ends the line: each byte comes well
    // within the time-out, but the read as a whole must still end when its time-out is up,
    // long before the peer stops.
    PtyMeter meter;
    ViSession rm = 0;
    ViSession vi = 0;
    QCOMPARE(viOpenDefaultRM(&rm), VI_SUCCESS);
    const QByteArray resource = VISASerial::resourceName(meter.path).toLatin1();
    QCOMPARE(viOpen(rm, resource.constData(), VI_NULL, 2000, &vi), VI_SUCCESS);
    QCOMPARE(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);

    constexpr int dripBytes = 200; // 4 s of dripping
    std::atomic<int> sent{0};
    std::atomic<bool> stop{false};
    const int master = meter.master;
    std::thread peer([&] {
        for (int i = 0; i < dripBytes && !stop; ++i) {
            if (::write(master, "x", 1) == 1)
                ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    ViByte buffer[256];
    ViUInt32 got = 0;
    const ViStatus status = viRead(vi, buffer, 255, &got);
    const int sentAtReturn = sent;
    stop = true;
    peer.join();
    viClose(rm);

    QCOMPARE(status, VI_ERROR_TMO);
    QVERIFY2(sentAtReturn < dripBytes, "the read lasted as long as the peer kept sending");
    QVERIFY(got > 0); // what came of the unfinished line is handed over
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(buffer), int(got)),
             QByteArray(int(got), 'x'));
}

QTEST_GUILESS_MAIN(TestSerialTransport)
#include "tst_serialtransport.moc"
