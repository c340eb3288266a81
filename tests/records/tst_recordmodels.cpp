/*
 * Feeds hand-made readings into the Live and All table models and compares headers, cells, roles,
 * row signals and lifetimes with fixed expectations. A reading reaches the Live model through a
 * DisplayData set: the model shows the set, readings are appended to the set, and grow() then
 * announces the new rows. The All model is filled separately, with records built from a reading
 * plus either explicit scaling or the driver that holds it. StateDriver takes the place of a
 * connected meter, and one catalogue owned by the test object serves the test functions. Live
 * models are emptied before the sets they show go away.
 */
#include "AllRecord.h"
#include "ChineseCatalogue.h"
#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayData.h"
#include "DmmData.h"
#include "FunInfo.h"
#include "TestSupport.h"
#include "Zerlin.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QtTest>
#include <memory>

namespace {
// The driver with its state cache set directly, as the decoder would after the meter's
// replies.
class StateDriver : public Zerlin
{
public:
    // Writes the inherited state directly, so no meter has to answer before a test can depend on
    // the unit.
    void setTempUnit(const QString &u) { state.tempUnit = u; }
    // The function name is stored in the case given; the tests pass both "db" and "DB" to show
    // that case does not matter.
    void setScale(bool on, const QString &function)
    {
        state.scaleState = on;
        state.scaleFunction = function;
    }
};

// One-digit month, day, minute and second make missing zero padding show up: the tables must print
// this as 26-03-01 14:05:09.250, milliseconds included.
const QDateTime stamp(QDate(2026, 3, 1), QTime(14, 5, 9, 250));

// Owns the FunInfo objects whose pointers go into the readings, so it has to outlive them. Do not
// copy it: both copies would delete the same objects.
struct Catalogue
{
    QList<FunInfo *> list = buildFunctionCatalogue();
    ~Catalogue() { qDeleteAll(list); }
    // Returns the first entry that matches in all three parts, or null. The range comparison has a
    // relative tolerance, so it works equally for 2e-9 and 1e8, and callers may pass whole numbers
    // such as 750.
    const FunInfo *find(const QString &name, const QString &sub, double range) const
    {
        for (const FunInfo *f : list)
            if (f->scpiName == name && f->scpiSub == sub && qFuzzyCompare(f->range, range))
                return f;
        return nullptr;
    }
};

// Builds a reading that carries its own scaling and temperature letter, as they were when it was
// taken. With the default empty unit, the tables have to derive the unit from the function and
// range. The caller owns the result; sets and records are given a reference to it.
std::unique_ptr<DmmData> makeReading(const FunInfo *fun, const QString &text,
                                     const QString &unit = QString(), bool mathOn = false,
                                     const QString &mathFunction = QString(),
                                     const QString &tempUnit = QString())
{
    auto d = std::make_unique<DmmData>(text.toLatin1(), fun);
    d->tempUnit = tempUnit;
    d->setText(text);
    d->setUnit(unit);
    d->setTime(stamp);
    d->mathOn = mathOn;
    d->mathFunction = mathFunction;
    return d;
}
} // namespace

// The Live and All table models: headers, cell rules, appending, clearing.
class TstRecordModels : public QObject
{
    Q_OBJECT
private slots:
    void cellRules_data();
    void cellRules();
    void allRecordTakesScalingFromTheDriver();
    void relativeAndDecibelRowsSaySo();
    void temperatureReadingsKeepTheUnitTheyWereTakenIn();
    void headers();
    void rolesAndGuards();
    void liveModelAppendAndClear();
    void allModelAppendClearAllAndOwnership();
    void allRecordsOutliveTheirReadings();
    void headersAreTranslated();

private:
    // Built once with the test object and only read afterwards, so the test functions can share it
    // in whatever order they run.
    Catalogue catalogue;
};

