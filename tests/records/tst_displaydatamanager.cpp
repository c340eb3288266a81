/*
 * Checks how readings are filed into named sets and which signals announce it. getOrCreate()
 * selects a set, making it if need be, and addReading() then copies a reading into whichever set
 * is active, so the two are called in that order. runOps() lets a table give the calls and the
 * expected signals as short strings. The last test uses a DisplayData alone and checks that a
 * reading taken apart into columns is put together again unchanged.
 */
#include "DisplayDataManager.h"
#include "DmmData.h"
#include "FunInfo.h"

#include <QPointer>
#include <QtTest>

// The data-set manager: signal order, the active set and the next-active rule, ownership.
class TstDisplayDataManager : public QObject
{
    Q_OBJECT
private slots:
    void signalOrderAndActiveSet_data();
    void signalOrderAndActiveSet();
    void signalsCarryTheSetsAndReadings();
    void addWithoutActiveSetIsIgnored();
    void removalAnnouncesBeforeReadingsAreDestroyed();
    void readingsComeBackAsTheyWentIn_data();
    void readingsComeBackAsTheyWentIn();
};

namespace {
// The caller owns the reading. Its raw reply is the same each time and it has no function; the
// tests tell readings apart by the text.
DmmData *reading(const QString &text)
{
    auto *d = new DmmData("+1.0E+00", nullptr);
    d->setText(text);
    return d;
}

// Runs "add:NAME" (getOrCreate + addReading), "find:NAME" and "remove:NAME" in order and
// returns the manager's signals as "created:X", "active:X", "data:X", "removed:X".
QStringList runOps(DisplayDataManager &m, const QStringList &ops)
{
    QStringList log;
    // The lambdas write into the local log, so these connections must not outlive this call; they
    // are cut at its end.
    QObject::connect(&m, &DisplayDataManager::displayDataCreated, &m,
                     [&](const DisplayData *d) { log << "created:" + d->name(); });
    QObject::connect(&m, &DisplayDataManager::activeDisplayDataChanged, &m,
                     [&](DisplayData *d) { log << "active:" + d->name(); });
    QObject::connect(&m, &DisplayDataManager::displayDataRemoved, &m,
                     [&](const DisplayData *d) { log << "removed:" + d->name(); });
    // The signal carries the reading alone, so the entry takes the name from the active set, which
    // must already be the set that received it.
    QObject::connect(&m, &DisplayDataManager::dmmDataAdd, &m,
                     [&](const DmmData *) { log << "data:" + m.activeDisplayData()->name(); });
    for (const QString &op : ops) {
        const QString verb = op.section(':', 0, 0);
        const QString name = op.section(':', 1);
        if (verb == "add") {
            DisplayData *set = m.getOrCreate(name);
            // A wrong result goes into the log as an entry of its own, which makes the comparison
            // with the expected signals fail.
            if (set != m.activeDisplayData() || set->name() != name)
                log << "getOrCreate did not return the active set";
            QScopedPointer<DmmData> r(reading(name));
            if (!m.addReading(r.data()))
                log << "reading refused";
        } else if (verb == "find") {
            // Called for its effect: finding a set also makes it active. Rows use this to choose
            // the set that is removed next.
            m.findDisplayData(name);
        } else if (verb == "remove") {
            m.removeDisplayData(name);
        }
    }
    // Needed because a test calls runOps() twice on one manager. The lambdas of the first call
    // would otherwise write into a list that is gone. It cuts every connection from the manager to
    // itself, not just those above.
    QObject::disconnect(&m, nullptr, &m, nullptr);
    return log;
}
} // namespace

