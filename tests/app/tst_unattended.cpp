/*
 * Checks how the program behaves when it records with nobody watching, with a simulated meter
 * process at the far end of a pseudo-terminal or LAN link. The link tests share one path: write an
 * options file, start the simulator, connect a Window through its dialog, wait for rows, then
 * stop, freeze or restart the simulator and look at labels, tables and log. Other tests drive
 * LinkReconnect or ContinuousLog directly, without a window. The temporary folder is shared by the
 * whole run, while init() renews the options path. For the crash test this same executable is
 * started again with --record-child, and main() then runs recordChild() in place of the tests.
 */
#include "AllRecord.h"
#include "ContinuousLog.h"
#include "CsvReadBack.h"
#include "DMMModelAll.h"
#include "DisplayData.h"
#include "DisplayDataManager.h"
#include "DmmData.h"
#include "FunInfo.h"
#include "LinkHealth.h"
#include "LinkReconnect.h"
#include "OptionDialog.h"
#include "PrivateNetwork.h"
#include "SimProcess.h"
#include "TestSupport.h"
#include "Widget.h"
#include "WindowFixture.h"
#include "Zerlin.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A window whose options come from a file of the test's own; a retrying connection is
// stopped before it goes.
struct Window : WindowFixture
{
    using WindowFixture::WindowFixture;
    // This body runs before the base class is destroyed, so the window is still whole here. An
    // enabled Disconnect action stands for both an open link and one that is being retried, as
    // reconnectsAfterTheMeterCameBack() checks; with neither, nothing is triggered.
    ~Window()
    {
        if (auto *disconnect = action("actionDisconnect"); disconnect->isEnabled())
            disconnect->trigger();
    }
    QString linkState() const { return find<QLabel>("lblLinkState")->text(); }
    // Staleness is read from the enabled state of the LCD field alone; the digits it still shows
    // are not looked at.
    bool lcdStale() const { return !find<QLineEdit>("edtLCD")->isEnabled(); }
    // Rows of the All table that mark a gap.
    QStringList gapRows() const
    {
        QStringList gaps;
        // Gap rows are told from readings by their value text only: "gap 12.3 s" counts,
        // "+1.20000" does not. The result keeps the table's order, and an empty list means no gap
        // was recorded.
        for (int i = 0; i < w.allModel->rowCount(); ++i)
            if (w.allModel->record(i).value.startsWith(QLatin1String("gap ")))
                gaps << w.allModel->record(i).value;
        return gaps;
    }
};

// The non-modal warnings the window shows, their texts; each is closed.
QStringList takeWarnings()
{
    QStringList texts;
    // The boxes are found among the top-level widgets, so the caller needs no pointer to the
    // window. Hidden boxes are passed over, which keeps one that was closed earlier from being
    // counted a second time.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(top);
        if (box && box->isVisible()) {
            texts << box->text();
            box->close();
        }
    }
    return texts;
}

// Python's own parsers agree that a log line's time and value are what they claim to be.
bool pythonAccepts(const QString &path, QString *error)
{
    QProcess py;
    // The path travels as an argument of its own and arrives as sys.argv[1], so it needs no
    // quoting. The first row that breaks a rule raises an exception: Python then exits with a
    // non-zero code and its traceback names the row. The time must carry a UTC offset and whole
    // milliseconds (826000 microseconds pass, 826400 do not). Only "reading" and "gap" rows must
    // have a number, because the "lost" and "reconnected" lines leave that column empty.
    py.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import csv,sys,datetime\n"
                        "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
                        "assert rows[0][:4]==['time','kind','function','value'],rows[0]\n"
                        "for r in rows[1:]:\n"
                        "    t=datetime.datetime.fromisoformat(r[0])\n"
                        "    assert t.tzinfo is not None and t.microsecond%1000==0, r\n"
                        "    if r[1] in ('reading','gap'): float(r[3])\n"),
         path});
    py.waitForFinished(30000);
    *error = QString::fromUtf8(py.readAllStandardError());
    return py.exitStatus() == QProcess::NormalExit && py.exitCode() == 0;
}

// The caller owns the result. The value is parsed from the text, so "+99.876" gives 99.876, but a
// text such as "OL" gives 0 and the caller then has to set the value itself.
DmmData *makeReading(const FunInfo *fun, const QString &text, const QDateTime &at)
{
    auto *d = new DmmData(text.toLatin1(), fun);
    d->setText(text);
    d->setValue(text.toDouble());
    d->setTime(at);
    return d;
}

