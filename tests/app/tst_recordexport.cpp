/*
 * Checks the exports of the recorded readings to workbooks and CSV files: what gets into the file,
 * and what stays untouched when the export fails or is cancelled. Records fills the data sets and
 * the All table from short text lines, and attach() replaces the exporter's dialog and messages
 * with an Outcome that notes them. The export runs in the background, so its tests wait for its
 * end through the event loop before reading the file with XlsxReadBack or Python. The file dialog
 * is also tested by itself, operated by a timer while it is open. main() prepares the mount
 * namespace and the dialogs before the application object exists.
 */
#include "AllRecord.h"
#include "DMMModelAll.h"
#include "DisplayData.h"
#include "DisplayDataManager.h"
#include "DmmData.h"
#include "ExportWait.h"
#include "FileOpener.h"
#include "FunInfo.h"
#include "PrivateMounts.h"
#include "RecordExport.h"
#include "RecordingRule.h"
#include "SaveFileDialog.h"
#include "XlsxReadBack.h"
#include "Zerlin.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>
#include <unistd.h>

namespace {
// Set once in main(). While false, the cases that mount a disk over the test folder are skipped.
bool privateMounts = false;

// Reaches the driver's inherited state, so the temperature unit can be set without a meter.
class StateDriver : public Zerlin
{
public:
    void setTempUnit(const QString &u) { state.tempUnit = u; }
};

// Base of all times here: record() stamps reading i at i seconds plus 250 ms, fillAll() stamps row
// i at i milliseconds.
const QDateTime t0(QDate(2026, 3, 1), QTime(14, 5, 0));

// Readings of the demo session used by the cases: "SCPI SUB RANGE TEXT [UNIT]".
const QStringList session{
    "VOLT DC 2 +1.2345", "VOLT DC 2 -0.0012",     "VOLT AC 0.2 +012.345", "TEMP RTD 10 +023.45",
    "VOLT DC 2 OL",      "FREQ - 0.2 1.0000 kHz", "TEMP RTD 10 +023.50",
};

// The records as the main window keeps them: data sets, the All table, the driver.
struct Records
{
    StateDriver driver;
    DisplayDataManager manager;
    DMMModelAll all;

    Records() { driver.setTempUnit("C"); }
    // "-" in a session line stands for a function without a sub-name and is compared as an empty
    // string. The range is compared with a relative tolerance, and null means the driver has no
    // such function.
    const FunInfo *find(const QString &scpi, const QString &sub, double range)
    {
        for (const FunInfo *f : driver.functions())
            if (f->scpiName == scpi && f->scpiSub == (sub == "-" ? QString() : sub)
                && qFuzzyCompare(f->range, range))
                return f;
        return nullptr;
    }
    // Puts each reading into both stores, a row into the All table and a copy into its data set. A
    // line with an unknown function fails the test, but QVERIFY2 leaves just this method: the
    // caller goes on with fewer records.
    void record(const QStringList &readings)
    {
        int i = 0;
        for (const QString &line : readings) {
            // Name, sub-name, range, text and perhaps a unit. "FREQ - 0.2 1.0000 kHz" has five
            // parts, "VOLT DC 2 OL" four.
            const QStringList w = line.split(' ');
            const FunInfo *fun = find(w.at(0), w.at(1), w.at(2).toDouble());
            QVERIFY2(fun, qPrintable(line));
            auto *d = new DmmData(w.at(3).toLatin1(), fun);
            d->setText(w.at(3));
            // value() gives an empty string when the line has no fifth part, where at() would be
            // out of range.
            d->setUnit(w.value(4));
            d->tempUnit = QStringLiteral("C");
            // A quarter past each second: the cells must keep the milliseconds.
            d->setTime(t0.addMSecs(1000 * i++ + 250));
            all.append(AllRecord::fromReading(*d, driver));
            // The set is found or created under its key first, so that the reading has a set to go
            // to.
            manager.getOrCreate(RecordingRule::dataSetKey(*d));
            manager.addReading(d);
            delete d; // the set keeps a copy
        }
    }
    // For the whole session this gives "DCV_V:3,ACV_mV:1,Temp RTD_:2,Freq_kHz:1,7", the last
    // number being the rows of the All table. Taken before and after an export, it shows that no
    // record was added or removed; it does not compare their contents.
    QString snapshot() const
    {
        QStringList s;
        for (const DisplayData *set : manager.displayDataList())
            s << QStringLiteral("%1:%2").arg(set->name()).arg(set->size());
        s << QString::number(all.rowCount());
        return s.join(',');
    }
};

// What an export said and opened.
struct Outcome
{
    QStringList messages;
    QStringList opened;
    // How often the file name was asked for. It stays 0 when there was nothing to export.
    int asked = 0;
    // Taken inside the dialog callback, because the cursor is given back by the time the export
    // call is over.
    Qt::CursorShape cursorWhileAsked = Qt::ArrowCursor;
};

// The lambdas refer to outcome and window, so both must live until the export has ended; the
// answer is copied. The file opener is replaced for the whole process, which is why cleanup()
// resets it.
void attach(RecordExport &exporter, Outcome &outcome, QWidget *window, const QString &answer)
{
    exporter.askFileName = [&outcome, window, answer](QWidget *, const QString &) {
        ++outcome.asked;
        outcome.cursorWhileAsked = window->cursor().shape();
        return answer;
    };
    exporter.inform = [&outcome](QWidget *, const QString &text) { outcome.messages << text; };
    FileOpener::replace([&outcome](const QString &path) {
        outcome.opened << path;
        return true;
    });
}

// Checks: "S#rows=N" rows in use on sheet S, "S#cells=N" non-empty cells, "S!A1=type:value"
// a cell (type empty: the cell is empty), "S!B2~format" a number format.
void verifyChecks(const XlsxReadBack &x, const QStringList &checks)
{
    // The sheet index is the single first character, so 0 to 9, and the second character separates
    // it from the rest. The first check that fails ends the function.
    for (const QString &check : checks) {
        const int sheet = check.left(1).toInt();
        const QString rest = check.mid(2);
        if (check.at(1) == '#') {
            const QStringList kv = rest.split('=');
            const int got = kv.at(0) == "rows" ? x.rows(sheet) : x.cellCount(sheet);
            QVERIFY2(got == kv.at(1).toInt(), qPrintable(check + " got " + QString::number(got)));
        } else if (rest.contains('~')) {
            // This branch comes before the one for cell values, so an expected cell value must not
            // contain "~".
            const QStringList kv = rest.split('~');
            QVERIFY2(x.numberFormat(sheet, kv.at(0)) == kv.at(1), qPrintable(check));
        } else {
            // "0!B2=datetime:2026-03-01 14:05:00.250000" gives cell B2, type "datetime" and the
            // value. The last section() takes everything after the first colon, so the colons of
            // the time survive. "2!F2=:" gives an empty type, and then no value is compared.
            const QString cell = rest.section('=', 0, 0);
            const QString type = rest.section('=', 1).section(':', 0, 0);
            const QString value = rest.section('=', 1).section(':', 1);
            QVERIFY2(x.type(sheet, cell) == type,
                     qPrintable(check + " got type " + x.type(sheet, cell)));
            // Numbers are compared by value, not by how they are written; other types are compared
            // as text.
            if (type == "number")
                QVERIFY2(qFuzzyCompare(x.value(sheet, cell).toDouble(), value.toDouble()),
                         qPrintable(check + " got " + x.value(sheet, cell).toString()));
            else if (!type.isEmpty())
                QVERIFY2(x.value(sheet, cell).toString() == value,
                         qPrintable(check + " got " + x.value(sheet, cell).toString()));
        }
    }
}

// A CSV file as Python's csv module reads it (UTF-8, with or without a byte order mark).
QList<QStringList> pythonCsv(const QString &path, QString *error)
{
    // The path is passed as an argument, so it needs no quoting inside the script. The rows come
    // back as JSON, which keeps commas, quotes and line breaks within a field apart from the
    // separators.
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import csv, json, sys\n"
                             "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                             "    print(json.dumps(list(csv.reader(f))))\n"),
              path});
    // Also taken when Python cannot be started. The caller sees an empty list, and the error text
    // is whatever Python printed.
    if (!py.waitForFinished(60000) || py.exitCode() != 0) {
        *error = QString::fromUtf8(py.readAllStandardError());
        return {};
    }
    QList<QStringList> rows;
    for (const QJsonValue &line : QJsonDocument::fromJson(py.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue &f : line.toArray())
            fields << f.toString();
        rows << fields;
    }
    return rows;
}

