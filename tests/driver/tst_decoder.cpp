/*
 * Feeds reply bytes to a DriverProbe and checks the cached state, the signals and the handled flag
 * that result, without any link. A test sets a pending command, and mostly a current function,
 * hands over a reply and compares the outcome. The table in rule_data() covers single replies; the
 * other tests cover the CONF? exchange, replies whose command is not or no longer pending, and
 * values that depend on earlier replies. Where signals matter, a SignalLog is attached before the
 * first reply, after any setup of the current function.
 */
#include "DriverProbe.h"
#include "SignalLog.h"

#include <QtTest>

#include <iterator>

// The reply decoder: the pending command picks the rule, the rule fills the state cache,
// raises its signal and releases the worker.
class TestDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Keeps the driver's debug lines, which the many decoded replies could cause, out of the
        // test output.
        QLoggingCategory::setFilterRules(QStringLiteral("zerlin.driver.debug=false"));
    }
    void rule_data();
    void rule();
    void confStartAsksTwiceThenAnnounces();
    void unparsableConfAsksAgain_data();
    void unparsableConfAsksAgain();
    void bareKeywordFollowedByJunk_data();
    void bareKeywordFollowedByJunk();
    void replyWithoutPendingCommandIsIgnored();
    void lateReplyIsDroppedAndReleasesNothing();
    void pointTwoRangeFollowsScaleMath();
    void statisticsRepliesKeepEachOther();
};

// Lets a data row name the cached value it wants to check. The QVariant hides the type of the
// getter, so one column can hold flags, numbers and texts. An unknown name falls through to an
// invalid QVariant.
static QVariant field(const Zerlin &z, const QString &name)
{
    if (name == "rangeAuto")
        return z.rangeAuto();
    if (name == "nplcText")
        return z.nplcText();
    if (name == "impAuto")
        return z.impAuto();
    if (name == "terminal")
        return z.terminal();
    if (name == "tempUnit")
        return z.tempUnit();
    if (name == "rtdResistance")
        return z.rtdResistance();
    if (name == "frtdResistance")
        return z.frtdResistance();
    if (name == "tcType")
        return z.tcType();
    if (name == "rjunType")
        return z.rjunType();
    if (name == "rjunOffsetAdj")
        return z.rjunOffsetAdj();
    if (name == "rjun")
        return z.rjun();
    if (name == "contBeep")
        return z.contBeep();
    if (name == "contThreshold")
        return z.contThreshold();
    if (name == "statisticsState")
        return z.statisticsState();
    if (name == "limitState")
        return z.limitState();
    if (name == "limitLower")
        return z.limitLower();
    if (name == "limitUpper")
        return z.limitUpper();
    if (name == "statCount")
        return z.statisticsValues().count;
    if (name == "statAverage")
        return z.statisticsValues().average;
    if (name == "statMinimum")
        return z.statisticsValues().minimum;
    if (name == "statMaximum")
        return z.statisticsValues().maximum;
    if (name == "statDeviation")
        return z.statisticsValues().deviation;
    if (name == "limitFailures")
        return z.limitFailures();
    if (name == "scaleState")
        return z.scaleState();
    if (name == "scaleFunction")
        return z.scaleFunction();
    if (name == "dbRef")
        return z.dbRef();
    if (name == "dbmRef")
        return z.dbmRef();
    if (name == "relState")
        return z.relState();
    if (name == "relData")
        return z.relData();
    // Uses the same "name range" form as SignalLog and the first column of the table, so "null"
    // stands for no current function.
    if (name == "current") {
        const FunInfo *f = z.currentFunction();
        return f ? QStringLiteral("%1 %2").arg(f->displayName).arg(f->range)
                 : QStringLiteral("null");
    }
    // The unit is read from the descriptor of the current function, not from the cached letter
    // that tempUnit() returns.
    if (name == "currentUnit")
        return z.currentFunction() ? z.currentFunction()->unit : QString();
    return QVariant();
}

