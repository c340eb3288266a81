/*
 * Checks the command texts a Zerlin driver puts in its queue and the bytes that reach a serial
 * link. A data row holds an action on a fresh DriverProbe and the queue entries it must leave;
 * queuedText() runs the action with no link bound, reads the queue, then binds a fake link and
 * sends the entries one by one. The remaining tests cover Zerlin::formatDouble(), a function
 * change that empties the queue, and open(), which drops what was queued before it.
 */
#include "DriverProbe.h"
#include "FakeSerialDev.h"

#include <QtTest>

#include <functional>

using Action = std::function<void(DriverProbe &)>;
// Test data is stored by meta type, so addColumn<Action>() and QFETCH need this declaration to
// compile.
Q_DECLARE_METATYPE(Action)

// Every setter and query queues exactly the text the meter expects, and the text leaves
// the program with exactly one line feed.
class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Runs once before the other slots and silences the driver's debug category for the whole
        // program.
        QLoggingCategory::setFilterRules(QStringLiteral("zerlin.driver.debug=false"));
    }
    void queuedText_data();
    void queuedText();
    void formatDouble_data();
    void formatDouble();
    void clearingListKeepsOnlyNewFunction();
    void commandsQueuedWhileUnboundAreDiscardedByOpen();
};

// The lambdas capture nothing and queuedText() builds a new driver for each row, so rows do not
// influence each other. An empty list means that the call must queue nothing. An expected text
// without "\n" shows that the queue entry has no line feed yet and gets it on sending.
void TestCommands::queuedText_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QStringList>("expected");

    // The data stream operator wants the exact column type. The parameter types do the conversion:
    // a lambda becomes an Action and a braced list becomes a QStringList.
    auto row = [](const char *name, Action a, QStringList e) { QTest::newRow(name) << a << e; };

    // Function and range.
    row("setFunction DCV", [](DriverProbe &z) { z.setFunction(z.find("DCV")); },
        {"FUNC \"VOLT:DC\"\n"});
    row("setFunction ACI", [](DriverProbe &z) { z.setFunction(z.find("ACI")); },
        {"FUNC \"CURR:AC\"\n"});
    row("setFunction O2W", [](DriverProbe &z) { z.setFunction(z.find("O2W")); },
        {"FUNC \"RES\"\n"});
    row("setFunction TC", [](DriverProbe &z) { z.setFunction(z.find("Temp TC")); },
        {"FUNC \"TEMP\"\n"});
    // Same text as for TC: the FUNC command does not tell the sensors apart. The sensor has its
    // own command, tested with setTempSensor() below.
    row("setFunction FRTD", [](DriverProbe &z) { z.setFunction(z.find("Temp FRTD")); },
        {"FUNC \"TEMP\"\n"});
    row("setFunction Freq", [](DriverProbe &z) { z.setFunction(z.find("Freq")); },
        {"FUNC \"FREQ\"\n"});
    row("setFunction Period", [](DriverProbe &z) { z.setFunction(z.find("Period")); },
        {"FUNC \"PER\"\n"});
    row("setFunction Continuity", [](DriverProbe &z) { z.setFunction(z.find("Continuity")); },
        {"FUNC \"CONT\"\n"});
    // A null function is accepted and ignored. The same holds for setRangeAuto() below.
    row("setFunction null", [](DriverProbe &z) { z.setFunction(nullptr); }, {});
    row("setRange DCV 0.2", [](DriverProbe &z) { z.setRange(z.find("DCV", 0.2)); },
        {"VOLT:DC:RANG 0.2\n"});
    row("setRange O2W 1e8", [](DriverProbe &z) { z.setRange(z.find("O2W", 1e8)); },
        {"RES:RANG 1e+08\n"});
    // Freq and Period put VOLT between their own keyword and RANG, where the other functions put
    // RANG directly after their prefix.
    row("setRange Freq 20", [](DriverProbe &z) { z.setRange(z.find("Freq", 20)); },
        {"FREQ:VOLT:RANG 20\n"});
    row("setRange CAP 2n", [](DriverProbe &z) { z.setRange(z.find("CAP", 2e-9)); },
        {"CAP:RANG 2e-09\n"});
    row("setRange Period 200", [](DriverProbe &z) { z.setRange(z.find("Period", 200)); },
        {"PER:VOLT:RANG 200\n"});
    // 0.0002 and 200000 are still written without an exponent, while 2e-9 and 1e8 above need one.
    // formatDouble_data() lists the borders.
    row("setRange DCI 200u", [](DriverProbe &z) { z.setRange(z.find("DCI", 0.0002)); },
        {"CURR:DC:RANG 0.0002\n"});
    row("setRange O2W 200k", [](DriverProbe &z) { z.setRange(z.find("O2W", 200000)); },
        {"RES:RANG 200000\n"});
    row("setRangeAuto DCV on", [](DriverProbe &z) { z.setRangeAuto(z.find("DCV"), true); },
        {"VOLT:DC:RANG:AUTO 1\n"});
    row("setRangeAuto O2W off", [](DriverProbe &z) { z.setRangeAuto(z.find("O2W"), false); },
        {"RES:RANG:AUTO 0\n"});
    row("setRangeAuto Freq", [](DriverProbe &z) { z.setRangeAuto(z.find("Freq"), true); },
        {"FREQ:VOLT:RANG:AUTO 1\n"});
    row("setRangeAuto null", [](DriverProbe &z) { z.setRangeAuto(nullptr, true); }, {});
    row("queryRangeAuto DCV", [](DriverProbe &z) { z.queryRangeAuto(z.find("DCV")); },
        {"VOLT:DC:RANG:AUTO?\n"});
    row("queryConf", [](DriverProbe &z) { z.queryConf(); }, {"CONF?\n"});

    // Measurement settings (the rate and impedance commands have no line feed of their own).
    row("setNplc 2 DCV", [](DriverProbe &z) { z.setNplc(2, z.find("DCV")); },
        {"VOLT:DC:NPLC Medium"});
    // The number selects the word: 1 is Slow, 2 is Medium and 3 is Fast. The decoder reports 1 and
    // 2 with the same meaning in nplcUpdated.
    row("setNplc 1 DCI", [](DriverProbe &z) { z.setNplc(1, z.find("DCI")); },
        {"CURR:DC:NPLC Slow"});
    row("setNplc 3 O4W", [](DriverProbe &z) { z.setNplc(3, z.find("O4W")); }, {"FRES:NPLC Fast"});
    row("setNplc 4 DCV", [](DriverProbe &z) { z.setNplc(4, z.find("DCV")); }, {"VOLT:DC:NPLC "});
    // ACV has no rate command, so the setter queues nothing instead of sending a text for it. The
    // query for CAP below behaves the same way.
    row("setNplc 1 ACV", [](DriverProbe &z) { z.setNplc(1, z.find("ACV")); }, {});
    row("queryNplc DCV", [](DriverProbe &z) { z.queryNplc(z.find("DCV")); }, {"VOLT:DC:NPLC?"});
    row("queryNplc O2W", [](DriverProbe &z) { z.queryNplc(z.find("O2W")); }, {"RES:NPLC?"});
    row("queryNplc CAP", [](DriverProbe &z) { z.queryNplc(z.find("CAP")); }, {});
    row("setImpAuto off", [](DriverProbe &z) { z.setImpAuto(false); }, {"VOLT:DC:IMP:AUTO 0"});
    row("queryImpAuto", [](DriverProbe &z) { z.queryImpAuto(); }, {"VOLT:DC:IMP:AUTO?"});
    // The terminal text goes out as given. The decoder does not cache it in this form: a reply of
    // "10A" is stored as "Big".
    row("setTerminal DCI 10A", [](DriverProbe &z) { z.setTerminal(z.find("DCI"), "10A"); },
        {"CURR:DC:TERM 10A\n"});
    row("queryTerminal ACI", [](DriverProbe &z) { z.queryTerminal(z.find("ACI")); },
        {"CURR:AC:TERM?\n"});

    // Temperature.
    row("setTempSensor FRTD", [](DriverProbe &z) { z.setTempSensor(z.find("Temp FRTD")); },
        {"TEMP:TRAN:TYPE FRTD\n"});
    row("setTempSensor TC", [](DriverProbe &z) { z.setTempSensor(z.find("Temp TC")); },
        {"TEMP:TRAN:TYPE TC\n"});
    row("setTempUnit F", [](DriverProbe &z) { z.setTempUnit("F"); }, {"UNIT:TEMP F\n"});
    row("queryTempUnit", [](DriverProbe &z) { z.queryTempUnit(); }, {"UNIT:TEMP?\n"});
    row("setRtdResistance", [](DriverProbe &z) { z.setRtdResistance(z.find("Temp RTD"), 100); },
        {"TEMP:TRAN:RTD:RES 100\n"});
    // One call queues two queries, since it gets no function from which to choose between RTD and
    // FRTD.
    row("queryRtdResistance", [](DriverProbe &z) { z.queryRtdResistance(); },
        {"TEMP:TRAN:RTD:RES?\n", "TEMP:TRAN:FRTD:RES?\n"});
    row("setTcType", [](DriverProbe &z) { z.setTcType("K"); }, {"TEMP:TRAN:TC:TYPE K\n"});
    row("queryTcType", [](DriverProbe &z) { z.queryTcType(); }, {"TEMP:TRAN:TC:TYPE?\n"});
    row("setRjunType", [](DriverProbe &z) { z.setRjunType("FIX"); },
        {"TEMP:TRAN:TC:RJUN:TYPE FIX\n"});
    row("queryRjunType", [](DriverProbe &z) { z.queryRjunType(); }, {"TEMP:TRAN:TC:RJUN:TYPE?\n"});
    row("setRjunOffsetAdj", [](DriverProbe &z) { z.setRjunOffsetAdj(-0.5); },
        {"TEMP:TRAN:TC:RJUN:OFFS:ADJ -0.5\n"});
    row("queryRjunOffsetAdj", [](DriverProbe &z) { z.queryRjunOffsetAdj(); },
        {"TEMP:TRAN:TC:RJUN:OFFS:ADJ?\n"});
    row("setRjun", [](DriverProbe &z) { z.setRjun(23.5); }, {"TEMP:TRAN:TC:RJUN 23.5\n"});
    row("queryRjun", [](DriverProbe &z) { z.queryRjun(); }, {"TEMP:TRAN:TC:RJUN?\n"});

    // Continuity.
    row("setContBeep on", [](DriverProbe &z) { z.setContBeep(true); }, {"CONT:BEEP:STAT 1\n"});
    row("queryContBeep", [](DriverProbe &z) { z.queryContBeep(); }, {"CONT:BEEP:STAT?\n"});
    row("setContThreshold", [](DriverProbe &z) { z.setContThreshold(50); }, {"CONT:THR:VAL 50\n"});
    row("queryContThreshold", [](DriverProbe &z) { z.queryContThreshold(); }, {"CONT:THR:VAL?\n"});

    // Math.
    row("setStatisticsState", [](DriverProbe &z) { z.setStatisticsState(true); },
        {"CALC:AVER:STAT 1\n"});
    row("queryStatisticsState", [](DriverProbe &z) { z.queryStatisticsState(); },
        {"CALC:AVER:STAT?\n"});
    row("clearStatistics", [](DriverProbe &z) { z.clearStatistics(); }, {"CALC:AVER:CLE\n"});
    row("setLimitState", [](DriverProbe &z) { z.setLimitState(false); }, {"CALC:LIM:STAT 0\n"});
    row("queryLimitState", [](DriverProbe &z) { z.queryLimitState(); }, {"CALC:LIM:STAT?\n"});
    row("setLimitLower 0.001", [](DriverProbe &z) { z.setLimitLower(0.001); },
        {"CALC:LIM:LOW 0.001\n"});
    row("queryLimitLower", [](DriverProbe &z) { z.queryLimitLower(); }, {"CALC:LIM:LOW?\n"});
    row("setLimitUpper 1e-7", [](DriverProbe &z) { z.setLimitUpper(1e-7); },
        {"CALC:LIM:UPP 1e-07\n"});
    row("queryLimitUpper", [](DriverProbe &z) { z.queryLimitUpper(); }, {"CALC:LIM:UPP?\n"});
    row("clearLimits", [](DriverProbe &z) { z.clearLimits(); }, {"CALC:LIM:CLE\n"});
    // The order matters to statisticsRepliesKeepEachOther() in the decoder test, which pairs its
    // replies with these queries by position.
    row("queryStatisticsValues", [](DriverProbe &z) { z.queryStatisticsValues(); },
        {"CALC:AVER:COUN?\n", "CALC:AVER:AVER?\n", "CALC:AVER:MIN?\n", "CALC:AVER:MAX?\n",
         "CALC:AVER:SDEV?\n"});
    row("queryLimitFailures", [](DriverProbe &z) { z.queryLimitFailures(); }, {"CALC:LIM:FAIL?\n"});
    row("setScaleState", [](DriverProbe &z) { z.setScaleState(true); }, {"CALC:SCAL:STAT 1\n"});
    row("queryScaleState", [](DriverProbe &z) { z.queryScaleState(); }, {"CALC:SCAL:STAT?\n"});
    row("setScaleFunction", [](DriverProbe &z) { z.setScaleFunction("DBM"); },
        {"CALC:SCAL:FUNC DBM\n"});
    row("queryScaleFunction", [](DriverProbe &z) { z.queryScaleFunction(); },
        {"CALC:SCAL:FUNC?\n"});
    // Six significant digits are sent, so 1.23456789 is rounded to 1.23457 and the remaining
    // digits are lost.
    row("setDbRef", [](DriverProbe &z) { z.setDbRef(1.23456789); }, {"CALC:SCAL:DB:REF 1.23457\n"});
    row("queryDbRef", [](DriverProbe &z) { z.queryDbRef(); }, {"CALC:SCAL:DB:REF?\n"});
    row("setDbmRef", [](DriverProbe &z) { z.setDbmRef(600); }, {"CALC:SCAL:DBM:REF 600\n"});
    row("queryDbmRef", [](DriverProbe &z) { z.queryDbmRef(); }, {"CALC:SCAL:DBM:REF?\n"});
    row("setRelState", [](DriverProbe &z) { z.setRelState(true); }, {"CALC:RELAT:STAT 1\n"});
    row("queryRelState", [](DriverProbe &z) { z.queryRelState(); }, {"CALC:RELAT:STAT?\n"});
    row("setRelData -1.5", [](DriverProbe &z) { z.setRelData(-1.5); }, {"CALC:RELAT:DATA -1.5\n"});
    row("queryRelData", [](DriverProbe &z) { z.queryRelData(); }, {"CALC:RELAT:DATA?\n"});
    row("sendUnremote", [](DriverProbe &z) { z.sendUnremote(); }, {"*UNREMOTE\n"});

    // Function settings queued on connection and after a function change.
    row("settings DCV", [](DriverProbe &z) { z.queryFunctionSettings(z.find("DCV")); },
        {"VOLT:DC:NPLC?", "VOLT:DC:IMP:AUTO?", "VOLT:DC:RANG:AUTO?\n", "CALC:RELAT:STAT?\n",
         "CALC:RELAT:DATA?\n"});
    // Compared with DCV, the rate and impedance queries are left out. Auto range and the two
    // relative queries remain.
    row("settings ACV", [](DriverProbe &z) { z.queryFunctionSettings(z.find("ACV")); },
        {"VOLT:AC:RANG:AUTO?\n", "CALC:RELAT:STAT?\n", "CALC:RELAT:DATA?\n"});
    // The terminal query is added for the two current functions and stands before the auto range
    // query. DCI also has a rate, ACI has none.
    row("settings DCI", [](DriverProbe &z) { z.queryFunctionSettings(z.find("DCI")); },
        {"CURR:DC:NPLC?", "CURR:DC:TERM?\n", "CURR:DC:RANG:AUTO?\n", "CALC:RELAT:STAT?\n",
         "CALC:RELAT:DATA?\n"});
    row("settings ACI", [](DriverProbe &z) { z.queryFunctionSettings(z.find("ACI")); },
        {"CURR:AC:TERM?\n", "CURR:AC:RANG:AUTO?\n", "CALC:RELAT:STAT?\n", "CALC:RELAT:DATA?\n"});
    row("settings O4W", [](DriverProbe &z) { z.queryFunctionSettings(z.find("O4W")); },
        {"FRES:NPLC?", "FRES:RANG:AUTO?\n", "CALC:RELAT:STAT?\n", "CALC:RELAT:DATA?\n"});
    row("settings Freq", [](DriverProbe &z) { z.queryFunctionSettings(z.find("Freq")); },
        {"FREQ:VOLT:RANG:AUTO?\n", "CALC:RELAT:STAT?\n", "CALC:RELAT:DATA?\n"});
    // The RTD and FRTD resistances are asked for even when the sensor is TC. There is no auto
    // range query, and the relative queries come last as usual.
    row("settings TC", [](DriverProbe &z) { z.queryFunctionSettings(z.find("Temp TC")); },
        {"UNIT:TEMP?\n", "TEMP:TRAN:RTD:RES?\n", "TEMP:TRAN:FRTD:RES?\n", "TEMP:TRAN:TC:TYPE?\n",
         "TEMP:TRAN:TC:RJUN:TYPE?\n", "TEMP:TRAN:TC:RJUN:OFFS:ADJ?\n", "TEMP:TRAN:TC:RJUN?\n",
         "CALC:RELAT:STAT?\n", "CALC:RELAT:DATA?\n"});
    row("settings Continuity",
        [](DriverProbe &z) { z.queryFunctionSettings(z.find("Continuity")); },
        {"CONT:BEEP:STAT?\n", "CONT:THR:VAL?\n"});
    // Diode has no settings to ask for, and the relative queries are left out as well, as they are
    // for Continuity.
    row("settings Diode", [](DriverProbe &z) { z.queryFunctionSettings(z.find("Diode")); }, {});
}

