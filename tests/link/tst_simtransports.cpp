#include "PrivateNetwork.h"
#include "SimProcess.h"
#include "VISALan.h"
#include "VISASerial.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

SerialDev *makeTransport(const QString &kind, const SimProcess &sim)
{
    if (kind == QLatin1String("lan"))
        return new VISALan(QStringLiteral("127.0.0.1"));
    SerialSettings s;
    s.port = sim.pty();
    s.baudRate = 9600;
    s.parity = 0;
    s.stopBits = 10;
    return new VISASerial(s);
}

} // namespace

// The LAN transport (VXI-11 through the portmapper on port 111) and the serial transport
// (the simulator's pseudo-terminal) against the simulated meter.
class TestSimTransports : public QObject
{
    Q_OBJECT

private slots:
    void openQueryCloseReopen_data();
    void openQueryCloseReopen();
    void silentMeterTimesOut_data();
    void silentMeterTimesOut();
    void lanOpenFailsWithoutMeterThenSucceeds();
    void droppedLinkFailsWritesWithoutEndingTheProgram();
    void vxi11ReplyInPieces();
};

void TestSimTransports::openQueryCloseReopen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("lan") << "lan";
    QTest::addRow("serial") << "serial";
}

void TestSimTransports::openQueryCloseReopen()
{
    QFETCH(QString, kind);
    SimProcess sim;
    QVERIFY2(sim.startWithPty(), "zerlin-sim did not get ready");
    QStringList events;
    std::unique_ptr<SerialDev> dev(makeTransport(kind, sim));
    connect(dev.get(), &SerialDev::opened, [&] { events << "opened"; });
    connect(dev.get(), &SerialDev::closed, [&] { events << "closed"; });
    QSignalSpy reads(dev.get(), &SerialDev::read);

    for (int round = 0; round < 2; ++round) {
        QVERIFY(dev->open());
        QVERIFY(!dev->open());
        QCOMPARE(dev->write("CONF?\n"), 6);
        QVERIFY(dev->readData());
        QCOMPARE(reads.count(), 2 * round + 1);
        const QByteArray conf = reads.last().at(0).toByteArray();
        QVERIFY2(conf.startsWith("VOLT:DC") && conf.endsWith('\n'), conf.constData());
        QCOMPARE(dev->write("READ?\n"), 6);
        QVERIFY(dev->readData());
        bool ok = false;
        reads.last().at(0).toByteArray().trimmed().toDouble(&ok);
        QVERIFY(ok);
        dev->close();
        QVERIFY(!dev->isOpen());
    }
    QCOMPARE(events, (QStringList{"opened", "closed", "opened", "closed"}));
}

void TestSimTransports::silentMeterTimesOut_data()
{
    openQueryCloseReopen_data();
}

void TestSimTransports::silentMeterTimesOut()
{
    QFETCH(QString, kind);
    SimProcess sim;
    QVERIFY(sim.startWithPty({"--stop-after", "1"}));
    std::unique_ptr<SerialDev> dev(makeTransport(kind, sim));
    QSignalSpy reads(dev.get(), &SerialDev::read);
    QVERIFY(dev->open());
    QCOMPARE(dev->write("*IDN?\n"), 6);
    QVERIFY(dev->readData());
    QCOMPARE(dev->write("READ?\n"), 6);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!dev->readData());
    const qint64 waited = clock.elapsed();
    QCOMPARE(reads.count(), 1);
    // The read gives up at the 8000 ms I/O time-out (plus the RPC margin on the LAN).
    QVERIFY2(waited >= 7500 && waited < 11000, qPrintable(QString::number(waited)));
    QVERIFY(dev->isOpen()); // the transport does not close itself
    dev->close();
}

void TestSimTransports::lanOpenFailsWithoutMeterThenSucceeds()
{
    VISALan lan(QStringLiteral("127.0.0.1"));
    QSignalSpy opened(&lan, &SerialDev::opened);
    QSignalSpy closed(&lan, &SerialDev::closed);
    {
        SimProcess down;
        QVERIFY(down.startWithPty());
        down.stop();
    }
    QVERIFY(!lan.open());
    QVERIFY(!lan.isOpen());
    QCOMPARE(opened.count(), 0);
    QCOMPARE(closed.count(), 0);

    SimProcess sim;
    QVERIFY(sim.startWithPty());
    QVERIFY(lan.open());
    QCOMPARE(opened.count(), 1);
}

void TestSimTransports::droppedLinkFailsWritesWithoutEndingTheProgram()
{
    // The meter drops the VXI-11 connection after one command. Writes on the dead link fail
    // (-1); none may raise SIGPIPE, which would end the whole program.
    SimProcess sim;
    QVERIFY(sim.startWithPty({"--drop-after", "1"}));
    VISALan lan(QStringLiteral("127.0.0.1"));
    QVERIFY(lan.open());
    QCOMPARE(lan.write("*IDN?\n"), 6);
    lan.readData();
    QList<int> written;
    for (int i = 0; i < 4; ++i)
        written << lan.write("*CLS\n");
    QCOMPARE(written.mid(1), (QList<int>{-1, -1, -1}));
    QVERIFY(!lan.readData());
    QVERIFY(lan.isOpen()); // closing is the driver's decision
    lan.close();
}

void TestSimTransports::vxi11ReplyInPieces()
{
    // Straight through the VISA functions: a count smaller than the reply ends each read at
    // the count (VI_SUCCESS_MAX_CNT) until the piece with the message end (VI_SUCCESS).
    SimProcess sim;
    QVERIFY(sim.startWithPty());
    ViSession rm = 0;
    ViSession vi = 0;
    QCOMPARE(viOpenDefaultRM(&rm), ViStatus(VI_SUCCESS));
    QCOMPARE(viOpen(rm, "TCPIP0::127.0.0.1::inst0::INSTR", VI_NULL, 5000, &vi), ViStatus(VI_SUCCESS));
    QCOMPARE(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 2000), ViStatus(VI_SUCCESS));
    const char idn[] = "*IDN?\n";
    ViUInt32 n = 0;
    QCOMPARE(viWrite(vi, reinterpret_cast<ViConstBuf>(idn), 6, &n), ViStatus(VI_SUCCESS));
    QCOMPARE(n, 6u);
    QByteArray reply;
    ViStatus status = VI_SUCCESS_MAX_CNT;
    int pieces = 0;
    while (status == VI_SUCCESS_MAX_CNT && pieces < 100) {
        ViByte buf[8];
        status = viRead(vi, buf, 5, &n);
        QVERIFY(n <= 5);
        reply.append(reinterpret_cast<const char *>(buf), int(n));
        ++pieces;
    }
    QCOMPARE(status, ViStatus(VI_SUCCESS));
    QVERIFY(pieces > 1);
    QVERIFY2(reply.startsWith("ZERLIN,") && reply.endsWith('\n'), reply.constData());

    // Nothing asked, nothing to read: the read ends at its time-out, not later.
    QCOMPARE(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 300), ViStatus(VI_SUCCESS));
    QElapsedTimer clock;
    clock.start();
    ViByte buf[8];
    QCOMPARE(viRead(vi, buf, 5, &n), VI_ERROR_TMO);
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(viClose(rm), ViStatus(VI_SUCCESS));
}

int main(int argc, char *argv[])
{
    // Port 111 of the machine may belong to another portmapper (a demo's simulator, rpcbind):
    // a network of our own keeps the clients here talking to the simulator started here.
    enterPrivateNetwork();
    QCoreApplication app(argc, argv);
    TestSimTransports test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_simtransports.moc"
