#include "VISASerial.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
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
};

void TestSerialTransport::resourceName_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("resource");
    QTest::addRow("COM1") << "COM1" << "ASRL1::INSTR";
    QTest::addRow("COM10") << "COM10" << "ASRL10::INSTR";
    QTest::addRow("port name") << "ttyUSB0" << "ASRL/dev/ttyUSB0::INSTR";
    QTest::addRow("system location") << "/dev/ttyACM1" << "ASRL/dev/ttyACM1::INSTR";
    QTest::addRow("pseudo-terminal") << "/dev/pts/7" << "ASRL/dev/pts/7::INSTR";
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

QTEST_GUILESS_MAIN(TestSerialTransport)
#include "tst_serialtransport.moc"
