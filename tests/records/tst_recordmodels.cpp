#include "AllRecord.h"
#include "ChineseCatalogue.h"
#include "DMMModel.h"
#include "DMMModelAll.h"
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
    void setTempUnit(const QString &u) { state.tempUnit = u; }
    void setScale(bool on, const QString &function)
    {
        state.scaleState = on;
        state.scaleFunction = function;
    }
};

const QDateTime stamp(QDate(2026, 3, 1), QTime(14, 5, 9, 250));

struct Catalogue
{
    QList<FunInfo *> list = buildFunctionCatalogue();
    ~Catalogue() { qDeleteAll(list); }
    const FunInfo *find(const QString &name, const QString &sub, double range) const
    {
        for (const FunInfo *f : list)
            if (f->scpiName == name && f->scpiSub == sub && qFuzzyCompare(f->range, range))
                return f;
        return nullptr;
    }
};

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
    void allRecordsShareTheirTexts();
    void headersAreTranslated();

private:
    Catalogue catalogue;
};

void TstRecordModels::cellRules_data()
{
    QTest::addColumn<QString>("scpi");
    QTest::addColumn<QString>("sub");
    QTest::addColumn<double>("range");
    QTest::addColumn<QString>("readingUnit");
    QTest::addColumn<bool>("mathOn");
    QTest::addColumn<QString>("mathFunction");
    QTest::addColumn<QString>("tempUnit"); // in force when the reading was taken
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QVariant>("rangeCell");
    QTest::addColumn<QString>("rangeText");
    const QString none;
    const QVariant empty;
    QTest::addRow("DCV 200 mV") << "VOLT"
                                << "DC" << 0.2 << none << false << none << "C"
                                << "mV" << QVariant(200.0) << "200";
    QTest::addRow("DCV 2 V") << "VOLT"
                             << "DC" << 2.0 << none << false << none << "C"
                             << "V" << QVariant(2.0) << "2";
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
    QTest::addRow("DCV scaling off") << "VOLT"
                                     << "DC" << 2.0 << none << false << "DB"
                                     << "C"
                                     << "V" << QVariant(2.0) << "2";
    QTest::addRow("ACV 750 V dBm") << "VOLT"
                                   << "AC" << 750.0 << none << true << "DBM"
                                   << "C"
                                   << "dBm" << QVariant(750.0) << "750";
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
    QTest::addRow("2-wire 100 MOhm") << "RES"
                                     << "" << 1e8 << none << false << none << "C"
                                     << QString::fromUtf8("MΩ") << QVariant(100.0) << "100";
    QTest::addRow("continuity: no range")
        << "CONT"
        << "" << 2000.0 << none << false << none << "C" << QString::fromUtf8("kΩ") << empty << "";
    QTest::addRow("diode: no range") << "DIOD"
                                     << "" << 2.0 << none << false << none << "C"
                                     << "V" << empty << "";
    QTest::addRow("capacitance 2 nF") << "CAP"
                                      << "" << 2e-9 << none << false << none << "C"
                                      << "nF" << QVariant(2.0) << "2";
    QTest::addRow("RTD in C") << "TEMP"
                              << "RTD" << 10.0 << none << false << none << "C"
                              << QString(QChar(0x2103)) << empty << "";
    QTest::addRow("thermocouple in F")
        << "TC"
        << "" << 100.0 << none << false << none << "F" << QString(QChar(0x2109)) << empty << "";
    QTest::addRow("thermistor in K") << "TEMP"
                                     << "THER" << 10.0 << none << false << none << "K"
                                     << "K" << empty << "";
    QTest::addRow("unknown letter gives K") << "TEMP"
                                            << "FTH" << 10.0 << none << false << none << "X"
                                            << "K" << empty << "";
    QTest::addRow("no letter yet gives K") << "TC"
                                           << "" << 100.0 << none << false << none << ""
                                           << "K" << empty << "";
    QTest::addRow("frequency on 750 V") << "FREQ"
                                        << "" << 750.0 << "kHz" << false << none << "C"
                                        << "kHz" << QVariant("750V") << "750V";
    QTest::addRow("frequency on 200 mV") << "FREQ"
                                         << "" << 0.2 << "Hz" << false << none << "C"
                                         << "Hz" << QVariant("200mV") << "200mV";
    QTest::addRow("period on 2 V") << "PER"
                                   << "" << 2.0 << "ms" << true << "DB"
                                   << "C"
                                   << "ms" << QVariant("2V") << "2V";
}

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
    QVERIFY(fun);

    StateDriver driver;
    driver.setTempUnit(tempUnit == "F" ? "C" : "F"); // switched since: must not matter
    auto reading = makeReading(fun, "+1.2345", readingUnit, mathOn, mathFunction, tempUnit);

    DMMModel live(&driver);
    live.append(reading.get());
    const auto cell = [&](const QAbstractItemModel &m, int column) {
        return m.data(m.index(0, column), Qt::DisplayRole);
    };
    QCOMPARE(cell(live, 0), QVariant(1));
    QCOMPARE(cell(live, 1), QVariant("26-03-01 14:05:09.250"));
    QCOMPARE(cell(live, 2), QVariant(fun->displayName));
    QCOMPARE(cell(live, 3), QVariant("+1.2345"));
    QCOMPARE(cell(live, 4), QVariant(unit));
    QCOMPARE(live.unitText(reading.get()), unit);
    QCOMPARE(cell(live, 5), rangeCell);

    // The All record with the same scaling in force when it is built.
    DMMModelAll all;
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
    rel->relative = true;
    auto dbm = makeReading(dcv, "+012.500", QString(), true, "DBM");
    DMMModel live(&driver);
    live.append(rel.get());
    live.append(dbm.get());
    DMMModelAll all;
    all.append(AllRecord::fromReading(*rel, QString(), false, QString()));
    all.append(AllRecord::fromReading(*dbm, QString(), true, "DBM"));
    for (const QAbstractItemModel *m :
         {static_cast<QAbstractItemModel *>(&live), static_cast<QAbstractItemModel *>(&all)}) {
        QCOMPARE(m->index(0, 2).data().toString(), QString("DCV REL"));
        QCOMPARE(m->index(0, 4).data().toString(), QString("mV"));
        QCOMPARE(m->index(1, 2).data().toString(), QString("DCV"));
        QCOMPARE(m->index(1, 4).data().toString(), QString("dBm"));
    }
    live.clear();
}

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
    auto before = makeReading(tc, "+023.50", QString(), false, QString(), driver.tempUnit());
    DMMModel live(&driver);
    DMMModelAll all;
    live.append(before.get());
    all.append(AllRecord::fromReading(*before, driver));

    driver.setTempUnit("F");
    auto after = makeReading(tc, "+074.30", QString(), false, QString(), driver.tempUnit());
    live.append(after.get());
    all.append(AllRecord::fromReading(*after, driver));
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
    const QStringList texts{"NO.", "Time", "Function", "Value", "Unit", "Range"};
    for (QAbstractItemModel *m :
         {static_cast<QAbstractItemModel *>(&live), static_cast<QAbstractItemModel *>(&all)}) {
        QCOMPARE(m->columnCount(), 6);
        for (int s = 0; s < 6; ++s)
            QCOMPARE(m->headerData(s, Qt::Horizontal, Qt::DisplayRole), QVariant(texts[s]));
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
    DMMModel live(&driver);
    DMMModelAll all;
    live.append(reading.get());
    all.append(AllRecord::fromReading(*reading, driver));
    for (QAbstractItemModel *m :
         {static_cast<QAbstractItemModel *>(&live), static_cast<QAbstractItemModel *>(&all)}) {
        for (int c = 0; c < 6; ++c) {
            const QModelIndex i = m->index(0, c);
            QCOMPARE(m->data(i, Qt::TextAlignmentRole).toInt(), 0x84);
            QVERIFY(!m->data(i, Qt::ToolTipRole).isValid());
            QVERIFY(!m->data(i, Qt::EditRole).isValid());
            QVERIFY(!m->data(i, Qt::DecorationRole).isValid());
            QVERIFY(!(m->flags(i) & Qt::ItemIsEditable));
        }
        QVERIFY(!m->data(QModelIndex(), Qt::DisplayRole).isValid());
        QVERIFY(!m->data(m->index(1, 0), Qt::DisplayRole).isValid());
        QVERIFY(!m->data(m->index(0, 6), Qt::DisplayRole).isValid());
    }
    live.clear();
}

