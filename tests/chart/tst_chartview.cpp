/*
 * Drives a DMMChart as a user would and checks what it draws: synthetic mouse and wheel events,
 * context menu entries and direct calls change the view, then the outcome is read back. Results
 * come from the rendered picture's pixels, from the list of drawn texts with their rectangles,
 * from the shown index range and from signals. The helpers at the top build readings at fixed
 * times, send events and redraw the line alone as a reference picture. Each test fills its own
 * chart, so no state passes from one test to the next. Rendering with picture() usually comes
 * before positions are read or events are sent, because the tests compute pointer positions from
 * the plot area and line of a finished picture.
 */
#include "ChartLine.h"
#include "DMMChart.h"
#include "PolylineRaster.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <tuple>

namespace {
// Tests find the line by exact comparison with this colour, so it has to equal the colour the
// chart gives its first line.
const QColor lineColor(250, 150, 0);
// Expected texts are spelled out from this start: a reading 1000 ms later reads 10:00:01.000, and
// the labels over midnight begin with 03-01.
const QDateTime t0(QDate(2026, 3, 1), QTime(10, 0, 0));

// The unit carries its own leading space, since it is appended directly to the number: 1.2 becomes
// "1.2000 V".
ChartPoint point(double value, qint64 ms, const QString &unit = " V")
{
    ChartPoint p;
    p.value = value;
    p.time = t0.addMSecs(ms);
    p.text = QString::number(value, 'f', 4) + unit;
    p.tag = QStringLiteral("DCV");
    return p;
}

// Delivers the event synchronously, so its effect can be checked on the next line. A move sent
// with Qt::NoButton reports no held button, so a drag has to be remembered by the chart from the
// press on.
void mouse(QWidget &w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
           Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // The held buttons differ from the button that caused the event: a release reports none held
    // any more, while a press reports its own button.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || button == Qt::NoButton
                                         ? Qt::NoButton
                                         : Qt::MouseButtons(button);
    QMouseEvent e(type, pos, w.mapToGlobal(pos), button, buttons, mods);
    QApplication::sendEvent(&w, &e);
}

// Positive notches zoom in and negative ones zoom out in these tests. One notch is an angle delta
// of 120, the usual step of a mouse wheel.
void wheel(QWidget &w, QPoint pos, int notches, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // The pixel delta stays empty, as with a plain wheel, so only the angle delta tells how far it
    // turned.
    QWheelEvent e(pos, w.mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &e);
}

// Reading i lies i * msStep after t0, so with 500 ms reading 7 is at 10:00:03.500.
void fill(DMMChart &chart, const QVector<double> &values, int msStep = 1000)
{
    QVector<ChartPoint> points;
    for (int i = 0; i < values.size(); ++i)
        points.append(point(values[i], qint64(i) * msStep));
    // One call hands over the whole batch; tests that need a reading to arrive later use addPoint
    // instead.
    chart.addPoints(points);
}

// Keeps the order in which the chart reports its texts, so comparing with a list checks the order
// and any repetition as well.
QStringList textsOf(const QVector<DrawnText> &texts, DrawnText::Kind kind)
{
    QStringList out;
    for (const DrawnText &t : texts)
        if (t.kind == kind)
            out << t.text;
    return out;
}

// Value labels from the top of the chart down.
QStringList valueLabelsTopDown(const QVector<DrawnText> &texts)
{
    QVector<DrawnText> labels;
    for (const DrawnText &t : texts)
        if (t.kind == DrawnText::ValueLabel)
            labels << t;
    // Rows count downwards, so the smallest y is the topmost label. The stable sort leaves labels
    // on the same row in their reported order.
    std::stable_sort(labels.begin(), labels.end(), [](const DrawnText &a, const DrawnText &b) {
        return a.rect.center().y() < b.rect.center().y();
    });
    QStringList out;
    for (const DrawnText &t : labels)
        out << t.text;
    return out;
}

// Rows of the plot area that hold the line's colour.
QPair<int, int> lineRows(DMMChart &chart)
{
    const QImage img = chart.picture().toImage();
    // Both stay -1 when no pixel has the line's colour, so a caller gets {-1, -1} for a picture
    // without a line.
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (QColor(img.pixel(x, y)) == lineColor) {
                if (top < 0)
                    top = y;
                bottom = y;
                // One hit settles a row. The break leaves only the loop over x, and the search
                // goes on with the next row.
                break;
            }
    return {top, bottom};
}

// Looks through the menu's direct entries for the exact text, not into submenus, and gives null
// when nothing matches.
QAction *menuAction(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// The pixel row of a value, as the chart's value axis places it.
std::function<int(double)> rowOf(const DMMChart &chart)
{
    // The returned function holds references and computes when it is called, so the chart has to
    // outlive it.
    const ValueAxis &axis = chart.getValueAxis();
    return [&chart, &axis](double v) {
        // The classic axis has no row mapping of its own here: its rows follow from the chart's
        // base row and scale. Fitted, manual and logarithmic axes place the value themselves.
        return axis.isClassic() ? ChartMath::lineY(v, chart.getBaseY(), chart.getYScale())
                                : axis.rowOf(v);
    };
}

// The chart's first line alone on white, every point or decimated, drawn as the chart draws it.
QImage linePicture(const DMMChart &chart, bool decimated, const QRect &clip)
{
    // A 32-bit format keeps colours unrounded, so pixels can be compared with lineColor.rgba()
    // directly.
    QImage img(chart.size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    PolylineRaster::draw(
        img,
        chart.getLines().first()->polyline(chart.getPlotRect().left(), rowOf(chart), decimated),
        lineColor.rgba(), clip);
    return img;
}

// Every point's polyline and the decimated one, drawn as the chart draws them.
void compareWithEveryPoint(DMMChart &chart)
{
    // Rendering first makes the plot area and the line's spacing those of the current view. The
    // checks below return only from this helper when they fail, so callers have it as their last
    // step.
    chart.picture();
    const QRect plot = chart.getPlotRect();
    const QImage full = linePicture(chart, false, plot);
    const QImage decimated = linePicture(chart, true, plot);
    // Decimation may keep at most four vertices per pixel column, however many readings there are:
    // a plot 600 px wide allows 4 * 601 = 2404, even for 120000 readings.
    QVERIFY(chart.getLines().first()->polyline(plot.left(), rowOf(chart), true).size()
            <= 4 * (plot.width() + 1));
    // Equality is required pixel for pixel, so a single lost peak fails the test.
    QVERIFY(full == decimated);
    // Two blank pictures would be equal too; counting the line's pixels rules that out.
    int lit = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            lit += full.pixel(x, y) == lineColor.rgba();
    QVERIFY(lit > 0);
}
} // namespace

// What the chart shows once the user changes the view: fitted, set and logarithmic value axes,
// pan, wheel zoom, following the newest reading, cursors and their readouts.
class TstChartView : public QObject
{
    Q_OBJECT
private slots:
    void fitShowsADriftAcrossThePlot();
    void manualRangeCutsTheLineAtThePlotArea();
    // Qt Test runs a slot ending in _data first and then the slot of the same name once for each
    // row, where QFETCH reads the columns by name. Both names and the column types therefore have
    // to match.
    void logAxisLabelsDecades_data();
    void logAxisLabelsDecades();
    void logAxisRefusedForValuesAtOrBelowZero();
    void logAxisTurnsOffWhenAReadingAtZeroArrives();
    void decimatedDrawingStaysExact_data();
    void decimatedDrawingStaysExact();
    void wheelZoomKeepsThePointUnderThePointer();
    void panByDragging_data();
    void panByDragging();
    void followNewestKeepsTheRunOnTheNewest();
    void cursorsShowReadoutsAndDifference();
    void cursorSpanFollowsPlacingDraggingAndRemoving();
    void valueRangeFromTheDialog_data();
    void valueRangeFromTheDialog();
    void timeLabelsNeverRepeat_data();
    void timeLabelsNeverRepeat();
    void limitBandMarksTheChart_data();
    void limitBandMarksTheChart();
    void limitsFromTheContextMenu();
};

void TstChartView::fitShowsADriftAcrossThePlot()
{
    // A 4.7 MΩ resistor drifting by 200 Ω.
    DMMChart chart;
    chart.resize(800, 400);
    QVector<double> values;
    for (int i = 0; i < 200; ++i)
        values << 4700000 + i;
    fill(chart, values);
    const auto classic = lineRows(chart);
    // The chart starts on its classic axis, where a drift of 199 in 4.7 million covers no more
    // than two neighbouring rows.
    QVERIFY(classic.second - classic.first <= 1); // squeezed into a strip
    chart.fit();
    const QRect plot = chart.getPlotRect();
    const auto fitted = lineRows(chart);
    // The highest reading has to land in the top tenth of the plot and the lowest in the bottom
    // tenth; with a plot 350 rows high that leaves 35 rows of margin at either end.
    QVERIFY2(fitted.first <= plot.top() + plot.height() / 10,
             qPrintable(QString::number(fitted.first)));
    QVERIFY(fitted.second >= plot.bottom() - plot.height() / 10);
    QStringList labels = valueLabelsTopDown(chart.drawnTexts());
    // The labels are 50 Ω apart, which takes five decimals in megaohms. The top one, 4700200, is
    // just above the highest reading, 4700199, so the fitted range reaches a little past the data.
    QCOMPARE(labels.join(' '), QStringLiteral("4.70020M 4.70015M 4.70010M 4.70005M 4.70000M"));
    // removeDuplicates() returns how many entries it dropped; with too few decimals neighbouring
    // labels would read the same and be counted here.
    QCOMPARE(labels.removeDuplicates(), 0);
}

void TstChartView::manualRangeCutsTheLineAtThePlotArea()
{
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, {0, 2, 0, 2, 0.5});
    // The readings run from 0 to 2, so the line leaves this range at both ends. The labels stand
    // at multiples of 0.1, which is why 0.25 and 1.25 themselves get none.
    chart.setValueRange(0.25, 1.25);
    QCOMPARE(valueLabelsTopDown(chart.drawnTexts()).join(' '),
             QStringLiteral("1.2 1.1 1.0 0.9 0.8 0.7 0.6 0.5 0.4 0.3"));
    const QRect plot = chart.getPlotRect();
    const auto rows = lineRows(chart);
    QVERIFY(rows.first >= plot.top());
    QVERIFY(rows.second <= plot.bottom());
    // The line crosses both limits of the range, so it has to reach exactly the first and the last
    // row of the plot. Together with the checks above this shows that it is cut there, not
    // squeezed or stopped short.
    QCOMPARE(rows.first, plot.top());
    QCOMPARE(rows.second, plot.bottom());
    // Fit goes back to the data.
    chart.fit();
    QCOMPARE(chart.getValueAxis().mode, ValueAxis::Mode::FitData);
    // 2.0 is the highest reading, which the manual range had cut off.
    QCOMPARE(valueLabelsTopDown(chart.drawnTexts()).first(), QStringLiteral("2.0"));
}

void TstChartView::logAxisLabelsDecades_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<QStringList>("labels");
    QTest::addRow("six decades") << QVector<double>{1, 10, 100, 1000, 1e4, 1e5}
                                 << QStringList{"100k", "10k", "1k", "100", "10", "1"};
    // From 0.002 to 0.015 there is only one power of ten, 0.01, so 2 and 5 times a power are
    // labelled as well. 0.02 would lie above the data.
    QTest::addRow("one decade, 2 and 5 between")
        << QVector<double>{2e-3, 3e-3, 0.015} << QStringList{"0.01", "0.005", "0.002"};
    // 1.5M to 20M is a little over one decade and is subdivided in the same way; 1M lies below the
    // lowest reading and has no label.
    QTest::addRow("megaohms") << QVector<double>{1.5e6, 3e6, 8e6, 2e7}
                              << QStringList{"20M", "10M", "5M", "2M"};
}

