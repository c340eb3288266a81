/*
 * Drives the real main window to check its statistics and its limit alarms. Most tests feed
 * made-up readings straight into the data manager and compare what the dock, chart or settings
 * file then holds; the alarm test runs a simulated meter over a pseudo-terminal and checks the log
 * afterwards. Each test has an options file of its own, and several open windows on it one after
 * another to prove that settings survive a restart. Modal dialogs are answered by a ModalWatcher,
 * which must exist before the action that opens the dialog is triggered.
 */
#include "ChartMath.h"
#include "CsvReadBack.h"
#include "DMMChart.h"
#include "DisplayData.h"
#include "DisplayDataManager.h"
#include "DmmData.h"
#include "LimitAlarms.h"
#include "OptionDialog.h"
#include "SimProcess.h"
#include "StatisticsDock.h"
#include "TestSupport.h"
#include "Widget.h"
#include "WindowFixture.h"
#include "Zerlin.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// What the window computes and watches itself, beside what the meter measures: the
// statistics dock and the limit alarms.
class TestAnalysis : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, so `options` is set by the time a test body
    // runs.
    void init();
    void statisticsFollowTheActiveSet();
    void alarmOptionsStoredOnlyWhenSet();
    void alarmAndClearLinesFollowTheSignal();
    void limitsFromTheChartMenu();

private:
    // Shared by all the tests and deleted with the test object; file names inside it must
    // therefore differ or be removed first.
    QTemporaryDir dir;
    QString options;
};

namespace {

// The manager copies what it records; the caller keeps the reading.
std::unique_ptr<DmmData> reading(double value, qint64 ms, bool overload = false)
{
    auto d = std::make_unique<DmmData>(QByteArray(), nullptr);
    d->setValue(value);
    d->setText(QString::number(value));
    d->setTime(QDateTime::fromMSecsSinceEpoch(ms));
    d->setOverload(overload);
    return d;
}

// The bands the Options dialog lists, a row as "set|lower|upper".
QStringList bandRows(const OptionDialog *dlg)
{
    // An unset limit is an empty cell, so an upper limit alone reads "DCV_V||2.5".
    QStringList rows;
    for (int r = 0; r < dlg->tblAlarms->rowCount(); ++r)
        rows << dlg->tblAlarms->item(r, 0)->text() + '|' + dlg->tblAlarms->item(r, 1)->text() + '|'
                    + dlg->tblAlarms->item(r, 2)->text();
    return rows;
}

// The figures the dock shows, by row name.
QMap<QString, QString> shown(const StatisticsDock *dock)
{
    QMap<QString, QString> out;
    // The first line names the set and is skipped below. The others are name, value and unit split
    // by tabs: "Mean\t5\tmV" becomes "5 mV", and a row without a unit loses the trailing blank in
    // trimmed().
    const QStringList lines = dock->text().split('\n', Qt::SkipEmptyParts);
    for (const QString &line : lines.mid(1)) {
        const QStringList f = line.split('\t');
        out.insert(f.value(0), (f.value(1) + ' ' + f.value(2)).trimmed());
    }
    return out;
}

} // namespace

void TestAnalysis::init()
{
    options = dir.filePath(QStringLiteral("options-%1.ini").arg(QTest::currentTestFunction()));
    // Each test starts without stored options, so whatever it finds in the file later was written
    // by its own windows.
    QFile::remove(options);
}

