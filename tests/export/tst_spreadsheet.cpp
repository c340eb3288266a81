/*
 * Checks the spreadsheet layer at two levels: cells, names, ranges and sheets in memory, and
 * workbooks saved to disk. The in-memory tests are mostly table-driven, a data function supplying
 * rows and its partner running once for each. The saving tests share a helper that builds a
 * record-like sheet of a chosen length, then look at the written file, its permissions and
 * whatever else lies in the folder. Two of the failing saves need a small disk mounted over the
 * test folder, so main tries to enter a private mount namespace first and leaves the result in a
 * flag that those cases read.
 */
#include "CellAddress.h"
#include "CellValue.h"
#include "PrivateMounts.h"
#include "SheetName.h"
#include "Spreadsheet.h"
#include "XlsxReadBack.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>

using namespace Spreadsheet;

namespace {
// Set once in main before the tests run. While it is false, the read-only and disk-full cases are
// skipped and the others still run.
bool privateMounts = false;

// A file that cannot be opened gives the same empty array as an empty file, so a comparison with
// non-empty bytes also fails when the file has gone.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed check returns from this helper only: the test is marked as failed, but its caller
// carries on. The file is closed when f goes out of scope, so the bytes are on disk for whatever
// reads the path next.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

QStringList namesOf(const Workbook &book)
{
    QStringList names;
    // Sheet positions count from 1, so the loop includes count() itself.
    for (int i = 1; i <= book.sheets()->count(); ++i)
        names << book.sheets()->item(i)->name();
    return names;
}

// A sheet laid out as the record exports lay it out, `rows` readings below the header, read
// from a source while saving.
void fillRecordSheet(Sheet *sheet, int rows)
{
    // The six titles match columns 0 to 5 of the callback below, and the letters A to F in its
    // range.
    const QStringList header{"No.", "Time", "Function", "Value", "Unit", "Range"};
    for (int c = 0; c < header.size(); ++c)
        sheet->cells(1, c + 1).setValue(header.at(c));
    // Row 1 holds the header, so the readings end at row rows + 1: 12 readings fill rows 2 to 13.
    sheet->range(QStringLiteral("B2:B%1").arg(rows + 1)).setNumberFormat("yyyy-mm-dd hh:mm:ss");
    // The callback gets a row and column counted from 0 within the range, not sheet positions: row
    // 0, column 0 is cell A2. The tests that read the file back rely on this to work out the
    // values they expect.
    sheet->range(QStringLiteral("A2:F%1").arg(rows + 1))
        .setValue([](int row, int column) -> QVariant {
            switch (column) {
            case 0:
                return row + 1;
            case 1:
                // Only the minute varies, wrapping after 59: row 0 gives 14:00:09 and row 61 gives
                // 14:01:09. It is handed over as text, so the layer has to recognise it as a
                // date-time.
                return QStringLiteral("26-03-01 14:%1:09").arg(row % 60, 2, 10, QLatin1Char('0'));
            case 2:
                return QStringLiteral("DCV");
            case 3:
                // A signed reading padded with zeros, also text: row 1 gives "+001.345", which
                // must be stored as the number 1.345. The three digits wrap after row 999.
                return QStringLiteral("+%1.345").arg(row % 1000, 3, 10, QLatin1Char('0'));
            case 4:
                return QStringLiteral("V");
            default:
                return 2.0;
            }
        });
}
} // namespace

// The spreadsheet layer: typing of cell values, sheet names, addresses, the workbook's
// operations, and the file that SaveAs writes, read back by openpyxl.
class TstSpreadsheet : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs each slot with the one of the same name ending in _data, so the two must be
    // renamed together.
    void cellTyping_data();
    void cellTyping();
    void sheetNames_data();
    void sheetNames();
    void addresses_data();
    void addresses();
    void sheetOperations_data();
    void sheetOperations();
    void laterWriteWins();
    void rangeOperations_data();
    void rangeOperations();
    void savedFileReadsBackTyped();
    void replacingKeepsPermissions();
    void failedSaveKeepsWhatWasThere_data();
    void failedSaveKeepsWhatWasThere();
};

