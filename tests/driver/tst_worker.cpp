#include "ConnectedDriver.h"
#include "FakeSerialDev.h"
#include "TestSupport.h"
#include "Zerlin.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

// The worker's traffic with the meter, against a scripted transport.
class TestWorker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(
            QStringLiteral("zerlin.driver.debug=false\ndefault.debug=false"));
    }
    void firstWritesAfterOpen();
    void pollCycle_data();
    void pollCycle();
    void setterInterruptsPolling();
    void commandWithoutLineFeedLeavesWithOne();
    void unansweredQueryIsDropped();
    void clearingKeepsTheCommandUnderWay();
    void unhandledQueryEndsConnectionAfterSix();
    void unhandledRangeQueryEndsConnectionAfterThree();
    void lateReplyIsNotTakenForTheNextCommand();
    void refusedWritesAreRetriedUntilTheLinkWorks();
    void closeWritesUnremoteLast();
    void closeWithQueuedQueriesKeepsOrder();
    void closeDuringSettleDelayDoesNotWaitItOut();
    void closeAfterUsbRemovalWritesNothing_data();
    void closeAfterUsbRemovalWritesNothing();
    void openTwiceAndReopen();
    void panelChangeIsNoticed();
    void panelCheckWaitsForQueuedCommands();
};

// Each test declares its transport before its driver: a check that fails while the driver is
// still open then ends the test with the driver closing a live transport.

// Index of the first write of `cmd` at or after `from`, or -1.
static int indexOf(const QByteArrayList &w, const QByteArray &cmd, int from = 0)
{
    for (int i = from; i < w.size(); ++i) {
        if (w.at(i) == cmd)
            return i;
    }
    return -1;
}

void TestWorker::firstWritesAfterOpen()
{
    FakeSerialDev link; // never answers
    Zerlin z;
    QSignalSpy opened(&z, &Dmm::opened);
    QVERIFY(z.open(&link));
    QCOMPARE(opened.count(), 1); // raised from inside open
    QTRY_COMPARE(link.writes().size(), 3);
    QCOMPARE(link.writes(), (QByteArrayList{"CONF?\n", "CALC:SCAL:STAT?\n", "CALC:SCAL:FUNC?\n"}));
    // Without a decoded "CONF?" reply nothing is polled.
    QTest::qWait(700);
    QCOMPARE(link.writes().size(), 3);
    QVERIFY(z.currentFunction() == nullptr);
    z.close();
}

void TestWorker::pollCycle_data()
{
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<QByteArrayList>("cycle");
    QTest::newRow("DCV") << QByteArray("VOLT:DC 2") << QByteArray("2")
                         << QByteArrayList{"VOLT:DC:RANG?\n", "READ?\n"};
    QTest::newRow("ACI") << QByteArray("CURR:AC 0.2") << QByteArray("0.2")
                         << QByteArrayList{"CURR:AC:RANG?\n", "READ?\n"};
    QTest::newRow("O4W") << QByteArray("FRES 200") << QByteArray("200")
                         << QByteArrayList{"FRES:RANG?\n", "READ?\n"};
    QTest::newRow("FREQ") << QByteArray("FREQ 20") << QByteArray("20")
                          << QByteArrayList{"FREQ:VOLT:RANG?\n", "READ?\n"};
    QTest::newRow("CAP") << QByteArray("CAP 2e-6") << QByteArray("2e-6")
                         << QByteArrayList{"CAP:RANG?\n", "READ?\n"};
    QTest::newRow("TC") << QByteArray("TC K") << QByteArray() << QByteArrayList{"READ?\n"};
    QTest::newRow("CONT") << QByteArray("CONT") << QByteArray() << QByteArrayList{"READ?\n"};
    QTest::newRow("TEMP") << QByteArray("TEMP RTD") << QByteArray() << QByteArrayList{"READ?\n"};
}

