/*
 * Runs the LAN and the serial transport through the same two table-driven tests. A row names the
 * transport to build, the interface type under which the scripted backend is installed, and the
 * resource string the device is added under. One test checks what the backend logged for a
 * successful open, the other a failed open followed by a retry on the same object.
 */
#include "FakeBackend.h"
#include "VISALan.h"
#include "VISASerial.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using AttributeLog = std::vector<std::pair<ViAttr, ViAttrState>>;

} // namespace

// Lets the list be a column of a test table. The alias is needed here: the comma between the types
// of the pair would split the macro's argument in two.
Q_DECLARE_METATYPE(AttributeLog)

// What the LAN and serial transports hand to VISA: the resource string, the open time-out and
// the attributes in their order, through a scripted backend in place of the real links.
class TestVisaSessions : public QObject
{
    Q_OBJECT

private slots:
    void opensResourceWithAttributesInOrder_data();
    void opensResourceWithAttributesInOrder();
    void failedOpenLeavesTransportReadyToRetry_data();
    void failedOpenLeavesTransportReadyToRetry();

private:
    static SerialDev *makeTransport(const QString &kind);
};

// The caller owns the result. Any kind other than lan gives the serial transport.
SerialDev *TestVisaSessions::makeTransport(const QString &kind)
{
    if (kind == QLatin1String("lan"))
        return new VISALan(QStringLiteral("192.168.1.20"));
    SerialSettings s;
    // COM12 must come out as ASRL12::INSTR, and parity 2 with stop bits 20 as VI_ASRL_PAR_EVEN and
    // VI_ASRL_STOP_TWO. The data bits are left at their default, which the table expects to be 8.
    s.port = QStringLiteral("COM12");
    s.baudRate = 19200;
    s.parity = 2;
    s.stopBits = 20;
    return new VISASerial(s);
}

void TestVisaSessions::opensResourceWithAttributesInOrder_data()
{
    QTest::addColumn<QString>("kind");
    // Held as an int and cast back in the test, so the enum needs no meta-type of its own.
    QTest::addColumn<int>("interfaceType");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<AttributeLog>("attributes");

    QTest::addRow("lan") << "lan" << int(zvisa::InterfaceType::Tcpip)
                         << "TCPIP0::192.168.1.20::INSTR"
                         << AttributeLog{{VI_ATTR_TMO_VALUE, 8000},
                                         {VI_ATTR_TCPIP_NODELAY, VI_TRUE}};
    QTest::addRow("serial") << "serial" << int(zvisa::InterfaceType::Asrl) << "ASRL12::INSTR"
                            << AttributeLog{{VI_ATTR_TMO_VALUE, 8000},
                                            {VI_ATTR_ASRL_BAUD, 19200},
                                            {VI_ATTR_ASRL_DATA_BITS, 8},
                                            {VI_ATTR_ASRL_PARITY, VI_ASRL_PAR_EVEN},
                                            {VI_ATTR_ASRL_STOP_BITS, VI_ASRL_STOP_TWO}};
}

void TestVisaSessions::opensResourceWithAttributesInOrder()
{
    QFETCH(QString, kind);
    QFETCH(int, interfaceType);
    QFETCH(QString, resource);
    QFETCH(AttributeLog, attributes);

    auto fake = std::make_shared<FakeBackend>();
    ScopedBackend scoped(zvisa::InterfaceType(interfaceType), fake);
    auto device = fake->add(resource);
    // Declared after the scope, so it is destroyed before it, while the backend is still
    // installed.
    std::unique_ptr<SerialDev> dev(makeTransport(kind));
    QSignalSpy opened(dev.get(), &SerialDev::opened);
    QVERIFY(dev->open());
    QCOMPARE(opened.count(), 1);
    QCOMPARE(fake->lastOpenTimeout, 5000u);
    // The I/O time-out is the session's own; the backend sees it as well.
    QCOMPARE(fake->attributeLog, attributes);
    QCOMPARE(fake->liveSessions(device), 1);
    dev->close();
    QCOMPARE(fake->liveSessions(device), 0);
}

void TestVisaSessions::failedOpenLeavesTransportReadyToRetry_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("interfaceType");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QByteArray>("sent"); // what the meter gets for one command
    QTest::addRow("lan") << "lan" << int(zvisa::InterfaceType::Tcpip)
                         << "TCPIP0::192.168.1.20::INSTR" << QByteArray("*IDN?\n");
    // A serial line drops unread input before every command.
    QTest::addRow("serial") << "serial" << int(zvisa::InterfaceType::Asrl) << "ASRL12::INSTR"
                            << QByteArray("<clear>*IDN?\n");
}

void TestVisaSessions::failedOpenLeavesTransportReadyToRetry()
{
    QFETCH(QString, kind);
    QFETCH(int, interfaceType);
    QFETCH(QString, resource);
    QFETCH(QByteArray, sent);

    auto fake = std::make_shared<FakeBackend>();
    ScopedBackend scoped(zvisa::InterfaceType(interfaceType), fake);
    std::unique_ptr<SerialDev> dev(makeTransport(kind));
    QSignalSpy opened(dev.get(), &SerialDev::opened);
    QSignalSpy closed(dev.get(), &SerialDev::closed);

    fake->add(resource, false); // the meter does not answer the open
    QVERIFY(!dev->open());
    QVERIFY(!dev->isOpen());
    // A transport that failed to open must refuse the command with -1, and must emit neither
    // opened() nor closed() for a session that never began.
    QCOMPARE(dev->write("*IDN?\n"), -1);
    QCOMPARE(opened.count(), 0);
    QCOMPARE(closed.count(), 0);

    // The silent device is replaced by one that answers under the same resource string; the
    // transport object stays the same.
    fake->clear();
    auto device = fake->add(resource);
    QVERIFY(dev->open());
    QCOMPARE(opened.count(), 1);
    QCOMPARE(dev->write("*IDN?\n"), 6);
    // Compares the whole log of the new device, so the command refused earlier must not turn up
    // here.
    QCOMPARE(fake->written(device), sent);
}

QTEST_GUILESS_MAIN(TestVisaSessions)
#include "tst_visasessions.moc"