void TstSpreadsheet::cellTyping_data()
{
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("expected"); // number, text or "yyyy-MM-dd hh:mm:ss.zzz"
    // The kinds travel as int, so the column needs no metatype for the enum and a mismatch prints
    // as two numbers.
    const int number = int(CellValue::Kind::Number);
    const int text = int(CellValue::Kind::Text);
    const int date = int(CellValue::Kind::DateTime);
    const int empty = int(CellValue::Kind::Empty);
    QTest::addRow("signed with leading zero") << QVariant("+012.345") << number << QVariant(12.345);
    QTest::addRow("integer text") << QVariant("1") << number << QVariant(1.0);
    QTest::addRow("small negative") << QVariant("-0.00012") << number << QVariant(-0.00012);
    QTest::addRow("exponent") << QVariant("1.5E-03") << number << QVariant(0.0015);
    QTest::addRow("point first") << QVariant("+.5") << number << QVariant(0.5);
    // Text that is not a number from end to end stays text, unchanged. "200mV" below must not be
    // cut down to 200.
    QTest::addRow("overload") << QVariant("OL") << text << QVariant("OL");
    QTest::addRow("negative overload") << QVariant("-OL") << text << QVariant("-OL");
    QTest::addRow("open") << QVariant("OPEN") << text << QVariant("OPEN");
    QTest::addRow("range text") << QVariant("200mV") << text << QVariant("200mV");
    QTest::addRow("unit") << QVariant("mVDC") << text << QVariant("mVDC");
    QTest::addRow("sign alone") << QVariant("-") << text << QVariant("-");
    QTest::addRow("exponent without digits") << QVariant("1e") << text << QVariant("1e");
    // The largest double is about 1.8e308, so this would turn into infinity. It has to stay text
    // instead.
    QTest::addRow("beyond double") << QVariant("1e999") << text << QVariant("1e999");
    // A single space is enough to make it text, and the space is kept.
    QTest::addRow("spaces around") << QVariant(" 1") << text << QVariant(" 1");
    QTest::addRow("two-digit year")
        << QVariant("26-03-01 14:05:09") << date << QVariant("2026-03-01 14:05:09.000");
    QTest::addRow("four-digit year")
        << QVariant("2026-12-31 23:59:59") << date << QVariant("2026-12-31 23:59:59.000");
    QTest::addRow("fraction of a second")
        << QVariant("2026-12-31 23:59:59.25") << date << QVariant("2026-12-31 23:59:59.250");
    // 30 February must neither roll over into March nor be dropped: the cell keeps the text as it
    // came.
    QTest::addRow("day that does not exist")
        << QVariant("26-02-30 10:00:00") << text << QVariant("26-02-30 10:00:00");
    QTest::addRow("hour 24") << QVariant("26-03-01 24:00:00") << text
                             << QVariant("26-03-01 24:00:00");
    // A well-formed date, yet one day too early: dates before 1900 stay text.
    QTest::addRow("before 1900") << QVariant("1899-12-31 00:00:00") << text
                                 << QVariant("1899-12-31 00:00:00");
    // An empty string and an invalid variant both become Empty. For that kind the expected value
    // is not looked at.
    QTest::addRow("empty text") << QVariant("") << empty << QVariant();
    QTest::addRow("no value") << QVariant() << empty << QVariant();
    QTest::addRow("integer") << QVariant(7) << number << QVariant(7.0);
    QTest::addRow("double") << QVariant(200.0) << number << QVariant(200.0);
    // The half second of a QDateTime survives: 9 s and 500 ms read as 09.500.
    QTest::addRow("date-time value") << QVariant(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 500)))
                                     << date << QVariant("2026-03-01 14:05:09.500");
}

