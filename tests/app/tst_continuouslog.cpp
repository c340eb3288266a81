/*
 * Writes readings, events and gaps to a CSV log, closes it, and reads it back to check each field.
 * The tests share one temporary directory but use different file names and remove their own file
 * first. In the append tests a writer lives in its own block, so it is gone before the file is
 * read or opened by the next one. The same rule is checked throughout: what was already in the
 * file as whole lines stays byte for byte, and new lines follow it.
 */
#include "AllRecord.h"
#include "ContinuousLog.h"
#include "CsvReadBack.h"
#include "DmmData.h"
#include "FunInfo.h"
#include "Zerlin.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

// The caller owns the reading, and each caller here wraps it in a unique_ptr. A text that is no
// number, such as "OL", gives the value 0, so an overload test has to set its value itself.
DmmData *makeReading(const FunInfo *fun, const QString &text, const QDateTime &at)
{
    auto *d = new DmmData(text.toLatin1(), fun);
    d->setText(text);
    d->setValue(text.toDouble());
    d->setTime(at);
    return d;
}

} // namespace

// The continuous log's file on its own: what it writes, appends and gives up on, read back by
// Python's csv module.
class TstContinuousLog : public QObject
{
    Q_OBJECT

private slots:
    void logFillingUpStopsOnce();
    void appendingKeepsWhatIsThere();
    void gapsAndReconnectsHaveLinesOfTheirOwn();

private:
    QTemporaryDir dir;
};

