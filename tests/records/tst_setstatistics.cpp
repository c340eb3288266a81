/*
 * Feeds known series of readings to SetStatistics and compares count, mean, sample deviation,
 * extremes, rate and time stamps with independently obtained figures. Small tables hold results
 * worked out by hand, a long series with a huge offset probes rounding, and a generated series
 * goes through a file to a Python process that evaluates the same numbers. These tests add value
 * and time pairs one by one, while the last one fills a DisplayData and goes through ofSpan, where
 * index order, range limits and overloads come into play.
 */
#include "DisplayData.h"
#include "DmmData.h"
#include "SetStatistics.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtTest>

#include <cmath>

// The program's own statistics of a data set, against figures worked out by hand and by
// Python's statistics module.
class TestSetStatistics : public QObject
{
    Q_OBJECT

private slots:
    void handCases_data();
    void handCases();
    void largeOffsetSmallSpread();
    void againstPythonStatistics();
    void spanOfASet();
};

void TestSetStatistics::handCases_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("deviation");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");

    // The mean is 40 / 8 = 5 and the squared deviations add up to 9 + 1 + 1 + 1 + 0 + 0 + 4 + 16 =
    // 32. Dividing by n - 1 = 7 rather than 8 makes this the sample deviation.
    QTest::addRow("textbook eight")
        << QVector<double>{2, 4, 4, 4, 5, 5, 7, 9} << 5.0 << std::sqrt(32.0 / 7.0) << 2.0 << 9.0;
    // With one reading n - 1 is zero, so the deviation is expected to be 0 and not the NaN of 0 /
    // 0.
    QTest::addRow("one reading") << QVector<double>{-1.5} << -1.5 << 0.0 << -1.5 << -1.5;
    QTest::addRow("all equal") << QVector<double>{3.25, 3.25, 3.25} << 3.25 << 0.0 << 3.25 << 3.25;
    QTest::addRow("negative") << QVector<double>{-0.002, -0.004, -0.006} << -0.004 << 0.002
                              << -0.006 << -0.002;
}

void TestSetStatistics::handCases()
{
    QFETCH(QVector<double>, values);
    QFETCH(double, mean);
    QFETCH(double, deviation);
    QFETCH(double, minimum);
    QFETCH(double, maximum);

    SetStatistics s;
    qint64 ms = 1000;
    for (double v : values) {
        s.add(v, ms);
        // Eight readings end at 1000 + 7 * 250 = 2750 ms: 7 intervals in 1.75 s make the rate of 4
        // expected below. The rate thus counts intervals, not readings, and is 0 for a single one.
        ms += 250;
    }
    QCOMPARE(s.count(), qint64(values.size()));
    QCOMPARE(s.mean(), mean);
    // The 1 in the tolerance keeps it above zero for the rows whose deviation is 0.
    QVERIFY2(std::fabs(s.deviation() - deviation) <= 1e-15 * (1 + deviation),
             qPrintable(QString::number(s.deviation(), 'g', 17)));
    QCOMPARE(s.minimum(), minimum);
    QCOMPARE(s.maximum(), maximum);
    QCOMPARE(s.peakToPeak(), maximum - minimum);
    // Four readings a second, from the first to the last time stamp.
    QCOMPARE(s.rate(), values.size() > 1 ? 4.0 : 0.0);
    QCOMPARE(s.firstTime().toMSecsSinceEpoch(), qint64(1000));
    QCOMPARE(s.lastTime().toMSecsSinceEpoch(), 1000 + 250 * qint64(values.size() - 1));
}

void TestSetStatistics::largeOffsetSmallSpread()
{
    // A million readings of 1e9 plus -3, -1, 1 or 3 steps of 2^-10: every value and the mean
    // are exact in double, the squared deviations are 9, 1, 1, 9 steps^2, so the sample
    // variance is exactly 5 n / (n - 1) steps^2. A sum of squares of the values (about 1e24,
    // whose last bit is worth 1e8) loses all of it.
    const double step = std::ldexp(1.0, -10);
    // A multiple of four, so the pattern completes and its offsets cancel in the mean.
    const int n = 1000000;
    const int pattern[] = {-3, -1, 1, 3};
    SetStatistics s;
    for (int i = 0; i < n; ++i)
        s.add(1e9 + pattern[i % 4] * step, 1000LL * i);
    QCOMPARE(s.count(), qint64(n));
    QCOMPARE(s.mean(), 1e9);
    const double expected = std::sqrt(5.0 * n / (n - 1)) * step;
    QVERIFY2(std::fabs(s.deviation() - expected) <= 1e-9 * expected,
             qPrintable(QStringLiteral("%1 against %2")
                            .arg(s.deviation(), 0, 'g', 17)
                            .arg(expected, 0, 'g', 17)));
    QCOMPARE(s.minimum(), 1e9 - 3 * step);
    QCOMPARE(s.maximum(), 1e9 + 3 * step);
    QCOMPARE(s.peakToPeak(), 6 * step);
    QCOMPARE(s.rate(), 1.0);
}