// A row describes the state before the reply (current function and pending command), the reply,
// and the state after it: the signals in order, whether the worker is released, and one cached
// value. Rows where nothing may change still name a value, to show that the old one is kept.
void TestDecoder::rule_data()
{
    QTest::addColumn<QString>("current"); // display name and range, or empty
    QTest::addColumn<QString>("pending");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("expectedSignals");
    // False means that no rule took the reply, so replyHandled() stays unset.
    QTest::addColumn<bool>("eventSet");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");

    // A named list, because the column needs the exact type QStringList even when it is empty.
    const QStringList none;
    // Range replies follow automatic ranging.
    QTest::newRow("range moves and changes prefix")
        << "DCV 0.2"
        << "VOLT:DC:RANG?\n"
        << QByteArray("2\n") << QStringList{"rangeUpdated(DCV 2)", "unitUpdate()"} << true
        << "current" << QVariant("DCV 2");
    // From 2 to 20 the unit prefix stays, so unitUpdate() must not come. The row above goes from
    // 0.2 to 2, where the prefix changes and unitUpdate() follows rangeUpdated(). The reply also
    // shows that a plus sign, an exponent and a carriage return are accepted: it is read as 20.
    QTest::newRow("range moves, same prefix")
        << "DCV 2"
        << "VOLT:DC:RANG?\n"
        << QByteArray("+2.00000000E+01\r\n") << QStringList{"rangeUpdated(DCV 20)"} << true
        << "current" << QVariant("DCV 20");
    // No signal is raised for an unchanged range, but the reply still counts as handled, otherwise
    // the worker would wait for nothing. The line feed may be missing.
    QTest::newRow("range unchanged")
        << "DCV 2"
        << "VOLT:DC:RANG?\n"
        << QByteArray("2") << none << true << "current" << QVariant("DCV 2");
    // The range is not looked up by exact equality: 0.19999999 selects the 0.2 entry. Coming from
    // 20, the prefix changes too.
    QTest::newRow("range 0.19999 is the 0.2 range")
        << "DCV 20"
        << "VOLT:DC:RANG?\n"
        << QByteArray("0.19999999") << QStringList{"rangeUpdated(DCV 0.2)", "unitUpdate()"} << true
        << "current" << QVariant("DCV 0.2");
    // No DCV range takes 1500, so the current one is kept instead of the highest being chosen.
    QTest::newRow("range beyond the catalogue")
        << "DCV 2"
        << "VOLT:DC:RANG?\n"
        << QByteArray("1500") << none << true << "current" << QVariant("DCV 2");
    // A text that is no number must not count as 0 here, as that could select the lowest range.
    // The limit rows below differ: there "abc" is stored as 0.
    QTest::newRow("range garbage changes nothing")
        << "DCV 2"
        << "VOLT:DC:RANG?\n"
        << QByteArray("garbage") << none << true << "current" << QVariant("DCV 2");
    QTest::newRow("range empty changes nothing")
        << "DCV 2"
        << "VOLT:DC:RANG?\n"
        << QByteArray("\r\n") << none << true << "current" << QVariant("DCV 2");
    QTest::newRow("freq range") << "Freq 0.2"
                                << "FREQ:VOLT:RANG?\n"
                                << QByteArray("20")
                                << QStringList{"rangeUpdated(Freq 20)", "unitUpdate()"} << true
                                << "current" << QVariant("Freq 20");
    // Without a current function there is nothing to move, yet the reply is handled. A reading in
    // the same situation is not, as a later row shows.
    QTest::newRow("range without current")
        << ""
        << "VOLT:DC:RANG?\n"
        << QByteArray("2") << none << true << "current" << QVariant("null");

    // Flags, on-texts and numbers.
    QTest::newRow("auto range on")
        << "DCV 2"
        << "VOLT:DC:RANG:AUTO?\n"
        << QByteArray("1\n") << QStringList{"rangeAutoUpdate(DCV 2,true)"} << true << "rangeAuto"
        << QVariant(true);
    // Anything unexpected such as "yes" reads as off, and the signal is still raised with false.
    QTest::newRow("auto range garbage")
        << "DCV 2"
        << "VOLT:DC:RANG:AUTO?\n"
        << QByteArray("yes") << QStringList{"rangeAutoUpdate(DCV 2,false)"} << true << "rangeAuto"
        << QVariant(false);
    // Two forms of one reply: the cache keeps the text without its line feed, and the signal
    // carries the number, 2 for MEDIUM.
    QTest::newRow("nplc MEDIUM") << "DCV 2"
                                 << "VOLT:DC:NPLC?\n"
                                 << QByteArray("MEDIUM\n") << QStringList{"nplcUpdated(2)"} << true
                                 << "nplcText" << QVariant("MEDIUM");
    // The word is matched without regard to case, but the cached text keeps the case in which it
    // came.
    QTest::newRow("nplc medium lower case") << "DCV 2"
                                            << "VOLT:DC:NPLC?\n"
                                            << QByteArray("medium") << QStringList{"nplcUpdated(2)"}
                                            << true << "nplcText" << QVariant("medium");
    // Abbreviations are not matched. "MED" gives 0 in the signal, while the text is cached like a
    // known one.
    QTest::newRow("nplc MED") << "O2W 200"
                              << "RES:NPLC?\n"
                              << QByteArray("MED") << QStringList{"nplcUpdated(0)"} << true
                              << "nplcText" << QVariant("MED");
    QTest::newRow("nplc slow") << "DCV 2"
                               << "VOLT:DC:NPLC?\n"
                               << QByteArray("Slow") << QStringList{"nplcUpdated(1)"} << true
                               << "nplcText" << QVariant("Slow");
    // The impedance flag understands the word "on" as well as 1, and its case does not matter.
    QTest::newRow("imp on lower case") << "DCV 2"
                                       << "VOLT:DC:IMP:AUTO?\n"
                                       << QByteArray("on\n") << QStringList{"impUpdated(true)"}
                                       << true << "impAuto" << QVariant(true);
    QTest::newRow("imp 1") << "DCV 2"
                           << "VOLT:DC:IMP:AUTO?\n"
                           << QByteArray("1") << QStringList{"impUpdated(true)"} << true
                           << "impAuto" << QVariant(true);
    QTest::newRow("imp OFF") << "DCV 2"
                             << "VOLT:DC:IMP:AUTO?\n"
                             << QByteArray("OFF") << QStringList{"impUpdated(false)"} << true
                             << "impAuto" << QVariant(false);
    QTest::newRow("rtd resistance")
        << "Temp RTD 10"
        << "TEMP:TRAN:RTD:RES?\n"
        << QByteArray("100.5") << none << true << "rtdResistance" << QVariant(100.5);
    // The current function is Temp RTD in this row too, so it is the pending command that decides
    // which of the two resistances is filled. Neither raises a signal.
    QTest::newRow("frtd resistance")
        << "Temp RTD 10"
        << "TEMP:TRAN:FRTD:RES?\n"
        << QByteArray("1000") << none << true << "frtdResistance" << QVariant(1000.0);
    // "k" is cached as "K", whereas the rate text above keeps its case.
    QTest::newRow("tc type upper-cased")
        << "Temp TC 100"
        << "TEMP:TRAN:TC:TYPE?\n"
        << QByteArray("k\n") << none << true << "tcType" << QVariant("K");
    QTest::newRow("rjun type") << "Temp TC 100"
                               << "TEMP:TRAN:TC:RJUN:TYPE?\n"
                               << QByteArray("fix") << none << true << "rjunType"
                               << QVariant("FIX");
    QTest::newRow("rjun offset") << "Temp TC 100"
                                 << "TEMP:TRAN:TC:RJUN:OFFS:ADJ?\n"
                                 << QByteArray("-0.5") << none << true << "rjunOffsetAdj"
                                 << QVariant(-0.5);
    QTest::newRow("rjun") << "Temp TC 100"
                          << "TEMP:TRAN:TC:RJUN?\n"
                          << QByteArray("+2.30000000E+01") << none << true << "rjun"
                          << QVariant(23.0);
    // The reply is translated before it is cached: "200mA" becomes Small and "10A" becomes Big.
    // The signal carries the same word.
    QTest::newRow("terminal small") << "DCI 2"
                                    << "CURR:DC:TERM?\n"
                                    << QByteArray("200mA\n") << QStringList{"curTermUpdate(Small)"}
                                    << true << "terminal" << QVariant("Small");
    QTest::newRow("terminal big") << "DCI 2"
                                  << "CURR:DC:TERM?\n"
                                  << QByteArray("10A") << QStringList{"curTermUpdate(Big)"} << true
                                  << "terminal" << QVariant("Big");
    // The threshold is a whole number, so the fraction of 2.5 is cut off, not rounded up to 3.
    QTest::newRow("threshold truncated")
        << "Continuity 2000"
        << "CONT:THR:VAL?\n"
        << QByteArray("2.5") << none << true << "contThreshold" << QVariant(2);
    // Cutting goes towards zero: -2.5 gives -2, where rounding down would give -3.
    QTest::newRow("threshold negative truncated")
        << "Continuity 2000"
        << "CONT:THR:VAL?\n"
        << QByteArray("-2.5") << none << true << "contThreshold" << QVariant(-2);
    // Converting a double beyond the range of int is undefined in C++, so the value has to be
    // limited before the conversion. 1e300 ends as INT_MAX.
    QTest::newRow("threshold huge is clamped")
        << "Continuity 2000"
        << "CONT:THR:VAL?\n"
        << QByteArray("1e300") << none << true << "contThreshold" << QVariant(INT_MAX);
    QTest::newRow("beeper") << "Continuity 2000"
                            << "CONT:BEEP:STAT?\n"
                            << QByteArray("1") << QStringList{"contBeeperStateUpdate(true)"} << true
                            << "contBeep" << QVariant(true);
    QTest::newRow("statistics") << "DCV 2"
                                << "CALC:AVER:STAT?\n"
                                << QByteArray("1") << QStringList{"statisticsStateUpdate(true)"}
                                << true << "statisticsState" << QVariant(true);
    // The flag is compared with 1 and not tested for being non-zero, so 2 means off.
    QTest::newRow("limit state 2 is not 1")
        << "DCV 2"
        << "CALC:LIM:STAT?\n"
        << QByteArray("2") << QStringList{"limitStateUpdate(false)"} << true << "limitState"
        << QVariant(false);
    QTest::newRow("limit lower") << "DCV 2"
                                 << "CALC:LIM:LOW?\n"
                                 << QByteArray("-1.5E-03")
                                 << QStringList{"limitLowerUpdate(-0.0015)"} << true << "limitLower"
                                 << QVariant(-0.0015);
    // A limit that cannot be read becomes 0, is announced as 0 and overwrites the cached value.
    // Users of the signal cannot tell it from a real 0.
    QTest::newRow("limit upper not a number")
        << "DCV 2"
        << "CALC:LIM:UPP?\n"
        << QByteArray("abc") << QStringList{"limitUpperUpdate(0)"} << true << "limitUpper"
        << QVariant(0.0);
    // The meter's own statistics and limit results.
    const QStringList values{"statisticsValuesUpdate()"};
    // The five statistics share one signal without arguments, so a listener reads
    // statisticsValues() to learn the new figures. The field column says which of them this reply
    // must fill.
    QTest::newRow("statistics count")
        << "DCV 2"
        << "CALC:AVER:COUN?\n"
        << QByteArray("42\n") << values << true << "statCount" << QVariant(42);
    // The count is limited to INT_MAX in the same way as the continuity threshold.
    QTest::newRow("statistics count huge")
        << "DCV 2"
        << "CALC:AVER:COUN?\n"
        << QByteArray("1e300") << values << true << "statCount" << QVariant(INT_MAX);
    QTest::newRow("statistics mean")
        << "DCV 2"
        << "CALC:AVER:AVER?\n"
        << QByteArray("-1.25000E-03") << values << true << "statAverage" << QVariant(-0.00125);
    QTest::newRow("statistics minimum")
        << "DCV 2"
        << "CALC:AVER:MIN?\n"
        << QByteArray("+1.00000E+00") << values << true << "statMinimum" << QVariant(1.0);
    QTest::newRow("statistics maximum")
        << "DCV 2"
        << "CALC:AVER:MAX?\n"
        << QByteArray("+9.90000E+37") << values << true << "statMaximum" << QVariant(9.9e37);
    QTest::newRow("statistics deviation")
        << "DCV 2"
        << "CALC:AVER:SDEV?\n"
        << QByteArray("+2.50000E-06") << values << true << "statDeviation" << QVariant(2.5e-6);
    // This query begins with CALC:AVER: like those for the values. It must raise the state signal
    // only and leave the count at 0.
    QTest::newRow("statistics state is no value")
        << "DCV 2"
        << "CALC:AVER:STAT?\n"
        << QByteArray("0") << QStringList{"statisticsStateUpdate(false)"} << true << "statCount"
        << QVariant(0);
    QTest::newRow("limit failures") << "DCV 2"
                                    << "CALC:LIM:FAIL?\n"
                                    << QByteArray("7\n") << QStringList{"limitFailuresUpdate(7)"}
                                    << true << "limitFailures" << QVariant(7);
    // A negative count is raised to 0 before it is cached and announced, so the signal never shows
    // the -3.
    QTest::newRow("limit failures negative")
        << "DCV 2"
        << "CALC:LIM:FAIL?\n"
        << QByteArray("-3") << QStringList{"limitFailuresUpdate(0)"} << true << "limitFailures"
        << QVariant(0);
    QTest::newRow("scale state") << "DCV 2"
                                 << "CALC:SCAL:STAT?\n"
                                 << QByteArray("1\n") << QStringList{"scaleStateUpdate(true)"}
                                 << true << "scaleState" << QVariant(true);
    // The text is cached without a translation to a number or flag, and no signal tells of it.
    QTest::newRow("scale function as received")
        << "DCV 2"
        << "CALC:SCAL:FUNC?\n"
        << QByteArray("DBM\n") << none << true << "scaleFunction" << QVariant("DBM");
    QTest::newRow("db ref") << "DCV 2"
                            << "CALC:SCAL:DB:REF?\n"
                            << QByteArray("1.5") << QStringList{"dBValueUpdate(1.5)"} << true
                            << "dbRef" << QVariant(1.5);
    // The command differs from the one above by a single letter. Each fills its own value and
    // raises its own signal, so DBM must not be caught by the rule for DB.
    QTest::newRow("dbm ref") << "DCV 2"
                             << "CALC:SCAL:DBM:REF?\n"
                             << QByteArray("600") << QStringList{"dBmValueUpdate(600)"} << true
                             << "dbmRef" << QVariant(600.0);
    QTest::newRow("rel state") << "DCV 2"
                               << "CALC:RELAT:STAT?\n"
                               << QByteArray("1") << QStringList{"relStateUpdate(true)"} << true
                               << "relState" << QVariant(true);
    QTest::newRow("rel data") << "DCV 2"
                              << "CALC:RELAT:DATA?\n"
                              << QByteArray("-1.5") << QStringList{"relDataUpdate(-1.5)"} << true
                              << "relData" << QVariant(-1.5);

    // Temperature unit: the letter is cached and announced, the sign goes to the descriptor.
    QTest::newRow("temp unit F") << "Temp RTD 10"
                                 << "UNIT:TEMP?\n"
                                 << QByteArray("F\n") << QStringList{"tempUnitUpdated(F)"} << true
                                 << "currentUnit" << QVariant(QString(QChar(0x2109)));
    // 0x2103 is the single character for degrees Celsius and 0x2109 the one for Fahrenheit. The
    // signal keeps the plain letter C or F.
    QTest::newRow("temp unit C on TC") << "Temp TC 100"
                                       << "UNIT:TEMP?\n"
                                       << QByteArray("C") << QStringList{"tempUnitUpdated(C)"}
                                       << true << "currentUnit" << QVariant(QString(QChar(0x2103)));
    // "x" is neither C nor F, so the descriptor falls back to K. The signal still passes on the
    // letter as received.
    QTest::newRow("temp unit other is K") << "Temp TC 100"
                                          << "UNIT:TEMP?\n"
                                          << QByteArray("x") << QStringList{"tempUnitUpdated(x)"}
                                          << true << "currentUnit" << QVariant("K");
    // The unit is written to the current function whatever it is. For DCV, which is no temperature
    // function, it ends up empty, though the letter is announced as usual.
    QTest::newRow("temp unit on DCV clears unit")
        << "DCV 2"
        << "UNIT:TEMP?\n"
        << QByteArray("C") << QStringList{"tempUnitUpdated(C)"} << true << "currentUnit"
        << QVariant("");
    // An empty reply is a valid one here: it is cached, announced as an empty text and releases
    // the worker.
    QTest::newRow("temp unit empty reply")
        << "Temp TC 100"
        << "UNIT:TEMP?\n"
        << QByteArray("") << QStringList{"tempUnitUpdated()"} << true << "tempUnit" << QVariant("");

    // Readings go to the reading parser.
    QTest::newRow("reading") << "DCV 2"
                             << "READ?\n"
                             << QByteArray("+1.23456E+00\n") << QStringList{"display(+1.23456)"}
                             << true << "current" << QVariant("DCV 2");
    // The rule for readings requires a current function. Without one the reply is left unhandled,
    // so no display signal comes.
    QTest::newRow("reading without current matches no rule")
        << ""
        << "READ?\n"
        << QByteArray("1") << none << false << "current" << QVariant("null");

    // Replies to commands that expect none are not handled: the worker's wait runs out.
    QTest::newRow("reply to a setter")
        << "DCV 2"
        << "CALC:LIM:CLE\n"
        << QByteArray("1") << none << false << "limitState" << QVariant(false);
    // 250 nines are not "1", so the flag is off. The length changes nothing else: the reply is
    // announced and handled like a short one.
    QTest::newRow("very long reply to a flag")
        << "DCV 2"
        << "CALC:RELAT:STAT?\n"
        << QByteArray(250, '9') << QStringList{"relStateUpdate(false)"} << true << "relState"
        << QVariant(false);
}

