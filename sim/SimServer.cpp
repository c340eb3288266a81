/*
 * Turns the command line into SimOptions and builds from them one simulated meter with its front
 * ends: VXI-11, raw TCP and pseudo-terminal, all working on the same SimMeter object.
 * SimServer::start creates the meter first and then each enabled front end; if one cannot open, it
 * calls stop to take down those already running. VXI-11 ports are announced by the built-in
 * portmapper or, failing that, through the system's rpcbind, and if neither works the server still
 * runs. readyLine reports the ports actually bound, which matters when port 0 was requested.
 */
#include "SimServer.h"

#include "SimMeter.h"
#include "SimPortmapper.h"
#include "SimPty.h"
#include "SimRawServer.h"
#include "SimVxi11Server.h"

#include <QCommandLineParser>

#include <arpa/inet.h>
#include <netconfig.h>
#include <rpc/rpcb_clnt.h>

#include <cstdio>

namespace {

// Registers a TCP program with the running rpcbind (its local socket, or port 111).
bool rpcbindSet(rpcprog_t prog, rpcvers_t vers, quint16 port)
{
    // The entry is allocated by the library and has to be released with freenetconfigent().
    netconfig *nconf = getnetconfigent("tcp");
    if (!nconf)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    // rpcb_set() takes a complete transport address and not a bare port number, so the port
    // travels inside a socket address.
    netbuf nb;
    nb.len = nb.maxlen = sizeof addr;
    nb.buf = &addr;
    const bool ok = rpcb_set(prog, vers, nconf, &nb);
    freenetconfigent(nconf);
    return ok;
}

bool parseInt(const QString &text, int lo, int hi, int *out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    // Both bounds are inclusive, and the output is left alone on failure.
    if (!ok || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

} // namespace

// Options are gathered in a local object and copied to the output only at the very end, so a
// failed parse leaves the caller's object as it was.
bool SimOptions::parse(const QStringList &arguments, SimOptions *out, QString *error,
                       QString *helpText)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Simulated bench multimeter. Serves VXI-11 (TCPIP0::<host>::INSTR) and raw SCPI\n"
        "(TCPIP0::<host>::<port>::SOCKET) on 127.0.0.1 by default, optionally a\n"
        "pseudo-terminal as its serial port. Prints a READY line on stdout once it listens.\n"
        "Signals: --signal FUNC=KIND[:key=value,...]; FUNC is VOLT:DC, VOLT:AC, CURR:DC,\n"
        "CURR:AC, RES, FRES, CAP, TEMP (degrees C), CONT, DIOD, FREQ, PER or INPUT (the\n"
        "voltage at the frequency input); KIND is const, sine, ramp, steps or walk; keys\n"
        "level, noise, amp, period (samples), low, high, hold (samples), levels (a/b/c).\n"
        "Example: --signal VOLT:DC=sine:level=1,amp=0.5,period=100,noise=0.001"));
    p.addHelpOption();
    const QCommandLineOption listen("listen", "Address to serve on (default 127.0.0.1).",
                                    "address");
    const QCommandLineOption vxiPort(
        "vxi-port", "VXI-11 core channel port (default 0: any free port).", "port");
    const QCommandLineOption noVxi("no-vxi11", "Do not serve VXI-11.");
    const QCommandLineOption noPm("no-portmapper",
                                  "Neither answer on port 111 nor register with rpcbind.");
    const QCommandLineOption pmPort("portmapper-port",
                                    "Port of the built-in portmapper (default 111).", "port");
    const QCommandLineOption rawPort(
        "raw-port", "Raw SCPI socket port (default 5025, 0: any free port).", "port");
    const QCommandLineOption noRaw("no-raw", "Do not serve raw SCPI over TCP.");
    const QCommandLineOption ptyOpt("pty",
                                    "Serve a pseudo-terminal as the serial port; LINK becomes a "
                                    "symbolic link to it ('-': no link).",
                                    "LINK");
    const QCommandLineOption function(
        "function", "Initial function, e.g. VOLT:DC, CURR:AC, RES, TEMP, TC, FREQ.", "function");
    const QCommandLineOption signal(
        "signal", "Signal of a function (repeatable), e.g. RES=walk:level=1000,amp=5.",
        "FUNC=SHAPE");
    const QCommandLineOption seed("seed", "Seed of the noise and random signals (default 1).", "n");
    const QCommandLineOption latency("latency", "Fixed delay before every reply.", "ms");
    const QCommandLineOption pacing("pacing", "Pace readings as the integration rate would.");
    const QCommandLineOption stopAfter("stop-after", "Fault: stop answering after N commands.",
                                       "N");
    const QCommandLineOption garbageAfter("garbage-after",
                                          "Fault: answer garbage after N commands.", "N");
    const QCommandLineOption lateAfter("late-after",
                                       "Fault: answer late (--late-ms) after N commands.", "N");
    const QCommandLineOption lateMs("late-ms", "Delay of late answers (default 5000).", "ms");
    const QCommandLineOption dropAfter("drop-after", "Fault: drop the link after N commands on it.",
                                       "N");
    const QCommandLineOption faultEvery(
        "fault-every",
        "Repeat the stop, garbage and late faults: they count commands afresh every P commands.",
        "P");
    const QCommandLineOption verbose({"v", "verbose"}, "Log every command and reply to stderr.");
    // clang-format off
    p.addOptions({listen, vxiPort, noVxi, noPm, pmPort, rawPort, noRaw, ptyOpt, function, signal,
                  seed, latency, pacing, stopAfter, garbageAfter, lateAfter, lateMs, dropAfter,
                  faultEvery, verbose});
    // clang-format on

    if (!p.parse(arguments)) {
        *error = p.errorText();
        return false;
    }
    // parse() merely records the help option, where process() would print the text and exit. This
    // path returns true without filling in the options, so the caller has to look at the help text
    // before starting a server.
    if (p.isSet(QStringLiteral("help"))) {
        *helpText = p.helpText();
        return true;
    }
    if (!p.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument: %1").arg(p.positionalArguments().first());
        return false;
    }
    SimOptions o;
    if (p.isSet(listen) && !o.listen.setAddress(p.value(listen))) {
        *error = QStringLiteral("bad address: %1").arg(p.value(listen));
        return false;
    }
    int v = 0;
    // An option that was not given counts as success and leaves the default in place. A value of
    // 65535 is accepted, 65536 is refused.
    auto port = [&](const QCommandLineOption &opt, quint16 *target) {
        if (!p.isSet(opt))
            return true;
        if (!parseInt(p.value(opt), 0, 65535, &v)) {
            *error = QStringLiteral("bad port for --%1: %2").arg(opt.names().first(), p.value(opt));
            return false;
        }
        *target = quint16(v);
        return true;
    };
    auto count = [&](const QCommandLineOption &opt, int *target) {
        if (!p.isSet(opt))
            return true;
        // The upper bound, 1073741824, still fits a 32-bit int.
        if (!parseInt(p.value(opt), 0, 1 << 30, &v)) {
            *error
                = QStringLiteral("bad number for --%1: %2").arg(opt.names().first(), p.value(opt));
            return false;
        }
        *target = v;
        return true;
    };
    // Evaluation stops at the first failure, so the error text names the first bad option in this
    // order.
    if (!port(vxiPort, &o.vxiPort) || !port(pmPort, &o.portmapperPort) || !port(rawPort, &o.rawPort)
        || !count(latency, &o.latencyMs) || !count(stopAfter, &o.stopAfter)
        || !count(garbageAfter, &o.garbageAfter) || !count(lateAfter, &o.lateAfter)
        || !count(lateMs, &o.lateMs) || !count(dropAfter, &o.dropAfter)
        || !count(faultEvery, &o.faultEvery))
        return false;
    o.vxi11 = !p.isSet(noVxi);
    o.portmapper = !p.isSet(noPm);
    o.raw = !p.isSet(noRaw);
    if (p.isSet(ptyOpt)) {
        o.pty = true;
        // SimPty::open() takes an empty link name to mean that no symbolic link is wanted.
        o.ptyLink = p.value(ptyOpt) == QLatin1String("-") ? QString() : p.value(ptyOpt);
    }
    if (p.isSet(function)) {
        // A throwaway meter checks the name here, because start() ignores the result of
        // selectFunction() and could not report a wrong one.
        SimMeter probe;
        if (!probe.selectFunction(p.value(function))) {
            *error = QStringLiteral("unknown function: %1").arg(p.value(function));
            return false;
        }
        o.function = p.value(function);
    }
    for (const QString &s : p.values(signal)) {
        // Only the first equals sign separates the parts, as the shape has its own:
        // RES=walk:level=1000,amp=5 splits into RES and walk:level=1000,amp=5.
        const int eq = s.indexOf(QLatin1Char('='));
        SimSignalShape shape;
        QString why;
        const QString name = s.left(eq).trimmed().toUpper();
        // Without an equals sign, left(-1) yields the whole text, so eq is tested before the name
        // is looked up. The short forms VOLT, CURR and TC are mapped for this check only; the list
        // keeps the name as given, in upper case.
        if (eq < 0
            || !SimMeter::signalNames().contains(name == "VOLT"   ? "VOLT:DC"
                                                 : name == "CURR" ? "CURR:DC"
                                                 : name == "TC"   ? "TEMP"
                                                                  : name)) {
            *error = QStringLiteral("bad --signal %1: expected FUNC=SHAPE with FUNC one of %2")
                         .arg(s, SimMeter::signalNames().join(QLatin1String(", ")));
            return false;
        }
        if (!SimSignalShape::parse(s.mid(eq + 1), &shape, &why)) {
            *error = QStringLiteral("bad --signal %1: %2").arg(s, why);
            return false;
        }
        // A function named twice gets two entries, which start() passes to the meter in
        // command-line order.
        o.signalShapes.append(qMakePair(name, shape));
    }
    if (p.isSet(seed)) {
        bool ok = false;
        // Parsed apart from the counts, since a seed may use the full unsigned 64-bit range.
        o.seed = p.value(seed).toULongLong(&ok);
        if (!ok) {
            *error = QStringLiteral("bad seed: %1").arg(p.value(seed));
            return false;
        }
    }
    o.pacing = p.isSet(pacing);
    o.verbose = p.isSet(verbose);
    // VXI-11 and raw TCP are on unless switched off, while the pseudo-terminal has to be asked
    // for.
    if (!o.vxi11 && !o.raw && !o.pty) {
        *error = QStringLiteral("nothing to serve: all front ends are off");
        return false;
    }
    *out = o;
    return true;
}

