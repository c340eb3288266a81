/*
 * Checks how USB device names and udev events become arrival and removed signals for the meter
 * with vendor 0x0483 and product 0x7540. Qt Test runs each _data slot first, then the slot of the
 * same base name once for every row it added. The first two pairs build their rows in code; the
 * last two parse text files under tests/link/data, where expectations stand beside the udev
 * properties and have to be separated from them. A removal is signalled at once, while an arrival
 * is held pending, so the last pair plays whole sequences into one window and then lets the event
 * loop run.
 */
#include "TestSupport.h"
#include "USBNotification.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

// The meter filter on device interface names, and the translation of udev events into such
// names, fed with recorded events.
class TestUsbNotification : public QObject
{
    Q_OBJECT

private slots:
    void parseDeviceName_data();
    void parseDeviceName();
    void meterFilter_data();
    void meterFilter();
    void recordedUdevEvents_data();
    void recordedUdevEvents();
    void arrivalWaitsForTheUsbtmcNode_data();
    void arrivalWaitsForTheUsbtmcNode();
};

void TestUsbNotification::parseDeviceName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");

    const QString cls = QStringLiteral("{A5DCBF10-6530-11D2-901F-00C04FB951ED}");
    QTest::addRow("meter") << "\\\\?\\USB#VID_0483&PID_7540#ZL001#" + cls << true << 0x0483
                           << 0x7540;
    QTest::addRow("lower case") << "\\\\?\\USB#vid_0483&pid_7540#ZL001#" + cls << false << 0 << 0;
    // Well-formed hexadecimal is not enough: an ID of zero counts as a failed parse.
    QTest::addRow("vendor zero") << "\\\\?\\USB#VID_0000&PID_7540#ZL001#" + cls << false << 0 << 0;
    QTest::addRow("no PID piece") << "\\\\?\\USB#VID_0483#ZL001#" + cls << false << 0 << 0;
    // Both IDs must stand in the same part between # signs; a VID in one part and a PID in the
    // next do not add up to a match.
    QTest::addRow("PID only in another part")
        << "\\\\?\\USB#VID_0483#PID_7540#" + cls << false << 0 << 0;
    QTest::addRow("not hexadecimal") << "\\\\?\\USB#VID_04G3&PID_7540#S#" + cls << false << 0 << 0;
    // Further pieces joined by &, here MI_00, do not disturb the two IDs.
    QTest::addRow("interface piece")
        << "\\\\?\\USB#VID_0483&PID_7540&MI_00#7&1#" + cls << true << 0x0483 << 0x7540;
    // Within one part a repeated piece overrides the earlier one: VID_0483 replaces VID_1111,
    // while PID_2222 stays.
    QTest::addRow("later piece wins")
        << "X#VID_1111&PID_2222&VID_0483#Y" << true << 0x0483 << 0x2222;
    // Between parts the order is the reverse: the first part holding both IDs decides, so
    // 1234/5678 is returned and 0483/7540 is not.
    QTest::addRow("first matching part")
        << "A#VID_1234&PID_5678#VID_0483&PID_7540" << true << 0x1234 << 0x5678;
    // Parsing accepts other vendors and products as well; picking out the meter is left to
    // deviceEvent.
    QTest::addRow("other device") << "\\\\?\\USB#VID_0781&PID_5567#4C53#" + cls << true << 0x0781
                                  << 0x5567;
    QTest::addRow("empty") << "" << false << 0 << 0;
}

void TestUsbNotification::parseDeviceName()
{
    QFETCH(QString, name);
    QFETCH(bool, ok);
    QFETCH(int, vid);
    QFETCH(int, pid);
    // No row expects 0xFFFF, so a failed parse that still wrote to its outputs would show.
    quint16 v = 0xFFFF;
    quint16 p = 0xFFFF;
    QCOMPARE(USBNotification::parseDeviceName(name, v, p), ok);
    if (ok) {
        QCOMPARE(int(v), vid);
        QCOMPARE(int(p), pid);
    } else {
        QCOMPARE(v, quint16(0xFFFF)); // untouched on failure
        QCOMPARE(p, quint16(0xFFFF));
    }
}