void TestWorker::pollCycle()
{
    QFETCH(QByteArray, conf);
    QFETCH(QByteArray, range);
    QFETCH(QByteArrayList, cycle);

    FakeSerialDev link(meter(conf, range));
    Zerlin z;
    z.setSampleRate(0);
    // The cycle itself; the occasional function check has its own tests.
    z.setPanelWatchInterval(0);
    QSignalSpy fun(&z, &Zerlin::funUpdated);
    int readings = 0;
    connect(&z, &Dmm::display, this, [&readings](const DmmData *d) {
        ++readings;
        delete d;
    });
    QVERIFY(z.open(&link));
    QVERIFY(TestSupport::waitForCount(fun, 1));
    QTRY_VERIFY(readings >= 5);
    z.close();

    // After the connection queries, the poll cycle repeats without anything in between.
    const QByteArrayList w = link.writes();
    const int first = indexOf(w, "READ?\n");
    QVERIFY(first > 0);
    const int start = first - (cycle.size() - 1);
    const int end = w.size() - 1; // "*UNREMOTE\n"
    QCOMPARE(w.last(), QByteArray("*UNREMOTE\n"));
    QVERIFY(end - start >= 4 * cycle.size());
    for (int i = start; i + cycle.size() <= end; i += cycle.size())
        QCOMPARE(w.mid(i, cycle.size()), cycle);
    // The connection queries all came before the first poll.
    QCOMPARE(w.mid(0, 3), (QByteArrayList{"CONF?\n", "CALC:SCAL:STAT?\n", "CALC:SCAL:FUNC?\n"}));
    QCOMPARE(link.count("CONF?\n"), 2);
}

void TestWorker::setterInterruptsPolling()
{
    FakeSerialDev link(meter("VOLT:DC 2"));
    Zerlin z;
    z.setSampleRate(0);
    z.setPanelWatchInterval(0);
    QSignalSpy display(&z, &Dmm::display);
    connect(&z, &Dmm::display, this, [](const DmmData *d) { delete d; });
    QVERIFY(z.open(&link));
    QVERIFY(TestSupport::waitForCount(display, 3));

    z.setRelState(true);
    // Readings decoded before the setter left may still be on their way to this thread: wait
    // for the polls written after it.
    QTRY_VERIFY([&] {
        const QByteArrayList w = link.writes();
        const int at = indexOf(w, "CALC:RELAT:STAT 1\n");
        const int next = at > 0 ? indexOf(w, "READ?\n", at) : -1;
        return next > 0 && indexOf(w, "READ?\n", next + 1) > 0;
    }());
    z.close();

    const QByteArrayList w = link.writes();
    const int setter = indexOf(w, "CALC:RELAT:STAT 1\n");
    QVERIFY(setter > 0);
    QCOMPARE(link.count("CALC:RELAT:STAT 1\n"), 1);
    // The setter went out between two poll commands, and polling resumed after it: with
    // the range query first, unless this cycle's range had already been asked.
    if (w.at(setter - 1) == "VOLT:DC:RANG?\n") {
        QCOMPARE(w.at(setter + 1), QByteArray("READ?\n"));
    } else {
        QCOMPARE(w.at(setter - 1), QByteArray("READ?\n"));
        QCOMPARE(w.at(setter + 1), QByteArray("VOLT:DC:RANG?\n"));
        QCOMPARE(w.at(setter + 2), QByteArray("READ?\n"));
    }
}

void TestWorker::commandWithoutLineFeedLeavesWithOne()
{
    ConnectedDriver c;
    FakeSerialDev &link = c.link;
    Zerlin &z = c.z;
    QSignalSpy imp(&z, &Zerlin::impUpdated);
    QVERIFY(c.open());
    QVERIFY(TestSupport::waitForCount(imp, 1)); // the connection's "VOLT:DC:IMP:AUTO?"
    z.setImpAuto(false);
    z.setNplc(3, z.functions().first());
    QTRY_VERIFY(link.count("VOLT:DC:NPLC Fast\n") == 1);
    QCOMPARE(link.count("VOLT:DC:IMP:AUTO 0\n"), 1);
    QCOMPARE(link.count("VOLT:DC:NPLC?\n"), 1);
    z.close();
}