void TstChartView::logAxisLabelsDecades()
{
    QFETCH(QVector<double>, values);
    QFETCH(QStringList, labels);
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, values);
    QVERIFY(chart.setLogarithmic(true));
    // Fitting after the switch has to keep the axis logarithmic, or the decade labels below would
    // not appear.
    chart.fit();
    QCOMPARE(valueLabelsTopDown(chart.drawnTexts()).join(' '), labels.join(' '));
    // Equal ratios lie equal distances apart.
    const ValueAxis &axis = chart.getValueAxis();
    // One row of difference is allowed for rounding to whole pixels. In the megaohm case 1, 10 and
    // 100 lie far below the shown range, so the mapping is checked outside the plot too.
    QVERIFY(std::abs((axis.rowOf(1) - axis.rowOf(10)) - (axis.rowOf(10) - axis.rowOf(100))) <= 1);
    compareWithEveryPoint(chart);
}

void TstChartView::logAxisRefusedForValuesAtOrBelowZero()
{
    DMMChart chart;
    chart.resize(800, 400);
    // A single zero among positive readings is enough to refuse, since zero has no logarithm.
    fill(chart, {1, 2, 0, 3});
    QVERIFY(!chart.setLogarithmic(true));
    QVERIFY(!chart.isLogarithmic());
    // Through the menu, the refusal is said in a message box.
    QString said;
    // The message box blocks trigger() in its own event loop, so the answer has to be queued
    // beforehand; the timer fires inside that loop. If no box appears, the text stays empty and
    // the comparison fails.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box) {
            said = box->text();
            box->accept();
        }
    });
    // The caller owns the menu it gets back, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(chart.createContextMenu(QPoint(100, 100)));
    QAction *log = menuAction(menu.get(), "Logarithmic value axis");
    QVERIFY(log);
    log->trigger();
    QCOMPARE(said, QStringLiteral("The logarithmic value axis needs readings above zero: this "
                                  "data set holds a reading of zero or below."));
    // Triggering a checkable entry flips its mark before the handler runs, so a refusal also has
    // to take the mark back.
    QVERIFY(!log->isChecked());
    QVERIFY(!chart.isLogarithmic());
}

