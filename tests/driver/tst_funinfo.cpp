/*
 * Checks the table of function and range descriptors, the lookup that picks one of them by name,
 * sub-keyword and value, and the small rules that derive units, rates and decibel scaling. One
 * catalogue is built before the first test and deleted after the last, and the tests share it. A
 * lookup returns a pointer into that catalogue and can change the 0.2 V DC entry in place, so the
 * test that triggers this also restores it. The larger tests take their rows from the matching
 * _data method. No application object or event loop is needed.
 */
#include "FunInfo.h"

#include <QtTest>

#include <memory>

// The catalogue of functions and ranges, and the lookup the decoder uses.
class TestFunInfo : public QObject
{
    Q_OBJECT

    QList<FunInfo *> catalogue;

private slots:
    // The descriptors are heap objects that this class has to delete; the pointers the tests
    // obtain stay valid until then.
    void initTestCase() { catalogue = buildFunctionCatalogue(); }
    // Deletes the descriptors but leaves their pointers in the list, so nothing may use the
    // catalogue afterwards.
    void cleanupTestCase() { qDeleteAll(catalogue); }

    void catalogueHoldsEveryRangeInOrder_data();
    void catalogueHoldsEveryRangeInOrder();
    void catalogueHas57Descriptors();

    void lookup_data();
    void lookup();
    void lookupOfPointTwoFollowsScaleMath();
    void lookupThatFindsNothingLeavesOutUntouched();
    void functionRules_data();
    void functionRules();
    void rateWordsAndScaleUnit();
};

