/*
 * Sends a fixed series of readings through a ReadingRecorder and compares the resulting rows of
 * the Live and All tables with stored texts. Each entry sets the driver's scaling, hands over one
 * reading and moves a running clock on, so the time stamps depend on the order of the entries. The
 * recorder feeds both tables; the Live model follows the manager's signals and shows one set at a
 * time, while the All model collects the rows in order of arrival. At the end each set is made
 * active in turn and read back through the Live model.
 */
#include "AllRecord.h"
#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayDataManager.h"
#include "DmmData.h"
#include "FunInfo.h"
#include "ReadingRecorder.h"
#include "Zerlin.h"

#include <QtTest>

namespace {
// The driver with its state cache set directly, as the decoder would after the meter's
// replies.
class StateDriver : public Zerlin
{
public:
    // Called before each reading is recorded, since the All row takes its decibel unit from this
    // state and not from the reading.
    void setScale(bool on, const QString &function)
    {
        state.scaleState = on;
        state.scaleFunction = function;
    }
};

// One reading as the parser hands it over, and the driver's decibel scaling when it arrives.
// A `gapMs` above 0 puts a gap row of that length into the All table before it.
struct Entry
{
    // These first three fields together select the catalogue entry; the range is compared with a
    // relative tolerance.
    const char *scpi;
    const char *sub;
    double range;
    // Used as raw bytes, as the shown text and, where it parses, as the value. Tables must show it
    // unchanged, spaces and trailing letters included.
    const char *text;
    const char *unit;
    // C and F give their degree signs; K and an empty letter both end up as K in the tables.
    const char *tempUnit;
    // The reading's own scaling, which decides its Live set and unit.
    bool mathOn;
    const char *mathFunction;
    bool relative;
    bool overload;
    bool inputOverload;
    // The driver's scaling, which decides the unit in the All table. In the sixth entry it is off
    // while mathOn is true, so +001.00 stands as dBm in Live and as V in All.
    bool driverScale;
    const char *driverScaleFunction;
    // Also moves the clock on, so the gap row and the reading after it carry the same time.
    qint64 gapMs;
};

// The values are matched to the fields of Entry by position, and both expected tables depend on
// the order here: a new entry in the middle shifts the time of every later row and the numbers in
// the All table.
const Entry entries[] = {
    {"VOLT", "DC", 0.2, "+012.345", "", "C", false, "", false, false, false, false, "", 0},
    {"VOLT", "DC", 2, "-1.23456", "", "C", false, "", false, false, false, false, "", 0},
    {"VOLT", "DC", 2, "OL", "", "C", false, "", false, true, false, false, "", 0},
    {"VOLT", "DC", 2, "+012.34", "", "C", true, "DBM", false, false, false, true, "DBM", 0},
    {"VOLT", "DC", 2, "-003.21", "", "C", true, "db", false, false, false, true, "db", 0},
    // Scaling switched off between the reading and its All row: each table keeps its rule.
    {"VOLT", "DC", 2, "+001.00", "", "C", true, "DBM", false, false, false, false, "DBM", 0},
    {"VOLT", "DC", 0.2, "+001.500", "", "C", false, "", true, false, false, false, "", 0},
    {"VOLT", "AC", 750, "+230.12", "", "C", false, "", false, false, false, false, "", 12345},
    {"CURR", "DC", 0.0002, "+012.345", "", "C", false, "", false, false, false, false, "", 0},
    {"CURR", "AC", 10, "+1.2345", "", "C", false, "", false, false, false, false, "", 0},
    {"RES", "", 2000, "+1.23456", "", "C", false, "", false, false, false, false, "", 0},
    {"RES", "", 1e8, "OPEN", "", "C", false, "", false, true, false, false, "", 0},
    {"FRES", "", 200, "+123.456", "", "C", false, "", false, false, false, false, "", 0},
    {"CAP", "", 2e-9, "+1.234", "", "C", false, "", false, false, false, false, "", 0},
    {"TEMP", "RTD", 10, "+023.50", "", "C", false, "", false, false, false, false, "", 0},
    {"TEMP", "FTH", 10, "+074.30", "", "F", false, "", false, false, false, false, "", 0},
    {"TC", "", 100, "+296.65", "", "K", false, "", false, false, false, false, "", 0},
    {"TC", "", 100, "+021.5", "", "", false, "", false, false, false, false, "", 0},
    {"CONT", "", 2000, "+012.3", "", "C", false, "", false, false, false, false, "", 0},
    {"DIOD", "", 2, "+0.5432", "", "C", false, "", false, false, false, false, "", 0},
    {"FREQ", "", 750, "+1.23456", "kHz", "C", false, "", false, false, false, false, "", 0},
    {"FREQ", "", 0.2, "+99.9999", "Hz", "C", false, "", false, false, false, false, "", 0},
    {"PER", "", 0.2, "+12.3456", "ms", "C", false, "", false, false, false, false, "", 0},
    {"VOLT", "DC", 2, "OL", "V", "C", false, "", false, false, true, false, "", 0},
    // Back to a set that exists, after a long gap.
    {"VOLT", "DC", 0.2, "-000.001", "", "C", false, "", false, false, false, false, "", 3723456},
    {"VOLT", "DC", 0.2, " 1.2 E-3", "", "C", false, "", false, false, false, false, "", 0},
    // Texts longer than a number, or with letters of their own.
    {"VOLT", "DC", 0.2, "+1.2345678901234567", "", "C", false, "", false, false, false, false, "",
     0},
    {"VOLT", "DC", 0.2, "-1.0e-3 ovl", "", "C", false, "", false, false, false, false, "", 0},
    {"VOLT", "DC", 0.2, "", "", "C", false, "", false, false, false, false, "", 0},
};

// The texts as the tables showed them before their readings moved into column stores; the
// new store must show exactly these. Cells are "type(text)" where the cell is no string.
const char *const expectedLive[] = {
    "DCV_mV|int(1)|26-03-01 14:05:09.250|DCV|+012.345|mV|double(200)",
    "DCV_mV|int(2)|26-03-01 23:21:14.659|DCV|-000.001|mV|double(200)",
    "DCV_mV|int(3)|26-03-01 23:41:49.226|DCV| 1.2 E-3|mV|double(200)",
    "DCV_mV|int(4)|26-03-02 00:02:23.793|DCV|+1.2345678901234567|mV|double(200)",
    "DCV_mV|int(5)|26-03-02 00:22:58.360|DCV|-1.0e-3 ovl|mV|double(200)",
    "DCV_mV|int(6)|26-03-02 00:43:32.927|DCV||mV|double(200)",
    "DCV_V|int(1)|26-03-01 14:25:43.817|DCV|-1.23456|V|double(2)",
    "DCV_V|int(2)|26-03-01 14:46:18.384|DCV|OL|V|double(2)",
    "DCV_V|int(3)|26-03-01 21:58:36.636|DCV|OL|V|double(2)",
    "DCV_dBm|int(1)|26-03-01 15:06:52.951|DCV|+012.34|dBm|double(2)",
    "DCV_dBm|int(2)|26-03-01 15:48:02.085|DCV|+001.00|dBm|double(2)",
    "DCV_dB|int(1)|26-03-01 15:27:27.518|DCV|-003.21|dB|double(2)",
    "DCV_mV_REL|int(1)|26-03-01 16:08:36.652|DCV REL|+001.500|mV|double(200)",
    "ACV_V|int(1)|26-03-01 16:29:23.564|ACV|+230.12|V|double(750)",
    "DCI_uA|int(1)|26-03-01 16:49:58.131|DCI|+012.345|uA|double(200)",
    "ACI_A|int(1)|26-03-01 17:10:32.698|ACI|+1.2345|A|double(10)",
    "O2W_kO|int(1)|26-03-01 17:31:07.265|O2W|+1.23456|kΩ|double(2)",
    "O2W_MO|int(1)|26-03-01 17:51:41.832|O2W|OPEN|MΩ|double(100)",
    "O4W_O|int(1)|26-03-01 18:12:16.399|O4W|+123.456|Ω|double(200)",
    "CAP_nF|int(1)|26-03-01 18:32:50.966|CAP|+1.234|nF|double(2)",
    "Temp RTD_|int(1)|26-03-01 18:53:25.533|Temp RTD|+023.50|℃|<none>",
    "Temp FTH_|int(1)|26-03-01 19:14:00.100|Temp FTH|+074.30|℉|<none>",
    "Temp TC_|int(1)|26-03-01 19:34:34.667|Temp TC|+296.65|K|<none>",
    "Temp TC_|int(2)|26-03-01 19:55:09.234|Temp TC|+021.5|K|<none>",
    "Continuity_kO|int(1)|26-03-01 20:15:43.801|Continuity|+012.3|kΩ|<none>",
    "Diode_V|int(1)|26-03-01 20:36:18.368|Diode|+0.5432|V|<none>",
    "Freq_kHz|int(1)|26-03-01 20:56:52.935|Freq|+1.23456|kHz|750V",
    "Freq_Hz|int(1)|26-03-01 21:17:27.502|Freq|+99.9999|Hz|200mV",
    "Period_ms|int(1)|26-03-01 21:38:02.069|Period|+12.3456|ms|200mV",
};
// Rows stand in order of arrival, unlike the Live rows, which are grouped by set. The 29 readings,
// two gaps from the entries and one closing gap make 32 rows. Gap lengths are rounded to a tenth
// of a second: 12345 ms gives 12.3 and 999 ms gives 1.0.
const char *const expectedAll[] = {
    "int(1)|26-03-01 14:05:09.250|DCV|+012.345|mV|200",
    "int(2)|26-03-01 14:25:43.817|DCV|-1.23456|V|2",
    "int(3)|26-03-01 14:46:18.384|DCV|OL|V|2",
    "int(4)|26-03-01 15:06:52.951|DCV|+012.34|dBm|2",
    "int(5)|26-03-01 15:27:27.518|DCV|-003.21|dB|2",
    "int(6)|26-03-01 15:48:02.085|DCV|+001.00|V|2",
    "int(7)|26-03-01 16:08:36.652|DCV REL|+001.500|mV|200",
    "int(8)|26-03-01 16:29:23.564||gap 12.3 s||",
    "int(9)|26-03-01 16:29:23.564|ACV|+230.12|V|750",
    "int(10)|26-03-01 16:49:58.131|DCI|+012.345|uA|200",
    "int(11)|26-03-01 17:10:32.698|ACI|+1.2345|A|10",
    "int(12)|26-03-01 17:31:07.265|O2W|+1.23456|kΩ|2",
    "int(13)|26-03-01 17:51:41.832|O2W|OPEN|MΩ|100",
    "int(14)|26-03-01 18:12:16.399|O4W|+123.456|Ω|200",
    "int(15)|26-03-01 18:32:50.966|CAP|+1.234|nF|2",
    "int(16)|26-03-01 18:53:25.533|Temp RTD|+023.50|℃|",
    "int(17)|26-03-01 19:14:00.100|Temp FTH|+074.30|℉|",
    "int(18)|26-03-01 19:34:34.667|Temp TC|+296.65|K|",
    "int(19)|26-03-01 19:55:09.234|Temp TC|+021.5|K|",
    "int(20)|26-03-01 20:15:43.801|Continuity|+012.3|kΩ|",
    "int(21)|26-03-01 20:36:18.368|Diode|+0.5432|V|",
    "int(22)|26-03-01 20:56:52.935|Freq|+1.23456|kHz|750V",
    "int(23)|26-03-01 21:17:27.502|Freq|+99.9999|Hz|200mV",
    "int(24)|26-03-01 21:38:02.069|Period|+12.3456|ms|200mV",
    "int(25)|26-03-01 21:58:36.636|DCV|OL|V|2",
    "int(26)|26-03-01 23:21:14.659||gap 3723.5 s||",
    "int(27)|26-03-01 23:21:14.659|DCV|-000.001|mV|200",
    "int(28)|26-03-01 23:41:49.226|DCV| 1.2 E-3|mV|200",
    "int(29)|26-03-02 00:02:23.793|DCV|+1.2345678901234567|mV|200",
    "int(30)|26-03-02 00:22:58.360|DCV|-1.0e-3 ovl|mV|200",
    "int(31)|26-03-02 00:43:32.927|DCV||mV|200",
    "int(32)|27-12-31 23:59:59.999||gap 1.0 s||",
};

// Makes the type of a cell visible, so that a number turned into a string fails the comparison: a
// double of 200 reads "double(200)", a string stays bare.
QString cellText(const QVariant &v)
{
    // Keeps a missing value apart from an empty string, which would otherwise both read as
    // nothing.
    if (!v.isValid())
        return QStringLiteral("<none>");
    if (v.type() == QVariant::String)
        return v.toString();
    // Both arguments go into one arg() call, so a percent sign in the first could not be taken for
    // a place marker.
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(v.typeName()), v.toString());
}