// QtTest calls cellRules() once for each row added here. Values are streamed in the order of the
// columns and must have exactly the column's type, which is why the empty string and the invalid
// QVariant have names of their own.
void TstRecordModels::cellRules_data()
{
    QTest::addColumn<QString>("scpi");
    QTest::addColumn<QString>("sub");
    QTest::addColumn<double>("range");
    // Filled only for frequency and period, where the unit comes with the reading; elsewhere it is
    // empty.
    QTest::addColumn<QString>("readingUnit");
    QTest::addColumn<bool>("mathOn");
    QTest::addColumn<QString>("mathFunction");
    QTest::addColumn<QString>("tempUnit"); // in force when the reading was taken
    QTest::addColumn<QString>("unit");
    // The Live cell keeps its type: a double, a string, or an invalid QVariant when there is no
    // range to show. The All table holds the same thing as text, hence the separate rangeText
    // column.
    QTest::addColumn<QVariant>("rangeCell");
    QTest::addColumn<QString>("rangeText");
    const QString none;
    const QVariant empty;
    // The range is shown in the unit of the row: 0.2 V becomes 200 beside mV, while 2 V stays 2
    // beside V.
    QTest::addRow("DCV 200 mV") << "VOLT"
                                << "DC" << 0.2 << none << false << none << "C"
                                << "mV" << QVariant(200.0) << "200";
    QTest::addRow("DCV 2 V") << "VOLT"
                             << "DC" << 2.0 << none << false << none << "C"
                             << "V" << QVariant(2.0) << "2";
    // Decibel scaling replaces the unit but leaves the range in volts, so the range cell still
    // says 2.
    QTest::addRow("DCV dBm") << "VOLT"
                             << "DC" << 2.0 << none << true << "DBM"
                             << "C"
                             << "dBm" << QVariant(2.0) << "2";
    QTest::addRow("DCV dB") << "VOLT"
                            << "DC" << 2.0 << none << true << "DB"
                            << "C"
                            << "dB" << QVariant(2.0) << "2";
    QTest::addRow("DCV dB in lower case") << "VOLT"
                                          << "DC" << 2.0 << none << true << "db"
                                          << "C"
                                          << "dB" << QVariant(2.0) << "2";
    // The function name alone has no effect: with mathOn false, a leftover "DB" must still give V.
    QTest::addRow("DCV scaling off") << "VOLT"
                                     << "DC" << 2.0 << none << false << "DB"
                                     << "C"
                                     << "V" << QVariant(2.0) << "2";
    QTest::addRow("ACV 750 V dBm") << "VOLT"
                                   << "AC" << 750.0 << none << true << "DBM"
                                   << "C"
                                   << "dBm" << QVariant(750.0) << "750";
    // Decibel units apply to voltage only. A current of range 0.02 A keeps mA and shows 20 even
    // with DB switched on.
    QTest::addRow("DCI 20 mA ignores scaling") << "CURR"
                                               << "DC" << 0.02 << none << true << "DB"
                                               << "C"
                                               << "mA" << QVariant(20.0) << "20";
    QTest::addRow("2-wire 2 kOhm") << "RES"
                                   << "" << 2000.0 << none << false << none << "C"
                                   << QString::fromUtf8("kΩ") << QVariant(2.0) << "2";
    QTest::addRow("4-wire 200 Ohm") << "FRES"
                                    << "" << 200.0 << none << false << none << "C"
                                    << QString::fromUtf8("Ω") << QVariant(200.0) << "200";
    // Resistance picks its prefix from the range: 200 stays in Ω, 2000 becomes 2 kΩ and 1e8
    // becomes 100 MΩ.
    QTest::addRow("2-wire 100 MOhm") << "RES"
                                     << "" << 1e8 << none << false << none << "C"
                                     << QString::fromUtf8("MΩ") << QVariant(100.0) << "100";
    // The catalogue entry has a range of 2000, which still decides the kΩ unit, but the range cell
    // stays invalid in Live and empty in All.
    QTest::addRow("continuity: no range")
        << "CONT"
        << "" << 2000.0 << none << false << none << "C" << QString::fromUtf8("kΩ") << empty << "";
    QTest::addRow("diode: no range") << "DIOD"
                                     << "" << 2.0 << none << false << none << "C"
                                     << "V" << empty << "";
    QTest::addRow("capacitance 2 nF") << "CAP"
                                      << "" << 2e-9 << none << false << none << "C"
                                      << "nF" << QVariant(2.0) << "2";
    // The degree unit is the single character U+2103, not a degree sign followed by C. The
    // catalogue range of 10 serves only to find the entry and is not shown.
    QTest::addRow("RTD in C") << "TEMP"
                              << "RTD" << 10.0 << none << false << none << "C"
                              << QString(QChar(0x2103)) << empty << "";
    QTest::addRow("thermocouple in F")
        << "TC"
        << "" << 100.0 << none << false << none << "F" << QString(QChar(0x2109)) << empty << "";
    QTest::addRow("thermistor in K") << "TEMP"
                                     << "THER" << 10.0 << none << false << none << "K"
                                     << "K" << empty << "";
    // C and F have signs of their own; an unexpected letter falls through to K, and so does the
    // empty one in the next row.
    QTest::addRow("unknown letter gives K") << "TEMP"
                                            << "FTH" << 10.0 << none << false << none << "X"
                                            << "K" << empty << "";
    QTest::addRow("no letter yet gives K") << "TC"
                                           << "" << 100.0 << none << false << none << ""
                                           << "K" << empty << "";
    // For frequency and period the range is the input voltage, not a span of the measured value.
    // It is therefore a string with its own unit, "750V", next to a Unit column that says kHz.
    QTest::addRow("frequency on 750 V") << "FREQ"
                                        << "" << 750.0 << "kHz" << false << none << "C"
                                        << "kHz" << QVariant("750V") << "750V";
    QTest::addRow("frequency on 200 mV") << "FREQ"
                                         << "" << 0.2 << "Hz" << false << none << "C"
                                         << "Hz" << QVariant("200mV") << "200mV";
    // Scaling is on here, yet the unit that came with the reading wins: ms, not dB.
    QTest::addRow("period on 2 V") << "PER"
                                   << "" << 2.0 << "ms" << true << "DB"
                                   << "C"
                                   << "ms" << QVariant("2V") << "2V";
}

