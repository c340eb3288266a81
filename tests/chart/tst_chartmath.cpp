/*
 * Feeds the ChartMath functions with tables of arguments and compares the answers with fixed
 * numbers. A slot ending in _data fills the rows, and the slot of the same name without that
 * ending runs once for each of them. The functions build on one another, and gridCounts follows
 * that chain: a value range gives the vertical scale, a run of points gives the horizontal step,
 * and both go into the grid. nearestIndex and zoomSelection go the other way, from pixels back to
 * point indices. The slots share no state, so their order does not matter.
 */
#include "ChartMath.h"

#include <QtTest>

#include <climits>
#include <limits>
#include <cmath>

// The chart's arithmetic, checked without painting.
class TstChartMath : public QObject
{
    Q_OBJECT
private slots:
    void valueRange_data();
    void valueRange();
    void xStep_data();
    void xStep();
    void pointsPerTick_data();
    void pointsPerTick();
    void valueStep_data();
    void valueStep();
    void gridCounts_data();
    void gridCounts();
    void valueLabel_data();
    void valueLabel();
    void nearestIndex_data();
    void nearestIndex();
    void zoomSelection_data();
    void zoomSelection();
    void argumentsTheChartNeverPasses();
};

// The range covers at least -1..1, and each end is then widened by a tenth. Readings from 0 to 5
// give 5 * 1.1 = 5.5 at the top, while the lower end stays at -1 * 1.1 = -1.1.
void TstChartMath::valueRange_data()
{
    QTest::addColumn<double>("minValue");
    QTest::addColumn<double>("maxValue");
    QTest::addColumn<double>("yMin");
    QTest::addColumn<double>("yMax");
    QTest::addRow("no values") << 0.0 << 0.0 << -1.1 << 1.1;
    QTest::addRow("small signal keeps -1..1") << 0.0 << 0.001 << -1.1 << 1.1;
    QTest::addRow("readings of 5") << 0.0 << 5.0 << -1.1 << 5.5;
    QTest::addRow("negative readings") << -20.0 << 0.0 << -22.0 << 1.1;
    QTest::addRow("both ends") << -3.0 << 200.0 << -3.3 << 220.0;
    QTest::addRow("NaN drawn as 0") << qQNaN() << qQNaN() << -1.1 << 1.1;
}

void TstChartMath::valueRange()
{
    QFETCH(double, minValue);
    QFETCH(double, maxValue);
    QFETCH(double, yMin);
    QFETCH(double, yMax);
    const ChartMath::Range r = ChartMath::valueRange(minValue, maxValue);
    QCOMPARE(r.yMin, yMin);
    QCOMPARE(r.yMax, yMax);
}

// The width is shared equally among the points, both ends of the run included: 10..19 is ten
// points, so 720 / 10 = 72. The run 0..-1 holds none and gives 0 instead of a division by zero.
void TstChartMath::xStep_data()
{
    QTest::addColumn<int>("plotWidth");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<double>("step");
    QTest::addRow("single point spans the width") << 720 << 0 << 0 << 720.0;
    QTest::addRow("ten points") << 720 << 0 << 9 << 72.0;
    QTest::addRow("zoomed run") << 720 << 10 << 19 << 72.0;
    QTest::addRow("more points than pixels") << 720 << 0 << 999 << 0.72;
    QTest::addRow("empty run") << 720 << 0 << -1 << 0.0;
}

void TstChartMath::xStep()
{
    QFETCH(int, plotWidth);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(double, step);
    // QCOMPARE on doubles forgives a tiny relative error, but an expected 0.0 has to be met
    // exactly.
    QCOMPARE(ChartMath::xStep(plotWidth, first, last), step);
}

// The count is the smallest permitted one that puts ticks 80 px or more apart. At 1.9 px, 40
// points reach only 76 px, so it becomes 50 (95 px); at 0.72 px, 100 points reach 72 px and 150
// reach 108.
void TstChartMath::pointsPerTick_data()
{
    QTest::addColumn<double>("xStep");
    QTest::addColumn<int>("points");
    QTest::addRow("wide points") << 720.0 << 1;
    QTest::addRow("72 px") << 72.0 << 2;
    QTest::addRow("30 px") << 30.0 << 3;
    QTest::addRow("16 px") << 16.0 << 5;
    QTest::addRow("2.7 px") << 2.7 << 30;
    QTest::addRow("2 px reaches 80 with 40") << 2.0 << 40;
    QTest::addRow("1.9 px needs a multiple of 50") << 1.9 << 50;
    QTest::addRow("1000 points on 720 px") << 0.72 << 150;
    // 111100 points would span 79.992 px, just too little; fifty more span 80.028.
    QTest::addRow("a million points on 720 px") << 0.00072 << 111150;
    QTest::addRow("no width") << 0.0 << 0;
    QTest::addRow("negative width") << -3.0 << 0;
}

