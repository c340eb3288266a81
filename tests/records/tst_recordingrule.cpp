#include "AllRecord.h"
#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayDataManager.h"
#include "DmmData.h"
#include "FunInfo.h"
#include "RecordingRule.h"

#include <QAbstractItemModelTester>
#include <QtTest>

namespace {
// The recording path as the main window runs it for each reading: the rule, the data set,
// the Live row and the All row.
struct Recorder
{
    bool infinite = true;
    int samplePoints = 1000;
    bool skipRepeat = false;
    QString lastText;
    DisplayDataManager manager;
    DMMModel live{nullptr};
    DMMModelAll all;
    QAbstractItemModelTester liveTester{&live,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest};
    QAbstractItemModelTester allTester{&all,
                                       QAbstractItemModelTester::FailureReportingMode::QtTest};

    Recorder()
    {
        QObject::connect(&manager, &DisplayDataManager::dmmDataAdd, &live, &DMMModel::append);
        QObject::connect(&manager, &DisplayDataManager::activeDisplayDataChanged, &live,
                         [this](DisplayData *set) {
                             live.clear();
                             live.appendReadings(set->readings());
                         });
        QObject::connect(&manager, &DisplayDataManager::displayDataRemoved, &live,
                         [this] { live.clear(); });
    }

    void record(const FunInfo *fun, const QString &text)
    {
        auto *d = new DmmData(text.toLatin1(), fun);
        d->setText(text);
        const bool enters = RecordingRule::entersDataSet(infinite, live.rowCount(), samplePoints,
                                                         skipRepeat, text, lastText);
        if (enters) {
            lastText = text;
            manager.getOrCreate(RecordingRule::dataSetKey(fun));
            manager.addReading(d);
        }
        all.append(AllRecord::fromReading(*d, QString(), false, QString()));
        if (!enters)
            delete d;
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

private:
    QList<FunInfo *> catalogue;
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

void TstRecordingRule::dataSetKey_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<double>("range");
    QTest::addColumn<QString>("key");
    QTest::addRow("200 mV range") << "DCV" << 0.2 << "DCV_mV";
    QTest::addRow("any volt range") << "DCV" << 20.0 << "DCV_V";
    QTest::addRow("2 kOhm") << "O2W" << 2000.0 << "O2W_kO";
    QTest::addRow("frequency ignores the input range prefix") << "Freq" << 0.2 << "Freq_Hz";
    QTest::addRow("period keeps it") << "Period" << 0.2 << "Period_ms";
}

void TstRecordingRule::dataSetKey()
{
    QFETCH(QString, display);
    QFETCH(double, range);
    const FunInfo *fun = find(display, range);
    QVERIFY(fun);
    QTEST(RecordingRule::dataSetKey(fun), "key");
}

void TstRecordingRule::recording_data()
{
    QTest::addColumn<bool>("infinite");
    QTest::addColumn<int>("samplePoints");
    QTest::addColumn<bool>("skipRepeat");
    QTest::addColumn<QStringList>("readings"); // "function:text"
    QTest::addColumn<QStringList>("sets");     // "key=count"
    QTest::addColumn<int>("liveRows");
    QTest::addColumn<int>("allRows");
    QTest::addRow("full Live table: fourth reading only in the All table")
        << false << 3 << false << QStringList{"DCV:1", "DCV:2", "DCV:3", "DCV:4"}
        << QStringList{"DCV_V=3"} << 3 << 4;
    QTest::addRow("full Live table: another function creates no set")
        << false << 3 << false << QStringList{"DCV:1", "DCV:2", "DCV:3", "DCI:4", "DCI:5"}
        << QStringList{"DCV_V=3"} << 3 << 5;
    QTest::addRow("infinite ignores the limit")
        << true << 3 << false << QStringList{"DCV:1", "DCV:2", "DCV:3", "DCV:4"}
        << QStringList{"DCV_V=4"} << 4 << 4;
    QTest::addRow("skip-repeat drops equal texts only")
        << true << 1000 << true << QStringList{"DCV:1.000", "DCV:1.000", "DCV:1.001", "DCV:1.000"}
        << QStringList{"DCV_V=3"} << 3 << 4;
    QTest::addRow("last text spans functions")
        << true << 1000 << true << QStringList{"DCV:0.000", "DCI:0.000", "DCI:0.001"}
        << QStringList{"DCV_V=1", "DCI_A=1"} << 1 << 3;
    QTest::addRow("switching back refills the Live table")
        << true << 1000 << false << QStringList{"DCV:1", "DCV:2", "DCI:3", "DCV:4"}
        << QStringList{"DCV_V=3", "DCI_A=1"} << 3 << 4;
}

void TstRecordingRule::recording()
{
    QFETCH(bool, infinite);
    QFETCH(int, samplePoints);
    QFETCH(bool, skipRepeat);
    QFETCH(QStringList, readings);
    Recorder r;
    r.infinite = infinite;
    r.samplePoints = samplePoints;
    r.skipRepeat = skipRepeat;
    for (const QString &entry : readings) {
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
    // The Live table shows exactly the active set.
    const DisplayData *active = r.manager.activeDisplayData();
    QVERIFY(active);
    for (int i = 0; i < active->size(); ++i)
        QCOMPARE(r.live.reading(i), active->readings().at(i));
    r.live.clear();
}

QTEST_GUILESS_MAIN(TstRecordingRule)
#include "tst_recordingrule.moc"
