/*
 * Compares a built PDF manual with its Markdown source through command-line tools, once per
 * language row. The headings of the source drive the main check: each must have a line in the
 * contents, and the page named there is read back to find the heading again. The fixed list in the
 * row guards the source itself, since a section deleted there would otherwise drop out of the
 * check unnoticed. Pictures are counted against the row, rendered pages against the page count
 * that pdfinfo reports.
 */
#include "TestSupport.h"

#include <QtTest>

// The user manuals as a reader gets them: the PDF holds every chapter the manual must
// have, its list of contents sends the reader to the page where each chapter starts, its
// pictures are in it and every page renders. Read back with poppler's tools.
class TestManual : public QObject
{
    Q_OBJECT

private slots:
    void manual_data();
    void manual();
};

namespace {

// A tool that cannot start, crashes, exits with a nonzero status or needs more than 60 s gives an
// empty string, the same as one that prints nothing. The failure surfaces in the caller's checks:
// without pdfinfo's output, for example, the page count becomes 0 and misses the minimum of 5.
QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Ligatures (the "fi" of "first") read back as their letters.
QString pageText(const QString &pdf, int page)
{
    // The same number for -f and -l limits the output to one page, and "-" sends it to stdout.
    // -layout keeps columns apart as runs of spaces, which the contents patterns in manual() rely
    // on to separate a heading from its page number.
    return runTool(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                    QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")})
        .normalized(QString::NormalizationForm_KC);
}

// The level-2 and level-3 headings of the Markdown source, in order.
QStringList headingsOf(const QString &markdown)
{
    QStringList headings;
    QFile file(markdown);
    // An unreadable source gives an empty list, on which the chapter check in manual() fails.
    if (!file.open(QIODevice::ReadOnly))
        return headings;
    // Two or three "#" and then a space: "## LAN" gives "LAN", while "# Title" and "#### Note" do
    // not match.
    const QRegularExpression heading(QStringLiteral("^#{2,3} (.+)$"),
                                     QRegularExpression::MultilineOption);
    auto it = heading.globalMatch(QString::fromUtf8(file.readAll()));
    while (it.hasNext())
        headings << it.next().captured(1).trimmed();
    return headings;
}

} // namespace

void TestManual::manual_data()
{
    QTest::addColumn<QString>("pdf");
    QTest::addColumn<QString>("markdown");
    // Each entry must equal a heading of the source exactly, letter case included. The source may
    // have further headings; they are checked in the PDF without being listed here.
    QTest::addColumn<QStringList>("chapters"); // what the manual must cover
    // Compared for equality with the distinct image objects in the PDF, so a picture added to or
    // removed from a manual changes this number too.
    QTest::addColumn<int>("pictures");

    QTest::addRow("English") << "Software User Manual.pdf"
                             << "en.md"
                             << QStringList{"Installation and first start",
                                            "The USB access rule",
                                            "LAN",
                                            "RS232",
                                            "The LCD",
                                            "The function keys",
                                            "Function",
                                            "Math",
                                            "Options",
                                            "The recording rules",
                                            "Data sets and the tables",
                                            "Zoom",
                                            "Pan and Follow newest",
                                            "The value axis",
                                            "Cursors",
                                            "Readout",
                                            "The chart's menu",
                                            "Statistics",
                                            "Limit alarms",
                                            "Setting limits",
                                            "When a reading leaves its band",
                                            "Limits on the chart",
                                            "The traffic console",
                                            "Printing",
                                            "Export to a spreadsheet",
                                            "CSV files",
                                            "Tables longer than a sheet",
                                            "Exports in the background",
                                            "Export of the chart",
                                            "Opening a reading log",
                                            "Troubleshooting with zerlin-visa"}
                             << 9;
    // The same 31 sections in the same order as the English row.
    QTest::addRow("Chinese") << "Software User Manual CN.pdf"
                             << "zh.md"
                             << QStringList{"安装与首次启动",
                                            "USB 访问规则",
                                            "LAN",
                                            "RS232",
                                            "液晶屏",
                                            "功能键",
                                            "功能",
                                            "数学",
                                            "选项",
                                            "记录规则",
                                            "数据集和表格",
                                            "缩放",
                                            "平移与跟随最新",
                                            "数值轴",
                                            "光标",
                                            "读数提示",
                                            "图表菜单",
                                            "统计",
                                            "限值报警",
                                            "设置限值",
                                            "读数超出限值时",
                                            "图表上的限值",
                                            "通信记录窗口",
                                            "打印",
                                            "导出到电子表格",
                                            "CSV 文件",
                                            "超过一个工作表的表格",
                                            "后台导出",
                                            "导出趋势图",
                                            "打开读数日志",
                                            "使用 zerlin-visa 排查故障"}
                             << 9;
}

void TestManual::manual()
{
    QFETCH(QString, pdf);
    QFETCH(QString, markdown);
    QFETCH(QStringList, chapters);
    QFETCH(int, pictures);

    // The PDF comes from the build's output folder, the Markdown from the source tree, so both
    // environment settings must belong to the same checkout.
    const QString path = TestSupport::binDir() + QLatin1Char('/') + pdf;
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    const QString info = runTool(QStringLiteral("pdfinfo"), {path});
    // Without a match the captured text is empty and toInt() gives 0, which fails below and shows
    // pdfinfo's output.
    const int pages
        = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    QVERIFY2(pages >= 5, qPrintable(info));

    // The contents: one line per heading with the page it starts on; the heading is found
    // on that page as a line of its own. A long list of contents goes on over the pages
    // before the first chapter.
    const QStringList headings = headingsOf(TestSupport::sourceDir() + "/docs/manual/" + markdown);
    for (const QString &chapter : chapters)
        QVERIFY2(headings.contains(chapter), qPrintable("no section " + chapter));
    // headings.first() below needs a non-empty list.
    QVERIFY(!headings.isEmpty());
    QString contents = pageText(path, 1);
    // A line such as "LAN      7" matches and captures 7; at least two blanks must stand between
    // text and number. The heading is escaped so that dots or brackets in it count as plain
    // characters. Only page 1 has been read at this point, so the first heading's entry must be
    // there.
    const QRegularExpressionMatch firstEntry
        = QRegularExpression(QStringLiteral("^\\s*%1\\s{2,}(\\d+)\\s*$")
                                 .arg(QRegularExpression::escape(headings.first())),
                             QRegularExpression::MultilineOption)
              .match(contents);
    QVERIFY2(firstEntry.hasMatch(), qPrintable("not in the contents: " + headings.first()));
    // The first chapter's page marks the end of the contents: if it starts on page 4, pages 2 and
    // 3 are added; if it starts on page 2, nothing is.
    for (int page = 2; page < firstEntry.captured(1).toInt(); ++page)
        contents += pageText(path, page);
    for (const QString &heading : headings) {
        const QRegularExpression entry(
            QStringLiteral("^\\s*%1\\s{2,}(\\d+)\\s*$").arg(QRegularExpression::escape(heading)),
            QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = entry.match(contents);
        QVERIFY2(m.hasMatch(), qPrintable("not in the contents: " + heading));
        const int page = m.captured(1).toInt();
        // Page 1 belongs to the contents, so no heading may start there, and a number past the
        // last page would point nowhere.
        QVERIFY2(page > 1 && page <= pages, qPrintable(heading));
        // The heading must fill its line. A mention inside a sentence does not count, nor does a
        // contents line, which ends in a page number.
        const QRegularExpression onPage(
            QStringLiteral("^\\s*%1\\s*$").arg(QRegularExpression::escape(heading)),
            QRegularExpression::MultilineOption);
        QVERIFY2(onPage.match(pageText(path, page)).hasMatch(),
                 qPrintable(QStringLiteral("%1 is not on page %2").arg(heading).arg(page)));
    }

    // Each picture once, by its object: a picture pushed on to the next page is also drawn,
    // clipped away, on the page before, which lists it twice.
    const QString images = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    QSet<QString> pictureObjects;
    for (const QString &line : images.split(QLatin1Char('\n'))) {
        // After simplified() the columns are split by single blanks: index 2 is the type and index
        // 10 the object number. The title line has "type" at index 2 and the dashed line is a
        // single field, so both drop out. Transparency masks are listed as "smask" and do not
        // count as pictures of their own.
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() > 10 && fields.at(2) == QLatin1String("image"))
            pictureObjects.insert(fields.at(10));
    }
    QCOMPARE(pictureObjects.size(), pictures);

    // Every page renders, and none is blank.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The result is not looked at here: a run that leaves pages out shows up as too few files in
    // the comparison with the page count. At 30 dpi the images stay small; a page of 8.5 by 11
    // inches has 255 by 330 pixels.
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"), path,
             dir.filePath(QStringLiteral("page"))});
    const QStringList rendered = QDir(dir.path()).entryList({QStringLiteral("page-*.png")});
    QCOMPARE(rendered.size(), pages);
    for (const QString &name : rendered) {
        QImage image(dir.filePath(name));
        QVERIFY2(!image.isNull(), qPrintable(name));
        // One byte per pixel from here on, so that line[x] below is the brightness of pixel x
        // whatever format the PNG had.
        image = image.convertToFormat(QImage::Format_Grayscale8);
        int dark = 0;
        for (int y = 0; y < image.height(); ++y) {
            const uchar *line = image.constScanLine(y);
            for (int x = 0; x < image.width(); ++x)
                dark += line[x] < 128;
        }
        // Only pixels darker than mid-grey count, and more than 100 are needed, so a few specks or
        // a pale background still make a page blank.
        QVERIFY2(dark > 100, qPrintable(name + " is blank"));
    }
}

// A QCoreApplication is enough: QImage loads and converts without a display, and binDir() needs
// the application object for its fallback path.
QTEST_GUILESS_MAIN(TestManual)
#include "tst_manual.moc"