// Plays one row. The current function is set before the log is attached and the pending command
// before the reply arrives, because the decoder chooses its rule from these two.
void TestDecoder::rule()
{
    QFETCH(QString, current);
    QFETCH(QString, pending);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, expectedSignals);
    QFETCH(bool, eventSet);
    QFETCH(QString, field);
    QFETCH(QVariant, value);

    DriverProbe z;
    z.setSampleRateOnly(0);
    if (!current.isEmpty()) {
        // Split at the last blank, since display names contain blanks themselves: "Temp RTD 10"
        // gives "Temp RTD" and 10.
        const int space = current.lastIndexOf(' ');
        FunInfo *fi = z.find(current.left(space), current.mid(space + 1).toDouble());
        // Stops a row with a mistyped name or range here, before it would run with a null
        // function.
        QVERIFY(fi);
        z.setCurrent(fi);
    }
    SignalLog log(&z);
    z.setPendingCommand(pending);
    z.decodeFrame(reply);

    // The whole list is compared, so an extra signal or a wrong order fails as well as a missing
    // one.
    QCOMPARE(log.log, expectedSignals);
    QCOMPARE(z.replyHandled(), eventSet);
    // The :: is needed because QFETCH has declared a local string called field, which hides the
    // function.
    QCOMPARE(::field(z, field), value);
    // None of these replies may cause a further command. A CONF? reply does, which is why it has
    // tests of its own.
    QVERIFY(z.queuedCommands().isEmpty());
}