void TestWorker::unansweredQueryIsDropped()
{
    ConnectedDriver c;
    FakeSerialDev &link = c.link;
    Zerlin &z = c.z;
    QVERIFY(c.open());
    // A query whose read brings nothing is treated as answered.
    link.setResponder([base = meter("VOLT:DC 2")](const QByteArray &cmd, QByteArray &r, bool &d) {
        return cmd.startsWith("CALC:LIM:LOW?") ? false : base(cmd, r, d);
    });
    z.queryLimitLower();
    z.queryLimitUpper();
    QSignalSpy upper(&z, &Zerlin::limitUpperUpdate);
    QVERIFY(TestSupport::waitForCount(upper, 1));
    QCOMPARE(link.count("CALC:LIM:LOW?\n"), 1);
    QVERIFY(z.isOpen());
    z.close();
}

void TestWorker::clearingKeepsTheCommandUnderWay()
{
    ConnectedDriver c;
    FakeSerialDev &link = c.link;
    Zerlin &z = c.z;
    QSignalSpy low(&z, &Zerlin::limitLowerUpdate);
    QVERIFY(c.open());

    // Hold the worker inside the read of a query while the list is cleared.
    QSemaphore entered, release;
    link.setResponder([&entered, &release, base = meter("VOLT:DC 2")](const QByteArray &cmd,
                                                                      QByteArray &r, bool &d) {
        if (!cmd.startsWith("CALC:LIM:LOW?"))
            return base(cmd, r, d);
        entered.release();
        release.acquire();
        r = "1.5\n";
        return true;
    });
    // Whatever happens below, the worker must not stay blocked on the semaphore.
    auto unblock = qScopeGuard([&release] { release.release(100); });
    z.queryLimitLower();
    z.queryLimitUpper();
    QTRY_VERIFY_WITH_TIMEOUT(entered.available() == 1, 10000); // events keep being decoded
    const FunInfo *acv = z.functions().at(5);
    z.setFunction(acv, true);
    QCOMPARE(z.queuedCommands(), (QStringList{"CALC:LIM:LOW?\n", "FUNC \"VOLT:AC\"\n"}));
    release.release();

    QVERIFY(TestSupport::waitForCount(low, 1));
    QCOMPARE(low.at(0).at(0).toDouble(), 1.5);
    QCOMPARE(low.count(), 1);
    QTRY_COMPARE(link.count("FUNC \"VOLT:AC\"\n"), 1);
    QCOMPARE(link.count("CALC:LIM:UPP?\n"), 0);
    z.close();
}

void TestWorker::unhandledQueryEndsConnectionAfterSix()
{
    ConnectedDriver c;
    FakeSerialDev &link = c.link;
    Zerlin &z = c.z;
    QSignalSpy closed(&z, &Dmm::closed);
    QVERIFY(c.open());
    // The reply is read but never reaches the decoder, so the worker's wait runs out.
    link.setResponder([base = meter("VOLT:DC 2")](const QByteArray &cmd, QByteArray &r, bool &d) {
        if (cmd.startsWith("CALC:LIM:LOW?")) {
            r = "1\n";
            d = false;
            return true;
        }
        return base(cmd, r, d);
    });
    z.queryLimitLower();
    QVERIFY(TestSupport::waitForCount(closed, 1, 30000));
    QCOMPARE(link.count("CALC:LIM:LOW?\n"), 6);
    QVERIFY(!z.isOpen());
    QVERIFY(!link.isOpen());
    QCOMPARE(closed.count(), 1);
}

