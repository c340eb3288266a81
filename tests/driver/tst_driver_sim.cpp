/*
 * Runs the driver end to end against a simulated meter, over VXI-11 on the loopback address and
 * over a pseudo-terminal. Each test starts its own simulator process, hands a link to the driver's
 * open(), and watches the results through signal spies and a display handler. Spies and handler
 * are connected before open(), so nothing emitted during opening is missed. Replies come later
 * through the event loop, so the tests wait with a time limit before they compare. The simulator
 * is declared before link and driver, so it is destroyed after them.
 */
#include "PrivateNetwork.h"
#include "SimProcess.h"
#include "TestSupport.h"
#include "VISALan.h"
#include "VISASerial.h"
#include "Zerlin.h"

#include <QtTest>

#include <memory>

// The driver against the simulated meter over VXI-11, as the program uses it.
class TestDriverSim : public QObject
{
    Q_OBJECT

public:
    // Set by main() before the tests run; it only changes the log line, not what is tested.
    bool privateNetwork = false;

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(
            QStringLiteral("zerlin.driver.debug=false\ndefault.debug=false"));
        qInfo("network namespace: %s", privateNetwork ? "private" : "shared");
    }
    void connectReadFollowRangeChangeFunctionClose();
    void garbageRepliesLeaveStateConsistent();
    void serialLinkOverPseudoTerminal();
};

// What the checks need from one DmmData, copied out because the display handler deletes the object
// at once.
struct Reading
{
    QString text;
    // In the unit of the range, not the base unit: 0.1 V read on the 0.2 V range is held as 100.
    double value;
    QString unit;
    // Borrowed pointer to the descriptor, which also tells the range the reading was taken on.
    const FunInfo *fun;
    bool overload;
};

