/*
 * Checks which action each of six soft keys has for a measuring function, which actions switch the
 * controls off, and what text the keys show in English and in Chinese. Three of the four tests are
 * table driven: a _data method fills the rows and the method of the same name runs once per row.
 * Label rows carry a call instead of a finished text, so the label is built inside the test, with
 * the fixture and translation in force at that moment. The tests share one catalogue, so an edited
 * entry has to be put back.
 */
#include "CatalogueFixture.h"
#include "ChineseCatalogue.h"
#include "FunctionKeys.h"
#include "TestSupport.h"

#include <QDir>
#include <QtTest>

#include <functional>
#include <memory>

using FunctionKeys::KeyAction;

namespace {
// This is the Greek capital omega U+03A9, not the ohm sign U+2126; the two look alike but compare
// unequal.
const QString ohm = QString(QChar(0x03A9));

// Turns an action into a short word, so that the expected keys can be written as string lists and
// a failed comparison prints readable names. The switch has no default, which lets a compiler warn
// when an enumerator has no name here.
QString actionName(KeyAction a)
{
    switch (a) {
    case KeyAction::None:
        return QStringLiteral("-");
    case KeyAction::ProbeSetting:
        return QStringLiteral("probe");
    case KeyAction::Beeper:
        return QStringLiteral("beeper");
    case KeyAction::Range:
        return QStringLiteral("range");
    case KeyAction::Rate:
        return QStringLiteral("rate");
    case KeyAction::Threshold:
        return QStringLiteral("threshold");
    case KeyAction::InputImpedance:
        return QStringLiteral("impedance");
    case KeyAction::Terminal:
        return QStringLiteral("terminal");
    case KeyAction::Relative:
        return QStringLiteral("relative");
    case KeyAction::TemperatureUnit:
        return QStringLiteral("unit");
    }
    return QString();
}
} // namespace

using LabelOf = std::function<QString(const CatalogueFixture &)>;
// QTest passes column values through the meta type system, so the callable type is declared to it
// for addColumn and QFETCH.
Q_DECLARE_METATYPE(LabelOf)

// What each soft key means and shows, function by function.
class TestFunctionKeys : public QObject
{
    Q_OBJECT

    CatalogueFixture cat;

private slots:
    void keysPerFunction_data();
    void keysPerFunction();
    void onlySettingChangesTurnTheControlsOff();

    void labelSlots_data();
    void labelSlots();
    void labelsInChinese_data();
    void labelsInChinese();
};

// The position in the list is the key: index 0 is key 1, and a dash stands for KeyAction::None.
// For DCV, key 3 is therefore the input impedance.
void TestFunctionKeys::keysPerFunction_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QStringList>("keys"); // keys 1 to 6

    const auto row = [](const char *fn, QStringList keys) {
        QTest::addRow("%s", fn) << QString::fromLatin1(fn) << keys;
    };
    row("DCV", {"range", "rate", "impedance", "relative", "-", "-"});
    row("ACV", {"range", "-", "-", "relative", "-", "-"});
    row("DCI", {"range", "rate", "terminal", "relative", "-", "-"});
    row("ACI", {"range", "-", "terminal", "relative", "-", "-"});
    row("O2W", {"range", "rate", "-", "relative", "-", "-"});
    row("O4W", {"range", "rate", "-", "relative", "-", "-"});
    row("CAP", {"range", "-", "-", "relative", "-", "-"});
    // The five sensors share one layout, with the probe in place of the range on key 1 and the
    // unit on key 5.
    row("Temp RTD", {"probe", "-", "-", "relative", "unit", "-"});
    row("Temp FRTD", {"probe", "-", "-", "relative", "unit", "-"});
    row("Temp THER", {"probe", "-", "-", "relative", "unit", "-"});
    row("Temp FTH", {"probe", "-", "-", "relative", "unit", "-"});
    row("Temp TC", {"probe", "-", "-", "relative", "unit", "-"});
    row("Continuity", {"beeper", "threshold", "-", "-", "-", "-"});
    row("Diode", {"-", "-", "-", "-", "-", "-"});
    row("Freq", {"range", "-", "-", "relative", "-", "-"});
    row("Period", {"range", "-", "-", "relative", "-", "-"});
}

