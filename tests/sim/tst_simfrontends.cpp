#include "PrivateNetwork.h"
#include "SimMeter.h"
#include "SimPortmapper.h"
#include "SimServerThread.h"
#include "TestSupport.h"
#include "vxi11.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <rpc/pmap_clnt.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

const char *const PythonPath = "/usr/bin/python3"; // Debian's, which has pyvisa and pyvisa-py

// zerlin-sim as a child process; waits for its READY line instead of sleeping.
class SimProcess
{
public:
    ~SimProcess() { stop(); }

    bool start(const QStringList &args)
    {
        ready.clear();
        proc.setProgram(TestSupport::binDir() + "/zerlin-sim");
        proc.setArguments(args);
        proc.setProcessChannelMode(QProcess::SeparateChannels);
        proc.start();
        if (!proc.waitForStarted(5000))
            return false;
        QByteArray out;
        while (!out.contains('\n')) {
            if (!proc.waitForReadyRead(10000)) {
                qWarning("zerlin-sim gave no READY line: %s",
                         proc.readAllStandardError().constData());
                return false;
            }
            out += proc.readAllStandardOutput();
        }
        const QString line = QString::fromLatin1(out.left(out.indexOf('\n')));
        if (!line.startsWith("READY "))
            return false;
        for (const QString &kv : line.mid(6).split(' ', Qt::SkipEmptyParts)) {
            const int eq = kv.indexOf('=');
            ready.insert(kv.left(eq), kv.mid(eq + 1));
        }
        return true;
    }
    // Sends the signal and answers whether the simulator then exited normally with code 0.
    bool stop(int sig = SIGTERM)
    {
        if (proc.state() == QProcess::NotRunning)
            return false;
        ::kill(pid_t(proc.processId()), sig);
        if (!proc.waitForFinished(10000)) {
            proc.kill();
            proc.waitForFinished(5000);
            return false;
        }
        return proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
    }
    // Port 111 is shared by every simulator on the machine (other test programs start theirs
    // too): start until ours got the portmapper or rpcbind took our registration.
    bool startWithPortmapper(const QStringList &args, int timeoutMs = 120000)
    {
        QElapsedTimer t;
        t.start();
        while (start(args)) {
            if (value("portmapper") != "off")
                return true;
            stop();
            if (t.elapsed() > timeoutMs)
                break;
            QTest::qWait(250);
        }
        qWarning("port 111 stayed taken by a portmapper that is not rpcbind");
        return false;
    }
    QString value(const QString &key) const { return ready.value(key); }
    quint16 port(const QString &key) const { return quint16(ready.value(key).toUInt()); }
    QByteArray errorOutput() { return proc.readAllStandardError(); }

private:
    QProcess proc;
    QMap<QString, QString> ready;
};

// Runs a program to its end; answers its exit code (-1 when it did not finish) and output.
int runTool(const QString &program, const QStringList &args, QByteArray *out,
            int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(5000) || !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        *out = p.readAll();
        return -1;
    }
    *out = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A VXI-11 client built from the generated stubs, on a known core port (no portmapper).