void TestUsbNotification::meterFilter_data()
{
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("signal");

    const QString meter = QStringLiteral(
        "\\\\?\\USB#VID_0483&PID_7540#ZL001#{A5DCBF10-6530-11D2-901F-00C04FB951ED}");
    QTest::addRow("meter arrives") << true << meter << "arrival";
    QTest::addRow("meter removed") << false << meter << "removed";
    // Lowering the whole name also lowers the VID_ and PID_ prefixes, so it fails to parse and no
    // signal may follow.
    QTest::addRow("lower case arrives") << true << meter.toLower() << "";
    QTest::addRow("other product arrives") << true << "\\\\?\\USB#VID_0483&PID_7541#S#x"
                                           << "";
    QTest::addRow("other vendor removed") << false << "\\\\?\\USB#VID_0484&PID_7540#S#x"
                                          << "";
}

void TestUsbNotification::meterFilter()
{
    QFETCH(bool, added);
    QFETCH(QString, name);
    QFETCH(QString, signal);
    USBNotification window(nullptr);
    QVERIFY(!window.isVisible());
    QSignalSpy arrivals(&window, &USBNotification::arrival);
    QSignalSpy removals(&window, &USBNotification::removed);
    // The return value says whether the event concerned the meter, so it must agree with the
    // signals: an empty signal column means false and no emission.
    QCOMPARE(window.deviceEvent(added, name), !signal.isEmpty());
    QCOMPARE(arrivals.count(), signal == QLatin1String("arrival") ? 1 : 0);
    QCOMPARE(removals.count(), signal == QLatin1String("removed") ? 1 : 0);
}

void TestUsbNotification::recordedUdevEvents_data()
{
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("match");

    QFile file(TestSupport::sourceDir() + QStringLiteral("/tests/link/data/udev-usb-events.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QList<QByteArray> blocks = file.readAll().split('\n');
    QVariantMap event;
    QString header;
    // Makes a row of the collected properties, named after the latest header, and empties the map.
    // With nothing collected it adds no row, so several blank lines in a row do no harm.
    auto flush = [&] {
        if (!event.isEmpty())
            QTest::addRow("%s", qPrintable(header))
                << event << event.take(QStringLiteral("EXPECT")).toString()
                << event.take(QStringLiteral("MATCH")).toString();
        event.clear();
    };
    for (const QByteArray &raw : blocks) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1Char('#')))
            continue;
        if (line.trimmed().isEmpty()) {
            flush();
            continue;
        }
        // Only the first = separates key from value, so K=a=b gives the key K and the value a=b. A
        // line without = is a header.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            header = line.simplified();
            continue;
        }
        event.insert(line.left(eq), line.mid(eq + 1));
    }
    // The last event may end at the end of the file without a blank line after it.
    flush();
}

void TestUsbNotification::recordedUdevEvents()
{
    QFETCH(QVariantMap, properties);
    QFETCH(QString, expected);
    QFETCH(QString, match);
    QMap<QString, QString> props;
    // The row's map was streamed before flush took EXPECT and MATCH out, so both can still be in
    // it. They are the test's own keys and must not reach the code under test as udev properties.
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        if (it.key() != QLatin1String("EXPECT") && it.key() != QLatin1String("MATCH"))
            props.insert(it.key(), it.value().toString());

    QCOMPARE(USBNotification::deviceInterfaceName(props), expected);

    USBNotification window(nullptr);
    QSignalSpy arrivals(&window, &USBNotification::arrival);
    QSignalSpy removals(&window, &USBNotification::removed);
    // True is due for a removal and for an arrival alike, even though the arrival has only been
    // noted and not yet signalled.
    QCOMPARE(window.udevEvent(props), match != QLatin1String("none"));
    QCOMPARE(removals.count(), match == QLatin1String("removed") ? 1 : 0);
    // The meter's arrival waits for its usbtmc node, which this event alone does not bring.
    QCOMPARE(arrivals.count(), 0);
    QCOMPARE(window.isArrivalPending(), match == QLatin1String("arrival"));
}

