#include "FakeSerialDev.h"
#include "VISALan.h"
#include "VISASerial.h"
#include "Zerlin.h"

#include <QtTest>

#include <functional>

// The driver against transports that the window deletes behind its back: after a failed
// open the driver still holds the transport, and the window deletes it when the user
// connects again. Whatever the driver is asked next must not touch the deleted object
// (run under AddressSanitizer in the sanitizer build).
class TestTransportLife : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(
            QStringLiteral("zerlin.driver.debug=false\ndefault.debug=false"));
    }
    void deletedAfterFailedOpen_data();
    void deletedAfterFailedOpen();
};

namespace {
using Factory = std::function<SerialDev *()>;
} // namespace
Q_DECLARE_METATYPE(Factory)

void TestTransportLife::deletedAfterFailedOpen_data()
{
    QTest::addColumn<Factory>("make");
    QTest::addColumn<QString>("ask");

    const Factory serial = [] {
        SerialSettings s;
        s.port = QStringLiteral("/nonexistent/zerlin-tty");
        s.baudRate = 9600;
        s.stopBits = 10;
        return new VISASerial(s);
    };
    // A transport that is already open is refused, and stays stored all the same.
    const Factory alreadyOpen = [] {
        auto *t = new FakeSerialDev;
        t->open();
        return t;
    };
    const Factory lan = [] { return new VISALan(QStringLiteral("not an address")); };
    for (const char *ask : {"isOpen", "close", "open again", "destroy"}) {
        QTest::addRow("serial, then %s", ask) << serial << QString(ask);
        QTest::addRow("already open, then %s", ask) << alreadyOpen << QString(ask);
        QTest::addRow("LAN, then %s", ask) << lan << QString(ask);
    }
}

void TestTransportLife::deletedAfterFailedOpen()
{
    QFETCH(Factory, make);
    QFETCH(QString, ask);

    auto z = std::make_unique<Zerlin>();
    QSignalSpy closed(z.get(), &Dmm::closed);
    SerialDev *first = make();
    QVERIFY(!z->open(first));
    delete first; // the window, on the user's next Connect

    QCOMPARE(z->serialDev(), nullptr);
    if (ask == QLatin1String("isOpen")) {
        QVERIFY(!z->isOpen());
    } else if (ask == QLatin1String("close")) {
        z->close();
        QCOMPARE(closed.count(), 0);
    } else if (ask == QLatin1String("open again")) {
        FakeSerialDev next([](const QByteArray &cmd, QByteArray &reply, bool &) {
            if (!cmd.contains('?'))
                return false;
            reply = cmd.startsWith("CONF?") ? "VOLT:DC 2\n" : "0\n";
            return true;
        });
        QSignalSpy fun(z.get(), &Zerlin::funUpdated);
        QVERIFY(z->open(&next));
        QVERIFY(z->isOpen());
        QCOMPARE(z->serialDev(), &next);
        QTRY_VERIFY(fun.count() >= 1);
        z->close();
        QCOMPARE(closed.count(), 1);
        QVERIFY(next.writes().contains("*UNREMOTE\n"));
    }
    z.reset(); // the destructor closes too
}

QTEST_GUILESS_MAIN(TestTransportLife)
#include "tst_transportlife.moc"
