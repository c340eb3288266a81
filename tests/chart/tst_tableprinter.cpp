/*
 * Fills item models with known rows, has TablePrinter paint them into PDF files, and reads those
 * files back with the poppler command-line tools: as text, as word positions, or as a picture of
 * the first page. The layout and cell-text checks need no PDF and run on plain numbers and values.
 * Where a case depends on how many rows fit a page, it asks pageLayout for that count first and
 * then fills the model to match. The print preview blocks its caller, so that case queues a timer
 * beforehand to play the user; the long prints use timers too.
 */
#include "AllRecord.h"
#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayData.h"
#include "DmmData.h"
#include "FunInfo.h"
#include "TablePrinter.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <vector>

namespace {
// The weights add up to 12, so a column of weight 3 gets a quarter of the table width and one of
// weight 2 a sixth.
QList<PrintColumn> tableColumns()
{
    return {{"No.", 1}, {"Time", 3}, {"Function", 2}, {"Value", 2}, {"Unit", 2}, {"Range", 2}};
}

// Six columns as the record tables give them: number, time text, function, value, unit and
// a floating-point range.
void fillModel(QStandardItemModel &model, int rows)
{
    // clear() drops the columns as well, so their count has to be set again. This lets a case fill
    // the same model twice, once to measure a page and once for the real rows.
    model.clear();
    model.setColumnCount(6);
    for (int r = 0; r < rows; ++r) {
        QList<QStandardItem *> items;
        for (int c = 0; c < 6; ++c)
            items << new QStandardItem;
        // Stored as an int, and the range below as a double, so the printer has to turn both into
        // text itself.
        items[0]->setData(r + 1, Qt::DisplayRole);
        // Seconds wrap after 59 and are padded to two digits: rows 5 and 65 both give 10:00:05, so
        // the time does not identify a row.
        items[1]->setData(QString("26-03-01 10:00:%1").arg(r % 60, 2, 10, QChar('0')),
                          Qt::DisplayRole);
        items[2]->setData("DCV", Qt::DisplayRole);
        // Different in each row: row 0 holds +1000.5 and row 41 holds +1041.5. The page checks
        // find a row by this text.
        items[3]->setData(QString("+%1.5").arg(1000 + r), Qt::DisplayRole);
        items[4]->setData("mV", Qt::DisplayRole);
        items[5]->setData(199.6, Qt::DisplayRole);
        // The model takes ownership of the items here; nothing else deletes them.
        model.appendRow(items);
    }
}

// The caller owns the printer. It works at screen resolution, and pdfPicture is later asked for
// that same resolution, so a layout pixel and a picture pixel have the same size.
QPrinter *pdfPrinter(const QString &path)
{
    auto *printer = new QPrinter(QPrinter::ScreenResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    printer->setPageSize(QPageSize(QPageSize::A4));
    return printer;
}

// Standard output of a command-line tool, or an empty string if it did not start, ran longer than
// 30 seconds or ended with an error code. Callers cannot tell a failure from a tool that printed
// nothing.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Text of each page of the PDF.
QStringList pdfPages(const QString &path)
{
    // pdftotext ends each page with a form feed, so a one-page file splits into the page and an
    // empty piece. Only that one piece is dropped, which keeps a blank last page in the count.
    // With -layout the cells of a table row stay on one text line.
    QStringList pages = run("pdftotext", {"-layout", path, "-"}).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast(); // after the last form feed
    return pages;
}

// Answers -1 when pdfinfo fails or reports no page count, a value that no expected count equals.
int pdfPageCount(const QString &path)
{
    const QRegularExpressionMatch m
        = QRegularExpression("Pages:\\s+(\\d+)").match(run("pdfinfo", {path}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// First page of the PDF as a grey picture at `dpi`, without smoothing, so that a one-pixel
// rule stays one dark pixel row or column.
QImage pdfPicture(const QString &path, int dpi)
{
    // With -singlefile the tool adds just ".png" to the prefix and no page number, which is the
    // name loaded below. If the file was not written, the image is null and the caller has to
    // check for that.
    const QString prefix = path + "-page";
    run("pdftoppm", {"-r", QString::number(dpi), "-gray", "-aa", "no", "-aaVector", "no", "-f", "1",
                     "-l", "1", "-singlefile", "-png", path, prefix});
    return QImage(prefix + ".png").convertToFormat(QImage::Format_Grayscale8);
}

// A point outside the picture counts as light, so the cover functions may look one pixel past an
// edge without reading out of bounds.
bool dark(const QImage &img, int x, int y)
{
    return x >= 0 && y >= 0 && x < img.width() && y < img.height() && qGray(img.pixel(x, y)) < 128;
}

// Share of the pixels from (x0, y) to (x1, y) that are dark, on the best of the rows y - 1 to
// y + 1 (a rule on a pixel boundary may land on either side).
double horizontalCover(const QImage &img, int y, int x0, int x1)
{
    double best = 0;
    for (int row = y - 1; row <= y + 1; ++row) {
        int n = 0;
        for (int x = x0; x <= x1; ++x)
            n += dark(img, x, row) ? 1 : 0;
        // Both ends belong to the span, hence the + 1: with x0 = 10 and x1 = 19 there are 10
        // pixels, and 9 dark ones give 0.9. Rows are rated one by one and not added up, so a
        // broken line cannot be completed from its neighbour. x1 must not be less than x0.
        best = std::max(best, double(n) / (x1 - x0 + 1));
    }
    return best;
}

// The same measure turned by 90 degrees: the best of the columns x - 1 to x + 1, over the pixels
// y0 to y1 inclusive.
double verticalCover(const QImage &img, int x, int y0, int y1)
{
    double best = 0;
    for (int column = x - 1; column <= x + 1; ++column) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            n += dark(img, column, y) ? 1 : 0;
        best = std::max(best, double(n) / (y1 - y0 + 1));
    }
    return best;
}

// Owns the function descriptors and deletes them when it goes out of scope. Declare it before
// anything that is handed a pointer from find(), so that it is destroyed last.
struct Catalogue
{
    QList<FunInfo *> list = buildFunctionCatalogue();
    ~Catalogue() { qDeleteAll(list); }
    const FunInfo *find(const QString &display, double range) const
    {
        // The first descriptor with this name and range, or null. Ranges are compared with a
        // relative tolerance, since values such as 0.2 have no exact binary form.
        for (const FunInfo *f : list)
            if (f->displayName == display && qFuzzyCompare(f->range, range))
                return f;
        return nullptr;
    }
};

// Top edge of each occurrence of `word`, in page order.
QList<double> wordTops(const QString &path, const QString &word)
{
    QList<double> tops;
    const QString html = run("pdftotext", {"-bbox", path, "-"});
    // Group 1 is the top edge of the word and group 2 its text. The text is compared as a whole,
    // so looking for "1/2" does not also find "11/2".
    QRegularExpression re("<word xMin=\"[^\"]+\" yMin=\"([^\"]+)\"[^>]*>([^<]*)</word>");
    auto it = re.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(2) == word)
            tops << m.captured(1).toDouble();
    }
    return tops;
}
} // namespace

// Printing a record table into a PDF and reading it back.
class TstTablePrinter : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the slots in the order declared here, calls initTestCase once before the
    // others, and runs a test once for each row that its _data slot adds.
    void initTestCase();
    void pageLayout_data();
    void pageLayout();
    void cellText_data();
    void cellText();
    void emptyTablePrintsOneBlankPage();
    void pagesAndPageNumbers_data();
    void pagesAndPageNumbers();
    void pageShowsTitleDateHeadingsAndRows();
    void pageNumberSitsAtTheSameHeight();
    void pageTooSmallForARowPrintsNothing();
    void previewOpensMaximisedAndReturns();
    void rulesOfTheTable_data();
    void rulesOfTheTable();
    void printsTheLiveAndAllTables();
    void longTableHoldsTheRowsAtStart();
    void cancelStopsALongPrint();

private:
    // Shared by all cases and removed with its contents when the test object goes. Each print
    // therefore needs a file name of its own.
    QTemporaryDir dir;
};

