/*
 * Checks how the flat catalogue is narrowed down for the dialogs: to one entry per function, to
 * the ranges of a function or of one current terminal, and to the temperature sensors. Most
 * results are turned into strings of display name and range, so a comparison covers both the
 * choice of entries and their order. The last test pins down when two entries count as the same
 * function.
 */
#include "CatalogueFixture.h"
#include "FunctionLists.h"

#include <QtTest>

namespace {
// Default number formatting has six significant digits and switches to an exponent at a million,
// so 200000 stays as it is, while 2e6 reads 2e+06 and 2e-9 reads 2e-09. The expected strings
// follow that.
QStringList names(const QList<const FunInfo *> &list)
{
    QStringList out;
    for (const FunInfo *fi : list)
        out << QStringLiteral("%1 %2").arg(fi->displayName).arg(fi->range);
    return out;
}
} // namespace

// The lists behind the function, range and probe dialogs.
class TestFunctionLists : public QObject
{
    Q_OBJECT

    CatalogueFixture cat;

private slots:
    void displayFunctionsOnePerFunction();
    void rangesOfAFunction_data();
    void rangesOfAFunction();
    void rangesOfATerminal_data();
    void rangesOfATerminal();
    void sensors();
    void sameFunctionIgnoresCaseAndRange();
};

// The first range listed stands for the whole function, hence DCV 0.2 alone out of its five
// ranges.
void TestFunctionLists::displayFunctionsOnePerFunction()
{
    // Every temperature sensor and the thermocouple share the first temperature entry.
    QCOMPARE(names(FunctionLists::displayFunctions(cat.all)),
             QStringList({"DCV 0.2", "ACV 0.2", "DCI 0.0002", "ACI 0.002", "O2W 200", "O4W 200",
                          "CAP 2e-09", "Temp RTD 10", "Continuity 2000", "Diode 2", "Freq 0.2",
                          "Period 0.2"}));
}

void TestFunctionLists::rangesOfAFunction_data()
{
    QTest::addColumn<QString>("function");
    // Only picks the entry to start from; the result must be the full list. Rows write 0.0 and not
    // 0, because QTest wants the exact column type and a plain 0 is an int.
    QTest::addColumn<double>("range");
    QTest::addColumn<QStringList>("ranges");

    QTest::addRow("DCV from any range")
        << "DCV" << 20.0 << QStringList{"DCV 0.2", "DCV 2", "DCV 20", "DCV 200", "DCV 1000"};
    QTest::addRow("ACV apart from DCV")
        << "ACV" << 0.2 << QStringList{"ACV 0.2", "ACV 2", "ACV 20", "ACV 200", "ACV 750"};
    QTest::addRow("FRES apart from RES")
        << "O4W" << 200.0
        << QStringList{"O4W 200", "O4W 2000", "O4W 20000", "O4W 200000", "O4W 2e+06"};
    // Asking for range 0 still finds the sensor, although its entry has range 10.
    QTest::addRow("one sensor, not the others")
        << "Temp FRTD" << 0.0 << QStringList{"Temp FRTD 10"};
    QTest::addRow("Diode") << "Diode" << 0.0 << QStringList{"Diode 2"};
}

void TestFunctionLists::rangesOfAFunction()
{
    QFETCH(QString, function);
    QFETCH(double, range);
    QTEST(names(FunctionLists::rangeFunctions(cat.all, cat.find(function, range))), "ranges");
}

void TestFunctionLists::rangesOfATerminal_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QStringList>("ranges");

    QTest::addRow("DCI small") << "DCI"
                               << "Small"
                               << QStringList{"DCI 0.0002", "DCI 0.002", "DCI 0.02", "DCI 0.2"};
    QTest::addRow("DCI big") << "DCI"
                             << "Big" << QStringList{"DCI 2", "DCI 10"};
    QTest::addRow("ACI small") << "ACI"
                               << "Small" << QStringList{"ACI 0.002", "ACI 0.02", "ACI 0.2"};
    QTest::addRow("ACI big") << "ACI"
                             << "Big" << QStringList{"ACI 2", "ACI 10"};
    // 200mA is the text on the terminal key, not the name of a terminal. A name that matches
    // nothing gives an empty list, not all ranges.
    QTest::addRow("unknown terminal") << "DCI"
                                      << "200mA" << QStringList{};
    QTest::addRow("no terminal yet") << "DCI"
                                     << "" << QStringList{};
}

void TestFunctionLists::rangesOfATerminal()
{
    QFETCH(QString, function);
    QFETCH(QString, terminal);
    QTEST(names(FunctionLists::terminalRanges(cat.all, cat.find(function), terminal)), "ranges");
}

void TestFunctionLists::sensors()
{
    QCOMPARE(FunctionLists::sensorCodes(cat.all),
             QStringList({"RTD", "FRTD", "THER", "FTH", "TC"}));
    QCOMPARE(FunctionLists::sensorCode(cat.find("Temp FTH")), QStringLiteral("FTH"));
    QCOMPARE(FunctionLists::sensorCode(cat.find("Temp TC")), QStringLiteral("TC"));

    // Pointers are compared, so the result must be the catalogue's own entry and not an equal
    // copy. Case does not matter, as frtd shows, and an unknown code gives null.
    QCOMPARE(FunctionLists::sensorFunction(cat.all, "TC"), cat.find("Temp TC"));
    QCOMPARE(FunctionLists::sensorFunction(cat.all, "frtd"), cat.find("Temp FRTD"));
    QCOMPARE(FunctionLists::sensorFunction(cat.all, "THER"), cat.find("Temp THER"));
    QCOMPARE(FunctionLists::sensorFunction(cat.all, "PT100"), nullptr);
    QCOMPARE(FunctionLists::sensorFunction(cat.all, ""), nullptr);
}

void TestFunctionLists::sameFunctionIgnoresCaseAndRange()
{
    FunInfo lower("volt", "dc", "DCV", 2, "V");
    QVERIFY(sameFunction(cat.find("DCV", 0.2), cat.find("DCV", 1000)));
    QVERIFY(sameFunction(cat.find("DCV"), &lower));
    QVERIFY(!sameFunction(cat.find("DCV"), cat.find("ACV")));
    // Sensors count as different functions here, although displayFunctions folds them into one
    // entry.
    QVERIFY(!sameFunction(cat.find("Temp TC"), cat.find("Temp RTD")));
    QVERIFY(!sameFunction(cat.find("Temp RTD"), cat.find("Temp FRTD")));
    QVERIFY(!sameFunction(cat.find("DCV"), nullptr));
}

QTEST_GUILESS_MAIN(TestFunctionLists)
#include "tst_functionlists.moc"