// The All table as the window shows it: the texts of every cell.
QList<QStringList> tableTexts(const QAbstractItemModel &model, int rows)
{
    // The delegate turns the values into text as a table view does. The C locale keeps the decimal
    // sign the same on every machine.
    QStyledItemDelegate delegate;
    QList<QStringList> texts;
    // The caller gives the number of rows, so a table that has grown since can be compared up to
    // an earlier length.
    for (int r = 0; r < rows; ++r) {
        QStringList line;
        for (int c = 0; c < model.columnCount(); ++c)
            line << delegate.displayText(model.data(model.index(r, c)), QLocale::c());
        texts << line;
    }
    return texts;
}

// Names and sizes of the files in a folder, hidden ones included: what an export left there.
QStringList folderContents(const QString &path)
{
    QStringList out;
    for (const QFileInfo &f : QDir(path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        out << f.fileName();
    return out;
}

// A long All table: `n` rows a millisecond apart.
void fillAll(DMMModelAll &all, int n, int from = 0)
{
    // from lets a later batch carry on where the last one stopped, so that row i has the same
    // content however the table was filled.
    for (int i = from; i < from + n; ++i) {
        AllRecord r;
        r.time = t0.addMSecs(i);
        r.function = QStringLiteral("DCV");
        r.range = QStringLiteral("2V");
        // Five digits with leading zeros: row 42 gets "+0.00042", row 59999 gets "+0.59999". From
        // row 100000 on the values repeat, while the times stay distinct.
        r.value = QStringLiteral("+0.%1").arg(i % 100000, 5, 10, QLatin1Char('0'));
        r.unit = QStringLiteral("V");
        all.append(std::move(r));
    }
}

} // namespace

// The two spreadsheet exports of the records, read back by openpyxl, and how they fail.
class TstRecordExport : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test and each data row. The opener set by attach() refers to an Outcome that
    // was local to the finished test.
    void cleanup() { FileOpener::replace({}); }
    void writtenWorkbook_data();
    void writtenWorkbook();
    void nothingToExport_data();
    void nothingToExport();
    void cancelledDialogDoesNothing_data();
    void cancelledDialogDoesNothing();
    void failedExportKeepsFileAndRecords_data();
    void failedExportKeepsFileAndRecords();
    void suffixAddedWhenNoneTyped_data();
    void suffixAddedWhenNoneTyped();
    void tableGoesOnOverFurtherSheets_data();
    void tableGoesOnOverFurtherSheets();
    void csvHoldsTheTableTexts_data();
    void csvHoldsTheTableTexts();
    void cancelKeepsTheOldFile_data();
    void cancelKeepsTheOldFile();
    void exportHoldsTheRowsAtStart_data();
    void exportHoldsTheRowsAtStart();
    void recordsDeletedMidExportCancelIt();
    void dialogAddsSuffix_data();
    void dialogAddsSuffix();
    void dialogOpensInDocumentsThenWhereSavedLast();
};