// A failure here makes Qt Test skip the test functions, so a missing tool is reported once and not
// as a row of puzzling text mismatches.
void TstTablePrinter::initTestCase()
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QFAIL("pdftotext (poppler-utils) is needed to read the printed PDF back");
}

void TstTablePrinter::pageLayout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("fontHeight");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("rowsPerPage");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QVector<int>>("widths");
    // A width of 1000 leaves 900 between two margins of 50, which is 75 per weight unit: 75, 225,
    // and 150 for each column of weight 2.
    const QVector<int> w1000 = {75, 225, 150, 150, 150, 150};
    // No rows means no pages in the layout, while the rows that fit a page are still worked out.
    QTest::addRow("empty") << 1000 << 1400 << 20 << 0 << 41 << 0 << w1000;
    QTest::addRow("exactly one page") << 1000 << 1400 << 20 << 41 << 41 << 1 << w1000;
    QTest::addRow("one row more") << 1000 << 1400 << 20 << 42 << 41 << 2 << w1000;
    // The half is an integer division, so a font height of 21 gives rows of 21 + 10 = 31. At 40
    // rows a page, 100 rows need 3 pages.
    QTest::addRow("odd font height") << 1000 << 1400 << 21 << 100 << 40 << 3 << w1000;
    // 910 px over 12 weights: widths are truncated and fall short of the table width.
    QTest::addRow("width not a multiple of 12")
        << 1010 << 1400 << 20 << 5 << 41 << 1 << QVector<int>{75, 227, 151, 151, 151, 151};
    // In this case and the next no row fits, and the layout answers 0 rows per page and 0 pages. A
    // font height of 0 also makes the row height 0, which must not be divided by.
    QTest::addRow("page too small for a row") << 1000 << 140 << 20 << 5 << 0 << 0 << w1000;
    QTest::addRow("no font height") << 1000 << 1400 << 0 << 5 << 0 << 0 << w1000;
}

