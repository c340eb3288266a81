/*
 * Checks a simulated bench meter by sending it command bytes and comparing the reply text, delay
 * and state that come back. The table-driven tests take a row of setup commands, a query and the
 * expected answer, and build a new SimMeter for the row, so nothing carries over between rows.
 * Inside one test the order of calls matters, because a READ? uses up a sample of the configured
 * signal and moves the statistics, ranging and fault counters on. The signal generator, the
 * line-assembling session and the command line parser are also tested directly, without going
 * through a command.
 */
#include "SimMeter.h"
#include "SimServer.h"
#include "SimSession.h"

#include <QSignalSpy>

#include <QtTest>

// The meter model, command text in, reply and state out.
class TstSimMeter : public QObject
{
    Q_OBJECT

private:
    // Runs the setup commands (which must not answer), then the query; answers its reply text,
    // or "<none>" when the meter gave no reply.
    static QByteArray run(SimMeter &m, const QStringList &setup, const QByteArray &query)
    {
        for (const QString &c : setup) {
            const SimReply r = m.process(c.toLatin1());
            // A setup line that answers was probably meant as a query. The marker returned here
            // matches no expected reply, so a comparing caller fails; a caller that ignores the
            // result only leaves the warning in the log.
            if (r.action != SimReply::None) {
                qWarning("setup command %s answered %s", qPrintable(c), r.text.constData());
                return "<setup answered>";
            }
        }
        const SimReply r = m.process(query);
        return r.action == SimReply::Reply ? r.text : QByteArray("<none>");
    }
    // Turns shape text into a value for tests that need a valid signal. A bad text ends the whole
    // test program through qFatal, since QVERIFY cannot be used in a function that returns a
    // value; rejected texts are tested in signalShapeParsing instead.
    static SimSignalShape shape(const QString &text)
    {
        SimSignalShape s;
        QString error;
        if (!SimSignalShape::parse(text, &s, &error))
            qFatal("bad shape %s: %s", qPrintable(text), qPrintable(error));
        return s;
    }

private slots:
    // Qt Test runs a slot ending in _data before the slot of the same name and repeats the test
    // for each row. The column names and types given there must match the QFETCH calls, which are
    // only checked at run time.
    void commandReplies_data();
    void commandReplies();
    void readings_data();
    void readings();
    void autoRangeFollowsSignalWithHysteresis_data();
    void autoRangeFollowsSignalWithHysteresis();
    void statisticsAndLimitsFollowReadings();
    void rejectedCommandsGoToErrorQueue_data();
    void rejectedCommandsGoToErrorQueue();
    void resetRestoresDefaultsButKeepsErrors();
    void faultsAndPacing();
    void seedMakesRunsRepeatable();
    void signalShapeParsing_data();
    void signalShapeParsing();
    void commandLineOptions_data();
    void commandLineOptions();
    void sessionThrowsAwayALineThatNeverEnds();
};

