#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayDataManager.h"
#include "PrivateNetwork.h"
#include "ReadingRecorder.h"
#include "SimLog.h"
#include "SimProcess.h"
#include "SoakFaults.h"
#include "TestSupport.h"
#include "VISALan.h"
#include "Zerlin.h"

#include <QtTest>

#include <atomic>
#include <functional>

// The driver against the simulated meter while one fault recurs a hundred times: silence,
// garbage, late replies, a dropped link. Nothing may crash or hang, and every reading the
// meter sent and the driver took must be in the records, as the window keeps them.
class TestSoak : public QObject
{
    Q_OBJECT

public:
    bool privateNetwork = false;

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(
            QStringLiteral("zerlin.driver.debug=false\ndefault.debug=false"));
        qInfo("network namespace: %s", privateNetwork ? "private" : "shared");
    }
    void faultsRecur_data();
    void faultsRecur();
};

namespace {

// A short I/O time-out keeps a hundred silent replies within a bounded run.
constexpr int soakTimeoutMs = 250;
constexpr int faults = 100;

// The LAN link with the short time-out, telling when a write fails (the meter dropped the
// link) so that the test reconnects as a user would.
class SoakLink : public VISALan
{
    Q_OBJECT
public:
    SoakLink()
        : VISALan(QStringLiteral("127.0.0.1"))
    {
        setIoTimeout(soakTimeoutMs);
    }
    bool open() override
    {
        failureTold = false;
        return VISALan::open();
    }
    int write(QByteArray data) override
    {
        const int n = VISALan::write(data);
        // Once per connection: the worker retries the write until it is stopped.
        if (n < 0 && !failureTold.exchange(true))
            emit writeFailed();
        return n;
    }

signals:
    void writeFailed();

private:
    std::atomic<bool> failureTold{false};
};

} // namespace

void TestSoak::faultsRecur_data()
{
    addSoakFaultRows();
}

void TestSoak::faultsRecur()
{
    QFETCH(QStringList, faultArgs);
    QFETCH(bool, mayLose);
    SimProcess sim;
    sim.captureErrors = true;
    QVERIFY2(sim.start(soakSimArgs(faultArgs)), qPrintable(sim.ready));

    SoakLink link;
    Zerlin z;
    z.setSampleRate(0);
    // The records as the window keeps them: data sets, the Live and All tables.
    DisplayDataManager records;
    DMMModel live(&z);
    DMMModelAll all;
    ReadingRecorder recorder(z, records, live, all);
    QStringList accepted;
    QElapsedTimer sinceLast;
    qint64 longestGap = 0;
    connect(&z, &Dmm::display, this, [&](const DmmData *d) {
        if (sinceLast.isValid())
            longestGap = qMax(longestGap, sinceLast.elapsed());
        sinceLast.start();
        accepted.append(QString::fromLatin1(d->rawText()));
        recorder.record(const_cast<DmmData *>(d));
    });
    // A dropped link (its writes fail), or a driver that closed by itself, is connected again
    // once, as a user would; the close that a reconnect makes itself is no cause for another.
    // An open that fails (the meter still busy with the dropped link) is tried again shortly.
    int reconnects = 0;
    int failedOpens = 0;
    bool reconnectQueued = false;
    bool closingOurselves = false;
    std::function<void()> reconnect = [&]() {
        if (reconnectQueued || closingOurselves)
            return;
        reconnectQueued = true;
        QTimer::singleShot(0, this, [&]() {
            closingOurselves = true;
            if (z.isOpen())
                z.close();
            closingOurselves = false;
            reconnectQueued = false;
            if (z.open(&link)) {
                ++reconnects;
            } else {
                ++failedOpens;
                QTimer::singleShot(200, this, reconnect);
            }
        });
    };
    connect(&link, &SoakLink::writeFailed, this, reconnect, Qt::QueuedConnection);
    connect(&z, &Dmm::closed, this, reconnect);

    QVERIFY(z.open(&link));
    QElapsedTimer run;
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(SimLog::faultsIn(sim.errorOutput()) >= faults, 150000);
    // And the readings flow again after the last one.
    QSignalSpy after(&z, &Dmm::display);
    const bool flowing = TestSupport::waitForCount(after, 1, 10000);
    QVERIFY2(flowing, sim.errorOutput().right(600).constData());
    closingOurselves = true;
    z.close();
    sim.stop();

    const SimLog log = SimLog::parse(sim.errorOutput());
    int recorded = 0;
    for (const DisplayData *set : records.displayDataList())
        recorded += set->size();
    // Readings the driver took that the meter never sent as readings (a garbage reply is
    // recorded as a zero reading).
    const QStringList unsent = log.notSent(accepted);
    const int taken = accepted.size() - unsent.size();
    qInfo("%s: %d faults in %lld ms, %d readings sent, %d taken, %d in data sets, %d All rows, "
          "%d not sent as readings, %d reconnects (%d failed opens), longest gap %lld ms",
          QTest::currentDataTag(), log.faults, run.elapsed(), log.readingsSent, taken, recorded,
          all.rowCount(), int(unsent.size()), reconnects, failedOpens, longestGap);

    QVERIFY(log.faults >= faults);
    QCOMPARE(log.readingsSent, log.readings.size());
    // Every reading the driver took is in the records, once.
    QCOMPARE(recorded, accepted.size());
    QCOMPARE(all.rowCount(), accepted.size());
    // A reading is lost only to a reply that came after the driver gave up on it, or to the
    // link going down with it.
    const QString wrong
        = log.takenWrongly(accepted, faultArgs.first() == "--garbage-after", mayLose);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    // No wait longer than the driver's own I/O time-out of a real link.
    QVERIFY2(longestGap < 8000, qPrintable(QString::number(longestGap)));
}

int main(int argc, char *argv[])
{
    // Before any thread exists: the namespace of the process can change only then.
    const bool privateNetwork = enterPrivateNetwork();
    QCoreApplication app(argc, argv);
    TestSoak test;
    test.privateNetwork = privateNetwork;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_soak.moc"
