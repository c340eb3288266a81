/*
 * Drives a DMMChart with points and synthetic mouse events and checks what it paints, both as
 * pixels of picture() and as the text rectangles of drawnTexts(). ChartLine is also tested alone:
 * its decimated polyline must give the same picture as one vertex per point, and its extremes must
 * agree with a plain scan. Tests that zoom or hover over data paint first, so that pixel positions
 * refer to the current layout, and paint again before reading the shown range. The helpers are
 * shared by the tests, while each test builds its own chart or line, so no state passes between
 * them.
 */
#include "ChartLine.h"
#include "ChineseCatalogue.h"
#include "DMMChart.h"
#include "PolylineRaster.h"
#include "TestSupport.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace {
// The two colours have to equal those the chart paints with, because countColor matches exactly
// and a near shade counts as nothing. Each has a channel at 250, so isBlack cannot take either one
// for black.
const QColor lineColor(250, 150, 0);
const QColor indicatorColor(0, 100, 250);
// Base of the point times: a point made for second 3 reads 10:00:03, which lets the expected
// labels and readouts be written as constants.
const QDateTime t0(QDate(2026, 3, 1), QTime(10, 0, 0));

// Returns a heap object that the tests hand to addPoint and do not delete themselves. The text is
// the number plus " V" and the tag is DCV, so 0.5 at second 3 gives the readout "[10:00:03] DCV
// 0.5 V".
ChartPoint *makePoint(double value, int second)
{
    auto *p = new ChartPoint;
    p->value = value;
    p->time = t0.addSecs(second);
    p->text = QString::number(value) + " V";
    p->tag = QStringLiteral("DCV");
    return p;
}

// Index i is also the second of the point, so times restart at 10:00:00 with each call and a
// point's index can be read off its time label.
void fill(DMMChart &chart, const QVector<double> &values)
{
    for (int i = 0; i < values.size(); ++i)
        chart.addPoint(makePoint(values[i], i), 0);
}

// Accepts dark shades as well as pure black, so a slightly blended axis or grid pixel still
// passes; countColor with Qt::black is the strict counterpart.
bool isBlack(QRgb c)
{
    return qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80;
}