void TstRecordExport::writtenWorkbook_data()
{
    QTest::addColumn<bool>("allTable");
    // How many sheets a new workbook starts with. The resulting sheets must not depend on it when
    // data sets are exported.
    QTest::addColumn<int>("newSheets");
    QTest::addColumn<QStringList>("readings");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("checks");
    const QStringList header{
        "0!A1=text:No.",  "0!B1=text:Time",  "0!C1=text:Function",          "0!D1=text:Value",
        "0!E1=text:Unit", "0!F1=text:Range", "0!B2~yyyy-mm-dd hh:mm:ss.000"};
    // One sheet per data set, in the order in which the sets first appear in the session, not
    // sorted by name.
    const QStringList sets{"DCV_V", "ACV_mV", "Temp RTD_", "Freq_kHz"};
    const QStringList setChecks = header
                                  + QStringList{"0#rows=4",
                                                "0!A2=number:1",
                                                "0!A4=number:3",
                                                "0!B2=datetime:2026-03-01 14:05:00.250000",
                                                "0!B4=datetime:2026-03-01 14:05:04.250000",
                                                "0!C2=text:DCV",
                                                "0!D2=number:1.2345",
                                                "0!D3=number:-0.0012",
                                                "0!D4=text:OL",
                                                "0!E2=text:V",
                                                "0!F2=number:2",
                                                "1#rows=2",
                                                "1!D2=number:12.345",
                                                "1!E2=text:mV",
                                                "1!F2=number:200",
                                                "2#rows=3",
                                                "2!A3=number:2",
                                                "2!E2=text:℃",
                                                "2!F2=:",
                                                "2!F3=:",
                                                "3!D2=number:1",
                                                "3!E2=text:kHz",
                                                "3!F2=text:200mV"};
    QTest::addRow("data sets, new workbook of three sheets")
        << false << 3 << session << sets << setChecks;
    // Starting with a single sheet, the export has to add three more for the four sets; in the
    // next case it has to drop two of three.
    QTest::addRow("data sets, new workbook of one sheet")
        << false << 1 << session << sets << setChecks;
    QTest::addRow("one data set, new workbook of three sheets")
        << false << 3 << QStringList(session.mid(0, 2)) << QStringList{"DCV_V"}
        << QStringList{"0#rows=3", "0!A3=number:2", "0!D3=number:-0.0012"};
    QStringList many;
    // Reading i is in sheet row i + 2 with number i + 1: row 4098 holds number 4097 and value
    // 4096. The last reading comes 9999 seconds after the first, 2 h 46 min 39 s, hence 16:51:39.
    for (int i = 0; i < 10000; ++i)
        many << QStringLiteral("VOLT DC 2 +%1").arg(i);
    QTest::addRow("data set of 10000 readings")
        << false << 3 << many << QStringList{"DCV_V"}
        << QStringList{"0#rows=10001",         "0!A2=number:1",
                       "0!A4097=number:4096",  "0!A4098=number:4097",
                       "0!D4098=number:4096",  "0!A10001=number:10000",
                       "0!D10001=number:9999", "0!B10001=datetime:2026-03-01 16:51:39.250000"};
    // The All table goes onto the first sheet of the new workbook, which keeps its name, as do the
    // empty ones behind it. Seven readings and the header make eight rows.
    QTest::addRow("All table on the first sheet, the others stay empty")
        << true << 3 << session << QStringList{"Sheet1", "Sheet2", "Sheet3"}
        << header + QStringList{"0#rows=8",
                                "0!A8=number:7",
                                "0!B8=datetime:2026-03-01 14:05:06.250000",
                                "0!C2=text:DCV",
                                "0!D2=number:1.2345",
                                "0!F2=number:2",
                                "0!C4=text:ACV",
                                "0!F4=number:200",
                                "0!E5=text:℃",
                                "0!F5=:",
                                "0!D6=text:OL",
                                "0!F7=text:200mV",
                                "1#cells=0",
                                "2#cells=0"};
    QTest::addRow("All table, new workbook of one sheet")
        << true << 1 << session << QStringList{"Sheet1"} << QStringList{"0#rows=8"};
}

void TstRecordExport::writtenWorkbook()
{
    QFETCH(bool, allTable);
    QFETCH(int, newSheets);
    QFETCH(QStringList, readings);
    QFETCH(QStringList, names);
    QFETCH(QStringList, checks);
    QTemporaryDir dir;
    const QString path = dir.filePath("records.xlsx");
    Records records;
    records.record(readings);
    const QString before = records.snapshot();
    QWidget window;
    RecordExport exporter(&window, &records.driver, &records.manager, &records.all);
    // The number of sheets is chosen before saving, as the workbook is made from it.
    exporter.sheetsInNewWorkbook = newSheets;
    Outcome outcome;
    attach(exporter, outcome, &window, path);

    // True here means that the export got going. How it ended is known only after the wait and is
    // told through inform.
    QVERIFY(allTable ? exporter.saveAll() : exporter.saveDataSets());
    QVERIFY(exportEnded(exporter));
    QCOMPARE(outcome.messages, QStringList{"The records is exported successfully."});
    QCOMPARE(outcome.opened, QStringList{path});
    // Exporting must leave the records themselves as they were.
    QCOMPARE(records.snapshot(), before);

    const XlsxReadBack x(path);
    QVERIFY2(x.ok(), qPrintable(x.error()));
    QCOMPARE(x.sheetNames(), names);
    verifyChecks(x, checks);
}

