#include "AllRecord.h"
#include "CsvReadBack.h"
#include "DMMModelAll.h"
#include "DisplayData.h"
#include "DisplayDataManager.h"
#include "DmmData.h"
#include "PrivateNetwork.h"
#include "RecordExport.h"
#include "SimLog.h"
#include "SimProcess.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>

// The window connected to the simulated meter while its GUI thread is held for seconds by a
// slot that blocks, or while a long export runs: the link stays open, and every reading the
// meter sent is in the data set, the All table and the continuous log, in order, stamped when
// it arrived; the export holds the rows there were when it started.
class TstWindowStall : public QObject
{
    Q_OBJECT
public:
    bool privateNetwork = false;

private slots:
    void initTestCase();
    void busyWindowKeepsEveryReading_data();
    void busyWindowKeepsEveryReading();

private:
    QTemporaryDir dir;
};

namespace {

// Rows of All table put there before the connection, for the export to write.
AllRecord filler(int i)
{
    AllRecord r;
    r.time = QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addMSecs(i);
    r.function = QStringLiteral("DCV");
    r.range = QStringLiteral("2V");
    r.value = QStringLiteral("+0.50000");
    r.unit = QStringLiteral("V");
    return r;
}

} // namespace

void TstWindowStall::initTestCase()
{
    if (!privateNetwork)
        QSKIP("needs a private network namespace or root for the portmapper");
    QVERIFY(dir.isValid());
}

void TstWindowStall::busyWindowKeepsEveryReading_data()
{
    QTest::addColumn<int>("exportRows");
    QTest::addRow("slot blocking 10 s") << 0;
#ifndef __SANITIZE_ADDRESS__
    // Under AddressSanitizer even a tenth of these rows takes minutes to write, beyond the
    // test's time-out; the blocking slot above proves the same there.
    QTest::addRow("export of 400000 All rows") << 400000;
#endif
}

