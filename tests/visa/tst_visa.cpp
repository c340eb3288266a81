/*
 * Exercises the VISA functions end to end: the find-expression matcher, the handling of handles
 * and find lists, and real I/O over sockets and serial lines. Tests of session bookkeeping put a
 * FakeBackend in place for USB, while the I/O tests talk to a LoopbackServer or to the master end
 * of a pseudo-terminal, with the test playing the instrument. The test class holds no state, so
 * each test opens its own resource manager, and closing that also closes the sessions opened on
 * it. readOnce and writeText wrap viRead and viWrite and pass on status and byte count unjudged,
 * so that tests can check failures and partial data.
 */
#include "FakeBackend.h"
#include "LoopbackServer.h"
#include "VisaBackend.h"
#include "visa.h"

#include <QElapsedTimer>

#include <atomic>
#include <thread>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A socket session to the server on a resource manager of its own, accepted there.
bool openSession(LoopbackServer &server, ViSession *rm, ViSession *vi)
{
    // The order matters: the client connects first and the server accepts afterwards. One thread
    // can do both because the system completes a connection to a listening socket before accept is
    // called.
    return server.isListening() && viOpenDefaultRM(rm) == VI_SUCCESS
           && viOpen(*rm, server.socketResource().constData(), VI_NULL, 2000, vi) == VI_SUCCESS
           && server.accept();
}

// Result of one viRead. The bytes count even when the status is an error, as a timed-out read
// returns the part that came.
struct Read
{
    ViStatus status;
    QByteArray bytes;
};

Read readOnce(ViSession vi, ViUInt32 count = 255)
{
    // Cut down below to the length viRead reports, so the zero padding does not reach the
    // comparison.
    QByteArray buf(int(count) + 1, '\0');
    ViUInt32 got = 0;
    const ViStatus status = viRead(vi, reinterpret_cast<ViPBuf>(buf.data()), count, &got);
    return {status, buf.left(int(got))};
}

ViStatus writeText(ViSession vi, const QByteArray &text, ViUInt32 *written = nullptr)
{
    ViUInt32 n = 0;
    const ViStatus status =
        viWrite(vi, reinterpret_cast<ViConstBuf>(text.constData()), ViUInt32(text.size()), &n);
    // Passed on whatever the status is, so a caller can check the count of a failed write too.
    if (written)
        *written = n;
    return status;
}

} // namespace

// The VISA functions themselves: expressions, sessions, find lists, and the socket and serial
// backends against real peers (a loopback socket and a pseudo-terminal).
class TestVisa : public QObject
{
    Q_OBJECT

private slots:
    // QtTest takes the rows of a test from the slot with the same name and _data at its end.
    void matchExpression_data();
    void matchExpression();
    void findListsAndSessions();
    void closingResourceManagerClosesItsSessions();
    void invalidResourceNames_data();
    void invalidResourceNames();
    void socketMessages();
    void socketTimeoutIsBounded();
    void socketPeerGone();
    void closeDoesNotWaitForRunningRead();
    void serialPseudoTerminal();
    void clearDropsUnreadInput_data();
    void clearDropsUnreadInput();
    void serialRefusesFilesThatAreNotTerminals();
    void vxi11WithoutPortmapperFailsWithinOpenTimeout();
};

