/*
 * Runs the usbtmc backend behind viOpen, viRead, viWrite and viClear against a FakeUsbtmc that
 * plays the kernel, so no instrument is needed. init builds a new fake for each test, loads the
 * recorded device trees into it and sets up a backend on it; cleanup takes this down again. A test
 * queues Transfer steps in kernel->transfers, calls VISA functions, then checks both what they
 * returned and what the fake recorded, such as messages written and time-outs accepted. The fake
 * works through the steps from the front, so they must be queued in the order the device would
 * send them.
 */
#include "FakeBackend.h"
#include "FakeUsbtmc.h"
#include "TestSupport.h"
#include "UsbtmcSystem.h"
#include "visa.h"

#include <QtTest>

namespace {

// Must agree with the ids and serial number that the recorded trees give for /dev/usbtmc0.
const char meter[] = "USB0::0x0483::0x7540::ZL2026A00417::INSTR";

// "text$" is a transfer that ends the message, "text|" one that does not; "<empty>" an empty
// transfer; "<ENODEV>" and "<ETIMEDOUT>" a failing read.
FakeUsbtmc::Transfer transferOf(const QString &step)
{
    FakeUsbtmc::Transfer t;
    if (step == QLatin1String("<empty>"))
        t.empty = true;
    else if (step == QLatin1String("<ENODEV>"))
        t.error = ENODEV;
    else if (step == QLatin1String("<ETIMEDOUT>"))
        t.error = ETIMEDOUT;
    else {
        // The last character is the marker, not data: "+1.0|" gives the bytes "+1.0" with
        // endsMessage false. A step without a marker would lose its last byte.
        t.bytes = step.chopped(1).toLatin1();
        t.endsMessage = step.endsWith('$');
    }
    return t;
}

} // namespace

// The usbtmc backend through the VISA functions, against a scripted kernel driver and
// recorded udev device trees.
class TestUsbtmc : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init and cleanup around each test function and each of its data rows, so no row
    // sees the transfers or counters of another.
    void init();
    void cleanup();
    void resourcesFromRecordedTrees();
    void openFindsTheNode_data();
    void openFindsTheNode();
    void reads_data();
    void reads();
    void writeIsOneMessage();
    void timeoutIoctl_data();
    void timeoutIoctl();
    void manySmallTransfersShareOneTimeout();
    void clearIsTheKernelsClearRequest();

private:
    ViSession openMeter();

    // Shared with the backend, so a test can go on scripting and inspecting the fake while a
    // session is open.
    std::shared_ptr<FakeUsbtmc> kernel;
    std::unique_ptr<ScopedBackend> scoped;
    ViSession rm = 0;
};

void TestUsbtmc::init()
{
    kernel = std::make_shared<FakeUsbtmc>();
    kernel->tree = FakeUsbtmc::readTrees(TestSupport::sourceDir()
                                         + QStringLiteral("/tests/visa/data/usbtmc-devices.txt"));
    // readTrees returns an empty list when the file cannot be opened; stopping here keeps that
    // from showing up later as not-found errors. The tests rely on the nodes usbtmc0 to usbtmc2.
    QCOMPARE(kernel->tree.size(), size_t(3));
    scoped.reset(new ScopedBackend(zvisa::InterfaceType::Usb, zvisa::makeUsbtmcBackend(kernel)));
    QCOMPARE(viOpenDefaultRM(&rm), VI_SUCCESS);
}

void TestUsbtmc::cleanup()
{
    // Closing the resource manager also closes a session that a failed check left open, so it
    // comes before the backend and the fake are released.
    viClose(rm);
    rm = 0;
    scoped.reset();
    kernel.reset();
}

// Returns 0 on failure instead of using QCOMPARE, whose bare return does not compile in a function
// with a result. Callers check the handle with QVERIFY.
ViSession TestUsbtmc::openMeter()
{
    ViSession vi = 0;
    if (viOpen(rm, meter, VI_NULL, 2000, &vi) != VI_SUCCESS)
        return 0;
    return vi;
}