void TstSpreadsheet::cellTyping()
{
    QFETCH(QVariant, input);
    QFETCH(int, kind);
    QFETCH(QVariant, expected);
    const CellValue v = CellValue::fromVariant(input);
    QCOMPARE(int(v.kind), kind);
    // The kind has already been compared, so each branch reads only the fields that belong to it.
    switch (v.kind) {
    case CellValue::Kind::Number:
        // QCOMPARE on doubles allows a tiny relative difference, so the last bits of a parsed
        // number may differ.
        QCOMPARE(v.number, expected.toDouble());
        break;
    case CellValue::Kind::Text:
        QCOMPARE(v.text, expected.toString());
        break;
    case CellValue::Kind::DateTime: {
        // The parts are put together again as the text used in the table. Seconds carry a
        // fraction, so they are padded to six characters with three decimals: 9 becomes "09.000".
        const QString got = QStringLiteral("%1-%2-%3 %4:%5:%6")
                                .arg(v.year)
                                .arg(v.month, 2, 10, QLatin1Char('0'))
                                .arg(v.day, 2, 10, QLatin1Char('0'))
                                .arg(v.hour, 2, 10, QLatin1Char('0'))
                                .arg(v.minute, 2, 10, QLatin1Char('0'))
                                .arg(v.second, 6, 'f', 3, QLatin1Char('0'));
        QCOMPARE(got, expected.toString());
        break;
    }
    default:
        break;
    }
}

void TstSpreadsheet::sheetNames_data()
{
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<QString>("expected");
    // 40 characters, against the 31 that a sheet name may have.
    const QString long40 = QStringLiteral("Resistance_kOhm_on_the_long_lead_set_abc");
    QTest::addRow("valid name kept") << "DCV_mV" << QStringList{"Sheet1"} << "DCV_mV";
    QTest::addRow("symbols kept") << QString::fromUtf8("Temp_℃") << QStringList()
                                  << QString::fromUtf8("Temp_℃");
    QTest::addRow("too long is cut") << long40 << QStringList() << long40.left(31);
    QTest::addRow("forbidden characters")
        << "a[b]c:d*e?f/g\\h" << QStringList() << "a_b_c_d_e_f_g_h";
    QTest::addRow("apostrophes at the ends") << "'quoted'" << QStringList() << "_quoted_";
    QTest::addRow("empty") << "" << QStringList() << "Sheet";
    // Names are compared without regard to case, but the wanted spelling is kept and only the
    // suffix is added.
    QTest::addRow("same name in other case") << "DCV_V" << QStringList{"dcv_v"} << "DCV_V (2)";
    QTest::addRow("next free number") << "X" << QStringList{"x", "X (2)"} << "X (3)";
    // The suffix counts towards the limit: 27 characters plus the 4 of " (2)" make 31. Adding it
    // to the name already cut to 31 would give 35.
    QTest::addRow("long duplicate cut for the suffix")
        << long40 << QStringList{long40.left(31)} << long40.left(27) + " (2)";
    // Uniqueness has to be judged after forbidden characters are replaced: "a:b" first becomes
    // "a_b", and only then clashes with "A_B".
    QTest::addRow("made names collide") << "a:b" << QStringList{"A_B"} << "a_b (2)";
}

void TstSpreadsheet::sheetNames()
{
    QFETCH(QString, wanted);
    QFETCH(QStringList, others);
    QFETCH(QString, expected);
    const QString made = SheetName::make(wanted, others);
    QCOMPARE(made, expected);
    QVERIFY(SheetName::isValid(made));
}

