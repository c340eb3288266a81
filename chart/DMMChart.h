#pragma once

#include "ChartLabels.h"
#include "ChartLine.h"
#include "ChartMath.h"
#include "ChartPoint.h"
#include "ValueAxis.h"

#include <QFontMetrics>
#include <QFrame>
#include <QList>
#include <QMutex>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QVector>
#include <memory>

class QMenu;

// One text the chart drew on its picture: what it says and where.
struct DrawnText
{
    enum Kind {
        TimeLabel,
        ValueLabel,
        Caption,
        Readout,
        Notice,
        CursorLabel,
        CursorReadout,
        LimitLabel
    };
    Kind kind;
    QRect rect;
    QString text;
};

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
    // Appends the points to line `lineIndex` with one repaint (a refill after a set switch).
    void addPoints(const QVector<ChartPoint> &points, int lineIndex = 0);
    // The readings of a line, which the owner may keep and show again with setSeries instead
    // of adding them again point by point; setSeries ends a zoom (null shows an empty line).
    std::shared_ptr<ChartSeries> series(int lineIndex = 0) const;
    void setSeries(std::shared_ptr<ChartSeries> series, int lineIndex = 0);
    // Deletes every point and ends a zoom.
    void clear();
    // Digits after the point of the vertical-axis labels; used at the next rebuild.
    void setDecimals(int n);
    int getDecimals() const { return decimals; }
    // Saves the composed picture; the format follows the file suffix.
    bool saveImage(const QString &path);
    // Names what the chart shows (the active data set's function and unit) in the top-left
    // corner, above the plot area; translated at each rebuild. An empty function removes it.
    // Cheap when nothing changes, so the owner may call it for every point it adds.
    void setCaption(const QString &function, const QString &unit);
    // The caption as drawn, empty when there is none.
    QString caption() const
    {
        return ChartLabels::caption(captionFunction, captionUnit, captionFullAt);
    }
    // The shown set reached the sample-point limit of `points` (0: it has not).
    void setFull(int points);

    // The view the user chose. All of these stay off until used; the classic chart shows every
    // point on a value axis that includes zero.
    // All points, the value axis fitted to them.
    void fit();
    // While zoomed, each new point moves the shown run on so that it ends with the newest.
    void setFollowNewest(bool on);
    bool isFollowingNewest() const { return followNewest; }
    // Switches the value axis to logarithmic; refused (false) while the shown set holds a
    // value at or below zero, which logRefusal() then explains.
    bool setLogarithmic(bool on);
    bool isLogarithmic() const { return valueAxis.logarithmic; }
    QString logRefusal() const;
    // A value range set by hand (in the set's unit); the value axis keeps it until fit().
    void setValueRange(double lo, double hi);
    // The classic value axis again: it includes zero and -1 .. 1.
    void setValueAxisIncludingZero();
    const ValueAxis &getValueAxis() const { return valueAxis; }
    // Shows points first..last (clamped to the points there are, at least two wide); a run of
    // every point ends the zoom.
    void showRun(int first, int last);
    // Wheel zoom: the time axis (or, `values`, the value axis) by `factor` (below 1 zooms
    // in) around the pointer at plot-area position `at`.
    void zoomTime(int atX, double factor);
    void zoomValues(int atY, double factor);

    // Two cursors on points of line 0 (absolute indices, -1: not placed).
    void setCursor(int which, int index);
    int cursorIndex(int which) const { return which == 0 || which == 1 ? cursors[which] : -1; }
    void clearCursors();

    // The band the shown set's readings should stay in, in the set's unit; a side without a
    // limit is open.
    struct Limits
    {
        bool hasLower = false;
        double lower = 0;
        bool hasUpper = false;
        double upper = 0;
        QString unit; // named beside the limits

        bool isSet() const { return hasLower || hasUpper; }
        bool operator==(const Limits &o) const
        {
            return hasLower == o.hasLower && (!hasLower || lower == o.lower)
                   && hasUpper == o.hasUpper && (!hasUpper || upper == o.upper) && unit == o.unit;
        }
        bool operator!=(const Limits &o) const { return !(*this == o); }
    };
    // Marks the band: thin lines at the limits, the region outside tinted, and the line drawn
    // in the alarm colour where it runs outside. What the owner's alarms judge, not the chart.
    void setLimits(const Limits &limits);
    const Limits &getLimits() const { return limits; }
    // What the context menu asks of the owner for the shown set.
    enum class LimitRequest { Upper, Lower, Remove };
    Q_ENUM(LimitRequest)
    // The value at widget row y, rounded to what one pixel there tells apart.
    double valueAtRow(int y) const;

    // The chart's context menu for a press at `pos` (widget coordinates); the caller owns it.
    QMenu *createContextMenu(const QPoint &pos);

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
    // Brings the layers up to date and returns the texts on the composed picture, in
    // drawing order.
    QVector<DrawnText> drawnTexts();