class CoreClient
{
public:
    explicit CoreClient(quint16 port)
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int sock = RPC_ANYSOCK;
        client = clnttcp_create(&addr, DEVICE_CORE, DEVICE_CORE_VERSION, &sock, 0, 0);
        if (client) {
            timeval tv{30, 0};
            clnt_control(client, CLSET_TIMEOUT, reinterpret_cast<char *>(&tv));
        }
    }
    ~CoreClient()
    {
        if (client)
            clnt_destroy(client);
    }
    bool ok() const { return client != nullptr; }

    Create_LinkResp createLink(const char *device, bool lock = false)
    {
        Create_LinkParms p{};
        p.clientId = 1;
        p.lockDevice = lock;
        p.lock_timeout = 1000;
        p.device = const_cast<char *>(device);
        Create_LinkResp r{};
        status = create_link_1(&p, &r, client);
        return r;
    }
    Device_WriteResp write(Device_Link lid, const QByteArray &data, bool end = true)
    {
        Device_WriteParms p{};
        p.lid = lid;
        p.io_timeout = 2000;
        p.lock_timeout = 0;
        p.flags = end ? VXI11_FLAG_END : 0;
        p.data.data_len = u_int(data.size());
        p.data.data_val = const_cast<char *>(data.constData());
        Device_WriteResp r{};
        status = device_write_1(&p, &r, client);
        return r;
    }
    // Answers error, reason and data of one device_read.
    qint32 read(Device_Link lid, quint32 size, quint32 ioTimeout, qint32 *reason, QByteArray *data,
                char termChar = 0)
    {
        Device_ReadParms p{};
        p.lid = lid;
        p.requestSize = size;
        p.io_timeout = ioTimeout;
        p.flags = termChar ? VXI11_FLAG_TERMCHRSET : 0;
        p.termChar = termChar;
        Device_ReadResp r{};
        status = device_read_1(&p, &r, client);
        *reason = qint32(r.reason);
        *data = QByteArray(r.data.data_val, int(r.data.data_len));
        const qint32 e = qint32(r.error);
        clnt_freeres(client, reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp),
                     reinterpret_cast<char *>(&r));
        return e;
    }
    QByteArray query(Device_Link lid, const QByteArray &cmd)
    {
        write(lid, cmd + '\n');
        QByteArray all, chunk;
        qint32 reason = 0;
        do {
            if (read(lid, 1024, 3000, &reason, &chunk) != 0)
                return "<error>";
            all += chunk;
        } while (!(reason & VXI11_REASON_END));
        return all;
    }
    qint32 generic(int proc, Device_Link lid, quint8 *stb = nullptr)
    {
        Device_GenericParms p{};
        p.lid = lid;
        p.io_timeout = 1000;
        Device_Error e{};
        switch (proc) {
        case device_readstb: {
            Device_ReadStbResp r{};
            status = device_readstb_1(&p, &r, client);
            if (stb)
                *stb = r.stb;
            return qint32(r.error);
        }
        case device_clear:
            status = device_clear_1(&p, &e, client);
            break;
        case device_trigger:
            status = device_trigger_1(&p, &e, client);
            break;
        case device_remote:
            status = device_remote_1(&p, &e, client);
            break;
        default:
            status = device_local_1(&p, &e, client);
        }
        return qint32(e.error);
    }
    qint32 lock(Device_Link lid)
    {
        Device_LockParms p{};
        p.lid = lid;
        p.lock_timeout = 500;
        Device_Error e{};
        status = device_lock_1(&p, &e, client);
        return qint32(e.error);
    }
    qint32 unlock(Device_Link lid)
    {
        Device_Error e{};
        status = device_unlock_1(&lid, &e, client);
        return qint32(e.error);
    }
    qint32 destroy(Device_Link lid)
    {
        Device_Error e{};
        status = destroy_link_1(&lid, &e, client);
        return qint32(e.error);
    }

    CLIENT *client = nullptr;
    clnt_stat status = RPC_SUCCESS;
};

// Builds an RPC call message with empty credentials.
QByteArray rpcCall(quint32 xid, quint32 prog, quint32 vers, quint32 proc, const QByteArray &args)
{
    QByteArray m;
    for (quint32 v : {xid, 0u, 2u, prog, vers, proc, 0u, 0u, 0u, 0u})
        SimRpc::appendU32(m, v);
    return m + args;
}

quint32 u32At(const QByteArray &m, int index)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(m.constData() + 4 * index));
}

// True inside 'unshare -r', where only our own user id is mapped.
bool inUserNamespace()
{
    QFile f("/proc/self/uid_map");
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> parts = f.readAll().simplified().split(' ');
    return parts.size() < 3 || parts.at(2) != "4294967295";
}

// Who answers on port 111: nobody, rpcbind (knows version 3) or a simulator (version 2 only).
enum class PortmapperKind { None, Rpcbind, Simulator };
PortmapperKind portmapperKind()
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, 111);
    if (!s.waitForConnected(2000))
        return PortmapperKind::None;
    const QByteArray call = rpcCall(9, 100000, 3, 0, QByteArray());
    QByteArray rec;
    SimRpc::appendU32(rec, 0x80000000u | quint32(call.size()));
    s.write(rec + call);
    QByteArray reply;
    while (reply.size() < 4 + 24 && s.waitForReadyRead(5000))
        reply += s.readAll();
    if (reply.size() < 4 + 24)
        return PortmapperKind::Simulator;
    return u32At(reply.mid(4), 5) == 0 ? PortmapperKind::Rpcbind : PortmapperKind::Simulator;
}

