// The main window (offscreen) connected to zerlin-sim over VXI-11, sampling interval 0 and
// infinite recording, against a bare VISA READ? loop on the same link in the same run.
// Prints:
//   ratio: X                  readings/s reaching the All table ÷ bare READ? loop
//   event-loop p99 ms: X      lateness of a 1 ms timer while recording, measured again
//                             after 1 000 000 readings are in the active set
//   first reading ms: X       from Connect accepted to the first reading on the LCD
//   console ratio: X          readings/s with the traffic console open ÷ closed, in
//                             alternate rounds
//   stall readings lost: N    the GUI thread held for 5 s while recording: readings the
//                             simulator sent that are not in the All table afterwards
//   stall queue peak: N       readings (and signals) waiting for the GUI thread at most,
//                             with the growth of the resident memory over the stall
//
// Usage: bench_window [seconds per measurement, default 5]
// Finds zerlin-sim through ZERLIN_BIN_DIR or next to itself.

#include "BareLoop.h"
#include "DMMModelAll.h"
#include "DisplayData.h"
#include "DisplayDataManager.h"
#include "DmmData.h"
#include "FunInfo.h"
#include "PrivateNetwork.h"
#include "RecordCommands.h"
#include "SimLog.h"
#include "SimProcess.h"
#include "TrafficConsole.h"
#include "VISALan.h"
#include "Widget.h"
#include "WindowBench.h"
#include "Zerlin.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Connect through the real dialog; returns ms from OK to the first reading on the LCD.
double connectWindow(Widget &w)
{
    QElapsedTimer sinceOk;
    QTimer::singleShot(0, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *box = modal ? modal->findChild<QDialogButtonBox *>() : nullptr;
        if (box) {
            sinceOk.start();
            box->button(QDialogButtonBox::Ok)->click();
        }
    });
    auto *lcd = w.findChild<QLineEdit *>(QStringLiteral("edtLCD"));
    double first = -1;
    QEventLoop loop;
    auto c = QObject::connect(lcd, &QLineEdit::textChanged, &loop, [&](const QString &text) {
        if (text != QLatin1String("--------") && sinceOk.isValid() && first < 0) {
            first = double(sinceOk.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    });
    w.findChild<QAction *>(QStringLiteral("actionConnect"))->trigger();
    if (!w.driver->isOpen())
        return -1;
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (first < 0)
        loop.exec();
    QObject::disconnect(c);
    return first;
}

bool windowRound(Widget &w, int ms, Count &c, std::vector<double> *lateness, double *firstMs)
{
    const double first = connectWindow(w);
    if (first < 0)
        return false;
    if (firstMs)
        *firstMs = first;
    const int before = w.allModel->rowCount();
    QElapsedTimer t;
    t.start();
    if (lateness) {
        measureTimerLateness(ms, *lateness);
    } else {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    c.ms += double(t.nsecsElapsed()) / 1e6;
    c.readings += w.allModel->rowCount() - before;
    w.findChild<QAction *>(QStringLiteral("actionDisconnect"))->trigger();
    return true;
}

// Resident memory of this process in kB (0 when it cannot be read).
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Records at full rate from a simulator of its own, holds the GUI thread for `blockMs` from
// inside a slot, and compares what the simulator sent with what reached the All table.
bool stallRound(Widget &w, int blockMs, const QString &errorFile)
{
    SimProcess sim;
    sim.errorFile = errorFile;
    if (!sim.start(
            {QStringLiteral("--no-raw"), QStringLiteral("--function"), QStringLiteral("VOLT:DC")}))
        return false;
    const int before = w.allModel->rowCount();
    if (connectWindow(w) < 0)
        return false;
    long rssBefore = 0, rssPeak = 0;
    QTimer::singleShot(200, [&] {
        rssBefore = residentKb();
        QThread::msleep(ulong(blockMs));
        rssPeak = residentKb();
    });
    QEventLoop loop;
    QTimer::singleShot(blockMs + 1500, &loop, &QEventLoop::quit);
    loop.exec();
    const bool open = w.driver->isOpen();
    w.findChild<QAction *>(QStringLiteral("actionDisconnect"))->trigger();
    sim.stop();
    int recorded = 0;
    for (int i = before; i < w.allModel->rowCount(); ++i)
        recorded += !w.allModel->record(i).value.startsWith(QLatin1String("gap "));
    const int sent = SimLog::parse(sim.errorOutput()).readingsSent;
    std::printf("stall: link %s after %d ms held, %d readings sent, %d in the All table\n",
                open ? "open" : "CLOSED", blockMs, sent, recorded);
    std::printf("stall queue peak: %zu (resident memory %+ld kB over the stall, %.0f bytes per "
                "queued reading)\n",
                w.driver->peakUndelivered(), rssPeak - rssBefore,
                w.driver->peakUndelivered()
                    ? 1024.0 * double(rssPeak - rssBefore) / double(w.driver->peakUndelivered())
                    : 0.0);
    std::printf("stall readings lost: %d\n", sent < 0 ? -1 : sent - recorded);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool privateNet = enterPrivateNetwork();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(
        QStringLiteral("zerlin.driver.debug=false\ndefault.debug=false\nqt.qpa.*=false"));
    const int seconds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 5;
    if (qEnvironmentVariableIsEmpty("ZERLIN_BIN_DIR"))
        qputenv("ZERLIN_BIN_DIR", QCoreApplication::applicationDirPath().toLocal8Bit());

    SimProcess sim;
    if (!sim.start({QStringLiteral("--no-raw"), QStringLiteral("--function"),
                    QStringLiteral("VOLT:DC")})) {
        std::fprintf(stderr, "bench_window: zerlin-sim did not start (%s)\n",
                     qPrintable(sim.ready));
        return 1;
    }
    std::printf("simulator: %s (%s network namespace)\n", qPrintable(sim.ready),
                privateNet ? "private" : "shared");

    QTemporaryDir dir;
    const QString options = dir.filePath(QStringLiteral("options.ini"));
    {
        QSettings s(options, QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Options"));
        s.setValue(QStringLiteral("PortType"), 1);
        s.setValue(QStringLiteral("IP"), QStringLiteral("127.0.0.1"));
        s.setValue(QStringLiteral("Infinite"), true);
        s.setValue(QStringLiteral("SampleRate"), 0);
    }
    Widget w;
    w.optionsPath = options;
    w.show();

    VISALan link(QStringLiteral("127.0.0.1"));
    Count bareCount, windowCount;
    std::vector<double> lateness;
    std::vector<double> firsts;
    const int rounds = seconds * 2;
    for (int i = 0; i < rounds; ++i) {
        if (!bareRound(link, 500, bareCount)) {
            std::fprintf(stderr, "bench_window: the bare loop failed\n");
            return 1;
        }
        double first = -1;
        if (!windowRound(w, 500, windowCount, &lateness, &first)) {
            std::fprintf(stderr, "bench_window: no readings through the window\n");
            return 1;
        }
        firsts.push_back(first);
    }
    const double bare = bareCount.rate();
    const double window = windowCount.rate();
    std::printf("bare VISA READ? loop: %.1f readings/s\n", bare);
    std::printf("window (All table): %.1f readings/s\n", window);
    std::printf("event-loop p99 ms while recording (small set): %.2f\n",
                percentile(lateness, 0.99));

    // The console shown (the driver records every command and reply for it) against hidden.
    Count consoleClosed, consoleOpen;
    for (int i = 0; i < rounds; ++i) {
        w.traffic->hide();
        if (!windowRound(w, 500, consoleClosed, nullptr, nullptr))
            return 1;
        w.traffic->show();
        if (!windowRound(w, 500, consoleOpen, nullptr, nullptr))
            return 1;
    }
    w.traffic->hide();
    std::printf("window with the traffic console open: %.1f readings/s, closed: %.1f readings/s\n",
                consoleOpen.rate(), consoleClosed.rate());

    QElapsedTimer fill;
    fill.start();
    const int big = 1000000;
    const DisplayData *active = w.dataManager->activeDisplayData();
    feedReadings(w, active->kind(0).fun, big - active->size(), QDateTime::currentDateTime(), 1);
    std::printf("filled the active set to %d readings in %.1f s (%.1f us per reading)\n",
                w.dataManager->activeDisplayData()->size(), fill.elapsed() / 1000.0,
                fill.nsecsElapsed() / 1000.0 / big);
    std::vector<double> bigLateness;
    Count bigCount;
    for (int i = 0; i < rounds; ++i)
        if (!windowRound(w, 500, bigCount, &bigLateness, nullptr))
            return 1;
    std::printf("window with %d readings in the active set: %.1f readings/s\n",
                w.dataManager->activeDisplayData()->size(), bigCount.rate());
    std::printf("event-loop p99 ms (small set): %.2f\n", percentile(lateness, 0.99));
    std::printf("ratio: %.3f\n", window / bare);
    std::printf("event-loop p99 ms: %.2f\n", percentile(bigLateness, 0.99));
    std::printf("first reading ms: %.1f\n", percentile(firsts, 0.5));
    std::printf("console ratio: %.3f\n", consoleOpen.rate() / consoleClosed.rate());
    // The recorded readings go without the question a user gets.
    w.recordCommands->askDiscard = [](QWidget *, const QString &) { return true; };
    sim.stop();
    if (!stallRound(w, 5000, dir.filePath(QStringLiteral("stall-sim.log")))) {
        std::fprintf(stderr, "bench_window: the stall round failed\n");
        return 1;
    }
    w.close();
    return 0;
}