// Counts exact matches only, so the blended edge pixels of smoothed text or lines do not add to
// the result. Alpha plays no part, since a QColor built from a QRgb is opaque.
int countColor(const QImage &img, const QColor &color, const QRect &area)
{
    int n = 0;
    // The area is clipped to the image, so a rectangle partly or wholly outside is allowed and the
    // outside part counts as zero. QRect::bottom() and right() are the last row and column inside,
    // hence the inclusive comparisons.
    for (int y = std::max(0, area.top()); y <= std::min(img.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(img.width() - 1, area.right()); ++x)
            if (QColor(img.pixel(x, y)) == color)
                ++n;
    return n;
}

// Delivers the event synchronously, so the widget's state can be checked on the next line without
// running an event loop.
void send(QWidget &w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    // buttons() is the state after the event: empty on a release, as Qt reports it, and empty for
    // a move sent with NoButton. A drag's move therefore looks like a hover, and the widget has to
    // remember the press to tell them apart.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || button == Qt::NoButton
                                         ? Qt::NoButton
                                         : Qt::MouseButtons(button);
    QMouseEvent e(type, pos, w.mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// Press, move and release of the left button: a zoom band from `from` to `to`.
void drag(QWidget &w, QPoint from, QPoint to)
{
    send(w, QEvent::MouseButtonPress, from);
    send(w, QEvent::MouseMove, to, Qt::NoButton);
    send(w, QEvent::MouseButtonRelease, to);
}

// Keeps the order in which the texts were drawn, so time labels can be compared with a list that
// runs from left to right.
QStringList textsOf(const QVector<DrawnText> &texts, DrawnText::Kind kind)
{
    QStringList out;
    for (const DrawnText &t : texts)
        if (t.kind == kind)
            out << t.text;
    return out;
}

// Value labels from the top of the chart down, as a reader sees them.
QStringList valueLabelsTopDown(const QVector<DrawnText> &texts)
{
    // Labels are ordered by their position and not by drawing order, so a chart that put positive
    // values below zero would fail the comparison. Pixel y grows downwards, so the smallest centre
    // comes first.
    QVector<DrawnText> labels;
    for (const DrawnText &t : texts)
        if (t.kind == DrawnText::ValueLabel)
            labels << t;
    std::stable_sort(labels.begin(), labels.end(), [](const DrawnText &a, const DrawnText &b) {
        return a.rect.center().y() < b.rect.center().y();
    });
    QStringList out;
    for (const DrawnText &t : labels)
        out << t.text;
    return out;
}

// Makes the failure message of the layout checks: one line per text with its kind, position and
// size. Texts are trimmed because a readout ends in a line break that would split its line.
QString describe(const QVector<DrawnText> &texts)
{
    QStringList out;
    for (const DrawnText &t : texts)
        out << QString("%1 '%2' at %3,%4 %5x%6")
                   .arg(t.kind)
                   .arg(t.text.trimmed())
                   .arg(t.rect.x())
                   .arg(t.rect.y())
                   .arg(t.rect.width())
                   .arg(t.rect.height());
    return out.join("\n");
}

// Draws on plain white with nothing else in the picture, so a difference between two results can
// only come from their vertices.
QImage renderPolyline(const QVector<QPoint> &vertices, QSize size)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::white);
    PolylineRaster::draw(img, vertices, lineColor.rgba());
    return img;
}

// Values of a named shape, one at a time.
struct Shape
{
    QString name;
    // The fixed seed makes each run of the tests see the same values, so a reported pixel
    // difference can be reproduced.
    QRandomGenerator rng{42};
    double v = 0;
    int i = 0;

    double next()
    {
        // A walk drifts by up to half a unit per point. Spikes are flat at 0.1 with about one
        // point in 500 somewhere in -20 to 20, which is the case where dropping a single point
        // would lose a visible peak.
        if (name == "walk")
            v += rng.generateDouble() - 0.5;
        else if (name == "spikes")
            v = (rng.bounded(500) == 0) ? rng.generateDouble() * 40 - 20 : 0.1;
        else if (name == "noise")
            v = rng.generateDouble() * 2 - 1;
        else if (name == "sine")
            v = std::sin(i / 300.0) * 3;
        else if (name == "steps")
            v = (i / 500) % 3;
        else
            v = 0.7;
        ++i;
        return v;
    }
};

// Lays the line out over first..last on `width` pixels as the chart does and compares the
// decimated polyline's picture with the one of every point; an empty string when they match.
QString compareDecimated(ChartLine &line, int first, int last, int width)
{
    // The height and the offsets 60, 40, 20 and 40 below repeat the plot area of an 800 by 400
    // chart: 320 rows, with the line starting at x 60 and y 40.
    const int height = 320;
    double lo = 0;
    double hi = 0;
    // The order matters: the extremes give the value range, the range gives the vertical scale,
    // and polyline() needs the layout set from that scale. The bounds first and last are both
    // inclusive.
    line.extremes(first, last, &lo, &hi);
    const ChartMath::Range range = ChartMath::valueRange(lo, hi);
    const double ys = ChartMath::yScale(height, range);
    line.setLayout(first, last, ChartMath::xStep(width, first, last), ys);
    const int left = 60;
    const int baseY = ChartMath::baseY(40, ys, range.yMax);
    const QVector<QPoint> full = line.polyline(left, baseY, false);
    const QVector<QPoint> decimated = line.polyline(left, baseY, true);
    if (full.size() != last - first + 1)
        return QString("%1 vertices of every point for %2 points")
            .arg(full.size())
            .arg(last - first + 1);
    // At most four vertices per pixel column are accepted, with one column to spare: on 720 pixels
    // the limit is 2884, even for 200000 points. Without this check a polyline that decimated
    // nothing would pass as a perfect match.
    if (decimated.size() > 4 * (width + 1))
        return QString("%1 decimated vertices on %2 pixels").arg(decimated.size()).arg(width);
    const QSize size(left + width + 20, 40 + height + 40);
    const QImage a = renderPolyline(full, size);
    const QImage b = renderPolyline(decimated, size);
    // Two blank pictures would compare as equal, so the full line has to have left some pixels
    // first.
    if (countColor(a, lineColor, a.rect()) == 0)
        return "no line drawn";
    int diff = 0;
    QPoint at;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                // Remembers the first differing pixel in reading order, top row first, to give the
                // message a place to start looking.
                if (!diff)
                    at = QPoint(x, y);
                ++diff;
            }
    if (diff)
        return QString("%1 pixels differ, first at %2,%3").arg(diff).arg(at.x()).arg(at.y());
    return QString();
}
} // namespace

// The trend chart as painted: axes, grid, lines, zoom, hover readout, saving.
class TstDMMChart : public QObject
{
    Q_OBJECT
private slots:
    void rendersAxesGridAndLine();
    void emptyChartShowsAxesAndZeroRow();
    void singlePointSpansTheWidth();
    void decimatedLineMatchesFullLine_data();
    void decimatedLineMatchesFullLine();
    void decimatedLineStaysExactAcrossRepaints_data();
    void decimatedLineStaysExactAcrossRepaints();
    void extremesOfRunsMatchAScan();
    void zoomBands_data();
    void zoomBands();
    void pointsAddedWhileZoomedDoNotMoveTheView();
    void aSecondBandNarrowsTheZoomedRun();
    void clearDuringZoomEndsIt();
    void pressWithoutDataDoesNothing();
    void readoutBesideTheIndicatorLine_data();
    void readoutBesideTheIndicatorLine();
    void readoutHidesOnTimeoutAndOnPress();
    void plotAreaWithoutSizeSkipsTheGrid();
    void saveImage();
    void drawnTextsAtFontsAndSizes_data();
    void drawnTextsAtFontsAndSizes();
    void readoutStaysOnASmallMoveOverTheSameReading();
    void captionInBothLanguages();
};