void TstChartView::logAxisTurnsOffWhenAReadingAtZeroArrives()
{
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, {1, 10, 100});
    QVERIFY(chart.setLogarithmic(true));
    // An arriving reading is not refused the way the switch was above: the axis gives way, and a
    // notice in the picture says why.
    chart.addPoint(new ChartPoint(point(-0.5, 4000)));
    QVERIFY(!chart.isLogarithmic());
    QCOMPARE(textsOf(chart.drawnTexts(), DrawnText::Notice),
             QStringList{"Logarithmic value axis off: a reading of zero or below arrived."});
}

void TstChartView::decimatedDrawingStaysExact_data()
{
    // The name picks a branch in the test. A name without a branch there runs on the classic axis,
    // as "panned and zoomed" does on purpose for its value axis.
    QTest::addColumn<QString>("view");
    QTest::addRow("fitted") << "fit";
    QTest::addRow("manual range cutting peaks") << "manual";
    QTest::addRow("logarithmic") << "log";
    QTest::addRow("panned and zoomed") << "panned and zoomed";
}

void TstChartView::decimatedDrawingStaysExact()
{
    QFETCH(QString, view);
    DMMChart chart;
    chart.resize(640, 360);
    // The fixed seed yields the same readings in each run, so a failure can be repeated.
    QRandomGenerator rng(11);
    QVector<double> values;
    double v = 50;
    for (int i = 0; i < 120000; ++i) {
        // A random walk with steps between -0.5 and 0.5, held at 0.01 or more so that the
        // logarithmic view is accepted.
        v = std::max(0.01, v + rng.generateDouble() - 0.5);
        // About one reading in 900 is tripled, some 130 in all. These one-reading peaks are what a
        // careless decimation would drop, with around 200 readings sharing each pixel column.
        values << (rng.bounded(900) == 0 ? v * 3 : v);
    }
    fill(chart, values, 10);
    if (view == "fit")
        chart.fit();
    else if (view == "manual")
        chart.setValueRange(40, 60);
    else if (view == "log")
        QVERIFY(chart.setLogarithmic(true));
    chart.picture();
    const QRect plot = chart.getPlotRect();
    if (view == "panned and zoomed") {
        // Three notches leave about 0.8 * 0.8 * 0.8 of the record, some 61000 readings, by the
        // ratio that wheelZoomKeepsThePointUnderThePointer() checks.
        wheel(chart, QPoint(plot.left() + 200, 100), 3);
        chart.picture();
        mouse(chart, QEvent::MouseButtonPress, QPoint(300, 100), Qt::MiddleButton);
        // Dragging left by 63 px brings later readings into view.
        mouse(chart, QEvent::MouseMove, QPoint(237, 100), Qt::NoButton);
        mouse(chart, QEvent::MouseButtonRelease, QPoint(237, 100), Qt::MiddleButton);
        QVERIFY(chart.isZoomed());
        // Both ends of the run have to be cut off, so the line is compared where it enters and
        // leaves in the middle of the record.
        QVERIFY(chart.shownFirstIndex() > 0);
        QVERIFY(chart.shownLastIndex() < values.size() - 1);
    }
    compareWithEveryPoint(chart);
}