void TstRecordModels::liveModelAppendAndClear()
{
    StateDriver driver;
    DMMModel live(&driver);
    QAbstractItemModelTester tester(&live, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&live, &QAbstractItemModel::rowsInserted);
    QSignalSpy aboutToRemove(&live, &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy removed(&live, &QAbstractItemModel::rowsRemoved);
    const FunInfo *dcv = catalogue.find("VOLT", "DC", 2);
    std::vector<std::unique_ptr<DmmData>> readings;
    for (int i = 0; i < 3; ++i) {
        readings.push_back(makeReading(dcv, QString("+%1.000").arg(i)));
        live.append(readings.back().get());
        QCOMPARE(inserted.size(), i + 1);
        QCOMPARE(inserted.last().at(0).toModelIndex(), QModelIndex());
        QCOMPARE(inserted.last().at(1).toInt(), i);
        QCOMPARE(inserted.last().at(2).toInt(), i);
    }
    QCOMPARE(live.rowCount(), 3);
    QCOMPARE(live.data(live.index(2, 0)), QVariant(3));
    QCOMPARE(live.reading(1), readings[1].get());

    live.clear();
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.last().at(1).toInt(), 0);
    QCOMPARE(removed.last().at(2).toInt(), 2);
    QCOMPARE(live.rowCount(), 0);
    QCOMPARE(readings[0]->text(), QString("+0.000")); // not destroyed by the model

    live.clear(); // empty: no signal
    QCOMPARE(aboutToRemove.size(), 1);
    QCOMPARE(removed.size(), 1);

    // Numbering restarts at 1 once the table is refilled.
    live.append(readings[2].get());
    QCOMPARE(live.data(live.index(0, 0)), QVariant(1));
    QCOMPARE(live.data(live.index(0, 3)), QVariant("+2.000"));
    live.clear();
}

