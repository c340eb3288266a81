/*
 * Shows readings as a line chart and handles zooming, panning, cursors, limits and the readout
 * under the pointer. The picture is built in four layers, background, lines, selection band and
 * final, each copied from the one below, so that a change redraws only from its own layer upward.
 * Event handlers and setters change the view state and set a dirty flag; composeLayers() does the
 * work at the next paint or when a picture is requested. The first line supplies the time axis and
 * the pointer lookups, and the other lines share its shown run. Cursors hold indices into the
 * whole series, while the indicator counts from the first shown reading.
 */
#include "DMMChart.h"

#include "PolylineRaster.h"
#include "TimeFormats.h"
#include "ValueRangeDialog.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageWriter>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPolygon>
#include <QSaveFile>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

DMMChart::DMMChart(QWidget *parent)
    : QFrame(parent)
    , plotRect(marginLeft, marginTop, width() - marginLeft - marginRight,
               height() - marginTop - marginBottom)
{
    // Without tracking, move events come only while a button is held, and the readout under a
    // hovering pointer would not appear.
    setMouseTracking(true);
    // For owners that queue the request or spy on it.
    qRegisterMetaType<DMMChart::LimitRequest>();
    // This first line is what lets the rest of the class call lines.first() without a check.
    lines.append(new ChartLine(this));
    indicatorTimer.setSingleShot(true);
    indicatorTimer.setInterval(3000);
    connect(&indicatorTimer, &QTimer::timeout, this, &DMMChart::slotTmrIndicatorTimeout);
}

DMMChart::~DMMChart()
{
    qDeleteAll(lines);
}

void DMMChart::addPoint(ChartPoint *point, int lineIndex)
{
    if (!point)
        return;
    if (lineIndex < 0 || lineIndex >= lines.size()) {
        delete point; // ownership came with the call
        return;
    }
    // Taken before the append: it is the index of the first new reading, from which
    // noteNewValues() starts looking.
    const int from = lines[lineIndex]->count();
    lines[lineIndex]->append(point);
    noteNewValues(lineIndex, from);
    // A zoomed view that does not follow the newest reading looks the same after an append, and a
    // band being dragged must keep the picture it was started on. In both cases the redraw is left
    // out.
    if (!selecting && (!zoomed || followNewest)) {
        backgroundDirty = true;
        update();
    }
}

void DMMChart::addPoints(const QVector<ChartPoint> &points, int lineIndex)
{
    if (lineIndex < 0 || lineIndex >= lines.size() || points.isEmpty())
        return;
    const int from = lines[lineIndex]->count();
    lines[lineIndex]->append(points);
    noteNewValues(lineIndex, from);
    if (!selecting && (!zoomed || followNewest)) {
        backgroundDirty = true;
        update();
    }
}

void DMMChart::setSeries(std::shared_ptr<ChartSeries> series, int lineIndex)
{
    if (lineIndex < 0 || lineIndex >= lines.size())
        return;
    {
        // composeLayers() holds the same mutex, so a paint cannot see the new series with the old
        // view. The signal goes out after the block, so that a slot asking for a picture does not
        // run with the lock held.
        QMutexLocker lock(&mutex);
        lines[lineIndex]->setSeries(std::move(series));
        noteNewValues(lineIndex, 0);
        resetViewLocked();
    }
    backgroundDirty = true;
    update();
    emitCursorSpan();
}

// To be called with the mutex held; it takes no lock itself. The run 0..-1 is the empty one, and
// composeLayers() widens it to the whole series at the next rebuild.
void DMMChart::resetViewLocked()
{
    zoomed = false;
    firstIndex = 0;
    lastIndex = -1;
    indicatorIndex = -1;
    indicatorVisible = false;
    cursors[0] = cursors[1] = -1;
    draggedCursor = -1;
    panning = false;
}

std::shared_ptr<ChartSeries> DMMChart::series(int lineIndex) const
{
    if (lineIndex < 0 || lineIndex >= lines.size())
        return nullptr;
    return lines[lineIndex]->series();
}

void DMMChart::clear()
{
    {
        QMutexLocker lock(&mutex);
        for (ChartLine *line : qAsConst(lines))
            line->clear();
        // The shown run referred to points that are gone: back to following.
        resetViewLocked();
    }
    backgroundDirty = true;
    update();
    emitCursorSpan();
}

void DMMChart::noteNewValues(int lineIndex, int from)
{
    const ChartLine *line = lines[lineIndex];
    // Only a logarithmic axis can be upset by new values, and only the readings from `from` on are
    // examined, so a single append does not scan the whole series.
    if (!valueAxis.logarithmic || from >= line->count())
        return;
    double lo = 0;
    double hi = 0;
    // Written as !(lo > 0) so that a NaN bound also counts as one the axis cannot place.
    if (line->valueBounds(from, line->count() - 1, &lo, &hi) && !(lo > 0)) {
        // A value the logarithmic axis cannot place: back to linear, and say why.
        valueAxis.logarithmic = false;
        // changeView() is not used here because it would erase this notice at once. The text stays
        // until a later change of the view clears it.
        notice = tr("Logarithmic value axis off: a reading of zero or below arrived.");
        backgroundDirty = true;
        update();
    }
}

void DMMChart::changeView()
{
    notice.clear();
    backgroundDirty = true;
    update();
}

// Drops the time zoom and a manual or zero-based value range together. A logarithmic axis stays
// logarithmic.
void DMMChart::fit()
{
    zoomed = false;
    if (valueAxis.mode != ValueAxis::Mode::FitData)
        valueAxis.mode = ValueAxis::Mode::FitData;
    changeView();
}

void DMMChart::setFollowNewest(bool on)
{
    followNewest = on;
    changeView();
}

// Gives the reason as text, or an empty string when nothing stands in the way. Lines for which
// valueBounds() reports no values are passed over.
QString DMMChart::logRefusal() const
{
    for (const ChartLine *line : lines) {
        double lo = 0;
        double hi = 0;
        if (line->valueBounds(0, line->count() - 1, &lo, &hi) && !(lo > 0))
            return tr("The logarithmic value axis needs readings above zero: this data set "
                      "holds a reading of zero or below.");
    }
    return QString();
}