void TestWorker::unhandledRangeQueryEndsConnectionAfterThree()
{
    ConnectedDriver c;
    FakeSerialDev &link = c.link;
    Zerlin &z = c.z;
    QSignalSpy closed(&z, &Dmm::closed);
    QVERIFY(c.open());
    // The responder counts the replies it withholds itself: a range query written just
    // before the swap is read under the new responder, so counting writes would be off by one.
    auto withheld = std::make_shared<std::atomic<int>>(0);
    link.setResponder([base = meter("VOLT:DC 2"), withheld](const QByteArray &cmd, QByteArray &r,
                                                            bool &d) {
        const bool ok = base(cmd, r, d);
        if (cmd.contains("RANG?")) {
            d = false;
            ++*withheld;
        }
        return ok;
    });
    QVERIFY(TestSupport::waitForCount(closed, 1, 15000));
    QCOMPARE(withheld->load(), 3);
    QVERIFY(!z.isOpen());
}

void TestWorker::lateReplyIsNotTakenForTheNextCommand()
{
    FakeSerialDev link;
    Zerlin z;
    z.setSampleRate(0);
    QSignalSpy fun(&z, &Zerlin::funUpdated);
    QSignalSpy range(&z, &Zerlin::rangeUpdated);
    QStringList texts;
    connect(&z, &Dmm::display, this, [&texts](const DmmData *d) {
        texts << d->text();
        delete d;
    });

    // 15 V on the 2 V range: a reading decoded as a range reply would move the range.
    // Once armed, the GUI thread is held up before the decoding of one reading until the
    // worker has given up on it and written its next command; that command's reply comes
    // once the late reading has been through the GUI thread.
    QSemaphore nextWrite, lateDone;
    std::atomic<int> stage{0};
    link.setResponder(
        [&, base = meter("VOLT:DC 2")](const QByteArray &cmd, QByteArray &r, bool &d) {
            const bool ok = base(cmd, r, d);
            if (cmd.startsWith("READ?"))
                r = "+1.50000E+01\n";
            if (stage == 2) {
                stage = 3;
                nextWrite.release();
                QMetaObject::invokeMethod(
                    &z, [&lateDone] { lateDone.release(); }, Qt::QueuedConnection);
                lateDone.tryAcquire(1, 10000);
            } else if (stage == 1 && cmd.startsWith("READ?")) {
                stage = 2;
                QMetaObject::invokeMethod(
                    &z, [&nextWrite] { nextWrite.tryAcquire(1, 10000); }, Qt::QueuedConnection);
            }
            return ok;
        });
    QVERIFY(z.open(&link));
    QVERIFY(TestSupport::waitForCount(fun, 1));
    QTRY_VERIFY(texts.size() >= 2);
    stage = 1;
    QTRY_VERIFY_WITH_TIMEOUT(stage == 3, 10000);
    const int shown = texts.size();
    QTRY_VERIFY(texts.size() >= shown + 3);
    QVERIFY(z.isOpen());
    z.close();

    QCOMPARE(range.count(), 0);
    QCOMPARE(texts.count(QStringLiteral("+15.00000")), texts.size());
}

void TestWorker::refusedWritesAreRetriedUntilTheLinkWorks()
{
    FakeSerialDev link(meter("VOLT:DC 2"));
    Zerlin z;
    z.setSampleRate(0);
    z.setPanelWatchInterval(0);
    QSignalSpy display(&z, &Dmm::display);
    connect(&z, &Dmm::display, this, [](const DmmData *d) { delete d; });
    QVERIFY(z.open(&link));
    QVERIFY(TestSupport::waitForCount(display, 2));

    link.setBroken(true);
    z.setRelState(true);
    const int before = link.attemptedWrites().size();
    QTRY_VERIFY(link.attemptedWrites().size() >= before + 3); // retried, not given up
    QCOMPARE(link.count("CALC:RELAT:STAT 1\n"), 0);
    link.setBroken(false);
    const int shown = display.count();
    QVERIFY(TestSupport::waitForCount(display, shown + 2));
    QCOMPARE(link.count("CALC:RELAT:STAT 1\n"), 1);
    QVERIFY(z.isOpen());
    z.close();
}