void TstRecordModels::allModelAppendClearAllAndOwnership()
{
    StateDriver driver;
    auto all = std::make_unique<DMMModelAll>();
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
    QCOMPARE(all->data(all->index(0, 0)), QVariant(1));
}

void TstRecordModels::allRecordsShareTheirTexts()
{
    // A million rows must stay small: records do not copy the reading's text, and the few
    // distinct function, range and unit texts are held once.
    StateDriver driver;
    DMMModelAll all;
    const FunInfo *res = catalogue.find("RES", "", 2000);
    auto a = makeReading(res, "+1.0001");
    auto b = makeReading(res, "+1.0002");
    all.append(AllRecord::fromReading(*a, driver));
    all.append(AllRecord::fromReading(*b, driver));
    QCOMPARE(all.record(0).value.constData(), a->text().constData());
    QCOMPARE(all.record(0).unit.constData(), all.record(1).unit.constData());
    QCOMPARE(all.record(0).range.constData(), all.record(1).range.constData());
    QCOMPARE(all.record(0).function.constData(), all.record(1).function.constData());
}

void TstRecordModels::headersAreTranslated()
{
    ChineseCatalogue cn;
    QVERIFY2(cn.isInstalled(), qPrintable(cn.error()));
    StateDriver driver;
    DMMModel live(&driver);
    DMMModelAll all;
    for (int s = 0; s < 6; ++s) {
        const QString en = QStringList{"NO.", "Time", "Function", "Value", "Unit", "Range"}[s];
        QVERIFY2(live.headerData(s, Qt::Horizontal).toString() != en, qPrintable(en));
        QVERIFY2(all.headerData(s, Qt::Horizontal).toString() != en, qPrintable(en));
    }
}

QTEST_GUILESS_MAIN(TstRecordModels)
#include "tst_recordmodels.moc"