void TestUsbtmc::resourcesFromRecordedTrees()
{
    ViFindList list = 0;
    ViUInt32 count = 0;
    ViChar desc[VI_FIND_BUFLEN] = {};
    QCOMPARE(viFindRsrc(rm, "USB?*INSTR", &list, &count, desc), VI_SUCCESS);
    QStringList found{QString::fromLatin1(desc)};
    // Starts at 1 because viFindRsrc has already delivered the first name: with a count of 3,
    // viFindNext is called twice.
    for (ViUInt32 i = 1; i < count; ++i) {
        QCOMPARE(viFindNext(list, desc), VI_SUCCESS);
        found << QString::fromLatin1(desc);
    }
    // The ids in upper-case hexadecimal; an interface other than 0 is named; a device
    // without a serial number has an empty one.
    QCOMPARE(found, (QStringList{"USB0::0x0483::0x7540::ZL2026A00417::INSTR",
                                 "USB0::0x0483::0x7540::::INSTR",
                                 "USB0::0x0483::0x75A0::ZX2026B00002::2::INSTR"}));
    viClose(list);
}

void TestUsbtmc::openFindsTheNode_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("status");
    // The path the fake is expected to have opened; empty where the open must fail before any node
    // is opened.
    QTest::addColumn<QString>("node");
    QTest::addRow("meter") << meter << "VI_SUCCESS"
                           << "/dev/usbtmc0";
    QTest::addRow("ids in lower case") << "USB0::0x0483::0x7540::ZL2026A00417::INSTR"
                                       << "VI_SUCCESS"
                                       << "/dev/usbtmc0";
    // 1155 is 0x0483 and 30016 is 0x7540, so this names the same device as the first row.
    QTest::addRow("decimal ids") << "USB0::1155::30016::ZL2026A00417::INSTR"
                                 << "VI_SUCCESS"
                                 << "/dev/usbtmc0";
    // An empty serial number is compared like any other and is no wildcard: usbtmc0 has the same
    // ids, yet usbtmc1 must be opened.
    QTest::addRow("no serial") << "USB0::0x0483::0x7540::::INSTR"
                               << "VI_SUCCESS"
                               << "/dev/usbtmc1";
    QTest::addRow("interface 2") << "USB0::0x0483::0x75A0::ZX2026B00002::2::INSTR"
                                 << "VI_SUCCESS"
                                 << "/dev/usbtmc2";
    // Leaving the interface out does not mean "whichever there is": the device is present, but its
    // node belongs to interface 2.
    QTest::addRow("interface 2 unnamed") << "USB0::0x0483::0x75A0::ZX2026B00002::INSTR"
                                         << "VI_ERROR_RSRC_NFOUND"
                                         << "";
    QTest::addRow("other serial") << "USB0::0x0483::0x7540::ZL0000::INSTR"
                                  << "VI_ERROR_RSRC_NFOUND"
                                  << "";
    QTest::addRow("serial case differs") << "USB0::0x0483::0x7540::zl2026a00417::INSTR"
                                         << "VI_ERROR_RSRC_NFOUND"
                                         << "";
    // A name that cannot be parsed has its own status, distinct from a well-formed name that no
    // device answers to.
    QTest::addRow("not a resource") << "USB0::0x0483::INSTR"
                                    << "VI_ERROR_INV_RSRC_NAME"
                                    << "";
}

void TestUsbtmc::openFindsTheNode()
{
    QFETCH(QString, resource);
    QFETCH(QString, status);
    QFETCH(QString, node);
    ViSession vi = 0;
    const QByteArray name = resource.toLatin1();
    // Comparing the names of the codes makes a failure readable in the test log.
    QCOMPARE(
        QString::fromStdString(zvisa::statusName(viOpen(rm, name.constData(), VI_NULL, 2000, &vi))),
        status);
    QCOMPARE(kernel->openedPath, node);
    if (vi) {
        viClose(vi);
        QCOMPARE(kernel->closeCount, 1);
    }
}

