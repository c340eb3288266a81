/*
 * Presses soft keys on a panel wired to a driver that queues commands, answers the dialog that
 * opens, and compares the queue with the expected list. The driver holds both the current function
 * and the settings last reported, and the dialogs take their checked entries from it. Key labels
 * take another path: they change through the panel's ...Updated() methods, which stand for the
 * meter's reports, and not through the press. So a test sets up the driver first, tells the panel
 * about the function, and empties the queue with take() before it acts.
 */
#include "ChineseCatalogue.h"
#include "DialogAnswer.h"
#include "DlgFun.h"
#include "FunctionKeyPanel.h"
#include "KeyDriver.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using Setup = std::function<void(KeyDriver &)>;
// Lets a std::function travel through the test table, whose columns are stored as QVariant.
Q_DECLARE_METATYPE(Setup)

using namespace DialogAnswer;

namespace {

// Each unit sign is one character, ℃ or ℉, not a degree sign followed by a letter; the dialogs and
// labels must match that.
const QString celsius = QString(QChar(0x2103));
const QString fahrenheit = QString(QChar(0x2109));

// What is asked again after a DCV setting has changed. Lists are compared string by string,
// including the line end, which some queries have and others lack.
const QStringList dcvSettings{"VOLT:DC:NPLC?", "VOLT:DC:IMP:AUTO?", "VOLT:DC:RANG:AUTO?\n",
                              "CALC:RELAT:STAT?\n", "CALC:RELAT:DATA?\n"};
// The temperature functions ask for the settings of every probe type, whichever is in use, so the
// same list serves all the probe rows.
const QStringList tempSettings{
    "UNIT:TEMP?\n",         "TEMP:TRAN:RTD:RES?\n",      "TEMP:TRAN:FRTD:RES?\n",
    "TEMP:TRAN:TC:TYPE?\n", "TEMP:TRAN:TC:RJUN:TYPE?\n", "TEMP:TRAN:TC:RJUN:OFFS:ADJ?\n",
    "TEMP:TRAN:TC:RJUN?\n", "CALC:RELAT:STAT?\n",        "CALC:RELAT:DATA?\n"};

} // namespace

// The soft keys and the Function command: the dialog each opens, and what reaches the
// meter when it is answered.
class TestFunctionKeyPanel : public QObject
{
    Q_OBJECT

private slots:
    void keyPress_data();
    void keyPress();
    void functionCommand_data();
    void functionCommand();
    void currentValueCheckedInChinese();
    void labelsFollowReports();
    void settingKeysFollowFunction_data();
    void settingKeysFollowFunction();
    void rangeListFollowsTerminal();
};