// Rows are setup, query and exact reply bytes. Those with an empty setup pin the power-on
// defaults, so changing a default in the model shows up here.
void TstSimMeter::commandReplies_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("reply");

    QTest::addRow("identity") << QStringList() << QByteArray("*IDN?")
                              << QByteArray("ZERLIN,ZERLIN-SIM,SIM00001,1.09");
    // CONF? in the form the driver's decoder splits: keyword[:sub], a space, the range.
    QTest::addRow("conf default DCV")
        << QStringList() << QByteArray("CONF?") << QByteArray("VOLT:DC 2");
    QTest::addRow("conf ACV") << QStringList{"FUNC \"VOLT:AC\""} << QByteArray("CONF?")
                              << QByteArray("VOLT:AC 2");
    QTest::addRow("conf DCI") << QStringList{"FUNC \"CURR:DC\""} << QByteArray("CONF?")
                              << QByteArray("CURR:DC 0.02");
    QTest::addRow("conf ACI") << QStringList{"FUNC \"CURR:AC\""} << QByteArray("CONF?")
                              << QByteArray("CURR:AC 0.02");
    // Each function keeps a default range of its own: two-wire resistance starts at 20000,
    // four-wire at 200.
    QTest::addRow("conf RES") << QStringList{"FUNC \"RES\""} << QByteArray("CONF?")
                              << QByteArray("RES 20000");
    QTest::addRow("conf FRES") << QStringList{"FUNC \"FRES\""} << QByteArray("CONF?")
                               << QByteArray("FRES 200");
    QTest::addRow("conf CAP") << QStringList{"FUNC \"CAP\""} << QByteArray("CONF?")
                              << QByteArray("CAP 2e-07");
    // For frequency and period the range in the reply is that of the input voltage, not of the
    // measured quantity, which is why it is set through FREQ:VOLT:RANG.
    QTest::addRow("conf FREQ") << QStringList{"FUNC \"FREQ\"", "FREQ:VOLT:RANG 20"}
                               << QByteArray("CONF?") << QByteArray("FREQ 20");
    QTest::addRow("conf PER") << QStringList{"FUNC \"PER\""} << QByteArray("CONF?")
                              << QByteArray("PER 2");
    // Temperature has no numeric range to report, so the sensor type stands in its place.
    QTest::addRow("conf TEMP RTD")
        << QStringList{"FUNC \"TEMP\""} << QByteArray("CONF?") << QByteArray("TEMP RTD");
    QTest::addRow("conf TEMP FTH") << QStringList{"FUNC \"TEMP\"", "TEMP:TRAN:TYPE FTH"}
                                   << QByteArray("CONF?") << QByteArray("TEMP FTH");
    // A thermocouple breaks the pattern of the other two sensors: the reply is the bare word TC,
    // without TEMP in front.
    QTest::addRow("conf TC") << QStringList{"FUNC \"TEMP\"", "TEMP:TRAN:TYPE TC"}
                             << QByteArray("CONF?") << QByteArray("TC");
    QTest::addRow("conf CONT") << QStringList{"FUNC \"CONT\""} << QByteArray("CONF?")
                               << QByteArray("CONT");
    QTest::addRow("conf DIOD") << QStringList{"FUNC \"DIOD\""} << QByteArray("CONF?")
                               << QByteArray("DIOD");
    QTest::addRow("func query quoted")
        << QStringList{"FUNC \"FRES\""} << QByteArray("FUNC?") << QByteArray("\"FRES\"");
    // Keywords and the quoted function name are both matched without regard to case, while the
    // reply comes back in upper case.
    QTest::addRow("lower case") << QStringList{"func \"res\""} << QByteArray("conf?")
                                << QByteArray("RES 20000");
    // The long spelling sets what the short one reads, and the query also shows that a leading
    // colon is accepted.
    QTest::addRow("long forms") << QStringList{"SENSe:VOLTage:DC:RANGe 20"}
                                << QByteArray(":volt:dc:rang?") << QByteArray("20");

    // Ranges as the driver writes them; the reply is the range as a number.
    QTest::addRow("range 0.2") << QStringList{"VOLT:DC:RANG 0.2"} << QByteArray("VOLT:DC:RANG?")
                               << QByteArray("0.2");
    // Choosing a range by hand switches auto ranging off as a side effect; the setup never sends
    // an AUTO command.
    QTest::addRow("range set ends auto")
        << QStringList{"VOLT:DC:RANG 0.2"} << QByteArray("VOLT:DC:RANG:AUTO?") << QByteArray("0");
    // The value need not be a range itself: 3 does not fit the 2 V range, so the next one up is
    // chosen and 20 is reported, not 3.
    QTest::addRow("range picks the range holding the value")
        << QStringList{"VOLT:DC:RANG 3"} << QByteArray("VOLT:DC:RANG?") << QByteArray("20");
    // The number is written out in full even though it was sent with an exponent, while the small
    // capacitance range in the next row keeps its exponent. A client has to parse both forms.
    QTest::addRow("range 1e+08") << QStringList{"RES:RANG 1e+08"} << QByteArray("RES:RANG?")
                                 << QByteArray("100000000");
    QTest::addRow("range 2e-09") << QStringList{"CAP:RANG 2e-09"} << QByteArray("CAP:RANG?")
                                 << QByteArray("2e-09");
    QTest::addRow("freq voltage range")
        << QStringList{"FREQ:VOLT:RANG 20"} << QByteArray("FREQ:VOLT:RANG?") << QByteArray("20");
    QTest::addRow("per voltage range")
        << QStringList{"PER:VOLT:RANG 200"} << QByteArray("PER:VOLT:RANG?") << QByteArray("200");
    QTest::addRow("ACI range 10") << QStringList{"CURR:AC:RANG 10"} << QByteArray("CURR:AC:RANG?")
                                  << QByteArray("10");
    QTest::addRow("auto on") << QStringList{"VOLT:DC:RANG 0.2", "VOLT:DC:RANG:AUTO 1"}
                             << QByteArray("VOLT:DC:RANG:AUTO?") << QByteArray("1");
    // Booleans may be sent as words or digits, but the query answers with a digit.
    QTest::addRow("auto range for FREQ") << QStringList{"FREQ:VOLT:RANG:AUTO OFF"}
                                         << QByteArray("FREQ:VOLT:RANG:AUTO?") << QByteArray("0");

    QTest::addRow("rate default") << QStringList() << QByteArray("CURR:DC:NPLC?")
                                  << QByteArray("SLOW");
    // The rate word is accepted in mixed case and answered in capitals.
    QTest::addRow("rate medium") << QStringList{"VOLT:DC:NPLC Medium"}
                                 << QByteArray("VOLT:DC:NPLC?") << QByteArray("MEDIUM");
    QTest::addRow("rate fast res")
        << QStringList{"RES:NPLC Fast"} << QByteArray("RES:NPLC?") << QByteArray("FAST");
    // Rates are stored per function, so making RES fast leaves FRES at its default.
    QTest::addRow("rate per function")
        << QStringList{"RES:NPLC Fast"} << QByteArray("FRES:NPLC?") << QByteArray("SLOW");
    QTest::addRow("impedance") << QStringList{"VOLT:DC:IMP:AUTO 1"}
                               << QByteArray("VOLT:DC:IMP:AUTO?") << QByteArray("1");
    QTest::addRow("terminal default")
        << QStringList() << QByteArray("CURR:DC:TERM?") << QByteArray("200mA");
    // Set through the DC header and read through the AC one: both current functions share a single
    // terminal setting.
    QTest::addRow("terminal 10A") << QStringList{"CURR:DC:TERM 10A"} << QByteArray("CURR:AC:TERM?")
                                  << QByteArray("10A");

    QTest::addRow("temp unit") << QStringList{"UNIT:TEMP F"} << QByteArray("UNIT:TEMP?")
                               << QByteArray("F");
    QTest::addRow("sensor") << QStringList{"TEMP:TRAN:TYPE frtd"} << QByteArray("TEMP:TRAN:TYPE?")
                            << QByteArray("FRTD");
    QTest::addRow("rtd R0") << QStringList{"TEMP:TRAN:RTD:RES 1000"}
                            << QByteArray("TEMP:TRAN:RTD:RES?") << QByteArray("1000");
    // The two-wire and four-wire RTD resistances are separate values; setting the first to 1000
    // leaves the second at its default of 100.
    QTest::addRow("frtd R0 separate") << QStringList{"TEMP:TRAN:RTD:RES 1000"}
                                      << QByteArray("TEMP:TRAN:FRTD:RES?") << QByteArray("100");
    QTest::addRow("tc type") << QStringList{"TEMP:TRAN:TC:TYPE j"}
                             << QByteArray("TEMP:TRAN:TC:TYPE?") << QByteArray("J");
    QTest::addRow("rjun type") << QStringList{"TEMP:TRAN:TC:RJUN:TYPE FIX"}
                               << QByteArray("TEMP:TRAN:TC:RJUN:TYPE?") << QByteArray("FIX");
    QTest::addRow("rjun offset") << QStringList{"TEMP:TRAN:TC:RJUN:OFFS:ADJ 1.5"}
                                 << QByteArray("TEMP:TRAN:TC:RJUN:OFFS:ADJ?") << QByteArray("1.5");
    QTest::addRow("rjun") << QStringList{"TEMP:TRAN:TC:RJUN 25"} << QByteArray("TEMP:TRAN:TC:RJUN?")
                          << QByteArray("25");

    QTest::addRow("beeper") << QStringList{"CONT:BEEP:STAT 0"} << QByteArray("CONT:BEEP:STAT?")
                            << QByteArray("0");
    QTest::addRow("threshold") << QStringList{"CONT:THR:VAL 100"} << QByteArray("CONT:THR:VAL?")
                               << QByteArray("100");

    QTest::addRow("statistics") << QStringList{"CALC:AVER:STAT 1"} << QByteArray("CALC:AVER:STAT?")
                                << QByteArray("1");
    QTest::addRow("limit state") << QStringList{"CALC:LIM:STAT ON"} << QByteArray("CALC:LIM:STAT?")
                                 << QByteArray("1");
    QTest::addRow("limit lower") << QStringList{"CALC:LIM:LOW 0.001"} << QByteArray("CALC:LIM:LOW?")
                                 << QByteArray("0.001");
    QTest::addRow("limit upper") << QStringList{"CALC:LIM:UPP 1e-07"} << QByteArray("CALC:LIM:UPP?")
                                 << QByteArray("1e-07");
    QTest::addRow("scale state") << QStringList{"CALC:SCAL:STAT 1"} << QByteArray("CALC:SCAL:STAT?")
                                 << QByteArray("1");
    QTest::addRow("scale function")
        << QStringList{"CALC:SCAL:FUNC DBM"} << QByteArray("CALC:SCAL:FUNC?") << QByteArray("DBM");
    QTest::addRow("db ref") << QStringList{"CALC:SCAL:DB:REF 10"} << QByteArray("CALC:SCAL:DB:REF?")
                            << QByteArray("10");
    QTest::addRow("dbm ref") << QStringList{"CALC:SCAL:DBM:REF 50"}
                             << QByteArray("CALC:SCAL:DBM:REF?") << QByteArray("50");
    QTest::addRow("rel state") << QStringList{"CALC:RELAT:STAT 1"} << QByteArray("CALC:RELAT:STAT?")
                               << QByteArray("1");
    QTest::addRow("rel data") << QStringList{"CALC:RELAT:DATA -1.5"}
                              << QByteArray("CALC:RELAT:DATA?") << QByteArray("-1.5");

    // Queries joined by a semicolon give one reply, with the answers in the order asked and a
    // semicolon between them.
    QTest::addRow("joined queries")
        << QStringList() << QByteArray("VOLT:DC:RANG?;VOLT:DC:RANG:AUTO?") << QByteArray("2;1");
    QTest::addRow("unremote has no reply")
        << QStringList() << QByteArray("*UNREMOTE") << QByteArray("<none>");
    // Silence is the expected outcome, so a client asking for something unknown runs into its
    // timeout instead of getting an error text.
    QTest::addRow("unknown query unanswered")
        << QStringList() << QByteArray("FOO:BAR?") << QByteArray("<none>");
    QTest::addRow("no error") << QStringList() << QByteArray("SYST:ERR?")
                              << QByteArray("0,\"No error\"");
}