void TstTablePrinter::pageLayout()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, fontHeight);
    QFETCH(int, rows);
    // compute() takes plain numbers, so the arithmetic is checked without a printer or fonts. The
    // weights match those of tableColumns().
    const TablePageLayout l
        = TablePageLayout::compute(width, height, fontHeight, rows, {1, 3, 2, 2, 2, 2});
    QCOMPARE(l.margin, width / 20);
    QCOMPARE(l.rowHeight, fontHeight + fontHeight / 2);
    QCOMPARE(l.headerHeight, 3 * l.rowHeight);
    // QTEST compares with the named column of the current data row, so that column needs no
    // QFETCH.
    QTEST(l.rowsPerPage, "rowsPerPage");
    QTEST(l.pages, "pages");
    QTEST(l.columnWidths, "widths");
}

void TstTablePrinter::cellText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::addRow("integer") << QVariant(7) << "7";
    QTest::addRow("double rounds") << QVariant(199.6) << "200";
    QTest::addRow("double rounds down") << QVariant(2.4) << "2";
    // 0.5 is exact in binary and so a true tie. It has to go up to 1; rounding halves to the even
    // neighbour would give 0.
    QTest::addRow("float") << QVariant(float(0.5)) << "1";
    // 2 to the power of 40, whose lower 32 bits are all zero: passing through a 32-bit int would
    // print 0.
    QTest::addRow("long long") << QVariant(qlonglong(1) << 40) << "1099511627776";
    QTest::addRow("string unchanged") << QVariant("+1.0003") << "+1.0003";
    QTest::addRow("date-time") << QVariant(QDateTime(QDate(2026, 3, 1), QTime(9, 8, 7)))
                               << "2026-03-01 09:08:07";
    QTest::addRow("empty") << QVariant() << "";
    QTest::addRow("other: bool") << QVariant(true) << "true";
}