void TstChartView::wheelZoomKeepsThePointUnderThePointer()
{
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, QVector<double>(1000, 1.0));
    chart.picture();
    const QRect plot = chart.getPlotRect();
    // A quarter of the width, not the middle: a zoom that held the centre instead of the pointer
    // would pass unnoticed at the centre.
    const int x = plot.left() + plot.width() / 4;
    const ChartLine *line = chart.getLines().first();
    // Renders first, then adds the nearest position within the shown run to the run's first index.
    // At the start this is about 0 + 250; with 640 points shown it is about 90 + 160, the same
    // reading.
    auto pointUnder = [&] {
        chart.picture();
        return chart.shownFirstIndex()
               + ChartMath::nearestIndex(line->pixelCount(), line->xStep, x - plot.left());
    };
    const int before = pointUnder();
    wheel(chart, QPoint(x, 200), 2);
    QVERIFY(chart.isZoomed());
    // Each notch keeps 80 % of the points: 1000, then 800, then 640.
    QCOMPARE(chart.shownLastIndex() - chart.shownFirstIndex() + 1, 640);
    QVERIFY(std::abs(pointUnder() - before) <= 1);
    wheel(chart, QPoint(x, 200), 1);
    // Each zoom rounds to whole readings, so one more reading of drift is allowed after the third
    // notch.
    QVERIFY(std::abs(pointUnder() - before) <= 2);
    // Out again, past the whole record: every point, following as before.
    wheel(chart, QPoint(x, 200), -5);
    // The run was at 512 points, and five notches out would make about 1562, more than the 1000
    // there are. The chart then shows everything and no longer counts as zoomed.
    QVERIFY(!chart.isZoomed());
    chart.picture();
    QCOMPARE(chart.shownLastIndex(), 999);
    // The value axis zooms with Ctrl around the pointer.
    chart.fit();
    chart.picture();
    // All readings are 1, so the fitted range has to have some height of its own for the zoom to
    // work on. Zooming it turns the axis to manual limits that still enclose 1.
    wheel(chart, QPoint(x, plot.center().y()), 1, Qt::ControlModifier);
    QCOMPARE(chart.getValueAxis().mode, ValueAxis::Mode::Manual);
    QVERIFY(chart.getValueAxis().manualMin < 1 && chart.getValueAxis().manualMax > 1);
}

void TstChartView::panByDragging_data()
{
    // Buttons and modifiers travel as int and are cast back to their Qt types in the test.
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("first");
    // 200 points over 720 px: 3.6 px each, 360 px are 100 points.
    QTest::addRow("middle button, back in time") << int(Qt::MiddleButton) << 0 << 400 << 360 << 300;
    // Dragging left moves forward in time: 360 px are 100 points, so the run starting at 400
    // starts at 500.
    QTest::addRow("Ctrl and left button, forward")
        << int(Qt::LeftButton) << int(Qt::ControlModifier) << 400 << -360 << 500;
    // 100 points back from 50 would be -50, so the run stops at 0.
    QTest::addRow("stops at the oldest") << int(Qt::MiddleButton) << 0 << 50 << 360 << 0;
    // 100 points on from 750 would be 850, but a run of 200 in 1000 readings can start at 800 at
    // the latest.
    QTest::addRow("stops at the newest") << int(Qt::MiddleButton) << 0 << 750 << -360 << 800;
}

void TstChartView::panByDragging()
{
    QFETCH(int, button);
    QFETCH(int, modifiers);
    QFETCH(int, start);
    QFETCH(int, dx);
    QFETCH(int, first);
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, QVector<double>(1000, 1.0));
    // Both indexes are inclusive, so this shows 200 points.
    chart.showRun(start, start + 199);
    chart.picture();
    const auto b = Qt::MouseButton(button);
    const auto m = Qt::KeyboardModifiers(modifiers);
    mouse(chart, QEvent::MouseButtonPress, QPoint(420, 200), b, m);
    mouse(chart, QEvent::MouseMove, QPoint(420 + dx, 200), Qt::NoButton, m);
    mouse(chart, QEvent::MouseButtonRelease, QPoint(420 + dx, 200), b, m);
    chart.picture();
    QCOMPARE(chart.shownFirstIndex(), first);
    // The run keeps its 200 points even where it is stopped at an end of the record.
    QCOMPARE(chart.shownLastIndex(), first + 199);
    // With Ctrl held, the left button has to pan and must not leave a selection open.
    QVERIFY(!chart.isSelecting());
}