// The first CONF? reply sets the current function silently and queues CONF? again, followed by the
// settings queries. Only the second reply announces the function. Listeners thus get a single
// funUpdated for the two replies.
void TestDecoder::confStartAsksTwiceThenAnnounces()
{
    DriverProbe z;
    SignalLog log(&z);
    z.setPendingCommand("CONF?\n");
    z.decodeFrame("VOLT:DC 0.2\n");
    QCOMPARE(z.currentFunction(), z.find("DCV", 0.2));
    QVERIFY(log.log.isEmpty());
    QVERIFY(z.replyHandled());
    // CONF? stands in front, so it is the next to be asked. The five queries after it are those
    // that queryFunctionSettings() queues for DCV.
    QCOMPARE(z.queuedCommands(),
             (QStringList{"CONF?\n", "VOLT:DC:NPLC?", "VOLT:DC:IMP:AUTO?", "VOLT:DC:RANG:AUTO?\n",
                          "CALC:RELAT:STAT?\n", "CALC:RELAT:DATA?\n"}));

    // Without this reset the check after the second reply would pass on the flag left by the first
    // one. The pending command is still CONF?.
    z.resetReplyHandled();
    z.decodeFrame("VOLT:DC 0.2\n");
    QCOMPARE(log.log, QStringList{"funUpdated(DCV 0.2)"});
    QVERIFY(z.replyHandled());
    // Still the six entries from the first reply: the second one queues nothing.
    QCOMPARE(z.queuedCommands().size(), 6);

    // Other reply forms.
    const struct
    {
        const char *reply;
        const char *display;
        // Some replies carry no range, and the decoder then uses that of the function: "CONT"
        // gives 2000 and "DIOD" gives 2. After TEMP the second word is the sensor, not a range.
        // Blanks around and between the words do not count, so "  CAP   2e-9 " is read as two
        // words.
        double range;
    } forms[] = {
        {"RES 20000", "O2W", 20000},
        {"FREQ 20", "Freq", 20},
        {"CONT", "Continuity", 2000},
        {"TEMP FRTD", "Temp FRTD", 10},
        {"TC K", "Temp TC", 100},
        {"DIOD", "Diode", 2},
        {"CURR:AC +2.00000000E-01", "ACI", 0.2},
        {"  CAP   2e-9 ", "CAP", 2e-9},
    };
    // Each form selects another function than the one before it. A reply that was not understood
    // would leave the previous function in place and fail the check.
    for (const auto &f : forms) {
        z.decodeFrame(f.reply);
        // Descriptors are compared by address, so both name and range must fit. The reply is the
        // failure message and shows which form failed.
        QVERIFY2(z.currentFunction() == z.find(f.display, f.range), f.reply);
    }
}