// Runs one reading down both paths, through a set into the Live model and through an AllRecord
// into the All model, and expects the same cells except for the type of the range.
void TstRecordModels::cellRules()
{
    QFETCH(QString, scpi);
    QFETCH(QString, sub);
    QFETCH(double, range);
    QFETCH(QString, readingUnit);
    QFETCH(bool, mathOn);
    QFETCH(QString, mathFunction);
    QFETCH(QString, tempUnit);
    QFETCH(QString, unit);
    QFETCH(QVariant, rangeCell);
    QFETCH(QString, rangeText);
    const FunInfo *fun = catalogue.find(scpi, sub, range);
    // Leaves the test when the catalogue has no such entry; the code below dereferences the
    // pointer.
    QVERIFY(fun);

    StateDriver driver;
    // A reading taken in K meets a driver set to F, so a model that asked the driver would show
    // the Fahrenheit sign and fail.
    driver.setTempUnit(tempUnit == "F" ? "C" : "F"); // switched since: must not matter
    auto reading = makeReading(fun, "+1.2345", readingUnit, mathOn, mathFunction, tempUnit);

    // Declared before the model, so it is destroyed after it and the model never outlives the set
    // it shows.
    DisplayData set("s");
    set.append(*reading);
    DMMModel live(&driver);
    live.show(&set);
    const auto cell = [&](const QAbstractItemModel &m, int column) {
        return m.data(m.index(0, column), Qt::DisplayRole);
    };
    QCOMPARE(cell(live, 0), QVariant(1));
    QCOMPARE(cell(live, 1), QVariant("26-03-01 14:05:09.250"));
    QCOMPARE(cell(live, 2), QVariant(fun->displayName));
    QCOMPARE(cell(live, 3), QVariant("+1.2345"));
    QCOMPARE(cell(live, 4), QVariant(unit));
    // unitText() takes the reading itself, without a row, and has to agree with the Unit cell.
    QCOMPARE(live.unitText(reading.get()), unit);
    QCOMPARE(cell(live, 5), rangeCell);

    // The All record with the same scaling in force when it is built.
    DMMModelAll all;
    // This append() overload is given a heap record that the test does not delete; the other tests
    // mostly use the overloads that take a record by value or a reading with a driver.
    all.append(new AllRecord(AllRecord::fromReading(*reading, tempUnit, mathOn, mathFunction)));
    const AllRecord &rec = all.record(0);
    QCOMPARE(rec.time, stamp);
    QCOMPARE(rec.function, fun->displayName);
    QCOMPARE(rec.value, QString("+1.2345"));
    QCOMPARE(rec.unit, unit);
    QCOMPARE(rec.range, rangeText);
    QCOMPARE(cell(all, 0), QVariant(1));
    QCOMPARE(cell(all, 1), QVariant("26-03-01 14:05:09.250"));
    QCOMPARE(cell(all, 2), QVariant(fun->displayName));
    QCOMPARE(cell(all, 3), QVariant("+1.2345"));
    QCOMPARE(cell(all, 4), QVariant(unit));
    QCOMPARE(cell(all, 5), QVariant(rangeText));
    live.clear();
}