void TestVisa::matchExpression_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("match");

    const QString usb = QStringLiteral("USB0::0x0483::0x7540::ZL001::INSTR");
    QTest::addRow("usb instrument") << "USB?*INSTR" << usb << true;
    QTest::addRow("case-insensitive") << "usb?*instr" << usb << true;
    QTest::addRow("all instruments") << "?*INSTR" << usb << true;
    // The "?" must take one character: it uses up the "I" of "INSTR", and the "NSTR" that is left
    // cannot match "INSTR".
    QTest::addRow("? needs one char") << "USB?*INSTR" << "USBINSTR" << false;
    QTest::addRow("serial is not usb") << "USB?*INSTR" << "ASRL1::INSTR" << false;
    // The expression has to cover the whole name; one extra character at the end is enough to
    // fail.
    QTest::addRow("anchored at the end") << "USB?*INSTR" << (usb + "X") << false;
    QTest::addRow("star matches empty") << "ASRL*" << "ASRL" << true;
    QTest::addRow("class") << "ASRL[0-9]::INSTR" << "ASRL3::INSTR" << true;
    // The "3" is a digit, which the negated class refuses, and the star after it cannot make up
    // for that.
    QTest::addRow("negated class") << "ASRL[^0-9]*" << "ASRL3::INSTR" << false;
    // The C++ literal stands for A\*B, in which the backslash makes the star an ordinary
    // character.
    QTest::addRow("escaped star") << "A\\*B" << "A*B" << true;
    QTest::addRow("escaped star is literal") << "A\\*B" << "AxB" << false;
    QTest::addRow("socket") << "TCPIP?*SOCKET" << "TCPIP0::10.0.0.2::5025::SOCKET" << true;
    // The first star takes "USB0::0x0483" and the second "0x7540::ZL". The repeated id makes sure
    // that the second star can grow past text that looks like an earlier part of the expression.
    QTest::addRow("star backs off to the last star")
        << "*::0x7540::*::INSTR" << "USB0::0x0483::0x7540::0x7540::ZL::INSTR" << true;
    // The star has to stop one character short, at "ASRL/dev/ttyUSB", to leave the "3" for the
    // class.
    QTest::addRow("class after a star") << "*[0-9]::INSTR" << "ASRL/dev/ttyUSB3::INSTR" << true;
    // The name equals the expression character by character, so this also rules out treating the
    // open bracket as plain text.
    QTest::addRow("unclosed class matches nothing") << "ASRL[0-9" << "ASRL[0-9" << false;
    // Each star may take any run: tried naively, every split of the name is tried, which
    // does not finish for a few dozen stars.
    QTest::addRow("many stars, no match")
        << QString(QStringLiteral("*A")).repeated(24) + "B" << QString(80, QLatin1Char('A')) << false;
    // The 24 "*A" pairs need 24 of the 80 letters; the last star can take the other 56 before the
    // "B".
    QTest::addRow("many stars, match")
        << QString(QStringLiteral("*A")).repeated(24) + "*B" << QString(80, QLatin1Char('A')) + "B" << true;
}

void TestVisa::matchExpression()
{
    QFETCH(QString, expr);
    QFETCH(QString, name);
    QFETCH(bool, match);
    QCOMPARE(zvisa::matchExpression(expr.toStdString(), name.toStdString()), match);
}