void TstChartView::followNewestKeepsTheRunOnTheNewest()
{
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, QVector<double>(100, 1.0));
    chart.showRun(10, 29);
    chart.picture();
    chart.addPoint(new ChartPoint(point(2, 100000)));
    chart.picture();
    QCOMPARE(chart.shownLastIndex(), 29); // zoomed: the view stays
    chart.setFollowNewest(true);
    for (int i = 0; i < 5; ++i)
        chart.addPoint(new ChartPoint(point(2, 101000 + i * 1000)));
    chart.picture();
    // The record now ends at index 105. The run moves there with its 20 points kept, so it starts
    // at 86.
    QCOMPARE(chart.shownLastIndex(), 105);
    QCOMPARE(chart.shownFirstIndex(), 86);
    // From the menu too.
    std::unique_ptr<QMenu> menu(chart.createContextMenu(QPoint(100, 100)));
    QAction *follow = menuAction(menu.get(), "Follow newest");
    QVERIFY(follow && follow->isChecked());
    // The entry is a toggle and was checked, so triggering it ends following.
    follow->trigger();
    QVERIFY(!chart.isFollowingNewest());
}

void TstChartView::cursorsShowReadoutsAndDifference()
{
    DMMChart chart;
    chart.resize(800, 400);
    chart.setCaption("DCV", "V");
    chart.setDecimals(4);
    QVector<double> values;
    for (int i = 0; i < 10; ++i)
        values << 1 + i / 10.0;
    fill(chart, values, 500); // a reading every half second
    chart.picture();
    QVERIFY(textsOf(chart.drawnTexts(), DrawnText::CursorReadout).isEmpty());
    const ChartLine *line = chart.getLines().first();
    const QRect plot = chart.getPlotRect();
    // pixelX() counts from the plot's left edge, while events need widget coordinates.
    auto xOf = [&](int i) { return plot.left() + line->pixelX(i); };
    // Shift and a left click place a cursor on the reading under the pointer: the first click sets
    // A, the next one B. Reading 2 is 1000 ms after the start and has the value 1.2.
    mouse(chart, QEvent::MouseButtonPress, QPoint(xOf(2), 200), Qt::LeftButton, Qt::ShiftModifier);
    mouse(chart, QEvent::MouseButtonRelease, QPoint(xOf(2), 200), Qt::LeftButton,
          Qt::ShiftModifier);
    QCOMPARE(textsOf(chart.drawnTexts(), DrawnText::CursorReadout),
             QStringList{"A  10:00:01.000  1.2000 V"});
    mouse(chart, QEvent::MouseButtonPress, QPoint(xOf(7), 200), Qt::LeftButton, Qt::ShiftModifier);
    const QVector<DrawnText> texts = chart.drawnTexts();
    // Read before any release, so B is placed by the press alone. The third readout follows from
    // the other two: 3.5 - 1.0 = 2.5 s, 1.7 - 1.2 = 0.5 V, and 0.5 / 2.5 = 0.2 V/s.
    QCOMPARE(
        textsOf(texts, DrawnText::CursorReadout),
        QStringList({"A  10:00:01.000  1.2000 V", "B  10:00:03.500  1.7000 V",
                     QString::fromUtf8("\u0394t 2.500 s   \u0394 +0.5000 V   slope 0.2 V/s")}));
    QCOMPARE(textsOf(texts, DrawnText::CursorLabel), QStringList({"A", "B"}));
    // The labels stand beside their cursor lines, the readouts inside the plot area.
    for (const DrawnText &t : texts) {
        if (t.kind == DrawnText::CursorLabel)
            QCOMPARE(t.rect.left(), xOf(t.text == "A" ? 2 : 7) + 2);
        if (t.kind == DrawnText::CursorReadout)
            QVERIFY(plot.contains(t.rect));
    }
    // A cursor under the readouts in the top-right corner: its name moves below them, still
    // beside its line.
    chart.setCursor(1, 9);
    const QVector<DrawnText> under = chart.drawnTexts();
    QVector<QRect> readoutRects;
    // Widened by 2 px on either side, so the cursor names have to keep clear of a margin around
    // the readouts and not just of their letters.
    for (const DrawnText &t : under)
        if (t.kind == DrawnText::CursorReadout)
            readoutRects << t.rect.adjusted(-2, 0, 2, 0);
    // Without this count, missing readouts would let the overlap check below pass with nothing to
    // compare.
    QCOMPARE(readoutRects.size(), 3);
    for (const DrawnText &t : under) {
        if (t.kind != DrawnText::CursorLabel)
            continue;
        QCOMPARE(t.rect.left(), xOf(t.text == "A" ? 2 : 9) + 2);
        QVERIFY(plot.contains(t.rect));
        for (const QRect &r : qAsConst(readoutRects))
            QVERIFY2(!t.rect.intersects(r), qPrintable(t.text));
    }
    // No cursors: the picture is the classic one.
    chart.clearCursors();
    QVERIFY(textsOf(chart.drawnTexts(), DrawnText::CursorReadout).isEmpty());
}