// The program as it runs unattended, for the crash test: a window recording from the
// pseudo-terminal meter into a log, printing "RECORDING" once readings flow. The parent kills
// it with SIGKILL.
int recordChild(const QString &options)
{
    Widget w;
    // Set before show(), so that whatever the window reads or writes from then on uses the file
    // the parent prepared, with its port and log path.
    w.optionsPath = options;
    w.show();
    // Has to exist before the action is triggered: a modal dialog runs its own event loop inside
    // trigger(), and no later line here would be reached until it closes.
    std::unique_ptr<ModalWatcher> dialog(acceptNextDialog());
    w.findChild<QAction *>(QStringLiteral("actionConnect"))->trigger();
    // Leaving without the word "RECORDING" makes the parent's check of the output fail right away,
    // instead of letting it wait for a log that would not grow.
    if (!w.driver->isOpen())
        return 3;
    // The signal comes again with later rows; the static flag keeps the word to a single output,
    // sent with the first row, when a reading has really arrived.
    QObject::connect(w.allModel, &QAbstractItemModel::rowsInserted, [] {
        static bool told = false;
        if (!told) {
            told = true;
            std::printf("RECORDING\n");
            // Standard output is a pipe here and therefore block buffered. Without the flush the
            // word would stay in this process and the parent would run into its timeout.
            std::fflush(stdout);
        }
    });
    return QApplication::exec();
}

} // namespace

// Unattended logging against the simulated meter: the state of the link, automatic
// reconnection and the continuous log.
class TstUnattended : public QObject
{
    Q_OBJECT
public:
    // Filled in by main() before the tests start. While it is false the LAN row of
    // reconnectsAfterTheMeterCameBack() is skipped.
    bool privateNetwork = false;

private slots:
    void init();
    void cleanup();

    void silentMeterIsShownAndClears_data();
    void silentMeterIsShownAndClears();
    void reconnectsAfterTheMeterCameBack_data();
    void reconnectsAfterTheMeterCameBack();
    void withoutTheOptionNothingReconnects();
    void disconnectStopsTheRetrying();
    void retryPauseGrowsToThirtySeconds();

    void logSurvivesSigkill();
    void unwritableLogIsReportedOnce_data();
    void unwritableLogIsReportedOnce();
    void logFillingUpStopsOnce();
    void appendingKeepsWhatIsThere();
    void gapsAndReconnectsHaveLinesOfTheirOwn();

    void optionsRoundTrip();
    void optionsDialogFillsAndReads();

private:
    // Lives as long as the test object, so files made for one data row are still there for the
    // next. That is why the tests remove their log file before they begin.
    QTemporaryDir dir;
    // Path of the options file of the running test function, renewed by init(); the file itself
    // exists only once a test or a window writes it.
    QString options;
};

void TstUnattended::init()
{
    // Qt Test calls this before each data row too, and the name returned here does not include the
    // row. Rows of one function therefore share a path, and removing the file keeps the settings
    // of one row out of the next.
    options = dir.filePath(QStringLiteral("options-%1.ini").arg(QTest::currentTestFunction()));
    QFile::remove(options);
}

void TstUnattended::cleanup()
{
    // Also reached when a check has failed and the test returned early. Closing what is still open
    // keeps old warnings out of the count in unwritableLogIsReportedOnce().
    takeWarnings();
}

void TstUnattended::silentMeterIsShownAndClears_data()
{
    // simArgs are added to the simulator's command line. comesBack chooses how silence is brought
    // about: false leaves it to the arguments and ends the test once the silence is shown, true
    // freezes the process and then also checks the recovery.
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<bool>("comesBack");
    // The simulator's silence fault: it never answers again.
    QTest::addRow("silence fault") << QStringList{"--stop-after", "60"} << false;
    // A meter that hangs and recovers: the simulator stopped and continued.
    QTest::addRow("frozen and thawed") << QStringList() << true;
}

void TstUnattended::silentMeterIsShownAndClears()
{
    QFETCH(QStringList, simArgs);
    QFETCH(bool, comesBack);
    SimProcess sim;
    QVERIFY(sim.startWithPty(QStringList{"--no-vxi11"} + simArgs));
    // PortType 2 selects the serial path, which here leads to the simulator's pseudo-terminal; 1
    // is the LAN, as the rows of reconnectsAfterTheMeterCameBack_data() name them.
    writeOptions(options, {{"PortType", 2},
                           {"RS232Port", sim.ptyLink},
                           {"RS232BaudRate", 115200u},
                           {"Infinite", true}});
    Window win(options);
    QVERIFY(win.connectThroughDialog());
    QTRY_VERIFY_WITH_TIMEOUT(win.w.allModel->rowCount() >= 5, 10000);
    QTRY_VERIFY(win.linkState().startsWith(QLatin1String("Last reading at ")));
    QVERIFY(!win.lcdStale());

    // A stopped process keeps its end of the pseudo-terminal open, so the link itself stays up and
    // only the answers cease. Ending the simulator would test a lost link instead.
    if (comesBack)
        QCOMPARE(::kill(pid_t(sim.processId()), SIGSTOP), 0);
    // No events are handled between the stop signal and this line, so the spy is in place before
    // the change to silence can be announced.
    QSignalSpy silent(win.w.health, &LinkHealth::silentChanged);
    // Three poll periods, at least five seconds: well within ten.
    QVERIFY(TestSupport::waitForCount(silent, 1, 10000));
    QCOMPARE(silent.first().first().toBool(), true);
    // Silent since the last reading the tables hold.
    const int rows = win.w.allModel->rowCount();
    // Taken after the silence has been announced, when no further reading moves the last row. The
    // label shows whole seconds, so the time is cut to the same form before the two are compared.
    const QString lastSeen
        = win.w.allModel->record(rows - 1).time.toString(QStringLiteral("HH:mm:ss"));
    QTRY_COMPARE(win.linkState(), QStringLiteral("Meter not answering since %1").arg(lastSeen));
    QVERIFY(win.lcdStale());
    QVERIFY(win.w.driver->isOpen()); // the specified driver keeps polling
    // No gap row may stand in the table while the silence lasts; its length is known only when the
    // next reading comes in.
    QVERIFY(win.gapRows().isEmpty());

    if (!comesBack)
        return;
    // Rows count from zero, so the row count before the recovery is also the index the gap must
    // get: with 12 rows held, the gap is record(12) and the first new reading follows it.
    const int before = win.w.allModel->rowCount();
    QCOMPARE(::kill(pid_t(sim.processId()), SIGCONT), 0);
    // The count runs on from the first wait: one change into silence, a second one out of it.
    QVERIFY(TestSupport::waitForCount(silent, 2, 15000));
    QCOMPARE(silent.last().first().toBool(), false);
    QVERIFY(!win.lcdStale());
    QTRY_VERIFY(win.linkState().startsWith(QLatin1String("Last reading at ")));
    // The gap is a row of its own, right where the readings stopped.
    const QStringList gaps = win.gapRows();
    QCOMPARE(gaps.size(), 1);
    QCOMPARE(win.w.allModel->record(before).value, gaps.first());
    // Takes the second word of the text, so "gap 12.3 s" yields 12.3. Dividing by 1000.0 rather
    // than 1000 keeps a fraction of the limit from being cut off.
    const double seconds = gaps.first().section(QLatin1Char(' '), 1, 1).toDouble();
    QVERIFY2(seconds >= LinkHealth::minimumSilenceMs / 1000.0, qPrintable(gaps.first()));
}