void TestVisa::findListsAndSessions()
{
    auto fake = std::make_shared<FakeBackend>();
    ScopedBackend scoped(zvisa::InterfaceType::Usb, fake);
    // The names are expected back in the order in which they are added here.
    auto first = fake->add(QStringLiteral("USB0::0x0483::0x7540::A1::INSTR"));
    fake->add(QStringLiteral("USB0::0x0483::0x7540::B2::INSTR"));

    ViSession rm = 0;
    QCOMPARE(viOpenDefaultRM(&rm), ViStatus(VI_SUCCESS));
    ViFindList list = 0;
    ViUInt32 count = 0;
    ViChar desc[VI_FIND_BUFLEN];
    QCOMPARE(viFindRsrc(rm, "USB?*INSTR", &list, &count, desc), ViStatus(VI_SUCCESS));
    QCOMPARE(count, 2u);
    QCOMPARE(QString(desc), QStringLiteral("USB0::0x0483::0x7540::A1::INSTR"));
    QCOMPARE(viFindNext(list, desc), ViStatus(VI_SUCCESS));
    QCOMPARE(QString(desc), QStringLiteral("USB0::0x0483::0x7540::B2::INSTR"));
    // viFindRsrc gave the first of the two names and one viFindNext the second, so the list is now
    // used up.
    QCOMPARE(viFindNext(list, desc), VI_ERROR_RSRC_NFOUND);

    // No match is a failure with a zero count, as VISA reports it.
    ViFindList none = 0;
    QCOMPARE(viFindRsrc(rm, "USB?*::NOPE::INSTR", &none, &count, desc), VI_ERROR_RSRC_NFOUND);
    // count still held 2 from the search before, so a failed search has to write the zero.
    QCOMPARE(count, 0u);

    ViSession vi = 0;
    QCOMPARE(viOpen(rm, "USB0::0x0483::0x7540::A1::INSTR", VI_NULL, 1234, &vi), ViStatus(VI_SUCCESS));
    // The open time-out must reach the backend unchanged. The odd values 1234 and 777 cannot be
    // mistaken for each other or for a default.
    QCOMPARE(fake->lastOpenTimeout, 1234u);
    QVERIFY(vi != 0);
    QCOMPARE(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 777), ViStatus(VI_SUCCESS));
    fake->queueReply(first, VI_SUCCESS, "+1.0E+00\n");
    const Read r = readOnce(vi);
    QCOMPARE(r.status, ViStatus(VI_SUCCESS));
    QCOMPARE(r.bytes, QByteArray("+1.0E+00\n"));
    QCOMPARE(fake->lastIoTimeout, 777u);
    QCOMPARE(writeText(vi, "READ?\n"), ViStatus(VI_SUCCESS));
    QCOMPARE(fake->written(first), QByteArray("READ?\n"));

    QCOMPARE(viClose(vi), ViStatus(VI_SUCCESS));
    QCOMPARE(fake->liveSessions(first), 0);
    // A stale handle gives different codes: viClose reports an invalid object, reading and writing
    // an invalid session.
    QCOMPARE(viClose(vi), VI_ERROR_INV_OBJECT);
    QCOMPARE(writeText(vi, "READ?\n"), VI_ERROR_INV_SESSION);
    QCOMPARE(readOnce(vi).status, VI_ERROR_INV_SESSION);
    QCOMPARE(viOpen(rm, "USB0::0x0483::0x7540::ZZ::INSTR", VI_NULL, 1000, &vi), VI_ERROR_RSRC_NFOUND);
    // vi still held the closed handle, so this shows that a failed open overwrites it with 0.
    QCOMPARE(vi, ViSession(0));
    QCOMPARE(viClose(rm), ViStatus(VI_SUCCESS));
}

void TestVisa::closingResourceManagerClosesItsSessions()
{
    auto fake = std::make_shared<FakeBackend>();
    ScopedBackend scoped(zvisa::InterfaceType::Usb, fake);
    auto device = fake->add(QStringLiteral("USB0::1::2::S::INSTR"));
    ViSession rm = 0;
    ViSession vi = 0;
    QCOMPARE(viOpenDefaultRM(&rm), ViStatus(VI_SUCCESS));
    QCOMPARE(viOpen(rm, "USB0::1::2::S::INSTR", VI_NULL, 1000, &vi), ViStatus(VI_SUCCESS));
    QCOMPARE(fake->liveSessions(device), 1);
    QCOMPARE(viClose(rm), ViStatus(VI_SUCCESS));
    // The session was never closed by its own handle; closing its resource manager must release it
    // in the backend as well.
    QCOMPARE(fake->liveSessions(device), 0);
    QCOMPARE(writeText(vi, "X\n"), VI_ERROR_INV_SESSION);
    // The closed resource manager is refused before the name matters, although the device is still
    // there.
    QCOMPARE(viOpen(rm, "USB0::1::2::S::INSTR", VI_NULL, 1000, &vi), VI_ERROR_INV_SESSION);
}