// Each row names the function and range, what the meter has reported, the key, the answer to give,
// the dialog as it opens, the commands queued, and whether the controls are switched off. A star
// marks the entry checked at opening, so it shows the old setting even when the answer picks
// another. An empty dialog text means that none opened.
void TestFunctionKeyPanel::keyPress_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<double>("range");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<bool>("controlsOff");

    const Setup none = [](KeyDriver &) {};
    // Streaming a bare lambda would store its own type, which does not match the column; this
    // turns it into a Setup first.
    const auto with = [](std::function<void(KeyDriver &)> f) { return Setup(f); };
    // Has no star of its own, so a row can put one in front of Auto.
    const QString dcvRanges = "Auto|200mV|2V|20V|200V|1000V";

    // Key 1: range, probe, beeper.
    QTest::addRow("range DCV auto -> 200mV")
        << "DCV" << 20.0 << with([](KeyDriver &d) { d.reported().rangeAuto = true; }) << 1
        << "pick:200mV;ok"
        << "DlgRange [*" + dcvRanges + "]"
        << QStringList{"VOLT:DC:RANG 0.2\n", "CONF?\n"} + dcvSettings << true;
    // Auto is a command of its own, RANG:AUTO 1; no range value is sent with it. The star sits on
    // 20V because the range is manual.
    QTest::addRow("range DCV manual -> Auto")
        << "DCV" << 20.0 << none << 1 << "pick:Auto;ok"
        << "DlgRange [Auto|200mV|2V|*20V|200V|1000V]"
        << QStringList{"VOLT:DC:RANG:AUTO 1\n", "CONF?\n"} + dcvSettings << true;
    // A choice was made before the cancel, so the row shows that picking alone sends nothing.
    QTest::addRow("range cancelled")
        << "DCV" << 20.0 << none << 1 << "pick:2V;cancel"
        << "DlgRange [Auto|200mV|2V|*20V|200V|1000V]" << QStringList{} << false;
    // The range goes out as a number in ohms, in short form: 100MΩ is written 1e+08.
    QTest::addRow("range O2W 100M")
        << "O2W" << 200.0 << none << 1 << "pick:100MΩ;ok"
        << QString::fromUtf8("DlgRange [Auto|*200Ω|2kΩ|20kΩ|200kΩ|2MΩ|10MΩ|100MΩ]")
        << QStringList{"RES:RANG 1e+08\n",   "CONF?\n",           "RES:NPLC?", "RES:RANG:AUTO?\n",
                       "CALC:RELAT:STAT?\n", "CALC:RELAT:DATA?\n"}
        << true;
    // For Period the range is that of the input voltage, so the command is PER:VOLT:RANG and the
    // list ends at 750V instead of the 1000V of DCV.
    QTest::addRow("range Period input 20V")
        << "Period" << 0.2 << none << 1 << "pick:20V;ok"
        << "DlgRange [Auto|*200mV|2V|20V|200V|750V]"
        << QStringList{"PER:VOLT:RANG 20\n", "CONF?\n", "PER:VOLT:RANG:AUTO?\n",
                       "CALC:RELAT:STAT?\n", "CALC:RELAT:DATA?\n"}
        << true;
    // Both resistance boxes are changed, but only the one of the chosen probe is sent: 500 for the
    // 4-wire RTD, while the 200 of the 2-wire box is dropped. The probe type goes out before its
    // resistance.
    QTest::addRow("probe RTD -> 4-wire RTD with its R0")
        << "Temp RTD" << 0.0 << with([](KeyDriver &d) {
               d.reported().rtdResistance = 100.9;
               d.reported().frtdResistance = 1000;
               d.reported().tcType = "J";
               d.reported().rjunType = "INT";
               d.reported().rjunOffsetAdj = 1.5;
               d.reported().rjun = 23;
           })
        << 1 << "pick:RTD 4W;set:sbR0_2=500;set:sbR0_1=200;ok"
        << "DlgTempSetting [*RTD 2W|RTD 4W|Thermis2w|Thermis4w|TCouple] R0_1=100.9 R0_2=1000 "
           "type=J ref=0 offset=1.5"
        << QStringList{"TEMP:TRAN:TYPE FRTD\n", "TEMP:TRAN:FRTD:RES 500\n", "CONF?\n"}
               + tempSettings
        << true;
    QTest::addRow("probe 4-wire RTD -> 2-wire RTD")
        << "Temp FRTD" << 0.0 << none << 1 << "pick:RTD 2W;set:sbR0_1=100;ok"
        << "DlgTempSetting [RTD 2W|*RTD 4W|Thermis2w|Thermis4w|TCouple] R0_1=0 R0_2=0 "
           "type=J ref=0 offset=0"
        << QStringList{"TEMP:TRAN:TYPE RTD\n", "TEMP:TRAN:RTD:RES 100\n", "CONF?\n"} + tempSettings
        << true;
    // With a fixed reference the offset box shows the reference temperature 23.25, not the
    // adjustment 1.5, and the new 24.5 goes to RJUN. Neither the probe type nor the reference type
    // changed, so neither is sent.
    QTest::addRow("probe TC fixed reference")
        << "Temp TC" << 0.0 << with([](KeyDriver &d) {
               d.reported().tcType = "T";
               d.reported().rjunType = "FIX";
               d.reported().rjunOffsetAdj = 1.5;
               d.reported().rjun = 23.25;
           })
        << 1 << "pick:TCouple;set:cbTCType=K;set:sbOffset=24.5;ok"
        << "DlgTempSetting [RTD 2W|RTD 4W|Thermis2w|Thermis4w|*TCouple] R0_1=0 R0_2=0 "
           "type=T ref=1 offset=23.25"
        << QStringList{"TEMP:TRAN:TC:TYPE K\n", "TEMP:TRAN:TC:RJUN 24.5\n", "CONF?\n"}
               + tempSettings
        << true;
    // The offset is set twice and the last value, 2, is the one sent. With the internal reference
    // it goes to the adjustment command, not to the fixed temperature.
    QTest::addRow("probe TC internal reference")
        << "Temp RTD" << 0.0 << none << 1
        << "pick:TCouple;set:cbTCType=E;set:cbTCRef=0;set:sbOffset=-0;set:sbOffset=2;ok"
        << "DlgTempSetting [*RTD 2W|RTD 4W|Thermis2w|Thermis4w|TCouple] R0_1=0 R0_2=0 "
           "type=J ref=0 offset=0"
        << QStringList{"TEMP:TRAN:TYPE TC\n", "TEMP:TRAN:TC:TYPE E\n",
                       "TEMP:TRAN:TC:RJUN:OFFS:ADJ 2\n", "CONF?\n"}
               + tempSettings
        << true;
    // Shared by several rows: an internal reference with a negative adjustment, and a fixed
    // temperature of 23.25 that must not show up while the reference is internal.
    const Setup negativeOffset = with([](KeyDriver &d) {
        d.reported().rtdResistance = 100.9;
        d.reported().tcType = "K";
        d.reported().rjunType = "INT";
        d.reported().rjunOffsetAdj = -2.5;
        d.reported().rjun = 23.25;
    });
    // Accepting without a change queues nothing at all, not even CONF?, and leaves the controls
    // on.
    QTest::addRow("probe untouched sends nothing, negative offset shown")
        << "Temp TC" << 0.0 << negativeOffset << 1 << "ok"
        << "DlgTempSetting [RTD 2W|RTD 4W|Thermis2w|Thermis4w|*TCouple] R0_1=100.9 R0_2=0 "
           "type=K ref=0 offset=-2.5"
        << QStringList{} << false;
    // Only the edited field goes out; the thermocouple type K is unchanged and stays out of the
    // list.
    QTest::addRow("probe negative offset edited")
        << "Temp TC" << 0.0 << negativeOffset << 1 << "set:sbOffset=-3.25;ok"
        << "DlgTempSetting [RTD 2W|RTD 4W|Thermis2w|Thermis4w|*TCouple] R0_1=100.9 R0_2=0 "
           "type=K ref=0 offset=-2.5"
        << QStringList{"TEMP:TRAN:TC:RJUN:OFFS:ADJ -3.25\n", "CONF?\n"} + tempSettings << true;
    QTest::addRow("probe reference switched: the fixed temperature is not sent back")
        << "Temp TC" << 0.0 << negativeOffset << 1 << "set:cbTCRef=1;ok"
        << "DlgTempSetting [RTD 2W|RTD 4W|Thermis2w|Thermis4w|*TCouple] R0_1=100.9 R0_2=0 "
           "type=K ref=0 offset=-2.5"
        << QStringList{"TEMP:TRAN:TC:RJUN:TYPE FIX\n", "CONF?\n"} + tempSettings << true;
    // The value starts at 100.9 and is sent as 100.39, so the box must hold two decimals without
    // rounding.
    QTest::addRow("probe R0 keeps its decimals")
        << "Temp RTD" << 0.0 << negativeOffset << 1 << "set:sbR0_1=100.39;ok"
        << "DlgTempSetting [*RTD 2W|RTD 4W|Thermis2w|Thermis4w|TCouple] R0_1=100.9 R0_2=0 "
           "type=K ref=0 offset=-2.5"
        << QStringList{"TEMP:TRAN:RTD:RES 100.39\n", "CONF?\n"} + tempSettings << true;
    // A thermistor sends its type alone, followed by the usual queries.
    QTest::addRow("probe thermistor has no parameter")
        << "Temp RTD" << 0.0 << none << 1 << "pick:Thermis4w;ok"
        << "DlgTempSetting [*RTD 2W|RTD 4W|Thermis2w|Thermis4w|TCouple] R0_1=0 R0_2=0 "
           "type=J ref=0 offset=0"
        << QStringList{"TEMP:TRAN:TYPE FTH\n", "CONF?\n"} + tempSettings << true;
    QTest::addRow("probe cancelled")
        << "Temp TC" << 0.0 << none << 1 << "pick:RTD 2W;cancel"
        << "DlgTempSetting [RTD 2W|RTD 4W|Thermis2w|Thermis4w|*TCouple] R0_1=0 R0_2=0 "
           "type=J ref=0 offset=0"
        << QStringList{} << false;
    QTest::addRow("beeper on -> off")
        << "Continuity" << 0.0 << with([](KeyDriver &d) { d.reported().contBeep = true; }) << 1
        << "pick:Off;ok"
        << "DlgNormal [*On|Off]" << QStringList{"CONT:BEEP:STAT 0\n", "CONT:BEEP:STAT?\n"} << false;
    // An accepted beeper dialog sends its state even when nothing changed, unlike the threshold
    // and the probe settings. What matters is that the checked entry is the current one, or OK
    // would switch the beeper.
    QTest::addRow("beeper kept on")
        << "Continuity" << 0.0 << with([](KeyDriver &d) { d.reported().contBeep = true; }) << 1
        << "ok"
        << "DlgNormal [*On|Off]" << QStringList{"CONT:BEEP:STAT 1\n", "CONT:BEEP:STAT?\n"} << false;
    // The script still says ok, but no dialog opens to receive it: the diode test has nothing on
    // key 1.
    QTest::addRow("diode key 1") << "Diode" << 0.0 << none << 1 << "ok"
                                 << "" << QStringList{} << false;

    // Key 2: rate and threshold.
    QTest::addRow("rate DCV medium -> fast")
        << "DCV" << 2.0 << with([](KeyDriver &d) { d.reported().nplcText = "MEDIUM"; }) << 2
        << "pick:Fast;ok"
        << "DlgNormal [Slow|*Medium|Fast]" << QStringList{"VOLT:DC:NPLC Fast", "VOLT:DC:NPLC?"}
        << true;
    // The report reads "Fast" here and "MEDIUM" in the row above, and both find their entry, so
    // the match ignores case.
    QTest::addRow("rate DCI -> slow")
        << "DCI" << 0.2 << with([](KeyDriver &d) { d.reported().nplcText = "Fast"; }) << 2
        << "pick:Slow;ok"
        << "DlgNormal [Slow|Medium|*Fast]" << QStringList{"CURR:DC:NPLC Slow", "CURR:DC:NPLC?"}
        << true;
    // No rate has been reported, so no entry carries a star and the choice has to be made by hand.
    QTest::addRow("rate O4W -> medium")
        << "O4W" << 200.0 << none << 2 << "pick:Medium;ok"
        << "DlgNormal [Slow|Medium|Fast]" << QStringList{"FRES:NPLC Medium", "FRES:NPLC?"} << true;
    // With nothing reported and nothing picked there is no rate to send, so OK acts like a cancel.
    QTest::addRow("rate accepted with nothing chosen")
        << "O2W" << 200.0 << none << 2 << "ok"
        << "DlgNormal [Slow|Medium|Fast]" << QStringList{} << false;
    // ACV has no rate setting, so key 2 opens nothing.
    QTest::addRow("rate on ACV") << "ACV" << 2.0 << none << 2 << "ok"
                                 << "" << QStringList{} << false;
    // The threshold is set and then asked back, and the controls stay on, as they do for the
    // beeper.
    QTest::addRow("threshold 10 -> 25")
        << "Continuity" << 0.0 << with([](KeyDriver &d) { d.reported().contThreshold = 10; }) << 2
        << "set:sbValue=25;ok"
        << "DlgIntAdj [] value=10" << QStringList{"CONT:THR:VAL 25\n", "CONT:THR:VAL?\n"} << false;
    // OK with the old value 10 sends nothing; compare the beeper, which is sent each time.
    QTest::addRow("threshold unchanged")
        << "Continuity" << 0.0 << with([](KeyDriver &d) { d.reported().contThreshold = 10; }) << 2
        << "ok"
        << "DlgIntAdj [] value=10" << QStringList{} << false;
    QTest::addRow("threshold cancelled")
        << "Continuity" << 0.0 << none << 2 << "set:sbValue=25;cancel"
        << "DlgIntAdj [] value=0" << QStringList{} << false;

    // Key 3: input impedance and terminal.
    QTest::addRow("impedance auto -> 10M")
        << "DCV" << 2.0 << with([](KeyDriver &d) { d.reported().impAuto = true; }) << 3
        << "pick:10M;ok"
        << "DlgNormal [*Auto|10M]" << QStringList{"VOLT:DC:IMP:AUTO 0", "VOLT:DC:IMP:AUTO?"}
        << true;
    QTest::addRow("impedance 10M -> auto")
        << "DCV" << 2.0 << none << 3 << "pick:Auto;ok"
        << "DlgNormal [Auto|*10M]" << QStringList{"VOLT:DC:IMP:AUTO 1", "VOLT:DC:IMP:AUTO?"}
        << true;
    QTest::addRow("impedance cancelled") << "DCV" << 2.0 << none << 3 << "pick:Auto;cancel"
                                         << "DlgNormal [Auto|*10M]" << QStringList{} << false;
    // The meter reports the terminal as Small or Big, while the dialog and the command say 200mA
    // or 10A. A new terminal can change the range, so CONF? and the function's settings are asked
    // again before the terminal itself is confirmed.
    QTest::addRow("terminal DCI small -> 10A")
        << "DCI" << 0.2 << with([](KeyDriver &d) { d.reported().terminal = "Small"; }) << 3
        << "pick:10A;ok"
        << "DlgNormal [*200mA|10A]" << QStringList{"CURR:DC:TERM 10A\n",   "CONF?\n",
                                                   "CURR:DC:NPLC?",        "CURR:DC:TERM?\n",
                                                   "CURR:DC:RANG:AUTO?\n", "CALC:RELAT:STAT?\n",
                                                   "CALC:RELAT:DATA?\n",   "CURR:DC:TERM?\n"}
        << true;
    // The AC list has no NPLC query, since ACI has no rate; otherwise it follows the DCI row.
    QTest::addRow("terminal ACI big -> 200mA")
        << "ACI" << 2.0 << with([](KeyDriver &d) { d.reported().terminal = "Big"; }) << 3
        << "pick:200mA;ok"
        << "DlgNormal [200mA|*10A]" << QStringList{"CURR:AC:TERM 200mA\n", "CONF?\n",
                                                   "CURR:AC:TERM?\n",      "CURR:AC:RANG:AUTO?\n",
                                                   "CALC:RELAT:STAT?\n",   "CALC:RELAT:DATA?\n",
                                                   "CURR:AC:TERM?\n"}
        << true;
    QTest::addRow("key 3 on O2W") << "O2W" << 200.0 << none << 3 << "ok"
                                  << "" << QStringList{} << false;

    // Key 4: relative, no dialog, from the state last reported.
    QTest::addRow("relative off -> on") << "CAP" << 2e-9 << none << 4 << ""
                                        << ""
                                        << QStringList{"CALC:RELAT:STAT 1\n", "CALC:RELAT:STAT?\n",
                                                       "CALC:RELAT:DATA?\n", "CALC:SCAL:STAT?\n"}
                                        << false;
    // Key 4 sends the opposite of the state last reported: relState true gives STAT 0, and the row
    // above, without a report, gives STAT 1.
    QTest::addRow("relative on -> off")
        << "Temp TC" << 0.0 << with([](KeyDriver &d) { d.reported().relState = true; }) << 4 << ""
        << ""
        << QStringList{"CALC:RELAT:STAT 0\n", "CALC:RELAT:STAT?\n", "CALC:RELAT:DATA?\n",
                       "CALC:SCAL:STAT?\n"}
        << false;
    // Continuity has no relative math, so the key does nothing and queues nothing.
    QTest::addRow("relative on continuity") << "Continuity" << 0.0 << none << 4 << ""
                                            << "" << QStringList{} << false;

    // Key 5: temperature unit.
    QTest::addRow("unit C -> F") << "Temp RTD" << 0.0
                                 << with([](KeyDriver &d) { d.reported().tempUnit = "C"; }) << 5
                                 << "pick:" + fahrenheit + ";ok"
                                 << "DlgNormal [*" + celsius + "|" + fahrenheit + "|K]"
                                 << QStringList{"UNIT:TEMP F\n", "UNIT:TEMP?\n"} << true;
    // The dialog shows unit signs, but the meter gets the plain letter: ℉ is reported and sent as
    // F.
    QTest::addRow("unit F -> K") << "Temp TC" << 0.0
                                 << with([](KeyDriver &d) { d.reported().tempUnit = "F"; }) << 5
                                 << "pick:K;ok"
                                 << "DlgNormal [" + celsius + "|*" + fahrenheit + "|K]"
                                 << QStringList{"UNIT:TEMP K\n", "UNIT:TEMP?\n"} << true;
    QTest::addRow("unit K -> C") << "Temp FTH" << 0.0
                                 << with([](KeyDriver &d) { d.reported().tempUnit = "K"; }) << 5
                                 << "pick:" + celsius + ";ok"
                                 << "DlgNormal [" + celsius + "|" + fahrenheit + "|*K]"
                                 << QStringList{"UNIT:TEMP C\n", "UNIT:TEMP?\n"} << true;
    QTest::addRow("unit on DCV") << "DCV" << 2.0 << none << 5 << "ok"
                                 << "" << QStringList{} << false;

    // Key 6 has no setting behind it on DCV, so pressing it must be harmless.
    QTest::addRow("key 6") << "DCV" << 2.0 << none << 6 << "ok"
                           << "" << QStringList{} << false;
}