void TstUnattended::reconnectsAfterTheMeterCameBack_data()
{
    // The number goes unchanged into the PortType option and also into the log's file name, so the
    // two rows write to separate logs.
    QTest::addColumn<int>("portType");
    QTest::addRow("LAN") << 1;
    QTest::addRow("pseudo-terminal") << 2;
}

void TstUnattended::reconnectsAfterTheMeterCameBack()
{
    QFETCH(int, portType);
    if (portType == 1 && !privateNetwork)
        QSKIP("needs a private network namespace or root for the portmapper");
    SimProcess sim;
    // Started without --no-vxi11, unlike the simulators in the other link tests, because the LAN
    // row has to find a VXI-11 service to connect to.
    QVERIFY(sim.startWithPty({QStringLiteral("--no-raw")}));
    const QString log = dir.filePath(QStringLiteral("reconnect-%1.csv").arg(portType));
    QFile::remove(log);
    writeOptions(options, {{"PortType", portType},
                           {"IP", "127.0.0.1"},
                           {"RS232Port", sim.ptyLink},
                           {"RS232BaudRate", 115200u},
                           {"Infinite", true},
                           {"ReconnectAutomatically", true},
                           {"LogReadings", true},
                           {"LogFile", log}});
    Window win(options);
    QVERIFY(win.connectThroughDialog());
    QTRY_VERIFY_WITH_TIMEOUT(win.w.allModel->rowCount() >= 5, 10000);
    // Recording paused by the user stays paused across the loss.
    win.w.driver->setPaused(true);
    // setChecked() does not emit triggered(), so the driver and the button are each put into the
    // paused state here, and each is released by hand later.
    win.action("actionPause")->setChecked(true);
    // The pointer is kept to prove later that the same data set is still the active one; its size
    // now is the base for counting what is recorded after the reconnection.
    const DisplayData *set = win.w.dataManager->activeDisplayData();
    QVERIFY(set);
    const int kept = set->size();

    // Both spies are made before the simulator stops, so the first announcement after the loss is
    // counted too.
    QSignalSpy retry(win.w.reconnect, &LinkReconnect::retryScheduled);
    QSignalSpy back(win.w.reconnect, &LinkReconnect::reconnected);
    sim.stop();
    QVERIFY(TestSupport::waitForCount(retry, 1, 20000));
    // With reconnection on, the driver gives up the lost link and closes.
    // withoutTheOptionNothingReconnects() expects the opposite: there the driver stays open and
    // polls on.
    QVERIFY(!win.w.driver->isOpen());
    QVERIFY(win.linkState().startsWith(QLatin1String("Connection lost at ")));
    QVERIFY(win.action("actionDisconnect")->isEnabled());
    // A few failed attempts while the meter is away.
    QVERIFY(TestSupport::waitForCount(retry, 3, 20000));

    // The window still holds the port path written before the loss, so the restarted simulator has
    // to appear under the same link name for a retry to find it.
    QVERIFY(sim.startWithPty({QStringLiteral("--no-raw")}));
    QVERIFY(TestSupport::waitForCount(back, 1, 30000));
    QVERIFY(win.w.driver->isOpen());
    // Checked before the pause is lifted below, since otherwise a recording that had resumed on
    // its own would go unnoticed.
    QVERIFY(win.w.driver->isPaused());
    QVERIFY(win.action("actionPause")->isChecked());
    win.w.driver->setPaused(false);
    win.action("actionPause")->setChecked(false);

    // Recording goes on in the same data set, after one gap row.
    QTRY_VERIFY_WITH_TIMEOUT(set->size() >= kept + 5, 15000);
    QCOMPARE(win.w.dataManager->activeDisplayData(), set);
    QCOMPARE(win.w.dataManager->displayDataList().size(), 1);
    QCOMPARE(win.gapRows().size(), 1);
    QTRY_VERIFY(win.linkState().startsWith(QLatin1String("Last reading at ")));

    // Ends the flow of readings, so the log stands still while it is read and compared.
    win.action("actionDisconnect")->trigger();
    QString error;
    const QList<QStringList> rows = readCsv(log, &error);
    QVERIFY2(!rows.isEmpty(), qPrintable(error));
    QStringList kinds;
    // Runs of the same kind are folded into one entry, because the number of readings varies with
    // speed: reading, reading, lost, reconnected, gap, reading, reading becomes the five entries
    // compared below. mid(1) skips the header.
    for (const QStringList &row : rows.mid(1))
        if (kinds.isEmpty() || kinds.last() != row.value(1))
            kinds << row.value(1);
    QCOMPARE(kinds, (QStringList{"reading", "lost", "reconnected", "gap", "reading"}));
}

