// Readings per second that reach the driver's display signal from zerlin-sim over VXI-11
// on loopback (sampling interval 0), beside a bare loop of VISA write "READ?" / read on
// the same link in the same run. The driver's poll cycle asks for the range before every
// reading, so its ceiling is about half the bare rate.
//
// Usage: bench_driver [seconds per measurement, default 5]; the two run in alternating
// half-second rounds.
// Finds zerlin-sim through ZERLIN_BIN_DIR or next to itself.

#include "BareLoop.h"
#include "PrivateNetwork.h"
#include "SimProcess.h"
#include "VISALan.h"
#include "Zerlin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>

namespace {

bool driverRound(Zerlin &z, SerialDev &link, int ms, Count &c)
{
    // Count from the first reading on, so that the connection queries are left out.
    int n = 0;
    QElapsedTimer t;
    QEventLoop loop;
    QObject::connect(&z, &Dmm::display, &loop, [&](const DmmData *d) {
        delete d;
        if (!t.isValid()) {
            t.start();
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            return;
        }
        ++n;
    });
    QObject::connect(&z, &Dmm::closed, &loop, &QEventLoop::quit);
    if (!z.open(&link))
        return false;
    QTimer::singleShot(ms + 20000, &loop, &QEventLoop::quit); // no reading at all
    loop.exec();
    const double elapsed = t.isValid() ? double(t.nsecsElapsed()) / 1e6 : 0;
    z.close();
    if (elapsed <= 0)
        return false;
    c.ms += elapsed;
    c.readings += n;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool privateNet = enterPrivateNetwork();
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(
        QStringLiteral("zerlin.driver.debug=false\ndefault.debug=false"));
    const int seconds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 5;
    if (qEnvironmentVariableIsEmpty("ZERLIN_BIN_DIR"))
        qputenv("ZERLIN_BIN_DIR", QCoreApplication::applicationDirPath().toLocal8Bit());

    SimProcess sim;
    if (!sim.start({QStringLiteral("--no-raw"), QStringLiteral("--function"),
                    QStringLiteral("VOLT:DC")})) {
        std::fprintf(stderr, "bench_driver: zerlin-sim did not start (%s)\n",
                     qPrintable(sim.ready));
        return 1;
    }
    std::printf("simulator: %s (%s network namespace)\n", qPrintable(sim.ready),
                privateNet ? "private" : "shared");

    // Short alternating rounds, so that both see the same load of the machine.
    VISALan link(QStringLiteral("127.0.0.1"));
    Zerlin z;
    z.setSampleRate(0);
    Count bareCount, cycleCount, driverCount;
    const int rounds = seconds * 2;
    for (int i = 0; i < rounds; ++i) {
        if (!bareRound(link, 500, bareCount, false) || !bareRound(link, 250, cycleCount, true)) {
            std::fprintf(stderr,
                         "bench_driver: the bare loop on TCPIP0::127.0.0.1::INSTR failed\n");
            return 1;
        }
        if (!driverRound(z, link, 500, driverCount)) {
            std::fprintf(stderr, "bench_driver: no readings through the driver\n");
            return 1;
        }
    }
    const double bare = bareCount.rate();
    const double driver = driverCount.rate();
    if (bare <= 0 || driver <= 0) {
        std::fprintf(stderr, "bench_driver: a measurement failed (bare %.1f, driver %.1f)\n", bare,
                     driver);
        return 1;
    }
    std::printf("bare VISA READ? loop: %.1f readings/s\n", bare);
    std::printf(
        "bare VISA poll cycle (range query + READ?): %.1f readings/s, %.3f of the bare loop\n",
        cycleCount.rate(), cycleCount.rate() / bare);
    std::printf("driver display: %.1f readings/s\n", driver);
    std::printf("ratio: %.3f\n", driver / bare);
    return 0;
}