void TestFunctionKeyPanel::keyPress()
{
    QFETCH(QString, function);
    QFETCH(double, range);
    QFETCH(Setup, setup);
    QFETCH(int, key);
    QFETCH(QString, answer);

    KeyDriver driver;
    driver.setCurrent(function, range);
    setup(driver);
    FunctionKeyPanel panel(&driver, nullptr);
    // Stands for the meter's report of the function. It comes before the spies are made, so the
    // labels it fills are not counted.
    panel.functionUpdated(driver.currentFunction());
    QSignalSpy controls(&panel, &FunctionKeyPanel::controlsChanged);
    QSignalSpy labels(&panel, &FunctionKeyPanel::labelChanged);
    // Drops whatever the set-up queued, so that the next take() holds only what the key press
    // caused.
    driver.take();

    // The press happens inside the helper, because the dialog blocks until it is answered; what
    // comes back describes the dialog as it opened.
    QTEST(answerDialog([&] { panel.pressKey(key); }, answer), "dialog");
    QTEST(driver.take(), "commands");
    QFETCH(bool, controlsOff);
    // The controls are switched off once at most, and only when the row says so; a second signal
    // would fail the test too.
    QCOMPARE(controls.count(), controlsOff ? 1 : 0);
    if (controlsOff)
        QCOMPARE(controls.at(0).at(0).toBool(), false);
    // Labels follow the meter's answers, never the press.
    QCOMPARE(labels.count(), 0);
}

