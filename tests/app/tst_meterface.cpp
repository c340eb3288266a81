#include "ChineseCatalogue.h"
#include "DialogAnswer.h"
#include "DlgFun.h"
#include "FunInfo.h"
#include "FunctionKeys.h"
#include "LcdText.h"
#include "SimProcess.h"
#include "TestSupport.h"
#include "Widget.h"
#include "WindowFixture.h"
#include "Zerlin.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <memory>

using namespace DialogAnswer;

namespace {

const QString ohm = QString(QChar(0x03A9));
const QString fahrenheit = QString(QChar(0x2109));

// The meter's own answer, asked over its raw SCPI socket beside the program's link.
class MeterProbe
{
public:
    bool connectTo(quint16 port)
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return socket.waitForConnected(5000);
    }
    // A command with no answer, as a change on the meter's front panel would be.
    void tell(const QString &command)
    {
        socket.write(command.toLatin1() + '\n');
        socket.waitForBytesWritten(5000);
        // Asked back, so that the change is in force before the test goes on.
        ask(QStringLiteral("*OPC?"));
    }
    QString ask(const QString &command)
    {
        socket.write(command.toLatin1() + '\n');
        QByteArray line;
        while (!line.endsWith('\n') && socket.waitForReadyRead(5000))
            line += socket.readAll();
        return QString::fromLatin1(line).trimmed();
    }

private:
    QTcpSocket socket;
};

// The main window with its LCD panel, as the user sees it.
struct Face : WindowFixture
{
    using WindowFixture::WindowFixture;
    QString unit() const { return find<QLabel>("lblUnit")->text(); }
    QString h1() const { return find<QLabel>("lblH1")->text(); }
    QString h2() const { return find<QLabel>("lblH2")->text(); }
    QPushButton *button(int key) const
    {
        return find<QPushButton>(QStringLiteral("btnFun%1").arg(key).toLatin1().constData());
    }
    QString key(int n) const { return button(n)->text(); }
    QStringList keys() const
    {
        QStringList texts;
        for (int n = 1; n <= 6; ++n)
            texts << key(n);
        return texts;
    }
    // The dialog a key opens, answered with `script`.
    QString press(int n, const QString &script)
    {
        return answerDialog([&] { QTest::mouseClick(button(n), Qt::LeftButton); }, script);
    }
    // Chooses a function, by its display name, through the Function command.
    QString chooseFunction(const QString &displayName)
    {
        const FunInfo *target = nullptr;
        for (const FunInfo *fi : w.driver->functions()) {
            if (fi->displayName == displayName && !target)
                target = fi;
        }
        return answerDialog([&] { find<QAction>("actionFunction")->trigger(); },
                            "pick:" + DlgFun::labelFor(target) + ";ok");
    }
    void snapshot(const QString &name) const
    {
        const QString dir = qEnvironmentVariable("ZERLIN_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            find<QDockWidget>("dwLCD")->grab().save(QDir(dir).filePath(name + ".png"));
        }
    }
};

// Whether `text` fits in the content area of `button` as its style lays it out.
bool fitsButton(QPushButton *button, const QString &text)
{
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = text;
    const QRect area = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
    const QSize needed = button->fontMetrics().size(0, text);
    return needed.width() <= area.width() && needed.height() <= area.height();
}

bool fitsLabel(QLabel *label, const QString &text)
{
    const QSize needed = label->fontMetrics().size(0, text);
    return needed.width() <= label->contentsRect().width()
           && needed.height() <= label->contentsRect().height();
}

} // namespace

// The meter's face end to end: the LCD and the soft keys against the simulated meter, and
// the panel's texts fitting in both languages.
class TestMeterFace : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void textsFitAtTheSmallestSize_data();
    void textsFitAtTheSmallestSize();
    void keysChangeTheMeterAndTheLcdFollows();
    void keysFollowTheMeterAfterReconnecting();
    void keysFollowAChangeOnTheMetersPanel();
    void meterMathResultsShown();

