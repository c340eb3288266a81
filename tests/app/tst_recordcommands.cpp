/*
 * Drives the main window through its named actions and checks what happens to the records, the
 * messages and the files written. Each test builds a Window, which replaces the questions, the
 * file dialogs and the file opener with lambdas that note what was said and return preset answers.
 * Readings go straight into slotDisplay, then an action is triggered. Exports and pictures are
 * written in the background, so a test waits with exportEnded or pictureWritten before it looks at
 * a file. Workbooks are then read back through XlsxReadBack and PDF files through pdftotext.
 */
#include "ChartLine.h"
#include "ChartPoint.h"
#include "ChineseCatalogue.h"
#include "DMMChart.h"
#include "DMMModel.h"
#include "DMMModelAll.h"
#include "DisplayData.h"
#include "DisplayDataManager.h"
#include "DlgDevChoose.h"
#include "DmmData.h"
#include "ExportWait.h"
#include "FakeBackend.h"
#include "FileOpener.h"
#include "FunInfo.h"
#include "RecordCommands.h"
#include "TablePrinter.h"
#include "TestSupport.h"
#include "Widget.h"
#include "XlsxReadBack.h"
#include "Zerlin.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// A fixed start time, so that printed times can be compared as text.
const QDateTime t0(QDate(2026, 3, 1), QTime(14, 5, 0));

// The window with its record commands talking to the test instead of the user.
struct Window
{
    // The lambdas capture this and read fileAnswer, discardAnswer and openerWorks when they are
    // called, so a test can change the answers at any time before it triggers an action.
    explicit Window(const QString &options)
    {
        // Set before any show(), because the options are applied when the window is first shown.
        w.optionsPath = options;
        RecordExport &exporter = w.recordCommands->exporter;
        exporter.inform = [this](QWidget *, const QString &text) { messages << text; };
        exporter.askFileName = [this](QWidget *, const QString &) { return fileAnswer; };
        w.recordCommands->askPictureName
            = [this](QWidget *, const QString &) { return fileAnswer; };
        w.recordCommands->askDiscard = [this](QWidget *, const QString &text) {
            questions << text;
            return discardAnswer;
        };
        // Unlike the members set above, this replacement is static and so holds for the whole
        // process. A false result stands for a desktop that has no program for the file.
        FileOpener::replace([this](const QString &path) {
            opened << path;
            return openerWorks;
        });
    }
    ~Window()
    {
        // The opener set in the constructor captures this; left in place, a later test that opens
        // a file would call into a destroyed Window.
        FileOpener::replace({});
        // A test may end with the connection still open, as the pause test does, so it is closed
        // while the window still exists.
        w.driver->close();
    }
    // Looks the action up by object name. An unknown name gives null, and the callers trigger the
    // result without a check, so a renamed action breaks the test right there.
    QAction *action(const char *name) const { return w.findChild<QAction *>(QLatin1String(name)); }
    // Finds the driver's function by SCPI name, sub-name and range. The range is compared with a
    // relative tolerance, so 0.2 need not match bit for bit. No match gives null, which reading()
    // passes on unchecked, so ask for functions the driver lists.
    const FunInfo *find(const QString &scpi, const QString &sub, double range) const
    {
        for (const FunInfo *f : w.driver->functions())
            if (f->scpiName == scpi && f->scpiSub == sub && qFuzzyCompare(f->range, range))
                return f;
        return nullptr;
    }
    // A reading as the driver hands it to the window.
    void reading(const QString &scpi, const QString &sub, double range, const QString &text,
                 double value)
    {
        auto *d = new DmmData(text.toLatin1(), find(scpi, sub, range));
        d->setText(text);
        d->setValue(value);
        // Readings are one second apart: the first is at 14:05:00 and the fourth, the first ACV
        // one of recordTwoSets(), at 14:05:03, a time the print test looks for.
        d->setTime(t0.addSecs(count++));
        w.slotDisplay(d);
    }
    // Value column of the Live table, and the chart's plotted values.
    QStringList live() const
    {
        // The texts as displayed, not numbers, so the sign and leading zeros of "+012.345" are
        // part of the comparison.
        QStringList v;
        for (int r = 0; r < w.liveModel->rowCount(); ++r)
            v << w.liveModel->index(r, 3).data().toString();
        return v;
    }
    QList<double> chart() const
    {
        QList<double> v;
        // first() needs a chart with at least one line even when no data set is left:
        // deletingActiveSetShowsTheOther calls this after the last delete and expects an empty
        // list.
        for (const ChartPoint &p : w.chart->getLines().first()->points())
            v << p.value;
        return v;
    }
    // Five readings: three in DCV_V, then two in ACV_mV (the active set).
    void recordTwoSets()
    {
        reading("VOLT", "DC", 2, "+1.2345", 1.2345);
        reading("VOLT", "DC", 2, "+1.2346", 1.2346);
        reading("VOLT", "DC", 2, "+1.2347", 1.2347);
        // The range is given as 0.2 while text and value are in millivolts; the function found for
        // it puts the reading into the set ACV_mV.
        reading("VOLT", "AC", 0.2, "+012.345", 12.345);
        reading("VOLT", "AC", 0.2, "+012.346", 12.346);
    }