void TstChartView::cursorSpanFollowsPlacingDraggingAndRemoving()
{
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, QVector<double>(10, 1.0));
    chart.picture();
    QSignalSpy spy(&chart, &DMMChart::cursorSpanChanged);
    const ChartLine *line = chart.getLines().first();
    const QRect plot = chart.getPlotRect();
    auto xOf = [&](int i) { return plot.left() + line->pixelX(i); };
    // Cursor 0 is A and cursor 1 is B, the same numbers cursorIndex() takes.
    chart.setCursor(0, 6);
    QCOMPARE(spy.count(), 0); // one cursor is no span
    std::unique_ptr<QMenu> menu(chart.createContextMenu(QPoint(xOf(3), 200)));
    menuAction(menu.get(), "Place cursor B here")->trigger();
    QCOMPARE(spy.count(), 1);
    // A is at 6 and B at 3, yet the signal carries the lower index first.
    QCOMPARE(spy.last(), QVariantList({3, 6}));
    // Drag A (at 6) to 8: the press on its line takes it, no zoom band starts.
    mouse(chart, QEvent::MouseButtonPress, QPoint(xOf(6) + 2, 200), Qt::LeftButton);
    QVERIFY(!chart.isSelecting());
    // The pointer also moves down by 20 px; only its horizontal position decides the reading.
    mouse(chart, QEvent::MouseMove, QPoint(xOf(8), 220), Qt::NoButton);
    mouse(chart, QEvent::MouseButtonRelease, QPoint(xOf(8), 220), Qt::LeftButton);
    QCOMPARE(chart.cursorIndex(0), 8);
    QCOMPARE(spy.last(), QVariantList({3, 8}));
    QVERIFY(!chart.isZoomed());
    // Dragged across the other: first stays the lower index.
    chart.setCursor(0, 1);
    // A goes from 8 to 1, past B at 3, so B's index is now the upper end.
    QCOMPARE(spy.last(), QVariantList({1, 3}));
    chart.clear();
    // A pair of -1 tells listeners that there is no span any more.
    QCOMPARE(spy.last(), QVariantList({-1, -1}));
    const int count = spy.count();
    chart.clear();
    // Clearing again changes no span, so no further signal may be sent.
    QCOMPARE(spy.count(), count);
}

void TstChartView::valueRangeFromTheDialog_data()
{
    QTest::addColumn<QString>("lowest");
    QTest::addColumn<QString>("highest");
    // An empty error marks input the dialog has to accept; the labels are compared for such rows
    // only.
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("labels");
    QTest::addRow("a range") << "1.5"
                             << "2.5"
                             << ""
                             << "2.5 2.4 2.3 2.2 2.1 2.0 1.9 1.8 1.7 1.6 1.5";
    QTest::addRow("the wrong way round") << "3"
                                         << "1"
                                         << "Enter two numbers, the lowest below the highest."
                                         << "";
    QTest::addRow("not a number") << "x"
                                  << "1"
                                  << "Enter two numbers, the lowest below the highest."
                                  << "";
}

void TstChartView::valueRangeFromTheDialog()
{
    QFETCH(QString, lowest);
    QFETCH(QString, highest);
    QFETCH(QString, error);
    QFETCH(QString, labels);
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, {1, 2, 3});
    chart.picture();
    QString said;
    // trigger() below blocks while the modal dialog is open, so the input is queued first and runs
    // inside the dialog's event loop.
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>("edtLowest")->setText(lowest);
        dialog->findChild<QLineEdit *>("edtHighest")->setText(highest);
        // Called by name because the dialog is known here only as a QWidget. This takes the same
        // path as its OK button, including the check of the input.
        QMetaObject::invokeMethod(dialog, "accept");
        said = dialog->findChild<QLabel *>("lblError")->text();
        // Refused input leaves the dialog open; without closing it here, trigger() would never
        // return.
        if (dialog->isVisible())
            QMetaObject::invokeMethod(dialog, "reject");
    });
    std::unique_ptr<QMenu> menu(chart.createContextMenu(QPoint(100, 100)));
    menuAction(menu.get(), "Value axis range...")->trigger();
    QCOMPARE(said, error);
    if (error.isEmpty()) {
        QCOMPARE(chart.getValueAxis().mode, ValueAxis::Mode::Manual);
        QCOMPARE(valueLabelsTopDown(chart.drawnTexts()).join(' '), labels);
    } else {
        // Refused input must leave the axis as it was.
        QVERIFY(chart.getValueAxis().isClassic());
    }
}

void TstChartView::timeLabelsNeverRepeat_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("msStep");
    QTest::addColumn<QTime>("start");
    QTest::addColumn<QStringList>("labels");
    // 40 readings over some 720 px are about 18 px each, and a label at every fifth reading gives
    // eight labels.
    QTest::addRow("a reading a second: to the second")
        << 40 << 1000 << QTime(10, 0)
        << QStringList{"10:00:00", "10:00:05", "10:00:10", "10:00:15",
                       "10:00:20", "10:00:25", "10:00:30", "10:00:35"};
    // At 100 ms apart the seconds alone would repeat, so milliseconds are added. The longer texts
    // stand at every tenth reading, one second apart.
    QTest::addRow("ten readings a second: to the millisecond")
        << 40 << 100 << QTime(10, 0)
        << QStringList{"10:00:00.000", "10:00:01.000", "10:00:02.000", "10:00:03.000"};
    // One reading an hour from 22:00 runs through 40 hours. With a label every ten hours, the time
    // of day alone would not tell the days apart.
    QTest::addRow("over midnight: with the date")
        << 40 << 3600 * 1000 << QTime(22, 0)
        << QStringList{"03-01 22:00:00", "03-02 08:00:00", "03-02 18:00:00", "03-03 04:00:00"};
    // All 400 readings have the same time, so even milliseconds cannot separate them and a single
    // label has to remain.
    QTest::addRow("many in one millisecond: said once")
        << 400 << 0 << QTime(10, 0) << QStringList{"10:00:00.000"};
}