void TstTablePrinter::cellText()
{
    QFETCH(QVariant, value);
    QTEST(TablePrinter::cellText(value), "text");
}

// The layout has no pages here, yet the PDF holds one, since a paint device begins with a page.
// That page must stay bare, without even the title.
void TstTablePrinter::emptyTablePrintsOneBlankPage()
{
    const QString path = dir.filePath("empty.pdf");
    QStandardItemModel model;
    fillModel(model, 0);
    QScopedPointer<QPrinter> printer(pdfPrinter(path));
    TablePrinter tp(&model);
    tp.setTitle("Test Data");
    tp.setColumns(tableColumns());
    tp.slotPaintRequested(printer.data());
    QCOMPARE(pdfPageCount(path), 1);
    QVERIFY(run("pdftotext", {path, "-"}).trimmed().isEmpty());
}

void TstTablePrinter::pagesAndPageNumbers_data()
{
    // Counts full pages. The rows per page are known only at run time, so the cases are given as
    // multiples of n.
    QTest::addColumn<int>("extraPages"); // rows = extraPages * n + extraRows
    QTest::addColumn<int>("extraRows");
    QTest::addColumn<int>("pages");
    QTest::addRow("n rows: one page") << 1 << 0 << 1;
    QTest::addRow("n + 1 rows: two pages") << 1 << 1 << 2;
    QTest::addRow("one row") << 0 << 1 << 1;
    QTest::addRow("2n + 1 rows: three pages") << 2 << 1 << 3;
}

void TstTablePrinter::pagesAndPageNumbers()
{
    QFETCH(int, extraPages);
    QFETCH(int, extraRows);
    QFETCH(int, pages);
    const QString path = dir.filePath(QString("pages-%1-%2.pdf").arg(extraPages).arg(extraRows));
    QScopedPointer<QPrinter> printer(pdfPrinter(path));
    QStandardItemModel model;
    TablePrinter tp(&model);
    tp.setTitle("Test Data");
    tp.setColumns(tableColumns());
    fillModel(model, 1);
    // One row is enough to ask for the rows per page; the model is refilled with the real number
    // of rows before printing.
    const int n = tp.pageLayout(printer.data()).rowsPerPage;
    QVERIFY(n > 10);
    const int rows = extraPages * n + extraRows;
    fillModel(model, rows);
    tp.slotPaintRequested(printer.data());

    QCOMPARE(pdfPageCount(path), pages);
    const QStringList texts = pdfPages(path);
    QCOMPARE(texts.size(), pages);
    for (int p = 0; p < pages; ++p) {
        QVERIFY2(texts[p].contains(QString("%1/%2").arg(p + 1).arg(pages)), qPrintable(texts[p]));
        QVERIFY(texts[p].contains("Test Data"));
        // The page holds its rows: first and last value of the page.
        const int first = p * n;
        // Take n = 40 and 81 rows: the third page has first = 80 and last = min(81, 120) - 1 = 80,
        // a single row. Its value has to be on the page, and the value after the last row of a
        // page must not be.
        const int last = std::min(rows, first + n) - 1;
        QVERIFY(texts[p].contains(QString("+%1.5").arg(1000 + first)));
        QVERIFY(texts[p].contains(QString("+%1.5").arg(1000 + last)));
        if (last + 1 < rows)
            QVERIFY(!texts[p].contains(QString("+%1.5").arg(1000 + last + 1)));
    }
}