void TstDMMChart::rendersAxesGridAndLine()
{
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, QVector<double>(10, 0.5));
    const QImage img = chart.picture().toImage();
    const QRect plot = chart.getPlotRect();
    // The margins that the other tests rely on: 60 left, 20 right, 40 above and 40 below, which
    // leaves 720 by 320 of the 800 by 400 widget.
    QCOMPARE(plot, QRect(60, 40, 720, 320));

    // Axes: solid lines just outside the plot area.
    QVERIFY(isBlack(img.pixel(300, plot.bottom() + 1)));
    QVERIFY(isBlack(img.pixel(plot.left() - 1, 200)));
    // Second vertical grid line: solid tick below the axis, dotted line inside.
    const ChartMath::Grid &g = chart.getGrid();
    QCOMPARE(g.pointsPerTick, 2);
    const int gx = int(1 * g.hSpacing + plot.left() + 0.5);
    QCOMPARE(gx, 204);
    // Starts on the last plot row and runs through the axis row to the end of the tick, six rows
    // in all, each of which must be black.
    for (int y = plot.bottom(); y <= plot.bottom() + 5; ++y)
        QVERIFY(isBlack(img.pixel(gx, y)));
    int black = 0;
    for (int y = plot.top() + 1; y < plot.bottom(); ++y)
        black += isBlack(img.pixel(gx, y)) ? 1 : 0;
    // Of the 318 rows counted, between 51 and 269 must be black: fewer would mean a missing line,
    // more a solid one.
    QVERIFY2(black > 50 && black < plot.height() - 50, "dotted grid line");
    // Zero row dotted across the plot at baseY.
    const int baseY = chart.getBaseY();
    // The range is -1.1 to 1.1 over 320 pixels, so zero lies 1.1 units below the top: about 160
    // pixels under y 40, near y 200. The same truncation to int is repeated here because rounding
    // could give another row.
    QCOMPARE(baseY, int(40 + (320 / 2.2) * 1.1));
    // The line: every point 0.5 at its vertex.
    const int y = ChartMath::lineY(0.5, baseY, chart.getYScale());
    // Vertex 3 is at x 60 + 3 * 72 = 276. Checking the last vertex as well shows that the line
    // reaches point 9, at x 708.
    QCOMPARE(QColor(img.pixel(ChartMath::lineX(3, chart.getXStep(), plot.left()), y)), lineColor);
    QCOMPARE(QColor(img.pixel(ChartMath::lineX(9, chart.getXStep(), plot.left()), y)), lineColor);
    // Labels: time under the first tick and values left of the axis are painted.
    QVERIFY(countColor(img, Qt::black, QRect(plot.left() - 30, plot.bottom() + 7, 60, 15)) > 0);
    QVERIFY(countColor(img, Qt::black, QRect(0, baseY - 8, plot.left() - 8, 16)) > 0);
}

void TstDMMChart::emptyChartShowsAxesAndZeroRow()
{
    DMMChart chart;
    chart.resize(800, 400);
    const QImage img = chart.picture().toImage();
    QVERIFY(!chart.hasData());
    // With no values the range falls back to -1.1 to 1.1 and is not empty, so the scale has no
    // division by zero and the zero row sits in the middle.
    QCOMPARE(chart.getYMin(), -1.1);
    QCOMPARE(chart.getYMax(), 1.1);
    const int baseY = chart.getBaseY();
    QVERIFY(std::abs(baseY - 200) <= 1);                                 // mid-height
    QVERIFY(isBlack(img.pixel(chart.getPlotRect().left() - 3, baseY)));  // tick
    // The row is dotted, so only a share of its 719 pixels is black; a few stray black pixels from
    // a crossing line would not reach 100.
    QVERIFY(countColor(img, Qt::black, QRect(61, baseY, 719, 1)) > 100); // dotted row
    QCOMPARE(countColor(img, lineColor, img.rect()), 0);
    QCOMPARE(chart.getGrid().vLines, 0);
}

void TstDMMChart::singlePointSpansTheWidth()
{
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, {0.25});
    const QImage img = chart.picture().toImage();
    // The step is the width divided by the number of points shown, so a single point takes all 720
    // pixels and still yields just one vertex, at the left edge.
    QCOMPARE(chart.getXStep(), 720.0);
    QCOMPARE(chart.getGrid().vLines, 1);
    const ChartLine *line = chart.getLines().first();
    QCOMPARE(line->pixelCount(), 1);
    QCOMPARE(line->polyline(60, chart.getBaseY()).size(), 1);
    // Its time label is under the left edge.
    QVERIFY(countColor(img, Qt::black, QRect(30, 360 + 7, 60, 15)) > 0);
}