void TstSimMeter::commandReplies()
{
    QFETCH(QStringList, setup);
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, reply);
    SimMeter m;
    QCOMPARE(run(m, setup, query), reply);
}

// Signals are written NAME=shape, with several separated by semicolons. Normal readings carry a
// sign, five decimals and an exponent; the positive overload mark 9.9E+37 has no plus sign, and
// the comparison is on exact bytes.
void TstSimMeter::readings_data()
{
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QByteArray>("reading");

    QTest::addRow("DCV exponent form")
        << "VOLT:DC=0.0123456" << QStringList() << QByteArray("+1.23456E-02");
    QTest::addRow("DCV negative") << "VOLT:DC=-1.5" << QStringList() << QByteArray("-1.50000E+00");
    // The limit on the 2 V range is 2 x 1.2 = 2.4 V, so 2.3 is still measured, while the 3 and -3
    // of the next two rows give the overload mark with the matching sign.
    QTest::addRow("within 120 percent of the manual range")
        << "VOLT:DC=2.3" << QStringList{"VOLT:DC:RANG 2"} << QByteArray("+2.30000E+00");
    QTest::addRow("over range manual")
        << "VOLT:DC=3" << QStringList{"VOLT:DC:RANG 2"} << QByteArray("9.9E+37");
    QTest::addRow("negative over range")
        << "VOLT:DC=-3" << QStringList{"VOLT:DC:RANG 2"} << QByteArray("-9.9E+37");
    // Auto ranging cannot help once the highest range is exceeded, so the overload mark appears
    // without any manual range.
    QTest::addRow("over top range in auto")
        << "VOLT:DC=1500" << QStringList() << QByteArray("9.9E+37");
    QTest::addRow("auto range takes it")
        << "VOLT:DC=3" << QStringList() << QByteArray("+3.00000E+00");
    // A negative level comes out positive, as an rms value has no sign.
    QTest::addRow("ACV is rms") << "VOLT:AC=-0.5" << QStringList{"FUNC \"VOLT:AC\""}
                                << QByteArray("+5.00000E-01");
    QTest::addRow("DCI") << "CURR:DC=0.0123" << QStringList{"FUNC \"CURR:DC\""}
                         << QByteArray("+1.23000E-02");
    // The jack limits how far auto ranging may climb: 5 A overloads on the default 200mA terminal
    // and reads normally in the next row, where only the terminal differs.
    QTest::addRow("DCI over the 200mA jack")
        << "CURR:DC=5" << QStringList{"FUNC \"CURR:DC\""} << QByteArray("9.9E+37");
    QTest::addRow("DCI on the 10A jack")
        << "CURR:DC=5" << QStringList{"FUNC \"CURR:DC\"", "CURR:DC:TERM 10A"}
        << QByteArray("+5.00000E+00");
    QTest::addRow("RES") << "RES=4700" << QStringList{"FUNC \"RES\""} << QByteArray("+4.70000E+03");
    // Far above the 100000000 ohm range seen in the ranging test, even with its 20 percent margin,
    // so an open circuit reads as overload.
    QTest::addRow("RES open") << "RES=1e12" << QStringList{"FUNC \"RES\""} << QByteArray("9.9E+37");
    QTest::addRow("CAP") << "CAP=1e-7" << QStringList{"FUNC \"CAP\""} << QByteArray("+1.00000E-07");
    QTest::addRow("FREQ") << "FREQ=1234.5" << QStringList{"FUNC \"FREQ\""}
                          << QByteArray("+1.23450E+03");
    QTest::addRow("PER") << "PER=0.0005" << QStringList{"FUNC \"PER\""}
                         << QByteArray("+5.00000E-04");
    // Too much input voltage has a mark of its own, -9.9E+41, distinct from the 9.9E+37 of an
    // over-range value. Here 5 V exceeds 2 x 1.2 = 2.4 V; in the period row 0.5 V exceeds 0.2 x
    // 1.2 = 0.24 V.
    QTest::addRow("FREQ input overload")
        << "INPUT=5" << QStringList{"FUNC \"FREQ\"", "FREQ:VOLT:RANG 2"} << QByteArray("-9.9E+41");
    QTest::addRow("PER input overload")
        << "INPUT=0.5" << QStringList{"FUNC \"PER\"", "PER:VOLT:RANG 0.2"}
        << QByteArray("-9.9E+41");
    // The same 5 V input as above, but with the voltage range left on auto it is ranged up and the
    // frequency is measured.
    QTest::addRow("FREQ input auto ranged")
        << "INPUT=5;FREQ=1000" << QStringList{"FUNC \"FREQ\""} << QByteArray("+1.00000E+03");
    QTest::addRow("TEMP celsius") << "TEMP=25" << QStringList{"FUNC \"TEMP\""}
                                  << QByteArray("+2.50000E+01");
    // The signal is given in celsius and converted on reading: 25 x 9 / 5 + 32 = 77. For kelvin it
    // is 25 + 273.15 = 298.15.
    QTest::addRow("TEMP fahrenheit")
        << "TEMP=25" << QStringList{"FUNC \"TEMP\"", "UNIT:TEMP F"} << QByteArray("+7.70000E+01");
    QTest::addRow("TEMP kelvin") << "TEMP=25" << QStringList{"FUNC \"TEMP\"", "UNIT:TEMP K"}
                                 << QByteArray("+2.98150E+02");
    // The junction offset is added to the reading: 25 + 1.5 = 26.5.
    QTest::addRow("TC junction offset")
        << "TEMP=25"
        << QStringList{"FUNC \"TEMP\"", "TEMP:TRAN:TYPE TC", "TEMP:TRAN:TC:RJUN:OFFS:ADJ 1.5"}
        << QByteArray("+2.65000E+01");
    QTest::addRow("CONT closed") << "CONT=0.5" << QStringList{"FUNC \"CONT\""}
                                 << QByteArray("+5.00000E-01");
    // A resistance above the threshold reads as overload. The default threshold lies below 60 ohm,
    // and raising it to 100 in the next row lets the same 60 ohm through.
    QTest::addRow("CONT above threshold is open")
        << "CONT=60" << QStringList{"FUNC \"CONT\""} << QByteArray("9.9E+37");
    QTest::addRow("CONT raised threshold")
        << "CONT=60" << QStringList{"FUNC \"CONT\"", "CONT:THR:VAL 100"}
        << QByteArray("+6.00000E+01");
    QTest::addRow("DIOD") << "DIOD=0.62" << QStringList{"FUNC \"DIOD\""}
                          << QByteArray("+6.20000E-01");
    QTest::addRow("DIOD open") << "DIOD=5" << QStringList{"FUNC \"DIOD\""} << QByteArray("9.9E+37");
    QTest::addRow("relative") << "VOLT:DC=1.5"
                              << QStringList{"CALC:RELAT:DATA 0.5", "CALC:RELAT:STAT 1"}
                              << QByteArray("+1.00000E+00");
    // Storing the relative value does not switch the function on; without CALC:RELAT:STAT 1 the
    // reading stays 1.5.
    QTest::addRow("relative off keeps value")
        << "VOLT:DC=1.5" << QStringList{"CALC:RELAT:DATA 0.5"} << QByteArray("+1.50000E+00");
    // If the relative value were applied here, 0.5 - 0.5 would read zero. Continuity ignores it
    // although the state is on.
    QTest::addRow("relative not on continuity")
        << "CONT=0.5" << QStringList{"FUNC \"CONT\"", "CALC:RELAT:DATA 0.5", "CALC:RELAT:STAT 1"}
        << QByteArray("+5.00000E-01");
    // 1 V into 50 ohm is 20 mW: 13.0103 dBm; dB against a 10 dBm reference: 3.0103 dB.
    QTest::addRow("dBm") << "VOLT:DC=1"
                         << QStringList{"CALC:SCAL:FUNC DBM", "CALC:SCAL:DBM:REF 50",
                                        "CALC:SCAL:STAT 1"}
                         << QByteArray("+1.30103E+01");
    QTest::addRow("dB") << "VOLT:DC=1"
                        << QStringList{"CALC:SCAL:FUNC DB", "CALC:SCAL:DBM:REF 50",
                                       "CALC:SCAL:DB:REF 10", "CALC:SCAL:STAT 1"}
                        << QByteArray("+3.01030E+00");
    // No reference is set, so the default of 600 ohm applies. 0.7746 V squared is 0.60000516,
    // which over 600 ohm is 1.0000086 mW, and ten times its logarithm is 0.0000373492 dBm. The
    // result is close to zero by design of the input, so a different default would change it
    // grossly.
    QTest::addRow("dBm on ACV") << "VOLT:AC=0.7746"
                                << QStringList{"FUNC \"VOLT:AC\"", "CALC:SCAL:FUNC DBM",
                                               "CALC:SCAL:STAT 1"}
                                << QByteArray("+3.73492E-05");
    // Scaling is on, but decibels are defined here from a voltage, so a current passes through
    // unchanged.
    QTest::addRow("dB not on current")
        << "CURR:DC=0.01" << QStringList{"FUNC \"CURR:DC\"", "CALC:SCAL:STAT 1"}
        << QByteArray("+1.00000E-02");
    // Fixes the order of the two steps. Subtracting first gives 1.5 - 0.5 = 1 V, hence 13.0103
    // dBm; scaling first would give about 16.53 dBm and then 16.03.
    QTest::addRow("relative then dBm")
        << "VOLT:DC=1.5"
        << QStringList{"CALC:RELAT:DATA 0.5", "CALC:RELAT:STAT 1", "CALC:SCAL:FUNC DBM",
                       "CALC:SCAL:DBM:REF 50", "CALC:SCAL:STAT 1"}
        << QByteArray("+1.30103E+01");
}