// The rows break a reply in different ways: no usable word, too few or too many words, a
// sub-keyword in the wrong case, or a range that fits no entry.
void TestDecoder::unparsableConfAsksAgain_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addRow("empty") << QByteArray("");
    QTest::addRow("garbage") << QByteArray("garbage");
    // VOLT:DC needs its range, unlike CONT and DIOD, which stand alone.
    QTest::addRow("no range") << QByteArray("VOLT:DC");
    // A surplus word makes this form invalid, whereas the bare keywords in the next test ignore
    // what follows them.
    QTest::addRow("three words") << QByteArray("VOLT:DC 2 3");
    QTest::addRow("TEMP without sensor") << QByteArray("TEMP");
    QTest::addRow("TEMP with two words") << QByteArray("TEMP RTD X");
    // Keywords are matched with their case, unlike the rate words in rule_data().
    QTest::addRow("lower-case sub") << QByteArray("VOLT:dc 2");
    // A range reply beyond the catalogue is merely ignored. In a CONF? reply it spoils the whole
    // answer, and the question is put again.
    QTest::addRow("range too big") << QByteArray("VOLT:DC 5000");
    QTest::addRow("range not a number") << QByteArray("VOLT:DC abc");
    QTest::addRow("255 bytes") << QByteArray(255, 'x');
}