bool DMMChart::setLogarithmic(bool on)
{
    if (on && !logRefusal().isEmpty())
        return false;
    valueAxis.logarithmic = on;
    // A manual range such as -1..10 has no place on a logarithmic axis, so the range is fitted to
    // the data instead.
    if (on && valueAxis.mode == ValueAxis::Mode::Manual && !(valueAxis.manualMin > 0))
        valueAxis.mode = ValueAxis::Mode::FitData;
    changeView();
    return true;
}

void DMMChart::setValueRange(double lo, double hi)
{
    // Equal bounds would leave the axis without height. Bounds in the wrong order are accepted and
    // sorted below: 5 and 2 become 2..5.
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo == hi)
        return;
    // On a logarithmic axis a range that touches zero or goes below is ignored, and the old one
    // stays.
    if (valueAxis.logarithmic && !(std::min(lo, hi) > 0))
        return;
    valueAxis.mode = ValueAxis::Mode::Manual;
    valueAxis.manualMin = std::min(lo, hi);
    valueAxis.manualMax = std::max(lo, hi);
    changeView();
}

void DMMChart::setValueAxisIncludingZero()
{
    valueAxis.mode = ValueAxis::Mode::IncludeZero;
    // Zero has no logarithm, so including it means a linear axis.
    valueAxis.logarithmic = false;
    changeView();
}

QMenu *DMMChart::createContextMenu(const QPoint &pos)
{
    Q_UNUSED(pos)
    auto *menu = new QMenu(this);
    menu->addAction(tr("Fit"), this, &DMMChart::fit);
    QAction *follow = menu->addAction(tr("Follow newest"));
    follow->setCheckable(true);
    follow->setChecked(followNewest);
    connect(follow, &QAction::toggled, this, &DMMChart::setFollowNewest);
    menu->addSeparator();
    QAction *log = menu->addAction(tr("Logarithmic value axis"));
    log->setCheckable(true);
    log->setChecked(valueAxis.logarithmic);
    // After a refusal, unchecking the item emits toggled(false), which runs through
    // setLogarithmic(false) and is accepted. The message then gives the reason.
    connect(log, &QAction::toggled, this, [this, log](bool on) {
        if (setLogarithmic(on))
            return;
        log->setChecked(false);
        QMessageBox::information(this, QString(), logRefusal());
    });
    menu->addAction(tr("Value axis range..."), this, [this] {
        const bool log = valueAxis.logarithmic;
        // What is shown now, in the set's unit.
        const double lo = valueAxis.isClassic() ? yMin : valueAxis.fromAxis(yMin);
        const double hi = valueAxis.isClassic() ? yMax : valueAxis.fromAxis(yMax);
        ValueRangeDialog dialog(lo, hi, log, this);
        if (dialog.exec() == QDialog::Accepted)
            setValueRange(dialog.lowest(), dialog.highest());
    });
    QAction *zero = menu->addAction(tr("Value axis including zero"));
    zero->setCheckable(true);
    zero->setChecked(valueAxis.isClassic());
    connect(zero, &QAction::triggered, this, &DMMChart::setValueAxisIncludingZero);
    menu->addSeparator();
    // The reading under the pointer is looked up once, when the menu is built, and captured by
    // value. The pointer may move while the menu is open, and setCursor() checks the index against
    // the count again.
    const int at = pointAt(plotPosition(pos).x());
    for (int which : {0, 1}) {
        QAction *place
            = menu->addAction(which == 0 ? tr("Place cursor A here") : tr("Place cursor B here"));
        place->setEnabled(at >= 0);
        connect(place, &QAction::triggered, this, [this, which, at] { setCursor(which, at); });
    }
    QAction *remove = menu->addAction(tr("Remove cursors"), this, &DMMChart::clearCursors);
    remove->setEnabled(cursors[0] >= 0 || cursors[1] >= 0);
    menu->addSeparator();
    // Limits for the shown set at the value under the pointer.
    const bool placeable = hasData() && yScale > 0 && plotRect.height() > 0;
    // Fixed when the menu is built, like the cursor position, so the limit lands where the menu
    // was opened. Without a scale there is no value, and the two items that set a limit are
    // disabled.
    const double value = placeable ? valueAtRow(pos.y()) : 0;
    const std::pair<LimitRequest, QString> items[]
        = {{LimitRequest::Upper, tr("Set upper limit here")},
           {LimitRequest::Lower, tr("Set lower limit here")},
           {LimitRequest::Remove, tr("Remove limits")}};
    for (const auto &[request, text] : items) {
        // Copied because a structured binding cannot be captured by a lambda before C++20.
        const LimitRequest r = request;
        QAction *a = menu->addAction(text);
        a->setEnabled(r == LimitRequest::Remove ? limits.isSet() : placeable);
        connect(a, &QAction::triggered, this, [this, r, value] { emit limitRequested(r, value); });
    }
    return menu;
}

void DMMChart::setLimits(const Limits &band)
{
    // An unchanged band costs no rebuild of the background, which would redraw all the layers
    // above it as well.
    if (band == limits)
        return;
    limits = band;
    backgroundDirty = true;
    update();
}

double DMMChart::valueAtRow(int y) const
{
    // A row outside the plot area counts as its nearest edge. The inner max keeps the bounds in
    // order for std::clamp when the area has no height.
    y = std::clamp(y, plotRect.top(), std::max(plotRect.top(), plotRect.bottom()));
    // Undoes the mapping of rowOfValue(). It takes fractional rows, so that the middle of a row
    // and its edges can be evaluated too.
    auto at = [this](double row) {
        return valueAxis.isClassic() ? (yScale > 0 ? (baseY - row) / yScale : 0.0)
                                     : valueAxis.valueAt(row);
    };
    // Row y holds the values from its top edge to the next row's (rows are cut, not rounded).
    const double v = at(y + 0.5);
    const double pixel = std::fabs(at(y) - at(y + 1));
    // Without a finite, positive pixel height there is no tolerance to round within, so the plain
    // value is returned.
    if (!std::isfinite(v) || !(pixel > 0) || !std::isfinite(pixel))
        return v;
    // A limit of 1.3 rather than 1.29871: the roundest value within the pixel.
    const int k0 = int(std::ceil(std::log10(pixel)));
    // Coarse steps are tried first. With v = 1.29871 and a pixel worth 0.02, k0 is -1: whole
    // numbers give 1, which is too far off, then tenths give 1.3, which lies within 0.01 and is
    // taken.
    for (int k = k0 + 1; k >= k0 - 1; --k) {
        // Divided by a whole power of ten below one, so that 16 tenths read 1.6, not
        // 1.6000000000000001.
        const double r = k < 0 ? std::round(v * std::pow(10.0, -k)) / std::pow(10.0, -k)
                               : std::round(v / std::pow(10.0, k)) * std::pow(10.0, k);
        if (std::isfinite(r) && std::fabs(r - v) <= pixel / 2)
            return r == 0 ? 0.0 : r; // no "-0"
    }
    return v;
}