void TstChartView::timeLabelsNeverRepeat()
{
    QFETCH(int, count);
    QFETCH(int, msStep);
    QFETCH(QTime, start);
    QFETCH(QStringList, labels);
    DMMChart chart;
    chart.resize(800, 400);
    QVector<ChartPoint> points;
    for (int i = 0; i < count; ++i) {
        ChartPoint p = point(1, 0);
        // Replaces the time set by point(), keeping the date of t0 so that the expected 03-01
        // holds.
        p.time = QDateTime(t0.date(), start).addMSecs(qint64(i) * msStep);
        points << p;
    }
    chart.addPoints(points);
    QCOMPARE(textsOf(chart.drawnTexts(), DrawnText::TimeLabel), labels);
}

// The moc output is included because the class with Q_OBJECT is defined in a .cpp file. Both lines
// need only the class declaration, so test functions may still be defined below them.
QTEST_MAIN(TstChartView)
#include "tst_chartview.moc"

void TstChartView::limitBandMarksTheChart_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<bool>("hasLower");
    QTest::addColumn<bool>("hasUpper");
    QTest::addColumn<QStringList>("labels");
    // Upper before lower, the order in which the chart is expected to report the labels; rows with
    // one limit pick their entry by index.
    const QStringList both{"Upper limit 55 V", "Lower limit 45 V"};
    QTest::addRow("classic axis, both limits") << "classic" << true << true << both;
    QTest::addRow("fitted, both limits") << "fit" << true << true << both;
    QTest::addRow("fitted, upper only") << "fit" << false << true << QStringList{both[0]};
    QTest::addRow("fitted, lower only") << "fit" << true << false << QStringList{both[1]};
    QTest::addRow("logarithmic") << "log" << true << true << both;
    QTest::addRow("manual range cutting peaks") << "manual" << true << true << both;
    QTest::addRow("panned and zoomed after a paint") << "panned" << true << true << both;
}

void TstChartView::limitBandMarksTheChart()
{
    QFETCH(QString, view);
    QFETCH(bool, hasLower);
    QFETCH(bool, hasUpper);
    QFETCH(QStringList, labels);
    const QColor alarmColor(220, 0, 0);
    const QColor limitColor(150, 0, 0);
    const QColor outsideColor(255, 236, 236);
    DMMChart chart;
    chart.resize(640, 360);
    QRandomGenerator rng(11);
    QVector<double> values;
    double v = 50;
    for (int i = 0; i < 120000; ++i) {
        // Held between 35 and 65, so the walk can pass both limits, 45 and 55, and stays positive
        // for the logarithmic axis.
        v = std::clamp(v + rng.generateDouble() - 0.5, 35.0, 65.0);
        values << (rng.bounded(900) == 0 ? v * 1.3 : v);
    }
    fill(chart, values, 10);
    DMMChart::Limits limits;
    limits.hasLower = hasLower;
    limits.lower = 45;
    limits.hasUpper = hasUpper;
    limits.upper = 55;
    limits.unit = "V";
    chart.setLimits(limits);
    if (view == "fit" || view == "panned")
        chart.fit();
    else if (view == "manual")
        chart.setValueRange(42, 58);
    else if (view == "log")
        QVERIFY(chart.setLogarithmic(true));
    // Painting before the pan and zoom makes the chart start from a finished picture, so anything
    // it kept from that paint has to be brought up to date for the next one.
    chart.picture();
    if (view == "panned") {
        wheel(chart, QPoint(chart.getPlotRect().left() + 200, 100), 3);
        chart.picture();
        mouse(chart, QEvent::MouseButtonPress, QPoint(300, 100), Qt::MiddleButton);
        mouse(chart, QEvent::MouseMove, QPoint(290, 100), Qt::NoButton);
        mouse(chart, QEvent::MouseButtonRelease, QPoint(290, 100), Qt::MiddleButton);
        QVERIFY(chart.isZoomed());
    }
    const QImage img = chart.picture().toImage();

    // The line of every point, and the rows of the limits, as the value axis places them.
    const QRect plot = chart.getPlotRect();
    const auto yOf = rowOf(chart);
    // On the classic axis the line is not cut at the plot area, so the reference picture is
    // clipped to the whole widget there.
    const QImage full
        = linePicture(chart, false, chart.getValueAxis().isClassic() ? chart.rect() : plot);
    // A missing limit gets a row no pixel can be beyond: y < INT_MIN and y > INT_MAX are both
    // false, so that side never counts as outside.
    const int upperRow = hasUpper ? yOf(55) : INT_MIN;
    const int lowerRow = hasLower ? yOf(45) : INT_MAX;
    // Each limit has to lie strictly inside the plot, so that the rows next to it, read further
    // down, are still plot rows.
    QVERIFY(!hasUpper || (upperRow > plot.top() && upperRow < plot.bottom()));
    QVERIFY(!hasLower || (lowerRow > plot.top() && lowerRow < plot.bottom()));

    // Each pixel of the line is drawn, in the alarm colour exactly where its row is outside the
    // band; nothing else has either colour. The limits' labels lie over the line on their own
    // ground.
    QVector<QRect> labelBoxes;
    for (const DrawnText &t : chart.drawnTexts())
        if (t.kind == DrawnText::LimitLabel)
            labelBoxes << t.rect.adjusted(-2, 0, 2, 0);
    int alarm = 0;
    int inside = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            if (std::any_of(labelBoxes.begin(), labelBoxes.end(),
                            [x, y](const QRect &r) { return r.contains(x, y); }))
                continue;
            const QColor c(img.pixel(x, y));
            // The rows of the limits themselves count as inside, so the line keeps its normal
            // colour there.
            const bool outside = y < upperRow || y > lowerRow;
            // The message is made only for a pixel that is wrong: made for each of the
            // picture's pixels, it dominated the test's time under the address sanitizer.
            const bool onLine = full.pixel(x, y) == lineColor.rgba();
            const bool right = onLine ? c == (outside ? alarmColor : lineColor)
                                      : c != alarmColor && c != lineColor;
            if (!right)
                QVERIFY2(right, qPrintable(QString("%1,%2 is %3").arg(x).arg(y).arg(c.name())));
            if (onLine)
                (outside ? alarm : inside) += 1;
        }
    // Both counts have to be above zero, or the colour check would have passed without meeting a
    // line pixel on one of the two sides.
    QVERIFY(alarm > 0);
    QVERIFY(inside > 0);
    // Thin lines at the limits, and the regions outside tinted; nothing of either elsewhere.
    // A pixel of row y where neither the line nor a grid line lies.
    auto colorAt = [&](int y) {
        // Searches from the right, leaving out the plot's edge columns, and skips the line and
        // black pixels. A row with nothing else yields an invalid colour.
        for (int x = plot.right() - 1; x > plot.left(); --x)
            if (full.pixel(x, y) != lineColor.rgba() && QColor(img.pixel(x, y)) != Qt::black)
                return QColor(img.pixel(x, y));
        return QColor();
    };
    if (hasUpper) {
        // The limit's own row has the thin line, and the tint starts in the very next row outward
        // and reaches to the plot's edge.
        QCOMPARE(colorAt(upperRow), limitColor);
        QCOMPARE(colorAt(upperRow - 1), outsideColor);
        QCOMPARE(colorAt(plot.top()), outsideColor);
    }
    if (hasLower) {
        QCOMPARE(colorAt(lowerRow), limitColor);
        QCOMPARE(colorAt(lowerRow + 1), outsideColor);
        QCOMPARE(colorAt(plot.bottom()), outsideColor);
    }
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        const bool outside = y < upperRow || y > lowerRow;
        const QColor c = colorAt(y);
        // Rows without a free pixel come back invalid and are let through; the two limit rows are
        // left out below because they have a colour of their own.
        const bool right = c == (outside ? outsideColor : QColor(Qt::white)) || !c.isValid();
        if (y != upperRow && y != lowerRow && !right)
            QVERIFY2(right, qPrintable(QString("row %1 is %2").arg(y).arg(c.name())));
    }
    QCOMPARE(textsOf(chart.drawnTexts(), DrawnText::LimitLabel), labels);
}

