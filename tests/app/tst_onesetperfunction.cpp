#include "CsvReadBack.h"
#include "ExportWait.h"
#include "ParsedReading.h"
#include "WindowFixture.h"
#include "XlsxReadBack.h"

#include "AllRecord.h"
#include "ContinuousLog.h"
#include "DMMChart.h"
#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayData.h"
#include "DisplayDataManager.h"
#include "DmmData.h"
#include "FileOpener.h"
#include "FunInfo.h"
#include "LogEntry.h"
#include "LogReader.h"
#include "OptionDialog.h"
#include "ReadingParser.h"
#include "RecordExport.h"
#include "RecordFormat.h"
#include "RecordingRule.h"
#include "ValueAxis.h"

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// One reply of the meter on one range, and what the records show for it with the option on
// and off: the set it lands in, and its Value, Unit and Range cells.
struct Case
{
    const char *scpi;
    const char *sub;
    double range;
    const char *reply;
    bool relative;
    const char *setOn;
    const char *textOn;
    const char *unitOn;
    const char *rangeOn;
    const char *setOff;
    const char *textOff;
    const char *unitOff;
    const char *rangeOff;
};

// A signal that walks across the automatic ranges of DC voltage (with an overload), of
// resistance (into an open input), and readings the option leaves alone: a decibel reading,
// temperature, frequency. Relative readings keep their own set.
const Case cases[] = {
    {"VOLT", "DC", 0.2, "+1.23450000E-02", false, "DCV_V", "+0.012345", "V", "200mV", "DCV_mV",
     "+012.345", "mV", "200"},
    {"VOLT", "DC", 2, "+1.23456000E+00", false, "DCV_V", "+1.23456", "V", "2V", "DCV_V", "+1.23456",
     "V", "2"},
    {"VOLT", "DC", 0.2, "-1.00000000E-04", false, "DCV_V", "-0.000100", "V", "200mV", "DCV_mV",
     "-000.100", "mV", "200"},
    {"VOLT", "DC", 20, "+1.50000000E+01", false, "DCV_V", "+15.0000", "V", "20V", "DCV_V",
     "+15.0000", "V", "20"},
    {"VOLT", "DC", 2, "+9.90000000E+37", false, "DCV_V", "OL", "V", "2V", "DCV_V", "OL", "V", "2"},
    {"VOLT", "DC", 0.2, "+5.00000000E-03", true, "DCV_V_REL", "+0.005000", "V", "200mV",
     "DCV_mV_REL", "+005.000", "mV", "200"},
    {"RES", "", 2000, "+1.23456000E+03", false, "O2W_Ω", "+1234.56", "Ω", "2kΩ", "O2W_kO",
     "+1.23456", "kΩ", "2"},
    {"RES", "", 200, "+1.99000000E+02", false, "O2W_Ω", "+199.000", "Ω", "200Ω", "O2W_O",
     "+199.000", "Ω", "200"},
    {"RES", "", 2e6, "+1.50000000E+06", false, "O2W_Ω", "+1500000", "Ω", "2MΩ", "O2W_MO",
     "+1.50000", "MΩ", "2"},
    {"RES", "", 1e8, "+9.90000000E+37", false, "O2W_Ω", "OL", "Ω", "100MΩ", "O2W_MO", "OL", "MΩ",
     "100"},
    {"CURR", "DC", 0.0002, "+1.23450000E-04", false, "DCI_A", "+0.000123450", "A", "200uA",
     "DCI_uA", "+123.450", "uA", "200"},
    {"CAP", "", 2e-9, "+1.23400000E-09", false, "CAP_F", "+0.000000001234", "F", "2nF", "CAP_nF",
     "+1.234", "nF", "2"},
    {"TEMP", "RTD", 10, "+2.34500000E+01", false, "Temp RTD_", "+23.45", "℃", "", "Temp RTD_",
     "+23.45", "℃", ""},
    {"FREQ", "", 0.2, "+1.23450000E+03", false, "Freq_kHz", "+1.2345", "kHz", "200mV", "Freq_kHz",
     "+1.2345", "kHz", "200mV"},
};

// The decibel reading goes into one set on every range already; the option leaves it so.
const Case decibel = {"VOLT", "DC", 2,         "+1.23400000E+01", false, "DCV_dBm", "+12.34000",
                      "dBm",  "2",  "DCV_dBm", "+12.34000",       "dBm", "2"};

QString cell(const QAbstractItemModel &m, int row, int column)
{
    return m.data(m.index(row, column)).toString();
}

} // namespace