void TestUsbtmc::reads_data()
{
    QTest::addColumn<QStringList>("device");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("oldKernel");
    // The bytes are listed for errors too, since a failed viRead still hands over what had
    // arrived. The number of entries sets how many reads are made.
    QTest::addColumn<QStringList>("results"); // one "status:bytes" per viRead

    QTest::addRow("one transfer") << QStringList{"+1.0E+00\n$"} << 255 << false
                                  << QStringList{"VI_SUCCESS:+1.0E+00\n"};
    QTest::addRow("message over two transfers")
        << QStringList{"+1.0|", "E+00\n$"} << 255 << false << QStringList{"VI_SUCCESS:+1.0E+00\n"};
    // Ten bytes read four at a time come as 4, 4 and 2. The fake sets the end attribute with the
    // last piece alone, so the first two reads report the count as reached. The second colon in
    // the middle result is data.
    QTest::addRow("message longer than the read")
        << QStringList{"VOLT:DC 2\n$"} << 4 << false
        << QStringList{"VI_SUCCESS_MAX_CNT:VOLT", "VI_SUCCESS_MAX_CNT::DC ", "VI_SUCCESS:2\n"};
    // Four bytes fill the count, but the attribute says the message is complete, so the status is
    // VI_SUCCESS and not VI_SUCCESS_MAX_CNT.
    QTest::addRow("message ends exactly at the count")
        << QStringList{"1234$", "5678$"} << 4 << false
        << QStringList{"VI_SUCCESS:1234", "VI_SUCCESS:5678"};
    // An empty transfer leaves the attributes of the one before, which ended its message:
    // that end is not this read's.
    QTest::addRow("empty read after a finished message")
        << QStringList{"A\n$", "<empty>", "B\n$"} << 255 << false
        << QStringList{"VI_SUCCESS:A\n", "VI_ERROR_TMO:", "VI_SUCCESS:B\n"};
    QTest::addRow("empty read inside a message")
        << QStringList{"+1.|", "<empty>"} << 255 << false << QStringList{"VI_ERROR_TMO:+1."};
    QTest::addRow("nothing comes") << QStringList{} << 255 << false << QStringList{"VI_ERROR_TMO:"};
    QTest::addRow("kernel time-out mid-message")
        << QStringList{"+1.|", "<ETIMEDOUT>"} << 255 << false << QStringList{"VI_ERROR_TMO:+1."};
    // The second viRead finds no transfer queued; it still reports the lost link because the fake
    // stays unplugged after ENODEV.
    QTest::addRow("unplugged mid-read")
        << QStringList{"+1.0|", "<ENODEV>"} << 255 << false
        << QStringList{"VI_ERROR_CONN_LOST:+1.0", "VI_ERROR_CONN_LOST:"};
    // Without the attribute ioctl a read shorter than asked ends the message.
    QTest::addRow("old kernel, short read")
        << QStringList{"+1.0E+00\n$"} << 255 << true << QStringList{"VI_SUCCESS:+1.0E+00\n"};
    // The read got all 4 bytes it asked for, so it cannot tell whether the message ended and
    // reports the count as reached.
    QTest::addRow("old kernel, full read")
        << QStringList{"VOLT:DC 2\n$"} << 4 << true << QStringList{"VI_SUCCESS_MAX_CNT:VOLT"};
}

void TestUsbtmc::reads()
{
    QFETCH(QStringList, device);
    QFETCH(int, count);
    QFETCH(bool, oldKernel);
    QFETCH(QStringList, results);
    for (const QString &step : device)
        kernel->transfers.push_back(transferOf(step));
    kernel->hasMessageAttribute = !oldKernel;
    const ViSession vi = openMeter();
    QVERIFY(vi);
    QStringList got;
    for (int i = 0; i < results.size(); ++i) {
        // Must hold the largest count in the rows, which is 255.
        ViByte buf[256];
        ViUInt32 n = 0;
        const ViStatus status = viRead(vi, buf, ViUInt32(count), &n);
        got << QString::fromStdString(zvisa::statusName(status)) + ':'
                   + QString::fromLatin1(reinterpret_cast<const char *>(buf), int(n));
    }
    QCOMPARE(got, results);
    viClose(vi);
    QCOMPARE(kernel->closeCount, 1);
}

void TestUsbtmc::writeIsOneMessage()
{
    const ViSession vi = openMeter();
    QVERIFY(vi);
    ViUInt32 done = 0;
    QCOMPARE(viWrite(vi, reinterpret_cast<ViConstBuf>("CONF?\n"), 6, &done), VI_SUCCESS);
    QCOMPARE(done, ViUInt32(6));
    // The fake adds one entry per write call, so a single entry shows that the message was not
    // split.
    QCOMPARE(kernel->writes, QList<QByteArray>{"CONF?\n"});

    // Unplugged: the read that finds out, and every write after it, report the lost link.
    kernel->transfers.push_back(transferOf("<ENODEV>"));
    ViByte buf[16];
    ViUInt32 n = 0;
    QCOMPARE(viRead(vi, buf, 16, &n), VI_ERROR_CONN_LOST);
    QCOMPARE(viWrite(vi, reinterpret_cast<ViConstBuf>("READ?\n"), 6, &done), VI_ERROR_CONN_LOST);
    // done still held 6 from the first write, so this also checks that a failed write resets it.
    QCOMPARE(done, ViUInt32(0));
    QCOMPARE(kernel->writes.size(), 1);
    viClose(vi);
}

