/*
 * Checks that a reading log written as CSV can be opened again as the window's record, and that
 * damaged files do no harm on the way. Readings made from raw meter replies are shown in a window
 * that logs them; a second window opens that log, and the texts of both are compared one by one.
 * Malformed bytes go first through the log reader alone and then through a window. The remaining
 * tests cover consent to replace a record, cancelling, and refusal while connected. The tests
 * share one temporary folder and one options file, which each rewrites before it builds a window.
 */
#include "../driver/ConnectedDriver.h"
#include "ParsedReading.h"
#include "WindowFixture.h"

#include "ChartLine.h"
#include "ChartPoint.h"
#include "ContinuousLog.h"
#include "DMMChart.h"
#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayData.h"
#include "DisplayDataManager.h"
#include "DmmData.h"
#include "FunInfo.h"
#include "LogOpener.h"
#include "LogReader.h"
#include "ReadingParser.h"
#include "TestSupport.h"
#include "Zerlin.h"

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// One reading as the meter's reply becomes it in the driver, with the state it carries.
struct Taken
{
    const char *function;
    // Together with the function name this picks the descriptor, so the pair must be one the
    // driver lists.
    double range;
    QByteArray reply;
    qint64 afterMs; // since the reading before
    // Copied onto the reading whatever its function; only the temperature rows in the run change
    // it from the default, apart from rows that spell it out to reach the fields after it.
    const char *tempUnit = "C";
    bool relative = false;
    // Null leaves the math state as the parser set it; a name switches math on with that function.
    const char *math = nullptr;
};

// Returns the first descriptor whose display name and range both fit, or null. The range is
// compared fuzzily because values such as 0.02 or 2e-6 have no exact binary form.
const FunInfo *descriptor(const Zerlin &driver, const QString &display, double range)
{
    for (const FunInfo *fi : driver.functions()) {
        if (fi->displayName == display && qFuzzyCompare(fi->range, range))
            return fi;
    }
    return nullptr;
}

// The caller keeps `steps` and passes the same object for a whole run, so what the parser notes
// there for one reading is still present at the next.
DmmData *reading(const Zerlin &driver, const Taken &t, const QDateTime &at,
                 ReadingParser::UnitSteps &steps)
{
    const FunInfo *fun = descriptor(driver, QLatin1String(t.function), t.range);
    DmmData *d = parsedReading(t.reply, fun, steps);
    // Set after parsing, so the time comes from the test's own clock and pauses of seconds need no
    // waiting.
    d->setTime(at);
    d->tempUnit = QLatin1String(t.tempUnit);
    d->relative = t.relative;
    if (t.math) {
        d->mathOn = true;
        d->mathFunction = QLatin1String(t.math);
    }
    return d;
}

// Every text the window shows of its record: the All table, and per data set (in the order
// they were made) the Live table and the chart's points; the set shown last first of all.
QStringList recordTexts(Widget &w)
{
    QStringList texts;
    // Noted before anything else, because the loop over the sets below changes which one is shown.
    const DisplayData *active = w.dataManager->activeDisplayData();
    texts << QStringLiteral("active %1").arg(active ? active->name() : QString());
    auto rows = [&texts](const QAbstractItemModel &model, const QString &what) {
        for (int r = 0; r < model.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model.columnCount(); ++c)
                cells << model.data(model.index(r, c)).toString();
            texts << what + QLatin1Char(' ') + cells.join(QLatin1Char('|'));
        }
    };
    rows(*w.allModel, QStringLiteral("all"));
    // The names are copied first, so the loop that switches sets does not walk the manager's own
    // list meanwhile.
    QStringList names;
    for (const DisplayData *set : w.dataManager->displayDataList())
        names << set->name();
    for (const QString &name : names) {
        // Called for its effect, the result being dropped: the Live table and the chart are read
        // next as those of this set. The window is therefore left showing the last set.
        w.dataManager->findDisplayData(name);
        texts << QStringLiteral("set %1").arg(name);
        rows(*w.liveModel, QStringLiteral("live"));
        texts << QStringLiteral("caption %1").arg(w.chart->caption());
        for (const ChartLine *line : w.chart->getLines()) {
            // Twelve significant digits and milliseconds make the comparison finer than the
            // displayed text alone, so a point that looks right but holds another value still
            // differs.
            for (const ChartPoint &p : line->points())
                texts << QStringLiteral("point %1|%2|%3|%4")
                             .arg(p.value, 0, 'g', 12)
                             .arg(p.time.toString(Qt::ISODateWithMs), p.text, p.tag.toString());
        }
    }
    return texts;
}