void TestWorker::closeWritesUnremoteLast()
{
    FakeSerialDev link(meter("VOLT:DC 2"));
    Zerlin z;
    z.setSampleRate(0);
    z.setPanelWatchInterval(0);
    QSignalSpy display(&z, &Dmm::display);
    QSignalSpy closed(&z, &Dmm::closed);
    connect(&z, &Dmm::display, this, [](const DmmData *d) { delete d; });
    QVERIFY(z.open(&link));
    QVERIFY(TestSupport::waitForCount(display, 2));
    z.setPaused(true);
    z.close();
    QCOMPARE(link.writes().last(), QByteArray("*UNREMOTE\n"));
    QCOMPARE(link.count("*UNREMOTE\n"), 1);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!z.isOpen());
    QVERIFY(!z.isPaused());
    QVERIFY(z.serialDev() == nullptr);
    // Nothing of the old connection is decoded after the close.
    const int shown = display.count();
    QTest::qWait(100);
    QCOMPARE(display.count(), shown);
    z.close(); // closing again does nothing
    QCOMPARE(closed.count(), 1);
}

void TestWorker::closeWithQueuedQueriesKeepsOrder()
{
    ConnectedDriver c;
    FakeSerialDev &link = c.link;
    Zerlin &z = c.z;
    QVERIFY(c.open());
    z.queryLimitLower();
    z.setLimitState(true);
    z.queryDbRef();
    z.close();
    const QByteArrayList w = link.writes();
    const int low = indexOf(w, "CALC:LIM:LOW?\n");
    QVERIFY(low > 0);
    QCOMPARE(w.mid(low), (QByteArrayList{"CALC:LIM:LOW?\n", "CALC:LIM:STAT 1\n",
                                         "CALC:SCAL:DB:REF?\n", "*UNREMOTE\n"}));
}

void TestWorker::closeDuringSettleDelayDoesNotWaitItOut()
{
    ConnectedDriver c;
    FakeSerialDev &link = c.link;
    Zerlin &z = c.z;
    QVERIFY(c.open());
    // A function setter is followed by the meter's 2000 ms settle time.
    z.setFunction(z.functions().at(5));
    QTRY_VERIFY(link.writes().last().startsWith("FUNC"));
    QElapsedTimer clock;
    clock.start();
    z.close();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(link.writes().last(), QByteArray("*UNREMOTE\n"));
}

void TestWorker::closeAfterUsbRemovalWritesNothing_data()
{
    QTest::addColumn<bool>("retrying");
    QTest::newRow("while polling") << false;
    QTest::newRow("while retrying a command") << true;
}

void TestWorker::closeAfterUsbRemovalWritesNothing()
{
    QFETCH(bool, retrying);
    FakeSerialDev link(meter("VOLT:DC 2"));
    Zerlin z;
    z.setSampleRate(0);
    z.setPanelWatchInterval(0);
    QSignalSpy display(&z, &Dmm::display);
    QSignalSpy closed(&z, &Dmm::closed);
    QSignalSpy removed(&z, &Zerlin::usbRemoved);
    connect(&z, &Dmm::display, this, [](const DmmData *d) { delete d; });
    QVERIFY(z.open(&link));
    QVERIFY(TestSupport::waitForCount(display, 2));

    link.setBroken(true);
    if (retrying) {
        z.setRelState(true);
        QTRY_VERIFY(link.attemptedWrites().contains("CALC:RELAT:STAT 1\n"));
    }
    const int attempts = link.attemptedWrites().size();
    z.slotUsbRemoved(); // returns only after the worker ended
    QCOMPARE(removed.count(), 1);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!z.isOpen());
    const QByteArrayList after = link.attemptedWrites().mid(attempts);
    QVERIFY(!after.contains("*UNREMOTE\n"));
    // The worker is gone: nothing more is tried.
    const int final = link.attemptedWrites().size();
    QTest::qWait(50);
    QCOMPARE(link.attemptedWrites().size(), final);
}