void TstWindowStall::busyWindowKeepsEveryReading()
{
    QFETCH(int, exportRows);
    constexpr qint64 blockMs = 10000;

    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    SimProcess sim;
    sim.errorFile = dir.filePath(tag + QStringLiteral(".sim.log"));
    QVERIFY2(sim.start({"--no-raw", "-v", "--function", "VOLT:DC", "--signal",
                        "VOLT:DC=walk:level=1,amp=0.05,low=0.5,high=1.5"}),
             qPrintable(sim.ready));
    const QString options = dir.filePath(tag + QStringLiteral(".ini"));
    const QString logFile = dir.filePath(tag + QStringLiteral(".csv"));
    writeOptions(options, {{"PortType", 1},
                           {"IP", "127.0.0.1"},
                           {"Infinite", true},
                           {"SampleRate", 0},
                           {"LogReadings", true},
                           {"LogFile", logFile}});
    WindowFixture win(options);
    for (int i = 0; i < exportRows; ++i)
        win.w.allModel->append(filler(i));
    const int prefilled = win.w.allModel->rowCount();
    // The meter's replies as each reading enters its set (the set keeps the reading's fields,
    // not the reply it was read from).
    QStringList raw;
    connect(win.w.dataManager, &DisplayDataManager::dmmDataAdd, this,
            [&raw](const DmmData *d) { raw << QString::fromLatin1(d->rawText()); });

    QSignalSpy closed(win.w.driver, &Zerlin::closed);
    QVERIFY(win.connectThroughDialog());
    QTRY_VERIFY_WITH_TIMEOUT(win.w.allModel->rowCount() >= prefilled + 20, 10000);

    // The GUI thread is held from inside a slot, as by a long job the user started; or a long
    // export runs, which reads the records in slices and writes the file on a thread of its
    // own while the readings go on.
    QDateTime blockStart, blockEnd;
    qint64 heldMs = 0;
    QString exported;
    int rowsAtStart = 0;
    RecordExport exporter(&win.w, win.w.driver, win.w.dataManager, win.w.allModel);
    const QString path = dir.filePath(tag + QStringLiteral(".xlsx"));
    exporter.askFileName = [path](QWidget *, const QString &) { return path; };
    QStringList said;
    exporter.inform = [&said](QWidget *, const QString &text) { said << text; };
    QTimer::singleShot(0, this, [&] {
        blockStart = QDateTime::currentDateTime();
        QElapsedTimer held;
        held.start();
        if (exportRows > 0) {
            rowsAtStart = win.w.allModel->rowCount();
            QVERIFY(exporter.saveAll());
        } else {
            QThread::msleep(blockMs);
        }
        heldMs = held.elapsed();
        if (exportRows == 0)
            blockEnd = QDateTime::currentDateTime();
    });
    if (exportRows > 0) {
        QSignalSpy finished(&exporter, &RecordExport::finished);
        QVERIFY(finished.wait(240000));
        blockEnd = QDateTime::currentDateTime();
        QCOMPARE(said, QStringList{"The records is exported successfully."});
        exported = path;
    }
    QTRY_VERIFY_WITH_TIMEOUT(blockEnd.isValid(), 120000);
    if (exportRows > 0) {
        // Readings arrived while it ran, and the file holds the rows as they stood at start:
        // the last is the reading that was newest then.
        QVERIFY(win.w.allModel->rowCount() > rowsAtStart);
        const AllRecord &last = win.w.allModel->record(rowsAtStart - 1);
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import openpyxl, sys\n"
                                 "ws = openpyxl.load_workbook(sys.argv[1], read_only=True)."
                                 "worksheets[0]\n"
                                 "rows = list(ws.iter_rows(values_only=True))\n"
                                 "print(len(rows), rows[-1][0], rows[-1][3])\n"),
                  exported});
        QVERIFY(py.waitForFinished(240000));
        QCOMPARE(QString::fromUtf8(py.readAllStandardOutput()).trimmed(),
                 QStringLiteral("%1 %2 %3")
                     .arg(rowsAtStart + 1)
                     .arg(rowsAtStart)
                     .arg(QString::number(last.value.toDouble(), 'g', 12)));
    }
    qInfo("GUI thread held for %lld ms", heldMs);
    if (exportRows > 0)
        qInfo("export of %d rows ran for %lld ms while recording went on", rowsAtStart,
              blockStart.msecsTo(blockEnd));

    // The conversation went on meanwhile: the link is open and readings keep coming.
    QVERIFY(win.w.driver->isOpen());
    QCOMPARE(closed.count(), 0);
    const int afterBlock = win.w.allModel->rowCount();
    QTRY_VERIFY_WITH_TIMEOUT(win.w.allModel->rowCount() >= afterBlock + 20, 10000);
    QVERIFY(win.w.driver->isOpen());
    win.action("actionDisconnect")->trigger();
    QVERIFY(!win.w.driver->isOpen());
    sim.stop();
    const SimLog log = SimLog::parse(sim.errorOutput());
    QVERIFY(log.readingsSent > 0);
    QCOMPARE(log.readings.size(), log.readingsSent);

    // The data set: the one function and range, every reading the meter sent, in order.
    const QList<DisplayData *> sets = win.w.dataManager->displayDataList();
    QCOMPARE(sets.size(), 1);
    const DisplayData *readings = sets.first();
    QCOMPARE(raw.size(), log.readingsSent);
    QCOMPARE(raw, log.readings);
    QCOMPARE(readings->size(), raw.size());

    // The All table: one row per reading after the rows put there before, no gap, in order.
    QCOMPARE(win.w.allModel->rowCount() - prefilled, readings->size());
    for (int i = 0; i < readings->size(); ++i) {
        const AllRecord &row = win.w.allModel->record(prefilled + i);
        QVERIFY2(row.value == readings->text(i) && row.time == readings->time(i),
                 qPrintable(QStringLiteral("All row %1: %2").arg(i).arg(row.value)));
    }

    // The continuous log: the same readings, in the same order.
    QString csvError;
    const QList<QStringList> csv = readCsv(logFile, &csvError);
    QVERIFY2(!csv.isEmpty(), qPrintable(csvError));
    QStringList logged;
    for (const QStringList &line : csv.mid(1)) {
        QCOMPARE(line.value(1), QStringLiteral("reading"));
        logged << line.value(3);
    }
    QStringList expected;
    for (int i = 0; i < readings->size(); ++i)
        expected << QString::number(readings->value(i), 'g', 12);
    QCOMPARE(logged, expected);

    // Stamped as they arrived: the blocked time is covered second by second, not bunched at
    // its end.
    const qint64 span = blockStart.msecsTo(blockEnd);
    // An export runs as long as the machine takes for it (a few seconds on a quiet one), so
    // only whole seconds are checked, at least one.
    const int seconds = int(span / 1000);
    QVERIFY2(seconds >= 1, qPrintable(QStringLiteral("held only %1 ms").arg(span)));
    QVector<int> perSecond(seconds, 0);
    for (int i = 0; i < readings->size(); ++i) {
        const qint64 at = blockStart.msecsTo(readings->time(i));
        if (at >= 0 && at < qint64(seconds) * 1000)
            ++perSecond[int(at / 1000)];
    }
    for (int s = 0; s < seconds; ++s)
        QVERIFY2(perSecond.at(s) > 0, qPrintable(QStringLiteral("no reading stamped in second %1 "
                                                                "of the blocked %2 ms")
                                                     .arg(s)
                                                     .arg(span)));
    for (int i = 1; i < readings->size(); ++i)
        QVERIFY(readings->time(i - 1) <= readings->time(i));
    qInfo("%d readings sent and recorded, at least %d stamped in each second held",
          log.readingsSent, *std::min_element(perSecond.cbegin(), perSecond.cend()));
}

int main(int argc, char *argv[])
{
    // Before any thread exists: the namespace of the process can change only then.
    const bool privateNetwork = enterPrivateNetwork();
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(
        QStringLiteral("zerlin.driver.debug=false\nzerlin.link.debug=false\ndefault.debug=false"));
    TstWindowStall test;
    test.privateNetwork = privateNetwork;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowstall.moc"
