// Export benchmark: writes 100 000 and 1 000 000 recorded readings through the data-set
// export of the main window and the same cells through a bare libxlsxwriter loop, and the
// resident memory the export adds at its peak.
//
// Run: <build>/bin/bench_export [folder for the files, default: a temporary folder]

#include "DMMModel.h"
#include "DisplayData.h"
#include "DisplayDataManager.h"
#include "DmmData.h"
#include "FileOpener.h"
#include "FunInfo.h"
#include "RecordExport.h"
#include "RecordFormat.h"
#include "RecordingRule.h"
#include "TimeFormats.h"
#include "Zerlin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <xlsxwriter.h>

class DMMModelAll;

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
} // namespace

int main(int argc, char **argv)
{
    if (qgetenv("TZ").isEmpty())
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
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
        const bool ok = exporter.saveDataSets();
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
    return 0;
}
