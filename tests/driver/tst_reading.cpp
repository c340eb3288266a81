/*
 * Raw reply bytes are pushed through two routes, the driver's decoder and ReadingParser::parse
 * alone, and both must give the text, value, unit and overload flags listed in one shared table.
 * The decoder route goes through decode(), which stands in for the worker: it names the pending
 * command, hands over the bytes and catches the record that Dmm::display emits. Further tests
 * cover what the driver keeps between replies, such as the sampling gate, the unit steps and the
 * temperature unit, and the conversion of bytes to a number.
 */
#include "DriverProbe.h"
#include "ReadingParser.h"

#include <QtTest>

#include <memory>

// The reading parser: what each reply of "READ?" becomes on the display.
class TestReading : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("zerlin.driver.debug=false"));
    }
    void reading_data();
    void reading();
    // Shares the rows of reading(), so a change to the table binds the driver route and the parser
    // alike.
    void parserAlone_data() { reading_data(); }
    void parserAlone();
    void recordCarriesDecodeState();
    void samplingGateLetsOneReadingPerTick();
    void inputOverloadResetsUnitStep();
    void rawStopsAtNul();
    void toDoubleLogged_data();
    void toDoubleLogged();
};

// Returns the reading decoded from one reply, or null when the driver emits none. The connection
// lasts only for this call, so display has to be emitted from inside decodeFrame. The signal
// passes a const pointer, but the receiver owns the record, hence the cast into the unique_ptr.
static std::unique_ptr<DmmData> decode(DriverProbe &z, const QByteArray &reply)
{
    std::unique_ptr<DmmData> got;
    auto c = QObject::connect(&z, &Dmm::display,
                              [&got](const DmmData *d) { got.reset(const_cast<DmmData *>(d)); });
    // The decoder interprets a reply by the pending command, so this has to be set before every
    // frame.
    z.setPendingCommand("READ?\n");
    z.decodeFrame(reply);
    QObject::disconnect(c);
    return got;
}