    Widget w;
    // Texts the window wanted to show, in order; tests compare the whole list, so an extra message
    // fails them too.
    QStringList messages;
    // Paths handed to the file opener, noted even when openerWorks is false.
    QStringList opened;
    // Answer to both the export and the picture dialog; an empty string stands for a cancelled
    // dialog.
    QString fileAnswer;
    // Whether the desktop has a program for the file.
    bool openerWorks = true;
    QStringList questions; // asked before records are thrown away
    // Yes by default, so tests about something else can delete unexported records without setting
    // an answer.
    bool discardAnswer = true;
    int count = 0;
};

// Returns the text of a PDF as pdftotext writes it to standard output, with the page layout kept.
// If the program cannot be started or takes over 30 seconds the result is empty. Tests should
// therefore look for an expected text first, since a check that something is absent also passes on
// an empty string.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

// The record commands of the window: delete, Delete All, print, export, chart picture, pause
// and the manual, triggered through the window's actions.
class TstRecordCommands : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and before each of its data rows.
    void init();
    void deleteWithoutDataSetDoesNothing();
    void deletingActiveSetShowsTheOther();
    void deleteAllKeepsSetsLiveAndChart();
    void discardingAsksFirst_data();
    void discardingAsksFirst();
    void fullLiveTableIsAnnounced();
    void printIntoPdf_data();
    void printIntoPdf();
    void printedTitleInChinese();
    void exportChart_data();
    void exportChart();
    void pauseWhileConnectedEndsWithTheConnection();
    void documentationOpensTheManual();

private:
    // Shared by all tests of the run, so file names in it must differ wherever a test relies on a
    // file not being there yet.
    QTemporaryDir dir;
    QString options;
};

void TstRecordCommands::init()
{
    // Named after the function, not the data row: the rows of one test share an options file.
    options = dir.filePath(QStringLiteral("options-%1.ini").arg(QTest::currentTestFunction()));
}

void TstRecordCommands::deleteWithoutDataSetDoesNothing()
{
    Window win(options);
    // With nothing recorded there is no active data set; the command must neither report anything
    // nor create a set.
    win.action("actionDelete")->trigger();
    QCOMPARE(win.w.dataManager->displayDataCount(), 0);
    QVERIFY(win.messages.isEmpty());
}