void TstTablePrinter::pageShowsTitleDateHeadingsAndRows()
{
    const QString path = dir.filePath("content.pdf");
    QScopedPointer<QPrinter> printer(pdfPrinter(path));
    QStandardItemModel model;
    fillModel(model, 3);
    TablePrinter tp(&model);
    tp.setTitle("Test Data");
    PrintColumn no{"No.", 1};
    QList<PrintColumn *> columns{&no};
    // The pointers lead into this local list, so it must not change or go away before setColumns()
    // has copied the columns.
    QList<PrintColumn> rest = tableColumns().mid(1);
    for (PrintColumn &c : rest)
        columns << &c;
    tp.setColumns(columns); // copies; the caller keeps its columns
    tp.slotPaintRequested(printer.data());

    const QStringList pages = pdfPages(path);
    QCOMPARE(pages.size(), 1);
    const QString text = pages.first();
    QVERIFY(text.contains("Test Data"));
    // The row times have a two-digit year, so four digits can only match the date printed by the
    // page itself.
    QVERIFY(QRegularExpression("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d").match(text).hasMatch());
    const QRegularExpression headings("No\\.\\s+Time\\s+Function\\s+Value\\s+Unit\\s+Range");
    QVERIFY2(headings.match(text).hasMatch(), qPrintable(text));
    // Each row in column order; the floating-point range prints as a whole number.
    for (int r = 0; r < 3; ++r) {
        // For r = 1 the pattern asks for 2, 26-03-01 10:00:01, DCV, +1001.5, mV and 200, in that
        // order.
        const QRegularExpression row(
            QString("%1\\s+26-03-01 10:00:0%2\\s+DCV\\s+\\+%3\\.5\\s+mV\\s+200")
                .arg(r + 1)
                .arg(r)
                .arg(1000 + r));
        QVERIFY2(row.match(text).hasMatch(), qPrintable(text));
    }
    QVERIFY(text.contains("1/1"));
    QVERIFY(!text.contains("199"));
}

// With n + 1 rows the first page is full and the second has one row. A page number placed after
// the last row would sit higher on the second page.
void TstTablePrinter::pageNumberSitsAtTheSameHeight()
{
    const QString path = dir.filePath("height.pdf");
    QScopedPointer<QPrinter> printer(pdfPrinter(path));
    QStandardItemModel model;
    TablePrinter tp(&model);
    tp.setColumns(tableColumns());
    fillModel(model, 1);
    const int n = tp.pageLayout(printer.data()).rowsPerPage;
    fillModel(model, n + 1);
    tp.slotPaintRequested(printer.data());
    const QList<double> first = wordTops(path, "1/2");
    const QList<double> second = wordTops(path, "2/2");
    QCOMPARE(first.size(), 1);
    QCOMPARE(second.size(), 1);
    QCOMPARE(first.first(), second.first());
}

void TstTablePrinter::pageTooSmallForARowPrintsNothing()
{
    const QString path = dir.filePath("tiny.pdf");
    QScopedPointer<QPrinter> printer(pdfPrinter(path));
    // A sheet 12 mm high without margins cannot hold the header and one row, which gives the 0
    // rows per page checked below.
    printer->setPageSize(QPageSize(QSizeF(40, 12), QPageSize::Millimeter));
    printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QStandardItemModel model;
    fillModel(model, 5);
    TablePrinter tp(&model);
    tp.setTitle("Test Data");
    tp.setColumns(tableColumns());
    QCOMPARE(tp.pageLayout(printer.data()).rowsPerPage, 0);
    tp.slotPaintRequested(printer.data()); // returns: no endless page loop
    QCOMPARE(pdfPageCount(path), 1);
    QVERIFY(run("pdftotext", {path, "-"}).trimmed().isEmpty());
}

void TstTablePrinter::previewOpensMaximisedAndReturns()
{
    QStandardItemModel model;
    fillModel(model, 2);
    TablePrinter tp(&model);
    tp.setTitle("Test Data");
    tp.setColumns(tableColumns());
    bool seen = false;
    bool maximised = false;
    Qt::WindowFlags flags;
    QSize normal;
    // Must be queued before print(), which runs the dialog modally and returns only after it is
    // closed. The timer fires inside that event loop, notes the window state and rejects the
    // dialog, so the locals captured by reference are still alive.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (dialog) {
            seen = true;
            maximised = dialog->windowState() & Qt::WindowMaximized;
            flags = dialog->windowFlags();
            normal = dialog->normalGeometry().size();
            dialog->reject();
        }
    });
    tp.print();
    QVERIFY(seen);
    QVERIFY(maximised);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    // Without a window manager to maximise it (or once the user restores it) the preview
    // keeps its normal size, which must show a page: not the strip its size hint gives.
    const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
    // Multiplying before dividing keeps the integer arithmetic exact enough: a width of 1920 asks
    // for at least 1152.
    QVERIFY2(normal.width() >= available.width() * 6 / 10
                 && normal.height() >= available.height() * 6 / 10,
             qPrintable(QStringLiteral("%1x%2").arg(normal.width()).arg(normal.height())));
}