// The range column is in base units, while text and value are in the unit shown. On the 0.2 V
// range, 0.0123456 V becomes 12.3456 mV, and with three decimals "+012.346". The expected value is
// 12.346, so here the value follows the rounded text.
void TestReading::reading_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<double>("range");
    QTest::addColumn<bool>("scaleMath");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("overload");
    QTest::addColumn<bool>("inputOverload");

    // The unit defaults to empty, because only the frequency and period rows expect the parser to
    // supply one.
    auto row = [](const char *name, const char *fun, double range, bool math, const char *reply,
                  const char *text, double value, const char *unit = "", bool ol = false,
                  bool iol = false) {
        QTest::newRow(name) << QString(fun) << range << math << QByteArray(reply) << QString(text)
                            << value << QString(unit) << ol << iol;
    };

    // Six digits, the decimals set by the width of the range.
    row("DCV 200m rounds", "DCV", 0.2, false, "+1.23456E-02\n", "+012.346", 12.346);
    // With scale math on, the reply is already in the shown unit: -12.5 stays -12.5 and is not
    // multiplied by 1000 as in the row above.
    row("DCV 200m math on", "DCV", 0.2, true, "-1.25000E+01", "-012.500", -12.5);
    row("DCV 2", "DCV", 2, false, "1.234564", "+1.23456", 1.23456);
    row("DCV 20 negative", "DCV", 20, false, "-0.5", "-00.5000", -0.5);
    row("DCV 1000", "DCV", 1000, false, "1.2E+02", "+0120.00", 120);
    row("DCI 10", "DCI", 10, false, "1.2345", "+01.2345", 1.2345);
    row("DCI 200u", "DCI", 0.0002, false, "1.5E-05", "+015.000", 15);
    row("O2W 20k", "O2W", 20000, false, "1234.5", "+01.2345", 1.2345);
    row("O2W 100M", "O2W", 1e8, false, "5.0E+07", "+050.000", 50);
    row("CAP 2n four digits", "CAP", 2e-9, false, "1.2344E-09", "+1.234", 1.234);
    row("TEMP four digits", "Temp RTD", 10, false, "23.456", "+23.46", 23.46);
    row("TC five digits", "Temp TC", 100, false, "23.456", "+023.46", 23.46);
    row("DIOD", "Diode", 2, false, "0.5123", "+0.51230", 0.5123);
    row("zero", "DCV", 2, false, "+0.00000000E+00", "+0.00000", 0);
    row("not a number", "DCV", 2, false, "garbage", "+0.00000", 0);
    row("empty reply", "DCV", 2, false, "\r\n", "+0.00000", 0);
    // Qt's own conversion accepts "nan" as a number, so this row holds the parser to a zero
    // reading instead.
    row("nan is not a number", "DCV", 2, false, "nan", "+0.00000", 0);

    // Over range and open.
    row("OL on DCV 20", "DCV", 20, false, "9.9E+37", "OL", 20, "", true);
    // The sign is dropped. An overload reports the range itself as its value, in the shown unit:
    // 20 here, and 200 for the 0.2 V range below.
    row("negative OL", "DCV", 20, false, "-9.9E+37", "OL", 20, "", true);
    row("OL on DCV 200m", "DCV", 0.2, false, "+9.90000000E+37", "OL", 200, "", true);
    row("OPEN on DIOD", "Diode", 2, false, "9.9E+37", "OPEN", 2);
    // Continuity reads open well below its range of 2000: 1500 is already OPEN, with the value 2.
    // OPEN leaves the overload flag false, unlike OL.
    row("OPEN continuity", "Continuity", 2000, false, "1500", "OPEN", 2);
    row("continuity reading", "Continuity", 2000, false, "12.3", "+0.01230", 0.0123);
    row("OL on Freq", "Freq", 2, false, "9.9E+37", "OL", 2, "MHz", true);
    row("OL on Period", "Period", 2, false, "9.9E+37", "OL", 2, "ns", true);

    // Frequency and period choose their unit from the value.
    row("Freq kHz", "Freq", 2, false, "1234.5", "+1.2345", 1.2345, "kHz");
    row("Freq Hz", "Freq", 2, false, "50", "+50", 50, "Hz");
    // The text is rounded to fit eight characters including the sign, but the value keeps all its
    // digits, unlike in the fixed-digit rows above.
    row("Freq MHz cut", "Freq", 2, false, "1234567.8", "+1.23457", 1.2345678, "MHz");
    row("Freq long text cut to 8", "Freq", 2, false, "123.456789", "+123.457", 123.456789, "Hz");
    row("Freq zero", "Freq", 2, false, "0", "+0.00000", 0, "Hz");
    row("Freq garbage", "Freq", 2, false, "junk", "+0.00000", 0, "Hz");
    // An input overload concerns the voltage at the input, so the unit comes from the voltage
    // range: mVAC for 0.2, VAC for 20. The value is 0, and the ordinary overload flag stays false.
    row("Freq input overload 0.2", "Freq", 0.2, false, "-9.9E+41", "OL", 0, "mVAC", false, true);
    row("Freq input overload 20", "Freq", 20, false, "-9.9E+41", "OL", 0, "VAC", false, true);
    row("Period us", "Period", 2, false, "0.0005", "+500", 500, "us");
    row("Period ms", "Period", 2, false, "0.02", "+20", 20, "ms");
    row("Period ns", "Period", 2, false, "5E-08", "+50", 50, "ns");
    row("Period s", "Period", 2, false, "2.5", "+2.5", 2.5, "s");
}

void TestReading::reading()
{
    QFETCH(QString, function);
    QFETCH(double, range);
    QFETCH(bool, scaleMath);
    QFETCH(QByteArray, reply);
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(QString, unit);
    QFETCH(bool, overload);
    QFETCH(bool, inputOverload);

    DriverProbe z;
    // Interval 0 opens the sampling gate, so no row loses its reading to it.
    z.setSampleRateOnly(0);
    FunInfo *fi = z.find(function, range);
    QVERIFY(fi);
    // The lookup of a 0.2 range sets its exponent from the scale math, as a range reply does.
    FunInfo *found = nullptr;
    QVERIFY(
        findFunInfo(z.functions(), fi->scpiName, fi->scpiSub, fi->range, found, true, scaleMath));
    QCOMPARE(found, fi);
    z.setCurrent(fi);
    z.setScaleStateCache(scaleMath);

    const auto d = decode(z, reply);
    QVERIFY(d);
    QCOMPARE(d->text(), text);
    // The tolerance is relative above 1 and absolute below it: 1.2e-7 for 120, but 1e-9 for 0.0123
    // or 0. A purely relative comparison would leave no room around zero.
    QVERIFY2(qAbs(d->value() - value) <= 1e-9 * qMax(1.0, qAbs(value)),
             qPrintable(QString::number(d->value(), 'g', 17)));
    QCOMPARE(d->unit(), unit);
    QCOMPARE(d->overload(), overload);
    QCOMPARE(d->inputOverload(), inputOverload);
    QCOMPARE(d->fun(), fi);
    QVERIFY(z.replyHandled());
}