void TstRecordCommands::deletingActiveSetShowsTheOther()
{
    Window win(options);
    win.recordTwoSets();
    QCOMPARE(win.live(), (QStringList{"+012.345", "+012.346"}));

    // Removes ACV_mV, the active set. DCV_V takes its place, and both the Live table and the chart
    // must be refilled with its three readings. The All table has its own rows and keeps all five.
    win.action("actionDelete")->trigger();
    QCOMPARE(win.w.dataManager->activeDisplayData()->name(), QStringLiteral("DCV_V"));
    QCOMPARE(win.live(), (QStringList{"+1.2345", "+1.2346", "+1.2347"}));
    QCOMPARE(win.chart(), (QList<double>{1.2345, 1.2346, 1.2347}));
    QCOMPARE(win.w.allModel->rowCount(), 5);

    // Removes the last set: the active set becomes null, and the views have to be empty instead of
    // keeping the old readings.
    win.action("actionDelete")->trigger();
    QVERIFY(!win.w.dataManager->activeDisplayData());
    QVERIFY(win.live().isEmpty());
    QVERIFY(win.chart().isEmpty());
    QCOMPARE(win.w.allModel->rowCount(), 5);
}

// Delete All empties the All table only; Export All then has nothing to write while the data
// sets still export.
void TstRecordCommands::discardingAsksFirst_data()
{
    QTest::addColumn<QString>("command"); // an action's name, or "close"
    QTest::addColumn<QString>("before");  // "", "export sets", "export all", "log"
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("question"); // empty: nothing asked
    QTest::addColumn<QString>("after");    // "sets:rows", the window "open" or "closed"
    // The numbers come from recordTwoSets(): two of the five readings are in the active set
    // ACV_mV, three in DCV_V, and all five are in the All table.
    const QString setQuestion = "Delete the data set ACV_mV? Its 2 readings have not been "
                                "exported and will be lost.";
    const QString allQuestion = "Delete all 5 rows of the All table? They have not been "
                                "exported and will be lost.";
    const QString closeQuestion = "Close the program? 5 readings in 2 data sets and 5 rows of "
                                  "the All table have not been exported and will be lost.";
    // "2:5 open" reads as two data sets, five rows in the All table and the window still visible.
    QTest::addRow("delete set, No keeps it") << "actionDelete"
                                             << "" << false << setQuestion << "2:5 open";
    QTest::addRow("delete set, Yes deletes") << "actionDelete"
                                             << "" << true << setQuestion << "1:5 open";
    // Rows that expect no question answer No on purpose: if a question did come up, the set would
    // be kept and the final state would differ as well.
    QTest::addRow("delete exported set asks nothing") << "actionDelete"
                                                      << "export sets" << false << ""
                                                      << "1:5 open";
    // Readings that the log holds are not lost by deleting them, so there is nothing to ask about.
    QTest::addRow("delete set held by the log asks nothing") << "actionDelete"
                                                             << "log" << false << ""
                                                             << "1:5 open";
    QTest::addRow("delete all, No keeps the rows") << "actionDeleteAll"
                                                   << "" << false << allQuestion << "2:5 open";
    QTest::addRow("delete all, Yes empties") << "actionDeleteAll"
                                             << "" << true << allQuestion << "2:0 open";
    QTest::addRow("delete all after Export All asks nothing") << "actionDeleteAll"
                                                              << "export all" << false << ""
                                                              << "2:0 open";
    QTest::addRow("close, No stays open") << "close"
                                          << "" << false << closeQuestion << "2:5 open";
    QTest::addRow("close, Yes closes") << "close"
                                       << "" << true << closeQuestion << "2:5 closed";
    // The two exports are counted apart. Writing the sets brings their count to 0 readings in 0
    // sets, while the five rows of the All table still count as not exported.
    QTest::addRow("close after the sets' export still counts the All table")
        << "close"
        << "export sets" << false
        << "Close the program? 0 readings in 0 data sets and 5 rows of the All table have not "
           "been exported and will be lost."
        << "2:5 open";
    // Closing does not empty the records, hence still "2:5" with the window closed.
    QTest::addRow("close with everything in the log asks nothing") << "close"
                                                                   << "log" << false << ""
                                                                   << "2:5 closed";
}