void TstSpreadsheet::addresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("normalised"); // empty: invalid
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addRow("time column") << "B2:B11"
                                 << "B2:B11" << 10 << 1;
    QTest::addRow("record block") << "A2:F11"
                                  << "A2:F11" << 10 << 6;
    // Opposite corners may come in either order, and the result runs from top left to bottom
    // right.
    QTest::addRow("corners swapped") << "F11:A2"
                                     << "A2:F11" << 10 << 6;
    // An address built as B2:B(rows + 1) comes out like this when there are no rows. Sorting the
    // corners makes it two rows that take in the header, not an empty range, so callers need at
    // least one row.
    QTest::addRow("reversed one row") << "B2:B1"
                                      << "B1:B2" << 2 << 1;
    QTest::addRow("single cell in lower case") << "b2"
                                               << "B2" << 1 << 1;
    // XFD is column 16384 and 1048576 the last row. The invalid addresses below go one past each
    // of them.
    QTest::addRow("last cell of a sheet") << "XFD1048576"
                                          << "XFD1048576" << 1 << 1;
    // Z is column 26 and AB column 28, which makes three columns.
    QTest::addRow("two-letter column") << "Z1:AB3"
                                       << "Z1:AB3" << 3 << 3;
    QTest::addRow("column beyond the sheet") << "XFE1"
                                             << "" << 0 << 0;
    QTest::addRow("row 0") << "A0"
                           << "" << 0 << 0;
    QTest::addRow("row beyond the sheet") << "A2:F1048577"
                                          << "" << 0 << 0;
    QTest::addRow("open end") << "A2:"
                              << "" << 0 << 0;
    QTest::addRow("three parts") << "A1:B2:C3"
                                 << "" << 0 << 0;
    QTest::addRow("empty") << ""
                           << "" << 0 << 0;
}

void TstSpreadsheet::addresses()
{
    QFETCH(QString, address);
    QFETCH(QString, normalised);
    QFETCH(int, rows);
    QFETCH(int, columns);
    const CellRect r = CellAddress::parse(address);
    // An empty normalised text stands for an address that must be refused. Such a rectangle has
    // nothing more to compare, so the test ends there.
    QCOMPARE(r.isValid(), !normalised.isEmpty());
    if (!r.isValid())
        return;
    QCOMPARE(CellAddress::format(r), normalised);
    QCOMPARE(r.rowCount(), rows);
    QCOMPARE(r.columnCount(), columns);
}

// A script of sheet-collection operations on a new workbook and the sheets it leaves:
// "delete N" removes the sheet at position N, "add" appends one, "name N text" renames.
void TstSpreadsheet::sheetOperations_data()
{
    QTest::addColumn<int>("newSheets");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("new workbook") << 3 << QStringList()
                                  << QStringList{"Sheet1", "Sheet2", "Sheet3"};
    // Deleting position 1 twice leaves Sheet3, because the later sheets move up each time. The
    // renames then go by position, so Sheet3 becomes DCV_V.
    QTest::addRow("three sheets down to one, two added, named")
        << 3 << QStringList{"delete 1",     "delete 1",      "add",          "add",
                            "name 1 DCV_V", "name 2 ACV_mV", "name 3 O2W_kΩ"}
        << QStringList{"DCV_V", "ACV_mV", "O2W_kΩ"};
    QTest::addRow("one sheet gets two added")
        << 1 << QStringList{"add", "add"} << QStringList{"Sheet1", "Sheet2", "Sheet3"};
    QTest::addRow("later sheets move up")
        << 3 << QStringList{"delete 2"} << QStringList{"Sheet1", "Sheet3"};
    QTest::addRow("the last sheet stays") << 1 << QStringList{"delete 1"} << QStringList{"Sheet1"};
    // Positions past the end and position 0 must both leave the workbook as it is.
    QTest::addRow("no sheet at that position")
        << 2 << QStringList{"delete 3", "delete 0"} << QStringList{"Sheet1", "Sheet2"};
    // One sheet is left when the new one is added, yet it is called Sheet3: the number comes
    // neither from the count nor from the gap left by Sheet2.
    QTest::addRow("added name does not reuse a number")
        << 2 << QStringList{"delete 2", "add"} << QStringList{"Sheet1", "Sheet3"};
    QTest::addRow("names unique ignoring case")
        << 2 << QStringList{"name 1 Freq_Hz", "name 2 FREQ_HZ"}
        << QStringList{"Freq_Hz", "FREQ_HZ (2)"};
    // A sheet's own current name must not count as taken, or this would give "Sheet1 (2)".
    QTest::addRow("renaming to its own name")
        << 1 << QStringList{"name 1 Sheet1"} << QStringList{"Sheet1"};
}