// "Data is empty." when there is nothing to write: no data set, or an empty All table even
// while data sets exist (Delete All leaves them).
void TstRecordExport::nothingToExport_data()
{
    QTest::addColumn<bool>("allTable");
    // Records two readings and then empties the All table, which leaves the data set DCV_V in
    // place.
    QTest::addColumn<bool>("deleteAll");
    QTest::addColumn<bool>("exported");
    QTest::addRow("data sets, nothing recorded") << false << false << false;
    QTest::addRow("All table, nothing recorded") << true << false << false;
    QTest::addRow("All table after Delete All") << true << true << false;
    QTest::addRow("data sets after Delete All") << false << true << true;
}

void TstRecordExport::nothingToExport()
{
    QFETCH(bool, allTable);
    QFETCH(bool, deleteAll);
    QFETCH(bool, exported);
    QTemporaryDir dir;
    Records records;
    if (deleteAll) {
        records.record(session.mid(0, 2));
        records.all.clearAll();
    }
    QWidget window;
    // An unusual cursor: were it the default arrow, the last check could not tell a restored
    // cursor from one that was simply reset.
    window.setCursor(Qt::CrossCursor);
    RecordExport exporter(&window, &records.driver, &records.manager, &records.all);
    Outcome outcome;
    attach(exporter, outcome, &window, dir.filePath("r.xlsx"));
    allTable ? exporter.exportAll() : exporter.exportDataSets();
    QVERIFY(exportEnded(exporter));
    if (exported) {
        QCOMPARE(outcome.messages, QStringList{"The records is exported successfully."});
        // The wait cursor is already on while the file name is being asked for.
        QCOMPARE(outcome.cursorWhileAsked, Qt::WaitCursor);
        QVERIFY(QFile::exists(dir.filePath("r.xlsx")));
    } else {
        QCOMPARE(outcome.messages, QStringList{"Data is empty."});
        // The check for records comes before the dialog, so the user is not asked for a name in
        // vain.
        QCOMPARE(outcome.asked, 0);
    }
    QCOMPARE(window.cursor().shape(), Qt::CrossCursor);
}

void TstRecordExport::cancelledDialogDoesNothing_data()
{
    QTest::addColumn<bool>("allTable");
    QTest::addRow("data sets") << false;
    QTest::addRow("All table") << true;
}

void TstRecordExport::cancelledDialogDoesNothing()
{
    QFETCH(bool, allTable);
    Records records;
    records.record(session);
    QWidget window;
    window.setCursor(Qt::CrossCursor);
    RecordExport exporter(&window, &records.driver, &records.manager, &records.all);
    Outcome outcome;
    // An empty name is what a cancelled dialog returns.
    attach(exporter, outcome, &window, QString());
    allTable ? exporter.exportAll() : exporter.exportDataSets();
    QVERIFY(exportEnded(exporter));
    // The dialog did come up, which separates this case from the one with nothing to export.
    // Cancelling is not a failure, so no message follows.
    QCOMPARE(outcome.asked, 1);
    QVERIFY(outcome.messages.isEmpty());
    QVERIFY(outcome.opened.isEmpty());
    QCOMPARE(window.cursor().shape(), Qt::CrossCursor);
}

// A failed export says so, opens nothing, leaves a file that was there and the records as
// they were, and gives the cursor back.
void TstRecordExport::failedExportKeepsFileAndRecords_data()
{
    QTest::addColumn<bool>("allTable");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("reason"); // %1 the target, %2 its folder
    QTest::addRow("data sets, name is a folder") << false << "folder"
                                                 << "%1 is a folder.";
    QTest::addRow("All table, folder does not exist") << true << "missing"
                                                      << "The folder %2 does not exist.";
    QTest::addRow("All table, a file where the folder should be") << true << "file"
                                                                  << "%2 is not a folder.";
    QTest::addRow("data sets, read-only folder with the file") << false << "read-only"
                                                               << "%2 is on a read-only disk.";
    QTest::addRow("All table, read-only folder with the file") << true << "read-only"
                                                               << "%2 is on a read-only disk.";
    QTest::addRow("data sets, disk full") << false << "full"
                                          << "The disk is full.";
    QTest::addRow("All table, no permission") << true << "permission"
                                              << "You have no permission to write in %2.";
}