void TstDMMChart::decimatedLineMatchesFullLine_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("first");
    QTest::addRow("random walk, 200k on 720") << "walk" << 200000 << 720 << 0;
    // About 135 points fall on each of the 37 columns, so a column's vertices have to stand for
    // many values.
    QTest::addRow("random walk, 5k on 37") << "walk" << 5000 << 37 << 0;
    QTest::addRow("spikes") << "spikes" << 100000 << 720 << 0;
    QTest::addRow("noise") << "noise" << 30000 << 500 << 0;
    // Shows points 12345 to 49999, so the columns must be counted from the first shown point and
    // not from point 0.
    QTest::addRow("sine, zoomed run") << "sine" << 50000 << 720 << 12345;
    QTest::addRow("constant") << "constant" << 10000 << 720 << 0;
    QTest::addRow("steps") << "steps" << 7777 << 333 << 0;
    // With fewer points than pixels there is nothing to thin out, and the two polylines must still
    // draw alike.
    QTest::addRow("fewer points than pixels") << "walk" << 300 << 720 << 0;
    // One point more than there are pixels, the smallest surplus, where nearly all columns hold a
    // single point.
    QTest::addRow("just above the width") << "noise" << 721 << 720 << 0;
}

void TstDMMChart::decimatedLineMatchesFullLine()
{
    QFETCH(QString, shape);
    QFETCH(int, count);
    QFETCH(int, width);
    QFETCH(int, first);
    Shape values{shape};
    ChartLine line(nullptr);
    for (int i = 0; i < count; ++i) {
        auto *p = new ChartPoint;
        p->value = values.next();
        line.append(p);
    }
    const QString fault = compareDecimated(line, first, count - 1, width);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TstDMMChart::decimatedLineStaysExactAcrossRepaints_data()
{
    // What happens between repaints, each step followed by a repaint that is compared with
    // every point: "append N" (the whole run shown), "pan D" (the shown run moved by D
    // points), "run F L" (points F..L shown), "width W".
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("steps");
    QTest::addRow("append after a paint, walk")
        << "walk" << 200000 << "append 1; append 1; append 3; append 17; append 400; append 9000";
    QTest::addRow("append after a paint, spikes")
        << "spikes" << 100000 << "append 1; append 2; append 1; append 50; append 5000";
    QTest::addRow("append after a paint, noise, few per column")
        << "noise" << 3000 << "append 1; append 1; append 7; append 2000";
    QTest::addRow("pan after a paint, walk")
        << "walk" << 200000
        << "run 50000 150000; pan 1; pan 3; pan -2; pan 40; pan -700; pan 30000";
    QTest::addRow("pan after a paint, spikes")
        << "spikes" << 100000 << "run 1000 60000; pan 1; pan 5; pan -9; pan 100; pan 20000";
    QTest::addRow("zoom and resize after a paint")
        << "sine" << 50000 << "run 100 40000; run 120 39000; width 500; width 733; run 0 49999";
    QTest::addRow("append while zoomed, then the whole run")
        << "noise" << 30000 << "run 200 20000; append 3; append 1000; run 0 -1; append 1";
}

// Uses one ChartLine for the whole row, so whatever it keeps from an earlier layout is still there
// when the run, the width or the data change. A fresh line per step would not test that.
void TstDMMChart::decimatedLineStaysExactAcrossRepaints()
{
    QFETCH(QString, shape);
    QFETCH(int, count);
    QFETCH(QString, steps);
    Shape values{shape};
    ChartLine line(nullptr);
    auto append = [&](int n) {
        for (int i = 0; i < n; ++i) {
            auto *p = new ChartPoint;
            p->value = values.next();
            line.append(p);
        }
    };
    append(count);
    int first = 0;
    int last = count - 1;
    // True while the shown run follows the newest point. A run with fixed ends switches it off, so
    // later appends leave last alone; "run 0 -1" switches it on again.
    bool whole = true;
    int width = 720;
    QString fault = compareDecimated(line, first, last, width);
    QVERIFY2(fault.isEmpty(), qPrintable("first paint: " + fault));
    for (const QString &step : steps.split("; ")) {
        const QStringList w = step.split(' ');
        if (w[0] == "append") {
            append(w[1].toInt());
            if (whole)
                last = line.count() - 1;
        } else if (w[0] == "pan") {
            first += w[1].toInt();
            last += w[1].toInt();
        } else if (w[0] == "run") {
            first = w[1].toInt();
            // A negative end means the newest point: with 30000 points and 1003 appended, "run 0
            // -1" shows 0 to 31002, and the next append moves the end to 31003.
            last = w[2].toInt() < 0 ? line.count() - 1 : w[2].toInt();
            whole = w[2].toInt() < 0;
        } else if (w[0] == "width") {
            width = w[1].toInt();
        }
        // Guards the test data itself: a pan that leaves the stored points is reported by its
        // step, before the line is asked for points it does not have.
        QVERIFY2(first >= 0 && last < line.count(), qPrintable(step));
        fault = compareDecimated(line, first, last, width);
        QVERIFY2(fault.isEmpty(), qPrintable(step + ": " + fault));
    }
}

void TstDMMChart::extremesOfRunsMatchAScan()
{
    QRandomGenerator rng(7);
    ChartLine line(nullptr);
    QVector<double> values;
    for (int i = 0; i < 70000; ++i) {
        values.append(rng.generateDouble() * 10 - 4);
        auto *p = new ChartPoint;
        p->value = values.last();
        line.append(p);
    }
    for (int round = 0; round < 200; ++round) {
        int a = rng.bounded(values.size());
        int b = rng.bounded(values.size());
        if (a > b)
            std::swap(a, b);
        // The scan starts from zero, so zero belongs to the extremes of each run: values 2 to 5
        // give 0 and 5, not 2 and 5. This keeps the zero row inside the chart's range.
        double lo = 0;
        double hi = 0;
        for (int i = a; i <= b; ++i) {
            lo = std::min(lo, values[i]);
            hi = std::max(hi, values[i]);
        }
        // The start values are the wrong way round on purpose: if extremes() left one unset, 1 or
        // -1 would show up as a mismatch.
        double mn = 1;
        double mx = -1;
        line.extremes(a, b, &mn, &mx);
        QCOMPARE(mn, lo);
        QCOMPARE(mx, hi);
    }
}

void TstDMMChart::zoomBands_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("zoomed");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // 10 points on 720 px: pixels every 72 px from the plot's left edge (60).
    QTest::addRow("down-right band")
        << QPoint(60 + 100, 60) << QPoint(60 + 300, 200) << true << 2 << 4;
    // Offsets 100 to 150 hold only point 2, at 144. A single point is not enough to zoom, so the
    // whole run stays shown.
    QTest::addRow("band over one point")
        << QPoint(60 + 100, 60) << QPoint(60 + 150, 200) << false << 0 << 9;
    QTest::addRow("up-left band") << QPoint(60 + 300, 200) << QPoint(60 + 100, 60) << false << 0
                                  << 9;
    QTest::addRow("click") << QPoint(200, 100) << QPoint(200, 100) << false << 0 << 9;
    // Offset 500 lies just before point 7 at 504, and the far end is cut back to the plot, so the
    // run ends at the last point, 9.
    QTest::addRow("band beyond the plot is clamped")
        << QPoint(60 + 500, 50) << QPoint(2000, 2000) << true << 7 << 9;
}