void TestFunctionKeyPanel::functionCommand_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("commands");

    // Takes the wording from the dialog itself, so a changed label does not break the rows. It
    // needs a driver of its own because the rows are built before any test has one.
    const auto label = [](const char *display) {
        KeyDriver d;
        return DlgFun::labelFor(d.find(display));
    };
    // The function command comes first and the queries after it, so the answers already describe
    // the new function. The set of queries depends on that function: O4W has a rate, ACV in the
    // next row does not.
    QTest::addRow("DCV -> O4W")
        << "DCV"
        << "pick:" + label("O4W") + ";ok"
        << QStringList{"FUNC \"FRES\"\n",    "CONF?\n",           "CONF?\n",
                       "FRES:NPLC?",         "FRES:RANG:AUTO?\n", "CALC:RELAT:STAT?\n",
                       "CALC:RELAT:DATA?\n", "CALC:SCAL:STAT?\n"};
    QTest::addRow("DCV -> ACV") << "DCV"
                                << "pick:" + label("ACV") + ";ok"
                                << QStringList{"FUNC \"VOLT:AC\"\n",
                                               "CONF?\n",
                                               "CONF?\n",
                                               "VOLT:AC:RANG:AUTO?\n",
                                               "CALC:RELAT:STAT?\n",
                                               "CALC:RELAT:DATA?\n",
                                               "CALC:SCAL:STAT?\n"};
    // Continuity asks for its beeper and threshold, and leaves out the relative queries that the
    // other functions here send.
    QTest::addRow("ACV -> Continuity")
        << "ACV"
        << "pick:" + label("Continuity") + ";ok"
        << QStringList{"FUNC \"CONT\"\n",   "CONF?\n",         "CONF?\n",
                       "CONT:BEEP:STAT?\n", "CONT:THR:VAL?\n", "CALC:SCAL:STAT?\n"};
    // Two picks in one answer: only the entry checked at OK counts, so passing over DCV leaves no
    // trace in the queue.
    QTest::addRow("Temp TC -> Temp RTD")
        << "Temp TC"
        << "pick:" + label("DCV") + ";pick:" + label("Temp RTD") + ";ok"
        << QStringList{"FUNC \"TEMP\"\n", "CONF?\n", "CONF?\n"} + tempSettings
               + QStringList{"CALC:SCAL:STAT?\n"};
    QTest::addRow("the current function again") << "Temp TC"
                                                << "ok" << QStringList{};
    // Ending on the function already in use is the same as no change, even though another one was
    // picked on the way.
    QTest::addRow("DCV picked while DCV")
        << "DCV"
        << "pick:" + label("ACV") + ";pick:" + label("DCV") + ";ok" << QStringList{};
    QTest::addRow("cancelled") << "DCV"
                               << "pick:" + label("Diode") + ";cancel" << QStringList{};
}