void TstRecordExport::failedExportKeepsFileAndRecords()
{
    QFETCH(bool, allTable);
    QFETCH(QString, situation);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString target = dir.filePath("records.xlsx");
    const QByteArray previous = "last week's records";
    if (situation == "folder") {
        // A folder takes the very name of the target file.
        QVERIFY(QDir(dir.path()).mkdir("records.xlsx"));
    } else if (situation == "missing") {
        target = dir.filePath("gone/records.xlsx");
    } else if (situation == "file") {
        // A plain file stands where the path needs a folder, so the folder of the target exists
        // but is not one.
        QFile blocker(dir.filePath("plain"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        target = dir.filePath("plain/records.xlsx");
    } else if (situation == "permission") {
        // Root may write regardless of the permission bits, so the export would succeed.
        if (::geteuid() == 0)
            QSKIP("permissions do not hold for root");
        // The folder can still be listed and entered, but no file can be created in it.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    } else if (situation == "full") {
        if (!privateMounts)
            QSKIP("no private mount namespace on this system");
        // A small disk is mounted over the test folder, so that filling it up does not touch the
        // real one.
        QVERIFY(mountSmallDisk(dir.path(), 64));
        // Filled up to the last block, as a disk that ran full is.
        QFile filler(dir.filePath("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // flush() is needed in the condition: write() alone may only fill QFile's buffer and so
        // succeed on a full disk.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
    } else {
        if (!privateMounts)
            ZERLIN_SKIP_WITHOUT_NAMESPACE("no private mount namespace on this system");
        // Mounted writable first, so that the old file can be put there, and turned read-only
        // afterwards.
        QVERIFY(mountSmallDisk(dir.path(), 64));
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(previous);
        f.close();
        QVERIFY(::mount(nullptr, QFile::encodeName(dir.path()).constData(), nullptr,
                        MS_REMOUNT | MS_RDONLY, nullptr)
                == 0);
    }
    Records records;
    records.record(session);
    const QString before = records.snapshot();
    QWidget window;
    window.setCursor(Qt::CrossCursor);
    RecordExport exporter(&window, &records.driver, &records.manager, &records.all);
    Outcome outcome;
    attach(exporter, outcome, &window, target);
    allTable ? exporter.exportAll() : exporter.exportDataSets();
    QVERIFY(exportEnded(exporter));
    // Write permission is given back so the temporary folder can be cleaned up, and before the
    // comparisons, since a failing one returns at once.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Plain replacement instead of arg(): most reasons lack %1, and arg() fills the lowest marker
    // present, so in "The folder %2 does not exist." the target would land where its folder
    // belongs.
    const QString why
        = QString(reason)
              .replace("%1", QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath()))
              .replace("%2", QDir::toNativeSeparators(QFileInfo(target).absolutePath()));
    QCOMPARE(outcome.messages, QStringList{"The records is exported failed.\n" + why});
    QVERIFY(outcome.opened.isEmpty());
    QCOMPARE(records.snapshot(), before);
    QCOMPARE(window.cursor().shape(), Qt::CrossCursor);
    // The old file is compared while the disk is still mounted, because it exists only there. Its
    // bytes must be unchanged, and no temporary file may be left beside it. Then the folder is
    // unmounted, so that it can be removed.
    if (situation == "read-only") {
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), previous);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"records.xlsx"});
        ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
}

void TstRecordExport::suffixAddedWhenNoneTyped_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("fileName");
    // An empty answer must stay empty; with a suffix added, a cancelled dialog would turn into a
    // file called ".xlsx".
    QTest::addRow("cancelled") << ""
                               << "";
    QTest::addRow("no suffix") << "/tmp/run"
                               << "/tmp/run.xlsx";
    QTest::addRow("suffix typed") << "/tmp/run.xlsx"
                                  << "/tmp/run.xlsx";
    // A suffix the program does not know is taken as the user's choice and not extended.
    QTest::addRow("other suffix kept") << "/tmp/run.data"
                                       << "/tmp/run.data";
    // Only the file name is searched for a suffix; the dot in the folder "v1.5" does not count.
    QTest::addRow("dotted folder, no suffix") << "/tmp/v1.5/run"
                                              << "/tmp/v1.5/run.xlsx";
}

void TstRecordExport::suffixAddedWhenNoneTyped()
{
    QFETCH(QString, answer);
    QFETCH(QString, fileName);
    QCOMPARE(SaveFileDialog::withSuffix(answer, "xlsx"), fileName);
}

// A table longer than a sheet holds goes on over further sheets with the same header, named
// "name (2)", "name (3)"..., its rows numbered on as in the table. The limit is made small here.
void TstRecordExport::tableGoesOnOverFurtherSheets_data()
{
    QTest::addColumn<bool>("allTable");
    QTest::addColumn<int>("newSheets");
    QTest::addColumn<int>("rowsPerSheet");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("checks");
    // Checked on the second sheet: a continued sheet needs its own header row and its own date
    // format.
    const QStringList header{"1!A1=text:No.", "1!F1=text:Range", "1!B2~yyyy-mm-dd hh:mm:ss.000"};
    // session: DCV_V 3 readings, ACV_mV 1, Temp RTD_ 2, Freq_kHz 1; the All table 7 rows.
    QTest::addRow("All table, 7 rows by 3, new workbook of three sheets")
        << true << 3 << 3 << QStringList{"Sheet1", "All (2)", "All (3)"}
        << header + QStringList{"0#rows=4",      "0!A4=number:3", "1#rows=4",       "1!A2=number:4",
                                "1!D3=text:OL",  "1!E2=text:℃",   "1!A4=number:6",  "2#rows=2",
                                "2!A1=text:No.", "2!A2=number:7", "2!D2=number:23.5", "2!F2=:"};
    // Seven rows by three make 3 + 3 + 1, so with a header each the sheets use 4, 4 and 2 rows.
    // The first sheet keeps the workbook's name for it, the further ones are named after the
    // table. The result is the same as with three initial sheets, whose unused two are not kept.
    QTest::addRow("All table, 7 rows by 3, new workbook of one sheet")
        << true << 1 << 3 << QStringList{"Sheet1", "All (2)", "All (3)"}
        << QStringList{"0#rows=4", "1#rows=4", "2#rows=2", "2!A2=number:7"};
    // Exactly full: no second sheet with nothing but a header may follow.
    QTest::addRow("All table, 7 rows by 7: one sheet")
        << true << 1 << 7 << QStringList{"Sheet1"} << QStringList{"0#rows=8", "0!A8=number:7"};
    QTest::addRow("All table, 7 rows by 6: the last row alone")
        << true << 1 << 6 << QStringList{"Sheet1", "All (2)"}
        << QStringList{"0#rows=7", "1#rows=2", "1!A2=number:7"};
    // Three DCV_V readings split into 2 + 1. The continuation stands directly behind its first
    // sheet, before ACV_mV, and goes on with number 3. The other sets have at most two readings
    // and need one sheet each.
    QTest::addRow("data sets by 2")
        << false << 3 << 2 << QStringList{"DCV_V", "DCV_V (2)", "ACV_mV", "Temp RTD_", "Freq_kHz"}
        << header + QStringList{"0#rows=3",      "0!D3=number:-0.0012",
                                "1#rows=2",      "1!A2=number:3",
                                "1!D2=text:OL",  "1!C2=text:DCV",
                                "2#rows=2",      "3#rows=3",
                                "3!A3=number:2", "4#rows=2"};
}