// After such a reply the old function stays and exactly one CONF? is queued, without settings
// queries. The reply still counts as handled, because the worker must be free to send the repeated
// question, but the driver does not count as synchronised.
void TestDecoder::unparsableConfAsksAgain()
{
    QFETCH(QByteArray, reply);
    DriverProbe z;
    // ACV is chosen because the broken replies speak of other functions, so a reply accepted by
    // mistake would show.
    z.setCurrent(z.find("ACV", 2));
    SignalLog log(&z);
    z.setPendingCommand("CONF?\n");
    z.decodeFrame(reply);
    QCOMPARE(z.currentFunction(), z.find("ACV", 2));
    QCOMPARE(z.queuedCommands(), QStringList{"CONF?\n"});
    QVERIFY(log.log.isEmpty());
    QVERIFY(z.replyHandled());
    QVERIFY(!z.isConfSynced());
}

// Expects the range that find() yields for the name alone, as these replies name no usable one.
void TestDecoder::bareKeywordFollowedByJunk_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("display");
    QTest::addRow("TC, junk") << QByteArray("TC junk\n") << "Temp TC";
    // The reply's text ends at a NUL, as a reading's does: what follows is not read.
    QTest::addRow("TC, NUL, junk") << QByteArray("TC\0junk", 7) << "Temp TC";
    // The length is passed because a plain C string would end at the NUL, and the text behind it
    // would never reach the decoder. That text is a complete DCV answer and must not win over TC.
    QTest::addRow("TC, NUL, junk, line feed") << QByteArray("TC\0VOLT:DC 2\n", 14) << "Temp TC";
    // 1e9 stands where other functions have their range. It is neither used nor a reason to reject
    // the reply.
    QTest::addRow("CONT, junk") << QByteArray("CONT 1e9 x\n") << "Continuity";
    QTest::addRow("DIOD, junk") << QByteArray("  DIOD  junk") << "Diode";
}