// The row may lie outside the plot area; the drawing code clips it or holds it inside.
int DMMChart::rowOfValue(double v) const
{
    return valueAxis.isClassic() ? ChartMath::lineY(v, baseY, yScale) : valueAxis.rowOf(v);
}

void DMMChart::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu(event->pos());
    // popup() returns at once, so the menu has to delete itself when closed. createContextMenu()
    // does not set this, which leaves its other callers a menu that lives until they or the parent
    // widget delete it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void DMMChart::showRun(int first, int last)
{
    const int count = lines.first()->count();
    const int w = std::max(2, last - first + 1);
    // A run as wide as the series is not a zoom. Leaving the zoomed state lets the view grow with
    // new readings again.
    if (count < 2 || w >= count) {
        zoomed = false;
    } else {
        // Only the start is clamped, so that a run pushed past an end keeps its width: -5..14 out
        // of 100 readings becomes 0..19.
        first = std::clamp(first, 0, count - w);
        zoomed = true;
        firstIndex = first;
        lastIndex = first + w - 1;
    }
    backgroundDirty = true;
    update();
}

void DMMChart::zoomTime(int atX, double factor)
{
    const int count = lines.first()->count();
    if (count < 2 || !(factor > 0))
        return;
    const int first = zoomed ? firstIndex : 0;
    const int last = zoomed ? lastIndex : count - 1;
    const int w = last - first + 1;
    const double step = double(plotRect.width()) / w;
    // The point under the pointer stays under it.
    const double anchor = first + (step > 0 ? atX / step : 0);
    // With 100 readings on 500 px and the pointer at 250, the anchor is 50. A factor of 0.8 gives
    // a width of 80, and the start moves to 50 - 50 * 80 / 100 = 10, so the run is 10..89.
    int nw = std::clamp(int(std::lround(w * factor)), 2, count);
    // In a short run a small factor can round back to the same width: 3 * 1.1 gives 3 again. One
    // reading is then added or removed so that the wheel still has an effect, within the bounds.
    if (nw == w)
        nw = std::clamp(factor < 1 ? w - 1 : w + 1, 2, count);
    const int nf = int(std::lround(anchor - (anchor - first) * nw / double(w)));
    showRun(nf, nf + nw - 1);
}

void DMMChart::zoomValues(int atY, double factor)
{
    if (!(factor > 0) || !(yScale > 0))
        return;
    // In axis units: the value, or its logarithm.
    const double anchor = yMax - atY / yScale;
    // Both ends move toward the anchor by the same factor: on an axis of 0..10 with the pointer at
    // 4, a factor of 0.5 gives 2..7.
    const double lo = anchor - (anchor - yMin) * factor;
    const double hi = anchor + (yMax - anchor) * factor;
    const bool log = valueAxis.logarithmic;
    // setValueRange() takes plain values, so logarithms are raised back first. It also switches
    // the axis to its manual mode.
    setValueRange(log ? std::pow(10.0, lo) : lo, log ? std::pow(10.0, hi) : hi);
}

// Takes an x relative to the plot area and returns an index into the whole series, or -1 when no
// point is shown. It relies on the step and the run of the last layout.
int DMMChart::pointAt(int plotX) const
{
    const ChartLine *line = lines.first();
    const int k = ChartMath::nearestIndex(line->pixelCount(), line->xStep, plotX);
    return k < 0 ? -1 : firstIndex + k;
}

int DMMChart::cursorNear(int plotX) const
{
    const ChartLine *line = lines.first();
    int best = -1;
    // The distance must be below this, so a cursor is caught from at most 4 px away. At equal
    // distances cursor A wins, being looked at first.
    int bestDistance = 5; // pixels
    for (int which : {0, 1}) {
        // Negative or too large when the cursor sits outside the shown run, where it has no line
        // to catch.
        const int k = cursors[which] - firstIndex;
        if (cursors[which] < 0 || k < 0 || k >= line->pixelCount())
            continue;
        const int d = std::abs(line->pixelX(k) - plotX);
        if (d < bestDistance) {
            best = which;
            bestDistance = d;
        }
    }
    return best;
}

void DMMChart::setCursor(int which, int index)
{
    if (which != 0 && which != 1)
        return;
    // An index past the end removes the cursor instead of moving it to the last reading.
    if (index >= lines.first()->count())
        index = -1;
    cursors[which] = std::max(index, -1);
    // Cursors live on the top layer, so the background and the lines are not redrawn.
    indicatorDirty = true;
    update();
    emitCursorSpan();
}

void DMMChart::clearCursors()
{
    cursors[0] = cursors[1] = -1;
    indicatorDirty = true;
    update();
    emitCursorSpan();
}

void DMMChart::emitCursorSpan()
{
    QPair<int, int> span(-1, -1);
    // The span is reported in rising order whichever cursor comes first: A at 40 and B at 10 give
    // 10..40. With fewer than two cursors it is -1, -1.
    if (cursors[0] >= 0 && cursors[1] >= 0)
        span = {std::min(cursors[0], cursors[1]), std::max(cursors[0], cursors[1])};
    if (span == emittedSpan)
        return;
    // Stored before the signal goes out, so that a slot which moves a cursor is compared with the
    // span just reported.
    emittedSpan = span;
    emit cursorSpanChanged(span.first, span.second);
}

void DMMChart::wheelEvent(QWheelEvent *event)
{
    // Qt reports 120 units per wheel notch. Finer devices send less and give fractions of a notch.
    const double notches = event->angleDelta().y() / 120.0;
    if (!hasData() || notches == 0) {
        QFrame::wheelEvent(event);
        return;
    }
    const QPoint pos = plotPosition(event->position().toPoint());
    // Notches multiply: two forward give 0.64, one back gives 1.25, so going forward and back by
    // the same amount cancels out.
    const double factor = std::pow(0.8, notches);
    if (event->modifiers() & Qt::ControlModifier)
        zoomValues(pos.y(), factor);
    else
        zoomTime(pos.x(), factor);
    event->accept();
}