void TstSimMeter::readings()
{
    QFETCH(QString, signal);
    QFETCH(QStringList, setup);
    QFETCH(QByteArray, reading);
    SimMeter m;
    for (const QString &one : signal.split(';')) {
        // Split at the first equals sign only, because the shape text after it may contain
        // key=value pairs of its own.
        const int eq = one.indexOf('=');
        // The signals are installed before the setup commands run, so a name the meter does not
        // know fails here and not later as a puzzling reading.
        QVERIFY(m.setSignal(one.left(eq), shape(one.mid(eq + 1))));
    }
    QCOMPARE(run(m, setup, "READ?"), reading);
    // A reading answers again on the next query (the model keeps its state).
    QCOMPARE(run(m, {}, "READ?"), reading);
}

// With hold=1 each level lasts for one reading, so the list of ranges lines up with the list of
// levels.
void TstSimMeter::autoRangeFollowsSignalWithHysteresis_data()
{
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QByteArray>("rangeQuery");
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QList<QByteArray>>("ranges");

    // Up as soon as over full scale; down only below 90 % of the lower range.
    QTest::addRow("DCV up and down")
        << "VOLT:DC=steps:levels=1.5/2.5/1.9/0.19/0.17/150,hold=1" << QByteArray("VOLT:DC:RANG?")
        << QStringList() << QList<QByteArray>{"2", "20", "20", "2", "0.2", "200"};
    // Changes of several ranges happen within one reading, in both directions, starting with the
    // fall from the default 20000 to 200.
    QTest::addRow("RES many steps")
        << "RES=steps:levels=150/3e7/1.5e5/1000,hold=1" << QByteArray("RES:RANG?")
        << QStringList{"FUNC \"RES\""} << QList<QByteArray>{"200", "100000000", "200000", "2000"};
    QTest::addRow("DCI stays on the 200mA jack")
        << "CURR:DC=steps:levels=0.001/0.15,hold=1" << QByteArray("CURR:DC:RANG?")
        << QStringList{"FUNC \"CURR:DC\""} << QList<QByteArray>{"0.002", "0.2"};
    // The same 1 mA that used the 0.002 range in the row above now sits on 2, the lowest range on
    // this jack.
    QTest::addRow("DCI on the 10A jack")
        << "CURR:DC=steps:levels=0.001/5,hold=1" << QByteArray("CURR:DC:RANG?")
        << QStringList{"FUNC \"CURR:DC\"", "CURR:DC:TERM 10A"} << QList<QByteArray>{"2", "10"};
    // The range follows the INPUT signal while the function measured is FREQ, which has no signal
    // set here.
    QTest::addRow("FREQ follows its input voltage")
        << "INPUT=steps:levels=0.1/30/1,hold=1" << QByteArray("FREQ:VOLT:RANG?")
        << QStringList{"FUNC \"FREQ\""} << QList<QByteArray>{"0.2", "200", "2"};
}