void TstContinuousLog::logFillingUpStopsOnce()
{
    // A file-size limit stands in for a full disk.
    const QString log = dir.filePath(QStringLiteral("full.csv"));
    QFile::remove(log);
    // The old limit is kept so it can be put back; only the soft limit is lowered, which a process
    // may raise again up to the hard one.
    rlimit old{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the write fails
    // with an error, as the log has to notice.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ContinuousLog writer;
    QSignalSpy failed(&writer, &ContinuousLog::failed);
    QVERIFY(writer.open(log));
    Zerlin driver;
    const FunInfo *fun = driver.functions().first();
    const QDateTime start = QDateTime::currentDateTime();
    for (int i = 0; i < 200; ++i) {
        // The counter is padded to five digits: i = 7 gives "+1.00007". With a timestamp in each
        // line, 200 lines need far more than 4096 bytes, so the limit is surely hit.
        std::unique_ptr<DmmData> d(makeReading(
            fun, QStringLiteral("+1.%1").arg(i, 5, 10, QLatin1Char('0')), start.addMSecs(i)));
        writer.appendReading(*d, AllRecord::fromReading(*d, driver), false);
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The limit and the signal go back before the checks, because a failed check leaves the method
    // at once, and later writes would still be limited.
    std::signal(SIGXFSZ, SIG_DFL);
    // The loop goes on appending after the log has closed itself, and those calls must not report
    // the failure again.
    QCOMPARE(failed.count(), 1);
    QVERIFY(!writer.isOpen());
    QVERIFY(QFileInfo(log).size() <= 4096);

    // The line that did not fit is not there in part: the file ends with a whole line.
    const auto contents = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray full = contents();
    QVERIFY(full.endsWith('\n'));
    QString error;
    QList<QStringList> rows = readCsv(log, &error);
    QVERIFY2(!rows.isEmpty(), qPrintable(error));
    for (const QStringList &row : rows)
        QCOMPARE(row.size(), 8);
    // The header counts as a row here, so one more reading must give exactly wholeRows + 1.
    const int wholeRows = rows.size();

    // A line torn by a crash mid-write is cut off at the next start, and the new line
    // follows the last whole one.
    {
        QFile file(log);
        QVERIFY(file.open(QIODevice::Append));
        file.write("2026-12-16T10:00:00.826Z,rea");
    }
    {
        ContinuousLog again;
        QVERIFY(again.open(log));
        std::unique_ptr<DmmData> d(makeReading(fun, QStringLiteral("+2.00000"), start));
        again.appendReading(*d, AllRecord::fromReading(*d, driver), false);
    }
    const QByteArray resumed = contents();
    QVERIFY(resumed.startsWith(full));
    const QByteArray added = resumed.mid(full.size());
    // One line end means one new line: neither a second header nor a blank line in place of the
    // torn one.
    QCOMPARE(added.count('\n'), 1);
    QVERIFY2(!added.startsWith("2026-12-16T10:00:00.826Z"), added.constData());
    rows = readCsv(log, &error);
    QVERIFY2(rows.size() == wholeRows + 1, qPrintable(error));
    // Column 3 is the value, written as a number: "+2.00000" comes back as "2".
    QCOMPARE(rows.last().at(3), QStringLiteral("2"));
    QVERIFY2(pythonAccepts(log, &error), qPrintable(error));
}

void TstContinuousLog::appendingKeepsWhatIsThere()
{
    const QString log = dir.filePath(QStringLiteral("append.csv"));
    QFile::remove(log);
    Zerlin driver;
    // Ohms: the unit is not ASCII.
    const FunInfo *ohms = nullptr;
    for (const FunInfo *fi : driver.functions())
        if (fi->scpiName == QLatin1String("RES") && !ohms)
            ohms = fi;
    QVERIFY(ohms);
    // The offset and the milliseconds must come back as given, not turned into UTC or the local
    // zone of the machine.
    const QDateTime t0
        = QDateTime::fromString(QStringLiteral("2026-03-29T01:59:59.250+01:00"), Qt::ISODateWithMs);
    {
        ContinuousLog writer;
        QVERIFY(writer.open(log));
        std::unique_ptr<DmmData> d(makeReading(ohms, QStringLiteral("+99.876"), t0));
        writer.appendReading(*d, AllRecord::fromReading(*d, driver), true);
    }
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    {
        ContinuousLog writer;
        QVERIFY(writer.open(log));
        std::unique_ptr<DmmData> d(makeReading(ohms, QStringLiteral("OL"), t0.addSecs(1)));
        d->setOverload(true);
        // The text "OL" was converted to 0, so the value expected in the row, 200, is set by hand.
        d->setValue(200.0);
        writer.appendReading(*d, AllRecord::fromReading(*d, driver), false);
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    QVERIFY(after.startsWith(before));

    QString error;
    const QList<QStringList> rows = readCsv(log, &error);
    // Three rows are the header and two readings; a header written again by the second writer
    // would make four.
    QVERIFY2(rows.size() == 3, qPrintable(error));
    QCOMPARE(rows.at(0), (QStringList{"time", "kind", "function", "value", "unit", "range",
                                      "overload", "math"}));
    // Only function, unit and range are taken from this record, so its text "1" does not matter.
    // The temporary reading lives until the end of the statement, long enough for fromReading().
    const AllRecord rec
        = AllRecord::fromReading(*std::unique_ptr<DmmData>(makeReading(ohms, "1", t0)), driver);
    // The REL in the last column comes from the true passed as the third argument of
    // appendReading(); the second reading passes false and leaves it empty.
    QCOMPARE(rows.at(1), (QStringList{"2026-03-29T01:59:59.250+01:00", "reading", rec.function,
                                      "99.876", rec.unit, rec.range, "", "REL"}));
    QVERIFY(rec.unit.contains(QChar(0x03a9))); // Ω survives as UTF-8
    QCOMPARE(rows.at(2).mid(1, 7),
             (QStringList{"reading", rec.function, "200", rec.unit, rec.range, "OL", ""}));
    QVERIFY2(pythonAccepts(log, &error), qPrintable(error));
}

void TstContinuousLog::gapsAndReconnectsHaveLinesOfTheirOwn()
{
    const QString log = dir.filePath(QStringLiteral("events.csv"));
    QFile::remove(log);
    const QDateTime at
        = QDateTime::fromString(QStringLiteral("2026-12-16T13:20:01.500Z"), Qt::ISODateWithMs);
    {
        ContinuousLog writer;
        QVERIFY(writer.open(log));
        writer.appendEvent(at, QStringLiteral("lost"));
        writer.appendEvent(at.addSecs(10), QStringLiteral("reconnected"));
        // The gap is given in milliseconds and logged in seconds: 12345 becomes the value 12.345
        // with the unit s.
        writer.appendGap(at.addSecs(11), 12345);
    }
    QString error;
    const QList<QStringList> rows = readCsv(log, &error);
    QVERIFY2(rows.size() == 4, qPrintable(error));
    // An event fills only time and kind, but keeps all eight columns so that it parses like a
    // reading.
    QCOMPARE(rows.at(1), (QStringList{"2026-12-16T13:20:01.500Z", "lost", "", "", "", "", "", ""}));
    QCOMPARE(rows.at(2).at(1), QStringLiteral("reconnected"));
    QCOMPARE(rows.at(3).mid(1, 4), (QStringList{"gap", "", "12.345", "s"}));
    QVERIFY2(pythonAccepts(log, &error), qPrintable(error));
    // The record's own text is shorter than the logged value: 12.345 s is shown with one decimal.
    QCOMPARE(AllRecord::gap(at, 12345).value, QStringLiteral("gap 12.3 s"));
}

QTEST_GUILESS_MAIN(TstContinuousLog)

#include "tst_continuouslog.moc"