void TstTablePrinter::rulesOfTheTable_data()
{
    QTest::addColumn<int>("rows");
    QTest::addRow("three rows") << 3;
    QTest::addRow("one row") << 1;
}

// The ruling of a printed page, looked at as a picture: the rules above and below the headings,
// one under each row, the column separators and the right border, each where the layout puts
// it, and no rule under the last row's place.
void TstTablePrinter::rulesOfTheTable()
{
    QFETCH(int, rows);
    const QString path = dir.filePath(QString("rules-%1.pdf").arg(rows));
    QScopedPointer<QPrinter> printer(pdfPrinter(path));
    QStandardItemModel model;
    fillModel(model, rows);
    TablePrinter tp(&model);
    tp.setTitle("Test Data");
    tp.setColumns(tableColumns());
    const TablePageLayout l = tp.pageLayout(printer.data());
    tp.slotPaintRequested(printer.data());

    const int dpi = printer->resolution();
    const QImage page = pdfPicture(path, dpi);
    QVERIFY2(!page.isNull(), "pdftoppm (poppler-utils) is needed to look at the printed page");
    // The layout counts from the corner of the printable area, but the picture shows the whole
    // sheet, so each coordinate is moved by this origin.
    const QPoint origin = printer->pageLayout().paintRectPixels(dpi).topLeft();
    const int W = printer->pageLayout().paintRectPixels(dpi).width();
    const int r = l.rowHeight;
    const int b = l.headerHeight;
    const int x0 = origin.x() + l.margin;
    // Taken from the page width and not from the sum of the columns, which can fall a few pixels
    // short because their widths are truncated.
    const int x1 = origin.x() + W - l.margin;
    // Stays 2 pixels inside the table at either end.
    auto rowRule = [&](int y) { return horizontalCover(page, origin.y() + y, x0 + 2, x1 - 2); };

    // The headings lie between 3r and 4r, and row j ends at 4r + (j + 1)r. With r = 30 the rules
    // are at 90 and 120, then at 150, 180 and so on.
    QVERIFY2(rowRule(b) > 0.95, "rule above the headings");
    QVERIFY2(rowRule(4 * r) > 0.95, "rule below the headings");
    for (int j = 0; j < rows; ++j)
        QVERIFY2(rowRule(4 * r + (j + 1) * r) > 0.95,
                 qPrintable(QString("rule under row %1").arg(j)));
    QVERIFY2(rowRule(4 * r + (rows + 1) * r) < 0.5, "no rule under an empty row");
    QVERIFY2(rowRule(b + r / 2) < 0.5, "no rule through the headings");

    const int y0 = origin.y() + b + 2;
    // The bottom of the last row, less 2 pixels: with r = 30 and 3 rows this is 90 + 120 - 2 = 208
    // below the origin.
    const int y1 = origin.y() + b + r * (rows + 1) - 2;
    int x = x0;
    for (int i = 0; i < l.columnWidths.size(); ++i) {
        QVERIFY2(verticalCover(page, x, y0, y1) > 0.95,
                 qPrintable(QString("left edge of column %1").arg(i)));
        // Each left edge is the sum of the truncated widths before it, so the test follows the
        // same positions as the layout.
        x += l.columnWidths[i];
    }
    QVERIFY2(verticalCover(page, x1, y0, y1) > 0.95, "right border at the margin");
    // The separators end with the last row.
    QVERIFY2(verticalCover(page, x0, y1 + r / 2, y1 + r) < 0.5, "separator below the table");
}