void TestVisa::invalidResourceNames_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addRow("unknown interface") << "GPIB0::5::INSTR";
    QTest::addRow("serial port zero") << "ASRL0::INSTR";
    QTest::addRow("serial without class") << "ASRL1";
    QTest::addRow("socket without port") << "TCPIP0::127.0.0.1::SOCKET";
    // TCP ports end at 65535.
    QTest::addRow("socket port out of range") << "TCPIP0::127.0.0.1::70000::SOCKET";
    QTest::addRow("tcpip without host") << "TCPIP0::::INSTR";
}

void TestVisa::invalidResourceNames()
{
    QFETCH(QString, resource);
    ViSession rm = 0;
    QCOMPARE(viOpenDefaultRM(&rm), ViStatus(VI_SUCCESS));
    ViSession vi = 0;
    const ViStatus status = viOpen(rm, resource.toLatin1().constData(), VI_NULL, 1000, &vi);
    // VISA errors are negative. Which one comes back is left open here; the check is that the open
    // fails and yields no handle.
    QVERIFY2(status < VI_SUCCESS, qPrintable(QString::fromStdString(zvisa::statusName(status))));
    QCOMPARE(vi, ViSession(0));
    viClose(rm);
}

void TestVisa::socketMessages()
{
    LoopbackServer server;
    ViSession rm = 0;
    ViSession vi = 0;
    QVERIFY(openSession(server, &rm, &vi));
    // Turns off the delay that TCP may put on small segments.
    QCOMPARE(viSetAttribute(vi, VI_ATTR_TCPIP_NODELAY, VI_TRUE), ViStatus(VI_SUCCESS));
    QCOMPARE(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 2000), ViStatus(VI_SUCCESS));

    ViUInt32 written = 0;
    QCOMPARE(writeText(vi, "CONF?\n", &written), ViStatus(VI_SUCCESS));
    QCOMPARE(written, 6u);
    QCOMPARE(server.receive(6), QByteArray("CONF?\n"));

    // Two replies in one segment are two messages.
    QVERIFY(server.send("\"VOLT +1.0E+01\"\n+2.5E-03\n"));
    // This read may take both replies off the socket, but must return up to the first newline and
    // keep the rest for the next read.
    Read r = readOnce(vi);
    QCOMPARE(r.status, ViStatus(VI_SUCCESS));
    QCOMPARE(r.bytes, QByteArray("\"VOLT +1.0E+01\"\n"));
    r = readOnce(vi);
    QCOMPARE(r.status, ViStatus(VI_SUCCESS));
    QCOMPARE(r.bytes, QByteArray("+2.5E-03\n"));

    // A message longer than the count: the first read is cut at the count and says so.
    QVERIFY(server.send(QByteArray(300, 'x') + "\n"));
    r = readOnce(vi, 255);
    QCOMPARE(r.status, ViStatus(VI_SUCCESS_MAX_CNT));
    QCOMPARE(r.bytes.size(), 255);
    // 301 bytes were sent, 300 and the newline. The first read took 255, which leaves 46, and with
    // the newline among them the message is complete.
    r = readOnce(vi, 255);
    QCOMPARE(r.status, ViStatus(VI_SUCCESS));
    QCOMPARE(r.bytes.size(), 46);

    QCOMPARE(viClose(rm), ViStatus(VI_SUCCESS));
}

void TestVisa::socketTimeoutIsBounded()
{
    LoopbackServer server;
    ViSession rm = 0;
    ViSession vi = 0;
    QVERIFY(openSession(server, &rm, &vi));
    QCOMPARE(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 200), ViStatus(VI_SUCCESS));

    // Nothing at all, then half a message: both are time-outs; the half comes back with it.
    QCOMPARE(readOnce(vi).status, VI_ERROR_TMO);
    // Without a newline the message is unfinished, so the read goes on waiting until its 200 ms
    // are up.
    QVERIFY(server.send("+1.00"));
    const Read r = readOnce(vi);
    QCOMPARE(r.status, VI_ERROR_TMO);
    QCOMPARE(r.bytes, QByteArray("+1.00"));
    viClose(rm);
}