void TstDisplayDataManager::signalOrderAndActiveSet_data()
{
    // Setup runs first and its signals are thrown away; signalLog is compared with those of ops
    // alone.
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QStringList>("signalLog");
    QTest::addColumn<QString>("active"); // empty: none
    QTest::addColumn<QStringList>("sets");
    const QStringList three{"add:A", "add:B", "add:C"};
    QTest::addRow("first reading creates, activates, adds")
        << QStringList() << QStringList{"add:A"} << QStringList{"created:A", "active:A", "data:A"}
        << "A" << QStringList{"A"};
    QTest::addRow("reading of the active set only adds")
        << QStringList{"add:A"} << QStringList{"add:A"} << QStringList{"data:A"} << "A"
        << QStringList{"A"};
    QTest::addRow("reading of an inactive set activates, then adds")
        << QStringList{"add:A", "add:B"} << QStringList{"add:A"}
        << QStringList{"active:A", "data:A"} << "A" << QStringList{"A", "B"};
    QTest::addRow("find of the active set is silent")
        << QStringList{"add:A"} << QStringList{"find:A"} << QStringList() << "A"
        << QStringList{"A"};
    QTest::addRow("find of an unknown name changes nothing")
        << QStringList{"add:A"} << QStringList{"find:Z"} << QStringList() << "A"
        << QStringList{"A"};
    // When the active set goes, the set that moves into its place becomes active: A at index 0 is
    // followed by B.
    QTest::addRow("removing the active first of three activates the second")
        << (three + QStringList{"find:A"}) << QStringList{"remove:A"}
        << QStringList{"removed:A", "active:B"} << "B" << QStringList{"B", "C"};
    QTest::addRow("removing the active middle set activates the one that followed")
        << (three + QStringList{"find:B"}) << QStringList{"remove:B"}
        << QStringList{"removed:B", "active:C"} << "C" << QStringList{"A", "C"};
    // C had index 2 and nothing follows it, so the new last set, B at index 1, takes over.
    QTest::addRow("removing the active last of three activates the new last")
        << three << QStringList{"remove:C"} << QStringList{"removed:C", "active:B"} << "B"
        << QStringList{"A", "B"};
    QTest::addRow("removing the only set leaves none active")
        << QStringList{"add:A"} << QStringList{"remove:A"} << QStringList{"removed:A"} << ""
        << QStringList();
    // C stays active although its index falls from 2 to 1, and since the active set is unchanged
    // no signal says so.
    QTest::addRow("removing an inactive set keeps the active one")
        << three << QStringList{"remove:A"} << QStringList{"removed:A"} << "C"
        << QStringList{"B", "C"};
    QTest::addRow("removing an unknown name changes nothing")
        << QStringList{"add:A"} << QStringList{"remove:Z"} << QStringList() << "A"
        << QStringList{"A"};
    QTest::addRow("a set removed and recorded again is created anew")
        << QStringList{"add:A", "remove:A"} << QStringList{"add:A"}
        << QStringList{"created:A", "active:A", "data:A"} << "A" << QStringList{"A"};
}

void TstDisplayDataManager::signalOrderAndActiveSet()
{
    QFETCH(QStringList, setup);
    QFETCH(QStringList, ops);
    QFETCH(QString, active);
    QFETCH(QStringList, sets);
    DisplayDataManager m;
    runOps(m, setup);
    QTEST(runOps(m, ops), "signalLog");
    QCOMPARE(m.activeDisplayData() ? m.activeDisplayData()->name() : QString(), active);
    QStringList names;
    // The sets stay in the order they were created; activating one does not move it.
    for (const DisplayData *d : m.displayDataList())
        names << d->name();
    QCOMPARE(names, sets);
    QCOMPARE(m.displayDataCount(), sets.size());
}

void TstDisplayDataManager::signalsCarryTheSetsAndReadings()
{
    DisplayDataManager m;
    QSignalSpy created(&m, &DisplayDataManager::displayDataCreated);
    QSignalSpy active(&m, &DisplayDataManager::activeDisplayDataChanged);
    QSignalSpy added(&m, &DisplayDataManager::dmmDataAdd);
    DisplayData *set = m.getOrCreate("DCV_V");
    QScopedPointer<DmmData> owned(reading("+1.000"));
    DmmData *r = owned.data();
    QVERIFY(m.addReading(r));
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.at(0).at(0).value<const DisplayData *>(), set);
    QCOMPARE(active.size(), 1);
    QCOMPARE(active.at(0).at(0).value<DisplayData *>(), set);
    QCOMPARE(added.size(), 1);
    // The signal hands out the caller's own object and not the copy in the set, so the pointer is
    // good only as long as the caller keeps the reading.
    QCOMPARE(added.at(0).at(0).value<const DmmData *>(), r);
    QCOMPARE(set->size(), 1);
    QCOMPARE(set->text(0), QString("+1.000"));
}

void TstDisplayDataManager::addWithoutActiveSetIsIgnored()
{
    DisplayDataManager m;
    QSignalSpy added(&m, &DisplayDataManager::dmmDataAdd);
    QScopedPointer<DmmData> r(reading("1"));
    QVERIFY(!m.addReading(r.data())); // the caller keeps it
    QCOMPARE(added.size(), 0);
    QVERIFY(!m.activeDisplayData());
}