void TestWorker::openTwiceAndReopen()
{
    FakeSerialDev link(meter("VOLT:DC 2"));
    FakeSerialDev other(meter("VOLT:AC 2"));
    Zerlin z;
    z.setSampleRate(0);
    z.setPanelWatchInterval(0);
    QSignalSpy fun(&z, &Zerlin::funUpdated);
    QVERIFY(z.open(&link));
    QVERIFY(!z.open(&other)); // one connection at a time
    QVERIFY(TestSupport::waitForCount(fun, 1));
    z.close();

    // A second connection starts from scratch: double "CONF?" again, one decode per reply.
    QVERIFY(z.open(&link));
    QVERIFY(TestSupport::waitForCount(fun, 2));
    QCOMPARE(link.count("CONF?\n"), 4);
    QSignalSpy display(&z, &Dmm::display);
    connect(&z, &Dmm::display, this, [](const DmmData *d) { delete d; });
    QVERIFY(TestSupport::waitForCount(display, 3));
    z.close();
    QCOMPARE(fun.count(), 2);
}

// A meter whose function can be changed on its panel while the driver polls it.
// It can also hold a reading reply back, so that a test may queue commands while the worker
// waits for it.
struct PanelMeter
{
    std::mutex mutex;
    std::condition_variable changed;
    QByteArray conf = "VOLT:DC 2";
    QByteArray autoRange = "0";
    bool holdReading = false;
    bool readingHeld = false;
    void choose(const QByteArray &c)
    {
        std::lock_guard<std::mutex> lock(mutex);
        conf = c;
    }
    void setAutoRange(bool on)
    {
        std::lock_guard<std::mutex> lock(mutex);
        autoRange = on ? "1" : "0";
    }
    void setHold(bool on)
    {
        std::lock_guard<std::mutex> lock(mutex);
        holdReading = on;
        if (!on)
            readingHeld = false;
        changed.notify_all();
    }
    bool isHeld()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return readingHeld;
    }
    FakeSerialDev::Responder responder()
    {
        return [this](const QByteArray &cmd, QByteArray &reply, bool &) {
            QByteArray now, autoNow;
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (cmd.startsWith("READ?") && holdReading) {
                    readingHeld = true;
                    changed.wait(lock, [this] { return !holdReading; });
                }
                now = conf;
                autoNow = autoRange;
            }
            if (cmd.startsWith("CONF?"))
                reply = now + "\n";
            else if (cmd.contains("RANG:AUTO?"))
                reply = autoNow + "\n";
            else if (cmd.contains("RANG?"))
                reply = now.mid(now.indexOf(' ') + 1) + "\n";
            else if (cmd.startsWith("READ?"))
                reply = "+1.00000E+00\n";
            else if (cmd.contains('?'))
                reply = "0\n";
            else
                return false;
            return true;
        };
    }
};