void TstSpreadsheet::sheetOperations()
{
    QFETCH(int, newSheets);
    QFETCH(QStringList, script);
    QFETCH(QStringList, expected);
    Application app(newSheets);
    app.workbooks()->add();
    Workbook *book = app.activeWorkbook();
    QVERIFY(book);
    QCOMPARE(book->sheets()->count(), newSheets);
    for (const QString &line : script) {
        // Words are split at single spaces and only the third is used as the name, so names in a
        // script cannot contain spaces.
        const QStringList w = line.split(' ');
        if (w.at(0) == "delete") {
            Sheet *s = book->sheets()->item(w.at(1).toInt());
            // A delete may point at a position without a sheet, so a null result is passed over.
            // The name step has no such check and must be given a position that exists.
            if (s)
                s->remove();
        } else if (w.at(0) == "add") {
            book->sheets()->add();
        } else if (w.at(0) == "name") {
            book->sheets()->item(w.at(1).toInt())->setName(w.at(2));
        }
    }
    QCOMPARE(namesOf(*book), expected);
    QCOMPARE(book->sheets()->count(), expected.size());
}

void TstSpreadsheet::laterWriteWins()
{
    Application app(1);
    Sheet *s = app.workbooks()->add()->sheets()->item(1);
    s->cells(2, 1).setValue("before");
    // The outer list holds rows and the inner ones columns: 1 and 2 go to A2 and B2, 3 and 4 to A3
    // and B3. This replaces "before" in A2.
    QVERIFY(s->range("A2:B3").setValue(QList<QVariantList>{{1, 2}, {3, 4}}));
    s->cells(3, 2).setValue("after");
    QCOMPARE(s->value(2, 1), QVariant(1));
    QCOMPARE(s->value(3, 1), QVariant(3));
    QCOMPARE(s->value(3, 2), QVariant("after"));
    // A callback block must win over both the list block and the single cell written before it,
    // while column A, outside its range, keeps its numbers.
    QVERIFY(s->range("B2:B3").setValue([](int, int) { return QVariant("block"); }));
    QCOMPARE(s->value(3, 2), QVariant("block"));
    QCOMPARE(s->value(2, 1), QVariant(1));
}

// Ranges: which cells a block fills, which take a number format; invalid ranges do nothing.
void TstSpreadsheet::rangeOperations_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("filled"); // cell=value as read back
    QTest::addColumn<QStringList>("formatted");
    QTest::addColumn<QStringList>("untouched");
    QTest::addRow("block matches the range")
        << "A2:B3" << true << QStringList{"A2=r0c0", "B3=r1c1"} << QStringList{"A2", "B3"}
        << QStringList{"A1", "C2", "A4"};
    // The values cover two rows of two cells, and the rest of the range stays empty. The number
    // format still reaches its last cell, C5.
    QTest::addRow("range larger than the rows")
        << "A2:C5" << true << QStringList{"A2=r0c0", "B3=r1c1"} << QStringList{"C5"}
        << QStringList{"C2", "A4"};
    // Values outside the range are dropped, so nothing spills into B2 or A3.
    QTest::addRow("range smaller than the rows") << "A2:A2" << true << QStringList{"A2=r0c0"}
                                                 << QStringList{"A2"} << QStringList{"B2", "A3"};
    QTest::addRow("address beyond the sheet")
        << "A2:F1048577" << false << QStringList() << QStringList() << QStringList{"A2"};
    QTest::addRow("no address") << "nonsense" << false << QStringList() << QStringList()
                                << QStringList{"A2"};
}