void TestSetStatistics::againstPythonStatistics()
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    // A drifting, noisy signal around 4.7 M: a resistance logged over a long run.
    QVector<double> values;
    // The fixed seed and the wrap-around of unsigned 32-bit arithmetic give the same series in
    // every run.
    quint32 seed = 12345;
    double level = 4.7e6;
    for (int i = 0; i < 5000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits scaled to 0 up to 1, less a half, times 3: each step lies between -1.5
        // and 1.5.
        level += (double(seed >> 8) / double(1u << 24) - 0.5) * 3.0;
        values << level + (i % 7) * 0.125;
    }
    QTemporaryFile file;
    QVERIFY(file.open());
    SetStatistics s;
    for (double v : values) {
        // 17 significant digits bring a double back unchanged, so both sides work on identical
        // values.
        file.write(QByteArray::number(v, 'g', 17) + '\n');
        s.add(v, 0);
    }
    // Closing writes out the buffered lines before Python opens the file; the file itself stays
    // until the object is destroyed.
    file.close();

    QProcess py;
    py.start(python, {QStringLiteral("-c"),
                      QStringLiteral("import statistics,sys\n"
                                     "v=[float(l) for l in open(sys.argv[1])]\n"
                                     "print(repr(statistics.mean(v)))\n"
                                     "print(repr(statistics.stdev(v)))\n"
                                     "print(repr(min(v)), repr(max(v)))\n"),
                      file.fileName()});
    QVERIFY(py.waitForFinished(60000));
    QCOMPARE(py.exitCode(), 0);
    const QStringList out = QString::fromLatin1(py.readAllStandardOutput()).split('\n');
    QVERIFY(out.size() >= 3);
    const double mean = out.at(0).toDouble();
    const double stdev = out.at(1).toDouble();
    QVERIFY2(std::fabs(s.mean() - mean) <= 1e-12 * std::fabs(mean),
             qPrintable(QString::number(s.mean(), 'g', 17) + " / " + out.at(0)));
    QVERIFY2(std::fabs(s.deviation() - stdev) <= 1e-9 * stdev,
             qPrintable(QString::number(s.deviation(), 'g', 17) + " / " + out.at(1)));
    // Python prints both extremes on its third line, separated by a space.
    QCOMPARE(s.minimum(), out.at(2).section(' ', 0, 0).toDouble());
    QCOMPARE(s.maximum(), out.at(2).section(' ', 1, 1).toDouble());
}

void TestSetStatistics::spanOfASet()
{
    DisplayData set(QStringLiteral("DCV_V"));
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1700000000000LL);
    const double values[] = {1.0, 2.0, 9.9, 4.0, 8.0};
    for (int i = 0; i < 5; ++i) {
        DmmData d(QByteArray(), nullptr);
        d.setValue(values[i]);
        d.setTime(t0.addMSecs(500 * i));
        // The third is an overload: its value is no measurement.
        d.setOverload(i == 2);
        set.append(d);
    }
    // The bounds are given in reverse and both count: indices 1 to 3 hold 2.0, the overload and
    // 4.0, hence two readings, one skipped and a mean of 3.
    const SetStatistics span = SetStatistics::ofSpan(set, 3, 1);
    QCOMPARE(span.count(), qint64(2));
    QCOMPARE(span.skipped(), qint64(1));
    QCOMPARE(span.mean(), 3.0);
    QCOMPARE(span.firstTime(), t0.addMSecs(500));
    QCOMPARE(span.lastTime(), t0.addMSecs(1500));

    // Clamped to the set.
    const SetStatistics all = SetStatistics::ofSpan(set, -5, 99);
    // Of the five entries the overload is left out, so the maximum is 8.0 and not 9.9.
    QCOMPARE(all.count(), qint64(4));
    QCOMPARE(all.maximum(), 8.0);
    // A span wholly behind the last index is empty; it is not pulled back onto the last reading.
    QCOMPARE(SetStatistics::ofSpan(set, 7, 9).count(), qint64(0));
}

QTEST_GUILESS_MAIN(TestSetStatistics)
#include "tst_setstatistics.moc"