// Gives the process (inside its own mount namespace) an empty /run, so that an rpcbind started
// here keeps its socket and lock apart from the machine's. Before any thread exists.
bool enterPrivateRun()
{
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    if (::mount("zerlin-test-run", "/run", "tmpfs", 0, "size=1024k,mode=755") != 0)
        return false;
    // rpcbind keeps its state in a folder of its own user.
    if (::mkdir("/run/rpcbind", 0755) != 0)
        return false;
    if (const passwd *rpc = ::getpwnam("_rpc"))
        (void)::chown("/run/rpcbind", rpc->pw_uid, rpc->pw_gid);
    return true;
}

} // namespace

// The front ends of zerlin-sim, checked with clients that were not written here: pyvisa-py over
// VXI-11 and over a raw socket, lxi, libtirpc's stubs, and a termios client on the pseudo-terminal.
class TstSimFrontEnds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void vxi11ThroughPyvisa();
    void vxi11ThroughLxi();
    void rawSocketThroughPyvisa();
    void vxi11ReadChunksLinksAndLocks();
    void vxi11ReadWaitsForLateReplyAndTimesOut();
    void vxi11AbortChannelEndsAWaitingRead();
    void portmapperAnswersVersion2Only_data();
    void portmapperAnswersVersion2Only();
    void portmapperOnTheWire();
    void rpcbindRegistrationWhenPortTaken();
    void pseudoTerminalWithTermiosClient();
    void dropFaultClosesTheLink();
    void stopsCleanlyOnSignals_data();
    void stopsCleanlyOnSignals();
    void inProcessServerOnItsOwnThread();

public:
    // Port 111 is ours alone: the cases that serve it run in a network of their own, so that a
    // running demo's simulator or rpcbind cannot answer in place of the one started here.
    bool privateNetwork = false;
    // An empty /run of our own, for the rpcbind that one case starts.
    bool privateRun = false;
};

void TstSimFrontEnds::initTestCase()
{
    qInfo("network namespace: %s", privateNetwork ? "private" : "shared");
    QVERIFY2(QFile::exists(TestSupport::binDir() + "/zerlin-sim"), "zerlin-sim is not built");
}

void TstSimFrontEnds::vxi11ThroughPyvisa()
{
    if (!privateNetwork)
        ZERLIN_SKIP_WITHOUT_NAMESPACE("the VXI-11 portmapper needs a network namespace of its own");
    SimProcess sim;
    QVERIFY(sim.startWithPortmapper({"--raw-port", "0"}));
    QByteArray out;
    const int rc = runTool(
        PythonPath,
        {TestSupport::sourceDir() + "/tests/sim/visa_client.py", "instr", "127.0.0.1", "1000"},
        &out);
    QVERIFY2(rc == 0, out.constData());
    QVERIFY2(out.contains("CONF VOLT:DC 2\n"), out.constData());
    QVERIFY2(out.contains("CHUNKED ok\n"), out.constData());
    QVERIFY2(out.contains("READS 1000 ok\n"), out.constData());
    QVERIFY(sim.stop());
}

void TstSimFrontEnds::vxi11ThroughLxi()
{
    if (!privateNetwork)
        ZERLIN_SKIP_WITHOUT_NAMESPACE("the VXI-11 portmapper needs a network namespace of its own");
    SimProcess sim;
    QVERIFY(sim.startWithPortmapper({"--raw-port", "0", "--function", "RES"}));
    QByteArray out;
    QCOMPARE(runTool("lxi", {"scpi", "-a", "127.0.0.1", "*IDN?"}, &out, 30000), 0);
    QVERIFY2(out.contains("ZERLIN,ZERLIN-SIM,SIM00001,1.09"), out.constData());
    QCOMPARE(runTool("lxi", {"scpi", "-a", "127.0.0.1", "CONF?"}, &out, 30000), 0);
    QVERIFY2(out.contains("RES 20000"), out.constData());
    QVERIFY(sim.stop());
}

