/*
 * Feeds hand-made meter readings to the chart code and compares what comes out: the plotted
 * number, the decimals of the axis, and the point with its text, time and tag. The readout rows go
 * one step further and turn the finished point into a line of text. These tests are table driven:
 * a _data method fills rows and the method of the same name runs once for each. The last test
 * needs a real window on a screen, because it compares pictures of a label before, during and
 * after a held repaint.
 */
#include "ChartFeed.h"
#include "ChartLabels.h"
#include "ChartPoint.h"
#include "DmmData.h"
#include "FrameGate.h"
#include "FunInfo.h"

#include <QLabel>
#include <QScreen>
#include <QtTest>

#include <memory>

// What the chart gets for each reading, and the repaint gate of a fast reading stream.
class TstChartFeed : public QObject
{
    Q_OBJECT
private slots:
    void plottedValue_data();
    void plottedValue();
    void axisDecimals_data();
    void axisDecimals();
    void pointCarriesTextUnitAndFunction();
    void readoutNamesOverloadAndOpen_data();
    void readoutNamesOverloadAndOpen();
    void gateHoldsRepaintsWithinAFrame();
};

void TstChartFeed::plottedValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("overload");
    QTest::addColumn<bool>("inputOverload");
    QTest::addColumn<double>("plotted");
    // The value field says 9.0 and the text 1.23456, so the row passes only if the plotted number
    // is read from the text.
    QTest::addRow("number text") << "+1.23456" << 9.0 << false << false << 1.23456;
    QTest::addRow("negative text") << "-0.00012" << 0.0 << false << false << -0.00012;
    // Full scale is the range 2 of the FunInfo built in plottedValue(). The huge 9.9e37 must not
    // reach the chart, where it would flatten every other point.
    QTest::addRow("overload at full scale") << "OL" << 9.9e37 << true << false << 2.0;
    // Both flags are set here, and the input overload wins: the value goes through unchanged
    // instead of becoming 2.0.
    QTest::addRow("input overload keeps its value") << "OL" << -9.9e41 << true << true << -9.9e41;
    // Neither flag is set, so the word OPEN alone has to lead to 2.0; the stored 5.0 is ignored.
    QTest::addRow("OPEN without flags at full scale, like OL")
        << "OPEN" << 5.0 << false << false << 2.0;
    QTest::addRow("inf text is no number") << "inf" << 0.0 << false << false << 0.0;
}

void TstChartFeed::plottedValue()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(bool, overload);
    QFETCH(bool, inputOverload);
    FunInfo dcv(QStringLiteral("VOLT"), QStringLiteral("DC"), QStringLiteral("DCV"), 2,
                QStringLiteral("V"));
    DmmData d(text.toLatin1(), &dcv);
    d.setText(text);
    d.setValue(value);
    d.setOverload(overload);
    d.setInputOverload(inputOverload);
    // QTEST compares doubles by relative difference, so -0.00012 is held to as many digits as
    // 1.23456, and an expected 0.0 is met by zero alone.
    QTEST(ChartFeed::plottedValue(d), "plotted");
}

// For volts and ohms the digits before the point and the decimals add up to six on the scaled
// range: 200 has 3 and 3, 2 has 1 and 5, 1000 has 4 and 2, 20 has 2 and 4.
void TstChartFeed::axisDecimals_data()
{
    QTest::addColumn<QString>("scpi");
    QTest::addColumn<double>("range");
    QTest::addColumn<int>("decimals");
    QTest::addRow("200 mV scaled 200") << "VOLT" << 0.2 << 3;
    QTest::addRow("2 V") << "VOLT" << 2.0 << 5;
    QTest::addRow("1000 V") << "VOLT" << 1000.0 << 2;
    // Frequency and period expect two decimals at 0.2 as well as at 2.0, so the rule for volts and
    // ohms does not apply to them.
    QTest::addRow("frequency") << "FREQ" << 0.2 << 2;
    QTest::addRow("period") << "PER" << 2.0 << 2;
    QTest::addRow("20 k ohm scaled 20") << "RES" << 20000.0 << 4;
}

void TstChartFeed::axisDecimals()
{
    QFETCH(QString, scpi);
    QFETCH(double, range);
    FunInfo fi(scpi, QString(), scpi, range, QStringLiteral("V"));
    QTEST(ChartFeed::axisDecimals(&fi), "decimals");
}

void TstChartFeed::pointCarriesTextUnitAndFunction()
{
    FunInfo mv(QStringLiteral("VOLT"), QStringLiteral("DC"), QStringLiteral("DCV"), 0.2,
               QStringLiteral("V"));
    // No setValue() call here: the 12.345 checked below has to come from the text. The unit is
    // passed in by the caller and is joined to the text without a space.
    DmmData d("+012.345", &mv);
    d.setText(QStringLiteral("+012.345"));
    const QDateTime when
        = QDateTime::fromString(QStringLiteral("2026-12-16T10:00:00"), Qt::ISODate);
    d.setTime(when);
    std::unique_ptr<ChartPoint> p(ChartFeed::makePoint(d, QStringLiteral("mV")));
    QCOMPARE(p->text, QStringLiteral("+012.345mV"));
    QCOMPARE(p->value, 12.345);
    QCOMPARE(p->time, when);
    QCOMPARE(p->tag.toString(), QStringLiteral("DCV"));
}

