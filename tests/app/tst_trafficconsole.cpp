#include "../driver/FakeSerialDev.h"

#include "TestSupport.h"
#include "TrafficConsole.h"
#include "TrafficTap.h"
#include "Zerlin.h"

#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

// A line with its clock time and round-trip times replaced, which differ from run to run.
QString steady(QString line)
{
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d "));
    static const QRegularExpression ms(QStringLiteral("\\d+ ms"));
    return line.replace(time, QStringLiteral("T ")).replace(ms, QStringLiteral("N ms"));
}

} // namespace

// The traffic console against a scripted meter: the lines it shows for a conversation with
// good replies, garbage and a time-out, its filter, pause, save and bounded ring, and that the
// driver records nothing while the console is closed.
class TstTrafficConsole : public QObject
{
    Q_OBJECT

private slots:
    void scriptedConversationLines();
    void closedConsoleRecordsNothing();
    void filterPauseAndSave();
    void ringKeepsTheNewestLines();
};

void TstTrafficConsole::scriptedConversationLines()
{
    // The script starts once the connection's own queries are done, so that none of them
    // comes between its steps.
    std::atomic<bool> scripted{false};
    std::atomic<int> reads{0};
    FakeSerialDev link([&](const QByteArray &cmd, QByteArray &reply, bool &) {
        if (cmd.startsWith("CONF?"))
            reply = "VOLT:DC 2\n";
        else if (cmd.contains("RANG?"))
            reply = "2\n";
        else if (cmd.startsWith("READ?") && !scripted)
            reply = "+9.00000E+00\n";
        else if (cmd.startsWith("READ?")) {
            switch (reads++) {
            case 0:
                reply = "+1.00000E+00\n";
                break;
            case 1:
                reply = QByteArray("\x01\xff##\\\r\n", 7);
                break;
            case 2:
                return false; // no reply: the read times out
            case 3:
                reply = "+2.00000E+00\n";
                break;
            default:
                // Silent from here, taking its time as a real time-out does, so that the
                // script stays in the console's ring until the test closes the link.
                QThread::msleep(50);
                return false;
            }
        } else if (cmd.contains('?'))
            reply = "0\n";
        else
            return false;
        return true;
    });
    Zerlin driver;
    TrafficConsole console(&driver);
    console.show();
    QVERIFY(driver.trafficTap().isListening());
    QVERIFY(driver.open(&link));
    QTRY_VERIFY_WITH_TIMEOUT(driver.cmdList().isEmpty() && link.count("READ?\n") >= 2, 10000);
    scripted = true;
    QTRY_VERIFY_WITH_TIMEOUT(reads >= 5, 10000);
    driver.close();
    console.collect();

    const QStringList lines = console.shownLines();
    QStringList conversation;
    for (const QString &line : lines)
        conversation << steady(line);
    const int first = conversation.indexOf(QStringLiteral("T < +1.00000E+00\\n  (N ms)")) - 1;
    QVERIFY2(first >= 0, qPrintable(conversation.join('\n')));
    const QStringList expected{
        QStringLiteral("T > READ?\\n"),
        QStringLiteral("T < +1.00000E+00\\n  (N ms)"),
        QStringLiteral("T > VOLT:DC:RANG?\\n"),
        QStringLiteral("T < 2\\n  (N ms)"),
        QStringLiteral("T > READ?\\n"),
        QStringLiteral("T < \\x01\\xff##\\\\\\r\\n  (N ms)"),
        QStringLiteral("T > VOLT:DC:RANG?\\n"),
        QStringLiteral("T < 2\\n  (N ms)"),
        QStringLiteral("T > READ?\\n"),
        QStringLiteral("T ! no reply (time-out after N ms)"),
        QStringLiteral("T > READ?\\n"),
        QStringLiteral("T < +2.00000E+00\\n  (N ms)"),
    };
    QCOMPARE(conversation.mid(first, expected.size()), expected);

    // Every command that reached the meter has its line, in order, with its bytes (the newest
    // ones: the ring keeps no more).
    QStringList sent;
    for (const QString &line : conversation) {
        if (line.startsWith(QLatin1String("T > ")))
            sent << line.mid(4);
    }
    QStringList written;
    for (const QByteArray &bytes : link.writes())
        written << TrafficConsole::escaped(bytes);
    QVERIFY(sent.size() >= 10);
    QCOMPARE(sent, written.mid(written.size() - sent.size()));
}