// "One data set per function": readings of every range of a function in one set, in the
// function's base unit, the same in the Live table, the chart, the All table, the exported
// workbook and the continuous log, which File > Open log reads back; off, all as before.
class TstOneSetPerFunction : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { FileOpener::replace({}); }
    void readingsAcrossRanges_data();
    void readingsAcrossRanges();
    void optionStoredOnlyWhenOn();
    void valueAxisKeptInOptionsFile_data();
    void valueAxisKeptInOptionsFile();

private:
    QTemporaryDir dir;
    QString options;
};

void TstOneSetPerFunction::init()
{
    options = dir.filePath(
        QStringLiteral("options-%1-%2.ini")
            .arg(QTest::currentTestFunction(), QString::fromLatin1(QTest::currentDataTag())
                                                   .replace(QLatin1Char(' '), QLatin1Char('-'))));
    QFile::remove(options);
}

void TstOneSetPerFunction::readingsAcrossRanges_data()
{
    QTest::addColumn<bool>("on");
    QTest::addRow("on") << true;
    QTest::addRow("off") << false;
}

void TstOneSetPerFunction::readingsAcrossRanges()
{
    QFETCH(bool, on);
    const QString log = dir.filePath(QStringLiteral("readings-%1.csv").arg(on));
    QFile::remove(log);
    QMap<QString, QVariant> keys{{"Infinite", true}, {"LogReadings", true}, {"LogFile", log}};
    if (on)
        keys.insert("OneSetPerFunction", true);
    writeOptions(options, keys);
    WindowFixture win(options);
    QVERIFY(win.w.readingLog->isOpen());

    const QList<FunInfo *> catalogue = win.w.driver->functions();
    QVector<Case> all(std::begin(cases), std::end(cases));
    all.append(decibel);
    QDateTime t(QDate(2026, 3, 1), QTime(14, 5, 0), Qt::OffsetFromUTC, 3600);
    // The LCD shows what the meter shows, whatever the option.
    QStringList lcd;
    for (const Case &c : qAsConst(all)) {
        FunInfo *fun = nullptr;
        QVERIFY(findFunInfo(catalogue, c.scpi, c.sub, c.range, fun, true, false));
        ReadingParser::UnitSteps steps;
        DmmData *d = parsedReading(c.reply, fun, steps);
        d->setTime(t = t.addSecs(1));
        d->relative = c.relative;
        d->tempUnit = QStringLiteral("C");
        if (&c == &all.last()) {
            d->mathOn = true;
            d->mathFunction = QStringLiteral("DBM");
        }
        const QString shown = d->text();
        win.w.slotDisplay(d);
        lcd << win.lcd();
        QCOMPARE(lcd.last(), shown);
    }

    // Each reading in its set, on its row, as the Live table shows it.
    QMap<QString, int> rowOf;
    QStringList sets;
    for (const DisplayData *set : win.w.dataManager->displayDataList())
        sets << set->name();
    QStringList expectedSets;
    for (const Case &c : qAsConst(all)) {
        const QString name = QString::fromUtf8(on ? c.setOn : c.setOff);
        if (!expectedSets.contains(name))
            expectedSets << name;
    }
    QCOMPARE(sets, expectedSets);
    int allRow = 0;
    QList<QStringList> setRows; // by set, in the order of the workbook's sheets
    for (int i = 0; i < sets.size(); ++i)
        setRows.append(QStringList());
    for (const Case &c : qAsConst(all)) {
        const QString name = QString::fromUtf8(on ? c.setOn : c.setOff);
        const QString text = QString::fromUtf8(on ? c.textOn : c.textOff);
        const QString unit = QString::fromUtf8(on ? c.unitOn : c.unitOff);
        const QString range = QString::fromUtf8(on ? c.rangeOn : c.rangeOff);
        const int row = rowOf[name]++;
        QVERIFY(win.w.dataManager->findDisplayData(name));
        const DMMModel &live = *win.w.liveModel;
        QCOMPARE(cell(live, row, RecordFormat::ValueColumn), text);
        QCOMPARE(cell(live, row, RecordFormat::UnitColumn), unit);
        QCOMPARE(cell(live, row, RecordFormat::RangeColumn), range);
        // The chart draws the set as one line in its unit.
        const auto series = win.w.chart->series(0);
        QCOMPARE(series->count(), live.rowCount());
        if (text != QLatin1String("OL")) {
            QCOMPARE(series->text(row), text + unit);
            QCOMPARE(series->value(row), text.toDouble());
        }
        // The All table lists the same texts (the decibel reading's unit there follows the
        // driver's scaling, which no meter switched on here).
        const DMMModelAll &allTable = *win.w.allModel;
        QCOMPARE(cell(allTable, allRow, RecordFormat::ValueColumn), text);
        if (&c != &all.last()) {
            QCOMPARE(cell(allTable, allRow, RecordFormat::UnitColumn), unit);
            QCOMPARE(cell(allTable, allRow, RecordFormat::RangeColumn), range);
        }
        ++allRow;
        // The workbook holds number texts as numbers.
        const auto asCell = [](const QString &t) {
            bool number = false;
            const double v = t.toDouble(&number);
            return number ? QString::number(v, 'g', 12) : t;
        };
        setRows[sets.indexOf(name)]
            << asCell(text) + QLatin1Char('|') + unit + QLatin1Char('|') + asCell(range);
    }
    // The values of one set are in one unit: a mV reading is a thousandth of a V one.
    if (on) {
        const DisplayData *dcv = win.w.dataManager->findDisplayData(QStringLiteral("DCV_V"));
        QVERIFY(dcv);
        QCOMPARE(dcv->at(0).value(), 0.012345);
        QCOMPARE(dcv->at(1).value(), 1.23456);
        QCOMPARE(dcv->at(3).value(), 15.0);
        const DisplayData *ohms = win.w.dataManager->findDisplayData(QStringLiteral("O2W_Ω"));
        QVERIFY(ohms);
        QCOMPARE(ohms->at(0).value(), 1234.56);
        QCOMPARE(ohms->at(2).value(), 1500000.0);
        // An overload is drawn at the full scale of its range, in the set's unit.
        win.w.dataManager->findDisplayData(QStringLiteral("O2W_Ω"));
        QCOMPARE(win.w.chart->series(0)->value(3), 1e8);
    }

    // The workbook: one sheet per set, named after it, with the same cells (openpyxl).
    const QString book = dir.filePath(QStringLiteral("sets-%1.xlsx").arg(on));
    RecordExport exporter(&win.w, win.w.driver, win.w.dataManager, win.w.allModel);
    exporter.askFileName = [book](QWidget *, const QString &) { return book; };
    exporter.inform = [](QWidget *, const QString &) {};
    FileOpener::replace([](const QString &) { return true; });
    QVERIFY(exporter.saveDataSets());
    QVERIFY(exportEnded(exporter));
    const XlsxReadBack x(book);
    QVERIFY2(x.ok(), qPrintable(x.error()));
    QCOMPARE(x.sheetNames(), sets);
    for (int s = 0; s < sets.size(); ++s) {
        QStringList got;
        for (int row = 2; row <= x.rows(s); ++row) {
            const auto text = [&](const char *column) {
                const QVariant v = x.value(s, QStringLiteral("%1%2").arg(column).arg(row));
                return v.type() == QVariant::Double ? QString::number(v.toDouble(), 'g', 12)
                                                    : v.toString();
            };
            got << text("D") + QLatin1Char('|') + text("E") + QLatin1Char('|') + text("F");
        }
        QCOMPARE(got, setRows.at(s));
    }

    // The continuous log holds the same texts, read by Python's csv module; File > Open log
    // turns every line back into the reading the tables showed.
    QString error;
    const QList<QStringList> lines = readCsv(log, &error);
    QVERIFY2(lines.size() == all.size() + 1, qPrintable(error));
    QVERIFY2(pythonAccepts(log, &error), qPrintable(error));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArray> raw = file.readAll().split('\n');
    LogReader reader(catalogue);
    for (int i = 0; i < all.size(); ++i) {
        const Case &c = all.at(i);
        const QString text = QString::fromUtf8(on ? c.textOn : c.textOff);
        const QString unit = QString::fromUtf8(on ? c.unitOn : c.unitOff);
        const QStringList &fields = lines.at(i + 1);
        QCOMPARE(fields.at(1), QStringLiteral("reading"));
        if (text != QLatin1String("OL")) {
            QCOMPARE(fields.at(3).toDouble(), text.toDouble());
        } else {
            // An overload is logged at the full scale of its range, in the line's unit.
            FunInfo *fun = nullptr;
            QVERIFY(findFunInfo(catalogue, c.scpi, c.sub, c.range, fun, true, false));
            QCOMPARE(fields.at(3).toDouble(), on ? fun->range : fun->scaledRange);
        }
        if (i != all.size() - 1)
            QCOMPARE(fields.at(4), unit);
        LogEntry entry;
        QCOMPARE(reader.parseLine(raw.at(i + 1), &entry), LogReader::Line::Entry);
        const std::unique_ptr<DmmData> back(LogReader::makeReading(entry));
        QCOMPARE(back->text(), text);
        const AllRecord record = LogReader::allRecord(entry, back->text());
        const AllRecord shown = win.w.allModel->record(i);
        QCOMPARE(record.function, shown.function);
        QCOMPARE(record.unit, shown.unit);
        QCOMPARE(record.range, shown.range);
        QCOMPARE(RecordingRule::dataSetKey(*back), QString::fromUtf8(on ? c.setOn : c.setOff));
    }
}

