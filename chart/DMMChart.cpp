#include "DMMChart.h"

#include "PolylineRaster.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QImageWriter>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPolygon>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

DMMChart::DMMChart(QWidget *parent)
    : QFrame(parent)
    , plotRect(marginLeft, marginTop, width() - marginLeft - marginRight,
               height() - marginTop - marginBottom)
{
    setMouseTracking(true);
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
    lines[lineIndex]->append(point);
    if (!selecting && !zoomed) {
        backgroundDirty = true;
        update();
    }
}

void DMMChart::clear()
{
    {
        QMutexLocker lock(&mutex);
        for (ChartLine *line : qAsConst(lines))
            line->clear();
        // The shown run referred to points that are gone: back to following.
        zoomed = false;
        firstIndex = 0;
        lastIndex = -1;
        indicatorIndex = -1;
        indicatorVisible = false;
    }
    backgroundDirty = true;
    update();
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

bool DMMChart::saveImage(const QString &path)
{
    composeLayers();
    if (finalLayer.isNull())
        return false;
    // Written under a temporary name and renamed at the end, so that a failed save leaves a
    // picture that was already there as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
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

void DMMChart::slotTmrIndicatorTimeout()
{
    indicatorVisible = false;
    update();
}

QPoint DMMChart::plotPosition(const QPoint &pos) const
{
    const int x = std::clamp(pos.x() - plotRect.left(), 0, std::max(0, plotRect.width()));
    const int y = std::clamp(pos.y() - plotRect.top(), 0, std::max(0, plotRect.height()));
    return QPoint(x, y);
}

void DMMChart::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && hasData()) {
        indicatorIndex = -1;
        indicatorVisible = false;
        indicatorDirty = true;
        update();
        if (!selecting) {
            selecting = true;
            bandStart = bandEnd = plotPosition(event->pos());
        }
    }
    QWidget::mousePressEvent(event);
}

void DMMChart::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = plotPosition(event->pos());
    if (selecting) {
        bandEnd = pos;
        bandDirty = true;
        update();
    } else {
        const ChartLine *line = lines.first();
        const int i = ChartMath::nearestIndex(line->pixelCount(), line->xStep, pos.x());
        indicatorVisible = i != indicatorIndex && i != -1;
        if (indicatorVisible) {
            indicatorIndex = i;
            indicatorTimer.start(3000);
            indicatorDirty = true;
            update();
        }
    }
    QWidget::mouseMoveEvent(event);
}

void DMMChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (selecting) {
        if (bandEnd.x() > bandStart.x() && bandEnd.y() > bandStart.y()) {
            const ChartLine *line = lines.first();
            int f = 0;
            int l = 0;
            if (ChartMath::zoomSelection(line->pixelCount(), line->xStep, bandStart.x(),
                                         bandEnd.x(), &f, &l)) {
                zoomed = true;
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
    plotRect = QRect(marginLeft, marginTop, width() - marginLeft - marginRight,
                     height() - marginTop - marginBottom);
    backgroundLayer = QPixmap(size());
    backgroundDirty = true;
    QWidget::resizeEvent(event);
}

void DMMChart::paintEvent(QPaintEvent *event)
{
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
    if (backgroundLayer.size() != size()) {
        // Painted or saved before any resize event reached us.
        plotRect = QRect(marginLeft, marginTop, width() - marginLeft - marginRight,
                         height() - marginTop - marginBottom);
        backgroundLayer = QPixmap(size());
        backgroundDirty = true;
    }
    bool rebuilt = false;
    if (backgroundDirty) {
        backgroundDirty = false;
        if (!zoomed) {
            firstIndex = 0;
            lastIndex = lines.first()->count() - 1;
        }
        layout();
        QPainter p(&backgroundLayer);
        drawBackground(p);
        rebuilt = true;
    }
    if (linesDirty || rebuilt) {
        linesDirty = false;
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
        if (!indicatorTimer.isActive())
            indicatorDirty = false;
        finalLayer = bandLayer.copy();
        if (hasData() && indicatorVisible) {
            QPainter p(&finalLayer);
            drawIndicator(p);
        }
    }
}

void DMMChart::layout()
{
    double lo = 0;
    double hi = 0;
    for (ChartLine *line : qAsConst(lines)) {
        line->extremes(firstIndex, lastIndex, &line->minValue, &line->maxValue);
        lo = std::min(lo, line->minValue);
        hi = std::max(hi, line->maxValue);
    }
    const ChartMath::Range range = ChartMath::valueRange(lo, hi);
    yMin = range.yMin;
    yMax = range.yMax;
    yScale = ChartMath::yScale(plotRect.height(), range);
    xStep = ChartMath::xStep(plotRect.width(), firstIndex, lastIndex);
    for (ChartLine *line : qAsConst(lines))
        line->setLayout(firstIndex, lastIndex, xStep, yScale);
    baseY = ChartMath::baseY(plotRect.top(), yScale, yMax);
    grid = ChartMath::grid(hasData(), plotRect.width(), plotRect.height(), xStep, yScale, range);
}

void DMMChart::drawBackground(QPainter &p)
{
    p.fillRect(0, 0, width(), height(), backgroundColor);
    const QPen solid(Qt::black, 1);
    const QPen dotted(Qt::black, 1, Qt::DotLine);
    const QFontMetrics fm(p.font());
    const int fh = fm.height();
    const int left = plotRect.left();
    const int right = plotRect.right();
    const int top = plotRect.top();
    const int bottom = plotRect.bottom();

    // Horizontal axis with the time ticks, grid lines and labels.
    p.setPen(solid);
    p.drawLine(left - 1, bottom + 1, right + 1, bottom + 1);
    QVector<int> xs;
    for (int i = 0; i < grid.vLines; ++i)
        xs.append(int(i * grid.hSpacing + left + 0.5));
    for (int x : qAsConst(xs))
        p.drawLine(x, bottom, x, bottom + 5);
    p.setPen(dotted);
    for (int x : qAsConst(xs))
        p.drawLine(x, top, x, bottom);
    p.setPen(solid);
    const ChartLine *line0 = lines.first();
    for (int i = 0; i < xs.size(); ++i) {
        const qint64 index = firstIndex + qint64(i) * grid.pointsPerTick;
        if (index >= line0->count())
            break;
        const QString text = line0->points().at(int(index))->time.toString("hh:mm:ss");
        const int w = fm.horizontalAdvance(text);
        p.drawText(QRect(xs[i] - w / 2, bottom + 7, w, fh), Qt::AlignCenter, text);
    }

    // Vertical axis with the value rows above and below zero.
    p.drawLine(left - 1, top - 1, left - 1, bottom + 1);
    for (int sign : {-1, 1}) {
        const int rows = sign < 0 ? grid.rowsAbove : grid.rowsBelow;
        QVector<int> ys;
        for (int k = 0; k <= rows; ++k)
            ys.append(int(baseY + sign * k * grid.vSpacing));
        p.setPen(solid);
        for (int y : qAsConst(ys))
            p.drawLine(left, y, left - 5, y);
        p.setPen(dotted);
        for (int y : qAsConst(ys))
            p.drawLine(left, y, left + plotRect.width(), y);
        p.setPen(solid);
        for (int k = 0; k < ys.size(); ++k) {
            const QString text = ChartMath::valueLabel(k * grid.valueStep, decimals, sign > 0);
            const int w = fm.horizontalAdvance(text);
            p.drawText(QRect(left - 5 - w - 2, ys[k] - fh / 2, w, fh), Qt::AlignCenter, text);
        }
    }
}

void DMMChart::drawLines(QPainter &p)
{
    if (plotRect.width() <= 0 || plotRect.height() <= 0)
        return;
    // The lines are rasterised on a transparent sheet laid over the layer.
    QImage sheet(size(), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    for (const ChartLine *line : qAsConst(lines)) {
        if (line->count() == 0)
            continue;
        const QVector<QPoint> vertices = line->polyline(plotRect.left(), baseY);
        PolylineRaster::draw(sheet, vertices, qPremultiply(line->color.rgba()));
    }
    p.drawImage(0, 0, sheet);
}

void DMMChart::drawBand(QPainter &p)
{
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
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
    if (indicatorIndex >= line0->pixelCount())
        indicatorIndex = line0->pixelCount() - 1;
    if (indicatorIndex < 0)
        return;
    p.setPen(QPen(indicatorColor, 1));
    int x = plotRect.left() + line0->pixelX(indicatorIndex);
    p.drawLine(x, plotRect.top(), x, plotRect.bottom());
    const QFontMetrics fm(p.font());
    int y = plotRect.top();
    for (const ChartLine *line : qAsConst(lines)) {
        const int index = firstIndex + indicatorIndex;
        if (index < 0 || index >= line->count())
            continue;
        const ChartPoint *point = line->points().at(index);
        const QString text
            = QStringLiteral("[%1] %2 %3\r\n")
                  .arg(point->time.toString("hh:mm:ss"), point->tag.toString(), point->text);
        const int w = fm.horizontalAdvance(text);
        const int h = fm.height();
        if (x + 2 + w < plotRect.right())
            x = x + 2;
        else
            x = x - w - 2;
        y = y - h;
        p.drawText(QRect(x, y, w, h), Qt::AlignCenter, text);
        y = y + 1;
    }
}