void TestAnalysis::statisticsFollowTheActiveSet()
{
    WindowFixture win(options);
    auto *dock = win.find<StatisticsDock>("dwStatistics");
    QVERIFY(dock);
    // Closed at first, so that the window looks as it always did; opened from Windows.
    QVERIFY(!dock->isVisible());
    win.find<QAction>("actionStatistics")->trigger();
    QVERIFY(dock->isVisible());
    DisplayDataManager *sets = win.w.dataManager;

    const qint64 t0 = 1700000000000LL;
    // Besides creating the set, this makes it the active one, which is where addReading() puts its
    // readings.
    sets->getOrCreate(QStringLiteral("DCV_mV"));
    // The set's size before each reading spaces the times: t0, t0 + 500 ms and so on up to t0 +
    // 3500 ms.
    for (double v : {2.0, 4.0, 4.0, 4.0, 5.0, 5.0, 7.0, 9.0})
        sets->addReading(reading(v, t0 + 500 * sets->activeDisplayData()->size()).get());
    // The overload is counted apart and must stay out of the figures: had 9.9e37 entered them, it
    // would swamp the mean and become the maximum.
    sets->addReading(reading(9.9e37, t0 + 4000, true).get());
    // Shown as the readings come, within a moment.
    auto *countLabel = win.find<QLabel>("lblStat0");
    // The dock refreshes a little after the readings arrive, so this waits; once the count is
    // right, the other figures can be compared directly.
    QTRY_COMPARE(countLabel->text(), QStringLiteral("8 (+1 without value)"));
    QMap<QString, QString> f = shown(dock);
    QCOMPARE(f.value("Mean"), QStringLiteral("5 mV"));
    // The sum is 40, so the mean is 5. The squared deviations 9+1+1+1+0+0+4+16 add up to 32, and
    // the sample formula divides by n - 1 = 7, not by 8.
    QCOMPARE(f.value("Std. deviation"), QString::number(std::sqrt(32.0 / 7.0), 'g', 6) + " mV");
    QCOMPARE(f.value("Minimum"), QStringLiteral("2 mV"));
    QCOMPARE(f.value("Maximum"), QStringLiteral("9 mV"));
    QCOMPARE(f.value("Peak to peak"), QStringLiteral("7 mV"));
    // Intervals are counted, not readings: seven in 3.5 s, or eight in 4 s with the overload, both
    // give 2 per second.
    QCOMPARE(f.value("Readings/s"), QStringLiteral("2.000 1/s"));
    QCOMPARE(f.value("First"),
             QDateTime::fromMSecsSinceEpoch(t0).toString("yyyy-MM-dd hh:mm:ss.zzz"));
    QCOMPARE(win.find<QLabel>("lblStat3")->text(), QStringLiteral("5 mV"));

    // Copy puts the same figures on the clipboard, one per line.
    win.find<QPushButton>("btnCopyStatistics")->click();
    const QString copied = QApplication::clipboard()->text();
    // The copied text opens with the set's name; the leading newlines in the next two checks pin
    // each figure to the start of a line.
    QVERIFY2(copied.startsWith("DCV_mV\n"), qPrintable(copied));
    QVERIFY2(copied.contains("\nMean\t5\tmV\n"), qPrintable(copied));
    QVERIFY2(copied.contains("\nMaximum\t9\tmV\n"), qPrintable(copied));

    // The chart's cursors: readings 2 to 4 (4, 4, 4).
    dock->showSpan(3, 1);
    // The span was given as indexes 3 and 1: they count from zero, include both ends and may come
    // in either order, which makes readings 2 to 4.
    f = shown(dock);
    QCOMPARE(f.value("Count"), QStringLiteral("3"));
    QCOMPARE(f.value("Std. deviation"), QStringLiteral("0 mV"));
    QCOMPARE(win.find<QLabel>("lblStatisticsSet")->text(),
             QStringLiteral("DCV_mV, readings 2 to 4"));
    dock->showWholeSet();
    QCOMPARE(shown(dock).value("Count"), QStringLiteral("8 (+1 without value)"));

    // Another set becomes active: its own figures and unit; back again: the first set's.
    sets->getOrCreate(QStringLiteral("O2W_k\u03a9"));
    // The second set has a single reading and another unit, so figures left over from the first
    // set would show up at once.
    sets->addReading(reading(4.7, t0).get());
    QTRY_COMPARE(countLabel->text(), QStringLiteral("1"));
    QCOMPARE(shown(dock).value("Mean"), QStringLiteral("4.7 k\u03a9"));
    sets->getOrCreate(QStringLiteral("DCV_mV"));
    // No waiting here: going back to a set must update the label before getOrCreate() returns.
    QCOMPARE(countLabel->text(), QStringLiteral("8 (+1 without value)"));
    // Removing the active set must leave the dock on the one that remains, not on figures of data
    // that is gone.
    sets->removeDisplayData(QStringLiteral("DCV_mV"));
    QTRY_COMPARE(shown(dock).value("Mean"), QStringLiteral("4.7 k\u03a9"));
}