// One row per descriptor, in catalogue order. The last columns depend on each other: scaledRange
// is range times ten to the power of exponent, and prefix names that power. For 2000 ohms,
// exponent -3 gives 2 with prefix k.
void TestFunInfo::catalogueHoldsEveryRangeInOrder_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("scpiName");
    // Empty where the name alone identifies the function; otherwise AC, DC or the kind of
    // temperature sensor.
    QTest::addColumn<QString>("scpiSub");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<double>("range");
    QTest::addColumn<QString>("unit");
    // Positive for units smaller than the base unit and negative for larger ones: 3 goes with m,
    // -3 with k.
    QTest::addColumn<int>("exponent");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<double>("scaledRange");

    // 0.2 times 1000 is 200, shown as 200 mV. The double() casts matter because QTest insists that
    // a value has exactly its column's type, and a bare 2 would be an int. The index at the front
    // keeps the row names unique.
    QTest::addRow("%d %s %g", 0, "DCV", double(0.2)) << 0 << "VOLT" << "DC" << "DCV" << double(0.2) << "V" << 3 << "m" << 200.0;
    QTest::addRow("%d %s %g", 1, "DCV", double(2)) << 1 << "VOLT" << "DC" << "DCV" << double(2) << "V" << 0 << "" << 2.0;
    QTest::addRow("%d %s %g", 2, "DCV", double(20)) << 2 << "VOLT" << "DC" << "DCV" << double(20) << "V" << 0 << "" << 20.0;
    QTest::addRow("%d %s %g", 3, "DCV", double(200)) << 3 << "VOLT" << "DC" << "DCV" << double(200) << "V" << 0 << "" << 200.0;
    QTest::addRow("%d %s %g", 4, "DCV", double(1000)) << 4 << "VOLT" << "DC" << "DCV" << double(1000) << "V" << 0 << "" << 1000.0;
    QTest::addRow("%d %s %g", 5, "ACV", double(0.2)) << 5 << "VOLT" << "AC" << "ACV" << double(0.2) << "V" << 3 << "m" << 200.0;
    QTest::addRow("%d %s %g", 6, "ACV", double(2)) << 6 << "VOLT" << "AC" << "ACV" << double(2) << "V" << 0 << "" << 2.0;
    QTest::addRow("%d %s %g", 7, "ACV", double(20)) << 7 << "VOLT" << "AC" << "ACV" << double(20) << "V" << 0 << "" << 20.0;
    QTest::addRow("%d %s %g", 8, "ACV", double(200)) << 8 << "VOLT" << "AC" << "ACV" << double(200) << "V" << 0 << "" << 200.0;
    QTest::addRow("%d %s %g", 9, "ACV", double(750)) << 9 << "VOLT" << "AC" << "ACV" << double(750) << "V" << 0 << "" << 750.0;
    // The only current range that needs exponent 6: 0.0002 A is 200 uA, while 0.002 A is already 2
    // mA.
    QTest::addRow("%d %s %g", 10, "DCI", double(0.0002)) << 10 << "CURR" << "DC" << "DCI" << double(0.0002) << "A" << 6 << "u" << 200.0;
    QTest::addRow("%d %s %g", 11, "DCI", double(0.002)) << 11 << "CURR" << "DC" << "DCI" << double(0.002) << "A" << 3 << "m" << 2.0;
    QTest::addRow("%d %s %g", 12, "DCI", double(0.02)) << 12 << "CURR" << "DC" << "DCI" << double(0.02) << "A" << 3 << "m" << 20.0;
    QTest::addRow("%d %s %g", 13, "DCI", double(0.2)) << 13 << "CURR" << "DC" << "DCI" << double(0.2) << "A" << 3 << "m" << 200.0;
    QTest::addRow("%d %s %g", 14, "DCI", double(2)) << 14 << "CURR" << "DC" << "DCI" << double(2) << "A" << 0 << "" << 2.0;
    QTest::addRow("%d %s %g", 15, "DCI", double(10)) << 15 << "CURR" << "DC" << "DCI" << double(10) << "A" << 0 << "" << 10.0;
    // AC current starts at 2 mA, so it has five ranges where DC current has six.
    QTest::addRow("%d %s %g", 16, "ACI", double(0.002)) << 16 << "CURR" << "AC" << "ACI" << double(0.002) << "A" << 3 << "m" << 2.0;
    QTest::addRow("%d %s %g", 17, "ACI", double(0.02)) << 17 << "CURR" << "AC" << "ACI" << double(0.02) << "A" << 3 << "m" << 20.0;
    QTest::addRow("%d %s %g", 18, "ACI", double(0.2)) << 18 << "CURR" << "AC" << "ACI" << double(0.2) << "A" << 3 << "m" << 200.0;
    QTest::addRow("%d %s %g", 19, "ACI", double(2)) << 19 << "CURR" << "AC" << "ACI" << double(2) << "A" << 0 << "" << 2.0;
    QTest::addRow("%d %s %g", 20, "ACI", double(10)) << 20 << "CURR" << "AC" << "ACI" << double(10) << "A" << 0 << "" << 10.0;
    // The unit is stored as the plain letter O; unitSymbol() turns it into the omega sign.
    QTest::addRow("%d %s %g", 21, "O2W", double(200)) << 21 << "RES" << "" << "O2W" << double(200) << "O" << 0 << "" << 200.0;
    QTest::addRow("%d %s %g", 22, "O2W", double(2000)) << 22 << "RES" << "" << "O2W" << double(2000) << "O" << -3 << "k" << 2.0;
    QTest::addRow("%d %s %g", 23, "O2W", double(20000)) << 23 << "RES" << "" << "O2W" << double(20000) << "O" << -3 << "k" << 20.0;
    QTest::addRow("%d %s %g", 24, "O2W", double(200000)) << 24 << "RES" << "" << "O2W" << double(200000) << "O" << -3 << "k" << 200.0;
    // The prefix changes here: 200000 ohms is still 200 k, but 2000000 ohms becomes 2 M with
    // exponent -6.
    QTest::addRow("%d %s %g", 25, "O2W", double(2000000.0)) << 25 << "RES" << "" << "O2W" << double(2000000.0) << "O" << -6 << "M" << 2.0;
    QTest::addRow("%d %s %g", 26, "O2W", double(10000000.0)) << 26 << "RES" << "" << "O2W" << double(10000000.0) << "O" << -6 << "M" << 10.0;
    QTest::addRow("%d %s %g", 27, "O2W", double(100000000.0)) << 27 << "RES" << "" << "O2W" << double(100000000.0) << "O" << -6 << "M" << 100.0;
    // Four-wire resistance ends at 2 M, two ranges short of the two-wire list.
    QTest::addRow("%d %s %g", 28, "O4W", double(200)) << 28 << "FRES" << "" << "O4W" << double(200) << "O" << 0 << "" << 200.0;
    QTest::addRow("%d %s %g", 29, "O4W", double(2000)) << 29 << "FRES" << "" << "O4W" << double(2000) << "O" << -3 << "k" << 2.0;
    QTest::addRow("%d %s %g", 30, "O4W", double(20000)) << 30 << "FRES" << "" << "O4W" << double(20000) << "O" << -3 << "k" << 20.0;
    QTest::addRow("%d %s %g", 31, "O4W", double(200000)) << 31 << "FRES" << "" << "O4W" << double(200000) << "O" << -3 << "k" << 200.0;
    QTest::addRow("%d %s %g", 32, "O4W", double(2000000.0)) << 32 << "FRES" << "" << "O4W" << double(2000000.0) << "O" << -6 << "M" << 2.0;
    // Three ranges each in n and u, then one in m: 2e-07 F is 200 nF and 2e-06 F is 2 uF.
    QTest::addRow("%d %s %g", 33, "CAP", double(2e-09)) << 33 << "CAP" << "" << "CAP" << double(2e-09) << "F" << 9 << "n" << 2.0;
    QTest::addRow("%d %s %g", 34, "CAP", double(2e-08)) << 34 << "CAP" << "" << "CAP" << double(2e-08) << "F" << 9 << "n" << 20.0;
    QTest::addRow("%d %s %g", 35, "CAP", double(2e-07)) << 35 << "CAP" << "" << "CAP" << double(2e-07) << "F" << 9 << "n" << 200.0;
    QTest::addRow("%d %s %g", 36, "CAP", double(2e-06)) << 36 << "CAP" << "" << "CAP" << double(2e-06) << "F" << 6 << "u" << 2.0;
    QTest::addRow("%d %s %g", 37, "CAP", double(2e-05)) << 37 << "CAP" << "" << "CAP" << double(2e-05) << "F" << 6 << "u" << 20.0;
    QTest::addRow("%d %s %g", 38, "CAP", double(0.0002)) << 38 << "CAP" << "" << "CAP" << double(0.0002) << "F" << 6 << "u" << 200.0;
    QTest::addRow("%d %s %g", 39, "CAP", double(0.002)) << 39 << "CAP" << "" << "CAP" << double(0.002) << "F" << 3 << "m" << 2.0;
    // The four TEMP entries differ only in sub-keyword and display name. Their unit is empty
    // because the symbol depends on the temperature unit passed to unitSymbol().
    QTest::addRow("%d %s %g", 40, "Temp RTD", double(10)) << 40 << "TEMP" << "RTD" << "Temp RTD" << double(10) << "" << 0 << "" << 10.0;
    QTest::addRow("%d %s %g", 41, "Temp FRTD", double(10)) << 41 << "TEMP" << "FRTD" << "Temp FRTD" << double(10) << "" << 0 << "" << 10.0;
    QTest::addRow("%d %s %g", 42, "Temp THER", double(10)) << 42 << "TEMP" << "THER" << "Temp THER" << double(10) << "" << 0 << "" << 10.0;
    QTest::addRow("%d %s %g", 43, "Temp FTH", double(10)) << 43 << "TEMP" << "FTH" << "Temp FTH" << double(10) << "" << 0 << "" << 10.0;
    // The thermocouple has a keyword of its own instead of a TEMP sub-keyword.
    QTest::addRow("%d %s %g", 44, "Temp TC", double(100)) << 44 << "TC" << "" << "Temp TC" << double(100) << "" << 0 << "" << 100.0;
    QTest::addRow("%d %s %g", 45, "Continuity", double(2000)) << 45 << "CONT" << "" << "Continuity" << double(2000) << "O" << -3 << "k" << 2.0;
    QTest::addRow("%d %s %g", 46, "Diode", double(2)) << 46 << "DIOD" << "" << "Diode" << double(2) << "V" << 0 << "" << 2.0;
    // These are input voltage ranges, the same five as for ACV, although the unit column holds
    // that of the measured value. See rangeUnitSymbol() in functionRules().
    QTest::addRow("%d %s %g", 47, "Freq", double(0.2)) << 47 << "FREQ" << "" << "Freq" << double(0.2) << "Hz" << 3 << "m" << 200.0;
    QTest::addRow("%d %s %g", 48, "Freq", double(2)) << 48 << "FREQ" << "" << "Freq" << double(2) << "Hz" << 0 << "" << 2.0;
    QTest::addRow("%d %s %g", 49, "Freq", double(20)) << 49 << "FREQ" << "" << "Freq" << double(20) << "Hz" << 0 << "" << 20.0;
    QTest::addRow("%d %s %g", 50, "Freq", double(200)) << 50 << "FREQ" << "" << "Freq" << double(200) << "Hz" << 0 << "" << 200.0;
    QTest::addRow("%d %s %g", 51, "Freq", double(750)) << 51 << "FREQ" << "" << "Freq" << double(750) << "Hz" << 0 << "" << 750.0;
    QTest::addRow("%d %s %g", 52, "Period", double(0.2)) << 52 << "PER" << "" << "Period" << double(0.2) << "s" << 3 << "m" << 200.0;
    QTest::addRow("%d %s %g", 53, "Period", double(2)) << 53 << "PER" << "" << "Period" << double(2) << "s" << 0 << "" << 2.0;
    QTest::addRow("%d %s %g", 54, "Period", double(20)) << 54 << "PER" << "" << "Period" << double(20) << "s" << 0 << "" << 20.0;
    QTest::addRow("%d %s %g", 55, "Period", double(200)) << 55 << "PER" << "" << "Period" << double(200) << "s" << 0 << "" << 200.0;
    QTest::addRow("%d %s %g", 56, "Period", double(750)) << 56 << "PER" << "" << "Period" << double(750) << "s" << 0 << "" << 750.0;
}