void TestFunctionKeyPanel::functionCommand()
{
    QFETCH(QString, function);
    QFETCH(QString, answer);
    QFETCH(QStringList, commands);

    KeyDriver driver;
    // Uses the range 2 where the function has one, as DCV does, and 0 where it does not.
    driver.setCurrent(function, driver.find(function, 2) ? 2 : 0);
    FunctionKeyPanel panel(&driver, nullptr);
    panel.functionUpdated(driver.currentFunction());
    // Fills key 4, so that the checks below can tell a label that was emptied from one that never
    // had a text.
    panel.relativeUpdated(true);
    // Left over from before: a new function empties the list first.
    driver.queryStatisticsState();
    QSignalSpy controls(&panel, &FunctionKeyPanel::controlsChanged);

    const QString seen = answerDialog([&] { panel.chooseFunction(); }, answer);
    QVERIFY2(seen.startsWith(QLatin1String("DlgFun [")), qPrintable(seen));
    QCOMPARE(seen.count(QLatin1Char('|')), 11); // twelve functions
    const QStringList queued = driver.take();
    // An empty list means that the function stays: the leftover statistics query must still be
    // queued, the controls stay on and key 4 keeps its text.
    if (commands.isEmpty()) {
        QCOMPARE(queued, QStringList{"CALC:AVER:STAT?\n"});
        QCOMPARE(controls.count(), 0);
        QVERIFY(!panel.label(4).isEmpty());
        return;
    }
    // The leftover query is not in the expected list, so this also proves that the queue was
    // emptied before the new commands went in.
    QCOMPARE(queued, commands);
    QCOMPARE(controls.count(), 1);
    // All labels are blank until the meter answers, so that no setting of the old function is
    // shown for the new one.
    for (int key = 1; key <= FunctionKeyPanel::keyCount; ++key)
        QCOMPARE(panel.label(key), QString());
}

