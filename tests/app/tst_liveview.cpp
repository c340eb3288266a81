#include "ChartPoint.h"
#include "DMMChart.h"
#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayDataManager.h"
#include "DmmData.h"
#include "FunInfo.h"
#include "LiveView.h"
#include "ReadingRecorder.h"
#include "TableFollower.h"
#include "TimeFormats.h"
#include "Zerlin.h"

#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

namespace {
// The main window's record side: recorder, data sets, the Live and All tables with their
// views, the chart, wired as the window wires them.
struct Records
{
    Zerlin driver;
    DisplayDataManager manager;
    DMMModel live{&driver};
    DMMModelAll all;
    ReadingRecorder recorder{driver, manager, live, all};
    QTableView liveView;
    QTableView allView;
    TableFollower follower{&liveView, &allView};
    DMMChart chart;
    LiveView view{live, chart, follower};
    QDateTime at = QDateTime(QDate(2026, 5, 4), QTime(23, 59, 58, 500));

    Records()
    {
        driver.setInfinite(true);
        liveView.setModel(&live);
        allView.setModel(&all);
        QObject::connect(&manager, &DisplayDataManager::dmmDataAdd, &manager,
                         [this](const DmmData *d) { view.append(d); });
        QObject::connect(&manager, &DisplayDataManager::activeDisplayDataChanged, &manager,
                         [this](DisplayData *set) { view.show(set); });
        QObject::connect(&manager, &DisplayDataManager::displayDataRemoved, &manager,
                         [this] { view.clear(); });
    }
    void record(const FunInfo *fun, const QString &text)
    {
        auto *d = new DmmData(text.toLatin1(), fun);
        d->setText(text);
        d->setValue(text.toDouble());
        d->setTime(at);
        at = at.addMSecs(750);
        recorder.record(d);
    }
    const FunInfo *find(const char *name, double range) const
    {
        for (const FunInfo *f : driver.functions())
            if (f->scpiName == QLatin1String(name) && qFuzzyCompare(f->range, range))
                return f;
        return nullptr;
    }
    // What the Live table and the chart show, row by row: value, unit, time; and the point.
    QStringList shown() const
    {
        QStringList rows;
        const QVector<ChartPoint> points = chart.getLines().at(0)->points();
        for (int r = 0; r < qMax(live.rowCount(), points.size()); ++r) {
            const ChartPoint *p = r < points.size() ? &points.at(r) : nullptr;
            rows << QStringList{live.index(r, 3).data().toString(),
                                live.index(r, 4).data().toString(),
                                live.index(r, 1).data().toString(),
                                p ? p->text : QStringLiteral("<no point>"),
                                p ? p->time.toString(TimeFormats::clock()) : QString()}
                        .join(QLatin1Char('|'));
        }
        return rows;
    }
};
} // namespace

// The Live table and the chart follow the active data set through switches and removals;
// the All table keeps every row.
class TstLiveView : public QObject
{
    Q_OBJECT
private slots:
    void liveTableAndChartFollowTheActiveSet();
};

void TstLiveView::liveTableAndChartFollowTheActiveSet()
{
    Records r;
    const FunInfo *volts = r.find("VOLT", 2);
    const FunInfo *ohms = r.find("RES", 2000);
    QVERIFY(volts && ohms);
    r.record(volts, "+1.00001");
    r.record(volts, "+1.00002");
    r.record(volts, "+1.00003");
    const QStringList voltRows{
        "+1.00001|V|26-05-04 23:59:58.500|+1.00001V|23:59:58",
        "+1.00002|V|26-05-04 23:59:59.250|+1.00002V|23:59:59",
        "+1.00003|V|26-05-05 00:00:00.000|+1.00003V|00:00:00",
    };
    QCOMPARE(r.shown(), voltRows);

    QSignalSpy inserted(&r.live, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&r.live, &QAbstractItemModel::modelReset);
    r.record(ohms, "+1.5000");
    r.record(ohms, "OPEN");
    QCOMPARE(r.shown(),
             QStringList({"+1.5000|k\u03a9|26-05-05 00:00:00.750|+1.5000k\u03a9|00:00:00",
                          "OPEN|k\u03a9|26-05-05 00:00:01.500|OPEN|00:00:01"}));
    QCOMPARE(r.chart.caption().contains(QStringLiteral("k\u03a9")), true);

    // Back to the volts: one reset onto their set, the chart refilled with the same points
    // as they were drawn before, then the new reading inserted as one row.
    inserted.clear();
    reset.clear();
    r.record(volts, "+1.00004");
    QCOMPARE(reset.size(), 1);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 3);
    QStringList moreVolts = voltRows;
    moreVolts << "+1.00004|V|26-05-05 00:00:02.250|+1.00004V|00:00:02";
    QCOMPARE(r.shown(), moreVolts);
    QVERIFY(r.chart.caption().endsWith(QStringLiteral("V")));
    QCOMPARE(r.all.rowCount(), 6);
    QCOMPARE(r.all.index(3, 3).data().toString(), QStringLiteral("+1.5000"));

    // The active set removed: the set after it (the ohms) is shown.
    r.manager.removeDisplayData(r.manager.activeDisplayData()->name());
    QCOMPARE(r.manager.activeDisplayData()->name(), QStringLiteral("O2W_kO"));
    QCOMPARE(r.shown().size(), 2);
    QCOMPARE(r.shown().at(1), QStringLiteral("OPEN|k\u03a9|26-05-05 00:00:01.500|OPEN|00:00:01"));
    r.manager.removeDisplayData(QStringLiteral("O2W_kO"));
    QCOMPARE(r.live.rowCount(), 0);
    QVERIFY(!r.chart.hasData());
    QCOMPARE(r.all.rowCount(), 6);
}

QTEST_MAIN(TstLiveView)
#include "tst_liveview.moc"