void TstUnattended::withoutTheOptionNothingReconnects()
{
    SimProcess sim;
    QVERIFY(sim.startWithPty({QStringLiteral("--no-vxi11")}));
    writeOptions(options, {{"PortType", 2},
                           {"RS232Port", sim.ptyLink},
                           {"RS232BaudRate", 115200u},
                           {"Infinite", true}});
    Window win(options);
    QVERIFY(win.connectThroughDialog());
    QTRY_VERIFY_WITH_TIMEOUT(win.w.allModel->rowCount() >= 3, 10000);
    // Made after the connection stands, so its own opening is not counted and both spies must stay
    // at zero.
    QSignalSpy opened(win.w.driver, &Zerlin::opened);
    QSignalSpy closed(win.w.driver, &Zerlin::closed);
    sim.stop();
    // A working meter is there again at once. If nothing reconnects, it is therefore because the
    // option is off and not for want of a meter.
    QVERIFY(sim.startWithPty({QStringLiteral("--no-vxi11")}));
    // As specified: the driver polls the lost link on and nothing opens it again; the window
    // shows the meter as not answering.
    QSignalSpy silent(win.w.health, &LinkHealth::silentChanged);
    QVERIFY(TestSupport::waitForCount(silent, 1, 10000));
    QVERIFY(win.lcdStale());
    QVERIFY(win.linkState().startsWith(QLatin1String("Meter not answering since ")));
    QCOMPARE(opened.count(), 0);
    QCOMPARE(closed.count(), 0);
    QVERIFY(win.w.driver->isOpen());
    QVERIFY(!win.w.reconnect->isRetrying());
}

void TstUnattended::disconnectStopsTheRetrying()
{
    SimProcess sim;
    QVERIFY(sim.startWithPty({QStringLiteral("--no-vxi11")}));
    writeOptions(options, {{"PortType", 2},
                           {"RS232Port", sim.ptyLink},
                           {"RS232BaudRate", 115200u},
                           {"Infinite", true},
                           {"ReconnectAutomatically", true}});
    Window win(options);
    QVERIFY(win.connectThroughDialog());
    QTRY_VERIFY_WITH_TIMEOUT(win.w.allModel->rowCount() >= 3, 10000);
    QSignalSpy retry(win.w.reconnect, &LinkReconnect::retryScheduled);
    sim.stop();
    QVERIFY(TestSupport::waitForCount(retry, 1, 20000));

    win.action("actionDisconnect")->trigger();
    QVERIFY(!win.w.reconnect->isRetrying());
    QVERIFY(win.action("actionConnect")->isEnabled());
    QVERIFY(!win.action("actionDisconnect")->isEnabled());
    QCOMPARE(win.linkState(), QString());
    QSignalSpy opened(win.w.driver, &Zerlin::opened);
    // The simulator is brought back so that an attempt left over would succeed and show up as
    // opened().
    QVERIFY(sim.startWithPty({QStringLiteral("--no-vxi11")}));
    // Three seconds outlast the first retry pause of one second, so a timer that survived the
    // disconnect would fire within this wait. The expected result is false: no signal came.
    QVERIFY(!opened.wait(3000));
    QCOMPARE(retry.count(), 1);
}