// Joins the cells of one row with bars. Empty cells keep their bar, which is why a gap row ends in
// "||".
QString rowText(const QAbstractItemModel &m, int row)
{
    QStringList cells;
    for (int c = 0; c < m.columnCount(); ++c)
        cells << cellText(m.data(m.index(row, c), Qt::DisplayRole));
    return cells.join(QLatin1Char('|'));
}
} // namespace

// The texts of every column of the Live and All tables for readings of every kind.
class TstRecordTexts : public QObject
{
    Q_OBJECT
private slots:
    void liveAndAllTablesShowTheTextsTheyAlwaysShowed();
};

// Records the entries, reads both tables into plain strings and only then compares, so that a
// failed comparison leaves nothing behind to release.
void TstRecordTexts::liveAndAllTablesShowTheTextsTheyAlwaysShowed()
{
    StateDriver driver;
    driver.setInfinite(true);
    DisplayDataManager manager;
    DMMModel live(&driver);
    DMMModelAll all;
    ReadingRecorder recorder(driver, manager, live, all);
    // Both connections must exist before the first reading is recorded. Everything lives in one
    // thread, so the slots run inside the emitting call and the Live model is up to date without
    // an event loop.
    connect(&manager, &DisplayDataManager::dmmDataAdd, &live, &DMMModel::grow);
    connect(&manager, &DisplayDataManager::activeDisplayDataChanged, &live, &DMMModel::show);

    const QList<FunInfo *> catalogue = buildFunctionCatalogue();
    const QDateTime start(QDate(2026, 3, 1), QTime(14, 5, 9, 250));
    QDateTime at = start;
    for (const Entry &e : entries) {
        const FunInfo *fun = nullptr;
        // The loop does not stop at a match, so the last fitting entry would count if there were
        // several.
        for (const FunInfo *f : catalogue)
            if (f->scpiName == QLatin1String(e.scpi) && f->scpiSub == QLatin1String(e.sub)
                && qFuzzyCompare(f->range, e.range))
                fun = f;
        QVERIFY2(fun, e.scpi);
        // The clock moves before the gap row is made: 16:29:11.219 plus 12345 ms puts both the gap
        // and the next reading at 16:29:23.564.
        if (e.gapMs > 0) {
            at = at.addMSecs(e.gapMs);
            all.append(AllRecord::gap(at, e.gapMs));
        }
        // Allocated here and handed to the recorder below; the test does not delete it.
        auto *d = new DmmData(QByteArray(e.text), fun);
        d->setText(QString::fromLatin1(e.text));
        // Texts such as "OL" or "OPEN" do not parse and give 0; the overload flags and the text
        // carry their meaning.
        d->setValue(QString::fromLatin1(e.text).toDouble());
        d->setUnit(QString::fromLatin1(e.unit));
        d->tempUnit = QString::fromLatin1(e.tempUnit);
        d->mathOn = e.mathOn;
        d->mathFunction = QString::fromLatin1(e.mathFunction);
        d->relative = e.relative;
        d->setOverload(e.overload);
        d->setInputOverload(e.inputOverload);
        d->setTime(at);
        // Must come before record(), which builds the All row with the scaling in force at that
        // moment.
        driver.setScale(e.driverScale, QString::fromLatin1(e.driverScaleFunction));
        recorder.record(d);
        // Adds 20 min 34.567 s, so 14:05:09.250 is followed by 14:25:43.817. The odd step changes
        // the milliseconds from row to row and carries the last readings past midnight.
        at = at.addMSecs(1234567);
    }
    // A row stamped on another clock keeps its clock time.
    all.append(AllRecord::gap(
        QDateTime(QDate(2027, 12, 31), QTime(23, 59, 59, 999), Qt::OffsetFromUTC, -5400), 999));

    QStringList liveTexts;
    for (const DisplayData *set : manager.displayDataList()) {
        // Called for its effect, not its result: it makes the set active, and the signal connected
        // above has the Live model show it before the rows are read.
        manager.findDisplayData(set->name());
        for (int row = 0; row < live.rowCount(); ++row)
            liveTexts << set->name() + QLatin1Char('|') + rowText(live, row);
    }
    QStringList allTexts;
    for (int row = 0; row < all.rowCount(); ++row)
        allTexts << rowText(all, row);
    // The rows are plain strings by now. QCOMPARE returns from the function on failure, so the
    // catalogue is released ahead of the comparisons.
    qDeleteAll(catalogue);
    live.clear();

    // The stored texts are decoded as UTF-8 because they contain Ω, ℃ and ℉. Comparing whole lists
    // also catches missing or surplus rows.
    QStringList wantLive, wantAll;
    for (const char *s : expectedLive)
        wantLive << QString::fromUtf8(s);
    for (const char *s : expectedAll)
        wantAll << QString::fromUtf8(s);
    QCOMPARE(liveTexts, wantLive);
    QCOMPARE(allTexts, wantAll);
}

QTEST_GUILESS_MAIN(TstRecordTexts)
#include "tst_recordtexts.moc"