void TestVisa::socketPeerGone()
{
    LoopbackServer server;
    ViSession rm = 0;
    ViSession vi = 0;
    QVERIFY(openSession(server, &rm, &vi));
    // Longer than the 4000 ms allowed below, so a read that merely waited for its time-out cannot
    // pass.
    QCOMPARE(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 5000), ViStatus(VI_SUCCESS));
    server.hangUp();
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(readOnce(vi).status, VI_ERROR_CONN_LOST);
    QVERIFY(clock.elapsed() < 4000); // a closed peer is not a time-out

    // Writing to the closed connection fails soon (once the peer's reset is back) and does not
    // end the program with SIGPIPE.
    ViStatus status = VI_SUCCESS;
    for (int i = 0; i < 1000 && status >= VI_SUCCESS; ++i)
        status = writeText(vi, "*CLS\n");
    QCOMPARE(status, VI_ERROR_CONN_LOST);
    // Once lost, the connection stays lost for this session.
    QCOMPARE(writeText(vi, "*CLS\n"), VI_ERROR_CONN_LOST);
    viClose(rm);

    // Nobody listening any more: the open fails.
    const unsigned short port = server.port;
    server.stopListening();
    QCOMPARE(viOpenDefaultRM(&rm), ViStatus(VI_SUCCESS));
    const QByteArray again = "TCPIP0::127.0.0.1::" + QByteArray::number(port) + "::SOCKET";
    QVERIFY(viOpen(rm, again.constData(), VI_NULL, 2000, &vi) < VI_SUCCESS);
    viClose(rm);
}

void TestVisa::closeDoesNotWaitForRunningRead()
{
    LoopbackServer server;
    ViSession rm = 0;
    ViSession vi = 0;
    QVERIFY(openSession(server, &rm, &vi));
    // Far above the one second the close may take, so the time-out cannot be what ends the read.
    QCOMPARE(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 60000), ViStatus(VI_SUCCESS));

    std::atomic<bool> started{false};
    ViStatus readStatus = VI_SUCCESS;
    std::thread reader([&] {
        // Set just before the read, so the main thread may close the session before viRead has
        // looked it up. That is why two statuses are accepted at the end.
        started = true;
        readStatus = readOnce(vi).status;
    });
    while (!started)
        std::this_thread::yield();
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(viClose(rm), ViStatus(VI_SUCCESS));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    // The handle is invalid as soon as viClose returns, even if the reader is still on its way
    // out.
    QCOMPARE(writeText(vi, "X\n"), VI_ERROR_INV_SESSION);
    // readStatus is a plain variable; it may be looked at only after the join.
    reader.join();
    // The read was ended by the close (not by its minute-long time-out), or had not begun.
    QVERIFY2(readStatus == VI_ERROR_ABORT || readStatus == VI_ERROR_INV_SESSION,
             zvisa::statusName(readStatus).c_str());
}

