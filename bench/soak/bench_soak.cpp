// The main window (offscreen) recording from zerlin-sim over VXI-11 at full speed (sampling
// interval 0, infinite), for a bounded time. Prints:
//   log ratio: X              readings/s into the All table with the continuous log on ÷ off
// then, for each record size given (default 864000 and 10000000 readings in the active set):
//   memory per reading, event-loop lateness while recording live, time to switch the active
//   set away and back (the switch back resets the Live table and refills the chart);
// and for the largest size:
//   bytes per reading: N      resident memory per recorded reading (data sets, Live and All
//                             tables and their views, chart), over the whole feed
//   scale ratio: X            live rate at the largest size ÷ live rate with an empty record
//   switch ms: N              switching the active set away and back
//   p99 ms at 1e7: N          event-loop lateness while recording live at the largest size
//
// Usage: bench_soak [seconds per rate measurement, default 4] [sizes, default 864000,10000000]
// Finds zerlin-sim through ZERLIN_BIN_DIR or next to itself.

#include "AllRecord.h"
#include "ContinuousLog.h"
#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayData.h"
#include "DisplayDataManager.h"
#include "DmmData.h"
#include "FunInfo.h"
#include "PrivateNetwork.h"
#include "SimProcess.h"
#include "Widget.h"
#include "WindowBench.h"
#include "Zerlin.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

long residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * ::sysconf(_SC_PAGESIZE) : -1;
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool connectWindow(Widget &w)
{
    QTimer::singleShot(0, [] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = modal ? modal->findChild<QDialogButtonBox *>() : nullptr)
            box->button(QDialogButtonBox::Ok)->click();
    });
    w.findChild<QAction *>(QStringLiteral("actionConnect"))->trigger();
    if (!w.driver->isOpen())
        return false;
    // Count from the first reading on: the connection's own set-up is not recording.
    const int start = w.allModel->rowCount();
    QElapsedTimer t;
    t.start();
    while (w.allModel->rowCount() == start && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return w.allModel->rowCount() > start;
}

void disconnectWindow(Widget &w)
{
    w.findChild<QAction *>(QStringLiteral("actionDisconnect"))->trigger();
}

// Readings per second into the All table during `ms` of live recording.
double liveRate(Widget &w, int ms, std::vector<double> *lateness = nullptr)
{
    if (!connectWindow(w))
        return -1;
    const int before = w.allModel->rowCount();
    QElapsedTimer t;
    t.start();
    if (lateness) {
        measureTimerLateness(ms, *lateness);
    } else {
        spin(ms);
    }
    const double rate = (w.allModel->rowCount() - before) * 1e9 / double(t.nsecsElapsed());
    disconnectWindow(w);
    return rate;
}