void TestUsbNotification::arrivalWaitsForTheUsbtmcNode_data()
{
    QTest::addColumn<QVariantList>("events"); // properties, with SIGNALS= what follows each
    QTest::addColumn<QString>("afterWait");

    QFile file(TestSupport::sourceDir()
               + QStringLiteral("/tests/link/data/udev-replug-sequences.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QString name;
    QString afterWait;
    QVariantList events;
    QVariantMap event;
    auto endEvent = [&] {
        if (!event.isEmpty())
            events << event;
        event.clear();
    };
    // Closes the open event first, or the last one of a sequence would be lost. The call made by
    // the first header finds name still empty and adds no row.
    auto endSequence = [&] {
        endEvent();
        if (!name.isEmpty())
            QTest::addRow("%s", qPrintable(name)) << events << afterWait;
        events.clear();
        afterWait.clear();
    };
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1String("== "))) {
            endSequence();
            name = line.mid(3);
        } else if (line.trimmed().isEmpty()) {
            endEvent();
        } else if (line.startsWith(QLatin1String("AFTER_WAIT="))) {
            // This has to be tested before the general key=value branch, which would otherwise
            // store AFTER_WAIT as a property of the event; 11 is the length of the prefix with its
            // =.
            afterWait = line.mid(11);
        } else if (line.indexOf(QLatin1Char('=')) > 0) {
            const int eq = line.indexOf(QLatin1Char('='));
            event.insert(line.left(eq), line.mid(eq + 1));
        }
    }
    endSequence();
}

void TestUsbNotification::arrivalWaitsForTheUsbtmcNode()
{
    // Before the node is there and its access rule applied, an ordinary user cannot open
    // the meter: the arrival comes with the node, in whichever order udev announces them.
    QFETCH(QVariantList, events);
    QFETCH(QString, afterWait);
    // One window takes the whole sequence, because a pending arrival must survive from one event
    // to the next.
    USBNotification window(nullptr);
    QStringList signalLog;
    connect(&window, &USBNotification::arrival, this, [&] { signalLog << "arrival"; });
    connect(&window, &USBNotification::removed, this, [&] { signalLog << "removed"; });
    QStringList expected;
    QStringList seen;
    for (const QVariant &v : events) {
        QMap<QString, QString> props;
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            props.insert(it.key(), it.value().toString());
        // Taking SIGNALS out keeps it from udevEvent. An event without that key yields an empty
        // string, meaning that no signal may follow it.
        const QString wanted = props.take(QStringLiteral("SIGNALS"));
        signalLog.clear();
        window.udevEvent(props);
        // Labels the log entry with the action and the last path element: add with a DEVPATH
        // ending in /1-2 gives "add 1-2".
        const QString what = props.value("ACTION") + ' ' + props.value("DEVPATH").section('/', -1);
        expected << what + ": " + wanted;
        seen << what + ": " + signalLog.join(',');
    }
    // Comparing after the loop checks every event against its own signals, so one that comes too
    // early or too late fails even if the totals agree.
    QCOMPARE(seen, expected);

    // Created after the events, this spy counts only what the wait itself brings.
    QSignalSpy arrivals(&window, &USBNotification::arrival);
    if (afterWait == QLatin1String("arrival")) {
        QVERIFY(window.isArrivalPending());
        // No further event is fed in, so the arrival must come by itself once the event loop runs;
        // five times nodeWaitMs leaves room for a slow machine.
        QVERIFY(arrivals.wait(5 * USBNotification::nodeWaitMs));
        QCOMPARE(arrivals.count(), 1);
    } else {
        // A sequence with a missing or misspelt AFTER_WAIT fails here instead of passing as
        // "none".
        QCOMPARE(afterWait, QString("none"));
        QVERIFY(!window.isArrivalPending());
    }
}

QTEST_MAIN(TestUsbNotification)
#include "tst_usbnotification.moc"