void TstSimMeter::autoRangeFollowsSignalWithHysteresis()
{
    QFETCH(QString, signal);
    QFETCH(QByteArray, rangeQuery);
    QFETCH(QStringList, setup);
    QFETCH(QList<QByteArray>, ranges);
    SimMeter m;
    const int eq = signal.indexOf('=');
    QVERIFY(m.setSignal(signal.left(eq), shape(signal.mid(eq + 1))));
    // An unexpected answer to a setup command is reported at once, before the loop below starts to
    // count samples.
    for (const QString &c : setup)
        QCOMPARE(int(m.process(c.toLatin1()).action), int(SimReply::None));
    // One READ? per pass moves the signal on by one level. If the range query used up a sample as
    // well, ranges and levels would fall out of step from the second pass on.
    for (int i = 0; i < ranges.size(); ++i) {
        // The range query looks at the coming sample, as the driver asks before each READ?.
        QCOMPARE(run(m, {}, rangeQuery), ranges.at(i));
        const QByteArray reading = run(m, {}, "READ?");
        // The prefix covers both overload marks, 9.9E+37 and -9.9E+41. A correct range would mean
        // little if the value did not fit it.
        QVERIFY2(!reading.startsWith("9.9E") && !reading.startsWith("-9.9E"), reading.constData());
        // The reading was taken on that range.
        QCOMPARE(SimMeter::formatNumber(m.currentRange(m.state().function)), ranges.at(i));
    }
}

