/*
 * Feeds readings through the real recorder and counts what reaches the data sets, the Live table
 * and the All table. Recorder joins the parts by the manager's signals, so a kept reading goes
 * from the recorder into a set and from there to the Live table. Two further tables check
 * functions that need none of this: the key that picks a reading's set, and the rewriting of its
 * text into the base unit. The function catalogue is built once and shared by the tests.
 */
#include "AllRecord.h"
#include "BaseUnit.h"
#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayDataManager.h"
#include "DmmData.h"
#include "FunInfo.h"
#include "ReadingRecorder.h"
#include "RecordingRule.h"
#include "Zerlin.h"

#include <QAbstractItemModelTester>
#include <QtTest>

namespace {
// The main window's recording path: the real recorder, fed like the window feeds it, with
// the Live table following the active set.
struct Recorder
{
    // The order of the members matters: the Live table and the recorder are given members declared
    // above them, so those are built first and destroyed last.
    Zerlin driver;
    DisplayDataManager manager;
    DMMModel live{&driver};
    DMMModelAll all;
    ReadingRecorder recorder{driver, manager, live, all};
    // The testers watch both tables during each change and report a broken row or index rule as a
    // test failure.
    QAbstractItemModelTester liveTester{&live,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest};
    QAbstractItemModelTester allTester{&all,
                                       QAbstractItemModelTester::FailureReportingMode::QtTest};
    int leaked = 0; // readings kept by nobody after record() returned

    Recorder()
    {
        QObject::connect(&manager, &DisplayDataManager::dmmDataAdd, &live, &DMMModel::grow);
        QObject::connect(&manager, &DisplayDataManager::activeDisplayDataChanged, &live,
                         [this](DisplayData *set) { live.show(set); });
        // The table lets go of a removed set during the signal, before a next active set is shown.
        QObject::connect(&manager, &DisplayDataManager::displayDataRemoved, &live,
                         [this] { live.clear(); });
    }

    void record(const FunInfo *fun, const QString &text)
    {
        auto *d = new DmmData(text.toLatin1(), fun);
        d->setText(text);
        QPointer<DmmData> watch(d);
        // The recorder takes over the reading and must delete it before it returns; a deferred
        // delete would be counted as a leak.
        recorder.record(d);
        // The set and the All table keep copies: the reading itself must be gone.
        if (watch)
            ++leaked;
    }
};
} // namespace

// The recording rule: sample-point limit, skip-repeat, data-set keys.
class TstRecordingRule : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void dataSetKey_data();
    void dataSetKey();
    void recording_data();
    void recording();
    void baseUnitText_data();
    void baseUnitText();

private:
    // Owned by the test from initTestCase() to cleanupTestCase(); readings hold bare pointers to
    // the entries.
    QList<FunInfo *> catalogue;
    // The function name alone is not enough, as a function can have an entry for each range. Gives
    // null when nothing matches, so callers check before use.
    const FunInfo *find(const QString &display, double range) const
    {
        for (const FunInfo *f : catalogue)
            if (f->displayName == display && qFuzzyCompare(f->range, range))
                return f;
        return nullptr;
    }
};

void TstRecordingRule::initTestCase()
{
    catalogue = buildFunctionCatalogue();
}

void TstRecordingRule::cleanupTestCase()
{
    qDeleteAll(catalogue);
}

// The key is the function, the unit and, for relative readings, _REL. Readings shown in different
// units must get different keys, or one set would mix them.
void TstRecordingRule::dataSetKey_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<double>("range");
    QTest::addColumn<QString>("unit");  // the reading's own unit (frequency and period)
    QTest::addColumn<QString>("scale"); // the meter's scale math function, empty when off
    QTest::addColumn<bool>("relative");
    QTest::addColumn<QString>("key");
    QTest::addRow("200 mV range") << "DCV" << 0.2 << ""
                                  << "" << false << "DCV_mV";
    QTest::addRow("any volt range") << "DCV" << 20.0 << ""
                                    << "" << false << "DCV_V";
    QTest::addRow("2 kOhm") << "O2W" << 2000.0 << ""
                            << "" << false << "O2W_kO";
    // For frequency and period the range is that of the input, so the unit comes from the reading:
    // the same 0.2 gives Freq_Hz here and Freq_kHz below.
    QTest::addRow("999 Hz in the hertz set") << "Freq" << 0.2 << "Hz"
                                             << "" << false << "Freq_Hz";
    QTest::addRow("1.001 kHz in a set of its own") << "Freq" << 0.2 << "kHz"
                                                   << "" << false << "Freq_kHz";
    QTest::addRow("frequency ignores the input range") << "Freq" << 750.0 << "MHz"
                                                       << "" << false << "Freq_MHz";
    QTest::addRow("period by its own unit, not the input range's prefix")
        << "Period" << 0.2 << "us"
        << "" << false << "Period_us";
    QTest::addRow("period in ms") << "Period" << 20.0 << "ms"
                                  << "" << false << "Period_ms";
    QTest::addRow("dB readings leave the volts set") << "DCV" << 20.0 << ""
                                                     << "DB" << false << "DCV_dB";
    QTest::addRow("dBm readings too") << "ACV" << 2.0 << ""
                                      << "DBM" << false << "ACV_dBm";
    QTest::addRow("scale math leaves current alone") << "DCI" << 2.0 << ""
                                                     << "DB" << false << "DCI_A";
    QTest::addRow("relative readings marked") << "DCV" << 0.2 << ""
                                              << "" << true << "DCV_mV_REL";
    QTest::addRow("relative dBm") << "DCV" << 2.0 << ""
                                  << "DBM" << true << "DCV_dBm_REL";
}

