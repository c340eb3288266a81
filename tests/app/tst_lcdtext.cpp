/*
 * Checks three texts of the display: the unit beside the reading, the header written when the
 * function changes, and the header written when a range is reported. Each test looks up a
 * catalogue entry by function and range, passes it with the meter state from the row to an LcdText
 * function, and compares the returned string. The two headers differ on purpose of the tables: the
 * first makes exceptions for some functions, the second makes none, so their expected texts must
 * not be merged.
 */
#include "CatalogueFixture.h"
#include "LcdText.h"

#include <QtTest>

namespace {
const QString ohm = QString(QChar(0x03A9));
// One character each, not a degree sign plus a letter; the expected units compare equal only in
// this form.
const QString celsius = QString(QChar(0x2103));
const QString fahrenheit = QString(QChar(0x2109));
} // namespace

// What the LCD shows beside the reading and in its header.
class TestLcdText : public QObject
{
    Q_OBJECT

    CatalogueFixture cat;

private slots:
    void unitBesideReading_data();
    void unitBesideReading();
    void headerAfterFunctionChange_data();
    void headerAfterFunctionChange();
    void headerAfterRangeReport_data();
    void headerAfterRangeReport();
};

void TestLcdText::unitBesideReading_data()
{
    QTest::addColumn<QString>("function");
    // Together with the function this selects the catalogue entry. The values are written as
    // doubles, such as 2000.0, because QTest checks each value against the column type and an int
    // would not match.
    QTest::addColumn<double>("range");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readingUnit");
    QTest::addColumn<bool>("scaleOn");
    QTest::addColumn<QString>("scaleFunction");
    QTest::addColumn<QString>("tempUnit");
    QTest::addColumn<QString>("unit");

    // The prefix comes from the range, not from the reading: 0.2 V is the 200 mV range, so the
    // unit is mVDC whatever number is shown.
    QTest::addRow("DCV 200 mV") << "DCV" << 0.2 << "+012.345"
                                << "" << false << ""
                                << ""
                                << "mVDC";
    // A scale function is set, but scaling is off, so the plain unit stays.
    QTest::addRow("ACV 20 V") << "ACV" << 20.0 << "+01.2345"
                              << "" << false << "DB"
                              << ""
                              << "VAC";
    QTest::addRow("DCV scaled dbm in any case") << "DCV" << 2.0 << "+1.0"
                                                << "" << true << "dbm"
                                                << ""
                                                << "dBm";
    QTest::addRow("DCV scaled DB") << "DCV" << 2.0 << "+1.0"
                                   << "" << true << "DB"
                                   << ""
                                   << "dB";
    QTest::addRow("DCV scaled db lower case") << "DCV" << 2.0 << "+1.0"
                                              << "" << true << "db"
                                              << ""
                                              << "dB";
    // With scaling on, DB in either case gives dB, while an unknown kind ends up as dBm, just like
    // dbm.
    QTest::addRow("ACV scaled unknown kind") << "ACV" << 2.0 << "+1.0"
                                             << "" << true << ""
                                             << ""
                                             << "dBm";
    // Scaling is a voltage math; a current reading keeps its unit.
    QTest::addRow("DCI scaled stays amperes") << "DCI" << 0.0002 << "+1.0"
                                              << "" << true << "DB"
                                              << ""
                                              << "uADC";
    // The unit is built from the prefix, the base unit and the kind of current: 0.002 A gives m,
    // then A, then AC.
    QTest::addRow("ACI 2 mA") << "ACI" << 0.002 << "+1.0"
                              << "" << false << ""
                              << ""
                              << "mAAC";
    // Resistance has no AC or DC suffix. A range of 2000 gives k, 200 gives no prefix and 1e8
    // gives M.
    QTest::addRow("O2W 2 k") << "O2W" << 2000.0 << "+1.0"
                             << "" << false << ""
                             << ""
                             << "k" + ohm;
    QTest::addRow("O4W 200") << "O4W" << 200.0 << "+1.0"
                             << "" << false << ""
                             << "" << ohm;
    QTest::addRow("O2W 100 M") << "O2W" << 1e8 << "+1.0"
                               << "" << false << ""
                               << ""
                               << "M" + ohm;
    // For Freq and Period the range is an input voltage and says nothing about the size of the
    // result, so the unit comes with the reading. Scaling does not replace it: the Period row has
    // it on and keeps ms.
    QTest::addRow("Freq takes the reading's unit") << "Freq" << 0.2 << "+1.0"
                                                   << "kHz" << false << ""
                                                   << ""
                                                   << "kHz";
    QTest::addRow("Period takes the reading's unit") << "Period" << 2.0 << "+1.0"
                                                     << "ms" << true << "DB"
                                                     << ""
                                                     << "ms";
    // For temperatures the separate temperature unit decides; the reading's own unit is left empty
    // in these rows.
    QTest::addRow("RTD Celsius") << "Temp RTD" << 0.0 << "+1.0"
                                 << "" << false << ""
                                 << "C" << celsius;
    QTest::addRow("TC Fahrenheit") << "Temp TC" << 0.0 << "+1.0"
                                   << "" << false << ""
                                   << "F" << fahrenheit;
    QTest::addRow("THER Kelvin") << "Temp THER" << 0.0 << "+1.0"
                                 << "" << false << ""
                                 << "K"
                                 << "K";
    // Before a unit is known the display falls back to K, the same choice temperatureUnitLabel
    // makes for its key.
    QTest::addRow("FTH no unit yet") << "Temp FTH" << 0.0 << "+1.0"
                                     << "" << false << ""
                                     << ""
                                     << "K";
    // OPEN is a word and not a measured value, so no unit may stand beside it. Once a number
    // arrives, the unit follows from the function's entry: the 2000 ohm range of Continuity gives
    // k and the ohm sign.
    QTest::addRow("Continuity open") << "Continuity" << 0.0 << "OPEN"
                                     << "" << false << ""
                                     << ""
                                     << "";
    QTest::addRow("Continuity closed") << "Continuity" << 0.0 << "+0.0123"
                                       << "" << false << ""
                                       << ""
                                       << "k" + ohm;
    QTest::addRow("Diode open") << "Diode" << 0.0 << "OPEN"
                                << "" << false << ""
                                << ""
                                << "";
    // The voltage across a diode is shown as a plain V, without the DC suffix that DCV has.
    QTest::addRow("Diode conducting") << "Diode" << 0.0 << "+0.6123"
                                      << "" << false << ""
                                      << ""
                                      << "V";
    QTest::addRow("CAP 2 nF") << "CAP" << 2e-9 << "+1.0"
                              << "" << false << ""
                              << ""
                              << "nF";
    // Scaling is on here to show that capacitance ignores it; 2e-3 F gives the prefix m.
    QTest::addRow("CAP 2 mF") << "CAP" << 2e-3 << "+1.0"
                              << "" << true << "DB"
                              << ""
                              << "mF";
}

