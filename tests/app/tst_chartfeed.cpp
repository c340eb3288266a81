#include "ChartFeed.h"
#include "ChartLabels.h"
#include "ChartPoint.h"
#include "DmmData.h"
#include "FrameGate.h"
#include "FunInfo.h"

#include <QLabel>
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
    QTest::addRow("number text") << "+1.23456" << 9.0 << false << false << 1.23456;
    QTest::addRow("negative text") << "-0.00012" << 0.0 << false << false << -0.00012;
    QTest::addRow("overload at full scale") << "OL" << 9.9e37 << true << false << 2.0;
    QTest::addRow("input overload keeps its value") << "OL" << -9.9e41 << true << true << -9.9e41;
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
    QTEST(ChartFeed::plottedValue(d), "plotted");
}

void TstChartFeed::axisDecimals_data()
{
    QTest::addColumn<QString>("scpi");
    QTest::addColumn<double>("range");
    QTest::addColumn<int>("decimals");
    QTest::addRow("200 mV scaled 200") << "VOLT" << 0.2 << 3;
    QTest::addRow("2 V") << "VOLT" << 2.0 << 5;
    QTest::addRow("1000 V") << "VOLT" << 1000.0 << 2;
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
    FunInfo fi(scpi, QString(), diode ? QStringLiteral("Diode") : QStringLiteral("Continuity"),
               diode ? 2 : 2000, diode ? QStringLiteral("V") : QStringLiteral("O"));
    DmmData d(text.toLatin1(), &fi);
    d.setText(text);
    d.setOverload(overload);
    d.relative = relative;
    d.setTime(QDateTime::fromString(QStringLiteral("2026-12-16T10:00:00"), Qt::ISODate));
    const QString unit = fi.prefix + unitSymbol(&fi, QString());
    std::unique_ptr<ChartPoint> p(ChartFeed::makePoint(d, unit));
    QCOMPARE(ChartLabels::readout(*p), readout + QStringLiteral("\r\n"));
}

void TstChartFeed::gateHoldsRepaintsWithinAFrame()
{
    QWidget top;
    auto *label = new QLabel(&top);
    FrameGate gate({&top}, 30);
    gate.pulse(); // the first change of a frame paints as usual
    QVERIFY(top.updatesEnabled());
    gate.pulse(); // the next ones wait for the frame to end
    QVERIFY(gate.isHolding());
    QVERIFY(!top.updatesEnabled());
    QVERIFY(!label->updatesEnabled());
    label->setText(QStringLiteral("+1.00000")); // contents still change at once
    QCOMPARE(label->text(), QStringLiteral("+1.00000"));
    QTRY_VERIFY(!gate.isHolding());
    QVERIFY(top.updatesEnabled());
    QVERIFY(label->updatesEnabled());
}

QTEST_MAIN(TstChartFeed)
#include "tst_chartfeed.moc"