void TestVisa::serialPseudoTerminal()
{
    int master = -1;
    int slave = -1;
    char name[128];
    QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
    // The master end plays the meter. Raw mode switches off echo and newline translation, so bytes
    // arrive as they were written.
    termios tio;
    ::tcgetattr(master, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(master, TCSANOW, &tio);

    ViSession rm = 0;
    ViSession vi = 0;
    QCOMPARE(viOpenDefaultRM(&rm), ViStatus(VI_SUCCESS));
    // The device path takes the place of a port number, as in "ASRL/dev/pts/3::INSTR".
    const QByteArray resource = QByteArray("ASRL") + QByteArray(name) + QByteArray("::INSTR");
    QCOMPARE(viOpen(rm, resource.constData(), VI_NULL, 5000, &vi), ViStatus(VI_SUCCESS));
    ::close(slave); // the session holds its own descriptor
    QCOMPARE(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 2000), ViStatus(VI_SUCCESS));
    QCOMPARE(viSetAttribute(vi, VI_ATTR_ASRL_BAUD, 115200), ViStatus(VI_SUCCESS));
    QCOMPARE(viSetAttribute(vi, VI_ATTR_ASRL_DATA_BITS, 8), ViStatus(VI_SUCCESS));
    QCOMPARE(viSetAttribute(vi, VI_ATTR_ASRL_PARITY, VI_ASRL_PAR_NONE), ViStatus(VI_SUCCESS));
    QCOMPARE(viSetAttribute(vi, VI_ATTR_ASRL_STOP_BITS, VI_ASRL_STOP_TWO), ViStatus(VI_SUCCESS));
    QCOMPARE(viSetAttribute(vi, VI_ATTR_ASRL_BAUD, 12345), ViStatus(VI_SUCCESS)); // any rate
    QCOMPARE(viSetAttribute(vi, VI_ATTR_ASRL_BAUD, 0), VI_ERROR_NSUP_ATTR_STATE); // hang-up
    // VISA gives stop bits in tenths, with 20 for two, so 30 is not a setting it defines.
    QCOMPARE(viSetAttribute(vi, VI_ATTR_ASRL_STOP_BITS, 30), VI_ERROR_NSUP_ATTR_STATE);

    QCOMPARE(writeText(vi, "*IDN?\n"), ViStatus(VI_SUCCESS));
    QByteArray got;
    // The text may arrive in pieces, so they are collected up to the newline. poll limits each
    // wait to 5 s, so missing bytes fail the test instead of hanging it.
    while (!got.endsWith('\n')) {
        pollfd p{master, POLLIN, 0};
        QVERIFY(::poll(&p, 1, 5000) == 1);
        char buf[64];
        const ssize_t n = ::read(master, buf, sizeof buf);
        QVERIFY(n > 0);
        got.append(buf, int(n));
    }
    QCOMPARE(got, QByteArray("*IDN?\n"));

    QCOMPARE(::write(master, "ZERLIN,DMM\n", 11), ssize_t(11));
    const Read r = readOnce(vi);
    QCOMPARE(r.status, ViStatus(VI_SUCCESS));
    QCOMPARE(r.bytes, QByteArray("ZERLIN,DMM\n"));

    // A short time-out keeps the last check quick. Nothing is left to read, which also shows that
    // the reply was consumed whole.
    QCOMPARE(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 100), ViStatus(VI_SUCCESS));
    QCOMPARE(readOnce(vi).status, VI_ERROR_TMO);

    viClose(rm);
    ::close(master);
}

void TestVisa::clearDropsUnreadInput_data()
{
    QTest::addColumn<bool>("serial");
    QTest::addRow("raw socket") << false;
    QTest::addRow("serial line") << true;
}