void TestDriverSim::connectReadFollowRangeChangeFunctionClose()
{
    // The three levels each need another range: 0.1 V fits 0.2, 1.5 V fits 2 and 15 V fits 20.
    SimProcess sim;
    QVERIFY2(sim.start({"--no-raw", "--function", "VOLT:DC", "--signal",
                        "VOLT:DC=steps:levels=0.1/1.5/15,hold=6", "--signal",
                        "FREQ=const:level=1234.5"}),
             qPrintable(sim.ready));
    // The link below gets an address but no port, so the test stops here if the portmapper is off.
    QVERIFY2(sim.field("portmapper") != QLatin1String("off"), qPrintable(sim.ready));

    VISALan link(QStringLiteral("127.0.0.1"));
    Zerlin z;
    z.setSampleRate(0);
    QSignalSpy opened(&z, &Dmm::opened);
    QSignalSpy closed(&z, &Dmm::closed);
    QSignalSpy fun(&z, &Zerlin::funUpdated);
    QSignalSpy range(&z, &Zerlin::rangeUpdated);
    QSignalSpy rangeAuto(&z, &Zerlin::rangeAutoUpdate);
    QSignalSpy imp(&z, &Zerlin::impUpdated);
    QList<Reading> readings;
    // -1 means no reading yet; the first reading replaces it with the number of function
    // announcements seen so far.
    int funAtFirstReading = -1;
    // The receiver owns each DmmData, so the handler must delete it after copying.
    connect(&z, &Dmm::display, this, [&](const DmmData *d) {
        if (funAtFirstReading < 0)
            funAtFirstReading = fun.count();
        readings.append({d->text(), d->value(), d->unit(), d->fun(), d->overload()});
        delete d;
    });

    QVERIFY(z.open(&link));
    // There is no wait in between, so opened has to be emitted before open() returns.
    QCOMPARE(opened.count(), 1);

    // The double "CONF?" start: the function is announced once, with the second reply,
    // before the first reading.
    QVERIFY(TestSupport::waitForCount(fun, 1, 10000));
    const FunInfo *announced = fun.at(0).at(0).value<const FunInfo *>();
    QVERIFY(announced);
    QCOMPARE(announced->displayName, QString("DCV"));
    QVERIFY(TestSupport::waitForCount(imp, 1, 10000));
    QVERIFY(TestSupport::waitForCount(rangeAuto, 1, 10000));
    QCOMPARE(rangeAuto.at(0).at(1).toBool(), true);

    // Readings arrive with texts in the range's format, and automatic ranging is followed
    // through 2 V and 20 V.
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 30, 20000);
    // Exactly 1 proves the order: 0 would mean a reading came before its function was known.
    QCOMPARE(funAtFirstReading, 1);
    // Range changes must not announce the function again, however many readings have passed.
    QCOMPARE(fun.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(range.count() >= 2, 20000);
    QStringList seen;
    for (const auto &args : qAsConst(range))
        seen << args.at(0).value<const FunInfo *>()->displayName + ' '
                    + QString::number(args.at(0).value<const FunInfo *>()->range);
    QVERIFY2(seen.contains("DCV 2") && seen.contains("DCV 20"), qPrintable(seen.join(", ")));

    // A sign and seven characters, which fits six digits and a point: +100.000, +1.50000 and
    // +15.0000 all match.
    const QRegularExpression sixDigits(QStringLiteral("^[+-][0-9.]{7}$"));
    bool sawMilli = false, sawVolt = false, sawTen = false;
    for (const Reading &r : qAsConst(readings)) {
        QVERIFY2(sixDigits.match(r.text).hasMatch(), qPrintable(r.text));
        QVERIFY(!r.overload);
        QCOMPARE(r.fun->scpiName, QString("VOLT"));
        QCOMPARE(r.text.toDouble(), r.value);
        // Each step's level shows in the unit of the range it was read on.
        if (r.fun->range == 0.2 && qAbs(r.value - 100) < 1)
            sawMilli = true; // 0.1 V as +100.000 mV
        // Range and level must both fit, so 1.5 V read on the 20 V range does not count.
        if (r.fun->range == 2 && qAbs(r.value - 1.5) < 0.01)
            sawVolt = true;
        if (r.fun->range == 20 && qAbs(r.value - 15) < 0.1)
            sawTen = true;
    }
    QVERIFY2(sawMilli, "no 0.1 V reading shown as +100.000 mV on the 200 mV range");
    QVERIFY2(sawVolt, "no 1.5 V reading on the 2 V range");
    QVERIFY2(sawTen, "no 15 V reading on the 20 V range");

    // The Function action: change function, ask twice, ask the settings and the scale state.
    const FunInfo *freq = nullptr;
    // Several ranges share this display name; the first match is enough to select the function.
    for (const FunInfo *fi : z.functions()) {
        if (fi->displayName == QLatin1String("Freq")) {
            freq = fi;
            break;
        }
    }
    QVERIFY(freq);
    QSignalSpy scale(&z, &Zerlin::scaleStateUpdate);
    // Taken before the commands go out, so that the wait below counts only new announcements.
    const int funBefore = fun.count();
    z.setFunction(freq, true);
    z.queryConf();
    z.queryConf();
    z.queryFunctionSettings(freq);
    z.queryScaleState();
    QVERIFY(TestSupport::waitForCount(fun, funBefore + 2, 15000));
    QCOMPARE(fun.last().at(0).value<const FunInfo *>()->scpiName, QString("FREQ"));
    QVERIFY(TestSupport::waitForCount(scale, 1, 10000));
    // Five further readings are awaited so that the last one belongs to FREQ and is not a leftover
    // voltage.
    const int before = readings.size();
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= before + 5, 15000);
    const Reading last = readings.last();
    QCOMPARE(last.fun->scpiName, QString("FREQ"));
    QCOMPARE(last.unit, QString("kHz"));
    // 1234.5 Hz divided by 1000 is 1.2345 kHz, and the text is not padded with zeros as the
    // voltage texts are.
    QCOMPARE(last.text, QString("+1.2345"));
    QCOMPARE(z.queuedCommands(), QStringList());

    // The meter's own statistics and limit test, read back through the worker: every
    // reading since they were switched on is counted, each of 1234.5 Hz, all above the limit.
    QSignalSpy values(&z, &Zerlin::statisticsValuesUpdate);
    QSignalSpy failures(&z, &Zerlin::limitFailuresUpdate);
    z.setLimitLower(0);
    // The limit is in Hz although readings show kHz: 1234.5 exceeds 1000, whereas 1.2345 would
    // pass.
    z.setLimitUpper(1000);
    z.setLimitState(true);
    z.setStatisticsState(true);
    const int counted = readings.size();
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= counted + 3, 15000);
    // Statistics must be asked before failures, because the wait below watches only the failure
    // count.
    z.queryStatisticsValues();
    z.queryLimitFailures();
    QVERIFY(TestSupport::waitForCount(failures, 1, 10000));
    // Replies come in order: the five values came before the failure count.
    QCOMPARE(values.count(), 5);
    const MeterStatistics st = z.statisticsValues();
    QVERIFY2(st.count >= 3, qPrintable(QString::number(st.count)));
    QCOMPARE(st.minimum, 1234.5);
    QCOMPARE(st.maximum, 1234.5);
    QCOMPARE(st.average, 1234.5);
    // The fuzzy comparison accepts nothing but an exact zero here, which a constant signal gives.
    QCOMPARE(st.deviation, 0.0);
    QVERIFY(z.limitFailures() >= 3);
    QCOMPARE(failures.last().at(0).toInt(), z.limitFailures());

    z.close();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!z.isOpen());
    // Closing the driver also closes the link, though the link object belongs to the test.
    QVERIFY(!link.isOpen());
}

