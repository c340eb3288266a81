#include "DisplayDataManager.h"
#include "DmmData.h"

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
};

namespace {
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
    QObject::connect(&m, &DisplayDataManager::displayDataCreated, &m,
                     [&](const DisplayData *d) { log << "created:" + d->name(); });
    QObject::connect(&m, &DisplayDataManager::activeDisplayDataChanged, &m,
                     [&](DisplayData *d) { log << "active:" + d->name(); });
    QObject::connect(&m, &DisplayDataManager::displayDataRemoved, &m,
                     [&](const DisplayData *d) { log << "removed:" + d->name(); });
    QObject::connect(&m, &DisplayDataManager::dmmDataAdd, &m,
                     [&](const DmmData *) { log << "data:" + m.activeDisplayData()->name(); });
    for (const QString &op : ops) {
        const QString verb = op.section(':', 0, 0);
        const QString name = op.section(':', 1);
        if (verb == "add") {
            DisplayData *set = m.getOrCreate(name);
            if (set != m.activeDisplayData() || set->name() != name)
                log << "getOrCreate did not return the active set";
            if (!m.addReading(reading(name)))
                log << "reading refused";
        } else if (verb == "find") {
            m.findDisplayData(name);
        } else if (verb == "remove") {
            m.removeDisplayData(name);
        }
    }
    QObject::disconnect(&m, nullptr, &m, nullptr);
    return log;
}
} // namespace

void TstDisplayDataManager::signalOrderAndActiveSet_data()
{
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
    QTest::addRow("removing the active first of three activates the second")
        << (three + QStringList{"find:A"}) << QStringList{"remove:A"}
        << QStringList{"removed:A", "active:B"} << "B" << QStringList{"B", "C"};
    QTest::addRow("removing the active middle set activates the one that followed")
        << (three + QStringList{"find:B"}) << QStringList{"remove:B"}
        << QStringList{"removed:B", "active:C"} << "C" << QStringList{"A", "C"};
    QTest::addRow("removing the active last of three activates the new last")
        << three << QStringList{"remove:C"} << QStringList{"removed:C", "active:B"} << "B"
        << QStringList{"A", "B"};
    QTest::addRow("removing the only set leaves none active")
        << QStringList{"add:A"} << QStringList{"remove:A"} << QStringList{"removed:A"} << ""
        << QStringList();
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
    DmmData *r = reading("+1.000");
    QVERIFY(m.addReading(r));
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.at(0).at(0).value<const DisplayData *>(), set);
    QCOMPARE(active.size(), 1);
    QCOMPARE(active.at(0).at(0).value<DisplayData *>(), set);
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.at(0).at(0).value<const DmmData *>(), r);
    QCOMPARE(set->readings(), QList<DmmData *>{r});
    QCOMPARE(set->size(), 1);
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
    QPointer<DmmData> first = reading("1");
    QPointer<DmmData> second = reading("2");
    m.addReading(first);
    m.addReading(second);
    int seenReadings = -1;
    bool aliveInSlot = false;
    connect(&m, &DisplayDataManager::displayDataRemoved, this, [&](const DisplayData *d) {
        seenReadings = d->size();
        aliveInSlot = !first.isNull() && !second.isNull();
    });
    m.removeDisplayData("DCV_V");
    QCOMPARE(seenReadings, 2);
    QVERIFY(aliveInSlot);
    QVERIFY(first.isNull()); // the set owned and destroyed them
    QVERIFY(second.isNull());
}

QTEST_GUILESS_MAIN(TstDisplayDataManager)
#include "tst_displaydatamanager.moc"