void TstUnattended::retryPauseGrowsToThirtySeconds()
{
    int attempts = 0;
    // Stands in for opening the link. Returning false reports a failed attempt, which is what
    // makes the pause grow; no driver or meter is involved.
    LinkReconnect reconnect([&attempts] {
        ++attempts;
        return false;
    });
    reconnect.setEnabled(true);
    reconnect.userOpened();
    QVERIFY(reconnect.linkClosed());
    QList<int> pauses;
    QSignalSpy scheduled(&reconnect, &LinkReconnect::retryScheduled);
    const auto pause = [&reconnect] {
        // The 50 ms make up for time that has passed since the pause was set: 990 ms left become
        // 1040, and the integer division gives 1. Without them a pause of one second would be read
        // as 0.
        return int(QDateTime::currentDateTime().msecsTo(reconnect.nextAttemptAt()) + 50) / 1000;
    };
    pauses << pause();
    for (int i = 0; i < 6; ++i) {
        reconnect.tryNow(); // at once instead of waiting out each pause
        // The spy was made after linkClosed(), so the first pause is not in its count. A tryNow()
        // is expected to add two announcements, which makes 2 after the first round and 12 after
        // the sixth.
        QVERIFY(TestSupport::waitForCount(scheduled, 2 * (i + 1), 2000));
        pauses << pause();
    }
    // The pause doubles until 16; the next step would be 32 and is held at 30, where it stays.
    // Seven values come from the first loss and six failed attempts.
    QCOMPARE(pauses, (QList<int>{1, 2, 4, 8, 16, 30, 30}));
    QCOMPARE(attempts, 6);
    // A reading on a working link starts the next loss at one second again.
    reconnect.linkOpened();
    reconnect.readingArrived();
    QVERIFY(reconnect.linkClosed());
    QCOMPARE(pause(), 1);
    // Switching the option off ends the retrying.
    reconnect.setEnabled(false);
    QVERIFY(!reconnect.isRetrying());
    // The return value tells whether a loss is being taken up for retrying; with the option off it
    // must be false, unlike the two calls above.
    QVERIFY(!reconnect.linkClosed());
}

void TstUnattended::logSurvivesSigkill()
{
    // The simulator logs every command, so that its own count of readings is known.
    QProcess sim;
    const QString pty = dir.filePath(QStringLiteral("crash-pty"));
    const QString simLog = dir.filePath(QStringLiteral("sim-commands.txt"));
    QFile::remove(pty);
    sim.setProgram(QDir(TestSupport::binDir()).filePath(QStringLiteral("zerlin-sim")));
    sim.setArguments({"--no-vxi11", "--no-raw", "--pty", pty, "-v"});
    sim.setStandardErrorFile(simLog);
    sim.start();
    // The child must not start before the simulator has said READY, or its single connection
    // attempt could come before the pseudo-terminal exists.
    QVERIFY(sim.waitForReadyRead(10000));
    QVERIFY(sim.readAllStandardOutput().startsWith("READY"));

    const QString log = dir.filePath(QStringLiteral("crash.csv"));
    QFile::remove(log);
    // The child process gets no other settings than this file. SampleRate 0 goes with the full
    // rate that the test needs to fill the log quickly.
    writeOptions(options, {{"PortType", 2},
                           {"RS232Port", pty},
                           {"RS232BaudRate", 115200u},
                           {"Infinite", true},
                           {"SampleRate", 0},
                           {"LogReadings", true},
                           {"LogFile", log}});
    QProcess child;
    child.setStandardErrorFile(QProcess::nullDevice());
    // Runs this executable again. main() sees the first argument and calls recordChild() with the
    // options path instead of running tests.
    child.start(QCoreApplication::applicationFilePath(), {"--record-child", options});
    QVERIFY(child.waitForReadyRead(20000));
    QVERIFY(child.readAllStandardOutput().contains("RECORDING"));
    // Full rate until the log holds a fair number of readings (however slow the build), then
    // the plug is pulled.
    auto logLines = [&log] {
        // The file is opened afresh for each look, as another process is writing it. Until it
        // exists the count is 0, so the wait simply goes on.
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(logLines() > 60, 120000);
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(10000));
    // Death by signal is reported as CrashExit. A normal exit would mean that the child could
    // still tidy up its log, and the test would prove nothing about a crash.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    sim.terminate();
    // Waiting for the end of the simulator makes sure its command log no longer grows when the
    // requests in it are counted.
    QVERIFY(sim.waitForFinished(10000));

    QFile simFile(simLog);
    QVERIFY(simFile.open(QIODevice::ReadOnly));
    const int served = simFile.readAll().count("<- READ?");

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Splitting "header\nrow\n" gives three entries, the last one empty. Anything in that last
    // entry is a line the kill interrupted, and the loop below leaves it out.
    const QList<QByteArray> lines = file.readAll().split('\n');
    QVERIFY(lines.size() > 2);
    QCOMPARE(lines.first(), ContinuousLog::headerLine().trimmed());
    int readings = 0;
    QDateTime first, last;
    for (int i = 1; i < lines.size() - 1; ++i) { // the last entry is what follows the last '\n'
        const QList<QByteArray> f = lines.at(i).split(',');
        QCOMPARE(f.size(), 8);
        QCOMPARE(f.at(1), QByteArray("reading"));
        bool number = false;
        f.at(3).toDouble(&number);
        QVERIFY2(number, lines.at(i).constData());
        const QDateTime t = QDateTime::fromString(QString::fromLatin1(f.at(0)), Qt::ISODateWithMs);
        QVERIFY(t.isValid());
        // Only the first and last time stamps are kept; the rate of this run is worked out from
        // them.
        if (!first.isValid())
            first = t;
        last = t;
        ++readings;
    }
    QString error;
    QVERIFY2(pythonAccepts(log, &error), qPrintable(error));
    // At most one second of readings may be missing against what the meter sent.
    const double perSecond = readings * 1000.0 / qMax<qint64>(1, first.msecsTo(last));
    qInfo("meter served %d readings, the log holds %d (%.0f per second)", served, readings,
          perSecond);
    QVERIFY(readings > 50);
    // The allowance is one second's worth at the measured rate: 61 readings within 1500 ms make
    // 40.7 per second, so up to 40 may be absent. The qMax() keeps the division valid should all
    // stamps be equal.
    QVERIFY2(served - readings <= perSecond, qPrintable(QString::number(served - readings)));
}