void TestFunInfo::catalogueHoldsEveryRangeInOrder()
{
    QFETCH(int, index);
    // at() needs a valid index, so a catalogue that is too short fails the row here instead of
    // reading past the end.
    QVERIFY(index < catalogue.size());
    const FunInfo *fi = catalogue.at(index);
    QTEST(fi->scpiName, "scpiName");
    QTEST(fi->scpiSub, "scpiSub");
    QTEST(fi->displayName, "displayName");
    // Doubles are compared with a relative tolerance, so the check stays sharp even for 2e-09.
    QTEST(fi->range, "range");
    QTEST(fi->unit, "unit");
    QTEST(fi->exponent, "exponent");
    QTEST(fi->prefix, "prefix");
    QFETCH(double, scaledRange);
    // The tolerance grows with the expected value, 2e-7 for 200, to allow for rounding in the
    // scaling. An expected value of 0 could never pass the strict comparison. On failure 17 digits
    // are printed, enough to tell any two doubles apart.
    QVERIFY2(qAbs(fi->scaledRange - scaledRange) < 1e-9 * scaledRange,
             qPrintable(QString::number(fi->scaledRange, 'g', 17)));
}

void TestFunInfo::catalogueHas57Descriptors()
{
    // The rows above check only the entries they list, so an extra one at the end would go
    // unnoticed without this count. By function it is 5+5+6+5 for voltage and current, 7+5 for
    // resistance, 7 for capacitance, 5 for temperature, 1+1 for continuity and diode, and 5+5 for
    // frequency and period.
    QCOMPARE(catalogue.size(), 57);
}