void TstChartView::limitsFromTheContextMenu()
{
    DMMChart chart;
    chart.resize(800, 400);
    fill(chart, {0.2, 1.8, 0.4, 1.6, 1.0});
    chart.picture();
    QSignalSpy spy(&chart, &DMMChart::limitRequested);
    const int x = chart.getPlotRect().center().x();
    // Opens a menu at the row of the given value and triggers the entry. It returns false when the
    // entry is absent or disabled, so a negated call checks that it cannot be chosen.
    auto choose = [&](double at, const QString &text) {
        // The chart is still on the classic axis here, so the row comes from its base and scale.
        const int row = ChartMath::lineY(at, chart.getBaseY(), chart.getYScale());
        std::unique_ptr<QMenu> menu(chart.createContextMenu(QPoint(x, row)));
        QAction *a = menuAction(menu.get(), text);
        if (!a || !a->isEnabled())
            return false;
        a->trigger();
        return true;
    };
    // Nothing to remove yet.
    QVERIFY(!choose(1, "Remove limits"));
    // The value under the pointer, as round as one pixel allows.
    QVERIFY(choose(1.5, "Set upper limit here"));
    QVERIFY(choose(0.3, "Set lower limit here"));
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy[0][0].value<DMMChart::LimitRequest>(), DMMChart::LimitRequest::Upper);
    QCOMPARE(spy[0][1].toDouble(), 1.5);
    QCOMPARE(spy[1][0].value<DMMChart::LimitRequest>(), DMMChart::LimitRequest::Lower);
    QCOMPARE(spy[1][1].toDouble(), 0.3);
    // The owner answers with the band; then it can be removed.
    chart.setLimits({true, 0.3, true, 1.5, QString()});
    QCOMPARE(textsOf(chart.drawnTexts(), DrawnText::LimitLabel),
             (QStringList{"Upper limit 1.5", "Lower limit 0.3"}));
    QVERIFY(choose(1, "Remove limits"));
    QCOMPARE(spy.last()[0].value<DMMChart::LimitRequest>(), DMMChart::LimitRequest::Remove);

    // Without readings there is no value to place a limit at.
    DMMChart empty;
    empty.resize(800, 400);
    empty.picture();
    std::unique_ptr<QMenu> menu(empty.createContextMenu(QPoint(400, 200)));
    // The entries stay in the menu but are disabled, so finding them is part of the check.
    QVERIFY(!menuAction(menu.get(), "Set upper limit here")->isEnabled());
    QVERIFY(!menuAction(menu.get(), "Set lower limit here")->isEnabled());
}