// A reading under meter math is not what the input measured: its rows say dB/dBm in the Unit
// column and mark a relative reading in the Function column.
void TstRecordModels::relativeAndDecibelRowsSaySo()
{
    StateDriver driver;
    const FunInfo *dcv = catalogue.find("VOLT", "DC", 0.2);
    auto rel = makeReading(dcv, "+001.500");
    // Has to be set before the append below, because the set keeps its own data and would not see
    // a later change.
    rel->relative = true;
    auto dbm = makeReading(dcv, "+012.500", QString(), true, "DBM");
    DisplayData set("s");
    DMMModel live(&driver);
    live.show(&set);
    set.append(*rel);
    set.append(*dbm);
    // One call covers both readings appended since the set was shown empty.
    live.grow();
    DMMModelAll all;
    // Scaling is passed to match each reading: off for the relative one, DBM for the other. The
    // temperature letter may stay empty, as volts do not use it.
    all.append(AllRecord::fromReading(*rel, QString(), false, QString()));
    all.append(AllRecord::fromReading(*dbm, QString(), true, "DBM"));
    // The casts give both list elements one common type; without them the braced list would hold
    // two unrelated pointer types and not compile.
    for (const QAbstractItemModel *m :
         {static_cast<QAbstractItemModel *>(&live), static_cast<QAbstractItemModel *>(&all)}) {
        QCOMPARE(m->index(0, 2).data().toString(), QString("DCV REL"));
        QCOMPARE(m->index(0, 4).data().toString(), QString("mV"));
        QCOMPARE(m->index(1, 2).data().toString(), QString("DCV"));
        QCOMPARE(m->index(1, 4).data().toString(), QString("dBm"));
    }
    live.clear();
}

// Here the driver decides the decibel unit of an All record, not the reading. The voltage reading
// has mathOn false and still becomes dB, because the driver has scaling on when the record is
// built.
void TstRecordModels::allRecordTakesScalingFromTheDriver()
{
    StateDriver driver;
    driver.setTempUnit("F");
    driver.setScale(true, "db");
    const FunInfo *dcv = catalogue.find("VOLT", "DC", 2);
    const FunInfo *tc = catalogue.find("TC", "", 100);
    auto volt = makeReading(dcv, "-10.000");
    auto temp = makeReading(tc, "+21.5", QString(), false, QString(), "F");
    QCOMPARE(AllRecord::fromReading(*volt, driver).unit, QString("dB"));
    QCOMPARE(AllRecord::fromReading(*temp, driver).unit, QString(QChar(0x2109)));
    // The same reading gives V once scaling is off, though the function name is still set: the
    // flag is tested, and it is read anew on each call.
    driver.setScale(false, "DB");
    QCOMPARE(AllRecord::fromReading(*volt, driver).unit, QString("V"));
}