// With checkRange on, the expected range is the lowest one whose limit is not below the value;
// with it off, the value plays no part. Rows with found false leave display and range at fillers
// that lookup() does not read.
void TestFunInfo::lookup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sub");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("checkRange");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("display");
    QTest::addColumn<double>("range");

    // 2.5 is above 0.2 and 2, so 20 is the first range that can hold it.
    QTest::addRow("2.5 V lands on the 20 V range") << "VOLT" << "DC" << 2.5 << true << true << "DCV" << 20.0;
    // A limit belongs to its own range: 1000 still fits, and there is no higher range to fall back
    // on.
    QTest::addRow("1000 V is the top range itself") << "VOLT" << "DC" << 1000.0 << true << true << "DCV" << 1000.0;
    QTest::addRow("1500 V is beyond every range") << "VOLT" << "DC" << 1500.0 << true << false << "" << 0.0;
    QTest::addRow("no range check takes the lowest range") << "RES" << "" << 0.0 << false << true << "O2W" << 200.0;
    QTest::addRow("0.19999999 rounds to the 0.2 range") << "VOLT" << "DC" << 0.19999999 << true << true << "DCV" << 0.2;
    QTest::addRow("0.0002 A keeps its single digit") << "CURR" << "DC" << 0.0002 << true << true << "DCI" << 0.0002;
    // 0.8 lies above 0.2 and below 2, so the 2 V range is taken.
    QTest::addRow("0.75 rounds up to 0.8 and takes 2") << "VOLT" << "AC" << 0.75 << true << true << "ACV" << 2.0;
    QTest::addRow("2e-9 F is the 2 nF range") << "CAP" << "" << 2e-9 << true << true << "CAP" << 2e-9;
    // The highest two-wire range; a value pushed even slightly above its limit by rounding would
    // find nothing.
    QTest::addRow("1e8 ohm is the 100 M range") << "RES" << "" << 1e8 << true << true << "O2W" << 1e8;
    QTest::addRow("sub-keyword compares case-sensitively") << "VOLT" << "dc" << 2.0 << true << false << "" << 0.0;
    // An unknown name fails even with the range check off.
    QTest::addRow("unknown function") << "XYZ" << "" << 1.0 << false << false << "" << 0.0;
    // The sign is kept, so -5 lies below 0.2 and takes the lowest range; by magnitude it would be
    // 20.
    QTest::addRow("negative value used as it is") << "VOLT" << "DC" << -5.0 << true << true << "DCV" << 0.2;
    // All four TEMP entries have the same range, so only the sub-keyword can lead to this one.
    QTest::addRow("temperature sensor by sub-keyword") << "TEMP" << "FTH" << 0.0 << false << true << "Temp FTH" << 10.0;
}