// The option is one key, written only while it is on: a file of a user who never turned it
// on is as it always was.
void TstOneSetPerFunction::optionStoredOnlyWhenOn()
{
    const auto keys = [this] {
        QSettings file(options, QSettings::IniFormat);
        file.beginGroup(QStringLiteral("Options"));
        return file.childKeys();
    };
    {
        WindowFixture win(options);
        win.w.close();
    }
    QCOMPARE(keys().size(), 13);
    QVERIFY(!keys().contains("OneSetPerFunction"));

    // Turned on in the Options dialog, as a user does.
    for (const bool check : {true, false}) {
        WindowFixture win(options);
        std::unique_ptr<ModalWatcher> tick(new ModalWatcher(
            [](QWidget *w) { return qobject_cast<OptionDialog *>(w) != nullptr; },
            [check](QWidget *w) {
                auto *dlg = static_cast<OptionDialog *>(w);
                auto *box = dlg->findChild<QCheckBox *>(QStringLiteral("cbOneSetPerFunction"));
                QCOMPARE(box->isChecked(), !check);
                box->setChecked(check);
                dlg->btnOk->click();
            }));
        win.action("actionOption")->trigger();
        win.w.close();
        QCOMPARE(keys().size(), check ? 14 : 13);
        QCOMPARE(keys().contains("OneSetPerFunction"), check);
    }
}

