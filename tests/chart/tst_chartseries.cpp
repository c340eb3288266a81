/*
 * Appends points to a ChartSeries and compares what it returns with the originals, which the tests
 * keep in plain vectors. One test reads back whole points from small rows of awkward texts, tags
 * and times; another fills one series in bulk and a second point by point and samples both; the
 * last checks the extremes of index runs against a plain scan. Each test builds its own series,
 * and only the constant times at the top are shared.
 */
#include "ChartSeries.h"

#include <QtTest>
#include <cmath>

// QTest columns hold their values through Qt's meta-type system, so the type has to be declared,
// at global scope, before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(QVector<ChartPoint>)

namespace {
// Value and text are separate arguments, so a row can pair a number with a text that does not
// spell it, such as 200 with "OL".
ChartPoint point(double value, const QString &text, const QVariant &tag, const QDateTime &time)
{
    ChartPoint p;
    p.value = value;
    p.text = text;
    p.tag = tag;
    p.time = time;
    return p;
}

const QDateTime local(QDate(2026, 3, 1), QTime(23, 59, 59, 250));
const QDateTime utc(QDate(2026, 3, 1), QTime(10, 0, 0, 5), Qt::UTC);
// The offset is 19800 s, or +05:30, so it is not a whole number of hours.
const QDateTime offset(QDate(2026, 3, 1), QTime(10, 0, 0), Qt::OffsetFromUTC, 5 * 3600 + 1800);
} // namespace

// The chart's compact columns give back every point exactly as it was appended: the readout's
// text, tag and time are made again from the value and a few shared forms.
class TstChartSeries : public QObject
{
    Q_OBJECT
private slots:
    void pointsComeBackAsAppended_data();
    void pointsComeBackAsAppended();
    void bulkAppendEqualsOneByOne();
    void extremesOfRunsAcrossChunks();
};

void TstChartSeries::pointsComeBackAsAppended_data()
{
    QTest::addColumn<QVector<ChartPoint>>("points");
    const QVariant dcv = QStringLiteral("DCV");
    const QVariant rel = QStringLiteral("DCV REL");
    QTest::addRow("fixed-width readings of two ranges") << QVector<ChartPoint>{
        point(1.2345, "+01.2345V", dcv, local), point(-0.5, "-00.5000V", dcv, local.addMSecs(100)),
        point(12.3456, "+12.3456V", dcv, local.addMSecs(200)),
        point(0.12345, "+0.12345V", dcv, local.addMSecs(300)),
        point(1.2, "+01.2000V", dcv, local.addMSecs(400))};
    QTest::addRow("negative zero and plain zero") << QVector<ChartPoint>{
        point(-0.0, "-0.00000mV", dcv, local), point(0.0, "+0.00000mV", dcv, local),
        point(-0.0, "-0.00000mV", dcv, local)};
    // Both overload and open circuit carry the value 200, so the number alone cannot tell which
    // text to give back.
    QTest::addRow("overload and open circuit between numbers")
        << QVector<ChartPoint>{point(200, "OL", dcv, local), point(1.5, "+001.500Ω", dcv, local),
                               point(200, "OPEN", dcv, local), point(200, "OL", dcv, local),
                               point(2.5, "+002.500Ω", dcv, local)};
    QTest::addRow("frequency steps with their own units") << QVector<ChartPoint>{
        point(1234.57, "+1234.57Hz", dcv, local), point(1.23457, "+1.23457kHz", dcv, local),
        point(0.00012, "+0.00012MHz", dcv, local), point(1e6, "+1e+06Hz", dcv, local)};
    // These texts cannot be made from the value, for instance "+2.000V" for 3, and still have to
    // come back unchanged.
    QTest::addRow("texts that are not the value")
        << QVector<ChartPoint>{point(3, "+2.000V", dcv, local), point(3, "3", dcv, local),
                               point(std::nan(""), "nan V", dcv, local), point(4, "", dcv, local),
                               point(1e300, "+1.0V", dcv, local)};
    QTest::addRow("relative math switched on and off")
        << QVector<ChartPoint>{point(1, "+1.000V", dcv, local), point(2, "+2.000V", rel, local),
                               point(3, "+3.000V", rel, local), point(4, "+4.000V", dcv, local)};
    QTest::addRow("no tag and a number tag") << QVector<ChartPoint>{
        point(1, "1 V", QVariant(), local), point(1, "1 V", 7, local), point(1, "1 V", "7", local)};
    QTest::addRow("times of other zones and none") << QVector<ChartPoint>{
        point(1, "1", dcv, utc), point(1, "1", dcv, offset), point(1, "1", dcv, QDateTime()),
        point(1, "1", dcv, local), point(1, "1", dcv, utc.addDays(400))};
}