void DMMChart::setDecimals(int n)
{
    decimals = n;
}

bool DMMChart::hasData() const
{
    for (const ChartLine *line : lines) {
        if (line->count() > 0)
            return true;
    }
    return false;
}

void DMMChart::setCaption(const QString &function, const QString &unit)
{
    // Called with the same texts, it must not trigger a rebuild of all the layers.
    if (function == captionFunction && unit == captionUnit)
        return;
    captionFunction = function;
    captionUnit = unit;
    backgroundDirty = true;
    update();
}

void DMMChart::setFull(int points)
{
    if (points == captionFullAt)
        return;
    captionFullAt = points;
    backgroundDirty = true;
    update();
}

bool DMMChart::saveImage(const QString &path)
{
    // Brings the picture up to date without waiting for a paint, so the saved image includes
    // changes still pending.
    composeLayers();
    // Nothing has been composed while the widget had no width or height.
    if (finalLayer.isNull())
        return false;
    // Written under a temporary name and renamed at the end, so that a failed save leaves a
    // picture that was already there as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The image format is taken from the suffix of the path; the writer would otherwise have no
    // name to go by, since it is given a device.
    QImageWriter writer(&file, QFileInfo(path).suffix().toLatin1());
    if (!writer.write(finalLayer.toImage())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QPixmap DMMChart::picture()
{
    composeLayers();
    return finalLayer;
}

QVector<DrawnText> DMMChart::drawnTexts()
{
    composeLayers();
    // Kept in two lists because the final layer is redone far more often: its texts are cleared
    // each time, while those of the background stay valid until it is rebuilt.
    return backgroundTexts + finalTexts;
}

void DMMChart::slotTmrIndicatorTimeout()
{
    indicatorVisible = false;
    update();
}

QPoint DMMChart::plotPosition(const QPoint &pos) const
{
    // The result is relative to the plot area and held inside it, so a pointer in the margin acts
    // as if at the nearest edge.
    const int x = std::clamp(pos.x() - plotRect.left(), 0, std::max(0, plotRect.width()));
    const int y = std::clamp(pos.y() - plotRect.top(), 0, std::max(0, plotRect.height()));
    return QPoint(x, y);
}

void DMMChart::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = plotPosition(event->pos());
    const bool left = event->button() == Qt::LeftButton;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (hasData() && !selecting
        && (event->button() == Qt::MiddleButton || (left && (mods & Qt::ControlModifier)))) {
        // Pan: the run moves with the pointer.
        panning = true;
        // The start position, the run and the step are frozen at the press. Each move is measured
        // from them, so rounding errors do not add up and a layout in between does not change the
        // speed.
        panStart = pos;
        panFirst = zoomed ? firstIndex : 0;
        panLast = zoomed ? lastIndex : lines.first()->count() - 1;
        panXStep = xStep;
    } else if (left && hasData() && !selecting && (mods & Qt::ShiftModifier)) {
        // A cursor: the first free one, else the nearer one moves here.
        const int at = pointAt(pos.x());
        // Takes A if free, then B. With both set, -1 leads to the comparison of distances below,
        // where a tie moves A.
        int which = cursors[0] < 0 ? 0 : cursors[1] < 0 ? 1 : -1;
        if (which < 0)
            which = std::abs(cursors[0] - at) <= std::abs(cursors[1] - at) ? 0 : 1;
        setCursor(which, at);
    } else if (left && hasData() && !selecting && cursorNear(pos.x()) >= 0) {
        // Checked after the modifiers and before the band, so a plain press near a cursor drags it
        // instead of starting a selection.
        draggedCursor = cursorNear(pos.x());
    } else if (left && hasData()) {
        // The readout is hidden while a band is drawn; its index would also mean another reading
        // once the zoom changes.
        indicatorIndex = -1;
        indicatorVisible = false;
        indicatorDirty = true;
        update();
        // Another left press during a selection keeps the corner where the band began.
        if (!selecting) {
            selecting = true;
            bandStart = bandEnd = pos;
        }
    }
    QWidget::mousePressEvent(event);
}

void DMMChart::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = plotPosition(event->pos());
    if (panning) {
        if (panXStep > 0) {
            // Dragging right shows earlier readings: 52 px at a step of 5 gives a shift of -10.
            const int shift = int(std::lround((panStart.x() - pos.x()) / panXStep));
            showRun(panFirst + shift, panLast + shift);
            // Looking back in time: the newest reading no longer pulls the view along.
            if (zoomed && lastIndex < lines.first()->count() - 1)
                followNewest = false;
        }
    } else if (draggedCursor >= 0) {
        const int at = pointAt(pos.x());
        // A move that stays on the same reading causes neither a redraw nor a signal.
        if (at >= 0 && at != cursors[draggedCursor])
            setCursor(draggedCursor, at);
    } else if (selecting) {
        bandEnd = pos;
        // The band has its own layer, so dragging it leaves the lines below untouched.
        bandDirty = true;
        update();
    } else {
        const ChartLine *line = lines.first();
        const int i = ChartMath::nearestIndex(line->pixelCount(), line->xStep, pos.x());
        if (i == -1) {
            indicatorVisible = false;
        } else if (i != indicatorIndex) {
            indicatorIndex = i;
            indicatorVisible = true;
            // Each new reading under the pointer gives the readout its full three seconds again.
            indicatorTimer.start(3000);
            indicatorDirty = true;
            update();
        }
        // A move that stays on the same reading leaves the readout and its timer as they are.
    }
    QWidget::mouseMoveEvent(event);
}

void DMMChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (panning && (event->button() == Qt::MiddleButton || event->button() == Qt::LeftButton)) {
        panning = false;
    } else if (draggedCursor >= 0 && event->button() == Qt::LeftButton) {
        draggedCursor = -1;
    } else if (selecting) {
        // Only a drag to the right and downward zooms. A plain click or a drag in another
        // direction shows the whole series again.
        if (bandEnd.x() > bandStart.x() && bandEnd.y() > bandStart.y()) {
            const ChartLine *line = lines.first();
            int f = 0;
            int l = 0;
            if (ChartMath::zoomSelection(line->pixelCount(), line->xStep, bandStart.x(),
                                         bandEnd.x(), &f, &l)) {
                zoomed = true;
                // f and l count from the start of the shown run, so both need the old start. With
                // a run starting at 100, the points 5 and 20 become 105..120.
                const int oldFirst = firstIndex;
                lastIndex = oldFirst + l;
                firstIndex = oldFirst + f;
            }
        } else {
            zoomed = false;
        }
        selecting = false;
        backgroundDirty = true;
        update();
    }
    QWidget::mouseReleaseEvent(event);
}