void TstRecordCommands::discardingAsksFirst()
{
    QFETCH(QString, command);
    QFETCH(QString, before);
    QFETCH(bool, answer);
    QFETCH(QString, question);
    QFETCH(QString, after);
    Window win(options);
    win.w.show();
    win.w.driver->setInfinite(true); // the options applied at the first show may limit it
    win.recordTwoSets();
    win.discardAnswer = answer;
    if (before == QLatin1String("log"))
        win.w.recordCommands->logHoldsReadings = [] { return true; };
    if (before.startsWith(QLatin1String("export"))) {
        // Named after the data row, because the folder is shared by all rows and the existence
        // check below must not find the file of another row.
        win.fileAnswer = dir.filePath(QStringLiteral("%1.xlsx").arg(QTest::currentDataTag()));
        win.action(before == QLatin1String("export sets") ? "actionExportFile"
                                                          : "actionExportFileAll")
            ->trigger();
        // The export has to be over before the command runs, since the question depends on what
        // has been exported by then.
        QVERIFY(exportEnded(win.w.recordCommands->exporter));
        QVERIFY(QFileInfo::exists(win.fileAnswer));
    }
    // Closing is not triggered through an action; close() asks through the same askDiscard, and
    // after a No the window stays visible.
    if (command == QLatin1String("close"))
        win.w.close();
    else
        win.action(qPrintable(command))->trigger();
    // Comparing the whole list also proves that the question came only once.
    QCOMPARE(win.questions, question.isEmpty() ? QStringList() : QStringList{question});
    QCOMPARE(QStringLiteral("%1:%2 %3")
                 .arg(win.w.dataManager->displayDataCount())
                 .arg(win.w.allModel->rowCount())
                 .arg(win.w.isVisible() ? "open" : "closed"),
             after);
}

// At the sample-point limit the Live table and the chart stand still while the All table
// goes on; the status bar and the chart's caption say so until the set has room again.
void TstRecordCommands::fullLiveTableIsAnnounced()
{
    Window win(options);
    win.w.driver->setInfinite(false);
    // The limit counts only with setInfinite(false); two points are enough to fill the table.
    win.w.driver->setSamplePoints(2);
    auto *status = win.w.findChild<QLabel *>(QStringLiteral("lblLimitState"));
    QVERIFY(status);
    const QString caption = QStringLiteral("Function: DCV   Unit: V");
    win.reading("VOLT", "DC", 2, "+1.2345", 1.2345);
    win.reading("VOLT", "DC", 2, "+1.2346", 1.2346);
    // Two readings fill the table exactly, but nothing has been turned away yet, so there is no
    // announcement. It comes with the third reading.
    QCOMPARE(status->text(), QString());
    QCOMPARE(win.w.chart->caption(), caption);

    win.reading("VOLT", "DC", 2, "+1.2347", 1.2347);
    QCOMPARE(win.live(), (QStringList{"+1.2345", "+1.2346"}));
    QCOMPARE(win.w.allModel->rowCount(), 3);
    QCOMPARE(status->text(),
             QStringLiteral("Live table full at 2 points: new readings go to the All table only"));
    QCOMPARE(win.w.chart->caption(), caption + "   Full at 2 points: no more are added");

    // Deleting the full set leaves none active. The next reading starts a new set with room for
    // two, and both notices must go again.
    win.action("actionDelete")->trigger();
    win.reading("VOLT", "DC", 2, "+1.2348", 1.2348);
    QCOMPARE(win.live(), QStringList{"+1.2348"});
    QCOMPARE(status->text(), QString());
    QCOMPARE(win.w.chart->caption(), caption);
}

