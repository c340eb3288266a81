// Export benchmark: writes 100 000 and 1 000 000 recorded readings through the data-set
// export of the main window and the same cells through a bare libxlsxwriter loop, and the
// resident memory the export adds at its peak. Then the window (offscreen) records at full rate
// from zerlin-sim while it exports an All table of a little over 1 048 575 rows (so over two
// sheets, which the file's parts show): the readings the simulator
// sent that are not in the All table afterwards ("export while recording lost", goal 0), and
// the event loop's lateness meanwhile.
//
// Run: <build>/bin/bench_export [folder for the files, default: a temporary folder]

#include "AllRecord.h"
#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayData.h"
#include "DisplayDataManager.h"
#include "DmmData.h"
#include "FileOpener.h"
#include "FunInfo.h"
#include "PrivateNetwork.h"
#include "RecordCommands.h"
#include "RecordExport.h"
#include "RecordFormat.h"
#include "RecordingRule.h"
#include "SimLog.h"
#include "SimProcess.h"
#include "TimeFormats.h"
#include "Widget.h"
#include "WindowBench.h"
#include "Zerlin.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <xlsxwriter.h>

namespace {
// A field of /proc/self/status in kB.
long statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

// Processor time of the process: the machine may be shared, so wall time alone says little.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Starts the peak resident size afresh from the current one.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The same cells as the export writes, straight from the readings.
double bareLoopMs(const DisplayData &set, const QString &path, double *cpu)
{
    QElapsedTimer t;
    t.start();
    const double cpu0 = cpuMs();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(book, set.name().toUtf8().constData());
    lxw_format *dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, TimeFormats::spreadsheet());
    for (int c = 0; c < RecordFormat::columnCount; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), RecordFormat::columnName(c), nullptr);
    lxw_row_t row = 1;
    for (int i = 0; i < set.size(); ++i) {
        const DmmData reading = set.at(i);
        const DmmData *d = &reading;
        const QDateTime time = d->time();
        lxw_datetime dt{time.date().year(), time.date().month(),  time.date().day(),
                        time.time().hour(), time.time().minute(), double(time.time().second())};
        worksheet_write_number(ws, row, 0, row, nullptr);
        worksheet_write_datetime(ws, row, 1, &dt, dateFormat);
        worksheet_write_string(ws, row, 2, d->fun()->displayName.toUtf8().constData(), nullptr);
        worksheet_write_number(ws, row, 3, std::strtod(d->text().toLatin1().constData(), nullptr),
                               nullptr);
        worksheet_write_string(ws, row, 4, d->fun()->unit.toUtf8().constData(), nullptr);
        worksheet_write_number(ws, row, 5, d->fun()->scaledRange, nullptr);
        ++row;
    }
    workbook_close(book);
    *cpu = cpuMs() - cpu0;
    return t.nsecsElapsed() / 1e6;
}
// Reading every cell from the Live table model alone: the part of the export that formats the
// readings, which the bare loop does not do.
double modelReadCpuMs(const DisplayData &set, const Zerlin &driver)
{
    DMMModel model(&driver);
    model.show(&set);
    const double cpu0 = cpuMs();
    qint64 sink = 0;
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < 6; ++c)
            sink += model.data(model.index(r, c)).userType();
    const double ms = cpuMs() - cpu0;
    model.clear();
    return sink > 0 ? ms : ms;
}
// Runs the event loop until the export ends; its result.
bool waitForExport(RecordExport &exporter)
{
    bool ok = false;
    if (!exporter.isBusy())
        return false;
    QEventLoop loop;
    QObject::connect(&exporter, &RecordExport::finished, &loop, [&](bool done) {
        ok = done;
        loop.quit();
    });
    loop.exec();
    return ok;
}

// Connects the window through its dialog; true once a reading is on the LCD.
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
    auto *lcd = w.findChild<QLineEdit *>(QStringLiteral("edtLCD"));
    QElapsedTimer waited;
    waited.start();
    while (lcd->text() == QLatin1String("--------") && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return lcd->text() != QLatin1String("--------");
}