void TstRecordingRule::dataSetKey()
{
    QFETCH(QString, display);
    QFETCH(double, range);
    QFETCH(QString, unit);
    QFETCH(QString, scale);
    QFETCH(bool, relative);
    const FunInfo *fun = find(display, range);
    QVERIFY(fun);
    DmmData reading("+1.00000", fun);
    reading.setUnit(unit);
    reading.mathOn = !scale.isEmpty();
    reading.mathFunction = scale;
    reading.relative = relative;
    QTEST(RecordingRule::dataSetKey(reading), "key");
}

void TstRecordingRule::recording_data()
{
    QTest::addColumn<bool>("infinite");
    QTest::addColumn<int>("samplePoints");
    QTest::addColumn<bool>("skipRepeat");
    QTest::addColumn<QStringList>("readings"); // "function:text", "pause", "resume", "delete"
    QTest::addColumn<QStringList>("sets");     // "key=count"
    QTest::addColumn<int>("liveRows");
    QTest::addColumn<int>("allRows");
    QTest::addRow("full Live table: fourth reading only in the All table")
        << false << 3 << false << QStringList{"DCV:1", "DCV:2", "DCV:3", "DCV:4"}
        << QStringList{"DCV_V=3"} << 3 << 4;
    // The limit also holds for a set that does not exist yet: the full DCV_V stays active, and
    // neither current reading makes DCI_A.
    QTest::addRow("full Live table: another function creates no set")
        << false << 3 << false << QStringList{"DCV:1", "DCV:2", "DCV:3", "DCI:4", "DCI:5"}
        << QStringList{"DCV_V=3"} << 3 << 5;
    QTest::addRow("infinite ignores the limit")
        << true << 3 << false << QStringList{"DCV:1", "DCV:2", "DCV:3", "DCV:4"}
        << QStringList{"DCV_V=4"} << 4 << 4;
    // A text is compared with the one before it and no further back: the second 1.000 is dropped,
    // 1.001 is kept, and then 1.000 counts as new. The All table takes all four.
    QTest::addRow("skip-repeat drops equal texts only")
        << true << 1000 << true << QStringList{"DCV:1.000", "DCV:1.000", "DCV:1.001", "DCV:1.000"}
        << QStringList{"DCV_V=3"} << 3 << 4;
    // The 0.000 of DCI equals the last text though the function changed, so it stays out; 0.001
    // becomes the one reading of DCI_A, which is what the Live table shows.
    QTest::addRow("last text spans functions")
        << true << 1000 << true << QStringList{"DCV:0.000", "DCI:0.000", "DCI:0.001"}
        << QStringList{"DCV_V=1", "DCI_A=1"} << 1 << 3;
    QTest::addRow("switching back refills the Live table")
        << true << 1000 << false << QStringList{"DCV:1", "DCV:2", "DCI:3", "DCV:4"}
        << QStringList{"DCV_V=3", "DCI_A=1"} << 3 << 4;
    QTest::addRow("paused readings are kept nowhere")
        << true << 1000 << false
        << QStringList{"DCV:1", "pause", "DCV:2", "DCI:3", "resume", "DCV:4"}
        << QStringList{"DCV_V=2"} << 2 << 2;
    // The paused 2 does not become the last text, so the final 1 is still a repeat. The All table
    // does get it, making 2 rows.
    QTest::addRow("pause keeps the last text")
        << true << 1000 << true << QStringList{"DCV:1", "pause", "DCV:2", "resume", "DCV:1"}
        << QStringList{"DCV_V=1"} << 1 << 2;
    // After the delete, 5 is still a repeat and is dropped; 6 becomes the one reading of the new
    // set. The All table keeps its rows, which gives 3.
    QTest::addRow("last text survives deleting the set")
        << true << 1000 << true << QStringList{"DCV:5", "delete", "DCV:5", "DCV:6"}
        << QStringList{"DCV_V=1"} << 1 << 3;
    // A limit of 0 is reached before the first reading, so no set is ever made.
    QTest::addRow("no sample points: only the All table")
        << false << 0 << false << QStringList{"DCV:1", "DCV:2"} << QStringList() << 0 << 2;
}