private:
    // Starts the simulated meter on a pseudo-terminal and points the options at it.
    bool startMeter(SimProcess &sim, MeterProbe &meter);
    QTemporaryDir dir;
    QString options;
};

void TestMeterFace::init()
{
    options = dir.filePath(QStringLiteral("options-%1.ini").arg(QTest::currentTestFunction()));
    QFile::remove(options);
}

void TestMeterFace::textsFitAtTheSmallestSize_data()
{
    QTest::addColumn<QString>("language");
    QTest::addRow("English") << "en";
    QTest::addRow("Chinese") << "cn";
}

void TestMeterFace::textsFitAtTheSmallestSize()
{
    QFETCH(QString, language);
    ChineseCatalogue cn(language == QLatin1String("cn"));
    QVERIFY2(cn.isInstalled(), qPrintable(cn.error()));

    Face face(options);
    QVERIFY(QTest::qWaitForWindowExposed(&face.w));
    face.w.resize(face.w.minimumSizeHint());
    QCoreApplication::processEvents();

    // Every label each key can show, over every function and reported state.
    QVector<QStringList> labels(6);
    const QList<FunInfo *> all = face.w.driver->functions();
    for (const FunInfo *fi : all) {
        for (bool on : {false, true}) {
            labels[0] << FunctionKeys::key1ForFunction(fi, on) << FunctionKeys::rangeLabel(fi, on);
        }
        labels[1] << FunctionKeys::key2ForFunction(fi);
    }
    for (bool on : {false, true}) {
        labels[0] << FunctionKeys::beeperLabel(on);
        labels[2] << FunctionKeys::inputImpedanceLabel(on);
        labels[3] << FunctionKeys::relativeLabel(on);
    }
    for (int rate = 0; rate <= 3; ++rate)
        labels[1] << FunctionKeys::rateLabel(rate);
    labels[2] << FunctionKeys::terminalLabel("Small") << FunctionKeys::terminalLabel("Big");
    for (const char *unit : {"C", "F", "K"})
        labels[4] << FunctionKeys::temperatureUnitLabel(unit);
    for (int key = 1; key <= 6; ++key) {
        for (const QString &text : qAsConst(labels[key - 1]))
            QVERIFY2(fitsButton(face.button(key), text),
                     qPrintable(QStringLiteral("key %1 \"%2\" in %3x%4")
                                    .arg(key)
                                    .arg(text)
                                    .arg(face.button(key)->width())
                                    .arg(face.button(key)->height())));
    }

    // The header and the unit beside the reading, for every function and range.
    QLabel *h1 = face.find<QLabel>("lblH1");
    QLabel *h2 = face.find<QLabel>("lblH2");
    QLabel *unit = face.find<QLabel>("lblUnit");
    for (const FunInfo *fi : all) {
        h1->setText(fi->displayName);
        for (bool on : {false, true}) {
            for (const QString &text :
                 {LcdText::functionHeader(fi, on), LcdText::rangeHeader(fi, on)}) {
                h2->setText(text);
                QCoreApplication::processEvents();
                QVERIFY2(fitsLabel(h1, fi->displayName), qPrintable(fi->displayName));
                QVERIFY2(fitsLabel(h2, text), qPrintable(text));
            }
        }
        for (const QString &u : {LcdText::unitText(fi, "+1.0", "MHz", false, "", "C"),
                                 LcdText::unitText(fi, "+1.0", "", true, "DBM", "")})
            QVERIFY2(fitsLabel(unit, u), qPrintable(u));
    }

    // The widest readings keep every digit in view.
    auto *lcd = face.find<QLineEdit>("edtLCD");
    for (const char *reading : {"-1000.000", "+0.000000", "--------"}) {
        const int needed = lcd->fontMetrics().horizontalAdvance(reading);
        QVERIFY2(needed + 8 <= lcd->contentsRect().width(),
                 qPrintable(QStringLiteral("%1 needs %2 of %3")
                                .arg(reading)
                                .arg(needed)
                                .arg(lcd->contentsRect().width())));
    }
    // Fixed width: a reading's text does not move as its digits change.
    QCOMPARE(lcd->fontMetrics().horizontalAdvance("+1.11111"),
             lcd->fontMetrics().horizontalAdvance("+8.88888"));
}