void TstChartMath::pointsPerTick()
{
    QFETCH(double, xStep);
    QFETCH(int, points);
    const int k = ChartMath::pointsPerTick(xStep);
    QCOMPARE(k, points);
    if (k > 40)
        QCOMPARE(k % 50, 0);
    // A count of 0 stands for no ticks, so the spacing rule applies to positive counts only.
    if (k > 0)
        QVERIFY(k * xStep >= 80); // labels stay at least 80 px apart
}

// Lines must lie at least 30 px apart, with yScale in pixels per unit. 320 / 2.2 is about 145.5,
// so a step of 0.2 gives 29.1 px and fails, while 0.3 gives 43.6 px.
void TstChartMath::valueStep_data()
{
    QTest::addColumn<double>("yScale");
    QTest::addColumn<double>("step");
    QTest::addRow("-1.1..1.1 on 320 px picks 0.3") << 320 / 2.2 << 0.3;
    QTest::addRow("37.5 px per unit picks 0.8") << 37.5 << 0.8;
    QTest::addRow("fine scale") << 1e6 << 1e-4;
    QTest::addRow("0.001 reaches exactly 30 px") << 3e4 << 0.001;
    // A step of 0.01 gives 29.99 px here, just short of 30, and the next candidate is already 0.1.
    QTest::addRow("nothing between 0.001 and 0.01") << 2999.0 << 0.1;
    QTest::addRow("40 too small, multiple of 50") << 0.5 << 100.0;
    QTest::addRow("huge values") << 1e-4 << 300000.0;
    QTest::addRow("no height") << 0.0 << 0.0;
    QTest::addRow("negative height") << -1.0 << 0.0;
}

void TstChartMath::valueStep()
{
    QFETCH(double, yScale);
    QFETCH(double, step);
    QCOMPARE(ChartMath::valueStep(yScale), step);
}

// For readings of 5 the range is -1.1..5.5, so a step of 0.8 fits 6 whole rows above zero (5.5 /
// 0.8 = 6.9) and 1 below (1.1 / 0.8 = 1.4). Ten points at 2 per tick give 5 vertical lines.
void TstChartMath::gridCounts_data()
{
    QTest::addColumn<bool>("hasData");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("maxValue");
    QTest::addColumn<int>("pointsPerTick");
    QTest::addColumn<int>("vLines");
    QTest::addColumn<double>("valueStep");
    QTest::addColumn<int>("rowsAbove");
    QTest::addColumn<int>("rowsBelow");
    QTest::addRow("no data") << false << 720 << 320 << 0 << 0.0 << 0 << 0 << 0.0 << 0 << 0;
    QTest::addRow("ten points") << true << 720 << 320 << 10 << 0.5 << 2 << 5 << 0.3 << 3 << 3;
    QTest::addRow("single point") << true << 720 << 320 << 1 << 0.5 << 1 << 1 << 0.3 << 3 << 3;
    QTest::addRow("readings of 5") << true << 720 << 320 << 10 << 5.0 << 2 << 5 << 0.8 << 6 << 1;
    // One unusable dimension empties the whole grid: the rows go too, although the height alone
    // would allow them.
    QTest::addRow("no width: no grid") << true << 0 << 320 << 10 << 0.5 << 0 << 0 << 0.0 << 0 << 0;
    QTest::addRow("no height: no grid")
        << true << 720 << -30 << 10 << 0.5 << 0 << 0 << 0.0 << 0 << 0;
}