void TestFunctionKeys::keysPerFunction()
{
    QFETCH(QString, function);
    QFETCH(QStringList, keys);
    FunInfo *fi = cat.find(function);
    QVERIFY(fi);

    // The meter may report its names in another case: the tests ignore case.
    const QString name = fi->scpiName;
    const QString sub = fi->scpiSub;
    // The first pass uses the names as the catalogue has them, the second their lower-case form.
    // The shared entry itself is changed, so the copies saved above are needed to put the names
    // back for later rows.
    for (bool lower : {false, true}) {
        fi->scpiName = lower ? name.toLower() : name;
        fi->scpiSub = lower ? sub.toLower() : sub;
        QStringList actual;
        for (int key = 1; key <= 6; ++key)
            actual << actionName(FunctionKeys::keyAction(key, fi));
        QCOMPARE(actual, keys);
    }
    fi->scpiName = name;
    fi->scpiSub = sub;

    // Without a function nothing is known yet, and no key does anything.
    for (int key = 1; key <= 6; ++key)
        QCOMPARE(FunctionKeys::keyAction(key, nullptr), KeyAction::None);
}

// Gathers the actions that switch the controls off, so one comparison covers both sides: None, the
// beeper, the threshold and relative must stay out of the list. The expected names follow the
// order of the loop, and a new enumerator has to be added to the loop by hand to be covered.
void TestFunctionKeys::onlySettingChangesTurnTheControlsOff()
{
    QStringList off;
    for (KeyAction a :
         {KeyAction::None, KeyAction::ProbeSetting, KeyAction::Beeper, KeyAction::Range,
          KeyAction::Rate, KeyAction::Threshold, KeyAction::InputImpedance, KeyAction::Terminal,
          KeyAction::Relative, KeyAction::TemperatureUnit}) {
        if (FunctionKeys::disablesControls(a))
            off << actionName(a);
    }
    QCOMPARE(off, QStringList({"probe", "range", "rate", "impedance", "terminal", "unit"}));
}

