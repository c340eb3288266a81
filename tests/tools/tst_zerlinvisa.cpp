/*
 * Runs zerlin-visa as a child process and checks its exit status, output and error text: 0 for
 * success, 1 for a failed query, 2 for wrong usage. The other end is the simulator or a
 * LoopbackServer. runTool() blocks until the tool ends, so a LoopbackServer is served from a
 * second thread, which is joined before the results are checked.
 */
#include "LoopbackServer.h"
#include "PrivateNetwork.h"
#include "SimProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <thread>

namespace {

struct Run
{
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// A crash or a run of more than 30 s gives -1, which cannot be mistaken for the statuses 0, 1 and
// 2 the tests expect.
Run runTool(const QStringList &args)
{
    QProcess p;
    p.start(QDir(TestSupport::binDir()).filePath(QStringLiteral("zerlin-visa")), args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        // Waits for the killed process to end, so that p is not destroyed while it still runs.
        p.waitForFinished();
        return {-1, {}, {}};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace

// The troubleshooting tool as a user runs it.
class TestZerlinVisa : public QObject
{
    Q_OBJECT

private slots:
    void queryTheSimulatedMeter_data();
    void queryTheSimulatedMeter();
    void listWithoutUsbMeterPrintsNothing();
    void failureExitsWithStatus();
    void endlessReplyEndsTheQuery();
    void replyIsPrintedWhole();
    void usageErrors_data();
    void usageErrors();
};

void TestZerlinVisa::queryTheSimulatedMeter_data()
{
    QTest::addColumn<QString>("link");
    QTest::addRow("vxi11") << "vxi11";
    QTest::addRow("serial") << "serial";
    QTest::addRow("socket") << "socket";
}

void TestZerlinVisa::queryTheSimulatedMeter()
{
    QFETCH(QString, link);
    SimProcess sim;
    QVERIFY(sim.startWithPty());
    QString resource = QStringLiteral("TCPIP0::127.0.0.1::INSTR");
    if (link == QLatin1String("serial"))
        resource = QStringLiteral("ASRL%1::INSTR").arg(sim.pty());
    else if (link == QLatin1String("socket"))
        resource = QStringLiteral("TCPIP0::127.0.0.1::%1::SOCKET").arg(sim.field(QStringLiteral("raw")));

    // A setter in between gets no reply read; each query prints one line.
    const Run run = runTool({"--timeout", "3000", "query", resource, "CONF?", "FUNC \"RES\"", "CONF?"});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // Without trimmed() the final newline would add an empty third item.
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).startsWith("VOLT:DC"), lines.at(0).constData());
    // The changed answer shows that the setter reached the meter between the two queries.
    QVERIFY2(lines.at(1).startsWith("RES"), lines.at(1).constData());
}

void TestZerlinVisa::listWithoutUsbMeterPrintsNothing()
{
    // Finding nothing is a success: status 0 and not even a newline.
    const Run run = runTool({"list", "USB?*INSTR"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray());
}

void TestZerlinVisa::failureExitsWithStatus()
{
    SimProcess sim;
    QVERIFY(sim.startWithPty({"--stop-after", "0"}));
    const Run silent = runTool({"--timeout", "500", "query", "TCPIP0::127.0.0.1::INSTR", "*IDN?"});
    QCOMPARE(silent.exitCode, 1);
    QVERIFY2(silent.err.contains("VI_ERROR_TMO"), silent.err.constData());
    sim.stop();

    // Here opening the device already fails. The status is 1 as for the time-out above, so only
    // the error text tells the two stages apart.
    const Run missing = runTool({"--timeout", "500", "query", "ASRL/nonexistent/tty::INSTR", "*IDN?"});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.err.contains("viOpen"), missing.err.constData());
}

void TestZerlinVisa::endlessReplyEndsTheQuery()
{
    // A peer on a raw socket that answers with bytes that never end a message.
    LoopbackServer server;
    QVERIFY(server.isListening());
    std::thread peer([&server] {
        if (!server.accept(30000))
            return;
        const QByteArray block(65536, 'x');
        // The loop ends once send() fails after the tool has closed the connection; join() below
        // depends on that.
        while (server.send(block)) {
        }
    });
    const Run run = runTool(
        {"--timeout", "3000", "query", QString::fromLatin1(server.socketResource()), "*IDN?"});
    peer.join();
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("reply longer than"), run.err.constData());
}

void TestZerlinVisa::replyIsPrintedWhole()
{
    // A peer on a raw socket that answers every line with a reply holding NUL bytes.
    LoopbackServer server;
    QVERIFY(server.isListening());
    static const char reply[] = "A\0B\0\0C\n";
    std::thread peer([&server] {
        if (!server.accept(30000))
            return;
        // sizeof counts the closing NUL too, so 8 - 1 sends the 7 bytes of the reply. Without a
        // length, QByteArray would stop at the first NUL and hold just "A".
        if (!server.receive(1).isEmpty())
            server.send(QByteArray(reply, sizeof reply - 1));
        server.receiveUntilClosed(30000); // until the tool hangs up
    });
    const Run run = runTool(
        {"--timeout", "3000", "query", QString::fromLatin1(server.socketResource()), "*IDN?"});
    peer.join();
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // Compared untrimmed: the reply's own newline is the last byte, and the tool adds no second
    // one.
    QCOMPARE(run.out, QByteArray("A\0B\0\0C\n", 7));
}

void TestZerlinVisa::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addRow("nothing") << QStringList{};
    QTest::addRow("unknown command") << QStringList{"frobnicate"};
    QTest::addRow("query without command") << QStringList{"query", "ASRL1::INSTR"};
    QTest::addRow("bad timeout") << QStringList{"--timeout", "soon", "list"};
}

void TestZerlinVisa::usageErrors()
{
    QFETCH(QStringList, args);
    const Run run = runTool(args);
    QCOMPARE(run.exitCode, 2);
    // A bad option value may be answered with a message naming the option instead of the usage
    // text.
    QVERIFY(run.err.contains("Usage") || run.err.contains("--timeout"));
}

int main(int argc, char *argv[])
{
    // Port 111 of the machine may belong to another portmapper (a demo's simulator, rpcbind):
    // a network of our own keeps the clients here talking to the simulator started here.
    enterPrivateNetwork();
    // Must exist before the tests run, as binDir() may ask it for the program's folder.
    QCoreApplication app(argc, argv);
    TestZerlinVisa test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_zerlinvisa.moc"
