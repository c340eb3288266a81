#include "CsvReadBack.h"
#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayData.h"
#include "DisplayDataManager.h"
#include "DmmData.h"
#include "PrivateNetwork.h"
#include "SerialDev.h"
#include "SimLog.h"
#include "SimProcess.h"
#include "SoakFaults.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

// The whole window against the simulated meter on the LAN while one fault recurs a hundred
// times: silence, garbage, late replies, a dropped link (brought back by automatic
// reconnection). Nothing may crash or hang, and every reading the meter sent and the driver
// took must be in the data sets, the Live table, the All table and the continuous log, once.
class TstWindowSoak : public QObject
{
    Q_OBJECT
public:
    bool privateNetwork = false;

private slots:
    void initTestCase();
    void faultsRecur_data();
    void faultsRecur();

private:
    QTemporaryDir dir;
};

namespace {

constexpr int faults = 100;
// A short I/O time-out keeps a hundred silent replies within a bounded run.
constexpr int soakTimeoutMs = 250;

} // namespace

void TstWindowSoak::initTestCase()
{
    if (!privateNetwork)
        ZERLIN_SKIP_WITHOUT_NAMESPACE("needs a private network namespace for the portmapper");
    QVERIFY(dir.isValid());
}

void TstWindowSoak::faultsRecur_data()
{
    addSoakFaultRows();
}

void TstWindowSoak::faultsRecur()
{
    QFETCH(QStringList, faultArgs);
    QFETCH(bool, mayLose);
    SimProcess sim;
    sim.captureErrors = true;
    QVERIFY2(sim.start(soakSimArgs(faultArgs)), qPrintable(sim.ready));
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const QString options = dir.filePath(tag + QStringLiteral(".ini"));
    const QString logFile = dir.filePath(tag + QStringLiteral(".csv"));
    writeOptions(options, {{"PortType", 1},
                           {"IP", "127.0.0.1"},
                           {"Infinite", true},
                           {"ReconnectAutomatically", true},
                           {"LogReadings", true},
                           {"LogFile", logFile}});
    WindowFixture win(options);

    QStringList accepted;
    QElapsedTimer sinceLast;
    qint64 longestGap = 0;
    // Heard as the window files each reading (it deletes the reading once filed, before a
    // later receiver of the driver's signal would see it); every reading enters a set here.
    connect(win.w.dataManager, &DisplayDataManager::dmmDataAdd, this, [&](const DmmData *d) {
        if (sinceLast.isValid())
            longestGap = qMax(longestGap, sinceLast.elapsed());
        sinceLast.start();
        accepted.append(QString::fromLatin1(d->rawText()));
    });
    QVERIFY(win.connectThroughDialog());
    // Kept by the link across the reconnections.
    win.w.transport->setIoTimeout(soakTimeoutMs);
    QElapsedTimer run;
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(SimLog::faultsIn(sim.errorOutput()) >= faults, 400000);
    // And the readings flow again after the last one.
    QSignalSpy after(win.w.driver, &Zerlin::display);
    QVERIFY2(TestSupport::waitForCount(after, 1, 15000), sim.errorOutput().right(600).constData());
    win.action("actionDisconnect")->trigger();
    QVERIFY(!win.w.driver->isOpen());
    sim.stop();

    const SimLog log = SimLog::parse(sim.errorOutput());
    const QStringList unsent = log.notSent(accepted);
    const int taken = accepted.size() - unsent.size();
    int inSets = 0;
    for (const DisplayData *set : win.w.dataManager->displayDataList())
        inSets += set->size();
    int allReadings = 0;
    for (int i = 0; i < win.w.allModel->rowCount(); ++i)
        if (!win.w.allModel->record(i).value.startsWith(QLatin1String("gap ")))
            ++allReadings;
    QString csvError;
    const QList<QStringList> csv = readCsv(logFile, &csvError);
    QVERIFY2(!csv.isEmpty(), qPrintable(csvError));
    int logged = 0;
    for (const QStringList &row : csv.mid(1))
        logged += row.value(1) == QLatin1String("reading");
    qInfo("%s: %d faults in %lld ms, %d readings sent, %d taken, %d in data sets, %d All "
          "readings, %d logged, %d not sent as readings, longest gap %lld ms",
          QTest::currentDataTag(), log.faults, run.elapsed(), log.readingsSent, taken, inSets,
          allReadings, logged, int(unsent.size()), longestGap);

    QVERIFY(log.faults >= faults);
    QCOMPARE(log.readingsSent, log.readings.size());
    // Every reading the window took is in each of its records, once.
    QCOMPARE(inSets, accepted.size());
    QCOMPARE(allReadings, accepted.size());
    QCOMPARE(logged, accepted.size());
    const DisplayData *active = win.w.dataManager->activeDisplayData();
    QVERIFY(active);
    QCOMPARE(win.w.liveModel->rowCount(), active->size());
    const QString wrong
        = log.takenWrongly(accepted, faultArgs.first() == "--garbage-after", mayLose);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    // No wait longer than the link's default I/O time-out.
    QVERIFY2(longestGap < 8000, qPrintable(QString::number(longestGap)));
}

int main(int argc, char *argv[])
{
    // Before any thread exists: the namespace of the process can change only then.
    const bool privateNetwork = enterPrivateNetwork();
    // A hundred automatic reconnections take minutes under the sanitizers, more than Qt
    // Test's five minutes per test function; CTest's own limit still holds.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "1200000");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(
        QStringLiteral("zerlin.driver.debug=false\nzerlin.link.debug=false\ndefault.debug=false"));
    TstWindowSoak test;
    test.privateNetwork = privateNetwork;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowsoak.moc"