void TstChartMath::gridCounts()
{
    QFETCH(bool, hasData);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, points);
    QFETCH(double, maxValue);
    const ChartMath::Range range = ChartMath::valueRange(0, maxValue);
    // The last index is inclusive, hence points - 1; with no points it is -1, the empty run.
    const double xs = ChartMath::xStep(width, 0, points - 1);
    const double ys = ChartMath::yScale(height, range);
    const ChartMath::Grid g = ChartMath::grid(hasData, width, height, xs, ys, range);
    // QTEST looks up the expected value by column name, so the string must match the one given to
    // addColumn.
    QTEST(g.pointsPerTick, "pointsPerTick");
    QTEST(g.vLines, "vLines");
    QTEST(g.valueStep, "valueStep");
    QTEST(g.rowsAbove, "rowsAbove");
    QTEST(g.rowsBelow, "rowsBelow");
}

// The sign comes from the flag, not from v, so 1500 with the flag set reads -1.50k, yet zero stays
// unsigned.
void TstChartMath::valueLabel_data()
{
    QTest::addColumn<double>("v");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("negative");
    QTest::addColumn<QString>("text");
    QTest::addRow("plain") << 0.9 << 2 << false << "0.90";
    // 3 * 0.3 falls slightly below 0.9 in binary; rounding to the decimals has to hide it.
    QTest::addRow("step sum rounding") << 3 * 0.3 << 2 << false << "0.90";
    QTest::addRow("k") << 1500.0 << 2 << false << "1.50k";
    QTest::addRow("negative k") << 1500.0 << 2 << true << "-1.50k";
    QTest::addRow("M") << 2.5e6 << 1 << false << "2.5M";
    QTest::addRow("just below k") << 999.5 << 1 << false << "999.5";
    QTest::addRow("1000 is k") << 1000.0 << 0 << false << "1k";
    QTest::addRow("zero row below") << 0.0 << 2 << true << "0.00";
    QTest::addRow("five decimals") << 0.0003 << 5 << false << "0.00030";
}

void TstChartMath::valueLabel()
{
    QFETCH(double, v);
    QFETCH(int, decimals);
    QFETCH(bool, negative);
    QTEST(ChartMath::valueLabel(v, decimals, negative), "text");
}

// At 72 px per point, x = 108 is 36 px from both 72 and 144 and goes left; 109 is 37 px from one
// and 35 from the other, so index 2 wins.
void TstChartMath::nearestIndex_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("xStep");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("index");
    QTest::addRow("no pixels") << 0 << 72.0 << 10 << -1;
    QTest::addRow("on the first") << 10 << 72.0 << 0 << 0;
    QTest::addRow("on a pixel") << 10 << 72.0 << 72 << 1;
    QTest::addRow("nearer the left") << 10 << 72.0 << 100 << 1;
    QTest::addRow("tie goes left") << 10 << 72.0 << 108 << 1;
    QTest::addRow("nearer the right") << 10 << 72.0 << 109 << 2;
    QTest::addRow("right of the last") << 10 << 72.0 << 700 << 9;
    // Indices 1 and 2, at 0.5 and 1.0, both round to pixel 1.
    QTest::addRow("shared pixel gives the first") << 10 << 0.5 << 1 << 1;
    // 499306 * 0.00072 = 359.50032 is the first product that rounds to 360; the one before it is
    // 359.4996.
    QTest::addRow("dense") << 1000000 << 0.00072 << 360 << 499306;
}

void TstChartMath::nearestIndex()
{
    QFETCH(int, count);
    QFETCH(double, xStep);
    QFETCH(int, x);
    QFETCH(int, index);
    QCOMPARE(ChartMath::nearestIndex(count, xStep, x), index);
    // The same as walking the pixels from the left.
    if (count > 0 && count < 100) {
        // Stands as the answer when x lies right of every pixel and the loop never breaks.
        int walk = count - 1;
        for (int k = 0; k < count; ++k) {
            const int p = ChartMath::pixelOffset(k, xStep);
            if (p == x) {
                walk = k;
                break;
            }
            if (p > x) {
                const int prev = ChartMath::pixelOffset(k > 0 ? k - 1 : 0, xStep);
                // The strict comparison is what sends a tie to the left neighbour.
                walk = (p - x) < (x - prev) ? k : std::max(k - 1, 0);
                break;
            }
        }
        QCOMPARE(index, walk);
    }
}