void TestAnalysis::alarmOptionsStoredOnlyWhenSet()
{
    // Opens the file anew on each call, so it reports what the windows have stored up to then.
    const auto groups = [this] { return QSettings(options, QSettings::IniFormat).childGroups(); };
    {
        // Opening and closing a window without touching the alarms must not create their group.
        WindowFixture win(options);
        win.w.close();
    }
    QVERIFY(!groups().contains("Alarms"));

    // Set from the Options dialog: an upper limit only, one row with nothing, one hostile.
    {
        WindowFixture win(options);
        // Its timer runs inside the dialog's own event loop, while trigger() below is still
        // waiting for the dialog to close.
        std::unique_ptr<ModalWatcher> fill(
            new ModalWatcher([](QWidget *w) { return qobject_cast<OptionDialog *>(w) != nullptr; },
                             [](QWidget *w) {
                                 auto *dlg = static_cast<OptionDialog *>(w);
                                 // Only the first and last rows may survive. "2,5" has a decimal
                                 // comma and must be read as 2.5; the second row has no limit at
                                 // all; "abc" is no number and "inf" is not finite, which leaves
                                 // the third without a usable limit.
                                 const QStringList rows[] = {{"DCV_V", "", "2,5"},
                                                             {"ACV_V", "", ""},
                                                             {"O2W_k\u03a9", "abc", "inf"},
                                                             {"DCI_mA", "-1", ""}};
                                 for (const QStringList &row : rows) {
                                     // The new row is appended, so its index is the row count less
                                     // one.
                                     dlg->btnAddAlarm->click();
                                     const int r = dlg->tblAlarms->rowCount() - 1;
                                     for (int c = 0; c < 3; ++c)
                                         dlg->tblAlarms->item(r, c)->setText(row.at(c));
                                 }
                                 dlg->cbAlarmBeep->setChecked(true);
                                 dlg->btnOk->click();
                             }));
        win.action("actionOption")->trigger();
        QVERIFY(!win.w.findChild<OptionDialog *>());
        win.w.close();
    }
    {
        QSettings s(options, QSettings::IniFormat);
        s.beginGroup("Alarms");
        QCOMPARE(s.value("Beep").toBool(), true);
        // Four rows went in and two are stored, numbered without gaps: DCI_mA, the fourth row,
        // becomes Band/2. QSettings arrays count from 1.
        QCOMPARE(s.value("Band/size").toInt(), 2);
        QCOMPARE(s.value("Band/1/Set").toString(), QStringLiteral("DCV_V"));
        QCOMPARE(s.value("Band/1/Upper").toDouble(), 2.5);
        // A missing limit has no key at all. Storing 0 instead would turn it into a real limit at
        // zero.
        QVERIFY(!s.contains("Band/1/Lower"));
        QCOMPARE(s.value("Band/2/Set").toString(), QStringLiteral("DCI_mA"));
        QCOMPARE(s.value("Band/2/Lower").toDouble(), -1.0);
        // The thirteen keys of the Options group are as they were.
        s.endGroup();
        s.beginGroup("Options");
        QCOMPARE(s.childKeys().size(), 13);
    }

    // Read back, and shown in the dialog; emptied there, the group goes.
    {
        WindowFixture win(options);
        QStringList seen;
        std::unique_ptr<ModalWatcher> empty(
            new ModalWatcher([](QWidget *w) { return qobject_cast<OptionDialog *>(w) != nullptr; },
                             [&seen](QWidget *w) {
                                 auto *dlg = static_cast<OptionDialog *>(w);
                                 seen = bandRows(dlg);
                                 // Removal acts on the current row, and the rows below move up, so
                                 // taking row 0 each time empties the table.
                                 while (dlg->tblAlarms->rowCount()) {
                                     dlg->tblAlarms->setCurrentCell(0, 0);
                                     dlg->btnRemoveAlarm->click();
                                 }
                                 dlg->btnOk->click();
                             }));
        win.action("actionOption")->trigger();
        // `seen` was filled before the rows were removed, so it shows the bands as read from the
        // file; 2.5 now has a decimal point.
        QCOMPARE(seen, (QStringList{"DCV_V||2.5", "DCI_mA|-1|"}));
        win.w.close();
    }
    // An empty list removes the whole group, rather than leaving a Band/size of 0 behind.
    QVERIFY(!groups().contains("Alarms"));
}