// The stored calls run after this method has returned, so the lambdas kept in the rows capture by
// copy; a reference to a helper's parameter would dangle by then.
void TestFunctionKeys::labelSlots_data()
{
    QTest::addColumn<LabelOf>("label");
    QTest::addColumn<QString>("text");

    using namespace FunctionKeys;
    // Returns a lookup, not an entry, since the fixture is handed over only when the row runs.
    // Copying the name pointer is enough because the callers pass string literals.
    const auto fn = [](const char *name, double range = 0) {
        return [=](const CatalogueFixture &c) { return c.find(name, range); };
    };
    const auto key1
        = [&](const char *tag, const char *name, double range, bool autoOn, const QString &text) {
              const auto f = fn(name, range);
              QTest::addRow("key1 function %s", tag) << LabelOf([=](const CatalogueFixture &c) {
                  return key1ForFunction(f(c), autoOn);
              }) << text;
          };
    // Auto hides the range, so 20 V does not appear. In manual the range is scaled to a prefix:
    // 0.2 becomes 200mV and 2e-9 becomes 2nF.
    key1("DCV auto", "DCV", 20, true, "Range\nAuto");
    key1("DCV manual 200 mV", "DCV", 0.2, false, "Range\n200mV");
    key1("O2W manual 2 k", "O2W", 2000, false, "Range\n2k" + ohm);
    key1("O4W manual 200", "O4W", 200, false, "Range\n200" + ohm);
    key1("CAP manual 2 nF", "CAP", 2e-9, false, "Range\n2nF");
    key1("ACI manual 10 A", "ACI", 10, false, "Range\n10A");
    // For Freq and Period the range is an input voltage. key1ForFunction writes it with a space
    // before the unit and does not let autoOn change it: Freq passes true and still gets 200 mV,
    // not Auto.
    key1("Freq input range", "Freq", 0.2, true, "Range\n200 mV");
    key1("Period input range", "Period", 750, false, "Range\n750 V");
    key1("Temp RTD", "Temp RTD", 0, true, "Probe\nSetting");
    key1("Temp TC", "Temp TC", 0, false, "Probe\nSetting");
    // The line after the break stays empty here; beeperLabel is what fills in On or Off.
    key1("Continuity", "Continuity", 0, true, "Beeper\n");
    key1("Diode", "Diode", 0, true, "");

    const auto key2 = [&](const char *name, const QString &text) {
        const auto f = fn(name);
        QTest::addRow("key2 function %s", name)
            << LabelOf([=](const CatalogueFixture &c) { return key2ForFunction(f(c)); }) << text;
    };
    key2("Continuity", "Threshold");
    key2("DCV", "");
    key2("Diode", "");
    key2("Temp TC", "");

    // Same key, but through rangeLabel, which treats Freq and Period like the other functions: 750
    // in manual gives 750V, without the space.
    const auto range = [&](const char *tag, const char *name, double r, bool autoOn,
                           const QString &text) {
        const auto f = fn(name, r);
        QTest::addRow("key1 range %s", tag)
            << LabelOf([=](const CatalogueFixture &c) { return rangeLabel(f(c), autoOn); }) << text;
    };
    range("O2W manual 2 k", "O2W", 2000, false, "Range\n2k" + ohm);
    range("DCV auto", "DCV", 1000, true, "Range\nAuto");
    range("DCI manual 200 uA", "DCI", 0.0002, false, "Range\n200uA");
    range("Freq manual 750 V", "Freq", 750, false, "Range\n750V");
    range("Period manual 200 mV", "Period", 0.2, false, "Range\n200mV");

    const auto fixed = [&](const char *tag, std::function<QString()> f, const QString &text) {
        QTest::addRow("%s", tag) << LabelOf([=](const CatalogueFixture &) { return f(); }) << text;
    };
    fixed(
        "key1 beeper on", [] { return beeperLabel(true); }, "Beeper\nOn");
    fixed(
        "key1 beeper off", [] { return beeperLabel(false); }, "Beeper\nOff");
    fixed(
        "key2 rate 1", [] { return rateLabel(1); }, "Rate\nSlow");
    fixed(
        "key2 rate 2", [] { return rateLabel(2); }, "Rate\nMedium");
    fixed(
        "key2 rate 3", [] { return rateLabel(3); }, "Rate\nFast");
    // Rates outside 1 to 3 keep the heading and the line break but get no word.
    fixed(
        "key2 rate 0", [] { return rateLabel(0); }, "Rate\n");
    fixed(
        "key2 rate 4", [] { return rateLabel(4); }, "Rate\n");
    fixed(
        "key3 impedance auto", [] { return inputImpedanceLabel(true); }, "Input Z\nAuto");
    fixed(
        "key3 impedance 10M", [] { return inputImpedanceLabel(false); }, "Input Z\n10M");
    fixed(
        "key3 terminal Small", [] { return terminalLabel("Small"); }, "Terminal\n200mA");
    fixed(
        "key3 terminal Big", [] { return terminalLabel("Big"); }, "Terminal\n10A");
    // An unknown terminal gets the same text as Big, so the label alone does not tell the two
    // apart.
    fixed(
        "key3 terminal unknown", [] { return terminalLabel(""); }, "Terminal\n10A");
    fixed(
        "key4 relative on", [] { return relativeLabel(true); }, "Relative\nOn");
    fixed(
        "key4 relative off", [] { return relativeLabel(false); }, "Relative\nOff");
    // C and F use the single characters U+2103 and U+2109, not a degree sign followed by a letter.
    fixed(
        "key5 unit C", [] { return temperatureUnitLabel("C"); },
        "Units\n" + QString(QChar(0x2103)));
    fixed(
        "key5 unit F", [] { return temperatureUnitLabel("F"); },
        "Units\n" + QString(QChar(0x2109)));
    fixed(
        "key5 unit K", [] { return temperatureUnitLabel("K"); }, "Units\nK");
    fixed(
        "key5 unit empty", [] { return temperatureUnitLabel(""); }, "Units\nK");
}