void TstDMMChart::zoomBands()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, QVector<double>(10, 0.5));
    chart.picture();
    send(chart, QEvent::MouseButtonPress, from);
    QVERIFY(chart.isSelecting());
    send(chart, QEvent::MouseMove, to, Qt::NoButton);
    const QImage band = chart.picture().toImage();
    send(chart, QEvent::MouseButtonRelease, to);
    QVERIFY(!chart.isSelecting());
    // Looks at nine pixels of the edge on the row where the drag began, two pixels in from the
    // corner. One black pixel is enough, as the outline is dotted; a click has no width and so no
    // outline to find.
    if (from != to) // the dotted band outline was drawn while dragging
        QVERIFY(countColor(band, Qt::black, QRect(std::min(from.x(), to.x()) + 2, from.y(), 9, 1))
                > 0);
    chart.picture();
    QTEST(chart.isZoomed(), "zoomed");
    QTEST(chart.shownFirstIndex(), "first");
    QTEST(chart.shownLastIndex(), "last");
}

void TstDMMChart::pointsAddedWhileZoomedDoNotMoveTheView()
{
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, QVector<double>(10, 0.5));
    chart.picture();
    drag(chart, QPoint(160, 60), QPoint(360, 200));
    chart.picture();
    QVERIFY(chart.isZoomed());
    QCOMPARE(chart.shownLastIndex(), 4);
    // The new points are 100, far above the old 0.5, so the vertical range would give them away if
    // the zoomed view took them in.
    for (int i = 0; i < 5; ++i)
        chart.addPoint(makePoint(100, 10 + i));
    chart.picture();
    QCOMPARE(chart.shownFirstIndex(), 2);
    QCOMPARE(chart.shownLastIndex(), 4);
    QCOMPARE(chart.getYMax(), 1.1); // the new large values are not shown
    // A click returns to following: everything is shown.
    send(chart, QEvent::MouseButtonPress, QPoint(200, 100));
    send(chart, QEvent::MouseButtonRelease, QPoint(200, 100));
    chart.picture();
    QVERIFY(!chart.isZoomed());
    QCOMPARE(chart.shownFirstIndex(), 0);
    QCOMPARE(chart.shownLastIndex(), 14);
    // The range has a tenth of headroom over the largest value: 100 gives 110, just as the limit
    // of 1.1 above belongs to 1.
    QCOMPARE(chart.getYMax(), 110.0);
}

void TstDMMChart::aSecondBandNarrowsTheZoomedRun()
{
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, QVector<double>(10, 0.5));
    chart.picture();
    drag(chart, QPoint(160, 60), QPoint(360, 200)); // points 2..4
    chart.picture();
    QCOMPARE(chart.shownFirstIndex(), 2);
    QCOMPARE(chart.shownLastIndex(), 4);
    // Three points on 720 px sit at 0, 240 and 480: a band from 200 to the right edge
    // covers the last two of the run.
    drag(chart, QPoint(60 + 200, 60), QPoint(790, 200));
    chart.picture();
    QVERIFY(chart.isZoomed());
    QCOMPARE(chart.shownFirstIndex(), 3);
    QCOMPARE(chart.shownLastIndex(), 4);
}