void TestDecoder::bareKeywordFollowedByJunk()
{
    // "TC", "CONT" and "DIOD" name their function by the first word alone, whatever follows.
    QFETCH(QByteArray, reply);
    QFETCH(QString, display);
    DriverProbe z;
    // Starting from ACV makes a rejected reply visible, as the function would then not change.
    z.setCurrent(z.find("ACV", 2));
    z.setPendingCommand("CONF?\n");
    z.decodeFrame(reply);
    // Guards the next line: if find() returned null, a null current function would pass as equal.
    QVERIFY(z.find(display));
    QCOMPARE(z.currentFunction(), z.find(display));
}

// Covers a driver that has never had a pending command and one whose command was withdrawn by
// clearPending(). In both cases the reply must leave no trace: no signal, no release and no new
// command.
void TestDecoder::replyWithoutPendingCommandIsIgnored()
{
    DriverProbe z;
    z.setCurrent(z.find("DCV", 2));
    SignalLog log(&z);
    z.decodeFrame("+1.0E+00\n");
    z.setPendingCommand("READ?\n");
    z.clearPending();
    // This would be a valid answer to CONF?. The decoder must not guess the question from the
    // text, so it is dropped.
    z.decodeFrame("VOLT:DC 2\n");
    QVERIFY(log.log.isEmpty());
    QVERIFY(!z.replyHandled());
    QVERIFY(z.queuedCommands().isEmpty());
}