void TstSpreadsheet::rangeOperations()
{
    QFETCH(QString, address);
    QFETCH(bool, accepted);
    QFETCH(QStringList, filled);
    QFETCH(QStringList, formatted);
    QFETCH(QStringList, untouched);
    Application app(1);
    Sheet *s = app.workbooks()->add()->sheets()->item(1);
    Range r = s->range(address);
    QCOMPARE(r.isValid(), accepted);
    // Format and values each report whether the range took them, so an invalid range must refuse
    // both.
    QCOMPARE(r.setNumberFormat("0.000"), accepted);
    QCOMPARE(r.setValue(QList<QVariantList>{{"r0c0", "r0c1"}, {"r1c0", "r1c1"}}), accepted);
    for (const QString &f : filled) {
        const QStringList kv = f.split('=');
        // A one-cell address parses to a rectangle whose top and left are that cell's row and
        // column, counted from 1 as value() expects.
        const CellRect c = CellAddress::parse(kv.at(0));
        QCOMPARE(s->value(c.top, c.left).toString(), kv.at(1));
    }
    for (const QString &f : formatted) {
        const CellRect c = CellAddress::parse(f);
        QCOMPARE(s->numberFormat(c.top, c.left), QStringLiteral("0.000"));
    }
    for (const QString &u : untouched) {
        const CellRect c = CellAddress::parse(u);
        // Only the value is checked here. A cell such as C2 in A2:C5 may well carry the number
        // format.
        QVERIFY2(!s->value(c.top, c.left).isValid(), qPrintable(u));
    }
    // A refused write must not leave even an empty cell behind, as that would enlarge the used
    // area.
    if (!accepted)
        QVERIFY(!s->usedRect().isValid());
}

void TstSpreadsheet::savedFileReadsBackTyped()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("records.xlsx");
    Application app;
    Workbook *book = app.workbooks()->add();
    // Removing from the front until one sheet is left makes the test independent of how many
    // sheets a new workbook starts with.
    while (book->sheets()->count() > 1)
        book->sheets()->item(1)->remove();
    book->sheets()->add();
    Sheet *first = book->sheets()->item(1);
    Sheet *second = book->sheets()->item(2);
    // The slash and both brackets become underscores, giving "Temp_℃ _probe_". The second name
    // differs from that only in case, so it must get a suffix.
    first->setName("Temp/℃ [probe]");
    second->setName("TEMP_℃ _PROBE_");
    fillRecordSheet(first, 12);
    second->cells(1, 1).setValue("No.");
    second->range("A2:F2").setValue(
        QList<QVariantList>{{1, "26-03-01 14:05:09", "Temp", "OPEN", "mVDC", QVariant()}});
    QVERIFY2(book->saveAs(path), qPrintable(book->errorString()));

    // The reader counts sheets from 0, while the workbook's own positions start at 1.
    const XlsxReadBack x(path);
    QVERIFY2(x.ok(), qPrintable(x.error()));
    QCOMPARE(x.sheetNames(), (QStringList{"Temp_℃ _probe_", "TEMP_℃ _PROBE_ (2)"}));
    // The header and 12 readings.
    QCOMPARE(x.rows(0), 13);
    QCOMPARE(x.value(0, "A1"), QVariant("No."));
    QCOMPARE(x.value(0, "F1"), QVariant("Range"));
    QCOMPARE(x.type(0, "A2"), QString("number"));
    // A13 is row 11 for the callback, which returns row + 1.
    QCOMPARE(x.value(0, "A13").toDouble(), 12.0);
    QCOMPARE(x.type(0, "B2"), QString("datetime"));
    QCOMPARE(x.value(0, "B2"), QVariant("2026-03-01 14:00:09"));
    QCOMPARE(x.numberFormat(0, "B2"), QString("yyyy-mm-dd hh:mm:ss"));
    QCOMPARE(x.type(0, "D3"), QString("number"));
    QCOMPARE(x.value(0, "D3").toDouble(), 1.345);
    QCOMPARE(x.type(0, "E2"), QString("text"));
    QCOMPARE(x.type(0, "F2"), QString("number"));
    // A date-time with no format of its own still reads as a date-time.
    QCOMPARE(x.type(1, "B2"), QString("datetime"));
    QCOMPARE(x.value(1, "D2"), QVariant("OPEN"));
    QCOMPARE(x.value(1, "E2"), QVariant("mVDC"));
    // An empty type means that the cell has no value, as the invalid variant in the last column
    // requires.
    QCOMPARE(x.type(1, "F2"), QString());
}