void TstDMMChart::clearDuringZoomEndsIt()
{
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, QVector<double>(100, 0.5));
    chart.picture();
    drag(chart, QPoint(400, 60), QPoint(700, 200));
    chart.picture();
    QVERIFY(chart.isZoomed());
    // Ensures that the zoomed run starts beyond the three points added after clear(): the band
    // begins at offset 340 and points are 7.2 apart, so the first one is 48. A start index kept by
    // mistake would point past the new data.
    QVERIFY(chart.shownFirstIndex() > 10);
    chart.clear();
    fill(chart, {1, 2, 3});
    const QImage img = chart.picture().toImage(); // must not read the deleted points
    QVERIFY(!chart.isZoomed());
    QCOMPARE(chart.shownFirstIndex(), 0);
    QCOMPARE(chart.shownLastIndex(), 2);
    QVERIFY(countColor(img, lineColor, img.rect()) > 0);
}

// A press on an empty chart starts no selection, and the release and hover that follow must cope
// with having neither a band nor a nearest point; -1 stands for no reading.
void TstDMMChart::pressWithoutDataDoesNothing()
{
    DMMChart chart;
    chart.resize(800, 400);
    send(chart, QEvent::MouseButtonPress, QPoint(200, 100));
    QVERIFY(!chart.isSelecting());
    send(chart, QEvent::MouseButtonRelease, QPoint(200, 100));
    send(chart, QEvent::MouseMove, QPoint(300, 100), Qt::NoButton);
    QCOMPARE(chart.getIndicatorIndex(), -1);
    QVERIFY(!chart.isIndicatorVisible());
}

void TstDMMChart::readoutBesideTheIndicatorLine_data()
{
    QTest::addColumn<int>("pointerX");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("rightOfLine");
    // 10 points on 720 px: pixels every 72 px from the plot's left edge (60).
    QTest::addRow("middle: right of the line") << 60 + 3 * 72 + 10 << 3 << true;
    // Offset 730 lies beyond the last point, at 648, and still selects it. Its line is at x 708,
    // with only 92 pixels to the widget's edge, so the readout has to go to the left.
    QTest::addRow("near the right edge: left of the line") << 790 << 9 << false;
}

void TstDMMChart::readoutBesideTheIndicatorLine()
{
    QFETCH(int, pointerX);
    QFETCH(int, index);
    QFETCH(bool, rightOfLine);
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, QVector<double>(10, 0.5));
    chart.picture();
    send(chart, QEvent::MouseMove, QPoint(pointerX, 150), Qt::NoButton);
    QCOMPARE(chart.getIndicatorIndex(), index);
    QVERIFY(chart.isIndicatorVisible());
    const QImage img = chart.picture().toImage();
    const int x = 60 + index * 72;
    // Row 100 is above the data line, which runs near y 127 for 0.5, so the pixel belongs to the
    // indicator alone.
    QCOMPARE(QColor(img.pixel(x, 100)), indicatorColor);
    // The readout stands above the plot area on one side of the line only.
    const int right = countColor(img, indicatorColor, QRect(x + 1, 0, 800 - x - 1, 40));
    const int left = countColor(img, indicatorColor, QRect(0, 0, x - 1, 40));
    QCOMPARE(right > 0, rightOfLine);
    QCOMPARE(left > 0, !rightOfLine);
}

void TstDMMChart::readoutHidesOnTimeoutAndOnPress()
{
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, QVector<double>(10, 0.5));
    chart.picture();
    send(chart, QEvent::MouseMove, QPoint(60 + 3 * 72, 150), Qt::NoButton);
    QVERIFY(chart.isIndicatorVisible());
    QVERIFY(chart.getIndicatorTimer().isActive());
    QCOMPARE(chart.getIndicatorTimer().interval(), 3000);
    QVERIFY(chart.getIndicatorTimer().isSingleShot());

    // The readout hides once the timer expires.
    QSignalSpy expired(&chart.getIndicatorTimer(), &QTimer::timeout);
    // Waits for the real timer inside an event loop; the 5 seconds leave slack over the 3 second
    // interval, so this test takes at least a few seconds.
    QVERIFY(expired.wait(5000));
    QVERIFY(!chart.isIndicatorVisible());
    QImage img = chart.picture().toImage();
    QCOMPARE(countColor(img, indicatorColor, img.rect()), 0);

    // Moving onto another reading shows it again; a press hides it at once.
    send(chart, QEvent::MouseMove, QPoint(60 + 5 * 72, 150), Qt::NoButton);
    QCOMPARE(chart.getIndicatorIndex(), 5);
    img = chart.picture().toImage();
    QVERIFY(countColor(img, indicatorColor, img.rect()) > 0);
    send(chart, QEvent::MouseButtonPress, QPoint(300, 100));
    QVERIFY(!chart.isIndicatorVisible());
    QCOMPARE(chart.getIndicatorIndex(), -1);
    img = chart.picture().toImage();
    QCOMPARE(countColor(img, indicatorColor, img.rect()), 0);
}