void TstRecordCommands::deleteAllKeepsSetsLiveAndChart()
{
    Window win(options);
    win.recordTwoSets();
    win.action("actionDeleteAll")->trigger();
    QCOMPARE(win.w.allModel->rowCount(), 0);
    QCOMPARE(win.w.dataManager->displayDataCount(), 2);
    QCOMPARE(win.live(), (QStringList{"+012.345", "+012.346"}));
    QCOMPARE(win.chart().size(), 2);

    // The name is ready in case the dialog is asked, but an empty All table is reported before any
    // file is written, so the file must not exist afterwards.
    win.fileAnswer = dir.filePath("after-delete-all.xlsx");
    win.action("actionExportFileAll")->trigger();
    QCOMPARE(win.messages, QStringList{"Data is empty."});
    QVERIFY(!QFile::exists(win.fileAnswer));

    // The data sets did not lose their readings through Delete All, so this export succeeds, under
    // the name the refused one left unused.
    win.action("actionExportFile")->trigger();
    QVERIFY(exportEnded(win.w.recordCommands->exporter));
    // Only the last message is compared, as "Data is empty." from the first attempt is still in
    // the list.
    QCOMPARE(win.messages.last(), QStringLiteral("The records is exported successfully."));
    QCOMPARE(win.opened, QStringList{win.fileAnswer});
    const XlsxReadBack x(win.fileAnswer);
    QVERIFY2(x.ok(), qPrintable(x.error()));
    // The sheets follow the order in which the sets were first recorded, not which one is active.
    QCOMPARE(x.sheetNames(), (QStringList{"DCV_V", "ACV_mV"}));
}

void TstRecordCommands::printIntoPdf_data()
{
    // The name of the action to trigger; it also names the PDF file, so the two rows write
    // different files.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("absent");
    // The Live table holds only the active set, so nothing of the DCV readings may appear on the
    // page.
    QTest::addRow("Live table") << "actionPrint"
                                << QStringList{"+012.345", "+012.346", "26-03-01 14:05:03", "ACV"}
                                << QStringList{"+1.2345", "DCV"};
    QTest::addRow("All table") << "actionPrintAll"
                               << QStringList{"+1.2345", "+1.2347",           "DCV", "+012.346",
                                              "ACV",     "26-03-01 14:05:00", "1/1"}
                               << QStringList();
}

void TstRecordCommands::printIntoPdf()
{
    QFETCH(QString, table);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, absent);
    Window win(options);
    win.recordTwoSets();
    const QString pdf = dir.filePath(table + ".pdf");
    // Counted so that the test fails if the action never reaches the printer, or reaches it twice.
    int previews = 0;
    // What the preview shows, painted into a PDF file instead.
    win.w.recordCommands->runPrinter = [&](TablePrinter &printer) {
        ++previews;
        // The format and file name must be set before painting starts. The printer is destroyed
        // when the lambda returns, so the PDF is finished by the time pdfText() opens it.
        QPrinter out(QPrinter::ScreenResolution);
        out.setOutputFormat(QPrinter::PdfFormat);
        out.setOutputFileName(pdf);
        printer.slotPaintRequested(&out);
    };
    win.action(qPrintable(table))->trigger();
    QCOMPARE(previews, 1);
    const QString text = pdfText(pdf);
    for (const QString &s :
         QStringList{"Test Data", "No.", "Time", "Function", "Value", "Unit", "Range"} + shown)
        QVERIFY2(text.contains(s), qPrintable(s + " missing in:\n" + text));
    for (const QString &s : absent)
        QVERIFY2(!text.contains(s), qPrintable(s + " printed in:\n" + text));
}