void TstSimFrontEnds::rawSocketThroughPyvisa()
{
    SimProcess sim;
    QVERIFY(sim.start({"--no-vxi11", "--raw-port", "0"}));
    QCOMPARE(sim.value("vxi11"), QString("off"));
    QByteArray out;
    const int rc = runTool(PythonPath,
                           {TestSupport::sourceDir() + "/tests/sim/visa_client.py", "socket",
                            "127.0.0.1", sim.value("raw"), "200"},
                           &out);
    QVERIFY2(rc == 0, out.constData());
    QVERIFY2(out.contains("READS 200 ok\n"), out.constData());
    QVERIFY(sim.stop());
}

void TstSimFrontEnds::vxi11ReadChunksLinksAndLocks()
{
    SimProcess sim;
    QVERIFY(sim.start({"--no-portmapper", "--no-raw", "--vxi-port", "0"}));
    QCOMPARE(sim.value("portmapper"), QString("off"));
    CoreClient c(sim.port("vxi11"));
    QVERIFY(c.ok());

    QCOMPARE(c.createLink("bogus").error, VXI11_ERR_NOT_ACCESSIBLE);
    const Create_LinkResp a = c.createLink("inst0");
    QCOMPARE(c.status, RPC_SUCCESS);
    QCOMPARE(a.error, 0);
    QVERIFY(a.abortPort != 0);
    QVERIFY(a.maxRecvSize >= 1024);
    const Create_LinkResp b = c.createLink("INST0");
    QCOMPARE(b.error, 0);
    QVERIFY(a.lid != b.lid);

    // A reply read in pieces: REQCNT on the partial chunks, END on the last.
    const QByteArray idn = "ZERLIN,ZERLIN-SIM,SIM00001,1.09\n";
    const Device_WriteResp w = c.write(a.lid, "*IDN?\n");
    QCOMPARE(w.error, 0);
    QCOMPARE(int(w.size), 6);
    quint8 stb = 0;
    QCOMPARE(c.generic(device_readstb, a.lid, &stb), 0);
    QCOMPARE(stb & 0x10, 0x10); // message available
    QByteArray got, chunk;
    qint32 reason = 0;
    QCOMPARE(c.read(a.lid, 10, 1000, &reason, &chunk), 0);
    QCOMPARE(chunk, idn.left(10));
    QCOMPARE(reason, qint32(VXI11_REASON_REQCNT));
    got += chunk;
    QCOMPARE(c.read(a.lid, 10, 1000, &reason, &chunk), 0);
    QCOMPARE(reason, qint32(VXI11_REASON_REQCNT));
    got += chunk;
    QCOMPARE(c.read(a.lid, 1000, 1000, &reason, &chunk), 0);
    QCOMPARE(reason, qint32(VXI11_REASON_END));
    got += chunk;
    QCOMPARE(got, idn);
    // A termination character ends the read early.
    c.write(a.lid, "CONF?;*IDN?\n");
    QCOMPARE(c.read(a.lid, 1000, 1000, &reason, &chunk, ','), 0);
    QCOMPARE(chunk, QByteArray("VOLT:DC 2;ZERLIN,"));
    QCOMPARE(reason, qint32(VXI11_REASON_CHR));
    QCOMPARE(c.generic(device_clear, a.lid), 0);
    QCOMPARE(c.generic(device_readstb, a.lid, &stb), 0);
    QCOMPARE(stb & 0x10, 0);

    // A message split over writes is one command once END arrives; links keep their own
    // replies but share the meter.
    c.write(b.lid, "FUNC \"RE", false);
    c.write(b.lid, "S\"\n");
    QCOMPARE(c.query(a.lid, "CONF?"), QByteArray("RES 20000\n"));
    c.write(b.lid, "CONF?", true); // END without a line feed ends the command as well
    QCOMPARE(c.query(a.lid, "*IDN?"), idn);
    QCOMPARE(c.read(b.lid, 100, 1000, &reason, &chunk), 0);
    QCOMPARE(chunk, QByteArray("RES 20000\n"));

    // Locks: the holder works, the other link is refused until unlock.
    QCOMPARE(c.lock(a.lid), 0);
    QCOMPARE(c.lock(b.lid), VXI11_ERR_LOCKED);
    QCOMPARE(c.write(b.lid, "*IDN?\n").error, VXI11_ERR_LOCKED);
    QCOMPARE(c.query(a.lid, "CONF?"), QByteArray("RES 20000\n"));
    QCOMPARE(c.unlock(b.lid), VXI11_ERR_NO_LOCK_HELD);
    QCOMPARE(c.unlock(a.lid), 0);
    QCOMPARE(c.write(b.lid, "*IDN?\n").error, 0);
    QCOMPARE(c.generic(device_clear, b.lid), 0);
    QCOMPARE(c.generic(device_remote, a.lid), 0);
    QCOMPARE(c.generic(device_trigger, a.lid), 0);

    QCOMPARE(c.destroy(a.lid), 0);
    QCOMPARE(c.destroy(a.lid), VXI11_ERR_INVALID_LINK);
    QCOMPARE(c.write(a.lid, "*IDN?\n").error, VXI11_ERR_INVALID_LINK);
    QCOMPARE(c.read(a.lid, 10, 100, &reason, &chunk), VXI11_ERR_INVALID_LINK);
    QCOMPARE(c.destroy(b.lid), 0);
    QVERIFY(sim.stop());
}