void TstDMMChart::plotAreaWithoutSizeSkipsTheGrid()
{
    DMMChart chart;
    // With the margins of 60 + 20 across and 40 + 40 down, the plot area would be -30 by -30, a
    // size for which no grid step can fit.
    chart.resize(50, 50); // narrower and lower than the margins
    fill(chart, {1, 2, 3});
    const QPixmap pic = chart.picture(); // returns: no endless step search
    QCOMPARE(pic.size(), QSize(50, 50));
    QCOMPARE(chart.getGrid().vLines, 0);
    QCOMPARE(chart.getGrid().rowsAbove, 0);
}

void TstDMMChart::saveImage()
{
    QTemporaryDir dir;
    DMMChart chart;
    chart.resize(640, 300);
    fill(chart, {0.1, 0.4, 0.2});
    const QString png = dir.filePath("chart.png");
    QVERIFY(chart.saveImage(png));
    const QImage saved(png);
    QCOMPARE(saved.size(), QSize(640, 300));
    QVERIFY(countColor(saved, lineColor, saved.rect()) > 0);
    // An unknown file suffix and a folder that does not exist must both be reported by the return
    // value; the folder is not created on the way.
    QVERIFY(!chart.saveImage(dir.filePath("chart.nosuchformat")));
    QVERIFY(!chart.saveImage(dir.filePath("missing/dir/chart.png")));
}

void TstDMMChart::drawnTextsAtFontsAndSizes_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("zoomed");
    QTest::addColumn<QStringList>("timeLabels");
    QTest::addColumn<QString>("readout"); // with the pointer on the second shown point
    // Ten points -0.45 ... +0.45, one a second from 10:00:00, on a -1.1 ... 1.1 axis whose
    // grid step is 0.3: the labels read the same at every font.
    const QStringList all{"10:00:00", "10:00:02", "10:00:04", "10:00:06", "10:00:08"};
    // Zooming to points 2 to 5 leaves four points, few enough for a label at each second instead
    // of every other one.
    const QStringList zoomedRun{"10:00:02", "10:00:03", "10:00:04", "10:00:05"};
    // Time labels wider than 80 px keep their width apart: every third point on a narrow chart.
    const QStringList wideLabels{"10:00:00", "10:00:03", "10:00:06"};
    // The second shown point is index 1 in the whole run, (1 - 4.5) / 10 = -0.35, and index 3 in
    // the zoomed run, -0.15.
    const QString first("[10:00:01] DCV -0.35 V\r\n");
    const QString zoomedFirst("[10:00:03] DCV -0.15 V\r\n");
    struct Font
    {
        const char *family;
        int pixels;
    };
    for (const Font &f : {Font{"DejaVu Sans", 12}, Font{"DejaVu Sans", 16}, Font{"DejaVu Sans", 20},
                          Font{"DejaVu Serif", 15}, Font{"DejaVu Sans Mono", 13},
                          Font{"WenQuanYi Micro Hei", 14}}) {
        // Each font is tried at both sizes, zoomed and not, which makes 24 rows whose names tell
        // the failing combination.
        for (const QSize &size : {QSize(800, 400), QSize(560, 360)}) {
            for (bool zoomed : {false, true}) {
                QTest::addRow("%s %dpx %dx%d%s", f.family, f.pixels, size.width(), size.height(),
                              zoomed ? " zoomed" : "")
                    << f.family << f.pixels << size << zoomed
                    << (zoomed                                  ? zoomedRun
                        : f.pixels == 20 && size.width() == 560 ? wideLabels
                                                                : all)
                    << (zoomed ? zoomedFirst : first);
            }
        }
    }
}