void TstRecordingRule::recording()
{
    QFETCH(bool, infinite);
    QFETCH(int, samplePoints);
    QFETCH(bool, skipRepeat);
    QFETCH(QStringList, readings);
    Recorder r;
    r.driver.setInfinite(infinite);
    r.driver.setSamplePoints(samplePoints);
    r.driver.setSkipRepeat(skipRepeat);
    for (const QString &entry : readings) {
        if (entry == QLatin1String("pause") || entry == QLatin1String("resume")) {
            r.driver.setPaused(entry == QLatin1String("pause"));
            continue;
        }
        if (entry == QLatin1String("delete")) {
            // Removes the active set, so a row may use delete only while there is one.
            r.manager.removeDisplayData(r.manager.activeDisplayData()->name());
            continue;
        }
        // Range 2 serves every row: it exists for both DCV and DCI and gives the units V and A.
        const FunInfo *fun = find(entry.section(':', 0, 0), 2);
        QVERIFY(fun);
        r.record(fun, entry.section(':', 1));
    }
    QStringList sets;
    for (const DisplayData *d : r.manager.displayDataList())
        sets << QString("%1=%2").arg(d->name()).arg(d->size());
    QTEST(sets, "sets");
    QTEST(r.live.rowCount(), "liveRows");
    QTEST(r.all.rowCount(), "allRows");
    QCOMPARE(r.leaked, 0);
    // The Live table shows exactly the active set.
    const DisplayData *active = r.manager.activeDisplayData();
    QCOMPARE(r.live.rowCount(), active ? active->size() : 0);
    for (int i = 0; active && i < active->size(); ++i)
        QCOMPARE(r.live.index(i, 3).data().toString(), active->text(i));
    r.live.clear();
}

// A reading's text in the base unit: the decimal point moves, the meter's digits stay, and
// anything that is no plain number is left alone.
void TstRecordingRule::baseUnitText_data()
{
    QTest::addColumn<QString>("text");
    // How many places the point moves to the left, 3 for milli; a negative number moves it right,
    // -3 for kilo.
    QTest::addColumn<int>("exponent");
    QTest::addColumn<QString>("expected");
    // 12.345 mV is 0.012345 V. The unused leading zero goes, the sign stays and no digit is
    // rounded away.
    QTest::addRow("mV") << "+012.345" << 3 << "+0.012345";
    QTest::addRow("mV negative, small") << "-000.012" << 3 << "-0.000012";
    QTest::addRow("mV zero") << "+000.000" << 3 << "+0.000000";
    QTest::addRow("uA") << "+199.999" << 6 << "+0.000199999";
    QTest::addRow("nF") << "+1.999" << 9 << "+0.000000001999";
    QTest::addRow("kOhm") << "+1.23456" << -3 << "+1234.56";
    // The point ends up behind the last digit and is left out.
    QTest::addRow("kOhm whole") << "-019.999" << -3 << "-19999";
    // Six places are wanted and five digits follow the point, so one zero is added.
    QTest::addRow("MOhm, zeros added") << "+1.50000" << -6 << "+1500000";
    QTest::addRow("no point") << "+12" << -3 << "+12000";
    QTest::addRow("no sign") << "1.5" << 3 << "0.0015";
    QTest::addRow("base already") << "+1.23456" << 0 << "+1.23456";
    QTest::addRow("overload") << "OL" << 3 << "OL";
    QTest::addRow("open") << "OPEN" << -3 << "OPEN";
    QTest::addRow("exponent form") << "+1.2E3" << 3 << "+1.2E3";
    QTest::addRow("two points") << "+1.2.3" << 3 << "+1.2.3";
    QTest::addRow("sign only") << "-" << 3 << "-";
    QTest::addRow("empty") << "" << 3 << "";
}

void TstRecordingRule::baseUnitText()
{
    QFETCH(QString, text);
    QFETCH(int, exponent);
    QTEST(BaseUnit::text(text, exponent), "expected");
}

QTEST_GUILESS_MAIN(TstRecordingRule)
#include "tst_recordingrule.moc"