void TestDriverSim::garbageRepliesLeaveStateConsistent()
{
    // A meter that starts answering garbage to everything: the driver keeps polling, every
    // reading becomes a zero reading, and the range stays where the meter last put it.
    SimProcess sim;
    QVERIFY2(sim.start({"--no-raw", "--function", "VOLT:DC", "--garbage-after", "40"}),
             qPrintable(sim.ready));
    VISALan link(QStringLiteral("127.0.0.1"));
    Zerlin z;
    z.setSampleRate(0);
    QSignalSpy fun(&z, &Zerlin::funUpdated);
    QSignalSpy range(&z, &Zerlin::rangeUpdated);
    QStringList texts;
    connect(&z, &Dmm::display, this, [&texts](const DmmData *d) {
        texts.append(d->text());
        delete d;
    });
    QVERIFY(z.open(&link));
    QVERIFY(TestSupport::waitForCount(fun, 1, 10000));
    const FunInfo *before = z.currentFunction();
    QVERIFY(before);
    QTRY_VERIFY_WITH_TIMEOUT(texts.size() >= 40, 20000);
    QVERIFY(texts.size() >= 40);
    QCOMPARE(texts.last(), QString("+0.00000"));
    // No range signal may come from garbage, nor from the start, where the range does not change.
    QCOMPARE(range.count(), 0);
    // Each range has its own descriptor, so an equal pointer means that neither function nor range
    // moved.
    QCOMPARE(z.currentFunction(), before);
    QVERIFY(z.isOpen());
    z.close();
    QVERIFY(!z.isOpen());
}

void TestDriverSim::serialLinkOverPseudoTerminal()
{
    SimProcess sim;
    QVERIFY2(sim.start({"--no-vxi11", "--no-raw", "--pty", "-", "--function", "RES", "--signal",
                        "RES=const:level=1234.5"}),
             qPrintable(sim.ready));
    // The terminal's path is known only once the simulator runs, so it is read from its report.
    const QString pty = sim.field("pty");
    QVERIFY2(pty.startsWith('/'), qPrintable(sim.ready));

    VISASerial link(SerialSettings{pty, 9600, 0, 10});
    Zerlin z;
    z.setSampleRate(0);
    // Assigns through the returned reference, giving the driver the same settings as the link.
    z.serialSettings() = SerialSettings{pty, 9600, 0, 10};
    QSignalSpy fun(&z, &Zerlin::funUpdated);
    QSignalSpy rel(&z, &Zerlin::relStateUpdate);
    QSignalSpy closed(&z, &Dmm::closed);
    QStringList texts;
    connect(&z, &Dmm::display, this, [&texts](const DmmData *d) {
        texts.append(d->text());
        delete d;
    });
    QVERIFY(z.open(&link));
    QVERIFY(TestSupport::waitForCount(fun, 1, 15000));
    QCOMPARE(z.currentFunction()->displayName, QString("O2W"));
    // 1234.5 divided by 1000 gives 1.2345, here padded to six digits.
    QTRY_VERIFY_WITH_TIMEOUT(texts.size() >= 5, 15000);
    // 1234.5 ohms on the 2 k range.
    QCOMPARE(texts.last(), QString("+1.23450"));
    z.setRelState(true);
    z.queryRelState();
    QVERIFY(TestSupport::waitForCount(rel, 2, 15000));
    QCOMPARE(rel.last().at(0).toBool(), true);
    z.close();
    QCOMPARE(closed.count(), 1);
}

int main(int argc, char *argv[])
{
    // A network namespace covers sockets and child processes made after entering it, so this
    // precedes everything else. On false the tests still run, in the shared network.
    const bool privateNetwork = enterPrivateNetwork();
    QCoreApplication app(argc, argv);
    TestDriverSim test;
    test.privateNetwork = privateNetwork;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_driver_sim.moc"