void TestFunctionKeyPanel::currentValueCheckedInChinese()
{
    ChineseCatalogue cn;
    QVERIFY2(cn.isInstalled(), qPrintable(cn.error()));

    // Accepting the dialog as it opens keeps the setting: the current value is checked.
    KeyDriver driver;
    driver.reported().contBeep = true;
    driver.setCurrent("Continuity");
    // This test never calls functionUpdated(): the keys act on the function and settings held by
    // the driver, as the switch to DCV below shows.
    FunctionKeyPanel panel(&driver, nullptr);
    QCOMPARE(answerDialog([&] { panel.pressKey(1); }, "ok"),
             QString::fromUtf8("DlgNormal [*开|关]"));
    QCOMPARE(driver.take(), QStringList({"CONT:BEEP:STAT 1\n", "CONT:BEEP:STAT?\n"}));

    driver.reported().impAuto = true;
    driver.setCurrent("DCV", 2);
    QCOMPARE(answerDialog([&] { panel.pressKey(3); }, "ok"),
             QString::fromUtf8("DlgNormal [*自动|10M]"));
    QCOMPARE(driver.take(), QStringList({"VOLT:DC:IMP:AUTO 1", "VOLT:DC:IMP:AUTO?"}));

    // The rates are shown in Chinese; the meter still gets its own words.
    driver.reported().nplcText = "MEDIUM";
    // The report is MEDIUM and the checked entry reads 中, yet the command must say Medium, so the
    // word sent cannot be taken from the button's text.
    QCOMPARE(answerDialog([&] { panel.pressKey(2); }, "ok"),
             QString::fromUtf8("DlgNormal [慢|*中|快]"));
    QCOMPARE(driver.take(), QStringList({"VOLT:DC:NPLC Medium", "VOLT:DC:NPLC?"}));
}