// Tests a row twice: first the text as it lies in the queue, then the bytes written to the link.
void TestCommands::queuedText()
{
    QFETCH(Action, action);
    QFETCH(QStringList, expected);

    // With no link bound the action can only fill the queue. Both checks below look at the queue
    // without emptying it, so takeQueue() still finds the entries.
    DriverProbe z;
    action(z);
    QCOMPARE(z.queuedCommands(), expected);
    QCOMPARE(z.cmdList().size(), expected.size());

    // What the meter receives: the same text, terminated by exactly one line feed.
    FakeSerialDev link;
    // The link is bound without open(), because open() would discard the queue and write its own
    // start queries between the expected texts.
    z.bindTransport(&link);
    QList<CmdItem *> items;
    // The items now belong to this function, which has to delete them.
    z.takeQueue(items);
    for (CmdItem *item : items) {
        // Sending leaves the item alive, so it is deleted afterwards and not by the driver.
        QVERIFY(z.sendCmdDirect(item));
        delete item;
    }
    // link was declared after z and is destroyed before it, so the driver must let go of the
    // pointer first.
    z.bindTransport(nullptr);
    const QByteArrayList sent = link.writes();
    // One write per command. The size is checked before the loop because expected.at(i) must not
    // run past the end.
    QCOMPARE(sent.size(), expected.size());
    for (int i = 0; i < sent.size(); ++i) {
        QString want = expected.at(i);
        // "FRES:NPLC Fast" must arrive as "FRES:NPLC Fast\n", while "RES:RANG 200000\n" must
        // arrive unchanged. A doubled or missing line feed fails the comparison.
        if (!want.endsWith('\n'))
            want += '\n';
        QCOMPARE(QString::fromLatin1(sent.at(i)), want);
    }
}