void TestMeterFace::keysChangeTheMeterAndTheLcdFollows()
{
    SimProcess sim;
    QVERIFY(sim.startWithPty({QStringLiteral("--no-vxi11")}));
    MeterProbe meter;
    QVERIFY(meter.connectTo(quint16(sim.field(QStringLiteral("raw")).toUInt())));
    {
        QSettings s(options, QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Options"));
        s.setValue("PortType", 2);
        s.setValue("RS232Port", sim.ptyLink);
        s.setValue("RS232BaudRate", 115200);
        s.setValue("Infinite", true);
    }
    Face face(options);
    QVERIFY(QTest::qWaitForWindowExposed(&face.w));
    QTimer::singleShot(0, [] {
        if (auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            operate(dlg, "ok");
    });
    face.find<QAction>("actionConnect")->trigger();
    QVERIFY(face.w.driver->isOpen());

    // The meter starts on DC volts with automatic range.
    QTRY_VERIFY_WITH_TIMEOUT(face.keysEnabled() && face.key(4).startsWith("Relative"), 15000);
    QCOMPARE(face.h1(), QStringLiteral("DCV"));
    QCOMPARE(face.h2(), QStringLiteral("Auto\n2V"));
    QTRY_COMPARE(face.unit(), QStringLiteral("VDC"));
    QVERIFY2(face.lcd().startsWith("+1.234"), qPrintable(face.lcd()));
    QCOMPARE(face.keys(),
             QStringList({"Range\nAuto", "Rate\n" + face.key(2).section('\n', 1),
                          "Input Z\n" + face.key(3).section('\n', 1), "Relative\nOff", "", ""}));
    face.snapshot("dcv-auto");

    // Key 1: a manual range. The controls are off until the meter has answered.
    QCOMPARE(face.press(1, "pick:20V;ok"), "DlgRange [*Auto|200mV|2V|20V|200V|1000V]");
    QCOMPARE(face.lcd(), QStringLiteral("--------"));
    QVERIFY(!face.keysEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(face.keysEnabled(), 10000);
    QCOMPARE(meter.ask("VOLT:DC:RANG:AUTO?"), QStringLiteral("0"));
    QCOMPARE(meter.ask("VOLT:DC:RANG?").toDouble(), 20.0);
    QTRY_COMPARE(face.h2(), QStringLiteral("Manual\n20V"));
    QCOMPARE(face.key(1), QStringLiteral("Range\n20V"));
    QTRY_VERIFY(face.lcd().startsWith("+01.234"));

    // Keys 2 and 3: rate and input impedance.
    face.press(2, "pick:Fast;ok");
    QTRY_COMPARE_WITH_TIMEOUT(face.key(2), QStringLiteral("Rate\nFast"), 10000);
    QCOMPARE(meter.ask("VOLT:DC:NPLC?"), QStringLiteral("FAST"));
    QTRY_VERIFY_WITH_TIMEOUT(face.keysEnabled(), 10000);
    const bool impAuto = face.key(3).endsWith("Auto");
    face.press(3, impAuto ? "pick:10M;ok" : "pick:Auto;ok");
    QTRY_COMPARE_WITH_TIMEOUT(face.key(3), impAuto ? "Input Z\n10M" : "Input Z\nAuto", 10000);
    QCOMPARE(meter.ask("VOLT:DC:IMP:AUTO?"), impAuto ? "0" : "1");
    QTRY_VERIFY_WITH_TIMEOUT(face.keysEnabled(), 10000);

    // The Function command: two-wire resistance. The labels clear, then follow the meter.
    face.chooseFunction("O2W");
    QCOMPARE(face.keys(), QStringList({"", "", "", "", "", ""}));
    QTRY_VERIFY_WITH_TIMEOUT(face.keysEnabled() && face.h1() == "O2W", 10000);
    QVERIFY(meter.ask("CONF?").startsWith("RES "));
    QTRY_VERIFY(face.unit().endsWith(ohm));
    QTRY_COMPARE(face.key(4), QStringLiteral("Relative\nOff"));
    QCOMPARE(face.key(3), QString());

    // Key 4: relative on, without turning the controls off.
    face.press(4, "");
    QVERIFY(face.keysEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(face.key(4), QStringLiteral("Relative\nOn"), 10000);
    QCOMPARE(meter.ask("CALC:RELAT:STAT?"), QStringLiteral("1"));
    face.press(4, "");
    QTRY_COMPARE_WITH_TIMEOUT(face.key(4), QStringLiteral("Relative\nOff"), 10000);

    // DC current: the terminal decides which ranges the range key offers.
    face.chooseFunction("DCI");
    QTRY_VERIFY_WITH_TIMEOUT(face.keysEnabled() && face.key(3) == "Terminal\n200mA", 10000);
    QCOMPARE(face.h1(), QStringLiteral("DCI"));
    QVERIFY(face.unit().endsWith("ADC"));
    face.press(3, "pick:10A;ok");
    QTRY_VERIFY_WITH_TIMEOUT(face.keysEnabled() && face.key(3) == "Terminal\n10A", 10000);
    QCOMPARE(meter.ask("CURR:DC:TERM?"), QStringLiteral("10A"));
    QVERIFY(face.press(1, "cancel").startsWith("DlgRange [*Auto|2A|10A]"));
    face.snapshot("dci-10a");

    // Temperature: unit and probe.
    face.chooseFunction("Temp RTD");
    QTRY_VERIFY_WITH_TIMEOUT(face.keysEnabled() && face.h1().startsWith("Temp"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(face.key(5).startsWith("Units"), 10000);
    QCOMPARE(face.key(1), QStringLiteral("Probe\nSetting"));
    QCOMPARE(face.h2(), QString());
    face.press(5, "pick:" + fahrenheit + ";ok");
    QTRY_COMPARE_WITH_TIMEOUT(face.key(5), "Units\n" + fahrenheit, 10000);
    QCOMPARE(meter.ask("UNIT:TEMP?").left(1), QStringLiteral("F"));
    QTRY_VERIFY_WITH_TIMEOUT(face.keysEnabled() && face.unit() == fahrenheit, 10000);
    face.press(1, "pick:TCouple;set:cbTCType=K;ok");
    QTRY_VERIFY_WITH_TIMEOUT(face.keysEnabled() && face.h1() == "Temp TC", 10000);
    QCOMPARE(meter.ask("TEMP:TRAN:TYPE?"), QStringLiteral("TC"));
    QCOMPARE(meter.ask("TEMP:TRAN:TC:TYPE?"), QStringLiteral("K"));
    face.snapshot("temp-tc");

    // Continuity: beeper and threshold keep the controls on.
    face.chooseFunction("Continuity");
    QTRY_VERIFY_WITH_TIMEOUT(face.keysEnabled() && face.h1() == "Continuity", 10000);
    QTRY_VERIFY_WITH_TIMEOUT(face.key(1).startsWith("Beeper\nO"), 10000);
    QCOMPARE(face.key(2), QStringLiteral("Threshold"));
    const bool beeping = face.key(1).endsWith("On");
    face.press(1, beeping ? "pick:Off;ok" : "pick:On;ok");
    QVERIFY(face.keysEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(face.key(1), beeping ? "Beeper\nOff" : "Beeper\nOn", 10000);
    QCOMPARE(meter.ask("CONT:BEEP:STAT?"), beeping ? "0" : "1");
    face.press(2, "set:sbValue=25;ok");
    QTRY_COMPARE_WITH_TIMEOUT(meter.ask("CONT:THR:VAL?").toDouble(), 25.0, 10000);
}

bool TestMeterFace::startMeter(SimProcess &sim, MeterProbe &meter)
{
    if (!sim.startWithPty({QStringLiteral("--no-vxi11")}))
        return false;
    if (!meter.connectTo(quint16(sim.field(QStringLiteral("raw")).toUInt())))
        return false;
    QSettings s(options, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Options"));
    s.setValue("PortType", 2);
    s.setValue("RS232Port", sim.ptyLink);
    s.setValue("RS232BaudRate", 115200);
    s.setValue("Infinite", true);
    return true;
}

void TestMeterFace::keysFollowTheMeterAfterReconnecting()
{
    SimProcess sim;
    MeterProbe meter;
    QVERIFY(startMeter(sim, meter));
    Face face(options);
    QVERIFY(QTest::qWaitForWindowExposed(&face.w));
    QVERIFY(face.connectThroughDialog());
    QTRY_VERIFY_WITH_TIMEOUT(face.keysEnabled() && face.key(3).startsWith("Input Z"), 15000);

    // While the link is down the meter is switched to two-wire resistance on its panel.
    face.action("actionDisconnect")->trigger();
    QVERIFY(!face.w.driver->isOpen());
    meter.tell(QStringLiteral("FUNC \"RES\""));
    QVERIFY(face.connectThroughDialog());
    QTRY_VERIFY_WITH_TIMEOUT(face.keysEnabled() && face.h1() == "O2W", 15000);
    QTRY_COMPARE_WITH_TIMEOUT(face.key(4), QStringLiteral("Relative\nOff"), 10000);
    QCOMPARE(face.keys(), QStringList({"Range\nAuto", "Rate\n" + face.key(2).section('\n', 1), "",
                                       "Relative\nOff", "", ""}));

    // And to the thermocouple: the unit key appears, the relative key keeps its meaning.
    face.action("actionDisconnect")->trigger();
    meter.tell(QStringLiteral("FUNC \"TEMP\""));
    meter.tell(QStringLiteral("TEMP:TRAN:TYPE TC"));
    QVERIFY(face.connectThroughDialog());
    QTRY_VERIFY_WITH_TIMEOUT(face.keysEnabled() && face.h1() == "Temp TC", 15000);
    QTRY_VERIFY_WITH_TIMEOUT(face.key(5).startsWith("Units\n"), 10000);
    QCOMPARE(face.key(1), QStringLiteral("Probe\nSetting"));
    QCOMPARE(face.key(2), QString());
    QCOMPARE(face.key(3), QString());
}

void TestMeterFace::keysFollowAChangeOnTheMetersPanel()
{
    SimProcess sim;
    MeterProbe meter;
    QVERIFY(startMeter(sim, meter));
    Face face(options);
    QVERIFY(QTest::qWaitForWindowExposed(&face.w));
    QVERIFY(face.connectThroughDialog());
    QTRY_VERIFY_WITH_TIMEOUT(face.keysEnabled() && face.key(3).startsWith("Input Z"), 15000);
    QCOMPARE(face.h1(), QStringLiteral("DCV"));

    // The meter is switched to two-wire resistance on its panel while the program polls it:
    // nothing the program sent asked for it, and still the LCD and the keys follow within a
    // few of the driver's function checks.
    const int interval = face.w.driver->panelWatchInterval();
    QVERIFY(interval > 0);
    QSignalSpy announced(face.w.driver, &Zerlin::funUpdated);
    QElapsedTimer sinceChange;
    meter.tell(QStringLiteral("FUNC \"RES\""));
    sinceChange.start();
    QVERIFY(TestSupport::waitForCount(announced, 1, 3 * interval + 5000));
    QCOMPARE(announced.at(0).at(0).value<const FunInfo *>()->scpiName, QStringLiteral("RES"));
    QTRY_COMPARE_WITH_TIMEOUT(face.h1(), QStringLiteral("O2W"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(face.key(4), QStringLiteral("Relative\nOff"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(face.key(2).startsWith("Rate\n") && face.key(2) != "Rate\n", 10000);
    QCOMPARE(face.key(1), QStringLiteral("Range\nAuto"));
    QCOMPARE(face.key(3), QString());
    QCOMPARE(face.key(5), QString());
    QTRY_VERIFY_WITH_TIMEOUT(face.unit().endsWith(ohm), 10000);
    qInfo("panel change shown after %lld ms (check every %d ms)", sinceChange.elapsed(), interval);

    // A manual range chosen on the panel: the range key and header follow too.
    QSignalSpy ranged(face.w.driver, &Zerlin::rangeUpdated);
    meter.tell(QStringLiteral("RES:RANG 200000"));
    QTRY_COMPARE_WITH_TIMEOUT(face.h2(), "Manual\n200k" + ohm, 3 * interval + 5000);
    QCOMPARE(face.key(1), "Range\n200k" + ohm);
    QVERIFY(!ranged.isEmpty());
    QCOMPARE(announced.count(), 1);
}

void TestMeterFace::meterMathResultsShown()
{
    SimProcess sim;
    MeterProbe meter;
    QVERIFY(startMeter(sim, meter));
    // Limits set on the meter itself before the program connects; the reading (1.2345 V)
    // is above them.
    meter.tell(QStringLiteral("CALC:LIM:LOW 0"));
    meter.tell(QStringLiteral("CALC:LIM:UPP 1"));
    meter.tell(QStringLiteral("CALC:LIM:STAT 1"));
    Face face(options);
    QVERIFY(QTest::qWaitForWindowExposed(&face.w));
    auto *verdict = face.find<QLabel>("lblH5");
    QVERIFY(face.connectThroughDialog());
    QTRY_COMPARE_WITH_TIMEOUT(verdict->text(), QStringLiteral("HIGH"), 15000);
    // The meter counts the same readings as failures.
    QVERIFY(meter.ask("CALC:LIM:FAIL?").toInt() > 0);

    // Limits around the reading: passed; limits off: no mark.
    meter.tell(QStringLiteral("CALC:LIM:UPP 2"));
    face.w.driver->queryLimitUpper();
    QTRY_COMPARE_WITH_TIMEOUT(verdict->text(), QStringLiteral("PASS"), 10000);
    meter.tell(QStringLiteral("CALC:LIM:LOW 1.5"));
    face.w.driver->queryLimitLower();
    QTRY_COMPARE_WITH_TIMEOUT(verdict->text(), QStringLiteral("LOW"), 10000);
    meter.tell(QStringLiteral("CALC:LIM:STAT 0"));
    face.w.driver->queryLimitState();
    QTRY_COMPARE_WITH_TIMEOUT(verdict->text(), QString(), 10000);

    // The math dialog shows the meter's statistics while they are on.
    meter.tell(QStringLiteral("CALC:AVER:STAT 1"));
    QTRY_VERIFY_WITH_TIMEOUT(face.keysEnabled(), 10000);
    QStringList shown;
    QString meterCount;
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        auto *count = dlg->findChild<QLabel *>("lblStatCount");
        // Two renewals at least: the count grows with the readings the meter takes.
        QTRY_VERIFY_WITH_TIMEOUT(count->text().toInt() > 0, 10000);
        const int first = count->text().toInt();
        QTRY_VERIFY_WITH_TIMEOUT(count->text().toInt() > first, 10000);
        for (const char *name : {"lblStatAverage", "lblStatMinimum", "lblStatMaximum"})
            shown << dlg->findChild<QLabel *>(name)->text();
        dlg->reject();
    });
    face.find<QAction>("actionMath")->trigger();
    QCOMPARE(shown.size(), 3);
    // The simulated meter reads 1.2345 V with a little noise.
    for (const QString &text : shown)
        QVERIFY2(text.startsWith("1.23") && text.endsWith("V"), qPrintable(text));
    QVERIFY(meter.ask("CALC:AVER:COUN?").toInt() > 0);
}

QTEST_MAIN(TestMeterFace)
#include "tst_meterface.moc"
