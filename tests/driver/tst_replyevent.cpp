#include "ReplyEvent.h"

#include <QtTest>

#include <thread>

// The manual-reset event between the decoder and the worker.
class TestReplyEvent : public QObject
{
    Q_OBJECT

private slots:
    void staysSetUntilReset()
    {
        ReplyEvent e;
        QVERIFY(!e.isSet());
        QVERIFY(!e.wait(0));
        QVERIFY(!e.wait(20)); // runs out
        e.set();
        QVERIFY(e.wait(0));
        QVERIFY(e.wait(1000)); // a manual-reset event releases every wait
        e.reset();
        QVERIFY(!e.isSet());
        QVERIFY(!e.wait(0));
    }

    void setFromAnotherThreadReleasesTheWait()
    {
        ReplyEvent e;
        for (int i = 0; i < 200; ++i) {
            e.reset();
            std::thread t([&e] { e.set(); });
            QVERIFY(e.wait(10000));
            t.join();
        }
        // A set that comes after the quick look still releases a blocked wait.
        e.reset();
        std::thread late([&e] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            e.set();
        });
        QVERIFY(e.wait(10000));
        late.join();
    }
};

QTEST_GUILESS_MAIN(TestReplyEvent)
#include "tst_replyevent.moc"