// The format is that of printf's %g with six significant digits. A decimal exponent from -4 to 5
// gives plain notation: 0.0002 and 200000 stay as they are. Outside that range an exponent of at
// least two digits appears, as in 2e-05 and 1e+06, and trailing zeros are dropped.
void TestCommands::formatDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.2") << 0.2 << "0.2";
    QTest::newRow("0.0002") << 0.0002 << "0.0002";
    QTest::newRow("2e-5") << 2e-5 << "2e-05";
    QTest::newRow("2e-9") << 2e-9 << "2e-09";
    QTest::newRow("200000") << 200000.0 << "200000";
    QTest::newRow("1e6") << 1e6 << "1e+06";
    QTest::newRow("1e8") << 1e8 << "1e+08";
    QTest::newRow("1000") << 1000.0 << "1000";
    QTest::newRow("-1.5") << -1.5 << "-1.5";
    // 1234567 has more than six digits, so it is rounded to 1.23457 and, with exponent 6, written
    // as 1.23457e+06.
    QTest::newRow("seven digits") << 1234567.0 << "1.23457e+06";
    QTest::newRow("0") << 0.0 << "0";
}

void TestCommands::formatDouble()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(Zerlin::formatDouble(value), text);
}

// The second argument of setFunction() empties the queue before the new command is added. The
// relative query and the DCV range queued earlier disappear, so they cannot reach the meter after
// it has changed to ACV.
void TestCommands::clearingListKeepsOnlyNewFunction()
{
    DriverProbe z;
    z.queryRelState();
    z.setRange(z.find("DCV", 2));
    z.setFunction(z.find("ACV"), true);
    QCOMPARE(z.queuedCommands(), QStringList{"FUNC \"VOLT:AC\"\n"});
}

// What was queued before open() must not be sent once a link is there. The worker begins with its
// own queries instead.
void TestCommands::commandsQueuedWhileUnboundAreDiscardedByOpen()
{
    FakeSerialDev link; // answers nothing: the worker stays before the first reply
    // Declared after link, so it is destroyed first and the link outlives the driver that writes
    // to it.
    DriverProbe z;
    z.setRelState(true);
    z.queryDbRef();
    QVERIFY(z.open(&link));
    // The writes need not be there when open() returns, so the test polls for them until a time
    // limit.
    QTRY_VERIFY(link.writes().size() >= 3);
    const QByteArrayList w = link.writes();
    // Only the start of the list is compared, as more writes may have come in by now.
    QCOMPARE(w.mid(0, 3), (QByteArrayList{"CONF?\n", "CALC:SCAL:STAT?\n", "CALC:SCAL:FUNC?\n"}));
    // The comparison above fixes the first three writes, so this covers those that followed them
    // in the copy.
    QVERIFY(!w.contains("CALC:RELAT:STAT 1\n"));
    z.close();
}

// A core application is enough, as no window is opened. The moc file is included below because the
// class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