// Statistics and limit checks build up over successive readings, so the order of the calls below
// is part of the test.
void TstSimMeter::statisticsAndLimitsFollowReadings()
{
    SimMeter m;
    // The first three levels feed the statistics. The fourth, 20, is kept for the over-range
    // reading, which needs the manual 2 V range set below; auto ranging would simply measure and
    // count it.
    QVERIFY(m.setSignal("VOLT:DC", shape("steps:levels=1/2/3/20,hold=1")));
    QCOMPARE(run(m, {"CALC:AVER:STAT 1", "CALC:LIM:LOW 1.5", "CALC:LIM:UPP 2.5", "CALC:LIM:STAT 1"},
                 "READ?"),
             QByteArray("+1.00000E+00"));
    // The replies are not needed, only their effect: these take levels 2 and 3 into the
    // statistics.
    run(m, {}, "READ?");
    run(m, {}, "READ?");
    QCOMPARE(run(m, {}, "CALC:AVER:COUN?"), QByteArray("3"));
    QCOMPARE(run(m, {}, "CALC:AVER:MIN?"), QByteArray("+1.00000E+00"));
    QCOMPARE(run(m, {}, "CALC:AVER:MAX?"), QByteArray("+3.00000E+00"));
    // (1 + 2 + 3) / 3 = 2.
    QCOMPARE(run(m, {}, "CALC:AVER:AVER?"), QByteArray("+2.00000E+00"));
    // With limits of 1.5 and 2.5 the readings 1 and 3 fail and 2 passes, so both the low and the
    // high side are counted in one total.
    QCOMPARE(run(m, {}, "CALC:LIM:FAIL?"), QByteArray("2"));
    // An over-range reading is no number to count.
    QCOMPARE(run(m, {"VOLT:DC:RANG 2"}, "READ?"), QByteArray("9.9E+37"));
    QCOMPARE(run(m, {}, "CALC:AVER:COUN?"), QByteArray("3"));
    // Statistics and limit failures have separate clear commands, so both are sent before the two
    // counts are checked.
    QCOMPARE(run(m, {"CALC:AVER:CLE", "CALC:LIM:CLE"}, "CALC:AVER:COUN?"), QByteArray("0"));
    QCOMPARE(run(m, {}, "CALC:LIM:FAIL?"), QByteArray("0"));
}

// Rows pair one bad command with the queue entry it must leave. The codes tell apart an unknown
// header, a missing parameter, a value that cannot be understood and a number outside its limits.
void TstSimMeter::rejectedCommandsGoToErrorQueue_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("error");
    QTest::addRow("unknown header")
        << QByteArray("VOLT:DC:FOO 1") << QByteArray("-113,\"Undefined header\"");
    QTest::addRow("range too large")
        << QByteArray("VOLT:DC:RANG 5000") << QByteArray("-222,\"Data out of range\"");
    // The header is followed by a space and nothing else, which counts as a missing parameter, not
    // as an illegal word.
    QTest::addRow("empty rate word")
        << QByteArray("VOLT:DC:NPLC ") << QByteArray("-109,\"Missing parameter\"");
    // The AC voltage function has no rate setting at all, so the header is refused and the valid
    // word Fast is never the issue.
    QTest::addRow("rate on ACV") << QByteArray("VOLT:AC:NPLC Fast")
                                 << QByteArray("-113,\"Undefined header\"");
    QTest::addRow("bad function") << QByteArray("FUNC \"OHMS\"")
                                  << QByteArray("-224,\"Illegal parameter value\"");
    QTest::addRow("bad terminal") << QByteArray("CURR:DC:TERM 3A")
                                  << QByteArray("-224,\"Illegal parameter value\"");
    QTest::addRow("bad boolean") << QByteArray("CALC:RELAT:STAT maybe")
                                 << QByteArray("-224,\"Illegal parameter value\"");
    // Text that is no number is an illegal value; the out of range code is kept for numbers that
    // parse but do not fit, as in the next row.
    QTest::addRow("bad number") << QByteArray("CALC:LIM:LOW abc")
                                << QByteArray("-224,\"Illegal parameter value\"");
    QTest::addRow("threshold out of range")
        << QByteArray("CONT:THR:VAL 5000") << QByteArray("-222,\"Data out of range\"");
}

void TstSimMeter::rejectedCommandsGoToErrorQueue()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, error);
    SimMeter m;
    // A copy, not a reference, so it still holds the old values after the command has run.
    const SimMeterState before = m.state();
    // A refused setter is silent. The client learns of the error only by asking SYST:ERR?.
    QCOMPARE(int(m.process(command).action), int(SimReply::None));
    QCOMPARE(run(m, {}, "SYST:ERR?"), error);
    // Reading an error removes it, and one bad command queues just one entry.
    QCOMPARE(run(m, {}, "SYST:ERR?"), QByteArray("0,\"No error\""));
    // A rejected command changes nothing.
    QCOMPARE(m.state().rangeIndex, before.rangeIndex);
    QCOMPARE(m.state().function, before.function);
    QCOMPARE(m.state().limitLower, before.limitLower);
}

// *RST restores settings but leaves the error queue alone; emptying the queue takes *CLS.
void TstSimMeter::resetRestoresDefaultsButKeepsErrors()
{
    SimMeter m;
    // Moves several settings away from their defaults and queues one error with BOGUS. *OPC? is
    // there only because run() needs a query to finish with, so its reply is ignored.
    run(m,
        {"FUNC \"RES\"", "VOLT:DC:NPLC Fast", "VOLT:DC:RANG 0.2", "UNIT:TEMP K",
         "CALC:RELAT:STAT 1", "BOGUS"},
        "*OPC?");
    QCOMPARE(run(m, {"*RST"}, "CONF?"), QByteArray("VOLT:DC 2"));
    QCOMPARE(run(m, {}, "VOLT:DC:NPLC?"), QByteArray("SLOW"));
    QCOMPARE(run(m, {}, "VOLT:DC:RANG:AUTO?"), QByteArray("1"));
    QCOMPARE(run(m, {}, "UNIT:TEMP?"), QByteArray("C"));
    QCOMPARE(run(m, {}, "CALC:RELAT:STAT?"), QByteArray("0"));
    // This entry was queued before *RST and is still there after it.
    QCOMPARE(run(m, {}, "SYST:ERR?"), QByteArray("-113,\"Undefined header\""));
    // BOGUS goes first so that *CLS has an entry to remove.
    run(m, {"BOGUS", "*CLS"}, "*OPC?");
    QCOMPARE(run(m, {}, "SYST:ERR?"), QByteArray("0,\"No error\""));
    // Remote state is on by now although no command asked for it by name. It is read through
    // state(), which sends nothing to the meter.
    QVERIFY(m.state().remote);
    m.process("*UNREMOTE");
    QVERIFY(!m.state().remote);
}