// Truncates, so a shorter file leaves no tail of the one written before it under the same name. A
// failed QVERIFY here marks the test as failed but returns only from this helper.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

const QByteArray header = "time,kind,function,value,unit,range,overload,math\n";
// Eight fields as in the header, the last two (overload and math) empty. The malformed rows below
// are mostly this line with one thing changed.
const QByteArray good = "2026-12-16T13:20:01.125+01:00,reading,DCV,1.23456,V,2,,\n";

} // namespace

// File > Open log: a run recorded with the continuous log on comes back into the tables with
// the texts it had; lines that are not the log's are counted and named, never guessed at.
class TstLogOpener : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recordedRunComesBackWithItsTexts();
    void hostileLines_data();
    void hostileLines();
    void currentRecordIsReplacedOnlyWhenTheUserAgrees();
    void cancelLeavesNothingHalfDone();
    void refusedWhileConnected();

private:
    // Opens `path` in the window and waits for the outcome; the message shown lands in
    // `*message`.
    bool openLog(WindowFixture &f, const QString &path, QString *message = nullptr);

    QTemporaryDir dir;
    QString options;
};

void TstLogOpener::initTestCase()
{
    // When this fails, Qt Test skips the test functions, none of which could write its files.
    QVERIFY(dir.isValid());
    options = dir.filePath(QStringLiteral("options.ini"));
}

// False can mean three things: the opener refused at once, no outcome came in time, or the outcome
// itself was false. `*message` is written only once an outcome has arrived.
bool TstLogOpener::openLog(WindowFixture &f, const QString &path, QString *message)
{
    QString shown;
    f.w.logOpener->inform = [&shown](QWidget *, const QString &text) { shown = text; };
    // Watching starts before open(), so an outcome announced early is still counted.
    QSignalSpy finished(f.w.logOpener, &LogOpener::finished);
    if (!f.w.logOpener->open(path))
        return false;
    if (!TestSupport::waitForCount(finished, 1, 60000))
        return false;
    if (message)
        *message = shown;
    return finished.first().at(0).toBool();
}

void TstLogOpener::recordedRunComesBackWithItsTexts()
{
    const QString log = dir.filePath(QStringLiteral("run.csv"));
    QFile::remove(log);
    // Logging has to be on before the window is built, as the window reads its options file; the
    // log is checked to be open before the first reading.
    writeOptions(options, {{QStringLiteral("LogReadings"), true},
                           {QStringLiteral("LogFile"), log},
                           {QStringLiteral("Infinite"), true},
                           {QStringLiteral("SampleRate"), 0}});

    // Functions and ranges of every kind, the meter's over-range and open answers, both
    // temperature units, relative and scale math, a return to an earlier set, and pauses long
    // enough to be gaps.
    const Taken run[] = {
        {"DCV", 2, "+1.234567E+00", 0},
        {"DCV", 2, "-1.0E-07", 100}, // a negative reading that rounds to zero
        {"DCV", 2, "+9.9E+37", 100},
        {"DCV", 0.2, "+1.2345E-01", 100},
        {"ACI", 0.02, "+5.0E-03", 100},
        {"O2W", 20000, "+1.5123E+04", 12300},
        {"Freq", 2, "+1.234567E+03", 100},
        {"Freq", 2, "+9.9E+37", 100},
        {"Freq", 2, "-9.9E+41", 100},
        {"Freq", 2, "+2.5E+06", 100},
        {"Period", 0.2, "+1.0E-04", 100},
        {"Temp RTD", 10, "+23.456", 100, "C"},
        {"Temp RTD", 10, "+74.2", 100, "F"},
        {"Temp TC", 100, "+300.15", 7000, "K"},
        {"Continuity", 2000, "+9.9E+37", 100},
        {"Continuity", 2000, "+12.3", 100},
        {"Diode", 2, "+9.9E+37", 100},
        {"Diode", 2, "+0.6012", 100},
        {"DCV", 2, "+0.5E+00", 100, "C", true},
        {"DCV", 20, "+13.01", 100, "C", false, "DBM"},
        {"CAP", 2e-6, "+1.5E-07", 100},
        {"DCV", 2, "+1.5E+00", 100},
    };
    QStringList original;
    {
        // The inner block destroys the recording window before the second one is built on the same
        // options file.
        WindowFixture f(options);
        QVERIFY(f.w.readingLog->isOpen());
        QDateTime at = QDateTime::currentDateTime();
        ReadingParser::UnitSteps steps;
        for (const Taken &t : run) {
            // Each time is the one before plus the row's pause: 12300 ms ahead of the O2W row is
            // what must appear as "gap 12.3 s".
            at = at.addMSecs(t.afterMs);
            f.w.slotDisplay(reading(*f.w.driver, t, at, steps));
        }
        original = recordTexts(f.w);
        // Closed before the file is read back, so that the log is complete on disk.
        f.w.readingLog->close();
    }
    // These checks guard the test itself: if the run no longer produced gaps, a negative zero or
    // OPEN, the comparison below would pass without covering them.
    QVERIFY(original.filter(QStringLiteral("gap 12.3 s")).size() == 1);
    QVERIFY(original.filter(QStringLiteral("gap 7.0 s")).size() == 1);
    // At least two, since a reading appears once in the All table and again under its own set.
    QVERIFY2(original.filter(QStringLiteral("-0.00000")).size() >= 2,
             qPrintable(original.join('\n')));
    QVERIFY(original.filter(QStringLiteral("OPEN")).size() >= 2);

    // With logging off, the second window does not record while the log is being read back.
    writeOptions(options, {{QStringLiteral("LogReadings"), false}});
    WindowFixture f(options);
    QString message;
    QVERIFY(openLog(f, log, &message));
    QCOMPARE(message, QString());
    const QStringList reopened = recordTexts(f.w);
    // Text by text first, so a failure names the first difference rather than only two lengths;
    // qMin keeps both indexes in range, and the sizes are compared afterwards.
    for (int i = 0; i < qMin(original.size(), reopened.size()); ++i)
        QCOMPARE(reopened.at(i), original.at(i));
    QCOMPARE(reopened.size(), original.size());
}