void DMMChart::resizeEvent(QResizeEvent *event)
{
    // Keeps the present left margin for now; the next layout measures the labels and may change
    // it.
    setPlotRect(plotRect.left(), fontMetrics());
    ensureBackgroundLayer();
    backgroundDirty = true;
    QWidget::resizeEvent(event);
}

void DMMChart::changeEvent(QEvent *event)
{
    // Margins follow the font, and the caption the language.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange) {
        backgroundDirty = true;
        update();
    }
    QFrame::changeEvent(event);
}

void DMMChart::ensureBackgroundLayer()
{
    // The layers are kept at the screen's device pixels, so that the widget copies them one to
    // one instead of scaling them up.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = size() * dpr;
    if (backgroundLayer.size() == pixels && backgroundLayer.devicePixelRatioF() == dpr)
        return;
    // A new pixmap has undefined contents, so the background is marked for drawing before anything
    // is copied from it.
    backgroundLayer = QPixmap(pixels);
    backgroundLayer.setDevicePixelRatio(dpr);
    backgroundDirty = true;
}

void DMMChart::setPlotRect(int left, const QFontMetrics &fm)
{
    const int fh = fm.height();
    // Caption at the top, the readout line just above the plot area, time labels below it.
    const int top = std::max(marginTop, captionTop + fh + fh);
    const int bottom = std::max(marginBottom, 7 + fh + 2);
    plotRect = QRect(left, top, width() - left - marginRight, height() - top - bottom);
}

void DMMChart::paintEvent(QPaintEvent *event)
{
    // Composed before the painter on the widget is opened; what is then painted is one finished
    // pixmap.
    composeLayers();
    {
        QPainter p(this);
        if (!finalLayer.isNull())
            p.drawPixmap(0, 0, width(), height(), finalLayer);
    }
    QFrame::paintEvent(event);
}

void DMMChart::composeLayers()
{
    QMutexLocker lock(&mutex);
    if (width() <= 0 || height() <= 0)
        return;
    // Must come before backgroundDirty is tested, since replacing the layer sets that flag.
    ensureBackgroundLayer(); // painted or saved before any resize event, or a new screen
    // Carries a redraw upward: once one layer is redone, those above it are stale whatever their
    // own flags say.
    bool rebuilt = false;
    if (backgroundDirty) {
        backgroundDirty = false;
        const int count = lines.first()->count();
        if (!zoomed) {
            firstIndex = 0;
            lastIndex = count - 1;
        } else if (followNewest && lastIndex < count - 1) {
            // The distance between the ends, so the run keeps its length while it moves: 10..19
            // with 25 readings becomes 15..24.
            const int w = lastIndex - firstIndex;
            lastIndex = count - 1;
            firstIndex = std::max(0, lastIndex - w);
        }
        QPainter p(&backgroundLayer);
        p.setFont(font());
        // Sets the plot area, scales and grid that this layer and the ones above draw with, so it
        // has to run before any of them.
        layout(p.fontMetrics());
        drawBackground(p);
        rebuilt = true;
    }
    if (linesDirty || rebuilt) {
        linesDirty = false;
        // Each layer starts as a copy, so the one below stays clean and can be used again when
        // only this one changes.
        linesLayer = backgroundLayer.copy();
        if (hasData()) {
            QPainter p(&linesLayer);
            drawLines(p);
            rebuilt = true;
        }
    }
    if (bandDirty || rebuilt) {
        bandDirty = false;
        bandLayer = linesLayer.copy();
        if (selecting) {
            QPainter p(&bandLayer);
            drawBand(p);
        }
        rebuilt = true;
    }
    if (indicatorDirty || rebuilt) {
        // While the timer runs the flag stays set, so later paints redo this layer. That is why
        // the timeout handler only has to hide the readout and ask for an update.
        if (!indicatorTimer.isActive())
            indicatorDirty = false;
        finalLayer = bandLayer.copy();
        finalTexts.clear();
        if (hasData()
            && (limits.isSet() || indicatorVisible || cursors[0] >= 0 || cursors[1] >= 0)) {
            QPainter p(&finalLayer);
            p.setFont(font());
            // The order sets what lies on top: the cursors cover the limit labels, and the
            // indicator covers both.
            drawLimitLabels(p);
            drawCursors(p);
            if (indicatorVisible)
                drawIndicator(p);
        }
    }
}

void DMMChart::layout(const QFontMetrics &fm)
{
    // Time labels name distinct times: to the second, or to the millisecond when seconds
    // would repeat, with the date in front when the shown run spans more than one day.
    const ChartLine *line0 = lines.first();
    const int count = line0->count();
    // Held inside the readings because it is used to look up a time. With no readings at all the
    // result is not used, as `days` tests the count first.
    const int first = zoomed ? std::clamp(firstIndex, 0, std::max(0, count - 1)) : 0;
    const int last = zoomed ? std::clamp(lastIndex, 0, std::max(0, count - 1)) : count - 1;
    const bool days
        = count > 0 && line0->readings().time(first).date() != line0->readings().time(last).date();
    const QString datePart = days ? QStringLiteral("MM-dd ") : QString();
    // The format with milliseconds is tried only if the shorter one repeats, and is then kept even
    // if it repeats as well; drawBackground() leaves out the doubles.
    for (const QString &clock : {TimeFormats::clock(), TimeFormats::clockMs()}) {
        timeFormat = datePart + clock;
        const QString sample = QDateTime(QDate(2000, 10, 10), QTime(20, 0)).toString(timeFormat);
        // The tick spacing depends on the width of the format, so each format needs a full layout
        // before its labels can be compared.
        layoutWithTickSpacing(fm, std::max(80, fm.horizontalAdvance(sample) + 8));
        if (!timeLabelsRepeat())
            break;
    }
}