void TstSimFrontEnds::vxi11ReadWaitsForLateReplyAndTimesOut()
{
    SimProcess sim;
    QVERIFY(sim.start({"--no-portmapper", "--no-raw", "--latency", "300", "--late-after", "2",
                       "--late-ms", "3000"}));
    CoreClient c(sim.port("vxi11"));
    QVERIFY(c.ok());
    const Create_LinkResp l = c.createLink("inst0");
    QCOMPARE(l.error, 0);
    qint32 reason = 0;
    QByteArray data;
    // Nothing asked: the read ends with an I/O time-out.
    QCOMPARE(c.read(l.lid, 100, 200, &reason, &data), VXI11_ERR_IO_TIMEOUT);
    QVERIFY(data.isEmpty());
    // The reply comes 300 ms later: the read waits for it.
    c.write(l.lid, "CONF?\n");
    QCOMPARE(c.read(l.lid, 100, 5000, &reason, &data), 0);
    QCOMPARE(data, QByteArray("VOLT:DC 2\n"));
    QCOMPARE(reason, qint32(VXI11_REASON_END));
    // From the third command on the meter answers 3 s late: a 500 ms read times out, a
    // patient one gets the reply.
    c.write(l.lid, "*IDN?\n");
    QCOMPARE(c.read(l.lid, 100, 5000, &reason, &data), 0);
    c.write(l.lid, "CONF?\n");
    QCOMPARE(c.read(l.lid, 100, 500, &reason, &data), VXI11_ERR_IO_TIMEOUT);
    QCOMPARE(c.read(l.lid, 100, 10000, &reason, &data), 0);
    QCOMPARE(data, QByteArray("VOLT:DC 2\n"));
    QVERIFY(sim.stop());
}