void TstUnattended::unwritableLogIsReportedOnce_data()
{
    QTest::addColumn<QString>("target");
    QTest::addRow("folder that is a file") << "blocker/log.csv";
    QTest::addRow("a folder") << ".";
    QTest::addRow("nothing chosen") << "";
    // A blocking open of a pipe for writing waits until someone reads from it. An unattended
    // window would hang there, so this target must be refused like the others.
    QTest::addRow("named pipe without reader") << "pipe";
    // Root may write a file whatever its permission bits say, so under root this target would not
    // be unwritable at all.
    if (::geteuid() != 0)
        QTest::addRow("read-only file") << "readonly.csv";
}

void TstUnattended::unwritableLogIsReportedOnce()
{
    QFETCH(QString, target);
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QFile readOnly(dir.filePath(QStringLiteral("readonly.csv")));
    QVERIFY(readOnly.open(QIODevice::WriteOnly));
    readOnly.close();
    readOnly.setPermissions(QFileDevice::ReadOwner);
    const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
    // The folder is shared by the rows and mkfifo() fails on a name that exists, so the pipe is
    // made only the first time.
    if (!QFileInfo::exists(dir.filePath(QStringLiteral("pipe"))))
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
    const QString path = target.isEmpty() ? QString() : dir.filePath(target);

    SimProcess sim;
    QVERIFY(sim.startWithPty({QStringLiteral("--no-vxi11")}));
    writeOptions(options, {{"PortType", 2},
                           {"RS232Port", sim.ptyLink},
                           {"RS232BaudRate", 115200u},
                           {"Infinite", true},
                           {"LogReadings", true},
                           {"LogFile", path}});
    Window win(options);
    QVERIFY(win.connectThroughDialog());
    // Twenty readings pass before the warnings are counted, so a report made per reading would
    // show up as many boxes instead of one.
    QTRY_VERIFY_WITH_TIMEOUT(win.w.allModel->rowCount() >= 20, 10000);
    const QStringList warnings = takeWarnings();
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(QLatin1String("cannot be written")),
             qPrintable(warnings.first()));
    if (!path.isEmpty())
        QVERIFY(warnings.first().contains(path));
    QCOMPARE(win.find<QLabel>("lblLogState")->text(), QStringLiteral("Log not written"));
    // Trouble with the log must not cost readings: the data set in memory keeps filling.
    QVERIFY(win.w.dataManager->activeDisplayData()->size() >= 20);
    // The file used as a folder must still be empty, which shows that nothing was written into it
    // in place of the log.
    QCOMPARE(QFileInfo(blocker.fileName()).size(), 0);
}