bool DMMChart::timeLabelsRepeat() const
{
    const ChartLine *line0 = lines.first();
    QString previous;
    for (int i = 0; i < grid.vLines; ++i) {
        // Computed in 64 bits, since the line number times the points per tick may exceed an int.
        // The check below ends the loop before the index is narrowed again.
        const qint64 index = firstIndex + qint64(i) * grid.pointsPerTick;
        if (index >= line0->count())
            break;
        const QString text = line0->readings().time(int(index)).toString(timeFormat);
        // Comparing neighbours is enough to find repeats as long as the times run in order.
        if (i > 0 && text == previous)
            return true;
        previous = text;
    }
    return false;
}

void DMMChart::layoutWithTickSpacing(const QFontMetrics &fm, int spacing)
{
    // Time labels 80 px apart, or further when a label and a small gap need more.
    minTickSpacing = spacing;
    // The value labels depend only on the plot height, which the left margin leaves alone:
    // lay out once, then widen the margin to the widest label of this scale if it needs it.
    setPlotRect(marginLeft, fm);
    computeScales();
    int widest = 0;
    for (const ChartLabels::Row &row : qAsConst(valueLabels))
        widest = std::max(widest, fm.horizontalAdvance(row.text));
    const int left = ChartLabels::leftMargin(widest, marginLeft);
    // A wider margin leaves a narrower plot, so the horizontal step and the time grid have to be
    // worked out again.
    if (left != plotRect.left()) {
        setPlotRect(left, fm);
        computeScales();
    }
}

void DMMChart::computeScales()
{
    if (valueAxis.isClassic()) {
        double lo = 0;
        double hi = 0;
        for (ChartLine *line : qAsConst(lines)) {
            line->extremes(firstIndex, lastIndex, &line->minValue, &line->maxValue);
            // Starting from 0 and widening keeps zero between lo and hi, which valueRange()
            // requires.
            lo = std::min(lo, line->minValue);
            hi = std::max(hi, line->maxValue);
        }
        const ChartMath::Range range = ChartMath::valueRange(lo, hi);
        yMin = range.yMin;
        yMax = range.yMax;
        yScale = ChartMath::yScale(plotRect.height(), range);
        xStep = ChartMath::xStep(plotRect.width(), firstIndex, lastIndex);
        // The lines need the run and the scales before they are asked for pixel positions or a
        // polyline.
        for (ChartLine *line : qAsConst(lines))
            line->setLayout(firstIndex, lastIndex, xStep, yScale);
        baseY = ChartMath::baseY(plotRect.top(), yScale, yMax);
        grid = ChartMath::grid(hasData(), plotRect.width(), plotRect.height(), xStep, yScale, range,
                               minTickSpacing);
        valueLabels = ChartLabels::valueRows(baseY, grid, decimals);
        return;
    }
    double lo = 0;
    double hi = 0;
    bool any = false;
    for (ChartLine *line : qAsConst(lines)) {
        double a = 0;
        double b = 0;
        const bool has = line->valueBounds(firstIndex, lastIndex, &a, &b);
        line->minValue = has ? a : 0;
        line->maxValue = has ? b : 0;
        if (has) {
            // The first line with values sets the bounds outright. Widening from the initial 0
            // would pull zero into the range: readings of 4.9..5.1 would be shown on 0..5.1.
            lo = any ? std::min(lo, a) : a;
            hi = any ? std::max(hi, b) : b;
            any = true;
        }
    }
    valueAxis.layout(plotRect.top(), plotRect.height(), any, lo, hi);
    yMin = valueAxis.tMin;
    yMax = valueAxis.tMax;
    yScale = valueAxis.scale;
    xStep = ChartMath::xStep(plotRect.width(), firstIndex, lastIndex);
    for (ChartLine *line : qAsConst(lines))
        line->setLayout(firstIndex, lastIndex, xStep, yScale);
    baseY = ChartMath::baseY(plotRect.top(), yScale, yMax);
    grid = ChartMath::timeGrid(hasData(), plotRect.width(), plotRect.height(), xStep,
                               minTickSpacing);
    valueLabels.clear();
    for (const ChartLabels::Row &row : qAsConst(valueAxis.rows))
        if (row.y >= plotRect.top() - 1
            && row.y <= plotRect.bottom() + 1) // the axes are one pixel out
            valueLabels.append(row);
    // All the rows go into the first group of drawBackground(), which takes rowsAbove + 1 of them.
    // With no rows this is -1 and the group is empty.
    grid.rowsAbove = int(valueLabels.size()) - 1;
    grid.rowsBelow = 0;
}

void DMMChart::drawText(QPainter &p, DrawnText::Kind kind, const QRect &rect, const QString &text,
                        QVector<DrawnText> &record)
{
    p.drawText(rect, Qt::AlignCenter, text);
    // The record is what drawnTexts() returns, so text drawn in any other way would be missing
    // there.
    record.append({kind, rect, text});
}