void TestFunInfo::lookup()
{
    QFETCH(QString, name);
    QFETCH(QString, sub);
    QFETCH(double, value);
    QFETCH(bool, checkRange);
    QFETCH(bool, found);

    // Starts as null so that a failed lookup can be seen to have stored nothing.
    FunInfo *out = nullptr;
    QCOMPARE(findFunInfo(catalogue, name, sub, value, out, checkRange, false), found);
    if (!found) {
        QVERIFY(!out);
        return;
    }
    QVERIFY(out);
    QTEST(out->displayName, "display");
    QTEST(out->range, "range");
}

// With the last argument, scale math, switched on, finding the 0.2 V DC range sets the exponent of
// the shared descriptor to 0 and keeps its prefix and scaled range. The change outlives the call.
void TestFunInfo::lookupOfPointTwoFollowsScaleMath()
{
    FunInfo *out = nullptr;
    QVERIFY(findFunInfo(catalogue, "VOLT", "DC", 0.19999999, out, true, true));
    // The same pointer, not an equal copy, which is why the change shows up in the catalogue.
    QCOMPARE(out, catalogue.at(0));
    QCOMPARE(out->exponent, 0);
    QCOMPARE(out->prefix, QString("m"));
    QCOMPARE(out->scaledRange, 200.0);

    // Another range leaves it alone; only a later 0.2 lookup with math off restores it.
    FunInfo *other = nullptr;
    QVERIFY(findFunInfo(catalogue, "VOLT", "DC", 2.0, other, true, false));
    QCOMPARE(catalogue.at(0)->exponent, 0);
    // Brings the exponent back from 0 to 3, which also returns the shared catalogue to the state
    // it was built in.
    QVERIFY(findFunInfo(catalogue, "VOLT", "DC", 0.2, out, true, false));
    QCOMPARE(out->exponent, 3);
}

void TestFunInfo::lookupThatFindsNothingLeavesOutUntouched()
{
    // Starts from a real entry, ACV 0.2, because a null start could not tell an untouched pointer
    // from one reset to null.
    FunInfo *out = catalogue.at(5);
    // 5000 is above the highest DC voltage range of 1000, so the lookup has to fail.
    QVERIFY(!findFunInfo(catalogue, "VOLT", "DC", 5000.0, out, true, false));
    QCOMPARE(out, catalogue.at(5));
}