void TstUnattended::logFillingUpStopsOnce()
{
    // A file-size limit stands in for a full disk.
    const QString log = dir.filePath(QStringLiteral("full.csv"));
    QFile::remove(log);
    rlimit old{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it leaves the
    // write to fail with an error, which is what the writer has to cope with.
    std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered, so the old one can be restored without privileges. It holds
    // for the whole process, hence the restoring directly after the loop and before any check that
    // could return early.
    rlimit small = old;
    small.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ContinuousLog writer;
    QSignalSpy failed(&writer, &ContinuousLog::failed);
    QVERIFY(writer.open(log));
    Zerlin driver;
    const FunInfo *fun = driver.functions().first();
    const QDateTime start = QDateTime::currentDateTime();
    // Two hundred lines are sure to pass the limit: the time and the kind alone take at least 33
    // bytes, or 6600 in all against 4096.
    for (int i = 0; i < 200; ++i) {
        std::unique_ptr<DmmData> d(makeReading(
            fun, QStringLiteral("+1.%1").arg(i, 5, 10, QLatin1Char('0')), start.addMSecs(i)));
        writer.appendReading(*d, AllRecord::fromReading(*d, driver), false);
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    // The calls after the first failure must stay quiet, however many readings are still handed
    // over.
    QCOMPARE(failed.count(), 1);
    QVERIFY(!writer.isOpen());
    QVERIFY(QFileInfo(log).size() <= 4096);

    // The line that did not fit is not there in part: the file ends with a whole line.
    const auto contents = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray full = contents();
    QVERIFY(full.endsWith('\n'));
    QString error;
    QList<QStringList> rows = readCsv(log, &error);
    QVERIFY2(!rows.isEmpty(), qPrintable(error));
    for (const QStringList &row : rows)
        QCOMPARE(row.size(), 8);
    // Includes the header, so one further reading must make it exactly wholeRows + 1 later on.
    const int wholeRows = rows.size();

    // A line torn by a crash mid-write is cut off at the next start, and the new line
    // follows the last whole one.
    {
        QFile file(log);
        // The block closes the file before the next writer opens it, so the torn text is on disk
        // by then. It has no line end, which marks it as incomplete.
        QVERIFY(file.open(QIODevice::Append));
        file.write("2026-12-16T10:00:00.826Z,rea");
    }
    {
        ContinuousLog again;
        QVERIFY(again.open(log));
        std::unique_ptr<DmmData> d(makeReading(fun, QStringLiteral("+2.00000"), start));
        again.appendReading(*d, AllRecord::fromReading(*d, driver), false);
    }
    const QByteArray resumed = contents();
    // The earlier contents must still stand in front byte for byte: only the torn tail may be cut
    // off, no whole line with it.
    QVERIFY(resumed.startsWith(full));
    const QByteArray added = resumed.mid(full.size());
    QCOMPARE(added.count('\n'), 1);
    QVERIFY2(!added.startsWith("2026-12-16T10:00:00.826Z"), added.constData());
    rows = readCsv(log, &error);
    QVERIFY2(rows.size() == wholeRows + 1, qPrintable(error));
    // The value column holds the number and not the meter's text, so "+2.00000" comes back as "2".
    QCOMPARE(rows.last().at(3), QStringLiteral("2"));
    QVERIFY2(pythonAccepts(log, &error), qPrintable(error));
}

void TstUnattended::appendingKeepsWhatIsThere()
{
    const QString log = dir.filePath(QStringLiteral("append.csv"));
    QFile::remove(log);
    Zerlin driver;
    // Ohms: the unit is not ASCII.
    const FunInfo *ohms = nullptr;
    // Takes the first function with this command name; the second condition keeps later ranges
    // from replacing it.
    for (const FunInfo *fi : driver.functions())
        if (fi->scpiName == QLatin1String("RES") && !ohms)
            ohms = fi;
    QVERIFY(ohms);
    // The offset is part of the text, so the expected log line does not depend on the time zone of
    // the machine running the test.
    const QDateTime t0
        = QDateTime::fromString(QStringLiteral("2026-03-29T01:59:59.250+01:00"), Qt::ISODateWithMs);
    {
        ContinuousLog writer;
        QVERIFY(writer.open(log));
        std::unique_ptr<DmmData> d(makeReading(ohms, QStringLiteral("+99.876"), t0));
        // The last argument is what puts "REL" into the math column; the second reading passes
        // false and leaves it empty.
        writer.appendReading(*d, AllRecord::fromReading(*d, driver), true);
    }
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    {
        ContinuousLog writer;
        QVERIFY(writer.open(log));
        std::unique_ptr<DmmData> d(makeReading(ohms, QStringLiteral("OL"), t0.addSecs(1)));
        d->setOverload(true);
        // makeReading() turned "OL" into 0, so the value is set by hand. The log is then expected
        // to carry both the number 200 and the overload mark.
        d->setValue(200.0);
        writer.appendReading(*d, AllRecord::fromReading(*d, driver), false);
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    QVERIFY(after.startsWith(before));

    QString error;
    const QList<QStringList> rows = readCsv(log, &error);
    // Three rows are one header and two readings, so opening an existing log must not write a
    // second header.
    QVERIFY2(rows.size() == 3, qPrintable(error));
    QCOMPARE(rows.at(0), (QStringList{"time", "kind", "function", "value", "unit", "range",
                                      "overload", "math"}));
    // A throwaway reading supplies the function, unit and range texts to compare with, so the test
    // does not spell out what the driver's table contains. It is freed at the end of this
    // statement.
    const AllRecord rec
        = AllRecord::fromReading(*std::unique_ptr<DmmData>(makeReading(ohms, "1", t0)), driver);
    QCOMPARE(rows.at(1), (QStringList{"2026-03-29T01:59:59.250+01:00", "reading", rec.function,
                                      "99.876", rec.unit, rec.range, "", "REL"}));
    QVERIFY(rec.unit.contains(QChar(0x03a9))); // Ω survives as UTF-8
    QCOMPARE(rows.at(2).mid(1, 7),
             (QStringList{"reading", rec.function, "200", rec.unit, rec.range, "OL", ""}));
    QVERIFY2(pythonAccepts(log, &error), qPrintable(error));
}

void TstUnattended::gapsAndReconnectsHaveLinesOfTheirOwn()
{
    const QString log = dir.filePath(QStringLiteral("events.csv"));
    QFile::remove(log);
    const QDateTime at
        = QDateTime::fromString(QStringLiteral("2026-12-16T13:20:01.500Z"), Qt::ISODateWithMs);
    {
        ContinuousLog writer;
        QVERIFY(writer.open(log));
        writer.appendEvent(at, QStringLiteral("lost"));
        writer.appendEvent(at.addSecs(10), QStringLiteral("reconnected"));
        // The length is given in milliseconds and logged in seconds: 12345 becomes "12.345" with
        // the unit "s".
        writer.appendGap(at.addSecs(11), 12345);
    }
    QString error;
    const QList<QStringList> rows = readCsv(log, &error);
    QVERIFY2(rows.size() == 4, qPrintable(error));
    // Event lines fill the columns they do not use with empty fields, so they have eight like a
    // reading.
    QCOMPARE(rows.at(1), (QStringList{"2026-12-16T13:20:01.500Z", "lost", "", "", "", "", "", ""}));
    QCOMPARE(rows.at(2).at(1), QStringLiteral("reconnected"));
    QCOMPARE(rows.at(3).mid(1, 4), (QStringList{"gap", "", "12.345", "s"}));
    QVERIFY2(pythonAccepts(log, &error), qPrintable(error));
    // The table shows one decimal where the log keeps milliseconds. Its leading "gap " is also
    // what Window::gapRows() searches for.
    QCOMPARE(AllRecord::gap(at, 12345).value, QStringLiteral("gap 12.3 s"));
}

void TstUnattended::optionsRoundTrip()
{
    const QString log = dir.filePath(QStringLiteral("round.csv"));
    {
        // No options file exists yet, so this window shows the defaults. It is closed and
        // destroyed before the file is read, so whatever it saves on the way out is there.
        Window win(options);
        QCOMPARE(win.w.reconnect->isEnabled(), false);
        QCOMPARE(win.w.logReadings, false);
        win.w.close();
    }
    {
        QSettings file(options, QSettings::IniFormat);
        file.beginGroup(QStringLiteral("Options"));
        QCOMPARE(file.childKeys().size(), 13); // off: the file is as it always was
    }
    writeOptions(options,
                 {{"ReconnectAutomatically", true}, {"LogReadings", true}, {"LogFile", log}});
    {
        Window win(options);
        QVERIFY(win.w.reconnect->isEnabled());
        // The two settings belong together: a driver that keeps a lost link open, as it does
        // without the option, would give the reconnection no closed link to act on.
        QVERIFY(win.w.driver->closesOnLinkLoss());
        QVERIFY(win.w.readingLog->isOpen());
        QCOMPARE(win.w.readingLog->path(), log);
        win.w.close();
    }
    QSettings file(options, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Options"));
    // The 13 keys from before plus the three that were switched on.
    QCOMPARE(file.childKeys().size(), 16);
    QCOMPARE(file.value("ReconnectAutomatically").toBool(), true);
    QCOMPARE(file.value("LogFile").toString(), log);
}

void TstUnattended::optionsDialogFillsAndReads()
{
    const QString log = dir.filePath(QStringLiteral("dialog.csv"));
    QFile::remove(log);
    writeOptions(options, {{"Language", "EN"}}); // no restart message to answer
    Window win(options);
    // Queued before the action is triggered, because trigger() returns only once the modal dialog
    // has closed. The timer fires inside the dialog's own event loop, where it is the active modal
    // widget.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<OptionDialog *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        QVERIFY(!dlg->cbReconnect->isChecked());
        QVERIFY(!dlg->cbLogReadings->isChecked());
        dlg->cbReconnect->setChecked(true);
        dlg->cbLogReadings->setChecked(true);
        dlg->edtLogFile->setText(log);
        dlg->btnOk->click();
    });
    win.action("actionOption")->trigger();
    QVERIFY(win.w.reconnect->isEnabled());
    QVERIFY(win.w.driver->closesOnLinkLoss());
    QVERIFY(win.w.readingLog->isOpen());
    QVERIFY(QFileInfo::exists(log)); // opened at once, so that trouble shows now
    QCOMPARE(win.find<QLabel>("lblLogState")->text(), QStringLiteral("Logging to %1").arg(log));

    // The second visit proves that the dialog is filled from the current settings, and then that
    // switching off takes effect as directly as switching on.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<OptionDialog *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        QVERIFY(dlg->cbReconnect->isChecked());
        QCOMPARE(dlg->edtLogFile->text(), log);
        dlg->cbReconnect->setChecked(false);
        dlg->cbLogReadings->setChecked(false);
        dlg->btnOk->click();
    });
    win.action("actionOption")->trigger();
    QVERIFY(!win.w.reconnect->isEnabled());
    QVERIFY(!win.w.driver->closesOnLinkLoss());
    QVERIFY(!win.w.readingLog->isOpen());
    QCOMPARE(win.w.logFile, log); // kept for the next time it is turned on
}

int main(int argc, char *argv[])
{
    // Handled before Qt Test sees the arguments, which would not know this one.
    if (argc == 3 && qstrcmp(argv[1], "--record-child") == 0) {
        // Must be set before the QApplication is constructed, since the platform is chosen there.
        // The recording child then needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        return recordChild(QString::fromLocal8Bit(argv[2]));
    }
    // Comes before the QApplication because on Linux entering a network namespace affects the
    // calling thread and whatever it starts afterwards; helper threads started earlier would stay
    // outside.
    const bool privateNetwork = enterPrivateNetwork();
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(
        QStringLiteral("zerlin.driver.debug=false\ndefault.debug=false"));
    TstUnattended test;
    test.privateNetwork = privateNetwork;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_unattended.moc"