void TstRecordCommands::printedTitleInChinese()
{
    // Declared before the window: the texts must be translated already when the window is built,
    // and the catalogue is destroyed after it.
    ChineseCatalogue cn;
    QVERIFY2(cn.isInstalled(), qPrintable(cn.error()));
    Window win(options);
    win.recordTwoSets();
    const QString pdf = dir.filePath(QStringLiteral("chinese.pdf"));
    win.w.recordCommands->runPrinter = [&](TablePrinter &printer) {
        QPrinter out(QPrinter::ScreenResolution);
        out.setOutputFormat(QPrinter::PdfFormat);
        out.setOutputFileName(pdf);
        printer.slotPaintRequested(&out);
    };
    win.action("actionPrint")->trigger();
    const QString text = pdfText(pdf);
    for (const QString &s : {QString::fromUtf8("测试数据"), QString::fromUtf8("序号")})
        QVERIFY2(text.contains(s), qPrintable(s + " missing in:\n" + text));
    // Finding the Chinese title is not enough; the English one must be gone, not printed beside
    // it.
    QVERIFY2(!text.contains("Test Data"), qPrintable(text));
}

// The chart picture: written as a PNG that decodes, reported when it cannot be written, and
// nothing at all when the dialog is cancelled.
void TstRecordCommands::exportChart_data()
{
    // A path relative to the test folder; exportChart() leaves an empty one empty, which means the
    // dialog was cancelled.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");
    QTest::addRow("written") << "chart.png"
                             << "The chart is exported successfully.";
    QTest::addRow("folder does not exist") << "missing/chart.png"
                                           << "The chart is exported failed.\nThe folder "
                                                  + dir.filePath("missing") + " does not exist.";
    QTest::addRow("cancelled") << ""
                               << "";
}

void TstRecordCommands::exportChart()
{
    QFETCH(QString, answer);
    QFETCH(QString, message);
    Window win(options);
    // A fixed size, because the picture must have exactly the chart's size, 600 by 300.
    win.w.chart->resize(600, 300);
    win.recordTwoSets();
    win.fileAnswer = answer.isEmpty() ? QString() : dir.filePath(answer);
    win.action("actionExportPic")->trigger();
    // Also called in the rows where nothing gets written, so it must return when the picture
    // failed or never started.
    QVERIFY(pictureWritten(win.w.recordCommands->picture));
    QCOMPARE(win.messages, message.isEmpty() ? QStringList() : QStringList{message});
    if (message.endsWith("successfully.")) {
        QImageReader reader(win.fileAnswer);
        QCOMPARE(reader.format(), QByteArray("png"));
        // Both pictures are turned into RGB32 below because QImage's == also compares the pixel
        // formats, which can differ after a trip through a PNG file.
        const QImage image = reader.read();
        QCOMPARE(image.size(), QSize(600, 300));
        // The picture the chart shows, pixel for pixel.
        QCOMPARE(image.convertToFormat(QImage::Format_RGB32),
                 win.w.chart->picture().toImage().convertToFormat(QImage::Format_RGB32));
    }
}

void TstRecordCommands::pauseWhileConnectedEndsWithTheConnection()
{
    // The fake and its registration are declared before the window, so they are destroyed after
    // it, once its driver has closed.
    auto fake = std::make_shared<FakeBackend>();
    ScopedBackend scoped(zvisa::InterfaceType::Usb, fake);
    fake->add(QStringLiteral("USB0::0x0483::0x7540::Z100::INSTR"));
    {
        // The inner block ends the QSettings object, which writes the file to disk before the
        // window reads it.
        QSettings s(options, QSettings::IniFormat);
        s.setValue("Options/PortType", 0);
    }
    Window win(options);
    win.w.show();
    QAction *pause = win.action("actionPause");
    QVERIFY(!pause->isEnabled());
    // The connect action blocks in a modal dialog. The zero timer is queued first and fires inside
    // that dialog's event loop, where it presses OK. Without a dialog nothing is pressed, and the
    // returned isOpen() shows whether the connection came about.
    const auto connectMeter = [&] {
        QTimer::singleShot(0, [] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = modal ? modal->findChild<QDialogButtonBox *>() : nullptr)
                box->button(QDialogButtonBox::Ok)->click();
        });
        win.action("actionConnect")->trigger();
        return win.w.driver->isOpen();
    };
    QVERIFY(connectMeter());
    QVERIFY(pause->isEnabled());

    pause->trigger();
    QVERIFY(win.w.driver->isPaused());
    QVERIFY(pause->isChecked());
    // This goes straight into slotDisplay, so it shows that the window itself takes in no reading
    // while paused, whatever the source.
    win.reading("VOLT", "DC", 2, "+1.0000", 1.0);
    QCOMPARE(win.w.allModel->rowCount(), 0);
    pause->trigger();
    QVERIFY(!win.w.driver->isPaused());
    QVERIFY(!pause->isChecked());
    win.reading("VOLT", "DC", 2, "+1.0000", 1.0);
    QCOMPARE(win.w.allModel->rowCount(), 1);

    // Disconnecting while paused must clear the driver's state as well as the check mark;
    // otherwise the next connection would begin paused and record nothing.
    pause->trigger();
    QVERIFY(pause->isChecked());
    win.action("actionDisconnect")->trigger();
    QVERIFY(!win.w.driver->isOpen());
    QVERIFY(!win.w.driver->isPaused());
    QVERIFY(!pause->isChecked());
    QVERIFY(!pause->isEnabled());

    QVERIFY(connectMeter());
    QVERIFY(pause->isEnabled());
    QVERIFY(!pause->isChecked());
    // The second row of the All table: recording runs again, and the row from the first connection
    // has survived the reconnect.
    win.reading("VOLT", "DC", 2, "+1.0001", 1.0001);
    QCOMPARE(win.w.allModel->rowCount(), 2);
}