// The rules every layer asks of a function, one row per function of the catalogue.
void TestFunInfo::functionRules_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("range");        // has ranges to choose
    QTest::addColumn<bool>("rate");         // has an integration rate
    QTest::addColumn<bool>("ohms");         // measured in ohms
    QTest::addColumn<QString>("unit");      // unitSymbol with the meter in Celsius
    QTest::addColumn<QString>("rangeUnit"); // rangeUnitSymbol
    // The Greek capital omega, not the separate ohm sign; the comparison is by character, so the
    // two would not match.
    const QString ohm(QChar(0x03a9));
    // A single character for degrees Celsius, not a degree sign followed by C.
    const QString celsius(QChar(0x2103));
    QTest::addRow("DCV") << "DCV" << true << true << false << "V" << "V";
    QTest::addRow("ACV") << "ACV" << true << false << false << "V" << "V";
    QTest::addRow("DCI") << "DCI" << true << true << false << "A" << "A";
    QTest::addRow("ACI") << "ACI" << true << false << false << "A" << "A";
    QTest::addRow("O2W") << "O2W" << true << true << true << ohm << ohm;
    QTest::addRow("O4W") << "O4W" << true << true << true << ohm << ohm;
    QTest::addRow("CAP") << "CAP" << true << false << false << "F" << "F";
    // Without a range to choose there is no range unit either, though the reading itself has one.
    QTest::addRow("Temp RTD") << "Temp RTD" << false << false << false << celsius << "";
    QTest::addRow("Temp TC") << "Temp TC" << false << false << false << celsius << "";
    // Has no range to choose and still reports ohms as its range unit, unlike the temperature
    // rows.
    QTest::addRow("Continuity") << "Continuity" << false << false << true << ohm << ohm;
    QTest::addRow("Diode") << "Diode" << false << false << false << "V" << "V";
    // The row name is only a label; the descriptor is found by the display column, so that must be
    // the exact name.
    QTest::addRow("Freq: ranged by the input voltage")
        << "Freq" << true << false << false << "Hz" << "V";
    QTest::addRow("Period") << "Period" << true << false << false << "s" << "V";
}

void TestFunInfo::functionRules()
{
    QFETCH(QString, display);
    const FunInfo *fi = nullptr;
    // Takes the first descriptor with this name, its lowest range, as the rules depend on the
    // function and not on the range.
    for (const FunInfo *f : catalogue)
        if (f->displayName == display && !fi)
            fi = f;
    QVERIFY(fi);
    QTEST(hasRange(fi), "range");
    QTEST(hasRange(fi->scpiName.toLower()), "range"); // as the meter may write it
    QTEST(hasRateSetting(fi), "rate");
    QTEST(isOhms(fi), "ohms");
    QTEST(unitSymbol(fi, QStringLiteral("C")), "unit");
    QTEST(rangeUnitSymbol(fi), "rangeUnit");
    QVERIFY(sameFunction(fi, fi));
    // These three rules accept null and answer false, so callers may ask before a function is
    // known.
    QVERIFY(!hasRange(nullptr) && !hasRateSetting(nullptr) && !isOhms(nullptr));
}

void TestFunInfo::rateWordsAndScaleUnit()
{
    QCOMPARE(rateWord(1), QStringLiteral("Slow"));
    QCOMPARE(rateWord(3), QStringLiteral("Fast"));
    // Codes run from 1 to 3; a code just outside on either side gives an empty word.
    QCOMPARE(rateWord(0), QString());
    QCOMPARE(rateWord(4), QString());
    QCOMPARE(rateCode(QStringLiteral("MEDIUM")), 2); // the meter answers in capitals
    QCOMPARE(rateCode(QStringLiteral("slow")), 1);
    // Surrounding blanks must not matter: the trailing space still gives 3.
    QCOMPARE(rateCode(QStringLiteral("FAST ")), 3);
    // An unknown word gives 0, which rateWord() in turn maps to an empty word.
    QCOMPARE(rateCode(QStringLiteral("NORMAL")), 0);
    QCOMPARE(scaleUnit(QStringLiteral("DB")), QStringLiteral("dB"));
    QCOMPARE(scaleUnit(QStringLiteral("db")), QStringLiteral("dB"));
    QCOMPARE(scaleUnit(QStringLiteral("DBM")), QStringLiteral("dBm"));
    // Built on the stack and not taken from the catalogue, so these checks do not depend on its
    // contents.
    FunInfo dcv(QStringLiteral("VOLT"), QStringLiteral("DC"), QStringLiteral("DCV"), 2,
                QStringLiteral("V"));
    FunInfo dci(QStringLiteral("CURR"), QStringLiteral("DC"), QStringLiteral("DCI"), 2,
                QStringLiteral("A"));
    // Both conditions are needed: a voltage function and the flag. Current stays out even with the
    // flag set.
    QVERIFY(scalesToDecibel(&dcv, true));
    QVERIFY(!scalesToDecibel(&dcv, false));
    QVERIFY(!scalesToDecibel(&dci, true));
}

QTEST_APPLESS_MAIN(TestFunInfo)
#include "tst_funinfo.moc"