void TstLogOpener::hostileLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("bad");
    QTest::addColumn<int>("firstBad");

    const QByteArray overlong
        = "2026-12-16T13:20:01.125+01:00,reading,DCV,1,V,2,," + QByteArray(6000, 'x') + "\n";
    QTest::addRow("empty file") << QByteArray() << 0 << 0 << 0;
    QTest::addRow("header only") << header << 0 << 0 << 0;
    QTest::addRow("byte order mark") << "\xEF\xBB\xBF" + header + good << 1 << 0 << 0;
    QTest::addRow("CRLF") << QByteArray(header + good + good).replace("\n", "\r\n") << 2 << 0 << 0;
    // Without a header the first line is already a reading, and the end of the file ends the last
    // line as well as a line feed does.
    QTest::addRow("no header, no last line feed") << good + good.trimmed() << 2 << 0 << 0;
    // Seven fields where eight are needed; the next row has nine.
    QTest::addRow("too few columns")
        << header + "2026-12-16T13:20:01.125+01:00,reading,DCV,1.2,V,2,\n" + good << 1 << 1 << 2;
    QTest::addRow("too many columns")
        << header + good + "2026-12-16T13:20:01.125+01:00,reading,DCV,1.2,V,2,,,\n"
        << 1 << 1 << 3;
    QTest::addRow("bad time") << header + "2026-13-45T99:20:01.125+01:00,reading,DCV,1,V,2,,\n"
                              << 0 << 1 << 2;
    QTest::addRow("time without offset") << header + "2026-12-16T13:20:01.125,reading,DCV,1,V,2,,\n"
                                         << 0 << 1 << 2;
    QTest::addRow("bad numbers") << header
                                        + "2026-12-16T13:20:01.125+01:00,reading,DCV,1.2.3,V,2,,\n"
                                          "2026-12-16T13:20:01.125+01:00,reading,DCV,nan,V,2,,\n"
                                          "2026-12-16T13:20:01.125+01:00,reading,DCV,inf,V,2,,\n"
                                          "2026-12-16T13:20:01.125+01:00,reading,DCV,,V,2,,\n"
                                          "2026-12-16T13:20:01.125+01:00,gap,,x,s,,,\n"
                                        + good
                                 << 1 << 5 << 2;
    // Each line is well formed but does not fit the driver's functions or the log's own words: the
    // function, the range, the unit, then the overload mark.
    QTest::addRow("unknown function, range, unit")
        << header
               + "2026-12-16T13:20:01.125+01:00,reading,XYZ,1,V,2,,\n"
                 "2026-12-16T13:20:01.125+01:00,reading,DCV,1,V,3,,\n"
                 "2026-12-16T13:20:01.125+01:00,reading,DCV,1,kV,2,,\n"
                 "2026-12-16T13:20:01.125+01:00,reading,DCV,1,V,2,OVER,\n"
        << 0 << 4 << 2;
    QTest::addRow("unknown kind; link events skipped")
        << header
               + "2026-12-16T13:20:01.125+01:00,explode,,,,,,\n"
                 "2026-12-16T13:20:01.125+01:00,lost,,,,,,\n"
                 "2026-12-16T13:20:02.125+01:00,reconnected,,,,,,\n"
               + good
        << 1 << 1 << 2;
    // Counted as one bad line however long it is, and reading resumes after its line feed: the
    // good line behind it gives the second entry.
    QTest::addRow("overlong line") << header + good + overlong + good << 2 << 1 << 3;
    QTest::addRow("overlong last line") << header + good + overlong.trimmed() << 1 << 1 << 3;
    // The length of 51 is spelled out because a plain C string would end at the NUL, cutting the
    // line short.
    QTest::addRow("NUL bytes")
        << header + QByteArray("2026-12-16T13:20:01.125+01:00,reading,D\0CV,1,V,2,,\n", 51) + good
        << 1 << 1 << 2;
    QTest::addRow("binary junk") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << 0 << 3 << 1;
    // An unclosed quote spoils its own line only; it must not swallow the line feed and the good
    // line that follows.
    QTest::addRow("open quote") << header + "2026-12-16T13:20:01.125+01:00,reading,\"DCV,1,V,2,,\n"
                                       + good
                                << 1 << 1 << 2;
    QTest::addRow("quoted fields")
        << header + "\"2026-12-16T13:20:01.125+01:00\",reading,\"DCV\",1,V,2,,\n"
        << 1 << 0 << 0;
}