void TstChartSeries::pointsComeBackAsAppended()
{
    QFETCH(QVector<ChartPoint>, points);
    ChartSeries series;
    for (const ChartPoint &p : points)
        series.append(p);
    QCOMPARE(series.count(), points.size());
    for (int i = 0; i < points.size(); ++i) {
        const ChartPoint got = series.point(i);
        QCOMPARE(got.text, points[i].text);
        QCOMPARE(got.tag, points[i].tag);
        QCOMPARE(got.time, points[i].time);
        // QDateTime's equality compares instants, so 10:00 UTC equals the same moment in local
        // time; the time spec and the ISO text catch a zone lost on the way.
        QCOMPARE(got.time.timeSpec(), points[i].time.timeSpec());
        QCOMPARE(got.time.toString(Qt::ISODateWithMs), points[i].time.toString(Qt::ISODateWithMs));
        // NaN is unequal even to itself, hence the second condition.
        QVERIFY(got.value == points[i].value
                || (std::isnan(got.value) && std::isnan(points[i].value)));
        // -0.0 == 0.0 holds, so a lost minus sign shows up only here.
        QCOMPARE(std::signbit(got.value), std::signbit(points[i].value));
    }
}

void TstChartSeries::bulkAppendEqualsOneByOne()
{
    // Alternating forms over several blocks of storage.
    QVector<ChartPoint> points;
    for (int i = 0; i < 40000; ++i) {
        const double v = (i % 7 == 0) ? 200 : (i % 1000) / 100.0 - 3;
        const QString text = (i % 7 == 0) ? QStringLiteral("OL") : QString::asprintf("%+08.4fV", v);
        // At 7 ms per point the local time, which starts 750 ms before midnight, passes into the
        // next day at i = 108.
        points.append(point(v, text, i % 5000 < 10 ? "DCV REL" : "DCV", local.addMSecs(i * 7)));
    }
    ChartSeries bulk;
    bulk.append(points);
    ChartSeries single;
    for (const ChartPoint &p : points)
        single.append(p);
    QCOMPARE(bulk.count(), points.size());
    // Besides both ends, the samples sit on either side of 16384 and 32768, and around the first
    // OL readings at 0 and 7.
    for (int i : {0, 1, 6, 7, 8, 9, 16383, 16384, 16385, 32767, 32768, 39999}) {
        QCOMPARE(bulk.text(i), points[i].text);
        QCOMPARE(single.text(i), points[i].text);
        QCOMPARE(bulk.tag(i), points[i].tag);
        QCOMPARE(bulk.time(i), points[i].time);
        QCOMPARE(bulk.value(i), points[i].value);
    }
}

void TstChartSeries::extremesOfRunsAcrossChunks()
{
    // The fixed seed makes every run use the same values and index pairs, so a failure can be
    // repeated.
    QRandomGenerator rng(3);
    ChartSeries series;
    QVector<double> values;
    for (int i = 0; i < 50000; ++i) {
        values.append(std::floor(rng.generateDouble() * 1000)); // with ties
        series.append(point(values.last(), QString(), QVariant(), QDateTime()));
    }
    for (int round = 0; round < 300; ++round) {
        int a = rng.bounded(values.size());
        // The first ten rounds take short runs of 1 to 10 points; the clamp below keeps a + round
        // inside the data.
        int b = round < 10 ? a + round : rng.bounded(values.size());
        b = std::min(b, values.size() - 1);
        if (a > b)
            std::swap(a, b);
        int lo = a;
        int hi = a;
        for (int i = a; i <= b; ++i) {
            if (values[i] < values[lo])
                lo = i;
            if (values[i] > values[hi])
                hi = i;
        }
        int mn = -1;
        int mx = -1;
        series.extremesIndex(a, b, &mn, &mx);
        // Both indices start at -1, so a result that was never written fails here, before it is
        // used as a subscript.
        QVERIFY(mn >= a && mn <= b && mx >= a && mx <= b);
        // Values are compared rather than indices, because with ties several positions are equally
        // right.
        QCOMPARE(values[mn], values[lo]);
        QCOMPARE(values[mx], values[hi]);
    }
}

// A QCoreApplication is enough, as nothing here opens a window.
QTEST_GUILESS_MAIN(TstChartSeries)
#include "tst_chartseries.moc"