void TstRecordExport::tableGoesOnOverFurtherSheets()
{
    QFETCH(bool, allTable);
    QFETCH(int, newSheets);
    QFETCH(int, rowsPerSheet);
    QFETCH(QStringList, names);
    QFETCH(QStringList, checks);
    QTemporaryDir dir;
    const QString path = dir.filePath("records.xlsx");
    Records records;
    records.record(session);
    QWidget window;
    RecordExport exporter(&window, &records.driver, &records.manager, &records.all);
    exporter.sheetsInNewWorkbook = newSheets;
    // Counts readings; the header row comes on top of it.
    exporter.rowsPerSheet = rowsPerSheet;
    Outcome outcome;
    attach(exporter, outcome, &window, path);
    QVERIFY(allTable ? exporter.saveAll() : exporter.saveDataSets());
    QVERIFY(exportEnded(exporter));
    QCOMPARE(outcome.messages, QStringList{"The records is exported successfully."});
    const XlsxReadBack x(path);
    QVERIFY2(x.ok(), qPrintable(x.error()));
    QCOMPARE(x.sheetNames(), names);
    verifyChecks(x, checks);
}

// CSV: the same columns and texts as the table, UTF-8, one header; the data sets follow one
// another, each numbered from 1 as on its sheet.
void TstRecordExport::csvHoldsTheTableTexts_data()
{
    QTest::addColumn<bool>("allTable");
    QTest::addRow("All table") << true;
    QTest::addRow("data sets") << false;
}

void TstRecordExport::csvHoldsTheTableTexts()
{
    QFETCH(bool, allTable);
    QTemporaryDir dir;
    const QString path = dir.filePath("records.csv");
    Records records;
    records.record(session);
    QWidget window;
    // A limit of two would split the session several times in a workbook, so any effect on CSV
    // would show up as missing rows or repeated headers.
    RecordExport exporter(&window, &records.driver, &records.manager, &records.all);
    // No row limit in a CSV file.
    exporter.rowsPerSheet = 2;
    Outcome outcome;
    attach(exporter, outcome, &window, path);
    QVERIFY(allTable ? exporter.saveAll() : exporter.saveDataSets());
    QVERIFY(exportEnded(exporter));
    QCOMPARE(outcome.messages, QStringList{"The records is exported successfully."});
    QString error;
    const QList<QStringList> csv = pythonCsv(path, &error);
    // An empty list means that Python failed or the file was empty; the message carries Python's
    // error output.
    QVERIFY2(!csv.isEmpty(), qPrintable(error));
    QCOMPARE(csv.first(), (QStringList{"No.", "Time", "Function", "Value", "Unit", "Range"}));
    QList<QStringList> expected;
    if (allTable) {
        expected = tableTexts(records.all, records.all.rowCount());
    } else {
        // The texts stay as the meter gave them, "+012.345" with its zero, where a workbook holds
        // the number 12.345. The sets come in the order of their first reading, and the numbers
        // begin again at 1 with each set.
        expected = {
            {"1", "26-03-01 14:05:00.250", "DCV", "+1.2345", "V", "2"},
            {"2", "26-03-01 14:05:01.250", "DCV", "-0.0012", "V", "2"},
            {"3", "26-03-01 14:05:04.250", "DCV", "OL", "V", "2"},
            {"1", "26-03-01 14:05:02.250", "ACV", "+012.345", "mV", "200"},
            {"1", "26-03-01 14:05:03.250", "Temp RTD", "+023.45", "℃", ""},
            {"2", "26-03-01 14:05:06.250", "Temp RTD", "+023.50", "℃", ""},
            {"1", "26-03-01 14:05:05.250", "Freq", "1.0000", "kHz", "200mV"},
        };
    }
    // Everything after the first line must be readings, so a second header between the data sets
    // would fail here.
    QCOMPARE(csv.mid(1), expected);
}