void TestLcdText::unitBesideReading()
{
    QFETCH(QString, function);
    QFETCH(double, range);
    QFETCH(QString, text);
    QFETCH(QString, readingUnit);
    QFETCH(bool, scaleOn);
    QFETCH(QString, scaleFunction);
    QFETCH(QString, tempUnit);
    // The lookup gets 0.0 for functions where the row names no particular range, and it must still
    // find an entry; the check below ends the row before a null pointer reaches unitText.
    const FunInfo *fi = cat.find(function, range);
    QVERIFY(fi);
    QTEST(LcdText::unitText(fi, text, readingUnit, scaleOn, scaleFunction, tempUnit), "unit");
}

// The header normally has two lines, Auto or Manual and then the range with its prefix. For
// example, 2e6 ohms in auto gives Auto above 2M and the ohm sign.
void TestLcdText::headerAfterFunctionChange_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<double>("range");
    QTest::addColumn<bool>("rangeAuto");
    QTest::addColumn<QString>("header");

    QTest::addRow("DCV auto 20 V") << "DCV" << 20.0 << true << "Auto\n20V";
    QTest::addRow("DCV manual 200 mV") << "DCV" << 0.2 << false << "Manual\n200mV";
    // The prefix changes at 1000, so 750 is written in full, while 0.2 above turns into 200 with
    // m.
    QTest::addRow("ACV 750 V keeps 750") << "ACV" << 750.0 << false << "Manual\n750V";
    QTest::addRow("DCI 200 uA") << "DCI" << 0.0002 << true << "Auto\n200uA";
    QTest::addRow("O2W manual 2 k") << "O2W" << 2000.0 << false << "Manual\n2k" + ohm;
    QTest::addRow("O4W auto 2 M") << "O4W" << 2e6 << true << "Auto\n2M" + ohm;
    QTest::addRow("CAP 20 nF") << "CAP" << 2e-8 << false << "Manual\n20nF";
    // Freq and Period show just the input voltage, with a space and without a mode line. One row
    // has auto on and the other has it off, so neither state may bring the mode back.
    QTest::addRow("Freq 750 V input, with a space") << "Freq" << 750.0 << true << "750 V";
    QTest::addRow("Period 200 mV input") << "Period" << 0.2 << false << "200 mV";
    // These functions have no range to choose, so the header must be empty, whichever way
    // rangeAuto is set.
    QTest::addRow("Temp RTD empty") << "Temp RTD" << 0.0 << true << "";
    QTest::addRow("Temp TC empty") << "Temp TC" << 0.0 << false << "";
    QTest::addRow("Continuity empty") << "Continuity" << 0.0 << true << "";
    QTest::addRow("Diode empty") << "Diode" << 0.0 << true << "";
}