void TstChartFeed::readoutNamesOverloadAndOpen_data()
{
    QTest::addColumn<QString>("scpi");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("overload");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<QString>("readout");
    QTest::addRow("number with its unit")
        << "CONT"
        << "+0.01230" << false << false << "[10:00:00] Continuity +0.01230k\u03a9";
    // The overload flag is false in both OPEN rows, so the word comes from the text, and no unit
    // may follow it.
    QTest::addRow("open continuity") << "CONT"
                                     << "OPEN" << false << false << "[10:00:00] Continuity OPEN";
    QTest::addRow("open diode") << "DIOD"
                                << "OPEN" << false << false << "[10:00:00] Diode OPEN";
    QTest::addRow("overload") << "CONT"
                              << "OL" << true << false << "[10:00:00] Continuity OL";
    QTest::addRow("relative reading marked")
        << "CONT"
        << "+0.01230" << false << true << "[10:00:00] Continuity REL +0.01230k\u03a9";
}

void TstChartFeed::readoutNamesOverloadAndOpen()
{
    QFETCH(QString, scpi);
    QFETCH(QString, text);
    QFETCH(bool, overload);
    QFETCH(bool, relative);
    QFETCH(QString, readout);
    const bool diode = scpi == QLatin1String("DIOD");
    // The range of 2000 is what puts the k into the expected kΩ; the unit letter O becomes Ω
    // through unitSymbol().
    FunInfo fi(scpi, QString(), diode ? QStringLiteral("Diode") : QStringLiteral("Continuity"),
               diode ? 2 : 2000, diode ? QStringLiteral("V") : QStringLiteral("O"));
    DmmData d(text.toLatin1(), &fi);
    d.setText(text);
    d.setOverload(overload);
    d.relative = relative;
    // The time has no zone, so it is local time and the readout shows 10:00:00 wherever the test
    // runs.
    d.setTime(QDateTime::fromString(QStringLiteral("2026-12-16T10:00:00"), Qt::ISODate));
    const QString unit = fi.prefix + unitSymbol(&fi, QString());
    std::unique_ptr<ChartPoint> p(ChartFeed::makePoint(d, unit));
    // The line end is added here so that the rows hold only the visible part of the readout.
    QCOMPARE(ChartLabels::readout(*p), readout + QStringLiteral("\r\n"));
}

void TstChartFeed::gateHoldsRepaintsWithinAFrame()
{
    QWidget top;
    top.resize(200, 60);
    auto *label = new QLabel(QStringLiteral("+0.00000"), &top);
    label->setGeometry(10, 10, 180, 40);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    // What the window shows: its backing store, as flushed.
    auto shown = [&] {
        return top.screen()
            ->grabWindow(top.winId())
            .toImage()
            .copy(label->geometry())
            .convertToFormat(QImage::Format_RGB32);
    };
    // Renders the label afresh, whatever the window shows at the moment, and so gives the picture
    // the window should reach in the end.
    auto drawn = [&] { return label->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // The same picture, but for the smoothing of the glyph edges.
    auto alike = [](const QImage &a, const QImage &b) {
        // The pixel loop reads both images with the same coordinates, so the sizes must match
        // first.
        if (a.size() != b.size())
            return false;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 32)
                    return false;
        return true;
    };
    // The first paint can reach the screen a little after the window is exposed, so this waits for
    // it; otherwise the reference picture could be blank.
    QTRY_VERIFY(alike(shown(), drawn()));
    const QImage before = shown();

    FrameGate gate({label}, 200);
    gate.pulse(); // the first change of a frame paints as usual
    gate.pulse(); // the next ones wait for the frame to end
    QVERIFY(gate.isHolding());
    label->setText(QStringLiteral("+1.00000")); // contents still change at once
    QCOMPARE(label->text(), QStringLiteral("+1.00000"));
    // No part of the window is left out of painting: it only waits.
    QVERIFY(label->updatesEnabled());
    // Any repaint that setText() had queued would run here. The picture must then equal the old
    // one exactly, without the tolerance of alike().
    QCoreApplication::processEvents();
    QCOMPARE(shown(), before);

    // The frame ends: the new text is painted, whole.
    QTRY_VERIFY(!gate.isHolding());
    QTRY_VERIFY(alike(shown(), drawn()));
    // Since alike() forgives up to 32 grey levels a pixel, this makes sure that the two texts
    // really count as different pictures.
    QVERIFY(!alike(shown(), before));
}

QTEST_MAIN(TstChartFeed)
#include "tst_chartfeed.moc"
