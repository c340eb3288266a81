#include "HostilePeer.h"
#include "PrivateNetwork.h"
#include "TestSupport.h"
#include "VISALan.h"
#include "VisaBackend.h"
#include "Zerlin.h"
#include "visa.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(HostilePeer::Stage)
Q_DECLARE_METATYPE(HostilePeer::Fault)

namespace {

using Stage = HostilePeer::Stage;
using Fault = HostilePeer::Fault;

// The I/O and open time-out of the sessions here; every call must end within it, plus the
// second a VXI-11 call waits for the instrument's own time-out reply, plus slack for a slow
// machine. Dripping any reply used here takes far longer than this bound.
constexpr ViUInt32 timeoutMs = 1000;
constexpr qint64 callBoundMs = timeoutMs + 1000 + 4000;
// Memory that a refused reply may cost at most; the flooding faults offer 256 MB.
constexpr long memoryBoundKb = 64 * 1024;

const char *faultName(Fault f)
{
    switch (f) {
    case Fault::HugeLength: return "huge length";
    case Fault::HugeRecord: return "huge record";
    case Fault::Drip: return "drip";
    case Fault::DripForever: return "drip for ever";
    case Fault::Endless: return "endless";
    case Fault::Garbage: return "garbage";
    case Fault::CloseMidReply: return "close mid-reply";
    case Fault::WrongXid: return "wrong xid";
    }
    return "?";
}

const Fault allFaults[] = {Fault::HugeLength, Fault::HugeRecord, Fault::Drip,
                           Fault::DripForever, Fault::Endless, Fault::Garbage,
                           Fault::CloseMidReply, Fault::WrongXid};

} // namespace

// Every call against a peer that answers wrongly on purpose ends within its deadline with
// flat memory, and the driver's close returns promptly whatever the peer does.
class TestHostilePeer : public QObject
{
    Q_OBJECT

private slots:
    void vxi11CallEndsByItsDeadline_data();
    void vxi11CallEndsByItsDeadline();
    void socketReadEndsByItsDeadline_data();
    void socketReadEndsByItsDeadline();
    void disconnectDuringHostileReply_data();
    void disconnectDuringHostileReply();
};

void TestHostilePeer::vxi11CallEndsByItsDeadline_data()
{
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<Fault>("fault");
    const std::pair<Stage, const char *> stages[] = {{Stage::Portmapper, "portmapper"},
                                                     {Stage::CreateLink, "create_link"},
                                                     {Stage::Write, "write"},
                                                     {Stage::Read, "read"}};
    for (const auto &stage : stages) {
        for (Fault fault : allFaults) {
            // Only a read reply has a data length to lie about.
            if (fault == Fault::HugeLength && stage.first != Stage::Read)
                continue;
            QTest::addRow("%s, %s", stage.second, faultName(fault)) << stage.first << fault;
        }
    }
}

void TestHostilePeer::vxi11CallEndsByItsDeadline()
{
    QFETCH(Stage, stage);
    QFETCH(Fault, fault);
    HostilePeer peer;
    QVERIFY(peer.listening());
    peer.setFault(stage, fault);
    const long memoryBefore = peakResidentKb();

    ViSession rm = 0;
    ViSession vi = 0;
    QCOMPARE(viOpenDefaultRM(&rm), ViStatus(VI_SUCCESS));
    QElapsedTimer clock;
    clock.start();
    ViStatus status = viOpen(rm, "TCPIP0::127.0.0.1::INSTR", VI_NULL, timeoutMs, &vi);
    if (stage == Stage::Write || stage == Stage::Read) {
        QCOMPARE(status, ViStatus(VI_SUCCESS));
        QCOMPARE(viSetAttribute(vi, VI_ATTR_TMO_VALUE, timeoutMs), ViStatus(VI_SUCCESS));
        clock.restart();
        const char command[] = "READ?\n";
        ViUInt32 moved = 0;
        status = viWrite(vi, reinterpret_cast<ViConstBuf>(command), 6, &moved);
        if (stage == Stage::Read) {
            QCOMPARE(status, ViStatus(VI_SUCCESS));
            clock.restart();
            ViByte reply[256];
            status = viRead(vi, reply, 255, &moved);
            QVERIFY(moved <= 255);
        }
    }
    const qint64 callMs = clock.elapsed();
    QVERIFY2(status < VI_SUCCESS, zvisa::statusName(status).c_str());
    QVERIFY2(callMs < callBoundMs, qPrintable(QStringLiteral("%1 ms").arg(callMs)));

    clock.restart();
    QCOMPARE(viClose(rm), ViStatus(VI_SUCCESS));
    QVERIFY2(clock.elapsed() < callBoundMs, qPrintable(QStringLiteral("close %1 ms").arg(clock.elapsed())));
    const long grownKb = peakResidentKb() - memoryBefore;
    QVERIFY2(grownKb < memoryBoundKb, qPrintable(QStringLiteral("+%1 kB").arg(grownKb)));
}