void TestLcdText::headerAfterFunctionChange()
{
    QFETCH(QString, function);
    QFETCH(double, range);
    QFETCH(bool, rangeAuto);
    const FunInfo *fi = cat.find(function, range);
    QVERIFY(fi);
    QTEST(LcdText::functionHeader(fi, rangeAuto), "header");
}

// Here the mode line and the range are written for each function in the table, and the range has
// no space before its unit.
void TestLcdText::headerAfterRangeReport_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<double>("range");
    QTest::addColumn<bool>("autoOn");
    QTest::addColumn<QString>("header");

    QTest::addRow("DCV auto 2 V") << "DCV" << 2.0 << true << "Auto\n2V";
    QTest::addRow("O2W manual 100 M") << "O2W" << 1e8 << false << "Manual\n100M" + ohm;
    // The same entry gives 750 V in the header after a function change; here it gets the mode line
    // and loses the space.
    QTest::addRow("Freq manual 750 V, no space") << "Freq" << 750.0 << false << "Manual\n750V";
    QTest::addRow("Period auto 200 mV") << "Period" << 0.2 << true << "Auto\n200mV";
    // No exception for the functions without a range: the report is written as it comes.
    QTest::addRow("Continuity 2 k") << "Continuity" << 0.0 << false << "Manual\n2k" + ohm;
    // The lookup passes 0.0, but the header shows the range stored in the entry found, which is 2
    // for Diode.
    QTest::addRow("Diode 2 V") << "Diode" << 0.0 << true << "Auto\n2V";
}

void TestLcdText::headerAfterRangeReport()
{
    QFETCH(QString, function);
    QFETCH(double, range);
    QFETCH(bool, autoOn);
    const FunInfo *fi = cat.find(function, range);
    QVERIFY(fi);
    QTEST(LcdText::rangeHeader(fi, autoOn), "header");
}

// The LcdText functions return plain strings, so a QCoreApplication without a display is enough to
// test them.
QTEST_GUILESS_MAIN(TestLcdText)
#include "tst_lcdtext.moc"