// What the chart says, at fonts of a Linux desktop: each value label in full, positive above
// zero and negative below, zero once, the time labels and readout of the shown run, and no
// text cut at the widget's edge or drawn over another.
void TstDMMChart::drawnTextsAtFontsAndSizes()
{
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(QSize, size);
    QFETCH(bool, zoomed);
    QFETCH(QStringList, timeLabels);
    QFETCH(QString, readout);
    DMMChart chart;
    QFont font(family);
    font.setPixelSize(pixelSize);
    chart.setFont(font);
    chart.resize(size);
    chart.setDecimals(5);
    chart.setCaption("DCV", "V");
    for (int i = 0; i < 10; ++i) {
        ChartPoint *p = makePoint((i - 4.5) / 10, i);
        p->text = QString::number((i - 4.5) / 10) + " V";
        chart.addPoint(p, 0);
    }
    chart.picture();
    if (zoomed) {
        // A band from the third shown point to just before the seventh: points 2 to 5.
        const ChartLine *line = chart.getLines().first();
        const QRect plot = chart.getPlotRect();
        // pixelX() is relative to the plot, so the plot's left edge is added. Ending one pixel
        // before point 6 keeps that point out of the band whatever the width of the margin.
        drag(chart, QPoint(plot.left() + line->pixelX(2), plot.top() + 5),
             QPoint(plot.left() + line->pixelX(6) - 1, plot.bottom() - 5));
        chart.picture();
        QVERIFY(chart.isZoomed());
        QCOMPARE(chart.shownFirstIndex(), 2);
        QCOMPARE(chart.shownLastIndex(), 5);
    }
    // Plot and line are read after the optional zoom, because pixelX(1) now refers to the second
    // point of the shown run: point 3 when zoomed, point 1 otherwise.
    const QRect plot = chart.getPlotRect();
    const ChartLine *line = chart.getLines().first();
    send(chart, QEvent::MouseMove, QPoint(plot.left() + line->pixelX(1), plot.center().y()),
         Qt::NoButton);
    const QVector<DrawnText> texts = chart.drawnTexts();
    const QString all = describe(texts);

    // Five decimals come from setDecimals(5). Zero is listed once and without a sign, and rows at
    // 0.3, 0.6 and 0.9 on each side fit within 1.1.
    QCOMPARE(valueLabelsTopDown(texts), (QStringList{"0.90000", "0.60000", "0.30000", "0.00000",
                                                     "-0.30000", "-0.60000", "-0.90000"}));
    QCOMPARE(textsOf(texts, DrawnText::TimeLabel), timeLabels);
    QCOMPARE(textsOf(texts, DrawnText::Readout), QStringList{readout});
    QCOMPARE(textsOf(texts, DrawnText::Caption), QStringList{"Function: DCV   Unit: V"});

    const QFontMetrics fm(font);
    for (const DrawnText &t : texts) {
        QVERIFY2(chart.rect().contains(t.rect), qPrintable(all));
        // Measured with the same font that the chart was given: a rectangle narrower than the
        // text's advance would mean a clipped label.
        QVERIFY2(t.rect.width() >= fm.horizontalAdvance(t.text), qPrintable(all));
        if (t.kind == DrawnText::ValueLabel) // beside its tick, clear of the axis
            QVERIFY2(t.rect.right() < plot.left() - 5, qPrintable(all));
        if (t.kind == DrawnText::Caption || t.kind == DrawnText::Readout)
            QVERIFY2(!t.rect.intersects(plot), qPrintable(all)); // never over the data
    }
    // Compares each pair once, so a label drawn twice in the same place fails here too.
    for (int i = 0; i < texts.size(); ++i)
        for (int j = i + 1; j < texts.size(); ++j)
            QVERIFY2(!texts[i].rect.intersects(texts[j].rect), qPrintable(all));
}

void TstDMMChart::readoutStaysOnASmallMoveOverTheSameReading()
{
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, QVector<double>(10, 0.5));
    chart.picture();
    const int x = chart.getPlotRect().left() + 3 * 72;
    send(chart, QEvent::MouseMove, QPoint(x, 150), Qt::NoButton);
    QCOMPARE(textsOf(chart.drawnTexts(), DrawnText::Readout).size(), 1);
    // A few pixels on, still nearest to the same reading; then anything that repaints.
    send(chart, QEvent::MouseMove, QPoint(x + 3, 152), Qt::NoButton);
    chart.update();
    QCOMPARE(chart.getIndicatorIndex(), 3);
    QVERIFY(chart.isIndicatorVisible());
    QVERIFY(chart.getIndicatorTimer().isActive());
    QCOMPARE(textsOf(chart.drawnTexts(), DrawnText::Readout),
             QStringList{"[10:00:03] DCV 0.5 V\r\n"});
}

void TstDMMChart::captionInBothLanguages()
{
    DMMChart chart;
    chart.resize(640, 300);
    fill(chart, {0.1, 0.4});
    // Without a caption set, no empty caption text may be listed.
    QCOMPARE(textsOf(chart.drawnTexts(), DrawnText::Caption), QStringList());
    chart.setCaption("DCV", "mV");
    QCOMPARE(textsOf(chart.drawnTexts(), DrawnText::Caption),
             QStringList{"Function: DCV   Unit: mV"});
    chart.setCaption("Temp TC", QString(QChar(0x2103)));
    QCOMPARE(chart.caption(), QString::fromUtf8("Function: Temp TC   Unit: ℃"));

    // Switching the language retranslates the caption in place.
    chart.setCaption("DCV", "mV");
    chart.picture();
    ChineseCatalogue cn;
    QVERIFY2(cn.isInstalled(), qPrintable(cn.error()));
    QCoreApplication::sendPostedEvents(); // the language change reaches the widgets
    const QStringList chinese = textsOf(chart.drawnTexts(), DrawnText::Caption);
    // The Chinese text is stored and the catalogue removed before the comparison, because QCOMPARE
    // leaves the function on failure and would skip the removal.
    cn.remove();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(chinese, QStringList{QString::fromUtf8("功能：DCV   单位：mV")});

    // No active set: no caption.
    chart.setCaption(QString(), QString());
    QCOMPARE(textsOf(chart.drawnTexts(), DrawnText::Caption), QStringList());
}

QTEST_MAIN(TstDMMChart)
#include "tst_dmmchart.moc"