// Each block builds its own meter, since the faults are triggered by counting from its start and
// would interfere with one another.
void TstSimMeter::faultsAndPacing()
{
    {
        SimMeter m;
        m.setStopAfter(2);
        QCOMPARE(run(m, {}, "*IDN?").left(6), QByteArray("ZERLIN"));
        QCOMPARE(run(m, {}, "CONF?"), QByteArray("VOLT:DC 2"));
        QCOMPARE(run(m, {}, "CONF?"), QByteArray("<none>"));
        // It still obeys setters: it only stopped answering.
        run(m, {"FUNC \"RES\""}, "*IDN?");
        // Checked through state() because the meter no longer answers queries at this point.
        QCOMPARE(m.state().function, SimFunction::Res);
    }
    {
        SimMeter m;
        m.setGarbageAfter(1);
        QCOMPARE(run(m, {}, "CONF?"), QByteArray("VOLT:DC 2"));
        const QByteArray g = run(m, {}, "CONF?");
        // Garbage must be a reply, only a wrong one: neither the true text, nor silence, nor
        // something a client could take for a reading. A line feed inside it would make a
        // line-based client see two replies.
        QVERIFY(g != "VOLT:DC 2" && g != "<none>");
        bool isNumber = false;
        g.toDouble(&isNumber);
        QVERIFY(!isNumber);
        QVERIFY(!g.contains('\n'));
    }
    {
        SimMeter m;
        m.setLatency(25);
        m.setLateAfter(1, 700);
        QCOMPARE(m.process("CONF?").delayMs, 25);
        // The extra lateness is added to the basic latency: 25 + 700 = 725 ms, from the second
        // reply on.
        QCOMPARE(m.process("CONF?").delayMs, 725);
        QCOMPARE(m.process("VOLT:DC:RANG 2").action, SimReply::None);
    }
    {
        SimMeter m;
        // Pacing is off by default, so tests and clients do not wait for integration times unless
        // they ask to.
        QCOMPARE(m.process("READ?").delayMs, 0);
        m.setPacing(true);
        QCOMPARE(m.process("READ?").delayMs, 200); // SLOW
        m.process("VOLT:DC:NPLC Fast");
        QCOMPARE(m.process("READ?").delayMs, 10);
        QCOMPARE(m.process("CONF?").delayMs, 0); // only readings take integration time
    }
    {
        SimMeter m;
        m.setDropAfter(2);
        QCOMPARE(m.process("CONF?").action, SimReply::Reply);
        QCOMPARE(m.process("READ?").action, SimReply::Reply);
        QCOMPARE(m.process("READ?").action, SimReply::Drop);
        // A new link gets its own two commands.
        m.linkReset();
        QCOMPARE(m.process("CONF?").action, SimReply::Reply);
    }
}

// Random signals must depend on the seed alone, so that a failing run can be played back.
void TstSimMeter::seedMakesRunsRepeatable()
{
    // Builds a new meter for each call and takes 50 readings as text. Reusing a meter would carry
    // its random state on and make equal seeds give different lists.
    auto readings = [](std::uint64_t seed, const QString &signal) {
        SimMeter m(seed);
        m.setSignal("RES", shape(signal));
        m.process("FUNC \"RES\"");
        QList<QByteArray> out;
        for (int i = 0; i < 50; ++i)
            out << m.process("READ?").text;
        return out;
    };
    for (const QString &s : {QStringLiteral("const:level=1000,noise=5"),
                             QStringLiteral("walk:level=1000,amp=20,low=900,high=1100")}) {
        QCOMPARE(readings(7, s), readings(7, s));
        // Guards against a seed that is accepted but not used, which the comparison above would
        // not notice.
        QVERIFY(readings(7, s) != readings(8, s));
    }
    // The walk stays within its bounds.
    for (const QByteArray &r : readings(3, "walk:level=1000,amp=50,low=900,high=1100")) {
        const double v = r.toDouble();
        // The amplitude of 50 is large against the 900 to 1100 band, so 50 readings give the walk
        // ample chance to meet its bounds. An overload mark would fail this check too.
        QVERIFY2(v >= 900 && v <= 1100, r.constData());
    }
    // Sine and ramp have their period in samples.
    SimSignal sine(shape("sine:level=1,amp=0.5,period=4"), 1);
    QCOMPARE(sine.take(), 1.0);
    QCOMPARE(sine.take(), 1.5);
    // Half a period in, the sine of pi is not exactly zero in floating point, so this sample is
    // compared with a tolerance.
    QVERIFY(qAbs(sine.take() - 1.0) < 1e-12);
    QCOMPARE(sine.take(), 0.5);
    SimSignal ramp(shape("ramp:low=0,high=10,period=5"), 1);
    QList<double> r;
    for (int i = 0; i < 6; ++i)
        r << ramp.take();
    // Steps are (10 - 0) / 5 = 2, so the ramp runs 0, 2, 4, 6, 8 and starts over; the high value
    // itself is not reached.
    QCOMPARE(r, (QList<double>{0, 2, 4, 6, 8, 0}));
}