SimServer::SimServer(QObject *parent)
    : QObject(parent)
{
}

SimServer::~SimServer()
{
    // The front ends hold a plain pointer to the meter. Left to QObject's child cleanup, they
    // would be deleted only after the members, when simMeter is already gone.
    stop();
}

bool SimServer::start(const SimOptions &o, QString *error)
{
    // Makes a restart possible: front ends of an earlier run must be gone before reset() frees the
    // meter they point to.
    stop();
    simMeter.reset(new SimMeter(o.seed));
    SimMeter *m = simMeter.get();
    for (const auto &s : o.signalShapes)
        m->setSignal(s.first, s.second);
    if (!o.function.isEmpty())
        m->selectFunction(o.function);
    m->setLatency(o.latencyMs);
    m->setPacing(o.pacing);
    m->setStopAfter(o.stopAfter);
    m->setGarbageAfter(o.garbageAfter);
    m->setLateAfter(o.lateAfter, o.lateMs);
    m->setDropAfter(o.dropAfter);
    m->setFaultPeriod(o.faultEvery);
    m->setVerbose(o.verbose);

    if (o.vxi11) {
        vxi = new SimVxi11Server(m, this);
        if (!vxi->listen(o.listen, o.vxiPort, error)) {
            stop();
            return false;
        }
        // This has to follow the VXI-11 listen, because with port 0 the real port numbers are
        // known only once the sockets are bound.
        if (o.portmapper) {
            pm = new SimPortmapper(this);
            QString why;
            // The reason goes into a separate string because a failure here does not fail start();
            // rpcbind is tried next.
            if (pm->listen(o.listen, o.portmapperPort, &why)) {
                // Protocol 6 is TCP. The core and abort channels are separate RPC programs, so
                // each needs its own mapping.
                pm->addMapping({DEVICE_CORE, DEVICE_CORE_VERSION, 6, vxi->corePort()});
                pm->addMapping({DEVICE_ASYNC, DEVICE_ASYNC_VERSION, 6, vxi->abortPort()});
                pmMode = QStringLiteral("builtin");
            } else {
                delete pm;
                pm = nullptr;
                // The port is taken (or not ours to take): tell the running rpcbind instead,
                // in place of what a simulator that did not stop cleanly may have left there.
                rpcb_unset(DEVICE_CORE, DEVICE_CORE_VERSION, nullptr);
                rpcb_unset(DEVICE_ASYNC, DEVICE_ASYNC_VERSION, nullptr);
                if (rpcbindSet(DEVICE_CORE, DEVICE_CORE_VERSION, vxi->corePort())) {
                    rpcbindSet(DEVICE_ASYNC, DEVICE_ASYNC_VERSION, vxi->abortPort());
                    // Tells stop() that there are registrations to withdraw.
                    rpcbindRegistered = true;
                    pmMode = QStringLiteral("rpcbind");
                } else {
                    // Not fatal: pmMode stays "off", and clients that are given the core port
                    // directly can still connect.
                    std::fprintf(stderr,
                                 "zerlin-sim: portmapper port %u: %s; registering with rpcbind "
                                 "failed too, VXI-11 is reachable on port %u only\n",
                                 unsigned(o.portmapperPort), qPrintable(why),
                                 unsigned(vxi->corePort()));
                }
            }
        }
    }
    if (o.raw) {
        raw = new SimRawServer(m, this);
        if (!raw->listen(o.listen, o.rawPort, error)) {
            // Also takes down the VXI-11 server and withdraws any rpcbind registration made above.
            stop();
            return false;
        }
    }
    if (o.pty) {
        pty = new SimPty(m, this);
        if (!pty->open(o.ptyLink, error)) {
            stop();
            return false;
        }
    }
    return true;
}

