#include "TablePrinter.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
QList<PrintColumn> tableColumns()
{
    return {{"No.", 1}, {"Time", 3}, {"Function", 2}, {"Value", 2}, {"Unit", 2}, {"Range", 2}};
}

// Six columns as the record tables give them: number, time text, function, value, unit and
// a floating-point range.
void fillModel(QStandardItemModel &model, int rows)
{
    model.clear();
    model.setColumnCount(6);
    for (int r = 0; r < rows; ++r) {
        QList<QStandardItem *> items;
        for (int c = 0; c < 6; ++c)
            items << new QStandardItem;
        items[0]->setData(r + 1, Qt::DisplayRole);
        items[1]->setData(QString("26-03-01 10:00:%1").arg(r % 60, 2, 10, QChar('0')),
                          Qt::DisplayRole);
        items[2]->setData("DCV", Qt::DisplayRole);
        items[3]->setData(QString("+%1.5").arg(1000 + r), Qt::DisplayRole);
        items[4]->setData("mV", Qt::DisplayRole);
        items[5]->setData(199.6, Qt::DisplayRole);
        model.appendRow(items);
    }
}

QPrinter *pdfPrinter(const QString &path)
{
    auto *printer = new QPrinter(QPrinter::ScreenResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    printer->setPageSize(QPageSize(QPageSize::A4));
    return printer;
}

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
    QStringList pages = run("pdftotext", {"-layout", path, "-"}).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast(); // after the last form feed
    return pages;
}

int pdfPageCount(const QString &path)
{
    const QRegularExpressionMatch m
        = QRegularExpression("Pages:\\s+(\\d+)").match(run("pdfinfo", {path}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Top edge of each occurrence of `word`, in page order.
QList<double> wordTops(const QString &path, const QString &word)
{
    QList<double> tops;
    const QString html = run("pdftotext", {"-bbox", path, "-"});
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

private:
    QTemporaryDir dir;
};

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
    const QVector<int> w1000 = {75, 225, 150, 150, 150, 150};
    QTest::addRow("empty") << 1000 << 1400 << 20 << 0 << 41 << 0 << w1000;
    QTest::addRow("exactly one page") << 1000 << 1400 << 20 << 41 << 41 << 1 << w1000;
    QTest::addRow("one row more") << 1000 << 1400 << 20 << 42 << 41 << 2 << w1000;
    QTest::addRow("odd font height") << 1000 << 1400 << 21 << 100 << 40 << 3 << w1000;
    // 910 px over 12 weights: widths are truncated and fall short of the table width.
    QTest::addRow("width not a multiple of 12")
        << 1010 << 1400 << 20 << 5 << 41 << 1 << QVector<int>{75, 227, 151, 151, 151, 151};
    QTest::addRow("page too small for a row") << 1000 << 140 << 20 << 5 << 0 << 0 << w1000;
    QTest::addRow("no font height") << 1000 << 1400 << 0 << 5 << 0 << 0 << w1000;
}

void TstTablePrinter::pageLayout()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, fontHeight);
    QFETCH(int, rows);
    const TablePageLayout l
        = TablePageLayout::compute(width, height, fontHeight, rows, {1, 3, 2, 2, 2, 2});
    QCOMPARE(l.margin, width / 20);
    QCOMPARE(l.rowHeight, fontHeight + fontHeight / 2);
    QCOMPARE(l.headerHeight, 3 * l.rowHeight);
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
    QTest::addRow("float") << QVariant(float(0.5)) << "1";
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
    QList<PrintColumn> rest = tableColumns().mid(1);
    for (PrintColumn &c : rest)
        columns << &c;
    tp.setColumns(columns); // copies; the caller keeps its columns
    tp.slotPaintRequested(printer.data());

    const QStringList pages = pdfPages(path);
    QCOMPARE(pages.size(), 1);
    const QString text = pages.first();
    QVERIFY(text.contains("Test Data"));
    QVERIFY(QRegularExpression("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d").match(text).hasMatch());
    const QRegularExpression headings("No\\.\\s+Time\\s+Function\\s+Value\\s+Unit\\s+Range");
    QVERIFY2(headings.match(text).hasMatch(), qPrintable(text));
    // Each row in column order; the floating-point range prints as a whole number.
    for (int r = 0; r < 3; ++r) {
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
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (dialog) {
            seen = true;
            maximised = dialog->windowState() & Qt::WindowMaximized;
            flags = dialog->windowFlags();
            dialog->reject();
        }
    });
    tp.print();
    QVERIFY(seen);
    QVERIFY(maximised);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
}

QTEST_MAIN(TstTablePrinter)
#include "tst_tableprinter.moc"