// The two record tables as the Print and Print All actions hand them over, read back from the
// PDF: the Live table's range prints as a whole number, the All table's as its text, and each
// temperature keeps its unit.
void TstTablePrinter::printsTheLiveAndAllTables()
{
    Catalogue catalogue;
    const QDateTime stamp(QDate(2026, 3, 1), QTime(14, 5, 9, 125));
    struct Reading
    {
        const char *display;
        double range;
        const char *text;
        const char *tempUnit;
        const char *unit; // the reading's own unit (frequency)
    };
    // The range is in base units and the table scales it: 0.2 on DCV is expected as 200 with mV,
    // and 2000 on O2W as 2 with a kilo-ohm unit.
    const Reading taken[] = {{"DCV", 0.2, "+012.346", "", ""},
                             {"O2W", 2000, "+1.00020", "", ""},
                             {"Temp TC", 100, "+023.46", "C", ""},
                             {"Temp TC", 100, "+074.30", "F", ""},
                             {"Freq", 750, "+1.2345", "", "kHz"}};
    // Held through pointers, so the readings keep their addresses while the vector grows. The
    // vector is declared before the set and the models, and is therefore destroyed after them.
    std::vector<std::unique_ptr<DmmData>> readings;
    DisplayData set(QStringLiteral("mixed"));
    DMMModel live(nullptr);
    DMMModelAll all;
    for (const Reading &t : taken) {
        const FunInfo *fun = catalogue.find(t.display, t.range);
        QVERIFY(fun);
        auto d = std::make_unique<DmmData>(QByteArray(t.text), fun);
        d->setText(t.text);
        d->setTime(stamp);
        d->setUnit(t.unit);
        d->tempUnit = t.tempUnit;
        all.append(AllRecord::fromReading(*d, t.tempUnit, false, QString()));
        set.append(*d);
        readings.push_back(std::move(d));
    }
    live.show(&set);
    // The degree signs are single characters and the ohm sign is the Greek capital omega. The
    // comparison is by character, so a lookalike would not match.
    const QString c = QString(QChar(0x2103));
    const QString f = QString(QChar(0x2109));
    const QString ohm = QString(QChar(0x03A9));
    const QStringList expected{
        "1 26-03-01 14:05:09.125 DCV +012.346 mV 200",
        "2 26-03-01 14:05:09.125 O2W +1.00020 k" + ohm + " 2",
        "3 26-03-01 14:05:09.125 Temp TC +023.46 " + c,
        "4 26-03-01 14:05:09.125 Temp TC +074.30 " + f,
        "5 26-03-01 14:05:09.125 Freq +1.2345 kHz 750V",
    };
    for (QAbstractItemModel *model :
         {static_cast<QAbstractItemModel *>(&live), static_cast<QAbstractItemModel *>(&all)}) {
        // The class name gives the two models separate files.
        const QString path = dir.filePath(QString("%1.pdf").arg(model->metaObject()->className()));
        QScopedPointer<QPrinter> printer(pdfPrinter(path));
        TablePrinter tp(model);
        tp.setTitle("Test Data");
        tp.setColumns(tableColumns());
        tp.slotPaintRequested(printer.data());
        const QStringList pages = pdfPages(path);
        QCOMPARE(pages.size(), 1);
        QStringList lines;
        // simplified() reduces each run of spaces to one, so a whole line can be compared whatever
        // the column spacing. The temperature lines end at their unit, which means that their
        // range cell must print as nothing.
        for (const QString &line : pages.first().split('\n'))
            lines << line.simplified();
        for (const QString &row : expected)
            QVERIFY2(lines.contains(row), qPrintable(row + "\n---\n" + lines.join('\n')));
    }
    live.clear();
}