void TstTrafficConsole::closedConsoleRecordsNothing()
{
    Zerlin driver;
    TrafficTap &tap = driver.trafficTap();
    {
        TrafficConsole console(&driver);
        console.show();
        QVERIFY(tap.isListening());
        console.hide();
        QVERIFY(!tap.isListening());
        console.show();
        QVERIFY(tap.isListening());
    }
    // A console that goes away stops the recording too.
    QVERIFY(!tap.isListening());
    tap.wrote("READ?\n", true);
    tap.read("+1\n", true);
    tap.noReply();
    QVERIFY(tap.take().empty());
}

void TstTrafficConsole::filterPauseAndSave()
{
    Zerlin driver;
    TrafficConsole console(&driver);
    console.show();
    TrafficTap &tap = driver.trafficTap();
    for (int i = 0; i < 3; ++i) {
        tap.wrote("VOLT:DC:RANG?\n", true);
        tap.read("2\n", true);
        tap.wrote("READ?\n", true);
        tap.read(QByteArray::number(i) + "\n", i != 1);
    }
    console.collect();
    auto *view = console.findChild<QPlainTextEdit *>(QStringLiteral("edtTraffic"));
    QCOMPARE(view->blockCount(), 12);

    console.setFilter(QStringLiteral("rang"));
    QCOMPARE(console.shownLines().size(), 3);
    QCOMPARE(view->toPlainText().split('\n'), console.shownLines());
    console.setFilter(QStringLiteral("understood"));
    QCOMPARE(console.shownLines().size(), 1);
    QVERIFY(console.shownLines().first().contains(QStringLiteral("< 1\\n")));

    // Paused, the view stands still; what comes meanwhile is shown when it goes on.
    console.setFilter(QString());
    console.setPaused(true);
    const QString before = view->toPlainText();
    tap.wrote("*IDN?\n", true);
    console.collect();
    QCOMPARE(view->toPlainText(), before);
    QCOMPARE(console.shownLines().size(), 13);
    console.setPaused(false);
    QVERIFY(view->toPlainText().endsWith(QStringLiteral("> *IDN?\\n")));

    // Save writes what the filter shows, one line each.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("traffic.txt"));
    console.setFilter(QStringLiteral("READ?"));
    console.askFileName = [&path](QWidget *) { return path; };
    console.findChild<QPushButton *>(QStringLiteral("btnTrafficSave"))->click();
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(saved.readAll()), console.shownLines().join('\n') + '\n');
    QCOMPARE(console.shownLines().size(), 3);

    // A file that cannot be written is said so.
    QString told;
    console.inform = [&told](QWidget *, const QString &text) { told = text; };
    console.askFileName = [&dir](QWidget *) { return dir.filePath(QStringLiteral("no/such.txt")); };
    console.findChild<QPushButton *>(QStringLiteral("btnTrafficSave"))->click();
    QVERIFY2(told.startsWith(QStringLiteral("The traffic could not be saved.")), qPrintable(told));
}

void TstTrafficConsole::ringKeepsTheNewestLines()
{
    Zerlin driver;
    TrafficConsole console(&driver);
    console.show();
    TrafficTap &tap = driver.trafficTap();
    const int total = TrafficConsole::ringLines + 1000;
    for (int i = 0; i < total; ++i)
        tap.wrote("C" + QByteArray::number(i) + "\n", true);
    console.collect();
    const QStringList lines = console.shownLines();
    QCOMPARE(lines.size(), TrafficConsole::ringLines);
    QVERIFY(lines.first().endsWith(QStringLiteral("> C1000\\n")));
    QVERIFY(lines.last().endsWith(QStringLiteral("> C%1\\n").arg(total - 1)));
    auto *view = console.findChild<QPlainTextEdit *>(QStringLiteral("edtTraffic"));
    QCOMPARE(view->blockCount(), TrafficConsole::ringLines);

    // More than the tap holds between two looks: the oldest go, counted.
    for (size_t i = 0; i < TrafficTap::capacity + 7; ++i)
        tap.wrote("D" + QByteArray::number(qulonglong(i)) + "\n", true);
    quint64 dropped = 0;
    const std::vector<TrafficEvent> kept = tap.take(&dropped);
    QCOMPARE(dropped, quint64(7));
    QCOMPARE(kept.size(), TrafficTap::capacity);
    QCOMPARE(kept.front().bytes, QByteArray("D7\n"));
}

QTEST_MAIN(TstTrafficConsole)
#include "tst_trafficconsole.moc"
