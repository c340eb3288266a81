#include "DmmData.h"
#include "KeyDriver.h"
#include "LimitIndicator.h"

#include <QLabel>
#include <QtTest>

// The limit result on the LCD: what the label beside the function name reads for a reading,
// with the limits the meter reported.
class TestLimitIndicator : public QObject
{
    Q_OBJECT

private slots:
    void verdict_data();
    void verdict();
    void limitsOffShowNothing();
    void connectingAsksForTheLimits();
};

void TestLimitIndicator::verdict_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<QString>("shown");

    QTest::addRow("inside") << QByteArray("+1.50000E+00") << 1.0 << 2.0 << "PASS";
    QTest::addRow("on the upper limit") << QByteArray("+2.00000E+00") << 1.0 << 2.0 << "PASS";
    QTest::addRow("on the lower limit") << QByteArray("+1.00000E+00") << 1.0 << 2.0 << "PASS";
    QTest::addRow("above") << QByteArray("+2.00001E+00") << 1.0 << 2.0 << "HIGH";
    QTest::addRow("below") << QByteArray("+9.99990E-01") << 1.0 << 2.0 << "LOW";
    // The reply is in base units whatever the range: 1.5 mV against limits in volts.
    QTest::addRow("millivolts below a volt") << QByteArray("+1.50000E-03") << 1.0 << 2.0 << "LOW";
    QTest::addRow("negative inside") << QByteArray("-5.00000E-01") << -1.0 << 0.0 << "PASS";
    QTest::addRow("overload") << QByteArray("9.9E+37") << -1.0 << 1.0 << "HIGH";
    QTest::addRow("negative overload") << QByteArray("-9.9E+37") << -1.0 << 1.0 << "LOW";
    QTest::addRow("limits the wrong way round")
        << QByteArray("+1.50000E+00") << 2.0 << 1.0 << "PASS";
    QTest::addRow("not a number") << QByteArray("garbage") << 1.0 << 2.0 << "";
}

void TestLimitIndicator::verdict()
{
    QFETCH(QByteArray, reply);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(QString, shown);

    KeyDriver driver;
    driver.setCurrent("DCV", 2);
    driver.reported().limitState = true;
    driver.reported().limitLower = lower;
    driver.reported().limitUpper = upper;
    QLabel label;
    label.setText("stale");
    LimitIndicator indicator(&driver, &label);
    DmmData reading(reply, driver.currentFunction());
    indicator.showReading(reading);
    QCOMPARE(label.text(), shown);
}

void TestLimitIndicator::limitsOffShowNothing()
{
    KeyDriver driver;
    driver.setCurrent("DCV", 2);
    driver.reported().limitLower = 1;
    driver.reported().limitUpper = 2;
    QLabel label;
    LimitIndicator indicator(&driver, &label);
    DmmData high("+5.00000E+00", driver.currentFunction());
    indicator.showReading(high);
    QCOMPARE(label.text(), QString());

    driver.reported().limitState = true;
    indicator.showReading(high);
    QCOMPARE(label.text(), QStringLiteral("HIGH"));
    // Switched off (in the math dialog): the mark goes at once, not at the next reading.
    emit driver.limitStateUpdate(false);
    QCOMPARE(label.text(), QString());
}

void TestLimitIndicator::connectingAsksForTheLimits()
{
    KeyDriver driver;
    driver.setCurrent("DCV", 2);
    QLabel label;
    LimitIndicator indicator(&driver, &label);
    // Asked once the meter has told its function, not while the link is being set up (the
    // driver starts its queue afresh then).
    emit driver.opened();
    QCOMPARE(driver.take(), QStringList());
    emit driver.funUpdated(driver.currentFunction());
    QCOMPARE(driver.take(),
             QStringList({"CALC:LIM:LOW?\n", "CALC:LIM:UPP?\n", "CALC:LIM:STAT?\n"}));
    // Once per connection.
    emit driver.funUpdated(driver.currentFunction());
    QCOMPARE(driver.take(), QStringList());
}

QTEST_MAIN(TestLimitIndicator)
#include "tst_limitindicator.moc"