void TestFunctionKeys::labelSlots()
{
    QFETCH(LabelOf, label);
    QTEST(label(cat), "text");
}

// Headings and words such as Auto and Medium are expected in Chinese, while 20V, 200 mV and 10M
// stay as they are. The rows are filled before labelsInChinese creates its catalogue, so a label
// computed here would still be English; storing the call avoids that.
void TestFunctionKeys::labelsInChinese_data()
{
    QTest::addColumn<LabelOf>("label");
    QTest::addColumn<QString>("text");

    using namespace FunctionKeys;
    const auto f = [](const char *name, double range = 0) {
        return [=](const CatalogueFixture &c) { return c.find(name, range); };
    };
    const auto dcv = f("DCV", 20);
    const auto freq = f("Freq", 0.2);
    const auto rtd = f("Temp RTD");
    const auto cont = f("Continuity");
    // "Range" over a range stays English; the frequency key and the values are translated.
    QTest::addRow("range manual") << LabelOf([=](const CatalogueFixture &c) {
        return rangeLabel(dcv(c), false);
    }) << QString::fromUtf8("量程\n20V");
    QTest::addRow("range auto") << LabelOf([=](const CatalogueFixture &c) {
        return key1ForFunction(dcv(c), true);
    }) << QString::fromUtf8("量程\n自动");
    QTest::addRow("frequency range")
        << LabelOf([=](const CatalogueFixture &c) { return key1ForFunction(freq(c), true); })
        << QString::fromUtf8("量程\n200 mV");
    QTest::addRow("probe") << LabelOf([=](const CatalogueFixture &c) {
        return key1ForFunction(rtd(c), true);
    }) << QString::fromUtf8("探头\n设置");
    QTest::addRow("beeper") << LabelOf([=](const CatalogueFixture &c) {
        return key1ForFunction(cont(c), true);
    }) << QString::fromUtf8("蜂鸣器\n");
    QTest::addRow("threshold") << LabelOf([=](const CatalogueFixture &c) {
        return key2ForFunction(cont(c));
    }) << QString::fromUtf8("阈值");
    QTest::addRow("beeper on") << LabelOf([](const CatalogueFixture &) {
        return beeperLabel(true);
    }) << QString::fromUtf8("蜂鸣器\n开");
    QTest::addRow("rate medium") << LabelOf([](const CatalogueFixture &) { return rateLabel(2); })
                                 << QString::fromUtf8("速率\n中");
    QTest::addRow("impedance 10M")
        << LabelOf([](const CatalogueFixture &) { return inputImpedanceLabel(false); })
        << QString::fromUtf8("输入阻抗\n10M");
    QTest::addRow("terminal big") << LabelOf([](const CatalogueFixture &) {
        return terminalLabel("Big");
    }) << QString::fromUtf8("端子\n10A");
    QTest::addRow("relative off") << LabelOf([](const CatalogueFixture &) {
        return relativeLabel(false);
    }) << QString::fromUtf8("相对值\n关");
    QTest::addRow("units") << LabelOf([](const CatalogueFixture &) {
        return temperatureUnitLabel("F");
    }) << QString::fromUtf8("单位\n℉");
}

void TestFunctionKeys::labelsInChinese()
{
    QFETCH(LabelOf, label);
    // Has to exist before the label is called. The check reports the catalogue's own error, so a
    // translation that failed to install is not mistaken for a wrong label.
    ChineseCatalogue cn;
    QVERIFY2(cn.isInstalled(), qPrintable(cn.error()));
    QTEST(label(cat), "text");
}

// Runs on a QCoreApplication, so no display is needed. The moc include follows because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestFunctionKeys)
#include "tst_functionkeys.moc"