// The chart's value axis as the user left it comes back at the next start; the classic axis
// leaves no trace in the file.
void TstOneSetPerFunction::valueAxisKeptInOptionsFile_data()
{
    QTest::addColumn<QString>("mode"); // zero, fit, manual
    QTest::addColumn<bool>("log");
    QTest::addColumn<QStringList>("keys"); // of group Chart
    QTest::addRow("including zero") << "zero" << false << QStringList();
    QTest::addRow("fit") << "fit" << false << QStringList{"ValueAxis"};
    QTest::addRow("fit, log") << "fit" << true << QStringList{"Logarithmic", "ValueAxis"};
    QTest::addRow("manual") << "manual" << false << QStringList{"Highest", "Lowest", "ValueAxis"};
    QTest::addRow("manual, log") << "manual" << true
                                 << QStringList{"Highest", "Logarithmic", "Lowest", "ValueAxis"};
}

void TstOneSetPerFunction::valueAxisKeptInOptionsFile()
{
    QFETCH(QString, mode);
    QFETCH(bool, log);
    QFETCH(QStringList, keys);
    {
        WindowFixture win(options);
        if (mode == "fit")
            win.w.chart->fit();
        else if (mode == "manual")
            win.w.chart->setValueRange(4.7e6, 0.125);
        if (log)
            QVERIFY(win.w.chart->setLogarithmic(true));
        win.w.close();
    }
    QSettings file(options, QSettings::IniFormat);
    QCOMPARE(file.childGroups().contains("Chart"), !keys.isEmpty());
    file.beginGroup("Chart");
    QCOMPARE(file.childKeys(), keys);
    file.endGroup();
    file.beginGroup("Options");
    QCOMPARE(file.childKeys().size(), 13);
    file.endGroup();

    WindowFixture win(options);
    const ValueAxis &axis = win.w.chart->getValueAxis();
    const ValueAxis::Mode expected = mode == "fit"      ? ValueAxis::Mode::FitData
                                     : mode == "manual" ? ValueAxis::Mode::Manual
                                                        : ValueAxis::Mode::IncludeZero;
    QCOMPARE(int(axis.mode), int(expected));
    QCOMPARE(axis.logarithmic, log);
    if (mode == "manual") {
        QCOMPARE(axis.manualMin, 0.125);
        QCOMPARE(axis.manualMax, 4.7e6);
    }
}

QTEST_MAIN(TstOneSetPerFunction)
#include "tst_onesetperfunction.moc"