void TstLogOpener::hostileLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, entries);
    QFETCH(int, bad);
    QFETCH(int, firstBad);
    const QString path = dir.filePath(QStringLiteral("hostile.csv"));
    writeFile(path, bytes);
    writeOptions(options, {{QStringLiteral("LogReadings"), false}});
    // Never connected; it only supplies the list of functions the reader checks lines against.
    Zerlin driver;
    LogReader reader(driver.functions());
    std::atomic<bool> cancel{false};
    std::atomic<qint64> done{0};
    const LogReader::Result r = reader.read(path, cancel, done);
    // Bad lines are a count, not an error, so even a file of pure junk reads without one.
    QCOMPARE(r.error, QString());
    QCOMPARE(int(r.entries.size()), entries);
    QCOMPARE(int(r.badLines), bad);
    QCOMPARE(int(r.firstBadLine), firstBad);
    // Progress must end at the full file size, skipped and overlong lines included.
    QCOMPARE(done.load(), qint64(bytes.size()));

    // In the window: the count and the first bad line are said once, at the end; a file with
    // no reading leaves the record as it was.
    WindowFixture f(options);
    QString message;
    const bool opened = openLog(f, path, &message);
    QCOMPARE(opened, entries > 0);
    QCOMPARE(f.w.allModel->rowCount(), entries);
    if (bad > 0) {
        QVERIFY2(message.contains(
                     QStringLiteral(": %1, the first of them line %2.").arg(bad).arg(firstBad)),
                 qPrintable(message));
    } else {
        // With no bad lines, a file that held readings opens silently, while an empty or
        // header-only file must still produce a message.
        QCOMPARE(message.isEmpty(), entries > 0);
    }
}

void TstLogOpener::currentRecordIsReplacedOnlyWhenTheUserAgrees()
{
    const QString path = dir.filePath(QStringLiteral("two.csv"));
    writeFile(path, header + good + "2026-12-16T13:20:02.125+01:00,reading,ACV,0.5,V,2,,\n");
    writeOptions(options, {{QStringLiteral("LogReadings"), false}});
    WindowFixture f(options);
    // A record of one reading of its own.
    ReadingParser::UnitSteps steps;
    f.w.slotDisplay(
        reading(*f.w.driver, {"O2W", 200, "+100.0", 0}, QDateTime::currentDateTime(), steps));
    const QStringList before = recordTexts(f.w);

    QStringList questions;
    // Captured by reference, so the same callback answers no to the first attempt and yes to the
    // second.
    bool agree = false;
    f.w.logOpener->askReplace = [&](QWidget *, const QString &text) {
        questions << text;
        return agree;
    };
    // The refusal comes back from open() itself, so there is no outcome to wait for.
    QVERIFY(!f.w.logOpener->open(path));
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions.first().contains(QStringLiteral("1 readings in 1 data sets and 1 rows")),
             qPrintable(questions.first()));
    QCOMPARE(recordTexts(f.w), before);

    agree = true;
    QVERIFY(openLog(f, path));
    QCOMPARE(questions.size(), 2);
    // Only the log's two readings remain; the O2W reading is gone, and the set of the log's last
    // line is the active one.
    QCOMPARE(f.w.allModel->rowCount(), 2);
    QCOMPARE(f.w.dataManager->displayDataCount(), 2);
    QCOMPARE(f.w.dataManager->activeDisplayData()->name(), QStringLiteral("ACV_V"));
}