// Readings taken in Celsius stay in Celsius after the user switches to Fahrenheit: in the Live
// table (and so in the data-set export, which reads a Live model over the set) and in the All
// table.
void TstRecordModels::temperatureReadingsKeepTheUnitTheyWereTakenIn()
{
    const FunInfo *tc = catalogue.find("TC", "", 100);
    StateDriver driver;
    driver.setTempUnit("C");
    // The letter is copied from the driver at the moment of the reading; this copy is what must
    // survive the switch to F further down.
    auto before = makeReading(tc, "+023.50", QString(), false, QString(), driver.tempUnit());
    DisplayData set("s");
    DMMModel live(&driver);
    live.show(&set);
    DMMModelAll all;
    set.append(*before);
    live.grow();
    all.append(AllRecord::fromReading(*before, driver));

    driver.setTempUnit("F");
    auto after = makeReading(tc, "+074.30", QString(), false, QString(), driver.tempUnit());
    set.append(*after);
    live.grow();
    // This overload builds the record from the reading and the driver by itself; row 1 must come
    // out like a record made with fromReading().
    all.append(*after, driver);
    // An All record built late from the earlier reading still says Celsius.
    all.append(AllRecord::fromReading(*before, driver));

    const QString celsius(QChar(0x2103));
    const QString fahrenheit(QChar(0x2109));
    QCOMPARE(live.data(live.index(0, 4)), QVariant(celsius));
    QCOMPARE(live.data(live.index(1, 4)), QVariant(fahrenheit));
    QCOMPARE(all.data(all.index(0, 4)), QVariant(celsius));
    QCOMPARE(all.data(all.index(1, 4)), QVariant(fahrenheit));
    QCOMPARE(all.data(all.index(2, 4)), QVariant(celsius));
    live.clear();
}