void TstDisplayDataManager::removalAnnouncesBeforeReadingsAreDestroyed()
{
    DisplayDataManager m;
    m.getOrCreate("DCV_V");
    QScopedPointer<DmmData> first(reading("1"));
    QScopedPointer<DmmData> second(reading("2"));
    m.addReading(first.data());
    m.addReading(second.data());
    first.reset(); // the set keeps copies
    second.reset();
    QStringList seenInSlot;
    // The slot reads the set during the signal: its readings must still be there at that point,
    // though the originals were deleted above.
    connect(&m, &DisplayDataManager::displayDataRemoved, this, [&](const DisplayData *d) {
        for (int i = 0; i < d->size(); ++i)
            seenInSlot << d->text(i);
    });
    m.removeDisplayData("DCV_V");
    QCOMPARE(seenInSlot, QStringList({"1", "2"}));
    QCOMPARE(m.displayDataCount(), 0);
}

void TstDisplayDataManager::readingsComeBackAsTheyWentIn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("flags"); // 1 overload, 2 input overload, 4 relative, 8 math
    // In Central European time the clocks go back in this night and 02:30 comes twice. The 5 ms
    // show whether the time is cut to whole seconds.
    const QDateTime local(QDate(2026, 10, 25), QTime(2, 30, 0, 5));
    QTest::addRow("number") << "+012.345" << 12.345 << local << "" << 0;
    // Nineteen characters of text, against eight for the number above, and a value with as many
    // digits as a double can hold.
    QTest::addRow("longer than a packed text")
        << "+1.2345678901234567" << 1.2345678901234567 << local.addMSecs(1) << "" << 4;
    QTest::addRow("overload") << "OL" << 2e9 << local << "" << 1;
    QTest::addRow("input overload with its unit") << "OL" << -1.5 << local << "kHz" << 2;
    QTest::addRow("under decibel math") << "-003.21" << -3.21 << local << "" << 8;
    QTest::addRow("empty text, no time") << "" << 0.0 << QDateTime() << "" << 0;
    QTest::addRow("UTC") << "+1" << 1.0 << QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC) << ""
                         << 0;
    QTest::addRow("fixed offset") << "+1" << 1.0
                                  << QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::OffsetFromUTC,
                                               5400)
                                  << "" << 0;
}

// A reading copied into a set's columns comes back with every field it had (but its raw
// reply), among readings of other kinds.
void TstDisplayDataManager::readingsComeBackAsTheyWentIn()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(QDateTime, time);
    QFETCH(QString, unit);
    QFETCH(int, flags);
    const QList<FunInfo *> catalogue = buildFunctionCatalogue();
    DisplayData set("s");
    // Goes in before and after the tested reading, with another function and text, so that a
    // mix-up between neighbours shows.
    DmmData other(QByteArray(), catalogue.at(3));
    other.setText("+9");
    other.setTime(QDateTime::currentDateTime());
    set.append(other);
    // The remainder keeps the index small: flags of 8 give entry 1. No row gives 3, the entry of
    // the neighbours.
    DmmData d(text.toLatin1(), catalogue.at(flags % 7));
    d.setText(text);
    d.setValue(value);
    d.setTime(time);
    d.setUnit(unit);
    d.setOverload(flags & 1);
    d.setInputOverload(flags & 2);
    d.relative = flags & 4;
    d.mathOn = flags & 8;
    d.mathFunction = flags & 8 ? "DBM" : "";
    d.tempUnit = "F";
    set.append(d);
    set.append(other);
    QCOMPARE(set.size(), 3);
    const DmmData back = set.at(1);
    QCOMPARE(back.text(), text);
    QCOMPARE(back.value(), value);
    QCOMPARE(back.time(), time);
    // QDateTime compares by instant, so midnight at an offset of 5400 seconds equals 22:30 UTC of
    // the day before. The kind of time and the offset need checks of their own.
    QCOMPARE(back.time().timeSpec(), time.timeSpec());
    QCOMPARE(back.time().offsetFromUtc(), time.offsetFromUtc());
    QCOMPARE(back.unit(), unit);
    QCOMPARE(back.fun(), d.fun());
    QCOMPARE(back.overload(), d.overload());
    QCOMPARE(back.inputOverload(), d.inputOverload());
    QCOMPARE(back.relative, d.relative);
    QCOMPARE(back.mathOn, d.mathOn);
    QCOMPARE(back.mathFunction, d.mathFunction);
    QCOMPARE(back.tempUnit, d.tempUnit);
    QCOMPARE(set.at(2).text(), QString("+9"));
    QCOMPARE(set.at(2).fun(), catalogue.at(3));
    // The test owns the entries; readings just point to them.
    qDeleteAll(catalogue);
}

QTEST_GUILESS_MAIN(TstDisplayDataManager)
#include "tst_displaydatamanager.moc"