// A long table is painted on a worker thread while the event loop runs: rows that arrive
// meanwhile are not printed, and the pages are those of the table at start.
void TstTablePrinter::longTableHoldsTheRowsAtStart()
{
    const QString path = dir.filePath("long.pdf");
    QStandardItemModel model;
    constexpr int rows = 1500;
    fillModel(model, rows);
    QScopedPointer<QPrinter> printer(pdfPrinter(path));
    TablePrinter tp(&model);
    tp.setTitle("Test Data");
    tp.setColumns(tableColumns());
    // Set well below the 1500 rows, so that this print takes the background path.
    tp.backgroundRows = 100;
    const int n = tp.pageLayout(printer.data()).rowsPerPage;
    QVERIFY(n > 0);
    int added = 0;
    QTimer recorder;
    // A zero interval fires on each pass of the event loop. Every cell added here contains "late",
    // so a single one reaching the PDF is noticed.
    connect(&recorder, &QTimer::timeout, this, [&] {
        QList<QStandardItem *> items;
        for (int c = 0; c < 6; ++c)
            items << new QStandardItem(QStringLiteral("late %1").arg(added));
        model.appendRow(items);
        ++added;
    });
    recorder.start(0);
    tp.slotPaintRequested(printer.data());
    recorder.stop();
    // Without this check the case would also pass if no row had arrived during the print, and
    // would prove nothing.
    QVERIFY2(added > 0, "the event loop did not run while the pages were painted");
    QVERIFY(!tp.wasCancelled());
    const QStringList pages = pdfPages(path);
    // Division rounded up: 1500 rows at 40 a page give 1539 / 40 = 38 pages.
    const int expectedPages = (rows + n - 1) / n;
    QCOMPARE(pages.size(), expectedPages);
    QVERIFY(pages.first().contains("+1000.5"));
    QVERIFY(pages.last().contains(QStringLiteral("+%1.5").arg(1000 + rows - 1)));
    QVERIFY(pages.last().contains(QStringLiteral("%1/%1").arg(expectedPages)));
    QVERIFY(!pages.join("").contains("late"));
    // Every row once, in order.
    int found = 0;
    // The counter moves on only at a line with the next expected value. If row 5 were missing, it
    // would stay at 5 and the final comparison would fail.
    for (const QString &page : pages)
        for (const QString &line : page.split('\n'))
            if (line.contains(QStringLiteral("+%1.5").arg(1000 + found)))
                ++found;
    QCOMPARE(found, rows);
}

// Cancel in the progress dialog of a long print stops it at the page it is on.
void TstTablePrinter::cancelStopsALongPrint()
{
    const QString path = dir.filePath("cancelled.pdf");
    QStandardItemModel model;
    constexpr int rows = 30000;
    fillModel(model, rows);
    QScopedPointer<QPrinter> printer(pdfPrinter(path));
    TablePrinter tp(&model);
    tp.setTitle("Test Data");
    tp.setColumns(tableColumns());
    // Serves only to work out the page count of an uncancelled print, for the comparison at the
    // end.
    const int n = tp.pageLayout(printer.data()).rowsPerPage;
    bool pressed = false;
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *progress = qobject_cast<QProgressDialog *>(w);
            // A value above 0 means that the print has made progress, so the cancel lands in the
            // middle of the work. The flag limits it to one click.
            if (progress && progress->value() > 0 && !pressed) {
                pressed = true;
                progress->findChild<QPushButton *>()->click();
            }
        }
    });
    user.start(5);
    tp.slotPaintRequested(printer.data());
    user.stop();
    QVERIFY(pressed);
    QVERIFY(tp.wasCancelled());
    const int pages = pdfPageCount(path);
    // At 40 rows a page the full print would have 750 pages. The cancelled file must still be
    // readable, with at least one page but fewer than that.
    QVERIFY2(pages >= 1 && pages < (rows + n - 1) / n, qPrintable(QString::number(pages)));
}

// Creates the QApplication that the dialogs and printers need, then runs the slots. The moc
// include has to follow because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstTablePrinter)
#include "tst_tableprinter.moc"