// Rows that must be refused carry zeros for kind and level as fillers, which the test does not
// look at.
void TstSimMeter::signalShapeParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("level");
    QTest::addRow("bare number") << "1.5" << true << int(SimSignalShape::Constant) << 1.5;
    // A value without a key is taken as the level for const, and as the list of levels for steps
    // further down.
    QTest::addRow("const shorthand")
        << "const:2e-3" << true << int(SimSignalShape::Constant) << 2e-3;
    QTest::addRow("sine keys") << "sine:level=3,amp=1,period=20,noise=0.1" << true
                               << int(SimSignalShape::Sine) << 3.0;
    // The level expected is 0 because the list is stored apart from it; the single level stays at
    // its default.
    QTest::addRow("steps shorthand") << "steps:1/2/3" << true << int(SimSignalShape::Steps) << 0.0;
    // The limits are written min and max here and the stride step, where the seed test uses low,
    // high and amp; a walk accepts both spellings.
    QTest::addRow("walk") << "walk:level=5,step=0.1,min=0,max=10" << true
                          << int(SimSignalShape::Walk) << 5.0;
    QTest::addRow("unknown kind") << "square:level=1" << false << 0 << 0.0;
    // An unknown key refuses the whole text instead of being skipped, so a misspelt option cannot
    // go unnoticed.
    QTest::addRow("unknown key") << "sine:freq=3" << false << 0 << 0.0;
    QTest::addRow("bad number") << "const:level=abc" << false << 0 << 0.0;
    QTest::addRow("zero period") << "sine:period=0" << false << 0 << 0.0;
    QTest::addRow("steps without levels") << "steps:hold=3" << false << 0 << 0.0;
    QTest::addRow("walk bounds reversed") << "walk:low=5,high=1" << false << 0 << 0.0;
}

void TstSimMeter::signalShapeParsing()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, kind);
    QFETCH(double, level);
    SimSignalShape s;
    QString error;
    QCOMPARE(SimSignalShape::parse(text, &s, &error), ok);
    // The error text must be set exactly when parsing fails, since callers such as shape() show it
    // to the user.
    QCOMPARE(error.isEmpty(), ok);
    if (ok) {
        QCOMPARE(int(s.kind), kind);
        QCOMPARE(s.level, level);
    }
}

void TstSimMeter::sessionThrowsAwayALineThatNeverEnds()
{
    // A client that sends without line feeds must not make the simulator grow without end;
    // once the line is given up, the next command is understood again.
    SimMeter meter;
    SimSession session(&meter);
    QSignalSpy replies(&session, &SimSession::reply);
    // One byte over the limit and no line feed, so the line has to be given up while it is still
    // open.
    session.feed(QByteArray(SimSession::MaxLineBytes + 1, 'x'));
    // No line feed separates this from the bytes before. Had they been kept, the command would be
    // a long run of x ending in *IDN? and would not be recognised.
    session.feed("*IDN?\n");
    // Exactly one reply: the abandoned line must not produce an answer of its own.
    QCOMPARE(replies.count(), 1);
    QVERIFY(replies.at(0).at(0).toByteArray().startsWith("ZERLIN,"));
}

void TstSimMeter::commandLineOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("ok");
    QTest::addRow("defaults") << QStringList() << true;
    QTest::addRow("all options") << QStringList{"--listen",
                                                "0.0.0.0",
                                                "--vxi-port",
                                                "0",
                                                "--raw-port",
                                                "0",
                                                "--pty",
                                                "/tmp/x",
                                                "--function",
                                                "TC",
                                                "--signal",
                                                "RES=walk:level=100,amp=1",
                                                "--seed",
                                                "42",
                                                "--latency",
                                                "5",
                                                "--pacing",
                                                "--stop-after",
                                                "3",
                                                "--garbage-after",
                                                "4",
                                                "--late-after",
                                                "5",
                                                "--late-ms",
                                                "100",
                                                "--drop-after",
                                                "6",
                                                "-v",
                                                "--no-portmapper"}
                                 << true;
    // Ports are 16 bits wide, so 70000 is above the highest possible value of 65535.
    QTest::addRow("bad port") << QStringList{"--raw-port", "70000"} << false;
    QTest::addRow("bad address") << QStringList{"--listen", "nowhere"} << false;
    QTest::addRow("bad function") << QStringList{"--function", "OHMS"} << false;
    QTest::addRow("bad signal name") << QStringList{"--signal", "FOO=1"} << false;
    // The signal name is valid here and only the shape is wrong, unlike the row above, so both
    // halves of the option are seen to be checked.
    QTest::addRow("bad signal shape") << QStringList{"--signal", "RES=wobble"} << false;
    QTest::addRow("negative count") << QStringList{"--stop-after", "-1"} << false;
    QTest::addRow("unknown option") << QStringList{"--frobnicate"} << false;
    // Each switch is fine alone; together they leave no server to start, which the parser reports
    // as an error.
    QTest::addRow("nothing to serve") << QStringList{"--no-vxi11", "--no-raw"} << false;
}

void TstSimMeter::commandLineOptions()
{
    QFETCH(QStringList, args);
    QFETCH(bool, ok);
    SimOptions o;
    QString error, help;
    // The program name goes in front because the parser expects the full argument list, as main()
    // would receive it.
    QCOMPARE(SimOptions::parse(QStringList{"zerlin-sim"} + args, &o, &error, &help), ok);
    QCOMPARE(error.isEmpty(), ok);
    // The tag is a plain C string, so one side is made a QByteArray to compare the text; two char
    // pointers would be compared by address.
    if (QTest::currentDataTag() == QByteArray("all options")) {
        QCOMPARE(o.listen, QHostAddress(QHostAddress::AnyIPv4));
        QCOMPARE(o.rawPort, quint16(0));
        QVERIFY(o.pty);
        QCOMPARE(o.ptyLink, QString("/tmp/x"));
        QCOMPARE(o.function, QString("TC"));
        QCOMPARE(o.signalShapes.size(), 1);
        QCOMPARE(o.signalShapes.first().first, QString("RES"));
        QCOMPARE(o.seed, std::uint64_t(42));
        QCOMPARE(o.dropAfter, 6);
        QCOMPARE(o.lateMs, 100);
        // The field is positive while the option is negative: --no-portmapper clears a flag that
        // starts out true.
        QVERIFY(o.pacing && o.verbose && !o.portmapper);
    }
    if (QTest::currentDataTag() == QByteArray("defaults")) {
        QCOMPARE(o.rawPort, quint16(5025));
        QVERIFY(o.vxi11 && o.raw && o.portmapper && !o.pty);
        // By default the simulator listens on the local machine only; other hosts can reach it
        // only after --listen, as in the row above with 0.0.0.0.
        QCOMPARE(o.listen, QHostAddress(QHostAddress::LocalHost));
    }
}

// Runs with a core application only, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TstSimMeter)
#include "tst_simmeter.moc"