// Changes the pending command in the middle of decoding, from a slot that runs while the reading
// is being announced.
void TestDecoder::lateReplyIsDroppedAndReleasesNothing()
{
    DriverProbe z;
    z.setSampleRateOnly(0);
    z.setCurrent(z.find("DCV", 2));
    SignalLog log(&z);

    // A reply whose command stops being pending while it is decoded (the worker wrote the
    // next command meanwhile) does not mark the next command answered.
    z.setPendingCommand("READ?\n");
    // Connected after the log, which has by then recorded and deleted the reading. The slot
    // therefore takes no argument.
    connect(&z, &Dmm::display, this, [&z] { z.setPendingCommand("VOLT:DC:RANG?\n"); });
    // Goes in through slotSerialDevRead(), where the other tests call decodeFrame() directly.
    z.slotSerialDevRead("+1.00000E+00\n");
    QCOMPARE(log.log, QStringList{"display(+1.00000)"});
    // The handled flag now concerns the range query. Setting it would release the worker before
    // the answer to that query has come.
    QVERIFY(!z.replyHandled());
    QCOMPARE(z.currentFunction(), z.find("DCV", 2));
}

// The exponent of the 0.2 range of DCV depends on the scale state at the moment the range reply is
// decoded: 0 with scaling on and 3 with it off. Both directions are tested on the same descriptor.
void TestDecoder::pointTwoRangeFollowsScaleMath()
{
    DriverProbe z;
    // find() returns the driver's own descriptor, so a change made by the decoder is visible
    // through this pointer.
    FunInfo *dcv02 = z.find("DCV", 0.2);
    z.setCurrent(z.find("DCV", 2));
    // Sets only the cached state. It must be in place before the reply, because the exponent is
    // worked out from it while decoding.
    z.setScaleStateCache(true);
    z.setPendingCommand("VOLT:DC:RANG?\n");
    z.decodeFrame("0.2");
    QCOMPARE(z.currentFunction(), dcv02);
    QCOMPARE(dcv02->exponent, 0);

    z.setScaleStateCache(false);
    // Back to the 2 range, so that the next reply is again a move to 0.2 and not an unchanged
    // range.
    z.setCurrent(z.find("DCV", 2));
    // The range query is still pending. The inexact value must take the same path as the plain 0.2
    // above.
    z.decodeFrame("0.19999999");
    QCOMPARE(dcv02->exponent, 3);
}

// The window asks for the five statistics in a row: each reply fills its own value and keeps
// those that came before it.
void TestDecoder::statisticsRepliesKeepEachOther()
{
    DriverProbe z;
    z.setCurrent(z.find("DCV", 2));
    SignalLog log(&z);
    z.queryStatisticsValues();
    // Nothing is sent: the queue serves as the list of questions, in the order in which the driver
    // would ask them.
    const QStringList asked = z.queuedCommands();
    // The values all differ, so a reply stored in the wrong place cannot go unnoticed.
    const QByteArray replies[] = {"12\n", "+1.5E+00\n", "-2.0E-01\n", "+3.0E+00\n", "+4.0E-03\n"};
    // Replies are matched by position, so a statistic added to the query without a reply here
    // fails at this line instead of reading past the array.
    QCOMPARE(asked.size(), int(std::size(replies)));
    for (int i = 0; i < asked.size(); ++i) {
        // Does the worker's part for one question: make it pending, then hand over its answer.
        z.setPendingCommand(asked.at(i));
        z.decodeFrame(replies[i]);
        QVERIFY2(z.replyHandled(), qPrintable(asked.at(i)));
        // Cleared each time, so that every reply has to set the flag itself.
        z.resetReplyHandled();
    }
    // Read only after the last reply, which shows that later replies did not reset the earlier
    // values.
    const MeterStatistics st = z.statisticsValues();
    QCOMPARE(st.count, 12);
    QCOMPARE(st.average, 1.5);
    QCOMPARE(st.minimum, -0.2);
    QCOMPARE(st.maximum, 3.0);
    QCOMPARE(st.deviation, 0.004);
    const QString update = QStringLiteral("statisticsValuesUpdate()");
    // One signal for each reply, without waiting for the set to be complete. A listener can
    // therefore see a mixture of new and old figures in between.
    QCOMPARE(log.log, (QStringList{update, update, update, update, update}));
}

// Needs no window system. Signals between objects of one thread are delivered directly, so these
// tests do not rely on a running event loop.
QTEST_GUILESS_MAIN(TestDecoder)
#include "tst_decoder.moc"