// Cancel, from the progress dialog as the user presses it, at the start or midway: the file
// that was there stays byte for byte, nothing else is left in its folder, nothing is opened.
void TstRecordExport::cancelKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("midway");
    QTest::addRow("workbook, at once") << "records.xlsx" << false;
    QTest::addRow("workbook, midway") << "records.xlsx" << true;
    QTest::addRow("CSV, at once") << "records.csv" << false;
    QTest::addRow("CSV, midway") << "records.csv" << true;
}

void TstRecordExport::cancelKeepsTheOldFile()
{
    QFETCH(QString, file);
    QFETCH(bool, midway);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    const QByteArray previous = "last week's records\n";
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(previous);
    }
    Records records;
    // Many rows, so that the export is still running when Cancel is pressed; the check on
    // cancelledAt below fails if it was not.
    fillAll(records.all, 200000);
    QWidget window;
    RecordExport exporter(&window, &records.driver, &records.manager, &records.all);
    Outcome outcome;
    attach(exporter, outcome, &window, path);
    // Attached before the export starts, so that no signal can be missed.
    QSignalSpy finished(&exporter, &RecordExport::finished);
    qint64 cancelledAt = -1;
    // Presses the button of the real progress dialog. progress can be emitted many times, so
    // cancelledAt, -1 until the first press, keeps later calls from pressing again. The QVERIFY
    // lines leave only this lambda, not the test.
    const auto pressCancel = [&](qint64 written) {
        if (cancelledAt >= 0)
            return;
        cancelledAt = written;
        QProgressDialog *dialog = exporter.progressDialog();
        QVERIFY(dialog);
        auto *button = dialog->findChild<QPushButton *>();
        QVERIFY(button);
        button->click();
    };
    if (midway)
        connect(&exporter, &RecordExport::progress, this, [&](qint64 written, qint64 total) {
            // Strictly between start and end: at 0 it would repeat the other case, and at the
            // total there is nothing left to cancel.
            if (written > 0 && written < total)
                pressCancel(written);
        });
    QVERIFY(exporter.saveAll());
    // saveAll() has returned but the event loop has not run since, so this is the earliest moment
    // a user could press Cancel.
    if (!midway)
        pressCancel(0);
    // wait() sees only signals emitted from now on, so finished must arrive through the event loop
    // and not from within the click.
    QVERIFY(finished.wait(120000));
    QVERIFY2(cancelledAt >= 0, "the export ended before it could be cancelled");
    // The signal carries whether the export succeeded. A cancelled one gives false but shows no
    // message, as the user knows already.
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY(outcome.messages.isEmpty());
    QVERIFY(outcome.opened.isEmpty());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), previous);
    // The old file and nothing else: a half-written temporary file must have been removed.
    QCOMPARE(folderContents(dir.path()), QStringList{file});
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    // The exporter must be ready for another export after a cancel.
    QVERIFY(!exporter.isBusy());
}

// Recording goes on while the export runs: the file holds exactly the rows there were when it
// started, and the rows that came meanwhile stay in the records.
void TstRecordExport::exportHoldsTheRowsAtStart_data()
{
    QTest::addColumn<QString>("file");
    QTest::addRow("workbook") << "records.xlsx";
    QTest::addRow("CSV") << "records.csv";
}

void TstRecordExport::exportHoldsTheRowsAtStart()
{
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    Records records;
    constexpr int atStart = 60000;
    fillAll(records.all, atStart);
    QWidget window;
    RecordExport exporter(&window, &records.driver, &records.manager, &records.all);
    Outcome outcome;
    attach(exporter, outcome, &window, path);
    // New rows arrive while the export runs.
    int added = 0;
    QTimer recorder;
    // The timer fires while exportEnded() runs the event loop, so rows are added on the same
    // thread as the table, between the steps of the export. The start index continues the
    // numbering: 60000, 60100 and so on.
    connect(&recorder, &QTimer::timeout, this, [&] {
        fillAll(records.all, 100, atStart + added);
        added += 100;
    });
    QVERIFY(exporter.saveAll());
    recorder.start(1);
    QVERIFY(exportEnded(exporter));
    recorder.stop();
    // Without a row arriving meanwhile the test would prove nothing.
    QVERIFY2(added > 0, "no row arrived during the export");
    QCOMPARE(outcome.messages, QStringList{"The records is exported successfully."});
    QCOMPARE(records.all.rowCount(), atStart + added);
    // Only the rows that went into the file count as exported, not the ones that came later.
    QCOMPARE(exporter.exportedAllRows, atStart);
    if (file.endsWith(".csv")) {
        QString error;
        const QList<QStringList> csv = pythonCsv(path, &error);
        // One line more than the rows at the start, for the header. The last line must be row
        // 60000 of the table, although the table is longer by now.
        QCOMPARE(csv.size(), atStart + 1);
        QCOMPARE(csv.last(), tableTexts(records.all, atStart).last());
    } else {
        const XlsxReadBack x(path);
        QVERIFY2(x.ok(), qPrintable(x.error()));
        // With the header on top, the last record is in sheet row 60001, has number 60000 and the
        // value 0.59999 that fillAll() gave to index 59999.
        verifyChecks(x, {QStringLiteral("0#rows=%1").arg(atStart + 1),
                         QStringLiteral("0!A%1=number:%2").arg(atStart + 1).arg(atStart),
                         QStringLiteral("0!D%1=number:0.%2").arg(atStart + 1).arg(atStart - 1)});
    }
}