void TstSimFrontEnds::vxi11AbortChannelEndsAWaitingRead()
{
    SimProcess sim;
    QVERIFY(sim.start({"--no-portmapper", "--no-raw"}));
    CoreClient c(sim.port("vxi11"));
    QVERIFY(c.ok());
    const Create_LinkResp l = c.createLink("inst0");
    QCOMPARE(l.error, 0);

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(l.abortPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int sock = RPC_ANYSOCK;
    CLIENT *abortClient = clnttcp_create(&addr, DEVICE_ASYNC, DEVICE_ASYNC_VERSION, &sock, 0, 0);
    QVERIFY(abortClient);
    Device_Link bogus = l.lid + 100;
    Device_Error e{};
    QCOMPARE(device_abort_1(&bogus, &e, abortClient), RPC_SUCCESS);
    QCOMPARE(e.error, VXI11_ERR_INVALID_LINK);

    // A read that would wait 30 s for a reply that never comes ends at the abort.
    std::atomic<int> readError{-1};
    std::thread reader([&]() {
        qint32 reason = 0;
        QByteArray data;
        readError = c.read(l.lid, 100, 30000, &reason, &data);
    });
    Device_Link lid = l.lid;
    QElapsedTimer t;
    t.start();
    // The abort may arrive before the read is in: repeat it until the read has ended.
    bool ended = false;
    while (!ended && t.elapsed() < 20000) {
        e = Device_Error{};
        QCOMPARE(device_abort_1(&lid, &e, abortClient), RPC_SUCCESS);
        QCOMPARE(e.error, 0);
        QTest::qWait(50);
        ended = readError != -1;
    }
    reader.join();
    QCOMPARE(readError.load(), VXI11_ERR_ABORT);
    clnt_destroy(abortClient);
    QVERIFY(sim.stop());
}

void TstSimFrontEnds::portmapperAnswersVersion2Only_data()
{
    QTest::addColumn<quint32>("prog");
    QTest::addColumn<quint32>("vers");
    QTest::addColumn<quint32>("proc");
    QTest::addColumn<quint32>("acceptStat");
    QTest::addColumn<quint32>("port"); // result of GETPORT, or the high version of a mismatch
    QTest::addRow("getport core") << 100000u << 2u << 3u << 0u << 4321u;
    QTest::addRow("getport unknown program") << 100000u << 2u << 3u << 0u << 0u;
    QTest::addRow("rpcbind 3 falls back") << 100000u << 3u << 3u << 2u << 2u;
    QTest::addRow("rpcbind 4 falls back") << 100000u << 4u << 3u << 2u << 2u;
    QTest::addRow("other program") << 100003u << 2u << 3u << 1u << 0u;
    QTest::addRow("callit not offered") << 100000u << 2u << 5u << 3u << 0u;
}

void TstSimFrontEnds::portmapperAnswersVersion2Only()
{
    QFETCH(quint32, prog);
    QFETCH(quint32, vers);
    QFETCH(quint32, proc);
    QFETCH(quint32, acceptStat);
    QFETCH(quint32, port);
    SimPortmapper pm;
    pm.addMapping({DEVICE_CORE, DEVICE_CORE_VERSION, 6, 4321});
    QByteArray args;
    const quint32 wanted = QTest::currentDataTag() == QByteArray("getport unknown program")
                               ? 400000u
                               : quint32(DEVICE_CORE);
    for (quint32 v : {wanted, 1u, 6u, 0u})
        SimRpc::appendU32(args, v);
    const QByteArray reply = pm.answer(rpcCall(77, prog, vers, proc, args), true);
    QCOMPARE(u32At(reply, 0), 77u); // xid
    QCOMPARE(u32At(reply, 1), 1u);  // reply
    QCOMPARE(u32At(reply, 2), 0u);  // accepted
    QCOMPARE(u32At(reply, 5), acceptStat);
    if (acceptStat == 0)
        QCOMPARE(u32At(reply, 6), port);
    if (acceptStat == 2) {
        QCOMPARE(u32At(reply, 6), 2u);
        QCOMPARE(u32At(reply, 7), port);
    }
}

void TstSimFrontEnds::portmapperOnTheWire()
{
    if (!privateNetwork)
        ZERLIN_SKIP_WITHOUT_NAMESPACE("the portmapper needs a network namespace of its own");
    SimProcess sim;
    QVERIFY(sim.startWithPortmapper({"--no-raw"}));
    const QString mode = sim.value("portmapper");
    QVERIFY2(mode == "builtin" || mode == "rpcbind", qPrintable(mode));
    // libtirpc's own portmapper client (version 2 GETPORT).
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(pmap_getport(&addr, DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP), sim.port("vxi11"));
    // libtirpc's clnt_create asks rpcbind 4 and 3 first; the mismatch makes it fall back.
    CLIENT *client = clnt_create("127.0.0.1", DEVICE_CORE, DEVICE_CORE_VERSION, "tcp");
    QVERIFY2(client, clnt_spcreateerror("clnt_create"));
    Create_LinkParms p{};
    p.device = const_cast<char *>("inst0");
    Create_LinkResp r{};
    QCOMPARE(create_link_1(&p, &r, client), RPC_SUCCESS);
    QCOMPARE(r.error, 0);
    clnt_destroy(client);
    if (mode == "builtin") {
        // Over UDP as well.
        QUdpSocket udp;
        QByteArray args;
        for (quint32 v : {quint32(DEVICE_CORE), 1u, 6u, 0u})
            SimRpc::appendU32(args, v);
        udp.writeDatagram(rpcCall(5, 100000, 2, 3, args), QHostAddress::LocalHost, 111);
        QVERIFY(udp.waitForReadyRead(5000));
        const QByteArray reply = udp.receiveDatagram().data();
        QCOMPARE(u32At(reply, 6), quint32(sim.port("vxi11")));
    }
    QVERIFY(sim.stop());
}

void TstSimFrontEnds::rpcbindRegistrationWhenPortTaken()
{
    if (!privateNetwork || !privateRun)
        ZERLIN_SKIP_WITHOUT_NAMESPACE(
            "starting rpcbind needs network and mount namespaces of its own");
    // Port 111 taken by rpcbind (ours, unless one runs already): the simulator registers there.
    // A simulator of another test program may hold the port for a while: wait for it to go.
    QElapsedTimer t;
    t.start();
    PortmapperKind kind;
    while ((kind = portmapperKind()) == PortmapperKind::Simulator && t.elapsed() < 120000)
        QTest::qWait(250);
    QVERIFY2(kind != PortmapperKind::Simulator, "port 111 stayed taken by a simulator");
    const bool running = kind == PortmapperKind::Rpcbind;
    QProcess rpcbind;
    // Whatever fails below, the rpcbind started here goes again.
    const auto stopRpcbind = qScopeGuard([&rpcbind]() {
        if (rpcbind.state() == QProcess::NotRunning)
            return;
        rpcbind.terminate();
        if (!rpcbind.waitForFinished(5000))
            rpcbind.kill();
        rpcbind.waitForFinished(2000);
        QFile::remove("/run/rpcbind.sock"); // left behind by the rpcbind we started
    });
    if (!running) {
        if (inUserNamespace())
            QSKIP("rpcbind cannot drop to its own user inside 'unshare -rn'; CI runs this as root");
        QVERIFY2(QFile::exists("/usr/sbin/rpcbind"),
                 "rpcbind is not installed (scripts/setup-deps)");
        rpcbind.start("/usr/sbin/rpcbind", {"-f"});
        QVERIFY(rpcbind.waitForStarted(5000));
        // rpcbind has no ready message: wait until it answers.
        QTRY_VERIFY_WITH_TIMEOUT(portmapperKind() == PortmapperKind::Rpcbind, 10000);
    }
    {
        // What a simulator killed without its clean-up leaves behind: a registration that
        // points nowhere. The next simulator takes its place.
        QVERIFY(pmap_set(DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP, 9));
        SimProcess sim;
        QVERIFY(sim.start({"--raw-port", "0"}));
        QCOMPARE(sim.value("portmapper"), QString("rpcbind"));
        QByteArray out;
        QCOMPARE(runTool("lxi", {"scpi", "-a", "127.0.0.1", "*IDN?"}, &out, 30000), 0);
        QVERIFY2(out.contains("ZERLIN,"), out.constData());
        const int rc = runTool(
            PythonPath,
            {TestSupport::sourceDir() + "/tests/sim/visa_client.py", "instr", "127.0.0.1", "10"},
            &out);
        QVERIFY2(rc == 0, out.constData());
        QVERIFY2(sim.stop(), sim.errorOutput().constData());
        // The registration went away with the simulator.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(int(pmap_getport(&addr, DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP)), 0);
    }
}

void TstSimFrontEnds::pseudoTerminalWithTermiosClient()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("meter-tty");
    SimProcess sim;
    QVERIFY(sim.start({"--no-vxi11", "--no-raw", "--pty", link, "--function", "TC"}));
    QCOMPARE(sim.value("pty"), link);
    QVERIFY(QFileInfo(link).isSymLink());

    const int fd = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY);
    QVERIFY2(fd >= 0, strerror(errno));
    termios tio{};
    QCOMPARE(::tcgetattr(fd, &tio), 0);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    QCOMPARE(::tcsetattr(fd, TCSANOW, &tio), 0);
    auto query = [fd](const QByteArray &cmd) {
        const QByteArray line = cmd + '\n';
        if (::write(fd, line.constData(), size_t(line.size())) != line.size())
            return QByteArray("<write failed>");
        QByteArray got;
        while (!got.endsWith('\n')) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return QByteArray("<timeout>");
            char buf[256];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                return QByteArray("<read failed>");
            got.append(buf, int(n));
        }
        return got;
    };
    QCOMPARE(query("CONF?"), QByteArray("TC\n"));
    QCOMPARE(query("FUNC \"VOLT:AC\";CONF?"), QByteArray("VOLT:AC 2\n"));
    const QByteArray reading = query("READ?");
    QVERIFY2(QRegularExpression("^[+-]\\d\\.\\d{5}E[+-]\\d\\d\n$")
                 .match(QString::fromLatin1(reading))
                 .hasMatch(),
             reading.constData());
    ::close(fd);
    // The port can be opened again after a client closed it.
    const int again = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(again >= 0);
    ::close(again);
    QVERIFY(sim.stop());
    QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
}