void TstRecordModels::headers()
{
    StateDriver driver;
    DMMModel live(&driver);
    DMMModelAll all;
    // These are the untranslated texts, valid only while no translation is installed. QtTest runs
    // the slots in order of declaration, and the one that installs a translation is declared last.
    const QStringList texts{"NO.", "Time", "Function", "Value", "Unit", "Range"};
    for (QAbstractItemModel *m :
         {static_cast<QAbstractItemModel *>(&live), static_cast<QAbstractItemModel *>(&all)}) {
        QCOMPARE(m->columnCount(), 6);
        for (int s = 0; s < 6; ++s)
            QCOMPARE(m->headerData(s, Qt::Horizontal, Qt::DisplayRole), QVariant(texts[s]));
        // Sections just past either end, the vertical header and other roles must give an invalid
        // QVariant, not an empty string.
        QVERIFY(!m->headerData(6, Qt::Horizontal, Qt::DisplayRole).isValid());
        QVERIFY(!m->headerData(-1, Qt::Horizontal, Qt::DisplayRole).isValid());
        QVERIFY(!m->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
        QVERIFY(!m->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    }
}

void TstRecordModels::rolesAndGuards()
{
    StateDriver driver;
    auto reading = makeReading(catalogue.find("VOLT", "DC", 2), "+1.0");
    DisplayData set("s");
    set.append(*reading);
    DMMModel live(&driver);
    live.show(&set);
    DMMModelAll all;
    all.append(AllRecord::fromReading(*reading, driver));
    for (QAbstractItemModel *m :
         {static_cast<QAbstractItemModel *>(&live), static_cast<QAbstractItemModel *>(&all)}) {
        for (int c = 0; c < 6; ++c) {
            const QModelIndex i = m->index(0, c);
            // 0x84 is Qt::AlignCenter, that is AlignHCenter (0x04) combined with AlignVCenter
            // (0x80).
            QCOMPARE(m->data(i, Qt::TextAlignmentRole).toInt(), 0x84);
            QVERIFY(!m->data(i, Qt::ToolTipRole).isValid());
            // Cells answer no edit role and carry no editable flag, so a view cannot open an
            // editor on a recorded value.
            QVERIFY(!m->data(i, Qt::EditRole).isValid());
            QVERIFY(!m->data(i, Qt::DecorationRole).isValid());
            QVERIFY(!(m->flags(i) & Qt::ItemIsEditable));
        }
        // Three ways to miss the single row: no index, row 1 and column 6. Each has to return an
        // invalid QVariant without reading past the data.
        QVERIFY(!m->data(QModelIndex(), Qt::DisplayRole).isValid());
        QVERIFY(!m->data(m->index(1, 0), Qt::DisplayRole).isValid());
        QVERIFY(!m->data(m->index(0, 6), Qt::DisplayRole).isValid());
    }
    live.clear();
}

// Follows one Live model through showing, growing, clearing and changing sets, counting the
// signals at each step. The counts add up over the whole function, so a step put in between shifts
// the later expectations.
void TstRecordModels::liveModelAppendAndClear()
{
    StateDriver driver;
    DMMModel live(&driver);
    // Attached before the first show(), so it checks the model's consistency on every later change
    // and reports a breach as a test failure.
    QAbstractItemModelTester tester(&live, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&live, &QAbstractItemModel::rowsInserted);
    QSignalSpy aboutToRemove(&live, &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy removed(&live, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&live, &QAbstractItemModel::modelReset);
    const FunInfo *dcv = catalogue.find("VOLT", "DC", 2);
    DisplayData set("DCV_V");
    live.show(&set);
    QCOMPARE(reset.size(), 1);
    for (int i = 0; i < 3; ++i) {
        // The reading is a temporary that dies at the end of this statement, so the set must have
        // taken what it needs. The texts run from +0.000 to +2.000.
        set.append(*makeReading(dcv, QString("+%1.000").arg(i)));
        live.grow();
        QCOMPARE(inserted.size(), i + 1);
        // The signal carries parent, first and last. The parent is invalid because the table is
        // flat, and first and last are both i for a single new row.
        QCOMPARE(inserted.last().at(0).toModelIndex(), QModelIndex());
        QCOMPARE(inserted.last().at(1).toInt(), i);
        QCOMPARE(inserted.last().at(2).toInt(), i);
    }
    live.grow(); // nothing new: nothing announced
    QCOMPARE(inserted.size(), 3);
    // Readings that arrived together are announced as one insertion of exactly the new rows.
    set.append(*makeReading(dcv, "+3.000"));
    set.append(*makeReading(dcv, "+4.000"));
    live.grow();
    // Rows 0 to 2 were known, so the two new readings come as one signal with first 3 and last 4.
    QCOMPARE(inserted.size(), 4);
    QCOMPARE(inserted.last().at(1).toInt(), 3);
    QCOMPARE(inserted.last().at(2).toInt(), 4);
    QCOMPARE(live.rowCount(), 5);
    // The number column is the row plus 1, so row 2 shows 3.
    QCOMPARE(live.data(live.index(2, 0)), QVariant(3));
    QCOMPARE(live.data(live.index(1, 3)), QVariant("+1.000"));

    live.clear();
    // Clearing announces a removal of rows 0 to 4 and not a reset; the reset count below goes only
    // from 1 to 2, and that step is the next show().
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.last().at(1).toInt(), 0);
    QCOMPARE(removed.last().at(2).toInt(), 4);
    QCOMPARE(live.rowCount(), 0);
    QCOMPARE(set.text(0), QString("+0.000")); // the set keeps its readings

    live.clear(); // empty: no signal
    QCOMPARE(aboutToRemove.size(), 1);
    QCOMPARE(removed.size(), 1);

    // Another set is shown by one reset, numbered from 1.
    DisplayData other("DCV_mV");
    other.append(*makeReading(catalogue.find("VOLT", "DC", 0.2), "+002.000"));
    live.show(&other);
    QCOMPARE(reset.size(), 2);
    QCOMPARE(live.rowCount(), 1);
    QCOMPARE(live.data(live.index(0, 0)), QVariant(1));
    QCOMPARE(live.data(live.index(0, 3)), QVariant("+002.000"));
    QCOMPARE(live.data(live.index(0, 4)), QVariant("mV"));
    // Clearing only emptied the view: showing the first set again brings back its five readings.
    live.show(&set);
    QCOMPARE(live.rowCount(), 5);
    QCOMPARE(live.data(live.index(4, 3)), QVariant("+4.000"));
    // Null is accepted and empties the table. It also lets go of the sets, which were declared
    // after the model and are destroyed before it.
    live.show(nullptr);
    QCOMPARE(live.rowCount(), 0);
}

void TstRecordModels::allModelAppendClearAllAndOwnership()
{
    StateDriver driver;
    auto all = std::make_unique<DMMModelAll>();
    // Declared after the model, as are the spies, so they are gone before the model is destroyed.
    QAbstractItemModelTester tester(all.get(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(all.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(all.get(), &QAbstractItemModel::rowsRemoved);
    all->clearAll(); // empty: nothing emitted
    QCOMPARE(removed.size(), 0);

    const FunInfo *dcv = catalogue.find("VOLT", "DC", 2);
    const FunInfo *freq = catalogue.find("FREQ", "", 750);
    for (int i = 0; i < 4; ++i) {
        // The record outlives the reading it was built from.
        auto r = makeReading(i % 2 ? freq : dcv, QString("+%1.0").arg(i), "kHz");
        all->append(new AllRecord(AllRecord::fromReading(*r, driver)));
    }
    QCOMPARE(inserted.size(), 4);
    QCOMPARE(inserted.last().at(1).toInt(), 3);
    // Row 3 comes from an odd i and is therefore the frequency reading, with its range as "750V";
    // row 2 is a voltage reading.
    QCOMPARE(all->data(all->index(3, 2)), QVariant("Freq"));
    QCOMPARE(all->data(all->index(3, 5)), QVariant("750V"));
    QCOMPARE(all->data(all->index(2, 3)), QVariant("+2.0"));

    all->clearAll();
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.last().at(1).toInt(), 0);
    QCOMPARE(removed.last().at(2).toInt(), 3);
    QCOMPARE(all->rowCount(), 0);
    auto r = makeReading(dcv, "+9.0");
    all->append(AllRecord::fromReading(*r, driver));
    // Numbering starts again at 1 after clearAll(), as it follows the row and not a running count.
    QCOMPARE(all->data(all->index(0, 0)), QVariant(1));
}

void TstRecordModels::allRecordsOutliveTheirReadings()
{
    // The table keeps copies in columns of its own; its memory is measured by bench/soak.
    StateDriver driver;
    DMMModelAll all;
    const FunInfo *res = catalogue.find("RES", "", 2000);
    {
        // The inner block ends the life of both readings before the records are read.
        auto a = makeReading(res, "+1.0001");
        auto b = makeReading(res, "OPEN");
        all.append(*a, driver);
        all.append(*b, driver);
    }
    // The length is in milliseconds and is shown in seconds with one decimal, so 1500 gives "gap
    // 1.5 s" in the value; the function stays empty.
    all.append(AllRecord::gap(stamp, 1500));
    const AllRecord &first = all.record(0);
    QCOMPARE(first.value, QString("+1.0001"));
    // The sign is the Greek capital omega U+03A9. The separate ohm sign U+2126 looks the same but
    // would not compare equal.
    QCOMPARE(first.unit, QString("k") + QChar(0x03A9));
    QCOMPARE(first.range, QString("2"));
    QCOMPARE(first.function, QString("O2W"));
    QCOMPARE(first.time, stamp);
    QCOMPARE(all.record(1).value, QString("OPEN"));
    QCOMPARE(all.record(2).value, QString("gap 1.5 s"));
    QCOMPARE(all.record(2).function, QString());
    // isNull() is stricter than isEmpty(): it holds for a string that was never assigned, not for
    // one set to "".
    QVERIFY(all.record(3).value.isNull()); // past the end: an empty record
}

void TstRecordModels::headersAreTranslated()
{
    // Has to be created before the headers are read and stay alive until the loop ends.
    ChineseCatalogue cn;
    QVERIFY2(cn.isInstalled(), qPrintable(cn.error()));
    StateDriver driver;
    DMMModel live(&driver);
    DMMModelAll all;
    for (int s = 0; s < 6; ++s) {
        const QString en = QStringList{"NO.", "Time", "Function", "Value", "Unit", "Range"}[s];
        // Only a difference from the English text is required, so the wording of a translation can
        // change without touching this test. The message names the column that failed.
        QVERIFY2(live.headerData(s, Qt::Horizontal).toString() != en, qPrintable(en));
        QVERIFY2(all.headerData(s, Qt::Horizontal).toString() != en, qPrintable(en));
    }
}

// Models need no window, so the test runs on QCoreApplication. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstRecordModels)
#include "tst_recordmodels.moc"
