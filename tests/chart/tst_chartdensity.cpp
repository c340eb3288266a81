#include "DMMChart.h"

#include <QImage>
#include <QtTest>

// The chart on a screen with two device pixels per logical pixel (QT_SCALE_FACTOR=2 in the
// test's environment): its layers must hold the device pixels, so that the widget copies them
// one to one instead of scaling a low-resolution picture up.
class TstChartDensity : public QObject
{
    Q_OBJECT
private slots:
    void layersAreDrawnAtTheDevicePixelRatio();
};

void TstChartDensity::layersAreDrawnAtTheDevicePixelRatio()
{
    DMMChart chart;
    chart.resize(400, 240);
    QCOMPARE(chart.devicePixelRatioF(), 2.0); // the environment this test is for
    for (int i = 0; i < 8; ++i) {
        auto *p = new ChartPoint;
        p->value = i % 3 - 1;
        p->time = QDateTime(QDate(2026, 3, 1), QTime(10, 0, i));
        p->text = QString::number(p->value) + " V";
        chart.addPoint(p, 0);
    }
    chart.setCaption("DCV", "V");
    const QPixmap picture = chart.picture();
    QCOMPARE(picture.devicePixelRatioF(), 2.0);
    QCOMPARE(picture.size(), QSize(800, 480));
    // What the widget shows is the picture itself, pixel for pixel.
    const QImage shown = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(800, 480));
    QVERIFY(shown == picture.toImage().convertToFormat(QImage::Format_RGB32));
    // The layout is in logical pixels whatever the density.
    QCOMPARE(chart.getPlotRect().right(), 400 - 20 - 1);
}

QTEST_MAIN(TstChartDensity)
#include "tst_chartdensity.moc"