void TestFunctionKeyPanel::labelsFollowReports()
{
    KeyDriver driver;
    driver.setCurrent("O2W", 2000);
    FunctionKeyPanel panel(&driver, nullptr);
    QSignalSpy labels(&panel, &FunctionKeyPanel::labelChanged);

    // The function has to be reported first, since that resets the keys; the reports after it then
    // fill in rate, relative state and range.
    panel.functionUpdated(driver.currentFunction());
    panel.nplcUpdated(3);
    panel.relativeUpdated(false);
    panel.rangeUpdated(driver.currentFunction());
    const QString ohm = QString(QChar(0x03A9));
    // O2W uses keys 1, 2 and 4 only. The rate report 3 reads Fast, and the range 2000 is shown as
    // 2k with the unit sign.
    QCOMPARE(QStringList({panel.label(1), panel.label(2), panel.label(3), panel.label(4),
                          panel.label(5), panel.label(6)}),
             QStringList({"Range\n2k" + ohm, "Rate\nFast", "", "Relative\nOff", "", ""}));
    // The signal carries the key number and its full text. The range report came last, so key 1 is
    // the last one announced.
    QCOMPARE(labels.last(), QVariantList({1, "Range\n2k" + ohm}));

    // Continuity has no relative math: key 4 empties and a relative report does not fill
    // it; key 1 waits for the beeper.
    driver.setCurrent("Continuity");
    panel.functionUpdated(driver.currentFunction());
    panel.relativeUpdated(true);
    // The name is there at once and the line below it stays empty until beeperUpdated() supplies
    // the state.
    QCOMPARE(panel.label(1), QStringLiteral("Beeper\n"));
    QCOMPARE(panel.label(2), QStringLiteral("Threshold"));
    QCOMPARE(panel.label(4), QString());
    panel.beeperUpdated(true);
    QCOMPARE(panel.label(1), QStringLiteral("Beeper\nOn"));

    driver.setCurrent("DCV", 20);
    panel.functionUpdated(driver.currentFunction());
    panel.impedanceUpdated(false);
    panel.relativeUpdated(true);
    // With automatic ranging on, the key says Auto and not the 20V that is in use.
    panel.rangeAutoUpdated(driver.currentFunction(), true);
    QCOMPARE(panel.label(1), QStringLiteral("Range\nAuto"));
    QCOMPARE(panel.label(3), QStringLiteral("Input Z\n10M"));
    QCOMPARE(panel.label(4), QStringLiteral("Relative\nOn"));

    driver.setCurrent("Temp RTD");
    panel.functionUpdated(driver.currentFunction());
    panel.tempUnitUpdated("F");
    // For temperature, key 1 leads to the probe settings, so no range is shown. Key 5 turns the
    // reported letter F into its sign.
    QCOMPARE(panel.label(1), QStringLiteral("Probe\nSetting"));
    QCOMPARE(panel.label(5), "Units\n" + fahrenheit);
}

