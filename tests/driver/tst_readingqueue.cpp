#include "DmmData.h"
#include "ReadingQueue.h"

#include <QEventLoop>
#include <QThread>
#include <QtTest>

#include <QPointer>

#include <thread>

// The road from the driver's worker to the GUI thread: in order, nothing dropped, whatever
// the GUI thread is doing.
class TestReadingQueue : public QObject
{
    Q_OBJECT

private slots:
    void readingsAndSignalsArriveInPushOrder();
    void backlogOfABusyGuiThreadIsDeliveredWhole();
    void nestedEventLoopKeepsTheOrder();
    void undeliveredReadingsAreDeletedWithTheQueue();
};

namespace {

DmmData *reading(int n)
{
    return new DmmData(QByteArray::number(n), nullptr);
}

// What the GUI thread saw, in order: "r<n>" for a reading, "c<n>" for a call.
struct Seen
{
    QStringList log;
    ReadingQueue::ReadingSink sink()
    {
        return [this](DmmData *d) {
            log << QStringLiteral("r") + QString::fromLatin1(d->rawText());
            delete d;
        };
    }
};

} // namespace

void TestReadingQueue::readingsAndSignalsArriveInPushOrder()
{
    Seen seen;
    ReadingQueue queue(seen.sink());
    QStringList expected;
    std::thread worker([&] {
        for (int i = 0; i < 300; ++i) {
            if (i % 7 == 0)
                queue.pushCall([&seen, i] { seen.log << QStringLiteral("c%1").arg(i); });
            else
                queue.pushReading(reading(i));
        }
    });
    for (int i = 0; i < 300; ++i)
        expected << QString::fromLatin1(i % 7 == 0 ? "c%1" : "r%1").arg(i);
    worker.join();
    QTRY_COMPARE(seen.log.size(), expected.size());
    QCOMPARE(seen.log, expected);
    QCOMPARE(queue.size(), std::size_t(0));
}

void TestReadingQueue::backlogOfABusyGuiThreadIsDeliveredWhole()
{
    Seen seen;
    ReadingQueue queue(seen.sink());
    constexpr int count = 50000;
    // The GUI thread is held while the worker pushes; nothing reaches it meanwhile.
    std::thread worker([&] {
        for (int i = 0; i < count; ++i)
            queue.pushReading(reading(i));
    });
    worker.join();
    QVERIFY(seen.log.isEmpty());
    QCOMPARE(queue.size(), std::size_t(count));
    QCOMPARE(queue.peakSize(), std::size_t(count));
    QTRY_COMPARE(seen.log.size(), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(seen.log.at(i), QStringLiteral("r%1").arg(i));
}

void TestReadingQueue::nestedEventLoopKeepsTheOrder()
{
    Seen seen;
    ReadingQueue queue(seen.sink());
    // A receiver that opens an event loop of its own (a modal dialog, say) while the rest of
    // the batch waits and the worker goes on: everything still comes in the order it was
    // pushed, and readings keep coming while the inner loop runs.
    std::thread worker;
    queue.pushCall([&] {
        seen.log << QStringLiteral("c0 begins");
        worker = std::thread([&queue] { queue.pushReading(reading(3)); });
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (seen.log.contains(QStringLiteral("r3")))
                loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        seen.log << QStringLiteral("c0 ends");
    });
    queue.pushReading(reading(1));
    queue.pushReading(reading(2));
    QTRY_COMPARE(seen.log.size(), 5);
    worker.join();
    QCOMPARE(seen.log, (QStringList{"c0 begins", "r1", "r2", "r3", "c0 ends"}));
}

void TestReadingQueue::undeliveredReadingsAreDeletedWithTheQueue()
{
    Seen seen;
    QPointer<DmmData> kept;
    {
        ReadingQueue queue(seen.sink());
        DmmData *d = reading(1);
        kept = d;
        queue.pushReading(d);
    }
    QVERIFY(kept.isNull());
    QVERIFY(seen.log.isEmpty());

    // drainAll hands everything over at once, without the event loop.
    ReadingQueue queue(seen.sink());
    for (int i = 0; i < 5; ++i)
        queue.pushReading(reading(i));
    queue.drainAll();
    QCOMPARE(seen.log, (QStringList{"r0", "r1", "r2", "r3", "r4"}));
}

QTEST_GUILESS_MAIN(TestReadingQueue)
#include "tst_readingqueue.moc"