// One reading of `fun` through the intake; ms until it is in and the views are refilled.
double switchTo(Widget &w, const FunInfo *fun)
{
    auto *d = new DmmData("+1.00000", fun);
    d->setText(QStringLiteral("+1.00000"));
    d->setValue(1.0);
    d->setTime(QDateTime::currentDateTime());
    QElapsedTimer t;
    t.start();
    w.slotDisplay(d);
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool privateNet = enterPrivateNetwork();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(
        QStringLiteral("zerlin.driver.debug=false\ndefault.debug=false\nqt.qpa.*=false"));
    const int seconds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 4;
    std::vector<long> sizes{864000, 10000000};
    if (argc > 2) {
        sizes.clear();
        for (const QByteArray &s : QByteArray(argv[2]).split(','))
            sizes.push_back(s.toLong());
    }
    if (qEnvironmentVariableIsEmpty("ZERLIN_BIN_DIR"))
        qputenv("ZERLIN_BIN_DIR", QCoreApplication::applicationDirPath().toLocal8Bit());

    SimProcess sim;
    if (!sim.start({QStringLiteral("--no-raw"), QStringLiteral("--function"),
                    QStringLiteral("VOLT:DC")})) {
        std::fprintf(stderr, "bench_soak: zerlin-sim did not start (%s)\n", qPrintable(sim.ready));
        return 1;
    }
    std::printf("simulator: %s (%s network namespace)\n", qPrintable(sim.ready),
                privateNet ? "private" : "shared");

    QTemporaryDir dir;
    const QString options = dir.filePath(QStringLiteral("options.ini"));
    const QString logPath = dir.filePath(QStringLiteral("readings.csv"));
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

    // The reference for the scale ratio: the same window recording with nothing recorded yet.
    const double emptyRate = liveRate(w, 1000 * seconds);
    std::printf("live rate with an empty record: %.1f readings/s\n", emptyRate);

    // Rounds with and without the log alternate, so that drift of the machine hits both.
    double without = 0, with = 0;
    const int rounds = qMax(1, seconds);
    for (int i = 0; i < rounds; ++i) {
        w.readingLog->close();
        without += liveRate(w, 1000);
        w.readingLog->open(logPath);
        with += liveRate(w, 1000);
    }
    w.readingLog->close();
    without /= rounds;
    with /= rounds;
    std::printf("without log: %.1f readings/s\n", without);
    std::printf("with log: %.1f readings/s (log file %lld bytes)\n", with,
                qint64(QFileInfo(logPath).size()));
    std::printf("log ratio: %.3f\n", with / without);

    const DisplayData *active = w.dataManager->activeDisplayData();
    if (!active || active->size() == 0) {
        std::fprintf(stderr, "bench_soak: nothing recorded\n");
        return 1;
    }
    const FunInfo *fun = active->kind(active->size() - 1).fun;
    const FunInfo *other = nullptr;
    for (const FunInfo *f : w.driver->functions())
        if (f->scpiName == QLatin1String("RES") && !other)
            other = f;

    // The log's own cost per reading, free of the meter's pace: the line as the window
    // writes it (texts of the All record, formatting, one write).
    {
        ContinuousLog probe;
        probe.open(dir.filePath(QStringLiteral("probe.csv")));
        const DmmData last = active->at(active->size() - 1);
        const DmmData *r = &last;
        const int lines = 200000;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < lines; ++i)
            probe.appendReading(*r, AllRecord::fromReading(*r, *w.driver), false);
        std::printf("log cost: %.2f us per reading\n", t.nsecsElapsed() / 1000.0 / lines);
    }

    const long rssStart = residentBytes();
    const long recordedStart = w.allModel->rowCount();
    const QDateTime t0 = QDateTime::currentDateTime();
    bool first = true;
    long fed = 0;
    for (long size : sizes) {
        const long more = size - active->size();
        if (more > 0) {
            // The log stays on for the first size (a day at 10 per second); a file of ten
            // million lines is left out.
            if (first)
                w.readingLog->open(logPath);
            // With the tables on screen each reading costs what their scrolling to the last
            // row costs; a short stretch shows it, the rest is fed with the tables detached.
            const long shown = std::min(more, 2000L);
            QElapsedTimer t;
            t.start();
            feedReadings(w, fun, shown, t0.addMSecs(fed * 100), 100);
            std::printf("fed %ld readings with the tables attached: %.2f us each\n", shown,
                        t.nsecsElapsed() / 1000.0 / double(shown));
            fed += shown;
            auto *tv = w.findChild<QTableView *>(QStringLiteral("tv"));
            auto *tvAll = w.findChild<QTableView *>(QStringLiteral("tvAll"));
            QAbstractItemModel *liveModel = tv->model();
            tv->setModel(nullptr);
            tvAll->setModel(nullptr);
            t.restart();
            feedReadings(w, fun, more - shown, t0.addMSecs(fed * 100), 100);
            std::printf("fed %ld readings with the tables detached: %.2f us each\n", more - shown,
                        t.nsecsElapsed() / 1000.0 / double(more - shown));
            fed += more - shown;
            t.restart();
            tv->setModel(liveModel);
            tvAll->setModel(w.allModel);
            QCoreApplication::processEvents();
            std::printf("tables attached again in %.1f ms\n", t.nsecsElapsed() / 1e6);
            w.readingLog->close();
        }
        const long recorded = w.allModel->rowCount() - recordedStart;
        const double perReading = double(residentBytes() - rssStart) / double(recorded);
        std::printf("[%d] resident memory per reading: %.0f bytes (%.0f MB in all)\n",
                    active->size(), perReading, residentBytes() / 1e6);
        qint64 setBytes = 0;
        long setReadings = 0;
        for (const DisplayData *set : w.dataManager->displayDataList()) {
            setBytes += set->bytes();
            setReadings += set->size();
        }
        std::printf("[%d] columns per reading: data sets %.1f bytes, All table %.1f bytes\n",
                    active->size(), double(setBytes) / double(setReadings),
                    double(w.allModel->bytes()) / double(w.allModel->rowCount()));
        std::vector<double> lateness;
        const double rate = liveRate(w, 1000 * seconds, &lateness);
        const double p99 = percentile(lateness, 0.99);
        std::printf("[%d] live: %.1f readings/s, event-loop lateness p50 %.2f ms, p99 %.2f ms, "
                    "max %.2f ms\n",
                    active->size(), rate, percentile(lateness, 0.5), p99,
                    percentile(lateness, 1.0));
        const double away = switchTo(w, other);
        const double back = switchTo(w, fun);
        std::printf("[%d] switch the active set away: %.1f ms, back: %.1f ms\n", active->size(),
                    away, back);
        active = w.dataManager->activeDisplayData();
        // The Live table's part of a switch alone: its reset onto the other set and back.
        QElapsedTimer t;
        t.start();
        w.liveModel->show(w.dataManager->displayDataList().constLast());
        w.liveModel->show(active);
        QCoreApplication::processEvents();
        const double tableSwitch = t.nsecsElapsed() / 1e6;
        std::printf("[%d] Live table reset away and back: %.1f ms (the rest of a switch is the "
                    "chart's refill)\n",
                    active->size(), tableSwitch);
        if (size == sizes.back()) {
            std::printf("bytes per reading: %.0f\n", perReading);
            std::printf("scale ratio: %.3f\n", rate / emptyRate);
            std::printf("switch ms: %.1f\n", away + back);
            std::printf("p99 ms at 1e7: %.2f\n", p99);
        }
        first = false;
    }
    // No close: closing asks whether to discard the unexported records, and nobody answers.
    return 0;
}