void TstSimFrontEnds::dropFaultClosesTheLink()
{
    SimProcess sim;
    QVERIFY(sim.start({"--no-vxi11", "--raw-port", "0", "--drop-after", "2"}));
    for (int round = 0; round < 2; ++round) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, sim.port("raw"));
        QVERIFY(s.waitForConnected(5000));
        QSignalSpy gone(&s, &QTcpSocket::disconnected);
        for (int i = 0; i < 2; ++i) {
            s.write("CONF?\n");
            while (!s.canReadLine())
                QVERIFY(s.waitForReadyRead(5000));
            QCOMPARE(s.readLine(), QByteArray("VOLT:DC 2\n"));
        }
        s.write("CONF?\n");
        QVERIFY(TestSupport::waitForCount(gone, 1, 5000));
        QVERIFY(!s.canReadLine());
    }
    QVERIFY(sim.stop());
}

void TstSimFrontEnds::stopsCleanlyOnSignals_data()
{
    QTest::addColumn<int>("sig");
    QTest::addRow("SIGTERM") << int(SIGTERM);
    QTest::addRow("SIGINT") << int(SIGINT);
}

void TstSimFrontEnds::stopsCleanlyOnSignals()
{
    QFETCH(int, sig);
    QTemporaryDir dir;
    const QString link = dir.filePath("tty");
    SimProcess sim;
    QVERIFY(sim.start({"--no-portmapper", "--raw-port", "0", "--pty", link}));
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, sim.port("raw"));
    QVERIFY(s.waitForConnected(5000));
    QVERIFY(sim.stop(sig));
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TstSimFrontEnds::inProcessServerOnItsOwnThread()
{
    SimOptions o;
    o.portmapper = false;
    o.rawPort = 0;
    SimServerThread server;
    QString error;
    QVERIFY2(server.start(o, &error), qPrintable(error));
    QVERIFY(server.readyLine().startsWith("READY vxi11="));
    // Blocking clients on this thread: the generated stubs and a socket.
    CoreClient c(server.vxi11Port());
    QVERIFY(c.ok());
    const Create_LinkResp l = c.createLink("inst0");
    QCOMPARE(l.error, 0);
    QCOMPARE(c.query(l.lid, "CONF?"), QByteArray("VOLT:DC 2\n"));
    server.withMeter([](SimMeter *m) { m->selectFunction("FREQ"); });
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, server.rawPort());
    QVERIFY(s.waitForConnected(5000));
    s.write("CONF?\n");
    while (!s.canReadLine())
        QVERIFY(s.waitForReadyRead(5000));
    QCOMPARE(s.readLine(), QByteArray("FREQ 2\n"));
    server.stop();
    QVERIFY(s.state() == QAbstractSocket::UnconnectedState || s.waitForDisconnected(5000));
}

int main(int argc, char *argv[])
{
    // Before any thread exists: the namespaces of the process can change only then.
    const bool privateNetwork = enterPrivateNetwork(CLONE_NEWNS);
    const bool privateRun = privateNetwork && enterPrivateRun();
    QCoreApplication app(argc, argv);
    TstSimFrontEnds test;
    test.privateNetwork = privateNetwork;
    test.privateRun = privateRun;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_simfrontends.moc"