void TestWorker::panelChangeIsNoticed()
{
    PanelMeter panel;
    FakeSerialDev link(panel.responder());
    Zerlin z;
    z.setSampleRate(0);
    z.setPanelWatchInterval(100);
    QSignalSpy fun(&z, &Zerlin::funUpdated);
    QSignalSpy range(&z, &Zerlin::rangeUpdated);
    QSignalSpy rangeAuto(&z, &Zerlin::rangeAutoUpdate);
    QSignalSpy nplc(&z, &Zerlin::nplcUpdated);
    connect(&z, &Dmm::display, this, [](const DmmData *d) { delete d; });
    QVERIFY(z.open(&link));
    QVERIFY(TestSupport::waitForCount(fun, 1));

    // Unchanged, the check says nothing: it comes between readings, before the range query.
    QVERIFY(TestSupport::waitForCount(rangeAuto, 1)); // the connection's own query
    QTRY_VERIFY(link.count("CONF?\n") >= 4);
    QCOMPARE(fun.count(), 1);
    QCOMPARE(range.count(), 0);
    QCOMPARE(rangeAuto.count(), 1);
    QByteArrayList w = link.writes();
    int checks = 0;
    for (int i = indexOf(w, "READ?\n"); i >= 0 && i + 3 < w.size();
         i = indexOf(w, "READ?\n", i + 1)) {
        if (w.at(i + 1) == "CONF?\n") {
            ++checks;
            QCOMPARE(w.mid(i + 2, 2), (QByteArrayList{"VOLT:DC:RANG:AUTO?\n", "VOLT:DC:RANG?\n"}));
        }
    }
    QVERIFY(checks >= 2);

    // Automatic range turned on at the panel: said once.
    panel.setAutoRange(true);
    QVERIFY(TestSupport::waitForCount(rangeAuto, 2));
    QCOMPARE(rangeAuto.at(1).at(1).toBool(), true);
    const int checksBefore = link.count("CONF?\n");
    QTRY_VERIFY(link.count("CONF?\n") >= checksBefore + 2);
    QCOMPARE(rangeAuto.count(), 2);

    // Another function chosen on the panel: announced, and its settings asked for.
    const int nplcBefore = nplc.count();
    const int writesBefore = link.writes().size();
    panel.choose("RES 2000");
    QVERIFY(TestSupport::waitForCount(fun, 2));
    QCOMPARE(fun.at(1).at(0).value<const FunInfo *>()->displayName, QString("O2W"));
    QCOMPARE(z.currentFunction()->range, 2000.0);
    QVERIFY(TestSupport::waitForCount(nplc, nplcBefore + 1));
    w = link.writes().mid(writesBefore);
    const int check = indexOf(w, "CONF?\n");
    QVERIFY(check >= 0);
    QCOMPARE(w.mid(check + 1, 4), (QByteArrayList{"RES:NPLC?\n", "RES:RANG:AUTO?\n",
                                                  "CALC:RELAT:STAT?\n", "CALC:RELAT:DATA?\n"}));
    QTRY_VERIFY(link.writes().mid(writesBefore).contains("RES:RANG?\n"));

    // Another range of the same function: a range change, not a new function.
    panel.choose("RES 20000");
    QVERIFY(TestSupport::waitForCount(range, 1));
    QCOMPARE(range.at(0).at(0).value<const FunInfo *>()->range, 20000.0);
    QCOMPARE(fun.count(), 2);
    z.close();
    QCOMPARE(fun.count(), 2);
}

void TestWorker::panelCheckWaitsForQueuedCommands()
{
    PanelMeter panel;
    FakeSerialDev link(panel.responder());
    Zerlin z;
    z.setSampleRate(0);
    z.setPanelWatchInterval(1);
    QSignalSpy fun(&z, &Zerlin::funUpdated);
    connect(&z, &Dmm::display, this, [](const DmmData *d) { delete d; });
    QVERIFY(z.open(&link));
    QVERIFY(TestSupport::waitForCount(fun, 1));
    // The user's commands are queued while a reading is under way and the check is long due:
    // they all leave before it, straight after the reading.
    panel.setHold(true);
    QTRY_VERIFY(panel.isHeld());
    const int before = link.writes().size();
    const QByteArrayList mine{"CALC:RELAT:STAT?\n", "CALC:RELAT:DATA?\n", "CALC:SCAL:STAT?\n",
                              "CALC:SCAL:FUNC?\n"};
    z.queryRelState();
    z.queryRelData();
    z.queryScaleState();
    z.queryScaleFunction();
    panel.setHold(false);
    QTRY_VERIFY(link.writes().mid(before).contains("CALC:SCAL:FUNC?\n"));
    const QByteArrayList w = link.writes().mid(before - 1);
    QCOMPARE(w.mid(0, mine.size() + 1), QByteArrayList{"READ?\n"} + mine);
    QTRY_VERIFY(link.writes().mid(before).count("CONF?\n") >= 3);
    z.close();
    QCOMPARE(fun.count(), 1);
}

QTEST_GUILESS_MAIN(TestWorker)
#include "tst_worker.moc"