void TestVisa::clearDropsUnreadInput()
{
    // A read gave up; the reply it waited for comes afterwards. After a device clear the
    // next read gets the answer to the next question, not that reply.
    QFETCH(bool, serial);
    LoopbackServer server;
    int master = -1;
    int slave = -1;
    // The slave end stays open in this test, as its input queue is watched while sending.
    ViSession rm = 0;
    ViSession vi = 0;
    if (serial) {
        char name[128];
        QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
        // Raw mode also matters for the byte count below: in line mode FIONREAD would leave out an
        // unfinished line such as "+1.2".
        termios tio;
        ::tcgetattr(master, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(master, TCSANOW, &tio);
        QCOMPARE(viOpenDefaultRM(&rm), ViStatus(VI_SUCCESS));
        const QByteArray resource = QByteArray("ASRL") + QByteArray(name) + QByteArray("::INSTR");
        QCOMPARE(viOpen(rm, resource.constData(), VI_NULL, 5000, &vi), ViStatus(VI_SUCCESS));
    } else {
        QVERIFY(openSession(server, &rm, &vi));
    }
    // What the meter sends reaches the session's input (on a pseudo-terminal the kernel
    // passes it on later; the slave end shows when it is there).
    auto send = [&](const QByteArray &bytes) {
        if (!serial) {
            QVERIFY(server.send(bytes));
            return;
        }
        QCOMPARE(::write(master, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        // Counts what waits in the slave's queue, which must be empty before each send: the sends
        // are 18, 13 and 9 bytes long. If the clear left the 13 behind, the last count would be 22
        // instead of 9.
        int queued = 0;
        for (int i = 0; i < 5000 && queued < bytes.size(); ++i) {
            ::ioctl(slave, FIONREAD, &queued);
            if (queued < bytes.size())
                std::this_thread::yield();
        }
        QCOMPARE(queued, bytes.size());
    };
    QCOMPARE(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 200), ViStatus(VI_SUCCESS));

    // A message read leaves the next one buffered in the session; more waits in the system.
    send("+0.9E+00\n+1.0E+00\n");
    QCOMPARE(readOnce(vi).bytes, QByteArray("+0.9E+00\n"));
    send("+1.1E+00\n+1.2");
    // Both places have to be emptied. With the session's buffer kept, the next read would return
    // "+1.0E+00"; with the system's queue kept, "+1.1E+00"; and with just the tail kept,
    // "+1.2+2.0E+00".
    QCOMPARE(viClear(vi), ViStatus(VI_SUCCESS));
    send("+2.0E+00\n");
    const Read r = readOnce(vi);
    QCOMPARE(r.status, ViStatus(VI_SUCCESS));
    QCOMPARE(r.bytes, QByteArray("+2.0E+00\n"));
    viClose(rm);
    if (serial) {
        ::close(slave);
        ::close(master);
    }
}

void TestVisa::serialRefusesFilesThatAreNotTerminals()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("plain")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("data\n");
    // Closed first, so the file is complete and no longer held when the session tries it.
    file.close();
    ViSession rm = 0;
    ViSession vi = 0;
    QCOMPARE(viOpenDefaultRM(&rm), ViStatus(VI_SUCCESS));
    const QByteArray resource = "ASRL" + file.fileName().toLocal8Bit() + "::INSTR";
    // A path that exists but is no terminal gives the same status as the missing path below.
    QCOMPARE(viOpen(rm, resource.constData(), VI_NULL, 1000, &vi), VI_ERROR_RSRC_NFOUND);
    const QByteArray missing = "ASRL" + dir.filePath(QStringLiteral("none")).toLocal8Bit() + "::INSTR";
    QCOMPARE(viOpen(rm, missing.constData(), VI_NULL, 1000, &vi), VI_ERROR_RSRC_NFOUND);
    viClose(rm);
}

void TestVisa::vxi11WithoutPortmapperFailsWithinOpenTimeout()
{
    // 192.0.2.1 (TEST-NET-1) is never routed: the portmapper connection cannot complete and
    // the open gives up at its time-out instead of at the system's connect time-out.
    ViSession rm = 0;
    ViSession vi = 0;
    QCOMPARE(viOpenDefaultRM(&rm), ViStatus(VI_SUCCESS));
    QElapsedTimer clock;
    clock.start();
    const ViStatus status = viOpen(rm, "TCPIP0::192.0.2.1::INSTR", VI_NULL, 500, &vi);
    // Which error comes back is left open, since a machine without a route may refuse the
    // connection at once instead of letting it time out.
    QVERIFY(status < VI_SUCCESS);
    // Well above the 500 ms asked for, to allow for a slow machine.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    viClose(rm);
}

// Needs no GUI; the moc output follows because the class with Q_OBJECT is defined in this source
// file.
QTEST_GUILESS_MAIN(TestVisa)
#include "tst_visa.moc"