void DMMChart::drawBackground(QPainter &p)
{
    backgroundTexts.clear();
    p.fillRect(0, 0, width(), height(), backgroundColor);
    // Painted right after the ground, so that grid lines and axes stay visible on the tint.
    drawLimits(p);
    const QPen solid(Qt::black, 1);
    const QPen dotted(Qt::black, 1, Qt::DotLine);
    const QFontMetrics fm = p.fontMetrics();
    const int fh = fm.height();
    const int left = plotRect.left();
    const int right = plotRect.right();
    const int top = plotRect.top();
    const int bottom = plotRect.bottom();

    // Horizontal axis with the time ticks, grid lines and labels.
    p.setPen(solid);
    p.drawLine(left - 1, bottom + 1, right + 1, bottom + 1);
    QVector<int> xs;
    // Each position is computed from its number and then rounded, so rounding errors do not build
    // up across the plot.
    for (int i = 0; i < grid.vLines; ++i)
        xs.append(int(i * grid.hSpacing + left + 0.5));
    for (int x : qAsConst(xs))
        p.drawLine(x, bottom, x, bottom + 5);
    p.setPen(dotted);
    for (int x : qAsConst(xs))
        p.drawLine(x, top, x, bottom);
    p.setPen(solid);
    const ChartLine *line0 = lines.first();
    QString previousLabel;
    for (int i = 0; i < xs.size(); ++i) {
        const qint64 index = firstIndex + qint64(i) * grid.pointsPerTick;
        // The grid is laid out from the width alone and can have more lines than there are
        // readings to label.
        if (index >= line0->count())
            break;
        const QString text = line0->readings().time(int(index)).toString(timeFormat);
        // Readings within one millisecond: the label is said once.
        if (text == previousLabel)
            continue;
        previousLabel = text;
        const int w = fm.horizontalAdvance(text);
        drawText(p, DrawnText::TimeLabel, QRect(xs[i] - w / 2, bottom + 7, w, fh), text,
                 backgroundTexts);
    }

    // Vertical axis with the value rows at and above zero, then below zero.
    p.drawLine(left - 1, top - 1, left - 1, bottom + 1);
    // Row 0 and the rows above it come first in the list. The min protects the loops when there
    // are fewer labels than the grid asks for.
    const int aboveEnd = std::min(int(valueLabels.size()), grid.rowsAbove + 1);
    for (const auto &[from, to] : {std::pair<int, int>(0, aboveEnd),
                                   std::pair<int, int>(aboveEnd, int(valueLabels.size()))}) {
        p.setPen(solid);
        for (int k = from; k < to; ++k)
            p.drawLine(left, valueLabels[k].y, left - 5, valueLabels[k].y);
        p.setPen(dotted);
        for (int k = from; k < to; ++k)
            p.drawLine(left, valueLabels[k].y, left + plotRect.width(), valueLabels[k].y);
        p.setPen(solid);
        for (int k = from; k < to; ++k) {
            const QString &text = valueLabels[k].text;
            const int w = fm.horizontalAdvance(text);
            // The label ends 2 px left of its tick mark and is centred on its row.
            drawText(p, DrawnText::ValueLabel,
                     QRect(left - 5 - w - 2, valueLabels[k].y - fh / 2, w, fh), text,
                     backgroundTexts);
        }
    }

    // The caption in the top-left corner, above the readout line and the plot area.
    const QString text = caption();
    if (!text.isEmpty()) {
        // A caption wider than the widget is cut with an ellipsis, and the rectangle is sized to
        // the shortened text.
        const QString shown = fm.elidedText(text, Qt::ElideRight, std::max(0, width() - 8));
        drawText(p, DrawnText::Caption, QRect(4, captionTop, fm.horizontalAdvance(shown), fh),
                 shown, backgroundTexts);
    }
    if (!notice.isEmpty()) {
        const int w = fm.horizontalAdvance(notice);
        drawText(p, DrawnText::Notice,
                 QRect(std::max(4, width() - marginRight - w), captionTop, w, fh), notice,
                 backgroundTexts);
    }
}

void DMMChart::drawLimits(QPainter &p)
{
    if (!limits.isSet() || !hasData() || plotRect.width() <= 0 || plotRect.height() <= 0)
        return;
    const int top = plotRect.top();
    const int bottom = plotRect.bottom();
    // A limit that is not set is put one row outside the plot area, so the tests below neither
    // tint nor draw anything for it.
    const int upperRow = limits.hasUpper ? rowOfValue(limits.upper) : top - 1;
    const int lowerRow = limits.hasLower ? rowOfValue(limits.lower) : bottom + 1;
    // The regions outside the band, tinted; the limit lines where they fall in the plot area.
    if (upperRow > top)
        p.fillRect(QRect(QPoint(plotRect.left(), top),
                         QPoint(plotRect.right(), std::min(bottom, upperRow - 1))),
                   outsideColor);
    if (lowerRow < bottom)
        p.fillRect(QRect(QPoint(plotRect.left(), std::max(top, lowerRow + 1)),
                         QPoint(plotRect.right(), bottom)),
                   outsideColor);
    p.setPen(QPen(limitColor, 1));
    for (const int row :
         {limits.hasUpper ? upperRow : top - 1, limits.hasLower ? lowerRow : top - 1})
        if (row >= top && row <= bottom)
            p.drawLine(plotRect.left(), row, plotRect.right(), row);
}

void DMMChart::drawLimitLabels(QPainter &p)
{
    if (!limits.isSet() || !hasData() || plotRect.width() <= 0 || plotRect.height() <= 0)
        return;
    const int top = plotRect.top();
    const int bottom = plotRect.bottom();
    const QFontMetrics fm = p.fontMetrics();
    const int fh = fm.height();
    const QString unit = limits.unit.isEmpty() ? QString() : QLatin1Char(' ') + limits.unit;
    for (const bool upper : {true, false}) {
        if (!(upper ? limits.hasUpper : limits.hasLower))
            continue;
        const double v = upper ? limits.upper : limits.lower;
        const int row = rowOfValue(v);
        // Eight significant digits, so that most rounded limits read as they were set.
        const QString text = (upper ? tr("Upper limit %1") : tr("Lower limit %1"))
                                 .arg(QString::number(v, 'g', 8) + unit);
        // Just outside the band at the left end of the plot (the cursors' readouts take the
        // right end), held inside the plot area when the limit is not; on a plain ground over
        // the line, so that it can be read.
        const int y = std::clamp(upper ? row - fh : row + 1, top, std::max(top, bottom - fh));
        const QRect rect(plotRect.left() + 4, y, fm.horizontalAdvance(text), fh);
        // Painted a little wider than the text, so that the line behind does not touch the
        // letters.
        p.fillRect(rect.adjusted(-2, 0, 2, 0), backgroundColor);
        p.setPen(limitColor);
        drawText(p, DrawnText::LimitLabel, rect, text, finalTexts);
    }
}