// Each row gives the function and range before and after, and the texts then expected on keys 3, 4
// and 5. All the old settings are reported first, so a text that should have gone would show.
void TestFunctionKeyPanel::settingKeysFollowFunction_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<double>("beforeRange");
    QTest::addColumn<QString>("after");
    QTest::addColumn<double>("afterRange");
    QTest::addColumn<QStringList>("keys345");

    const QString celsius = QString(QChar(0x2103));
    // Keys 3 to 5 after the meter reports another function (front panel, reconnection),
    // before any answer about the new function's settings.
    QTest::addRow("DCV -> O2W: input Z goes")
        << "DCV" << 20.0 << "O2W" << 2000.0 << QStringList{"", "Relative\nOff", ""};
    // Both functions use key 3, but for different things, so the old text must be cleared, not
    // just kept because the key is still in use.
    QTest::addRow("DCV -> DCI: not the input Z under Terminal")
        << "DCV" << 20.0 << "DCI" << 0.2 << QStringList{"", "Relative\nOff", ""};
    // DCI and ACI both have a terminal setting, so its text may stay across the change; the same
    // holds for the units between two temperature functions.
    QTest::addRow("DCI -> ACI: terminal stays")
        << "DCI" << 0.2 << "ACI" << 0.2 << QStringList{"Terminal\n200mA", "Relative\nOff", ""};
    QTest::addRow("Temp -> DCV: units go")
        << "Temp RTD" << 0.0 << "DCV" << 20.0 << QStringList{"", "Relative\nOff", ""};
    // Diode has none of the three settings, so all three keys end up blank, including the relative
    // state that the other rows keep.
    QTest::addRow("DCV -> Diode: relative goes")
        << "DCV" << 20.0 << "Diode" << 0.0 << QStringList{"", "", ""};
    QTest::addRow("Temp -> Temp TC: units stay")
        << "Temp RTD" << 0.0 << "Temp TC" << 0.0
        << QStringList{"", "Relative\nOff", "Units\n" + celsius};
}

void TestFunctionKeyPanel::settingKeysFollowFunction()
{
    QFETCH(QString, before);
    QFETCH(double, beforeRange);
    QFETCH(QString, after);
    QFETCH(double, afterRange);
    QFETCH(QStringList, keys345);

    KeyDriver driver;
    driver.setCurrent(before, beforeRange);
    FunctionKeyPanel panel(&driver, nullptr);
    panel.functionUpdated(driver.currentFunction());
    // Every report the meter may send; only those that mean something on the function stick.
    panel.impedanceUpdated(false);
    panel.terminalUpdated("Small");
    panel.relativeUpdated(false);
    panel.tempUnitUpdated("C");

    driver.setCurrent(after, afterRange);
    panel.functionUpdated(driver.currentFunction());
    // Checked before any new report arrives: the texts are what the change of function alone left
    // behind.
    QCOMPARE((QStringList{panel.label(3), panel.label(4), panel.label(5)}), keys345);

    // A late answer about a setting the new function does not have is not shown either.
    panel.impedanceUpdated(true);
    panel.tempUnitUpdated("F");
    if (!after.startsWith("Temp"))
        QCOMPARE(panel.label(5), QString());
    // Key 3 may also be blank or show the terminal here; the only text ruled out is an input
    // impedance outside DCV.
    if (after != "DCV")
        QVERIFY(!panel.label(3).startsWith("Input Z"));
}

void TestFunctionKeyPanel::rangeListFollowsTerminal()
{
    KeyDriver driver;
    driver.setCurrent("DCI", 0.2);
    FunctionKeyPanel panel(&driver, nullptr);
    panel.functionUpdated(driver.currentFunction());
    // No terminal has been reported yet, so all six DCI ranges are offered: the four up to 200mA
    // and the two above it, which the dialogs below show apart.
    QCOMPARE(panel.rangeFunctions().size(), 6);

    // Cancels each time, so looking at the list changes no range.
    const auto rangeDialog = [&] { return answerDialog([&] { panel.pressKey(1); }, "cancel"); };
    // The report has to reach both sides: the driver keeps the state that the dialogs read, and
    // the panel narrows its list and relabels key 3.
    driver.reported().terminal = "Small";
    panel.terminalUpdated("Small");
    QCOMPARE(panel.label(3), QStringLiteral("Terminal\n200mA"));
    QCOMPARE(rangeDialog(), "DlgRange [Auto|200uA|2mA|20mA|*200mA]");

    driver.reported().terminal = "Big";
    panel.terminalUpdated("Big");
    // The current range is still 0.2 A, which the 10A terminal does not offer, so no entry is
    // starred.
    QCOMPARE(rangeDialog(), "DlgRange [Auto|2A|10A]");

    // A new function offers all its ranges again until its terminal is reported.
    driver.setCurrent("ACI", 2);
    panel.functionUpdated(driver.currentFunction());
    // The driver still says Big from before, but the list is whole again, so the report of a new
    // function lifts the restriction. ACI starts at 2mA, which makes five ranges instead of six.
    QCOMPARE(rangeDialog(), "DlgRange [Auto|2mA|20mA|200mA|*2A|10A]");
}

QTEST_MAIN(TestFunctionKeyPanel)
#include "tst_functionkeypanel.moc"