void TstRecordCommands::documentationOpensTheManual()
{
    Window win(options);
    // The manual is looked up in the working directory, which belongs to the whole process, so it
    // is noted here and put back before the results are compared.
    const QString previous = QDir::currentPath();
    QTemporaryDir folder;
    QVERIFY(QDir::setCurrent(folder.path()));
    win.action("actionDocumentation")->trigger();
    QVERIFY(win.opened.isEmpty());
    // Missing: the user learns where it was looked for.
    const QString expected = QDir(folder.path()).filePath("Software User Manual.pdf");
    QCOMPARE(win.messages,
             QStringList{QStringLiteral("The manual %1 was not found.").arg(expected)});
    win.messages.clear();
    // An empty file will do, as the replaced opener only notes the path.
    QFile manual(folder.filePath("Software User Manual.pdf"));
    QVERIFY(manual.open(QIODevice::WriteOnly));
    manual.close();
    win.action("actionDocumentation")->trigger();
    // In Chinese the Chinese manual, when there is one.
    QFile chinese(folder.filePath("Software User Manual CN.pdf"));
    QVERIFY(chinese.open(QIODevice::WriteOnly));
    chinese.close();
    // A default-constructed QLocale is a copy of the current default, so this keeps the locale to
    // go back to.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    win.action("actionDocumentation")->trigger();
    QLocale::setDefault(before);
    win.action("actionDocumentation")->trigger();
    // Restored before the comparisons, because a failing QCOMPARE returns from the test at once.
    // The file paths are absolute and not affected.
    QDir::setCurrent(previous);
    const QString english = QFileInfo(manual).absoluteFilePath();
    // One entry per trigger: the default locale, then Chinese, then the default again. The choice
    // is made anew each time, not once at start.
    QCOMPARE(win.opened, (QStringList{english, QFileInfo(chinese).absoluteFilePath(), english}));
    QVERIFY(win.messages.isEmpty());

    // No program for PDF files: the manual is there, and the user is told where.
    QVERIFY(QDir::setCurrent(folder.path()));
    // The opener still gets the path but reports failure, so the window has to give the location
    // in a message.
    win.openerWorks = false;
    win.action("actionDocumentation")->trigger();
    QDir::setCurrent(previous);
    QCOMPARE(win.messages,
             QStringList{QStringLiteral("No program to show PDF files was found. The manual is %1.")
                             .arg(english)});
}

// Supplies a main() with a QApplication, which widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstRecordCommands)
#include "tst_recordcommands.moc"