void DMMChart::drawLines(QPainter &p)
{
    if (plotRect.width() <= 0 || plotRect.height() <= 0)
        return;
    // The lines are rasterised on a transparent sheet laid over the layer.
    // At the widget's logical size: on a high-density screen it is scaled up pixel for pixel,
    // one logical pixel wide like the axes.
    QImage sheet(size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage is not initialised; without this, leftovers would be laid over the background.
    sheet.fill(Qt::transparent);
    // A range set by hand leaves values outside the plot area: they are cut off there.
    const QRect clip = valueAxis.isClassic() ? sheet.rect() : plotRect;
    // With limits, the rows outside the band take the alarm colour. The colour depends on the
    // pixel's row alone, so the decimated line stays the picture of every point.
    struct Part
    {
        QRect rect;
        bool alarm;
    };
    QVector<Part> parts{{clip, false}};
    if (limits.isSet() && hasData()) {
        // An unset limit lies one row outside the clip, which makes its alarm part an invalid
        // rectangle that the drawing loop skips.
        const int upperRow = limits.hasUpper ? rowOfValue(limits.upper) : clip.top() - 1;
        const int lowerRow = limits.hasLower ? rowOfValue(limits.lower) : clip.bottom() + 1;
        auto rows = [&clip](int from, int to) {
            return QRect(QPoint(clip.left(), std::max(from, clip.top())),
                         QPoint(clip.right(), std::min(to, clip.bottom())));
        };
        // The limit rows themselves belong to the middle part, so a value exactly on a limit keeps
        // the normal colour. The three parts do not overlap as long as the upper limit lies above
        // the lower one.
        parts = {{rows(upperRow, lowerRow), false},
                 {rows(clip.top(), upperRow - 1), true},
                 {rows(lowerRow + 1, clip.bottom()), true}};
    }
    for (const ChartLine *line : qAsConst(lines)) {
        if (line->count() == 0)
            continue;
        const QVector<QPoint> vertices
            = valueAxis.isClassic()
                  ? line->polyline(plotRect.left(), baseY)
                  : line->polyline(
                      plotRect.left(), [this](double v) { return valueAxis.rowOf(v); }, true);
        // The same vertices are drawn once per part and only the clip differs, so the pieces meet
        // at the limits without a gap.
        for (const Part &part : qAsConst(parts))
            if (part.rect.isValid())
                PolylineRaster::draw(sheet, vertices,
                                     qPremultiply((part.alarm ? alarmColor : line->color).rgba()),
                                     part.rect);
    }
    p.drawImage(0, 0, sheet);
}

void DMMChart::drawBand(QPainter &p)
{
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // The corners are kept relative to the plot area, as plotPosition() returns them, and are
    // moved to widget coordinates here.
    const QPoint offset = plotRect.topLeft();
    QPolygon band;
    band << bandStart + offset << QPoint(bandEnd.x(), bandStart.y()) + offset << bandEnd + offset
         << QPoint(bandStart.x(), bandEnd.y()) + offset;
    p.drawPolygon(band);
}

void DMMChart::drawIndicator(QPainter &p)
{
    const ChartLine *line0 = lines.first();
    if (indicatorIndex == -1)
        return;
    // The shown run may have become shorter since the pointer last moved; the readout then goes to
    // the last point. With no points left this gives -1, and the next test ends the drawing.
    if (indicatorIndex >= line0->pixelCount())
        indicatorIndex = line0->pixelCount() - 1;
    if (indicatorIndex < 0)
        return;
    p.setPen(QPen(indicatorColor, 1));
    int x = plotRect.left() + line0->pixelX(indicatorIndex);
    p.drawLine(x, plotRect.top(), x, plotRect.bottom());
    const QFontMetrics fm = p.fontMetrics();
    int y = plotRect.top();
    for (const ChartLine *line : qAsConst(lines)) {
        // From a position in the shown run to an index in the whole series. A line with fewer
        // readings may have none there and is skipped.
        const int index = firstIndex + indicatorIndex;
        if (index < 0 || index >= line->count())
            continue;
        const QString text = ChartLabels::readout(line->point(index));
        const int w = fm.horizontalAdvance(text);
        const int h = fm.height();
        // To the right of the line if the text fits before the plot's edge, else to the left of
        // it.
        if (x + 2 + w < plotRect.right())
            x = x + 2;
        else
            x = x - w - 2;
        // The readouts stack upward from the top edge of the plot, the first one in the row that
        // setPlotRect() keeps free below the caption.
        y = y - h;
        drawText(p, DrawnText::Readout, QRect(x, y, w, h), text, finalTexts);
        y = y + 1;
    }
}

void DMMChart::drawCursors(QPainter &p)
{
    const ChartLine *line0 = lines.first();
    const QFontMetrics fm = p.fontMetrics();
    const int fh = fm.height();
    const QColor colors[2] = {QColor(0, 150, 0), QColor(200, 0, 200)};
    const QString names[2] = {QStringLiteral("A"), QStringLiteral("B")};
    QStringList readouts;
    for (int which : {0, 1}) {
        const int index = cursors[which];
        // Independent of the zoom: a cursor outside the shown run still has its readout and takes
        // part in the difference.
        if (index >= 0 && index < line0->count())
            readouts << ChartLabels::cursorReadout(names[which], line0->point(index));
    }
    if (cursors[0] >= 0 && cursors[1] >= 0 && cursors[0] < line0->count()
        && cursors[1] < line0->count())
        readouts << ChartLabels::cursorDifference(line0->point(cursors[0]),
                                                  line0->point(cursors[1]), decimals, captionUnit);
    // The readouts go in the top-right corner of the plot area, on a white ground so that the
    // line behind does not blur them.
    QVector<QRect> readoutRects;
    int y = plotRect.top() + 2;
    for (const QString &text : qAsConst(readouts)) {
        const int w = fm.horizontalAdvance(text);
        // Aligned to the right edge, but a text wider than the plot starts at its left edge
        // instead of running out over the value labels.
        readoutRects << QRect(std::max(plotRect.left() + 2, plotRect.right() - 4 - w), y, w, fh);
        y += fh;
    }
    for (int which : {0, 1}) {
        const int index = cursors[which];
        const int k = index - firstIndex;
        if (index < 0 || index >= line0->count() || k < 0 || k >= line0->pixelCount())
            continue; // placed outside the shown run: only its readout
        const int x = plotRect.left() + line0->pixelX(k);
        p.setPen(QPen(colors[which], 1, Qt::DashLine));
        p.drawLine(x, plotRect.top(), x, plotRect.bottom());
        p.setPen(colors[which]);
        // The name at the top of its line, or under the readouts where they would hide it.
        QRect label(x + 2, plotRect.top() + 1, fm.horizontalAdvance(names[which]), fh);
        for (const QRect &r : qAsConst(readoutRects))
            if (label.intersects(r.adjusted(-2, 0, 2, 0)))
                label.moveTop(readoutRects.last().bottom() + 2);
        drawText(p, DrawnText::CursorLabel, label, names[which], finalTexts);
    }
    // The readouts are drawn after the cursor lines, so that their white ground covers a line
    // passing behind them.
    p.setPen(Qt::black);
    for (int i = 0; i < readouts.size(); ++i) {
        p.fillRect(readoutRects[i].adjusted(-2, 0, 2, 0), backgroundColor);
        drawText(p, DrawnText::CursorReadout, readoutRects[i], readouts[i], finalTexts);
    }
}
