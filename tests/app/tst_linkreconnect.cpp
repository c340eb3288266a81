#include "LinkReconnect.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QtTest>

// The automatic reconnection's timing on its own, without a window or a meter.
class TstLinkReconnect : public QObject
{
    Q_OBJECT

private slots:
    void retryPauseGrowsToThirtySeconds();
};

void TstLinkReconnect::retryPauseGrowsToThirtySeconds()
{
    int attempts = 0;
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
        return int(QDateTime::currentDateTime().msecsTo(reconnect.nextAttemptAt()) + 50) / 1000;
    };
    pauses << pause();
    for (int i = 0; i < 6; ++i) {
        reconnect.tryNow(); // at once instead of waiting out each pause
        QVERIFY(TestSupport::waitForCount(scheduled, 2 * (i + 1), 2000));
        pauses << pause();
    }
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
    QVERIFY(!reconnect.linkClosed());
}

QTEST_GUILESS_MAIN(TstLinkReconnect)

#include "tst_linkreconnect.moc"