// The start edge counts and the end edge does not: in the dense row index 100 lands on pixel 72
// and is taken, while 200 lands on 144 and is left out.
void TstChartMath::zoomSelection_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("xStep");
    QTest::addColumn<int>("startX");
    QTest::addColumn<int>("endX");
    QTest::addColumn<bool>("zoom");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addRow("middle run") << 10 << 72.0 << 100 << 300 << true << 2 << 4;
    QTest::addRow("whole width") << 10 << 72.0 << 0 << 720 << true << 0 << 9;
    QTest::addRow("first two points") << 10 << 72.0 << 0 << 10 << true << 0 << 1;
    QTest::addRow("covers one point") << 10 << 72.0 << 100 << 150 << false << 0 << 0;
    QTest::addRow("single point") << 1 << 720.0 << 0 << 700 << false << 0 << 0;
    QTest::addRow("no points") << 0 << 0.0 << 0 << 700 << false << 0 << 0;
    QTest::addRow("dense") << 1000 << 0.72 << 72 << 144 << true << 100 << 199;
}

void TstChartMath::zoomSelection()
{
    QFETCH(int, count);
    QFETCH(double, xStep);
    QFETCH(int, startX);
    QFETCH(int, endX);
    QFETCH(bool, zoom);
    // Rows that refuse the zoom expect 0 and 0, which are these starting values.
    int f = 0;
    int l = 0;
    QCOMPARE(ChartMath::zoomSelection(count, xStep, startX, endX, &f, &l), zoom);
    QTEST(f, "first");
    QTEST(l, "last");
}

void TstChartMath::argumentsTheChartNeverPasses()
{
    // Every function answers something sane for any input, rather than relying on the chart.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const ChartMath::Range r : {ChartMath::Range{nan, 1}, ChartMath::Range{-inf, inf},
                                     ChartMath::Range{1, 1}, ChartMath::Range{2, -2}})
        QCOMPARE(ChartMath::yScale(320, r), 0.0);
    QCOMPARE(ChartMath::valueStep(1e-310), 0.0);
    QCOMPARE(ChartMath::valueStep(inf), 0.0);

    // Grid rows and lines are counts: never negative, whatever the range says.
    for (const ChartMath::Range r : {ChartMath::Range{-1, nan}, ChartMath::Range{nan, 1},
                                     ChartMath::Range{1e300, -1e300}, ChartMath::Range{-inf, inf}}) {
        const ChartMath::Grid g = ChartMath::grid(true, 720, 320, 72.0, 1.0e2, r);
        QVERIFY(g.rowsAbove >= 0);
        QVERIFY(g.rowsBelow >= 0);
        QVERIFY(g.vLines >= 0);
    }
    const ChartMath::Grid wide = ChartMath::grid(true, INT_MAX, 320, 1e-300, 1.0, {-1, 1});
    QVERIFY(wide.vLines >= 0);

    // No points, however the count is written, select nothing and have no nearest point.
    int f = -7;
    // No selection can yield -7, so finding it in f afterwards shows that the refused call wrote
    // nothing there.
    int l = -7;
    for (int count : {INT_MIN, -1, 0, 1}) {
        QVERIFY(!ChartMath::zoomSelection(count, 72.0, 0, 720, &f, &l));
        QCOMPARE(f, -7);
    }
    QCOMPARE(ChartMath::nearestIndex(INT_MIN, 72.0, 10), -1);
    QCOMPARE(ChartMath::nearestIndex(10, 72.0, INT_MIN), 0);
    QCOMPARE(ChartMath::nearestIndex(10, 72.0, INT_MAX), 9);
    for (double xs : {-1e9, nan, inf}) {
        const int k = ChartMath::nearestIndex(10, xs, 10);
        // With an unusable step no particular point is right, so only a valid index is demanded.
        QVERIFY(k >= 0 && k < 10);
    }

    // Pixels stay in range for unbounded values.
    QCOMPARE(ChartMath::lineY(nan, 100, 2.0), 100);
    // Screen y grows downward, so an infinite value belongs above the top edge, at a negative
    // pixel.
    QVERIFY(ChartMath::lineY(inf, 100, 2.0) < 0);
    QVERIFY(ChartMath::lineX(INT_MAX, inf, INT_MIN) > 0);
    QCOMPARE(ChartMath::baseY(INT_MIN, 0.0, inf), 0);
    QCOMPARE(ChartMath::pointsPerTick(nan), 0);
    // Reaching 80 px would take 8e301 points, which no int can hold.
    QCOMPARE(ChartMath::pointsPerTick(1e-300), 0);
}

QTEST_APPLESS_MAIN(TstChartMath)
#include "tst_chartmath.moc"