void SimServer::stop()
{
    // Withdrawn before the servers go, so that rpcbind does not send clients to ports already
    // closed.
    if (rpcbindRegistered) {
        // Unsets every transport of the program, as pmap_unset does.
        rpcb_unset(DEVICE_CORE, DEVICE_CORE_VERSION, nullptr);
        rpcb_unset(DEVICE_ASYNC, DEVICE_ASYNC_VERSION, nullptr);
        rpcbindRegistered = false;
    }
    // Deleting a null pointer does nothing, so this works after a start() that failed halfway and
    // when called twice. SimPty's destructor removes its symbolic link. The meter itself stays
    // until the next start() or the end of this object.
    delete pty;
    pty = nullptr;
    delete raw;
    raw = nullptr;
    delete pm;
    pm = nullptr;
    delete vxi;
    vxi = nullptr;
    pmMode = QStringLiteral("off");
}

quint16 SimServer::vxi11Port() const
{
    // 0 means that VXI-11 is not being served.
    return vxi ? vxi->corePort() : 0;
}

quint16 SimServer::rawPort() const
{
    return raw ? raw->port() : 0;
}

QString SimServer::ptyPath() const
{
    if (!pty)
        return QString();
    // The link name is preferred because it outlives a dropped link: the replacement terminal may
    // have another slave path, but the link is pointed at it.
    return pty->linkPath().isEmpty() ? pty->slavePath() : pty->linkPath();
}

QString SimServer::readyLine() const
{
    const QString off = QStringLiteral("off");
    // For example: READY vxi11=40001 raw=5025 pty=off portmapper=builtin. All four values go into
    // a single arg() call, so a percent sign in the terminal's path is not mistaken for a
    // placeholder.
    return QStringLiteral("READY vxi11=%1 raw=%2 pty=%3 portmapper=%4")
        .arg(vxi ? QString::number(vxi11Port()) : off, raw ? QString::number(rawPort()) : off,
             pty ? ptyPath() : off, pmMode);
}
