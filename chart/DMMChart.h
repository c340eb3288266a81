#pragma once

#include "ChartLine.h"
#include "ChartMath.h"
#include "ChartPoint.h"

#include <QFrame>
#include <QList>
#include <QMutex>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QTimer>

// Trend chart of the active data set: scales itself to the shown points, zooms into a
// dragged band, shows a readout of the hovered reading, and keeps its picture in layers so
// that hovering and dragging redraw little.
class DMMChart : public QFrame
{
    Q_OBJECT
public:
    explicit DMMChart(QWidget *parent = nullptr);
    ~DMMChart() override;

    // Appends the point to line `lineIndex`, which takes ownership.
    void addPoint(ChartPoint *point, int lineIndex = 0);
    // Deletes every point and ends a zoom.
    void clear();
    // Digits after the point of the vertical-axis labels; used at the next rebuild.
    void setDecimals(int n);
    int getDecimals() const { return decimals; }
    // Saves the composed picture; the format follows the file suffix.
    bool saveImage(const QString &path);

    // State, for the owner and for checks.
    bool hasData() const;
    bool isZoomed() const { return zoomed; }
    bool isSelecting() const { return selecting; }
    int shownFirstIndex() const { return firstIndex; }
    int shownLastIndex() const { return lastIndex; }
    int getIndicatorIndex() const { return indicatorIndex; }
    bool isIndicatorVisible() const { return indicatorVisible; }
    const QTimer &getIndicatorTimer() const { return indicatorTimer; }
    QRect getPlotRect() const { return plotRect; }
    const ChartMath::Grid &getGrid() const { return grid; }
    double getYMin() const { return yMin; }
    double getYMax() const { return yMax; }
    double getXStep() const { return xStep; }
    double getYScale() const { return yScale; }
    int getBaseY() const { return baseY; }
    const QList<ChartLine *> &getLines() const { return lines; }
    // Brings the layers up to date and returns the composed picture.
    QPixmap picture();

public slots:
    void slotTmrIndicatorTimeout();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void composeLayers();
    void layout();
    void drawBackground(QPainter &p);
    void drawLines(QPainter &p);
    void drawBand(QPainter &p);
    void drawIndicator(QPainter &p);
    QPoint plotPosition(const QPoint &pos) const;

    static constexpr int marginLeft = 60;
    static constexpr int marginRight = 20;
    static constexpr int marginTop = 40;
    static constexpr int marginBottom = 40;

    QRect plotRect;
    QList<ChartLine *> lines;

    QPixmap backgroundLayer;
    QPixmap linesLayer;
    QPixmap bandLayer;
    QPixmap finalLayer;
    bool backgroundDirty = true;
    bool linesDirty = true;
    bool bandDirty = false;
    bool indicatorDirty = false;

    QColor backgroundColor = Qt::white;
    QColor indicatorColor = QColor(0, 100, 250);

    double yMin = -1.1;
    double yMax = 1.1;
    double xStep = 0;
    double yScale = 0;
    int baseY = 0;
    ChartMath::Grid grid;

    int firstIndex = 0;
    int lastIndex = -1;
    bool zoomed = false;
    bool selecting = false;
    QPoint bandStart;
    QPoint bandEnd;

    int indicatorIndex = -1;
    bool indicatorVisible = false;
    QTimer indicatorTimer;

    int decimals = 2;
    QMutex mutex;
};