void TstSpreadsheet::replacingKeepsPermissions()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.xlsx");
    writeFile(path, "old contents");
    // Set explicitly so that the umask plays no part. With a common umask of 022 a newly created
    // file would get 0644, so a save that lost the old mode would show.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
    Application app(1);
    Workbook *book = app.workbooks()->add();
    book->sheets()->item(1)->cells(1, 1).setValue("new");
    QVERIFY2(book->saveAs(path), qPrintable(book->errorString()));
    QCOMPARE(XlsxReadBack(path).value(0, "A1"), QVariant("new"));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    QCOMPARE(int(st.st_mode & 0777), 0640);
    // Hidden files are listed too, so a temporary file left beside the target is noticed even if
    // its name starts with a dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.xlsx"});
}

// Every failing save reports why, leaves a file that was there as it was and leaves nothing
// else behind.
void TstSpreadsheet::failedSaveKeepsWhatWasThere_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addRow("name is a folder") << "folder";
    QTest::addRow("folder does not exist") << "missing";
    QTest::addRow("read-only folder") << "read-only";
    QTest::addRow("disk full") << "full";
}

void TstSpreadsheet::failedSaveKeepsWhatWasThere()
{
    QFETCH(QString, situation);
    QTemporaryDir dir;
    QString folder = dir.path();
    QString target = dir.filePath("records.xlsx");
    // Not a workbook at all, which does not matter: the test only asks that the same bytes are
    // still there.
    const QByteArray previous = "the workbook saved yesterday";
    bool mounted = false;
    if (situation == "folder") {
        // A folder takes the target's name, so no file can be put there.
        QVERIFY(QDir(folder).mkdir("records.xlsx"));
    } else if (situation == "missing") {
        target = dir.filePath("no/such/folder/records.xlsx");
    } else {
        if (!privateMounts)
            ZERLIN_SKIP_WITHOUT_NAMESPACE("no private mount namespace on this system");
        // The mount has to come before the earlier file is written, as it would hide anything
        // already in the folder.
        QVERIFY(mountSmallDisk(folder, 256));
        mounted = true;
        writeFile(target, previous);
        // Done last, because after it the earlier file could no longer be written. A read-only
        // mount also stops root, whom folder permissions would not.
        if (situation == "read-only")
            QVERIFY(::mount(nullptr, QFile::encodeName(folder).constData(), nullptr,
                            MS_REMOUNT | MS_RDONLY, nullptr)
                    == 0);
    }
    // Taken once the situation is in place and just before the save. Folders are listed too, so
    // creating the missing path "no/such/folder" would show up as a new entry.
    const QStringList before
        = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    Application app(1);
    Workbook *book = app.workbooks()->add();
    // Far more than 256 kB once written.
    fillRecordSheet(book->sheets()->item(1), 60000);
    QVERIFY(!book->saveAs(target));
    QVERIFY(!book->errorString().isEmpty());
    qDebug() << situation << book->errorString();

    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             before);
    // Only the mounted cases had an earlier file to compare. The disk is detached before the
    // temporary folder is cleaned up, because a folder that is still a mount point cannot be
    // removed.
    if (mounted) {
        QCOMPARE(readFile(target), previous);
        ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }
}

// Written out by hand because the namespace must be entered ahead of the application object, which
// a standard Qt Test main would create first.
int main(int argc, char **argv)
{
    // Before any thread exists: a user namespace can only be entered single-threaded.
    privateMounts = enterPrivateMounts();
    QCoreApplication app(argc, argv);
    TstSpreadsheet test;
    // The return value is 0 only when no test failed, and it becomes the exit code. Skipped cases
    // do not count as failures.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_spreadsheet.moc"