void TestAnalysis::alarmAndClearLinesFollowTheSignal()
{
    // A slow sine between 0.5 V and 1.5 V against the band 0.7 V to 1.3 V: it leaves the band
    // above and below, and comes back, again and again.
    SimProcess sim;
    // Level 1 with amplitude 0.5 swings from 0.5 to 1.5, so each period leaves the band twice,
    // once above and once below.
    QVERIFY(sim.startWithPty({QStringLiteral("--no-vxi11"), QStringLiteral("--signal"),
                              QStringLiteral("VOLT:DC=sine:level=1,amp=0.5,period=24")}));
    const QString log = dir.filePath(QStringLiteral("alarms.csv"));
    QFile::remove(log);
    // Everything must be in the file before the window is built, since the fixture hands it only
    // the path.
    writeOptions(options, {{"PortType", 2},
                           {"RS232Port", sim.ptyLink},
                           {"RS232BaudRate", 115200u},
                           {"Infinite", true},
                           {"SampleRate", 0},
                           {"LogReadings", true},
                           {"LogFile", log}});
    {
        QSettings s(options, QSettings::IniFormat);
        s.beginGroup("Alarms");
        // Gives the keys Band/size and Band/1/Set, Band/1/Lower and Band/1/Upper, the layout the
        // Options dialog stores.
        s.beginWriteArray("Band", 1);
        s.setArrayIndex(0);
        s.setValue("Set", "DCV_V");
        s.setValue("Lower", "0.7");
        s.setValue("Upper", "1.3");
        s.endArray();
    }
    {
        WindowFixture win(options);
        auto *lcd = win.find<QLineEdit>("edtLCD");
        auto *state = win.find<QLabel>("lblAlarmState");
        int alarmsOn = 0, alarmsOff = 0;
        bool lcdAlarmSeen = false;
        auto *alarms = win.w.findChild<LimitAlarms *>();
        QVERIFY(alarms);
        // Runs while the signal is being emitted, so the display and the label must already show
        // the alarm by then. A failed check in here leaves only the lambda: the test counts as
        // failed but goes on waiting below.
        connect(alarms, &LimitAlarms::alarmChanged, this, [&](const QString &set, bool on) {
            QCOMPARE(set, QStringLiteral("DCV_V"));
            (on ? alarmsOn : alarmsOff)++;
            if (on) {
                // Assigned anew at each alarm, so the check after the wait speaks for the latest
                // one.
                lcdAlarmSeen = lcd->property("alarm").toBool();
                QVERIFY(state->text().startsWith("Alarm: DCV_V"));
            }
        });
        QVERIFY(win.connectThroughDialog());
        QTRY_VERIFY_WITH_TIMEOUT(alarmsOn >= 3 && alarmsOff >= 3, 30000);
        QVERIFY(lcdAlarmSeen);
        // Ends the readings while the counters captured by the lambda still exist; they are
        // declared after `win` and so are destroyed before it.
        win.w.driver->close();
    }

    // The log as Python reads it: each reading that leaves the band is followed at once by an
    // "alarm" line with its value, each that comes back by a "clear" line; nothing else.
    QString error;
    const QList<QStringList> rows = readCsv(log, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The signal is taken to start inside the band, so a first reading outside it already needs an
    // alarm line.
    bool outside = false;
    int alarms = 0, clears = 0;
    // Row 0 is the header.
    for (int i = 1; i < rows.size(); ++i) {
        const QStringList &r = rows.at(i);
        // The alarm or clear line that belongs to a crossing is skipped at the end of the loop
        // body. One met here therefore follows a reading that crossed nothing, or is a repeat.
        if (r.value(1) == "alarm" || r.value(1) == "clear") {
            QFAIL(qPrintable(
                QStringLiteral("line %1 not after a crossing: %2").arg(i + 1).arg(r.join(','))));
        }
        if (r.value(1) != "reading")
            continue;
        const double v = r.value(3).toDouble();
        // A value exactly on a limit is still inside. For 1.2, 1.35, 1.4, 1.25 the log must hold
        // an alarm after 1.35, nothing after 1.4 and a clear after 1.25.
        const bool out = v > 1.3 || v < 0.7;
        if (out == outside)
            continue;
        outside = out;
        QVERIFY2(i + 1 < rows.size(), "the log ends before the alarm line");
        const QStringList &next = rows.at(i + 1);
        QCOMPARE(next.value(1), out ? QStringLiteral("alarm") : QStringLiteral("clear"));
        QCOMPARE(next.value(2), QStringLiteral("DCV_V"));
        QCOMPARE(next.value(3).toDouble(), v);
        QCOMPARE(next.value(4), QStringLiteral("V"));
        // Compared as text: the alarm line carries the time of the reading that caused it, not the
        // time of writing.
        QCOMPARE(next.value(0), r.value(0));
        (out ? alarms : clears)++;
        // Steps over the line just checked, so that it is not taken for a stray one.
        ++i;
    }
    QVERIFY2(alarms >= 3 && clears >= 3,
             qPrintable(QStringLiteral("%1 %2").arg(alarms).arg(clears)));
}

// Provides main() with a QApplication, which the widgets need. A slot may be defined further down,
// since the class already declares it.
QTEST_MAIN(TestAnalysis)
#include "tst_analysis.moc"

void TestAnalysis::limitsFromTheChartMenu()
{
    // Sorted, so that the comparison does not depend on the order in which QSettings returns its
    // keys.
    const auto alarmGroup = [this] {
        QSettings s(options, QSettings::IniFormat);
        s.beginGroup("Alarms");
        QStringList out;
        for (const QString &key : s.allKeys())
            out << key + '=' + s.value(key).toString();
        out.sort();
        return out;
    };
    // Chooses a menu item of the chart at the row of `value`; false when it is not offered.
    const auto choose = [](DMMChart *chart, double value, const QString &text) {
        // The result is dropped: the call is there to draw the chart before its base and scale are
        // read for the row.
        chart->picture();
        const int row = ChartMath::lineY(value, chart->getBaseY(), chart->getYScale());
        // The menu is built but not opened, so its actions can be triggered directly without an
        // event loop; the pointer deletes it afterwards.
        std::unique_ptr<QMenu> menu(
            chart->createContextMenu(QPoint(chart->getPlotRect().center().x(), row)));
        for (QAction *a : menu->actions())
            if (a->text() == text && a->isEnabled()) {
                a->trigger();
                return true;
            }
        return false;
    };
    // Picks the limit labels out of all the texts the chart drew, in drawing order; the
    // comparisons below expect the upper limit first.
    const auto limitTexts = [](DMMChart *chart) {
        QStringList out;
        for (const DrawnText &t : chart->drawnTexts())
            if (t.kind == DrawnText::LimitLabel)
                out << t.text;
        return out;
    };
    const qint64 t0 = 1700000000000LL;
    {
        WindowFixture win(options);
        DisplayDataManager *sets = win.w.dataManager;
        sets->getOrCreate(QStringLiteral("DCV_V"));
        // The readings reach from 0.2 to 1.8, so every limit chosen below lies within the range of
        // the data.
        for (double v : {0.2, 1.8, 0.4, 1.6, 1.0})
            sets->addReading(reading(v, t0 + 500 * sets->activeDisplayData()->size()).get());
        DMMChart *chart = win.w.chart;
        QVERIFY(choose(chart, 1.5, "Set upper limit here"));
        QVERIFY(choose(chart, 0.3, "Set lower limit here"));
        // Each value went through a whole pixel row and back, and must still come out as the round
        // figure.
        QCOMPARE(limitTexts(chart), (QStringList{"Upper limit 1.5 V", "Lower limit 0.3 V"}));
        // A lower limit above the upper one replaces it.
        QVERIFY(choose(chart, 1.6, "Set lower limit here"));
        // With the upper limit at 1.5, a lower one at 1.6 would leave an empty band. The older
        // limit is dropped; the two are not swapped.
        QCOMPARE(limitTexts(chart), QStringList{"Lower limit 1.6 V"});
        // 1.8 lies above the lower limit of 1.6, so this time both stand.
        QVERIFY(choose(chart, 1.8, "Set upper limit here"));
        // The band is the set's own: another set shows none, and the first one its own again.
        sets->getOrCreate(QStringLiteral("ACV_V"));
        sets->addReading(reading(0.5, t0).get());
        // DCV_V still has its limits, but the chart must not draw them over the readings of
        // another set.
        QCOMPARE(limitTexts(chart), QStringList());
        sets->getOrCreate(QStringLiteral("DCV_V"));
        QCOMPARE(limitTexts(chart), (QStringList{"Upper limit 1.8 V", "Lower limit 1.6 V"}));
        // The Options dialog shows the band as one of its own.
        QStringList seen;
        std::unique_ptr<ModalWatcher> look(
            new ModalWatcher([](QWidget *w) { return qobject_cast<OptionDialog *>(w) != nullptr; },
                             [&seen](QWidget *w) {
                                 auto *dlg = static_cast<OptionDialog *>(w);
                                 seen = bandRows(dlg);
                                 dlg->btnOk->click();
                             }));
        win.action("actionOption")->trigger();
        // The row lists the lower limit before the upper one, the reverse of the chart's labels.
        QCOMPARE(seen, QStringList{"DCV_V|1.6|1.8"});
        win.w.close();
    }
    // No Beep key: the box was never ticked, so the band is stored alone.
    QCOMPARE(alarmGroup(), (QStringList{"Band/1/Lower=1.6", "Band/1/Set=DCV_V", "Band/1/Upper=1.8",
                                        "Band/size=1"}));

    // Read back at the next start; removed from the chart, the group goes.
    {
        WindowFixture win(options);
        DisplayDataManager *sets = win.w.dataManager;
        sets->getOrCreate(QStringLiteral("DCV_V"));
        for (double v : {0.2, 1.8, 0.4})
            sets->addReading(reading(v, t0 + 500 * sets->activeDisplayData()->size()).get());
        DMMChart *chart = win.w.chart;
        // Nothing was chosen in this window: the limits come from the file as soon as the set of
        // that name is shown.
        QCOMPARE(limitTexts(chart), (QStringList{"Upper limit 1.8 V", "Lower limit 1.6 V"}));
        QVERIFY(choose(chart, 1, "Remove limits"));
        QCOMPARE(limitTexts(chart), QStringList());
        // With no limits left, the item is missing or disabled; choose() returns false for both.
        QVERIFY(!choose(chart, 1, "Remove limits"));
        win.w.close();
    }
    QVERIFY(!QSettings(options, QSettings::IniFormat).childGroups().contains("Alarms"));
}