void TstLogOpener::cancelLeavesNothingHalfDone()
{
    // Even lines are ACV and odd ones DCV, 10000 each, with values repeating from 0 to 0.999. All
    // carry the same time, so no gaps arise and the row counts below are exact.
    QByteArray bytes = header;
    for (int i = 0; i < 20000; ++i)
        bytes += QStringLiteral("2026-12-16T13:20:01.125+01:00,reading,%1,%2,V,2,,\n")
                     .arg(i % 2 ? QStringLiteral("DCV") : QStringLiteral("ACV"))
                     .arg(i % 1000 / 1000.0)
                     .toLatin1();
    const QString path = dir.filePath(QStringLiteral("long.csv"));
    writeFile(path, bytes);
    writeOptions(options, {{QStringLiteral("LogReadings"), false}});
    WindowFixture f(options);
    ReadingParser::UnitSteps steps;
    f.w.slotDisplay(
        reading(*f.w.driver, {"O2W", 200, "+100.0", 0}, QDateTime::currentDateTime(), steps));
    const QStringList before = recordTexts(f.w);

    f.w.logOpener->askReplace = [](QWidget *, const QString &) { return true; };
    // While the file is read: the record stays as it was.
    QSignalSpy finished(f.w.logOpener, &LogOpener::finished);
    QVERIFY(f.w.logOpener->open(path));
    // Cancelled before the event loop runs again, so the outcome can only be the cancelled one and
    // the old record has not been touched.
    f.w.logOpener->cancel();
    QVERIFY(TestSupport::waitForCount(finished, 1));
    QCOMPARE(finished.last().at(0).toBool(), false);
    QCOMPARE(recordTexts(f.w), before);

    // While the tables fill: nothing of the log stays, and the user is told.
    QString message;
    f.w.logOpener->inform = [&message](QWidget *, const QString &text) { message = text; };
    // The first row inserted in the All table triggers the cancel, which places it in the filling
    // phase rather than in the reading.
    auto stop = connect(f.w.allModel, &QAbstractItemModel::rowsInserted, f.w.logOpener,
                        [&f] { f.w.logOpener->cancel(); });
    QVERIFY(f.w.logOpener->open(path));
    // The spy is still the one from the first attempt, hence a count of two.
    QVERIFY(TestSupport::waitForCount(finished, 2));
    // Left connected, this would cancel the last opening as well.
    disconnect(stop);
    QCOMPARE(finished.last().at(0).toBool(), false);
    QVERIFY2(message.contains(QStringLiteral("cancelled")), qPrintable(message));
    // Zero rather than one: by this phase the old reading has been given up too, so the record
    // ends empty instead of half filled.
    QCOMPARE(f.w.allModel->rowCount(), 0);
    QCOMPARE(f.w.dataManager->displayDataCount(), 0);
    QCOMPARE(f.w.liveModel->rowCount(), 0);

    // And it opens whole when left alone.
    QVERIFY(openLog(f, path));
    QCOMPARE(f.w.allModel->rowCount(), 20000);
    QCOMPARE(f.w.dataManager->displayDataCount(), 2);
    // The Live table holds one set only, half of the 20000 lines.
    QCOMPARE(f.w.liveModel->rowCount(), 10000);
}

void TstLogOpener::refusedWhileConnected()
{
    const QString path = dir.filePath(QStringLiteral("one.csv"));
    writeFile(path, header + good);
    writeOptions(options, {{QStringLiteral("LogReadings"), false}});
    WindowFixture f(options);
    FakeSerialDev link(meter("VOLT:DC 2"));
    QSignalSpy fun(f.w.driver, &Zerlin::funUpdated);
    QVERIFY(f.w.driver->open(&link));
    // Waits until the meter's function is known, so the refusal is tested on a working connection
    // and not on one still being set up.
    QVERIFY(TestSupport::waitForCount(fun, 1));
    QString message;
    f.w.logOpener->inform = [&message](QWidget *, const QString &text) { message = text; };
    QVERIFY(!f.w.logOpener->open(path));
    QVERIFY2(message.startsWith(QStringLiteral("Disconnect from the meter")), qPrintable(message));
    f.w.driver->close();
    // The readings of the connection are the current record now.
    QVERIFY(f.w.allModel->rowCount() > 0);
    // Needed because the connection left readings behind, and replacing them has to be agreed to.
    f.w.logOpener->askReplace = [](QWidget *, const QString &) { return true; };
    message.clear();
    QVERIFY(openLog(f, path, &message));
}

QTEST_MAIN(TstLogOpener)
#include "tst_logopener.moc"