// The window records from a simulator at full rate while it exports `rows` All rows that were
// there before; what the simulator sent against what the All table holds.
bool exportWhileRecording(const QString &folder, int rows)
{
    SimProcess sim;
    sim.errorFile = folder + QStringLiteral("/export-sim.log");
    if (!sim.start({QStringLiteral("--no-raw"), QStringLiteral("--function"),
                    QStringLiteral("VOLT:DC")})) {
        std::fprintf(stderr, "bench_export: zerlin-sim did not start (%s)\n",
                     qPrintable(sim.ready));
        return false;
    }
    const QString options = folder + QStringLiteral("/options.ini");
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
    const QDateTime t0 = QDateTime::currentDateTime().addDays(-1);
    for (int i = 0; i < rows; ++i) {
        AllRecord r;
        r.time = t0.addMSecs(i * 10);
        r.function = QStringLiteral("DCV");
        r.range = QStringLiteral("2V");
        r.value = QStringLiteral("+0.%1").arg(i % 100000, 5, 10, QLatin1Char('0'));
        r.unit = QStringLiteral("V");
        w.allModel->append(std::move(r));
    }
    const int prefilled = w.allModel->rowCount();
    if (!connectWindow(w)) {
        std::fprintf(stderr, "bench_export: no reading through the window\n");
        return false;
    }
    RecordExport &exporter = w.recordCommands->exporter;
    const QString file = folder + QStringLiteral("/recording.xlsx");
    exporter.askFileName = [&file](QWidget *, const QString &) { return file; };
    QString said;
    exporter.inform = [&said](QWidget *, const QString &text) { said = text; };

    std::vector<double> lateness;
    measureTimerLateness(1000, lateness);
    const int atStart = w.allModel->rowCount();
    QElapsedTimer t;
    t.start();
    std::vector<double> exportLateness;
    {
        // A 1 ms timer's lateness while the export runs.
        QElapsedTimer clock;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        qint64 last = 0;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            exportLateness.push_back(std::max(0.0, double(now - last) / 1e6 - 1.0));
            last = now;
        });
        clock.start();
        tick.start();
        if (!exporter.saveAll() || !waitForExport(exporter)) {
            std::fprintf(stderr, "bench_export: the export failed: %s\n", qPrintable(said));
            return false;
        }
    }
    const double exportMs = t.nsecsElapsed() / 1e6;
    const int duringExport = w.allModel->rowCount() - atStart;
    measureTimerLateness(1000, lateness);
    w.findChild<QAction *>(QStringLiteral("actionDisconnect"))->trigger();
    sim.stop();
    int recorded = 0;
    for (int i = prefilled; i < w.allModel->rowCount(); ++i)
        recorded += !w.allModel->record(i).value.startsWith(QLatin1String("gap "));
    const int sent = SimLog::parse(sim.errorOutput()).readingsSent;
    std::printf("export of %d All rows while recording: %.0f ms, %d readings recorded meanwhile, "
                "file %.1f MB, %s\n",
                atStart, exportMs, duringExport, QFileInfo(file).size() / 1e6, qPrintable(said));
    std::printf("event-loop p99 ms while exporting: %.2f (max %.1f), while only recording: %.2f\n",
                percentile(exportLateness, 0.99),
                exportLateness.empty()
                    ? 0.0
                    : *std::max_element(exportLateness.begin(), exportLateness.end()),
                percentile(lateness, 0.99));
    // The sheets of the file and the rows in use on each, from the workbook's own parts.
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import re, sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "names = re.findall(r'<sheet name=\"([^\"]*)\"', "
                             "z.read('xl/workbook.xml').decode())\n"
                             "for i, n in enumerate(names):\n"
                             "    head = z.open('xl/worksheets/sheet%d.xml' % (i + 1)).read(600)"
                             ".decode()\n"
                             "    m = re.search(r'<dimension ref=\"[A-Z]+1:[A-Z]+([0-9]+)', head)\n"
                             "    print('%s: %s rows' % (n, m.group(1) if m else '?'))\n"),
              file});
    py.waitForFinished(60000);
    std::printf("sheets: %s\n", qPrintable(QString::fromUtf8(py.readAllStandardOutput())
                                               .trimmed()
                                               .replace(QLatin1Char('\n'), QLatin1String(", "))));
    std::printf("simulator sent %d readings, the All table holds %d of them\n", sent, recorded);
    std::printf("export while recording lost: %d\n", sent < 0 ? -1 : sent - recorded);
    w.recordCommands->askDiscard = [](QWidget *, const QString &) { return true; };
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    if (qgetenv("TZ").isEmpty())
        qputenv("TZ", ":/etc/localtime");
    // Before any thread exists: the namespace of the process can change only then.
    const bool privateNet = enterPrivateNetwork();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(
        QStringLiteral("zerlin.driver.debug=false\ndefault.debug=false\nqt.qpa.*=false"));
    if (qEnvironmentVariableIsEmpty("ZERLIN_BIN_DIR"))
        qputenv("ZERLIN_BIN_DIR", QCoreApplication::applicationDirPath().toLocal8Bit());
    QTemporaryDir tmp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    FileOpener::replace([](const QString &) { return true; });

    Zerlin driver;
    const FunInfo *fun = nullptr;
    for (const FunInfo *f : driver.functions())
        if (f->scpiName == QLatin1String("VOLT") && f->scpiSub == QLatin1String("DC")
            && f->range == 2)
            fun = f;
    QRandomGenerator rng(3);
    const QDateTime t0(QDate(2026, 3, 1), QTime(14, 0, 0));

    double ratio = 0;
    long peakMb = 0;
    for (const int n : {100000, 1000000}) {
        DisplayDataManager manager;
        manager.getOrCreate(RecordingRule::dataSetKey(DmmData(QByteArray(), fun)));
        for (int i = 0; i < n; ++i) {
            auto *d = new DmmData(QByteArray(), fun);
            const double v = rng.generateDouble() * 4 - 2;
            d->setValue(v);
            d->setText((v < 0 ? QString() : QStringLiteral("+")) + QString::number(v, 'f', 5));
            d->setTime(t0.addMSecs(qint64(i) * 100));
            manager.addReading(d);
            delete d; // the set keeps a copy
        }
        const QString bare = folder + QStringLiteral("/bare-%1.xlsx").arg(n);
        const QString ours = folder + QStringLiteral("/export-%1.xlsx").arg(n);
        double bareCpu = 0;
        const double bareMs = bareLoopMs(*manager.activeDisplayData(), bare, &bareCpu);

        RecordExport exporter(nullptr, &driver, &manager, nullptr);
        exporter.askFileName = [&ours](QWidget *, const QString &) { return ours; };
        QString said;
        exporter.inform = [&said](QWidget *, const QString &text) { said = text; };
        const long before = statusKb("VmRSS:");
        resetPeak();
        QElapsedTimer t;
        t.start();
        const double cpu0 = cpuMs();
        const bool ok = exporter.saveDataSets() && waitForExport(exporter);
        const double oursCpu = cpuMs() - cpu0;
        const double oursMs = t.nsecsElapsed() / 1e6;
        const long peak = statusKb("VmHWM:") - before;
        if (!ok) {
            std::fprintf(stderr, "export failed: %s\n", qPrintable(said));
            return 1;
        }
        std::printf(
            "%d readings: export %.0f ms (cpu %.0f ms), bare libxlsxwriter %.0f ms (cpu %.0f "
            "ms), files %.1f / %.1f MB, peak added %ld kB\n",
            n, oursMs, oursCpu, bareMs, bareCpu, QFileInfo(ours).size() / 1e6,
            QFileInfo(bare).size() / 1e6, peak);
        QFile::remove(ours);
        QFile::remove(bare);
        // Processor time: the wall time of a shared machine says more about its other users.
        ratio = oursCpu / bareCpu;
        std::printf("%d readings: reading the cells from the table model alone: cpu %.0f ms\n", n,
                    modelReadCpuMs(*manager.activeDisplayData(), driver));
        peakMb = (peak + 512) / 1024;
    }
    std::printf("export ratio: %.2f\n", ratio);
    std::printf("export peak MB: %ld\n", peakMb);
    std::printf("(%s network namespace for the simulator)\n", privateNet ? "private" : "shared");
    // As many rows as a sheet holds before the readings come: the export goes on over a second
    // sheet, the one case of the full sheet size.
    if (!exportWhileRecording(folder, 1048575))
        return 1;
    return 0;
}