signals:
    // The run between the two cursors (first <= last), or -1, -1 while fewer than two are
    // placed.
    void cursorSpanChanged(int firstIndex, int lastIndex);
    // The user asked for an upper or lower limit at `value` (Remove: no limits) for the shown
    // set; the owner decides, and shows the result with setLimits.
    void limitRequested(DMMChart::LimitRequest request, double value);

public slots:
    void slotTmrIndicatorTimeout();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void composeLayers();
    void ensureBackgroundLayer();
    void setPlotRect(int left, const QFontMetrics &fm);
    void layout(const QFontMetrics &fm);
    void layoutWithTickSpacing(const QFontMetrics &fm, int spacing);
    bool timeLabelsRepeat() const;
    void computeScales();
    void drawBackground(QPainter &p);
    void drawLines(QPainter &p);
    void drawBand(QPainter &p);
    void drawLimits(QPainter &p);
    void drawLimitLabels(QPainter &p);
    int rowOfValue(double v) const;
    void drawIndicator(QPainter &p);
    QPoint plotPosition(const QPoint &pos) const;
    void changeView();
    void emitCursorSpan();
    int pointAt(int plotX) const;
    int cursorNear(int plotX) const;
    void drawCursors(QPainter &p);
    // Back to following the newest point with no zoom, cursors or drag; the mutex is held.
    void resetViewLocked();
    void noteNewValues(int lineIndex, int from);
    void drawText(QPainter &p, DrawnText::Kind kind, const QRect &rect, const QString &text,
                  QVector<DrawnText> &record);

    // Least margins; the left one grows to hold the widest value label of the current scale,
    // the top and bottom ones to hold the caption, the readout and the time labels in the
    // font in use.
    static constexpr int marginLeft = 60;
    static constexpr int marginRight = 20;
    static constexpr int marginTop = 40;
    static constexpr int marginBottom = 40;
    static constexpr int captionTop = 1;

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
    QColor alarmColor = QColor(220, 0, 0);
    QColor limitColor = QColor(150, 0, 0);
    QColor outsideColor = QColor(255, 236, 236);
    Limits limits;

    double yMin = -1.1;
    double yMax = 1.1;
    double xStep = 0;
    double yScale = 0;
    int baseY = 0;
    ChartMath::Grid grid;
    int minTickSpacing = 80;
    QString timeFormat;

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
    ValueAxis valueAxis;
    bool followNewest = false;
    QString notice; // drawn at the top right until the view changes
    bool panning = false;
    QPoint panStart;
    int panFirst = 0;
    int panLast = -1;
    double panXStep = 0;
    int cursors[2] = {-1, -1};
    int draggedCursor = -1;
    QPair<int, int> emittedSpan = {-1, -1};
    QString captionFunction;
    QString captionUnit;
    int captionFullAt = 0;
    QVector<ChartLabels::Row> valueLabels;
    QVector<DrawnText> backgroundTexts;
    QVector<DrawnText> finalTexts;
    QMutex mutex;
};