void TestHostilePeer::socketReadEndsByItsDeadline_data()
{
    QTest::addColumn<Fault>("fault");
    for (Fault fault : {Fault::Drip, Fault::DripForever, Fault::Endless, Fault::Garbage,
                        Fault::CloseMidReply})
        QTest::addRow("%s", faultName(fault)) << fault;
}

void TestHostilePeer::socketReadEndsByItsDeadline()
{
    QFETCH(Fault, fault);
    HostilePeer peer;
    QVERIFY(peer.listening());
    peer.setRawFault(fault);
    const long memoryBefore = peakResidentKb();

    ViSession rm = 0;
    ViSession vi = 0;
    QCOMPARE(viOpenDefaultRM(&rm), ViStatus(VI_SUCCESS));
    const QByteArray resource = "TCPIP0::127.0.0.1::" + QByteArray::number(peer.rawPort()) + "::SOCKET";
    QCOMPARE(viOpen(rm, resource.constData(), VI_NULL, timeoutMs, &vi), ViStatus(VI_SUCCESS));
    QCOMPARE(viSetAttribute(vi, VI_ATTR_TMO_VALUE, timeoutMs), ViStatus(VI_SUCCESS));
    ViUInt32 moved = 0;
    QCOMPARE(viWrite(vi, reinterpret_cast<ViConstBuf>("READ?\n"), 6, &moved), ViStatus(VI_SUCCESS));
    QElapsedTimer clock;
    clock.start();
    ViByte reply[256];
    // An endless reply fills the buffer (a warning, not a message); the others fail.
    const ViStatus status = viRead(vi, reply, 255, &moved);
    QVERIFY2(status != VI_SUCCESS || fault == Fault::Garbage, zvisa::statusName(status).c_str());
    QVERIFY2(clock.elapsed() < callBoundMs, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    QCOMPARE(viClose(rm), ViStatus(VI_SUCCESS));
    const long grownKb = peakResidentKb() - memoryBefore;
    QVERIFY2(grownKb < memoryBoundKb, qPrintable(QStringLiteral("+%1 kB").arg(grownKb)));
}

void TestHostilePeer::disconnectDuringHostileReply_data()
{
    QTest::addColumn<Fault>("fault");
    for (Fault fault : {Fault::DripForever, Fault::Drip, Fault::HugeLength, Fault::Endless,
                        Fault::WrongXid, Fault::Garbage})
        QTest::addRow("%s", faultName(fault)) << fault;
}

void TestHostilePeer::disconnectDuringHostileReply()
{
    // Disconnect while the worker is inside a read the peer holds: the window must not wait
    // for the link's time-out (8 s), let alone for a reply that never ends.
    QFETCH(Fault, fault);
    HostilePeer peer;
    QVERIFY(peer.listening());
    peer.setFault(Stage::Read, fault);
    const long memoryBefore = peakResidentKb();

    VISALan lan(QStringLiteral("127.0.0.1"));
    Zerlin z;
    QSignalSpy closed(&z, &Dmm::closed);
    QVERIFY(z.open(&lan));
    QTRY_VERIFY(peer.callsSeen(Stage::Read) >= 1);
    QElapsedTimer clock;
    clock.start();
    z.close();
    // A moment for the worker to finish by itself, then its transfer is ended.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    QCOMPARE(closed.count(), 1);
    QVERIFY(!z.isOpen());
    QVERIFY(!lan.isOpen());
    const long grownKb = peakResidentKb() - memoryBefore;
    QVERIFY2(grownKb < memoryBoundKb, qPrintable(QStringLiteral("+%1 kB").arg(grownKb)));
}

int main(int argc, char *argv[])
{
    // The peer's portmapper needs port 111: a network of our own, entered while this process
    // has a single thread.
    if (!enterPrivateNetwork() && ::geteuid() != 0) {
        std::fprintf(stderr, "tst_hostilepeer: no private network namespace and not root\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    TestHostilePeer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostilepeer.moc"