void TestUsbtmc::timeoutIoctl_data()
{
    QTest::addColumn<qulonglong>("timeout");
    QTest::addColumn<uint>("kernelGets");
    QTest::addRow("I/O time-out") << qulonglong(8000) << 8000u;
    QTest::addRow("the kernel's minimum") << qulonglong(100) << 100u;
    // The fake refuses less than 100 ms with EINVAL, so shorter time-outs, 0 included, have to be
    // raised to 100 before the ioctl.
    QTest::addRow("below the minimum") << qulonglong(20) << 100u;
    QTest::addRow("none") << qulonglong(0) << 100u;
    QTest::addRow("infinite") << qulonglong(VI_TMO_INFINITE) << 0xFFFFFFFFu;
}

void TestUsbtmc::timeoutIoctl()
{
    QFETCH(qulonglong, timeout);
    QFETCH(uint, kernelGets);
    const ViSession vi = openMeter();
    QVERIFY(vi);
    QCOMPARE(viSetAttribute(vi, VI_ATTR_TMO_VALUE, timeout), VI_SUCCESS);
    kernel->transfers.push_back(transferOf("1\n$"));
    ViByte buf[16];
    ViUInt32 n = 0;
    QCOMPARE(viRead(vi, buf, 16, &n), VI_SUCCESS);
    QVERIFY(!kernel->timeouts.empty());
    QCOMPARE(kernel->timeouts.back(), unsigned(kernelGets));
    // The backend must raise the value itself, not try a short one and recover from the refusal.
    QCOMPARE(kernel->refusedTimeouts, 0);
    viClose(vi);
}

void TestUsbtmc::manySmallTransfersShareOneTimeout()
{
    // A device that sends its reply a byte at a time, each well within the time-out, and
    // never ends it: the read ends when its one time-out is up, long before the device
    // stops sending.
    constexpr int pieces = 100; // 3 s of sending
    for (int i = 0; i < pieces; ++i) {
        FakeUsbtmc::Transfer t = transferOf("x|");
        t.delayMs = 30;
        kernel->transfers.push_back(t);
    }
    const ViSession vi = openMeter();
    QVERIFY(vi);
    QCOMPARE(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 400), VI_SUCCESS);
    ViByte buf[256];
    ViUInt32 n = 0;
    // The status alone proves little: a backend that restarted its time-out for each byte would
    // take all 100 and then get ETIMEDOUT from the empty queue as well. The count tells the two
    // apart, since 400 ms at 30 ms a byte leaves room for about 13.
    QCOMPARE(viRead(vi, buf, 255, &n), VI_ERROR_TMO);
    QVERIFY2(n > 0 && n < ViUInt32(pieces), qPrintable(QString::number(n)));
    // Each read in the kernel may wait no longer than what was left of the one time-out.
    for (unsigned ms : kernel->timeouts)
        QVERIFY2(ms <= 400, qPrintable(QString::number(ms)));
    viClose(vi);
}


void TestUsbtmc::clearIsTheKernelsClearRequest()
{
    const ViSession vi = openMeter();
    QVERIFY(vi);
    QCOMPARE(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    // The device owes a reply; after the clear it sends none.
    kernel->transfers.push_back(transferOf("+1.0E+00\n$"));
    QCOMPARE(viClear(vi), VI_SUCCESS);
    QCOMPARE(kernel->clears, 1);
    // Has to be checked before the next viRead, which may set a time-out of its own.
    QCOMPARE(kernel->timeouts.back(), 300u); // the clear runs under the session's time-out
    ViByte buf[16];
    ViUInt32 n = 0;
    // The fake's clear empties the transfer queue, so this read finds nothing and times out.
    QCOMPARE(viRead(vi, buf, 16, &n), VI_ERROR_TMO);

    kernel->transfers.push_back(transferOf("<ENODEV>"));
    QCOMPARE(viRead(vi, buf, 16, &n), VI_ERROR_CONN_LOST);
    QCOMPARE(viClear(vi), VI_ERROR_CONN_LOST);
    viClose(vi);
}

// Needs no GUI. The moc output is included below because a class with Q_OBJECT is defined in this
// source file.
QTEST_GUILESS_MAIN(TestUsbtmc)
#include "tst_usbtmc.moc"