void TestReading::parserAlone()
{
    QFETCH(QString, function);
    QFETCH(double, range);
    QFETCH(bool, scaleMath);
    QFETCH(QByteArray, reply);
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(QString, unit);
    QFETCH(bool, overload);
    QFETCH(bool, inputOverload);

    // No driver: the catalogue and the reply as the decoder hands it on.
    const QList<FunInfo *> catalogue = buildFunctionCatalogue();
    // A failing check returns from the function early, so the guard frees the catalogue on every
    // way out. The pointers fi and found point into it.
    auto release = qScopeGuard([&catalogue] { qDeleteAll(catalogue); });
    const FunInfo *fi = nullptr;
    for (const FunInfo *f : catalogue)
        if (!fi && f->displayName == function && qFuzzyCompare(f->range, range))
            fi = f;
    QVERIFY(fi);
    FunInfo *found = nullptr;
    QVERIFY(findFunInfo(catalogue, fi->scpiName, fi->scpiSub, fi->range, found, true, scaleMath));
    // Line ends and blanks are removed before parsing, so the "\r\n" row reaches the parser as an
    // empty array.
    QByteArray trimmed = reply;
    while (!trimmed.isEmpty() && QByteArray("\r\n \t").contains(trimmed.back()))
        trimmed.chop(1);

    // The unit steps start elsewhere, to show that a reading sets them.
    ReadingParser::UnitSteps steps{-1, 2};
    const ReadingParser::Reading r = ReadingParser::parse(trimmed, fi, steps);
    QCOMPARE(r.text, text);
    QVERIFY2(qAbs(r.value - value) <= 1e-9 * qMax(1.0, qAbs(value)),
             qPrintable(QString::number(r.value, 'g', 17)));
    QCOMPARE(r.unit, unit);
    QCOMPARE(r.overload, overload);
    QCOMPARE(r.inputOverload, inputOverload);
    // Frequency steps run 0 for Hz, -1 for kHz and -2 for MHz. An OL reading chooses no unit and
    // leaves the step at its starting -1, while an input overload sets it to 0.
    if (fi->scpiName == QLatin1String("FREQ") && !overload)
        QCOMPARE(steps.freqExponent, inputOverload   ? 0
                                     : unit == "MHz" ? -2
                                     : unit == "kHz" ? -1
                                                     : 0);
    else
        QCOMPARE(steps.freqExponent, -1);
    // The period step is the position in this list, so 5E-08 s, shown as 50 ns, gives 3. Other
    // functions and OL leave the starting 2.
    if (fi->scpiName == QLatin1String("PER") && !overload)
        QCOMPARE(steps.perExponent, QStringList({"s", "ms", "us", "ns"}).indexOf(unit));
    else
        QCOMPARE(steps.perExponent, 2);
}

void TestReading::recordCarriesDecodeState()
{
    DriverProbe z;
    z.setSampleRateOnly(0);
    z.setCurrent(z.find("ACV", 2));
    z.setScaleStateCache(true);
    z.setScaleFunctionCache("DBM");
    const QDateTime before = QDateTime::currentDateTime();
    const auto d = decode(z, "+1.00000E+00  \r\n");
    QVERIFY(d);
    QVERIFY(d->mathOn);
    QCOMPARE(d->mathFunction, QString("DBM"));
    QCOMPARE(d->rawText(), QByteArray("+1.00000E+00"));
    QVERIFY(d->time().isValid());
    QVERIFY(d->time() >= before.addSecs(-1));
    // The receiver deletes the record, so a QObject parent would be a second owner.
    QVERIFY(d->parent() == nullptr);

    // The temperature unit in force at decode time, as the meter last reported it; a later
    // change of unit leaves the earlier reading as it was.
    z.setCurrent(z.find("Temp TC"));
    // decode() leaves "READ?" as the pending command, so the unit query must be named again before
    // each unit reply.
    z.setPendingCommand("UNIT:TEMP?\n");
    z.decodeFrame("C\n");
    const auto celsius = decode(z, "23.5");
    z.setPendingCommand("UNIT:TEMP?\n");
    z.decodeFrame("F\n");
    const auto fahrenheit = decode(z, "74.3");
    QVERIFY(celsius && fahrenheit);
    QCOMPARE(celsius->tempUnit, QString("C"));
    QCOMPARE(fahrenheit->tempUnit, QString("F"));
}