// Records deleted while they are exported (the window refuses to, but whatever deletes them):
// the export stops, says why, and leaves the file as it was.
void TstRecordExport::recordsDeletedMidExportCancelIt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("records.xlsx");
    Records records;
    fillAll(records.all, 200000);
    QWidget window;
    RecordExport exporter(&window, &records.driver, &records.manager, &records.all);
    Outcome outcome;
    attach(exporter, outcome, &window, path);
    QVERIFY(exporter.saveAll());
    // Cleared right after the start, before the event loop runs again, so the export still has
    // rows to fetch.
    records.all.clearAll();
    QVERIFY(exportEnded(exporter));
    QCOMPARE(outcome.messages,
             QStringList{"The export was cancelled because the records were deleted while they "
                         "were being exported. "
                         + QDir::toNativeSeparators(path) + " was not changed."});
    // There was no file before, so unchanged means that none exists now, not even a partial or a
    // hidden one.
    QVERIFY(!QFile::exists(path));
    QCOMPARE(folderContents(dir.path()), QStringList());
}

// The dialog itself, as a user fills it in: the filters it offers, and the suffix that the
// chosen filter gives the file (which then decides its format).
void TstRecordExport::dialogAddsSuffix_data()
{
    // Index into the offered filters: 0 is the workbook, 1 is CSV.
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("fileName");
    QTest::addRow("workbook, no suffix typed") << 0 << "session"
                                               << "session.xlsx";
    QTest::addRow("CSV, no suffix typed") << 1 << "session"
                                          << "session.csv";
    // The suffix of the other known format gives way to the chosen filter, so that name and
    // content agree. An unknown suffix such as ".data" stays.
    QTest::addRow("CSV chosen, workbook suffix typed") << 1 << "session.xlsx"
                                                       << "session.csv";
    QTest::addRow("workbook chosen, CSV suffix typed") << 0 << "session.csv"
                                                       << "session.xlsx";
    QTest::addRow("other suffix kept") << 1 << "session.data"
                                       << "session.data";
}

void TstRecordExport::dialogAddsSuffix()
{
    QFETCH(int, filter);
    QFETCH(QString, typed);
    QFETCH(QString, fileName);
    QTemporaryDir dir;
    QStringList filters;
    // ask() blocks until its dialog closes, so the timer is queued beforehand and fires inside the
    // dialog's event loop.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        filters = dialog->nameFilters();
        // These object names belong to Qt's own file dialog; a native dialog has no such children,
        // hence the attribute set in main().
        auto *types = dialog->findChild<QComboBox *>("fileTypeCombo");
        types->setCurrentIndex(filter);
        // setCurrentIndex() does not emit activated, which stands for a choice made by the user,
        // so it is emitted here for the dialog to take the filter.
        emit types->activated(filter);
        auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
        edit->setText(dir.filePath(typed));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    const QString got = SaveFileDialog::ask(nullptr, "Export the records to a file.",
                                            RecordExport::fileFilter(), "xlsx");
    // The list stays empty if the timer found no dialog, so this also proves that the dialog was
    // really operated.
    QCOMPARE(filters, (QStringList{"Excel File(*.xlsx)", "CSV File(*.csv)"}));
    QCOMPARE(got, dir.filePath(fileName));
    // The format is read from the final name, which is why the suffix has to be right.
    QCOMPARE(RecordExport::formatOf(got) == BackgroundExport::Format::Csv,
             fileName.endsWith(".csv"));
}

// The program's folder is not where the user keeps files (an installed program cannot write
// there): the first dialog opens in the documents folder, later ones where the user saved last.
void TstRecordExport::dialogOpensInDocumentsThenWhereSavedLast()
{
    QTemporaryDir home;
    // The documents folder is derived from HOME. The variable stays changed for the rest of the
    // process, so a test added after this one would see the temporary home.
    qputenv("HOME", QFile::encodeName(home.path()));
    QVERIFY(QDir(home.path()).mkdir("Documents"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Makes sure that the changed HOME took effect before anything is built on it.
    QCOMPARE(documents, home.filePath("Documents"));

    QTemporaryDir elsewhere;
    QStringList opensIn;
    // Answers one dialog with the given path. The folder is noted before the path is typed, so
    // opensIn holds where the dialog opened by itself. The timer's lambda copies file and refers
    // to the rest.
    const auto saveAs = [&](const QString &file) {
        QTimer::singleShot(0, [&, file] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            opensIn << dialog->directory().absolutePath();
            auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
            edit->setText(file);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        return SaveFileDialog::ask(nullptr, "Export", RecordExport::fileFilter(), "xlsx");
    };
    // Where an earlier export went is gone by now: the documents folder.
    SaveFileDialog::rememberFolder(home.filePath("gone/file.xlsx"));
    // Opens in the documents folder, and accepting it makes the folder of first.xlsx the
    // remembered one, where the second dialog opens.
    QCOMPARE(saveAs(elsewhere.filePath("first.xlsx")), elsewhere.filePath("first.xlsx"));
    QCOMPARE(saveAs(elsewhere.filePath("second.xlsx")), elsewhere.filePath("second.xlsx"));
    QCOMPARE(opensIn, (QStringList{documents, elsewhere.path()}));
    QVERIFY(!opensIn.contains(QCoreApplication::applicationDirPath()));
}

// Written out instead of QTEST_MAIN because two steps must come before the QApplication.
int main(int argc, char **argv)
{
    // Done first, while there is one thread: a change of namespace applies to the calling thread,
    // and threads started later inherit it, so the export sees the same mounts as the test.
    privateMounts = enterPrivateMounts();
    // Makes QFileDialog show Qt's own widgets, which the dialog tests find by name.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    TstRecordExport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recordexport.moc"