// A reading that passes uses up the due flag, and the next is dropped until the flag is set again.
// The flag is set by hand at first, so that part does not depend on timing.
void TestReading::samplingGateLetsOneReadingPerTick()
{
    DriverProbe z;
    z.setSampleRateOnly(1000);
    z.setCurrent(z.find("DCV", 2));
    z.setSampleDue(true);
    QVERIFY(decode(z, "1"));
    QVERIFY(!z.isSampleDue());
    QVERIFY(!decode(z, "1"));
    QVERIFY(z.replyHandled()); // a dropped reading still releases the worker
    z.setSampleDue(true);
    QVERIFY(decode(z, "1"));

    // With the interval 0 every reading passes.
    z.setSampleRateOnly(0);
    QVERIFY(decode(z, "1"));
    QVERIFY(decode(z, "1"));

    // The sampling timer marks a reading as due.
    z.setSampleRate(20);
    // The waiting check runs the event loop, which the timer needs in order to fire.
    QTRY_VERIFY(z.isSampleDue());
    QVERIFY(decode(z, "1"));
    QVERIFY(!decode(z, "1"));
    z.setSampleRate(0);
}

// The unit steps live in the driver and outlast a reading. 2.5 MHz leaves -2 and 50 ns leaves 3,
// and the input overload must bring each back to 0.
void TestReading::inputOverloadResetsUnitStep()
{
    DriverProbe z;
    z.setSampleRateOnly(0);
    z.setCurrent(z.find("Freq", 2));
    decode(z, "2.5E+06");
    QCOMPARE(z.freqExponent(), -2);
    decode(z, "-9.9E+41");
    QCOMPARE(z.freqExponent(), 0);
    z.setCurrent(z.find("Period", 2));
    decode(z, "5E-08");
    QCOMPARE(z.perExponent(), 3);
    decode(z, "-9.9E+41");
    QCOMPARE(z.perExponent(), 0);
}

void TestReading::rawStopsAtNul()
{
    DriverProbe z;
    z.setSampleRateOnly(0);
    z.setCurrent(z.find("DCV", 2));
    // The explicit length of 8 keeps the bytes after the NUL; without it the array would end at
    // "1.5" and the test would prove nothing.
    const auto d = decode(z, QByteArray("1.5\0tail", 8));
    QVERIFY(d);
    QCOMPARE(d->rawText(), QByteArray("1.5"));
}

void TestReading::toDoubleLogged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("logged");
    QTest::newRow("exponent") << QByteArray("+1.5E-03") << 0.0015 << false;
    QTest::newRow("blanks") << QByteArray("  42 ") << 42.0 << false;
    QTest::newRow("word") << QByteArray("ON") << 0.0 << true;
    QTest::newRow("empty") << QByteArray() << 0.0 << true;
    // The decimal separator is a point whatever the locale, so a comma makes the whole text
    // invalid and gives 0, not 1 or 1.5.
    QTest::newRow("comma decimal") << QByteArray("1,5") << 0.0 << true;
}

void TestReading::toDoubleLogged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(double, value);
    QFETCH(bool, logged);
    // The message is a debug message, so its category must be on for it to appear. An expected
    // message that never comes fails the test.
    QLoggingCategory::setFilterRules(QStringLiteral("zerlin.driver.debug=true"));
    if (logged)
        QTest::ignoreMessage(QtDebugMsg, "failed double value!!!!!!!!!!!!!!!!!!!!!");
    QCOMPARE(Zerlin::toDoubleLogged(bytes), value);
    // Filter rules apply to the whole process, so the quiet setting is put back for what runs
    // next.
    QLoggingCategory::setFilterRules(QStringLiteral("zerlin.driver.debug=false"));
}

// No GUI is needed, but the core application provides the event loop for the sampling timer.
QTEST_GUILESS_MAIN(TestReading)
#include "tst_reading.moc"
